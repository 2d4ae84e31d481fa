/*
 * Keeps a list of outgoing TCP sockets to one host and port and works them from command lines.
 * conectar() appends a socket whose handlers report events, pass received bytes to the base class
 * and take the socket off the list once it closes or fails. enviar() searches that list from its
 * end, and aoPerder() starts a one-shot timer when nothing on it is connected.
 */
#include "sim_torfresma.h"

namespace esteira::sim {

SimTorfresma::SimTorfresma(QString host, quint16 porta, bool conectarAoIniciar, bool religar,
                           QObject* parent)
    : Simulador(parent),
      host_(std::move(host)),
      porta_(porta),
      conectarAoIniciar_(conectarAoIniciar),
      religar_(religar) {
    religacao_.setSingleShot(true);
    religacao_.setInterval(1000);
    connect(&religacao_, &QTimer::timeout, this, [this] {
        // Checked again here because a connect command may have succeeded during the second of
        // waiting.
        if (conectadas() == 0) conectar();
    });
}

void SimTorfresma::aoPerder() {
    // start() on a running timer would begin the second anew, so further losses leave the first
    // countdown alone.
    if (religar_ && conectadas() == 0 && !religacao_.isActive()) religacao_.start();
}

bool SimTorfresma::iniciar(QString& erro) {
    if (porta_ == 0) {
        erro = QStringLiteral("torfresma needs --port, the station's port");
        return false;
    }
    // Only begins connecting: success or failure arrives later as an event, so true does not mean
    // the station answered.
    if (conectarAoIniciar_) conectar();
    return true;
}

QStringList SimTorfresma::ajudaPropria() const {
    return {u"box <pre-label> <grams>: the reading pre-label + grams + g"_qs,
            u"connect: one more connection to the station (sends go to the newest)"_qs,
            u"disconnect: closes every connection"_qs, u"connections: how many are connected"_qs};
}

void SimTorfresma::conectar() {
    auto* socket = new QTcpSocket(this);
    const int numero = ++contador_;
    conexoes_ << socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket, numero] {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit evento(QStringLiteral("connected %1").arg(numero));
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, numero] {
        registrarRecebido(QString::number(numero), socket->readAll());
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, numero] {
        conexoes_.removeAll(socket);
        socket->deleteLater();
        emit evento(QStringLiteral("disconnected %1").arg(numero));
        aoPerder();
    });
    // A refused connection never emits disconnected, so a socket already unconnected is removed
    // here. With religar_ this also repeats the attempt after each failure.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, numero] {
        emit evento(QStringLiteral("error %1 %2").arg(numero).arg(socket->errorString()));
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            conexoes_.removeAll(socket);
            socket->deleteLater();
            aoPerder();
        }
    });
    socket->connectToHost(host_, porta_);
}

int SimTorfresma::conectadas() const {
    int n = 0;
    for (const QPointer<QTcpSocket>& s : conexoes_) {
        if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    }
    return n;
}

std::optional<QString> SimTorfresma::executarProprio(const QString& comando,
                                                     const QString& argumentos) {
    if (comando == u"box") {
        // "box 123 4500" sends "1234500g"; neither part is checked to be a number.
        const QStringList partes = argumentos.split(u' ', Qt::SkipEmptyParts);
        if (partes.size() != 2) return QStringLiteral("error usage: box <pre-label> <grams>");
        return enviarComando((partes[0] + partes[1] + u'g').toLatin1());
    }
    if (comando == u"connect") {
        conectar();
        return QStringLiteral("ok %1").arg(contador_);
    }
    if (comando == u"disconnect") {
        // abort() emits disconnected at once and that handler edits conexoes_, hence the loop over
        // a copy. The handler can also start the timer, so the stop must follow the loop.
        const QList<QPointer<QTcpSocket>> conexoes = conexoes_;
        for (const QPointer<QTcpSocket>& s : conexoes) {
            if (s) {
                s->abort();
                s->deleteLater();
            }
        }
        conexoes_.clear();
        religacao_.stop();  // an asked-for disconnect is not the station closing
        return QStringLiteral("ok");
    }
    if (comando == u"connections") return QStringLiteral("ok %1").arg(conectadas());
    return std::nullopt;
}

bool SimTorfresma::enviar(const QByteArray& bytes, QString& erro) {
    for (auto it = conexoes_.crbegin(); it != conexoes_.crend(); ++it) {
        QTcpSocket* s = *it;
        if (s && s->state() == QAbstractSocket::ConnectedState) {
            s->write(bytes);
            // Pushes the bytes out without waiting for the event loop, which the pause in the
            // split command blocks; otherwise both parts could leave together.
            s->flush();
            return true;
        }
    }
    erro = QStringLiteral("not connected");
    return false;
}

}  // namespace esteira::sim
