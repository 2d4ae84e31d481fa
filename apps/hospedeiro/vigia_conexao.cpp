/*
 * Two timers take turns: one polls a duplicate of the PostgreSQL socket for a hang-up, the other
 * retries the connection after a loss. verificar() stops the first and arms the second;
 * reconectar() re-arms the second after a database error and restarts the first once the handover
 * has succeeded. The object owns the duplicate descriptor, and trocarCopia() closes the previous
 * one at each replacement.
 */
#include "vigia_conexao.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "db/connection.h"
#include "db/database_error.h"

namespace esteira::hostapp {

namespace {

constexpr int kIntervaloVigiaMs = 100;
constexpr int kPrimeiraPausaMs = 100;
constexpr int kMaiorPausaMs = 2000;

void avisar(const QString& texto) {
    std::fprintf(stderr, "esteira-host: %s\n", texto.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

VigiaConexao::VigiaConexao(std::unique_ptr<db::Connection> conexao, Entregar entregar,
                           QObject* parent)
    : QObject(parent), conexao_(std::move(conexao)), entregar_(std::move(entregar)) {
    vigia_.setInterval(kIntervaloVigiaMs);
    connect(&vigia_, &QTimer::timeout, this, [this] { verificar(); });
    tentativa_.setSingleShot(true);
    connect(&tentativa_, &QTimer::timeout, this, [this] { reconectar(); });
}

VigiaConexao::~VigiaConexao() {
    trocarCopia(-1);
}

int VigiaConexao::copiaSocket(const db::Connection& conexao) {
    const EsteiraDbHandle handle = conexao.nativeHandle();
    if (handle.engine != ESTEIRA_ENGINE_POSTGRES || !handle.native) return -1;
    const int socket = PQsocket(static_cast<PGconn*>(handle.native));
    // The duplicate has its own descriptor number, so it can still be polled after libpq closes
    // the original, and it has to be closed separately.
    return socket < 0 ? -1 : ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
}

void VigiaConexao::trocarCopia(int copia) {
    if (copia_ >= 0) ::close(copia_);
    copia_ = copia;
}

void VigiaConexao::iniciar() {
    trocarCopia(copiaSocket(*conexao_));
    if (copia_ >= 0) vigia_.start();
}

void VigiaConexao::verificar() {
    pollfd fd{copia_, POLLRDHUP, 0};
    // Timeout 0 keeps the event loop from blocking. POLLHUP and POLLERR are reported without being
    // requested, so the request names POLLRDHUP alone.
    if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
    vigia_.stop();
    trocarCopia(-1);
    avisar(
        QStringLiteral("a conexão com o banco de dados caiu; ela é refeita e entregue de novo "
                       "à estação"));
    pausaMs_ = kPrimeiraPausaMs;
    tentativa_.start(pausaMs_);
}

void VigiaConexao::reconectar() {
    auto nova = std::make_unique<db::Connection>(conexao_->databaseName());
    try {
        nova->setParams(conexao_->params());
        nova->open();
        const int copia = copiaSocket(*nova);
        try {
            // Until the swap below, conexao() still returns the old connection, so the callback
            // has to work on its argument.
            entregar_(*nova);
        } catch (...) {
            if (copia >= 0) ::close(copia);
            throw;
        }
        trocarCopia(copia);
    } catch (const db::DatabaseError&) {
        // Successive failures give pauses of 200, 400, 800, 1600 and then 2000 ms.
        pausaMs_ = std::min(pausaMs_ * 2, kMaiorPausaMs);
        tentativa_.start(pausaMs_);
        return;
    }
    // The library runs on the new connection now; the old one can go.
    std::swap(conexao_, nova);
    nova.reset();
    avisar(QStringLiteral("conexão com o banco de dados refeita e entregue à estação"));
    if (copia_ >= 0) vigia_.start();
}

}  // namespace esteira::hostapp
