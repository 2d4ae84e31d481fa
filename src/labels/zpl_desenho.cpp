/*
 * Turns the first label of a ZPL text into a picture, one pixel per printer dot. desenhar cuts the
 * text into commands, scans them once for the label size, then hands those between ^XA and ^XZ to
 * comando one by one. Commands either change format state that lasts to the end of the label or
 * fill the pending field, campo_. At ^FS, fimCampo turns that field into a Desenho, an upright
 * drawing with its size and baseline, and pintarCampo places, rotates and paints it. What cannot
 * be drawn becomes a warning text and the drawing goes on.
 */
#include "labels/zpl_desenho.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "labels/simbolo_codigo.h"
#include "labels/zpl_codigo128.h"
#include "labels/zpl_comandos.h"

namespace esteira::labels {

namespace {

const QColor kTinta = Qt::black;
// With kMaiorComprimento this bounds the image: 4000 x 8000 pixels of 4 bytes are 128 MB.
constexpr int kMaiorLargura = 4000;
constexpr int kMaiorComprimento = 8000;
// Upper bound for a cell's height and width in fonteQt, since inteiro lets values up to 32000
// through.
constexpr double kMaiorFonte = 4000;  // dots

// A font choice: ^A, ^CF. Sizes in dots; 0 = not given.
struct Fonte {
    char nome = 'A';
    char orientacao = 0;  // 0: the field orientation of ^FW
    int altura = 0;
    int largura = 0;
};

struct Bloco {  // ^FB
    // With 0 a line never takes a second word, so words end up one per line.
    int largura = 0;
    // At least 1: desenhoTexto counts steps between lines as linhas - 1.
    int linhas = 1;
    // Added to the cell height to get the line step; a negative value brings the lines closer.
    int espaco = 0;
    char justificacao = 'L';
};

enum class TipoCodigo { Nenhum, Code128, Ean13, I2de5, DataMatrix, QrCode };

struct Codigo {  // ^BC, ^BE, ^B2, ^BX, ^BQ
    TipoCodigo tipo = TipoCodigo::Nenhum;
    char orientacao = 0;
    int altura = 0;       // bar height; 2D: module size
    bool legivel = true;  // human-readable line
    bool acima = false;   // ... above the bars
    // Taken from the command for ^B2 and left false for the other codes.
    bool verificador = false;
    char modo = 'N';  // ^BC mode
};

enum class TipoGrafico { Nenhum, Caixa, Circulo, Diagonal };

struct Grafico {  // ^GB, ^GC, ^GD
    TipoGrafico tipo = TipoGrafico::Nenhum;
    int largura = 0, altura = 0, espessura = 1, arredondamento = 0;
    bool branco = false;
    bool paraDireita = true;  // ^GD: "/" when true, "\" otherwise
};

// The field being collected. Its commands may come in varied order because nothing is drawn until
// fimCampo, which then puts a fresh Campo in place.
struct Campo {
    QPoint origem;
    bool porBase = false;  // ^FT: origin at the baseline (bottom of a code or graphic)
    // Empty means the ^CF font in force when the field ends, not when it began.
    std::optional<Fonte> fonte;
    QByteArray dados;
    // Tells a field without ^FD from one whose data is empty.
    bool temDados = false;
    // The ^FH escape character; empty means the data is taken literally.
    std::optional<char> hex;
    bool reverso = false;
    std::optional<Bloco> bloco;
    Codigo codigo;
    Grafico grafico;
};

// Printer fonts with their cell in dots (height, width) at 203 dpi; others draw as font 0.
struct FonteImpressora {
    char nome;
    int altura, largura;
};
constexpr FonteImpressora kFontesBitmap[] = {
    {'A', 9, 5},   {'B', 11, 7},  {'C', 18, 10}, {'D', 18, 10}, {'E', 28, 15},
    {'F', 26, 13}, {'G', 60, 40}, {'H', 21, 13}, {'P', 20, 18}, {'Q', 28, 24},
    {'R', 35, 31}, {'S', 40, 35}, {'T', 48, 42}, {'U', 59, 53}, {'V', 80, 71},
};

// Null means the name is not in the table and the caller should use the scalable font.
const FonteImpressora* fonteBitmap(char nome) {
    for (const FonteImpressora& f : kFontesBitmap)
        if (f.nome == nome) return &f;
    return nullptr;
}

// A missing, empty or non-numeric parameter gives `padrao`. Fractions are rounded, and the clamp
// comes before the conversion so that 1e9 ends at 32000 instead of overflowing int.
int inteiro(const QList<QByteArray>& p, qsizetype i, int padrao) {
    if (i >= p.size() || p[i].isEmpty()) return padrao;
    bool ok = false;
    const double v = p[i].toDouble(&ok);
    return ok ? int(std::lround(std::clamp(v, -32000.0, 32000.0))) : padrao;
}

char letra(const QList<QByteArray>& p, qsizetype i, char padrao) {
    if (i >= p.size() || p[i].isEmpty()) return padrao;
    // The cast through uchar keeps bytes above 127 from being sign-extended into unrelated
    // characters.
    return char(QChar::toUpper(char16_t(uchar(p[i][0]))));
}

// 0 stands for "not given" and lets the caller fall back on ^FW; an explicit 'N' is kept, so it
// overrides ^FW.
char orientacaoValida(char o) {
    return QByteArray("NRIB").contains(o) ? o : 0;
}

// Angles are clockwise on the picture, because y grows downwards.
double graus(char orientacao) {
    switch (orientacao) {
        case 'R':
            return 90;
        case 'I':
            return 180;
        case 'B':
            return 270;
        default:
            return 0;
    }
}

// A printer font as drawn: the Qt font at the cell height, and the horizontal scale that gives
// the cell width.
struct FonteDesenho {
    QFont fonte;
    double altura = 0;
    double escala = 1;

