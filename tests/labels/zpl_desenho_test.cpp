// The picture of a ZPL label: where the ink lands for each way of placing a field, and barcodes
// that a real decoder reads back.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "labels/zpl_codigo128.h"
#include "labels/zpl_comandos.h"
#include "labels/zpl_desenho.h"
#include "leitura_imagem.h"

namespace esteira::labels {
namespace {

// Follows a label from ZPL text to picture: splitting it into commands, turning Code 128 field
// data into a symbol request, and drawing. The fixture wraps a field in a 400 by 300 dot label, so
// most expected rectangles are dots on that canvas. Pictures are then measured for ink, compared
// with each other or given to a barcode decoder. The renderer reports what it cannot draw through
// a warning list, which must stay empty wherever a case expects a complete drawing.
class ZplDesenho : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QGuiApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of this function.
        static int argc = 1;
        static char nome[] = "zpl_desenho_test";
        static char* argv[] = {nome, nullptr};
        // Drawing text needs the application object for its fonts. Qt allows one per process, so
        // an existing one is reused, and it is left alive for later suites.
        if (!qApp) new QGuiApplication(argc, argv);
    }
    static QImage desenhar(const QByteArray& corpo, int dpi = 203, QStringList* avisos = nullptr) {
        return renderizarZpl("^XA^PW400^LL300" + corpo + "^XZ", dpi, avisos);
    }
};

::testing::AssertionResult perto(const QRect& visto, const QRect& esperado, int tolerancia) {
    // Edges are compared one by one, so a shifted box and a box of the wrong size both fail.
    // QRect's right and bottom are the last dots inside: QRect(50, 60, 100, 40) ends at (149, 99).
    const bool ok = std::abs(visto.left() - esperado.left()) <= tolerancia &&
                    std::abs(visto.top() - esperado.top()) <= tolerancia &&
                    std::abs(visto.right() - esperado.right()) <= tolerancia &&
                    std::abs(visto.bottom() - esperado.bottom()) <= tolerancia;
    if (ok) return ::testing::AssertionSuccess();
    auto texto = [](const QRect& r) {
        return QStringLiteral("(%1,%2)-(%3,%4)")
            .arg(r.left())
            .arg(r.top())
            .arg(r.right())
            .arg(r.bottom())
            .toStdString();
    };
    return ::testing::AssertionFailure()
           << "ink " << texto(visto) << ", expected " << texto(esperado) << " +-" << tolerancia;
}

TEST(ZplComandos, CutsCommandsKeepingFontNameAndFieldData) {
    // Seven commands: XA, A, FD, FS, JA, FO, XZ. Text before the first command is dropped, and
    // names come out in capitals. ^A has a one-letter name, so the "0" after it is the font and
    // stays with the parameters. Field data keeps its comma and trailing space; splitting at
    // commas is left to ParametrosZpl.
    const QList<ComandoZpl> c = LerComandosZpl("lixo^XA\r\n^A0N,34,34^FDa,b ^FS~JA^fo1,\n2^XZ");
    ASSERT_EQ(c.size(), 7);
    EXPECT_EQ(c[0].nome, "XA");
    EXPECT_EQ(c[1].nome, "A");
    EXPECT_EQ(c[1].parametros, "0N,34,34");
    EXPECT_EQ(c[2].parametros, "a,b ");
    EXPECT_EQ(c[4].prefixo, '~');
    EXPECT_EQ(c[4].nome, "JA");
    EXPECT_EQ(c[5].nome, "FO");
    EXPECT_EQ(c[6].nome, "XZ");
    EXPECT_EQ(ParametrosZpl(c[5].parametros), (QList<QByteArray>{"1", "2"}));
    // An empty parameter keeps its place, otherwise the ones after it would shift.
    EXPECT_EQ(ParametrosZpl("a,,c"), (QList<QByteArray>{"a", "", "c"}));
}

