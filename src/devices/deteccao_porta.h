#pragma once

#include <QString>

#include "dispositivos.h"
#include "parametrizacao_periferico.h"

// Finding the COM port on which the scale talks, and storing it on the server.
namespace esteira::devices {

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

}  // namespace esteira::devices
