#pragma once

#include <QString>
#include <exception>
#include <functional>

// The one way from any layer or thread to the operator: warning boxes (device set-up, weighing,
// the library's own checks) and operator messages (label jobs), both shown by the UI thread while
// the caller waits. The library installs the presenters at load (a message box, the standard
// message dialog); tests install their own to see each message without anything modal. Without
// a presenter, and in a run without a screen (ExecucaoSemTela), the text goes to standard error.
namespace esteira::host {

// Runs funcao on the UI thread and returns when it has run: directly when the caller already is
// the UI thread or when no application object exists. The UI thread must not be waiting for the
// caller (that would deadlock both).
void executarNaThreadPrincipal(const std::function<void()>& funcao);

// The message text of an exception as the operator reads it (a database error's own message,
// otherwise the UTF-8 text of what()).
QString MensagemExcecao(const std::exception& e);

// ---- warning boxes ------------------------------------------------------------------------

inline const QString kTituloAdvertencia = QStringLiteral(".:: Advertência ::.");

enum class IconeAviso { Advertencia, Erro, Informacao };

struct Aviso {
    QString titulo;
    QString texto;
    IconeAviso icone = IconeAviso::Advertencia;
};

// Shows one box and returns when it was closed; runs on the UI thread.
using ManipuladorAvisos = std::function<void(const Aviso&)>;

// Replaces the presenter of every box (empty: none) and returns the one in effect before.
ManipuladorAvisos instalarManipuladorAvisos(ManipuladorAvisos manipulador);
// Shows the box on the UI thread; the calling thread waits until it was closed.
void mostrarAviso(const Aviso& aviso);
// The usual warning box: caption ".:: Advertência ::.", warning icon.
void mostrarAdvertencia(const QString& texto);

// ---- operator messages ----------------------------------------------------------------------

// Shows an operator message and returns when the operator has closed it; runs on the UI thread.
using ExibidorMensagem = std::function<void(const QString& texto, int tamanhoFonte, bool somErro)>;

// Replaces the presenter of operator messages (empty: none) and returns the one before.
ExibidorMensagem definirExibidorMensagem(ExibidorMensagem exibidor);
// Shows the message on the UI thread; the calling thread waits until it was closed.
void exibirMensagemOperador(const QString& texto, int tamanhoFonte, bool somErro);

// ---- waiting for the operator ----------------------------------------------------------------

// Told on the UI thread when a box or an operator message opens (true) and when it was closed
// (false), so a screen can say that the line waits for the operator.
using ObservadorEspera = std::function<void(bool aguardando)>;
// Replaces the observer (empty: none) and returns the one before.
ObservadorEspera definirObservadorEspera(ObservadorEspera observador);

}  // namespace esteira::host
