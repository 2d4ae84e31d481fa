#include "labels/saida_dispositivo.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "labels/fila_cups.h"

namespace esteira::labels {

namespace {

using namespace std::chrono_literals;

// Between two looks at the printer's acknowledgements.
constexpr auto kIntervaloConfirmacao = 5ms;
// How long a delivered job waits for a printer that closes its side in turn.
constexpr auto kEsperaFechamento = 250ms;

QString textoTempoConexao(int ms) {
    return QStringLiteral("Tempo limite de conexão (%1 ms) esgotado.").arg(ms);
}
QString textoTempoEnvio(int ms) {
    return QStringLiteral("Tempo limite de envio (%1 ms) esgotado.").arg(ms);
}

// Waits until fd is ready for writing; false on time-out (errno ETIMEDOUT) or error.
bool aguardarEscrita(int fd, const QDeadlineTimer& prazo) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, int(qMax<qint64>(0, prazo.remainingTime())));
        if (r > 0) return true;
        if (r == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) return false;
    }
}

// Writes everything to a non-blocking descriptor within the time limit.
bool escreverTudo(int fd, const QByteArray& dados, int limiteMs, QString& detalhe, int flags) {
    const QDeadlineTimer prazo(limiteMs);
    qsizetype feito = 0;
    while (feito < dados.size()) {
        const ssize_t n =
            flags >= 0 ? ::send(fd, dados.constData() + feito, size_t(dados.size() - feito), flags)
                       : ::write(fd, dados.constData() + feito, size_t(dados.size() - feito));
        if (n > 0) {
            feito += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (aguardarEscrita(fd, prazo)) continue;
            if (errno == ETIMEDOUT) detalhe = textoTempoEnvio(limiteMs);
        }
        return false;
    }
    return true;
}

