#pragma once

#include <QString>
#include <stdexcept>

namespace esteira::db {

// A statement or connection failure: the database's own message and the statement that failed.
// Damaged: a database file exists but is not a readable database (to be restored, not rebuilt).
// ConnectionLost: the database could not be reached (the session died, the server is down or
// restarting, an embedded file stayed locked by another connection past the busy timeout); the
// statement may be tried again once Connection::aguardarConexao says the database is back, but
// a statement that failed this way is never re-run by the connection itself.
// Storage: an embedded database file cannot be written (disk full, read-only, I/O error); what
// was recorded before is intact.
// Exhausted: the process or the server ran out of a resource (open files, memory) for this
// statement; it passes once some are freed, so the statement may be tried again later.
class DatabaseError : public std::runtime_error {
public:
    enum class Kind { Other, Damaged, ConnectionLost, Storage, Exhausted };

    DatabaseError(const QString& message, const QString& sql = {}, Kind kind = Kind::Other)
        : std::runtime_error(message.toStdString()), message_(message), sql_(sql), kind_(kind) {}

    const QString& message() const { return message_; }
    const QString& sql() const { return sql_; }
    Kind kind() const { return kind_; }

private:
    QString message_;
    QString sql_;
    Kind kind_;
};

}  // namespace esteira::db
