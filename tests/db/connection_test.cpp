#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSemaphore>
#include <QSet>
#include <atomic>
#include <functional>
#include <thread>

#include "db/connection.h"
#include "db/contagem_commits.h"
#include "db/database_error.h"
#include "db/dialect.h"
#include "db/query.h"
#include "db/transaction.h"
#include "test_database.h"

using namespace esteira;
using namespace esteira::db;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        database_.connect(connection_);
        connection_.executeScript(QStringLiteral(
            "CREATE TABLE kesto.teste_camada (id INTEGER, texto VARCHAR(60), numero NUMERIC, "
            "quando TIMESTAMP)"));
    }

    qint64 count(const QString& where = QStringLiteral("1 = 1")) {
        Query q(QStringLiteral("select count(*) n from kesto.teste_camada where ") + where,
                connection_);
        q.open();
        return q.field(QStringLiteral("n")).asInteger();
    }

    test::TestDatabase database_;
    Connection connection_{QStringLiteral("Teste")};
};

}  // namespace

TEST_F(ConnectionTest, RepeatedNamesNullsAndEveryDeclaredTypeRoundTrip) {
    Query insert(QStringLiteral("insert into kesto.teste_camada (id, texto, numero, quando) "
                                "values (:id, :texto, :numero, :quando)"),
                 connection_);
    const QDateTime when(QDate(2026, 12, 15), QTime(23, 59, 58));
    insert.bind(QStringLiteral("id"), 1, ParamType::Integer)
        .bind(QStringLiteral("texto"), QStringLiteral("Maçã ç"), ParamType::Text)
        .bind(QStringLiteral("numero"), 12.345, ParamType::Float)
        .bind(QStringLiteral("quando"), when, ParamType::DateTime);
    insert.execSql();
    EXPECT_EQ(insert.rowsAffected(), 1);
    insert.bind(QStringLiteral("id"), QStringLiteral("2"))
        .bind(QStringLiteral("texto"), QVariant())
        .bind(QStringLiteral("numero"), QVariant())
        .bind(QStringLiteral("quando"), QDate(2026, 1, 31), ParamType::Date);
    insert.execSql();

    Query q(QStringLiteral("select id, texto, numero, quando from kesto.teste_camada "
                           "where id = :id or (:id = 2 and id = :ID) order by id"),
            connection_);
    q.bind(QStringLiteral("ID"), 1);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(QStringLiteral("TEXTO")).asString(), QStringLiteral("Maçã ç"));
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("numero")).asFloat(), 12.345);
    EXPECT_EQ(q.field(QStringLiteral("quando")).asDateTime(), when);
    EXPECT_EQ(q.field(QStringLiteral("quando")).kind(), FieldKind::DateTime);
    EXPECT_EQ(q.field(QStringLiteral("numero")).kind(), FieldKind::Number);
    EXPECT_EQ(q.field(QStringLiteral("texto")).kind(), FieldKind::Text);

    q.bind(QStringLiteral("id"), 2);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_TRUE(q.field(QStringLiteral("texto")).isNull());
    EXPECT_EQ(q.field(QStringLiteral("texto")).asString(), QString());
    EXPECT_EQ(q.field(QStringLiteral("numero")).asFloat(), 0);
    EXPECT_EQ(q.field(QStringLiteral("quando")).asDateTime(), QDate(2026, 1, 31).startOfDay());

    Query byDay(QStringLiteral("select count(*) n from kesto.teste_camada where %1 = :dia")
                    .arg(dialect::truncDate(connection_.engine(), QStringLiteral("quando"))),
                connection_);
    byDay.bind(QStringLiteral("dia"), QDate(2026, 12, 15), ParamType::Date);
    byDay.open();
    EXPECT_EQ(byDay.field(0).asInteger(), 1);
}

