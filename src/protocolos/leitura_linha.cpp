/*
 * Helpers shared by the box readers: building a rejected result, getting the weight back out of a
 * finished reading, padding numbers and cleaning device text.
 */
#include "protocolos/leitura_linha.h"

#include "regional/regional.h"

namespace esteira::devices::protocolos {

ResultadoLeitura rejeitar(int erro, const QString& leitura, const QString& bruto) {
    ResultadoLeitura r;
    r.erro = erro;
    // The cycle records this text in the error event.
    r.leitura = textoParaEvento(leitura);
    r.bruto = bruto;
    return r;
}

std::optional<double> pesoDaLeitura(const QString& leitura) {
    constexpr int kInicioPeso = 25;
    constexpr int kInicioPreEtiqueta = 9, kTamanhoId = 10;
    // Also guards the indexing below, which reaches index 18.
    if (leitura.size() <= kInicioPeso) return std::nullopt;
    // Every reading the protocols build carries the pre-label id in digits.
    for (int i = kInicioPreEtiqueta; i < kInicioPreEtiqueta + kTamanhoId; ++i)
        if (!leitura[i].isDigit()) return std::nullopt;
    QString peso = leitura.mid(kInicioPeso);
    if (peso.endsWith(u'g')) peso.chop(1);
    // kLeituraRejeitada leaves "0000" here, which reads as 0 and is refused below; a reading
    // ending in "%12340g" gives 12340.
    const std::optional<double> gramas = regional::parseNumber(peso);
    if (!gramas || *gramas <= 0) return std::nullopt;
    return gramas;
}

QString completarZerosEsquerda(const QString& texto, int largura) {
    if (texto.size() >= largura) return texto;
    return QString(largura - texto.size(), u'0') + texto;
}

QString textoParaEvento(const QString& texto, int tamanho) {
    QString limpo = texto;
    // Removed before the cut, so NULs do not use up the limit. A negative tamanho means no cut.
    limpo.remove(QChar(u'\0'));
    if (tamanho >= 0 && limpo.size() > tamanho) limpo.truncate(tamanho);
    return limpo;
}

}  // namespace esteira::devices::protocolos
