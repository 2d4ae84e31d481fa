#include "field.h"

#include <cmath>

#include "bound_value.h"
#include "database_error.h"
#include "regional/regional.h"

namespace esteira::db {

QString Field::asString() const {
    if (value_.isNull()) return {};
    if (value_.typeId() == QMetaType::Double || value_.typeId() == QMetaType::Float) {
        return regional::formatNumber(value_.toDouble());
    }
    if (value_.typeId() == QMetaType::QDateTime)
        return regional::formatDateTime(value_.toDateTime());
    if (value_.typeId() == QMetaType::QDate) return regional::formatDate(value_.toDate());
    if (value_.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value_.toByteArray());
    return value_.toString();
}

double Field::asFloat() const {
    if (value_.isNull()) return 0;
    if (isNumeric(value_)) return value_.toDouble();
    const QString text = value_.toString();
    if (text.trimmed().isEmpty()) return 0;
    if (const auto number = regional::parseNumber(text)) return *number;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);  // a number the database wrote as text
    if (ok) return value;
    throw DatabaseError(QStringLiteral("'%1' não é um valor numérico válido").arg(text));
}

qint64 Field::asInteger() const {
    if (value_.typeId() == QMetaType::LongLong || value_.typeId() == QMetaType::Int) {
        return value_.toLongLong();
    }
    return qint64(std::llround(asFloat()));
}

QDateTime Field::asDateTime() const {
    if (value_.isNull()) return {};
    if (value_.typeId() == QMetaType::QDateTime) return value_.toDateTime();
    if (value_.typeId() == QMetaType::QDate) return value_.toDate().startOfDay();
    const QString text = value_.toString();
    QDateTime value = QDateTime::fromString(text, Qt::ISODate);
    if (!value.isValid()) value = regional::parseDateTime(text);
    if (!value.isValid()) {
        throw DatabaseError(QStringLiteral("'%1' não é uma data válida").arg(text));
    }
    return value;
}

QByteArray Field::asBytes() const {
    if (value_.typeId() == QMetaType::QByteArray) return value_.toByteArray();
    return asString().toUtf8();
}

}  // namespace esteira::db
