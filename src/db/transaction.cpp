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
        session_ = connection_->beginUnit();
        open_ = true;
    } catch (...) {
        connection_->mutex().unlock();
        throw;
    }
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      session_(other.session_),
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
    // Checked before COMMIT is sent: a unit whose session is already gone was not kept.
    if (!connection_->sessionAlive(session_)) {
        finish();
        throw DatabaseError(QStringLiteral("Conexão com o banco de dados perdida durante uma "
                                           "transação; nada dela foi gravado"),
                            {}, DatabaseError::Kind::ConnectionLost);
    }
    try {
        if (connection_->transactionAborted()) {
            // The server would turn this COMMIT into a silent ROLLBACK.
            throw DatabaseError(
                QStringLiteral("Transação desfeita: um comando dela falhou e nada foi gravado"));
        }
        connection_->executeScript(savepoint_ ? kReleaseSavepoint : QStringLiteral("COMMIT"));
    } catch (const DatabaseError& error) {
        if (error.kind() == DatabaseError::Kind::ConnectionLost &&
            !connection_->sessionAlive(session_)) {
            // The session died with the COMMIT on its way: the server may have kept the unit.
            finish();
            throw DatabaseError(
                QStringLiteral("Conexão com o banco de dados perdida ao gravar a transação; não se "
                               "sabe se ela foi gravada: %1")
                    .arg(error.message()),
                error.sql(), DatabaseError::Kind::ConnectionLost);
        }
        abandon();
        throw;
    } catch (...) {
        abandon();
        throw;
    }
    finish();  // only now: a unit whose COMMIT failed is still open until undone
}

void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    // The unit stays counted while ROLLBACK is on its way, so that a session dying meanwhile is
    // not replaced by a new one for it.
    try {
        undo();
    } catch (...) {
        connection_->endUnit();
        throw;
    }
    connection_->endUnit();
}

void Transaction::abandon() {
    // A refused COMMIT may leave the session inside the transaction (SQLite keeps it open when
    // the file is busy); undo it so that no later statement of any thread lands in it.
    try {
        undo();
    } catch (...) {
        // The session is gone; the error of the COMMIT is the one to report.
    }
    finish();
}

void Transaction::finish() {
    open_ = false;
    connection_->endUnit();
}

void Transaction::undo() {
    // A lost session took the unit with it; there is nothing to send.
    if (!connection_->sessionAlive(session_)) return;
    if (savepoint_) {
        connection_->executeScript(kRollbackSavepoint);
    } else if (connection_->inTransaction()) {
        // PostgreSQL ends the transaction itself when COMMIT fails; ROLLBACK only when open.
        connection_->executeScript(QStringLiteral("ROLLBACK"));
    }
}

}  // namespace esteira::db
