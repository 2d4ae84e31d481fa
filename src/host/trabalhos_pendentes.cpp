/*
 * Keeps a process-wide list of running jobs and lets a thread wait until it is empty or a deadline
 * passes. registrarTrabalho adds an entry and returns the handle that owns it; ending, destroying
 * or overwriting the handle removes the entry and wakes the waiters in aguardarTrabalhos.
 */
#include "host/trabalhos_pendentes.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace esteira::host {

namespace {

struct Registro {
    std::mutex mutex;  // guards proximo and emExecucao
    std::condition_variable terminou;
    // Starts at 1 because id 0 marks a handle that owns no job.
    std::uint64_t proximo = 1;
    std::map<std::uint64_t, QString> emExecucao;
};

Registro& registro() {
    static Registro r;
    return r;
}

}  // namespace

// The source is left with 0, so only one handle ever removes the entry.
TrabalhoPendente::TrabalhoPendente(TrabalhoPendente&& outro) noexcept
    : id_(std::exchange(outro.id_, 0)) {}

TrabalhoPendente& TrabalhoPendente::operator=(TrabalhoPendente&& outro) noexcept {
    if (this != &outro) {
        // The job held so far ends before the new one is taken over.
        concluir();
        id_ = std::exchange(outro.id_, 0);
    }
    return *this;
}

TrabalhoPendente::~TrabalhoPendente() {
    concluir();
}

void TrabalhoPendente::concluir() {
    if (id_ == 0) return;
    Registro& r = registro();
    {
        std::lock_guard trava(r.mutex);
        r.emExecucao.erase(id_);
    }
    id_ = 0;
    r.terminou.notify_all();
}

TrabalhoPendente registrarTrabalho(const QString& descricao) {
    Registro& r = registro();
    std::lock_guard trava(r.mutex);
    const std::uint64_t id = r.proximo++;
    r.emExecucao.emplace(id, descricao);
    return TrabalhoPendente(id);
}

QStringList aguardarTrabalhos(QDeadlineTimer prazo) {
    const QCoreApplication* aplicacao = QCoreApplication::instance();
    const bool threadPrincipal = aplicacao && QThread::currentThread() == aplicacao->thread();
    Registro& r = registro();
    std::unique_lock trava(r.mutex);
    while (!r.emExecucao.empty() && !prazo.hasExpired()) {
        if (threadPrincipal) {
            // Work blocked on a queued call to this thread only ends once the call has run.
            trava.unlock();
            // Runs without the lock, since a handler may register or end a job and would block on
            // the same mutex. User input stays queued meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            trava.lock();
            // Kept short so that newly queued calls are soon served.
            r.terminou.wait_for(trava, std::chrono::milliseconds(10));
        } else if (prazo.isForever()) {
            r.terminou.wait(trava);
        } else {
            r.terminou.wait_for(trava, std::chrono::milliseconds(prazo.remainingTime()));
        }
    }
    // Empty when all jobs ended; otherwise the descriptions in order of registration.
    QStringList restantes;
    for (const auto& [id, descricao] : r.emExecucao)
        restantes.append(descricao);
    return restantes;
}

}  // namespace esteira::host
