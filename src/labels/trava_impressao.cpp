/*
 * Hands its callers one shared lock, created on first use.
 */
#include "labels/trava_impressao.h"

namespace esteira::labels {

TFixCriticalSection& travaImpressaoEtiquetas() {
    static TFixCriticalSection trava;
    return trava;
}

}  // namespace esteira::labels
