#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

#include "labels/aviso_impressora.h"

namespace esteira::station {

class AlarmesEstacao;

// A label that reached the printer (box or error label).
struct UltimaEtiqueta {
    QByteArray zpl;
    QString caixa;  // its box number; for an error label the pre-label read
    QDateTime em;   // local clock, for the window
    std::chrono::steady_clock::time_point quando;  // for the time on another clock
    bool vazia() const { return zpl.isEmpty(); }
};

// Follows the printer outputs of this process (UI thread): a failed output opens the printer
// alarm, a label sent closes it and becomes the last label. While the alarm is open a network or
// device printer is asked every few seconds, so the alarm goes when the printer is back even
// before the next box.
class VigiaImpressora : public QObject {
    Q_OBJECT
public:
    VigiaImpressora(AlarmesEstacao& alarmes, QObject* parent = nullptr);
    ~VigiaImpressora() override;

    const UltimaEtiqueta& ultimaEtiqueta() const { return ultima_; }
    void definirIntervaloSonda(int ms) { sonda_.setInterval(ms); }

signals:
    void etiquetaImpressa(const UltimaEtiqueta& etiqueta);

private:
    void receber(const labels::EnvioImpressora& envio);
    void sondar();

    AlarmesEstacao& alarmes_;
    UltimaEtiqueta ultima_;
    QString portaFalha_;  // the port whose failure opened the alarm
    QTimer sonda_;
    bool sondando_ = false;  // a probe runs on the pool
};

}  // namespace esteira::station
