#pragma once

#include <QString>
#include <QVariant>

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

// The column values of one event row (null as an invalid QVariant), by variant.
struct ValoresEvento {
    QVariant id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao, string_plc,
        mensagem_erro, id_tabela_pcp;
    // The event's number, 0 until drawn. Drawn once and kept with the event, so that an insert
    // tried again after its answer was lost finds its own row instead of writing a second one.
    double id_producao_automatica = 0;
};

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

// Draws a new event number on `conexao`.
double ProximoIdEvento(db::Connection& conexao);
// Inserts the row on `conexao` with its number, drawn now when it has none; returns the number.
double GravarEvento(db::Connection& conexao, const ValoresEvento& valores);
// Whether the event row with this number exists.
bool EventoGravado(db::Connection& conexao, double idProducaoAutomatica);

}  // namespace esteira::station
