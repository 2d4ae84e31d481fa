/*
 * Provides the two peers a printing test needs: a TCP listener that records what is sent to it,
 * and a private cupsd whose queue sends to a port such as that listener's. The listener's thread
 * reads one connection at a time and appends its bytes to a list under a mutex, waking whoever
 * waits for them; a pipe tells that thread to stop. The print server is built wholly in its
 * constructor, in a fixed order: configuration files, daemon, CUPS_SERVER, queue. Its destructor
 * stops the daemon and puts the environment back.
 */
#include "impressora_teste.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cups/cups.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <chrono>

namespace esteira::test {

namespace {

// Binds without listening. porta goes in as the wanted port and comes out as the bound one: with 0
// the kernel picks a free port, which getsockname reads back. The caller owns the returned
// descriptor.
int escutarLoopback(quint16& porta) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(porta);
    ::bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    socklen_t tamanho = sizeof endereco;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    porta = ntohs(endereco.sin_port);
    return fd;
}

}  // namespace

// Nothing ever listens on the socket, and closing it leaves the number unreserved.
quint16 portaFechada() {
    quint16 porta = 0;
    ::close(escutarLoopback(porta));
    return porta;
}

// The port is bound and listening before the thread starts, so a client may connect as soon as the
// constructor returns; the thread also needs the pipe to exist.
ImpressoraTcpTeste::ImpressoraTcpTeste(quint16 porta) : porta_(porta) {
    escuta_ = escutarLoopback(porta_);
    ::listen(escuta_, 16);
    if (::pipe(despertar_) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] { atender(); });
}

// The byte is never read, so the pipe stays readable and wakes whichever poll the thread is in.
// Descriptors are closed only after the join, because the thread still uses them until then.
ImpressoraTcpTeste::~ImpressoraTcpTeste() {
    const char c = 0;
    [[maybe_unused]] const auto n = ::write(despertar_[1], &c, 1);
    thread_.join();
    ::close(escuta_);
    ::close(despertar_[0]);
    ::close(despertar_[1]);
}

QString ImpressoraTcpTeste::endereco() const {
    return QStringLiteral("tcp://127.0.0.1:%1").arg(porta_);
}

