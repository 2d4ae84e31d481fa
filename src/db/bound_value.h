#pragma once

#include <QString>
#include <QVariant>

#include "connection.h"

namespace esteira::db {

// A parameter value brought to one of the types the engines are sent: null, qlonglong, double,
// QDateTime, QString or QByteArray. The declared type decides when there is one; otherwise the
// value's own type does, and a whole floating number becomes an integer. Engines send a Float
// as an exact decimal (PostgreSQL numeric from exactNumberText), never as a binary fraction. A
// value that cannot take its declared type raises DatabaseError naming the parameter.
struct CanonicalValue {
    QVariant value;
    ParamType type = ParamType::Unknown;  // Text also stands for "no declared type" on text
    bool isBlob = false;
};

// True for the numeric and Boolean variant types.
bool isNumeric(const QVariant& value);

CanonicalValue canonicalValue(const BoundValue& bound, const QString& name);

// The shortest decimal text that reads back as value ("0.1", not "0.10000000000000001"); whole
// numbers without a fraction; "NaN", "Infinity", "-Infinity" as the servers spell them.
QString exactNumberText(double value);

// 'YYYY-MM-DD HH:MM:SS', the text both engines store and read date-times as.
QString isoDateTime(const QDateTime& value);
// Invalid unless exactly that shape, or the date alone, or without the seconds, or with a
// fraction of a second (dropped); a 'T' may stand for the space. Local time.
QDateTime parseIsoDateTime(QStringView text);
QDateTime parseIsoDateTime(const char* text, qsizetype size);  // the server's Latin-1 text

}  // namespace esteira::db
