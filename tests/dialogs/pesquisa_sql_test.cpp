// The search windows' plain logic: wrapping the caller's statement, the outer clauses found past
// sub-selects, quotes and comments, title-sort direction, and the WHERE line of each operator
// and case mode on each engine.
#include <gtest/gtest.h>

#include <QColor>

#include "dialogs/pesquisa_caixa.h"
#include "dialogs/pesquisa_filtro.h"
#include "dialogs/pesquisa_modelo.h"
#include "dialogs/pesquisa_ordenacao.h"
#include "dialogs/pesquisa_sql.h"

namespace esteira::dialogs::pesquisa {
namespace {

// Wrapping has to survive whatever the caller's statement ends with, and a replacement has to
// leave the text on both sides of the marker pair untouched, byte for byte. The literals therefore
// compare whole statements, line breaks included.
TEST(PesquisaSql, WrapsTheStatementBetweenTheMarkersAndReplacesOnlyWhatLiesBetweenThem) {
    // The input ends in a line comment, a line break, a semicolon and blanks. The semicolon and
    // the blanks go, and the closing parenthesis lands on a line of its own; on the same line as
    // "-- fim" it would become part of that comment.
    const QString envolvida = EnvolverSql(QStringLiteral("select a from t -- fim\n;  "));
    EXPECT_EQ(envolvida, QStringLiteral("SELECT T.*  FROM (\nselect a from t -- fim\n) T \n"
                                        "/* Clausula WHERE */\n/* Clausula ORDER BY */\n"));

    // The positional form names the columns c1 to cN from the count, so a condition can address a
    // column by position whatever the statement calls it. The ORDER BY is added by hand after the
    // second marker to show later that replacing does not reach it.
    const QString posicional = EnvolverSqlPosicional(QStringLiteral("select a, b from t"), 2) +
                               QStringLiteral("ORDER BY 2\n");
    EXPECT_EQ(posicional, QStringLiteral("WITH T (\"c1\", \"c2\") AS (\nselect a, b from t\n)\n"
                                         "SELECT T.*  FROM T \n/* Clausula WHERE */\n"
                                         "/* Clausula ORDER BY */\nORDER BY 2\n"));
    // Replacing twice must not pile up conditions: the line for c1 has to be gone when the line
    // for c2 arrives.
    const QString primeira = TrocarEntreMarcadores(posicional, QStringLiteral("WHERE \"c1\" = 1"));
    const QString segunda = TrocarEntreMarcadores(primeira, QStringLiteral("WHERE \"c2\" = 2"));
    EXPECT_EQ(segunda, QStringLiteral("WITH T (\"c1\", \"c2\") AS (\nselect a, b from t\n)\n"
                                      "SELECT T.*  FROM T \n/* Clausula WHERE */\n"
                                      "WHERE \"c2\" = 2\n/* Clausula ORDER BY */\nORDER BY 2\n"));
    // An empty line takes its line break away too, so the result equals the text as it was before
    // the first replacement.
    EXPECT_EQ(TrocarEntreMarcadores(segunda, {}), posicional);
}

// Each case gives a clause by the text it starts, and that text must occur first at the outer
// clause, because its position is found by a plain search. In the third case "where x" skips the
// quoted "where order by", and the two blanks in "order  by w" set the outer clause apart from it.
TEST(PesquisaOrdenacao, FindsTheOuterClausesOnly) {
    // where and orderBy: the text the clause starts (empty when there is no outer clause).
    struct Caso {
        const char* sql;
        const char* where;
        const char* orderBy;
    } casos[] = {
        {"select a from t where a = 1 order by a", "where a", "order by a"},
        {"select (select max(b) from u where u.x = t.x order by 1) m from t", "", ""},
        {"select 'where order by' w from t where x in (select y from u where z=1) order  by w",
         "where x", "order  by w"},
        {"select a from t -- where\n/* order by */ where b = 'it''s' order\tby 1", "where b",
         "order\tby 1"},
        {"select \"where\" from t", "", ""},
        {"select a from t where nowhere = 1 order by_x", "where nowhere", ""},
        {"SELECT A FROM T WHERE A = 1 ORDER BY A", "WHERE A", "ORDER BY A"},
    };
    // The words must stand alone to count: "nowhere" holds no clause, and "order by_x" has none
    // either, since by_x is one identifier. Any blank may separate order from by, hence the case
    // with a tab.
    for (const Caso& caso : casos) {
        const QString sql = QString::fromUtf8(caso.sql);
        // An empty expectation becomes -1. Testing the first character is necessary because
        // indexOf finds an empty string at 0, which would look like a clause at the start.
        const auto posicao = [&](const char* inicio) {
            return *inicio ? sql.indexOf(QString::fromUtf8(inicio)) : qsizetype(-1);
        };
        const ClausulasSql c = LocalizarClausulas(sql);
        EXPECT_EQ(c.where, posicao(caso.where)) << caso.sql;
        EXPECT_EQ(c.orderBy, posicao(caso.orderBy)) << caso.sql;
    }
}

TEST(PesquisaOrdenacao, ReplacesTheOuterOrderAndKeepsTheCondition) {
    // The old outer order is cut and the new one goes on its own line; the :x parameter stays.
    // False means ascending, which is written without a keyword.
    EXPECT_EQ(OrdenarSql(QStringLiteral("select a, b from t where a = :x order by a"), 2, false),
              QStringLiteral("select a, b from t where a = :x\nORDER BY 2"));
    // The only order here belongs to the sub-select, so it stays and the new clause is appended.
    // The final semicolon has to go, or the clause would land after the end of the statement.
    EXPECT_EQ(OrdenarSql(QStringLiteral("select a from t where a in (select a from u order by a);"),
                         1, true),
              QStringLiteral("select a from t where a in (select a from u order by a)\n"
                             "ORDER BY 1 DESC"));

    // clicar returns whether the new sort is descending, ready to be passed on as the last
    // argument of OrdenarSql. The state is the last column plus its direction, so this run of
    // clicks depends on its order.
    EstadoOrdenacao estado;
    EXPECT_FALSE(estado.clicar(2));  // ascending
    EXPECT_TRUE(estado.clicar(2));   // already ascending: descending
    EXPECT_FALSE(estado.clicar(2));  // back to ascending
    EXPECT_FALSE(estado.clicar(0));  // another column starts ascending
    // Column 0 was just sorted ascending, so without limpar the next click on it would return
    // true. False shows that the column was forgotten.
    estado.limpar();
    EXPECT_FALSE(estado.clicar(0));
}

TEST(PesquisaFiltro, EscapesWildcardsSoTheyAreSearchedForLiterally) {
    // The backslash is the escape character and must itself be doubled, or a typed one would
    // swallow the character after it. The quote stays as it is because the word travels as a bound
    // value, not inside the SQL text.
    EXPECT_EQ(EscaparLike(QStringLiteral("50%_a\\b'c")), QStringLiteral("50\\%\\_a\\\\b'c"));
    // GLOB has no escape character, so a special character is put in a bracket class of its own: *
    // becomes [*]. A lone ] and the % have no special meaning there and pass unchanged.
    EXPECT_EQ(EscaparGlob(QStringLiteral("a*b?c[d]%")), QStringLiteral("a[*]b[?]c[[]d]%"));
}

// The condition has two halves that must agree: the SQL text folds the column, and the bound value
// carries the word folded the same way, with the wildcards of the operator around it. Changing one
// without the other makes searches miss rows.
TEST(PesquisaFiltro, BuildsOneConditionPerOperatorAndCaseMode) {
    using db::Engine;
    using db::FieldKind;
    const QString c = QStringLiteral("\"c2\"");
    // SQLite differs in two ways. Its own upper and lower fold ASCII only, so the esteira_
    // functions take their place, and its LIKE ignores ASCII case by default, so the exact mode
    // uses GLOB with * instead of %.
    struct Caso {
        Engine engine;
        FieldKind tipo;
        Operador operador;
        ModoCaixa modo;
        // The word as typed. Outer blanks are dropped, so " açúcar " gives %AÇÚCAR%, and a typed %
        // is escaped before the operator adds its own: "AÇÚ%" ends as açú\%%.
        QString palavra;
        QString texto;
        // On a number column "2,5" is bound as the number 2.5, with the comma taken as the decimal
        // sign. A word that is no number stays text, as "x" does, and "abc" with upper case turns
        // the comparison into one between texts.
        QVariant valor;
    } casos[] = {
        {Engine::Postgres, FieldKind::Text, Operador::Contendo, ModoCaixa::Maiusculas,
         QStringLiteral(" açúcar "),
         QStringLiteral("upper(CAST(\"c2\" AS VARCHAR)) LIKE "
                        ":palavra_pesquisa ESCAPE '\\'"),
         QStringLiteral("%AÇÚCAR%")},
        {Engine::Sqlite, FieldKind::Text, Operador::Iniciado, ModoCaixa::Minusculas,
         QStringLiteral("AÇÚ%"),
         QStringLiteral("esteira_minusculas(CAST(\"c2\" AS VARCHAR)) "
                        "LIKE :palavra_pesquisa ESCAPE '\\'"),
         QStringLiteral("açú\\%%")},
        {Engine::Postgres, FieldKind::Text, Operador::Finalizado, ModoCaixa::Identico,
         QStringLiteral("d'a_"),
         QStringLiteral("CAST(\"c2\" AS VARCHAR) LIKE :palavra_pesquisa ESCAPE '\\'"),
         QStringLiteral("%d'a\\_")},
        {Engine::Sqlite, FieldKind::Text, Operador::Contendo, ModoCaixa::Identico,
         QStringLiteral("a*b"), QStringLiteral("CAST(\"c2\" AS VARCHAR) GLOB :palavra_pesquisa"),
         QStringLiteral("*a[*]b*")},
        {Engine::Sqlite, FieldKind::Text, Operador::Iniciado, ModoCaixa::Identico,
         QStringLiteral("Sal"), QStringLiteral("CAST(\"c2\" AS VARCHAR) GLOB :palavra_pesquisa"),
         QStringLiteral("Sal*")},
        {Engine::Postgres, FieldKind::Number, Operador::MenorIgual, ModoCaixa::Identico,
         QStringLiteral("2,5"), QStringLiteral("\"c2\" <= :palavra_pesquisa"), QVariant(2.5)},
        {Engine::Sqlite, FieldKind::Number, Operador::Diferente, ModoCaixa::Identico,
         QStringLiteral("x"), QStringLiteral("\"c2\" <> :palavra_pesquisa"), QStringLiteral("x")},
        {Engine::Sqlite, FieldKind::Number, Operador::Maior, ModoCaixa::Maiusculas,
         QStringLiteral("abc"),
         QStringLiteral("esteira_maiusculas(CAST(\"c2\" AS VARCHAR)) > :palavra_pesquisa"),
         QStringLiteral("ABC")},
        {Engine::Postgres, FieldKind::Text, Operador::Igual, ModoCaixa::Minusculas,
         QStringLiteral("ÁGUA"),
         QStringLiteral("lower(CAST(\"c2\" AS VARCHAR)) = :palavra_pesquisa"),
         QStringLiteral("água")},
        {Engine::Postgres, FieldKind::Text, Operador::Menor, ModoCaixa::Identico,
         QStringLiteral("b"), QStringLiteral("\"c2\" < :palavra_pesquisa"), QStringLiteral("b")},
        {Engine::Sqlite, FieldKind::Text, Operador::MaiorIgual, ModoCaixa::Identico,
         QStringLiteral("b"), QStringLiteral("\"c2\" >= :palavra_pesquisa"), QStringLiteral("b")},
    };
    // Comparisons such as < and >= in the exact mode use the bare column, without a cast; the cast
    // appears where the column is matched against a pattern or folded.
    for (const Caso& caso : casos) {
        const Condicao condicao =
            CondicaoPesquisa(caso.engine, c, caso.tipo, caso.operador, caso.modo, caso.palavra);
        EXPECT_EQ(condicao.texto, caso.texto) << caso.palavra.toStdString();
        // The value is fetched by name, so this also checks that the bound key is the one callers
        // use for the placeholder in the text.
        EXPECT_EQ(condicao.valores.value(kParametroPalavra), caso.valor)
            << caso.palavra.toStdString();
    }
    // No word, no condition (the active filter alone decides).
    EXPECT_TRUE(CondicaoPesquisa(Engine::Sqlite, c, FieldKind::Text, Operador::Igual,
                                 ModoCaixa::Maiusculas, QStringLiteral("  "))
                    .texto.isEmpty());
}

TEST(PesquisaFiltro, ActiveFilterAndWhereLine) {
    const QString a = QStringLiteral("\"c4\"");
    // The first flag asks for rows holding 1 and the second for rows holding 0. With both or
    // neither set there is nothing to restrict, so the condition is empty.
    EXPECT_EQ(CondicaoAtivo(a, true, false), QStringLiteral("CAST(\"c4\" AS INTEGER) = 1"));
    EXPECT_EQ(CondicaoAtivo(a, false, true), QStringLiteral("CAST(\"c4\" AS INTEGER) = 0"));
    EXPECT_TRUE(CondicaoAtivo(a, true, true).isEmpty());
    EXPECT_TRUE(CondicaoAtivo(a, false, false).isEmpty());
    // Empty conditions are skipped, so no stray AND is left between the others; if all of them are
    // empty the WHERE itself goes too.
    EXPECT_EQ(LinhaWhere({QStringLiteral("x = 1"), {}, QStringLiteral("y = 2")}),
              QStringLiteral("WHERE x = 1 AND y = 2"));
    EXPECT_TRUE(LinhaWhere({{}, {}}).isEmpty());
}

TEST(PesquisaCaixa, FoldsEveryLetter) {
    // Folding can change the length: ß becomes SS, so positions in the folded text need not match
    // those in the original.
    EXPECT_EQ(DobrarCaixa(ModoCaixa::Maiusculas, QStringLiteral("açúcar ñ ß")),
              QStringLiteral("AÇÚCAR Ñ SS"));
    EXPECT_EQ(DobrarCaixa(ModoCaixa::Minusculas, QStringLiteral("AÇÚCAR")),
              QStringLiteral("açúcar"));
    EXPECT_EQ(DobrarCaixa(ModoCaixa::Identico, QStringLiteral("AçÚ")), QStringLiteral("AçÚ"));
}

// The active flag and the initial ticks read the same from a number, a Boolean or a digit.
TEST(PesquisaModelo, FlagsFromNumbersBooleansAndText) {
    db::ResultSet r;
    r.columns = {{QStringLiteral("SEL"), db::FieldKind::Text},
                 {QStringLiteral("NOME"), db::FieldKind::Text},
                 {QStringLiteral("ATIVO"), db::FieldKind::Other}};
    // SEL and ATIVO mix types on purpose, and the last row leaves both null.
    r.rows = {{QStringLiteral("1"), QStringLiteral("a"), QVariant(false)},
              {QVariant(qlonglong(0)), QStringLiteral("b"), QVariant(true)},
              {QVariant(true), QStringLiteral("c"), QStringLiteral("0")},
              {QVariant(), QStringLiteral("d"), QVariant()}};
    ModeloPesquisa modelo;
    // The numbers are positions in the result set: 1 is NOME, 0 is SEL with the initial ticks and
    // 2 is ATIVO.
    modelo.definir(r, {1}, true, 0, 2, true);
    EXPECT_EQ(modelo.linhasMarcadas(), (QList<int>{0, 2}));
    // ATIVO is read for the colour but gets no column, so model column 1 is NOME.
    EXPECT_EQ(modelo.columnCount(), 2);
    EXPECT_EQ(modelo.headerData(0, Qt::Horizontal, Qt::DisplayRole), QVariant("SEL"));
    EXPECT_EQ(modelo.headerData(1, Qt::Horizontal, Qt::DisplayRole), QVariant("NOME"));
    QList<bool> inativas;
    for (int i = 0; i < 4; ++i)
        inativas.append(modelo.inativa(i));
    // The false and the "0" make a row inactive, but a null does not. A null tick is the opposite
    // case: row 3 starts unticked.
    EXPECT_EQ(inativas, (QList<bool>{true, false, true, false}));
    EXPECT_EQ(modelo.data(modelo.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(modelo.data(modelo.index(1, 1), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::black));
    // Only column 0 accepts a tick; the same call on column 1 is refused.
    EXPECT_TRUE(modelo.setData(modelo.index(3, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(modelo.setData(modelo.index(3, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(modelo.data(modelo.index(3, 0), Qt::DisplayRole), QVariant("1"));
    modelo.inverterMarcas();
    // Rows 0, 2 and 3 were ticked by now, so inverting leaves row 1 alone.
    EXPECT_EQ(modelo.linhasMarcadas(), QList<int>{1});
}

}  // namespace
}  // namespace esteira::dialogs::pesquisa
