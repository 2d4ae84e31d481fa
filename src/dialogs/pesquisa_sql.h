#pragma once

#include <QString>

// How the search dialogs wrap a caller's statement: the statement becomes the source T of an
// outer select, followed by two marker lines; a search writes its WHERE line between them.
namespace esteira::dialogs::pesquisa {

extern const QString kMarcadorWhere;    // "/* Clausula WHERE */"
extern const QString kMarcadorOrderBy;  // "/* Clausula ORDER BY */"

// The caller's statement without trailing blanks and semicolons: it is embedded in parentheses.
QString LimparSql(const QString& sql);

// "SELECT T.*  FROM (" + statement + ") T " and the two marker lines. The statement is closed on
// a line of its own so that a trailing line comment cannot swallow the parenthesis.
QString EnvolverSql(const QString& sql);

// The same rows with the columns of T renamed by position ("c1", "c2", ...): conditions then name
// a column by its position, whatever name (case, accents, duplicates) the engine gives it.
QString EnvolverSqlPosicional(const QString& sql, int colunas);

// Quoted identifier of column 'indice' (0-based) of EnvolverSqlPosicional.
QString ColunaPosicional(int indice);

// The wrapped statement with whatever lies between the markers replaced by linha (may be empty).
QString TrocarEntreMarcadores(const QString& envolvida, const QString& linha);

}  // namespace esteira::dialogs::pesquisa
