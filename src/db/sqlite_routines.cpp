/*
 * Turns SQLite arguments into Qt and C++ values and turns results back, so that the schema
 * routines treat nulls, decimal commas, dates and error codes alike. A routine typically reads its
 * arguments with isNull, textOf and numberOf, runs a Statement, and ends with one of the result
 * functions. What lasts between calls sits in the SessionState reached through stateOf.
 */
#include "sqlite_routines.h"

#include <QRegularExpression>
#include <cmath>

namespace esteira::db::sqlite::routine {

// The registered user data is a pointer to a StatePtr, hence the two dereferences.
SessionState& stateOf(sqlite3_context* ctx) {
    return **static_cast<StatePtr*>(sqlite3_user_data(ctx));
}

QString dateTimeText(const QDateTime& value) {
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime serverNow() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

QDateTime parseDateText(const QString& text) {
    static const QRegularExpression iso(QStringLiteral(
        R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?(?:\.\d*)?)?\s*$)"));
    static const QRegularExpression regional(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    int y, mo, d;
    QRegularExpressionMatch m = iso.match(text);
    if (m.hasMatch()) {
        y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
    } else {
        m = regional.match(text);
        if (!m.hasMatch()) return {};
        d = m.captured(1).toInt(), mo = m.captured(2).toInt(), y = m.captured(3).toInt();
    }
    // Groups that did not take part in the match read as 0, so a date alone means midnight.
    // Impossible values such as 31/02/2024 or 25:00 give an invalid QDateTime.
    const QDate date(y, mo, d);
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time);
}

bool isNull(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL;
}

QString textOf(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                             sqlite3_value_bytes(v));
}

std::optional<double> numberOf(sqlite3_value* v) {
    // SQLite already reports text like '12.5' as a number here, so the text case is left with
    // forms such as '12,5', read as 12.5. '1.234,5' becomes '1.234.5' and gives nullopt, as null
    // does.
    switch (sqlite3_value_numeric_type(v)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return sqlite3_value_double(v);
        case SQLITE_TEXT: {
            QString t = textOf(v).trimmed();
            t.replace(u',', u'.');
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (ok) return d;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

void resultText(sqlite3_context* ctx, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void resultNumber(sqlite3_context* ctx, double value) {
    const double rounded = std::round(value * 1e6) / 1e6;  // keeps 0.5 + 0.1 from reading 0.6000…1
    // Below 9e15 a double holds whole numbers exactly, so 3.0 goes out as the integer 3.
    if (std::abs(rounded) < 9e15 && rounded == std::floor(rounded)) {
        sqlite3_result_int64(ctx, sqlite3_int64(rounded));
    } else {
        sqlite3_result_double(ctx, rounded);
    }
}

void resultError(sqlite3_context* ctx, const QString& message, int code) {
    const QByteArray utf8 = message.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
    // Must follow sqlite3_result_error, which resets the code to SQLITE_ERROR.
    if (code != SQLITE_ERROR && code != SQLITE_OK) sqlite3_result_error_code(ctx, code);
}

// False means the result is already set, and the caller just returns.
bool firstRowOrResult(Statement& statement, sqlite3_context* ctx) {
    if (statement.step()) return true;
    if (statement.failed()) {
        resultError(ctx, statement.error(), statement.code());
    } else {
        sqlite3_result_null(ctx);
    }
    return false;
}

}  // namespace esteira::db::sqlite::routine
