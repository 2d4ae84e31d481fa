#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

#include "db/query.h"

namespace esteira::station {

class AlarmesEstacao;
class VigiaImpressora;

// The station's row of kesto_pcp.estado_linha_automatizada for the line it runs, read by the
// plant panel: running or stopped and since when, the oldest open alarm, the last label sent to
// the printer and the station's last news. Written on the UI thread after each change and at
// least every 20 s while the line runs, never by the reading thread, so a box never waits for it.
// A write that fails (the database away) is logged once and left to the next one: it never stops
// the line. Times are the database's clock: what happened a while ago is written as the
// database's now less that while.
class EstadoLinhaAutomatizada : public QObject {
    Q_OBJECT
public:
    using Registrar = std::function<void(const QString& texto)>;

    EstadoLinhaAutomatizada(const AlarmesEstacao& alarmes, const VigiaImpressora& impressora,
                            Registrar registrar, QObject* parent = nullptr);

    // The reading thread of the line started / the line stopped.
    void iniciou(qint64 idLinha, const QString& estacao);
    void parou();
    // Writes now (also what the coalesced writes end in).
    void gravar();

    bool executando() const { return executando_; }

private:
    void agendar();

    const AlarmesEstacao& alarmes_;
    const VigiaImpressora& impressora_;
    Registrar registrar_;
    qint64 idLinha_ = 0;
    QString estacao_;
    bool executando_ = false;
    std::chrono::steady_clock::time_point desde_;
    QTimer batimento_;
    QTimer agendada_;        // coalesces the changes of one event loop turn into one write
    bool falhando_ = false;  // the last write failed (logged once per streak)
    db::Query agora_;
    db::Query atualizar_;
    db::Query inserir_;
};

}  // namespace esteira::station
