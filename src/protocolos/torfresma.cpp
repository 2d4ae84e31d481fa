/*
 * Checks that a message already has the form of a line reading and passes it on unchanged, without
 * any lookup; it also converts text to and from controller bytes.
 */
#include "protocolos/torfresma.h"

#include "protocolos/numeros.h"

namespace esteira::devices::protocolos {

ResultadoLeitura lerCaixaTorfresma(const QString& mensagem) {
    const bool preEtiquetaLegivel =
        mensagem.size() > kTamanhoPreEtiqueta && somenteDigitos(mensagem.left(19));
    if (!preEtiquetaLegivel) return rejeitar(codigo::kSemPreEtiqueta, mensagem, mensagem);

    const bool terminaEmG = mensagem.endsWith(u'g');
    // Leaves out the last character: a message of 30 has 30 - 1 - 25 = 4 for the weight, one of 26
    // has none.
    const QString peso =
        mensagem.mid(kTamanhoPreEtiqueta, mensagem.size() - 1 - kTamanhoPreEtiqueta);
    // The cycle reads the grams in the workstation's format; a sign is no weight.
    const bool pesoLegivel = terminaEmG && !peso.isEmpty() && peso.front().isDigit() &&
                             lerNumeroRegional(peso).has_value();
    if (!pesoLegivel) return rejeitar(codigo::kSemPeso, mensagem, mensagem);

    ResultadoLeitura r;
    r.leitura = mensagem;
    r.bruto = mensagem;
    return r;
}

QString textoDoControlador(const QByteArray& bytes) {
    // Latin-1 turns each byte into one character, so lengths counted in bytes by the framer also
    // hold in the text.
    return QString::fromLatin1(bytes);
}

QByteArray bytesParaControlador(const QString& texto) {
    return texto.toLatin1();
}

QByteArray respostaAceita() {
    return bytesParaControlador(kRespostaAceita);
}

QByteArray respostaRejeitada(const QString& vERRO) {
    return bytesParaControlador(u"400: "_qs + vERRO);
}

}  // namespace esteira::devices::protocolos
