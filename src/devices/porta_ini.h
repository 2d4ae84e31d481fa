#pragma once

#include <QString>

#include "configuracao_porta.h"
#include "host/pasta_usuario.h"

// The per-user folder of the product and PORT.INI, the file that keeps the basic settings of the
// last serial port closed.
namespace esteira::devices {

inline const QString kArquivoPortas = QStringLiteral("PORT.INI");

// The per-user folder of PORT.INI (host/pasta_usuario.h); when it is empty PORT.INI is neither
// read nor written.
using host::PastaTemporaria;

// Writes the settings to pasta + arquivo (the per-user folder when pasta is blank) in the
// PORT.INI format, in the section secao (the port object's name; the top-level section when
// empty). Write errors are logged and otherwise ignored.
void GravarConfiguracaoPorta(const ConfiguracaoPorta& configuracao, const QString& secao,
                             const QString& pasta, const QString& arquivo);
// Reads those settings back: a missing key keeps the setting, a value outside the known list
// falls back to 9600 baud, one stop bit, 8 data bits, no parity and custom flow control.
void CarregarConfiguracaoPorta(ConfiguracaoPorta& configuracao, const QString& secao,
                               const QString& pasta, const QString& arquivo);

}  // namespace esteira::devices
