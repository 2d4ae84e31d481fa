#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/transaction.h"
#include "installer.h"
#include "servidor_privado.h"
#include "test_database.h"

using namespace esteira;
using namespace esteira::db;
using namespace std::chrono_literals;

namespace {

// Lines the connection logs, kept for the checks on how often an outage is reported.
QMutex logMutex;  // guards logLines
QStringList logLines;

void keepLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    QMutexLocker lock(&logMutex);
    logLines.append(text);
}

qsizetype logged(const QString& part) {
    QMutexLocker lock(&logMutex);
    return std::count_if(logLines.begin(), logLines.end(),
                         [&](const QString& line) { return line.contains(part); });
}

// Waits for a condition another process brings about (no time is asserted).
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

DatabaseError::Kind kindOf(const std::function<void()>& statement, QString* message = nullptr) {
    try {
        statement();
    } catch (const DatabaseError& e) {
        if (message) *message = e.message();
        return e.kind();
    }
    ADD_FAILURE() << "the statement succeeded";
    return DatabaseError::Kind::Other;
}

class ConnectionLossTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousHandler_ = qInstallMessageHandler(keepLog);
        {
            QMutexLocker lock(&logMutex);
            logLines.clear();
        }
        admin_ = database_.openHostHandle();
        admin_->query(QStringLiteral("CREATE TABLE kesto.teste_queda (id INTEGER)"));
        if (postgres())
            admin_->query(QStringLiteral("GRANT ALL ON kesto.teste_queda TO kesto_user"));
        // The station's own login: its role and company are set again on every new session.
        connection_.setRole(QStringLiteral("KESTO_USER"));
        connection_.setParams(database_.params().replace(QStringLiteral("DEFAULT COMPANY=1"),
                                                         QStringLiteral("DEFAULT COMPANY=7")));
        connection_.open();
    }
    void TearDown() override { qInstallMessageHandler(previousHandler_); }

    bool postgres() const { return test::testEngine() == Engine::Postgres; }

    QString backendPid() {
        return connection_.execute(QStringLiteral("SELECT pg_backend_pid() FROM dual"))
            .rows.front()
            .value(0)
            .toString();
    }

    // Ends the backend as an administrator would and waits until it is gone.
    void terminate(const QString& pid) {
        admin_->query(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        ASSERT_TRUE(eventually([&] {
            return admin_->query(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                                "pid = %1")
                                     .arg(pid)) == u"0";
        }));
    }

    QString rows() {
        return admin_->query(QStringLiteral("SELECT count(*) FROM kesto.teste_queda"));
    }

    void insert(int id) {
        connection_.execute(QStringLiteral("INSERT INTO kesto.teste_queda (id) VALUES (:id)"),
                            {{QStringLiteral("id"), id}});
    }

    QtMessageHandler previousHandler_ = nullptr;
    test::TestDatabase database_;
    Connection connection_{QStringLiteral("Teste")};
    std::unique_ptr<test::TestDatabase::HostHandle> admin_;
};

// The session ended while idle: nothing was in flight, so the next statement runs on a new
// session set up like the first (role, company), and the outage is logged once each way.
TEST_F(ConnectionLossTest, SessionEndedBetweenStatementsIsReopenedForTheNextOne) {
    if (!postgres()) GTEST_SKIP() << "server sessions";
    const QString pid = backendPid();
    terminate(pid);
    const ResultSet session = connection_.execute(QStringLiteral(
        "SELECT kesto_pkg_kesto_get_empresa() e, current_user u, pg_backend_pid() p FROM dual"));
    EXPECT_EQ(session.rows.front().value(0).toInt(), 7);
    EXPECT_EQ(session.rows.front().value(1).toString(), QStringLiteral("kesto_user"));
    EXPECT_NE(session.rows.front().value(2).toString(), pid);
    insert(1);
    EXPECT_EQ(rows(), QStringLiteral("1"));
    EXPECT_FALSE(connection_.conexaoPerdida());
    EXPECT_EQ(logged(QStringLiteral("conexão perdida")), 1);
    EXPECT_EQ(logged(QStringLiteral("restabelecida após")), 1);
}

