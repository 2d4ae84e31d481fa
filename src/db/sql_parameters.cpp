#include "sql_parameters.h"

namespace esteira::db {

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Index just past a quoted run that starts at i (quote doubled inside means itself).
qsizetype skipQuoted(const QString& sql, qsizetype i) {
    const QChar quote = sql[i];
    for (++i; i < sql.size(); ++i) {
        if (sql[i] != quote) continue;
        if (i + 1 < sql.size() && sql[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return sql.size();
}

// Index just past an E'...' string that starts at i (the quote): a backslash escapes the next
// character, a doubled quote is a quote.
qsizetype skipEscapedString(const QString& sql, qsizetype i) {
    for (++i; i < sql.size(); ++i) {
        if (sql[i] == u'\\') {
            ++i;
        } else if (sql[i] == u'\'') {
            if (i + 1 < sql.size() && sql[i + 1] == u'\'') {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return sql.size();
}

// The tag of a dollar quote ("$$" or "$name$") that starts at i, or an empty string when none
// starts there ("$1" is a positional parameter, not a quote).
QStringView dollarTag(const QString& sql, qsizetype i) {
    qsizetype end = i + 1;
    if (end < sql.size() && (sql[end].isLetter() || sql[end] == u'_')) {
        while (end < sql.size() && isNameChar(sql[end]))
            ++end;
    }
    if (end < sql.size() && sql[end] == u'$') return QStringView(sql).mid(i, end + 1 - i);
    return {};
}

}  // namespace

int SqlParameters::indexOf(const QString& name) const {
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

SqlParameters scanParameters(const QString& sql) {
    SqlParameters result;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        const bool wordStart = i == 0 || (!isNameChar(sql[i - 1]) && sql[i - 1] != u'$');
        if (c == u'\'' || c == u'"') {
            i = skipQuoted(sql, i);
        } else if ((c == u'E' || c == u'e') && next == u'\'' && wordStart) {
            i = skipEscapedString(sql, i + 1);
        } else if (c == u'$' && wordStart && !dollarTag(sql, i).isEmpty()) {
            // A dollar-quoted body (function bodies, DO blocks) runs to the same tag again.
            const QStringView tag = dollarTag(sql, i);
            const qsizetype end = QStringView(sql).indexOf(tag, i + tag.size());
            i = end < 0 ? sql.size() : end + tag.size();
        } else if (c == u'-' && next == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? sql.size() : end + 1;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 2;
        } else if (c == u':' && next == u':') {
            i += 2;
            while (i < sql.size() && sql[i] == u':')
                ++i;
        } else if (c == u':' && isNameChar(next)) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            int index = result.indexOf(name);
            if (index < 0) {
                index = int(result.names.size());
                result.names.append(name);
            }
            result.occurrences.append({i, end - i, index});
            i = end;
        } else {
            ++i;
        }
    }
    return result;
}

}  // namespace esteira::db
