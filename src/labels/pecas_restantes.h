#pragma once

#include <QString>

namespace esteira::labels {

// The pieces of raw material an order still owes to a product (:ID_ITEM_TABELA_PCP,
// :CODIGO_PRODUTO): one row with QUANTIDADE_PC_RESTANTE, the heads that entered the order
// (deboning weighings, and carcasses of the order's slaughter date by the item's destination)
// times the item's traceability factor, less the pieces already boxed from them (the product's,
// its group's and its composition's). One statement for the station's piece-balance check and
// the label validation, so the two always agree.
QString ConsultaPecasRestantes();

}  // namespace esteira::labels
