// Scale text parser, weighing step and the small text helpers.
#include <gtest/gtest.h>

#include <QList>

#include "devices/balanca.h"
#include "devices/leitura_generica.h"

namespace esteira::devices {
namespace {

const QChar STX(0x02);

TBalanca balancaTcp(int tamanhoBuffer) {
    TBalanca b;
    b.FTamanhoBuffer = qint16(tamanhoBuffer);
    b.FCaracterInicioString = 0x02;
    return b;
}

TEST(TBalancaFraming, CutsFramesOfTwentyFiveWhenNoLengthIsSet) {
    TBalanca b = balancaTcp(0);
    const QString quadro = QString(25, u'7');
    EXPECT_EQ(b.geraStringLeitura(STX + quadro.left(10)), QString());
    EXPECT_EQ(b.geraStringLeitura(quadro.mid(10) + u"x"_qs), quadro);
    EXPECT_EQ(b.FStringSerial, u"x"_qs);
}

TEST(TBalancaFraming, TwoFramesInOneChunkComeOutOnConsecutiveCalls) {
    TBalanca b = balancaTcp(6);
    EXPECT_EQ(b.geraStringLeitura(STX + u"001234"_qs + STX + u"005678"_qs), u"001234"_qs);
    EXPECT_EQ(b.geraStringLeitura(QString()), u"005678"_qs);
    EXPECT_EQ(b.geraStringLeitura(QString()), QString());
    EXPECT_TRUE(b.FStringSerial.isEmpty());
}

TEST(TBalancaFraming, JunkBeforeTheStartIsDroppedOnlyWithAFrameOrAPartialFrame) {
    struct Caso {
        const char* nome;
        QString entrada;
        QString quadro;
        QString resto;
    };
    const QList<Caso> casos = {
        // Fewer characters than a frame: kept as they are, junk included.
        {"short buffer", u"ab"_qs + STX + u"12"_qs, {}, u"ab"_qs + STX + u"12"_qs},
        // Enough characters but no start: nothing taken, nothing dropped.
        {"no start", u"abcdefghij"_qs, {}, u"abcdefghij"_qs},
        // Partial frame: junk dropped, partial frame kept with its start.
        {"partial", u"abcdefg"_qs + STX + u"12"_qs, {}, STX + u"12"_qs},
        // Whole frame: junk, start and frame taken.
        {"whole", u"ab"_qs + STX + u"123456zz"_qs, u"123456"_qs, u"zz"_qs},
    };
    for (const Caso& caso : casos) {
        TBalanca b = balancaTcp(6);
        EXPECT_EQ(b.geraStringLeitura(caso.entrada), caso.quadro) << caso.nome;
        EXPECT_EQ(b.FStringSerial, caso.resto) << caso.nome;
    }
}

TEST(TBalancaFraming, BufferIsCappedAtTwoHundredCharacters) {
    TBalanca b = balancaTcp(6);
    for (int i = 0; i < 50; ++i)
        b.geraStringLeitura(QString(37, u'j'));
    EXPECT_EQ(b.FStringSerial.size(), TBalanca::kLimiteBuffer);
    // A frame still comes out after the junk.
    EXPECT_EQ(b.geraStringLeitura(STX + u"654321"_qs), u"654321"_qs);
}

TEST(TBalancaFraming, AFrameLongerThanTheCapIsCutAtItsLength) {
    TBalanca b = balancaTcp(300);
    const QString quadro = QString(300, u'5');
    EXPECT_EQ(b.geraStringLeitura(STX + quadro.left(150)), QString());
    EXPECT_EQ(b.geraStringLeitura(quadro.mid(150)), quadro);
}

TBalanca balancaPeso(int posicao, int tamanho, int decimais, int tamanhoBuffer = 0) {
    TBalanca b;
    b.FPosicaoInicioPeso = qint16(posicao);
    b.FTamanhoPeso = qint16(tamanho);
    b.FCasasDecimaisPeso = qint16(decimais);
    b.FTamanhoBuffer = qint16(tamanhoBuffer);
    return b;
}

TEST(TBalancaPeso, ExtractsTheWeightFieldOrRepeatsThePreviousWeight) {
    struct Caso {
        QString quadro;
        double esperado;  // previous weight is 9.999
    };
    const QList<Caso> casos = {
        {u"ST001234"_qs, 1.234},
        {u"ST001234\r\n"_qs, 1.234},
        {u"\r\nST001234"_qs, 1.234},  // line ends are removed before the field is cut
        {u"ST12,345"_qs, 12.345},     // first comma removed
        {u"ST1.2345"_qs, 12.345},     // first point removed
        {u"ST 01234"_qs, 1.234},      // leading blank
        {u"ST-01234"_qs, 9.999},      // sign
        {u"ST+01234"_qs, 9.999},      // sign
        {u"ST      "_qs, 9.999},      // blanks only
        {u"ST01 234"_qs, 9.999},      // blank between digits
        {u"ST0A1234"_qs, 9.999},      // letter
        {u"ST1.2.34"_qs, 9.999},      // a point the regional format refuses (12.34)
        {u"ST1,2,34"_qs, 9.999},      // a second comma
        {u"ST0012"_qs, 0.012},        // short text: shorter field
        {u"S"_qs, 9.999},             // nothing at the position
    };
    for (const Caso& caso : casos) {
        TBalanca b = balancaPeso(3, 6, 3);
        b.FPesoAnterior = 9.999;
        EXPECT_DOUBLE_EQ(b.ExtrairPeso(caso.quadro), caso.esperado) << caso.quadro.toStdString();
    }
}

TEST(TBalancaPeso, FatorDecimaisIsAPowerOfTen) {
    EXPECT_EQ(balancaPeso(1, 1, 0).FatorDecimais(), 1.0);
    EXPECT_EQ(balancaPeso(1, 1, 3).FatorDecimais(), 1000.0);
}

TEST(TBalancaPeso, WrongFrameLengthCarriesThePreviousWeightAndJudgement) {
    TBalanca b = balancaPeso(3, 6, 3, 8);
    b.FUtilizaProtocoloPrt1 = true;
    b.processarString(u"ST001500"_qs);
    EXPECT_DOUBLE_EQ(b.FPeso, 1.5);
    EXPECT_TRUE(b.FPesoEstavel);

    b.FUtilizaProtocoloPrt1 = false;
    b.processarString(u" ST002000"_qs);  // nine characters
    EXPECT_DOUBLE_EQ(b.FPeso, 1.5);
    EXPECT_TRUE(b.FPesoEstavel);
    b.processarString(u"ST-02000"_qs);  // right length, bad field
    EXPECT_DOUBLE_EQ(b.FPeso, 1.5);
}

TEST(TBalancaPeso, AnyLengthIsParsedWhenNoLengthIsSet) {
    TBalanca b = balancaPeso(1, 5, 2);
    b.processarString(u"01234 and whatever follows"_qs);
    EXPECT_DOUBLE_EQ(b.FPeso, 12.34);
}

TEST(TBalancaPeso, AnUnconfiguredParserRepeatsThePreviousWeight) {
    TBalanca b;
    b.processarString(u"ST001234"_qs);
    EXPECT_EQ(b.FPeso, 0.0);
    b.FPesoAnterior = 2.5;
    b.processarString(u"ST001234"_qs);
    EXPECT_EQ(b.FPeso, 2.5);
}

TEST(TBalancaEstabilidade, FollowsTheConfiguredMode) {
    // Stability character at position 1.
    TBalanca b = balancaPeso(3, 6, 3);
    b.FUtilizaEstabilizacaoBalanca = 1;
    b.FPosicaoCaracterEstabilizacao = 1;
    b.FCaracterPesoEstavel = u"S"_qs;
    b.processarString(u"ST001234"_qs);
    EXPECT_TRUE(b.FPesoEstavel);
    b.processarString(u"MT001234"_qs);
    EXPECT_FALSE(b.FPesoEstavel);

    // Repeated weights: stable once the same weight came two more times.
    TBalanca r = balancaPeso(3, 6, 3);
    r.FUtilizaEstabilizacaoBalanca = 0;
    r.FQuantidadeVerificacoesPeso = 2;
    const QList<std::pair<QString, bool>> sequencia = {
        {u"ST001234"_qs, false}, {u"ST001234"_qs, false}, {u"ST001234"_qs, true},
        {u"ST001234"_qs, true},  {u"ST001235"_qs, false},
    };
    for (const auto& [quadro, estavel] : sequencia) {
        r.processarString(quadro);
        EXPECT_EQ(r.FPesoEstavel, estavel) << r.QuantidadeVezesPesoVerificado;
    }

    // No count configured: never stable; an unknown mode: never stable.
    TBalanca z = balancaPeso(3, 6, 3);
    z.FUtilizaEstabilizacaoBalanca = 0;
    for (int i = 0; i < 4; ++i)
        z.processarString(u"ST001234"_qs);
    EXPECT_FALSE(z.FPesoEstavel);
    z.FUtilizaEstabilizacaoBalanca = 2;
    z.processarString(u"ST001234"_qs);
    EXPECT_FALSE(z.FPesoEstavel);
    z.FUtilizaProtocoloPrt1 = true;
    z.processarString(u"ST001234"_qs);
    EXPECT_TRUE(z.FPesoEstavel);
}

TEST(LeituraGenerica, HandsOnTheWeightOnlyWhileWeighing) {
    TBalanca b = balancaPeso(3, 6, 3);
    b.FUtilizaEstabilizacaoBalanca = 1;  // no stability character: judged unstable
    double pesoGravar = -1;

    EXPECT_EQ(LeituraGenerica({b, false, 0, pesoGravar}, u"ST001234"_qs), QString());
    EXPECT_EQ(pesoGravar, -1.0);

    EXPECT_EQ(LeituraGenerica({b, true, 0, pesoGravar}, u"ST001234"_qs), u"1,234"_qs);
    EXPECT_DOUBLE_EQ(pesoGravar, 1.234);
    EXPECT_FALSE(b.FPesoEstavel);

    // The previous weight carries over to the next box.
    EXPECT_EQ(LeituraGenerica({b, true, 0, pesoGravar}, u"ST-00001"_qs), u"1,234"_qs);
    EXPECT_EQ(LeituraGenerica({b, true, 0, pesoGravar}, u"ST020000"_qs), u"20"_qs);
}

}  // namespace
}  // namespace esteira::devices
