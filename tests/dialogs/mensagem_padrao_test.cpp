/*
 * Drives the standard message dialog through real event loops and checks its content, its closing
 * rules and its error sound. Because showing the message blocks the caller, the tests arm a timer
 * first; it fires inside the dialog's loop, copies what the dialog shows into a Visto and presses
 * Enter, or just clicks OK. A worker-thread case keeps the main thread pumping events meanwhile,
 * and the sound case uses a shell script as the player and waits for the file it leaves behind.
 */
#include "dialogs/mensagem_padrao.h"
#include "aplicacao_teste.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using esteira::dialogs::ExibirMensagemPadrao;
using esteira::dialogs::TF_MensagemPadrao;

namespace {

class MensagemPadrao : public testing::Test {
protected:
    static void SetUpTestSuite() { esteira::test::garantirAplicacao("dialogs_mensagem_padrao"); }
};

// Starts with the opposite of what the first test expects, so a dialog that was never read fails
// the checks.
struct Visto {
    QString titulo, texto;
    int tamanhoFonte = 0;
    bool ok = false, sim = true, nao = true, noTopo = false, modal = false;
};

// Once the message dialog is up, reads it and presses Enter on it.
void lerEFecharComEnter(Visto& visto) {
    // Lives on the heap because polling goes on after this function returns; visto is held by
    // reference and must outlive it.
    auto* espera = new QTimer;
    espera->setInterval(10);
    QObject::connect(espera, &QTimer::timeout, [&visto, espera] {
        auto* dialogo = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget());
        if (!dialogo || !dialogo->isVisible()) return;
        espera->stop();
        // Deferred deletion, since the timer's own slot is still running.
        espera->deleteLater();
        visto.titulo = dialogo->windowTitle();
        visto.texto = dialogo->lblMsg->text();
        visto.tamanhoFonte = dialogo->lblMsg->font().pointSize();
        visto.ok = dialogo->btnOk->isVisible();
        visto.sim = dialogo->btnSim->isVisible();
        visto.nao = dialogo->btnNao->isVisible();
        visto.noTopo = dialogo->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        visto.modal = dialogo->isModal();
        QTest::keyClick(dialogo, Qt::Key_Return);
    });
    espera->start();
}

}  // namespace

TEST_F(MensagemPadrao, ShowsTheTrimmedMessageWithOnlyOkAndEnterClosesIt) {
    Visto visto;
    lerEFecharComEnter(visto);
    ExibirMensagemPadrao(QStringLiteral("  \r\nVerifique a existência do Layout Informado(7)!\t "),
                         20, false);
    EXPECT_EQ(visto.titulo, QStringLiteral("Mensagem"));
    EXPECT_EQ(visto.texto, QStringLiteral("Verifique a existência do Layout Informado(7)!"));
    EXPECT_EQ(visto.tamanhoFonte, 20);
    EXPECT_TRUE(visto.ok);
    EXPECT_FALSE(visto.sim);
    EXPECT_FALSE(visto.nao);
    EXPECT_TRUE(visto.noTopo);
    EXPECT_TRUE(visto.modal);
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 0);  // released after closing
}

TEST_F(MensagemPadrao, AWorkerThreadWaitsUntilTheOperatorClosedIt) {
    Visto visto;
    // Atomic because the worker writes it while the main thread reads it.
    std::atomic<bool> voltou = false;
    bool voltouComDialogoAberto = true;
    QTimer::singleShot(0, [&] {
        // Runs inside the dialog's own loop once it is up.
        lerEFecharComEnter(visto);
        // Due at once, while the helper's first poll waits 10 ms, so voltou is normally sampled
        // before Enter is pressed.
        QTimer::singleShot(0, [&] { voltouComDialogoAberto = voltou; });
    });
    QThread* trabalhador = QThread::create([&] {
        ExibirMensagemPadrao(QStringLiteral("Problemas ao enviar dados para a impressora !"), 9,
                             false);
        voltou = true;
    });
    trabalhador->start();
    const QDeadlineTimer prazo(10000);
    // A plain wait here would stall the timers that press Enter, as they live on this thread, and
    // the worker would not return.
    while (!trabalhador->isFinished() && !prazo.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(trabalhador->wait(1000));
    EXPECT_TRUE(voltou);
    EXPECT_FALSE(voltouComDialogoAberto);
    EXPECT_EQ(visto.texto, QStringLiteral("Problemas ao enviar dados para a impressora !"));
    EXPECT_EQ(visto.tamanhoFonte, 9);
    delete trabalhador;
}

TEST_F(MensagemPadrao, ErrorSoundOnlyWhenAsked) {
    for (const bool som : {false, true}) {
        TF_MensagemPadrao dialogo;
        dialogo.DisparaSomErro = som;
        // Attached before exec, so a signal sent while the dialog opens is counted.
        QSignalSpy tocou(&dialogo, &TF_MensagemPadrao::somErroDisparado);
        QTimer::singleShot(50, &dialogo, [&] { dialogo.btnOk->click(); });
        EXPECT_EQ(dialogo.exec(), TF_MensagemPadrao::Ok);
        EXPECT_EQ(tocou.count(), som ? 1 : 0);
    }
}

TEST_F(MensagemPadrao, ErrorSoundPlaysTheConfiguredFile) {
    QTemporaryDir pasta;
    const QString som = pasta.filePath("Erro.wav"), marca = pasta.filePath("tocou");
    QFile(som).open(QIODevice::WriteOnly);
    const QString reprodutor = pasta.filePath("reprodutor.sh");
    QFile script(reprodutor);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The mark appears whole (renamed into place), so the wait below never reads it half-written.
    script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                     .arg(marca)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString ini = pasta.filePath("esteira.ini");
    {
        // The inner scope makes QSettings write the ini file on destruction, before the dialog
        // reads it.
        QSettings config(ini, QSettings::IniFormat);
        config.setValue("som/arquivoErro", som);
        config.setValue("som/reprodutor", reprodutor);
    }
    qputenv("ESTEIRA_CONFIG", ini.toUtf8());
    // The temporary dialog is gone after this statement, so the wait below relies on the mark file
    // alone.
    TF_MensagemPadrao().TocarSomErro();
    qunsetenv("ESTEIRA_CONFIG");
    const QDeadlineTimer prazo(10000);
    while (!QFile::exists(marca) && !prazo.hasExpired())
        QThread::msleep(20);
    QFile tocado(marca);
    ASSERT_TRUE(tocado.open(QIODevice::ReadOnly));
    EXPECT_EQ(tocado.readAll().trimmed(), som.toUtf8());
}

TEST_F(MensagemPadrao, EscapeAndCloseRequestsLeaveItUpUntilOk) {
    TF_MensagemPadrao dialogo;
    // Uses show rather than exec, so each key press can be followed by a check.
    dialogo.show();
    QTest::keyClick(&dialogo, Qt::Key_Escape);
    EXPECT_TRUE(dialogo.isVisible()) << "Escape";
    dialogo.close();
    EXPECT_TRUE(dialogo.isVisible()) << "close request";
    QTest::keyClick(&dialogo, Qt::Key_Return);
    EXPECT_FALSE(dialogo.isVisible());
    EXPECT_EQ(dialogo.result(), TF_MensagemPadrao::Ok);
}
