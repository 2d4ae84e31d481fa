#pragma once

#include <QString>

// Names of serial and parallel ports as the station's parameters write them ("COM3", "LPT1",
// also with the device prefix "\\.\COM12" or a trailing colon "LPT1:") and the device paths
// they stand for. Devices and printer output both go through it.
//
// esteira.ini maps each name in the group [portas]:
//     [portas]
//     COM3=/dev/ttyUSB0
//     LPT1=/dev/usb/lp0
// A name the file does not map uses /dev/ttyS<n-1> for COMn and /dev/usb/lp<n-1> for LPTn.
namespace esteira::host {

// Device path of a port name: "COMn"/"LPTn" (any case, with or without "\\.\") through the
// map; an absolute path as it is; any other name as it is, blanks trimmed.
QString caminhoPorta(const QString& nome);

// A port name as the parameters store it, made comparable: a COMn/LPTn name (with "\\.\" or
// a trailing colon too) is upper-cased; anything else, such as a device path, is kept as
// written, since paths are case-sensitive.
QString normalizarNomePorta(const QString& nome);

// The esteira.ini key that maps a port name ("portas/COM3"), or empty for a name that is no
// COMn or LPTn.
QString chaveConfiguracaoPorta(const QString& nome);

}  // namespace esteira::host
