// libFuzzer target: arbitrary device text through the TCP framing, the weight parser and the
// serial packet reader. The first bytes choose the configuration; the rest is the stream, fed in
// chunks. Checks that the buffers stay bounded.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/balanca.h"
#include "devices/leitor_pacotes.h"

using esteira::devices::LeitorPacotes;
using esteira::devices::TBalanca;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    // The first eight bytes are settings, so anything shorter carries no stream.
    if (tamanho < 8) return 0;
    TBalanca balanca;
    balanca.FTamanhoBuffer = qint16(dados[0] % 40);
    balanca.FCaracterInicioString = dados[1];
    // Going through int8_t gives -128 to 127, so zero and negative positions and lengths are tried
    // too.
    balanca.FPosicaoInicioPeso = qint16(int8_t(dados[2]));
    balanca.FTamanhoPeso = qint16(int8_t(dados[3]));
    balanca.FCasasDecimaisPeso = qint16(dados[4] % 8);
    // One byte sets two fields: 7 gives mode 1 (7 % 3) and count 2 (7 / 3 % 4).
    balanca.FUtilizaEstabilizacaoBalanca = qint16(dados[5] % 3);
    balanca.FQuantidadeVerificacoesPeso = qint16(dados[5] / 3 % 4);
    balanca.FPosicaoCaracterEstabilizacao = qint16(dados[6] % 30);
    balanca.FCaracterPesoEstavel = QString(QChar(u'S'));
    // From 1 to 64, never zero, or the loop below would not advance.
    const size_t pedaco = 1 + dados[7] % 64;

    LeitorPacotes leitor;
    leitor.definirDelimitadores(QString(QChar(dados[1])),
                                dados[0] & 1 ? QStringLiteral("\r") : QString());
    // The larger of the cap and the frame length, with 25 as the least length counted, plus one
    // chunk of slack.
    const qsizetype limiteFraming =
        qMax<qsizetype>(TBalanca::kLimiteBuffer, qMax<qsizetype>(balanca.FTamanhoBuffer, 25)) +
        qsizetype(pedaco);

    for (size_t i = 8; i < tamanho; i += pedaco) {
        const QString texto = QString::fromLatin1(reinterpret_cast<const char*>(dados + i),
                                                  qsizetype(qMin(pedaco, tamanho - i)));
        QString quadro = balanca.geraStringLeitura(texto);
        // A chunk may complete several frames but a call returns one, so empty reads drain the
        // rest before the size check.
        while (!quadro.isEmpty()) {
            balanca.processarString(quadro);
            quadro = balanca.geraStringLeitura(QString());
        }
        if (balanca.FStringSerial.size() > limiteFraming) abort();
        for (const QString& pacote : leitor.receber(texto)) {
            balanca.processarString(pacote);
            (void)balanca.ExtrairPeso(pacote);
        }
        // Once silence has delivered a packet, the reader must no longer be waiting for silence.
        if (!leitor.terminarPorSilencio().isEmpty() && leitor.aguardandoSilencio()) abort();
    }
    return 0;
}
