#pragma once

#include <QString>

#include "db/types.h"

// Statements of the production cycle and its recording, in SQL both engines run. Every value
// from the reading is a bound parameter.
namespace esteira::station::consultas {

// One read of the server clock for the whole reading ("agora").
QString AgoraServidor(db::Engine engine);
// Used-box check: the production events of a pre-label that point at an entry lot
// (:id_pre_etiqueta).
QString CaixaUtilizada();
// The pre-label with its line's company (:id_pre_etiqueta).
QString PreEtiquetaCiclo();
// Locks the pre-label's row for the recording's transaction (:id_pre_etiqueta); PostgreSQL
// takes a row lock, SQLite already holds the write lock of its transaction.
QString BloquearPreEtiqueta(db::Engine engine);
// Next value of a named sequence, column "valor".
QString ProximoValor(db::Engine engine, const QString& sequencia);
// Whether a named sequence exists, column "existe" (1 or 0).
QString SequenciaExiste(db::Engine engine, const QString& sequencia);
// Movement species of a movement type (:codigo_tipo_movimentacao).
QString EspecieMovimento();
// Factory code and company of a line (:id_linha_producao).
QString CodigoFabrica();
// Box-number settings of a company (:codigo_empresa).
QString ParametroNumeroEtiqueta();
// Q_InsereLoteEntrada: the entry lot of a recorded box.
QString InsereLoteEntrada(db::Engine engine);
// Planned and produced quantity of an order item (:id_item_tabela_pcp, :codigo_produto,
// :tipo_unidade_medida: 'U' counts boxes, anything else sums their weights).
QString QuantidadeProduzida();
// Concludes an order item (:id_item_tabela_pcp, :sequencial_produto).
QString ConcluirItem();
// The event row of a number (:id_producao_automatica).
QString EventoExiste();
// The production event of an entry lot (:id_lote_entrada).
QString EventoDoLoteEntrada();

}  // namespace esteira::station::consultas
