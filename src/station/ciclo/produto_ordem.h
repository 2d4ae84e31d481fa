#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include "db/query.h"
#include "db/types.h"
#include "station/comum/registro.h"

namespace esteira::station {

// What the cycle knows of a reading and its line when it looks up the order.
struct PedidoOrdem {
    QString codigoProduto;  // "" or "0": no lookup
    // The server clock read once for the reading: the production day, the order date and the
    // slaughter time all come from it, so a reading never straddles the day-start hour.
    QDateTime agora;
    double codigo_empresa = 0;  // company of the pre-label's line
    qint64 vLinhaProducao = 0;
    QString Origem;    // origin code derived from the line's process type
    QString v_origem;  // the line's process type (tipo_processo)
    int DESATIVAR_CONTROLE_PC_PRODUZ = 0;
    double id_processo = 0;  // process selected on the station window; 0 means any
    QString FPecas;          // piece count of the reading
};

// The production order and order item that receive a box, and everything they and the product
// prescribe: limits, dates, tare, validity, language, process; with copies of the rows the
// recording and the label read.
struct OrdemProduto {
    // Catalogue text of the first failed check; empty when the box has its order item.
    QString vERRO;

    QString numero_op;
    QString FSequencialProduto;
    double vIdProcesso = 0;
    double idioma_padrao = 0;
    double peso_minimo = 0, peso_maximo = 0;
    double peca_minima = 0, peca_maxima = 0;
    QVariant parametro_lote, operacao_lote, numero_lote;
    QString sexo;
    QVariant data_Validade;
    QString tipo_movimento;
    QVariant data_producao, data_abate, data_impressa;
    double p_data = 0;  // production date as a day number (days since 1899-12-30)
    double p_tara = 0;
    double tara_embalagem = 0, peso_embalagem_externa = 0, peso_embalagem_agregado = 0,
           taraAgregada = 0, vUtilizaEmbalagemPlastica = 0, p_pesoCarretilha = 0,
           p_pesoGancheira = 0;
    bool utilizaControlePC = false;
    int generica = 0;

    Registro parametros;  // the company's parameters; empty before a lookup
    Registro ordem;       // the chosen candidate order; empty when there is none
    Registro detalhes;    // the product details of the chosen order item; empty when none
};

// Finds, for the product of one reading, the order and order item that receive the box. One
// object per reading thread; its statements are prepared once and reopened for each reading on
// the shared connection. Runs on the reading thread only. The lot fields and the limits keep the
// values of an earlier reading when the order item does not say otherwise.
class ProdutoOrdem : private PedidoOrdem, private OrdemProduto {
public:
    explicit ProdutoOrdem(db::Engine engine);

    OrdemProduto CarregarProdutoOrdem(const PedidoOrdem& pedido);

    // The two halves of CarregarProdutoOrdem: choosing the candidate orders (handed to
    // Q_OrdemProducao through the value list of key 9 in a unit that is undone; returns the
    // catalogue text when there is none), then reading the chosen order item.
    QString SelecionarOrdemProducao(const PedidoOrdem& pedido);
    OrdemProduto CarregarOrdemSelecionada();
    // The candidate orders of the last choice, in their order, and whether the company's
    // default order or the day's schedule gave them.
    QList<Registro> ordensCandidatas() const;
    bool ordensDoDia() const { return !Q_OrdemProducaoDefault.isEmpty(); }

private:
    void definirPedido(const PedidoOrdem& pedido);
    void selecionarOrdemProducao(const QString& codigoProduto, const QDateTime& agora);
    void carregarOrdemSelecionada(const QString& codigoProduto, const QDateTime& agora);
    void abrirOrdemProducao(db::Query& candidatas, const QString& codigoProduto);
    void CalcularDatas(const QDateTime& agora);
    void CalcularTara();
    void verificarControlePecas();
    // The production day of `agora`: the day before while the clock is before hora_inicio_dia.
    QDate diaProducao(const QDateTime& agora) const;
    void definirErro(int codigo);
    // What the lookup found, with copies of its rows.
    OrdemProduto resultado() const;

    db::Query Q_Parametros, Q_OrdemProducaoDefault, Q_Prioridade_OP, Q_OrdemProducao,
        Q_DetalhesProduto, Q_Tara, Q_SituacaoItem, Q_DestinoOrdemVenda, Q_DestinoMercadoInterno;
};

}  // namespace esteira::station
