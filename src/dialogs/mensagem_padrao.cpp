/*
 * Shows a modal message box and, when asked, signals an error by sound. ExibirMensagemPadrao moves
 * the call to the UI thread, where mostrarMensagemPadrao builds a new dialog, sets its text, font
 * and sound flag and then runs it. The flag has to be set before exec(), because showEvent reads
 * it. Since reject() is empty, the dialog ends through the accept() or done() calls of its
 * buttons.
 */
#include "dialogs/mensagem_padrao.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "host/canal_operador.h"
#include "host/configuracao.h"

namespace esteira::dialogs {

namespace {

// A program name is looked up in PATH; a path is taken when it is executable.
QString executavel(const QString& nome) {
    // A name with a slash is not searched for in PATH. An empty result means that nothing
    // executable was found.
    if (nome.contains(u'/')) return QFileInfo(nome).isExecutable() ? nome : QString();
    return QStandardPaths::findExecutable(nome);
}

QString reprodutorSom() {
    const QString configurado =
        host::valorConfiguracaoLocal(QStringLiteral("som/reprodutor")).toString().trimmed();
    // A configured player is final: if it cannot be found the result is empty, without falling
    // back to the two defaults, and TocarSomErro beeps.
    if (!configurado.isEmpty()) return executavel(configurado);
    for (const auto* nome : {"paplay", "aplay"}) {
        const QString caminho = executavel(QString::fromLatin1(nome));
        if (!caminho.isEmpty()) return caminho;
    }
    return {};
}

// Blanks and control characters off both ends.
QString aparar(const QString& texto) {
    // The range is half open. For "\t Erro\r\n" inicio stops at 2 and fim at 6, leaving the 4
    // characters of "Erro"; a text of blanks alone ends with both equal and gives an empty string.
    qsizetype inicio = 0, fim = texto.size();
    while (inicio < fim && texto[inicio].unicode() <= u' ')
        ++inicio;
    while (fim > inicio && texto[fim - 1].unicode() <= u' ')
        --fim;
    return texto.mid(inicio, fim - inicio);
}

}  // namespace

// CustomizeWindowHint drops the default title bar buttons, so the title appears without a close
// button.
TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Mensagem"));
    setModal(true);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    QFont fonte(QStringLiteral("Verdana"));
    fonte.setBold(true);
    lblMsg->setFont(fonte);
    QPalette paleta = lblMsg->palette();
    paleta.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(paleta);

    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnSim = new QPushButton(QStringLiteral("&Sim"), this);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnNao = new QPushButton(QStringLiteral("&Não"), this);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // done() ends exec() with 6 or 7 and does not pass through the empty reject().
    connect(btnSim, &QPushButton::clicked, this, [this] { done(Sim); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(Nao); });

    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnOk);
    botoes->addWidget(btnSim);
    botoes->addWidget(btnNao);
    botoes->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg, 1);
    layout->addLayout(botoes);
    setMinimumSize(600, 250);
}

void TF_MensagemPadrao::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Subtracts half the window from the screen's centre: a 600 x 250 window on a free area of
    // 1920 x 1080 goes to (660, 415).
    if (const QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
    if (DisparaSomErro) TocarSomErro();
    // Paint at once, before the operator's eyes go back to the line.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_MensagemPadrao::TocarSomErro() {
    emit somErroDisparado();
    const QString arquivo =
        host::valorConfiguracaoLocal(QStringLiteral("som/arquivoErro")).toString();
    // The player is looked up only when a sound file is configured. In the condition below
    // startDetached comes last, so nothing is launched unless the other tests hold, and a failed
    // launch still reaches the beep.
    const QString reprodutor = arquivo.isEmpty() ? QString() : reprodutorSom();
    if (!arquivo.isEmpty() && QFileInfo(arquivo).isFile() && !reprodutor.isEmpty() &&
        QProcess::startDetached(reprodutor, {arquivo}))
        return;
    QApplication::beep();
}

void TF_MensagemPadrao::reject() {
    // Escape and the window's close request end here: only Ok (or Enter) closes the message.
}

namespace {

void mostrarMensagemPadrao(const QString& mensagem, int tamanhoFonte, bool disparaSomErro) {
    auto dialogo = std::make_unique<TF_MensagemPadrao>();
    QFont fonte = dialogo->lblMsg->font();
    // Zero or a negative size keeps the label's own font size, as setPointSize needs a positive
    // value.
    if (tamanhoFonte > 0) fonte.setPointSize(tamanhoFonte);
    dialogo->lblMsg->setFont(fonte);
    dialogo->lblMsg->setText(aparar(mensagem));
    dialogo->DisparaSomErro = disparaSomErro;
    dialogo->btnOk->setVisible(true);
    dialogo->btnSim->setVisible(false);
    dialogo->btnNao->setVisible(false);
    dialogo->exec();
}

}  // namespace

void ExibirMensagemPadrao(const QString& mensagem, int tamanhoFonte, bool disparaSomErro) {
    // Capturing by reference relies on this call returning only after the dialog has closed.
    host::executarNaThreadPrincipal(
        [&] { mostrarMensagemPadrao(mensagem, tamanhoFonte, disparaSomErro); });
}

}  // namespace esteira::dialogs
