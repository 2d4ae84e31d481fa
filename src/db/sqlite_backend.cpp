#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include "backend.h"
#include "bound_value.h"
#include "database_error.h"
#include "sqlite_server.h"

Q_LOGGING_CATEGORY(lcSqlite, "esteira.db.sqlite")

namespace esteira::db {

namespace {

// How long a statement waits for another connection's lock before it reports the database busy.
constexpr int kBusyTimeoutMs = 5000;
constexpr std::chrono::milliseconds kBusyTimeout{kBusyTimeoutMs};

// Files of the open database (main and attached schemas) that are open read-only.
QStringList readOnlyFiles(sqlite3* db) {
    QStringList files;
    for (const QString& schema : QStringList{QStringLiteral("main")} + sqlite::schemaNames()) {
        const QByteArray name = schema.toUtf8();
        const char* file = sqlite3_db_filename(db, name.constData());
        if (!file || !*file || sqlite3_db_readonly(db, name.constData()) != 1) continue;
        files.append(QDir::toNativeSeparators(QString::fromUtf8(file)));
    }
    return files;
}

// The folder of the database's files: they share its disk.
QString databaseFolder(sqlite3* db) {
    const char* file = sqlite3_db_filename(db, "main");
    return QDir::toNativeSeparators(QFileInfo(QString::fromUtf8(file ? file : "")).absolutePath());
}

// Out of memory, or a file the engine could not open because the process or the system has
// too many open (the errno of the failed open tells).
bool recursosEsgotados(sqlite3* db, int rc) {
    const int primario = rc & 0xff;
    if (primario == SQLITE_NOMEM) return true;
    if (primario != SQLITE_CANTOPEN && primario != SQLITE_IOERR) return false;
    const int sistema = sqlite3_system_errno(db);
    return sistema == EMFILE || sistema == ENFILE || sistema == ENOMEM;
}

// The engine's failure as the caller needs to tell it: another connection holding the lock past
// the busy timeout is an outage (try again later); a file that cannot be written is named.
DatabaseError engineError(sqlite3* db, int rc, const char* text, const QString& sql) {
    const QString message = QString::fromUtf8(text ? text : sqlite3_errmsg(db));
    if (recursosEsgotados(db, rc))
        return DatabaseError(
            QStringLiteral("Recursos do sistema esgotados (arquivos abertos ou memória): %1")
                .arg(message),
            sql, DatabaseError::Kind::Exhausted);
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DatabaseError(
                QStringLiteral("Banco de dados ocupado por outra conexão: %1").arg(message), sql,
                DatabaseError::Kind::ConnectionLost);
        case SQLITE_READONLY: {
            const QStringList files = readOnlyFiles(db);
            return DatabaseError(
                QStringLiteral("Banco de dados somente leitura: %1 (%2)")
                    .arg(files.isEmpty() ? databaseFolder(db) : files.join(QStringLiteral(", ")),
                         message),
                sql, DatabaseError::Kind::Storage);
        }
        case SQLITE_FULL:
            return DatabaseError(QStringLiteral("Disco cheio: não foi possível gravar no banco de "
                                                "dados em %1 (%2)")
                                     .arg(databaseFolder(db), message),
                                 sql, DatabaseError::Kind::Storage);
        case SQLITE_IOERR:
            return DatabaseError(
                QStringLiteral("Erro de leitura ou gravação no banco de dados em %1 (%2)")
                    .arg(databaseFolder(db), message),
                sql, DatabaseError::Kind::Storage);
        default:
            return DatabaseError(message, sql);
    }
}

FieldKind kindFromDeclared(const char* declared) {
    const QByteArray d = QByteArray(declared).toUpper();
    if (d.contains("DATE") || d.contains("TIME")) return FieldKind::DateTime;
    if (d.contains("INT") || d.contains("NUM") || d.contains("REAL") || d.contains("DEC") ||
        d.contains("FLOA") || d.contains("DOUB")) {
        return FieldKind::Number;
    }
    if (d.contains("CHAR") || d.contains("TEXT") || d.contains("CLOB")) return FieldKind::Text;
    return FieldKind::Other;
}

QVariant columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt, i));
        case SQLITE_TEXT:
            return QVariant(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                  sqlite3_column_bytes(stmt, i)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                       sqlite3_column_bytes(stmt, i)));
        default:
            return QVariant();
    }
}

