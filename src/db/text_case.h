#pragma once

#include <QString>

#include "types.h"

// Upper and lower case of text in SQL, the same on both engines and for every letter (SQLite's
// own upper() and lower() change ASCII letters only).
namespace esteira::db {

class Connection;

// SQL expression of expr in upper (or lower) case on the engine, by Unicode rules.
QString caseExpression(Engine engine, bool upper, const QString& expr);

// Makes the functions caseExpression names available on the connection: on SQLite they are
// registered on the session (once per native connection); PostgreSQL has them built in.
void prepareCaseFunctions(Connection& connection);

}  // namespace esteira::db
