// Packet reader of the serial devices: start and stop strings, quiet line, bounded buffer.
#include <gtest/gtest.h>

#include <QList>

#include "devices/leitor_pacotes.h"

namespace esteira::devices {
namespace {

// One session: the delimiters are set, the pieces are fed in order, then the line goes quiet.
struct Caso {
    const char* nome;
    QString inicio;
    QString fim;
    QStringList pedacos;   // received one after the other
    QStringList pacotes;   // delivered, in order
    QStringList silencio;  // delivered when the line falls quiet afterwards
};

TEST(LeitorPacotes, CutsPacketsBetweenStartAndStop) {
    const QString stx(QChar(0x02));
    // Silence closes a packet only when there is no stop string. With one, the unfinished "par"
    // and "12345" are not delivered.
    const QList<Caso> casos = {
        {"stop only",
         {},
         u"\r"_qs,
         {u"0001234567"_qs, u"89\rAB\r"_qs},
         {u"000123456789"_qs, u"AB"_qs},
         {}},
        {"start and stop, junk dropped",
         stx,
         u"\r\n"_qs,
         {u"junk"_qs + stx + u"P1\r"_qs, u"\n"_qs + stx + u"P2\r\n"_qs + stx + u"par"_qs},
         {u"P1"_qs, u"P2"_qs},
         {}},
        {"multi-character strings split across reads",
         u"<<"_qs,
         u">>"_qs,
         {u"x<"_qs, u"<ab>"_qs, u">"_qs},
         {u"ab"_qs},
         {}},
        {"start only: next start closes, quiet closes the last",
         stx,
         {},
         {stx + u"001"_qs + stx + u"002"_qs},
         {u"001"_qs},
         {u"002"_qs}},
        {"neither: quiet line closes", {}, {}, {u"12"_qs, u"34"_qs}, {}, {u"1234"_qs}},
        {"stop string never seen: nothing", {}, u"\r"_qs, {u"12345"_qs}, {}, {}},
    };
    for (const Caso& caso : casos) {
        // A new reader for each case, so text held back by one cannot reach the next.
        LeitorPacotes leitor;
        leitor.definirDelimitadores(caso.inicio, caso.fim);
        // Gathered over all reads, because a delimiter may be split: "\r" ends one read, "\n"
        // opens the next, and P1 still comes out whole.
        QStringList pacotes;
        for (const QString& pedaco : caso.pedacos)
            pacotes += leitor.receber(pedaco);
        EXPECT_EQ(pacotes, caso.pacotes) << caso.nome;
        // Has to follow the last read, since it ends whatever packet is still open.
        EXPECT_EQ(leitor.terminarPorSilencio(), caso.silencio) << caso.nome;
    }
}

TEST(LeitorPacotes, ARunawayPacketIsDroppedAndReadingGoesOn) {
    LeitorPacotes leitor;
    leitor.definirDelimitadores(u"["_qs, u"]"_qs);
    EXPECT_TRUE(leitor.receber(u"["_qs).isEmpty());
    // Sends 10,000 characters with no stop string, and no read may deliver any of them.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(leitor.receber(QString(100, u'x')).isEmpty());
    // Had the open packet been kept, this stop would close it and the x run would come out in
    // front; getting just "ok" shows it was dropped.
    EXPECT_EQ(leitor.receber(u"[ok]"_qs), QStringList{u"ok"_qs});
}

}  // namespace
}  // namespace esteira::devices
