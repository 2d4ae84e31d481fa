/*
 * Checks the text side of database access without opening a connection. Scanning SQL gives the
 * distinct :name parameters in order of first appearance together with their occurrences, and
 * replacement takes that result with the same SQL text to put other markers in their place.
 * Separately, bound values are brought to their declared type and date-time text is read strictly.
 * The tests share no state, and the scanning and date tests walk tables that print the failing
 * input.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "db/bound_value.h"
#include "db/database_error.h"
#include "db/sql_parameters.h"

using namespace esteira;
using namespace esteira::db;

TEST(ScanParameters, FindsNamesOutsideQuotesCommentsAndCasts) {
    struct Case {
        const char* sql;
        QStringList names;
        // Counts uses, not names: :id, :ID and :Id give one name, spelled as first seen, and three
        // occurrences.
        int occurrences;
    };
    // A colon counts only when a name follows it outside quotes, comments and dollar-quoted
    // bodies, and :: and := are passed over. An unclosed quote or body swallows the rest of the
    // text, names included. A body ends only at its own tag, so $$ inside $corpo$ is plain text. A
    // backslash escapes a quote only in E strings, which is why :no in E'it\'s :no' is still
    // quoted.
    const Case cases[] = {
        {"select * from t where a = :a and b = :B", {"a", "B"}, 2},
        {"where x = :id or y = :ID or z = :Id", {"id"}, 3},
        {"select ':fake', \"col:x\" from t where a = :real", {"real"}, 1},
        {"select x::int from t where y = :y", {"y"}, 1},
        {"select 1 -- :comment\n from t /* :block */ where a = :1", {"1"}, 1},
        {"select to_char(d, 'HH24:MI') from t where c = :c_1", {"c_1"}, 1},
        {"begin x := :valor; end;", {"valor"}, 1},
        {"select 'it''s :no' from t where a=:sim", {"sim"}, 1},
        {"select ':unterminated", {}, 0},
        {"select : from t", {}, 0},
        {"do $$ begin x := :nao; end $$; select :sim", {"sim"}, 1},
        {"create function f() returns int as $corpo$ select :nao $$ :nao $corpo$ where :a",
         {"a"},
         1},
        {"select $1, $a, x$y, :b from t", {"b"}, 1},
        {"select $$ :aberto", {}, 0},
        {"select E'it\\'s :no', e'\\\\', :sim, e'a''b :no'", {"sim"}, 1},
        {"select nome'x' || :p", {"p"}, 1},
        {"select E'sem fim \\' :no", {}, 0},
    };
    for (const Case& c : cases) {
        const SqlParameters p = scanParameters(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.names, c.names) << c.sql;
        EXPECT_EQ(p.occurrences.size(), c.occurrences) << c.sql;
    }
}

TEST(ScanParameters, ReplacesEveryOccurrenceWithItsIndex) {
    const QString sql = QStringLiteral("a = :x and b = :y and c = :X");
    const SqlParameters p = scanParameters(sql);
    // The callback receives the index of the name, not of the occurrence, so :x and :X both get 0
    // and become $1.
    EXPECT_EQ(replaceParameters(sql, p, [](int i) { return QStringLiteral("$%1").arg(i + 1); }),
              QStringLiteral("a = $1 and b = $2 and c = $1"));
}

TEST(CanonicalValue, DeclaredTypesConvertOrRefuseWithTheParameterName) {
    EXPECT_EQ(canonicalValue({QStringLiteral("12"), ParamType::Integer}, "n").value,
              QVariant(12LL));
    // A decimal comma is accepted in text.
    EXPECT_EQ(canonicalValue({QStringLiteral("12,5"), ParamType::Float}, "n").value,
              QVariant(12.5));
    EXPECT_EQ(canonicalValue({QDate(2026, 3, 4), ParamType::DateTime}, "d").value,
              QVariant(QDateTime(QDate(2026, 3, 4), QTime(0, 0))));
    // A Date still comes out as a QDateTime, with the time cut to midnight.
    EXPECT_EQ(
        canonicalValue({QDateTime(QDate(2026, 3, 4), QTime(5, 6)), ParamType::Date}, "d").value,
        QVariant(QDateTime(QDate(2026, 3, 4), QTime(0, 0))));
    EXPECT_EQ(canonicalValue({12.0, ParamType::Text}, "t").value, QVariant(QStringLiteral("12")));
    // Null is no conversion error, even for a declared type.
    EXPECT_TRUE(canonicalValue({QVariant(), ParamType::Integer}, "n").value.isNull());
    // Caught by hand because the message matters here: it has to name the parameter.
    try {
        canonicalValue({QStringLiteral("doze"), ParamType::Integer}, "quantidade");
        FAIL() << "a text that is no number took an integer parameter";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("quantidade")))
            << e.message().toStdString();
    }
    // The shape is readable but the day does not exist, so it is refused and not rolled over into
    // March.
    EXPECT_THROW(canonicalValue({QStringLiteral("31/02/2026"), ParamType::Date}, "d"),
                 DatabaseError);
}

TEST(IsoDateTime, ReadsTheEnginesShapesAndNothingElse) {
    const QDateTime noon(QDate(2026, 12, 15), QTime(12, 34, 56));
    const struct {
        const char* text;
        // A fraction is read and dropped, so .789 still equals the whole second, but a point
        // without digits is refused.
        QDateTime expected;  // invalid: refused
    } cases[] = {
        {"2026-12-15 12:34:56", noon},
        {"2026-12-15T12:34:56", noon},
        {"2026-12-15 12:34:56.789", noon},
        {"2026-12-15 12:34", QDateTime(QDate(2026, 12, 15), QTime(12, 34))},
        {"2026-12-15", QDate(2026, 12, 15).startOfDay()},
        {"2024-02-29 00:00:00", QDate(2024, 2, 29).startOfDay()},
        {"2026-02-29 00:00:00", {}},
        {"2026-12-15 24:00:00", {}},
        {"2026-12-15 12:60:00", {}},
        {"2026-12-15 12:34:56.", {}},
        {"2026-12-15 12:34:5", {}},
        {"2026-12-15 12:34:56+03", {}},
        {"2026-12-1", {}},
        {"15/12/2026 12:34:56", {}},
        {"2026-12-15x12:34:56", {}},
        {"0000-01-01", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(parseIsoDateTime(text), c.expected) << c.text;
        // The overload taking a pointer and a length must agree with the QString one.
        EXPECT_EQ(parseIsoDateTime(c.text, qsizetype(qstrlen(c.text))), c.expected) << c.text;
        EXPECT_EQ(parseIsoDateTime(text).isValid(), c.expected.isValid()) << c.text;
    }
}
