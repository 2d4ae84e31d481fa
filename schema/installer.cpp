/*
 * Builds a new plant database from SQL scripts embedded as Qt resources, on SQLite or PostgreSQL.
 * The locator selects the engine, and each engine's init function checks its input, refuses an
 * existing database unless overwriting is allowed, and wraps its native connection in a Target.
 * The shared loaders then run the engine's scripts, the common ones and, if asked, the demo ones
 * through that interface, inside a transaction opened and committed by the init path. Failures
 * travel as DatabaseError exceptions, and the catch blocks roll back, clean up and rethrow. A
 * separate query tells whether a connection already holds the schema.
 */
#include "installer.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <memory>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/locator.h"
#include "db/sqlite_server.h"

namespace esteira::schema {

namespace {

using db::DatabaseError;

// The ":/" prefix addresses Qt's compiled-in resources, so the scripts are read from the program
// itself and not from disk.
const QString kResources = QStringLiteral(":/esteira/schema/");
// Workstation name the demo's peripheral rows carry until the installer gives them this host's.
const QString kDemoWorkstation = QStringLiteral("ESTACAO-DEMO");

// Throws instead of returning empty text, because an empty script would run without error and
// leave its objects out of the schema. The bytes are decoded as UTF-8 whatever the system locale.
QString readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DatabaseError(QStringLiteral("Script do esquema não encontrado: %1").arg(path));
    }
    return QString::fromUtf8(file.readAll());
}

// The scripts of one folder of the resources, in file-name order.
QStringList scripts(const QString& folder) {
    QStringList paths;
    const QDir dir(kResources + folder);
    // Sorting by name fixes the execution order, so a script that depends on another has to sort
    // after it.
    for (const QString& name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        paths << dir.filePath(name);
    }
    // A missing or empty folder also ends up here, since entryList reports both as an empty list.
    // Without this check an installation could finish having created nothing from that folder.
    if (paths.isEmpty()) {
        throw DatabaseError(QStringLiteral("Nenhum script do esquema em %1").arg(folder));
    }
    return paths;
}

// The quotes are part of the result, so a script writes its date placeholders bare; quoting them
// there would double the quotes. Milliseconds are dropped by the format.
QString sqlDateTime(const QDateTime& value) {
    return u'\'' + value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\'';
}

// The demo scripts write days relative to today: {{DIA}}, {{DIA-1}}, {{DIA+30}}, optionally with
// a time ({{DIA 05:00}}), and {{AGORA}} for the current time. Each becomes a date-time literal.
QString expandDates(const QString& sql, const QDateTime& now) {
    // Group 1 is the signed day offset, groups 2 and 3 the hour and minute. All are optional, and
    // the pattern is static so that it is compiled once.
    static const QRegularExpression day(
        QStringLiteral(R"(\{\{DIA(?:([+-]\d+))?(?: (\d{2}):(\d{2}))?\}\})"));
    QString out;
    qsizetype from = 0;
    auto it = day.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(sql).mid(from, m.capturedStart() - from);
        // A group that did not match is an empty string, and toInt turns that into 0: no offset
        // means today and no time means midnight. With today at 10 March, {{DIA-1}} gives 9 March
        // 00:00:00 and {{DIA+30 05:00}} gives 9 April 05:00:00.
        const QDate date = now.date().addDays(m.captured(1).toInt());
        const QTime time(m.captured(2).toInt(), m.captured(3).toInt());
        out += sqlDateTime(QDateTime(date, time));
        // The next copy starts just after this placeholder, so the text between two matches is
        // carried over unchanged.
        from = m.capturedEnd();
    }
    // Copies what follows the last match, or the whole script when it has no day placeholder.
    out += QStringView(sql).mid(from);
    out.replace(QStringLiteral("{{AGORA}}"), sqlDateTime(now.addMSecs(-now.time().msec())));
    return out;
}

// Where the scripts run: one engine's native connection.
class Target {
public:
    // Implementations borrow their connection and never close it; the function that opened it has
    // to keep it open for as long as the target is used.
    virtual ~Target() = default;
    virtual db::Engine engine() const = 0;
    // Runs a script of several statements.
    virtual void script(const QString& name, const QString& sql) = 0;
    // Runs one statement whose parameters are written ?1, ?2 ... and bound as text.
    virtual void exec(const QString& sql, const QStringList& params = {}) = 0;
    // First column of the first row, empty when there is none.
    virtual QString scalar(const QString& sql) = 0;
};

