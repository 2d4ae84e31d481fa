#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "db/query.h"
#include "db/types.h"

namespace esteira::station {

// Finds, for the product of one reading, the production order and order item that receive the
// box, and everything they and the product prescribe: limits, dates, tare, validity, language,
// process. One object per reading thread; its statements are prepared once and reopened for each
// reading on the shared connection. Runs on the reading thread only.
class TProdutoOrdem {
public:
    explicit TProdutoOrdem(db::Engine engine);

    // What the cycle knows of the reading and its line before the lookup.
    double codigo_empresa = 0;  // company of the pre-label's line
    qint64 vLinhaProducao = 0;
    QString Origem;    // origin code derived from the line's process type
    QString v_origem;  // the line's process type (tipo_processo)
    int DESATIVAR_CONTROLE_PC_PRODUZ = 0;
    double id_processo = 0;  // process selected on the station window; 0 means any
    QString FPecas;          // piece count of the reading

    // Catalogue text of the first failed check; the lookup runs only while it is empty.
    QString vERRO;

    // What the lookup sets. The lot fields and the limits keep their earlier values when the
    // order item does not say otherwise.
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

    // Order and item for the product code of the reading; "" or "0" does nothing. `agora` is the
    // server clock read once for the reading: the production day, the order date and the
    // slaughter time all come from it, so a reading never straddles the day-start hour.
    void CarregarProdutoOrdem(const QString& codigoProduto, const QDateTime& agora);

    // The two halves of CarregarProdutoOrdem: choosing the candidate orders (opens
    // Q_OrdemProducao over them, handed through the value list of key 9 in a unit that is
    // undone), then reading the chosen order item.
    void SelecionarOrdemProducao(const QString& codigoProduto, const QDateTime& agora);
    void CarregarOrdemSelecionada(const QString& codigoProduto, const QDateTime& agora);

    // Left as the last reading left them: the cycle reads the warehouse from Q_OrdemProducao
    // and the recording, lot and label steps read the product details.
    db::Query Q_Parametros, Q_OrdemProducaoDefault, Q_Prioridade_OP, Q_OrdemProducao,
        Q_DetalhesProduto, Q_Tara, Q_SituacaoItem, Q_DestinoOrdemVenda, Q_DestinoMercadoInterno;

private:
    void abrirOrdemProducao(db::Query& candidatas, const QString& codigoProduto);
    void CalcularDatas(const QDateTime& agora);
    void CalcularTara();
    void verificarControlePecas();
    // The production day of `agora`: the day before while the clock is before hora_inicio_dia.
    QDate diaProducao(const QDateTime& agora) const;
    void definirErro(int codigo);
};

}  // namespace esteira::station
