// The server objects the station relies on (tables, views, sequences, server routines), checked
// on the engine the test runs on, and the creation of the database (esteira-db init).

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/locator.h"
#include "db/secret_file.h"
#include "db/sqlite_server.h"
#include "installer.h"
#include "test_database.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace esteira {
namespace {

using db::Connection;
using db::DatabaseError;
using test::TestDatabase;

// Fixture for checks that run inside one database shared by the whole suite. Each test gets its
// own fixture object and so its own session, but rows it writes can be seen by later tests. That
// is why tests insert under id ranges of their own (7001, 880001, 900001) or clean up, and why
// tests that count whole tables depend on the others.
class ServerObjects : public ::testing::Test {
protected:
    // The argument asks for the demo data. Tests below rely on it, for example on product 101,
    // orders 1001 and 1002, layouts 10 and 90 and company 1.
    static void SetUpTestSuite() { database_ = new TestDatabase(true); }
    static void TearDownTestSuite() {
        // Resetting the pointer leaves nothing dangling if the suite is set up again in the same
        // process, as with repeated runs.
        delete database_;
        database_ = nullptr;
    }
    // Connecting here gives every test a new session, so session state such as the company number
    // set by one test does not reach the next one through conn_.
    void SetUp() override { database_->connect(conn_); }

    // Picks engine-specific SQL in user() and skips or branches tests that make sense on one
    // engine alone.
    bool postgres() const { return conn_.engine() == db::Engine::Postgres; }

    QVariant value(const QString& sql, const QVariantHash& params = {}) {
        return value(conn_, sql, params);
    }
    // Reduces a query to the first column of its first row. No row gives a null QVariant, just as
    // an SQL NULL does, so a caller testing isNull() cannot tell the two apart.
    static QVariant value(Connection& conn, const QString& sql, const QVariantHash& params = {}) {
        const db::ResultSet result = conn.execute(sql, params);
        return result.rows.empty() ? QVariant() : result.rows.front().value(0);
    }
    // A missing row or a NULL also converts to 0 here. Tests that must distinguish "no value" from
    // 0 call value() and look at isNull() instead.
    qint64 count(const QString& sql, const QVariantHash& params = {}) {
        return value(sql, params).toLongLong();
    }
    // The session's database user as the server sees it.
    QString user() {
        // In PostgreSQL session_user keeps naming the login user after a role change, while
        // current_user would follow the role. The result is in upper case there, so comparisons
        // with stored names need upper case on the other side too.
        return value(postgres() ? QStringLiteral("SELECT upper(session_user) FROM dual")
                                : QStringLiteral("SELECT esteira_user() FROM dual"))
            .toString();
    }

    static TestDatabase* database_;
    // A second connection that is open at the same time as this one is created under a different
    // name.
    Connection conn_{QStringLiteral("server_objects")};
};

TestDatabase* ServerObjects::database_ = nullptr;

TEST_F(ServerObjects, DualHasOneRow) {
    // Exactly one row matters because routines are called as SELECT f() FROM dual: two rows would
    // run the function twice, drawing two sequence numbers or stamping twice.
    EXPECT_EQ(count("SELECT count(*) FROM dual"), 1);
    EXPECT_EQ(value("SELECT dummy FROM dual").toString(), "X");
}

TEST_F(ServerObjects, SequencesGiveNewNumbersWhateverTheNameCase) {
    // The same sequence is asked for in upper and in lower case. The second number must be the
    // first plus one, which proves both spellings reach one counter rather than two.
    const qint64 first =
        value("SELECT nextval('KESTO_PCP.SQ_NUMERO_CAIXA') FROM dual").toLongLong();
    const qint64 second =
        value("SELECT nextval('kesto_pcp.sq_numero_caixa') FROM dual").toLongLong();
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    // These sequences are checked just for existing and giving a positive number, since how far
    // the demo data or other tests have advanced them is not fixed.
    for (const char* name : {"sq_producao_automatica", "sq_lote_separacao", "sq_lote_entrada",
                             "sq_lote_entrada_lote_abate"}) {
        EXPECT_GT(value(QStringLiteral("SELECT nextval('kesto_pcp.%1') FROM dual").arg(name))
                      .toLongLong(),
                  0)
            << name;
    }
    // An unknown sequence has to raise an error, not yield NULL or 0 that would then be stored as
    // an id.
    EXPECT_THROW(value("SELECT nextval('kesto_pcp.sq_nao_existe') FROM dual"), DatabaseError);
}

TEST_F(ServerObjects, AutomatedEventDefaultsToAutomaticOrigin) {
    // The insert leaves out origem_automatica, so the 1 read back can come from nowhere but the
    // column's default or the server's own handling of the insert.
    conn_.execute(
        "INSERT INTO kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
        "mensagem_erro) VALUES (900001, 1, 'ERROR_0001: teste')");
    EXPECT_EQ(count("SELECT origem_automatica FROM kesto_pcp.producao_automatica "
                    "WHERE id_producao_automatica = 900001"),
              1);
}

TEST_F(ServerObjects, SessionCompanyIsSetAndRead) {
    // The own login has set the parameter list's DEFAULT COMPANY (1).
    EXPECT_EQ(count("SELECT kesto_pkg_kesto_get_empresa() FROM dual"), 1);
    // The setter returns the company it has set, which lets it be called from a plain SELECT. The
    // following read, a separate statement, shows that the value lasts in the session.
    EXPECT_EQ(count("SELECT kesto_pkg_kesto_set_empresa(:e) FROM dual", {{"e", 7}}), 7);
    EXPECT_EQ(count("SELECT kesto_pkg_kesto_get_empresa() FROM dual"), 7);

    // Another session keeps its own company.
    Connection other(QStringLiteral("server_objects_other"));
    database_->connect(other);
    // With a value shared by all sessions this would read 7, left by the first connection, instead
    // of the 1 set at login.
    EXPECT_EQ(value(other, "SELECT kesto_pkg_kesto_get_empresa() FROM dual").toLongLong(), 1);
}

TEST_F(ServerObjects, NlsParametersRunAndDatesAcceptTheRegionalForm) {
    EXPECT_EQ(count("SELECT kesto_set_nls_parameters() FROM dual"), 1);
    // Clears the key first, so the single-row read below cannot pick up an older row with chave 5.
    conn_.execute("DELETE FROM kesto.clausula_in WHERE chave = 5");
    // Day 15 cannot be a month, so a server reading the text as month/day/year could not quietly
    // store a swapped date. The expected value is 15 March 2024 at midnight.
    conn_.execute("INSERT INTO kesto.clausula_in (chave, data) VALUES (5, '15/03/2024')");
    EXPECT_EQ(value("SELECT data FROM kesto.clausula_in WHERE chave = 5").toDateTime(),
              QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
}

TEST_F(ServerObjects, ValueListRowsBelongToTheSessionThatInsertedThem) {
    Connection other(QStringLiteral("server_objects_other"));
    database_->connect(other);
    // Both sessions start with key 9 empty, because the counts below are exact.
    conn_.execute("DELETE FROM kesto.clausula_in WHERE chave = 9");
    other.execute("DELETE FROM kesto.clausula_in WHERE chave = 9");
    // 1001 and 1002 are order ids from the demo data; the IN query further down finds both in
    // tabela_pcp.
    for (int order : {1001, 1002}) {
        conn_.execute("INSERT INTO kesto.clausula_in (chave, numero) VALUES (:c, :n)",
                      {{"c", 9}, {"n", order}});
    }
    other.execute("INSERT INTO kesto.clausula_in (chave, caracter) VALUES (9, 'outra')");

    // Three rows now carry key 9: two from this session and one from the other. Seeing 2 here and
    // 1 there shows that rows are kept apart by session even when the key is the same.
    EXPECT_EQ(count("SELECT count(*) FROM kesto.clausula_in WHERE chave = 9"), 2);
    EXPECT_EQ(value(other, "SELECT count(*) FROM kesto.clausula_in WHERE chave = 9").toLongLong(),
              1);
    // This is how the table serves as a value list: the ids are inserted under a key and a
    // subquery stands in for a long IN list.
    EXPECT_EQ(count("SELECT count(*) FROM kesto_pcp.tabela_pcp WHERE id_tabela_pcp IN "
                    "(SELECT numero FROM kesto.clausula_in WHERE chave = 9)"),
              2);

    // Clearing the key clears only this session's rows.
    conn_.execute("DELETE FROM kesto.clausula_in WHERE chave = 9");
    EXPECT_EQ(count("SELECT count(*) FROM kesto.clausula_in WHERE chave = 9"), 0);
    // The other session's row under the same key survives the delete above, which had no condition
    // besides the key.
    EXPECT_EQ(value(other, "SELECT caracter FROM kesto.clausula_in WHERE chave = 9").toString(),
              "outra");
}

TEST_F(ServerObjects, PermittedCompaniesFollowTheSessionUser) {
    EXPECT_EQ(count("SELECT count(*) FROM kesto.empresas_permitidas WHERE codigo_empresa = 1"), 1);
    // user() is in upper case, hence upper() around the stored name. Removing the user's rows must
    // leave the view empty: no assignment means no company, not all companies.
    conn_.execute("DELETE FROM kesto.usuario_empresa WHERE upper(usuario) = :u", {{"u", user()}});
    EXPECT_EQ(count("SELECT count(*) FROM kesto.empresas_permitidas"), 0);
    // Puts the permission back. The database is shared, and the demo plant test finds its lines
    // through empresas_permitidas, so it would find none if the row stayed deleted.
    conn_.execute("INSERT INTO kesto.usuario_empresa (usuario, codigo_empresa) VALUES (:u, 1)",
                  {{"u", user()}});
    EXPECT_EQ(count("SELECT count(*) FROM kesto.empresas_permitidas"), 1);
}

TEST_F(ServerObjects, ConfigurationHasOneRowWithYieldSetting) {
    // The station can read this table without a WHERE clause because it has one row. The next
    // check reads the first row and would be arbitrary if there were more.
    EXPECT_EQ(count("SELECT count(*) FROM kesto.config_kesto"), 1);
    EXPECT_EQ(value("SELECT utiliza_rendimento FROM kesto.config_kesto").toInt(), 0);
}

TEST_F(ServerObjects, SessionTableRowsAreReadInOrderAndDeleted) {
    // The asterisks are ordinary characters in LIKE, where % and _ are the wildcards. Names
    // starting with *BDE* match, while 'x*BDE*' does not because of its leading x.
    conn_.execute(
        "INSERT INTO kesto.kesto_session (name, c_value, n_value) VALUES "
        "('*BDE*USER NAME', 'x', 2), ('*BDE*LANGUAGE', '3', 1), ('x*BDE*', 'y', 0)");
    const db::ResultSet rows = conn_.execute(
        "SELECT name, c_value FROM kesto.kesto_session WHERE name LIKE '*BDE*%' ORDER BY n_value");
    // Two of the three rows match. Ordered by n_value, LANGUAGE (1) comes before USER NAME (2),
    // the reverse of the order in which they were inserted.
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0].value(0).toString(), "*BDE*LANGUAGE");
    conn_.execute("DELETE FROM kesto.kesto_session WHERE name LIKE '*BDE*%'");
    // The non-matching row must be the one left. The exact 1 also needs the table to have been
    // empty before this test, so the row is removed at the end.
    EXPECT_EQ(count("SELECT count(*) FROM kesto.kesto_session"), 1);
    conn_.execute("DELETE FROM kesto.kesto_session");
}

