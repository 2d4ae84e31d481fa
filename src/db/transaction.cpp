#include "transaction.h"

#include "database_error.h"

namespace esteira::db {

Transaction::Transaction(Connection& connection) : connection_(&connection) {
    connection_->mutex().lock();
    try {
        savepoint_ = connection_->inTransaction();
        connection_->executeScript(savepoint_ ? QStringLiteral("SAVEPOINT esteira_transacao")
                                              : QStringLiteral("BEGIN"));
        open_ = true;
    } catch (...) {
        connection_->mutex().unlock();
        throw;
    }
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      savepoint_(other.savepoint_),
      open_(std::exchange(other.open_, false)) {}

Transaction::~Transaction() {
    if (!connection_) return;
    if (open_) {
        try {
            rollback();
        } catch (...) {
            // The session is gone or the server refused; nothing of this unit was kept.
        }
    }
    connection_->mutex().unlock();
}

void Transaction::commit() {
    if (!open_) throw DatabaseError(QStringLiteral("Transação já encerrada"));
    open_ = false;
    connection_->executeScript(savepoint_ ? QStringLiteral("RELEASE SAVEPOINT esteira_transacao")
                                          : QStringLiteral("COMMIT"));
}

void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    connection_->executeScript(
        savepoint_
            ? QStringLiteral(
                  "ROLLBACK TO SAVEPOINT esteira_transacao; RELEASE SAVEPOINT esteira_transacao")
            : QStringLiteral("ROLLBACK"));
}

}  // namespace esteira::db
