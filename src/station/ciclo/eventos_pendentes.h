#pragma once

#include <QList>
#include <QMutex>

#include "station/ciclo/eventos_producao.h"

namespace esteira::db {
class Connection;
}

namespace esteira::station {

// The events of readings rejected while the database was unreachable, in the order the readings
// came, kept in memory until they can be written. Bounded: once full, the oldest are kept (they
// are the start of the outage, and the order of the journal must not change) and each newer
// event is dropped with a log line. Any thread may use it; the station holds one, so it outlives
// a reading thread that is stopped meanwhile.
class EventosPendentes {
public:
    static constexpr qsizetype kCapacidade = 1000;

    explicit EventosPendentes(qsizetype capacidade = kCapacidade);

    // Appends an event; false when the queue is full and the event was dropped.
    bool guardar(const ValoresEvento& evento);
    qsizetype quantidade() const;

    // Writes the kept events on `conexao`, oldest first, each one taken off once written. An
    // event keeps the number drawn on its first try; one whose row exists already was written by
    // a try whose answer was lost, and is only taken off. A failure raises and leaves that event
    // and the newer ones kept for the next attempt. Returns how many were written.
    int gravar(db::Connection& conexao);

private:
    const qsizetype capacidade_;
    mutable QMutex mutex_;  // guards eventos_ (not held while an event is written)
    QList<ValoresEvento> eventos_;
    // Serialises writers, so that two of them never write the same event twice.
    QMutex gravando_;
};

}  // namespace esteira::station
