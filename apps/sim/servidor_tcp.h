#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace esteira::sim {

// A loopback TCP server for the simulated devices the station connects to. Every connection is
// kept; what is sent goes to all of them, in the order they came.
class ServidorTcp : public QObject {
    Q_OBJECT
public:
    explicit ServidorTcp(QObject* parent = nullptr);

    bool escutar(quint16 porta, QString& erro);
    quint16 porta() const { return servidor_.serverPort(); }
    // Writes to every connection; false when there is none.
    bool enviar(const QByteArray& bytes);
    // Closes every connection; the server keeps listening.
    void derrubar();
    int conexoes() const;

signals:
    void conectou(int numero);
    void desconectou(int numero);
    void recebeu(int numero, const QByteArray& bytes);

private:
    void aceitar();

    QTcpServer servidor_;
    QList<QPointer<QTcpSocket>> clientes_;
    int contador_ = 0;
};

}  // namespace esteira::sim
