#pragma once

#include <QJsonObject>

#include "quadro_painel.h"

// The panel's figures as JSON, for its page and for other tools (the same document both get).
// Times are the database server's local times as "yyyy-MM-ddTHH:mm:ss"; absent ones are null.
namespace esteira::painel {

// {"agora", "linhas": [{"id", "descricao", "fornecedor", "situacao", "desde", "gravadas",
//  "rejeitadas", "caixasPorMinuto", "ultimaCaixa", "rejeicoes": [{"codigo", "texto", "caixas"}]
//  (the kCodigosPrincipais most frequent), "alarme": {"texto", "desde", "estacao"} | null,
//  "etiqueta": {"estacao", "caixa", "em", "imagem"} | null,
//  "estacoes": [{"estacao", "executando", "desde", "atualizadoEm", "semNoticia"}]}]}
// "situacao": "executando", "parada", "sem notícia" or "sem estação". "imagem" is the address of
// the label's picture; it changes with every new label. The server adds "erro": why the last
// round could not read the database (the figures are then the last ones read), or null.
QJsonObject QuadroJson(const Quadro& quadro);

// {"id", "descricao", "agora", "colunas": [...], "registros": [{"celulas": [...], "cor"}],
//  "gravadas", "rejeitadas", "rejeicoes": [every code]}
QJsonObject DetalheJson(const DetalheLinha& detalhe);

// The address of a line's label picture: "/etiquetas/<line>.png?v=<version>".
QString EnderecoEtiqueta(qint64 idLinha, const EstadoEstacao& estacao);

}  // namespace esteira::painel
