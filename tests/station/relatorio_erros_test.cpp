// The error table report on a real database: every catalogue row in order on Letter pages with
// the logo and "Página n de m", the logo read once, and the window's button showing it in the
// preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/query.h"
#include "dialogs/preview.h"
#include "leitura_imagem.h"
#include "regional/regional.h"
#include "station/janela/relatorio_erros.h"
#include "test_database.h"
#include "texto_pdf.h"

namespace esteira::station {
namespace {

// Checks the printed error table by painting it to a PDF and reading that file back with external
// tools, so the tests judge the finished pages and not the report's internals. The fixture
// connects the shared connection to a test database, can set or clear the logo stored for company
// 1, and keeps the PDFs in a temporary folder. The printing tests share one path: build a report,
// paint it through a PDF printer, then extract text, images or rendered pages. The last test
// instead drives the window's button and closes the modal preview from a timer.
class RelatorioErros : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::garantirAplicacao("relatorio_erros_test"); }
    void SetUp() override { banco_.connect(db::Data_Base()); }
    void TearDown() override { db::Data_Base().close(); }

    void gravarLogotipo(const QByteArray& png) {
        db::Query q(QStringLiteral(
            "update kesto_fis.empresa set logotipo = :logo where codigo_empresa = 1"));
        // A null array binds a null value, which clears the stored logo; any other array is stored
        // as the image bytes.
        q.bind(QStringLiteral("logo"), png.isNull() ? QVariant() : QVariant(png));
        q.execSql();
    }
    static QByteArray png() {
        QImage imagem(60, 20, QImage::Format_RGB32);
        imagem.fill(Qt::darkRed);
        QByteArray dados;
        QBuffer buffer(&dados);
        imagem.save(&buffer, "PNG");
        return dados;
    }
    // Paints the report into a PDF file and returns the file's path.
    QString imprimir(RelatorioTabelaErros& relatorio, const QString& nome) {
        QPrinter impressora(QPrinter::HighResolution);
        impressora.setOutputFormat(QPrinter::PdfFormat);
        impressora.setOutputFileName(pasta_.filePath(nome));
        dialogs::ImprimirRelatorio(relatorio, impressora);
        return impressora.outputFileName();
    }
    // Output of a poppler tool on the file.
    static QString poppler(const QString& programa, const QStringList& argumentos) {
        QProcess processo;
        processo.start(programa, argumentos);
        // Waits without a time limit. A tool that cannot start gives empty output, so the checks
        // on its text fail.
        processo.waitForFinished(-1);
        return QString::fromUtf8(processo.readAllStandardOutput());
    }
    // Five lines of output mean 3 images. A tool that printed nothing gives -2, so a failed run
    // cannot pass for a PDF with 0 images.
    static int imagens(const QString& pdf) {
        // pdfimages -list: two header lines, then one line per image.
        return int(poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                       .split(u'\n', Qt::SkipEmptyParts)
                       .size()) -
               2;
    }

    test::TestDatabase banco_{true};
    QTemporaryDir pasta_;
};

TEST_F(RelatorioErros, PrintsEveryCatalogueRowInOrderOnLetterPages) {
    gravarLogotipo(png());
    RelatorioTabelaErros relatorio;
    // A fixed time makes the printed stamp predictable; the hour 7 must come out as 07.
    relatorio.DataImpressao = QDateTime(QDate(2026, 12, 15), QTime(7, 30, 5));
    ASSERT_EQ(relatorio.Linhas.size(), 30);
    const QString pdf = imprimir(relatorio, QStringLiteral("tabela.pdf"));

    EXPECT_TRUE(poppler(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("(letter)")));
    const QStringList paginas = test::paginasPdf(pdf);
    const int m = int(paginas.size());
    // With a single page, neither the numbering nor the repeated logo and headings would be put to
    // the test.
    ASSERT_GE(m, 2);
    EXPECT_EQ(imagens(pdf), m);  // the logo on every page
    for (int p = 0; p < m; ++p) {
        const QString& texto = paginas[p];
        EXPECT_TRUE(texto.contains(QStringLiteral("Tabela de Erros do PLC / ERP"))) << p;
        EXPECT_TRUE(texto.contains(QStringLiteral("Código DataMatrix"))) << p;
        EXPECT_TRUE(texto.contains(QStringLiteral("Descrição do Erro"))) << p;
        EXPECT_TRUE(texto.contains(QStringLiteral("Página %1 de %2").arg(p + 1).arg(m))) << p;
        EXPECT_TRUE(texto.contains(QStringLiteral("15/12/2026 07:30:05"))) << p;
        EXPECT_TRUE(texto.contains(QString::fromUtf8(kRodapeTabelaErros))) << p;
    }

    const QString tudo = paginas.join(u'\n');
    qsizetype anterior = -1;
    for (const host::LinhaTabelaErros& linha : relatorio.Linhas) {
        // Each search starts just past the previous code, so a code printed out of order is not
        // found and gives -1, which fails the check. The starting value -1 makes the first search
        // begin at position 0.
        const qsizetype aqui = tudo.indexOf(linha.CODIGO, anterior + 1);
        EXPECT_GT(aqui, anterior) << linha.CODIGO.toStdString();
        anterior = aqui;
        // Descriptions wrap onto lines of their own; their first word is on the page.
        EXPECT_TRUE(tudo.contains(linha.DESCRICAO.section(u' ', 0, 0)))
            << linha.DESCRICAO.toStdString();
    }
    EXPECT_FALSE(tudo.contains(QStringLiteral("ERROR_0023")));
    EXPECT_TRUE(tudo.contains(QStringLiteral("Quantidade de peça informada ultrapassou")));
    EXPECT_EQ(tudo.count(QStringLiteral("CB1_Balanza")), 10);
    EXPECT_EQ(tudo.count(QStringLiteral("0000000000000000000000%12345g")), 1);
    EXPECT_EQ(tudo.count(QStringLiteral("CCCCCCCCCSSSSSSSSSST00%12345g")), 1);
}

