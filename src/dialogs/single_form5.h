#pragma once

#include <QDialog>
#include <QString>

class QToolBar;
class QToolButton;
class QAction;
class QVBoxLayout;

namespace esteira::dialogs {

// The library's base window: a tool bar with "&Sair" (also Esc), Enter moving the focus to the
// next control (next column in a grid), and the window's name kept as the library's current
// window name while it is shown.
class TF_Single_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    // Name of the library window shown last (empty when none).
    static QString NomeJanelaAtual();

    QToolBar* ToolBar1;
    QToolButton* B_Sair;
    QAction* Sair1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void childEvent(QChildEvent* event) override;
    // Adds the tool bar to the window's layout; derived windows call it first.
    void montarLayout(QVBoxLayout* layout);
};

}  // namespace esteira::dialogs