// Columns without a declared type (expressions) take their kind from their values; text that is
// all 'YYYY-MM-DD HH:MM:SS' is a date-time, as the server's date expressions give it, and is
// converted here from the values parsed to learn that.
void settleColumn(ResultSet& result, int column) {
    FieldKind kind = FieldKind::Other;
    bool allDates = true, anyText = false;
    std::vector<QDateTime> dates;
    for (const auto& row : result.rows) {
        const QVariant& v = row[column];
        if (v.isNull()) continue;
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) {
            kind = FieldKind::Number;
        } else if (v.typeId() == QMetaType::QString) {
            anyText = true;
            if (!allDates) continue;
            dates.push_back(parseIsoDateTime(v.toString()));
            if (!dates.back().isValid()) allDates = false;
        }
    }
    if (anyText) kind = allDates ? FieldKind::DateTime : FieldKind::Text;
    result.columns[column].kind = kind;
    if (kind != FieldKind::DateTime) return;
    auto next = dates.begin();
    for (auto& row : result.rows) {
        QVariant& v = row[column];
        if (v.typeId() == QMetaType::QString) v = *next++;
    }
}

void convertDates(ResultSet& result, int column) {
    for (auto& row : result.rows) {
        QVariant& v = row[column];
        if (v.typeId() != QMetaType::QString) continue;
        QDateTime parsed = parseIsoDateTime(v.toString());
        if (parsed.isValid()) v = std::move(parsed);
    }
}

class SqliteBackend;

// The own logins' backends by native handle, for commitsSqlite.
struct BackendsProprios {
    std::mutex mutex;
    std::map<sqlite3*, const SqliteBackend*> porHandle;  // guarded by mutex
};

BackendsProprios& proprias() {
    static BackendsProprios b;
    return b;
}

class SqliteBackend final : public Backend {
public:
    SqliteBackend(sqlite3* db, bool owned, const QString& userName) : db_(db), owned_(owned) {
        registeredFunctions_ = sqlite::installServerFunctions(db_, userName);
        // A host's handle keeps its own commit hook, if it has one.
        if (owned_) {
            sqlite3_commit_hook(db_, &SqliteBackend::aoConfirmar, this);
            std::lock_guard trava(proprias().mutex);
            proprias().porHandle.emplace(db_, this);
        }
    }

    ~SqliteBackend() override {
        if (owned_) {
            std::lock_guard trava(proprias().mutex);
            proprias().porHandle.erase(db_);
        }
        for (sqlite3_stmt* stmt : std::as_const(statements_))
            sqlite3_finalize(stmt);
        if (registeredFunctions_) sqlite::removeServerFunctions(db_);
        if (owned_) sqlite3_close_v2(db_);
    }

