#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Basic settings of a serial port, as PORT.INI keeps them and the record sets them.
namespace esteira::devices {

enum class ParidadePorta { Nenhuma, Impar, Par, Marca, Espaco };
enum class BitsParadaPorta { Um, UmEMeio, Dois };
// Custom: the port's own line settings, without handshake.
enum class ControleFluxoPorta { Nenhum, Hardware, Software, Custom };

// The standard baud rates: the scale accepts them and PORT.INI names them (others are "Custom").
inline const QList<qint32> kBaudRatesPadrao = {110,   300,   600,    1200,   2400,
                                               4800,  9600,  14400,  19200,  38400,
                                               56000, 57600, 115200, 128000, 256000};

// A new port starts on COM1 at 9600 baud, 8 data bits, one stop bit, no parity.
struct ConfiguracaoPorta {
    QString porta = QStringLiteral("COM1");  // name as the parameters write it, see host/portas.h
    qint32 baudRate = 9600;
    int bitsDados = 8;
    BitsParadaPorta bitsParada = BitsParadaPorta::Um;
    ParidadePorta paridade = ParidadePorta::Nenhuma;
    ControleFluxoPorta controleFluxo = ControleFluxoPorta::Nenhum;

    bool operator==(const ConfiguracaoPorta&) const = default;
};

}  // namespace esteira::devices
