#include "leitor_pacotes.h"

namespace esteira::devices {

void LeitorPacotes::definirDelimitadores(const QString& inicio, const QString& fim) {
    inicio_ = inicio;
    fim_ = fim;
    limpar();
}

void LeitorPacotes::limpar() {
    buffer_.clear();
    dentroPacote_ = false;
}

QStringList LeitorPacotes::receber(const QString& texto) {
    QStringList pacotes;
    buffer_ += texto;
    for (;;) {
        if (!dentroPacote_) {
            if (inicio_.isEmpty()) {
                dentroPacote_ = true;
            } else {
                const qsizetype posicao = buffer_.indexOf(inicio_);
                if (posicao < 0) {
                    // Keep only what could still be the beginning of a start string.
                    buffer_.remove(0, qMax<qsizetype>(0, buffer_.size() - (inicio_.size() - 1)));
                    break;
                }
                buffer_.remove(0, posicao + inicio_.size());
                dentroPacote_ = true;
            }
        }
        if (!fim_.isEmpty()) {
            const qsizetype posicao = buffer_.indexOf(fim_);
            if (posicao < 0) break;
            pacotes << buffer_.left(posicao);
            buffer_.remove(0, posicao + fim_.size());
            dentroPacote_ = false;
            continue;
        }
        // No stop string: the next start string closes the packet.
        if (inicio_.isEmpty()) break;
        const qsizetype proximo = buffer_.indexOf(inicio_);
        if (proximo < 0) break;
        pacotes << buffer_.left(proximo);
        buffer_.remove(0, proximo);
        dentroPacote_ = false;
    }
    if (buffer_.size() > kLimite) {
        // A packet this long is noise: drop it and wait for the next start.
        limpar();
    }
    return pacotes;
}

bool LeitorPacotes::aguardandoSilencio() const {
    return fim_.isEmpty() && dentroPacote_ && !buffer_.isEmpty();
}

QStringList LeitorPacotes::terminarPorSilencio() {
    if (!aguardandoSilencio()) return {};
    const QString pacote = buffer_;
    limpar();
    return {pacote};
}

}  // namespace esteira::devices
