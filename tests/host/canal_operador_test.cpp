// The operator channel: presenters run on the UI thread while the caller waits, a run without a
// screen writes to standard error, and the work LibExit waits for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <stdexcept>

#include "db/database_error.h"
#include "host/canal_operador.h"
#include "host/trabalhos_pendentes.h"

using namespace esteira::host;

namespace {

// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// globals, declared above app to be initialised first.
int argc = 1;
char nomePrograma[] = "host_canal_operador_test";
char* argv[] = {nomePrograma, nullptr};
// The thread that builds this object becomes the UI thread for the tests below.
QCoreApplication app(argc, argv);

// Runs corpo on a thread of its own while this (the UI) thread serves queued calls.
void emOutraThread(const std::function<void()>& corpo) {
    // QThread::create gives the caller ownership of the thread object.
    std::unique_ptr<QThread> thread(QThread::create(corpo));
    thread->start();
    // Waiting without serving events would be a deadlock: the body blocks until this thread runs
    // its queued call, and this thread would be blocked waiting for the body.
    while (!thread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Deleting a QThread that still runs is fatal, so the thread is joined before the pointer
    // releases it.
    thread->wait();
}

class CanalOperador : public testing::Test {
protected:
    // The presenters outlive a test, while the lambdas installed by the tests hold references to
    // their local variables. Clearing them keeps a later message from writing to variables that
    // are gone.
    void TearDown() override {
        instalarManipuladorAvisos({});
        definirExibidorMensagem({});
        qunsetenv("ESTEIRA_HEADLESS");
    }
};

TEST_F(CanalOperador, AWorkersWarningIsShownOnTheUiThreadWhileTheWorkerWaits) {
    // Filled on the UI thread and read by the worker without a lock; the blocking call between the
    // two is what orders them.
    QList<Aviso> vistos;
    QThread* threadDoAviso = nullptr;
    instalarManipuladorAvisos([&](const Aviso& aviso) {
        vistos.append(aviso);
        threadDoAviso = QThread::currentThread();
    });
    std::atomic<bool> voltou = false;
    bool mostradoAntesDeVoltar = false;
    emOutraThread([&] {
        mostrarAdvertencia(QStringLiteral("Porta inexistente"));
        // Taken on the worker right after the call returns. It is true only if the warning had
        // already been presented by then, that is, if the call waited.
        mostradoAntesDeVoltar = !vistos.isEmpty();
        voltou = true;
    });
    ASSERT_TRUE(voltou);
    EXPECT_TRUE(mostradoAntesDeVoltar);
    ASSERT_EQ(vistos.size(), 1);
    EXPECT_EQ(vistos[0].titulo, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(vistos[0].texto, QStringLiteral("Porta inexistente"));
    EXPECT_EQ(vistos[0].icone, IconeAviso::Advertencia);
    EXPECT_EQ(threadDoAviso, app.thread());
}

TEST_F(CanalOperador, AFailureOnTheUiThreadReturnsToTheCaller) {
    QString falha;
    emOutraThread([&] {
        try {
            // The exception is thrown on the UI thread but caught on the worker, so it must be
            // carried back to the caller rather than escape into the event loop that ran the
            // function.
            executarNaThreadPrincipal([] { throw std::runtime_error("sem impressora"); });
        } catch (const std::exception& e) {
            falha = MensagemExcecao(e);
        }
    });
    EXPECT_EQ(falha, QStringLiteral("sem impressora"));
}

TEST_F(CanalOperador, OperatorMessagesReachTheInstalledPresenter) {
    struct Mensagem {
        QString texto;
        int fonte;
        bool som;
    };
    QList<Mensagem> vistas;
    // Installing a presenter returns the one it replaces, which is empty here because no other is
    // installed at this point.
    const ExibidorMensagem anterior = definirExibidorMensagem([&](const QString& t, int f, bool s) {
        vistas.append({t, f, s});
    });
    EXPECT_FALSE(anterior);
    emOutraThread([] { exibirMensagemOperador(QStringLiteral("Layout ausente"), 20, true); });
    ASSERT_EQ(vistas.size(), 1);
    EXPECT_EQ(vistas[0].texto, QStringLiteral("Layout ausente"));
    EXPECT_EQ(vistas[0].fonte, 20);
    EXPECT_TRUE(vistas[0].som);
}

TEST_F(CanalOperador, WithoutScreenOrPresenterMessagesGoToStandardError) {
    int apresentados = 0;
    // Either reason is enough on its own: in the first case the presenters are installed but there
    // is no screen, in the second there is a screen but nobody to present.
    const struct {
        bool semTela;
        bool apresentador;
    } casos[] = {{true, true}, {false, false}};
    for (const auto& caso : casos) {
        instalarManipuladorAvisos(caso.apresentador
                                      ? ManipuladorAvisos([&](const Aviso&) { ++apresentados; })
                                      : ManipuladorAvisos());
        definirExibidorMensagem(
            caso.apresentador ? ExibidorMensagem([&](const QString&, int, bool) { ++apresentados; })
                              : ExibidorMensagem());
        if (caso.semTela)
            qputenv("ESTEIRA_HEADLESS", "1");
        else
            qunsetenv("ESTEIRA_HEADLESS");
        // The capture starts after the setup and covers just the two calls.
        testing::internal::CaptureStderr();
        mostrarAdvertencia(QStringLiteral("Balança não localizada"));
        exibirMensagemOperador(QStringLiteral("  Etiqueta não impressa "), 20, true);
        const std::string saida = testing::internal::GetCapturedStderr();
        // The warning is written as title, colon and text; the operator message comes without a
        // title and with its outer blanks removed. The bytes are read in the local encoding, since
        // the expected text has accents.
        EXPECT_EQ(QString::fromLocal8Bit(saida.c_str()),
                  QStringLiteral(".:: Advertência ::.: Balança não localizada\n"
                                 "Etiqueta não impressa\n"))
            << caso.semTela;
    }
    // The presenters of the first case were installed and still must not have been called.
    EXPECT_EQ(apresentados, 0);
}

TEST(MensagemExcecao, DatabaseErrorsKeepTheirOwnMessage) {
    EXPECT_EQ(MensagemExcecao(esteira::db::DatabaseError(QStringLiteral("ORA-00942: tabela"))),
              QStringLiteral("ORA-00942: tabela"));
    // The text of a standard exception is read as UTF-8, so its accents survive.
    EXPECT_EQ(MensagemExcecao(std::runtime_error("Código de fábrica inválido")),
              QStringLiteral("Código de fábrica inválido"));
}

TEST(TrabalhosPendentes, LibExitSeesWorkUntilItEnds) {
    TrabalhoPendente trabalho = registrarTrabalho(QStringLiteral("etiqueta"));
    // A deadline of zero does not wait: it returns at once with the names of the work still
    // pending.
    EXPECT_EQ(aguardarTrabalhos(QDeadlineTimer(0)), QStringList{QStringLiteral("etiqueta")});
    // Moving hands the registration over, so the work is still listed once and only the new owner
    // can end it.
    TrabalhoPendente movido = std::move(trabalho);
    trabalho.concluir();  // a moved-from registration ends nothing
    EXPECT_EQ(aguardarTrabalhos(QDeadlineTimer(0)), QStringList{QStringLiteral("etiqueta")});
    movido.concluir();
    EXPECT_TRUE(aguardarTrabalhos(QDeadlineTimer(0)).isEmpty());
}

TEST(TrabalhosPendentes, WaitingOnTheUiThreadServesTheCallsTheWorkWaitsFor) {
    bool servida = false;
    // The registration is made when the lambda is built, before the thread starts, so the wait
    // below cannot find the list empty by arriving first. The lambda is mutable because concluir
    // changes the captured object.
    std::unique_ptr<QThread> thread(QThread::create(
        [&servida, trabalho = registrarTrabalho(QStringLiteral("leitura"))]() mutable {
            // Blocks until the UI thread runs the call: only a wait that serves it lets us end.
            executarNaThreadPrincipal([&servida] { servida = true; });
            trabalho.concluir();
        }));
    thread->start();
    // With no deadline this returns only when the work has ended, and the work ends only after its
    // call was served here.
    EXPECT_TRUE(aguardarTrabalhos(QDeadlineTimer(QDeadlineTimer::Forever)).isEmpty());
    EXPECT_TRUE(servida);
    // The work is over before the thread itself is, so it is joined before its object is deleted.
    thread->wait();
}

}  // namespace
