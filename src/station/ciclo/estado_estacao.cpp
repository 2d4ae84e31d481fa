/*
 * Shares the station's state between the window's thread and the reading thread, and carries log
 * lines from whichever thread writes them to the window. Row copies, the stop reason, the recorded
 * replies and the log queue each sit behind their own mutex, and getters return copies, so no
 * caller holds a lock while using a value. Log lines are queued under the log mutex and handed
 * over in batches by a signal emitted on the object's own thread.
 */
#include "station/ciclo/estado_estacao.h"

#include <QDateTime>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <cstdio>

#include "protocolos/leitura_linha.h"

namespace esteira::station {

EstadoEstacao::EstadoEstacao(QObject* parent) : QObject(parent) {}

void EstadoEstacao::definirMotivoParada(const QString& motivo) {
    QMutexLocker lock(&motivoMutex_);
    motivoParada_ = motivo;
}

QString EstadoEstacao::motivoParada() const {
    QMutexLocker lock(&motivoMutex_);
    return motivoParada_;
}

// The copy is made under the lock, so a row replaced meanwhile never shows half changed. Two
// getters called in a row may still straddle a replacement.
Registro EstadoEstacao::linhaAtual() const {
    QMutexLocker lock(&registrosMutex_);
    return linhaAtual_;
}

Registro EstadoEstacao::parametros() const {
    QMutexLocker lock(&registrosMutex_);
    return parametros_;
}

Registro EstadoEstacao::parametrosProducao() const {
    QMutexLocker lock(&registrosMutex_);
    return parametrosProducao_;
}

QList<Registro> EstadoEstacao::processos() const {
    QMutexLocker lock(&registrosMutex_);
    return processos_;
}

void EstadoEstacao::definirLinhaAtual(Registro registro) {
    QMutexLocker lock(&registrosMutex_);
    linhaAtual_ = std::move(registro);
}

void EstadoEstacao::definirParametros(Registro registro) {
    QMutexLocker lock(&registrosMutex_);
    parametros_ = std::move(registro);
}

void EstadoEstacao::definirParametrosProducao(Registro registro) {
    QMutexLocker lock(&registrosMutex_);
    parametrosProducao_ = std::move(registro);
}

void EstadoEstacao::definirProcessos(QList<Registro> registros) {
    QMutexLocker lock(&registrosMutex_);
    processos_ = std::move(registros);
}

void EstadoEstacao::guardarRespostaGravada(qint64 linha, const QString& mensagem,
                                           const QByteArray& resposta) {
    QMutexLocker lock(&respostasMutex_);
    respostas_.insert(linha, {mensagem, resposta});
}

QByteArray EstadoEstacao::respostaRepetida(qint64 linha, const QString& mensagem) const {
    QMutexLocker lock(&respostasMutex_);
    const auto i = respostas_.constFind(linha);
    if (i == respostas_.cend() || i->mensagem != mensagem) return {};
    return i->resposta;
}

void EstadoEstacao::descartarLeituras(const QString& motivo) {
    for (CaixaCorreio* caixa :
         {&vRetornoComPortLeitor, &vRetornossClientAutomatizacao, &vRetornossServerAutomatizacao}) {
        // The mailbox is emptied even while monitoring is off; only the log line is lost then.
        for (const QString& texto : caixa->tomarTodos()) {
            if (!texto.isEmpty())
                Monitoragem(QStringLiteral("Leitura descartada (") + motivo +
                            QStringLiteral("): ") + devices::protocolos::textoParaEvento(texto));
        }
    }
}

QString EstadoEstacao::formatarLinha(const QString& FMsg) {
    return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) +
           QStringLiteral(": ") + FMsg;
}

void EstadoEstacao::definirMonitorando(bool monitorando) {
    monitorando_.store(monitorando);
}

void EstadoEstacao::Monitoragem(const QString& FMsg) {
    if (!monitorando_.load()) return;
    bool agendar = false;
    {
        // Stamped and queued under one lock, so queue order is time order across threads.
        QMutexLocker lock(&logMutex_);
        const QString linha = formatarLinha(FMsg);
        pendentes_.append(linha);
        if (eco_.load()) {
            std::fputs((linha + u'\n').toLocal8Bit().constData(), stdout);
            std::fflush(stdout);
        }
        // One queued delivery serves every line that arrives before it runs: three lines from the
        // reading thread in that time cost one call and reach the window as one list. The object's
        // own thread needs none, as it delivers directly below.
        if (!entregaAgendada_ && QThread::currentThread() != thread()) {
            entregaAgendada_ = true;
            agendar = true;
        }
    }
    // Done after the log mutex is released, because entregarLinhas locks it again and QMutex is
    // not recursive. This also delivers lines other threads have queued, which keeps the order;
    // their scheduled call then finds an empty list.
    if (QThread::currentThread() == thread()) {
        entregarLinhas();
    } else if (agendar) {
        QMetaObject::invokeMethod(this, &EstadoEstacao::entregarLinhas, Qt::QueuedConnection);
    }
}

void EstadoEstacao::entregarLinhas() {
    QStringList linhas;
    {
        QMutexLocker lock(&logMutex_);
        // Taking the lines and clearing the flag under one lock means a line queued afterwards
        // schedules its own delivery. The signal goes out unlocked, so a slot may call Monitoragem
        // itself.
        linhas.swap(pendentes_);
        entregaAgendada_ = false;
    }
    if (!linhas.isEmpty()) emit linhasMonitoragem(linhas);
}

}  // namespace esteira::station
