#pragma once

#include <QString>

// Names of serial and parallel ports as the station's parameters write them ("COM3", "LPT1",
// also with the device prefix "\\.\COM12") and the device paths they stand for.
//
// esteira.ini maps each name in the group [ports]:
//     [ports]
//     COM3=/dev/ttyUSB0
//     LPT1=/dev/usb/lp0
// A name the file does not map uses /dev/ttyS<n-1> for COMn and /dev/usb/lp<n-1> for LPTn.
namespace esteira::devices {

// Device path of a port name: "COMn"/"LPTn" (any case, with or without "\\.\") through the
// map; an absolute path as it is; any other name as it is, blanks trimmed.
QString caminhoPorta(const QString& nome);

// The esteira.ini key that maps a port name ("ports/COM3"), or empty for a name that is no
// COMn or LPTn.
QString chaveConfiguracaoPorta(const QString& nome);

}  // namespace esteira::devices
