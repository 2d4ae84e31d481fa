/*
 * Builds a dialog whose exit button and action both reject it, and steers Enter through the
 * controls. Event filters spread from the window to its child widgets and from those to their own
 * children, so Enter is seen before the focused control gets it. Showing a window records its
 * object name in one string shared by all instances, and destroying that window clears it again.
 */
#include "dialogs/single_form5.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace esteira::dialogs {

namespace {

QString& nomeJanelaAtual() {
    static QString nome;  // UI thread only
    return nome;
}

}  // namespace

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : QDialog(parent) {
    // Pending window messages are handled before the window builds itself.
    QCoreApplication::processEvents();
    ToolBar1 = new QToolBar(this);
    Sair1 = new QAction(QStringLiteral("&Sair"), this);
    Sair1->setShortcut(Qt::Key_Escape);
    Sair1->setToolTip(QStringLiteral("Fechar a tela"));
    addAction(Sair1);
    B_Sair = new QToolButton(ToolBar1);
    B_Sair->setObjectName(QStringLiteral("B_Sair"));
    B_Sair->setText(QStringLiteral("&Sair"));
    B_Sair->setToolTip(QStringLiteral("Fechar a tela"));
    ToolBar1->addWidget(B_Sair);
    connect(B_Sair, &QToolButton::clicked, this, &QDialog::reject);
    connect(Sair1, &QAction::triggered, this, &QDialog::reject);
}

TF_Single_Form5::~TF_Single_Form5() {
    // Cleared only while the name is still this window's; if another window was shown later, its
    // name stays.
    if (nomeJanelaAtual() == objectName()) nomeJanelaAtual().clear();
}

QString TF_Single_Form5::NomeJanelaAtual() {
    return nomeJanelaAtual();
}

void TF_Single_Form5::montarLayout(QVBoxLayout* layout) {
    layout->insertWidget(0, ToolBar1);
}

void TF_Single_Form5::showEvent(QShowEvent* event) {
    // The object name is read at show time, so it has to be set before the window is shown.
    nomeJanelaAtual() = objectName();
    QDialog::showEvent(event);
}

// Enter never presses a default button here: it moves to the next control.
void TF_Single_Form5::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The window sees the keys of its controls first.
void TF_Single_Form5::childEvent(QChildEvent* event) {
    if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
    QDialog::childEvent(event);
}

bool TF_Single_Form5::eventFilter(QObject* watched, QEvent* event) {
    // A filtered control that gains a child widget passes the filter on, which covers nested
    // widgets too. Installing the filter again on the same object does not make it run twice.
    if (event->type() == QEvent::ChildAdded) {
        auto* filho = static_cast<QChildEvent*>(event)->child();
        if (filho->isWidgetType()) filho->installEventFilter(this);
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* tecla = static_cast<QKeyEvent*>(event);
    if (tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter) return false;
    if (auto* grade = qobject_cast<QAbstractItemView*>(watched)) {
        const QModelIndex atual = grade->currentIndex();
        if (grade->model() && atual.isValid()) {
            const int colunas = grade->model()->columnCount(atual.parent());
            // Stays in the row and wraps: with 3 columns, column 1 goes to 2, and column 2 goes
            // back to 0.
            const int proxima = atual.column() + 1 < colunas ? atual.column() + 1 : 0;
            grade->setCurrentIndex(atual.siblingAtColumn(proxima));
        }
        // Enter is consumed even without a current cell, so the focus stays in the grid.
        return true;
    }
    // Multi-line editors keep Enter for their line breaks.
    if (qobject_cast<QPlainTextEdit*>(watched) || qobject_cast<QTextEdit*>(watched)) return false;
    if (qobject_cast<QWidget*>(watched)) {
        focusNextChild();
        return true;
    }
    return false;
}

}  // namespace esteira::dialogs
