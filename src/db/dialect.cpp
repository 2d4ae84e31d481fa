#include "dialect.h"

namespace esteira::db::dialect {

namespace {

QString quoted(const QString& text) {
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

}  // namespace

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

QString currentUser(Engine engine) {
    return engine == Engine::Postgres ? QStringLiteral("upper(session_user)")
                                      : QStringLiteral("esteira_user()");
}

QString beginWrite(Engine engine) {
    return engine == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

}  // namespace esteira::db::dialect
