#include "station/caixa_correio.h"

#include <QMutexLocker>

namespace esteira::station {

void TCaixaCorreio::escrever(const QString& texto) {
    QMutexLocker lock(&mutex_);
    texto_ = texto;
    chegou_.wakeAll();
}

QString TCaixaCorreio::ler() const {
    QMutexLocker lock(&mutex_);
    return texto_;
}

QString TCaixaCorreio::tomar() {
    QMutexLocker lock(&mutex_);
    return std::exchange(texto_, QString());
}

void TCaixaCorreio::limpar() {
    QMutexLocker lock(&mutex_);
    texto_.clear();
}

bool TCaixaCorreio::esperar(QDeadlineTimer prazo) {
    QMutexLocker lock(&mutex_);
    while (texto_.isEmpty()) {
        if (!chegou_.wait(&mutex_, prazo)) return !texto_.isEmpty();
    }
    return true;
}

}  // namespace esteira::station
