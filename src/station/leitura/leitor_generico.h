#pragma once

#include <atomic>

#include "devices/balanca.h"
#include "devices/parametrizacao_periferico.h"
#include "station/leitura/leitor_linha.h"

namespace esteira::station {

// A line of a barcode reader and a scale: each pre-label code read opens a weighing window,
// and the scale's value held when it closes is the box's weight.
class LeitorGenerico : public LeitorLinha {
public:
    using LeitorLinha::LeitorLinha;

    bool abrir(const JanelaLeitura& janela) override;
    LeituraLinha lerCaixa(std::stop_token parar) override;
    void aguardando() override;
    void sincronizar() override;
    void desconectar() override { pesagemAtiva_ = false; }

private:
    void CriaListaBalanca();
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    void SetarConfiguracaoBalanca();
    // The weighing window: the scale's value held when it closed (empty: none), nullopt when
    // the thread was told to stop meanwhile.
    std::optional<QString> pesar();

    devices::TParametrizacaoPeriferico parametroPeriferico;
    devices::TBalanca objBalanca;
    std::atomic<bool> pesagemAtiva_{false};
    int vLimite = 0;  // the line's weighing window, as the last lookup found it
};

}  // namespace esteira::station
