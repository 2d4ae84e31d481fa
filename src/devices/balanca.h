#pragma once

#include <QString>

namespace esteira::devices {

// Weight parser of the reading thread: cuts frames out of a scale's TCP stream, picks the weight
// field of a frame and falls back to the last good weight whenever a frame is not usable.
// Weights are kilograms. Only the reading thread uses its parser, so nothing here is locked.
class TBalanca {
public:
    // Longest the framing buffer may stay after a call, so a stream without start characters
    // cannot grow memory.
    static constexpr int kLimiteBuffer = 200;
    // Frame length when FTamanhoBuffer is 0.
    static constexpr int kTamanhoQuadroPadrao = 25;

    // Configuration (the reading thread copies it from the peripheral record for routine "G").
    qint16 FPosicaoCaracterEstabilizacao = 0;  // 1-based position of the stability character
    QString FCaracterPesoEstavel;              // character that marks a stable weight
    qint16 FPosicaoInicioPeso = 0;             // 1-based position of the weight field
    qint16 FTamanhoPeso = 0;                   // length of the weight field
    qint16 FCasasDecimaisPeso = 0;             // implied decimals of the weight field
    qint16 FUtilizaEstabilizacaoBalanca = 0;   // 1: stability character; 0: repeated weights
    qint16 FQuantidadeVerificacoesPeso = 0;    // equal weights in a row that make a stable one
    bool FUtilizaProtocoloPrt1 = false;        // every weight counts as stable
    qint16 FTamanhoBuffer = 0;                 // exact frame length; 0 = any (25 for framing)
    int FCaracterInicioString = 0;             // code of the character that starts a frame

    // State.
    QString FStringSerial;  // framing buffer of the TCP stream
    double FPeso = 0;       // weight of the last frame processed
    double FPesoAnterior = 0;
    bool FPesoEstavel = false;
    bool FPesoEstavelAnterior = false;
    int QuantidadeVezesPesoVerificado = 0;

    // Appends str to the framing buffer and returns the next complete frame (the L characters
    // after a start character, L = FTamanhoBuffer or 25), or an empty text.
    QString geraStringLeitura(const QString& str);
    // Parses one frame into FPeso and FPesoEstavel; an unusable frame repeats the last good
    // weight and its judgement. Never raises.
    void processarString(const QString& stringBalanca);
    // The weight field of one frame divided by FatorDecimais, or FPesoAnterior when the field is
    // not a plain unsigned number.
    double ExtrairPeso(const QString& texto) const;
    // 10 to the power FCasasDecimaisPeso.
    double FatorDecimais() const;

private:
    bool julgarEstabilidade(const QString& quadro) const;
};

}  // namespace esteira::devices
