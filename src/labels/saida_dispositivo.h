#pragma once

#include <netdb.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <functional>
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

// Name resolution of a printer's host within a time limit (raw TCP output).
enum class ResultadoResolucao { Resolvido, Falhou, TempoEsgotado };
// The resolver's signature (getaddrinfo's).
using FuncaoResolucao = std::function<int(const char* host, const char* servico,
                                          const addrinfo* dica, addrinfo** resultado)>;
// Resolves host:porta for a stream connection by funcao, waiting until prazo at most; on
// Resolvido *enderecos holds the list, to be freed with freeaddrinfo. A lookup still running
// when prazo ends is left to finish on its own.
ResultadoResolucao resolverComPrazo(const QString& host, quint16 porta, const QDeadlineTimer& prazo,
                                    addrinfo** enderecos,
                                    const FuncaoResolucao& funcao = ::getaddrinfo);

std::unique_ptr<SaidaDispositivo> criarSaidaDispositivo(const DestinoPorta& destino,
                                                        const LimitesTempoImpressora& limites,
                                                        const QString& tituloJob);

}  // namespace esteira::labels
