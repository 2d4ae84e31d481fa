#pragma once

#include <QString>
#include <functional>

// Message boxes of the device set-up and of the weighing step. Every box goes through
// mostrarAviso, so a test installs a handler and sees each box without anything modal; the
// product shows a QMessageBox on the UI thread.
namespace esteira::devices {

inline const QString kTituloAdvertencia = QStringLiteral(".:: Advertência ::.");

enum class IconeAviso { Advertencia, Erro, Informacao };

struct Aviso {
    QString titulo;
    QString texto;
    IconeAviso icone = IconeAviso::Advertencia;
};

using ManipuladorAvisos = std::function<void(const Aviso&)>;

// Shows the box and returns when it is closed. From a thread other than the UI thread the call
// waits until the UI thread has closed the box. Without a GUI application the text is logged.
void mostrarAviso(const Aviso& aviso);
// The usual warning box: caption ".:: Advertência ::.", warning icon.
void mostrarAdvertencia(const QString& texto);

// Replaces the handler of every box (an empty one restores the message box) and returns the
// handler in effect before.
ManipuladorAvisos instalarManipuladorAvisos(ManipuladorAvisos manipulador);

}  // namespace esteira::devices