    // Measures with the unscaled font and then applies the scale, to agree with what escrever
    // draws.
    double largura(const QString& texto) const {
        return QFontMetricsF(fonte).horizontalAdvance(texto) * escala;
    }
    void escrever(QPainter& p, QPointF base, const QString& texto) const {
        p.save();
        p.setFont(fonte);
        // Moving before scaling keeps the position in dots; in the other order `base` would be
        // stretched too. save and restore keep the scale from reaching the next line of a block.
        p.translate(base);
        p.scale(escala, 1);
        p.drawText(QPointF(0, 0), texto);
        p.restore();
    }
};

// What a field draws, in its own upright frame: from (0,0) to `tamanho`, `base` the y of its
// baseline (text) or bottom (codes, graphics) for ^FT.
struct Desenho {
    // Also decides where a rotated ^FO field lands and how much of a ^FR field is drawn, so ink
    // outside it is cut in a reversed field.
    QSizeF tamanho;
    double base = 0;
    // Runs after the method that built it has returned, and on either the label or a separate
    // layer, so it holds copies of its data and uses just the painter it is given.
    std::function<void(QPainter&)> pintar;
};

// Serves one label: desenhar does not reset the format state on entry, so a second call would
// inherit the first one's fonts, offsets and sizes.
class Renderizador {
public:
    Renderizador(int dpi, QStringList* avisos) : dpi_(dpi), avisos_(avisos) {}

    QImage desenhar(const QByteArray& zpl);

private:
    void comando(const ComandoZpl& c);
    void fimCampo();
    void avisar(const QString& texto) {
        // A null list drops the warning, and a text already in the list is not added again, so a
        // command repeated fifty times is reported once.
        if (avisos_ && !avisos_->contains(texto)) avisos_->append(texto);
    }

    QByteArray bytesCampo() const;
    QString textoCampo() const {
        // Uses the ^CI in force when the field ends.
        return utf8_ ? QString::fromUtf8(bytesCampo()) : QString::fromLatin1(bytesCampo());
    }
    FonteDesenho fonteQt(const Fonte& f) const;
    std::optional<Desenho> desenhoTexto(const QString& texto, const Fonte& f) const;
    std::optional<Desenho> desenhoCodigo();
    std::optional<Desenho> desenhoGrafico() const;
    void pintarCampo(const Desenho& d, char orientacao);

    int dpi_;
    // Belongs to the caller; may be null.
    QStringList* avisos_;
    QImage etiqueta_;
    // Paints on etiqueta_ and is declared after it, so it is destroyed first and does not outlive
    // its device.
    std::optional<QPainter> pintor_;

