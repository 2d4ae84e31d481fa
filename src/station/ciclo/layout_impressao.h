#pragma once

#include <QString>

#include "station/comum/registro.h"

namespace esteira::station {

// The layout of a recorded box's label, 0 when there is none. The chosen order item's layout
// wins, active or not (its reprocessing layout when the company asks for one and the line
// reprocesses); a reading without an order item, or a line of operation "RE", falls back to the
// product material's layout, taken only while it is active. `detalhes` is the reading's product
// details row (empty when not open), `parametros` the company's production parameters.
double BuscarLayoutImpressao(const QString& Operacao, const Registro& detalhes,
                             const Registro& parametros);

}  // namespace esteira::station
