#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace esteira::sim {

class PortaSerial;
class ServidorTcp;

// One simulated line device driven by command lines. Every command gets exactly one reply line
// ("ok", "ok <data>", "error <reason>"). The commands every kind knows (sending raw, split or
// repeated bytes, garbage, what the peer sent) live here; a kind adds its own.
class Simulador : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the kind's link; false with the reason on failure.
    virtual bool iniciar(QString& erro) = 0;
    // Words the ready line carries for this kind, such as "port 4321".
    virtual QString pronto() const { return {}; }
    // The kind's own commands, one line each, for "help".
    virtual QStringList ajudaPropria() const = 0;

    QString executar(const QString& linha);

signals:
    // A line for standard output: something the peer did (connected, sent bytes, left).
    void evento(const QString& linha);
    void encerrar();

protected:
    // A kind's own command; nullopt when the kind does not know it.
    virtual std::optional<QString> executarProprio(const QString& comando,
                                                   const QString& argumentos) = 0;
    // Writes bytes to the kind's peer(s) at once; false with the reason when nothing took them.
    virtual bool enviar(const QByteArray& bytes, QString& erro) = 0;

    // Sends and remembers the bytes for "again"; the reply line of a sending command.
    QString enviarComando(const QByteArray& bytes);
    // Keeps what a peer sent for "received" and shows it on standard output.
    void registrarRecebido(const QString& origem, const QByteArray& bytes);
    // Shows a TCP server's connections coming and going, and keeps what its peers send.
    void ouvir(ServidorTcp& servidor);
    // Keeps what arrives on a serial port (origin "serial").
    void ouvir(PortaSerial& porta);

private:
    QString enviarDividido(const QString& argumentos);

    QByteArray ultimoEnvio_;
    QStringList recebidos_;
};

}  // namespace esteira::sim