    // Format state.
    int largura_ = 0, comprimento_ = 0;
    bool temLargura_ = false, temComprimento_ = false;
    QPoint home_;
    // Kept apart from campo_.origem and added in pintarCampo, as home_ is, so the values that
    // count are those at the field's end.
    QPoint deslocamento_;  // ^LS, ^LT
    bool invertida_ = false;
    char orientacaoPadrao_ = 'N';
    Fonte fontePadrao_;
    // Read for bars when the field ends, whereas alturaCodigo_ is copied when the barcode command
    // is read: a ^BY between ^BC and ^FS changes the bar width but not the height.
    int modulo_ = 2;
    int alturaCodigo_ = 10;
    bool utf8_ = false;
    Campo campo_;
};

QImage Renderizador::desenhar(const QByteArray& zpl) {
    const QList<ComandoZpl> comandos = LerComandosZpl(zpl);
    // Size first: ^PW and ^LL may stand anywhere in the format.
    bool dentro = false;
    // Without ^XZ the label runs to the last command.
    qsizetype inicio = -1, fim = comandos.size();
    for (qsizetype i = 0; i < comandos.size(); ++i) {
        const ComandoZpl& c = comandos[i];
        if (c.prefixo != '^') continue;
        // A second ^XA inside the label does not restart it; comando later reports it as not
        // drawn.
        if (c.nome == "XA" && !dentro) {
            dentro = true;
            if (inicio < 0) inicio = i + 1;
        } else if (c.nome == "XZ" && dentro) {
            fim = i;
            break;
        } else if (dentro && c.nome == "PW") {
            // The last ^PW wins, and one that is zero or negative counts as not given.
            largura_ = inteiro(ParametrosZpl(c.parametros), 0, 0);
            temLargura_ = largura_ > 0;
        } else if (dentro && c.nome == "LL") {
            comprimento_ = inteiro(ParametrosZpl(c.parametros), 0, 0);
            temComprimento_ = comprimento_ > 0;
        }
    }
    // At 203 dpi the default is 812 x 1218 dots.
    if (!temLargura_) largura_ = 4 * dpi_;
    if (!temComprimento_) comprimento_ = 6 * dpi_;
    // Wider than the widest printer head or longer than a third of a meter at 600 dpi is not a
    // label: the picture stays within a bounded size.
    if (largura_ > kMaiorLargura || comprimento_ > kMaiorComprimento)
        avisar(QStringLiteral("Etiqueta maior que %1 x %2 pontos: desenhada só até aí")
                   .arg(kMaiorLargura)
                   .arg(kMaiorComprimento));
    // The lower bound matters as much as the upper: an image with a zero side would be null. The
    // clamp also covers the default size, which grows with dpi.
    largura_ = std::clamp(largura_, 1, kMaiorLargura);
    comprimento_ = std::clamp(comprimento_, 1, kMaiorComprimento);
    etiqueta_ = QImage(largura_, comprimento_, QImage::Format_RGB32);
    etiqueta_.fill(Qt::white);
    // Gives the picture its physical size: 203 dpi is 203 / 0.0254, rounded to 7992 dots per
    // meter.
    etiqueta_.setDotsPerMeterX(int(std::lround(dpi_ / 0.0254)));
    etiqueta_.setDotsPerMeterY(etiqueta_.dotsPerMeterX());
    // The size commands count only after ^XA, so this blank picture has the default size.
    if (inicio < 0) {
        avisar(QStringLiteral("Etiqueta sem ^XA"));
        return etiqueta_;
    }
    for (qsizetype i = fim + 1; i < comandos.size(); ++i) {
        if (comandos[i].nome == "XA") {
            avisar(QStringLiteral("Só a primeira etiqueta (^XA ... ^XZ) é desenhada"));
            break;
        }
    }
    // Starts once the image has its final size and is filled; comando needs it open, since ^FS
    // paints at once.
    pintor_.emplace(&etiqueta_);
    for (qsizetype i = inicio; i < fim; ++i)
        comando(comandos[i]);
    // A last field left without ^FS is still drawn.
    if (campo_.temDados || campo_.grafico.tipo != TipoGrafico::Nenhum) fimCampo();
    // The painter has to end before etiqueta_ is replaced or handed out.
    pintor_.reset();
    // ^PO turns the finished picture, so it works wherever it stands in the label.
    if (invertida_) etiqueta_ = etiqueta_.transformed(QTransform().rotate(180));
    return etiqueta_;
}

// Applies one command to the format state or to campo_. ^FS is the one that leads to painting; a ^
// command no branch knows ends in a warning.
void Renderizador::comando(const ComandoZpl& c) {
    const QByteArray& n = c.nome;
    const QList<QByteArray> p = ParametrosZpl(c.parametros);
    if (c.prefixo == '~') {
        avisar(QStringLiteral("Comando ZPL não desenhado: ~%1").arg(QString::fromLatin1(n)));
        return;
    }
    if (n == "FO" || n == "FT") {
        campo_.origem = QPoint(inteiro(p, 0, 0), inteiro(p, 1, 0));
        campo_.porBase = n == "FT";
    } else if (n == "FD" || n == "FV") {
        // Takes the raw parameters, not the split list, because commas and blanks belong to the
        // data. A second ^FD in the field replaces the first.
        campo_.dados = c.parametros;
        campo_.temDados = true;
    } else if (n == "FS") {
        fimCampo();
    } else if (n == "FH") {
        campo_.hex = c.parametros.isEmpty() ? '_' : c.parametros[0];
    } else if (n == "FR") {
        campo_.reverso = true;
    } else if (n == "FB") {
        Bloco b;
        b.largura = std::max(0, inteiro(p, 0, 0));
        // Keeps the count at 1 or more, which the line arithmetic in desenhoTexto relies on.
        b.linhas = std::clamp(inteiro(p, 1, 1), 1, 9999);
        b.espaco = inteiro(p, 2, 0);
        // Letters other than 'C' and 'R' are drawn left-aligned.
        b.justificacao = letra(p, 3, 'L');
        campo_.bloco = b;
    } else if (n == "A") {
        Fonte f = fontePadrao_;
        const QByteArray& t = c.parametros;
        f.nome = t.isEmpty() ? '0' : char(QChar::toUpper(char16_t(uchar(t[0]))));
        // The first byte is the font name, so "0N,34,34" leaves "N,34,34": orientation N, height
        // 34, width 34. Sizes left out stay 0 for fonteQt to work out.
        const QList<QByteArray> resto = ParametrosZpl(t.mid(1));
        f.orientacao = orientacaoValida(letra(resto, 0, 0));
        f.altura = inteiro(resto, 1, 0);
        f.largura = inteiro(resto, 2, 0);
        if (f.nome == '@') {
            avisar(QStringLiteral("Fonte carregada (^A@) desenhada com a fonte 0"));
            f.nome = '0';
        }
        campo_.fonte = f;
    } else if (n == "CF") {
        fontePadrao_.nome = letra(p, 0, fontePadrao_.nome);
        fontePadrao_.altura = inteiro(p, 1, fontePadrao_.altura);
        // Unlike name and height, a missing width does not keep its earlier value: "^CF0,30" sets
        // it to 0, which makes it follow the height.
        fontePadrao_.largura = inteiro(p, 2, 0);
    } else if (n == "FW") {
        orientacaoPadrao_ = orientacaoValida(letra(p, 0, 'N')) ? letra(p, 0, 'N') : 'N';
    } else if (n == "BY") {
        // A missing parameter keeps the earlier value, so "^BY3" changes the module and leaves the
        // bar height alone.
        modulo_ = std::clamp(inteiro(p, 0, modulo_), 1, 10);
        // Two-width codes (Interleaved 2 of 5) come from the encoder with wide bars three
        // times the narrow ones.
        if (p.size() > 1 && !p[1].isEmpty() && p[1].toDouble() != 3.0)
            avisar(QStringLiteral("^BY: razão %1 desenhada como 3").arg(QString::fromLatin1(p[1])));
        alturaCodigo_ = std::clamp(inteiro(p, 2, alturaCodigo_), 1, 32000);
    } else if (n == "BC" || n == "BE" || n == "B2" || n == "BX" || n == "BQ") {
        Codigo& k = campo_.codigo;
        // Starts from defaults so that a second barcode command in the same field inherits nothing
        // from the first.
        k = Codigo();
        k.orientacao = orientacaoValida(letra(p, 0, 0));
        if (n == "BX") {
            k.tipo = TipoCodigo::DataMatrix;
            // Without its own size, a Data Matrix module takes the ^BY width in force at this
            // command.
            k.altura = std::clamp(inteiro(p, 1, modulo_), 1, 100);
            if (inteiro(p, 2, 200) != 200)
                avisar(QStringLiteral("^BX: só a qualidade 200 (ECC 200) é desenhada"));
        } else if (n == "BQ") {
            k.tipo = TipoCodigo::QrCode;
            // The default magnification follows the resolution: 2 at 203 dpi, 3 at 300 and 6 at
            // 600. The parameter before it is not read.
            k.altura = std::clamp(inteiro(p, 2, dpi_ >= 600 ? 6 : dpi_ >= 300 ? 3 : 2), 1, 100);
        } else {
            k.tipo = n == "BC"   ? TipoCodigo::Code128
                     : n == "BE" ? TipoCodigo::Ean13
                                 : TipoCodigo::I2de5;
            k.altura = std::clamp(inteiro(p, 1, alturaCodigo_), 1, 32000);
            // A value other than 'Y' hides the line; a missing one shows it.
            k.legivel = letra(p, 2, 'Y') == 'Y';
            k.acima = letra(p, 3, 'N') == 'Y';
            k.verificador = n == "B2" && letra(p, 4, 'N') == 'Y';
            if (n == "BC") k.modo = letra(p, 5, 'N');
        }
    } else if (n == "GB" || n == "GC" || n == "GD") {
        Grafico& g = campo_.grafico;
        g = Grafico();
        if (n == "GB") {
            g.tipo = TipoGrafico::Caixa;
            // The thickness is read first because it is the least width and height: "^GB200,0,4"
            // gives a height of 4, a solid line of 200 x 4 dots. Its own limit of 32000 keeps the
            // bounds of the next two clamps in order.
            g.espessura = std::clamp(inteiro(p, 2, 1), 1, 32000);
            g.largura = std::clamp(inteiro(p, 0, g.espessura), g.espessura, 32000);
            g.altura = std::clamp(inteiro(p, 1, g.espessura), g.espessura, 32000);
            g.branco = letra(p, 3, 'B') == 'W';
            g.arredondamento = std::clamp(inteiro(p, 4, 0), 0, 8);
        } else if (n == "GC") {
            g.tipo = TipoGrafico::Circulo;
            // One diameter serves as both sides of the ellipse's box.
            g.largura = g.altura = std::clamp(inteiro(p, 0, 3), 3, 4095);
            g.espessura = std::clamp(inteiro(p, 1, 1), 1, 4095);
            g.branco = letra(p, 2, 'B') == 'W';
        } else {
            g.tipo = TipoGrafico::Diagonal;
            g.espessura = std::clamp(inteiro(p, 2, 1), 1, 32000);
            g.largura = std::clamp(inteiro(p, 0, g.espessura), g.espessura, 32000);
            g.altura = std::clamp(inteiro(p, 1, g.espessura), g.espessura, 32000);
            g.branco = letra(p, 3, 'B') == 'W';
            g.paraDireita = letra(p, 4, 'R') != 'L';
        }
    } else if (n == "LH") {
        home_ = QPoint(inteiro(p, 0, 0), inteiro(p, 1, 0));
    } else if (n == "LS") {
        // The sign is turned here: a positive ^LS moves the fields left, while a positive ^LT
        // moves them down.
        deslocamento_.setX(-inteiro(p, 0, 0));
    } else if (n == "LT") {
        deslocamento_.setY(inteiro(p, 0, 0));
    } else if (n == "PO") {
        invertida_ = letra(p, 0, 'N') == 'I';
    } else if (n == "CI") {
        const int tabela = inteiro(p, 0, 0);
        // Only table 28 is read as UTF-8. Tables up to 13 and 27 fall back to Latin-1 without a
        // warning.
        utf8_ = tabela == 28;
        if (tabela > 13 && tabela != 27 && tabela != 28)
            avisar(QStringLiteral("^CI%1 desenhado como Latin-1").arg(tabela));
    } else if (n == "PW" || n == "LL" || n == "FX" || n == "PQ" || n == "PR" || n == "MD" ||
               n == "MM" || n == "MN" || n == "MT" || n == "JU" || n == "PM" || n == "LR") {
        // Size (read before), comments, and what moves the media rather than the picture.
        if (n == "LR" && letra(p, 0, 'N') == 'Y')
            avisar(QStringLiteral("^LRY (etiqueta invertida) não é desenhado"));
    } else {
        avisar(QStringLiteral("Comando ZPL não desenhado: ^%1").arg(QString::fromLatin1(n)));
    }
}

// The field data with the ^FH escapes turned into their bytes.
QByteArray Renderizador::bytesCampo() const {
    QByteArray bytes;
    const QByteArray& d = campo_.dados;
    for (qsizetype i = 0; i < d.size(); ++i) {
        // An escape needs two characters after it. With '_' as the escape, "_C3_A9" gives the
        // bytes C3 A9, which is "é" under ^CI28; a tail such as "_C", or digits that are not
        // hexadecimal, stays as written.
        if (campo_.hex && d[i] == *campo_.hex && i + 2 < d.size()) {
            bool ok = false;
            const int valor = d.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(char(valor));
                // Skips the two digits, so a decoded byte equal to the escape character is not
                // taken for a new escape.
                i += 2;
                continue;
            }
        }
        bytes.append(d[i]);
    }
    return bytes;
}

// Settles the sizes left at 0 and picks the substitute font. A printer font snaps to multiples of
// its cell; another name takes its missing size from the other one, or from ^CF when both are
// missing.
FonteDesenho Renderizador::fonteQt(const Fonte& f) const {
    const FonteImpressora* bitmap = fonteBitmap(f.nome);
    double h = f.altura, w = f.largura;
    if (bitmap) {
        // Printer fonts grow by whole multiples of their cell.
        const int vezesH = std::max(1, int(std::lround(h > 0 ? h / bitmap->altura : 1)));
        // A missing width grows with the height. Font D (18 x 10) asked for at height 40 has 40 /
        // 18 = 2.2, so 2 times: a cell of 36 x 20.
        const int vezesW = std::max(1, int(std::lround(w > 0 ? w / bitmap->largura : vezesH)));
        h = bitmap->altura * vezesH;
        w = bitmap->largura * vezesW;
    } else {
        // 9 dots is the least height when neither the field nor ^CF gives more.
        if (h <= 0) h = w > 0 ? w : std::max(fontePadrao_.altura, 9);
        if (w <= 0) w = h;
    }
    h = std::clamp(h, 1.0, kMaiorFonte);
    w = std::clamp(w, 1.0, kMaiorFonte);
    FonteDesenho d;
    d.fonte = QFont(bitmap ? QStringLiteral("Liberation Mono")
                           : QStringLiteral("Liberation Sans Narrow"));
    d.fonte.setPixelSize(std::max(1, int(std::lround(h))));
    d.fonte.setBold(!bitmap);
    // Without antialiasing a pixel is either ink or paper, like a printer dot.
    d.fonte.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferOutline));
    d.altura = h;
    // Font 0 is condensed at width = height; a printer font's width is its cell width (the
    // monospaced font advances 0.6 of its size).
    d.escala = bitmap ? w / (0.6 * h) : w / h;
    return d;
}

