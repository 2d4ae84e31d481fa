/*
 * A bounded queue of texts passed between threads, guarded by one mutex, with a condition that
 * wakes waiting readers. Writers add or replace texts and wake the waiters; the blocking takes all
 * end in tomarNovo, which filters texts and watches the stop request and the deadline. Observers
 * are called under the same lock when a take or a clearing makes room.
 */
#include "station/comum/caixa_correio.h"

#include <QMutexLocker>
#include <algorithm>
#include <utility>

namespace esteira::station {

// At least one place, since with zero colocar would refuse every text.
CaixaCorreio::CaixaCorreio(qsizetype capacidade) : capacidade_(qMax<qsizetype>(capacidade, 1)) {}

void CaixaCorreio::escrever(const QString& texto) {
    QMutexLocker lock(&mutex_);
    mensagens_ = {{texto, 0}};
    chegou_.wakeAll();
}

QString CaixaCorreio::ler() const {
    QMutexLocker lock(&mutex_);
    return mensagens_.isEmpty() ? QString() : mensagens_.first().texto;
}

QString CaixaCorreio::tomar() {
    QMutexLocker lock(&mutex_);
    if (mensagens_.isEmpty()) return {};
    QString texto = mensagens_.takeFirst().texto;
    avisarSaida();
    return texto;
}

void CaixaCorreio::limpar() {
    QMutexLocker lock(&mutex_);
    // Clearing an empty box frees no room, so observers are not called.
    const bool havia = !mensagens_.isEmpty();
    mensagens_.clear();
    if (havia) avisarSaida();
}

QList<QString> CaixaCorreio::tomarTodos() {
    QMutexLocker lock(&mutex_);
    QList<QString> textos;
    for (MensagemCaixa& m : std::exchange(mensagens_, {}))
        textos.append(std::move(m.texto));
    return textos;
}

bool CaixaCorreio::esperar(QDeadlineTimer prazo) {
    QMutexLocker lock(&mutex_);
    const auto temTexto = [this] {
        return std::any_of(mensagens_.cbegin(), mensagens_.cend(),
                           [](const MensagemCaixa& m) { return !m.texto.isEmpty(); });
    };
    while (!temTexto()) {
        // On a timeout the box is checked once more, because a text may have arrived just as the
        // deadline passed.
        if (!chegou_.wait(&mutex_, prazo)) return temTexto();
    }
    return true;
}

bool CaixaCorreio::colocar(const QString& texto, quint64 origem) {
    QMutexLocker lock(&mutex_);
    if (mensagens_.size() >= capacidade_) return false;
    mensagens_.append({texto, origem});
    chegou_.wakeAll();
    return true;
}

qsizetype CaixaCorreio::quantidade() const {
    QMutexLocker lock(&mutex_);
    return mensagens_.size();
}

std::optional<QString> CaixaCorreio::esperarTomar(std::stop_token parar, QDeadlineTimer prazo) {
    // An empty `anterior` filters nothing beyond the empty texts, which are dropped anyway.
    return esperarTomarNovo({}, std::move(parar), prazo);
}

std::optional<MensagemCaixa> CaixaCorreio::esperarTomarMensagem(std::stop_token parar,
                                                                QDeadlineTimer prazo) {
    return tomarNovo({}, std::move(parar), prazo);
}

std::optional<QString> CaixaCorreio::esperarTomarNovo(const QString& anterior,
                                                      std::stop_token parar, QDeadlineTimer prazo) {
    std::optional<MensagemCaixa> m = tomarNovo(anterior, std::move(parar), prazo);
    if (!m) return std::nullopt;
    return std::move(m->texto);
}

std::optional<MensagemCaixa> CaixaCorreio::tomarNovo(const QString& anterior, std::stop_token parar,
                                                     QDeadlineTimer prazo) {
    // Registered before the lock is taken: a stop already requested runs the callback here,
    // and the callback takes the lock. Taking the lock in the callback means a stop cannot fall
    // between the waiter's check and its wait. Declared first, so it is removed after the lock
    // is released (removal waits for a callback running on another thread).
    std::stop_callback acordar(parar, [this] {
        QMutexLocker lock(&mutex_);
        chegou_.wakeAll();
    });
    QMutexLocker lock(&mutex_);
    for (;;) {
        // Checked before taking, so a stop wins over texts already waiting.
        if (parar.stop_requested()) return std::nullopt;
        // Dropped texts free room too. With "A" as `anterior`, a box of "", "A", "B" drops two,
        // returns "B" and notifies once.
        bool saiu = false;
        while (!mensagens_.isEmpty()) {
            MensagemCaixa m = mensagens_.takeFirst();
            saiu = true;
            if (!m.texto.isEmpty() && m.texto != anterior) {
                avisarSaida();
                return m;
            }
        }
        if (saiu) avisarSaida();
        // Comes after the take, so an already expired deadline still yields a waiting text and
        // works as a poll.
        if (prazo.hasExpired()) return std::nullopt;
        // Releases the lock while waiting; the loop then checks everything again, which also
        // covers spurious wake-ups.
        chegou_.wait(&mutex_, prazo);
    }
}

void CaixaCorreio::observarSaidas(const void* dono, std::function<void()> aviso) {
    QMutexLocker lock(&mutex_);
    observadores_.append({dono, std::move(aviso)});
}

void CaixaCorreio::deixarDeObservar(const void* dono) {
    QMutexLocker lock(&mutex_);
    observadores_.removeIf([dono](const auto& o) { return o.first == dono; });
}

// mutex_ is not recursive, so an observer that called back into the box here would deadlock.
void CaixaCorreio::avisarSaida() {
    for (const auto& observador : observadores_)
        observador.second();
}

}  // namespace esteira::station
