#include "guarda_evento.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGuarda, "esteira.host.guarda")

namespace esteira::host {

namespace {

// Touched on the UI thread only: installed by DBSync, used by the UI thread's handlers.
TratadorExcecao& tratadorAtual() {
    static TratadorExcecao tratador;
    return tratador;
}

}  // namespace

void DefinirTratadorExcecao(TratadorExcecao tratador) {
    tratadorAtual() = std::move(tratador);
}

bool TratadorExcecaoInstalado() {
    return bool(tratadorAtual());
}

void TratarExcecao(const std::exception& e) {
    if (dynamic_cast<const Abortar*>(&e)) return;
    const TratadorExcecao tratador = tratadorAtual();  // a copy: the handler may reinstall itself
    if (tratador) {
        try {
            tratador(e);
            return;
        } catch (const std::exception& falha) {
            qCCritical(lcGuarda).noquote() << "falha ao exibir o erro:" << MensagemExcecao(falha);
        } catch (...) {
            qCCritical(lcGuarda) << "falha ao exibir o erro";
        }
    }
    qCCritical(lcGuarda).noquote() << MensagemExcecao(e);
}

void ExecutarProtegido(const std::function<void()>& corpo) {
    try {
        corpo();
    } catch (const std::exception& e) {
        TratarExcecao(e);
    } catch (...) {
        TratarExcecao(std::runtime_error("Erro desconhecido"));
    }
}

}  // namespace esteira::host