TEST(ZplCodigo128, InvocationCodesAndGs1Fields) {
    struct Caso {
        QByteArray dados;
        char modo;
        TipoSimbolo tipo;
        QByteArray esperado;
    };
    // In mode N, ">;" starts subset C and ">8" is FNC1; a leading FNC1 makes the symbol GS1-128.
    // Field 01 has a fixed 14 digits, so 3102 follows it without a separator, while the
    // variable-length 10 needs another ">8" before 21. Mode D takes fields with or without
    // parentheses and drops the space between them.
    const Caso casos[] = {
        {">;000003", 'N', TipoSimbolo::Code128, "000003"},
        {"A>0B><C>=", 'N', TipoSimbolo::Code128, "A>B<C~"},
        {">;>80117890100100003310200187", 'N', TipoSimbolo::Gs1_128,
         "(01)17890100100003(3102)00187"},
        {">;>810ABC>821XYZ", 'N', TipoSimbolo::Gs1_128, "(10)ABC(21)XYZ"},
        {"(01)17890100100003 (3102)001876", 'D', TipoSimbolo::Gs1_128,
         "(01)17890100100003(3102)001876"},
        {"0117890100100003", 'D', TipoSimbolo::Gs1_128, "(01)17890100100003"},
    };
    for (const Caso& c : casos) {
        const PedidoSimbolo p = PedidoCode128(c.dados, c.modo, nullptr);
        EXPECT_EQ(p.tipo, c.tipo) << c.dados.constData();
        EXPECT_EQ(p.dados, c.esperado) << c.dados.constData();
    }
    QString aviso;
    // An FNC1 in the middle of ordinary data is left out of the result and reported.
    EXPECT_EQ(PedidoCode128("AB>8CD", 'N', &aviso).dados, "ABCD");
    EXPECT_FALSE(aviso.isEmpty());
}

// Where the ink of one field lands: origin, baseline, label home, rotation, block, reverse.
TEST_F(ZplDesenho, InkLandsWhereTheFieldIsPlaced) {
    struct Caso {
        const char* nome;
        QByteArray zpl;
        QRect tinta;
        int tolerancia;
    };
    // Font 0 at 50 dots: the baseline 40 dots below the cell's top, capitals 34 dots high, "HHHH"
    // 112 dots of ink from 3 dots after the origin. Every placement moves that same box.
    auto r = [](int x0, int y0, int x1, int y1) { return QRect(QPoint(x0, y0), QPoint(x1, y1)); };
    // Expected boxes follow from the field's numbers. Upside down on the 400 by 300 label, the box
    // starts at 400 - 50 - 100 = 250 and 300 - 60 - 40 = 200. Turned right, the 6 blank dots above
    // the capitals lie on the right, so ink ends at 100 - 6 = 94. Wrapped lines move down 60 dots
    // each: the first ends at 59, the third at 179. With only two lines allowed, the third word
    // prints over the second line and ink ends at 119.
    const Caso casos[] = {
        {"box at origin", "^FO50,60^GB100,40,40^FS", QRect(50, 60, 100, 40), 0},
        {"box outline", "^FO50,60^GB100,40,3^FS", QRect(50, 60, 100, 40), 0},
        {"label home", "^LH10,20^FO50,60^GB100,40,40^FS", QRect(60, 80, 100, 40), 0},
        {"typeset box ends at origin", "^FT50,100^GB100,40,40^FS", QRect(50, 60, 100, 40), 0},
        {"print upside down", "^POI^FO50,60^GB100,40,40^FS", QRect(250, 200, 100, 40), 0},
        {"circle", "^FO50,50^GC100,5^FS", QRect(50, 50, 100, 100), 1},
        {"diagonal", "^FO50,50^GD100,80,4,B,L^FS", QRect(50, 50, 100, 80), 1},
        {"text from its top", "^FO50,40^A0N,50,50^FDHHHH^FS", r(53, 46, 164, 79), 2},
        {"text on its baseline", "^FT50,90^A0N,50,50^FDHHHH^FS", r(53, 56, 164, 89), 2},
        {"text twice as wide", "^FO50,40^A0N,50,100^FDHH^FS", r(56, 46, 164, 79), 3},
        {"text turned right", "^FO50,40^A0R,50,50^FDHHHH^FS", r(61, 43, 94, 154), 2},
        {"field orientation", "^FWR^FO50,40^A0,50,50^FDHHHH^FS", r(61, 43, 94, 154), 2},
        {"text upside down", "^FO50,40^A0I,50,50^FDHHHH^FS", r(52, 50, 163, 83), 2},
        {"text turned left", "^FO50,40^A0B,50,50^FDHHHH^FS", r(56, 43, 89, 154), 2},
        {"block right aligned", "^FO0,40^A0N,50,50^FB390,1,0,R^FDHHHH^FS", r(274, 46, 386, 79), 2},
        {"block centred", "^FO0,40^A0N,50,50^FB400,1,0,C^FDHHHH^FS", r(143, 46, 255, 79), 2},
        // Lines 60 dots apart (50 + 10); "HH" is 53 dots of ink.
        {"block wraps words", "^FO20,20^A0N,50,50^FB80,3,10,L^FDHH HH HH^FS", r(23, 26, 75, 179),
         2},
        {"block over its last line", "^FO20,20^A0N,50,50^FB80,2,10,L^FDHH HH HH^FS",
         r(23, 26, 75, 119), 2},
        {"block line break", "^FO20,20^A0N,50,50^FB300,2,0,L^FDHH\\&HH^FS", r(23, 26, 75, 109), 2},
    };
    for (const Caso& c : casos) {
        QStringList avisos;
        const QImage imagem = desenhar(c.zpl, 203, &avisos);
        EXPECT_TRUE(perto(test::CaixaTinta(imagem), c.tinta, c.tolerancia)) << c.nome;
        EXPECT_TRUE(avisos.isEmpty()) << c.nome << ": " << avisos.join(u"; ").toStdString();
    }
}

