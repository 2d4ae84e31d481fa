#pragma once

#include "station/leitura/leitor_linha.h"

namespace esteira::station {

// An Aplipack controller: the station connects to it as a TCP client and reads each new message
// as a box; the controller gets no reply.
class LeitorAplipack : public LeitorLinha {
public:
    using LeitorLinha::LeitorLinha;

    bool abrir(const JanelaLeitura& janela) override;
    LeituraLinha lerCaixa(std::stop_token parar) override;
    void aguardando() override;
    void sincronizar() override;
};

}  // namespace esteira::station
