#include "labels/saida_dispositivo.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <utility>

#include "labels/fila_cups.h"

namespace esteira::labels {

namespace {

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
        if (r > 0)
            return true;
        if (r == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR)
            return false;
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
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (aguardarEscrita(fd, prazo))
                continue;
            if (errno == ETIMEDOUT)
                detalhe = textoTempoEnvio(limiteMs);
        }
        return false;
    }
    return true;
}

// A device or file path, opened without blocking so a dead device cannot hang the job.
class SaidaArquivo final : public SaidaDispositivo {
public:
    SaidaArquivo(QString caminho, bool valido, int envioMs)
        : caminho_(std::move(caminho)), valido_(valido), envioMs_(envioMs) {}
    ~SaidaArquivo() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool conectar() override { return valido_; }
    bool abrir() override {
        fd_ = ::open(QFile::encodeName(caminho_).constData(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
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
    QString caminho_;
    bool valido_;
    int envioMs_;
    int fd_ = -1;
};

// Raw TCP to a networked label printer.
class SaidaTcp final : public SaidaDispositivo {
public:
    SaidaTcp(DestinoPorta destino, LimitesTempoImpressora limites)
        : destino_(std::move(destino)), limites_(limites) {}
    ~SaidaTcp() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool conectar() override { return destino_.valido; }
    bool abrir() override {
        addrinfo dica{};
        dica.ai_family = AF_UNSPEC;
        dica.ai_socktype = SOCK_STREAM;
        addrinfo* enderecos = nullptr;
        const QByteArray servico = QByteArray::number(destino_.portaTcp);
        if (::getaddrinfo(destino_.host.toUtf8().constData(), servico.constData(), &dica,
                          &enderecos) != 0)
            return false;
        const QDeadlineTimer prazo(limites_.conexaoMs);
        bool esgotou = false;
        for (addrinfo* a = enderecos; a && fd_ < 0; a = a->ai_next) {
            fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           a->ai_protocol);
            if (fd_ < 0)
                continue;
            if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0 || conectou(prazo, esgotou))
                break;
            ::close(fd_);
            fd_ = -1;
        }
        ::freeaddrinfo(enderecos);
        if (fd_ < 0 && esgotou)
            detalhe_ = textoTempoConexao(limites_.conexaoMs);
        return fd_ >= 0;
    }
    bool escrever(const QByteArray& dados) override {
        return escreverTudo(fd_, dados, limites_.envioMs, detalhe_, MSG_NOSIGNAL);
    }
    bool fechar() override {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    bool conectou(const QDeadlineTimer& prazo, bool& esgotou) {
        if (errno != EINPROGRESS)
            return false;
        if (!aguardarEscrita(fd_, prazo)) {
            esgotou = errno == ETIMEDOUT;
            return false;
        }
        int erro = 0;
        socklen_t tamanho = sizeof erro;
        return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &erro, &tamanho) == 0 && erro == 0;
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
        if (job_ > 0)
            cups_.cancelarJob(impressora_, job_);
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
        if (ok)
            job_ = 0;  // released: it belongs to the queue now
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
    return std::make_unique<SaidaArquivo>(destino.caminho, destino.valido, limites.envioMs);
}

}  // namespace esteira::labels
