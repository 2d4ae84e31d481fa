#pragma once

#include <QString>
#include <QVariant>

#include "host/diario_producao.h"

namespace esteira::db {
class Connection;
}

// The automated production event: one row of the line's journal per reading, in four variants
// that differ in which of the reading's values they write as null.
namespace esteira::station {

// What the reading had reached when its event is written.
struct DadosEvento {
    qint64 vLinhaProducao = 0;
    // The line the station runs; a rejection whose pre-label names no line is recorded on it.
    qint64 vLinhaEstacao = 0;
    QString FNumeroCaixa;  // pre-label identifier, 10 digits; empty when not read
    double vIdLoteEntrada = 0;
    QVariant data_producao;  // null before the lookup
    QString FRetorno;        // the reading record
    QString vERRO;
    QString numero_op;  // empty when no order was found
};

// The row is written by the production journal (host/diario_producao.h).
using host::GravarEvento;
using host::ProximoIdEvento;
using host::ValoresEvento;

inline const QString kGeradoLoteEntrada = QStringLiteral("Gerado Lote Entrada");

// The recorded box: "Gerado Lote Entrada" with everything the box reached.
ValoresEvento EventoProducao(const DadosEvento& d);
// A rejected reading: the pre-label's line, else the station's (null when neither is known),
// pre-label null when not read or unknown
// (ERROR_0004), entry lot null when none was written, order null when none was found.
ValoresEvento EventoErro(const DadosEvento& d);
// A reading that met an unexpected failure: as the error event, except that a line neither the
// pre-label nor the station names is written as 0 and the pre-label is kept whatever the error.
ValoresEvento EventoFalha(const DadosEvento& d);
// A box whose label could not be requested after it was recorded.
ValoresEvento EventoFalhaEtiqueta(const DadosEvento& d);

// Whether the event row with this number exists.
bool EventoGravado(db::Connection& conexao, double idProducaoAutomatica);

}  // namespace esteira::station