TEST_F(ConnectionTest, WalksRowsAndReportsUnknownNames) {
    for (int i = 1; i <= 3; ++i) {
        connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (:i)"),
                            {{QStringLiteral("i"), i}});
    }
    Query q(QStringLiteral("select id from kesto.teste_camada order by id desc"), connection_);
    q.open();
    QList<qint64> seen;
    for (q.first(); !q.eof(); q.next())
        seen.append(q.field(QStringLiteral("id")).asInteger());
    EXPECT_EQ(seen, (QList<qint64>{3, 2, 1}));
    EXPECT_TRUE(q.field(QStringLiteral("id")).isNull()) << "past the end reads null";
    EXPECT_THROW(q.field(QStringLiteral("nao_existe")), DatabaseError);
    EXPECT_THROW(q.param(QStringLiteral("nao_existe")), DatabaseError);

    Query names(
        QStringLiteral("select id, texto as \"Misto\", numero as valor, quando as \"QUANDO\" "
                       "from kesto.teste_camada"),
        connection_);
    names.open();
    QStringList reported;
    for (const Column& c : names.columns())
        reported.append(c.name);
    EXPECT_EQ(reported, (QStringList{"ID", "Misto", "VALOR", "QUANDO"}));

    Query none(QStringLiteral("select id from kesto.teste_camada where id = :i"), connection_);
    none.bind(QStringLiteral("i"), 99);
    none.open();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.eof());
}

TEST_F(ConnectionTest, FailingStatementsCarryTheMessageAndTheSqlAndChangeNothing) {
    const QString bad = QStringLiteral("select * from kesto.tabela_que_nao_existe");
    try {
        Query q(bad, connection_);
        q.open();
        FAIL() << "statement on a missing table succeeded";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.sql(), bad);
        EXPECT_TRUE(e.message().contains(QStringLiteral("tabela_que_nao_existe"))) << e.what();
    }

    Query insert(
        QStringLiteral("insert into kesto.teste_camada (id, quando) values (:id, :quando)"),
        connection_);
    insert.bind(QStringLiteral("id"), QStringLiteral("sete"), ParamType::Integer);
    EXPECT_THROW(insert.execSql(), DatabaseError);
    insert.bind(QStringLiteral("id"), 7, ParamType::Integer)
        .bind(QStringLiteral("quando"), QStringLiteral("ontem"), ParamType::Date);
    EXPECT_THROW(insert.execSql(), DatabaseError);
    EXPECT_EQ(count(), 0);

    // The session stays usable after a failure.
    insert.bind(QStringLiteral("quando"), QVariant());
    insert.execSql();
    EXPECT_EQ(count(), 1);
}

TEST_F(ConnectionTest, TransactionsCommitOrRollBackWhole) {
    {
        Transaction t(connection_);
        connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (1)"));
        connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (2)"));
    }
    EXPECT_EQ(count(), 0) << "a transaction not committed leaves nothing";
    {
        Transaction t(connection_);
        connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (1)"));
        t.commit();
    }
    EXPECT_EQ(count(), 1);
}

// A COMMIT the server refuses must not leave the session inside a transaction that nobody ends:
// the unit is rolled back, and the next statement (of any thread) is committed on its own.
TEST_F(ConnectionTest, FailedCommitRollsBackAndLeavesTheSessionOutsideATransaction) {
    auto host = database_.openHostHandle();
    const bool postgres = connection_.engine() == Engine::Postgres;
    if (postgres) {
        connection_.executeScript(
            QStringLiteral("CREATE TABLE kesto.teste_adiado (id INTEGER, CONSTRAINT "
                           "teste_adiado_unico UNIQUE (id) "
                           "DEFERRABLE INITIALLY DEFERRED)"));
    } else {
        // Another connection reading the file keeps COMMIT from taking the write lock.
        sqlite3_busy_timeout(static_cast<sqlite3*>(connection_.nativeHandle().native), 0);
        host->query(QStringLiteral("BEGIN"));
        host->query(QStringLiteral("select count(*) from kesto.teste_camada"));
    }
    {
        Transaction t(connection_);
        connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (5)"));
        if (postgres) {
            connection_.execute(QStringLiteral("insert into kesto.teste_adiado values (1)"));
            connection_.execute(QStringLiteral("insert into kesto.teste_adiado values (1)"));
        }
        EXPECT_THROW(t.commit(), DatabaseError);
        EXPECT_FALSE(connection_.inTransaction());
        EXPECT_THROW(t.commit(), DatabaseError) << "a failed unit cannot be committed later";
    }
    if (!postgres) host->query(QStringLiteral("COMMIT"));
    EXPECT_FALSE(connection_.inTransaction());
    connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (6)"));
    EXPECT_EQ(host->query(QStringLiteral("select count(*) from kesto.teste_camada where id = 6")),
              QStringLiteral("1"))
        << "a statement after the failed unit is committed";
    EXPECT_EQ(count(QStringLiteral("id = 5")), 0) << "nothing of the failed unit was kept";
}

