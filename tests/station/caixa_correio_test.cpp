// Device mailbox: an ordered, bounded queue between the receive events and the reading thread.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <stop_token>
#include <utility>
#include <vector>

#include "station/comum/caixa_correio.h"

namespace esteira::station {
namespace {

TEST(CaixaCorreio, TextsComeOutInTheOrderTheyWereReceived) {
    CaixaCorreio caixa;
    for (const QString& t : {u"A"_qs, u"B"_qs, u"C"_qs})
        EXPECT_TRUE(caixa.colocar(t));
    EXPECT_EQ(caixa.ler(), u"A"_qs);
    std::stop_source parar;
    // ler left A at the front, so this call takes the same A that ler returned. A text is present,
    // so the call without a deadline returns at once.
    EXPECT_EQ(caixa.esperarTomar(parar.get_token()), u"A"_qs);
    EXPECT_EQ(caixa.tomar(), u"B"_qs);
    EXPECT_EQ(caixa.esperarTomar(parar.get_token()), u"C"_qs);
    EXPECT_EQ(caixa.quantidade(), 0);
    // The box is empty by now; without the expired deadline this call would wait for a text that
    // nobody sends.
    EXPECT_EQ(caixa.esperarTomar(parar.get_token(), QDeadlineTimer(0)), std::nullopt);
}

TEST(CaixaCorreio, EachTextKeepsTheConnectionItCameFrom) {
    CaixaCorreio caixa;
    caixa.colocar(u"A"_qs, 2);
    caixa.colocar(QString(), 3);  // empty texts are dropped with their origin
    caixa.colocar(u"A"_qs, 1);
    caixa.colocar(u"B"_qs);
    std::stop_source parar;
    std::vector<std::pair<QString, quint64>> tomadas;
    while (const auto m = caixa.esperarTomarMensagem(parar.get_token(), QDeadlineTimer(0)))
        tomadas.emplace_back(m->texto, m->origem);
    // The refused empty text leaves no gap: origins 2 and 1 follow each other, equal texts stay
    // separate messages, and a text stored without an origin reads back as 0.
    EXPECT_EQ(tomadas,
              (std::vector<std::pair<QString, quint64>>{{u"A"_qs, 2}, {u"A"_qs, 1}, {u"B"_qs, 0}}));
}

TEST(CaixaCorreio, AFullBoxRefusesNewTextsAndKeepsTheOldest) {
    CaixaCorreio caixa(2);
    EXPECT_TRUE(caixa.colocar(u"A"_qs));
    EXPECT_TRUE(caixa.colocar(u"B"_qs));
    EXPECT_FALSE(caixa.colocar(u"C"_qs));
    EXPECT_EQ(caixa.quantidade(), 2);
    EXPECT_EQ(caixa.tomar(), u"A"_qs);
    // Taking A brought the count from 2 to 1, so there is room for D, which queues behind B. The
    // refused C never shows up.
    EXPECT_TRUE(caixa.colocar(u"D"_qs));
    EXPECT_EQ(caixa.tomar(), u"B"_qs);
    EXPECT_EQ(caixa.tomar(), u"D"_qs);
}

TEST(CaixaCorreio, SingleValueCallsReplaceWhatTheBoxHolds) {
    CaixaCorreio caixa;
    caixa.colocar(u"A"_qs);
    caixa.colocar(u"B"_qs);
    caixa.escrever(u"C"_qs);
    EXPECT_EQ(caixa.ler(), u"C"_qs);
    EXPECT_EQ(caixa.quantidade(), 1);
    EXPECT_TRUE(caixa.esperar(QDeadlineTimer(0)));
    caixa.limpar();
    EXPECT_FALSE(caixa.esperar(QDeadlineTimer(0)));
    EXPECT_EQ(caixa.tomar(), QString());
}

TEST(CaixaCorreio, TheMessageConsumedJustBeforeIsNoNewBox) {
    CaixaCorreio caixa;
    std::stop_source parar;
    QString controle;  // the last message consumed, as the reading thread keeps it
    // Traced: the first A differs from the empty controle and is taken; the second A equals it and
    // is dropped; the empty text never enters; B and the next A are new; the last A is dropped.
    for (const QString& t : {u"A"_qs, u"A"_qs, QString(), u"B"_qs, u"A"_qs, u"A"_qs})
        caixa.colocar(t);
    QStringList caixas;
    while (const std::optional<QString> t =
               caixa.esperarTomarNovo(controle, parar.get_token(), QDeadlineTimer(0))) {
        controle = *t;
        caixas << *t;
    }
    EXPECT_EQ(caixas, (QStringList{u"A"_qs, u"B"_qs, u"A"_qs}));

    // The repeat arriving later is still ignored; the wait goes on to the next new text.
    caixa.colocar(u"A"_qs);
    caixa.colocar(u"C"_qs);
    EXPECT_EQ(caixa.esperarTomarNovo(controle, parar.get_token()), u"C"_qs);
}

TEST(CaixaCorreio, AWaitingReaderIsWokenByATextFromAnotherThread) {
    CaixaCorreio caixa;
    std::stop_source parar;
    std::optional<QString> recebido;
    QThread* leitor = QThread::create([&] { recebido = caixa.esperarTomar(parar.get_token()); });
    leitor->start();
    caixa.colocar(u"caixa"_qs);
    // The reader writes recebido by reference, so the thread must have ended before the value is
    // compared. The test holds whether the text arrives before the wait or during it.
    ASSERT_TRUE(leitor->wait(QDeadlineTimer(30000)));
    delete leitor;
    EXPECT_EQ(recebido, u"caixa"_qs);
}

TEST(CaixaCorreio, AStopRequestWakesTheWaitAndLeavesTheTexts) {
    CaixaCorreio caixa;
    std::stop_source parar;
    std::atomic<bool> esperando{false};
    // Starts with a value, so the nullopt checked below must come from the call itself.
    std::optional<QString> recebido = u"nada"_qs;
    QThread* leitor = QThread::create([&] {
        esperando = true;
        recebido = caixa.esperarTomarNovo(u"A"_qs, parar.get_token());
    });
    leitor->start();
    while (!esperando)
        QThread::yieldCurrentThread();
    // The flag is raised just before the call, so the stop may come before the wait or during it;
    // both must end without a text.
    parar.request_stop();
    ASSERT_TRUE(leitor->wait(QDeadlineTimer(30000)));
    delete leitor;
    EXPECT_EQ(recebido, std::nullopt);

    // Already stopped: no wait at all, and what arrives stays for the next reader.
    caixa.colocar(u"B"_qs);
    EXPECT_EQ(caixa.esperarTomar(parar.get_token()), std::nullopt);
    EXPECT_EQ(caixa.tomar(), u"B"_qs);
}

TEST(CaixaCorreio, WatchersLearnWhenTextsLeaveUntilTheyStopWatching) {
    CaixaCorreio caixa(2);
    int a = 0, b = 0;
    // The address of each counter is the key by which deixarDeObservar later drops its watcher.
    caixa.observarSaidas(&a, [&a] { ++a; });
    caixa.observarSaidas(&b, [&b] { ++b; });
    caixa.colocar(u"A"_qs);
    caixa.colocar(u"B"_qs);
    EXPECT_EQ(a, 0);
    std::stop_source parar;
    EXPECT_EQ(caixa.esperarTomar(parar.get_token()), u"A"_qs);
    EXPECT_EQ(a, 1);
    caixa.deixarDeObservar(&a);
    EXPECT_EQ(caixa.tomar(), u"B"_qs);
    EXPECT_EQ(caixa.tomar(), QString());  // nothing left: nobody told
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // Texts dropped as repeats leave the box too.
    caixa.colocar(u"B"_qs);
    // The dropped repeat gives the caller nothing, yet b rises from 2 to 3 because a text left the
    // box.
    EXPECT_EQ(caixa.esperarTomarNovo(u"B"_qs, parar.get_token(), QDeadlineTimer(0)), std::nullopt);
    EXPECT_EQ(b, 3);
    caixa.colocar(u"C"_qs);
    caixa.limpar();
    EXPECT_EQ(b, 4);
}

}  // namespace
}  // namespace esteira::station
