// libFuzzer target: any bytes as a ZPL label, cut into commands and drawn. Checks that the
// command reader accounts for every prefix, that the picture is never larger than its bound, and
// that nothing crashes or leaks whatever the commands, sizes or field data.
#include <QGuiApplication>
#include <QImage>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "labels/zpl_comandos.h"
#include "labels/zpl_desenho.h"

namespace {

#define exigir(condicao) \
    ((condicao) ? void() \
                : (std::fprintf(stderr, "falhou: %s (linha %d)\n", #condicao, __LINE__), abort()))

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    // Large inputs only repeat what small ones reach, much slower.
    if (tamanho > 4096) return 0;
    const QByteArray zpl(reinterpret_cast<const char*>(dados), qsizetype(tamanho));

    const QList<esteira::labels::ComandoZpl> comandos = esteira::labels::LerComandosZpl(zpl);
    // Every prefix starts a command, and commands come in the order of the text.
    exigir(comandos.size() == zpl.count('^') + zpl.count('~'));
    qsizetype anterior = -1;
    for (const esteira::labels::ComandoZpl& c : comandos) {
        exigir(c.posicao > anterior);
        exigir(zpl[c.posicao] == c.prefixo);
        anterior = c.posicao;
    }

    QStringList avisos;
    // 50 dpi: a label without ^PW and ^LL is 200 x 300 dots, so most inputs draw quickly.
    const QImage imagem = esteira::labels::renderizarZpl(zpl, 50, &avisos);
    exigir(!imagem.isNull());
    exigir(imagem.width() <= 4000 && imagem.height() <= 8000);
    return 0;
}
