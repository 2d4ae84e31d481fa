#include "labels/numero_caixa.h"

#include <QStringList>

#include "regional/regional.h"

namespace esteira::labels {

namespace {

bool ehMarcaDigito(QChar c) {
    return c == u'0' || c == u'#' || c == u'.' || c == u',';
}

// The picture's sections, split at ";" outside quotes.
QStringList secoes(const QString& picture) {
    QStringList partes{QString()};
    QChar aspa;
    for (const QChar c : picture) {
        if (!aspa.isNull()) {
            if (c == aspa) aspa = QChar();
        } else if (c == u'\'' || c == u'"') {
            aspa = c;
        } else if (c == u';') {
            partes.append(QString());
            continue;
        }
        partes.last().append(c);
    }
    return partes;
}

struct Literal {
    QString texto;
    int digitosADireita;  // integer-part digit marks after it; -1: after the decimal point
};

}  // namespace

QString formatarNumeroPicture(double valor, const QString& picture) {
    const QStringList partes = secoes(picture);
    QString secao = partes.value(0);
    double numero = valor;
    if (valor < 0 && partes.size() > 1 && !partes[1].isEmpty()) {
        secao = partes[1];
        numero = -valor;  // the negative picture writes its own sign
    } else if (valor == 0 && partes.size() > 2 && !partes[2].isEmpty()) {
        secao = partes[2];
    }

    // Split the section into digit marks and literal text.
    QString marcas;
    QList<Literal> literais;
    QString prefixo;
    QChar aspa;
    QString literal;
    const auto fecharLiteral = [&] {
        if (literal.isEmpty()) return;
        if (!marcas.contains(u'0') && !marcas.contains(u'#'))
            prefixo += literal;
        else
            literais.append({literal, marcas.contains(u'.') ? -1 : 0});
        literal.clear();
    };
    for (const QChar c : secao) {
        if (!aspa.isNull()) {
            if (c == aspa)
                aspa = QChar();
            else
                literal += c;
        } else if (c == u'\'' || c == u'"') {
            aspa = c;
        } else if (ehMarcaDigito(c)) {
            fecharLiteral();
            marcas += c;
            // Integer digit marks after a literal count towards its place.
            if ((c == u'0' || c == u'#') && !marcas.contains(u'.'))
                for (auto& l : literais)
                    if (l.digitosADireita >= 0) ++l.digitosADireita;
        } else {
            literal += c;
        }
    }
    const QString sufixo = literal;
    literal.clear();

    QString numeroTexto = regional::formatNumber(numero, marcas);
    if (marcas.isEmpty()) numeroTexto.clear();
    // Put the literals that stand between integer digit marks in place, counting from the right
    // of the integer part; those between decimal marks go after the number.
    const qsizetype virgula = numeroTexto.indexOf(u',');
    QString inteiro = virgula < 0 ? numeroTexto : numeroTexto.left(virgula);
    QString decimais = virgula < 0 ? QString() : numeroTexto.mid(virgula);
    QString depois;
    // Literals keep the picture's order where the number has fewer digits than their place
    // (or no digit between them): each goes after the one before it.
    qsizetype minimo = 0;
    for (const auto& l : std::as_const(literais)) {
        if (l.digitosADireita < 0) {
            depois += l.texto;
            continue;
        }
        qsizetype posicao = inteiro.size();
        for (int vistos = 0; posicao > 0 && vistos < l.digitosADireita; --posicao)
            if (inteiro[posicao - 1].isDigit()) ++vistos;
        posicao = qMax(posicao, minimo);
        inteiro.insert(posicao, l.texto);
        minimo = posicao + l.texto.size();
    }
    return prefixo + inteiro + decimais + depois + sufixo;
}

}  // namespace esteira::labels