TEST_F(RelatorioErros, EveryCodeIsAScannableDataMatrix) {
    RelatorioTabelaErros relatorio;
    const QString pdf = imprimir(relatorio, QStringLiteral("simbolos.pdf"));
    // The pages as a 200 dpi scan, read by a real decoder.
    const QString prefixo = pasta_.filePath(QStringLiteral("pagina"));
    // At 150 dpi a symbol of 21 points is 21 / 72 * 150 = 43.75 pixels wide. The tool adds a page
    // number and .png to the prefix, which the file filter below relies on.
    poppler(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-gray"),
             QStringLiteral("-png"), pdf, prefixo});
    QStringList lidos;
    for (const QString& arquivo :
         QDir(pasta_.path()).entryList({QStringLiteral("pagina*.png")}, QDir::Files, QDir::Name)) {
        // Symbols are 21 points (44 pixels) square: squares of 160 pixels hold each alone.
        for (const test::CodigoLido& c : test::LerCodigos(QImage(pasta_.filePath(arquivo)), 160)) {
            EXPECT_EQ(c.formato, u"DataMatrix");
            lidos.append(c.texto);
        }
    }
    QStringList codigos;
    for (const host::LinhaTabelaErros& linha : relatorio.Linhas)
        codigos.append(linha.CODIGO);
    // Sorting both lists removes the order in which pages and symbols were read, while a missing,
    // extra or repeated code still makes the joined texts differ.
    lidos.sort();
    codigos.sort();
    EXPECT_EQ(lidos.join(u' ').toStdString(), codigos.join(u' ').toStdString());
}

TEST_F(RelatorioErros, TheLogoIsReadOnceAndAFailureLeavesItOut) {
    gravarLogotipo(png());
    RelatorioTabelaErros relatorio;
    imprimir(relatorio, QStringLiteral("primeira.pdf"));
    ASSERT_TRUE(relatorio.Logotipo());
    EXPECT_EQ(relatorio.Logotipo()->size(), QSize(60, 20));
    // With the stored logo gone, the second printing can show it only from what the same report
    // object kept.
    gravarLogotipo(QByteArray());
    const QString segunda = imprimir(relatorio, QStringLiteral("segunda.pdf"));
    EXPECT_TRUE(relatorio.Logotipo());
    EXPECT_GE(imagens(segunda), 1);

    // A new report is needed because the first one already holds its logo. The connection closes
    // before printing, and the table must still come out, without an image.
    RelatorioTabelaErros semBanco;
    db::Data_Base().close();
    const QString pdf = imprimir(semBanco, QStringLiteral("sem_banco.pdf"));
    EXPECT_FALSE(semBanco.Logotipo());
    EXPECT_EQ(imagens(pdf), 0);
    EXPECT_TRUE(test::paginasPdf(pdf).value(0).contains(QStringLiteral("ERROR_0001")));
}

TEST_F(RelatorioErros, TheButtonShowsTheTableInAPreviewOwnedByTheWindow) {
    QWidget janela;
    int paginasVistas = 0;
    QObject* dono = nullptr;
    QTimer vigia;
    vigia.setInterval(10);
    // The click below blocks while the preview is open, so this runs inside the dialog's own event
    // loop. It waits until the preview has executed, takes the page count and parent while the
    // dialog still exists, then sends Escape so that the click can return.
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<dialogs::TF_Preview*>(QApplication::activeModalWidget());
        if (!preview || !preview->Executed || paginasVistas) return;
        paginasVistas = preview->ppViewer1->pageCount();
        dono = preview->parent();
        QTest::keyClick(preview->NumEdit1, Qt::Key_Escape);
    });
    vigia.start();
    btnTabelaErrosClick(&janela);
    EXPECT_GE(paginasVistas, 2);
    EXPECT_EQ(dono, &janela);
    EXPECT_TRUE(janela.findChildren<dialogs::TF_Preview*>().isEmpty());

    // Without this reset the timer would take the second preview as already seen and never close
    // it, and the click would not return.
    paginasVistas = 0;
    btnTabelaErrosClick(&janela);
    EXPECT_GE(paginasVistas, 2);
    // After two clicks the window holds one report, so repeated use must not pile them up.
    EXPECT_EQ(janela.findChildren<RelatorioTabelaErros*>().size(), 1);
    EXPECT_TRUE(janela.findChildren<dialogs::TF_Preview*>().isEmpty());
}

}  // namespace
}  // namespace esteira::station
