#pragma once

#include <QString>

#include "db/types.h"

// Statements of the station window, in SQL both engines run.
namespace esteira::station::consultas {

// Q_Empresa: the fixed 'TODAS' row and the active automated lines the session user may run,
// ordered by descricao.
QString Empresa(db::Engine engine);
// Q_Parametros: the company's production parameters (:codigo_empresa).
QString Parametros(db::Engine engine);
// Q_ParametrosProducao: the workstation's default scale and peripheral parameters
// (:NOME_ESTACAO, :CODIGO_EMPRESA).
QString ParametrosProducao();
// Q_Processo: the line's manual-exit processes (:ID_LINHA_PRODUCAO).
QString Processo();
// MainTable: one page of the day's automated records (:data_criacao, :id_linha_producao; 0 =
// every line), newest first: at most kLinhasPaginaMainTable records older than :id_anterior
// (null: from the newest), only those of the catalogue code :codigo ("ERROR_nnnn") unless null.
QString MainTable(db::Engine engine);
inline constexpr int kLinhasPaginaMainTable = 256;

// The line check of the reading thread and the cycle: the columns of the line list and what the
// cycle reads of one active automated line the session user may run (:id_linha_producao); no
// row otherwise.
QString LinhaAutomatica(db::Engine engine);
// Q_LinhaProducao of the peripheral set-up: the controller address of one line
// (:id_linha_producao).
QString LinhaProducao();
// A pre-label with its line, by number (:id_pre_etiqueta) or by alphanumeric id
// (:vIdAlfanumerico).
QString PreEtiquetaPorId();
QString PreEtiquetaPorIdAlfa();
// Q_Balanca: the workstation's default scale items (:NOME_ESTACAO, :CODIGO_EMPRESA).
QString Balanca();
// Q_ListaBalanca: the workstation's scale items in item order, with their port (:NOME_ESTACAO,
// :CODIGO_EMPRESA); the thread keeps one entry per distinct port.
QString ListaBalanca();

}  // namespace esteira::station::consultas
