/*
 * Turns the outcome of each label output into the printer alarm and the record of the last label.
 * Outcomes arrive on the label job's thread and are queued to this object, so its members are used
 * on one thread and need no lock. After a failure a timer repeats a probe of the port on a pool
 * thread, whose answer is queued back in the same way.
 */
#include "station/janela/vigia_impressora.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "station/comum/alarmes_estacao.h"

namespace esteira::station {

namespace {

constexpr int kIntervaloSondaMs = 5000;

}  // namespace

VigiaImpressora::VigiaImpressora(AlarmesEstacao& alarmes, QObject* parent)
    : QObject(parent), alarmes_(alarmes) {
    sonda_.setInterval(kIntervaloSondaMs);
    connect(&sonda_, &QTimer::timeout, this, &VigiaImpressora::sondar);
    // Called on the label job's thread: only a queued call to this object.
    labels::definirObservadorImpressora(this, [this](const labels::EnvioImpressora& envio) {
        QMetaObject::invokeMethod(
            this, [this, envio] { receber(envio); }, Qt::QueuedConnection);
    });
}

VigiaImpressora::~VigiaImpressora() {
    // The observer captures this object, so it is withdrawn before the members go.
    labels::retirarObservadorImpressora(this);
}

void VigiaImpressora::receber(const labels::EnvioImpressora& envio) {
    if (!envio.enviado) {
        portaFalha_ = envio.porta;
        alarmes_.abrir(CausaAlarme::Impressora,
                       envio.porta + QStringLiteral(" - ") +
                           QString(envio.detalhe).replace(u'\r', u' ').simplified());
        // Starting an active timer would restart its interval, and frequent failures could then
        // put off the probe indefinitely.
        if (!sonda_.isActive()) sonda_.start();
        return;
    }
    sonda_.stop();
    alarmes_.encerrar(CausaAlarme::Impressora);
    ultima_ = {envio.dados, envio.caixa, QDateTime::currentDateTime(),
               std::chrono::steady_clock::now()};
    emit etiquetaImpressa(ultima_);
}

void VigiaImpressora::sondar() {
    // One probe at a time: a slow one makes later ticks return without starting another.
    if (sondando_ || !alarmes_.aberto(CausaAlarme::Impressora)) {
        if (!sondando_) sonda_.stop();
        return;
    }
    sondando_ = true;
    const QPointer<VigiaImpressora> eu(this);  // read only on the UI thread
    const QString porta = portaFalha_;
    QThreadPool::globalInstance()->start([eu, porta] {
        const std::optional<bool> alcancavel = labels::impressoraAlcancavel(porta);
        // Posted to the application object because this one may be gone by then; eu is tested on
        // arrival.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [eu, porta, alcancavel] {
                if (!eu) return;
                eu->sondando_ = false;
                // Only the next label can tell about this port.
                if (!alcancavel) eu->sonda_.stop();
                // If another port failed during the probe, this answer says nothing about it and
                // the alarm stays.
                if (alcancavel.value_or(false) && porta == eu->portaFalha_) {
                    eu->sonda_.stop();
                    eu->alarmes_.encerrar(CausaAlarme::Impressora);
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace esteira::station
