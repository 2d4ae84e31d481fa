#pragma once

#include <QString>
#include <optional>

#include "protocolos/consulta_caixas.h"
#include "protocolos/leitura_linha.h"

// Messages of an Aplipack controller: one text per box. Positions (1-based): 3-9 the
// pre-label's alphanumeric id, 11-16 the product code, 17-19 copied into the reading, 21-25
// the weight in kilograms with a point ("12.34"). "NO LEIDO" anywhere: the controller could not
// read the pre-label.
namespace esteira::devices::protocolos {

inline const QString kAplipackNaoLido = QStringLiteral("NO LEIDO");

// The text part of a message, before any lookup.
struct MensagemAplipack {
    int erro = codigo::kNenhum;           // 23, 1 or 2 when the text alone rejects the box
    QString idAlfanumerico;               // positions 3-9
    std::optional<qint64> codigoProduto;  // positions 11-16; nullopt when not a number
    QString posicoes17a19;
    QString pesoGramas;  // the weight in grams, as the reading writes it
};

// Decodes the text of one message (already trimmed). Checked in this order: "NO LEIDO"
// (ERROR_0023); an id that is empty or "000000" (ERROR_0001; seven zeros pass here and are
// refused by the lookup); a weight that is empty, zeros, or not a plain unsigned number with
// a point (ERROR_0002).
MensagemAplipack decodificarAplipack(const QString& mensagem);

// The line reading of a message whose pre-label was found: product code padded to 9, pre-label
// id padded to 10, "R", "1", positions 17-19, "%", grams, "g".
QString montarLeituraAplipack(const MensagemAplipack& mensagem, qint64 idPreEtiqueta);

// The whole box: decoding, the pre-label lookup by id_alfa (ERROR_0004), the line check
// (ERROR_0014), the product code (ERROR_0001 when it is no number). A rejected box carries
// the raw message as its reading.
ResultadoLeitura lerCaixaAplipack(const QString& mensagem, ConsultaCaixas& consulta);

}  // namespace esteira::devices::protocolos
