#pragma once

#include <QString>

// Title sorting of the plain search grids: the statement's own ORDER BY is replaced by one on the
// clicked column, found outside sub-selects, quoted text and comments.
namespace esteira::dialogs::pesquisa {

// Positions of the first WHERE and the first ORDER BY of the statement's outer level (-1 when
// absent). Words inside parentheses, quotes or comments do not count.
struct ClausulasSql {
    qsizetype where = -1;
    qsizetype orderBy = -1;
};
ClausulasSql LocalizarClausulas(const QString& sql);

// The statement with its outer ORDER BY (if any) replaced by "ORDER BY <coluna> [DESC]", coluna
// being the 1-based position of the column in the statement's result. The condition and the
// parameters stay as they were.
QString OrdenarSql(const QString& sql, int coluna, bool descendente);

// Which way a click on a column title sorts: ascending, or descending when the grid was already
// ascending by that column.
class EstadoOrdenacao {
public:
    // Records the click on column (0-based) and tells whether it sorts descending.
    bool clicar(int coluna);
    void limpar() { coluna_ = -1; }

private:
    int coluna_ = -1;
    bool ascendente_ = false;
};

}  // namespace esteira::dialogs::pesquisa
