#pragma once

#include <QTimer>

#include "porta_serial.h"
#include "servidor_tcp.h"
#include "simulador.h"

namespace esteira::sim {

// A scale: on a serial port (a path such as a socat pseudo-terminal) or as a TCP server the
// station connects to. Once given a weight it sends a frame every period; it can fall silent,
// send garbage or a frame of the caller's own.
class SimBalanca : public Simulador {
    Q_OBJECT
public:
    // caminhoSerial empty: a TCP server on porta.
    SimBalanca(QString caminhoSerial, quint16 porta, int periodoMs, QObject* parent = nullptr);

    bool iniciar(QString& erro) override;
    QString pronto() const override;
    QStringList ajudaPropria() const override;

protected:
    std::optional<QString> executarProprio(const QString& comando,
                                           const QString& argumentos) override;
    bool enviar(const QByteArray& bytes, QString& erro) override;

private:
    enum class Modo { Silenciosa, Quadro, Lixo };
    void emitirQuadro();
    bool porSerial() const { return !serial_.caminho().isEmpty(); }

    PortaSerial serial_;  // path empty: the scale is a TCP server
    quint16 porta_;
    ServidorTcp servidor_;
    QTimer relogio_;
    Modo modo_ = Modo::Silenciosa;
    QByteArray quadro_;
};

// The frame of a weight in grams: STX, "ST", the sign (" " or "-"), six digits, CR LF. A scale
// configured with start character 2, weight position 4, length 6 and 3 decimals reads it.
QByteArray quadroBalanca(qint64 gramas);

}  // namespace esteira::sim
