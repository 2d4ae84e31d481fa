#pragma once

#include <QApplication>

namespace esteira::test {

// The widget application of a station test, created once per test program. The demo plant's
// peripherals belong to this computer's name, so the host's client name is cleared first.
inline void garantirAplicacaoEstacao(const char* programa) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programa), nullptr};
    qunsetenv("ClientName");
    if (!qApp) new QApplication(argc, argv);
}

}  // namespace esteira::test
