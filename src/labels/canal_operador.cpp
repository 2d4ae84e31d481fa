/*
 * Carries operator messages and other calls from job threads to the application's thread.
 * exibirMensagemOperador() picks up the installed display function and hands it to
 * executarNaThreadPrincipal(), which blocks until it has run.
 */
#include "labels/canal_operador.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QThread>

namespace esteira::labels {

namespace {

Q_LOGGING_CATEGORY(lcEtiquetas, "esteira.labels")

QMutex mutexExibidor;  // guards exibidorAtual
ExibidorMensagem exibidorAtual;

}  // namespace

void definirExibidorMensagem(ExibidorMensagem exibidor) {
    QMutexLocker trava(&mutexExibidor);
    exibidorAtual = std::move(exibidor);
}

void exibirMensagemOperador(const QString& texto, int tamanhoFonte, bool somErro) {
    ExibidorMensagem exibidor;
    {
        QMutexLocker trava(&mutexExibidor);
        // Copied so that the mutex is free while the message is open; definirExibidorMensagem()
        // would otherwise wait for the operator.
        exibidor = exibidorAtual;
    }
    if (!exibidor) {
        qCWarning(lcEtiquetas).noquote() << texto;
        return;
    }
    executarNaThreadPrincipal([&] { exibidor(texto, tamanhoFonte, somErro); });
}

void executarNaThreadPrincipal(const std::function<void()>& funcao) {
    QCoreApplication* aplicacao = QCoreApplication::instance();
    // A blocking queued call to the current thread would deadlock, hence the direct call.
    if (!aplicacao || QThread::currentThread() == aplicacao->thread()) {
        funcao();
        return;
    }
    QMetaObject::invokeMethod(aplicacao, funcao, Qt::BlockingQueuedConnection);
}

}  // namespace esteira::labels
