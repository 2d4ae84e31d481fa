#include "station/ciclo/peso_kg.h"

#include <cmath>

namespace esteira::station {

double ArredondarKg(double valor) {
    const double escalado = valor * 1000.0;
    const double inteiro = std::trunc(escalado);
    // A written half (0.0005) may sit a hair below or above .5 in binary: it still goes away
    // from zero.
    if (std::fabs(std::fabs(escalado - inteiro) - 0.5) < 1e-6)
        return (inteiro + std::copysign(1.0, escalado)) / 1000.0;
    return std::round(escalado) / 1000.0;
}

}  // namespace esteira::station