    Engine engine() const override { return Engine::Sqlite; }
    void* native() const override { return db_; }
    bool inTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }

    qint64 commits() const { return commits_; }

    ResultSet execute(const QString& sql, const SqlParameters& params,
                      const QList<BoundValue>& values) override {
        const ContagemCommit contagem(*this);
        sqlite3_stmt* stmt = prepare(sql, params);
        ResultSet result;
        try {
            bind(stmt, params, values, sql);
            const int columns = sqlite3_column_count(stmt);
            for (int i = 0; i < columns; ++i) {
                const char* declared = sqlite3_column_decltype(stmt, i);
                result.columns.append(
                    {reportedColumnName(QString::fromUtf8(sqlite3_column_name(stmt, i))),
                     declared ? kindFromDeclared(declared) : FieldKind::Other});
            }
            // A statement that starts reading and then writes (a SELECT of a routine that draws
            // a sequence number or stamps a row) holds a read lock when it asks for the write
            // lock. Waiting there deadlocks with another connection's COMMIT, which waits for
            // that read lock to go, until the busy timeout ends it. So outside a transaction of
            // ours the own login does not wait inside the statement: a busy file fails it at
            // once, nothing of it was written, and it runs again after a pause (growing) until
            // the busy timeout, its locks given back meanwhile.
            const bool autocommit = !inTransaction();
            const SemEsperaInterna semEspera(*this, autocommit && owned_);
            const auto limite = std::chrono::steady_clock::now() + kBusyTimeout;
            auto pausa = std::chrono::milliseconds(1);
            int rc;
            for (;;) {
                while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                    QList<QVariant> row;
                    row.reserve(columns);
                    for (int i = 0; i < columns; ++i)
                        row.append(columnValue(stmt, i));
                    result.rows.push_back(std::move(row));
                }
                if ((rc & 0xff) != SQLITE_BUSY || !autocommit || inTransaction() ||
                    std::chrono::steady_clock::now() + pausa >= limite) {
                    break;
                }
                sqlite3_reset(stmt);
                result.rows.clear();
                std::this_thread::sleep_for(pausa);
                pausa = std::min(pausa * 2, std::chrono::milliseconds(50));
            }
            if (rc != SQLITE_DONE) fail(sql);
            if (!sqlite3_stmt_readonly(stmt)) result.rowsAffected = sqlite3_changes64(db_);
        } catch (...) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            throw;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (int i = 0; i < result.columns.size(); ++i) {
            const char* declared = sqlite3_column_decltype(stmt, i);
            if (!declared) {
                settleColumn(result, i);
            } else if (result.columns[i].kind == FieldKind::DateTime) {
                convertDates(result, i);
            }
        }
        return result;
    }

    void executeScript(const QString& sql) override {
        const ContagemCommit contagem(*this);
        char* error = nullptr;
        const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            const DatabaseError failure =
                engineError(db_, sqlite3_extended_errcode(db_), error, sql);
            sqlite3_free(error);
            throw failure;
        }
    }

    // Writing is what another connection's lock stops, so the probe takes the write lock
    // (waiting up to the busy timeout) and gives it back; inside a transaction the lock is held.
    void probe() override {
        if (inTransaction()) return;
        // A read-only session can never take the write lock: reading the schema shows the file
        // answers.
        if (sqlite3_db_readonly(db_, "main") == 1) {
            executeScript(QStringLiteral("SELECT count(*) FROM main.sqlite_master"));
            return;
        }
        executeScript(QStringLiteral("BEGIN IMMEDIATE"));
        executeScript(QStringLiteral("ROLLBACK"));
    }

