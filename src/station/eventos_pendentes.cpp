/*
 * Holds events in memory, up to a fixed capacity, until gravar writes them to the database in
 * arrival order; guardar refuses an event once the queue is full.
 */
#include "station/eventos_pendentes.h"

#include <QMutexLocker>

namespace esteira::station {

TEventosPendentes::TEventosPendentes(qsizetype capacidade) : capacidade_(capacidade) {}

bool TEventosPendentes::guardar(const ValoresEvento& evento) {
    QMutexLocker lock(&mutex_);
    if (eventos_.size() >= capacidade_) return false;
    eventos_.append(evento);
    return true;
}

qsizetype TEventosPendentes::quantidade() const {
    QMutexLocker lock(&mutex_);
    return eventos_.size();
}

int TEventosPendentes::gravar(db::Connection& conexao) {
    // Keeps a second writer out, so the event removed is the one just written. mutex_ is released
    // during the write, so guardar need not wait for the database.
    QMutexLocker escritor(&gravando_);
    int gravados = 0;
    for (;;) {
        ValoresEvento evento;
        {
            QMutexLocker lock(&mutex_);
            if (eventos_.isEmpty()) return gravados;
            evento = eventos_.first();
        }
        // Taken off only once written: a failure keeps it first in line.
        GravarEvento(conexao, evento);
        {
            QMutexLocker lock(&mutex_);
            eventos_.removeFirst();
        }
        ++gravados;
    }
}

}  // namespace esteira::station
