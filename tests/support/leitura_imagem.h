#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// What a picture of a label holds, read the way a scanner and an eye would.
namespace esteira::test {

struct CodigoLido {
    QString formato;  // ZXing's name: "Code128", "DataMatrix", "QRCode", "EAN-13", "ITF"
    QString texto;    // GS1: the element strings run together, "0117890...3102001876"
    bool gs1 = false;
    QByteArray bytes;  // the symbol's content as encoded, before any character set
};

// Every distinct barcode ZXing finds in the picture, in any orientation. ZXing finds one
// DataMatrix per picture, near its middle; with `janela` > 0 the picture is also read in
// squares of that size, a quarter square apart, so each symbol stands alone near the middle of
// one of them.
QList<CodigoLido> LerCodigos(const QImage& imagem, int janela = 0);

// Bounding box of the dark pixels (gray below 128) inside `area` (the whole picture when
// empty); an empty rectangle when there are none.
QRect CaixaTinta(const QImage& imagem, QRect area = {});

// Number of dark pixels.
qsizetype PixelsEscuros(const QImage& imagem);

}  // namespace esteira::test
