/*
 * Runs the search window over the caller's statement and hands back one value of the accepted row.
 * Open passes its arguments to abrirPesquisa, which fills an Abertura, lets the base class show
 * the window through executar and then reads the row left in escolhida. The protected constructor
 * lets a derived window take the same path with other controls.
 */
#include "dialogs/pesquisa_global2.h"

namespace esteira::dialogs {

QPointer<TF_PesquisaGlobal2> F_PesquisaGlobal2;

namespace {

using pesquisa::Operador;

PesquisaPorColuna::Aparencia aparencia() {
    PesquisaPorColuna::Aparencia a;
    // The order here is the order of the operator list, so Open's default operador 0 preselects
    // Contendo.
    a.operadores = {Operador::Contendo, Operador::Iniciado,   Operador::Finalizado,
                    Operador::Igual,    Operador::Menor,      Operador::MenorIgual,
                    Operador::Maior,    Operador::MaiorIgual, Operador::Diferente};
    a.textoBotao = QStringLiteral("&Pesquisar");
    a.botaoExigePalavra = false;
    a.ordenacaoTitulo = true;
    a.coresSelecao = false;
    return a;
}

}  // namespace

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent) : TF_PesquisaGlobal2(aparencia(), parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(const Aparencia& aparencia, QWidget* parent)
    : PesquisaPorColuna(aparencia, parent) {}

QVariant TF_PesquisaGlobal2::Open(const QString& sql, int resultado, int, int operador,
                                  int coluna) {
    return abrirPesquisa(sql, resultado, operador, coluna, {}, {});
}

QVariant TF_PesquisaGlobal2::abrirPesquisa(const QString& sql, int resultado, int operador,
                                           int coluna, const QString& colunaOrdem,
                                           const QStringList& ocultas) {
    Abertura abertura;
    abertura.sql = sql;
    abertura.coluna = coluna;
    abertura.operador = operador;
    abertura.colunaOrdem = colunaOrdem;
    abertura.ocultas = ocultas;
    if (!executar(abertura)) return {};
    // resultado counts from 1 and the row from 0, so 1 reads element 0. A position outside the
    // row, or OK pressed on an empty grid, gives the same null as cancelling.
    return escolhida().value(resultado - 1);
}

}  // namespace esteira::dialogs