// A statement cut off by the end of its session has an unknown outcome: it fails with the
// outage kind and is not sent again; the statement after it gets a new session.
TEST_F(ConnectionLossTest, StatementCutOffFailsAndIsNotRunAgain) {
    if (!postgres()) GTEST_SKIP() << "server sessions";
    const QString pid = backendPid();
    std::atomic<DatabaseError::Kind> kind{DatabaseError::Kind::Other};
    std::thread slow([&] {
        kind = kindOf([&] {
            connection_.execute(
                QStringLiteral("INSERT INTO kesto.teste_queda (id) SELECT 1 FROM pg_sleep(30)"));
        });
    });
    ASSERT_TRUE(eventually([&] {
        return admin_->query(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 "
                                            "AND query LIKE '%pg_sleep%'")
                                 .arg(pid)) == u"1";
    }));
    terminate(pid);
    slow.join();
    EXPECT_EQ(kind, DatabaseError::Kind::ConnectionLost);
    EXPECT_EQ(rows(), QStringLiteral("0"));
    insert(2);
    EXPECT_EQ(rows(), QStringLiteral("1"));
    EXPECT_EQ(logged(QStringLiteral("conexão perdida")), 1);
}

// A unit of work whose session dies fails to its end: no new session is opened under it,
// COMMIT is refused, and nothing of it is kept.
TEST_F(ConnectionLossTest, TransactionWhoseSessionDiesKeepsNothing) {
    if (!postgres()) GTEST_SKIP() << "server sessions";
    const QString pid = backendPid();
    {
        Transaction t(connection_);
        insert(1);
        terminate(pid);
        EXPECT_EQ(kindOf([&] { insert(2); }), DatabaseError::Kind::ConnectionLost);
        EXPECT_FALSE(connection_.isConnected()) << "no new session under the unit";
        EXPECT_FALSE(connection_.tentarReconectar());
        EXPECT_EQ(kindOf([&] { t.commit(); }), DatabaseError::Kind::ConnectionLost);
    }
    EXPECT_EQ(rows(), QStringLiteral("0"));
    insert(3);
    EXPECT_EQ(rows(), QStringLiteral("1"));
}

// The host's connection is the host's: its loss is reported as the host's and never mended here;
// a thread waiting for the database goes on once the host hands over a new handle, and the old
// handle is left for the host to close.
TEST_F(ConnectionLossTest, AdoptedHandleLostWaitsForTheHostsNewHandle) {
    if (!postgres()) GTEST_SKIP() << "server sessions";
    auto host = database_.openHostHandle();
    const EsteiraDbHandle handle = host->handle();
    Connection library{QStringLiteral("Data_Base")};
    library.adopt(&handle);
    const QString pid = library.execute(QStringLiteral("SELECT pg_backend_pid() FROM dual"))
                            .rows.front()
                            .value(0)
                            .toString();
    terminate(pid);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString message;
        EXPECT_EQ(kindOf([&] { library.execute(QStringLiteral("SELECT 1 FROM dual")); }, &message),
                  DatabaseError::Kind::ConnectionLost);
        EXPECT_TRUE(message.contains(QStringLiteral("sistema hospedeiro")))
            << message.toStdString();
    }
    EXPECT_FALSE(library.aguardarConexao(std::stop_token{}, 300ms)) << "nothing mended it";
    EXPECT_EQ(library.nativeHandle().native, handle.native);

    std::atomic<bool> done{false}, back{false};
    std::jthread waiter([&](std::stop_token stop) {
        back = library.aguardarConexao(stop, 600s);
        done = true;
    });
    auto newHost = database_.openHostHandle();
    const EsteiraDbHandle newHandle = newHost->handle();
    library.adopt(&newHandle);
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    EXPECT_TRUE(back);
    EXPECT_TRUE(library.isAdopted());
    EXPECT_EQ(library.nativeHandle().native, newHandle.native);
    EXPECT_NE(library.execute(QStringLiteral("SELECT pg_backend_pid() FROM dual"))
                  .rows.front()
                  .value(0)
                  .toString(),
              pid);
    EXPECT_EQ(logged(QStringLiteral("conexão perdida")), 1);
    EXPECT_EQ(logged(QStringLiteral("Data_Base restabelecida após")), 1);
}

