#pragma once

#include <QString>

#include "types.h"

// SQL fragments whose spelling differs between the engines. Everything else in the statements is
// SQL both engines run as it is. A server routine schema.package.name is the SQL function
// schema_package_name on both engines.
namespace esteira::db::dialect {

// Server date and time in whole seconds, read when the statement runs (also inside a transaction,
// where PostgreSQL's LOCALTIMESTAMP stays at the transaction's start).
QString now(Engine engine);
QString truncDate(Engine engine, const QString& expr);      // date-time at midnight of expr's day
QString hourMinute(Engine engine, const QString& expr);     // 'HH24:MI' text of expr
QString nextValue(Engine engine, const QString& sequence);  // next value of a named sequence
// Boolean expression: the named sequence ("schema.name") exists. Reading a missing sequence fails
// the statement, and on PostgreSQL the whole transaction with it; this asks without failing.
QString sequenceExists(Engine engine, const QString& sequence);
QString currentUser(Engine engine);  // the session's database user name
// Statement that starts a unit of work that will write. SQLite takes the write lock at once
// (BEGIN IMMEDIATE), so a busy database is reported before anything was done.
QString beginWrite(Engine engine);

}  // namespace esteira::db::dialect