TEST_F(ZplDesenho, ReverseFieldTurnsTheInkUnderIt) {
    const QImage imagem = desenhar(
        "^FO50,50^GB200,100,100^FS^FO100,80^FR^GB50,20,20^FS"
        "^FO300,50^FR^GB20,20,20^FS");
    // The reversed box clears 50 x 20 dots inside the black one, and on blank paper it prints
    // black: 20000 - 1000 + 400 = 19400. The two pixels below show that each change happened in
    // the right place.
    EXPECT_EQ(test::PixelsEscuros(imagem), 200 * 100 - 50 * 20 + 20 * 20);
    EXPECT_EQ(qGray(imagem.pixel(120, 90)), 255);
    EXPECT_EQ(qGray(imagem.pixel(310, 60)), 0);
}

TEST_F(ZplDesenho, FieldTextDecodesUtf8AndHexEscapes) {
    // A plain E in the same spot is the reference, so the checks don't depend on the font's exact
    // measurements.
    const QRect e = test::CaixaTinta(desenhar("^FO20,80^A0N,60,60^FDE^FS"));
    const QRect utf8 = test::CaixaTinta(desenhar("^CI28^FO20,80^A0N,60,60^FD\xC3\x89^FS"));
    const QRect latin1 = test::CaixaTinta(desenhar("^FO20,80^A0N,60,60^FD\xC3\x89^FS"));
    // One É: as wide as an E, its accent above; read as Latin-1 the two bytes are two glyphs.
    EXPECT_NEAR(utf8.width(), e.width(), 2);
    EXPECT_LT(utf8.top(), e.top() - 5);
    EXPECT_GT(latin1.width(), e.width() + 10);

    // Without a parameter ^FH uses "_" as its escape sign, and hex digits may be lower case: _41
    // is A, _4a is J.
    EXPECT_EQ(desenhar("^FO20,20^A0N,40,40^FH^FD_41_4a^FS"),
              desenhar("^FO20,20^A0N,40,40^FDAJ^FS"));
    // _5E is "^". It must print as a character, so commands have to be cut before escapes are
    // decoded.
    EXPECT_FALSE(test::CaixaTinta(desenhar("^FO20,20^A0N,40,40^FH^FD_5E^FS")).isEmpty());
    // Here ^FH names the backslash as escape sign. The two escaped bytes form one UTF-8 character,
    // so escapes must be resolved before the text is decoded.
    EXPECT_EQ(desenhar("^CI28^FO20,20^A0N,40,40^FH\\^FD\\C3\\A7^FS"),
              desenhar("^CI28^FO20,20^A0N,40,40^FD\xC3\xA7^FS"));
}

