// Server routines of the embedded database: the session user and identifier, dates given as text
// and sequences.

#include "sqlite_routines.h"
#include "sqlite_server.h"

namespace esteira::db::sqlite::routine {

std::optional<sqlite3_int64> nextValue(sqlite3_context* ctx, const QString& sequence,
                                       QString* error, int* code) {
    const QString name = sequence.trimmed().toLower();
    const qsizetype dot = name.indexOf(u'.');
    const QString schema = dot > 0 ? name.left(dot) : QString();
    const QString local = dot > 0 ? name.mid(dot + 1) : QString();
    if (!schemaNames().contains(schema) || local.isEmpty()) {
        *error = QStringLiteral("sequência %1 não existe").arg(sequence.trimmed());
        return std::nullopt;
    }
    // The schema name is one of the fixed names checked above; the sequence name is bound.
    Statement update(ctx, QStringLiteral("UPDATE %1.esteira_sequence SET value = value + 1 "
                                         "WHERE name = ?1 RETURNING value")
                              .arg(schema));
    update.bind(1, local);
    std::optional<sqlite3_int64> value;
    if (update.step()) value = update.integerAt(0);
    while (update.step()) {
    }
    if (update.failed()) {
        *error = update.error();
        *code = update.code();
        return std::nullopt;
    }
    if (!value) *error = QStringLiteral("sequência %1 não existe").arg(sequence.trimmed());
    return value;
}

namespace {

void fnUser(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray& user = stateOf(ctx).user;
    sqlite3_result_text(ctx, user.constData(), int(user.size()), SQLITE_TRANSIENT);
}

void fnSession(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray& session = stateOf(ctx).session;
    sqlite3_result_text(ctx, session.constData(), int(session.size()), SQLITE_TRANSIENT);
}

// A date given as text in either accepted form comes back as 'YYYY-MM-DD HH:MM:SS'; anything
// else comes back unchanged.
void fnDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const QDateTime parsed = parseDateText(textOf(argv[0]));
        if (parsed.isValid()) {
            resultText(ctx, dateTimeText(parsed));
            return;
        }
    }
    sqlite3_result_value(ctx, argv[0]);
}

void fnNextval(sqlite3_context* ctx, int, sqlite3_value** argv) {
    QString error;
    int code = SQLITE_ERROR;
    const auto value = nextValue(ctx, isNull(argv[0]) ? QString() : textOf(argv[0]), &error, &code);
    if (!value) {
        resultError(ctx, error, code);
        return;
    }
    sqlite3_result_int64(ctx, *value);
}

const Routine kRoutines[] = {
    {"esteira_user", 0, fnUser, kSafe},
    {"esteira_sessao", 0, fnSession, kSafe},
    {"esteira_data", 1, fnDate, kSafe | SQLITE_DETERMINISTIC},
    {"nextval", 1, fnNextval, 0},
};

}  // namespace

std::span<const Routine> sessaoRoutines() {
    return kRoutines;
}

}  // namespace esteira::db::sqlite::routine
