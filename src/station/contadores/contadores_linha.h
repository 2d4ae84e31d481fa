#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace esteira::db {
class Connection;
}

// The line's counters for one production date, read from the database so that they count every
// station of the line and survive a restart. Plain values: the station window shows them and any
// other panel can read them the same way.
namespace esteira::station {

// Rejected boxes of one catalogue code.
struct RejeicoesCodigo {
    QString codigo;  // "ERROR_nnnn"
    QString texto;   // the catalogue's text for the code
    int caixas = 0;
};

struct ContadoresLinha {
    int gravadas = 0;                  // boxes recorded ("Gerado Lote Entrada")
    int rejeitadas = 0;                // readings rejected with a catalogue code
    QList<RejeicoesCodigo> porCodigo;  // most frequent first, then by code
    double pesoLiquidoKg = 0;          // net weight of the recorded boxes
    // Boxes (recorded or rejected) per minute over the kJanelaRitmoMinutos before `agora`.
    double caixasPorMinuto = 0;
    QDateTime ultimaCaixa;  // the latest box read; null when none
};

inline constexpr int kJanelaRitmoMinutos = 10;

// The counters of line `idLinha` for the day `dataProducao` (the day the events were written),
// with the pace measured up to `agora` (the database server's clock). One statement over the
// index on (line, day).
ContadoresLinha LerContadoresLinha(db::Connection& conexao, qint64 idLinha,
                                   const QDate& dataProducao, const QDateTime& agora);

// The counters as one line of text: "Contadores: ..." (headless output and the log).
QString TextoContadores(const ContadoresLinha& c);

}  // namespace esteira::station
