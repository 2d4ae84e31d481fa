#pragma once

#include <QString>
#include <functional>

#include "dialogs/pesquisa_ordenacao.h"

class QAbstractItemModel;
class QPushButton;
class QTableView;
class QWidget;

// Pieces the search windows build alike: the read-only row grid, their push buttons, and the
// sort on a column title that falls back to the unsorted rows.
namespace esteira::dialogs::pesquisa {

// The grid "Grid" over modelo: whole rows, one at a time, no editing, no row numbers.
QTableView* NovaGrade(QAbstractItemModel* modelo, QWidget* pai);

// A button that Enter in the window does not press.
QPushButton* NovoBotao(const QString& texto, const QString& nome, QWidget* pai);

// A click on column title (0-based) sorts the rows by statement column colunaSql (0-based):
// abrir runs the sorted form of anterior (a copy: abrir changes the window's current statement).
// When that fails, "Erro no filtro!" is shown, the sort is forgotten and anterior runs again.
void OrdenarPorTitulo(QWidget* pai, EstadoOrdenacao& ordenacao, QString anterior, int titulo,
                      int colunaSql, const std::function<void(const QString&)>& abrir);

}  // namespace esteira::dialogs::pesquisa
