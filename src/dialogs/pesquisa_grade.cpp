/*
 * Builds the grid and buttons shared by the search windows and carries out a title sort with its
 * way back. The widgets belong to the parent passed in. OrdenarPorTitulo works on the caller's
 * sort state and reaches the database only through the abrir callback, so the caller decides how a
 * statement is run and shown.
 */
#include "dialogs/pesquisa_grade.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <exception>

namespace esteira::dialogs::pesquisa {

QTableView* NovaGrade(QAbstractItemModel* modelo, QWidget* pai) {
    auto* grade = new QTableView(pai);
    grade->setObjectName(QStringLiteral("Grid"));
    // The view does not take ownership of the model; the caller keeps it alive.
    grade->setModel(modelo);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setSelectionMode(QAbstractItemView::SingleSelection);
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->verticalHeader()->hide();
    return grade;
}

QPushButton* NovoBotao(const QString& texto, const QString& nome, QWidget* pai) {
    auto* botao = new QPushButton(texto, pai);
    botao->setObjectName(nome);
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter would press
    // it.
    botao->setAutoDefault(false);
    return botao;
}

void OrdenarPorTitulo(QWidget* pai, EstadoOrdenacao& ordenacao, const QString anterior, int titulo,
                      int colunaSql, const std::function<void(const QString&)>& abrir) {
    // The state changes before the query runs, which is why the failure path has to clear it.
    const bool descendente = ordenacao.clicar(titulo);
    try {
        abrir(OrdenarSql(anterior, colunaSql + 1, descendente));
    } catch (const std::exception&) {
        QMessageBox erro(QMessageBox::Critical, QStringLiteral("Erro"),
                         QStringLiteral("Erro no filtro!"), QMessageBox::Ok, pai);
        erro.exec();
        ordenacao.limpar();
        // Runs outside the try, so a second failure goes on to the caller.
        abrir(anterior);
    }
}

}  // namespace esteira::dialogs::pesquisa
