#pragma once

#include <QString>

#include "protocolos/consulta_caixas.h"
#include "protocolos/leitura_linha.h"

// A line without a conveyor controller: a serial barcode reader reads the box's pre-label and
// the workstation's scale weighs it. The reading thread calls the two steps around its
// weighing window.
namespace esteira::devices::protocolos {

// First step, before weighing, for the reader's code (already trimmed):
// - not 25 characters: ERROR_0019 with the code as complement, reading kLeituraRejeitada;
// - pre-label id (positions 10-19) empty, ten zeros or not a number: ERROR_0001;
// - pre-label not found by that number: ERROR_0004 (the line is not looked up);
// - its line not active or not automated: ERROR_0014.
// An accepted result holds the code as the start of the reading, the pre-label and the line
// (whose timeoutPesagem is the weighing window).
ResultadoLeitura verificarPreEtiquetaGenerica(const QString& codigoBarras,
                                              ConsultaCaixas& consulta);

// Second step, after the weighing window: peso is the scale's value held when the window
// closed, in the workstation's format ("1,234" kilograms), empty when there was none. No value,
// or one that is not an unsigned number: ERROR_0002. Otherwise the reading becomes the code,
// the grams and "g".
ResultadoLeitura concluirPesagemGenerica(ResultadoLeitura inicio, const QString& peso);

}  // namespace esteira::devices::protocolos
