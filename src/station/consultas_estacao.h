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
// MainTable: the day's automated records (:data_criacao, :id_linha_producao; 0 = every line),
// newest first.
QString MainTable(db::Engine engine);

}  // namespace esteira::station::consultas
