/*
 * Helpers that filter, parse and pad numeric text, each working on its arguments alone.
 */
#include "texto_numerico.h"

#include "regional.h"

namespace esteira::regional {

QString SomenteNumeros(const QString& texto) {
    QString digitos;
    digitos.reserve(texto.size());
    for (const QChar c : texto) {
        // An explicit range, since QChar::isDigit also accepts digits of other scripts.
        if (c >= u'0' && c <= u'9') digitos += c;
    }
    return digitos;
}

double TextoParaNumero(const QString& texto, double padrao) {
    QString semPontos = texto;
    semPontos.remove(u'.');
    return regional::parseNumber(semPontos).value_or(padrao);
}

QString CompletarZerosEsquerda(const QString& texto, int largura) {
    if (texto.size() >= largura) return texto;
    // "123" with largura 5 gets 5 - 3 = 2 zeros: "00123".
    return QString(largura - texto.size(), u'0') + texto;
}

}  // namespace esteira::regional
