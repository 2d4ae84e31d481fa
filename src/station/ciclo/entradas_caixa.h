#pragma once

#include "station/ciclo/caixa_lida.h"
#include "station/ciclo/etiqueta_caixa.h"
#include "station/ciclo/eventos_producao.h"
#include "station/ciclo/gravacao_producao.h"
#include "station/ciclo/passo_lote_separacao.h"
#include "station/ciclo/produto_ordem.h"

// The inputs of the recording, lot, event and label steps, as far as the box and its order give
// them. What belongs to the station rather than the reading (its name, language, current process,
// the line it runs) the cycle adds.
namespace esteira::station {

// Without the station's line (vLinhaEstacao).
DadosEvento DadosEventoDe(const CaixaLida& caixa, const OrdemProduto& ordem);
// Without the station's name and language (estacao, idioma).
DadosGravacao DadosGravacaoDe(const CaixaLida& caixa, const OrdemProduto& ordem);
LeituraLote LeituraLoteDe(const CaixaLida& caixa, const OrdemProduto& ordem);
// Points at `ordem`, which must outlive the context. Without the station's state, process, name,
// language and yield setting.
ContextoEtiqueta ContextoEtiquetaDe(const CaixaLida& caixa, const OrdemProduto& ordem);

}  // namespace esteira::station
