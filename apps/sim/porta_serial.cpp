/*
 * Wraps one serial port for the simulated devices: bytes that arrive are passed on through
 * recebeu, enviar writes only while the port is open, and executar answers the close and open
 * commands.
 */
#include "porta_serial.h"

namespace esteira::sim {

PortaSerial::PortaSerial(QString caminho, QObject* parent)
    : QObject(parent), caminho_(std::move(caminho)) {
    connect(&serial_, &QSerialPort::readyRead, this, [this] { emit recebeu(serial_.readAll()); });
}

bool PortaSerial::abrir(QString& erro) {
    serial_.setPortName(caminho_);
    if (serial_.open(QIODevice::ReadWrite)) return true;
    erro = caminho_ + u": "_qs + serial_.errorString();
    return false;
}

bool PortaSerial::enviar(const QByteArray& bytes, QString& erro) {
    if (!serial_.isOpen()) {
        erro = QStringLiteral("serial port closed");
        return false;
    }
    serial_.write(bytes);
    serial_.flush();
    return true;
}

std::optional<QString> PortaSerial::executar(const QString& comando) {
    if (comando == u"close") {
        serial_.close();
        return QStringLiteral("ok");
    }
    if (comando == u"open") {
        QString erro;
        // Opening an open port just answers ok; a failed open puts the path and the reason in the
        // reply.
        if (!serial_.isOpen() && !abrir(erro)) return u"error "_qs + erro;
        return QStringLiteral("ok");
    }
    return std::nullopt;
}

}  // namespace esteira::sim