private:
    // Counts the commits of transactions that changed rows. The engine calls its commit hook
    // also for a write transaction that changed nothing (written nowhere); and a statement's
    // own changes are added to the connection's total only after its automatic commit. So each
    // call notes the total when it starts outside a transaction and, when the hook was called
    // meanwhile, compares it at its end.
    class ContagemCommit {
    public:
        explicit ContagemCommit(SqliteBackend& b) : b_(b) {
            if (!b_.inTransaction()) b_.alteracoesNoInicio_ = sqlite3_total_changes64(b_.db_);
            b_.confirmou_ = false;
        }
        ~ContagemCommit() {
            if (b_.confirmou_ && sqlite3_total_changes64(b_.db_) != b_.alteracoesNoInicio_)
                ++b_.commits_;
            b_.confirmou_ = false;
        }

    private:
        SqliteBackend& b_;
    };

    // Turns the engine's own busy wait off for one statement (see execute).
    class SemEsperaInterna {
    public:
        SemEsperaInterna(SqliteBackend& b, bool ativa) : b_(b), ativa_(ativa) {
            if (ativa_) sqlite3_busy_timeout(b_.db_, 0);
        }
        ~SemEsperaInterna() {
            if (ativa_) sqlite3_busy_timeout(b_.db_, kBusyTimeoutMs);
        }

    private:
        SqliteBackend& b_;
        bool ativa_;
    };

    static int aoConfirmar(void* backend) {
        static_cast<SqliteBackend*>(backend)->confirmou_ = true;
        return 0;  // the commit goes on
    }

    [[noreturn]] void fail(const QString& sql) const {
        throw engineError(db_, sqlite3_extended_errcode(db_), nullptr, sql);
    }

    // Statements are prepared once per text and kept for the life of the session.
    sqlite3_stmt* prepare(const QString& sql, const SqlParameters& params) {
        if (sqlite3_stmt* cached = statements_.value(sql)) return cached;
        if (statements_.size() >= kMaxCachedStatements) {
            for (sqlite3_stmt* stmt : std::as_const(statements_))
                sqlite3_finalize(stmt);
            statements_.clear();
        }
        const QByteArray native = replaceParameters(sql, params, [](int index) {
                                      return QStringLiteral("?%1").arg(index + 1);
                                  }).toUtf8();
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, native.constData(), int(native.size()), &stmt, &tail) !=
            SQLITE_OK) {
            fail(sql);
        }
        if (!stmt) throw DatabaseError(QStringLiteral("Comando SQL vazio"), sql);
        if (tail && !QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";") {
            sqlite3_finalize(stmt);
            throw DatabaseError(QStringLiteral("Mais de um comando SQL em uma instrução"), sql);
        }
        statements_.insert(sql, stmt);
        return stmt;
    }

    void bind(sqlite3_stmt* stmt, const SqlParameters& params, const QList<BoundValue>& values,
              const QString& sql) {
        for (int i = 0; i < params.names.size(); ++i) {
            const CanonicalValue c =
                canonicalValue(i < values.size() ? values[i] : BoundValue{}, params.names[i]);
            int rc;
            const QVariant& v = c.value;
            if (v.isNull()) {
                rc = sqlite3_bind_null(stmt, i + 1);
            } else if (c.isBlob) {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob64(stmt, i + 1, bytes.constData(),
                                         sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::LongLong) {
                rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
            } else {
                const QByteArray text = v.typeId() == QMetaType::QDateTime
                                            ? isoDateTime(v.toDateTime()).toUtf8()
                                            : v.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt, i + 1, text.constData(), sqlite3_uint64(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            if (rc != SQLITE_OK) fail(sql);
        }
    }

    static constexpr qsizetype kMaxCachedStatements = 256;

    sqlite3* db_;
    bool owned_;
    bool registeredFunctions_ = false;
    QHash<QString, sqlite3_stmt*> statements_;
    sqlite3_int64 alteracoesNoInicio_ = 0;  // the connection's changes when a transaction began
    bool confirmou_ = false;                // the commit hook ran during the current call
    qint64 commits_ = 0;
};

DatabaseError damaged(const QString& file, const QString& detail) {
    return DatabaseError(
        QStringLiteral("Arquivo do banco de dados danificado: %1 (%2). Restaure-o de uma cópia de "
                       "segurança; esteira-db init --force apagaria todos os arquivos do banco, "
                       "também os intactos.")
            .arg(QDir::toNativeSeparators(file), detail),
        {}, DatabaseError::Kind::Damaged);
}

}  // namespace

std::unique_ptr<Backend> openSqlite(const QString& folder, const QString& userName, bool readOnly) {
    const QString file = sqlite::mainFile(folder);
    if (!QFileInfo::exists(file)) {
        throw DatabaseError(QStringLiteral("Banco de dados não encontrado em %1")
                                .arg(QDir::toNativeSeparators(folder)));
    }
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(file);
    // The schema files attached later are opened the same way as the main file.
    const int modo = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(path.constData(), &db, modo | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close_v2(db);
        throw DatabaseError(QStringLiteral("Não foi possível abrir o banco de dados %1: %2")
                                .arg(QDir::toNativeSeparators(file), message));
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // SQLite reads a file's header only when it first needs it: read every file now, so that a
    // damaged one is named at login instead of failing some later statement.
    QString failedFile = file;
    QString error;
    if (sqlite3_exec(db, "SELECT count(*) FROM main.sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        error = sqlite::attachSchemas(db, folder, false, &failedFile);
    }
    for (const QString& schema : sqlite::schemaNames()) {
        if (!error.isEmpty()) break;
        // The schema names are the fixed names of the embedded database.
        const QByteArray sql =
            QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schema).toUtf8();
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = QString::fromUtf8(sqlite3_errmsg(db));
            failedFile = QDir(folder).filePath(schema + QStringLiteral(".db"));
        }
    }
    if (!error.isEmpty()) {
        const int code = sqlite3_errcode(db) & 0xff;
        sqlite3_close_v2(db);
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) throw damaged(failedFile, error);
        throw DatabaseError(error);
    }
    return std::make_unique<SqliteBackend>(db, true, userName);
}

std::unique_ptr<Backend> adoptSqlite(void* handle, const QString& userName) {
    return std::make_unique<SqliteBackend>(static_cast<sqlite3*>(handle), false, userName);
}

qint64 commitsSqlite(void* handle) {
    std::lock_guard trava(proprias().mutex);
    const auto it = proprias().porHandle.find(static_cast<sqlite3*>(handle));
    return it == proprias().porHandle.end() ? 0 : it->second->commits();
}

}  // namespace esteira::db
