// The tag link's writes of slot 98 come from the UI thread while the reading thread reads: a
// write never waits for a read in progress, and the writes reach the controller in order.

#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <chrono>
#include <thread>

#include "devices/opc/ligacao_opc.h"
#include "par_hostil.h"

using namespace esteira;
using namespace esteira::devices;

namespace {

// Waits, within a generous bound, until the peer has received `n` writes.
std::vector<std::string> escritasRecebidas(test::ParHostil& par, size_t n) {
    for (int i = 0; i < 3000 && par.escritas().size() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return par.escritas();
}

TEST(LigacaoOpcEscrita, AWriteDoesNotWaitForAReadInProgressAndWritesKeepTheirOrder) {
    test::ParHostil par;
    QStringList erros;
    AmbienteLigacaoOpc a;
    a.definirEstadoErro = [&](const QString& e) { erros << e; };
    a.lerNomes = [&] {
        return NomesTagOpc{QString::fromStdString(par.url()), QStringLiteral("ns=1;s=Ident"),
                           QStringLiteral("ns=1;s=Read"), QStringLiteral("ns=1;s=Write")};
    };
    LigacaoOpc ligacao(QStringLiteral("Asuan"), a);
    ligacao.Iniciar(10, 20);
    ASSERT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();

    // The reading thread's read reaches the controller, which does not answer yet.
    par.reterLeituras(true);
    std::atomic<bool> leituraTerminou{false};
    std::thread leitor([&] {
        ligacao.LerTagOPC(kSlotIdentificador);
        leituraTerminou = true;
    });
    ASSERT_TRUE(par.esperarLeituraRetida());

    ligacao.EscreverTagOPC(kSlotEscrita, QStringLiteral("1"));  // Aguardando, on the UI thread
    EXPECT_FALSE(leituraTerminou) << "the write waited for the read to end";

    par.reterLeituras(false);
    leitor.join();
    EXPECT_EQ(escritasRecebidas(par, 1), std::vector<std::string>{"1"});

    ligacao.EscreverTagOPC(kSlotEscrita, QStringLiteral("0"));  // Sincronizar
    ligacao.EscreverTagOPC(kSlotEscrita, QStringLiteral("1"));  // Aguardando
    ligacao.EscreverTagOPC(kSlotEscrita, QStringLiteral("0"));  // the operator stops
    ligacao.Parar();  // the last state goes out before the link is taken down
    EXPECT_EQ(par.escritas(), (std::vector<std::string>{"1", "0", "1", "0"}));
    EXPECT_EQ(ligacao.myconnectionhandle(), -1);
}

}  // namespace
