#pragma once

#include <QObject>
#include <QString>

#include "dispositivos.h"
#include "parametrizacao_periferico.h"

// Opening, testing, finding and closing the line devices. These run on the UI thread while the
// reading thread's peripherals are prepared; their boxes go through host::mostrarAviso
// (host/canal_operador.h). A device argument is a PortaSerial, a ClienteTcp or a ServidorTcp; each
// routine acts by kind.
namespace esteira::devices {

// The per-user folder of PORT.INI, with a trailing "/": $XDG_RUNTIME_DIR/KORVALEN/, else
// <temp>/KORVALEN-<uid>/, created with mode 0700. Empty when no such folder can be made safe
// (not ours, or a link); then PORT.INI is neither read nor written.
QString PastaTemporaria();

// True when the named port (through the port map, plain name first and then with the device
// prefix "\\.\") exists and opens for reading and writing with exclusive access; it is closed
// again at once.
bool PortaExiste(const QString& nome);

// Closes any device: an open serial port stores its settings in PORT.INI, discards both buffers
// and closes; a TCP client or server drops its connections and closes. Anything else: nothing.
void FecharDispositivo(QObject* dispositivo);

// Writes a serial port's basic settings to pasta + arquivo (the per-user folder when pasta is
// blank) in the PORT.INI format, in the section named after the port object (objectName(),
// the top-level section when empty). Other devices and write errors are ignored.
void GravarConfiguracaoPorta(QObject* dispositivo, const QString& pasta, const QString& arquivo);
// Reads those settings back into the port: a missing key keeps the port's setting, a value
// outside the known list falls back to 9600 baud, one stop bit, 8 data bits, no parity and
// custom flow control.
void CarregarConfiguracaoPorta(PortaSerial& porta, const QString& pasta, const QString& arquivo);

// Configures and opens the scale device. A serial port takes the record's settings (or those of
// PORT.INI when the record is not parametrised) and opens when PortaComunicacao names an existing
// port; a TCP client starts connecting to balancaIP:balancaIpPorta and always yields false (see
// VerificarConexaoSocket). True only for a serial port now open.
bool AbrirPortaBalanca(QObject* dispositivo, TParametrizacaoPeriferico parametros);

// Configures and opens the barcode reader's serial port with its packet reader. Baud rates
// outside 2400 to 38400 leave the port's rate as it was.
bool AbrirPortaLeitor(QObject* dispositivo, PacotesSerial* pacotes,
                      TParametrizacaoPeriferico parametros);

// Lets about 600 ms of events run so the connection can complete; true when it did, otherwise
// the missing-port box with host:port.
bool VerificarConexaoSocket(ClienteTcp& cliente);

// Opens the port on nome and reads for a short while (31 reads, 4 ms apart, up to 1024
// characters each); the first text read, or empty. The port stays open on nome.
QString TestarPortaBalanca(PortaSerial& porta, const QString& nome);

// When the record asks for it (detectar_porta_serial 1): looks for a talking scale on the port's
// current name, then on COM1 to COM20; warns when none answers and stores on the server a port of
// that search that differs from PortaComunicacao. The port is left on the last name tried.
void DetectarPortaBalanca(TParametrizacaoPeriferico parametros, PortaSerial& porta);

// Records porta on the scale item id_parametro_balanca_item (blank porta: nothing). Database
// errors raise db::DatabaseError.
void GravarPortaBalancaServidor(const TParametrizacaoPeriferico& parametros, const QString& porta);

// Texts of the boxes.
QString mensagemPortaInexistente(const QString& porta);
QString mensagemErroConexao(const QString& host, int porta, const QString& erro);

}  // namespace esteira::devices