TEST_F(ServerObjects, LayoutUseIsStamped) {
    // The id is bound once as a floating-point number and once as an integer. Both must find
    // layout 90, so the routine cannot depend on the bound type.
    EXPECT_EQ(count("SELECT kesto_ven_pkg_layout_exp_setar_data_utilizacao(:id) FROM dual",
                    {{"id", 90.0}}),
              1);
    EXPECT_EQ(
        count("SELECT kesto_ven_pkg_layout_exp_setar_data_utilizacao(:id) FROM dual", {{"id", 90}}),
        1);
    const db::ResultSet row = conn_.execute(
        "SELECT data_utilizacao, quantidade_utilizacao FROM kesto_ven.layout_exp "
        "WHERE id_layout_exp = 90");
    ASSERT_EQ(row.rows.size(), 1u);
    // Two minutes in either direction allow for a difference between the server's clock and the
    // test's and for a slow run.
    EXPECT_LE(qAbs(row.rows[0].value(0).toDateTime().secsTo(QDateTime::currentDateTime())), 120);
    // The counter reads 2 after the two calls above, so each call adds one and none had been
    // counted before.
    EXPECT_EQ(row.rows[0].value(1).toInt(), 2);
    // The result is the number of layouts stamped: 1 for a known id, 0 for an unknown one, without
    // an error.
    EXPECT_EQ(count("SELECT kesto_ven_pkg_layout_exp_setar_data_utilizacao(424242) FROM dual"), 0);
}

TEST_F(ServerObjects, ScalePortFoundIsStoredOnTheItem) {
    // The port is passed with blanks and in lower case. The routine trims and upper-cases it, so "
    // com7 " is stored as COM7.
    EXPECT_EQ(count("SELECT kesto_pcp_pkg_parametro_balanca_item_setar_porta_serial_balanca("
                    ":p_id_parametro_balanca_item, :p_porta) FROM dual",
                    {{"p_id_parametro_balanca_item", 1.0}, {"p_porta", " com7 "}}),
              1);
    EXPECT_EQ(value("SELECT porta FROM kesto_pcp.parametro_balanca_item "
                    "WHERE id_parametro_balanca_item = 1")
                  .toString(),
              "COM7");
    // A port made up of blanks is refused with an error, so it cannot overwrite the stored port
    // with an empty one.
    EXPECT_THROW(value("SELECT kesto_pcp_pkg_parametro_balanca_item_setar_porta_serial_balanca("
                       "1, '  ') FROM dual"),
                 DatabaseError);
}

