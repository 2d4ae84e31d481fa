#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "host/canal_operador.h"  // MensagemExcecao, the text the handler shows

// The one guard around the body of every event handler of the library's windows. An exception
// that escapes a handler body goes to the installed handler (the error dialog, once DBSync has
// installed it); before that it is logged. A silent abort is swallowed.
namespace esteira::host {

// Raised to leave a handler quietly (the platform's silent abort): never shown.
class Abortar : public std::exception {
public:
    const char* what() const noexcept override { return "Operação abortada"; }
};

using TratadorExcecao = std::function<void(const std::exception&)>;

// Installs the handler of every exception that escapes a guarded handler (an empty function
// uninstalls it). UI thread only.
void DefinirTratadorExcecao(TratadorExcecao tratador);
bool TratadorExcecaoInstalado();

// Runs corpo; an exception it raises goes to the installed handler. Never raises itself.
void ExecutarProtegido(const std::function<void()>& corpo);

// Hands one exception to the installed handler (or the log); used by ExecutarProtegido.
void TratarExcecao(const std::exception& e);

}  // namespace esteira::host
