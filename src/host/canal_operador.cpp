/*
 * Carries a warning or operator message from whichever thread raises it to the UI thread and
 * blocks the caller until the presenter returns. Three replaceable callbacks sit behind one mutex;
 * each use copies the callback under the lock and calls the copy after releasing it, so a callback
 * may itself replace a presenter or show another message without deadlocking on that mutex. Both
 * kinds of message take the same path: pick presenter or standard error, switch to the UI thread,
 * tell the observer, present.
 */
#include "host/canal_operador.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <cstdio>

#include "db/database_error.h"
#include "host/sem_tela.h"

namespace esteira::host {

namespace {

QMutex mutexApresentadores;  // guards manipuladorAvisos, exibidorMensagem and observadorEspera
ManipuladorAvisos manipuladorAvisos;
ExibidorMensagem exibidorMensagem;
ObservadorEspera observadorEspera;

// Runs the presenter (UI thread) with the wait's observer told before and after, also when the
// presenter raises.
void aguardandoOperador(const std::function<void()>& apresentar) {
    ObservadorEspera observador;
    {
        QMutexLocker trava(&mutexApresentadores);
        observador = observadorEspera;
    }
    if (observador) observador(true);
    // Declared after observador, so it is destroyed first, while its reference is still valid. The
    // same copy is told true and false even if the observer is replaced in between.
    struct Fim {
        const ObservadorEspera& observador;
        ~Fim() {
            if (observador) observador(false);
        }
    } fim{observador};
    apresentar();
}

// Nobody could close a modal box without a screen: the text goes to standard error.
void escreverSaidaErro(const QString& texto) {
    std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

void executarNaThreadPrincipal(const std::function<void()>& funcao) {
    QCoreApplication* aplicacao = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would wait for itself forever, hence the
    // direct call.
    if (!aplicacao || QThread::currentThread() == aplicacao->thread()) {
        funcao();
        return;
    }
    // A failure on the UI thread belongs to the caller, not to the UI thread's event loop.
    std::exception_ptr falha;
    // Capturing by reference works because this call returns only after the lambda has run.
    QMetaObject::invokeMethod(
        aplicacao,
        [&] {
            try {
                funcao();
            } catch (...) {
                falha = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (falha) std::rethrow_exception(falha);
}

QString MensagemExcecao(const std::exception& e) {
    // The pointer form of dynamic_cast gives null for other exception types, which then fall
    // through to what().
    if (const auto* erro = dynamic_cast<const db::DatabaseError*>(&e)) return erro->message();
    return QString::fromUtf8(e.what());
}

ManipuladorAvisos instalarManipuladorAvisos(ManipuladorAvisos manipulador) {
    QMutexLocker trava(&mutexApresentadores);
    // After the swap the parameter holds the previous presenter, which the caller can keep and put
    // back later.
    std::swap(manipuladorAvisos, manipulador);
    return manipulador;
}

ObservadorEspera definirObservadorEspera(ObservadorEspera observador) {
    QMutexLocker trava(&mutexApresentadores);
    std::swap(observadorEspera, observador);
    return observador;
}

void mostrarAviso(const Aviso& aviso) {
    ManipuladorAvisos manipulador;
    {
        QMutexLocker trava(&mutexApresentadores);
        manipulador = manipuladorAvisos;
    }
    if (!manipulador || ExecucaoSemTela()) {
        escreverSaidaErro(aviso.titulo + QStringLiteral(": ") + aviso.texto);
        return;
    }
    executarNaThreadPrincipal([&] { aguardandoOperador([&] { manipulador(aviso); }); });
}

void mostrarAdvertencia(const QString& texto) {
    mostrarAviso({kTituloAdvertencia, texto, IconeAviso::Advertencia});
}

ExibidorMensagem definirExibidorMensagem(ExibidorMensagem exibidor) {
    QMutexLocker trava(&mutexApresentadores);
    std::swap(exibidorMensagem, exibidor);
    return exibidor;
}

void exibirMensagemOperador(const QString& texto, int tamanhoFonte, bool somErro) {
    ExibidorMensagem exibidor;
    {
        QMutexLocker trava(&mutexApresentadores);
        exibidor = exibidorMensagem;
    }
    if (!exibidor || ExecucaoSemTela()) {
        // Only the standard error copy is trimmed; a presenter gets the text unchanged.
        escreverSaidaErro(texto.trimmed());
        return;
    }
    executarNaThreadPrincipal(
        [&] { aguardandoOperador([&] { exibidor(texto, tamanhoFonte, somErro); }); });
}

}  // namespace esteira::host
