/*
 * Turns ^BC field data into an encoder request. PedidoCode128 reads the invocation codes, or in
 * mode D takes the data as GS1, and collects the bytes into fields; ElementosGs1 then puts the
 * application identifiers of GS1 fields in parentheses. The two length functions tell it where
 * each identifier and its data end.
 */
#include "labels/zpl_codigo128.h"

#include <QList>

namespace esteira::labels {

namespace {

// Length of the application identifier that starts `d`, by its first two digits.
int tamanhoIdentificador(const QByteArray& d) {
    const int dois = d.left(2).toInt();
    if (dois <= 22 || dois == 30 || dois == 37 || dois >= 90) return 2;
    if ((dois >= 23 && dois <= 25) || (dois >= 40 && dois <= 42)) return 3;
    return 4;
}

// Data length after the identifier for the identifiers of predefined length; 0 = variable.
int tamanhoPredefinido(const QByteArray& d) {
    const int dois = d.left(2).toInt();
    if (dois == 0) return 18;
    if (dois >= 1 && dois <= 3) return 14;
    if (dois == 4) return 16;
    if (dois >= 11 && dois <= 19) return 6;
    if (dois == 20) return 2;
    if (dois >= 31 && dois <= 36) return 6;
    if (dois == 41) return 13;
    return 0;
}

}  // namespace

// For "112401311012345", identifier 11 takes 6 digits and 10 takes the rest, giving
// "(11)240131(10)12345".
QByteArray ElementosGs1(const QList<QByteArray>& campos) {
    QByteArray saida;
    for (const QByteArray& campo : campos) {
        qsizetype i = 0;
        while (i < campo.size()) {
            const QByteArray resto = campo.mid(i);
            // The cap keeps a truncated field within its bytes. At least one byte is consumed per
            // pass, so the loop ends.
            const int ai = std::min<int>(tamanhoIdentificador(resto), int(resto.size()));
            const int fixo = tamanhoPredefinido(resto);
            const qsizetype dados =
                fixo > 0 ? std::min<qsizetype>(fixo, resto.size() - ai) : resto.size() - ai;
            saida += '(' + resto.left(ai) + ')' + resto.mid(ai, dados);
            i += ai + dados;
        }
    }
    return saida;
}

PedidoSimbolo PedidoCode128(const QByteArray& dados, char modo, QString* aviso) {
    PedidoSimbolo pedido;
    if (modo == 'D') {
        pedido.tipo = TipoSimbolo::Gs1_128;
        QByteArray limpo = dados;
        limpo.replace(' ', QByteArray());
        if (limpo.startsWith('('))
            pedido.dados = limpo;
        else
            pedido.dados = ElementosGs1({limpo});
        return pedido;
    }

    // Mode N: invocation codes. Fields between FNC1s are kept apart for GS1.
    QList<QByteArray> campos{QByteArray()};
    bool gs1 = false;
    bool fnc1Perdido = false;
    for (qsizetype i = 0; i < dados.size(); ++i) {
        const char c = dados[i];
        // A '>' at the very end, or any in mode A, is ordinary data.
        if (c != '>' || i + 1 >= dados.size() || modo == 'A') {
            campos.last().append(c);
            continue;
        }
        const char codigo = dados[++i];
        switch (codigo) {
            case '0':
                campos.last().append('>');
                break;
            case '<':
                campos.last().append('<');
                break;
            case '=':
                campos.last().append('~');
                break;
            case '8':
                // Start codes add no bytes, so in ">;>8" the FNC1 still comes first and selects
                // GS1. Once GS1 is on, a later FNC1 after data opens a new field.
                if (campos.size() == 1 && campos.last().isEmpty()) {
                    gs1 = true;
                } else if (gs1) {
                    campos.append(QByteArray());
                } else {
                    fnc1Perdido = true;
                }
                break;
            default:
                break;  // start and subset codes: the encoder picks its own
        }
    }
    if (fnc1Perdido && aviso)
        *aviso = QStringLiteral("FNC1 no meio de um Code 128 comum não é desenhado");
    if (gs1) {
        pedido.tipo = TipoSimbolo::Gs1_128;
        pedido.dados = ElementosGs1(campos);
    } else {
        // Without GS1 no second field is ever opened, so joining returns the data unchanged.
        pedido.dados = campos.join();
    }
    return pedido;
}

}  // namespace esteira::labels
