/*
 * Turns loosely typed parameter values into one agreed form per declared type, and converts
 * numbers and date-times to and from text. canonicalValue is the centre: a declared type makes it
 * convert or throw a DatabaseError naming the parameter, while an unknown type makes it infer one
 * from the value. The helpers try the fixed machine format first and fall back to regional parsing
 * only when that fails. The ISO date parser is also offered on its own, for UTF-16 and for byte
 * text.
 */
#include "bound_value.h"

#include <QLocale>
#include <cmath>

#include "database_error.h"
#include "regional/regional.h"

namespace esteira::db {

namespace {

// Marked noreturn because callers dereference their optional right after the check that leads
// here.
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

// A date without a time becomes the start of that day. Types not listed yield an invalid
// QDateTime, which callers must test for.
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
    // The limit lies below the 64-bit maximum of about 9.2e18, so the casts to qint64 that follow
    // this test can't overflow.
    return std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e18;
}

}  // namespace

// Whole values are written without a decimal part or exponent, so 3.0 gives "3"; others get the
// shortest text that reads back as the same double, so 0.1 gives "0.1". NaN and the infinities are
// handled first because neither form suits them.
QString exactNumberText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (isWhole(value)) return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Judges the stored type, not the content: the text "12" is not numeric here, while a bool is.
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

namespace {

// The number written by count digits from position from, or -1 unless each is an ASCII digit
// (count stays small enough for an int).
template <typename At>
int number(At at, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = at(i);
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + int(c - u'0');
    }
    return value;
}

// Results come back with thousands of these, so the fixed shape is read by hand: no pattern
// matching or format parsing per value, only the local-time conversion the value needs.
template <typename At>
QDateTime parseIso(At at, qsizetype size) {
    // Accepts a date (10 characters), hours and minutes (16), seconds (19), or seconds with a
    // fraction (21 or more). Length 20 is refused because it would be a decimal point with no
    // digit after it. Checking the size first also keeps the fixed positions read below inside the
    // text.
    if (size != 10 && size != 16 && size != 19 && size < 21) return {};
    if (at(4) != u'-' || at(7) != u'-') return {};
    const int year = number(at, 0, 4), month = number(at, 5, 2), day = number(at, 8, 2);
    // The negative checks can't be left to QDate, which accepts -1 as a year and would take the
    // failure marker for a real one.
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day)) return {};
    const QDate date(year, month, day);
    if (size == 10) return date.startOfDay();
    if ((at(10) != u' ' && at(10) != u'T') || at(13) != u':') return {};
    const int hour = number(at, 11, 2), minute = number(at, 14, 2);
    int second = 0;
    if (size > 16) {
        if (at(16) != u':') return {};
        second = number(at, 17, 2);
        if (size > 19) {
            if (at(19) != u'.') return {};
            // Fraction digits are verified but then dropped, so "14:30:15.987" gives 14:30:15. A
            // zone suffix such as "Z" or "+03" isn't a digit and makes the whole value invalid.
            for (qsizetype i = 20; i < size; ++i) {
                if (number(at, i, 1) < 0) return {};
            }
        }
    }
    if (hour < 0 || minute < 0 || second < 0 || !QTime::isValid(hour, minute, second)) return {};
    return QDateTime(date, QTime(hour, minute, second));
}

}  // namespace

QDateTime parseIsoDateTime(QStringView text) {
    return parseIso([text](qsizetype i) { return char16_t(text[i].unicode()); }, text.size());
}

QDateTime parseIsoDateTime(const char* text, qsizetype size) {
    // Going through uchar keeps bytes above 127 from being sign-extended where char is signed. The
    // text needs no terminator, as only size characters are read.
    return parseIso([text](qsizetype i) { return char16_t(uchar(text[i])); }, size);
}

CanonicalValue canonicalValue(const BoundValue& bound, const QString& name) {
    const QVariant& v = bound.value;
    // A null keeps its declared type, so a null Date is still passed on as a Date.
    if (v.isNull() || !v.isValid()) return {QVariant(), bound.type};

    switch (bound.type) {
        case ParamType::Integer: {
            const auto number = numberFrom(v);
            if (!number || !std::isfinite(*number)) invalid(name, v, "um número inteiro");
            // Rounds to the nearest integer with halves away from zero: 2.5 becomes 3 and -2.5
            // becomes -3.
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
            // A Date parameter loses its time of day, so 14:30 on some day becomes the start of
            // that day.
            if (bound.type == ParamType::Date) value = value.date().startOfDay();
            return {QVariant(value), bound.type};
        }
        case ParamType::Text:
            // Dates and floating-point values get the fixed formats of this namespace instead of
            // QVariant's own text form.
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

    // Reached only with an unknown declared type, so the stored type decides and nothing is
    // rejected.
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
            // For example, 5.0 is sent as the integer 5, while 5.5 stays a Float.
            if (isWhole(number)) return {QVariant(qlonglong(number)), ParamType::Integer};
            return {QVariant(number), ParamType::Float};
        }
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            return {QVariant(dateTimeFrom(v)), ParamType::DateTime};
        case QMetaType::QByteArray:
            // Bytes pass through unconverted; this is the only result here that sets the third
            // member.
            return {v, ParamType::Unknown, true};
        default:
            // Text stays Unknown even when it looks like a number or a date; no meaning is
            // inferred from its content.
            return {QVariant(v.toString()), ParamType::Unknown};
    }
}

}  // namespace esteira::db
