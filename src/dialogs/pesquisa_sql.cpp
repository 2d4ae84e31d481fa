/*
 * Builds search statements as text: the caller's statement is trimmed and embedded as source T,
 * with the two markers after it. TrocarEntreMarcadores then fills the gap between those markers,
 * so one wrapped text can serve search after search.
 */
#include "dialogs/pesquisa_sql.h"

#include <QStringList>

namespace esteira::dialogs::pesquisa {

const QString kMarcadorWhere = QStringLiteral("/* Clausula WHERE */");
const QString kMarcadorOrderBy = QStringLiteral("/* Clausula ORDER BY */");

QString LimparSql(const QString& sql) {
    QString limpa = sql;
    // Blanks and semicolons may alternate, so "x ; ;" ends as "x"; a text made of nothing else
    // becomes empty.
    while (!limpa.isEmpty() && (limpa.back().isSpace() || limpa.back() == QLatin1Char(';'))) {
        limpa.chop(1);
    }
    return limpa;
}

namespace {

QString marcadores() {
    return kMarcadorWhere + QLatin1Char('\n') + kMarcadorOrderBy + QLatin1Char('\n');
}

}  // namespace

QString EnvolverSql(const QString& sql) {
    return QStringLiteral("SELECT T.*  FROM (\n") + LimparSql(sql) + QStringLiteral("\n) T \n") +
           marcadores();
}

QString ColunaPosicional(int indice) {
    return QStringLiteral("\"c%1\"").arg(indice + 1);
}

// colunas has to match the statement's column count, because the names form the column list of the
// CTE.
QString EnvolverSqlPosicional(const QString& sql, int colunas) {
    QStringList nomes;
    for (int i = 0; i < colunas; ++i)
        nomes.append(ColunaPosicional(i));
    return QStringLiteral("WITH T (") + nomes.join(QStringLiteral(", ")) +
           QStringLiteral(") AS (\n") + LimparSql(sql) +
           QStringLiteral("\n)\nSELECT T.*  FROM T \n") + marcadores();
}

QString TrocarEntreMarcadores(const QString& envolvida, const QString& linha) {
    const qsizetype inicio = envolvida.indexOf(kMarcadorWhere);
    // Searching from the WHERE marker onward keeps the replaced span from having a negative
    // length. If a marker is absent, the text comes back unchanged.
    const qsizetype final = envolvida.indexOf(kMarcadorOrderBy, inicio < 0 ? 0 : inicio);
    QString resultado = envolvida;
    if (inicio >= 0 && final >= 0) {
        const qsizetype de = inicio + kMarcadorWhere.size();
        QString meio = QStringLiteral("\n");
        if (!linha.isEmpty()) meio += linha + QLatin1Char('\n');
        resultado.replace(de, final - de, meio);
    }
    return resultado;
}

}  // namespace esteira::dialogs::pesquisa