// Lays out the text in an upright frame without rotation or position. Without ^FB it is a single
// line as wide as its text; with ^FB it is wrapped to the block's width.
std::optional<Desenho> Renderizador::desenhoTexto(const QString& texto, const Fonte& f) const {
    const FonteDesenho fonte = fonteQt(f);
    const double h = fonte.altura;
    // At h = 34 the baseline is at 27.
    const double base = std::round(h * 0.8);  // the cell holds ascent and descent
    Desenho d;
    if (!campo_.bloco) {
        d.tamanho = QSizeF(fonte.largura(texto), h);
        d.base = base;
        d.pintar = [fonte, texto, base](QPainter& p) { fonte.escrever(p, {0, base}, texto); };
        return d;
    }
    // ^FB: words wrapped into the block; "\&" breaks a line; lines beyond the block's count
    // print over its last line, as on the printer.
    const Bloco b = *campo_.bloco;
    QStringList linhas;
    for (const QString& paragrafo : QString(texto).replace(u"\\&"_qs, u"\n"_qs).split(u'\n')) {
        QString atual;
        for (const QString& palavra : paragrafo.split(u' ', Qt::SkipEmptyParts)) {
            // Words are joined again with one blank, so runs of blanks collapse.
            const QString tentativa = atual.isEmpty() ? palavra : atual + u' ' + palavra;
            // The check for an empty line lets a word wider than the block stand whole on its own
            // line rather than leave an empty line before it.
            if (!atual.isEmpty() && fonte.largura(tentativa) > b.largura) {
                linhas.append(atual);
                atual = palavra;
            } else {
                atual = tentativa;
            }
        }
        // Runs for an empty paragraph too, so two "\&" in a row leave a blank line.
        linhas.append(atual);
    }
    const double passo = h + b.espaco;
    // The size comes from the declared line count, not the lines in use. With h = 34, 3 lines and
    // no extra space, the height is 68 + 34 = 102 and the base 68 + 27 = 95, so ^FT fixes the
    // block's last line even when the text fills just one.
    d.tamanho = QSizeF(b.largura, passo * (b.linhas - 1) + h);
    d.base = passo * (b.linhas - 1) + base;
    d.pintar = [fonte, linhas, b, passo, base](QPainter& p) {
        for (qsizetype i = 0; i < linhas.size(); ++i) {
            const double w = fonte.largura(linhas[i]);
            // A line wider than the block gets a negative x when centered or right-aligned and
            // sticks out to the left.
            double x = 0;
            if (b.justificacao == 'C') x = (b.largura - w) / 2;
            if (b.justificacao == 'R') x = b.largura - w;
            const qsizetype linha = std::min<qsizetype>(i, b.linhas - 1);
            fonte.escrever(p, {x, passo * double(linha) + base}, linhas[i]);
        }
    };
    return d;
}