TEST_F(ZplDesenho, LabelSizeFromPrintWidthAndLengthOrFourBySixInches) {
    EXPECT_EQ(renderizarZpl("^XA^PW812^LL1218^XZ", 203).size(), QSize(812, 1218));
    // With no ^PW or ^LL the size is 4 x 300 by 6 x 300 dots.
    EXPECT_EQ(renderizarZpl("^XA^FO1,1^GB5,5,5^FS^XZ", 300).size(), QSize(1200, 1800));
    EXPECT_EQ(renderizarZpl("^XA^XZ", 600).size(), QSize(2400, 3600));
    // 600 dots per inch / 0.0254 m = 23622 dots per metre.
    EXPECT_EQ(renderizarZpl("^XA^XZ", 600).dotsPerMeterX(), 23622);
}

// Every barcode kind, at each resolution's usual module size, read back by a real decoder.
TEST_F(ZplDesenho, BarcodesDecodeToTheirData) {
    struct Caso {
        const char* nome;
        int dpi;
        QByteArray zpl;
        QString formato;
        QString texto;
        bool gs1;
    };
    // The expected text is what a scanner delivers: no subset codes, no parentheses, and check
    // digits included. For EAN-13 789123456789 the sum is 36 + 3 x 33 = 135, so the check digit is
    // 5. In QR data the part before the comma is not content: "QA" is error correction Q with
    // automatic mode, and "HM,B0006" is level H, manual, with 6 bytes to follow.
    const Caso casos[] = {
        {"code 128", 203, "^FO20,20^BY2^BCN,80,Y,N,N^FD000003^FS", "Code128", "000003", false},
        {"code 128 subsets", 300, "^FO20,20^BY3^BCN,80,N,N,N^FD>:AB>5123456^FS", "Code128",
         "AB123456", false},
        {"code 128 turned", 203, "^FO20,20^BY2^BCR,80,Y,N,N^FD12345^FS", "Code128", "12345", false},
        {"gs1 mode D", 203, "^FO10,20^BY2^BCN,80,Y,N,N,D^FD(01)17890100100003(3102)001876^FS",
         "Code128", "01178901001000033102001876", true},
        {"gs1 fnc1", 600, "^FO10,20^BY2^BCN,160,Y,N,N^FD>;>801178901001000033102001876^FS",
         "Code128", "01178901001000033102001876", true},
        {"ean 13", 203, "^FO40,20^BY2^BEN,80,Y,N^FD789123456789^FS", "EAN-13", "7891234567895",
         false},
        {"interleaved 2 of 5", 300, "^FO40,20^BY3,3^B2N,80,Y,N,N^FD12345678^FS", "ITF", "12345678",
         false},
        {"datamatrix", 203, "^FO40,40^BXN,6,200^FDERROR_0001^FS", "DataMatrix", "ERROR_0001",
         false},
        {"qr code", 300, "^FO40,40^BQN,2,5^FDQA,https://example.com/caixa/000003^FS", "QRCode",
         "https://example.com/caixa/000003", false},
        {"qr manual bytes", 600, "^FO40,40^BQN,2,8^FDHM,B0006000003^FS", "QRCode", "000003", false},
    };
    for (const Caso& c : casos) {
        QStringList avisos;
        const QImage imagem = desenhar(c.zpl, c.dpi, &avisos);
        EXPECT_TRUE(avisos.isEmpty()) << c.nome << ": " << avisos.join(u"; ").toStdString();
        const QList<test::CodigoLido> lidos = test::LerCodigos(imagem, 200);
        ASSERT_EQ(lidos.size(), 1) << c.nome;
        EXPECT_EQ(lidos[0].formato, c.formato) << c.nome;
        EXPECT_EQ(lidos[0].texto, c.texto) << c.nome;
        EXPECT_EQ(lidos[0].gs1, c.gs1) << c.nome;
    }
    // The symbol holds the field's bytes as sent: one byte for a Latin-1 "ç" without ^CI28.
    const QList<test::CodigoLido> latin1 =
        test::LerCodigos(desenhar("^FO20,20^BY2^BCN,80,N,N,N^FDa\xE7^FS"));
    ASSERT_EQ(latin1.size(), 1);
    EXPECT_EQ(latin1[0].bytes, QByteArray("a\xE7"));
}

