#pragma once

#include "servidor_tcp.h"
#include "simulador.h"

namespace esteira::sim {

// An Aplipack controller: a TCP server the station connects to, sending one text message per
// box (to every connection).
class SimAplipack : public Simulador {
    Q_OBJECT
public:
    explicit SimAplipack(quint16 porta, QObject* parent = nullptr);

    bool iniciar(QString& erro) override;
    QString pronto() const override;
    QStringList ajudaPropria() const override;

protected:
    std::optional<QString> executarProprio(const QString& comando,
                                           const QString& argumentos) override;
    bool enviar(const QByteArray& bytes, QString& erro) override;

private:
    quint16 porta_;
    ServidorTcp servidor_;
};

// The message of one box: "01", the pre-label's id (7), "-", the product code (6), positions
// 17-19 (3), "-", the weight in kilograms with a point (5), CR LF. Each field is cut or padded
// (with "0" on the left) to its width.
QByteArray mensagemAplipack(const QString& id, const QString& produto, const QString& pecas,
                            const QString& peso);

}  // namespace esteira::sim
