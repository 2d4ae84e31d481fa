#pragma once

#include <QApplication>

namespace esteira::test {

// The widget application of a test program, created by the first call.
inline void garantirAplicacao(const char* programa) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programa), nullptr};
    if (!qApp) new QApplication(argc, argv);
}

// The widget application of a station test. The demo plant's peripherals belong to this
// computer's name, so the host's client name is cleared first.
inline void garantirAplicacaoEstacao(const char* programa) {
    qunsetenv("ClientName");
    garantirAplicacao(programa);
}

}  // namespace esteira::test