// Both ways of running a single statement go through the nested Statement, whose destructor
// finalizes it even when an exception leaves the method.
class SqliteTarget final : public Target {
public:
    explicit SqliteTarget(sqlite3* db) : db_(db) {}
    db::Engine engine() const override { return db::Engine::Sqlite; }

    void script(const QString& name, const QString& sql) override {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            // sqlite3_exec may leave error null, in which case the connection's own message is
            // used. The text is copied into a QString before sqlite3_free releases it.
            const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
            sqlite3_free(error);
            throw DatabaseError(QStringLiteral("%1: %2").arg(name, message));
        }
    }

    void exec(const QString& sql, const QStringList& params) override {
        Statement stmt(db_, sql);
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray value = params[i].toUtf8();
            // SQLite numbers parameters from 1, so params[0] goes to ?1. SQLITE_TRANSIENT makes
            // SQLite copy the bytes, which is needed because value is destroyed at the end of each
            // pass, before the statement is stepped.
            sqlite3_bind_text(stmt.get(), i + 1, value.constData(), int(value.size()),
                              SQLITE_TRANSIENT);
        }
        int rc;
        // Rows are discarded, but stepping goes on until SQLite reports something other than a
        // row, so the statement runs to its end. Only SQLITE_DONE counts as success.
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)), sql);
    }

    QString scalar(const QString& sql) override {
        Statement stmt(db_, sql);
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_ROW) {
            // A NULL column makes sqlite3_column_text return a null pointer, which fromUtf8 turns
            // into an empty string, so the caller can't tell it from a result without rows.
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
        }
        if (rc != SQLITE_DONE) throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)), sql);
        return {};
    }

private:
    // Owns one prepared statement. Copying is deleted because two owners would finalize the same
    // handle twice.
    class Statement {
    public:
        Statement(sqlite3* db, const QString& sql) {
            // Only the first statement of the text is compiled, since the tail pointer is not
            // requested; several statements belong in script(). When preparation fails SQLite sets
            // the handle to null, so throwing from the constructor leaks nothing even though the
            // destructor won't run.
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt_, nullptr) !=
                SQLITE_OK) {
                throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
            }
        }
        ~Statement() { sqlite3_finalize(stmt_); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        sqlite3_stmt* get() const { return stmt_; }

    private:
        sqlite3_stmt* stmt_ = nullptr;
    };

    sqlite3* db_;
};

// Each PGresult has one owner at a time: check() frees it on failure, and on success it is freed
// by check(), run() or scalar(), depending on the clear flags.
class PostgresTarget final : public Target {
public:
    explicit PostgresTarget(PGconn* conn) : conn_(conn) {}
    db::Engine engine() const override { return db::Engine::Postgres; }

    void script(const QString& name, const QString& sql) override {
        // PQexec accepts several statements in one string, which PQexecParams does not, so whole
        // scripts go this way. It stops at the first statement that fails, and check() reports
        // that error under the script's name.
        check(PQexec(conn_, sql.toUtf8().constData()), name);
    }

    void exec(const QString& sql, const QStringList& params) override { run(sql, params); }

