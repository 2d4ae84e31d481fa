/*
 * Feeds command lines from standard input and from loopback TCP clients to the simulator and
 * writes each result back as one line. Both sources are driven by the event loop and started
 * separately, by lerEntradaPadrao and escutar. An unfinished line waits for its LF, in
 * pendenteStdin_ or in the client socket's own buffer.
 */
#include "controle.h"

#include <unistd.h>
#include <QHostAddress>
#include <QTcpSocket>
#include <cstdio>

#include "simulador.h"

namespace esteira::sim {

namespace {

// A command line longer than this is refused rather than buffered without end.
constexpr qsizetype kLinhaMaxima = 2 * 1024 * 1024;

// A line without its LF and the CR a terminal client may send before it.
QString semFimDeLinha(QByteArray linha) {
    // Removes a single CR, so "status\r" becomes "status".
    if (linha.endsWith('\r')) linha.chop(1);
    return QString::fromUtf8(linha);
}

}  // namespace

void escreverLinha(const QString& linha) {
    std::fputs((linha + u'\n').toUtf8().constData(), stdout);
    // Output to a pipe is buffered in blocks; without the flush its reader would wait for the
    // reply.
    std::fflush(stdout);
}

Controle::Controle(Simulador& simulador, QObject* parent) : QObject(parent), simulador_(simulador) {
    connect(&servidor_, &QTcpServer::newConnection, this, &Controle::aceitar);
}

void Controle::lerEntradaPadrao() {
    stdin_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(stdin_, &QSocketNotifier::activated, this, &Controle::lerStdin);
}

void Controle::lerStdin() {
    char bloco[4096];
    const ssize_t n = ::read(STDIN_FILENO, bloco, sizeof bloco);
    // End of input and a read error are treated alike. The notifier is switched off because a
    // descriptor at its end stays readable and would fire again and again.
    if (n <= 0) {
        stdin_->setEnabled(false);
        emit entradaFechada();
        return;
    }
    pendenteStdin_.append(bloco, n);
    qsizetype fim;
    // With "a\nb\nc" pending, a and b are run and c stays for the next read.
    while ((fim = pendenteStdin_.indexOf('\n')) >= 0) {
        const QString linha = semFimDeLinha(pendenteStdin_.left(fim));
        pendenteStdin_.remove(0, fim + 1);
        escreverLinha(simulador_.executar(linha));
    }
    // Checked after the complete lines are taken out, so only an unfinished one counts towards the
    // limit.
    if (pendenteStdin_.size() > kLinhaMaxima) {
        pendenteStdin_.clear();
        escreverLinha(QStringLiteral("error line too long"));
    }
}

// Port 0 lets the system choose a free port, which porta() then reports. erro is written only on
// failure.
bool Controle::escutar(quint16 porta, QString& erro) {
    if (servidor_.listen(QHostAddress::LocalHost, porta)) return true;
    erro = servidor_.errorString();
    return false;
}

void Controle::aceitar() {
    while (QTcpSocket* cliente = servidor_.nextPendingConnection()) {
        cliente->setParent(this);
        connect(cliente, &QTcpSocket::disconnected, cliente, &QObject::deleteLater);
        connect(cliente, &QTcpSocket::readyRead, this, [this, cliente] {
            while (cliente->canReadLine()) {
                // canReadLine guarantees a closing LF, which chopped(1) removes.
                const QString linha = semFimDeLinha(cliente->readLine().chopped(1));
                cliente->write((simulador_.executar(linha) + u'\n').toUtf8());
                // Written now, so the reply to "quit" leaves before the process does.
                cliente->flush();
            }
            if (cliente->bytesAvailable() > kLinhaMaxima) {
                cliente->write("error line too long\n");
                // Closes only after pending data is written, so the client still receives the
                // error.
                cliente->disconnectFromHost();
            }
        });
    }
}

}  // namespace esteira::sim
