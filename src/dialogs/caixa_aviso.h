#pragma once

#include "host/canal_operador.h"

namespace esteira::dialogs {

// The presenter of the operator channel's warning boxes: a message box with the warning's
// caption, text and icon and an OK button, shown modally. UI thread only.
void MostrarCaixaAviso(const host::Aviso& aviso);

}  // namespace esteira::dialogs
