#pragma once

#include <QMutexLocker>

#include "connection.h"

namespace esteira::db {

// A unit of work on the shared session: holds the connection's mutex from start to end, so no
// other thread's statement lands inside it. Rolls back unless committed. Inside a transaction
// the host already opened it works as a savepoint.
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
    Connection* connection_;
    bool savepoint_ = false;
    bool open_ = false;
};

}  // namespace esteira::db
