#pragma once

#include <QVariant>

#include "labels/etiqueta.h"

namespace esteira::db {
class Connection;
}

namespace esteira::labels {

// Adds the pieces each slaughter lot gave to the box's lot, in list order (a slaughter lot met
// twice adds to its first row), in one unit of work: on any failure nothing of it stays.
void gravarPecasLoteAbate(db::Connection& conexao, const ListaLoteAbate& lista,
                          const QVariant& idLoteEntrada);

}  // namespace esteira::labels
