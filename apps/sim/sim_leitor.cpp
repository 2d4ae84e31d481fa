/*
 * Sends one barcode per scan command over a serial port, wrapped in the prefix and suffix that
 * were already unescaped when the object was built.
 */
#include "sim_leitor.h"

#include "escape.h"

namespace esteira::sim {

SimLeitor::SimLeitor(QString caminhoSerial, QByteArray prefixo, QByteArray sufixo, QObject* parent)
    : Simulador(parent),
      serial_(std::move(caminhoSerial)),
      prefixo_(std::move(prefixo)),
      sufixo_(std::move(sufixo)) {
    ouvir(serial_);
}

bool SimLeitor::iniciar(QString& erro) {
    // Unlike the scale, there is no TCP mode to fall back on.
    if (serial_.caminho().isEmpty()) {
        erro = QStringLiteral("leitor needs --serial <path>");
        return false;
    }
    return serial_.abrir(erro);
}

QString SimLeitor::pronto() const {
    return u"serial "_qs + serial_.caminho();
}

QStringList SimLeitor::ajudaPropria() const {
    return {u"scan <code>: the code between the prefix and the suffix (default CR LF)"_qs,
            u"close / open: closes or reopens the serial port"_qs};
}

std::optional<QString> SimLeitor::executarProprio(const QString& comando,
                                                  const QString& argumentos) {
    if (comando == u"scan") {
        // Trimmed before the escapes are read, so plain spaces around the code go away while an
        // escaped one, \x20, stays in it.
        const std::optional<QByteArray> codigo = desfazerEscapes(argumentos.trimmed());
        if (!codigo || codigo->isEmpty()) return QStringLiteral("error usage: scan <code>");
        return enviarComando(prefixo_ + *codigo + sufixo_);
    }
    // Anything but scan goes to the port, which answers close and open and gives nullopt
    // otherwise.
    return serial_.executar(comando);
}

bool SimLeitor::enviar(const QByteArray& bytes, QString& erro) {
    return serial_.enviar(bytes, erro);
}

}  // namespace esteira::sim
