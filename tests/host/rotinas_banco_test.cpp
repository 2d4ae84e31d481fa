/*
 * Exercises the host layer's database helpers against a live test database, reached through the
 * connection that Data_Base() returns. The fixture connects once for the whole suite and inserts
 * company 1, which the name, logo and lookup tests read back. Rows written by one test are still
 * there for the next, which is why keys such as 9 for value lists and 77 for layouts are kept to a
 * single test. The terminal name and hexadecimal decoding tests stand apart from the fixture and
 * work on the environment or on literals.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QBuffer>
#include <QSysInfo>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/query.h"
#include "host/rotinas_banco.h"
#include "test_database.h"

using namespace esteira;
using namespace esteira::host;
using db::Data_Base;
using db::DatabaseError;
using db::Query;

namespace {

class RotinasBancoTest : public ::testing::Test {
protected:
    // The connection has to be open before the insert, and company 1 has to exist before any test
    // body runs, since several expected values come from this row.
    static void SetUpTestSuite() {
        database_ = new test::TestDatabase();
        database_->connect(Data_Base());
        Data_Base().execute(
            QStringLiteral("insert into kesto_fis.empresa (codigo_empresa, razao_social) values "
                           "(1, 'Frigorífico Modelo')"));
    }
    static void TearDownTestSuite() {
        // The connection is closed while the database behind it still exists; deleting database_
        // first would leave the connection open on something already gone.
        Data_Base().close();
        delete database_;
    }
    static test::TestDatabase* database_;
};

test::TestDatabase* RotinasBancoTest::database_ = nullptr;

// Expected fallback for the terminal name: the machine name cut to 16 characters first and then
// upper-cased.
QString hostName() {
    return QSysInfo::machineHostName().left(16).toUpper();
}

}  // namespace

TEST_F(RotinasBancoTest, CompanyNameUserCompanyAndServerDate) {
    // Zero and negative codes both stand for all companies, while an unknown positive code such as
    // 999 gives an empty string. The stored name is in mixed case, so the result for 1 also shows
    // that the accented í is upper-cased.
    EXPECT_EQ(NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(-2), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(1), QStringLiteral("FRIGORÍFICO MODELO"));
    EXPECT_EQ(NomeEmpresa(999), QString());
    EXPECT_FALSE(UsuarioAtual().isEmpty());
    EXPECT_EQ(UsuarioAtual(), UsuarioAtual().toUpper());
    EXPECT_EQ(EmpresaAtual(), QVariant(1LL));
    const QDateTime agora = DataServidor();
    // The difference may have either sign, hence the absolute value; five seconds leave room for a
    // slow round trip between the two clock readings.
    EXPECT_LE(std::abs(agora.secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(RotinasBancoTest, CompanyLogoIsNoneUnlessItIsAPicture) {
    // Holds because the company row was inserted without a logo. The test then stores bytes that
    // decode to no image, and last a real PNG, reusing one statement with a new value bound each
    // time.
    EXPECT_FALSE(LogotipoEmpresa());
    Query update(
        QStringLiteral("update kesto_fis.empresa set logotipo = :logo where codigo_empresa = 1"));
    update.bind(QStringLiteral("logo"), QByteArray("not a picture"));
    update.execSql();
    EXPECT_FALSE(LogotipoEmpresa());

    // Width and height differ on purpose: with a square image, swapped dimensions would go
    // unnoticed.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    update.bind(QStringLiteral("logo"), png);
    update.execSql();
    const auto logo = LogotipoEmpresa();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->size(), QSize(4, 3));
}

TEST_F(RotinasBancoTest, SequencesTrimTheNameAndNameTheMissingOne) {
    // The first value is the baseline, so the test does not depend on where the sequence starts.
    // Later calls must give first + 1 and first + 2, which also shows that the failed calls in
    // between used up no number.
    const double first = ProximoValorSequencia(QStringLiteral("  KESTO_PCP.SQ_NUMERO_CAIXA "));
    EXPECT_EQ(ProximoValorSequencia(QStringLiteral("KESTO_PCP.SQ_NUMERO_CAIXA")), first + 1);
    try {
        ProximoValorSequencia(QStringLiteral(" KESTO_PCP.SQ_NAO_EXISTE "));
        FAIL();
    } catch (const DatabaseError& e) {
        // The request had a space on both sides, yet the message carries the trimmed name.
        EXPECT_EQ(e.message(), QStringLiteral("Sequence KESTO_PCP.SQ_NAO_EXISTE não existe!"));
    }
    // The rest relies on SQLite's file locking and native API, so on another engine the test ends
    // here.
    if (Data_Base().engine() != db::Engine::Sqlite) return;
    // Another connection holding the file past the busy timeout is an outage, not a missing
    // sequence.
    auto other = database_->openHostHandle();
    auto* native = static_cast<sqlite3*>(Data_Base().nativeHandle().native);
    // Shortens the wait for a lock to 50 ms so the expected failure comes quickly. The connection
    // is shared by the suite, so the timeout is raised again below.
    sqlite3_busy_timeout(native, 50);
    other->query(QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        ProximoValorSequencia(QStringLiteral("KESTO_PCP.SQ_NUMERO_CAIXA"));
        // Records the failure without returning. FAIL() would leave the function here and skip the
        // rollback and the timeout reset that later tests depend on.
        ADD_FAILURE() << "a sequence value was taken from a locked database";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::ConnectionLost) << e.what();
    }
    other->query(QStringLiteral("ROLLBACK"));
    sqlite3_busy_timeout(native, 5000);
    EXPECT_EQ(ProximoValorSequencia(QStringLiteral("KESTO_PCP.SQ_NUMERO_CAIXA")), first + 2);
}

TEST_F(RotinasBancoTest, LookUpOneValueOrNull) {
    EXPECT_EQ(BuscaValor(QStringLiteral("KESTO_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                         QStringLiteral("CODIGO_EMPRESA"), 1)
                  .toString(),
              QStringLiteral("Frigorífico Modelo"));
    // Company 2 was never inserted: no matching row gives a null value, not an exception. An
    // unknown table, checked at the end, does throw.
    const QVariant none =
        BuscaValor(QStringLiteral("KESTO_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                   QStringLiteral("CODIGO_EMPRESA"), 2);
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(BuscaValor(QStringLiteral("KESTO_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                           QStringLiteral("CODIGO_EMPRESA"), 1,
                           QStringLiteral("RAZAO_SOCIAL = 'outra'"))
                    .isNull());
    // A key that is outside input stays a value: it cannot change the statement.
    EXPECT_TRUE(BuscaValor(QStringLiteral("KESTO_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                           QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("x' or '1'='1"))
                    .isNull());
    EXPECT_THROW(BuscaValor(QStringLiteral("KESTO_FIS.NAO_EXISTE"), QStringLiteral("X"),
                            QStringLiteral("Y"), 1),
                 DatabaseError);
}

TEST_F(RotinasBancoTest, ConfigurationValue) {
    // Empties the table first, so the null result comes from there being no row at all, whatever
    // an earlier test left.
    Data_Base().execute(QStringLiteral("delete from kesto.config_kesto"));
    EXPECT_TRUE(ValorConfiguracao(QStringLiteral("utiliza_rendimento")).isNull());
    Data_Base().execute(
        QStringLiteral("insert into kesto.config_kesto (utiliza_rendimento) values (1)"));
    EXPECT_EQ(ValorConfiguracao(QStringLiteral("utiliza_rendimento")).toInt(), 1);
}

TEST_F(RotinasBancoTest, ValueListChoosesTheColumnByType) {
    LimpaClausulaIn(9);
    // The C++ type picks the column: int 15 and double 2.5 go to numero, the string to caracter,
    // the date to data. The match is on the exact type, so a qlonglong 5 is refused below although
    // an int is accepted.
    InsereClausulaIn(9, 15);
    InsereClausulaIn(9, 2.5);
    InsereClausulaIn(9, QStringLiteral("abc"));
    InsereClausulaIn(9, QDate(2026, 12, 15));
    for (const QVariant& invalid :
         {QVariant(true), QVariant(qlonglong(5)), QVariant(), QVariant::fromValue(ushort(3))}) {
        try {
            InsereClausulaIn(9, invalid);
            FAIL() << invalid.typeName();
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Tipo de dado inválido!"));
        }
    }
    Query q(
        QStringLiteral("select numero, caracter, data from kesto.clausula_in where chave = 9 "
                       "order by numero, caracter"));
    q.open();
    // Four rows for four valid inserts: the refused values left nothing behind.
    ASSERT_EQ(q.recordCount(), 4);
    QList<double> numbers;
    QStringList texts;
    QList<QDateTime> dates;
    // Each row fills one of the three columns, so the nulls are skipped and the order in which an
    // engine sorts them does not matter.
    for (; !q.eof(); q.next()) {
        if (!q.field(0).isNull()) numbers.append(q.field(0).asFloat());
        if (!q.field(1).isNull()) texts.append(q.field(1).asString());
        if (!q.field(2).isNull()) dates.append(q.field(2).asDateTime());
    }
    EXPECT_EQ(numbers, (QList<double>{2.5, 15}));
    EXPECT_EQ(texts, QStringList{QStringLiteral("abc")});
    EXPECT_EQ(dates, QList<QDateTime>{QDate(2026, 12, 15).startOfDay()});
    LimpaClausulaIn(9);
    q.open();
    EXPECT_TRUE(q.isEmpty());
}

TEST(NomeTerminal, FallsBackToTheComputerName) {
    struct Case {
        const char* client;  // nullptr: unset
        QString expected;
    };
    // Blank values and the three-character "abc" fall back to the computer name, whereas " abcd "
    // is accepted with its spaces kept: the value is upper-cased but not trimmed.
    const Case cases[] = {
        {nullptr, hostName()},
        {"Console", hostName()},
        {"", hostName()},
        {"   ", hostName()},
        {"abc", hostName()},
        {"MS Sans Serif", hostName()},
        {"pc?01", hostName()},
        {"estacao\xC3\xBF", hostName()},
        {"caixa01", QStringLiteral("CAIXA01")},
        {" abcd ", QStringLiteral(" ABCD ")},
    };
    for (const Case& c : cases) {
        if (c.client) {
            qputenv("ClientName", c.client);
        } else {
            qunsetenv("ClientName");
        }
        EXPECT_EQ(NomeTerminal(), c.expected) << (c.client ? c.client : "(unset)");
    }
    // The environment belongs to the whole process; without this, later tests would still see the
    // last case's value.
    qunsetenv("ClientName");
}

TEST(HexParaTextoUnicode, DecodesLittleEndianPairsUntilTheFirstBadDigit) {
    // Four digits make one character, low byte first: 41 00 is 0x0041, "A", and 42 00 is "B". The
    // lone ninth digit in the next case is dropped.
    EXPECT_EQ(HexParaTextoUnicode("41004200"), QStringLiteral("AB"));
    EXPECT_EQ(HexParaTextoUnicode("410042004"), QStringLiteral("AB"));
    EXPECT_EQ(HexParaTextoUnicode("4100E700"), QStringLiteral("Aç"));
    // The character holding the bad pair is not dropped but comes out as zero, so the result has
    // length 2.
    EXPECT_EQ(HexParaTextoUnicode("4100zz00"), QString(QChar(u'A')) + QChar(0));
    EXPECT_EQ(HexParaTextoUnicode(""), QString());
}

TEST_F(RotinasBancoTest, LayoutUseStampOnTheNamedConnectionOnly) {
    Data_Base().execute(QStringLiteral(
        "insert into kesto_ven.layout_exp (id_layout_exp, descricao) values (77, 'Caixa')"));
    EXPECT_THROW(MarcaUsoLayout(QStringLiteral("OutroBanco"), 77), DatabaseError);
    MarcaUsoLayout(QStringLiteral("Data_Base"), 77);
    MarcaUsoLayout(QStringLiteral("Data_Base"), 77);
    Query q(
        QStringLiteral("select data_utilizacao, quantidade_utilizacao from kesto_ven.layout_exp "
                       "where id_layout_exp = 77"));
    q.open();
    EXPECT_LE(std::abs(q.field(0).asDateTime().secsTo(QDateTime::currentDateTime())), 5);
    // Two accepted calls give 2, so the call with the unknown connection name did not touch the
    // counter.
    EXPECT_EQ(q.field(1).asInteger(), 2);
}
