/*
 * Builds the SQL fragments whose spelling depends on the engine, as text that the caller puts into
 * its own statement. The date helpers insert expr unchanged, so it must already be a valid SQL
 * expression.
 */
#include "dialect.h"

#include "sqlite_server.h"

namespace esteira::db::dialect {

namespace {

QString quoted(const QString& text) {
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

}  // namespace

// clock_timestamp() moves on inside a transaction, where PostgreSQL's now() stays at its start.
QString now(Engine engine) {
    return engine == Engine::Postgres
               ? QStringLiteral("date_trunc('second', clock_timestamp()::timestamp)")
               : QStringLiteral("datetime('now','localtime')");
}

QString truncDate(Engine engine, const QString& expr) {
    return engine == Engine::Postgres ? QStringLiteral("date_trunc('day', %1)").arg(expr)
                                      : QStringLiteral("datetime(%1, 'start of day')").arg(expr);
}

QString hourMinute(Engine engine, const QString& expr) {
    return engine == Engine::Postgres ? QStringLiteral("to_char(%1, 'HH24:MI')").arg(expr)
                                      : QStringLiteral("strftime('%H:%M', %1)").arg(expr);
}

QString nextValue(Engine, const QString& sequence) {
    return QStringLiteral("nextval(%1)").arg(quoted(sequence.trimmed()));
}

QString sequenceExists(Engine engine, const QString& sequence) {
    const QString nome = sequence.trimmed().toLower();
    if (engine == Engine::Postgres)
        return QStringLiteral(
                   "exists (select 1 from pg_catalog.pg_class c where c.oid = to_regclass(%1)"
                   " and c.relkind = 'S')")
            .arg(quoted(nome));
    // The embedded engine keeps each schema's sequences as rows of its esteira_sequence table.
    const qsizetype ponto = nome.indexOf(u'.');
    // The schema goes into the SQL unquoted, so only known names pass; no dot (-1) or a leading
    // one (0) gives a false condition. With a known schema a, " A.Seq " looks up 'seq' in
    // a.esteira_sequence.
    if (ponto <= 0 || !sqlite::schemaNames().contains(nome.left(ponto)))
        return QStringLiteral("(1 = 0)");
    return QStringLiteral("exists (select 1 from %1.esteira_sequence where name = %2)")
        .arg(nome.left(ponto), quoted(nome.mid(ponto + 1)));
}

// session_user stays the login user after the SET ROLE of Connection::afterConnect(), unlike
// current_user.
QString currentUser(Engine engine) {
    return engine == Engine::Postgres ? QStringLiteral("upper(session_user)")
                                      : QStringLiteral("esteira_user()");
}

// IMMEDIATE takes SQLite's write lock at once rather than at the first write.
QString beginWrite(Engine engine) {
    return engine == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

}  // namespace esteira::db::dialect
