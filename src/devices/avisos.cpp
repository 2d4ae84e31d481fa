/*
 * Delivers notices to the operator, through an installed handler if there is one and otherwise in
 * a message box. Boxes are shown on the UI thread, and a caller on another thread blocks until its
 * box is closed, so the UI thread must not be waiting for that caller. Without a QApplication the
 * text goes to the log.
 */
#include "avisos.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMutex>
#include <QThread>

namespace esteira::devices {

namespace {

Q_LOGGING_CATEGORY(lcAvisos, "esteira.devices.avisos")

QMutex mutexManipulador;  // guards manipuladorInstalado
ManipuladorAvisos manipuladorInstalado;

void mostrarCaixa(const Aviso& aviso) {
    QMessageBox::Icon icone = QMessageBox::Warning;
    if (aviso.icone == IconeAviso::Erro)
        icone = QMessageBox::Critical;
    if (aviso.icone == IconeAviso::Informacao)
        icone = QMessageBox::Information;
    QMessageBox caixa(icone, aviso.titulo, aviso.texto, QMessageBox::Ok);
    caixa.exec();
}

void mostrarNaInterface(const Aviso& aviso) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        qCWarning(lcAvisos).noquote() << aviso.titulo << aviso.texto;
        return;
    }
    // The UI thread shows the box directly, because a blocking queued call to its own thread would
    // deadlock.
    if (QThread::currentThread() == app->thread()) {
        mostrarCaixa(aviso);
        return;
    }
    // A worker waits for the operator to close the box the UI thread shows.
    QMetaObject::invokeMethod(
        app, [&aviso] { mostrarCaixa(aviso); }, Qt::BlockingQueuedConnection);
}

}  // namespace

void mostrarAviso(const Aviso& aviso) {
    ManipuladorAvisos manipulador;
    {
        // The handler is copied under the lock and called after it is released, so it may itself
        // show a notice or install another handler.
        QMutexLocker trava(&mutexManipulador);
        manipulador = manipuladorInstalado;
    }
    if (manipulador) {
        manipulador(aviso);
    } else {
        mostrarNaInterface(aviso);
    }
}

void mostrarAdvertencia(const QString& texto) {
    mostrarAviso({kTituloAdvertencia, texto, IconeAviso::Advertencia});
}

// Returns the previous handler so the caller can restore it; installing an empty one brings the
// message boxes back.
ManipuladorAvisos instalarManipuladorAvisos(ManipuladorAvisos manipulador) {
    QMutexLocker trava(&mutexManipulador);
    std::swap(manipuladorInstalado, manipulador);
    return manipulador;
}

}  // namespace esteira::devices
