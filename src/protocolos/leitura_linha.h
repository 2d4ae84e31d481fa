#pragma once

#include <QString>
#include <optional>

#include "protocolos/consulta_caixas.h"

// The line reading every conveyor supplier's box is brought to, and the outcome of reading one
// box. Positions (1-based): product code 1-9, pre-label id 10-19, temperature code 20, line
// type 21, 22-24 (pieces in 23-24), separator 25, gross weight in grams, "g".
namespace esteira::devices::protocolos {

// Error catalogue codes the supplier protocols set; the texts belong to the catalogue.
namespace codigo {
inline constexpr int kNenhum = 0;
inline constexpr int kSemPreEtiqueta = 1;       // pre-label not read
inline constexpr int kSemPeso = 2;              // weight not read
inline constexpr int kCaixaNaoExiste = 4;       // no such pre-label
inline constexpr int kLinhaInativa = 14;        // line not active or not automated
inline constexpr int kTamanhoEtiqueta = 19;     // barcode of the wrong length
inline constexpr int kAplipackNaoLeu = 23;      // the Aplipack controller could not read
inline constexpr int kTagIdentificador = 9996;  // OPC identifier slot unreadable
inline constexpr int kTagBalanca = 9997;        // OPC reading slots unreadable
}  // namespace codigo

// Length of the pre-label barcode printed on every box.
inline constexpr int kTamanhoPreEtiqueta = 25;
// The reading of a box the station already rejected (29 zeros and "g").
inline const QString kLeituraRejeitada = QStringLiteral("00000000000000000000000000000g");
// Longest text of a box kept for the error event and the log.
inline constexpr int kTamanhoTextoEvento = 250;

// One box as the protocols deliver it to the production cycle.
struct ResultadoLeitura {
    // The line reading; empty when there was nothing to read. With an error it holds what the
    // cycle records for the rejected box (the raw message, or kLeituraRejeitada).
    QString leitura;
    // Catalogue code of the rejection, codigo::kNenhum when the box passed.
    int erro = codigo::kNenhum;
    // Appended to the catalogue text after ": " (the barcode of a wrong-length code).
    QString complemento;
    // The text as the device sent it, for the log and the error event.
    QString bruto;
    // What the lookups found, for the cycle's fields (vLinhaProducao, vLimite,
    // vImprimiEtiquetaErro).
    std::optional<PreEtiqueta> preEtiqueta;
    std::optional<LinhaAutomatica> linha;

    bool vazio() const { return leitura.isEmpty() && erro == codigo::kNenhum; }
    bool aceita() const { return !leitura.isEmpty() && erro == codigo::kNenhum; }
};

// A rejected box: the reading is the text to record for it.
ResultadoLeitura rejeitar(int erro, const QString& leitura, const QString& bruto);

// The weight in grams a line reading carries (from position 26, "g" at its end); nullopt when
// the text is no line reading (a raw message kept for a rejected box) or the weight is not above
// zero (kLeituraRejeitada).
std::optional<double> pesoDaLeitura(const QString& leitura);

// texto with as many "0" in front as it lacks to reach largura; a longer text is unchanged.
QString completarZerosEsquerda(const QString& texto, int largura);

// A device text made fit for an event row or the log: NUL characters removed (text columns
// refuse them) and cut to tamanho characters.
QString textoParaEvento(const QString& texto, int tamanho = kTamanhoTextoEvento);

}  // namespace esteira::devices::protocolos