void ImpressoraTcpTeste::atender() {
    for (;;) {
        pollfd p[2] = {{escuta_, POLLIN, 0}, {despertar_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        // Tested before accept, so a stop request wins over a connection that is also waiting.
        if (p[1].revents) return;
        const int conexao = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conexao < 0) continue;
        QByteArray dados;
        char buffer[65536];
        for (;;) {
            pollfd q[2] = {{conexao, POLLIN, 0}, {despertar_[0], POLLIN, 0}};
            ::poll(q, 2, -1);
            // Stopping in mid-connection drops the bytes read so far: only a connection that has
            // ended is recorded.
            if (q[1].revents) {
                ::close(conexao);
                return;
            }
            const ssize_t n = ::read(conexao, buffer, sizeof buffer);
            if (n <= 0) break;
            dados.append(buffer, n);
        }
        ::close(conexao);
        // The lock covers only the append, not the blocking reads, so conexoes() can answer while
        // a peer is still sending. A peer that sent nothing adds an empty array.
        std::lock_guard trava(mutex_);
        recebidos_.append(dados);
        mudou_.notify_all();
    }
}

// n counts from construction, not from this call: after two recorded connections, waiting for the
// next one takes n = 3. On timeout the list comes back with fewer than n entries, so the caller
// must check its size.
QList<QByteArray> ImpressoraTcpTeste::aguardarConexoes(int n, int limiteMs) {
    std::unique_lock trava(mutex_);
    mudou_.wait_for(trava, std::chrono::milliseconds(limiteMs),
                    [&] { return recebidos_.size() >= n; });
    return recebidos_;
}

QList<QByteArray> ImpressoraTcpTeste::conexoes() {
    std::lock_guard trava(mutex_);
    return recebidos_;
}

ServidorCupsTeste::ServidorCupsTeste(quint16 portaImpressora) {
    cupsServerAnterior_ = qgetenv("CUPS_SERVER");
    const QString raiz = pasta_.path();
    // cupsd runs its backends as lp, which must reach the spool below this folder.
    QFile::setPermissions(raiz, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther);
    for (const char* sub : {"spool", "cache", "state", "tmp", "log"})
        QDir(raiz).mkpath(QString::fromLatin1(sub));
    QFile arquivos(raiz + "/cups-files.conf");
    arquivos.open(QIODevice::WriteOnly);
    arquivos.write(QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                  "StateDir %1/state\nTempDir %1/tmp\nAccessLog %1/log/access_log\n"
                                  "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                                  "User lp\nGroup lp\n")
                       .arg(raiz)
                       .toUtf8());
    arquivos.close();
    QFile config(raiz + "/cupsd.conf");
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("Listen %1\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                                "    Order deny,allow\n  </Limit>\n</Policy>\n")
                     .arg(socket())
                     .toUtf8());
    config.close();

    cupsd_.setProcessChannelMode(QProcess::ForwardedChannels);
    // With -f cupsd stays in the foreground, so cupsd_ is the daemon itself and the destructor can
    // terminate it.
    cupsd_.start(QStringLiteral("/usr/sbin/cupsd"),
                 {"-f", "-c", raiz + "/cupsd.conf", "-s", raiz + "/cups-files.conf"});
    if (!cupsd_.waitForStarted(5000)) {
        erro_ = QStringLiteral("cupsd não iniciou");
        return;
    }
    qputenv("CUPS_SERVER", socket().toUtf8());
    cupsSetServer(nullptr);  // this thread re-reads CUPS_SERVER
    const QDeadlineTimer prazo(15000);
    // Running out of time here is not yet an error: executar retries with a limit of its own, and
    // its result decides.
    while (!QFile::exists(socket()) && !prazo.hasExpired())
        QThread::msleep(50);
    const QString dispositivo = QStringLiteral("socket://127.0.0.1:%1").arg(portaImpressora);
    // After -p, -E enables the queue and lets it accept jobs.
    if (!executar({"lpadmin", "-p", "etiquetas", "-E", "-v", dispositivo}) ||
        !executar({"lpadmin", "-d", "etiquetas"})) {
        erro_ = QStringLiteral("lpadmin falhou");
        return;
    }
    iniciado_ = true;
}

// The daemon is gone before pasta_ removes the folder it works in. qgetenv gives an empty array
// for an unset variable, so an empty saved value is restored by unsetting.
ServidorCupsTeste::~ServidorCupsTeste() {
    cupsd_.terminate();
    if (!cupsd_.waitForFinished(10000)) {
        cupsd_.kill();
        cupsd_.waitForFinished(5000);
    }
    if (cupsServerAnterior_.isEmpty())
        qunsetenv("CUPS_SERVER");
    else
        qputenv("CUPS_SERVER", cupsServerAnterior_);
    cupsSetServer(nullptr);
}

QString ServidorCupsTeste::socket() const {
    return pasta_.path() + "/cups.sock";
}

// The first argument names a program in /usr/sbin, which inherits the CUPS_SERVER set by the
// constructor. The limit is checked only between attempts: one begun at 14 s may still take its
// full 10 s.
bool ServidorCupsTeste::executar(const QStringList& argumentos) {
    // lpadmin may find the socket before cupsd accepts on it: retry within the limit.
    const QDeadlineTimer prazo(15000);
    while (!prazo.hasExpired()) {
        QProcess processo;
        processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo.start(QStringLiteral("/usr/sbin/") + argumentos.first(), argumentos.mid(1));
        if (processo.waitForFinished(10000) && processo.exitStatus() == QProcess::NormalExit &&
            processo.exitCode() == 0)
            return true;
        processo.kill();
        processo.waitForFinished(1000);
        QThread::msleep(200);
    }
    return false;
}

}  // namespace esteira::test
