/*
 * Shows the rows of a query in a read-only grid and prints the same rows on A4 paper. The
 * constructor sets the SQL but does not open it, so the grid stays empty until
 * Q_Inconsistencia_Reabrir runs the query and copies its rows as text into modelo_. Printing
 * bypasses that model: B_ImprimeClick passes Relatorio on, which calls back into
 * DesenharRelatorio, and this reads the result still held by Q_Inconsistencia. The paper therefore
 * shows the rows of the last reopening.
 */
#include "dialogs/inconsistencia_contabil.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "db/query.h"
#include "host/guarda_evento.h"
#include "host/rotinas_banco.h"
#include "regional/regional.h"

namespace esteira::dialogs {

namespace {

// titulo is UTF-8 with accents and is decoded with fromUtf8; campo must stay plain ASCII, since it
// is decoded with fromLatin1 for the lookup.
struct Coluna {
    const char* titulo;
    const char* campo;
};
// Grid columns; the report prints DESCRICAO_ERRO in the last one.
const Coluna kColunas[] = {
    {"Empresa", "CODIGO_EMPRESA"}, {"Data", "DATA"},           {"Chave", "CHAVE"},
    {"Espécie", "ESPECIE"},        {"Documento", "DOCUMENTO"}, {"Descrição", "DESCRICAO"}};

// Shared by grid and report, so a value reads the same in both. The null test comes first: an
// empty date or number gives blank text and never reaches the formatting calls.
QString textoCampo(const db::Field& campo) {
    if (campo.isNull()) return {};
    if (campo.kind() == db::FieldKind::DateTime) {
        return regional::formatDateTime(campo.asDateTime());
    }
    if (campo.kind() == db::FieldKind::Number) return regional::formatNumber(campo.asFloat());
    return campo.asString();
}

class RelatorioInconsistencias : public RelatorioImprimivel {
public:
    // Runs while the window's own initializer list is still in progress, so it may only store the
    // reference. The window owns this object, which keeps the reference valid for the object's
    // whole life.
    explicit RelatorioInconsistencias(const TF_ProcessarContabilizacaoInconsistencia& janela)
        : janela_(janela) {}
    QPageLayout LayoutPagina() const override {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                           QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    }
    void Desenhar(QPrinter& impressora) override {
        QPainter pintor;
        if (!pintor.begin(&impressora)) {
            throw std::runtime_error("Não foi possível iniciar a impressão do relatório");
        }
        // The painter's origin already lies at the corner of the printable area, inside the 10 mm
        // margins. Only the size of the rectangle is taken; keeping its offset would apply the
        // margins twice.
        const QRect pagina = impressora.pageLayout().paintRectPixels(impressora.resolution());
        janela_.DesenharRelatorio(pintor, QRect(QPoint(0, 0), pagina.size()),
                                  [&] { impressora.newPage(); });
    }

private:
    const TF_ProcessarContabilizacaoInconsistencia& janela_;
};

}  // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent),
      Q_Inconsistencia(std::make_unique<db::Query>()),
      Relatorio(std::make_unique<RelatorioInconsistencias>(*this)) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    resize(900, 500);

    // The grid shows the first 250 characters as DESCRICAO, while the report takes the whole
    // DESCRICAO_ERRO, which i.* also delivers, and cuts it to the column's width.
    Q_Inconsistencia->setSql(
        QStringLiteral("select i.*,\n"
                       "       substr(i.descricao_erro, 1, 250) descricao\n"
                       "  from kesto_fis.inconsistencia_contabilizacao i\n"
                       "order by i.data,\n"
                       "         i.especie"));

    B_Imprime = new QPushButton(QStringLiteral("&Imprime"), this);
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    B_Imprime->setToolTip(QStringLiteral("Imprimir o relatório"));
    B_Imprime->setAutoDefault(false);
    // Placed before the first action; with an empty toolbar value(0) is null and the button is
    // appended.
    ToolBar1->insertWidget(ToolBar1->actions().value(0), B_Imprime);

    modelo_ = new QStandardItemModel(this);
    cxGrid1 = new QTableView(this);
    cxGrid1->setModel(modelo_);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));

    auto* layout = new QVBoxLayout(this);
    montarLayout(layout);
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(lblTotal);

    connect(B_Imprime, &QPushButton::clicked, this,
            [this] { host::ExecutarProtegido([this] { B_ImprimeClick(); }); });

    // Both heading texts are set once here; reopening the query leaves them as they are.
    sEmpresaContabil = host::NomeEmpresa(host::EmpresaAtual().toDouble()).toUpper();
    const QString hoje = regional::formatDate(host::DataServidor().date());
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

