#include "station/ciclo/eventos_pendentes.h"

#include <QMutexLocker>

namespace esteira::station {

EventosPendentes::EventosPendentes(qsizetype capacidade) : capacidade_(capacidade) {}

bool EventosPendentes::guardar(const ValoresEvento& evento) {
    QMutexLocker lock(&mutex_);
    if (eventos_.size() >= capacidade_) return false;
    eventos_.append(evento);
    return true;
}

qsizetype EventosPendentes::quantidade() const {
    QMutexLocker lock(&mutex_);
    return eventos_.size();
}

int EventosPendentes::gravar(db::Connection& conexao) {
    QMutexLocker escritor(&gravando_);
    int gravados = 0;
    for (;;) {
        ValoresEvento evento;
        {
            QMutexLocker lock(&mutex_);
            if (eventos_.isEmpty()) return gravados;
            evento = eventos_.first();
        }
        // Taken off only once written: a failure keeps it first in line, with its number. A
        // number drawn before whose row exists was written by a try whose answer was lost.
        const bool numerado = evento.id_producao_automatica > 0;
        if (!numerado) {
            evento.id_producao_automatica = ProximoIdEvento(conexao);
            QMutexLocker lock(&mutex_);
            eventos_.first().id_producao_automatica = evento.id_producao_automatica;
        }
        if (!numerado || !EventoGravado(conexao, evento.id_producao_automatica))
            GravarEvento(conexao, evento);
        {
            QMutexLocker lock(&mutex_);
            eventos_.removeFirst();
        }
        ++gravados;
    }
}

}  // namespace esteira::station
