#pragma once

#include <QtGlobal>

namespace esteira::host {

// True when the host runs the station without a screen (ESTEIRA_HEADLESS=1): the monitoring log
// goes to standard output and errors and warnings go to standard error instead of modal boxes
// nobody could close.
inline bool ExecucaoSemTela() {
    return qEnvironmentVariable("ESTEIRA_HEADLESS") == QLatin1String("1");
}

}  // namespace esteira::host
