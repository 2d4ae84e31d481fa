#pragma once

#include <QMutexLocker>

#include "connection.h"

namespace esteira::db {

// A unit of work on the shared session: holds the connection's mutex from start to end, so no
// other thread's statement lands inside it. Rolls back unless committed; a COMMIT that fails
// rolls back too, so the session never stays inside a transaction nobody will end. On SQLite it
// starts as a write transaction (BEGIN IMMEDIATE): a second connection learns at the start that
// the database is busy instead of failing half-way. Inside a transaction the host already opened
// it works as a savepoint. When the session dies under it, the unit fails: its statements and
// its COMMIT raise DatabaseError::Kind::ConnectionLost, rollback sends nothing, and no new
// session is opened until it ends (a COMMIT cut off on its way says that its outcome is unknown).
class Transaction {
public:
    explicit Transaction(Connection& connection = Data_Base());
    ~Transaction();
    Transaction(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction& operator=(Transaction&&) = delete;

    void commit();
    void rollback();

private:
    void undo();     // rolls back the unit without touching open_
    void abandon();  // after a failed COMMIT: undoes what is left and ends the unit
    void finish();   // marks the unit ended, here and in the connection

    Connection* connection_;
    quint64 session_ = 0;
    bool savepoint_ = false;
    bool open_ = false;
};

}  // namespace esteira::db
