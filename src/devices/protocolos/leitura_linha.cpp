/*
 * Builds the result of a rejected line reading and holds the small text helpers for zero padding
 * and event texts.
 */
#include "devices/protocolos/leitura_linha.h"

namespace esteira::devices::protocolos {

ResultadoLeitura rejeitar(int erro, const QString& leitura, const QString& bruto) {
    ResultadoLeitura r;
    r.erro = erro;
    // The cycle records this text in the error event.
    r.leitura = textoParaEvento(leitura);
    r.bruto = bruto;
    return r;
}

// Pads only: "42" at width 5 gives "00042", and longer text is never cut.
QString completarZerosEsquerda(const QString& texto, int largura) {
    if (texto.size() >= largura) return texto;
    return QString(largura - texto.size(), u'0') + texto;
}

// NULs go first, so they don't count towards tamanho; a negative tamanho means no cut.
QString textoParaEvento(const QString& texto, int tamanho) {
    QString limpo = texto;
    limpo.remove(QChar(u'\0'));
    if (tamanho >= 0 && limpo.size() > tamanho) limpo.truncate(tamanho);
    return limpo;
}

}  // namespace esteira::devices::protocolos
