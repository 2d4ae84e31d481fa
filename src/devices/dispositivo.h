#pragma once

#include <QObject>
#include <QString>

// The one interface of the line devices (serial port, TCP client, TCP server). They live on the
// UI thread and only move bytes: what arrives goes out by recebido, a failure after opening by
// falha. Texts on the wire are single-byte (Latin-1).
namespace esteira::devices {

class Dispositivo : public QObject {
    Q_OBJECT
public:
    // Opens the port, starts connecting or starts listening; false (with erro()) when that
    // fails at once. A client's connection completes later: see ativo().
    virtual bool abrir() = 0;
    // Drops every connection and closes; nothing when not active.
    virtual void fechar() = 0;
    // Open, connected or listening.
    virtual bool ativo() const = 0;
    // Why the last abrir() failed, or the last failure reported since.
    QString erro() const { return erro_; }

signals:
    void recebido(const QString& texto);
    // The device was lost or the connection failed (refused, unknown host, reset); logged and
    // reported, never raised.
    void falha(const QString& mensagem);

protected:
    explicit Dispositivo(QObject* parent = nullptr) : QObject(parent) {}

    QString erro_;
};

}  // namespace esteira::devices
