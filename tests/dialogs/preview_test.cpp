// The report preview offscreen: rendering on show, page navigation from the page field, zoom
// entries, printing from the viewer and a report that fails to render.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <stdexcept>

#include "aplicacao_teste.h"
#include "dialogs/preview.h"
#include "dialogs/relatorio.h"
#include "texto_pdf.h"

namespace esteira::dialogs {
namespace {

// A report of a few A4 pages, each saying its number; it can be told to fail.
class RelatorioTeste : public RelatorioImprimivel {
public:
    explicit RelatorioTeste(int paginas, bool falhar = false)
        : paginas_(paginas), falhar_(falhar) {}
    QPageLayout LayoutPagina() const override {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                           QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    }
    // The count goes up before anything can throw, so a failed attempt is counted as well; the
    // test of the failing report relies on that.
    void Desenhar(QPrinter& impressora) override {
        ++vezes;
        if (falhar_) throw std::runtime_error("relatório sem dados");
        QPainter pintor;
        // begin returns false when the printer cannot start a job. Throwing here reports that
        // instead of painting on an inactive painter.
        if (!pintor.begin(&impressora)) throw std::runtime_error("impressora indisponível");
        // The painter's origin is already the corner of the printable area, so only the size of
        // this rectangle is used below, moved to (0, 0). Using its own position would apply the
        // margins twice.
        const QRect area = impressora.pageLayout().paintRectPixels(impressora.resolution());
        for (int p = 1; p <= paginas_; ++p) {
            // The first page exists as soon as painting begins; a newPage before it would put a
            // blank sheet in front and upset the page counts.
            if (p > 1) impressora.newPage();
            // One pixel less on the right and the bottom keeps those two lines of the frame inside
            // the printable area.
            pintor.drawRect(QRect(QPoint(0, 0), area.size()).adjusted(0, 0, -1, -1));
            pintor.drawText(QRect(QPoint(0, 0), area.size()), Qt::AlignCenter,
                            QStringLiteral("Página de teste %1").arg(p));
        }
    }
    int vezes = 0;

private:
    int paginas_;
    bool falhar_;
};

class PreviewTest : public ::testing::Test {
protected:
    // Widgets cannot be created without a QApplication, so this has to run before a test builds
    // its TF_Preview.
    static void SetUpTestSuite() { test::garantirAplicacao("preview_test"); }

    // Runs Execute; once the window shows the rendered report, runs passos and then presses Esc.
    void executar(TF_Preview& preview, RelatorioImprimivel& relatorio,
                  const std::function<void()>& passos) {
        // Set once the steps have started, and read again after Execute returns.
        bool feito = false;
        QTimer vigia;
        // Execute does not return until the window closes, so the steps are run from a timer that
        // keeps firing inside its event loop and checks every 10 ms whether the window is ready.
        vigia.setInterval(10);
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            // The steps need the window to be modal, rendered and active. An inactive window has
            // no focus widget, so the focus checks would fail if they ran too early.
            if (feito || QApplication::activeModalWidget() != &preview || !preview.Executed ||
                !preview.isActiveWindow())
                return;
            // Marked before the steps, since key events may let the timer fire again and start
            // them a second time.
            feito = true;
            passos();
            // Esc is what makes Execute return. A failed ASSERT inside the steps leaves only the
            // lambda, so this line still runs and the test does not hang.
            QTest::keyClick(preview.NumEdit1, Qt::Key_Escape);
        });
        vigia.start();
        preview.Execute(relatorio);
        // If the window closed before it was ready, the steps and their checks were skipped
        // without a word; this makes that a failure.
        EXPECT_TRUE(feito);
        EXPECT_FALSE(preview.isVisible());
    }
    static void tecla(TF_Preview& p, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(p.NumEdit1, k, m);
    }
    // setCurrentIndex alone does not emit activated, which Qt reserves for a choice made by the
    // user, so the signal is emitted by hand after the index is set.
    static void zoom(TF_Preview& p, const QString& entrada) {
        const int indice = p.AdrockComboBox1->findText(entrada);
        ASSERT_GE(indice, 0) << entrada.toStdString();
        p.AdrockComboBox1->setCurrentIndex(indice);
        emit p.AdrockComboBox1->activated(indice);
    }
    // m11 is the horizontal scale of the view inside the preview widget, which is what the user
    // sees, as opposed to the factor the widget reports.
    static qreal escalaVista(TF_Preview& p) {
        return p.ppViewer1->findChild<QGraphicsView*>()->transform().m11();
    }
};

