/*
 * Writes and reads numbers and dates in one fixed regional form: "." between thousands, "," before
 * decimals, day before month. Numbers pass through Qt's point-decimal text and have their
 * separators swapped, so the system's locale plays no part. The readers return nullopt or an
 * invalid date for text they cannot read.
 */
#include "regional.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace esteira::regional {

namespace {

QString groupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Counts from the right: "1234567" gets points before the digits at index 1 and 4, giving
        // "1.234.567".
        if (i > 0 && (n - i) % 3 == 0) out += u'.';
        out += digits[i];
    }
    return out;
}

}  // namespace

QString formatNumber(double value) {
    if (!std::isfinite(value)) return QString::number(value);
    // Fifteen significant digits hide binary residue, so 0.1 + 0.2 is written "0,3".
    QString text = QString::number(value, 'g', 15);
    // Very large or small values come out with an exponent, which parseNumber refuses; 0.00001234
    // becomes "0,000012".
    if (text.contains(u'e')) text = QString::number(value, 'f', 6);
    // Zeros are cut only after a point, or 1200 would become 12.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    text.replace(u'.', u',');
    return text;
}

QString formatNumber(double value, const QString& picture) {
    // Picture characters: '0' a digit always shown, '#' a digit shown when significant,
    // ',' thousands grouping, '.' the decimal point. Anything else is not a picture.
    const qsizetype point = picture.indexOf(u'.');
    const QString intPart = point < 0 ? picture : picture.left(point);
    const QString fracPart = point < 0 ? QString() : picture.mid(point + 1);
    const int decimals = int(fracPart.count(u'0') + fracPart.count(u'#'));
    const int minDecimals = int(fracPart.count(u'0'));
    const int minIntDigits = int(intPart.count(u'0'));
    const bool grouping = intPart.contains(u',');

    if (!std::isfinite(value)) return QString::number(value);
    // The sign is left out until the end, so padding and grouping see digits only. With
    // "#,##0.00", 1234.5 becomes "1234.50" here and ends as "1.234,50".
    QString fixed = QString::number(std::fabs(value), 'f', decimals);
    QString intDigits = fixed.section(u'.', 0, 0);
    QString fracDigits = decimals > 0 ? fixed.section(u'.', 1, 1) : QString();
    while (fracDigits.size() > minDecimals && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    if (intDigits == u"0" && minIntDigits == 0) intDigits.clear();
    while (intDigits.size() < minIntDigits)
        intDigits.prepend(u'0');
    if (grouping) intDigits = groupThousands(intDigits);
    QString out = intDigits;
    if (!fracDigits.isEmpty()) out += u',' + fracDigits;
    // Decided on the rounded text: -0.001 with "0.00" gives "0,00", without a minus.
    const bool negative = value < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? u'-' + out : out;
}

QString formatDate(const QDate& value) {
    return value.toString(QStringLiteral("dd/MM/yyyy"));
}

QString formatDateTime(const QDateTime& value) {
    if (!value.isValid()) return {};
    if (value.time() == QTime(0, 0)) return formatDate(value.date());
    return value.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

std::optional<double> parseNumber(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(\\d{1,3}(\\.\\d{3})+|\\d+)?(,\\d*)?$"));
    QString t = text.trimmed();
    if (t.isEmpty() || t == u"-" || t == u"+" || t == u"," || !pattern.match(t).hasMatch()) {
        return std::nullopt;
    }
    // Groups go first: were the comma already a point, it would be removed too. "1.234,5" becomes
    // "1234.5".
    t.remove(u'.');
    t.replace(u',', u'.');
    if (t.endsWith(u'.')) t.chop(1);
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

QDateTime parseDateTime(const QString& text) {
    const QString t = text.trimmed();
    // A text without a time gives midnight, which formatDateTime writes back as a date alone.
    for (const char* format : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy"}) {
        const QDateTime value = QDateTime::fromString(t, QString::fromLatin1(format));
        if (value.isValid()) return value;
    }
    return {};
}

}  // namespace esteira::regional
