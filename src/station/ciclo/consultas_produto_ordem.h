#pragma once

#include <QString>

#include "db/types.h"

// Statements of the product and production-order lookup, in SQL both engines run. Orders are
// given as text of nine digits ('000000000') in the candidate lists.
namespace esteira::station::consultas {

// Q_OrdemProducaoDefault: the company's default order, then the line's orders scheduled for the
// day (:codigo_produto, '0' = any; :id_linha_producao, :codigo_empresa, :data, :id_processo,
// 0 = any).
QString OrdemProducaoDefault();
// Q_Prioridade_OP: the line's active orders with an active item of the product, by priority
// (:codigo_produto, :id_linha_producao, :id_processo, :hoje).
QString PrioridadeOp();
// Q_OrdemProducao: the orders of the value list of key 9 with their open items of the product
// (:codigo_produto); its first row is the chosen order and item.
QString OrdemProducao(db::Engine engine);
// Q_DetalhesProduto: the product with the chosen order item (:ordem_producao,
// :id_item_tabela_pcp, :codigo_produto, :origem).
QString DetalhesProduto(db::Engine engine);
// Q_Tara: the packaging of the product and order item (:p_qtd_pc, :id_item_tabela_pcp,
// :codigo_produto).
QString Tara();
// Situation, produced quantity and process of one order item (:id_item_tabela_pcp).
QString SituacaoItem();
// Piece-control destination of a sales order (:id_ordem_venda), and of the home market.
QString DestinoOrdemVenda();
QString DestinoMercadoInterno();

}  // namespace esteira::station::consultas