TEST_F(PreviewTest, ShowsTheReportAndNavigatesFromThePageField) {
    TF_Preview preview;
    RelatorioTeste relatorio(4);
    executar(preview, relatorio, [&] {
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Visualização"));
        EXPECT_TRUE(preview.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(relatorio.vezes, 1);
        EXPECT_EQ(preview.ppViewer1->pageCount(), 4);
        EXPECT_EQ(preview.AdrockComboBox1->currentText(), QStringLiteral("Largura da Página"));
        EXPECT_EQ(preview.ppViewer1->zoomMode(), QPrintPreviewWidget::FitToWidth);
        EXPECT_EQ(preview.NumEdit1->text(), QStringLiteral("1"));
        EXPECT_EQ(preview.L_Status->text(), QStringLiteral("Página 1 de 4"));

        tecla(preview, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(preview.ppViewer1->currentPage(), 4);
        EXPECT_EQ(preview.NumEdit1->text(), QStringLiteral("4"));
        tecla(preview, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(preview.ppViewer1->currentPage(), 1);
        EXPECT_EQ(preview.NumEdit1->text(), QStringLiteral("1"));

        // A typed page takes effect on Return, not while typing.
        preview.NumEdit1->setText(QStringLiteral("3"));
        tecla(preview, Qt::Key_Return);
        EXPECT_EQ(preview.ppViewer1->currentPage(), 3);
        preview.B_Anterior->click();
        EXPECT_EQ(preview.ppViewer1->currentPage(), 2);
        // Page 9 of 4 is refused rather than brought down to 4: the viewer stays on page 2 and the
        // field goes back to it.
        preview.NumEdit1->setText(QStringLiteral("9"));
        tecla(preview, Qt::Key_Return);
        EXPECT_EQ(preview.ppViewer1->currentPage(), 2);
        EXPECT_EQ(preview.NumEdit1->text(), QStringLiteral("2"));

        // Page Down scrolls through page 2 and then goes to the top of page 3; Page Up
        // scrolls back and then goes to the bottom of page 2.
        int toques = 0;
        // The limit of 100 presses ends the loop if the page never turns. More than one press is
        // required afterwards, which proves that the key scrolled within page 2 before moving on.
        while (preview.ppViewer1->currentPage() == 2 && toques < 100) {
            tecla(preview, Qt::Key_PageDown);
            ++toques;
        }
        EXPECT_GT(toques, 1);
        EXPECT_EQ(preview.ppViewer1->currentPage(), 3);
        EXPECT_EQ(preview.NumEdit1->text(), QStringLiteral("3"));
        QScrollBar* barra = preview.ppViewer1->findChild<QGraphicsView*>()->verticalScrollBar();
        // The scroll position at the top of page 3 is the reference for the next keys: Down adds
        // one step, Home alone comes back here, and Home with Ctrl goes to page 1 instead.
        const int topo3 = barra->value();
        tecla(preview, Qt::Key_Down);
        EXPECT_EQ(barra->value(), topo3 + barra->singleStep());
        tecla(preview, Qt::Key_Home);
        EXPECT_EQ(barra->value(), topo3);
        tecla(preview, Qt::Key_PageUp);
        EXPECT_EQ(preview.ppViewer1->currentPage(), 2);
        EXPECT_EQ(preview.NumEdit1->text(), QStringLiteral("2"));
        // The pages share one scroll bar, so a smaller value means a place above the top of page
        // 3.
        EXPECT_LT(barra->value(), topo3);

        tecla(preview, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(preview.ppViewer1->currentPage(), 1);
        EXPECT_EQ(preview.NumEdit1->text(), QStringLiteral("1"));
    });
    // Still one drawing after all the navigation: moving between pages uses the pages already
    // rendered.
    EXPECT_EQ(relatorio.vezes, 1);
}

TEST_F(PreviewTest, NormalSizeIsOneHundredPercent) {
    TF_Preview preview;
    RelatorioTeste relatorio(2);
    executar(preview, relatorio, [&] {
        zoom(preview, QStringLiteral("Tamanho Normal"));
        // The factor for the normal size is measured rather than taken as 1.0, and the later
        // entries are compared with it.
        const qreal normal = preview.ppViewer1->zoomFactor();
        const qreal escalaNormal = escalaVista(preview);
        EXPECT_EQ(preview.ppViewer1->zoomMode(), QPrintPreviewWidget::CustomZoom);
        // Choosing a zoom hands the focus back to the page field, where the navigation keys are
        // typed.
        EXPECT_TRUE(preview.NumEdit1->hasFocus());

        zoom(preview, QStringLiteral("50%"));
        // Compared on the view's scale, 50% must be exactly half of the normal size, and 100% must
        // bring back both the factor and the scale.
        EXPECT_DOUBLE_EQ(escalaVista(preview), escalaNormal / 2);
        zoom(preview, QStringLiteral("100%"));
        EXPECT_DOUBLE_EQ(preview.ppViewer1->zoomFactor(), normal);
        EXPECT_DOUBLE_EQ(escalaVista(preview), escalaNormal);

        zoom(preview, QStringLiteral("Página Inteira"));
        EXPECT_EQ(preview.ppViewer1->zoomMode(), QPrintPreviewWidget::FitInView);

        // Ctrl+Z and Ctrl+G move the focus between the zoom list and the page field.
        tecla(preview, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(preview.AdrockComboBox1->hasFocus());
        QTest::keyClick(preview.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(preview.NumEdit1->hasFocus());
    });
}

TEST_F(PreviewTest, PrintsTheReportToThePrinter) {
    QTemporaryDir pasta;
    const QString pdf = pasta.filePath(QStringLiteral("relatorio.pdf"));
    TF_Preview preview;
    // The output has to be set before Execute, so that Ctrl+P writes to the file and needs no real
    // printer.
    preview.Impressora().setOutputFormat(QPrinter::PdfFormat);
    preview.Impressora().setOutputFileName(pdf);
    RelatorioTeste relatorio(3);
    executar(preview, relatorio, [&] { tecla(preview, Qt::Key_P, Qt::ControlModifier); });
    // Read only after Execute has returned, when the print job started by the steps is over.
    const QStringList paginas = test::paginasPdf(pdf);
    // An ASSERT because the loop below indexes three pages. Exactly three also rules out a blank
    // extra sheet.
    ASSERT_EQ(paginas.size(), 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(paginas[p].contains(QStringLiteral("Página de teste %1").arg(p + 1)));
}

TEST_F(PreviewTest, AReportThatFailsClosesTheWindowAndItsErrorLeavesExecute) {
    auto preview = std::make_unique<TF_Preview>();
    RelatorioTeste relatorio(1, true);
    // The report throws while the window is being shown, and the exception must come out of
    // Execute with its own type. Qt does not support exceptions passing through its event
    // handlers, so it has to be carried across the event loop.
    EXPECT_THROW(preview->Execute(relatorio), std::runtime_error);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(relatorio.vezes, 1);
    // Destroyed here, inside the test, to show that a window whose Execute ended in an exception
    // can still be deleted.
    preview.reset();
}

}  // namespace
}  // namespace esteira::dialogs
