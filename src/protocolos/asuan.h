#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "protocolos/leitura_linha.h"

// The box an Asuan controller publishes as OPC items: slot 99 says whether a box is there,
// slots 0 to 31 hold the reading one character code each.
namespace esteira::devices::protocolos {

inline constexpr int kSlotIdentificador = 99;
inline constexpr int kSlotStatus = 98;
inline constexpr int kSlotsLeitura = 32;

// Reads one slot: the value as text (empty for an empty value), nullopt when the read failed.
using LerSlot = std::function<std::optional<QString>(int slot)>;

// The box of the slots: empty while the identifier is not exactly "1"; ERROR_9996 when the
// identifier cannot be read; otherwise the characters of slots 0 to 31 in order, an empty
// value (or code 0, the controller's padding) adding nothing. A value that is not a character
// code or a failed read stops there with ERROR_9997, the characters so far as the reading.
ResultadoLeitura lerCaixaAsuan(const LerSlot& lerSlot);

}  // namespace esteira::devices::protocolos