// A device or file path, opened without blocking so a dead device cannot hang the job. Only a
// file path may be created: a device that is missing is a port that cannot be opened.
class SaidaArquivo final : public SaidaDispositivo {
public:
    SaidaArquivo(const DestinoPorta& destino, int envioMs) : destino_(destino), envioMs_(envioMs) {}
    ~SaidaArquivo() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool conectar() override { return destino_.valido; }
    bool abrir() override {
        if (!destino_.reconhecido) return false;
        const int criar = destino_.criar ? O_CREAT : 0;
        fd_ = ::open(QFile::encodeName(destino_.caminho).constData(),
                     O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | criar, 0666);
        return fd_ >= 0;
    }
    bool escrever(const QByteArray& dados) override {
        return escreverTudo(fd_, dados, envioMs_, detalhe_, -1);
    }
    bool fechar() override {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    DestinoPorta destino_;
    int envioMs_;
    int fd_ = -1;
};

// Raw TCP to a networked label printer. The job is delivered once the printer's TCP has
// acknowledged every byte (nothing is left in the socket's send queue) within the send limit; a
// printer that resets or stops taking bytes first is an error, not a label in a socket buffer.
// Many printers leave the connection for the client to close: a delivered job only gives the
// printer a moment to close in turn, reading what it says, so the close never resets a
// connection whose bytes the printer has not read yet.
class SaidaTcp final : public SaidaDispositivo {
public:
    SaidaTcp(DestinoPorta destino, LimitesTempoImpressora limites)
        : destino_(std::move(destino)), limites_(limites) {}
    ~SaidaTcp() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool conectar() override { return destino_.valido; }
    bool abrir() override {
        // Name resolution and connecting share the connection limit.
        const QDeadlineTimer prazo(limites_.conexaoMs);
        addrinfo* enderecos = nullptr;
        const ResultadoResolucao resolucao =
            resolverComPrazo(destino_.host, destino_.portaTcp, prazo, &enderecos);
        if (resolucao != ResultadoResolucao::Resolvido) {
            if (resolucao == ResultadoResolucao::TempoEsgotado)
                detalhe_ = textoTempoConexao(limites_.conexaoMs);
            return false;
        }
        bool esgotou = false;
        for (addrinfo* a = enderecos; a && fd_ < 0; a = a->ai_next) {
            fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           a->ai_protocol);
            if (fd_ < 0) continue;
            if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0 || conectou(prazo, esgotou)) break;
            ::close(fd_);
            fd_ = -1;
        }
        ::freeaddrinfo(enderecos);
        if (fd_ < 0 && esgotou) detalhe_ = textoTempoConexao(limites_.conexaoMs);
        return fd_ >= 0;
    }
    bool escrever(const QByteArray& dados) override {
        const QDeadlineTimer prazo(limites_.envioMs);
        if (!escreverTudo(fd_, dados, limites_.envioMs, detalhe_, MSG_NOSIGNAL) ||
            !aguardarConfirmacao(prazo))
            return false;
        if (::shutdown(fd_, SHUT_WR) == 0) {
            const auto espera = std::min<std::chrono::milliseconds>(
                kEsperaFechamento,
                std::chrono::milliseconds(qMax<qint64>(0, prazo.remainingTime())));
            aguardarFechamento(QDeadlineTimer(espera));
        }
        return true;
    }
    bool fechar() override {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    bool conectou(const QDeadlineTimer& prazo, bool& esgotou) {
        if (errno != EINPROGRESS) return false;
        if (!aguardarEscrita(fd_, prazo)) {
            esgotou = errno == ETIMEDOUT;
            return false;
        }
        int erro = 0;
        socklen_t tamanho = sizeof erro;
        return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &erro, &tamanho) == 0 && erro == 0;
    }

    // True once the printer's TCP has acknowledged everything sent; false when the connection
    // fails first or the send limit runs out (with the limit in detalhe_).
    bool aguardarConfirmacao(const QDeadlineTimer& prazo) {
        bool fechou = false;  // the printer closed its side: nothing more to read
        for (;;) {
            int pendentes = 0;
            if (::ioctl(fd_, SIOCOUTQ, &pendentes) != 0) return false;
            if (pendentes == 0) return true;
            if (prazo.hasExpired()) {
                detalhe_ = textoTempoEnvio(limites_.envioMs);
                return false;
            }
            // Acknowledgements raise no event: the queue is looked at again after a short wait,
            // which what the printer says (or a reset) cuts short.
            pollfd p{fd_, short(fechou ? 0 : POLLIN), 0};
            const auto espera = std::min<qint64>(
                std::chrono::milliseconds(kIntervaloConfirmacao).count(), prazo.remainingTime());
            const int r = ::poll(&p, 1, int(qMax<qint64>(0, espera)));
            if (r < 0 && errno != EINTR) return false;
            if (r <= 0) continue;
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return filaVazia();
            if (p.revents & POLLIN) {
                const Recebido lido = descartarRecebido();
                if (lido == Recebido::Falhou) return false;
                fechou = lido == Recebido::Fechou;
            }
        }
    }

    bool filaVazia() const {
        int pendentes = 0;
        return ::ioctl(fd_, SIOCOUTQ, &pendentes) == 0 && pendentes == 0;
    }

    enum class Recebido { Vazio, Fechou, Falhou };
    // Reads and drops what the printer has said so far.
    Recebido descartarRecebido() {
        char descarte[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, descarte, sizeof descarte, 0);
            if (n == 0) return Recebido::Fechou;
            if (n > 0 || (n < 0 && errno == EINTR)) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Recebido::Vazio : Recebido::Falhou;
        }
    }

    // Reads (and drops) what the printer says until it closes or the time runs out.
    void aguardarFechamento(const QDeadlineTimer& prazo) {
        while (descartarRecebido() == Recebido::Vazio) {
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, int(qMax<qint64>(0, prazo.remainingTime())));
            if (r == 0 || (r < 0 && errno != EINTR)) return;
        }
    }

    DestinoPorta destino_;
    LimitesTempoImpressora limites_;
    int fd_ = -1;
};

