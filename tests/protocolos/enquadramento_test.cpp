// Framing of the controllers' byte streams, one framer per connection.
#include <gtest/gtest.h>

#include <QList>

#include "protocolos/enquadramento.h"

namespace esteira::devices::protocolos {
namespace {

// Thirty characters: 19 digits, then R1004%, which makes 25, then the weight 1500 and the closing
// g. The split and cut cases below count on these positions.
const QByteArray LEITURA = "0000001230000004321R1004%1500g";
const QByteArray OUTRA = "0000001230000004322R1004%2500g";

// Feeds each case to a fresh framer with times given as plain numbers, then compares all that
// receber and expirar handed on. No clock is read, so the quiet-time edges are exact.
TEST(EnquadramentoTorfresma, AReadingEndsAtItsGOrAQuietLine) {
    struct Envio {
        QByteArray bytes;
        // Sends listed without a time arrive at 0.
        qint64 ms = 0;
    };
    struct Caso {
        const char* nome;
        QList<Envio> envios;
        qint64 verificadoEm;  // expirar is called at this time after the sends
        QStringList mensagens;
        int descartes;
    };
    // The quiet time is inclusive: at q - 1 a fragment is still open, at q it has ended.
    const qint64 q = EnquadramentoTorfresma::kSilencioPadraoMs;
    // Holds no g, so nothing inside these 500 bytes can end the message.
    const QByteArray longa(500, '7');
    // In the garbage case the g at index 3 is passed over and the one at index 33 ends the
    // message. In the NUL case the octal escape takes three digits at most, so the literal is NUL,
    // 1 and g, and the explicit length 3 keeps what follows the NUL.
    const QList<Caso> casos = {
        {"one send", {{LEITURA}}, 0, {QString::fromLatin1(LEITURA)}, 0},
        {"split over two sends",
         {{LEITURA.left(12)}, {LEITURA.mid(12), q - 1}},
         q - 1,
         {QString::fromLatin1(LEITURA)},
         0},
        {"two in one send",
         {{LEITURA + OUTRA}},
         0,
         {QString::fromLatin1(LEITURA), QString::fromLatin1(OUTRA)},
         0},
        {"line ends between readings",
         {{LEITURA + "\r\n"}, {"  " + OUTRA + "\r\n"}},
         q,
         {QString::fromLatin1(LEITURA), QString::fromLatin1(OUTRA)},
         0},
        // The framer hands on repeats; the mailbox's consumer decides they are no new box.
        {"same reading again",
         {{LEITURA}, {LEITURA}},
         0,
         {QString::fromLatin1(LEITURA), QString::fromLatin1(LEITURA)},
         0},
        {"incomplete, the line still sending", {{LEITURA.left(20)}}, q - 1, {}, 0},
        // A fragment (a cut cable, a controller reset while sending) ends when the line is
        // quiet; the next reading is whole.
        {"fragment ended by a quiet line",
         {{LEITURA.left(20)}},
         q,
         {QString::fromLatin1(LEITURA.left(20))},
         0},
        {"fragment, then a reading after the quiet time",
         {{LEITURA.left(28)}, {OUTRA, q}},
         q,
         {QString::fromLatin1(LEITURA.left(28)), QString::fromLatin1(OUTRA)},
         0},
        {"only blanks", {{"\r\n  \r\n"}}, q, {}, 0},
        // A "g" in the first 25 characters does not end a reading: garbage in front of a
        // reading makes one garbled message (a rejected box), the next reading is whole.
        {"garbage then a reading",
         {{"xyzg" + LEITURA + OUTRA}},
         0,
         {QString::fromLatin1("xyzg" + LEITURA), QString::fromLatin1(OUTRA)},
         0},
        {"g in the pre-label",
         {{"0000001230000004321g1004%1500g"}},
         0,
         {u"0000001230000004321g1004%1500g"_qs},
         0},
        {"g in the pre-label, split there",
         {{"0000001230000004321g"}, {"1004%1500g" + OUTRA}},
         0,
         {u"0000001230000004321g1004%1500g"_qs, QString::fromLatin1(OUTRA)},
         0},
        // An over-long message is one message cut to the limit, handed on at its "g"; its
        // tail is no box and the next reading is whole.
        {"over-long",
         {{QByteArray(200, 'x')}, {"tailg" + LEITURA}},
         0,
         {QString(EnquadramentoTorfresma::kLimite, u'x'), QString::fromLatin1(LEITURA)},
         1},
        {"over-long in one send",
         {{longa + "g" + LEITURA}},
         0,
         {QString::fromLatin1(longa.left(EnquadramentoTorfresma::kLimite)),
          QString::fromLatin1(LEITURA)},
         1},
        {"over-long without a g, ended by a quiet line",
         {{longa}, {longa, 1}},
         q + 1,
         {QString::fromLatin1(longa.left(EnquadramentoTorfresma::kLimite))},
         1},
        {"NUL bytes kept for the decoder",
         {{LEITURA.left(25) + QByteArray("\0001g", 3)}},
         0,
         {QString::fromLatin1(LEITURA.left(25) + QByteArray("\0001g", 3))},
         0},
    };
    for (const Caso& caso : casos) {
        EnquadramentoTorfresma e;
        QStringList mensagens;
        int descartes = 0;
        for (const Envio& envio : caso.envios) {
            // A send that comes after the quiet time must first close the old fragment: with 28
            // characters at 0 and OUTRA at q, two messages come out instead of one joined text.
            const Quadros r = e.receber(envio.bytes, envio.ms);
            mensagens += r.mensagens;
            descartes += int(r.descartes.size());
        }
        const Quadros r = e.expirar(caso.verificadoEm);
        mensagens += r.mensagens;
        // An over-long message ended by silence reports its discard here, not in receber, so both
        // counts are added.
        descartes += int(r.descartes.size());
        EXPECT_EQ(mensagens, caso.mensagens) << caso.nome;
        EXPECT_EQ(descartes, caso.descartes) << caso.nome;
    }
}

// Takes one framer through empty, open, completed and over-long states, with a silence of 200
// instead of the default.
TEST(EnquadramentoTorfresma, DeadlineFollowsTheLastByteAndTheSilenceIsSet) {
    EnquadramentoTorfresma e(200);
    EXPECT_FALSE(e.proximoPrazo());
    e.receber("0000001230", 100);
    EXPECT_EQ(e.proximoPrazo(), 300);
    // One millisecond before the deadline of 300 the ten digits stay pending.
    EXPECT_TRUE(e.expirar(299).mensagens.isEmpty());
    // Completes the 30-character reading at its g, which leaves nothing pending and so no
    // deadline.
    e.receber("000004321R1004%1500g", 250);
    EXPECT_FALSE(e.proximoPrazo());
    // One byte over the limit is enough for a discard, yet the cut message still waits for silence
    // until 400 + 200 = 600.
    e.receber(QByteArray(EnquadramentoTorfresma::kLimite + 1, 'x'), 400);
    EXPECT_EQ(e.proximoPrazo(), 600);
    const Quadros q = e.expirar(600);
    // Stops the test if the list is empty, because first() below needs an element.
    ASSERT_EQ(q.descartes.size(), 1);
    EXPECT_TRUE(q.descartes.first().contains(QString::number(EnquadramentoTorfresma::kLimite)));
    EXPECT_EQ(q.mensagens, QStringList{QString(EnquadramentoTorfresma::kLimite, u'x')});
    EXPECT_FALSE(e.proximoPrazo());
}

// Same procedure as for Torfresma, but a line end or silence closes a message, and an over-long
// one is dropped whole instead of being cut to the limit.
TEST(EnquadramentoAplipack, MessagesEndAtLineEndsOrAQuietLine) {
    struct Envio {
        QByteArray bytes;
        qint64 ms;
    };
    struct Caso {
        const char* nome;
        QList<Envio> envios;
        qint64 verificadoEm;  // expirar is called at this time after the sends
        QStringList mensagens;
        int descartes;
    };
    const qint64 q = EnquadramentoAplipack::kSilencioMs;
    // AB2 sent at q counts its own silence from there, so it is absent at q and comes out at 2 *
    // q. Blank lines yield no message, so a CR LF pair closes just one.
    const QList<Caso> casos = {
        {"CR LF", {{"AB123\r\n", 0}}, 0, {u"AB123"_qs}, 0},
        {"LF only, two in one send", {{"AB1\nAB2\n", 0}}, 0, {u"AB1"_qs, u"AB2"_qs}, 0},
        {"split within the quiet time", {{"AB", 0}, {"123\r\n", q - 1}}, q - 1, {u"AB123"_qs}, 0},
        {"no line end: quiet line closes it", {{"AB123", 0}}, q, {u"AB123"_qs}, 0},
        {"not yet quiet", {{"AB123", 0}}, q - 1, {}, 0},
        {"a quiet gap splits two sends", {{"AB1", 0}, {"AB2", q}}, q, {u"AB1"_qs}, 0},
        {"a quiet gap then the second closes",
         {{"AB1", 0}, {"AB2", q}},
         2 * q,
         {u"AB1"_qs, u"AB2"_qs},
         0},
        {"same message again", {{"AB1\r\nAB1\r\n", 0}}, 0, {u"AB1"_qs, u"AB1"_qs}, 0},
        {"blank lines", {{"\r\n\r\n  \r\n", 0}}, q, {}, 0},
        {"over-long dropped to its line end",
         {{QByteArray(300, 'x'), 0}, {"tail\r\nAB1\r\n", 1}},
         1,
         {u"AB1"_qs},
         1},
        {"over-long dropped to a quiet line",
         {{QByteArray(300, 'x'), 0}, {"AB1\r\n", q}},
         q,
         {u"AB1"_qs},
         1},
    };
    for (const Caso& caso : casos) {
        EnquadramentoAplipack e;
        QStringList mensagens;
        int descartes = 0;
        for (const Envio& envio : caso.envios) {
            const Quadros r = e.receber(envio.bytes, envio.ms);
            mensagens += r.mensagens;
            descartes += int(r.descartes.size());
        }
        // Only messages are taken from this call; the expected discards are those that receber
        // reported.
        mensagens += e.expirar(caso.verificadoEm).mensagens;
        EXPECT_EQ(mensagens, caso.mensagens) << caso.nome;
        EXPECT_EQ(descartes, caso.descartes) << caso.nome;
    }
}

// The deadline moves with each send rather than staying with the first byte: 100 and then 120,
// plus the quiet time.
TEST(EnquadramentoAplipack, DeadlineFollowsTheLastByte) {
    EnquadramentoAplipack e;
    EXPECT_FALSE(e.proximoPrazo());
    e.receber("AB", 100);
    EXPECT_EQ(e.proximoPrazo(), 100 + EnquadramentoAplipack::kSilencioMs);
    e.receber("C", 120);
    EXPECT_EQ(e.proximoPrazo(), 120 + EnquadramentoAplipack::kSilencioMs);
    e.receber("\r\n", 130);
    EXPECT_FALSE(e.proximoPrazo());
}

}  // namespace
}  // namespace esteira::devices::protocolos
