// The accounting inconsistency report as a RelatorioImprimivel: printed to a PDF file, it carries
// its header and one line per inconsistency.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/query.h"
#include "dialogs/inconsistencia_contabil.h"
#include "dialogs/relatorio.h"
#include "test_database.h"
#include "texto_pdf.h"

namespace esteira::dialogs {
namespace {

// Prints the inconsistency report through the same window object that loads its rows, then reads
// the text back from the PDF. Rows are inserted straight into the table the window lists, so the
// step that records pending ones is not involved. The window must be reloaded after the inserts
// and before printing, since both the rows and the header texts are compared with what it holds.
class InconsistenciaRelatorio : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::garantirAplicacao("inconsistencia_relatorio_test"); }
    void SetUp() override { banco_.connect(db::Data_Base()); }
    void TearDown() override { db::Data_Base().close(); }

    test::TestDatabase banco_{true};
};

TEST_F(InconsistenciaRelatorio, PrintsTheHeaderAndOneLinePerInconsistency) {
    db::Query inserir(QStringLiteral(
        "insert into kesto_fis.inconsistencia_contabilizacao (codigo_empresa, data, chave, "
        "especie, documento, descricao_erro) values (1, :data, 'CH', 'NF', :doc, :erro)"));
    // One query is executed three times with new bindings: i = 2 gives 2 December 2026 at 8:00,
    // document NF 2 and the error "conta 2 sem contrapartida".
    for (int i = 1; i <= 3; ++i) {
        inserir.bind(QStringLiteral("data"), QDateTime(QDate(2026, 12, i), QTime(8, 0)));
        inserir.bind(QStringLiteral("doc"), QStringLiteral("NF %1").arg(i));
        inserir.bind(QStringLiteral("erro"), QStringLiteral("conta %1 sem contrapartida").arg(i));
        inserir.execSql();
    }
    TF_ProcessarContabilizacaoInconsistencia janela;
    janela.Q_Inconsistencia_Reabrir();
    ASSERT_EQ(janela.quantidadeLinhas(), 3);
    EXPECT_EQ(janela.Relatorio->LayoutPagina().pageSize().id(), QPageSize::A4);

    // Declared before the printer, so the folder and the PDF in it outlive the printer and are
    // removed when the test ends.
    QTemporaryDir pasta;
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(pasta.filePath(QStringLiteral("inconsistencias.pdf")));
    ImprimirRelatorio(*janela.Relatorio, impressora);

    const QStringList paginas = test::paginasPdf(impressora.outputFileName());
    // Stops the test if the page count is wrong, because paginas[0] is read next; three rows must
    // fit on one page.
    ASSERT_EQ(paginas.size(), 1);
    const QString& texto = paginas[0];
    EXPECT_TRUE(texto.contains(QStringLiteral("Relação Inconsistências Contabilização")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Empresa: ") + janela.sEmpresaContabil));
    EXPECT_TRUE(texto.contains(QStringLiteral("Período: ") + janela.sPeriodoContabil));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(texto.contains(QStringLiteral("NF %1").arg(i))) << i;
        EXPECT_TRUE(texto.contains(QStringLiteral("conta %1 sem contrapartida").arg(i))) << i;
    }
}

}  // namespace
}  // namespace esteira::dialogs
