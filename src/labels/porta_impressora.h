#pragma once

#include <QString>

// Where a printer port name of the station's configuration leads.
namespace esteira::labels {

struct DestinoPorta {
    enum class Tipo { ImpressoraPadrao, Tcp, Caminho };
    Tipo tipo = Tipo::Caminho;
    QString host;             // Tcp
    quint16 portaTcp = 0;     // Tcp
    QString caminho;          // Caminho: device or file path after the COM/LPT mapping
    bool criar = false;       // Caminho: a missing file may be created (a file path, not a device)
    bool valido = true;       // false: the name leads nowhere (bad tcp:// address, empty name)
    bool reconhecido = true;  // false: no port this station knows; opening it fails
};

// Port names: "TSPRN" (and "PRN" when prnEhImpressoraPadrao) is the default printer;
// "tcp://host[:port]" is raw TCP to a networked label printer (port 9100 when not given);
// "COMn"/"LPTn" (and "PRN", the first parallel port, otherwise) is the device the port map gives,
// opened only when it exists; an absolute path outside /dev is a file, created when missing.
// Any other name (a share such as \\SRV\ZEBRA, a typo) is not recognised: it never becomes a
// file in the working folder.
DestinoPorta resolverPorta(const QString& porta, bool prnEhImpressoraPadrao);

// Time limits of printer output, from esteira.ini ("impressora/tempoLimiteConexaoMs", default
// 5000; "impressora/tempoLimiteEnvioMs", default 10000).
struct LimitesTempoImpressora {
    int conexaoMs = 5000;
    int envioMs = 10000;
};
LimitesTempoImpressora limitesTempoImpressora();

}  // namespace esteira::labels
