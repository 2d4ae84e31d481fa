#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace esteira::dialogs {

// The large, always-on-top message box that tells the operator about a label problem,
// optionally with the error sound.
class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    // Results of exec(): Ok, Sim (yes), Não (no).
    enum Resultado { Ok = QDialog::Accepted, Sim = 6, Nao = 7 };

    explicit TF_MensagemPadrao(QWidget* parent = nullptr);

    QLabel* lblMsg;
    QPushButton* btnOk;
    QPushButton* btnSim;
    QPushButton* btnNao;
    bool DisparaSomErro = false;

    // Plays the error sound: the configured sound file ("som/arquivoErro" in esteira.ini,
    // played with "som/reprodutor", default paplay or aplay, whichever is installed); the
    // system beep when there is no such file or player. Failures of the player are ignored.
    void TocarSomErro();

    // Does nothing: Escape and close requests leave the message up until the operator presses
    // Ok (or Enter).
    void reject() override;

signals:
    // Emitted each time TocarSomErro runs.
    void somErroDisparado();

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the message (trimmed) with the given font size, and the error sound when asked, until
// the operator presses Ok (or Enter). Runs on the UI thread; called from another thread it is
// handed to the UI thread and returns when the operator has closed the dialog. The library
// installs it as the operator channel's message presenter.
void ExibirMensagemPadrao(const QString& mensagem, int tamanhoFonte, bool disparaSomErro);

}  // namespace esteira::dialogs
