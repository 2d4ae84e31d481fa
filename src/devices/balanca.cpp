/*
 * Turns the text a scale sends into a weight and a stable flag. Received pieces gather in
 * FStringSerial until geraStringLeitura can cut a frame out of them. A frame given to
 * processarString has its weight field read by ExtrairPeso and is then judged stable or not.
 * FPesoAnterior and FPesoEstavelAnterior carry the last accepted result from one frame to the
 * next, so frames must be processed in the order they arrived.
 */
#include "balanca.h"

#include <cmath>
#include <exception>

#include "regional/regional.h"
#include "regional/texto_numerico.h"

namespace esteira::devices {

// Cuts at most one frame per call. Further frames stay in the buffer, and a later call, even with
// an empty str, can fetch them.
QString TBalanca::geraStringLeitura(const QString& str) {
    try {
        // A negative length makes no frame; it is read like an unset one.
        const qsizetype tamanho = FTamanhoBuffer > 0 ? FTamanhoBuffer : kTamanhoQuadroPadrao;
        FStringSerial += str;
        if (FStringSerial.size() < tamanho) return {};

        QString quadro;
        // A code no character has (outside 0 to 0xFFFF) is never found.
        const bool codigoValido = FCaracterInicioString >= 0 && FCaracterInicioString <= 0xFFFF;
        const qsizetype inicio =
            codigoValido ? FStringSerial.indexOf(QChar(char16_t(FCaracterInicioString))) : -1;
        if (inicio >= 0) {
            if (FStringSerial.size() - (inicio + 1) < tamanho) {
                // Incomplete frame: drop the junk before it and keep the start for the rest.
                FStringSerial.remove(0, inicio);
            } else {
                quadro = FStringSerial.mid(inicio + 1, tamanho);
                FStringSerial.remove(0, inicio + 1 + tamanho);
            }
        }
        // Keeps the newest 200 characters: with 230 in the buffer, the oldest 30 go.
        if (FStringSerial.size() > kLimiteBuffer) {
            FStringSerial.remove(0, FStringSerial.size() - kLimiteBuffer);
        }
        return quadro;
    } catch (const std::exception&) {
        FStringSerial.clear();
        return {};
    }
}

void TBalanca::processarString(const QString& stringBalanca) {
    if (FTamanhoBuffer > 0 && stringBalanca.size() != FTamanhoBuffer) {
        FPeso = FPesoAnterior;
        FPesoEstavel = FPesoEstavelAnterior;
        return;
    }
    try {
        FPeso = ExtrairPeso(stringBalanca);
        if (FPeso == FPesoAnterior) {
            ++QuantidadeVezesPesoVerificado;
        } else {
            // Counts repeats, not frames: a new weight starts at 0, so with
            // FQuantidadeVerificacoesPeso 3 it becomes stable on its fourth equal frame.
            QuantidadeVezesPesoVerificado = 0;
        }
        // Must follow the counter update, because the repeat rule reads the counter.
        FPesoEstavel = julgarEstabilidade(stringBalanca);
    } catch (const std::exception&) {
        FPeso = FPesoAnterior;
        FPesoEstavel = FPesoEstavelAnterior;
        return;
    }
    FPesoAnterior = FPeso;
    FPesoEstavelAnterior = FPesoEstavel;
}

bool TBalanca::julgarEstabilidade(const QString& quadro) const {
    if (FUtilizaProtocoloPrt1) return true;
    switch (FUtilizaEstabilizacaoBalanca) {
        case 1: {
            // A frame too short to hold the character is not stable.
            const qsizetype posicao = FPosicaoCaracterEstabilizacao - 1;
            // The configured position is 1-based, so an unset 0 becomes -1 here and means not
            // stable.
            if (posicao < 0 || posicao >= quadro.size() || FCaracterPesoEstavel.isEmpty()) {
                return false;
            }
            return quadro.at(posicao) == FCaracterPesoEstavel.at(0);
        }
        case 0:
            return FQuantidadeVerificacoesPeso > 0 &&
                   QuantidadeVezesPesoVerificado >= FQuantidadeVerificacoesPeso;
        default:
            return false;
    }
}

double TBalanca::ExtrairPeso(const QString& texto) const {
    QString limpo = texto;
    // Line ends go before positions are counted, so FPosicaoInicioPeso refers to the text without
    // them, while the stability position refers to the raw frame.
    limpo.remove(u'\r');
    limpo.remove(u'\n');

    // A position before the first character counts as the first; a negative length takes none.
    const qsizetype inicio = qMax<qsizetype>(FPosicaoInicioPeso, 1) - 1;
    const qsizetype tamanho = qMax<qsizetype>(FTamanhoPeso, 0);
    QString campo = inicio < limpo.size() ? limpo.mid(inicio, tamanho) : QString();

    // Separators are dropped because the decimals are implied: "1.234,5" becomes "12345", and with
    // FCasasDecimaisPeso 1 the result is 1234.5.
    if (const qsizetype virgula = campo.indexOf(u','); virgula >= 0) campo.remove(virgula, 1);
    if (const qsizetype ponto = campo.indexOf(u'.'); ponto >= 0) campo.remove(ponto, 1);

    QString verificacao = campo;
    if (const qsizetype ponto = verificacao.indexOf(u'.'); ponto >= 0) verificacao.remove(ponto, 1);
    verificacao.remove(u' ');
    if (regional::SomenteNumeros(campo) != verificacao) return FPesoAnterior;

    const std::optional<double> valor = regional::parseNumber(campo);
    if (!valor || !std::isfinite(*valor)) return FPesoAnterior;
    return *valor / FatorDecimais();
}

double TBalanca::FatorDecimais() const {
    return std::pow(10.0, FCasasDecimaisPeso);
}

}  // namespace esteira::devices