// PostgreSQL answers COMMIT of a transaction whose statement failed with a silent ROLLBACK;
// the caller must learn that nothing was written.
TEST_F(ConnectionTest, CommitOfAUnitWithAFailedStatementReportsTheFailure) {
    {
        Transaction t(connection_);
        connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (5)"));
        EXPECT_THROW(connection_.execute(QStringLiteral("select * from kesto.nao_existe")),
                     DatabaseError);
        if (connection_.engine() == Engine::Postgres) {
            EXPECT_THROW(t.commit(), DatabaseError);
            EXPECT_EQ(count(QStringLiteral("id = 5")), 0);
        } else {
            t.commit();  // SQLite undoes only the failed statement
            EXPECT_EQ(count(QStringLiteral("id = 5")), 1);
        }
        EXPECT_FALSE(connection_.inTransaction());
    }
    connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (6)"));
    EXPECT_FALSE(connection_.inTransaction());
}

// Two workstations on one SQLite database: the second learns at the start of its unit of work
// that the database is busy, not half-way through it.
TEST_F(ConnectionTest, SecondWriterIsToldTheDatabaseIsBusyWhenItsUnitStarts) {
    Connection second{QStringLiteral("Segunda")};
    database_.connect(second);
    if (second.engine() == Engine::Sqlite) {
        sqlite3_busy_timeout(static_cast<sqlite3*>(second.nativeHandle().native), 0);
    }
    Transaction first(connection_);
    connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (1)"));
    if (second.engine() == Engine::Sqlite) {
        try {
            Transaction t(second);
            FAIL() << "a second write transaction started while the first holds the database";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("ocupado"))) << e.what();
        }
        EXPECT_FALSE(second.inTransaction());
    } else {
        // The server locks rows, not the database: the second unit starts and writes.
        Transaction t(second);
        second.execute(QStringLiteral("insert into kesto.teste_camada (id) values (2)"));
        t.commit();
    }
    first.commit();
    EXPECT_EQ(count(), second.engine() == Engine::Sqlite ? 1 : 2);
}

// What a benchmark counts as a box's commits: units and single statements that changed rows,
// not reads, not units undone, and a routine's write inside a SELECT like any other.
TEST_F(ConnectionTest, CommitsAreCountedForWhatChangedRowsOnly) {
    connection_.execute(QStringLiteral(
        "insert into kesto_ven.layout_exp (id_layout_exp, descricao) values (91, 'Caixa')"));
    const auto inserir = [&](int id) {
        connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (:id)"),
                            {{QStringLiteral("id"), id}});
    };
    const auto marcarUso = [&](int layout) {
        connection_.execute(
            QStringLiteral("select kesto_ven_pkg_layout_exp_setar_data_utilizacao(:id) from dual"),
            {{QStringLiteral("id"), layout}});
    };
    const struct {
        const char* nome;
        std::function<void()> trabalho;
        qint64 commits;
    } casos[] = {
        {"a read", [&] { count(); }, 0},
        {"a single insert", [&] { inserir(1); }, 1},
        {"a unit of two inserts",
         [&] {
             Transaction t(connection_);
             inserir(2);
             inserir(3);
             t.commit();
         },
         1},
        {"a unit undone",
         [&] {
             Transaction t(connection_);
             inserir(4);
             t.rollback();
         },
         0},
        {"a routine that stamps a row", [&] { marcarUso(91); }, 1},
        {"a routine that finds no row", [&] { marcarUso(424242); }, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ContagemCommits contagem(connection_);
        caso.trabalho();
        EXPECT_EQ(contagem.desdeMarca(), caso.commits);
    }
    EXPECT_EQ(count(), 3);
}

