#pragma once

#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "esteira/esteira.h"
#include "result_set.h"
#include "sql_parameters.h"
#include "types.h"

namespace esteira::db {

class Backend;
class DatabaseError;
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
// "USER NAME", "PASSWORD", "DEFAULT COMPANY", and "READ ONLY" (1: the session can only read:
// SQLite files opened for reading, PostgreSQL transactions read-only by default). Secrets are
// never logged or put in messages.
//
// Losing the database: a statement that fails because the session is gone (or the embedded file
// stays locked past the busy timeout) raises DatabaseError::Kind::ConnectionLost and is never
// re-run here: its outcome is unknown to us. Before each statement a session the server has
// closed meanwhile is noticed without sending anything. On the own login the next statement
// logs in again (with the after-connect step) once the back-off delay allows, and fails fast
// before that; a Transaction begun on the lost session fails to its end instead. An adopted
// handle is never reopened or closed here: its loss is an outage that lasts until the host hands
// over a new handle (adopt, as DBSync does), and aguardarConexao waits for that. An outage is
// logged once when it starts and once, with its duration, when it ends.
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
    // null native pointer adopts nothing. Any connection held before is closed or dropped. A
    // handle that replaces a lost adopted one carries the outage on until it answers, and wakes
    // aguardarConexao at once.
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

    // True from a lost connection until the database answers again.
    bool conexaoPerdida() const;
    // One attempt, now: logs in again when the session was lost (never for an adopted handle or
    // inside a Transaction), else checks that the database answers. True when it can be used.
    bool tentarReconectar();
    // Tries again with growing pauses (0.2 s doubling up to 5 s; a newly adopted handle is tried
    // at once) until the database can be used (true) or stop is requested or limit has passed
    // (false). Holds the connection only while trying, so other threads' statements fail fast
    // meanwhile instead of queueing behind it.
    bool aguardarConexao(std::stop_token stop,
                         std::chrono::milliseconds limit = std::chrono::milliseconds::max());

    // Guards the session: statements and transactions of all threads.
    QRecursiveMutex& mutex() const { return mutex_; }

    // Queries register here so that closing datasets ("every open dataset") reaches them.
    void registerQuery(Query* query);
    void unregisterQuery(Query* query);
    void closeDatasets();

private:
    friend class Transaction;
    using Clock = std::chrono::steady_clock;

    void login();
    void afterConnect();
    // Drops a session the server has closed, then logs in unless a session is held.
    void ensureConnected();
    // Runs one statement of a caller; sorts out a lost connection.
    template <typename Run>
    auto run(const QString& sql, Run&& statement);
    // A failure of kind ConnectionLost: starts the outage, drops a dead own session, and returns
    // the error to raise (an adopted handle's loss says that it is not reopened).
    DatabaseError lost(const DatabaseError& error);
    void startOutage(const QString& reason);
    void outageEnded();
    void scheduleRetry();
    enum class Attempt { Usable, Retry, Never };
    Attempt attempt();

    // Units of work (Transaction): a unit begun on a session that is lost fails to its end; no
    // new session is opened under it. beginUnit returns the session the unit runs on.
    quint64 beginUnit();
    void endUnit();
    // True while session is the current session and it is not known to be gone.
    bool sessionAlive(quint64 session);

    QString databaseName_;
    mutable QRecursiveMutex mutex_;
    QList<std::pair<QString, QString>> params_;  // guarded by mutex_
    QString role_;                               // guarded by mutex_
    std::unique_ptr<Backend> backend_;           // guarded by mutex_
    bool adopted_ = false;                       // guarded by mutex_
    quint64 session_ = 0;                        // guarded by mutex_; counts logins and adoptions
    int units_ = 0;                              // guarded by mutex_; open Transactions
    bool connecting_ = false;  // guarded by mutex_; the after-connect step is running
    // Outage state, guarded by mutex_: when it started (for its logged duration), the last
    // reason, the pause before the next login and when it may be tried.
    std::optional<Clock::time_point> lostSince_;
    QString lostReason_;
    std::chrono::milliseconds retryDelay_{0};
    Clock::time_point nextAttempt_;

    // Wakes the pauses of aguardarConexao when a new handle is adopted; counts adoptions.
    std::mutex pauseMutex_;
    std::condition_variable_any pause_;
    quint64 adoptions_ = 0;  // guarded by pauseMutex_

    QMutex queriesMutex_;  // guards queries_ only; never held while a statement runs
    QSet<Query*> queries_;
};

// Time spent in statements by the calling thread, for benchmarks: while started, every statement
// this thread runs through a Connection adds its duration (the engine's call: sending, running,
// reading the rows back) and one to the count. Off by default; then it costs one thread-local test
// per statement.
struct TempoComandos {
    std::chrono::nanoseconds tempo{0};
    qint64 comandos = 0;
};
// Starts (or restarts from zero) the calling thread's accumulator.
void iniciarMedicaoComandos();
// What the calling thread's statements took since the start, and stops measuring.
TempoComandos encerrarMedicaoComandos();
// What they took so far, still measuring.
TempoComandos medicaoComandos();

// The process-wide connection every query names unless told otherwise.
Connection& Data_Base();

}  // namespace esteira::db
