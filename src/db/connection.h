#pragma once

#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

#include "esteira/esteira.h"
#include "result_set.h"
#include "sql_parameters.h"
#include "types.h"

namespace esteira::db {

class Backend;
class Query;

// A value handed to a statement: the value (null allowed) and its declared type.
struct BoundValue {
    QVariant value;
    ParamType type = ParamType::Unknown;
};

// The database connection object ("Data_Base"): a parameter list of name=value lines, and either
// its own login from that list or a host's open handle that it adopts and never closes.
//
// Every statement runs whole under the connection's mutex, so the UI thread, the reading thread
// and label threads share one session without their statements interleaving. A Transaction holds
// the same mutex for its whole life.
//
// Parameters read by the own login: "SERVER NAME" (sqlite:<folder> or a postgresql:// URI),
// "USER NAME", "PASSWORD", "DEFAULT COMPANY". Secrets are never logged or put in messages.
class Connection {
public:
    explicit Connection(QString databaseName = QStringLiteral("Data_Base"));
    ~Connection();  // closes its own login; an adopted handle is only dropped
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& databaseName() const { return databaseName_; }

    // The parameter list as text, one "name=value" per line.
    QString params() const;
    // Replaces the whole list. Refused (DatabaseError) while a handle is held.
    void setParams(const QString& text);
    // Value of one parameter ("" when missing); names compare case-insensitively.
    QString param(const QString& name) const;

    // Role the own login enables after connecting. The server checks that the login user is a
    // member of it, so no role password travels or is kept.
    void setRole(const QString& role);

    // Adopts a host's open connection (no login, no after-connect step). A null handle or a
    // null native pointer adopts nothing. Any connection held before is closed or dropped.
    void adopt(const EsteiraDbHandle* handle);
    // Closes the own login, or drops an adopted handle without closing it.
    void close();
    bool isConnected() const;
    bool isAdopted() const;
    // Logs in with the parameter list unless connected; then runs the after-connect step.
    void open();
    // The native handle of the current connection (engine 0, native null when none).
    EsteiraDbHandle nativeHandle() const;

    // Engine of the current connection, or the one "SERVER NAME" names when not connected.
    Engine engine() const;

    // Runs a statement whose ":name" parameters were scanned into params; values are in the
    // order of params.names. Logs in first when needed. Raises DatabaseError on failure.
    ResultSet execute(const QString& sql, const SqlParameters& params,
                      const QList<BoundValue>& values);
    // Convenience for fixed statements: named values, types taken from the values.
    ResultSet execute(const QString& sql, const QVariantHash& values = {});

    // Runs a script of several statements, no parameters (schema installation, stored scripts).
    void executeScript(const QString& sql);

    bool inTransaction();
    // True when the open transaction failed on the server and can only be rolled back.
    bool transactionAborted();

    // Guards the session: statements and transactions of all threads.
    QRecursiveMutex& mutex() const { return mutex_; }

    // Queries register here so that closing datasets ("every open dataset") reaches them.
    void registerQuery(Query* query);
    void unregisterQuery(Query* query);
    void closeDatasets();

private:
    void login();
    void afterConnect();
    void ensureConnected();

    QString databaseName_;
    mutable QRecursiveMutex mutex_;
    QList<std::pair<QString, QString>> params_;  // guarded by mutex_
    QString role_;                               // guarded by mutex_
    std::unique_ptr<Backend> backend_;           // guarded by mutex_
    bool adopted_ = false;                       // guarded by mutex_

    QMutex queriesMutex_;  // guards queries_ only; never held while a statement runs
    QSet<Query*> queries_;
};

// The process-wide connection every query names unless told otherwise.
Connection& Data_Base();

}  // namespace esteira::db
