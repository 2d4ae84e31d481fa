/*
 * Counts committed write transactions as the difference between two readings. The constructor or
 * remarcar() stores a mark, and desdeMarca() compares the present state with it: on PostgreSQL by
 * examining the transaction ids since the mark, otherwise by subtracting the SQLite counter.
 */
#include "contagem_commits.h"

#include <QMutexLocker>

#include "backend.h"
#include "connection.h"

namespace esteira::db {

namespace {

// The first transaction id not yet handed out (the snapshot's xmax), when nothing runs beside.
const QString kProximoId =
    QStringLiteral("select cast(cast(pg_snapshot_xmax(pg_current_snapshot()) as text) as bigint)");

// The current xmax is not handed out yet, hence the - 1: mark 100 and xmax 103 check ids 100 to
// 102.
const QString kConfirmadosDesde = QStringLiteral(
    "select count(*) from generate_series(cast(:de as bigint),"
    " cast(cast(pg_snapshot_xmax(pg_current_snapshot()) as text) as bigint) - 1) x"
    " where pg_xact_status(cast(cast(x as text) as xid8)) = 'committed'");

}  // namespace

ContagemCommits::ContagemCommits(Connection& connection) : connection_(connection) {
    remarcar();
}

void ContagemCommits::remarcar() {
    marca_ = agora();
}

qint64 ContagemCommits::agora() {
    if (connection_.engine() == Engine::Postgres)
        return connection_.execute(kProximoId).rows.front().value(0).toLongLong();
    // Keeps the handle from being closed between the two calls.
    QMutexLocker trava(&connection_.mutex());
    return commitsSqlite(connection_.nativeHandle().native);
}

qint64 ContagemCommits::desdeMarca() {
    if (connection_.engine() == Engine::Postgres) {
        return connection_.execute(kConfirmadosDesde, {{QStringLiteral("de"), marca_}})
            .rows.front()
            .value(0)
            .toLongLong();
    }
    return agora() - marca_;
}

}  // namespace esteira::db
