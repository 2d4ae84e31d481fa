/*
 * Repeats a weight frame on a timer, over a serial port when a path was given and over TCP
 * otherwise. The weight, frame and garbage-frames commands send nothing themselves: they change
 * modo_ and quadro_, and the next timeout makes emitirQuadro act on them. The transport is chosen
 * through porSerial, which is fixed at construction. The timer runs from iniciar on, but
 * emitirQuadro sends nothing until a command leaves the silent mode.
 */
#include "sim_balanca.h"

#include <QRandomGenerator>

#include "escape.h"

namespace esteira::sim {

// 1500 g gives STX, "ST 001500", CR LF, and -20 g gives "ST-000020" between the same ends: the
// sign has its own place, so the digits come from the absolute value.
QByteArray quadroBalanca(qint64 gramas) {
    const QByteArray digitos = QByteArray::number(qAbs(gramas)).rightJustified(6, '0', true);
    return "\x02ST" + QByteArray(gramas < 0 ? "-" : " ") + digitos + "\r\n";
}

SimBalanca::SimBalanca(QString caminhoSerial, quint16 porta, int periodoMs, QObject* parent)
    : Simulador(parent), serial_(std::move(caminhoSerial)), porta_(porta) {
    // A zero interval would fire on every pass of the event loop, so 1 ms is the least.
    relogio_.setInterval(qMax(periodoMs, 1));
    connect(&relogio_, &QTimer::timeout, this, &SimBalanca::emitirQuadro);
    ouvir(servidor_);
    ouvir(serial_);
}

bool SimBalanca::iniciar(QString& erro) {
    relogio_.start();
    if (porSerial()) return serial_.abrir(erro);
    return servidor_.escutar(porta_, erro);
}

QString SimBalanca::pronto() const {
    if (porSerial()) return u"serial "_qs + serial_.caminho();
    return QStringLiteral("port %1").arg(servidor_.porta());
}

QStringList SimBalanca::ajudaPropria() const {
    return {u"weight <grams>: sends its frame every period (negative weights too)"_qs,
            u"frame <text>: sends this text every period instead"_qs,
            u"garbage-frames: sends random bytes every period"_qs,
            u"silent: stops sending"_qs,
            u"period <ms>: time between frames"_qs,
            u"close / open: closes or reopens the serial port"_qs,
            u"drop, clients: closes the TCP connections, counts them"_qs};
}

void SimBalanca::emitirQuadro() {
    QString erro;
    switch (modo_) {
        case Modo::Silenciosa:
            return;
        case Modo::Quadro:
            // A failed send is dropped: with no station connected, the timer just tries again next
            // period, and a station that connects later gets the current frame.
            enviar(quadro_, erro);
            return;
        case Modo::Lixo: {
            QByteArray lixo(12, '\0');
            for (char& c : lixo)
                c = char(QRandomGenerator::global()->bounded(256));
            enviar(lixo, erro);
            return;
        }
    }
}

std::optional<QString> SimBalanca::executarProprio(const QString& comando,
                                                   const QString& argumentos) {
    if (comando == u"weight") {
        bool ok = false;
        const qint64 gramas = argumentos.trimmed().toLongLong(&ok);
        // Six digits is all the frame holds; 1234567 would be cut to 123456, a wrong weight, so it
        // is refused.
        if (!ok || qAbs(gramas) > 999'999)
            return QStringLiteral("error usage: weight <grams>, at most 6 digits");
        quadro_ = quadroBalanca(gramas);
        modo_ = Modo::Quadro;
        return QStringLiteral("ok");
    }
    if (comando == u"frame") {
        const std::optional<QByteArray> bytes = desfazerEscapes(argumentos);
        if (!bytes || bytes->isEmpty()) return QStringLiteral("error usage: frame <text>");
        quadro_ = *bytes;
        modo_ = Modo::Quadro;
        return QStringLiteral("ok");
    }
    if (comando == u"garbage-frames") {
        modo_ = Modo::Lixo;
        return QStringLiteral("ok");
    }
    if (comando == u"silent") {
        modo_ = Modo::Silenciosa;
        return QStringLiteral("ok");
    }
    if (comando == u"period") {
        bool ok = false;
        const int ms = argumentos.trimmed().toInt(&ok);
        if (!ok || ms < 1 || ms > 60'000)
            return QStringLiteral("error usage: period <ms>, 1 to 60000");
        relogio_.setInterval(ms);
        return QStringLiteral("ok");
    }
    // close and open are tried only in serial mode, drop and clients only in TCP mode; in the
    // other mode they fall through to nullopt like an unknown command.
    if (porSerial()) {
        if (std::optional<QString> resposta = serial_.executar(comando)) return resposta;
    }
    if (comando == u"drop" && !porSerial()) {
        servidor_.derrubar();
        return QStringLiteral("ok");
    }
    if (comando == u"clients" && !porSerial())
        return QStringLiteral("ok %1").arg(servidor_.conexoes());
    return std::nullopt;
}

bool SimBalanca::enviar(const QByteArray& bytes, QString& erro) {
    if (porSerial()) return serial_.enviar(bytes, erro);
    if (servidor_.enviar(bytes)) return true;
    erro = QStringLiteral("no station connected");
    return false;
}

}  // namespace esteira::sim