    QString scalar(const QString& sql) override {
        // Asks run() to keep the result, which makes this method responsible for the PQclear
        // below. The value has to be copied into the QString first, because PQgetvalue points into
        // the result.
        PGresult* res = run(sql, {}, false);
        const QString value =
            PQntuples(res) > 0 ? QString::fromUtf8(PQgetvalue(res, 0, 0)) : QString();
        PQclear(res);
        return value;
    }

private:
    // Returns the result only when clear is false, and then the caller must free it; otherwise it
    // is freed here and the return value is null.
    PGresult* run(const QString& sql, const QStringList& params, bool clear = true) {
        QString text = sql;
        // Callers write the same ?1 style for both engines, while PostgreSQL expects $1; for
        // example "SET estacao = ?1 WHERE estacao = ?2" becomes "SET estacao = $1 WHERE estacao =
        // $2". The replacement works on the raw text, so a question mark followed by a digit
        // inside a string literal would be changed too.
        text.replace(QRegularExpression(QStringLiteral(R"(\?(\d+))")), QStringLiteral("$\\1"));
        std::vector<QByteArray> values;
        std::vector<const char*> pointers;
        for (const QString& p : params)
            values.push_back(p.toUtf8());
        // The pointers refer to bytes owned by values, so values must stay alive and unchanged
        // until PQexecParams returns.
        for (const QByteArray& v : values)
            pointers.push_back(v.constData());
        // With no type array the server infers each parameter's type from its place in the
        // statement. The lengths are omitted because text parameters are null-terminated, and the
        // final 0 asks for text results, which scalar() relies on.
        PGresult* res = PQexecParams(conn_, text.toUtf8().constData(), int(pointers.size()),
                                     nullptr, pointers.data(), nullptr, nullptr, 0);
        check(res, sql, false);
        if (clear) {
            PQclear(res);
            return nullptr;
        }
        return res;
    }

    // Accepts both a command without rows and a query with rows. A null result, which libpq
    // returns when it runs out of memory, reads as a fatal error and so throws as well.
    void check(PGresult* res, const QString& what, bool clear = true) {
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // The message is stored inside the result, so it is copied before PQclear.
            const QString message = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
            PQclear(res);
            throw DatabaseError(QStringLiteral("%1: %2").arg(what, message));
        }
        if (clear) PQclear(res);
    }

    PGconn* conn_;
};

// The database users the demo lets run its lines: the installing user, the operating-system
// user, the generic ESTEIRA and, on the server, the session user.
QStringList demoUsers(Target& target, const InitOptions& options) {
    QStringList users;
    auto add = [&users](const QString& name) {
        // Names are compared after trimming and uppercasing, so "operador" and " Operador " give
        // one entry, OPERADOR. Duplicates matter because loadDemo inserts a set of rows for each
        // name returned.
        const QString user = name.trimmed().toUpper();
        if (!user.isEmpty() && !users.contains(user)) users << user;
    };
    add(options.user);
    add(qEnvironmentVariable("USER"));
    add(qEnvironmentVariable("LOGNAME"));
    if (const passwd* pw = getpwuid(getuid())) add(QString::fromLocal8Bit(pw->pw_name));
    add(QStringLiteral("ESTEIRA"));
    if (target.engine() == db::Engine::Postgres) {
        add(target.scalar(QStringLiteral("SELECT upper(session_user)")));
    }
    return users;
}

// The engine's own scripts run before the common ones, so those can build on what the engine
// folder created. The caller must have opened the transaction, as nothing here begins or commits
// one.
void loadSchema(Target& target, const QString& engineFolder) {
    for (const QString& path : scripts(engineFolder) + scripts(QStringLiteral("comum"))) {
        target.script(QFileInfo(path).fileName(), readResource(path));
    }
}

void loadDemo(Target& target, const InitOptions& options) {
    // Taken once for all scripts, so that they agree on what today is even if the load runs past
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& path : scripts(QStringLiteral("demo"))) {
        target.script(QFileInfo(path).fileName(), expandDates(readResource(path), now));
    }
    // This workstation's name keys its peripheral parameters (outside values are bound); the
    // station reads the computer name into room for 16 characters.
    target.exec(QStringLiteral("UPDATE kesto_pcp.parametro_balanca SET estacao = ?1 "
                               "WHERE estacao = ?2"),
                {QSysInfo::machineHostName().left(16).toUpper(), kDemoWorkstation});
    // Each user gets a row for every production line and every company. This has to follow the
    // demo scripts, because the INSERT ... SELECT statements copy whatever those tables hold at
    // this moment.
    for (const QString& user : demoUsers(target, options)) {
        target.exec(QStringLiteral("INSERT INTO kesto_pcp.usuario_linha_producao "
                                   "(id_linha_producao, usuario) "
                                   "SELECT id_linha_producao, ?1 FROM kesto_pcp.linha_producao"),
                    {user});
        target.exec(QStringLiteral("INSERT INTO kesto.usuario_empresa (usuario, codigo_empresa) "
                                   "SELECT ?1, codigo_empresa FROM kesto_fis.empresa"),
                    {user});
    }
}

