#include "bound_value.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "database_error.h"
#include "regional.h"

namespace esteira::db {

namespace {

[[noreturn]] void invalid(const QString& name, const QVariant& value, const char* what) {
    throw DatabaseError(QStringLiteral("Valor '%1' inválido para o parâmetro %2: esperado %3")
                            .arg(value.toString(), name, QString::fromLatin1(what)));
}

std::optional<double> numberFrom(const QVariant& value) {
    if (isNumeric(value)) return value.toDouble();
    switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            const QString text = value.toString().trimmed();
            bool ok = false;
            const double plain = text.toDouble(&ok);
            if (ok) return plain;
            return regional::parseNumber(text);
        }
        default:
            return std::nullopt;
    }
}

QDateTime dateTimeFrom(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QDateTime:
            return value.toDateTime();
        case QMetaType::QDate:
            return value.toDate().startOfDay();
        case QMetaType::QString: {
            const QString text = value.toString();
            QDateTime parsed = parseIsoDateTime(text);
            if (!parsed.isValid()) parsed = regional::parseDateTime(text);
            return parsed;
        }
        default:
            return {};
    }
}

// Whole numbers that a 64-bit integer holds exactly.
bool isWhole(double value) {
    return std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e18;
}

}  // namespace

QString exactNumberText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (isWhole(value)) return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isNumeric(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Bool:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

QString isoDateTime(const QDateTime& value) {
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parseIsoDateTime(const QString& text) {
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
    if (!shape.match(text).hasMatch()) return {};
    QString t = text;
    t.replace(u'T', u' ');
    if (t.size() == 10) return QDate::fromString(t, Qt::ISODate).startOfDay();
    if (t.size() == 16) t += QStringLiteral(":00");
    return QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

CanonicalValue canonicalValue(const BoundValue& bound, const QString& name) {
    const QVariant& v = bound.value;
    if (v.isNull() || !v.isValid()) return {QVariant(), bound.type};

    switch (bound.type) {
        case ParamType::Integer: {
            const auto number = numberFrom(v);
            if (!number || !std::isfinite(*number)) invalid(name, v, "um número inteiro");
            return {QVariant(qlonglong(std::llround(*number))), ParamType::Integer};
        }
        case ParamType::Float: {
            const auto number = numberFrom(v);
            if (!number || !std::isfinite(*number)) invalid(name, v, "um número");
            return {QVariant(*number), ParamType::Float};
        }
        case ParamType::Date:
        case ParamType::DateTime: {
            QDateTime value = dateTimeFrom(v);
            if (!value.isValid()) invalid(name, v, "uma data");
            if (bound.type == ParamType::Date) value = value.date().startOfDay();
            return {QVariant(value), bound.type};
        }
        case ParamType::Text:
            switch (v.typeId()) {
                case QMetaType::QDateTime:
                case QMetaType::QDate:
                    return {QVariant(isoDateTime(dateTimeFrom(v))), ParamType::Text};
                case QMetaType::Double:
                case QMetaType::Float:
                    return {QVariant(exactNumberText(v.toDouble())), ParamType::Text};
                default:
                    return {QVariant(v.toString()), ParamType::Text};
            }
        case ParamType::Unknown:
            break;
    }

    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
        case QMetaType::Short:
        case QMetaType::UShort:
            return {QVariant(v.toLongLong()), ParamType::Integer};
        case QMetaType::Double:
        case QMetaType::Float: {
            // A whole number goes as an integer, so that it meets integer and decimal key columns
            // on their own type (and their indexes) instead of as a binary fraction.
            const double number = v.toDouble();
            if (isWhole(number)) return {QVariant(qlonglong(number)), ParamType::Integer};
            return {QVariant(number), ParamType::Float};
        }
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            return {QVariant(dateTimeFrom(v)), ParamType::DateTime};
        case QMetaType::QByteArray:
            return {v, ParamType::Unknown, true};
        default:
            return {QVariant(v.toString()), ParamType::Unknown};
    }
}

}  // namespace esteira::db