// Builds the encoder's request from the field, has it encoded, then lays the symbol out as a
// matrix or as bars. Not const because it reports warnings; an empty result leaves the field
// blank.
std::optional<Desenho> Renderizador::desenhoCodigo() {
    const Codigo k = campo_.codigo;
    PedidoSimbolo pedido;
    QString aviso;
    // A symbol holds the field's bytes as sent, in whatever encoding ^CI chose.
    const QByteArray dados = bytesCampo();
    switch (k.tipo) {
        case TipoCodigo::Code128:
            pedido = PedidoCode128(dados, k.modo, &aviso);
            break;
        case TipoCodigo::Ean13:
            pedido.tipo = TipoSimbolo::Ean13;
            // A thirteenth digit in the data is dropped before encoding.
            pedido.dados = dados.left(12);
            break;
        case TipoCodigo::I2de5:
            pedido.tipo = TipoSimbolo::Interleaved2de5;
            pedido.dados = dados;
            pedido.digitoVerificador = k.verificador;
            break;
        case TipoCodigo::DataMatrix:
            pedido.tipo = TipoSimbolo::DataMatrix;
            pedido.dados = dados;
            break;
        case TipoCodigo::QrCode: {
            // "QA,data": error correction, input mode, comma; manual mode names the kind.
            pedido.tipo = TipoSimbolo::QrCode;
            QByteArray d = dados;
            const qsizetype virgula = d.indexOf(',');
            // A comma further on belongs to the data, which is then encoded whole. "QA,123" gives
            // correction 'Q' and data "123".
            if (virgula >= 0 && virgula <= 2) {
                if (virgula >= 1) pedido.correcaoQr = char(QChar::toUpper(char16_t(d[0])));
                const bool manual = virgula == 2 && (d[1] == 'M' || d[1] == 'm');
                d = d.mid(virgula + 1);
                // In manual mode the kind comes off too: "HM,N123" leaves "123", while 'B' is
                // followed by a four-digit count, so "HM,B0005hello" leaves "hello".
                if (manual && !d.isEmpty()) d = d.mid(d.startsWith('B') ? 5 : 1);
            }
            pedido.dados = d;
            break;
        }
        case TipoCodigo::Nenhum:
            return std::nullopt;
    }
    if (!aviso.isEmpty()) avisar(aviso);
    QString erro;
    const std::optional<SimboloCodigo> s = CodificarSimbolo(pedido, &erro);
    if (!s) {
        avisar(QStringLiteral("Código de barras não desenhado (%1): %2")
                   .arg(QString::fromUtf8(dados), erro));
        return std::nullopt;
    }
    if (!s->aviso.isEmpty())
        avisar(QStringLiteral("Código de barras %1: %2").arg(QString::fromUtf8(dados), s->aviso));

    Desenho d;
    // More than one row means a 2D symbol. Its module comes from k.altura, not from ^BY, and it
    // gets no readable line.
    if (s->linhas > 1) {
        const int m = k.altura;
        d.tamanho = QSizeF(s->colunas * m, s->linhas * m);
        d.base = d.tamanho.height();
        d.pintar = [s = *s, m](QPainter& p) { PintarModulos(p, s, {0, 0}, m); };
        return d;
    }
    const int m = modulo_;
    const double larguraBarras = s->colunas * m;
    // The readable line scales with the module. At module 2 it is 20 dots high with a gap of 4, so
    // bars of 100 make a drawing 124 high.
    const double alturaTexto = 9 * m + 2;
    const double folga = 2 * m;
    const bool legivel = k.legivel && !s->textoLegivel.isEmpty();
    const double topoBarras = legivel && k.acima ? alturaTexto + folga : 0;
    d.tamanho = QSizeF(larguraBarras, k.altura + (legivel ? alturaTexto + folga : 0));
    // The bottom of the bars, not of the text, so ^FT lines up the bars: 100 in that example with
    // the text below, 124 with it above.
    d.base = topoBarras + k.altura;
    // The interpretation line in a plain sans of its own size.
    FonteDesenho fonte;
    fonte.fonte = QFont(QStringLiteral("Liberation Sans"));
    fonte.fonte.setPixelSize(int(alturaTexto));
    fonte.fonte.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferOutline));
    const QString texto = s->textoLegivel;
    const double yTexto =
        k.acima ? std::round(alturaTexto * 0.8) : d.base + folga + std::round(alturaTexto * 0.8);
    d.pintar = [s = *s, m, k, topoBarras, legivel, fonte, texto, yTexto,
                larguraBarras](QPainter& p) {
        // Neighbouring dark columns fall on whole dots and touch, forming one wide bar.
        for (int c = 0; c < s.colunas; ++c)
            if (s.escuro(0, c)) p.fillRect(QRectF(c * m, topoBarras, m, k.altura), kTinta);
        if (!legivel) return;
        // Text wider than the bars overhangs them evenly on both sides.
        fonte.escrever(p, {(larguraBarras - fonte.largura(texto)) / 2, yTexto}, texto);
    };
    return d;
}

