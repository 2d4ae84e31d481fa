#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "types.h"

namespace esteira::db {

// One value of a result row, read the way the station's code reads fields: a null reads as an
// empty text, 0 or an invalid date-time; numbers written as text use the workstation format.
class Field {
public:
    Field() = default;
    Field(QVariant value, FieldKind kind) : value_(std::move(value)), kind_(kind) {}

    const QVariant& value() const { return value_; }
    FieldKind kind() const { return kind_; }
    bool isNull() const { return value_.isNull(); }

    QString asString() const;
    double asFloat() const;    // text that is no number raises DatabaseError
    qint64 asInteger() const;  // rounds a fractional number, like a float-to-integer field
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

private:
    QVariant value_;
    FieldKind kind_ = FieldKind::Other;
};

}  // namespace esteira::db
