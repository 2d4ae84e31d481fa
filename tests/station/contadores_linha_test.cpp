// The line counters on a real database: a known day of two lines, with recorded boxes, rejections
// of several codes, a failure and yesterday's events.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/query.h"
#include "station/contadores/contadores_linha.h"
#include "test_database.h"

namespace esteira::station {
namespace {

// Runs LerContadoresLinha against a real database: each test inserts its own events, reads one
// line's day back, then checks the struct and the text TextoContadores makes from it. SetUp
// connects before any insert and TearDown closes the shared db::Data_Base() connection, so no test
// may keep using it afterwards.
class ContadoresLinhaTest : public ::testing::Test {
protected:
    void SetUp() override { banco_.connect(db::Data_Base()); }
    void TearDown() override { db::Data_Base().close(); }

    // One event `minutos` before kAgora (or on another day), with an entry lot of `pesoKg` when
    // the box was recorded.
    void evento(int id, int linha, const QString& mensagem, int minutos, double pesoKg = 0) {
        // Stays an invalid QVariant unless a weight is given, so an event without a recorded box
        // carries no lot id. The lot row goes in first and reuses the event's id, which therefore
        // has to be unique across both lines within a test.
        QVariant lote;
        if (pesoKg > 0) {
            db::Query l(QStringLiteral(
                "insert into kesto_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso) "
                "values (:id, 1, :peso)"));
            l.bind(QStringLiteral("id"), id, db::ParamType::Float);
            l.bind(QStringLiteral("peso"), pesoKg, db::ParamType::Float);
            l.execSql();
            lote = id;
        }
        db::Query q(
            QStringLiteral("insert into kesto_pcp.producao_automatica (id_producao_automatica, "
                           "id_linha_producao, id_lote_entrada, data_criacao, mensagem_erro) "
                           "values (:id, :linha, :lote, :data, :msg)"));
        q.bind(QStringLiteral("id"), id, db::ParamType::Float);
        q.bind(QStringLiteral("linha"), linha, db::ParamType::Float);
        q.bind(QStringLiteral("lote"), lote, db::ParamType::Float);
        // Offsets count back from 14:30, so up to 870 minutes stays on the same day; 871 would
        // land at 23:59 the day before.
        q.bind(QStringLiteral("data"), kAgora.addSecs(-60 * minutos), db::ParamType::DateTime);
        q.bind(QStringLiteral("msg"), mensagem, db::ParamType::Text);
        q.execSql();
    }
    void gravada(int id, int linha, int minutos, double pesoKg) {
        evento(id, linha, QStringLiteral("Gerado Lote Entrada"), minutos, pesoKg);
    }

    // The current time is passed in as kAgora rather than taken from the clock, which keeps the
    // pace and the day repeatable.
    ContadoresLinha ler(int linha, const QDate& dia = kAgora.date()) {
        return LerContadoresLinha(db::Data_Base(), linha, dia, kAgora);
    }

    // Static because the default argument of ler uses it, which a non-static member could not
    // provide.
    static inline const QDateTime kAgora{QDate(2026, 3, 10), QTime(14, 30, 0)};
    test::TestDatabase banco_;
};

TEST_F(ContadoresLinhaTest, CountsTheLinesDayFromTheDatabase) {
    const QString e5 = QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada");
    const QString e1 = QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança");
    gravada(1, 7, 2, 12.5);
    gravada(2, 7, 9, 10.25);
    gravada(3, 7, 30, 11);  // outside the pace window
    evento(4, 7, e1, 1);
    evento(5, 7, e5, 3);
    // Counts for the day's rejections but, at 40 minutes, not for the pace.
    evento(6, 7, e5, 40);
    evento(7, 7, QStringLiteral("ERROR_0019: 12AB"), 5);
    // At minute 0 this is the newest event of the line, so counting it as a box would move
    // ultimaCaixa to 14:30 and raise the pace to 0.6.
    evento(8, 7, QStringLiteral("Falha inesperada"), 0);  // a failure, no box
    gravada(9, 8, 1, 99);                                 // another line
    evento(10, 8, e1, 1);
    gravada(11, 7, 24 * 60, 50);  // yesterday

    const ContadoresLinha c = ler(7);
    EXPECT_EQ(c.gravadas, 3);
    EXPECT_DOUBLE_EQ(c.pesoLiquidoKg, 33.75);
    EXPECT_EQ(c.rejeitadas, 4);
    // ASSERT stops the test here on a wrong size, before the indexing below could run past the
    // end.
    ASSERT_EQ(c.porCodigo.size(), 3);
    EXPECT_EQ(c.porCodigo[0].codigo, QStringLiteral("ERROR_0005"));
    EXPECT_EQ(c.porCodigo[0].caixas, 2);
    EXPECT_EQ(c.porCodigo[0].texto,
              QStringLiteral("Código com etiqueta de caixa gerada (Caixa já utilizada)"));
    // Ties go by code.
    EXPECT_EQ(c.porCodigo[1].codigo, QStringLiteral("ERROR_0001"));
    EXPECT_EQ(c.porCodigo[1].texto, QStringLiteral("Não leitura de pré-etiqueta na balança"));
    EXPECT_EQ(c.porCodigo[2].codigo, QStringLiteral("ERROR_0019"));
    // Boxes 1, 2, 4, 5, 7 fall in the last ten minutes.
    EXPECT_DOUBLE_EQ(c.caixasPorMinuto, 0.5);
    // Event 4, a rejection one minute before kAgora: rejected boxes count as the last box too.
    EXPECT_EQ(c.ultimaCaixa, kAgora.addSecs(-60));

    EXPECT_EQ(TextoContadores(c),
              QStringLiteral("Contadores: gravadas 3, rejeitadas 4 (ERROR_0005 2, ERROR_0001 1, "
                             "ERROR_0019 1), peso líquido 33,750 kg, 0,5 caixas/min, "
                             "última 14:29:00"));

    // The day changes but kAgora does not, so yesterday's box lies 24 hours outside the ten-minute
    // window and the pace is 0.
    const ContadoresLinha ontem = ler(7, kAgora.date().addDays(-1));
    EXPECT_EQ(ontem.gravadas, 1);
    EXPECT_DOUBLE_EQ(ontem.pesoLiquidoKg, 50);
    EXPECT_EQ(ontem.caixasPorMinuto, 0);
}

TEST_F(ContadoresLinhaTest, ADayWithoutBoxesIsAllZero) {
    // A lone failure makes the day non-empty in the table while leaving every counter at zero.
    evento(1, 7, QStringLiteral("Falha inesperada"), 0);
    const ContadoresLinha c = ler(7);
    EXPECT_EQ(c.gravadas, 0);
    EXPECT_EQ(c.rejeitadas, 0);
    EXPECT_TRUE(c.porCodigo.isEmpty());
    EXPECT_EQ(c.pesoLiquidoKg, 0);
    // With no box the time is invalid, which the text shows as "-".
    EXPECT_FALSE(c.ultimaCaixa.isValid());
    EXPECT_EQ(TextoContadores(c),
              QStringLiteral("Contadores: gravadas 0, rejeitadas 0, peso líquido 0,000 kg, "
                             "0,0 caixas/min, última -"));
}

}  // namespace
}  // namespace esteira::station
