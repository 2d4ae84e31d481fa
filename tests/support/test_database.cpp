/*
 * Gives each test a throwaway database on SQLite or PostgreSQL, chosen by environment variable.
 * The constructor makes a temporary folder or a uniquely named server database, builds the locator
 * for it and has the schema installed there. Connection parameters and host handles are then
 * derived from that locator. A non-empty pgName_ marks a PostgreSQL instance from then on, so
 * later calls, the destructor included, do not read the engine variable again.
 */
#include "test_database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QUrlQuery>
#include <stdexcept>

#include "db/sqlite_server.h"
#include "installer.h"

namespace esteira::test {

namespace {

QString pgServer() {
    const QString server = qEnvironmentVariable("ESTEIRA_TEST_PG");
    if (server.isEmpty()) {
        throw std::runtime_error(
            "ESTEIRA_TEST_PG is not set: run the tests through scripts/test, which starts the "
            "PostgreSQL server");
    }
    return server;
}

// The server URI with another database name.
QString withDatabase(const QString& uri, const QString& name) {
    const qsizetype query = uri.indexOf(u'?');
    const QString base = query < 0 ? uri : uri.left(query);
    const qsizetype slash = base.indexOf(u'/', base.indexOf(QStringLiteral("://")) + 3);
    return base.left(slash < 0 ? base.size() : slash) + u'/' + name +
           (query < 0 ? QString() : uri.mid(query));
}

// Runs one command on a short-lived connection to the server's own database. Only PGRES_COMMAND_OK
// counts as success, so a statement that returns rows would throw.
void pgAdmin(const QString& sql) {
    PGconn* conn = PQconnectdb(pgServer().toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("test server unreachable: " + message);
    }
    PGresult* res = PQexec(conn, sql.toUtf8().constData());
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    // Copied into a string because the text belongs to the connection and is gone after PQfinish.
    const std::string message = PQerrorMessage(conn);
    PQclear(res);
    PQfinish(conn);
    if (!ok) throw std::runtime_error(message);
}

class SqliteHost final : public TestDatabase::HostHandle {
public:
    explicit SqliteHost(const QString& folder) {
        // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
        if (sqlite3_open_v2(db::sqlite::mainFile(folder).toUtf8().constData(), &db_,
                            SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open test database");
        }
        // Waits up to 10 seconds for a lock held by another connection before reporting busy.
        sqlite3_busy_timeout(db_, 10000);
        const QString error = db::sqlite::attachSchemas(db_, folder, false);
        if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    }
    ~SqliteHost() override { sqlite3_close_v2(db_); }
    EsteiraDbHandle handle() const override { return {ESTEIRA_ENGINE_SQLITE, db_}; }
    QString query(const QString& sql) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        QString out;
        // A single step runs a statement without rows to its end, but stops a SELECT at its first
        // row.
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

class PostgresHost final : public TestDatabase::HostHandle {
public:
    explicit PostgresHost(const QString& uri) : conn_(PQconnectdb(uri.toUtf8().constData())) {
        if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
    }
    ~PostgresHost() override { PQfinish(conn_); }
    EsteiraDbHandle handle() const override { return {ESTEIRA_ENGINE_POSTGRES, conn_}; }
    QString query(const QString& sql) override {
        PGresult* res = PQexec(conn_, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const std::string message = PQerrorMessage(conn_);
            PQclear(res);
            throw std::runtime_error(message);
        }
        QString out;
        // No row, a NULL and a command without a result all come back as the empty string, as in
        // SqliteHost.
        if (status == PGRES_TUPLES_OK && PQntuples(res) > 0 && !PQgetisnull(res, 0, 0)) {
            out = QString::fromUtf8(PQgetvalue(res, 0, 0));
        }
        PQclear(res);
        return out;
    }

private:
    PGconn* conn_;
};

}  // namespace

db::Engine testEngine() {
    // The match is exact: unset, "Postgres" or any other value selects SQLite.
    return qEnvironmentVariable("ESTEIRA_TEST_ENGINE") == u"postgres" ? db::Engine::Postgres
                                                                      : db::Engine::Sqlite;
}

const char* testEngineName() {
    return testEngine() == db::Engine::Postgres ? "postgres" : "sqlite";
}

TestDatabase::TestDatabase(bool demo) {
    schema::InitOptions options;
    options.demo = demo;
    if (testEngine() == db::Engine::Postgres) {
        // The process id separates test programs running at once, and the counter separates
        // databases within one: process 4242 creates esteira_t4242_0, then esteira_t4242_1. These
        // names need no quoting in SQL.
        static QAtomicInt counter;
        pgName_ = QStringLiteral("esteira_t%1_%2")
                      .arg(QCoreApplication::applicationPid())
                      .arg(counter.fetchAndAddRelaxed(1));
        pgAdmin(QStringLiteral("CREATE DATABASE %1").arg(pgName_));
        locator_ = withDatabase(pgServer(), pgName_);
    } else {
        folder_ = std::make_unique<QTemporaryDir>();
        if (!folder_->isValid()) throw std::runtime_error("no temporary folder");
        locator_ = QStringLiteral("sqlite:") + folder_->path() + QStringLiteral("/db");
    }
    schema::initDatabase(locator_, options);
}

TestDatabase::~TestDatabase() {
    if (!pgName_.isEmpty()) {
        try {
            // FORCE ends sessions still connected, which would otherwise block the drop. Errors
            // are swallowed because an exception leaving a destructor terminates the program. For
            // SQLite, folder_ removes its directory itself.
            pgAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgName_));
        } catch (...) {
        }
    }
}

QString TestDatabase::params() const {
    // The PostgreSQL locator carries its own user; the embedded session is user ESTEIRA.
    const QString user = pgName_.isEmpty() ? QStringLiteral("\nUSER NAME=ESTEIRA") : QString();
    // Both values go in through one arg call, so a percent escape in the locator, such as %20, is
    // not taken for a placeholder.
    return QStringLiteral("SERVER NAME=%1%2\nDEFAULT COMPANY=1").arg(locator_, user);
}

void TestDatabase::connect(db::Connection& connection) const {
    connection.close();
    connection.setParams(params());
    connection.open();
}

std::unique_ptr<TestDatabase::HostHandle> TestDatabase::openHostHandle() const {
    if (!pgName_.isEmpty()) return std::make_unique<PostgresHost>(locator_);
    // Drops the 7 characters of "sqlite:", leaving the plain folder path.
    return std::make_unique<SqliteHost>(locator_.mid(7));
}

}  // namespace esteira::test
