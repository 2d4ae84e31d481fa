/*
 * Turns barcode data into a grid of dark and light modules with the Zint library and paints that
 * grid with Qt. CodificarSimbolo sets up a Zint symbol, encodes and rasterises it, then copies the
 * bitmap into a SimboloCodigo, which outlives the symbol; PintarModulos needs only that result.
 * GS1-128 data that fails its check is encoded a second time without it.
 */
#include "labels/simbolo_codigo.h"

#include <zint.h>
#include <QPainter>

#include <algorithm>
#include <memory>

namespace esteira::labels {

namespace {

// Zint allocates memory inside the symbol, such as the bitmap, so it has to be released by
// ZBarcode_Delete and not by delete.
struct LiberaSimbolo {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Simbolo = std::unique_ptr<zint_symbol, LiberaSimbolo>;

int simbologia(TipoSimbolo tipo) {
    switch (tipo) {
        case TipoSimbolo::Code128:
            return BARCODE_CODE128;
        case TipoSimbolo::Gs1_128:
            return BARCODE_GS1_128;
        case TipoSimbolo::Ean13:
            return BARCODE_EANX;
        case TipoSimbolo::Interleaved2de5:
            return BARCODE_C25INTER;
        case TipoSimbolo::DataMatrix:
            return BARCODE_DATAMATRIX;
        case TipoSimbolo::QrCode:
            return BARCODE_QRCODE;
    }
    return BARCODE_CODE128;
}

Simbolo novoSimbolo(const PedidoSimbolo& pedido, int modoEntrada) {
    Simbolo s(ZBarcode_Create());
    s->symbology = simbologia(pedido.tipo);
    s->input_mode = modoEntrada;
    s->show_hrt = 0;
    // CodificarSimbolo takes each bitmap pixel for one module, so another scale would give the
    // wrong number of columns.
    s->scale = 0.5f;  // one pixel per module
    // Makes the bitmap one character per pixel, '1' for dark, which the loops in CodificarSimbolo
    // compare against.
    s->output_options = OUT_BUFFER_INTERMEDIATE;
    if (pedido.tipo == TipoSimbolo::Interleaved2de5 && pedido.digitoVerificador) s->option_2 = 1;
    if (pedido.tipo == TipoSimbolo::QrCode) {
        const QByteArray niveis = "LMQH";
        // The position in "LMQH" plus one is Zint's level: L is 1, H is 4. An unknown letter gives
        // -1 + 1 = 0 and falls back to 2, level M.
        s->option_1 = int(niveis.indexOf(pedido.correcaoQr)) + 1;
        if (s->option_1 <= 0) s->option_1 = 2;
    }
    return s;
}

// Encodes and rasterises; the encoder's message in `mensagem`, nonzero code on failure.
int codificar(zint_symbol* s, const QByteArray& dados, QString& mensagem) {
    int codigo = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(dados.constData()),
                                 int(dados.size()));
    // Codes below ZINT_ERROR are warnings: the symbol is still drawn and 0 returned, with the
    // warning left in mensagem. A failed raster replaces that text with its own.
    if (codigo < ZINT_ERROR) {
        if (codigo != 0) mensagem = QString::fromUtf8(s->errtxt);
        const int raster = ZBarcode_Buffer(s, 0);
        if (raster >= ZINT_ERROR) codigo = raster;
    }
    if (codigo >= ZINT_ERROR) mensagem = QString::fromUtf8(s->errtxt);
    return codigo >= ZINT_ERROR ? codigo : 0;
}

}  // namespace

std::optional<SimboloCodigo> CodificarSimbolo(const PedidoSimbolo& pedido, QString* erro) {
    const bool gs1 = pedido.tipo == TipoSimbolo::Gs1_128;
    const int modo = gs1 ? GS1_MODE | GS1PARENS_MODE : DATA_MODE;
    QString mensagem;
    Simbolo s = novoSimbolo(pedido, modo);
    QString aviso;
    if (codificar(s.get(), pedido.dados, mensagem) != 0) {
        if (!gs1) {
            if (erro) *erro = mensagem;
            return std::nullopt;
        }
        // A printer prints GS1 data it cannot check; the picture does too, and says why.
        aviso = mensagem;
        // Starts from a fresh symbol, and the assignment frees the failed one. The first message
        // stays in aviso, while erro gets the second one if this attempt fails too.
        s = novoSimbolo(pedido, modo | GS1NOCHECK_MODE);
        if (codificar(s.get(), pedido.dados, mensagem) != 0) {
            if (erro) *erro = mensagem;
            return std::nullopt;
        }
    } else {
        aviso = mensagem;
    }

    SimboloCodigo simbolo;
    const bool linear = s->symbology != BARCODE_DATAMATRIX && s->symbology != BARCODE_QRCODE;
    if (linear) {
        // The raster repeats one row down the bar height, with room for the encoder's own
        // text at the sides (EAN): the bars from the first to the last are the symbol.
        int primeira = s->bitmap_width, ultima = -1;
        // Scans the top row only: 0010110 gives primeira 2 and ultima 5, so the modules are 1011.
        // Without a dark pixel ultima stays -1, nothing is copied and colunas becomes 0.
        for (int c = 0; c < s->bitmap_width; ++c) {
            if (s->bitmap[c] != '1') continue;
            primeira = std::min(primeira, c);
            ultima = c;
        }
        simbolo.linhas = 1;
        for (int c = primeira; c <= ultima; ++c)
            simbolo.modulos.append(s->bitmap[c] == '1');
    } else {
        simbolo.linhas = s->bitmap_height;
        for (int i = 0; i < s->bitmap_width * s->bitmap_height; ++i)
            simbolo.modulos.append(s->bitmap[i] == '1');
    }
    simbolo.colunas = simbolo.linhas > 0 ? int(simbolo.modulos.size()) / simbolo.linhas : 0;
    simbolo.textoLegivel = QString::fromUtf8(reinterpret_cast<const char*>(s->text));
    simbolo.aviso = aviso;
    return simbolo;
}

// canto is the top left corner and modulo the side of a module: with canto (10, 5) and modulo 3,
// row 2, column 4 lands at (22, 11). Light modules are left unpainted, so the background shows
// through. A linear symbol has one row and comes out one modulo high unless the painter is scaled.
void PintarModulos(QPainter& pintor, const SimboloCodigo& simbolo, QPointF canto, double modulo) {
    for (int l = 0; l < simbolo.linhas; ++l)
        for (int c = 0; c < simbolo.colunas; ++c)
            if (simbolo.escuro(l, c))
                pintor.fillRect(
                    QRectF(canto.x() + c * modulo, canto.y() + l * modulo, modulo, modulo),
                    Qt::black);
}

}  // namespace esteira::labels
