#pragma once

#include <QString>

namespace esteira::db {
class Connection;
}

// Creation of the plant database on either engine.
namespace esteira::schema {

struct InitOptions {
    bool demo = false;       // load the demo plant (dates relative to today)
    bool overwrite = false;  // replace an existing database instead of refusing
    QString user, password;  // own login (PostgreSQL) or session user name (SQLite); never logged
};

// Creates every schema object in the database the locator names: "sqlite:<folder>" (the folder
// and its files are created) or a PostgreSQL libpq URI / key=value string. Refuses a locator that
// already holds the schema unless options.overwrite. All or nothing: a failure leaves no
// half-built database. Raises db::DatabaseError.
void initDatabase(const QString& locator, const InitOptions& options);

// True when the connection's database holds the schema. Runs only catalogue queries, so it
// never aborts a transaction the connection may be in.
bool hasSchema(esteira::db::Connection& connection);

}  // namespace esteira::schema
