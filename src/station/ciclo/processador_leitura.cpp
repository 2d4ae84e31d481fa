#include "station/ciclo/processador_leitura.h"

#include "station/ciclo/ciclo_producao.h"
#include "station/ciclo/estado_estacao.h"

namespace esteira::station {

namespace {

FabricaProcessador& fabrica() {
    static FabricaProcessador f;  // set on the UI thread before a thread is created
    return f;
}

}  // namespace

void definirFabricaProcessador(FabricaProcessador f) {
    fabrica() = std::move(f);
}

std::unique_ptr<ProcessadorLeitura> criarProcessador(std::shared_ptr<TEstadoEstacao> estado) {
    if (fabrica()) return fabrica()(std::move(estado));
    return std::make_unique<TCicloProducao>(std::move(estado));
}

}  // namespace esteira::station
