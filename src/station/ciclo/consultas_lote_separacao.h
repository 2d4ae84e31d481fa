#pragma once

#include <QString>

#include "db/types.h"

// Statements of the separation-lot step, in SQL both engines run. Dates are bound as dates.
namespace esteira::station::consultas {

// Q_DestinoOP: the lot and sampling settings of the destination the chosen order item ships to,
// with the item's planned quantity in kg (:id_item_tabela_pcp; an order may hold the product in
// several items, each with its own sales order).
QString DestinoOP();
// Q_LoteSeparacao: with :id_lote_separacao 0 the latest lot of :sequencial_produto on
// :data_producao, whatever its situation, or with :id_tabela_pcp other than 0 the latest such lot
// holding a box of that order; otherwise the lot :id_lote_separacao.
QString LoteSeparacao();
// The lot, position, weight and sample marks of a pre-label already filed into a lot on any date
// (:id_pre_etiqueta); no row when it is in none.
QString PreEtiquetaEmLote();
// Q_InsereLoteSeparacao: a new lot, every column from the parameter of the same name.
QString InsereLoteSeparacao();
// Closes a lot (:id_lote_separacao).
QString FechaLoteSeparacao();
// Adds :peso to the lot's produced weight and sets its :situacao (:id_lote_separacao). The
// addition happens on the server so a box filed meanwhile by another station is not lost.
QString AtualizaLoteSeparacao();
// Adds :peso (which may be negative) to the lot's produced weight (:id_lote_separacao), leaving
// its situation as it stands.
QString AcertaPesoLoteSeparacao();
// Q_BuscaOPAtiva: the open orders of :id_destino_abate on :id_linha_producao scheduled for
// :data_producao with an open item of :sequencial_produto, whose production control is not
// finished ('F') and whose last box has not been weighed; with the item's planned quantity in kg
// (programado_op), the net weight already filed into lots and its average box, and what the order
// may still receive (RESTANTE: the planned quantity, capped by the destination's lot maximum,
// less the filed weight; null without a planned quantity). The order's history columns come from
// its latest state.
QString BuscaOPAtiva();
// The largest lot number of the date, 0 when none (:data_lote).
QString UltimaSequenciaLote();
// The lot :id_lote_separacao of :data_producao as the next box finds it: how many of its
// pre-labels are samples (qtd_amostras), and over its boxes of :sequencial_produto (of the order
// :id_tabela_pcp unless 0) their number (caixas), net weight (total_peso_liquido), largest
// position (ultima_sequencia), automatic samples (total_amostra_automatica), average net weight
// to 2 decimals (media_peso_liquido) and the creation of the latest position (data_criacao).
// One row; caixas 0 when the lot holds no such box.
QString ResumoLote();
// Q_AlteraPreEtiqueta: what weighing writes into the pre-label (:id_pre_etiqueta), every column
// from the parameter of the same name.
QString AlteraPreEtiqueta();
// Serialises the lot step per production date inside the open transaction (:classe, :dia); the
// lock goes with the transaction. Only on PostgreSQL: SQLite's write transaction already
// serialises every writer.
QString TravaDataLote();
// The next lot identifier (ID).
QString ProximoIdLote(db::Engine engine);
// The session's database user (USUARIO).
QString UsuarioSessao(db::Engine engine);

}  // namespace esteira::station::consultas