// Inside a unit of work the server's clock keeps running (PostgreSQL's LOCALTIMESTAMP would stay
// at the unit's start), for the dialect's "now" and for column defaults alike.
TEST_F(ConnectionTest, ServerNowIsTheStatementsClockInsideATransaction) {
    const Engine engine = connection_.engine();
    const QString now = QStringLiteral("select %1 from dual").arg(dialect::now(engine));
    Transaction t(connection_);
    const QDateTime before = connection_.execute(now).rows.front().value(0).toDateTime();
    ASSERT_TRUE(before.isValid());
    EXPECT_EQ(before.time().msec(), 0) << "whole seconds";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const QDateTime after = connection_.execute(now).rows.front().value(0).toDateTime();
    EXPECT_GT(after, before);
    connection_.execute(
        QStringLiteral("insert into kesto.clausula_in (chave, numero) values (77, 1)"));
    const QDateTime created =
        connection_
            .execute(QStringLiteral("select data_criacao from kesto.clausula_in_sessao "
                                    "where chave = 77"))
            .rows.front()
            .value(0)
            .toDateTime();
    EXPECT_GE(created, after);
    t.rollback();
}

// Numbers reach the server as what they are: whole numbers as integers, others as their exact
// decimal text, whatever the engine.
TEST_F(ConnectionTest, NumbersAreBoundExactlyAndWholeNumbersAsIntegers) {
    Query insert(QStringLiteral("insert into kesto.teste_camada (id, numero, texto) "
                                "values (:id, :numero, :texto)"),
                 connection_);
    insert.bind(QStringLiteral("id"), 1.0)
        .bind(QStringLiteral("numero"), 0.1)
        .bind(QStringLiteral("texto"), 0.1, ParamType::Text);
    insert.execSql();
    insert.bind(QStringLiteral("id"), 2.0)
        .bind(QStringLiteral("numero"), 2.675, ParamType::Float)
        .bind(QStringLiteral("texto"), 1234567.0, ParamType::Text);
    insert.execSql();

    Query q(QStringLiteral("select cast(numero as varchar(40)) n, texto, :um || '' um from "
                           "kesto.teste_camada where id = :id"),
            connection_);
    q.bind(QStringLiteral("id"), 1.0).bind(QStringLiteral("um"), 5.0);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(QStringLiteral("n")).asString(), QStringLiteral("0.1"));
    EXPECT_EQ(q.field(QStringLiteral("texto")).asString(), QStringLiteral("0.1"));
    EXPECT_EQ(q.field(QStringLiteral("um")).asString(), QStringLiteral("5"));
    q.bind(QStringLiteral("id"), 2.0);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(QStringLiteral("n")).asString(), QStringLiteral("2.675"));
    EXPECT_EQ(q.field(QStringLiteral("texto")).asString(), QStringLiteral("1234567"));
}