// Prefers the user given in the options, then the USER variable, then ESTEIRA, so the result is
// never empty. Unlike demoUsers, it keeps the letter case.
QString sessionUser(const InitOptions& options) {
    if (!options.user.trimmed().isEmpty()) return options.user.trimmed();
    const QString user = qEnvironmentVariable("USER").trimmed();
    return user.isEmpty() ? QStringLiteral("ESTEIRA") : user;
}

// ------------------------------------------------------------------ SQLite

QStringList sqliteFiles(const QString& folder) {
    // The main file comes first, then one file per schema name. initSqlite pairs the lists of two
    // folders by index, so the order must not depend on the folder.
    QStringList files{db::sqlite::mainFile(folder)};
    for (const QString& schema : db::sqlite::schemaNames()) {
        files << QDir(folder).filePath(schema + QStringLiteral(".db"));
    }
    return files;
}

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Reads errno, so it must be called straight after the failing system call, before another call
// can overwrite it.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Creates folder and any missing parent readable by its owner only (the database holds the
// plant's data); an existing folder is kept as it is.
void createPrivateFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QString path;
    // Works from the root down: for /srv/esteira/db it tries /srv, /srv/esteira and then the full
    // path. EEXIST is accepted at each step, which is how existing parents are passed over with
    // their permissions untouched.
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            throw DatabaseError(QStringLiteral("Não foi possível criar a pasta %1: %2")
                                    .arg(nativePath(path), systemError()));
        }
    }
    // EEXIST is also what mkdir reports when a regular file has that name, so the final path is
    // checked to be a directory.
    if (!QFileInfo(absolute).isDir()) {
        throw DatabaseError(QStringLiteral("%1 não é uma pasta").arg(nativePath(absolute)));
    }
    // Adding or renaming entries in a directory takes both write and search permission, hence the
    // two flags.
    if (::access(QFile::encodeName(absolute).constData(), W_OK | X_OK) != 0) {
        throw DatabaseError(QStringLiteral("Sem permissão de escrita na pasta %1: %2")
                                .arg(nativePath(absolute), systemError()));
    }
}

// Creates each database file empty, readable and writable by its owner only, before SQLite
// opens it (SQLite gives its journals the database file's permissions).
void createPrivateFiles(const QString& folder) {
    for (const QString& file : sqliteFiles(folder)) {
        // O_EXCL makes the call fail if the name already exists, so no existing file is reused or
        // has its contents touched.
        const int fd = ::open(QFile::encodeName(file).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw DatabaseError(QStringLiteral("Não foi possível criar o arquivo %1: %2")
                                    .arg(nativePath(file), systemError()));
        }
        ::close(fd);
    }
}

// Builds every file of a new database in folder (which exists and is empty).
void buildSqlite(const QString& folder, const InitOptions& options) {
    createPrivateFiles(folder);
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(db::sqlite::mainFile(folder));
    // Opened without SQLITE_OPEN_CREATE, so the files must already have been made by
    // createPrivateFiles with their restricted mode.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        // SQLite usually hands back a handle even when opening fails, and it must still be closed;
        // closing a null handle does nothing.
        sqlite3_close_v2(db);
        throw DatabaseError(
            QStringLiteral("Não foi possível criar o banco de dados: %1").arg(message));
    }
    // Declared outside the try block, so the connection is still open when the catch block rolls
    // back and removes the functions.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
    bool began = false;
    try {
        // The schema files are attached and the server functions registered before BEGIN, so that
        // one transaction covers all files and the scripts can already call those functions.
        const QString attachError = db::sqlite::attachSchemas(db, folder, true);
        if (!attachError.isEmpty()) throw DatabaseError(attachError);
        db::sqlite::installServerFunctions(db, sessionUser(options));
        SqliteTarget target(db);
        target.script(QStringLiteral("BEGIN"), QStringLiteral("BEGIN"));
        // Set only after BEGIN succeeded, so ROLLBACK is sent only when there is a transaction. It
        // stays true if COMMIT fails, and the catch block then rolls back.
        began = true;
        loadSchema(target, QStringLiteral("sqlite"));
        if (options.demo) loadDemo(target, options);
        target.script(QStringLiteral("COMMIT"), QStringLiteral("COMMIT"));
    } catch (...) {
        if (began) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        db::sqlite::removeServerFunctions(db);
        throw;
    }
    db::sqlite::removeServerFunctions(db);
}

