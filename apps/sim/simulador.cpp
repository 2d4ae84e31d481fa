/*
 * Turns a command line into a reply line and collects what the peer sends. executar() cuts off the
 * first word, tries the shared commands and hands anything else to the kind's executarProprio().
 * Outgoing bytes pass through the kind's enviar(), and ultimoEnvio_ changes only after a send
 * succeeds. Incoming bytes come through the signals ouvir() connects to registrarRecebido(), which
 * stores them as text until the received command empties the list.
 */
#include "simulador.h"

#include <QAbstractSocket>
#include <QRandomGenerator>
#include <QThread>

#include "escape.h"
#include "porta_serial.h"
#include "servidor_tcp.h"

namespace esteira::sim {

namespace {

QString erroArgumentos(const char* uso) {
    return QStringLiteral("error usage: %1").arg(QLatin1StringView(uso));
}

}  // namespace

QString Simulador::executar(const QString& linha) {
    qsizetype inicio = 0;
    while (inicio < linha.size() && linha.at(inicio).isSpace())
        ++inicio;
    // For "  send a b " inicio is 2 and espaco 6, giving the command "send" and the arguments "a b
    // " with the last blank kept.
    const qsizetype espaco = linha.indexOf(u' ', inicio);
    const QString comando = linha.mid(inicio, espaco < 0 ? -1 : espaco - inicio).trimmed();
    // Arguments keep their inner and trailing blanks: they may be part of a message.
    const QString argumentos = espaco < 0 ? QString() : linha.mid(espaco + 1);

    if (comando.isEmpty()) return QStringLiteral("error empty command");
    if (comando == u"ping") return QStringLiteral("ok");
    if (comando == u"quit") {
        // Emitted before the reply is returned, so a directly connected slot runs before the
        // caller has the "ok".
        emit encerrar();
        return QStringLiteral("ok");
    }
    if (comando == u"help") {
        QStringList linhas = ajudaPropria();
        linhas << u"send <text>: the bytes at once (\\r \\n \\t \\0 \\\\ \\xHH)"_qs
               << u"split <n> <text>: the first n bytes, a 10 ms pause, the rest"_qs
               << u"again: the last bytes sent, once more"_qs
               << u"garbage <n>: n random printable bytes without g, CR or LF"_qs
               << u"received: what the peer sent since the last call"_qs << u"ping, quit, help"_qs;
        return u"ok "_qs + linhas.join(u" | "_qs);
    }
    if (comando == u"send") {
        const std::optional<QByteArray> bytes = desfazerEscapes(argumentos);
        if (!bytes || bytes->isEmpty()) return erroArgumentos("send <text>");
        return enviarComando(*bytes);
    }
    if (comando == u"split") return enviarDividido(argumentos);
    if (comando == u"again") {
        if (ultimoEnvio_.isEmpty()) return QStringLiteral("error nothing sent yet");
        return enviarComando(ultimoEnvio_);
    }
    if (comando == u"garbage") {
        bool ok = false;
        const int n = argumentos.trimmed().toInt(&ok);
        // The upper bound keeps a mistyped count from reserving a huge buffer.
        if (!ok || n <= 0 || n > 1'000'000)
            return erroArgumentos("garbage <n>, n from 1 to 1000000");
        QByteArray bytes;
        bytes.reserve(n);
        while (bytes.size() < n) {
            // The upper bound is exclusive, so values run from 0x21 to 0x7E: blanks, CR and LF
            // cannot occur and only g needs filtering. A dropped g is drawn again, so exactly n
            // bytes go out.
            const char c = char(QRandomGenerator::global()->bounded(0x21, 0x7F));
            if (c != 'g') bytes.append(c);
        }
        return enviarComando(bytes);
    }
    if (comando == u"received") {
        const QString resposta = recebidos_.join(u" | "_qs);
        recebidos_.clear();
        return resposta.isEmpty() ? QStringLiteral("ok") : u"ok "_qs + resposta;
    }
    // Reached only after the shared commands, so a kind cannot replace one of them by reusing its
    // name.
    if (const std::optional<QString> resposta = executarProprio(comando, argumentos))
        return *resposta;
    return u"error unknown command "_qs + comando;
}

QString Simulador::enviarComando(const QByteArray& bytes) {
    QString erro;
    // A failed send leaves the earlier bytes in place for "again".
    if (!enviar(bytes, erro)) return u"error "_qs + erro;
    ultimoEnvio_ = bytes;
    return QStringLiteral("ok");
}

QString Simulador::enviarDividido(const QString& argumentos) {
    const qsizetype espaco = argumentos.indexOf(u' ');
    bool ok = false;
    const int n = argumentos.left(espaco).toInt(&ok);
    const std::optional<QByteArray> bytes =
        espaco < 0 ? std::nullopt : desfazerEscapes(argumentos.mid(espaco + 1));
    // n counts bytes after unescaping and must leave something for both parts: "split 2 \x02AB"
    // makes three bytes and sends 02 41, then 42. Without a space there is no text, and the usage
    // error is returned.
    if (!ok || !bytes || n <= 0 || n >= bytes->size())
        return erroArgumentos("split <n> <text>, n inside the text");
    QString erro;
    if (!enviar(bytes->left(n), erro)) return u"error "_qs + erro;
    // The pause lets the first part leave as a packet of its own; the peer must join them.
    QThread::msleep(10);
    // If this half fails the first has already gone out, yet "again" still repeats the previous
    // complete send. After success it repeats the whole text in one piece.
    if (!enviar(bytes->mid(n), erro)) return u"error "_qs + erro;
    ultimoEnvio_ = *bytes;
    return QStringLiteral("ok");
}

void Simulador::registrarRecebido(const QString& origem, const QByteArray& bytes) {
    const QString texto = escapar(bytes);
    recebidos_ << texto;
    emit evento(u"recv "_qs + origem + u' ' + texto);
}

void Simulador::ouvir(ServidorTcp& servidor) {
    // Passing this as the context ends the connection when the simulator is destroyed, so the
    // lambda cannot run on a dead object.
    connect(&servidor, &ServidorTcp::conectou, this,
            [this](int n) { emit evento(QStringLiteral("connected %1").arg(n)); });
    connect(&servidor, &ServidorTcp::desconectou, this,
            [this](int n) { emit evento(QStringLiteral("disconnected %1").arg(n)); });
    connect(&servidor, &ServidorTcp::recebeu, this, [this](int n, const QByteArray& bytes) {
        registrarRecebido(QString::number(n), bytes);
    });
}

void Simulador::ouvir(PortaSerial& porta) {
    connect(&porta, &PortaSerial::recebeu, this,
            [this](const QByteArray& bytes) { registrarRecebido(u"serial"_qs, bytes); });
}

}  // namespace esteira::sim