TEST_F(ConnectionLossTest, ServerRestartedWhileAThreadWaitsForIt) {
    if (!postgres()) GTEST_SKIP() << "server restart";
    test::PrivateServer server;
    schema::initDatabase(server.locator(), {});
    Connection station{QStringLiteral("Estacao")};
    // The server trusts local logins; the passwords are there to be kept out of the log.
    station.setParams(QStringLiteral("SERVER NAME=%1&password=segredo1\nPASSWORD=segredo2\n"
                                     "DEFAULT COMPANY=3")
                          .arg(server.locator()));
    station.open();
    server.stop();

    QSemaphore failed;
    std::atomic<DatabaseError::Kind> kind{DatabaseError::Kind::Other};
    std::atomic<bool> back{false};
    std::atomic<int> company{0};
    std::jthread reader([&](std::stop_token stop) {
        kind = kindOf([&] { station.execute(QStringLiteral("SELECT 1 FROM dual")); });
        failed.release();
        back = station.aguardarConexao(stop, 600s);
        if (back) {
            company =
                station.execute(QStringLiteral("SELECT kesto_pkg_kesto_get_empresa() FROM dual"))
                    .rows.front()
                    .value(0)
                    .toInt();
        }
    });
    failed.acquire();
    EXPECT_TRUE(station.conexaoPerdida());
    EXPECT_EQ(kindOf([&] { station.execute(QStringLiteral("SELECT 1 FROM dual")); }),
              DatabaseError::Kind::ConnectionLost)
        << "statements fail as an outage while the server is down";
    server.start();
    reader.join();
    EXPECT_EQ(kind, DatabaseError::Kind::ConnectionLost);
    EXPECT_TRUE(back);
    EXPECT_EQ(company, 3) << "the after-connect step ran again";
    EXPECT_FALSE(station.conexaoPerdida());
    EXPECT_EQ(logged(QStringLiteral("conexão perdida com o banco de dados Estacao")), 1);
    EXPECT_EQ(logged(QStringLiteral("Estacao restabelecida após")), 1);
    EXPECT_EQ(logged(QStringLiteral("segredo")), 0);
}

// Another workstation holding the embedded file's write lock past the busy timeout is an outage
// that ends when the lock is given back.
TEST_F(ConnectionLossTest, FileLockedPastTheBusyTimeoutIsAnOutageUntilReleased) {
    if (postgres()) GTEST_SKIP() << "embedded file lock";
    insert(1);
    sqlite3_busy_timeout(static_cast<sqlite3*>(connection_.nativeHandle().native), 50);
    admin_->query(QStringLiteral("BEGIN IMMEDIATE"));
    admin_->query(QStringLiteral("INSERT INTO kesto.teste_queda (id) VALUES (9)"));
    QString message;
    EXPECT_EQ(kindOf([&] { insert(2); }, &message), DatabaseError::Kind::ConnectionLost);
    EXPECT_TRUE(message.contains(QStringLiteral("ocupado"))) << message.toStdString();
    EXPECT_EQ(kindOf([&] { Transaction t(connection_); }), DatabaseError::Kind::ConnectionLost);
    EXPECT_FALSE(connection_.tentarReconectar());
    EXPECT_TRUE(connection_.conexaoPerdida());

    std::atomic<bool> back{false};
    std::jthread waiter(
        [&](std::stop_token stop) { back = connection_.aguardarConexao(stop, 600s); });
    admin_->query(QStringLiteral("COMMIT"));
    waiter.join();
    EXPECT_TRUE(back);
    insert(3);
    EXPECT_EQ(rows(), QStringLiteral("3"));
    EXPECT_EQ(logged(QStringLiteral("conexão perdida")), 1);
    EXPECT_EQ(logged(QStringLiteral("restabelecida após")), 1);
}