// Draws the shape with its bottom edge as the base for ^FT. Needs the thickness limits set in
// comando, which keep the width of a box or diagonal from being less than its thickness.
std::optional<Desenho> Renderizador::desenhoGrafico() const {
    const Grafico g = campo_.grafico;
    Desenho d;
    d.tamanho = QSizeF(g.largura, g.altura);
    d.base = g.altura;
    d.pintar = [g](QPainter& p) {
        const QColor cor = g.branco ? Qt::white : kTinta;
        QPainterPath caminho;
        // With this rule a second outline inside the first cuts a hole, which leaves the border.
        caminho.setFillRule(Qt::OddEvenFill);
        const QRectF fora(0, 0, g.largura, g.altura);
        const double t = g.espessura;
        if (g.tipo == TipoGrafico::Diagonal) {
            // The line is a parallelogram whose thickness is measured horizontally, so it stays
            // within the width.
            if (g.paraDireita)
                caminho.addPolygon(QPolygonF({QPointF(0, g.altura), QPointF(t, g.altura),
                                              QPointF(g.largura, 0), QPointF(g.largura - t, 0)}));
            else
                caminho.addPolygon(
                    QPolygonF({QPointF(0, 0), QPointF(t, 0), QPointF(g.largura, g.altura),
                               QPointF(g.largura - t, g.altura)}));
        } else if (g.tipo == TipoGrafico::Circulo) {
            caminho.addEllipse(fora);
            // When the border meets in the middle there is no hole and the circle is a filled
            // disc.
            if (2 * t < g.largura) caminho.addEllipse(fora.adjusted(t, t, -t, -t));
        } else {
            // The rounding is in eighths of half the shorter side: 8 on a 200 x 100 box gives a
            // radius of 50, 4 gives 25.
            const double raio = g.arredondamento / 8.0 * std::min(g.largura, g.altura) / 2;
            caminho.addRoundedRect(fora, raio, raio);
            if (2 * t < g.largura && 2 * t < g.altura) {
                // The inner radius shrinks by the thickness so the border stays even round the
                // corners; 0 gives square inner corners.
                const double r = std::max(0.0, raio - t);
                caminho.addRoundedRect(fora.adjusted(t, t, -t, -t), r, r);
            }
        }
        p.fillPath(caminho, cor);
    };
    return d;
}

