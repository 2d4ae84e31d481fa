/*
 * Finds the outer clauses of a statement by a single pass over its text, and uses the ORDER BY
 * position to sort by a clicked column. LocalizarClausulas steps over quoted text, comments and
 * parentheses, testing for whole words only at depth zero. OrdenarSql cuts at that position and
 * appends the new order by column number. EstadoOrdenacao separately remembers the last click,
 * from which the direction comes.
 */
#include "dialogs/pesquisa_ordenacao.h"

#include "dialogs/pesquisa_sql.h"

namespace esteira::dialogs::pesquisa {

namespace {

bool letraDePalavra(QChar c) {
    // With "_" and "$" counted as word characters, "where_id" and "x$where" are not taken for
    // WHERE.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// True when the word (ASCII, lower case) starts at i and stands alone.
bool palavraEm(const QString& sql, qsizetype i, QLatin1StringView palavra) {
    // Both neighbours are checked, here and at the end, so "somewhere" does not match; the start
    // and end of the text count as boundaries.
    if (i > 0 && letraDePalavra(sql[i - 1])) return false;
    if (i + palavra.size() > sql.size()) return false;
    if (QStringView(sql).mid(i, palavra.size()).compare(palavra, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype fim = i + palavra.size();
    return fim >= sql.size() || !letraDePalavra(sql[fim]);
}

// Position after "order" + blanks when "by" follows, else -1.
bool orderByEm(const QString& sql, qsizetype i) {
    if (!palavraEm(sql, i, QLatin1StringView("order"))) return false;
    qsizetype j = i + 5;
    while (j < sql.size() && sql[j].isSpace())
        ++j;
    // At least one blank is required between the words. For "order  by" at 0, j goes from 5 to 7
    // and "by" is tested there.
    return j > i + 5 && palavraEm(sql, j, QLatin1StringView("by"));
}

}  // namespace

ClausulasSql LocalizarClausulas(const QString& sql) {
    ClausulasSql clausulas;
    int profundidade = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or identifier; a doubled quote stays inside.
            for (++i; i < sql.size(); ++i) {
                if (sql[i] != c) continue;
                if (i + 1 < sql.size() && sql[i + 1] == c) {
                    // In 'it''s' the second quote of the pair is skipped, so the text ends at the
                    // last quote and not in the middle.
                    ++i;
                    continue;
                }
                break;
            }
        } else if (c == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-')) {
            while (i < sql.size() && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype fim = sql.indexOf(QStringLiteral("*/"), i + 2);
            // Stops on the closing "/", which the loop's own step then passes; an unclosed comment
            // ends the scan.
            i = fim < 0 ? sql.size() : fim + 1;
        } else if (c == QLatin1Char('(')) {
            ++profundidade;
        } else if (c == QLatin1Char(')')) {
            // A stray ")" does not take the depth below zero, which would hide the outer clauses
            // that follow.
            if (profundidade > 0) --profundidade;
        } else if (profundidade == 0) {
            if (clausulas.where < 0 && palavraEm(sql, i, QLatin1StringView("where"))) {
                clausulas.where = i;
            } else if (clausulas.orderBy < 0 && orderByEm(sql, i)) {
                clausulas.orderBy = i;
            }
        }
    }
    return clausulas;
}

QString OrdenarSql(const QString& sql, int coluna, bool descendente) {
    const ClausulasSql clausulas = LocalizarClausulas(sql);
    // From the outer ORDER BY on, everything is dropped. For "SELECT A, B FROM T ORDER BY A" with
    // column 2 descending, the result is "SELECT A, B FROM T", a line break and "ORDER BY 2 DESC".
    QString base = clausulas.orderBy < 0 ? LimparSql(sql) : sql.left(clausulas.orderBy);
    while (!base.isEmpty() && base.back().isSpace())
        base.chop(1);
    // The line break keeps the new clause out of a "--" comment that may end the statement.
    return base + QStringLiteral("\nORDER BY %1%2")
                      .arg(coluna)
                      .arg(descendente ? QStringLiteral(" DESC") : QString());
}

bool EstadoOrdenacao::clicar(int coluna) {
    // Repeated clicks on column 2 give ascending, descending, ascending. Another column, or limpar
    // with its -1, makes the next click ascending whatever ascendente_ holds.
    const bool descendente = coluna_ == coluna && ascendente_;
    coluna_ = coluna;
    ascendente_ = !descendente;
    return descendente;
}

}  // namespace esteira::dialogs::pesquisa
