#pragma once

#include <QVariant>

#include "labels/etiqueta.h"

namespace esteira::db {
class Connection;
}

namespace esteira::labels {

// What recording one label's lot left in the database, kept for the label's cancellation.
struct LoteGravado {
    QVariant idLoteEntrada;
    // Stock-account entry written for the lot the label replaces; null when none was written.
    QVariant idContaCorrenteReprocesso;
};

// Records the label's lot with its companions (replaced lot and its stock-account entry,
// internal-label links, automatic-production row) and, when encerrarItemGenerico, completes the
// generic order item its quantity has reached. One unit of work: on any failure nothing of it
// stays and the error is raised.
LoteGravado gravarLoteEntrada(db::Connection& conexao, const TEtiqueta& etiqueta,
                              bool encerrarItemGenerico);

// The automatic-production text of a box: reading, "%", pieces ("00"), "%", grams, "g".
QString textoPlcProducao(const TEtiqueta& etiqueta);

}  // namespace esteira::labels
