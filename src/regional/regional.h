#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The workstation's regional format: decimal comma, dates as dd/mm/yyyy.
namespace esteira::regional {

// "1234,5" (no thousands separator; as many decimals as needed, up to 15 significant digits).
QString formatNumber(double value);
// Picture format such as "#,##0.00" or "000000": grouping with "." and decimals with ",".
QString formatNumber(double value, const QString& picture);
// "dd/mm/yyyy", with " hh:mm:ss" unless the time is midnight.
QString formatDateTime(const QDateTime& value);
QString formatDate(const QDate& value);

// Reads "1234,5", "1.234,5", "-3", " 7 " (blanks trimmed); nullopt when it is no number.
std::optional<double> parseNumber(const QString& text);
// Reads "dd/mm/yyyy" with an optional " hh:mm[:ss]"; an invalid value when it is no date.
QDateTime parseDateTime(const QString& text);

}  // namespace esteira::regional
