#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <optional>

namespace esteira::sim {

// The serial port of a simulated device (a path such as a socat pseudo-terminal), with the
// close and open commands the serial kinds share.
class PortaSerial : public QObject {
    Q_OBJECT
public:
    explicit PortaSerial(QString caminho, QObject* parent = nullptr);

    const QString& caminho() const { return caminho_; }
    // Opens the port; false with the path and the reason on failure.
    bool abrir(QString& erro);
    // Writes at once; false when the port is closed.
    bool enviar(const QByteArray& bytes, QString& erro);
    // The reply to "close" or "open"; nullopt for any other command.
    std::optional<QString> executar(const QString& comando);

signals:
    void recebeu(const QByteArray& bytes);

private:
    QString caminho_;
    QSerialPort serial_;
};

}  // namespace esteira::sim
