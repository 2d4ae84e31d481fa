#pragma once

#include <QString>
#include <functional>

// How label jobs reach the operator: the calls a job makes to the UI thread while it waits.
namespace esteira::labels {

// Shows an operator message and returns when the operator has closed it; runs on the UI thread.
using ExibidorMensagem = std::function<void(const QString& texto, int tamanhoFonte, bool somErro)>;

// The station installs the standard message dialog here (ExibirMensagemPadrao) at start-up.
// Until one is installed, messages go to the log.
void definirExibidorMensagem(ExibidorMensagem exibidor);

// Shows the message on the UI thread; the calling thread waits until it was closed.
void exibirMensagemOperador(const QString& texto, int tamanhoFonte, bool somErro);

// Runs the function on the UI thread and waits for it (directly when already there or when no
// application object exists). The UI thread must not be waiting for the caller.
void executarNaThreadPrincipal(const std::function<void()>& funcao);

}  // namespace esteira::labels
