/*
 * Accepts station connections, numbers them from 1 and relays their data; clientes_ holds the open
 * sockets, aceitar adds to it, and a socket's disconnected signal takes it out.
 */
#include "servidor_tcp.h"

#include <QHostAddress>

namespace esteira::sim {

ServidorTcp::ServidorTcp(QObject* parent) : QObject(parent) {
    connect(&servidor_, &QTcpServer::newConnection, this, &ServidorTcp::aceitar);
}

bool ServidorTcp::escutar(quint16 porta, QString& erro) {
    if (servidor_.listen(QHostAddress::LocalHost, porta)) return true;
    erro = servidor_.errorString();
    return false;
}

void ServidorTcp::aceitar() {
    // One newConnection may stand for several waiting clients, so the queue is drained until it
    // returns null.
    while (QTcpSocket* cliente = servidor_.nextPendingConnection()) {
        // Captured by the lambdas below, so a connection keeps its number for life and numbers are
        // not reused after a disconnect.
        const int numero = ++contador_;
        cliente->setParent(this);
        cliente->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        clientes_ << cliente;
        connect(cliente, &QTcpSocket::readyRead, this,
                [this, cliente, numero] { emit recebeu(numero, cliente->readAll()); });
        connect(cliente, &QTcpSocket::disconnected, this, [this, cliente, numero] {
            clientes_.removeAll(cliente);
            // deleteLater, because this runs inside a signal of the same socket.
            cliente->deleteLater();
            emit desconectou(numero);
        });
        emit conectou(numero);
    }
}

bool ServidorTcp::enviar(const QByteArray& bytes) {
    bool enviado = false;
    for (const QPointer<QTcpSocket>& cliente : clientes_) {
        if (cliente && cliente->state() == QAbstractSocket::ConnectedState) {
            cliente->write(bytes);
            cliente->flush();
            enviado = true;
        }
    }
    return enviado;
}

void ServidorTcp::derrubar() {
    // Works on a copy: disconnectFromHost can emit disconnected at once, and that handler removes
    // the socket from clientes_ during the loop.
    const QList<QPointer<QTcpSocket>> clientes = clientes_;
    for (const QPointer<QTcpSocket>& cliente : clientes) {
        if (cliente) cliente->disconnectFromHost();
    }
}

int ServidorTcp::conexoes() const {
    int n = 0;
    for (const QPointer<QTcpSocket>& cliente : clientes_) {
        if (cliente && cliente->state() == QAbstractSocket::ConnectedState) ++n;
    }
    return n;
}

}  // namespace esteira::sim
