#pragma once

#include <QString>
#include <QVariant>

namespace esteira::db {
class Connection;
}

namespace esteira::labels {

// What a label recorded before it was cancelled; null ids mean the step left nothing.
struct RegistrosEtiqueta {
    QVariant idLoteEntrada;              // the label's own lot
    bool prateleira = false;             // the request allocates shelf positions
    bool loteEntrada = false;            // the request records lots
    QVariant idLoteAnteriorRep;          // the lot a reprocessing replaced
    QVariant idContaCorrenteReprocesso;  // the stock-account entry that reprocessing wrote
};

// Undoes the label's records in one unit of work: frees its shelf position, deletes its lot
// (with its internal-label links and slaughter-lot pieces) recording the reason with it in one
// server call, and gives the replaced lot back with its stock-account entry removed. Returns
// false when there was nothing to undo (no statement ran). Errors are raised.
bool cancelarRegistros(db::Connection& conexao, const RegistrosEtiqueta& registros,
                       const QString& motivo);

}  // namespace esteira::labels
