#pragma once

// The number helpers are no part of the devices layer: they live in regional/. This header only
// keeps the station's includes and names working until they use regional/texto_numerico.h and
// regional::; then it goes.
#include "regional/texto_numerico.h"

namespace esteira::devices {
using regional::CompletarZerosEsquerda;
using regional::SomenteNumeros;
using regional::TextoParaNumero;
}  // namespace esteira::devices
