#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>

#include "station/ciclo/eventos_pendentes.h"
#include "station/comum/alarmes_estacao.h"
#include "station/comum/caixa_correio.h"
#include "station/comum/registro.h"

namespace esteira::station {

// What the station window holds for the reading thread, apart from its widgets: copies of the
// current line row, the company and workstation parameters and the line's processes, the device
// mailboxes, the window flags and the monitoring log. Every member may be used from any thread.
// The object lives on the UI thread.
class EstadoEstacao : public QObject {
    Q_OBJECT
public:
    explicit EstadoEstacao(QObject* parent = nullptr);

    // Row copies, replaced by the UI thread when the window reopens or moves its queries.
    Registro linhaAtual() const;
    Registro parametros() const;
    Registro parametrosProducao() const;
    QList<Registro> processos() const;
    void definirLinhaAtual(Registro registro);
    void definirParametros(Registro registro);
    void definirParametrosProducao(Registro registro);
    void definirProcessos(QList<Registro> registros);

    // Flags the reading thread sets when a failure must leave the station stopped.
    std::atomic<bool> vErroThread{false};
    std::atomic<bool> vReiniciaThread{false};
    std::atomic<int> codControleConexao{10};
    // Why the reading thread last set vErroThread (the window shows it when the stop is one only
    // the operator can undo); cleared by each start.
    void definirMotivoParada(const QString& motivo);
    QString motivoParada() const;
    // The window's "restart automatically" check box as the reading thread may read it (the
    // thread never reads widgets); the window keeps it current.
    std::atomic<bool> cbReiniciaThread{false};

    // The last reading of a line that recorded its box, and its reply, on lines whose controller
    // waits for a verdict. A controller that missed the reply sends the same reading again and
    // gets the same reply, with nothing written; kept here so it survives the reading thread's
    // restart (the line's journal keeps it across a restart of the station, resposta_gravada.h).
    void guardarRespostaGravada(qint64 linha, const QString& mensagem, const QByteArray& resposta);
    // The reply of `mensagem` when it recorded the line's last recorded box; empty otherwise.
    QByteArray respostaRepetida(qint64 linha, const QString& mensagem) const;

    // The line's lasting alarms (printer, database, controller, OPC link, scale).
    AlarmesEstacao alarmes;

    // Events of readings rejected while the database was unreachable, written once it is back;
    // kept here so that a stop of the reading thread meanwhile does not lose them.
    EventosPendentes eventosPendentes;

    // Device mailboxes (last text received, trimmed by the receive handlers).
    CaixaCorreio vRetornoComPortLeitor;
    CaixaCorreio vRetornoComPortBalanca;
    CaixaCorreio vRetornossClientBalanca;
    CaixaCorreio vRetornossClientAutomatizacao;
    CaixaCorreio vRetornossServerAutomatizacao;
    CaixaCorreio vControleValor;
    // Empties the mailboxes of box readings (barcode reader, controllers), logging each reading
    // with `motivo`: readings left at a stop would otherwise be processed by the next start,
    // long after their boxes left the line.
    void descartarLeituras(const QString& motivo);

    // Monitoring log. Monitoragem adds "dd/mm/yyyy hh:mm:ss: FMsg" while monitoring is on; the
    // lines reach the window (signal linhasMonitoragem, on the UI thread) in the order they were
    // produced, whichever thread produced them.
    void Monitoragem(const QString& FMsg);
    void definirMonitorando(bool monitorando);
    bool monitorando() const { return monitorando_.load(); }
    // Also writes every log line to standard output (the station without a screen).
    void definirEcoSaidaPadrao(bool eco) { eco_.store(eco); }
    // The log line of a message at the current local time.
    static QString formatarLinha(const QString& FMsg);

signals:
    void linhasMonitoragem(const QStringList& linhas);

private:
    void entregarLinhas();

    struct RespostaGravada {
        QString mensagem;
        QByteArray resposta;
    };
    mutable QMutex respostasMutex_;  // guards respostas_
    QHash<qint64, RespostaGravada> respostas_;

    mutable QMutex motivoMutex_;  // guards motivoParada_
    QString motivoParada_;

    mutable QMutex registrosMutex_;  // guards the four row copies
    Registro linhaAtual_;
    Registro parametros_;
    Registro parametrosProducao_;
    QList<Registro> processos_;

    std::atomic<bool> monitorando_{false};
    std::atomic<bool> eco_{false};
    QMutex logMutex_;  // guards pendentes_ and entregaAgendada_; lines are stamped under it
    QStringList pendentes_;
    bool entregaAgendada_ = false;
};

}  // namespace esteira::station