TEST_F(ServerObjects, OrderStateComesFromItsHistory) {
    // Orders 7001 to 7005 have the same situacao 'A' and differ just in their history rows. 7006
    // is stored as 'C' and gets no history, to show that its state comes from the order itself.
    conn_.execute(
        "INSERT INTO kesto_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, "
        "situacao) VALUES (7001, 1, 1, 'A'), (7002, 1, 1, 'A'), (7003, 1, 1, 'A'), "
        "(7004, 1, 1, 'A'), (7005, 1, 1, 'A'), (7006, 1, 1, 'C')");
    // Where an order has two rows, the later data_inicio has to win: 7003 goes from P at 05:00 to
    // S at 06:00 and 7004 from A at 05:00 to P at 07:00.
    conn_.execute(
        "INSERT INTO kesto_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, "
        "id_tabela_pcp, situacao, data_inicio) VALUES "
        "(7101, 7002, 'A', '2024-01-01 05:00:00'), "
        "(7102, 7003, 'P', '2024-01-01 05:00:00'), (7103, 7003, 'S', '2024-01-01 06:00:00'), "
        "(7104, 7004, 'A', '2024-01-01 05:00:00'), (7105, 7004, 'P', '2024-01-01 07:00:00'), "
        "(7106, 7005, 'A', '2024-01-01 05:00:00'), (7107, 7005, 'F', '2024-01-01 09:00:00')");
    struct Case {
        int order;
        const char* state;    // situacao_tabela_pcp
        const char* history;  // situacao_historico
    };
    // An order without history is "Não Iniciada" (7001) unless its own situacao is C (7006,
    // "Concluída"). Otherwise the latest entry decides: A or S gives "Iniciada", P "Parada", F
    // "Finalizada". The unknown order 7999 yields NULL from both routines, not a text.
    const Case cases[] = {
        {7001, "Não Iniciada", nullptr}, {7002, "Iniciada", "A"},   {7003, "Iniciada", "S"},
        {7004, "Parada", "P"},           {7005, "Finalizada", "F"}, {7006, "Concluída", nullptr},
        {7999, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const QVariant state = value(
            "SELECT kesto_pcp_pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(:id) FROM dual",
            {{"id", c.order}});
        const QVariant history = value(
            "SELECT kesto_pcp_pkg_historico_horas_tabela_pcp_situacao_historico(:id) FROM dual",
            {{"id", c.order}});
        // Null is compared separately because a null QVariant turns into an empty string, which
        // would hide the difference between NULL and empty text.
        EXPECT_EQ(state.isNull(), c.state == nullptr) << c.order;
        if (c.state) {
            EXPECT_EQ(state.toString(), QString::fromUtf8(c.state)) << c.order;
        }
        EXPECT_EQ(history.isNull(), c.history == nullptr) << c.order;
        if (c.history) {
            EXPECT_EQ(history.toString(), QString::fromUtf8(c.history)) << c.order;
        }
    }
    // The demo's orders of today are started.
    EXPECT_EQ(value("SELECT substr(kesto_pcp_pkg_historico_horas_tabela_pcp_situacao_tabela_pcp("
                    "1001), 1, 30) FROM dual")
                  .toString(),
              "Iniciada");
}

TEST_F(ServerObjects, OrdersAreOfferedByLineAndShift) {
    // Taken once, so all four shift limits are computed from the same moment.
    const QTime now = QTime::currentTime();
    auto hhmm = [](const QTime& t) { return t.toString(QStringLiteral("HH:mm")); };
    // Shift 71 runs from three hours ago to three hours ahead, shift 72 from four to eight hours
    // ahead. QTime wraps at midnight: at 23:00 shift 71 becomes 20:00 to 02:00 and must still
    // cover the present, so the routine has to handle an end that is earlier than the start.
    // Losing the seconds in HH:mm does no harm with margins of hours.
    conn_.execute(
        "INSERT INTO kesto_pcp.turno (id_turno, codigo_empresa, descricao, hora_inicio, "
        "hora_fim) VALUES (71, 1, 'DENTRO', :a, :b), (72, 1, 'FORA', :c, :d)",
        {{"a", hhmm(now.addSecs(-3 * 3600))},
         {"b", hhmm(now.addSecs(3 * 3600))},
         {"c", hhmm(now.addSecs(4 * 3600))},
         {"d", hhmm(now.addSecs(8 * 3600))}});
    // Order 7201 has no shift at all, while 7204 names shift 99, which does not exist. The insert
    // needs the table to accept such a reference.
    conn_.execute(
        "INSERT INTO kesto_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, "
        "id_turno) VALUES (7201, 1, 2, NULL), (7202, 1, 2, 71), (7203, 1, 2, 72), (7204, 1, 2, "
        "99)");
    struct Case {
        int order;
        int line;
        const char* kind;
        bool offered;
    };
    // The line must match in any case. An order without a shift is then offered for kind I,
    // whereas a shift that cannot be found counts as not covering the present and does not fall
    // back to the no-shift rule.
    const Case cases[] = {
        {7201, 2, "I", true},   // no shift, kind I
        {7201, 2, "E", false},  // no shift, another kind
        {7201, 3, "I", false},  // another line
        {7202, 2, "I", true},   // shift covering now
        {7203, 2, "I", false},  // shift later today
        {7204, 2, "I", false},  // unknown shift
        {7299, 2, "I", false},  // unknown order
    };
    for (const Case& c : cases) {
        const QVariant offered =
            value("SELECT kesto_pcp_pkg_linha_producao_visualizaopturno(:o, :l, :k) FROM dual",
                  {{"o", c.order}, {"l", c.line}, {"k", c.kind}});
        // The routine answers 1 or NULL, not 1 or 0, so "not offered" is tested with isNull().
        EXPECT_EQ(!offered.isNull(), c.offered) << c.order << " " << c.line << " " << c.kind;
        if (c.offered) {
            EXPECT_EQ(offered.toInt(), 1);
        }
    }
}

TEST_F(ServerObjects, GrossWeightOfAProduct) {
    // Demo product 101: 0.6 kg box, 0.02 kg per piece.
    struct Case {
        double net, pieces, boxes, orderTare;
        // Empty means that the routine must return NULL, as it does for the unknown product 424242
        // in the last case.
        std::optional<double> expected;
        // Declared last and with a default, so the cases for the demo product can leave it out.
        int product = 101;
    };
    // Gross is net plus packaging. Ten pieces in one box weigh 0.6 + 10 × 0.02 = 0.8, and with 20
    // kg net 20.8. Two boxes without pieces give 1.2. An order tare of 0.5 replaces the product's
    // box weight instead of adding to it: 0.5 + 0.2 = 0.7.
    const Case cases[] = {
        {0, 10, 1, 0, 0.8}, {0, 10, 1, 0.5, 0.7},      {20, 10, 1, 0, 20.8},
        {0, 0, 2, 0, 1.2},  {0, 10, 1, 0, {}, 424242},
    };
    for (const Case& c : cases) {
        const QVariant gross = value(
            "SELECT kesto_ven_peso_bruto_produto(:p, :n, :q, :c, :t) FROM dual",
            {{"p", c.product}, {"n", c.net}, {"q", c.pieces}, {"c", c.boxes}, {"t", c.orderTare}});
        // Stops the test on a mismatch, since converting a NULL would continue with a misleading
        // 0.
        ASSERT_EQ(gross.isNull(), !c.expected.has_value()) << c.product;
        if (c.expected) {
            // Sums such as 0.6 + 0.2 are not exact in binary floating point, hence the small
            // tolerance.
            EXPECT_NEAR(gross.toDouble(), *c.expected, 1e-9);
        }
    }
}

TEST_F(ServerObjects, SeparationLotCodeFollowsTheDestinationFormat) {
    struct Case {
        const char* format;  // null: the default format
        const char* expected;
    };
    // All cases use 5 March 2024, order 123 and sequence 7. The default gives day, month,
    // two-digit year and three sequence digits. JJJ is the day of the year: 31 + 29 + 5 = 065 in a
    // leap year. The length of a run of P or S sets the zero padding, so PPPPPP gives 000123, SS
    // gives 07 and a single S plain 7. Other characters, such as "LOTE ", are copied.
    const Case cases[] = {
        {nullptr, "050324-007"},
        {"AAAAJJJ/PPPPPP-SS", "2024065/000123-07"},
        {"AAMMDD-PPPP-SSS", "240305-0123-007"},
        {"LOTE S", "LOTE 7"},
    };
    for (const Case& c : cases) {
        // A format left out is bound as a null QVariant, which arrives as SQL NULL and selects the
        // default format.
        EXPECT_EQ(
            value("SELECT kesto_pcp_pkg_lote_separacao_etiqueta_lote(:d, :p, :s, :f) FROM dual",
                  {{"d", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
                   {"p", "123"},
                   {"s", 7},
                   {"f", c.format ? QVariant(QString::fromUtf8(c.format)) : QVariant()}})
                .toString(),
            QString::fromUtf8(c.expected));
    }
    // Without a date there is no code to build, so the result is NULL rather than a partly filled
    // label.
    EXPECT_TRUE(value("SELECT kesto_pcp_pkg_lote_separacao_etiqueta_lote(NULL, '1', 1, NULL) "
                      "FROM dual")
                    .isNull());
}

TEST_F(ServerObjects, CancelledPrintDeletesTheLotAndKeepsTheReason) {
    // Two lots are needed: one is cancelled through the routine, the other is deleted normally
    // afterwards in the same session to show that no cancelling state lingers.
    conn_.execute(
        "INSERT INTO kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, "
        "peso, id_linha_producao) VALUES (880001, '00880001001', 101, 19.5, 1), "
        "(880002, '00880002001', 101, 19.7, 1)");
    // One call does both steps: it deletes the lot and records the reason. The id is again bound
    // as a floating-point number.
    EXPECT_EQ(count("SELECT kesto_pcp_pkg_lote_entrada_cancelar_impressao(:id, :m) FROM dual",
                    {{"id", 880001.0}, {"m", "04-Falha na impressão"}}),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM kesto_pcp.lote_entrada WHERE id_lote_entrada = 880001"),
              0);
    const db::ResultSet logged = conn_.execute(
        "SELECT motivo, numero_caixa, usuario_exclusao FROM kesto_pcp.lote_entrada_nao_impresso "
        "WHERE id_lote_entrada = 880001");
    ASSERT_EQ(logged.rows.size(), 1u);
    EXPECT_EQ(logged.rows[0].value(0).toString(), QStringLiteral("04-Falha na impressão"));
    EXPECT_EQ(logged.rows[0].value(1).toString(), "00880001001");
    // The log names the session's user as user() returns it, so the server fills this column
    // itself; the call passes no user.
    EXPECT_EQ(logged.rows[0].value(2).toString(), user());
    // The flag has to be back at 0 after the call. Were it still set, the next ordinary delete in
    // this session would be logged as a cancelled print with the old reason.
    EXPECT_EQ(count("SELECT kesto_pcp_pkg_lote_entrada_v_cancelando_impressao() FROM dual"), 0);

    // An ordinary delete is no cancelled print.
    conn_.execute("DELETE FROM kesto_pcp.lote_entrada WHERE id_lote_entrada = 880002");
    EXPECT_EQ(count("SELECT count(*) FROM kesto_pcp.lote_entrada_nao_impresso "
                    "WHERE id_lote_entrada = 880002"),
              0);

    // The package variables set one by one work the same way.
    conn_.execute(
        "INSERT INTO kesto_pcp.lote_entrada (id_lote_entrada, sequencial_produto) "
        "VALUES (880003, 101)");
    // Here the caller does by hand what the cancelling routine does in one call: set the flag and
    // the reason, then delete the lot. The delete itself writes the log entry from these session
    // variables, so they must be set beforehand and on the same connection.
    conn_.execute(
        "SELECT kesto_pcp_pkg_lote_entrada_set_v_cancelando_impressao(1), "
        "kesto_pcp_pkg_lote_entrada_set_v_motivo_nao_impressao('06-lote de abate') "
        "FROM dual");
    EXPECT_EQ(
        value("SELECT kesto_pcp_pkg_lote_entrada_v_motivo_nao_impressao() FROM dual").toString(),
        "06-lote de abate");
    conn_.execute("DELETE FROM kesto_pcp.lote_entrada WHERE id_lote_entrada = 880003");
    // On this path nothing else in the test clears the flag, so the caller resets it once its
    // delete is done.
    conn_.execute("SELECT kesto_pcp_pkg_lote_entrada_set_v_cancelando_impressao(0) FROM dual");
    EXPECT_EQ(value("SELECT motivo FROM kesto_pcp.lote_entrada_nao_impresso "
                    "WHERE id_lote_entrada = 880003")
                  .toString(),
              "06-lote de abate");
}

TEST_F(ServerObjects, StockAccountEntryIsBooked) {
    // The routine returns the id of the entry it creates, which the test uses to read the row
    // back. The placeholder :id appears twice in the call and is bound once, so both positions
    // receive 770001.
    const qint64 id =
        value(
            "SELECT kesto_pcp_pkg_conta_corrente_lote_incluir(:id, NULL, NULL, NULL, NULL, NULL, "
            ":sp, :alm, :cx, :dt, :peso, :id, :tm, :em, NULL, 'S', 0) FROM dual",
            {{"id", 770001},
             {"sp", 101},
             {"alm", 10},
             {"cx", "00770001001"},
             {"dt", QDateTime(QDate(2024, 5, 2), QTime(0, 0))},
             {"peso", 18.25},
             {"tm", 1},
             {"em", "PRD"}})
            .toLongLong();
    // Without a valid id the query below would find nothing, so the test stops here.
    ASSERT_GT(id, 0);
    const db::ResultSet row = conn_.execute(
        "SELECT id_lote_entrada, peso, entrada_saida, numero_caixa, data_movimento, quantidade "
        "FROM kesto_pcp.conta_corrente_lote WHERE id_conta_corrente_lote = :id",
        {{"id", id}});
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.rows[0].value(0).toLongLong(), 770001);
    // 18.25 has an exact binary form, so it can be compared without a tolerance of its own.
    EXPECT_DOUBLE_EQ(row.rows[0].value(1).toDouble(), 18.25);
    EXPECT_EQ(row.rows[0].value(2).toString(), "S");
    EXPECT_EQ(row.rows[0].value(3).toString(), "00770001001");
    EXPECT_EQ(row.rows[0].value(4).toDateTime().date(), QDate(2024, 5, 2));
    // The final argument of the call, 0, is stored as the quantity.
    EXPECT_EQ(row.rows[0].value(5).toInt(), 0);
    // The call passes 'X' where the booking above passed 'S', and has no date. It must raise an
    // error rather than book an entry.
    EXPECT_THROW(value("SELECT kesto_pcp_pkg_conta_corrente_lote_incluir(1, NULL, NULL, NULL, "
                       "NULL, NULL, 101, 10, 'x', NULL, 1, 1, 1, 'PRD', NULL, 'X', 0) FROM dual"),
                 DatabaseError);
}

TEST_F(ServerObjects, DatabaseErrorsBecomeUserMessages) {
    struct Case {
        const char* error;
        const char* message;
    };
    const Case cases[] = {
        {"ERROR:  duplicate key value violates unique constraint \"pk\"",
         "Registro já cadastrado: a operação repetiria um valor que deve ser único."},
        {"UNIQUE constraint failed: lote_entrada.id_lote_entrada",
         "Registro já cadastrado: a operação repetiria um valor que deve ser único."},
        {"ORA-01400: cannot insert NULL", "Campo obrigatório não informado."},
        {"ERROR:  coluna inexistente\nLINE 1: select x", "coluna inexistente"},
        {"ORA-20001: Saldo insuficiente no lote", "Saldo insuficiente no lote"},
        {"   ", "Erro não identificado."},
    };
    for (const Case& c : cases) {
        // The placeholder is the number 1 used as a name, so the parameter is bound under the key
        // "1". The statement also has an alias without AS and lower-case keywords.
        EXPECT_EQ(value("select kesto_pkg_erro_mensagem_erro(:1) mensagem from dual",
                        {{"1", QString::fromUtf8(c.error)}})
                      .toString(),
                  QString::fromUtf8(c.message))
            << c.error;
    }
}

TEST_F(ServerObjects, AccountingInconsistenciesAreRecordedAndCleared) {
    const QString me = user();
    conn_.execute("DELETE FROM kesto_fis.inconsistencia_contabilizacao");
    // Two pending entries belong to the session's user and one to 'OUTRO'. The foreign one must be
    // neither recorded nor cleared by the calls below.
    conn_.execute(
        "INSERT INTO kesto_fis.inconsistencia_pendente (usuario, codigo_empresa, data, chave, "
        "especie, documento, descricao_erro) VALUES "
        "(:u, 1, '2024-05-02 00:00:00', 'NF 1', 'NFE', '123', 'Conta contábil não informada'), "
        "(:u, 1, '2024-05-02 00:00:00', 'NF 2', 'NFE', '124', 'Centro de custo inativo'), "
        "('OUTRO', 1, '2024-05-02 00:00:00', 'NF 3', 'NFE', '125', 'De outro usuário')",
        {{"u", me}});
    // The routine copies the user's pending entries to inconsistencia_contabilizacao and returns
    // how many there were, 2 of the 3. The pending rows stay until the second routine removes
    // them.
    EXPECT_EQ(
        count("SELECT kesto_fis_pkg_inconsistencia_contabil_grava_inconsistencia() FROM dual"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM kesto_fis.inconsistencia_contabilizacao"), 2);
    EXPECT_EQ(count("SELECT kesto_fis_pkg_inconsistencia_contabil_zera_inconsistencia() FROM dual"),
              2);
    // The entry left over is the one of 'OUTRO'. The count is exact, so it needs
    // inconsistencia_pendente to have been empty before the test.
    EXPECT_EQ(count("SELECT count(*) FROM kesto_fis.inconsistencia_pendente"), 1);
    // Both tables are emptied, so that the next test's counts start from nothing.
    conn_.execute("DELETE FROM kesto_fis.inconsistencia_contabilizacao");
    conn_.execute("DELETE FROM kesto_fis.inconsistencia_pendente");
}

// Two workstations run the error dialog at the same time: each lists and then deletes only the
// inconsistencies it recorded itself.
TEST_F(ServerObjects, AccountingInconsistenciesArePrivateToTheSession) {
    Connection other(QStringLiteral("server_objects_outra_estacao"));
    database_->connect(other);
    // Both connections log in as the same user and insert under this name. What keeps their
    // recorded rows apart must therefore be the session, not the user name.
    const QString me = user();
    const QString pending =
        "INSERT INTO kesto_fis.inconsistencia_pendente (usuario, codigo_empresa, data, chave, "
        "especie, documento, descricao_erro) VALUES (:u, 1, '2024-05-02 00:00:00', :chave, 'NFE', "
        "'1', 'Conta contábil não informada')";
    const QString record =
        "SELECT kesto_fis_pkg_inconsistencia_contabil_grava_inconsistencia() FROM dual";
    const QString zero =
        "SELECT kesto_fis_pkg_inconsistencia_contabil_zera_inconsistencia() FROM dual";
    const QString listed = "SELECT count(*) FROM kesto_fis.inconsistencia_contabilizacao";

    conn_.execute(pending, {{"u", me}, {"chave", "NF 1"}});
    EXPECT_EQ(count(record), 1);
    // Pending rows are selected by user, and both sessions share one. If NF 1 were still pending,
    // the other session would record three entries below instead of two.
    conn_.execute(zero);
    other.execute(pending, {{"u", me}, {"chave", "NF 2"}});
    other.execute(pending, {{"u", me}, {"chave", "NF 3"}});
    EXPECT_EQ(value(other, record).toLongLong(), 2);
    other.execute(zero);

    EXPECT_EQ(count(listed), 1) << "this session lists only its own row";
    EXPECT_EQ(value("SELECT chave FROM kesto_fis.inconsistencia_contabilizacao").toString(),
              "NF 1");
    EXPECT_EQ(value(other, listed).toLongLong(), 2);

    // The other workstation closes its dialog and deletes what it listed.
    other.execute("DELETE FROM kesto_fis.inconsistencia_contabilizacao");
    EXPECT_EQ(value(other, listed).toLongLong(), 0);
    EXPECT_EQ(count(listed), 1) << "the other session's delete left this session's row alone";
    conn_.execute("DELETE FROM kesto_fis.inconsistencia_contabilizacao");
    EXPECT_EQ(count(listed), 0);
}

TEST_F(ServerObjects, StationRoleHasTheRightsTheStationUses) {
    // The checks need a role with granted rights, so there is nothing to test on the embedded
    // engine.
    if (!postgres()) GTEST_SKIP() << "SQLite has no roles";
    Connection station(QStringLiteral("server_objects_role"));
    // The role is set before connecting, so that everything after the login runs with the role's
    // rights, not the login user's.
    station.setRole(QStringLiteral("KESTO_USER"));
    database_->connect(station);
    // PostgreSQL folds unquoted names to lower case, so the role given as KESTO_USER is reported
    // as kesto_user.
    EXPECT_EQ(value(station, "SELECT current_user FROM dual").toString(), "kesto_user");
    EXPECT_GT(value(station, "SELECT nextval('kesto_pcp.sq_lote_entrada') FROM dual").toLongLong(),
              0);
    // From here on the point is that the statements run: a missing right on a table, sequence or
    // routine would throw and fail the test.
    station.execute("INSERT INTO kesto.clausula_in (chave, numero) VALUES (3, 1)");
    // PostgreSQL checks the right to update even if no row matches, so this does not depend on the
    // pre-label being there.
    station.execute(
        "UPDATE kesto_pcp.pre_etiqueta SET amostra = 'N' WHERE id_pre_etiqueta = 1000001");
    EXPECT_EQ(value(station, "SELECT kesto_pkg_kesto_get_empresa() FROM dual").toLongLong(), 1);
}

TEST_F(ServerObjects, SchemaIsRecognised) {
    EXPECT_TRUE(schema::hasSchema(conn_));

    // A database without the schema, adopted from an open native handle.
    Connection bare(QStringLiteral("server_objects_bare"));
    if (postgres()) {
        // The variable must hold a connection string whose default schema setup lacks the
        // station's objects, since the check below expects none to be found.
        PGconn* raw = PQconnectdb(qgetenv("ESTEIRA_TEST_PG").constData());
        ASSERT_EQ(PQstatus(raw), CONNECTION_OK);
        // The handle merely points at the native connection. It stays the test's property: the
        // wrapper is closed first, and the native connection is then ended by the test itself.
        const EsteiraDbHandle handle{ESTEIRA_ENGINE_POSTGRES, raw};
        bare.adopt(&handle);
        EXPECT_FALSE(schema::hasSchema(bare));
        bare.close();
        PQfinish(raw);
        return;
    }
    sqlite3* db = nullptr;
    // An in-memory database starts without tables, so the schema cannot be found in it.
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const EsteiraDbHandle handle{ESTEIRA_ENGINE_SQLITE, db};
    bare.adopt(&handle);
    EXPECT_FALSE(schema::hasSchema(bare));
    // The wrapper lets go before the native handle is closed; the other order would leave it
    // working on a closed database.
    bare.close();
    sqlite3_close(db);
}

// ---------------------------------------------------------------------------- demo plant

TEST_F(ServerObjects, DemoPlantOffersItsLinesToTheSessionUser) {
    // The query combines active automated lines, the companies permitted to the user and the lines
    // assigned to that user. A demo database has five lines, as the command line test counts, and
    // these conditions leave four.
    const db::ResultSet lines = conn_.execute(
        "SELECT l.id_linha_producao, l.fornecedor_esteira_automat "
        "FROM kesto_pcp.linha_producao l, kesto_fis.empresa e, kesto_pcp.usuario_linha_producao u "
        "WHERE l.codigo_empresa = e.codigo_empresa "
        "AND e.codigo_empresa IN (SELECT codigo_empresa FROM kesto.empresas_permitidas) "
        "AND l.ativa = 1 AND l.utiliza_esteira_automatizada = 1 "
        "AND l.id_linha_producao = u.id_linha_producao AND u.usuario = :u "
        "ORDER BY l.id_linha_producao",
        {{"u", user()}});
    ASSERT_EQ(lines.rows.size(), 4u);
    QStringList suppliers;
    for (const auto& row : lines.rows)
        suppliers << row.value(1).toString();
    // The order is part of the check and comes from ORDER BY id_linha_producao.
    EXPECT_EQ(suppliers, QStringList({"Asuan", "Aplipack", "Torfresma", "Serial"}));

    // Orders of today with open items on every line, already started.
    EXPECT_EQ(count("SELECT count(DISTINCT t.id_linha_producao) FROM kesto_pcp.tabela_pcp t, "
                    "kesto_pcp.item_tabela_pcp i WHERE i.id_tabela_pcp = t.id_tabela_pcp "
                    "AND t.data_programacao = :d AND i.situacao = 'A'",
                    {{"d", QDateTime(QDate::currentDate(), QTime(0, 0))}}),
              4);
    // Unused pre-labels for every line, the Aplipack identifier in id_alfa.
    EXPECT_EQ(count("SELECT count(*) FROM kesto_pcp.pre_etiqueta WHERE id_alfa = '2000005' "
                    "AND id_pre_etiqueta = 2000005 AND id_linha_producao = 2"),
              1);
    // Today's records: three boxes produced on the Asuan and Aplipack lines, four rejected
    // readings; every other pre-label is still unused.
    EXPECT_EQ(count("SELECT count(*) FROM kesto_pcp.producao_automatica WHERE data_criacao >= :d",
                    {{"d", QDateTime(QDate::currentDate(), QTime(0, 0))}}),
              7);
    EXPECT_EQ(
        count(
            "SELECT count(*) FROM kesto_pcp.producao_automatica "
            "WHERE id_lote_entrada IS NOT NULL AND id_pre_etiqueta IN (1000001, 2000001, 2000002)"),
        3);
    // NOT EXISTS copes with events that have no pre-label. With NOT IN, a single NULL
    // id_pre_etiqueta would make the result empty.
    EXPECT_EQ(
        count("SELECT count(*) FROM kesto_pcp.pre_etiqueta e WHERE NOT EXISTS (SELECT 1 "
              "FROM kesto_pcp.producao_automatica p WHERE p.id_pre_etiqueta = e.id_pre_etiqueta)"),
        136);
    // This workstation's peripheral parameters and the Asuan tag names.
    const db::ResultSet station = conn_.execute(
        "SELECT plc_tag_server, plc_tag_read_item1, resolucao_impressora_zebra "
        "FROM kesto_pcp.parametro_balanca WHERE codigo_empresa = 1 AND estacao = :e",
        {{"e", QSysInfo::machineHostName().toUpper()}});
    ASSERT_EQ(station.rows.size(), 1u);
    EXPECT_TRUE(station.rows[0].value(0).toString().startsWith("opc.tcp://"));
    EXPECT_EQ(station.rows[0].value(2).toString(), "1");
    // Destinations with and without separation lots, and one for each way of sampling.
    EXPECT_EQ(count("SELECT count(*) FROM kesto_pec.destino_abate WHERE utiliza_separacao_lote = 1 "
                    "AND utiliza_coleta_lote = 1"),
              5);
    EXPECT_EQ(
        count("SELECT count(*) FROM kesto_pec.destino_abate WHERE utiliza_separacao_lote = 0"), 1);
}

TEST_F(ServerObjects, DemoLayoutsFillTheirMarkersOnThisEngine) {
    // Known dates, weight and tare, so that the formatted label fields below can be worked out by
    // hand.
    conn_.execute(
        "INSERT INTO kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
        "sequencial_produto, peso, data_validade, quantidade, tara_total, id_tabela_pcp, "
        "id_linha_producao) VALUES (660001, '00660001001', :dp, 101, 19.345, :dv, 11, 0.82, 1001, "
        "1)",
        {{"dp", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
         {"dv", QDateTime(QDate(2024, 4, 19), QTime(0, 0))}});
    const db::ResultSet layout = conn_.execute(
        "SELECT sql, layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi "
        "FROM kesto_ven.layout_exp WHERE id_layout_exp = 10 AND novo_layout = 1");
    ASSERT_EQ(layout.rows.size(), 1u);
    // Columns 1 to 3 are the layouts for the three printer resolutions. Each must contain the
    // marker, or the label would print without its box number at that resolution.
    for (int column = 1; column <= 3; ++column) {
        EXPECT_TRUE(layout.rows[0].value(column).toString().contains("<<NUMERO_CAIXA>>"));
    }
    // The statement itself comes from the database, so this proves that the stored label query
    // runs on the engine in use with the station's three parameters.
    const db::ResultSet label = conn_.execute(
        layout.rows[0].value(0).toString(),
        {{"NUMERO_CAIXA", "00660001001"}, {"ID_IDIOMA", 14.0}, {"EMPRESA_CONECTADA", 1.0}});
    ASSERT_EQ(label.rows.size(), 1u);
    // Looks fields up by name, so the checks do not depend on the column order of the stored
    // query.
    auto column = [&label](const char* name) {
        return label.rows[0].value(label.columnIndex(QString::fromUtf8(name))).toString();
    };
    EXPECT_EQ(column("DESCRICAO"), "CONTRA FILÉ BOVINO RESFRIADO");
    EXPECT_EQ(column("DATA_PRODUCAO"), "05/03/2024");
    EXPECT_EQ(column("DATA_VALIDADE"), "19/04/2024");
    // Numbers are formatted by the server with a decimal comma and three places.
    EXPECT_EQ(column("PESO_LIQUIDO"), "19,345");
    EXPECT_EQ(column("TARA"), "0,820");
    // Gross is the lot's net weight plus its tare: 19.345 + 0.820 = 20.165.
    EXPECT_EQ(column("PESO_BRUTO"), "20,165");
    EXPECT_EQ(column("SIF"), "4321");
    // In GS1 notation (01) introduces the article number and (3102) a net weight in kilograms with
    // two decimals in six digits. So 19.345 appears as 001934, meaning 19.34, and not as 001935.
    EXPECT_EQ(column("GS1"), "(01)17890100100003(3102)001934");
    // Names must arrive in upper case on either engine. PostgreSQL folds unquoted names to lower
    // case, so this does not come about by itself there.
    EXPECT_EQ(label.columns[label.columnIndex("NUMERO_CAIXA")].name, "NUMERO_CAIXA");

    conn_.execute(
        "INSERT INTO kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
        "data_criacao, string_plc, mensagem_erro) VALUES (660002, 3, '2024-03-05 14:07:09', "
        "'000001003000300000R1012%12345g', 'ERROR_0008: Peso abaixo do permitido')");
    const QString errorSql =
        value("SELECT sql FROM kesto_ven.layout_exp WHERE id_layout_exp = 90").toString();
    // For the error label NUMERO_CAIXA carries the id of the producao_automatica record, not a box
    // number, and it is passed as text.
    const db::ResultSet error = conn_.execute(errorSql, {{"NUMERO_CAIXA", "660002"}});
    ASSERT_EQ(error.rows.size(), 1u);
    EXPECT_EQ(error.rows[0].value(error.columnIndex("MENSAGEM")).toString(),
              "ERROR_0008: Peso abaixo do permitido");
    EXPECT_EQ(error.rows[0].value(error.columnIndex("DATA_HORA")).toString(),
              "05/03/2024 14:07:09");
    EXPECT_EQ(error.rows[0].value(error.columnIndex("LINHA")).toString(), "ESTEIRA 03 - TORFRESMA");
}

// ---------------------------------------------------------------------------- creation

TEST(DatabaseCreation, RefusesToOverwriteUnlessForced) {
    TestDatabase database(false);
    schema::InitOptions options;
    // The test database already has its schema, and the default options do not permit replacing
    // it.
    EXPECT_THROW(schema::initDatabase(database.locator(), options), DatabaseError);

    Connection conn(QStringLiteral("creation"));
    database.connect(conn);
    // The insert shows that the refused call left the tables usable. The count of 1 shows that
    // this database was made without demo data.
    conn.execute("INSERT INTO kesto_fis.empresa (codigo_empresa, razao_social) VALUES (2, 'X')");
    EXPECT_EQ(conn.execute("SELECT count(*) FROM kesto_fis.empresa").rows.front().value(0).toInt(),
              1);
    // The session is closed before the database is replaced, and opened again on the new one.
    conn.close();

    options.overwrite = true;
    options.demo = true;
    schema::initDatabase(database.locator(), options);
    database.connect(conn);
    // Company 2 is gone and the demo company is the single row, so the old contents were replaced,
    // not added to.
    EXPECT_EQ(conn.execute("SELECT razao_social FROM kesto_fis.empresa").rows.front().value(0),
              QStringLiteral("FRIGORÍFICO VALE DO OESTE LTDA"));
    EXPECT_EQ(conn.execute("SELECT count(*) FROM kesto_fis.empresa").rows.front().value(0).toInt(),
              1);
}

TEST(DatabaseCreation, CommandLineCreatesAndRefuses) {
    // QCoreApplication keeps references to argc and argv, so both must outlive it. Being declared
    // before app, they are destroyed after it.
    int argc = 1;
    char name[] = "server_objects_test";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    TestDatabase database(false);
    // Runs the real program against this database and returns its exit code with its error output.
    // The timeout is two minutes, given in milliseconds.
    auto run = [&database](const QStringList& extra) {
        QProcess process;
        process.start(QStringLiteral(ESTEIRA_DB_PROGRAM),
                      QStringList{"init", "--database", database.locator()} + extra);
        process.waitForFinished(120000);
        return std::make_pair(process.exitCode(),
                              QString::fromUtf8(process.readAllStandardError()));
    };
    // Asking for demo data does not imply permission to overwrite: without --force the program
    // ends with 1 and says that something exists already.
    const auto refused = run({"--demo"});
    EXPECT_EQ(refused.first, 1);
    EXPECT_TRUE(refused.second.contains(QStringLiteral("já"), Qt::CaseInsensitive))
        << refused.second.toStdString();

    const auto forced = run({"--demo", "--force"});
    EXPECT_EQ(forced.first, 0) << forced.second.toStdString();
    Connection conn(QStringLiteral("creation_cli"));
    database.connect(conn);
    EXPECT_EQ(
        conn.execute("SELECT count(*) FROM kesto_pcp.linha_producao").rows.front().value(0).toInt(),
        5);
}

// ---------------------------------------------------------------------------- embedded files

class EmbeddedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running at all on the other engine.
        if (test::testEngine() != db::Engine::Sqlite)
            GTEST_SKIP() << "files of the embedded database";
        if (!QCoreApplication::instance()) {
            // Static, because the application object keeps references to them. app_ goes away with
            // each fixture, so a later test can create a new one over the same variables.
            static int argc = 1;
            static char name[] = "server_objects_test";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
    }
    struct Run {
        int exitCode;
        QString errors;
    };
    // esteira-db with arguments, run by sh so that a limit can be set first.
    static Run esteiraDb(
        const QStringList& arguments, const QString& limits = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& folder = {}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        if (!folder.isEmpty()) process.setWorkingDirectory(folder);
        // The shell takes the program as $0 and the arguments as "$@", quoted so that blanks and
        // quotes reach the program unchanged. Any limit text runs first and must end with a
        // semicolon. exec then replaces the shell, so the limit still applies and the exit code is
        // the program's own.
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{"-c", limits + QStringLiteral(" exec \"$0\" \"$@\""),
                                  QStringLiteral(ESTEIRA_DB_PROGRAM)} +
                          arguments);
        process.waitForFinished(120000);
        // A process ended by a signal, which is what exceeding a file size limit can cause, is
        // reported as -1 and so cannot be mistaken for success.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError())};
    }
    // Returns the nine permission bits, or -1 if the file cannot be examined, a value that equals
    // no expected mode.
    static int mode(const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777)
                                                                       : -1;
    }
    // Returns void because the ASSERT macros leave the function with a plain return. A failure
    // here ends the helper but not the calling test.
    static void writeFile(const QString& path, const QByteArray& bytes,
                          QFile::Permissions permissions) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, permissions));
    }
    std::unique_ptr<QCoreApplication> app_;
};

