#include "sim_leitor.h"

#include "escape.h"

namespace esteira::sim {

SimLeitor::SimLeitor(QString caminhoSerial, QByteArray prefixo, QByteArray sufixo, QObject* parent)
    : Simulador(parent),
      caminhoSerial_(std::move(caminhoSerial)),
      prefixo_(std::move(prefixo)),
      sufixo_(std::move(sufixo)) {
    connect(&serial_, &QSerialPort::readyRead, this,
            [this] { registrarRecebido(u"serial"_qs, serial_.readAll()); });
}

bool SimLeitor::abrir(QString& erro) {
    serial_.setPortName(caminhoSerial_);
    if (serial_.open(QIODevice::ReadWrite)) return true;
    erro = caminhoSerial_ + u": "_qs + serial_.errorString();
    return false;
}

bool SimLeitor::iniciar(QString& erro) {
    if (caminhoSerial_.isEmpty()) {
        erro = QStringLiteral("leitor needs --serial <path>");
        return false;
    }
    return abrir(erro);
}

QString SimLeitor::pronto() const {
    return u"serial "_qs + caminhoSerial_;
}

QStringList SimLeitor::ajudaPropria() const {
    return {u"scan <code>: the code between the prefix and the suffix (default CR LF)"_qs,
            u"close / open: closes or reopens the serial port"_qs};
}

std::optional<QString> SimLeitor::executarProprio(const QString& comando,
                                                  const QString& argumentos) {
    if (comando == u"scan") {
        const std::optional<QByteArray> codigo = desfazerEscapes(argumentos.trimmed());
        if (!codigo || codigo->isEmpty()) return QStringLiteral("error usage: scan <code>");
        return enviarComando(prefixo_ + *codigo + sufixo_);
    }
    if (comando == u"close") {
        serial_.close();
        return QStringLiteral("ok");
    }
    if (comando == u"open") {
        QString erro;
        if (!serial_.isOpen() && !abrir(erro)) return u"error "_qs + erro;
        return QStringLiteral("ok");
    }
    return std::nullopt;
}

bool SimLeitor::enviar(const QByteArray& bytes, QString& erro) {
    if (!serial_.isOpen()) {
        erro = QStringLiteral("serial port closed");
        return false;
    }
    serial_.write(bytes);
    serial_.flush();
    return true;
}

}  // namespace esteira::sim
