#include "transaction.h"

#include "database_error.h"
#include "dialect.h"

namespace esteira::db {

namespace {

const QString kSavepoint = QStringLiteral("SAVEPOINT esteira_transacao");
const QString kReleaseSavepoint = QStringLiteral("RELEASE SAVEPOINT esteira_transacao");
const QString kRollbackSavepoint =
    QStringLiteral("ROLLBACK TO SAVEPOINT esteira_transacao; RELEASE SAVEPOINT esteira_transacao");

}  // namespace

Transaction::Transaction(Connection& connection) : connection_(&connection) {
    connection_->mutex().lock();
    try {
        savepoint_ = connection_->inTransaction();
        connection_->executeScript(savepoint_ ? kSavepoint
                                              : dialect::beginWrite(connection_->engine()));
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
    try {
        if (connection_->transactionAborted()) {
            // The server would turn this COMMIT into a silent ROLLBACK.
            throw DatabaseError(
                QStringLiteral("Transação desfeita: um comando dela falhou e nada foi gravado"));
        }
        connection_->executeScript(savepoint_ ? kReleaseSavepoint : QStringLiteral("COMMIT"));
    } catch (...) {
        // A refused COMMIT may leave the session inside the transaction (SQLite keeps it open
        // when the file is busy); undo it so that no later statement of any thread lands in it.
        try {
            undo();
        } catch (...) {
            // The session is gone; the error of the COMMIT is the one to report.
        }
        open_ = false;
        throw;
    }
    open_ = false;  // only now: a unit whose COMMIT failed is still open until undone
}

void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    undo();
}

void Transaction::undo() {
    if (savepoint_) {
        connection_->executeScript(kRollbackSavepoint);
    } else if (connection_->inTransaction()) {
        // PostgreSQL ends the transaction itself when COMMIT fails; ROLLBACK only when open.
        connection_->executeScript(QStringLiteral("ROLLBACK"));
    }
}

}  // namespace esteira::db
