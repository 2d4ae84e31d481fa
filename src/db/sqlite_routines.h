#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <span>

// What the server routines of the embedded database share: the per-session state, reading their
// arguments, giving results, and running a statement on the routine's own connection. Each
// schema's routines live in their own file (sqlite_routines_<schema>.cpp) and are registered by
// sqlite_server.cpp.
namespace esteira::db::sqlite::routine {

// What the server keeps per session: the database user, an identifier for the per-session value
// lists, the current company, the formats and the variables of the entry-lot package.
struct SessionState {
    QByteArray user;     // upper case
    QByteArray session;  // unique per connection
    std::optional<double> company;
    QHash<QString, QString> nls;
    double cancellingPrint = 0;               // kesto_pcp.pkg_lote_entrada.v_cancelando_impressao
    std::optional<QByteArray> noPrintReason;  // kesto_pcp.pkg_lote_entrada.v_motivo_nao_impressao
};
using StatePtr = std::shared_ptr<SessionState>;

SessionState& stateOf(sqlite3_context* ctx);

QString dateTimeText(const QDateTime& value);
QDateTime serverNow();
// Reads 'YYYY-MM-DD[ HH:MM[:SS]]' and the regional 'dd/mm/yyyy[ hh:mm[:ss]]'.
QDateTime parseDateText(const QString& text);

bool isNull(sqlite3_value* v);
QString textOf(sqlite3_value* v);
// A numeric argument: numbers as they are, text read with a decimal point or comma.
std::optional<double> numberOf(sqlite3_value* v);

void resultText(sqlite3_context* ctx, const QString& text);
void resultNumber(sqlite3_context* ctx, double value);
// The routine fails with message. A code other than SQLITE_ERROR (a nested statement's: the file
// busy, locked, full, unwritable) is the statement's result code, so that the caller sees what it
// would have seen running the nested statement itself (a busy file can be tried again).
void resultError(sqlite3_context* ctx, const QString& message, int code = SQLITE_ERROR);

// One statement run from inside a server routine on the routine's own connection.
class Statement {
public:
    Statement(sqlite3_context* ctx, const QString& sql) : db_(sqlite3_context_db_handle(ctx)) {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt_, nullptr) !=
            SQLITE_OK) {
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, sqlite3_value* value) {
        if (stmt_) sqlite3_bind_value(stmt_, index, value);
    }
    void bind(int index, const QString& text) {
        if (!stmt_) return;
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, std::optional<double> number) {
        if (!stmt_) return;
        if (number) {
            sqlite3_bind_double(stmt_, index, *number);
        } else {
            sqlite3_bind_null(stmt_, index);
        }
    }
    void bindInteger(int index, sqlite3_int64 number) {
        if (stmt_) sqlite3_bind_int64(stmt_, index, number);
    }

    // True when a row is available; false at the end or on failure (see failed()).
    bool step() {
        if (!stmt_) return false;
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) {
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
            code_ = sqlite3_extended_errcode(db_);
        }
        return false;
    }
    // Runs to the end; the number of rows the statement changed.
    int run() {
        while (step()) {
        }
        return failed() ? 0 : sqlite3_changes(db_);
    }

    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }
    // The engine's result code of the failure (SQLITE_ERROR when preparing failed).
    int code() const { return code_; }
    bool isNullAt(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    QString textAt(int column) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)),
                                 sqlite3_column_bytes(stmt_, column));
    }
    double numberAt(int column) const { return sqlite3_column_double(stmt_, column); }
    sqlite3_int64 integerAt(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString error_;
    int code_ = SQLITE_ERROR;
};

// Steps to the first row; without one, makes the function's result the error or null.
bool firstRowOrResult(Statement& statement, sqlite3_context* ctx);

// Next value of 'schema.name', kept in that schema's esteira_sequence table. On failure error
// holds the message and code the engine's result code (see resultError).
std::optional<sqlite3_int64> nextValue(sqlite3_context* ctx, const QString& sequence,
                                       QString* error, int* code);

using Callback = void (*)(sqlite3_context*, int, sqlite3_value**);

struct Routine {
    const char* name;
    int arguments;
    Callback callback;
    int flags;  // beyond SQLITE_UTF8
};

// Routines used inside views and triggers are marked innocuous so that they also run there when
// the library runs with untrusted schemas.
constexpr int kSafe = SQLITE_INNOCUOUS;

// The routines of each schema (sessao: the session, dates and sequences every schema uses).
std::span<const Routine> sessaoRoutines();
std::span<const Routine> kestoRoutines();
std::span<const Routine> kestoVenRoutines();
std::span<const Routine> kestoPcpRoutines();
std::span<const Routine> kestoFisRoutines();

}  // namespace esteira::db::sqlite::routine