// A decimal key looked up by an id held as a floating number uses the key's index.
TEST_F(ConnectionTest, KeyLookupBoundFromAFloatingIdUsesTheIndex) {
    if (connection_.engine() != Engine::Postgres) GTEST_SKIP() << "plan text of PostgreSQL";
    connection_.executeScript(
        QStringLiteral("CREATE TABLE kesto.teste_chave (id NUMERIC PRIMARY KEY, nome VARCHAR(20)); "
                       "INSERT INTO kesto.teste_chave SELECT g, 'n' || g FROM "
                       "generate_series(1, 2000) g; ANALYZE kesto.teste_chave"));
    for (const auto& [value, type] : {std::pair{QVariant(1234.0), ParamType::Unknown},
                                      std::pair{QVariant(1234.0), ParamType::Float},
                                      std::pair{QVariant(1234.5), ParamType::Unknown}}) {
        Query plan(QStringLiteral("explain select nome from kesto.teste_chave where id = :id"),
                   connection_);
        plan.bind(QStringLiteral("id"), value, type);
        plan.open();
        QString text;
        for (plan.first(); !plan.eof(); plan.next())
            text += plan.field(0).asString() + u'\n';
        EXPECT_TRUE(text.contains(QStringLiteral("Index"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("double precision"))) << text.toStdString();
    }
    Query lookup(QStringLiteral("select nome from kesto.teste_chave where id = :id"), connection_);
    lookup.bind(QStringLiteral("id"), 1234.0);
    lookup.open();
    EXPECT_EQ(lookup.field(0).asString(), QStringLiteral("n1234"));
}

TEST_F(ConnectionTest, StatementsRunAgainArePreparedAndFollowTheirTable) {
    if (connection_.engine() != Engine::Postgres) GTEST_SKIP() << "prepared on PostgreSQL";
    connection_.executeScript(QStringLiteral(
        "INSERT INTO kesto.teste_camada (id, texto) VALUES (1, 'um'), (2, 'dois'), (3, 'tres')"));
    const auto preparados = [this] {
        Query q(QStringLiteral("select count(*) n from pg_prepared_statements"
                               " where statement like '%from kesto.teste_camada where id = $1'"),
                connection_);
        q.open();
        return q.field(QStringLiteral("n")).asInteger();
    };
    Query q(QStringLiteral("select * from kesto.teste_camada where id = :id"), connection_);
    const auto texto = [&q](const QVariant& id, ParamType tipo) {
        q.close();
        q.bind(QStringLiteral("id"), id, tipo);
        q.open();
        return q.field(QStringLiteral("texto")).asString();
    };
    EXPECT_EQ(texto(1, ParamType::Integer), QStringLiteral("um"));
    EXPECT_EQ(preparados(), 0);
    EXPECT_EQ(texto(2, ParamType::Integer), QStringLiteral("dois"));
    EXPECT_EQ(texto(3, ParamType::Integer), QStringLiteral("tres"));
    EXPECT_EQ(preparados(), 1);
    // A library adopting this session's handle prepares under names of its own.
    const EsteiraDbHandle handle = connection_.nativeHandle();
    Connection biblioteca{QStringLiteral("Data_Base")};
    biblioteca.adopt(&handle);
    Query outra(QStringLiteral("select * from kesto.teste_camada where id = :id"), biblioteca);
    for (int id : {1, 2, 3}) {
        outra.close();
        outra.bind(QStringLiteral("id"), id, ParamType::Integer);
        outra.open();
        EXPECT_EQ(outra.field(QStringLiteral("id")).asInteger(), id);
    }
    EXPECT_EQ(preparados(), 2);
    // Bound with another type it runs as it stands.
    EXPECT_EQ(texto(2, ParamType::Unknown), QStringLiteral("dois"));
    // A host that drops the session's prepared statements: the next run prepares it again.
    connection_.executeScript(QStringLiteral("DEALLOCATE ALL"));
    EXPECT_EQ(texto(1, ParamType::Integer), QStringLiteral("um"));
    EXPECT_EQ(texto(2, ParamType::Integer), QStringLiteral("dois"));
    EXPECT_EQ(preparados(), 1);

    // A column added to the table is in the next result, outside a unit at once and inside one
    // from the statement's next run.
    connection_.executeScript(
        QStringLiteral("ALTER TABLE kesto.teste_camada ADD COLUMN extra INTEGER DEFAULT 7"));
    EXPECT_EQ(texto(1, ParamType::Integer), QStringLiteral("um"));
    EXPECT_EQ(q.field(QStringLiteral("extra")).asInteger(), 7);
    EXPECT_EQ(texto(3, ParamType::Integer), QStringLiteral("tres"));
    connection_.executeScript(QStringLiteral("ALTER TABLE kesto.teste_camada DROP COLUMN extra"));
    {
        Transaction unidade(connection_);
        EXPECT_THROW(texto(1, ParamType::Integer), DatabaseError);
    }
    EXPECT_EQ(texto(2, ParamType::Integer), QStringLiteral("dois"));
}

TEST_F(ConnectionTest, StatementsOfOtherThreadsWaitForATransaction) {
    QSemaphore inside, checked;
    std::atomic<qint64> seenByOther{-1};
    std::thread other([&] {
        inside.acquire();
        seenByOther = count(QStringLiteral("id = 42"));
        checked.release();
    });
    {
        Transaction t(connection_);
        connection_.execute(QStringLiteral("insert into kesto.teste_camada (id) values (42)"));
        inside.release();
        // The other thread's statement must not run inside this unit of work.
        EXPECT_FALSE(checked.tryAcquire(1, 300));
        t.rollback();
    }
    other.join();
    EXPECT_EQ(seenByOther, 0);
}

TEST_F(ConnectionTest, ThreeThreadsShareTheSessionWithoutInterleaving) {
    constexpr int kRows = 60;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            try {
                Query insert(QStringLiteral("insert into kesto.teste_camada (id, texto) "
                                            "values (:id, :texto)"),
                             connection_);
                Query read(
                    QStringLiteral("select count(*) n from kesto.teste_camada where texto = :t"),
                    connection_);
                for (int i = 0; i < kRows; ++i) {
                    insert.bind(QStringLiteral("id"), t * 1000 + i)
                        .bind(QStringLiteral("texto"), QStringLiteral("t%1").arg(t));
                    insert.execSql();
                    read.bind(QStringLiteral("t"), QStringLiteral("t%1").arg(t));
                    read.open();
                    if (read.field(0).asInteger() != i + 1) ++failures;
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(count(), 3 * kRows);
}

TEST_F(ConnectionTest, SequencesGiveUniqueValuesAcrossThreadsAndSessions) {
    Connection second{QStringLiteral("Segunda")};
    database_.connect(second);
    QList<qint64> values[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            Connection& c = t % 2 ? second : connection_;
            Query q(QStringLiteral("select %1 v from dual")
                        .arg(dialect::nextValue(c.engine(),
                                                QStringLiteral(" KESTO_PCP.SQ_NUMERO_CAIXA "))),
                    c);
            for (int i = 0; i < 50; ++i) {
                q.open();
                values[t].append(q.field(0).asInteger());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    QSet<qint64> all;
    for (const auto& list : values) {
        for (qint64 v : list)
            all.insert(v);
    }
    EXPECT_EQ(all.size(), 200);
}

TEST_F(ConnectionTest, AdoptedHandleIsNeverClosedAndParametersWaitForItsRelease) {
    auto host = database_.openHostHandle();
    host->query(QStringLiteral("insert into kesto.teste_camada (id) values (7)"));
    const EsteiraDbHandle handle = host->handle();
    {
        Connection library{QStringLiteral("Data_Base")};
        library.adopt(&handle);
        EXPECT_TRUE(library.isAdopted());
        EXPECT_EQ(library.nativeHandle().native, handle.native);
        EXPECT_THROW(library.setParams(QStringLiteral("LANGUAGE=3")), DatabaseError);
        Query q(QStringLiteral("select count(*) from kesto.teste_camada where id = 7"), library);
        q.open();
        EXPECT_EQ(q.field(0).asInteger(), 1);
        library.execute(QStringLiteral("insert into kesto.teste_camada (id) values (8)"));
        library.close();
        EXPECT_FALSE(library.isConnected());
        library.setParams(QStringLiteral("LANGUAGE=3"));
        EXPECT_EQ(library.param(QStringLiteral("language")), QStringLiteral("3"));
        library.adopt(&handle);
    }  // destroyed while holding the handle
    EXPECT_EQ(host->query(QStringLiteral("select count(*) from kesto.teste_camada where id = 8")),
              QStringLiteral("1"));

    Connection none;
    const EsteiraDbHandle empty{ESTEIRA_ENGINE_SQLITE, nullptr};
    none.adopt(&empty);
    none.adopt(nullptr);
    EXPECT_FALSE(none.isConnected());
}

TEST_F(ConnectionTest, OwnLoginSetsTheCompanyAndRefusesAnUnknownServer) {
    Connection own;
    own.setParams(database_.params().replace(QStringLiteral("DEFAULT COMPANY=1"),
                                             QStringLiteral("DEFAULT COMPANY=7")));
    own.open();
    Query q(QStringLiteral("select kesto_pkg_kesto_get_empresa() e from dual"), own);
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 7);

    own.close();
    own.setParams(database_.params().replace(QStringLiteral("DEFAULT COMPANY=1"),
                                             QStringLiteral("DEFAULT COMPANY=abc")));
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1) << "a company that is no number falls back to 1";

    own.close();
    own.setParams(QStringLiteral("SERVER NAME=oracle-tns-name\nPASSWORD=segredo"));
    try {
        own.open();
        FAIL() << "logged in to an unknown server";
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("segredo")));
    }
    own.setParams(QStringLiteral("SERVER NAME=sqlite:/nao/existe"));
    EXPECT_THROW(own.open(), DatabaseError);
}
