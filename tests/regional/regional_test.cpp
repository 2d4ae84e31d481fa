// The workstation's regional format and the number helpers of device and box-number text.
#include <gtest/gtest.h>

#include "regional/regional.h"
#include "regional/texto_numerico.h"

namespace esteira::regional {
namespace {

// Without a picture no thousands separator is written; with one, the picture sets grouping,
// decimals and leading zeros, and 1234.567 is rounded to 1.234,57.
TEST(Regional, FormatsAndReadsTheWorkstationNumberFormat) {
    EXPECT_EQ(formatNumber(1234.5), QStringLiteral("1234,5"));
    EXPECT_EQ(formatNumber(-3.0), QStringLiteral("-3"));
    EXPECT_EQ(formatNumber(1234.567, QStringLiteral("#,##0.00")), QStringLiteral("1.234,57"));
    EXPECT_EQ(formatNumber(0.5, QStringLiteral("#,##0.00")), QStringLiteral("0,50"));
    EXPECT_EQ(formatNumber(-1234567.0, QStringLiteral("#,##0.00")),
              QStringLiteral("-1.234.567,00"));
    EXPECT_EQ(formatNumber(42, QStringLiteral("000000")), QStringLiteral("000042"));
    EXPECT_EQ(formatNumber(0.004, QStringLiteral("#,##0.00")), QStringLiteral("0,00"));

    EXPECT_EQ(parseNumber(QStringLiteral("1.234,5")), 1234.5);
    EXPECT_EQ(parseNumber(QStringLiteral(" -7 ")), -7.0);
    EXPECT_EQ(parseNumber(QStringLiteral("0,25")), 0.25);
    // "1.5" is refused although "1.234,5" is read: the point is not a decimal mark here.
    for (const char* bad : {"", "abc", "1.5", "1,2,3", "-", "12a"}) {
        EXPECT_FALSE(parseNumber(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_EQ(parseDateTime(QStringLiteral("15/12/2026 08:30")),
              QDateTime(QDate(2026, 12, 15), QTime(8, 30)));
    // A time of midnight is left out, so only the date is written.
    EXPECT_EQ(formatDateTime(QDateTime(QDate(2026, 1, 2), QTime(0, 0))),
              QStringLiteral("02/01/2026"));
}

TEST(TextoNumerico, Helpers) {
    // Anything but a digit is dropped, accented letters included.
    EXPECT_EQ(SomenteNumeros(u"a1-2,3 4é5"_qs), u"12345"_qs);
    EXPECT_EQ(SomenteNumeros(QString()), QString());

    // The second argument is what comes back when the text is empty or not a number.
    EXPECT_EQ(TextoParaNumero(u"0000012345"_qs, 0), 12345.0);
    EXPECT_EQ(TextoParaNumero(u"1.234,5"_qs, 0), 1234.5);
    // Unlike parseNumber, which refuses a misplaced point, this gives 1234.
    EXPECT_EQ(TextoParaNumero(u"12.34"_qs, 0), 1234.0);  // every point removed
    EXPECT_EQ(TextoParaNumero(u"12A"_qs, -1), -1.0);
    EXPECT_EQ(TextoParaNumero(QString(), 7), 7.0);

    EXPECT_EQ(CompletarZerosEsquerda(u"123"_qs, 9), u"000000123"_qs);
    // Text already longer than the width is returned whole, never cut.
    EXPECT_EQ(CompletarZerosEsquerda(u"1234567890"_qs, 9), u"1234567890"_qs);
    EXPECT_EQ(CompletarZerosEsquerda(QString(), 3), u"000"_qs);
}

}  // namespace
}  // namespace esteira::regional