// Maps the upright drawing onto the label, then paints it directly or, for ^FR, through a layer.
// Reads campo_, so it has to run before fimCampo clears it.
void Renderizador::pintarCampo(const Desenho& d, char orientacao) {
    const QPointF origem = campo_.origem + home_ + deslocamento_;
    const double w = d.tamanho.width(), h = d.tamanho.height();
    QTransform t;
    if (campo_.porBase) {
        t.translate(origem.x(), origem.y());
        t.rotate(graus(orientacao));
        // The last transform added is the first applied to the points: the baseline moves to the
        // origin, then the drawing turns about that point.
        t.translate(0, -d.base);
    } else {
        // For ^FO the origin is the top left corner of the box after turning, so the shift makes
        // up for the turn. A 100 x 30 drawing at (40,30) with 'R' is turned about (70,30) and
        // covers x 40 to 70, y 30 to 130.
        switch (orientacao) {
            case 'R':
                t.translate(origem.x() + h, origem.y());
                break;
            case 'I':
                t.translate(origem.x() + w, origem.y() + h);
                break;
            case 'B':
                t.translate(origem.x(), origem.y() + w);
                break;
            default:
                t.translate(origem.x(), origem.y());
                break;
        }
        t.rotate(graus(orientacao));
    }
    if (!campo_.reverso) {
        pintor_->setTransform(t);
        d.pintar(*pintor_);
        pintor_->resetTransform();
        return;
    }
    // ^FR: the field's ink turns what is under it over, white on black and black on white.
    const QRect area =
        t.mapRect(QRectF(QPointF(0, 0), d.tamanho)).toAlignedRect().intersected(etiqueta_.rect());
    // The area is already cut to the label, which bounds the layer and keeps the row and column
    // indexes below inside the image.
    if (area.isEmpty()) return;
    // Drawing on a layer first makes overlapping strokes of the field count once; inverting stroke
    // by stroke would turn the overlaps back.
    QImage camada(area.size(), QImage::Format_ARGB32_Premultiplied);
    camada.fill(Qt::transparent);
    {
        QPainter p(&camada);
        // Applies the field's transform first, then shifts label coordinates to the layer's
        // corner.
        p.setTransform(t * QTransform::fromTranslate(-area.x(), -area.y()));
        d.pintar(p);
    }
    // The painter is closed while the pixels are written directly and opened again afterwards. Its
    // settings return to defaults, which is fine because each drawing sets its own font and
    // colour.
    pintor_->end();
    for (int y = 0; y < area.height(); ++y) {
        const QRgb* tinta = reinterpret_cast<const QRgb*>(camada.constScanLine(y));
        QRgb* destino = reinterpret_cast<QRgb*>(etiqueta_.scanLine(area.y() + y)) + area.x();
        // Ink is a pixel at least half opaque and dark, so a white graphic under ^FR changes
        // nothing. The mask inverts the three colours and leaves the top byte alone.
        for (int x = 0; x < area.width(); ++x)
            if (qAlpha(tinta[x]) >= 128 && qGray(tinta[x]) < 128) destino[x] ^= 0x00FFFFFF;
    }
    pintor_->begin(&etiqueta_);
}