// The new database is built in a private folder beside the old files and only moved over them
// once complete, so a failure (disk full, a size limit, a broken script) keeps the old database.
void initSqlite(const QString& folder, const InitOptions& options) {
    if (folder.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("Pasta do banco não informada."));
    // A leading tilde still present here would be taken as a literal directory name under the
    // current directory, so it is refused before anything is created.
    if (folder.startsWith(u'~')) {
        throw DatabaseError(
            QStringLiteral("Pasta do banco de dados não reconhecida: %1 (use ~/ ou o caminho "
                           "completo)")
                .arg(nativePath(folder)));
    }
    createPrivateFolder(folder);
    bool existing = false;
    // Finding a single one of the files is enough to treat the folder as holding a database, so
    // leftovers of a partial one also need overwrite.
    for (const QString& file : sqliteFiles(folder))
        existing = existing || QFileInfo::exists(file);
    if (existing && !options.overwrite) {
        throw DatabaseError(
            QStringLiteral("Já existe um banco de dados em %1.").arg(nativePath(folder)));
    }

    // mkdtemp replaces the six X characters in this buffer with a unique suffix, so the buffer
    // must be writable and is read back afterwards for the real name. Placing the folder inside
    // the target keeps both on one file system, which rename requires.
    QByteArray stagingTemplate =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral(".esteira-init-XXXXXX")));
    if (!::mkdtemp(stagingTemplate.data())) {
        throw DatabaseError(QStringLiteral("Não foi possível criar uma pasta de trabalho em %1: %2")
                                .arg(nativePath(folder), systemError()));
    }
    const QString staging = QFile::decodeName(stagingTemplate);
    try {
        buildSqlite(staging, options);
        // Both lists come from sqliteFiles, so built[i] and targets[i] are the same file in the
        // two folders. buildSqlite has closed its connection by now, and no open handle follows
        // the files as they move.
        const QStringList built = sqliteFiles(staging), targets = sqliteFiles(folder);
        for (qsizetype i = 0; i < targets.size(); ++i) {
            // A journal left by the old file would be played back into the new one.
            for (const char* suffix : {"-journal", "-wal", "-shm"}) {
                const QString journal = targets[i] + QLatin1String(suffix);
                if (QFileInfo::exists(journal) && !QFile::remove(journal)) {
                    throw DatabaseError(
                        QStringLiteral("Não foi possível remover %1").arg(nativePath(journal)));
                }
            }
            if (::rename(QFile::encodeName(built[i]).constData(),
                         QFile::encodeName(targets[i]).constData()) != 0) {
                throw DatabaseError(QStringLiteral("Não foi possível substituir %1: %2")
                                        .arg(nativePath(targets[i]), systemError()));
            }
        }
    } catch (...) {
        QDir(staging).removeRecursively();  // only what this run built; the old files stay
        throw;
    }
    // The built files have been moved out by now, so this removes the working folder and anything
    // else left in it.
    QDir(staging).removeRecursively();
}

// ------------------------------------------------------------------ PostgreSQL

const char* const kDropSchema = R"(
drop schema if exists kesto, kesto_fis, kesto_mat, kesto_ven, kesto_pec, kesto_pcp cascade;
drop view if exists public.dual;
do $$
declare
    r record;
begin
    for r in select p.oid::regprocedure as f
               from pg_proc p join pg_namespace n on n.oid = p.pronamespace
              where n.nspname = 'public'
                and (p.proname like 'kesto\_%' or p.proname in ('esteira_sessao', 'esteira_agora')) loop
        execute 'drop function ' || r.f::text;
    end loop;
end
$$;
)";

