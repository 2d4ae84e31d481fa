#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace esteira::station::lote {

// Decisions of the separation-lot step as plain functions over the values the step reads from
// the database, so the rules can be checked without a connection. The caller opens the
// statements, fills these structs (a null column as 0 unless a field says otherwise) and
// writes back what the functions decide.

// Settings of the order item's slaughter destination (one row of Q_DestinoOP).
struct DestinoLote {
    bool UTILIZA_SEPARACAO_LOTE = false;
    bool CONTROLE_LOTE_POR_OP = false;
    // Lot weight limit in kg when the lot is not order-controlled; null: lots have no weight
    // limit.
    std::optional<double> QTDE_MAXIMA_KG_LOTE;
    // Longest pause between two boxes of a lot, in days; null: no pause opens a new lot.
    std::optional<double> TEMPO_PARADA_LOTE;
    bool UTILIZA_COLETA_LOTE = false;
    int COLETA_PRIMEIRA_CAIXA_LOTE = 0;
    int COLETA_ULTIMA_CAIXA_LOTE = 0;
    bool COLETA_ALEATORIA_CAIXA_LOTE = false;
    int QTDE_CAIXA_COLETA_LOTE = 0;
    double QUANTIDADE_PRODUZIR = 0;  // planned quantity of the order item, kg
};

// The current lot (Q_LoteSeparacao): the latest of the product on the production date, or on an
// order-controlled destination the latest of the product, date and order.
struct LoteAtual {
    qint64 ID_LOTE_SEPARACAO = 0;
    std::optional<double> PESO_LIMITE_LOTE;  // null: no weight limit
    double PESO_PRODUZIDO = 0;
    int TOTAL_AMOSTRAS = 0;
};

// The latest pre-label of the current lot (Q_ResumoLote), with its lot's totals
// (on an order-controlled destination: of the order's boxes in it).
struct UltimaPreEtiqueta {
    double TOTAL_PESO_LIQUIDO = 0;
    int ULTIMA_SEQUENCIA = 0;
    int TOTAL_AMOSTRA_AUTOMATICA = 0;
    double MEDIA_PESO_LIQUIDO = 0;
    QDateTime DATA_CRIACAO;
};

// One open order of the destination (a row of Q_BuscaOPAtiva).
struct OrdemAtiva {
    QVariant ID_TABELA_PCP;
    // What the order may still receive: its planned quantity, capped by the destination's lot
    // maximum, less what it has filed; null when the item has no planned quantity.
    std::optional<double> RESTANTE;
    double peso_liquido = 0;        // filed into lots so far
    double MEDIA_PESO_LIQUIDO = 0;  // its average box
};

// Order control of an order-controlled destination: ERROR_0021 when the box does not fit the
// order, ERROR_0022 when another started order of the destination still lacks more than one of
// its own average boxes (an order lacking less counts as finished, as does one closed or
// concluded, which Q_BuscaOPAtiva leaves out); empty when the box may be weighed. `existeLote`
// and `ultima` tell the order's current lot and its latest box (absent on its first box of the
// date).
QString verificarControleOrdem(const DestinoLote& destino, bool existeLote,
                               const std::optional<UltimaPreEtiqueta>& ultima, double peso,
                               const QVariant& idTabelaPcp, const QList<OrdemAtiva>& ordensAtivas);

// What happens to the lot when the box is filed.
struct DecisaoLote {
    bool novoLote = false;
    // A new lot: its limit and number of samples; the box is its first.
    std::optional<double> pesoLimiteNovo;
    int totalAmostrasNovo = 0;
    // The lot the box joins (or opens): produced weight and situation to write.
    double pesoProduzido = 0;
    QChar situacao = u'A';
    int sequenciaEtiqueta = 1;    // position of the box in its lot
    int amostrasAutomaticas = 0;  // automatic samples the lot gave before this box
};

DecisaoLote decidirLote(const DestinoLote& destino, const std::optional<LoteAtual>& lote,
                        int amostrasNoLote, const std::optional<UltimaPreEtiqueta>& ultima,
                        double peso, const QDateTime& agora);

// The lot as it stands for the sampling rules: the new lot when one was opened, else the lot
// as read before this box.
LoteAtual loteParaAmostragem(const DecisaoLote& decisao, const std::optional<LoteAtual>& lote);

// Weight the sampling rules look at: the lot's weight plus an average box.
double pesoReferencia(const LoteAtual& lote, const std::optional<UltimaPreEtiqueta>& ultima);

// Whether the station picks the box as a laboratory sample. Off when the destination gives no
// samples; a box that no rule picks is not a sample.
bool ehAmostra(const DestinoLote& destino, const LoteAtual& lote, const DecisaoLote& decisao,
               double pesoReferencia);

// Whether the box is the last of its lot's order (ultima_etiqueta_lote): the lot has given all
// the samples it owes (`amostrasNoLote` counts the samples of the lot the box ends in, before
// it), or the order's planned quantity is reached.
bool ehUltimaEtiquetaLote(const DestinoLote& destino, const LoteAtual& lote, int amostrasNoLote,
                          double pesoReferencia);

// Rounds to the nearest integer, halves to the even neighbour.
double arredondarPar(double valor);

}  // namespace esteira::station::lote
