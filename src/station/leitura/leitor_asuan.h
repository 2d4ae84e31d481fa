#pragma once

#include <memory>

#include "station/leitura/leitor_linha.h"

namespace esteira::devices {
class LigacaoOpc;
}

namespace esteira::station {

// An Asuan controller behind the OPC link: the station polls its identifier slot and reads the
// box's slots when it is set; the ready/busy state is a tag the station writes.
class LeitorAsuan : public LeitorLinha {
public:
    explicit LeitorAsuan(ContextoLeitor& contexto);
    ~LeitorAsuan() override;

    bool abrir(const JanelaLeitura& janela) override;
    std::optional<QString> falhaAbertura() const override;
    LeituraLinha lerCaixa(std::stop_token parar) override;
    void aguardando() override;
    void sincronizar() override;
    void escreverTag(int item, const QString& valor) override;
    void desconectar() override;
    void encerrar() override;

private:
    std::unique_ptr<devices::LigacaoOpc> ligacao_;
    bool falhaLigacao_ = false;    // the link failed at start
    QString erroLigacao_;          // why, when the link said so
    bool ligacaoEmQueda_ = false;  // an outage was reported and not yet over
};

}  // namespace esteira::station
