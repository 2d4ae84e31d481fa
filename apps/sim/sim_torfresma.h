#pragma once

#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include "simulador.h"

namespace esteira::sim {

// A Torfresma controller: a TCP client of the station that sends each box's line reading and
// shows the station's replies. Sends go to the newest connection. With `religar`, it connects again
// a second after the station closed the last connection (a station restart), as a real controller
// does.
class SimTorfresma : public Simulador {
    Q_OBJECT
public:
    SimTorfresma(QString host, quint16 porta, bool conectarAoIniciar, bool religar = false,
                 QObject* parent = nullptr);

    bool iniciar(QString& erro) override;
    QStringList ajudaPropria() const override;

protected:
    std::optional<QString> executarProprio(const QString& comando,
                                           const QString& argumentos) override;
    bool enviar(const QByteArray& bytes, QString& erro) override;

private:
    void conectar();
    int conectadas() const;
    // The station closed a connection: with religar_, a new one a second later when none is left.
    void aoPerder();

    QString host_;
    quint16 porta_;
    bool conectarAoIniciar_;
    bool religar_;
    QTimer religacao_;
    QList<QPointer<QTcpSocket>> conexoes_;
    int contador_ = 0;
};

}  // namespace esteira::sim
