/*
 * Prepares a SQLite connection to act as the database server: attachSchemas joins the schema files
 * to it and installServerFunctions adds the routines as SQL functions. Either can be called again
 * on the same connection, since attached schemas are skipped and a connection that already knows
 * esteira_user is left alone. The functions of one install share a single session state, owned
 * jointly by their registrations. Install and removal walk the same routine list, so both cover
 * the same names and argument counts.
 */
#include "sqlite_server.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <memory>
#include <vector>

#include "sqlite_routines.h"

namespace esteira::db::sqlite {

namespace {

using routine::Routine;
using routine::SessionState;
using routine::StatePtr;

// SQLite calls this when a registration is removed or replaced, when the connection closes, and
// also when the registration itself fails. It drops one reference, not necessarily the state.
void destroyState(void* data) {
    delete static_cast<StatePtr*>(data);
}

const std::vector<Routine>& allRoutines() {
    static const std::vector<Routine> all = [] {
        std::vector<Routine> list;
        for (const auto routines :
             {routine::sessaoRoutines(), routine::kestoRoutines(), routine::kestoVenRoutines(),
              routine::kestoPcpRoutines(), routine::kestoFisRoutines()}) {
            list.insert(list.end(), routines.begin(), routines.end());
        }
        return list;
    }();
    return all;
}

// Preparing resolves function names without running anything, so a failed prepare means the
// routines are absent. The finalize accepts the null statement a failed prepare leaves.
bool registered(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    const bool known =
        sqlite3_prepare_v2(db, "SELECT esteira_user()", -1, &stmt, nullptr) == SQLITE_OK;
    sqlite3_finalize(stmt);
    return known;
}

}  // namespace

// These names are spliced unquoted into SQL, here and in nextValue, so each must stay a plain
// identifier.
const QStringList& schemaNames() {
    static const QStringList names{QStringLiteral("kesto"),     QStringLiteral("kesto_pcp"),
                                   QStringLiteral("kesto_ven"), QStringLiteral("kesto_fis"),
                                   QStringLiteral("kesto_mat"), QStringLiteral("kesto_pec")};
    return names;
}

QString mainFile(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("esteira.db"));
}

// Stops at the first failure and leaves the schemas attached so far in place; a later call skips
// those and carries on.
QString attachSchemas(sqlite3* db, const QString& folder, bool create, QString* failedFile) {
    for (const QString& schema : schemaNames()) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_database_list WHERE name = ?1", -1, &stmt,
                           nullptr);
        const QByteArray name = schema.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const bool attached = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        if (attached) continue;

        const QString file = QDir(folder).filePath(schema + QStringLiteral(".db"));
        if (failedFile) *failedFile = file;
        // ATTACH can create a missing file as an empty database, so absence has to be noticed
        // before it runs.
        if (!create && !QFileInfo::exists(file)) {
            return QStringLiteral("Arquivo do esquema %1 não encontrado: %2")
                .arg(schema, QDir::toNativeSeparators(file));
        }
        // The schema name is one of the fixed names above; the file name is bound.
        const QByteArray sql = QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            return QString::fromUtf8(sqlite3_errmsg(db));
        }
        const QByteArray path = QFile::encodeName(file);
        sqlite3_bind_text(stmt, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            return QStringLiteral("Não foi possível anexar o esquema %1 (%2): %3")
                .arg(schema, QDir::toNativeSeparators(file), QString::fromUtf8(sqlite3_errmsg(db)));
        }
    }
    if (failedFile) failedFile->clear();
    return {};
}

bool installServerFunctions(sqlite3* db, const QString& userName) {
    if (registered(db)) return false;
    auto state = std::make_shared<SessionState>();
    QString user = userName.trimmed();
    // The first non-blank name wins: the argument, then the USER variable, then a fixed name. "
    // maria " ends up as "MARIA".
    if (user.isEmpty()) user = qEnvironmentVariable("USER").trimmed();
    if (user.isEmpty()) user = QStringLiteral("ESTEIRA");
    state->user = user.toUpper().toUtf8();
    state->session = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
    for (const Routine& routine : allRoutines()) {
        // Each registration holds its own reference; the state goes with the last of them.
        auto* data = new StatePtr(state);
        // On failure SQLite has already passed data to destroyState, so it must not be deleted
        // here.
        if (sqlite3_create_function_v2(db, routine.name, routine.arguments,
                                       SQLITE_UTF8 | routine.flags, data, routine.callback, nullptr,
                                       nullptr, destroyState) != SQLITE_OK) {
            removeServerFunctions(db);
            return false;
        }
    }
    return true;
}

// A null callback deletes the function with that name and argument count, which also releases its
// state reference. Nothing here checks who registered the functions, so call it only after an
// install that returned true.
void removeServerFunctions(sqlite3* db) {
    for (const Routine& routine : allRoutines()) {
        sqlite3_create_function_v2(db, routine.name, routine.arguments, SQLITE_UTF8, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace esteira::db::sqlite