// A statement that reads and then writes (a SELECT drawing a sequence number) while another
// session holds the file's write lock: the engine refuses it at once rather than let it wait
// holding its read lock; nothing of it was written, so it runs again until the lock is given back
// (within the busy timeout) instead of failing the box.
TEST_F(ConnectionLossTest, ASelectThatWritesWaitsForAnotherSessionsWriteLock) {
    if (postgres()) GTEST_SKIP() << "embedded file lock";
    const auto sequencia = [&] {
        return connection_
            .execute(QStringLiteral("SELECT nextval('kesto_pcp.sq_numero_caixa') FROM dual"))
            .rows.front()
            .value(0)
            .toLongLong();
    };
    const qint64 antes = sequencia();
    admin_->query(QStringLiteral("BEGIN IMMEDIATE"));
    admin_->query(QStringLiteral(
        "UPDATE kesto_pcp.esteira_sequence SET value = value + 10 WHERE name = 'sq_numero_caixa'"));
    std::atomic<qint64> valor{0};
    QString falha;
    std::thread outra([&] {
        try {
            valor = sequencia();
        } catch (const DatabaseError& e) {
            falha = e.message();
        }
    });
    std::this_thread::sleep_for(300ms);  // the other session keeps its lock a while
    EXPECT_EQ(valor, 0) << "drawn while the other session held the write lock";
    admin_->query(QStringLiteral("COMMIT"));
    outra.join();
    EXPECT_TRUE(falha.isEmpty()) << falha.toStdString();
    EXPECT_EQ(valor, antes + 11);
    EXPECT_EQ(logged(QStringLiteral("conexão perdida")), 0);
}

// A file that cannot be written is named, and what it holds stays as it was.
TEST_F(ConnectionLossTest, UnwritableFileIsNamedAndKeepsWhatWasRecorded) {
    if (postgres()) GTEST_SKIP() << "embedded files";
    const QString folder = database_.locator().mid(7);
    const QString file = QDir(folder).filePath(QStringLiteral("kesto.db"));
    struct Case {
        const char* name;
        const char* message;
        QString named;               // the file, or the folder of the files on a full disk
        std::function<bool()> make;  // false: this machine cannot produce the case
        std::function<void()> undo;
    };
    const auto shell = [](const QString& command) {
        return QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}) == 0;
    };
    const Case cases[] = {
        {"disco cheio", "Disco cheio", folder,
         [&] {
             const QString pages = connection_.execute(QStringLiteral("PRAGMA kesto.page_count"))
                                       .rows.front()
                                       .value(0)
                                       .toString();
             connection_.executeScript(
                 QStringLiteral("PRAGMA kesto.max_page_count = %1").arg(pages));
             return true;
         },
         [&] {
             connection_.executeScript(QStringLiteral("PRAGMA kesto.max_page_count = 1073741823"));
         }},
        {"somente leitura", "somente leitura", file,
         [&] {
             connection_.close();
             QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             // Permissions do not stop root; an immutable file does.
             if (::geteuid() == 0 && !shell(QStringLiteral("chattr +i '%1'").arg(file)))
                 return false;
             connection_.open();
             return true;
         },
         [&] {
             if (::geteuid() == 0) shell(QStringLiteral("chattr -i '%1'").arg(file));
             QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
             connection_.close();
             connection_.open();
         }},
    };
    insert(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make()) {
            std::fprintf(stderr, "case not reproducible on this machine: %s\n", c.name);
            c.undo();
            continue;
        }
        QString message;
        const DatabaseError::Kind kind = kindOf(
            [&] {
                connection_.execute(QStringLiteral(
                    "INSERT INTO kesto.teste_queda (id) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                    "SELECT i + 1 FROM n WHERE i < 100000) SELECT 2 FROM n"));
            },
            &message);
        c.undo();
        EXPECT_EQ(kind, DatabaseError::Kind::Storage);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(c.named))) << message.toStdString();
        EXPECT_EQ(rows(), QStringLiteral("1"));
        EXPECT_EQ(admin_->query(QStringLiteral("PRAGMA kesto.integrity_check")),
                  QStringLiteral("ok"));
    }
}

}  // namespace
