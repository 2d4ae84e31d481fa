#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

namespace esteira::db {
class Connection;
}

namespace esteira::labels {

// What marking a box as second copy changed, so that a copy that did not print can undo it.
struct MarcaSegundaVia {
    QList<std::pair<QVariant, QVariant>> marcasAnteriores;  // lot id, its mark before
    QVariant idSegundaVia;                                  // the second-copy row written
};

// Marks the lots of the box as second copy and records the copy's reason and station, in one
// unit of work.
MarcaSegundaVia marcarSegundaVia(db::Connection& conexao, const QString& numeroCaixa,
                                 const QVariant& idLoteEntrada, const QVariant& idMotivo,
                                 const QString& estacao);

// Gives the lots their marks back and removes the copy's own row, in one unit of work.
void desmarcarSegundaVia(db::Connection& conexao, const MarcaSegundaVia& marca);

}  // namespace esteira::labels