TEST_F(ZplDesenho, BarcodeFieldPlacementAndReadableLine) {
    // 6 digits in subset C: start, 3 pairs, check, stop = 6 x 11 + 2 modules, 2 dots each.
    const QRect semTexto = test::CaixaTinta(desenhar("^FO20,30^BY2^BCN,80,N,N,N^FD000003^FS"));
    EXPECT_EQ(semTexto, QRect(20, 30, 68 * 2 - 2 * 0, 80));
    const QRect comTexto = test::CaixaTinta(desenhar("^FO20,30^BY2^BCN,80,Y,N,N^FD000003^FS"));
    EXPECT_GT(comTexto.bottom(), semTexto.bottom() + 10);
    const QRect acima = test::CaixaTinta(desenhar("^FT20,130^BY2^BCN,80,Y,Y,N^FD000003^FS"));
    // With ^FT the bars stand on y = 130, so their last row is 129. They start at row 50, and the
    // readable line above them brings the ink higher.
    EXPECT_EQ(acima.bottom(), 129);
    EXPECT_LT(acima.top(), 50);
}

TEST_F(ZplDesenho, WhatCannotBeDrawnIsNamedNotFatal) {
    QStringList avisos;
    const QImage imagem = desenhar(
        "^FO10,10^ZZ1,2^FS~JA^FO10,50^BEN,50^FDABC^FS^FO10,100^BCN,50,N,N,N,D"
        "^FD(01)17890100100000^FS^FO10,200^GB10,10,10^FS",
        203, &avisos);
    // Warnings come in label order, one for each problem. The later checks index the list, so a
    // wrong count has to stop the test here.
    ASSERT_EQ(avisos.size(), 4) << avisos.join(u"; ").toStdString();
    EXPECT_TRUE(avisos[0].contains(u"^ZZ"));
    EXPECT_TRUE(avisos[1].contains(u"~JA"));
    EXPECT_TRUE(avisos[2].contains(u"ABC"));
    EXPECT_TRUE(avisos[3].contains(u"(01)17890100100000"));
    // The GS1 code with a wrong check digit is still drawn, as a printer does; the box too.
    EXPECT_EQ(test::LerCodigos(imagem).size(), 1);
    // This box comes after all the failing fields, so drawing went on past them.
    EXPECT_EQ(qGray(imagem.pixel(15, 205)), 0);

    avisos.clear();
    // Text without any label still gives a blank picture of the default 4 by 6 inches, with one
    // warning.
    EXPECT_EQ(renderizarZpl("sem etiqueta", 203, &avisos).size(), QSize(812, 1218));
    EXPECT_EQ(avisos.size(), 1);
    avisos.clear();
    renderizarZpl("^XA^FO1,1^GB5,5,5^FS^XZ^XA^FO1,1^GB5,5,5^FS^XZ", 203, &avisos);
    EXPECT_EQ(avisos.size(), 1);
}

}  // namespace
}  // namespace esteira::labels