// The default printer of the print server: one raw job per output.
class SaidaImpressoraPadrao final : public SaidaDispositivo {
public:
    SaidaImpressoraPadrao(const LimitesTempoImpressora& limites, QString titulo)
        : cups_(qMax(limites.conexaoMs, limites.envioMs)), titulo_(std::move(titulo)) {}
    ~SaidaImpressoraPadrao() override {
        if (job_ > 0) cups_.cancelarJob(impressora_, job_);
    }
    bool conectar() override {
        impressora_ = cups_.impressoraPadrao();
        return relatar(!impressora_.isEmpty());
    }
    bool abrir() override {
        job_ = cups_.criarJob(impressora_, titulo_);
        return relatar(job_ > 0 && cups_.iniciarDocumento(impressora_, job_, titulo_));
    }
    bool escrever(const QByteArray& dados) override { return relatar(cups_.enviar(dados)); }
    bool fechar() override {
        const bool ok = cups_.concluirDocumento(impressora_);
        if (ok) job_ = 0;  // released: it belongs to the queue now
        return relatar(ok);
    }

private:
    bool relatar(bool ok) {
        if (!ok && cups_.tempoEsgotado())
            detalhe_ = QStringLiteral("Tempo limite (%1 ms) esgotado.").arg(cups_.tempoLimiteMs());
        return ok;
    }

    ConexaoCups cups_;
    QString titulo_;
    QString impressora_;
    int job_ = 0;
};

}  // namespace

ResultadoResolucao resolverComPrazo(const QString& host, quint16 porta, const QDeadlineTimer& prazo,
                                    addrinfo** enderecos, const FuncaoResolucao& funcao) {
    *enderecos = nullptr;
    // The lookup cannot be stopped: it runs on a thread of its own that is left to finish alone
    // when the limit runs out, and frees its answer then.
    struct Pedido {
        std::mutex mutex;  // guards the fields below
        std::condition_variable pronto;
        bool terminado = false;
        bool abandonado = false;
        int codigo = 0;
        addrinfo* resultado = nullptr;
    };
    const auto pedido = std::make_shared<Pedido>();
    std::thread([pedido, funcao, nome = host.toUtf8(), servico = QByteArray::number(porta)] {
        addrinfo dica{};
        dica.ai_family = AF_UNSPEC;
        dica.ai_socktype = SOCK_STREAM;
        addrinfo* resultado = nullptr;
        const int codigo = funcao(nome.constData(), servico.constData(), &dica, &resultado);
        std::lock_guard trava(pedido->mutex);
        if (pedido->abandonado) {
            if (codigo == 0 && resultado) ::freeaddrinfo(resultado);
            return;
        }
        pedido->codigo = codigo;
        pedido->resultado = codigo == 0 ? resultado : nullptr;
        pedido->terminado = true;
        pedido->pronto.notify_all();
    }).detach();

    std::unique_lock trava(pedido->mutex);
    pedido->pronto.wait_until(trava, prazo.deadline<std::chrono::steady_clock>(),
                              [&] { return pedido->terminado; });
    if (!pedido->terminado) {
        pedido->abandonado = true;
        return ResultadoResolucao::TempoEsgotado;
    }
    if (pedido->codigo != 0 || !pedido->resultado) return ResultadoResolucao::Falhou;
    *enderecos = pedido->resultado;
    return ResultadoResolucao::Resolvido;
}

std::unique_ptr<SaidaDispositivo> criarSaidaDispositivo(const DestinoPorta& destino,
                                                        const LimitesTempoImpressora& limites,
                                                        const QString& tituloJob) {
    switch (destino.tipo) {
        case DestinoPorta::Tipo::ImpressoraPadrao:
            return std::make_unique<SaidaImpressoraPadrao>(limites, tituloJob);
        case DestinoPorta::Tipo::Tcp:
            return std::make_unique<SaidaTcp>(destino, limites);
        case DestinoPorta::Tipo::Caminho:
            break;
    }
    return std::make_unique<SaidaArquivo>(destino, limites.envioMs);
}

}  // namespace esteira::labels
