/*
 * Prints the error catalogue as a paged table and opens it in a preview from the station window.
 * The rows are loaded when the report object is built, the logo at the first painting, and both
 * are reused by later paintings. Desenhar works in two passes: it encodes the symbols and measures
 * every row to find where pages start, then paints page by page from those same measurements.
 * Measuring and painting must therefore keep the same fonts, widths and padding, or text would
 * leave its cell.
 */
#include "station/janela/relatorio_erros.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "dialogs/preview.h"
#include "host/rotinas_banco.h"
#include "labels/simbolo_codigo.h"
#include "regional/regional.h"

namespace esteira::station {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file. The bytes are decoded as UTF-8 when the footer is
// painted.
const char* const kRodapeTabelaErros =
    "Códigos de erro trocados entre o PLC da linha automatizada e o ERP";

namespace {

// Column shares of the page width: code, description, sample readings.
constexpr double kColunas[] = {0.22, 0.43, 0.35};

// Page geometry in device pixels, from sizes given in points.
class Medidas {
public:
    // Keeps a reference to the printer and reads its resolution once, so the object must not
    // outlive the printer, and a resolution changed later would not be noticed.
    Medidas(QPrinter& impressora) : impressora_(impressora), dpi_(impressora.resolution()) {}
    // There are 72 points to an inch: at 600 dpi, 3 points become 25 pixels.
    double pt(double pontos) const { return pontos * dpi_ / 72.0; }
    QFont fonte(double pontos, bool negrito = false) const {
        QFont f(QStringLiteral("Helvetica"));
        f.setPointSizeF(pontos);
        f.setBold(negrito);
        return f;
    }
    // Height of text wrapped into width at the given font (0 for a blank text).
    double altura(const QFont& f, double largura, const QString& texto) const {
        if (texto.isEmpty()) return 0;
        // Measured against the printer, because screen metrics would give heights for another
        // resolution. The rectangle is made extremely tall so that only the width limits the
        // wrapping.
        return QFontMetricsF(f, &impressora_)
            .boundingRect(QRectF(0, 0, largura, 1e6), Qt::TextWordWrap | Qt::AlignHCenter, texto)
            .height();
    }

private:
    QPrinter& impressora_;
    double dpi_;
};

struct Celulas {
    QRectF codigo, descricao, amostras;
};

// The code as a DataMatrix symbol (ECC 200); none when the encoder refuses the text.
std::optional<labels::SimboloCodigo> dataMatrix(const QString& codigo) {
    labels::PedidoSimbolo pedido;
    pedido.tipo = labels::TipoSimbolo::DataMatrix;
    pedido.dados = codigo.toUtf8();
    return labels::CodificarSimbolo(pedido, nullptr);
}

// The third column takes whatever width the first two leave, so the row ends at the area's right
// edge without a rounding gap. A width of 1000 gives 220, 430 and 350.
Celulas celulas(const QRectF& area, double y, double altura) {
    const double l0 = area.width() * kColunas[0];
    const double l1 = area.width() * kColunas[1];
    return {QRectF(area.left(), y, l0, altura), QRectF(area.left() + l0, y, l1, altura),
            QRectF(area.left() + l0 + l1, y, area.width() - l0 - l1, altura)};
}

}  // namespace

// The catalogue is read once here; Desenhar prints whatever Linhas holds when it is called.
RelatorioTabelaErros::RelatorioTabelaErros(QObject* parent)
    : QObject(parent), Linhas(host::LinhasTabelaErros()) {
    setObjectName(QStringLiteral("ppReportListError"));
}

// Letter is 215.9 by 279.4 mm, so these margins leave 191.9 by 255.4 mm. Desenhar does not apply
// this layout itself: it measures the page the printer is set to.
QPageLayout RelatorioTabelaErros::LayoutPagina() const {
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                       QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

// Throws when the printer cannot be opened for painting. An empty Linhas still gives one page with
// its header and footer.
void RelatorioTabelaErros::Desenhar(QPrinter& impressora) {
    if (!logotipoLido_) {
        // Set before the read, so that a failed read is not repeated at each later painting.
        logotipoLido_ = true;
        try {
            logotipo_ = host::LogotipoEmpresa();
        } catch (...) {
            logotipo_.reset();  // the header goes without the logo
        }
    }
    // Taken once, so every page of a print carries the same time.
    const QDateTime impressoEm =
        DataImpressao.isValid() ? DataImpressao : QDateTime::currentDateTime();

    QPainter pintor;
    if (!pintor.begin(&impressora))
        throw std::runtime_error("Não foi possível iniciar a impressão do relatório");
    const Medidas m(impressora);
    // The painter's origin is already the corner of the printable area, so only the size of that
    // area is used; adding its offset would apply the margins twice.
    const QRectF area(QPointF(0, 0),
                      impressora.pageLayout().paintRectPixels(impressora.resolution()).size());
    const double folga = m.pt(3);
    // The header drawn below ends at 46 + 2 + 16 + 2 = 66 points, which has to stay within these
    // 70.
    const double alturaCabecalho = m.pt(70);
    const double alturaRodape = m.pt(30);
    const QFont fCodigo = m.fonte(10), fDescricao = m.fonte(9), fLabel1 = m.fonte(7),
                fLabel2 = m.fonte(7, true);

    // Whole device pixels per module keep the symbols' edges sharp for a scanner.
    const double modulo = std::max(1.0, std::round(m.pt(1.5)));
    // Entry i belongs to row i of Linhas. A code the encoder refuses still gets an empty entry,
    // which keeps the indexes aligned.
    QList<std::optional<labels::SimboloCodigo>> simbolos;
    for (const host::LinhaTabelaErros& linha : Linhas)
        simbolos.append(dataMatrix(linha.CODIGO));
    // A scanner needs white around a symbol: two modules above and below it.
    const double margemSimbolo = 2 * modulo;
    // With modules of 13 pixels, a symbol of 14 rows takes 14 * 13 + 2 * 26 = 234 pixels. A row
    // without a symbol takes 0, and its text is then centred alone.
    auto alturaSimbolo = [&](qsizetype i) {
        return simbolos[i] ? simbolos[i]->linhas * modulo + 2 * margemSimbolo : 0.0;
    };

    // Row heights first: the footer names the page count.
    QList<double> alturas;
    for (const host::LinhaTabelaErros& linha : Linhas) {
        // Only the widths matter here, so the position and height are zero.
        const Celulas c = celulas(area, 0, 0);
        // alturas.size() is the index of the row being measured, because its height is appended
        // only at the end of the pass. The tallest cell decides, with a minimum of 12 points.
        const double h =
            std::max({alturaSimbolo(alturas.size()) +
                          m.altura(fCodigo, c.codigo.width() - 2 * folga, linha.CODIGO),
                      m.altura(fDescricao, c.descricao.width() - 2 * folga, linha.DESCRICAO),
                      m.altura(fLabel1, c.amostras.width() - 2 * folga, linha.LABEL1) +
                          m.altura(fLabel2, c.amostras.width() - 2 * folga, linha.LABEL2),
                      m.pt(12)});
        alturas.append(h + 2 * folga);
    }
    const double topoCorpo = area.top() + alturaCabecalho;
    const double fimCorpo = area.bottom() - alturaRodape;
    // Holds the index of each page's first row. The initial 0 is what gives an empty table its one
    // page.
    QList<qsizetype> inicioPagina{0};
    double y = topoCorpo;
    for (qsizetype i = 0; i < alturas.size(); ++i) {
        // A row that would pass the end of the body opens a new page, unless it is already the
        // first on its page; without that second test an oversized row would leave an empty page
        // before it. With a body of 100 and three rows of 40, the third would reach 120, so the
        // pages start at rows 0 and 2.
        if (y + alturas[i] > fimCorpo && y > topoCorpo) {
            inicioPagina.append(i);
            y = topoCorpo;
        }
        y += alturas[i];
    }
    const qsizetype paginas = inicioPagina.size();

    pintor.setPen(QPen(Qt::black, m.pt(0.5)));
    for (qsizetype p = 0; p < paginas; ++p) {
        // Beginning the painter has already opened the first page.
        if (p > 0) impressora.newPage();

        const QRectF caixaLogo(area.left(), area.top(), m.pt(120), m.pt(40));
        if (logotipo_ && !logotipo_->isNull()) {
            QSizeF tamanho = logotipo_->size();
            // Fits the image into the box without distortion: a 200 by 100 image becomes 80 by 40
            // points.
            tamanho.scale(caixaLogo.size(), Qt::KeepAspectRatio);
            pintor.drawImage(QRectF(caixaLogo.topLeft(), tamanho), *logotipo_);
        }
        pintor.setFont(m.fonte(18, true));
        pintor.drawText(QRectF(area.left(), area.top(), area.width(), m.pt(40)),
                        Qt::AlignRight | Qt::AlignVCenter,
                        QStringLiteral("Tabela de Erros do PLC / ERP"));
        double yc = area.top() + m.pt(46);
        pintor.drawLine(QPointF(area.left(), yc), QPointF(area.right(), yc));
        // The same column split as the rows, so the titles stand over their cells.
        const Celulas titulos = celulas(area, yc + m.pt(2), m.pt(16));
        pintor.setFont(m.fonte(8, true));
        pintor.drawText(titulos.codigo, Qt::AlignCenter, QStringLiteral("Código DataMatrix"));
        pintor.drawText(titulos.descricao.adjusted(folga, 0, 0, 0),
                        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Descrição do Erro"));
        yc = titulos.codigo.bottom() + m.pt(2);
        pintor.drawLine(QPointF(area.left(), yc), QPointF(area.right(), yc));

        // The last page has no following start and runs to the end of the list.
        const qsizetype fim = p + 1 < paginas ? inicioPagina[p + 1] : Linhas.size();
        double yl = topoCorpo;
        for (qsizetype i = inicioPagina[p]; i < fim; ++i) {
            const host::LinhaTabelaErros& linha = Linhas[i];
            const Celulas c = celulas(area, yl, alturas[i]);
            pintor.drawRect(c.codigo);
            pintor.drawRect(c.descricao);
            pintor.drawRect(c.amostras);
            // The symbol above its code, the pair centred in the cell.
            const QRectF codigo = c.codigo.adjusted(folga, folga, -folga, -folga);
            const double hTexto = m.altura(fCodigo, codigo.width(), linha.CODIGO);
            // For an inner height of 300, a symbol of 234 and a text of 46, the pair starts 10
            // pixels below the cell's padding.
            const double topo = codigo.top() + (codigo.height() - alturaSimbolo(i) - hTexto) / 2;
            if (simbolos[i])
                labels::PintarModulos(
                    pintor, *simbolos[i],
                    QPointF(codigo.center().x() - simbolos[i]->colunas * modulo / 2,
                            topo + margemSimbolo),
                    modulo);
            pintor.setFont(fCodigo);
            pintor.drawText(QRectF(codigo.left(), topo + alturaSimbolo(i), codigo.width(), hTexto),
                            Qt::AlignHCenter | Qt::TextWordWrap, linha.CODIGO);
            pintor.setFont(fDescricao);
            pintor.drawText(c.descricao.adjusted(folga, folga, -folga, -folga),
                            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, linha.DESCRICAO);
            const QRectF amostras = c.amostras.adjusted(folga, folga, -folga, -folga);
            const double h1 = m.altura(fLabel1, amostras.width(), linha.LABEL1);
            const double h2 = m.altura(fLabel2, amostras.width(), linha.LABEL2);
            // The two texts are stacked and centred as one block; a blank one has height 0 and
            // leaves no gap.
            const double y1 = amostras.top() + (amostras.height() - h1 - h2) / 2;
            pintor.setFont(fLabel1);
            pintor.drawText(QRectF(amostras.left(), y1, amostras.width(), h1),
                            Qt::AlignHCenter | Qt::TextWordWrap, linha.LABEL1);
            pintor.setFont(fLabel2);
            pintor.drawText(QRectF(amostras.left(), y1 + h1, amostras.width(), h2),
                            Qt::AlignHCenter | Qt::TextWordWrap, linha.LABEL2);
            yl += alturas[i];
        }

        // The footer's line lies 6 points into its 30; the two text lines take points 8 to 18 and
        // 19 to 29, so a taller font or another line needs a larger alturaRodape.
        const double yr = area.bottom() - alturaRodape + m.pt(6);
        pintor.drawLine(QPointF(area.left(), yr), QPointF(area.right(), yr));
        pintor.setFont(m.fonte(8));
        const QRectF linha1(area.left(), yr + m.pt(2), area.width(), m.pt(10));
        pintor.drawText(linha1, Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Página %1 de %2").arg(p + 1).arg(paginas));
        pintor.drawText(linha1, Qt::AlignRight | Qt::AlignVCenter,
                        regional::formatDateTime(impressoEm));
        pintor.drawText(linha1.translated(0, m.pt(11)), Qt::AlignHCenter | Qt::AlignVCenter,
                        QString::fromUtf8(kRodapeTabelaErros));
    }
}

// Looks for the report among the window's direct children by type and creates it on the first
// click. Later clicks find the same object and with it the rows and logo already read.
void btnTabelaErrosClick(QWidget* janela) {
    auto* relatorio =
        janela->findChild<RelatorioTabelaErros*>(QString(), Qt::FindDirectChildrenOnly);
    if (!relatorio) relatorio = new RelatorioTabelaErros(janela);
    // The preview also has the window as parent; deleting it here removes it from the window's
    // children, so it is not deleted twice.
    const std::unique_ptr<dialogs::TF_Preview> preview =
        std::make_unique<dialogs::TF_Preview>(janela);
    preview->Execute(*relatorio);
}

}  // namespace esteira::station
