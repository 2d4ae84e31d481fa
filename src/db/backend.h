#pragma once

#include <QString>
#include <memory>

#include "connection.h"
#include "result_set.h"
#include "sql_parameters.h"
#include "types.h"

namespace esteira::db {

// One engine's session. Callers hold the connection's mutex.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Engine engine() const = 0;
    virtual void* native() const = 0;
    virtual ResultSet execute(const QString& sql, const SqlParameters& params,
                              const QList<BoundValue>& values) = 0;
    virtual bool inTransaction() const = 0;
    // True while the open transaction can only end in ROLLBACK because one of its statements
    // failed (PostgreSQL then answers COMMIT with ROLLBACK instead of an error).
    virtual bool transactionAborted() const { return false; }
    // Runs a script of several statements without parameters (schema installation).
    virtual void executeScript(const QString& sql) = 0;

    // False once the session is known to be gone (the server closed it, even while it was idle),
    // so that no statement is sent on it. Reads what the server sent unasked; no round trip.
    virtual bool alive() { return true; }
    // The database can be used again: a round trip to the server, or the embedded write lock
    // taken and released. Raises DatabaseError (ConnectionLost while it cannot).
    virtual void probe() = 0;
};

// Own login to the SQLite database in folder (its schema files attached), with the server
// functions registered for userName; readOnly opens every file for reading only. Raises
// DatabaseError when the folder holds no database.
std::unique_ptr<Backend> openSqlite(const QString& folder, const QString& userName,
                                    bool readOnly = false);
// Runs on a host's open handle; never closes it.
std::unique_ptr<Backend> adoptSqlite(void* handle, const QString& userName);
// Commits of transactions that changed rows on the own login whose native handle this is, since
// it logged in (its commit hook); 0 for any other handle. The caller holds the connection's mutex.
qint64 commitsSqlite(void* handle);

// Own login to PostgreSQL: a libpq URI or key=value string, user and password kept apart.
std::unique_ptr<Backend> openPostgres(const QString& locator, const QString& user,
                                      const QString& password);
std::unique_ptr<Backend> adoptPostgres(void* handle);

}  // namespace esteira::db
