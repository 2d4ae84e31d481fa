// esteira-db historico on a demo database of each engine: the rows it writes hang together
// (every event's pre-label and entry lot exist, box numbers are unique), and the sequences end
// past the history, so the next id the station takes is a new one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "db/connection.h"
#include "db/dialect.h"
#include "test_database.h"

using namespace esteira;

namespace {

// Reads the first column of the first row as a number. A query without rows gives -1, so it can't
// pass for a count of 0.
qlonglong numero(db::Connection& banco, const QString& sql) {
    const db::ResultSet r = banco.execute(sql);
    return r.rows.empty() ? -1 : r.rows.front().value(0).toLongLong();
}

// Runs the program to its end, waiting up to five minutes, and returns its exit code with both
// output streams joined, so a test finds a message whichever stream carried it. A crash gives -1,
// which matches none of the codes expected below.
std::pair<int, QString> historico(const QString& locator, const QStringList& opcoes) {
    QProcess processo;
    processo.start(
        QStringLiteral(ESTEIRA_DB_PROGRAM),
        QStringList{QStringLiteral("historico"), QStringLiteral("--database"), locator} + opcoes);
    processo.waitForFinished(300000);
    return {processo.exitStatus() == QProcess::NormalExit ? processo.exitCode() : -1,
            QString::fromUtf8(processo.readAllStandardOutput() + processo.readAllStandardError())};
}

TEST(Historico, FillsADemoDatabaseWithConsistentRowsAndAdvancesTheSequences) {
    test::TestDatabase banco(true);
    db::Connection conexao(QStringLiteral("verificacao"));
    // Counts the rows of a table, all of them when no condition is given.
    const auto contar = [&conexao](const QString& tabela, const QString& condicao = {}) {
        return numero(conexao,
                      QStringLiteral("SELECT COUNT(*) FROM kesto_pcp.") + tabela +
                          (condicao.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condicao));
    };
    const db::Engine engine = test::testEngine();
    // Both sides are cut to the date, so the time of day does not matter, and today is taken from
    // the database's own clock.
    const QString hoje = db::dialect::truncDate(engine, QStringLiteral("data_criacao")) +
                         QStringLiteral(" = ") +
                         db::dialect::truncDate(engine, db::dialect::now(engine));
    // These conditions tell the three kinds of event apart by their message: a recorded box, a
    // weight error and a missing pre-label.
    const QString gravada = QStringLiteral("mensagem_erro = 'Gerado Lote Entrada'");
    const QString erroPeso = QStringLiteral("mensagem_erro LIKE 'ERROR_0008:%'");
    const QString semEtiqueta =
        QStringLiteral("mensagem_erro LIKE 'ERROR_0001:%' AND id_pre_etiqueta IS NULL");
    banco.connect(conexao);
    // The demo database may already hold rows, so the checks below compare growth against these
    // counts instead of totals.
    const qlonglong gravadasAntes = contar(QStringLiteral("producao_automatica"), gravada);
    const qlonglong pesoAntes = contar(QStringLiteral("producao_automatica"), erroPeso);
    const qlonglong semEtiquetaAntes = contar(QStringLiteral("producao_automatica"), semEtiqueta);
    const qlonglong hojeAntes = contar(QStringLiteral("producao_automatica"), hoje);
    const qlonglong preAntes = contar(QStringLiteral("pre_etiqueta"));
    const qlonglong ordensAntes = contar(QStringLiteral("tabela_pcp"));
    const qlonglong lotesAntes = contar(QStringLiteral("lote_separacao"));
    // The test lets go of the database while the program writes to it, and connects again
    // afterwards to read the result.
    conexao.close();

    // 4 demo lines: 10 days of 400 events, 4 days with 1000 pre-labels a day, 60 events today.
    const auto [codigo, saida] =
        historico(banco.locator(), {"--eventos", "4000", "--dias", "10", "--pre-etiquetas-dia",
                                    "1000", "--dias-pre-etiquetas", "4", "--eventos-hoje", "60"});
    // After a failed run every count below would be noise, so the test stops here and shows the
    // program's output.
    ASSERT_EQ(codigo, 0) << saida.toStdString();

    banco.connect(conexao);
    // Of every 20 events of a line, 18 recorded boxes, one weight and one pre-label error: 100 a
    // line and day give 90, 5 and 5; 15 a line today are all recorded.
    EXPECT_EQ(contar(QStringLiteral("producao_automatica"), gravada), gravadasAntes + 3660);
    // 4 lines by 10 days by 5 errors make 200, for the weight and for the pre-label errors alike.
    // The recorded boxes above are 4 by 10 by 90, or 3600, and today's 4 by 15, or 60: 3660 in
    // all.
    EXPECT_EQ(contar(QStringLiteral("producao_automatica"), erroPeso), pesoAntes + 200);
    EXPECT_EQ(contar(QStringLiteral("producao_automatica"), semEtiqueta), semEtiquetaAntes + 200);
    EXPECT_EQ(contar(QStringLiteral("producao_automatica"), hoje), hojeAntes + 60);
    // One entry lot for each recorded box and none for the errors, hence the same 3660. The
    // terminal name picks out the lots that the history wrote.
    EXPECT_EQ(contar(QStringLiteral("lote_entrada"), QStringLiteral("nome_terminal = 'HISTORICO'")),
              3660);
    // One order a line and day: the 10 past days and today make 11 days, for 4 lines.
    EXPECT_EQ(contar(QStringLiteral("tabela_pcp")), ordensAntes + 11 * 4);
    // One pre-label per event, and the rest of 1000 a day unused over the 3 past recent days and
    // today.
    EXPECT_EQ(contar(QStringLiteral("pre_etiqueta")), preAntes + 4060 + 3 * 600 + 940);
    // Counts broken events, so the expected result is 0. The left joins keep an event whose
    // partner is absent: an id that is set while the joined id is NULL points nowhere. The last
    // branch wants the lot to have its pre-label's product and its event's order. Events with a
    // NULL id, such as the pre-label errors, pass the first two branches.
    EXPECT_EQ(numero(conexao,
                     QStringLiteral("SELECT COUNT(*) FROM kesto_pcp.producao_automatica pa\n"
                                    "  LEFT JOIN kesto_pcp.pre_etiqueta pe\n"
                                    "    ON pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
                                    "  LEFT JOIN kesto_pcp.lote_entrada le\n"
                                    "    ON le.id_lote_entrada = pa.id_lote_entrada\n"
                                    " WHERE (pa.id_pre_etiqueta IS NOT NULL AND pe.id_pre_etiqueta "
                                    "IS NULL)\n"
                                    "    OR (pa.id_lote_entrada IS NOT NULL AND le.id_lote_entrada "
                                    "IS NULL)\n"
                                    "    OR (pa.id_lote_entrada IS NOT NULL AND "
                                    "(le.sequencial_produto <> pe.sequencial_produto\n"
                                    "        OR le.id_tabela_pcp <> pa.id_tabela_pcp))")),
              0);
    // The difference is 0 only when no box number repeats: five lots with four different numbers
    // would give 1. COUNT(DISTINCT) skips NULL, so a lot without a number shows up as well.
    EXPECT_EQ(numero(conexao, QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT numero_caixa) "
                                             "FROM kesto_pcp.lote_entrada")),
              0);
    // Lines 1 and 2 share a product, shipped to the order-controlled destination: one lot an
    // order and day, numbered within the day, weighing its boxes, positions 1 to n, one last box.
    EXPECT_EQ(contar(QStringLiteral("lote_separacao")), lotesAntes + 11 * 2);
    // Counts the lots that meet every condition, so one bad lot lowers the result below 22. Three
    // boxes at positions 1, 2, 3 have maximum 3 and three different positions; 1, 1, 3 has the
    // same maximum but only two positions and fails. The small tolerance on the weight absorbs
    // rounding in the sum.
    EXPECT_EQ(numero(conexao,
                     QStringLiteral(
                         "SELECT COUNT(*) FROM kesto_pcp.lote_separacao l\n"
                         "  JOIN (SELECT id_lote_separacao, SUM(peso_liquido) peso, COUNT(*) n,\n"
                         "               MAX(sequencia_etiqueta) ultima,\n"
                         "               COUNT(DISTINCT sequencia_etiqueta) posicoes,\n"
                         "               SUM(ultima_etiqueta_lote) marcadas,\n"
                         "               COUNT(DISTINCT id_tabela_pcp) ordens\n"
                         "          FROM kesto_pcp.pre_etiqueta GROUP BY id_lote_separacao) p\n"
                         "    ON p.id_lote_separacao = l.id_lote_separacao\n"
                         " WHERE abs(l.peso_produzido - p.peso) < 0.0005 AND p.ultima = p.n\n"
                         "   AND p.posicoes = p.n AND p.marcadas = 1 AND p.ordens = 1")),
              11 * 2);
    // The busiest day sorts first and numero reads only that row, so no day has more than 2 lots,
    // one for each of the two lines.
    EXPECT_EQ(numero(conexao, QStringLiteral("SELECT COUNT(*) FROM kesto_pcp.lote_separacao\n"
                                             " GROUP BY data_lote ORDER BY COUNT(*) DESC")),
              2);
    // The numbering starts again each day: counted on through all 22 lots, the maximum would be
    // 22.
    EXPECT_EQ(numero(conexao, QStringLiteral("SELECT MAX(sequencia_lote) FROM "
                                             "kesto_pcp.lote_separacao")),
              2);

    // Each sequence is paired with the table and id column it feeds. A new table filled by the
    // history needs its row here.
    const struct {
        const char *sequencia, *tabela, *coluna;
    } sequencias[] = {
        {"sq_producao_automatica", "producao_automatica", "id_producao_automatica"},
        {"sq_lote_entrada", "lote_entrada", "id_lote_entrada"},
        {"sq_pre_etiqueta", "pre_etiqueta", "id_pre_etiqueta"},
        {"sq_historico_horas_tabela_pcp", "historico_horas_tabela_pcp",
         "id_historico_horas_tabela_pcp"},
        {"sq_lote_separacao", "lote_separacao", "id_lote_separacao"},
    };
    for (const auto& s : sequencias) {
        // This takes a value from the sequence, not just a look at it, so it can be read only once
        // for the comparison.
        const qlonglong proximo = numero(
            conexao, QStringLiteral("SELECT ") +
                         db::dialect::nextValue(conexao.engine(), QStringLiteral("kesto_pcp.") +
                                                                      QLatin1String(s.sequencia)));
        // The next id must be exactly one past the highest: with a maximum of 4060 the sequence
        // has to give 4061. A lower value would collide with a row of the history, a higher one
        // would leave a gap.
        EXPECT_EQ(proximo,
                  numero(conexao, QStringLiteral("SELECT MAX(%1) FROM kesto_pcp.%2")
                                      .arg(QLatin1String(s.coluna), QLatin1String(s.tabela))) +
                      1)
            << s.sequencia;
    }
    // The box numbers the label job takes next follow the history's.
    EXPECT_EQ(numero(conexao, QStringLiteral("SELECT MAX(CAST(numero_caixa AS integer)) FROM "
                                             "kesto_pcp.lote_entrada WHERE nome_terminal = "
                                             "'HISTORICO'")) +
                  1,
              numero(conexao, QStringLiteral("SELECT ") +
                                  db::dialect::nextValue(conexao.engine(),
                                                         QStringLiteral("kesto_pcp.sq_numero_"
                                                                        "caixa"))));
}

// Both runs use the same database without lines, yet the codes differ: 1 for the absent lines, 2
// for the bad number. So the number is refused before the lines are looked at.
TEST(Historico, RefusesADatabaseWithoutLinesAndBadNumbers) {
    test::TestDatabase vazio(false);
    const auto semLinhas = historico(vazio.locator(), {"--eventos", "10", "--dias", "1"});
    EXPECT_EQ(semLinhas.first, 1);
    // The message has to name the option that leads the user to a database with lines.
    EXPECT_TRUE(semLinhas.second.contains(QStringLiteral("--demo")))
        << semLinhas.second.toStdString();
    const auto negativo = historico(vazio.locator(), {"--eventos", "-5"});
    EXPECT_EQ(negativo.first, 2);  // a usage error
    EXPECT_TRUE(negativo.second.contains(QStringLiteral("--eventos")))
        << negativo.second.toStdString();
}

}  // namespace

// The Qt application object has to exist before the tests use QProcess and the database, so this
// program brings its own main.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
