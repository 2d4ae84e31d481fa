/*
 * Provides the single definitions behind the header's two logging category declarations.
 */
#include "log_dispositivos.h"

namespace esteira::devices {

Q_LOGGING_CATEGORY(lcSerial, "esteira.devices.serial")
Q_LOGGING_CATEGORY(lcTcp, "esteira.devices.tcp")

}  // namespace esteira::devices
