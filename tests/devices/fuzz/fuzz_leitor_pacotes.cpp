// libFuzzer target: the serial packet reader with arbitrary start and stop strings. The input
// gives the two strings (lengths in the first bytes), the size of the reads, and the stream.
// Checks the buffer limit (no packet, and nothing held for the quiet period, grows past the
// limit plus one read), that no packet holds the stop string, or without one the start string,
// and that with a stop string and no start string the packets and stops are the stream itself.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/leitor_pacotes.h"

using esteira::devices::LeitorPacotes;

namespace {

void exigir(bool condicao) {
    if (!condicao) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 3) return 0;
    const size_t tamanhoInicio = dados[0] % 5;
    const size_t tamanhoFim = dados[1] % 5;
    // Reads up to a few times the limit, so the limit is crossed within one read too.
    const size_t pedaco = 1 + size_t(dados[2]) * 64;
    size_t i = 3;
    if (tamanho < i + tamanhoInicio + tamanhoFim) return 0;
    const auto texto = [&](size_t de, size_t n) {
        return QString::fromLatin1(reinterpret_cast<const char*>(dados + de), qsizetype(n));
    };
    const QString inicio = texto(i, tamanhoInicio);
    const QString fim = texto(i + tamanhoInicio, tamanhoFim);
    i += tamanhoInicio + tamanhoFim;

    LeitorPacotes leitor;
    leitor.definirDelimitadores(inicio, fim);
    const QString fluxo = texto(i, tamanho - i);
    QString remontado;  // packets and stops, while nothing was dropped
    bool descartou = false;
    const auto conferir = [&](const QStringList& pacotes, qsizetype lido) {
        for (const QString& p : pacotes) {
            exigir(p.size() <= LeitorPacotes::kLimite + lido);
            if (!fim.isEmpty())
                exigir(!p.contains(fim));
            else if (!inicio.isEmpty())
                exigir(!p.contains(inicio));
            remontado += p + fim;
        }
    };
    for (qsizetype de = 0; de < fluxo.size(); de += qsizetype(pedaco)) {
        const QString leitura = fluxo.mid(de, qsizetype(pedaco));
        conferir(leitor.receber(leitura), leitura.size());
        descartou = descartou || de + leitura.size() > LeitorPacotes::kLimite;
        if (!fim.isEmpty()) exigir(!leitor.aguardandoSilencio());
    }
    if (inicio.isEmpty() && !fim.isEmpty() && !descartou)
        exigir(fluxo.startsWith(remontado) && !fluxo.mid(remontado.size()).contains(fim));
    const QStringList resto = leitor.terminarPorSilencio();
    exigir(resto.size() <= 1);
    for (const QString& p : resto)
        exigir(p.size() <= LeitorPacotes::kLimite && !p.isEmpty());
    exigir(!leitor.aguardandoSilencio() && leitor.terminarPorSilencio().isEmpty());
    return 0;
}
