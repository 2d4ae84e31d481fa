#pragma once

#include <QString>
#include <stdexcept>

namespace esteira::db {

// A statement or connection failure: the database's own message and the statement that failed.
// Damaged: a database file exists but is not a readable database (to be restored, not rebuilt).
class DatabaseError : public std::runtime_error {
public:
    enum class Kind { Other, Damaged };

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
