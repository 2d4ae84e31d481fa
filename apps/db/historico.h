#pragma once

#include <QDate>
#include <QString>
#include <functional>

namespace esteira::db {
class Connection;
}

// A plant's production history written in bulk into a database that already holds the schema and
// the plant's lines and products (the demo plant): a year of production orders with their items,
// pre-labels, entry lots (one per recorded box) and the automated-line events of those boxes,
// with the rejected readings among them. The product two lines share ships to the plant's
// order-controlled destination: its boxes fill one separation lot per order and day. Every id comes
// from its sequence (or above the largest id in the table when there is none), and the sequences
// end past the last id written, so the station's own inserts afterwards never collide with the
// history.
namespace esteira::historico {

struct Opcoes {
    qint64 eventos = 1000000;         // events spread over the days before today
    int dias = 365;                   // days of history before today
    qint64 preEtiquetasDia = 100000;  // pre-labels issued a day over the recent days
    int diasPreEtiquetas = 7;         // recent days (today included) with preEtiquetasDia
    qint64 eventosHoje = 0;           // events of today, on top of the history
    QDate hoje = QDate::currentDate();
};

// Rows written per table.
struct Resumo {
    qint64 ordens = 0, itens = 0, preEtiquetas = 0, lotesEntrada = 0, eventos = 0, eventosErro = 0,
           lotesSeparacao = 0;
};

// Writes the history through connection (open), one transaction per day. progresso, when set,
// is called after each day with the days done and the days in all. Raises db::DatabaseError.
Resumo gerar(db::Connection& connection, const Opcoes& opcoes,
             const std::function<void(int, int)>& progresso = {});

}  // namespace esteira::historico
