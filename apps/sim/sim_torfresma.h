#pragma once

#include <QList>
#include <QPointer>
#include <QTcpSocket>

#include "simulador.h"

namespace esteira::sim {

// A Torfresma controller: a TCP client of the station that sends each box's line reading and
// shows the station's replies. Sends go to the newest connection.
class SimTorfresma : public Simulador {
    Q_OBJECT
public:
    SimTorfresma(QString host, quint16 porta, bool conectarAoIniciar, QObject* parent = nullptr);

    bool iniciar(QString& erro) override;
    QStringList ajudaPropria() const override;

protected:
    std::optional<QString> executarProprio(const QString& comando,
                                           const QString& argumentos) override;
    bool enviar(const QByteArray& bytes, QString& erro) override;

private:
    void conectar();
    int conectadas() const;

    QString host_;
    quint16 porta_;
    bool conectarAoIniciar_;
    QList<QPointer<QTcpSocket>> conexoes_;
    int contador_ = 0;
};

}  // namespace esteira::sim
