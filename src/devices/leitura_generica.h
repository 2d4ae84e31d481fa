#pragma once

#include <QString>

#include "balanca.h"

namespace esteira::devices {

// The reading thread's view of one weighing step.
struct PesagemGenerica {
    TBalanca& objBalanca;
    bool pesagemAtiva = false;  // the weighing window is open
    int TempoEspera = 0;        // pause in milliseconds before the text is parsed
    double& Peso_Gravar;        // the thread's weight to record, in kilograms
};

// Weighing step of a generic line: while the weighing window is open, pauses TempoEspera, parses
// vString and returns the weight in the workstation's format (such as "1,234"), also left in
// Peso_Gravar. The stability judgement does not hold the weight back. Outside the window, or
// after an error (shown in an error box the calling thread waits for), the result is empty.
QString LeituraGenerica(PesagemGenerica pesagem, const QString& vString);

}  // namespace esteira::devices
