#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <optional>

namespace esteira::station {

// What keeps a running line from working apart from its boxes.
enum class CausaAlarme { Impressora, Banco, Controlador, LigacaoOpc, Balanca };

// The cause as the operator and the plant panel read it ("Impressora inacessível", ...).
QString textoCausa(CausaAlarme causa);

struct Alarme {
    CausaAlarme causa;
    QString detalhe;
    QDateTime desde;                               // local clock, for the window
    std::chrono::steady_clock::time_point inicio;  // for the age on another clock
    // "Cause: detail" (the cause alone when there is no detail).
    QString texto() const;
};

// The station's lasting alarms: one per cause, open from the fault's detection until it is gone.
// Opened and closed from any thread (reading thread, label jobs, devices on the UI thread); the
// change signal reaches the object's thread. Without a screen every opening and closing is also
// an "Alarme: …" / "Alarme encerrado: …" line on standard output.
class AlarmesEstacao : public QObject {
    Q_OBJECT
public:
    explicit AlarmesEstacao(QObject* parent = nullptr);

    // Opens the cause's alarm; an alarm already open keeps its start and takes the new detail.
    void abrir(CausaAlarme causa, const QString& detalhe);
    void encerrar(CausaAlarme causa);
    // The line stopped: what was open no longer concerns it.
    void encerrarTodos();

    // Open alarms, oldest first.
    QList<Alarme> abertos() const;
    std::optional<Alarme> maisAntigo() const;
    bool aberto(CausaAlarme causa) const;

    void definirEcoSaidaPadrao(bool eco) { eco_.store(eco); }

signals:
    // Something opened, changed or closed (queued to the object's thread).
    void alterados();

private:
    void avisar(const QString& linha);

    mutable QMutex mutex_;   // guards abertos_
    QList<Alarme> abertos_;  // oldest first
    std::atomic<bool> eco_{false};
};

}  // namespace esteira::station
