/*
 * Plays a controller that waits for the station and sends it one fixed-width text message per box
 * command. The TCP server does the connection work; iniciar opens it, and pronto is meaningful
 * only after that, when the port is known. executarProprio builds the bytes and hands them to
 * enviarComando, while enviar passes bytes to the connected clients and fails when there are none.
 */
#include "sim_aplipack.h"

namespace esteira::sim {

namespace {

// Pads "4" to "004" for width 3; a longer value keeps its first characters, so "1234567" becomes
// "123456" for width 6.
QString campo(const QString& valor, int largura) {
    return valor.rightJustified(largura, u'0', true);
}

}  // namespace

// box A123456 123 4 01.50 gives 01A123456-000123004-01.50 and CR LF, 27 bytes in all.
QByteArray mensagemAplipack(const QString& id, const QString& produto, const QString& pecas,
                            const QString& peso) {
    return (u"01"_qs + campo(id, 7) + u'-' + campo(produto, 6) + campo(pecas, 3) + u'-' +
            campo(peso, 5) + u"\r\n"_qs)
        .toLatin1();
}

SimAplipack::SimAplipack(quint16 porta, QObject* parent) : Simulador(parent), porta_(porta) {
    ouvir(servidor_);
}

bool SimAplipack::iniciar(QString& erro) {
    return servidor_.escutar(porta_, erro);
}

QString SimAplipack::pronto() const {
    return QStringLiteral("port %1").arg(servidor_.porta());
}

QStringList SimAplipack::ajudaPropria() const {
    return {
        u"box <id> <product> <pieces> <kg>: one box message, such as box A123456 123 4 01.50"_qs,
        u"noread: the message NO LEIDO"_qs,
        u"drop: closes the station's connections (it may connect again)"_qs,
        u"clients: how many connections are open"_qs};
}

std::optional<QString> SimAplipack::executarProprio(const QString& comando,
                                                    const QString& argumentos) {
    if (comando == u"box") {
        const QStringList p = argumentos.split(u' ', Qt::SkipEmptyParts);
        if (p.size() != 4) return QStringLiteral("error usage: box <id> <product> <pieces> <kg>");
        return enviarComando(mensagemAplipack(p[0], p[1], p[2], p[3]));
    }
    if (comando == u"noread") return enviarComando("NO LEIDO\r\n");
    if (comando == u"drop") {
        servidor_.derrubar();
        return QStringLiteral("ok");
    }
    if (comando == u"clients") return QStringLiteral("ok %1").arg(servidor_.conexoes());
    return std::nullopt;
}

bool SimAplipack::enviar(const QByteArray& bytes, QString& erro) {
    if (servidor_.enviar(bytes)) return true;
    erro = QStringLiteral("no station connected");
    return false;
}

}  // namespace esteira::sim