// Connects, looks for the schema, and does everything else in one transaction. PostgreSQL can roll
// back schema changes, so even the dropping of the old schema is undone when a later script fails.
void initPostgres(const QString& locator, const InitOptions& options) {
    if (const QString error = db::postgresLocatorError(locator); !error.isEmpty()) {
        throw DatabaseError(error);
    }
    // These byte arrays own the text that the parameter arrays point to, so they must outlive the
    // PQconnectdbParams call.
    const QByteArray dbname = locator.toUtf8(), user = options.user.toUtf8(),
                     password = options.password.toUtf8();
    std::vector<const char*> keys{"dbname", "client_encoding", "connect_timeout"};
    std::vector<const char*> values{dbname.constData(), "UTF8", "10"};
    // Later entries override earlier ones in libpq, so a user or password given in the options
    // wins over one inside the locator. Empty ones are left out, and the locator or libpq's
    // defaults then apply.
    if (!options.user.isEmpty()) keys.push_back("user"), values.push_back(user.constData());
    if (!options.password.isEmpty()) {
        keys.push_back("password"), values.push_back(password.constData());
    }
    // libpq finds the end of both arrays by a null keyword, so these must be the last entries
    // added.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The final argument 1 makes libpq expand dbname as a whole connection string or URI instead
    // of taking it as a plain database name. The connection object exists even when connecting
    // fails and still needs PQfinish, which the unique_ptr calls.
    std::unique_ptr<PGconn, void (*)(PGconn*)> conn(
        PQconnectdbParams(keys.data(), values.data(), 1), PQfinish);
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        throw DatabaseError(
            QStringLiteral("Não foi possível conectar ao PostgreSQL: %1")
                .arg(conn ? db::scrubMessage(
                                QString::fromUtf8(PQerrorMessage(conn.get())).trimmed(), locator)
                          : QStringLiteral("sem memória")));
    }
    // libpq prints notices to stderr by default, for instance those from "drop ... if exists"; the
    // empty handler silences them. Errors still arrive through the results.
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    PostgresTarget target(conn.get());
    const QString existing = target.scalar(QStringLiteral(
        "SELECT count(*) FROM pg_namespace WHERE nspname IN "
        "('kesto', 'kesto_fis', 'kesto_mat', 'kesto_ven', 'kesto_pec', 'kesto_pcp')"));
    // The count arrives as text, so it is converted first. One of the six schemas is enough to
    // count as an existing installation.
    if (existing.toInt() > 0 && !options.overwrite) {
        throw DatabaseError(QStringLiteral("O banco de dados já contém o esquema da esteira."));
    }
    target.script(QStringLiteral("BEGIN"), QStringLiteral("BEGIN"));
    try {
        if (existing.toInt() > 0)
            target.script(QStringLiteral("remoção"), QLatin1String(kDropSchema));
        loadSchema(target, QStringLiteral("postgres"));
        if (options.demo) loadDemo(target, options);
        target.script(QStringLiteral("COMMIT"), QStringLiteral("COMMIT"));
    } catch (...) {
        // The rollback result is freed without a check, so that the original exception is the one
        // that reaches the caller.
        PQclear(PQexec(conn.get(), "ROLLBACK"));
        throw;
    }
}

}  // namespace

void initDatabase(const QString& locator, const InitOptions& options) {
    if (locator.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("Banco de dados não informado."));
    // Chooses the engine from the locator text alone; nothing is opened or created before this
    // point.
    switch (db::engineOfLocator(locator)) {
        case db::Engine::Sqlite:
            initSqlite(db::sqliteFolder(locator), options);
            break;
        case db::Engine::Postgres:
            initPostgres(locator, options);
            break;
        case db::Engine::None:
            throw DatabaseError(db::unknownServerMessage(locator));
    }
}

// The presence of one table, producao_automatica, stands for the whole schema. Every engine other
// than PostgreSQL gets the SQLite query, and both return a single count, so a value above 0 means
// the table exists.
bool hasSchema(db::Connection& connection) {
    const QString sql =
        connection.engine() == db::Engine::Postgres
            ? QStringLiteral(
                  "SELECT count(*) AS n FROM information_schema.tables "
                  "WHERE table_schema = 'kesto_pcp' AND table_name = 'producao_automatica'")
            : QStringLiteral(
                  "SELECT count(*) AS n FROM pragma_table_list "
                  "WHERE schema = 'kesto_pcp' AND name = 'producao_automatica'");
    const db::ResultSet result = connection.execute(sql);
    return !result.rows.empty() && result.rows.front().value(0).toLongLong() > 0;
}

}  // namespace esteira::schema
