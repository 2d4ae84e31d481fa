/*
 * Changes the case of text inside SQL statements. caseExpression writes the call into the
 * statement, and on SQLite prepareCaseFunctions must have registered the function on that
 * connection before the statement is prepared. The conversion itself is done by QString, so
 * accented letters change too: 'ação' becomes 'AÇÃO'.
 */
#include "text_case.h"

#include <sqlite3.h>

#include <QMutexLocker>

#include "connection.h"
#include "database_error.h"

namespace esteira::db {

namespace {

constexpr const char* kUpperSqlite = "esteira_maiusculas";
constexpr const char* kLowerSqlite = "esteira_minusculas";

// SQL function: the text argument in upper (or lower) case; null stays null.
template <bool Upper>
void caseFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before the byte count because fetching may convert the value to UTF-8,
    // and the count must describe the converted form. A number arrives as its text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const QString value = QString::fromUtf8(text, sqlite3_value_bytes(arguments[0]));
    const QByteArray folded = (Upper ? value.toUpper() : value.toLower()).toUtf8();
    // SQLite copies the bytes here, as folded is destroyed on return.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// Only compiles the call, never runs it; the one argument matches the arity the functions are
// registered with.
bool functionExists(sqlite3* database, const char* name) {
    const QByteArray sql = QByteArray("SELECT ") + name + "('')";
    sqlite3_stmt* statement = nullptr;
    const bool exists =
        sqlite3_prepare_v2(database, sql.constData(), -1, &statement, nullptr) == SQLITE_OK;
    sqlite3_finalize(statement);
    return exists;
}

void registerFunction(sqlite3* database, const char* name,
                      void (*function)(sqlite3_context*, int, sqlite3_value**)) {
    if (functionExists(database, name)) return;
    // Deterministic lets SQLite reuse results and accept the function in indexes; innocuous allows
    // it in views and triggers even when the schema is not trusted.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (sqlite3_create_function_v2(database, name, 1, flags, nullptr, function, nullptr, nullptr,
                                   nullptr) != SQLITE_OK) {
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(database)));
    }
}

}  // namespace

// expr is inserted as SQL, not as a value, so it must already be a valid expression. Both
// arguments are replaced in one pass, so a "%1" inside expr survives.
QString caseExpression(Engine engine, bool upper, const QString& expr) {
    if (engine == Engine::Sqlite) {
        return QStringLiteral("%1(%2)").arg(QLatin1StringView(upper ? kUpperSqlite : kLowerSqlite),
                                            expr);
    }
    return QStringLiteral("%1(%2)").arg(upper ? QStringLiteral("upper") : QStringLiteral("lower"),
                                        expr);
}

void prepareCaseFunctions(Connection& connection) {
    // Held so that no statement of another thread runs while the functions are registered.
    QMutexLocker lock(&connection.mutex());
    connection.open();
    const EsteiraDbHandle handle = connection.nativeHandle();
    if (handle.engine != ESTEIRA_ENGINE_SQLITE || !handle.native) return;
    auto* database = static_cast<sqlite3*>(handle.native);
    registerFunction(database, kUpperSqlite, caseFunction<true>);
    registerFunction(database, kLowerSqlite, caseFunction<false>);
}

}  // namespace esteira::db
