#pragma once

#include "station/comum/caixa_correio.h"
#include "station/leitura/leitor_linha.h"

namespace esteira::station {

// A Torfresma controller: connects to the station's server and sends one message per box; every
// box gets a verdict, and a resent message of a recorded box gets the same verdict again.
class LeitorTorfresma : public LeitorLinha {
public:
    using LeitorLinha::LeitorLinha;

    bool abrir(const JanelaLeitura& janela) override;
    LeituraLinha lerCaixa(std::stop_token parar) override;
    void aguardando() override;
    void sincronizar() override;
    void responder(const RespostaLeitura& resposta) override;
    void esquecer() override;
    bool respondeSemBanco() const override { return true; }

private:
    // The reply a box already recorded from this message got; empty when the message is to be
    // processed.
    QByteArray respostaCaixaGravada(const QString& mensagem,
                                    const devices::protocolos::ResultadoLeitura& r);

    MensagemCaixa mensagem_;  // the message of the box in hand
};

}  // namespace esteira::station
