#pragma once

#include <QString>

namespace esteira::host {

// The per-user private folder of the product (PORT.INI, label files), with a trailing "/":
// $XDG_RUNTIME_DIR/KORVALEN/, else <temp>/KORVALEN-<uid>/, created with mode 0700. Empty when
// no such folder can be made safe (not ours, or a link); then nothing is written there.
QString PastaTemporaria();

}  // namespace esteira::host
