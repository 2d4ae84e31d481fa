// Separation-lot decisions: order control, lot choice, sampling and the last-box mark.
#include <gtest/gtest.h>

#include "host/catalogo_erros.h"
#include "station/ciclo/lote_separacao.h"

namespace esteira::station::lote {
namespace {

// Runs the lot rules on hand-built structs, without a database, with one fixed moment standing in
// for the clock. The tests follow the path of a weighed box: verificarControleOrdem says whether
// the order may take it, decidirLote puts it in the current lot or a new one, and
// loteParaAmostragem yields the lot whose weight pesoReferencia passes on to ehAmostra.
// ehUltimaEtiquetaLote then tells whether the label is its lot's last. Most cases sit on both
// sides of a limit, so moving a comparison from "reaches" to "passes" turns one of them red.
const QDateTime kAgora(QDate(2026, 3, 10), QTime(10, 0));

// The planned quantity of 10000 kg lies far above the weights used with this helper, so it does
// not interfere. Tests about the planned quantity lower it themselves.
DestinoLote destinoPorPeso(double limite) {
    DestinoLote d;
    d.UTILIZA_SEPARACAO_LOTE = true;
    d.QTDE_MAXIMA_KG_LOTE = limite;
    d.QUANTIDADE_PRODUZIR = 10000;
    return d;
}

// An empty limite stands for a lot without a weight limit.
LoteAtual lote(std::optional<double> limite, double produzido, int totalAmostras) {
    LoteAtual l;
    l.ID_LOTE_SEPARACAO = 7;
    l.PESO_LIMITE_LOTE = limite;
    l.PESO_PRODUZIDO = produzido;
    l.TOTAL_AMOSTRAS = totalAmostras;
    return l;
}

// Total, average and sequence are independent arguments and need not agree with each other. The
// label is dated one minute before criacao, and the one automatic sample it carries is the count a
// joining box is expected to inherit.
UltimaPreEtiqueta ultima(double total, double media, int sequencia, QDateTime criacao = kAgora) {
    UltimaPreEtiqueta p;
    p.TOTAL_PESO_LIQUIDO = total;
    p.MEDIA_PESO_LIQUIDO = media;
    p.ULTIMA_SEQUENCIA = sequencia;
    p.TOTAL_AMOSTRA_AUTOMATICA = 1;
    p.DATA_CRIACAO = criacao.addSecs(-60);
    return p;
}

// Two thresholds are at work. A box opens a new lot when the weight passes the limit and no
// samples are owed: 95 + 10 = 105 with 2 of 2 given. With 1 of 2 given it still joins, and the lot
// closes. A joined lot also closes when one more average box would not fit: 85 + 10 = 95 stays
// below 100, but 95 + 10 = 105 does not. Exactly 90 + 10 = 100 is not past the limit, so it joins.
TEST(LoteSeparacaoDecisao, NewLotOrJoinByLimitSamplesAndPause) {
    struct Caso {
        const char* nome;
        std::optional<double> limite;
        // In days: 0.5 allows 12 hours, so 13 hours open a new lot and 11 hours do not.
        std::optional<double> pausaDias;
        int amostrasDadas;
        double totalAntes;
        qint64 segundosDesdeUltima;
        bool novo;
        QChar situacao;  // of the joined lot
    };
    // Lot of 100 kg, average box 10 kg, 2 samples owed; the box weighs 10 kg.
    const QList<Caso> casos = {
        {"fits, stays open", 100.0, {}, 0, 50, 60, false, u'A'},
        {"one more box would not fit: closes", 100.0, {}, 0, 85, 60, false, u'F'},
        {"over the limit, samples given: new lot", 100.0, {}, 2, 95, 60, true, u'A'},
        {"over the limit, more samples than owed: new lot", 100.0, {}, 3, 95, 60, true, u'A'},
        {"reaching the limit exactly: joins, closed", 100.0, {}, 2, 90, 60, false, u'F'},
        {"over the limit, samples owed: joins closed", 100.0, {}, 1, 95, 60, false, u'F'},
        {"pause longer than allowed: new lot", 100.0, 0.5, 0, 10, 13 * 3600, true, u'A'},
        {"pause shorter than allowed: joins", 100.0, 0.5, 0, 10, 11 * 3600, false, u'A'},
        {"no pause limit: a long pause joins", 100.0, {}, 0, 10, 30 * 86400, false, u'A'},
        {"no weight limit: never full", {}, {}, 2, 5000, 60, false, u'A'},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        DestinoLote d = destinoPorPeso(100);
        d.QTDE_MAXIMA_KG_LOTE = c.limite;
        d.TEMPO_PARADA_LOTE = c.pausaDias;
        // Lot and destination get the same limit here; the lot owes 2 samples, against which
        // amostrasDadas is measured.
        const LoteAtual l = lote(c.limite, c.totalAntes, 2);
        UltimaPreEtiqueta p = ultima(c.totalAntes, 10, 4);
        p.DATA_CRIACAO = kAgora.addSecs(-c.segundosDesdeUltima);
        const DecisaoLote r = decidirLote(d, l, c.amostrasDadas, p, 10, kAgora);
        EXPECT_EQ(r.novoLote, c.novo);
        // A new lot counts from this box alone: position 1, its own 10 kg and no samples yet. A
        // joining box continues from the last label instead, so sequence 4 becomes 5 and the
        // sample count of 1 is kept.
        if (c.novo) {
            EXPECT_EQ(r.sequenciaEtiqueta, 1);
            EXPECT_EQ(r.pesoProduzido, 10);
            EXPECT_EQ(r.amostrasAutomaticas, 0);
        } else {
            EXPECT_EQ(r.situacao, c.situacao);
            EXPECT_EQ(r.sequenciaEtiqueta, 5);
            EXPECT_EQ(r.pesoProduzido, c.totalAntes + 10);
            EXPECT_EQ(r.amostrasAutomaticas, 1);
        }
    }
}

TEST(LoteSeparacaoDecisao, FirstBoxOpensALotWithTheDestinationsLimitAndSamples) {
    DestinoLote d = destinoPorPeso(250);
    d.COLETA_PRIMEIRA_CAIXA_LOTE = 1;
    d.COLETA_ULTIMA_CAIXA_LOTE = 1;
    d.QTDE_CAIXA_COLETA_LOTE = 3;
    // With neither a lot nor a last label there is nothing to join, so the limit comes from the
    // destination (250 kg) and the samples owed are the sum of the three settings, 1 + 1 + 3 = 5.
    const DecisaoLote r = decidirLote(d, std::nullopt, 0, std::nullopt, 12.5, kAgora);
    EXPECT_TRUE(r.novoLote);
    EXPECT_EQ(r.pesoLimiteNovo, 250.0);
    EXPECT_EQ(r.totalAmostrasNovo, 5);
    EXPECT_EQ(r.pesoProduzido, 12.5);
    EXPECT_EQ(r.sequenciaEtiqueta, 1);

    // An order-controlled lot is limited by the order item's quantity instead.
    d.CONTROLE_LOTE_POR_OP = true;
    d.QUANTIDADE_PRODUZIR = 800;
    EXPECT_EQ(decidirLote(d, std::nullopt, 0, std::nullopt, 12.5, kAgora).pesoLimiteNovo, 800.0);

    // A lot of the product that this order has no box in yet is not joined.
    EXPECT_TRUE(decidirLote(d, lote(800, 40, 5), 0, std::nullopt, 12.5, kAgora).novoLote);
}

// The decision is filled in by hand, so each sampling rule is tested apart from the choice of lot.
// The first-box rule looks at the position, the last-box rule at the lot weight plus one average
// box (89.9 + 10 = 99.9 falls short of 100), and the spread rule at the rounded weight produced
// against the next mark.
TEST(LoteSeparacaoAmostra, FirstLastSpreadAndOff) {
    struct Caso {
        const char* nome;
        bool coleta;
        int primeira, ultimaCx, espalhadas;
        bool aleatoria;
        std::optional<double> limite;
        double produzido;  // lot weight before the box (after it for a new lot)
        double media;
        int sequencia;
        // Picks the mark that is due: in a 100 kg lot with 5 samples, one already given makes it
        // 25 kg and two make it 50 kg.
        int amostrasAutomaticas;
        bool amostra;
    };
    const QList<Caso> casos = {
        {"sampling off", false, 1, 1, 3, true, 100.0, 0, 10, 1, 0, false},
        {"first box", true, 1, 0, 0, false, 100.0, 10, 10, 1, 0, true},
        {"first box rule off", true, 0, 0, 0, false, 100.0, 10, 10, 1, 0, false},
        {"last box reaches the limit", true, 0, 1, 0, false, 100.0, 90, 10, 10, 0, true},
        {"last box passes the limit", true, 0, 1, 0, false, 100.0, 90.3, 10, 10, 0, true},
        {"last box short of the limit", true, 0, 1, 0, false, 100.0, 89.9, 10, 10, 0, false},
        {"last box: fractions that sum to the limit", true, 0, 1, 0, false, 0.3, 0.1, 0.2, 3, 0,
         true},
        {"neither first nor last, spread off: passes", true, 1, 1, 0, false, 100.0, 40, 10, 5, 1,
         false},
        // 1 + 1 + 3 - 1 = 4 intervals of 25 kg; after the first sample the next comes at 25 kg.
        {"spread: below the first mark", true, 1, 1, 3, true, 100.0, 24.4, 10, 3, 1, false},
        {"spread: at the first mark", true, 1, 1, 3, true, 100.0, 25, 10, 3, 1, true},
        {"spread: second mark at 50", true, 1, 1, 3, true, 100.0, 49, 10, 5, 2, false},
        {"spread: second mark reached", true, 1, 1, 3, true, 100.0, 50, 10, 5, 2, true},
        // 50 / 4 = 12.5 rounds to 12; 12.5 kg produced rounds to 12 as well.
        {"spread: halves to even", true, 1, 1, 3, true, 50.0, 12.5, 1, 3, 1, true},
        {"spread: 11.5 rounds to 12", true, 1, 1, 3, true, 50.0, 11.5, 1, 3, 1, true},
        {"spread: 10.5 rounds to 10", true, 1, 1, 3, true, 50.0, 10.5, 1, 3, 1, false},
        // One sample in all: no interval left, spaced over the whole lot.
        {"spread: no interval, below the limit", true, 0, 0, 1, true, 100.0, 60, 10, 3, 0, false},
        {"spread: no interval, at the limit", true, 0, 0, 1, true, 100.0, 100, 10, 3, 0, true},
        {"spread: lot without limit", true, 0, 0, 3, true, {}, 500, 10, 3, 0, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // An empty limit becomes 0 on the destination but stays empty on the lot, and such a lot
        // yields no spread sample even at 500 kg.
        DestinoLote d = destinoPorPeso(c.limite.value_or(0));
        d.UTILIZA_COLETA_LOTE = c.coleta;
        d.COLETA_PRIMEIRA_CAIXA_LOTE = c.primeira;
        d.COLETA_ULTIMA_CAIXA_LOTE = c.ultimaCx;
        d.QTDE_CAIXA_COLETA_LOTE = c.espalhadas;
        d.COLETA_ALEATORIA_CAIXA_LOTE = c.aleatoria;
        const LoteAtual l = lote(c.limite, c.produzido, c.primeira + c.ultimaCx + c.espalhadas);
        DecisaoLote decisao;
        decisao.sequenciaEtiqueta = c.sequencia;
        decisao.amostrasAutomaticas = c.amostrasAutomaticas;
        const double w = pesoReferencia(l, ultima(0, c.media, 0));
        EXPECT_EQ(ehAmostra(d, l, decisao, w), c.amostra);
    }
}

// The lot limit of 1000 kg is out of reach, so the planned 200 kg decides: 190 + 10 reaches it,
// while 190 + 9.9 = 199.9 does not.
TEST(LoteSeparacaoAmostra, ReachingThePlannedQuantityMakesTheLastBox) {
    DestinoLote d = destinoPorPeso(1000);
    d.UTILIZA_COLETA_LOTE = true;
    d.COLETA_ULTIMA_CAIXA_LOTE = 1;
    d.QUANTIDADE_PRODUZIR = 200;
    DecisaoLote decisao;
    decisao.sequenciaEtiqueta = 9;
    const LoteAtual l = lote(1000, 190, 1);
    EXPECT_TRUE(ehAmostra(d, l, decisao, pesoReferencia(l, ultima(0, 10, 0))));
    EXPECT_FALSE(ehAmostra(d, l, decisao, pesoReferencia(l, ultima(0, 9.9, 0))));
}

// The full lot has given its 3 samples and 100 + 10 passes the limit, so a new lot opens. Sampling
// must then look at the new lot, whose weight of 10 kg already includes the box; judged on the old
// one, the box would not count as a first box of a fresh lot.
TEST(LoteSeparacaoAmostra, SamplingRunsOnTheNewLotWhenOneIsOpened) {
    DestinoLote d = destinoPorPeso(100);
    d.UTILIZA_COLETA_LOTE = true;
    d.COLETA_PRIMEIRA_CAIXA_LOTE = 1;
    d.QTDE_CAIXA_COLETA_LOTE = 2;
    const std::optional<LoteAtual> cheio = lote(100, 100, 3);
    const UltimaPreEtiqueta p = ultima(100, 10, 10);
    const DecisaoLote r = decidirLote(d, cheio, 3, p, 10, kAgora);
    ASSERT_TRUE(r.novoLote);
    const LoteAtual novo = loteParaAmostragem(r, cheio);
    EXPECT_EQ(novo.PESO_PRODUZIDO, 10);
    EXPECT_EQ(novo.TOTAL_AMOSTRAS, 3);
    const double w = pesoReferencia(novo, p);
    // 10 kg in the new lot plus the average box of 10 kg, which still comes from the previous
    // lot's last label.
    EXPECT_EQ(w, 20);
    EXPECT_TRUE(ehAmostra(d, novo, r, w));

    // With 1 of 3 samples given the same box joins, and sampling sees the weight before the box:
    // 100, not 110.
    const DecisaoLote junta = decidirLote(d, cheio, 1, p, 10, kAgora);
    ASSERT_FALSE(junta.novoLote);
    EXPECT_EQ(loteParaAmostragem(junta, cheio).PESO_PRODUZIDO, 100);
}

// Either condition is enough: 3 of 3 samples given at 60 kg, or 500 kg reached with a sample still
// owed. The lot's own limit of 100 kg plays no part, since 499.99 kg with 2 samples given does not
// make a last label.
TEST(LoteSeparacaoUltimaEtiqueta, AllSamplesGivenOrPlannedQuantityReached) {
    DestinoLote d = destinoPorPeso(100);
    d.QUANTIDADE_PRODUZIR = 500;
    d.UTILIZA_COLETA_LOTE = true;
    const LoteAtual l = lote(100, 50, 3);
    EXPECT_TRUE(ehUltimaEtiquetaLote(d, l, 3, 60));
    EXPECT_FALSE(ehUltimaEtiquetaLote(d, l, 2, 60));
    EXPECT_TRUE(ehUltimaEtiquetaLote(d, l, 2, 500));
    EXPECT_FALSE(ehUltimaEtiquetaLote(d, l, 2, 499.99));

    // A lot that owes no samples (none configured, or sampling off) is not finished by them.
    EXPECT_FALSE(ehUltimaEtiquetaLote(d, lote(100, 50, 0), 0, 60));
    d.UTILIZA_COLETA_LOTE = false;
    EXPECT_FALSE(ehUltimaEtiquetaLote(d, l, 3, 60));
    EXPECT_TRUE(ehUltimaEtiquetaLote(d, l, 3, 500));
}

// An empty string means the box may be weighed. The last label's total of 95 kg plus a box of 10
// passes the planned 100 and is refused, while 95 + 5 reaches it exactly and passes. With false as
// second argument this sum is not checked, which leaves the rows of active orders to decide.
TEST(LoteSeparacaoControleOrdem, OrderControlErrors) {
    DestinoLote d = destinoPorPeso(100);
    d.CONTROLE_LOTE_POR_OP = true;
    d.QUANTIDADE_PRODUZIR = 100;
    const UltimaPreEtiqueta p = ultima(95, 10, 9);
    const QString e21 = host::MensagemErro(host::CodigoErro::Erro0021);

    // Off: nothing is checked.
    DestinoLote semControle = d;
    semControle.CONTROLE_LOTE_POR_OP = false;
    EXPECT_EQ(verificarControleOrdem(semControle, true, p, 10, 5, {}), QString());

    // The box would take the order's lot past the planned quantity.
    EXPECT_EQ(verificarControleOrdem(d, true, p, 10, 5, {}), e21);
    EXPECT_EQ(verificarControleOrdem(d, true, p, 5, 5, {}), QString());
    EXPECT_EQ(verificarControleOrdem(d, false, p, 10, 5, {}), QString());

    // What the order may still receive.
    EXPECT_EQ(verificarControleOrdem(d, false, p, 10, 5, {{5, 9.0, 91, 10}}), e21);
    EXPECT_EQ(verificarControleOrdem(d, false, p, 10, 5, {{5, 10.0, 90, 10}}), QString());
    // No planned quantity: no remainder to check.
    EXPECT_EQ(verificarControleOrdem(d, false, p, 10, 5, {{5, std::nullopt, 91, 10}}), QString());

    // Another started order lacking more than one of its own average boxes; the last such row
    // is named. Lacking one box or less, an order counts as finished.
    const QList<OrdemAtiva> outras = {{3, 40.0, 60, 20},   {4, 10.0, 90, 10}, {6, 500.0, 0, 0},
                                      {8, 25.5, 74.5, 25}, {5, 100.0, 0, 0},  {9, 30.0, 70, 35}};
    // Order 3 lacks 40 with an average box of 20 and order 8 lacks 25.5 with one of 25, so both
    // block and the later one is named. Order 4 lacks exactly one box, order 9 less than one,
    // order 6 has not started, and row 5 is the order being weighed.
    EXPECT_EQ(verificarControleOrdem(d, false, p, 10, 5, outras), host::MensagemErro0022(8, 25.5));
    EXPECT_EQ(verificarControleOrdem(d, false, p, 10, 5, outras.mid(0, 2)),
              host::MensagemErro0022(3, 40.0));
    EXPECT_EQ(verificarControleOrdem(d, false, p, 10, 5, outras.mid(1, 2)), QString());
    // Measured by that order's average box, not by the box being weighed or this order's.
    EXPECT_EQ(verificarControleOrdem(d, false, p, 10, 5, outras.mid(5)), QString());
}

TEST(LoteSeparacaoArredondamento, HalvesGoToTheEvenNeighbour) {
    // Plain rounding away from zero would turn 0.5 into 1 and 2.5 into 3. The spread marks depend
    // on this: 50 / 4 = 12.5 gives a mark of 12, not 13.
    const QList<QPair<double, double>> casos = {{0.5, 0},    {1.5, 2},   {2.5, 2},  {2.4, 2},
                                                {2.6, 3},    {33.5, 34}, {-0.5, 0}, {-1.5, -2},
                                                {12.49, 12}, {0, 0},     {100, 100}};
    for (const auto& [valor, esperado] : casos)
        EXPECT_EQ(arredondarPar(valor), esperado) << valor;
}

}  // namespace
}  // namespace esteira::station::lote
