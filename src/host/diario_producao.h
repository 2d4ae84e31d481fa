#pragma once

#include <QVariant>

namespace esteira::db {
class Connection;
}

// The line's production journal (kesto_pcp.producao_automatica): one row per box the station
// recorded or rejected, per link failure and per box recorded from a label. This is the one place
// that writes it.
namespace esteira::host {

// The column values of one journal row (null as an invalid QVariant).
struct ValoresEvento {
    QVariant id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao, string_plc,
        mensagem_erro, id_tabela_pcp;
    // The event's number, 0 until drawn. Drawn once and kept with the event, so that an insert
    // tried again after its answer was lost finds its own row instead of writing a second one.
    double id_producao_automatica = 0;
    // 1: the automated line reported the box; 0: it was recorded from a label.
    int origem_automatica = 1;
};

// Draws a new event number on `conexao`.
double ProximoIdEvento(db::Connection& conexao);
// Inserts the row on `conexao` with its number, drawn now when it has none, the server's clock and
// the session's user; returns the number.
double GravarEvento(db::Connection& conexao, const ValoresEvento& valores);

}  // namespace esteira::host
