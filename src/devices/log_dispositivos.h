#pragma once

#include <QLoggingCategory>

// Logging categories of the line devices, each defined once.
namespace esteira::devices {

Q_DECLARE_LOGGING_CATEGORY(lcSerial)  // "esteira.devices.serial": serial ports and PORT.INI
Q_DECLARE_LOGGING_CATEGORY(lcTcp)     // "esteira.devices.tcp": TCP clients and servers

}  // namespace esteira::devices
