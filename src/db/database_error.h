#pragma once

#include <QString>
#include <stdexcept>

namespace esteira::db {

// A statement or connection failure: the database's own message and the statement that failed.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const QString& message, const QString& sql = {})
        : std::runtime_error(message.toStdString()), message_(message), sql_(sql) {}

    const QString& message() const { return message_; }
    const QString& sql() const { return sql_; }

private:
    QString message_;
    QString sql_;
};

}  // namespace esteira::db
