/*
 * Reuses the search path of TF_PesquisaGlobal2 with its own operator order, a search button tied
 * to the typed word, an optional starting order and ROWID left out of the column list.
 */
#include "dialogs/pesquisa_global5.h"

namespace esteira::dialogs {

QPointer<TF_PesquisaGlobal5> F_PesquisaGlobal5;

namespace {

using pesquisa::Operador;

PesquisaPorColuna::Aparencia aparencia() {
    PesquisaPorColuna::Aparencia a;
    // Index 0 is Iniciado here but Contendo in TF_PesquisaGlobal2, so the same operador number can
    // mean another operator.
    a.operadores = {Operador::Iniciado, Operador::Finalizado, Operador::Contendo,
                    Operador::Igual,    Operador::Menor,      Operador::MenorIgual,
                    Operador::Maior,    Operador::MaiorIgual, Operador::Diferente};
    a.textoBotao = QStringLiteral("&Localizar");
    a.botaoExigePalavra = true;
    a.ordenacaoTitulo = true;
    a.coresSelecao = false;
    return a;
}

}  // namespace

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent) : TF_PesquisaGlobal2(aparencia(), parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
}

QVariant TF_PesquisaGlobal5::Open(const QString& sql, int resultado, int, int operador, int coluna,
                                  const QString& colunaOrdem) {
    // ROWID leaves only the column list, not the result: for the columns ROWID and NOME, resultado
    // 2 returns NOME while coluna 0 preselects it.
    return abrirPesquisa(sql, resultado, operador, coluna, colunaOrdem, {QStringLiteral("ROWID")});
}

}  // namespace esteira::dialogs
