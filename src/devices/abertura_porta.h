#pragma once

#include <QString>

#include "dispositivos.h"
#include "parametrizacao_periferico.h"

// Opening, testing for and closing the line devices. These run on the UI thread while the
// reading thread's peripherals are prepared; their boxes go through host::mostrarAviso
// (host/canal_operador.h).
namespace esteira::devices {

// True when the named port (through the port map, plain name first and then with the device
// prefix "\\.\") exists and opens for reading and writing with exclusive access; it is closed
// again at once.
bool PortaExiste(const QString& nome);

// Closes any device (Dispositivo::fechar): an open serial port stores its settings in PORT.INI,
// discards both buffers and closes; a TCP client or server drops its connections (also one
// under way) and closes. A closed device or nullptr: nothing.
void FecharDispositivo(Dispositivo* dispositivo);

// Configures and opens the scale's serial port: the record's settings (or those of PORT.INI
// when the record is not parametrised); opens when PortaComunicacao names an existing port.
// True when the port is now open. A setting the device refuses is shown in a box.
bool AbrirPortaBalanca(PortaSerial* porta, TParametrizacaoPeriferico parametros);
// Starts the scale's TCP client on balancaIP:balancaIpPorta; always false, the caller checks the
// connection with VerificarConexaoSocket. A failure at once is shown in a box.
bool AbrirPortaBalanca(ClienteTcp* cliente, TParametrizacaoPeriferico parametros);

// Configures and opens the barcode reader's serial port with its packet reader. Baud rates
// outside 2400 to 38400 leave the port's rate as it was.
bool AbrirPortaLeitor(PortaSerial* porta, PacotesSerial* pacotes,
                      TParametrizacaoPeriferico parametros);

// Lets about 600 ms of events run so the connection can complete; true when it did. A
// connection error reported meanwhile shows the connection-error box with its text; a
// connection that is simply not up shows the missing-port box with host:port.
bool VerificarConexaoSocket(ClienteTcp& cliente);

// Texts of the boxes.
QString mensagemPortaInexistente(const QString& porta);
QString mensagemErroConexao(const QString& host, int porta, const QString& erro);
// A serial port that would not take its settings: the connection-error shape with the port name.
QString mensagemErroAbertura(const QString& porta, const QString& erro);

}  // namespace esteira::devices