// Defined here because the unique_ptr needs the complete db::Query to delete it, and the header
// only declares that class.
TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::Q_Inconsistencia_Reabrir() {
    Q_Inconsistencia->close();
    Q_Inconsistencia->open();
    // clear() drops the header labels along with the rows, so they must be set again after it.
    modelo_->clear();
    QStringList titulos;
    for (const Coluna& c : kColunas)
        titulos.append(QString::fromUtf8(c.titulo));
    modelo_->setHorizontalHeaderLabels(titulos);
    for (Q_Inconsistencia->first(); !Q_Inconsistencia->eof(); Q_Inconsistencia->next()) {
        QList<QStandardItem*> linha;
        for (const Coluna& c : kColunas) {
            linha.append(new QStandardItem(
                textoCampo(Q_Inconsistencia->field(QString::fromLatin1(c.campo)))));
        }
        // The model takes ownership of the row's items.
        modelo_->appendRow(linha);
    }
    lblTotal->setText(QStringLiteral("Total:") +
                      regional::formatNumber(quantidadeLinhas(), QStringLiteral("#,##0")));
}

int TF_ProcessarContabilizacaoInconsistencia::quantidadeLinhas() const {
    return int(Q_Inconsistencia->recordCount());
}

void TF_ProcessarContabilizacaoInconsistencia::DesenharRelatorio(
    QPainter& pintor, const QRect& pagina, const std::function<void()>& novaPagina) const {
    // The extra 4 pixels are the gap between lines; the rectangles below subtract the same 4.
    const int altura = pintor.fontMetrics().height() + 4;
    // In the order of kColunas and campos, adding up to 100. On a page 1000 pixels wide the
    // columns start at 0, 80, 200, 340, 440 and 560.
    const int larguras[] = {8, 12, 14, 10, 12, 44};  // percent of the page width
    int y = pagina.top();
    // Draws at y and moves it on, leaving it at the baseline of the first row. With altura 20 and
    // a page top of 0, y goes through 40, 60, 100 and 110 to 130.
    const auto cabecalho = [&] {
        QFont titulo = pintor.font();
        titulo.setBold(true);
        pintor.save();
        pintor.setFont(titulo);
        pintor.drawText(QRect(pagina.left(), y, pagina.width(), altura), Qt::AlignHCenter,
                        QStringLiteral("Relação Inconsistências Contabilização"));
        pintor.restore();
        y += altura * 2;
        pintor.drawText(pagina.left(), y, QStringLiteral("Empresa: ") + sEmpresaContabil);
        y += altura;
        pintor.drawText(pagina.left(), y, QStringLiteral("Período: ") + sPeriodoContabil);
        y += altura * 2;
        int x = pagina.left();
        for (int i = 0; i < 6; ++i) {
            pintor.drawText(x, y, QString::fromUtf8(kColunas[i].titulo));
            x += pagina.width() * larguras[i] / 100;
        }
        y += altura / 2;
        pintor.drawLine(pagina.left(), y, pagina.right(), y);
        y += altura;
    };
    cabecalho();
    // Walks the stored rows directly, so painting does not move the query's cursor.
    const auto& resultado = Q_Inconsistencia->result();
    for (const auto& linha : resultado.rows) {
        // Tested before drawing, so a row is not split. The new page must be started before y is
        // reset and the heading repeated, or the heading would land on the old page.
        if (y + altura > pagina.bottom()) {
            novaPagina();
            y = pagina.top();
            cabecalho();
        }
        int x = pagina.left();
        const char* campos[] = {"CODIGO_EMPRESA", "DATA",      "CHAVE",
                                "ESPECIE",        "DOCUMENTO", "DESCRICAO_ERRO"};
        for (int i = 0; i < 6; ++i) {
            // A column absent from the result has a negative index; a default Field then stands
            // in, so that columns is not read out of range.
            const int indice = resultado.columnIndex(QString::fromLatin1(campos[i]));
            const db::Field campo =
                indice < 0 ? db::Field()
                           : db::Field(linha.value(indice), resultado.columns[indice].kind);
            const int largura = pagina.width() * larguras[i] / 100;
            // y is a baseline, hence the rectangle begins almost one line above it. Text is elided
            // to 4 pixels less than the column so that neighbours do not touch.
            pintor.drawText(
                QRect(x, y - altura + 4, largura - 4, altura), Qt::AlignLeft,
                pintor.fontMetrics().elidedText(textoCampo(campo), Qt::ElideRight, largura - 4));
            x += largura;
        }
        y += altura;
    }
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
    QPrinter impressora(QPrinter::HighResolution);
    ImprimirRelatorio(*Relatorio, impressora);
}

}  // namespace esteira::dialogs
