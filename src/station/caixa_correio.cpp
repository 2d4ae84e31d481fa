#include "station/caixa_correio.h"

#include <QMutexLocker>
#include <algorithm>
#include <utility>

namespace esteira::station {

TCaixaCorreio::TCaixaCorreio(qsizetype capacidade) : capacidade_(qMax<qsizetype>(capacidade, 1)) {}

void TCaixaCorreio::escrever(const QString& texto) {
    QMutexLocker lock(&mutex_);
    textos_ = {texto};
    chegou_.wakeAll();
}

QString TCaixaCorreio::ler() const {
    QMutexLocker lock(&mutex_);
    return textos_.isEmpty() ? QString() : textos_.first();
}

QString TCaixaCorreio::tomar() {
    QMutexLocker lock(&mutex_);
    return textos_.isEmpty() ? QString() : textos_.takeFirst();
}

void TCaixaCorreio::limpar() {
    QMutexLocker lock(&mutex_);
    textos_.clear();
}

QList<QString> TCaixaCorreio::tomarTodos() {
    QMutexLocker lock(&mutex_);
    return std::exchange(textos_, {});
}

bool TCaixaCorreio::esperar(QDeadlineTimer prazo) {
    QMutexLocker lock(&mutex_);
    const auto temTexto = [this] {
        return std::any_of(textos_.cbegin(), textos_.cend(),
                           [](const QString& t) { return !t.isEmpty(); });
    };
    while (!temTexto()) {
        if (!chegou_.wait(&mutex_, prazo)) return temTexto();
    }
    return true;
}

bool TCaixaCorreio::colocar(const QString& texto) {
    QMutexLocker lock(&mutex_);
    if (textos_.size() >= capacidade_) return false;
    textos_.append(texto);
    chegou_.wakeAll();
    return true;
}

qsizetype TCaixaCorreio::quantidade() const {
    QMutexLocker lock(&mutex_);
    return textos_.size();
}

std::optional<QString> TCaixaCorreio::esperarTomar(std::stop_token parar, QDeadlineTimer prazo) {
    return esperarTomarNovo({}, std::move(parar), prazo);
}

std::optional<QString> TCaixaCorreio::esperarTomarNovo(const QString& anterior,
                                                       std::stop_token parar,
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
        if (parar.stop_requested()) return std::nullopt;
        while (!textos_.isEmpty()) {
            QString texto = textos_.takeFirst();
            if (!texto.isEmpty() && texto != anterior) return texto;
        }
        if (prazo.hasExpired()) return std::nullopt;
        chegou_.wait(&mutex_, prazo);
    }
}

}  // namespace esteira::station
