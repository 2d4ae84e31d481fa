/*
 * Joins a scanned barcode and a scale weight into one reading, in two steps with the weighing
 * between them. The first step's result must be passed to the second, which appends the weight to
 * its reading or hands an earlier rejection back unchanged.
 */
#include "protocolos/linha_generica.h"

#include "protocolos/numeros.h"

namespace esteira::devices::protocolos {

ResultadoLeitura verificarPreEtiquetaGenerica(const QString& codigoBarras,
                                              ConsultaCaixas& consulta) {
    if (codigoBarras.size() != kTamanhoPreEtiqueta) {
        ResultadoLeitura r = rejeitar(codigo::kTamanhoEtiqueta, kLeituraRejeitada, codigoBarras);
        r.complemento = textoParaEvento(codigoBarras);
        return r;
    }
    const QString id = codigoBarras.mid(9, 10);
    // lerInteiro alone would accept a sign, so the digit check is what refuses "-000000567";
    // "0000000567" gives 567.
    const std::optional<qint64> numero =
        somenteDigitos(id.trimmed()) ? lerInteiro(id) : std::nullopt;
    if (id.isEmpty() || id == u"0000000000" || !numero)
        return rejeitar(codigo::kSemPreEtiqueta, codigoBarras, codigoBarras);

    ResultadoLeitura r;
    r.bruto = codigoBarras;
    r.leitura = codigoBarras;
    r.preEtiqueta = consulta.preEtiquetaPorId(*numero);
    if (!r.preEtiqueta) {
        r.erro = codigo::kCaixaNaoExiste;
        return r;
    }
    r.linha = consulta.linhaAutomatica(r.preEtiqueta->idLinhaProducao);
    if (!r.linha) r.erro = codigo::kLinhaInativa;
    return r;
}

ResultadoLeitura concluirPesagemGenerica(ResultadoLeitura inicio, const QString& peso) {
    if (inicio.erro != codigo::kNenhum) return inicio;
    const QString texto = peso.trimmed();
    // The regional reader accepts a sign and a bare ",5"; asking for a digit in front refuses
    // both.
    const std::optional<double> quilos =
        !texto.isEmpty() && texto.front().isDigit() ? lerNumeroRegional(texto) : std::nullopt;
    if (!quilos) {
        inicio.erro = codigo::kSemPeso;
        return inicio;
    }
    // The code fills the first 25 characters, so the weight lands at index 25: "1,234" adds
    // "1234g".
    inicio.leitura += escreverNumero(*quilos * 1000) + u'g';
    return inicio;
}

}  // namespace esteira::devices::protocolos