// A forced re-creation that fails half-way (here: a file size limit) leaves the old database as
// it was, and nothing of the new one behind.
TEST_F(EmbeddedFiles, ForcedCreationThatFailsKeepsTheOldDatabase) {
    TestDatabase database(false);
    Connection conn(QStringLiteral("antiga"));
    database.connect(conn);
    conn.execute(
        "INSERT INTO kesto_fis.empresa (codigo_empresa, razao_social) VALUES (9, 'ANTIGA')");
    conn.close();

    // The limit is too small for a demo database, so creation starts and then fails while writing.
    const Run run = esteiraDb({"init", "--database", database.locator(), "--demo", "--force"},
                              QStringLiteral("ulimit -f 16;"));
    EXPECT_NE(run.exitCode, 0) << run.errors.toStdString();

    database.connect(conn);
    EXPECT_EQ(conn.execute("SELECT razao_social FROM kesto_fis.empresa WHERE codigo_empresa = 9")
                  .rows.front()
                  .value(0),
              QStringLiteral("ANTIGA"));
    // The working folders of a creation start with a dot, so the listing must include hidden
    // entries or it would be empty whatever was left behind.
    const QDir folder(db::sqliteFolder(database.locator()));
    EXPECT_TRUE(folder.entryList({".esteira-init-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());

    conn.close();
    // The same database without the limit is replaced successfully, so the earlier failure came
    // from the limit and did not block later attempts.
    const Run forced = esteiraDb({"init", "--database", database.locator(), "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.errors.toStdString();
    database.connect(conn);
    EXPECT_EQ(conn.execute("SELECT count(*) FROM kesto_fis.empresa WHERE codigo_empresa = 9")
                  .rows.front()
                  .value(0)
                  .toInt(),
              0)
        << "a complete new database replaced the old one";
}

// The plant's data is for the station's user only: the folder 0700, the files 0600.
TEST_F(EmbeddedFiles, DatabaseFolderAndFilesAreReadableByTheOwnerOnly) {
    // With this umask newly created folders and files would normally be readable by everyone, so
    // 0700 and 0600 must come from the creation code itself. The umask belongs to the whole
    // process and is therefore restored right after.
    const mode_t previous = ::umask(022);
    TestDatabase database(false);
    ::umask(previous);
    const QString folder = db::sqliteFolder(database.locator());
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(db::sqlite::mainFile(folder)), 0600);
    // Each schema has a file of its own beside the main one, and the rule applies to all of them.
    for (const QString& schema : db::sqlite::schemaNames())
        EXPECT_EQ(mode(QDir(folder).filePath(schema + ".db")), 0600) << schema.toStdString();
}

// esteira-db refuses what it cannot use, saying which locator (masked), folder or file.
TEST_F(EmbeddedFiles, CommandLineRefusesBadLocatorsFoldersAndPasswordFiles) {
    QTemporaryDir scratch;
    const QString plainFile = scratch.filePath("arquivo");
    writeFile(plainFile, "x", QFile::ReadOwner | QFile::WriteOwner);
    // Readable by the group, which is the reason it must be refused. Its content is the word
    // searched for in the error output later.
    const QString shared = scratch.filePath("senha_compartilhada");
    writeFile(shared, "SECRET\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Ten bytes over the accepted length, with permissions that are in order, so the size is the
    // sole reason for refusal.
    const QString huge = scratch.filePath("senha_enorme");
    writeFile(huge, QByteArray(db::kMaxSecretBytes + 10, 'S'),
              QFile::ReadOwner | QFile::WriteOwner);
    // Not created here: the final check relies on it still being absent.
    const QString folder = scratch.filePath("banco");

    // A locator of no known form is a usage error (2); what cannot be used fails the work (1).
    struct Case {
        QStringList arguments;
        QString expected;
        int exitCode;
    };
    // The first two have misspelt schemes. The third locator reads password='a\'SECRET with an
    // escaped quote and no closing one, so masking must reach past the inner quote. The fourth
    // puts the database folder below a plain file, and the last names another user's home, which
    // is refused and not expanded.
    const Case cases[] = {
        {{"--database", "pg://u:SECRET@h/db"},
         "Servidor de banco de dados não reconhecido: pg://u:***@h/db",
         2},
        {{"--database", "postgresq://u:SECRET@h/db"}, "postgresq://u:***@h/db", 2},
        {{"--database", "host=h password='a\\'SECRET"}, "password='***'", 1},
        {{"--database", "sqlite:" + plainFile + "/db"}, plainFile, 1},
        {{"--database", "sqlite:" + folder, "--password-file", shared}, shared, 1},
        {{"--database", "sqlite:" + folder, "--password-file", huge}, "longa demais", 1},
        {{"--database", "sqlite:~outro/banco"}, "~outro/banco", 1},
    };
    for (const Case& c : cases) {
        const Run run = esteiraDb(QStringList{"init"} + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(c.expected)) << run.errors.toStdString();
        // The password must not show up in any message, whether it came from the locator or from a
        // password file.
        EXPECT_FALSE(run.errors.contains("SECRET")) << run.errors.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing created for a refused password file";
}

TEST_F(EmbeddedFiles, HomeFolderOfASqliteLocatorIsExpanded) {
    // Home and working folder are kept apart, so that a wrong result shows: a ~ taken literally
    // would create a folder of that name in the working folder.
    QTemporaryDir home, work;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    // The argument reaches the program through "$@", which the shell does not expand, so the
    // program itself must replace ~ using HOME.
    const Run run =
        esteiraDb({"init", "--database", "sqlite:~/banco"}, {}, environment, work.path());
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(home.path()).filePath("banco/esteira.db")));
    EXPECT_FALSE(QFileInfo::exists(QDir(work.path()).filePath("~")));
}

// A damaged file is named and told apart from a missing schema, whose advice stays the creation.
TEST_F(EmbeddedFiles, DamagedFileIsNamedAndToldApartFromAMissingFile) {
    TestDatabase database(false);
    const QString folder = db::sqliteFolder(database.locator());
    const QString damaged = QDir(folder).filePath("kesto_pcp.db");
    // 8192 bytes of the same letter lack the header that an SQLite file starts with, so the file
    // is there but cannot be read as a database.
    writeFile(damaged, QByteArray(8192, 'z'), QFile::ReadOwner | QFile::WriteOwner);
    Connection conn(QStringLiteral("danificado"));
    conn.setParams(database.params());
    try {
        conn.open();
        FAIL() << "opened a damaged database";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::Damaged) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(damaged)) << e.message().toStdString();
        // The main file is intact, and naming it would send the user to the wrong file.
        EXPECT_FALSE(e.message().contains("esteira.db")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("apagaria")) << "a destructive step is said to be one";
    }

    // Now the same schema file is missing instead of damaged. The same connection object is used
    // again after its failed open.
    ASSERT_TRUE(QFile::remove(damaged));
    try {
        conn.open();
        FAIL() << "opened a database without kesto_pcp";
    } catch (const DatabaseError& e) {
        // A missing file is reported under another kind than a damaged one, yet the message still
        // names the path.
        EXPECT_EQ(e.kind(), DatabaseError::Kind::Other) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(damaged)) << e.message().toStdString();
    }
}

}  // namespace
}  // namespace esteira
