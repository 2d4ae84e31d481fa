#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "labels/porta_impressora.h"

namespace esteira::labels {

// One printer device reached in the four steps every port output goes through: reach the
// device, open it for writing, write, close. A step that fails returns false; detalhe() then
// says why when the operator should know more than the step (a time limit that ran out).
// The destructor releases whatever is still open.
class SaidaDispositivo {
public:
    virtual ~SaidaDispositivo() = default;
    virtual bool conectar() = 0;
    virtual bool abrir() = 0;
    virtual bool escrever(const QByteArray& dados) = 0;
    virtual bool fechar() = 0;

    const QString& detalhe() const { return detalhe_; }

protected:
    QString detalhe_;
};

std::unique_ptr<SaidaDispositivo> criarSaidaDispositivo(const DestinoPorta& destino,
                                                        const LimitesTempoImpressora& limites,
                                                        const QString& tituloJob);

}  // namespace esteira::labels
