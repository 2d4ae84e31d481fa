#pragma once

// Waiting in a test for what another thread, process or socket does, serving the test's event
// loop meanwhile; and a free loopback port for a peer to listen on.
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

namespace esteira::test {

// A bound for a stuck peer, not a speed goal.
constexpr int kPrazoEsperaMs = 30000;

// Serves the event loop until condicao holds or prazoMs have passed; whether it holds.
template <typename Condicao>
bool ate(Condicao condicao, int prazoMs = kPrazoEsperaMs) {
    return QTest::qWaitFor(condicao, prazoMs);
}

// A loopback TCP port that was free when asked.
inline quint16 portaLivre() {
    QTcpServer servidor;
    servidor.listen(QHostAddress::LocalHost, 0);
    return servidor.serverPort();
}

}  // namespace esteira::test