// Draws what the pending field holds: a graphic first, else a code with data, else text. A field
// with both a graphic and data shows just the graphic, and a code without data draws nothing.
void Renderizador::fimCampo() {
    Campo campo = campo_;
    const Fonte fonte = campo.fonte.value_or(fontePadrao_);
    std::optional<Desenho> d;
    char orientacao = orientacaoPadrao_;
    if (campo.grafico.tipo != TipoGrafico::Nenhum) {
        d = desenhoGrafico();
    } else if (campo.codigo.tipo != TipoCodigo::Nenhum && campo.temDados) {
        // The code's own orientation wins over ^FW; the text branch does the same with its font's.
        if (campo.codigo.orientacao) orientacao = campo.codigo.orientacao;
        d = desenhoCodigo();
    } else if (campo.temDados) {
        if (fonte.orientacao) orientacao = fonte.orientacao;
        const QString texto = textoCampo();
        if (!texto.isEmpty()) d = desenhoTexto(texto, fonte);
    }
    // Graphics are not turned by ^FW.
    if (d) pintarCampo(*d, campo.grafico.tipo != TipoGrafico::Nenhum ? 'N' : orientacao);
    // Comes last, since the drawing methods read campo_, and runs even when nothing was drawn, so
    // that ^FR, ^FB or ^FH do not carry over to the next field.
    campo_ = Campo();
}

}  // namespace

QImage renderizarZpl(const QByteArray& zpl, int dpi, QStringList* avisos) {
    // A resolution of zero or less is taken as 203 dpi; otherwise the default size would come out
    // empty.
    if (dpi <= 0) dpi = 203;
    return Renderizador(dpi, avisos).desenhar(zpl);
}

}  // namespace esteira::labels
