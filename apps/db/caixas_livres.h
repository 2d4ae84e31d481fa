#pragma once

#include <QList>
#include <QString>

namespace esteira::db {
class Connection;
}

// Boxes a simulated line can send: the unused pre-labels of a line with what a good box of each
// weighs, for the demo's line simulators.
namespace esteira::historico {

struct CaixaLivre {
    QString codigoBarras;  // the 25 characters of the pre-label barcode
    QString idAlfa;        // the pre-label's alphanumeric id (Aplipack messages)
    QString codigoProduto;
    int pecas = 0;
    qint64 gramasBrutos = 0;  // gross weight of a box inside the product's limits
};

// Unused pre-labels of the line (no recorded box, not chosen as a sample) for the product of its
// first open order item, oldest first; when fewer than quantidade exist, new ones are issued, as
// the pre-label printer would. The item's planned quantity is extended to hold the listed boxes,
// so a line fed from this list keeps recording day after day. Raises db::DatabaseError, also
// when the line has no open order.
QList<CaixaLivre> caixasLivres(db::Connection& connection, qlonglong linha, int quantidade);

}  // namespace esteira::historico
