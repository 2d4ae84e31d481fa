// Finds barcodes and measures ink in a picture, working on an 8-bit gray copy where a value below
// 128 counts as dark. Barcodes are read one at a time: each symbol found is added to a shared list
// unless already there, its ink is painted white, and the picture is read again. The same routine
// serves the whole picture and then its overlapping squares. The macro must come before the ZXing
// header, so that text() gives the std::string converted below.
#define ZX_USE_UTF8 1
#include "leitura_imagem.h"

#include <ZXing/ReadBarcode.h>

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <climits>

namespace esteira::test {

namespace {

// Both ends are inclusive and must lie inside the picture; one byte per pixel is assumed.
bool linhaEscura(const QImage& cinza, int y, int x0, int x1) {
    const uchar* linha = cinza.constScanLine(y);
    for (int x = x0; x <= x1; ++x)
        if (linha[x] < 128) return true;
    return false;
}

bool colunaEscura(const QImage& cinza, int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
        if (cinza.constScanLine(y)[x] < 128) return true;
    return false;
}

// The ink around a found symbol: its position grown while the next row or column over it still
// holds ink (a linear code's position is only the lines that were scanned).
QRect tintaEmVolta(const QImage& cinza, QRect r) {
    r = r.intersected(cinza.rect());
    // Each pass moves a side by at most one pixel, and a blank row or column stops it. A rectangle
    // on rows 29 to 31 of bars spanning rows 10 to 60, already as wide as the bars, needs 29
    // passes to reach row 60; the next changes nothing and ends the loop.
    for (bool cresceu = true; cresceu && !r.isEmpty();) {
        cresceu = false;
        if (r.top() > 0 && linhaEscura(cinza, r.top() - 1, r.left(), r.right()))
            r.setTop(r.top() - 1), cresceu = true;
        if (r.bottom() + 1 < cinza.height() &&
            linhaEscura(cinza, r.bottom() + 1, r.left(), r.right()))
            r.setBottom(r.bottom() + 1), cresceu = true;
        if (r.left() > 0 && colunaEscura(cinza, r.left() - 1, r.top(), r.bottom()))
            r.setLeft(r.left() - 1), cresceu = true;
        if (r.right() + 1 < cinza.width() &&
            colunaEscura(cinza, r.right() + 1, r.top(), r.bottom()))
            r.setRight(r.right() + 1), cresceu = true;
    }
    return r;
}

// ZXing 1.4 trips over its own check when it merges several linear codes of one picture: each
// read asks for one symbol, which is then painted out before the next read.
void lerTrecho(QImage cinza, QList<CodigoLido>& lidos) {
    ZXing::DecodeHints dicas;
    dicas.setTryHarder(true);
    dicas.setTryRotate(true);
    dicas.setMaxNumberOfSymbols(1);
    // The bound ends the loop even if a symbol stays readable after being painted.
    for (int vez = 0; vez < 32; ++vez) {
        // The view only points at the pixels, and painting may move them when the image detaches
        // from a shared copy, so it is rebuilt for each read. Rows are padded to 4 bytes, hence
        // the explicit stride: a width of 101 takes 104.
        const ZXing::ImageView vista(cinza.constBits(), cinza.width(), cinza.height(),
                                     ZXing::ImageFormat::Lum, int(cinza.bytesPerLine()));
        const ZXing::Results achados = ZXing::ReadBarcodes(vista, dicas);
        if (achados.empty() || !achados.front().isValid()) return;
        const ZXing::Result& r = achados.front();
        CodigoLido lido;
        lido.formato = QString::fromStdString(ZXing::ToString(r.format()));
        lido.gs1 = r.contentType() == ZXing::ContentType::GS1;
        lido.texto = QString::fromStdString(r.text());
        lido.bytes = QByteArray(reinterpret_cast<const char*>(r.bytes().data()),
                                qsizetype(r.bytes().size()));
        // GS1: the element strings without the separators that end variable-length fields.
        if (lido.gs1) lido.texto.remove(QChar(0x1D));
        // Overlapping squares show the same symbol repeatedly. Two separate symbols with equal
        // format and text also count as one.
        const bool visto = std::any_of(lidos.begin(), lidos.end(), [&](const CodigoLido& l) {
            return l.formato == lido.formato && l.texto == lido.texto;
        });
        if (!visto) lidos.append(lido);

        QPolygon canto;
        for (int i = 0; i < 4; ++i)
            canto << QPoint(r.position()[i].x, r.position()[i].y);
        const QRect achado = tintaEmVolta(cinza, canto.boundingRect().adjusted(-1, -1, 1, 1));
        // With nothing to paint out, the next read would find the same symbol again.
        if (achado.isEmpty()) return;
        // The temporary painter ends with this statement, before the image is read again.
        QPainter(&cinza).fillRect(achado, Qt::white);
    }
}
}  // namespace

QList<CodigoLido> LerCodigos(const QImage& imagem, int janela) {
    const QImage cinza = imagem.convertToFormat(QImage::Format_Grayscale8);
    QList<CodigoLido> lidos;
    lerTrecho(cinza, lidos);
    if (janela <= 0) return lidos;
    // A janela below 4 would give a step of 0 and loops that never advance. With 200 the step is
    // 50, so neighbouring squares share 150 pixels.
    const int passo = std::max(1, janela / 4);
    for (int y = 0; y < cinza.height(); y += passo)
        for (int x = 0; x < cinza.width(); x += passo)
            lerTrecho(cinza.copy(x, y, janela, janela), lidos);
    return lidos;
}

QRect CaixaTinta(const QImage& imagem, QRect area) {
    const QImage cinza = imagem.convertToFormat(QImage::Format_Grayscale8);
    // Tested before clipping, so an area wholly outside the picture gives an empty result instead
    // of the whole picture.
    if (area.isEmpty()) area = cinza.rect();
    area = area.intersected(cinza.rect());
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* linha = cinza.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (linha[x] >= 128) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    // x1 stays -1 when no dark pixel was met. Both corners are inclusive: ink in columns 3 to 7
    // gives a width of 5.
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

qsizetype PixelsEscuros(const QImage& imagem) {
    const QImage cinza = imagem.convertToFormat(QImage::Format_Grayscale8);
    qsizetype n = 0;
    for (int y = 0; y < cinza.height(); ++y) {
        // Going row by row up to width() keeps the padding bytes out of the count.
        const uchar* linha = cinza.constScanLine(y);
        for (int x = 0; x < cinza.width(); ++x)
            n += linha[x] < 128;
    }
    return n;
}

}  // namespace esteira::test
