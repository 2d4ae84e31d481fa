#pragma once

#include "porta_serial.h"
#include "simulador.h"

namespace esteira::sim {

// A serial barcode reader: sends each scanned code between a prefix and a suffix.
class SimLeitor : public Simulador {
    Q_OBJECT
public:
    SimLeitor(QString caminhoSerial, QByteArray prefixo, QByteArray sufixo,
              QObject* parent = nullptr);

    bool iniciar(QString& erro) override;
    QString pronto() const override;
    QStringList ajudaPropria() const override;

protected:
    std::optional<QString> executarProprio(const QString& comando,
                                           const QString& argumentos) override;
    bool enviar(const QByteArray& bytes, QString& erro) override;

private:
    PortaSerial serial_;
    QByteArray prefixo_;
    QByteArray sufixo_;
};

}  // namespace esteira::sim
