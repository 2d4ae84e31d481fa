/*
 * Checks the text that Oracle-style masks produce for numbers and dates, from tables of value,
 * mask and expected output. A loop sends each row to the formatter with a non-fatal check, so one
 * wrong row does not hide the rest, and a failing row prints its mask. The last test covers the
 * other way out: a mask outside the supported set raises ErroMascara, whose message quotes that
 * mask.
 */
#include <gtest/gtest.h>

#include "labels/mascara_oracle.h"

using esteira::labels::ErroMascara;
using esteira::labels::formatarDataMascara;
using esteira::labels::formatarNumeroMascara;

TEST(MascaraOracle, NumberMasks) {
    // A plain mask gives a fixed width, one sign place plus the mask: 12.5 in 999D99 fills seven
    // characters. FM drops the padding and the zeros that a 9 leaves optional, but not the D, so
    // 12 gives "12,". A number too big for the mask fills the width with #, three of them for 1234
    // in 99.
    const struct {
        double valor;
        const char* mascara;
        const char* esperado;
    } casos[] = {
        {12.5, "999D99", "  12,50"},
        {-12.5, "999D99", " -12,50"},
        {12.5, "FM999D99", "12,5"},
        {12, "FM999D99", "12,"},
        {1234567.891, "9G999G999D99", " 1.234.567,89"},
        {1234.5, "9G999G999D99", "     1.234,50"},
        {1234.5, "FM9G999G990D00", "1.234,50"},
        {5, "0999", " 0005"},
        {5, "9099", "  005"},
        {0, "999", "   0"},
        {0.5, "99D99", "   ,50"},
        {0.5, "90D99", "  0,50"},
        {0, "FM990D00", "0,00"},
        {2.675, "9D99", " 2,68"},  // decimal halves up, as the value was stored
        {-2.5, "FM9", "-3"},       // halves away from zero
        {0.125, "FM0D00", "0,13"},
        {-0.001, "90D99", "  0,00"},  // a value that rounds to zero has no sign
        {1234, "99", "###"},
        {1.5, "D99", "####"},
        {1234, "999G999", "   1.234"},
        {12.34, "999.99", "  12.34"},
        {1234.5, "9,999.9", " 1,234.5"},
        {12, "S999", " +12"},
        {-12, "S999", " -12"},
        {12, "999S", " 12+"},
        {-12, "999MI", " 12-"},
        {12, "999MI", " 12 "},
        {12, "FM999MI", "12"},
        {-12, "999PR", " <12>"},
        {12, "999PR", "  12 "},
        {12, "fm999d9", "12,"},
        {3.5, "", "3,5"},
        {-0.25, "", "-,25"},
        {1e16, "FM9", "##"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(formatarNumeroMascara(caso.valor, QString::fromUtf8(caso.mascara)),
                  QString::fromUtf8(caso.esperado))
            << caso.valor << " " << caso.mascara;
}

TEST(MascaraOracle, DateMasks) {
    // A Tuesday afternoon and a Sunday just after midnight.
    const QDateTime tarde(QDate(2026, 3, 3), QTime(14, 5, 9));
    const QDateTime madrugada(QDate(2026, 2, 1), QTime(0, 7, 0));
    // FM works as a switch: in FMDD/MM FMDD the second one turns padding back on, giving 3/3 and
    // then 03. Without FM, MONTH fills 9 places and DAY 13. The letter case of the mask decides
    // that of the name.
    const struct {
        const QDateTime& valor;
        const char* mascara;
        const char* esperado;
    } casos[] = {
        {tarde, "DD/MM/YYYY", "03/03/2026"},
        {tarde, "DD/MM/YY HH24:MI:SS", "03/03/26 14:05:09"},
        {tarde, "RR", "26"},
        {tarde, "HH:MI AM", "02:05 PM"},
        {madrugada, "HH12:MI am", "12:07 am"},
        {tarde, "DD-MON-YYYY", "03-MAR-2026"},
        {tarde, "dd mon yyyy", "03 mar 2026"},
        {madrugada, "Month", "Fevereiro"},
        {tarde, "MONTH/YYYY", "MARÇO    /2026"},
        {tarde, "FMMONTH/YYYY", "MARÇO/2026"},
        {tarde, "FMDD/MM FMDD", "3/3 03"},
        {tarde, "Dy, DD", "Ter, 03"},
        {madrugada, "DAY", "DOMINGO      "},
        {tarde, "FMDay", "Terça-feira"},
        {tarde, "\"Lote \"DDMMYY", "Lote 030326"},
        {tarde, "", "03/03/2026"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(formatarDataMascara(caso.valor, QString::fromUtf8(caso.mascara)),
                  QString::fromUtf8(caso.esperado))
            << caso.mascara;
}

TEST(MascaraOracle, MasksItDoesNotKnowAreRefused) {
    for (const char* mascara : {"999X", "99D9D9", "L999", "9EEEE", "D", "G99", "9G9D9G"})
        EXPECT_THROW(formatarNumeroMascara(1, QString::fromUtf8(mascara)), ErroMascara) << mascara;
    const QDateTime agora(QDate(2026, 1, 1), QTime(0, 0));
    for (const char* mascara : {"DD/MM/YYYY Q", "D", "\"aberto", "J"})
        EXPECT_THROW(formatarDataMascara(agora, QString::fromUtf8(mascara)), ErroMascara)
            << mascara;
    // Caught by hand because EXPECT_THROW would not give access to the message; FAIL covers a call
    // that returns normally.
    try {
        formatarNumeroMascara(1, QStringLiteral("99Z"));
        FAIL();
    } catch (const ErroMascara& erro) {
        EXPECT_EQ(erro.mensagem(), QStringLiteral("Máscara de formato inválida: \"99Z\""));
    }
}
