#pragma once

#include <QDateTime>
#include <functional>

#include "esteira/esteira.h"

// What the three exported entry points do, as C++ that raises.
namespace esteira::library {

// The load step: the application object when the host has none, the presenters of the operator
// channel (message box, standard message dialog), then the process-wide objects (the four search
// dialogs, the error dialog, then the data module) and the regional short date format. Runs once
// per load; every entry point runs it first if it has not run.
void CarregarBiblioteca();
bool BibliotecaCarregada();

// DBSync: installs the error dialog as the exception handler, adopts the handle and takes the
// session parameters and the language.
void Sincronizar(const EsteiraDbHandle* databaseHandle);

// True when the server clock lies within 3 hours (0.125 day) either side of the local clock.
bool RelogioDentroDoLimite(const QDateTime& servidor, const QDateTime& local);

// Ex_F_ProducaoAutomatizada. relogioLocal gives the local clock of the modal check.
void ExibirProducaoAutomatizada(
    bool modal, const std::function<QDateTime()>& relogioLocal = QDateTime::currentDateTime);

// LibExit: destroys a station window still open, waits (bounded) for label jobs still running,
// then destroys the process-wide objects; the host's connection stays open.
void FinalizarBiblioteca();

}  // namespace esteira::library
