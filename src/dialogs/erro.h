#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <exception>

class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;

namespace esteira::dialogs {

// The error dialog every exception escaping a window's event handler ends in (once DBSync has
// installed Translate). One instance lives for the life of the library and is reused.
class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    // The exception handler. An ordinary error is shown with the message rewritten by the
    // database's message function; an accounting-integration error ("CTB_ONLINE" anywhere in
    // its message) lists the pending accounting inconsistencies instead. Never raises.
    void Translate(QObject* Sender, const std::exception& E);
    // Same, from the message text alone.
    void TranslateMensagem(const QString& mensagem);

    // The shown message for a technical message: the database's message function, or the
    // technical message itself when the function cannot be run or gives nothing.
    static QString MensagemUsuario(const QString& mensagemTecnica);

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();
    // The clipboard text of Copiarinformaestcnicas1Click.
    QString InformacoesTecnicas() const;

    QString sMensagemTecnica;
    QPlainTextEdit* Memo1;
    QPushButton* SpeedButton1;
    QMenu* PopupMenu1;
    QAction* Copiarinformaestcnicas1;
    QAction* Fechar1;

signals:
    // Emitted just before the dialog is shown modally (tests and the log follow it).
    void exibindo(const QString& mensagem);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void mostrarErro(const QString& mensagem);
    void processarContabilizacao();
};

// The process-wide error dialog, or null outside the library's loaded state.
extern QPointer<TF_Erro> F_Erro;

}  // namespace esteira::dialogs
