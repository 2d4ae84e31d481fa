/*
 * Checks how label text is built from a template and a SQL row and how it reaches a printer, first
 * by calling TParametrosEtiquetaList directly, then through the label job. The Layout tests store
 * a layout in the test database, print it to a TCP test printer and compare the received bytes.
 * They also read back two side effects: the layout's use count, which grows by one per row
 * handled, and the messages gathered for the operator. A direct call reports failure by exception,
 * while the job turns it into a message and a false etiquetaImpressa.
 */
#include <QTemporaryDir>

#include "banco_etiquetas_teste.h"
#include "labels/erro_etiqueta.h"
#include "labels/modelo_zpl.h"
#include "labels/parametros_etiqueta.h"

using namespace esteira;
using esteira::labels::TParametrosEtiquetaList;

namespace {

// Database, printer and messages come from the base fixture; this class adds a way to compare the
// outcome of a direct print as plain text.
class Layout : public test::BancoEtiquetas {
protected:
    // The error message of ImprimirEtiqueta ("" when it printed).
    QString erroDe(const TParametrosEtiquetaList& lista, double id, const QString& porta,
                   const QString& sqlFixa = {}, const QString& resolucao = {}) {
        // ErroEtiqueta becomes its message. Another exception type leaves the helper and fails the
        // test.
        try {
            // A false return is recorded as a failure here, because the caller would still get the
            // empty text that stands for success. The id, second in the helper, goes last in
            // ImprimirEtiqueta.
            EXPECT_TRUE(lista.ImprimirEtiqueta(porta, sqlFixa, resolucao, id));
        } catch (const labels::ErroEtiqueta& erro) {
            return erro.mensagem();
        }
        return {};
    }
};

}  // namespace

TEST(TParametrosEtiquetaList, GetParamFindsTheFirstRecordOfTheNameInAnyCase) {
    TParametrosEtiquetaList lista;
    // Add returns the zero-based position. A name that differs from an earlier one only in case is
    // still appended, so the list can hold duplicates.
    EXPECT_EQ(lista.Add(QStringLiteral("CRACHA"), QStringLiteral("interno"), labels::tdTexto), 0);
    EXPECT_EQ(lista.Add(QStringLiteral("cracha"), QStringLiteral("adicional"), labels::tdTexto), 1);
    EXPECT_EQ(lista.Add(QStringLiteral("Peso_Líquido"), 1.5, labels::tdFlutuante), 2);
    // Position 0 wins over position 1: whatever is added first hides later entries of the same
    // name. The job test with additional parameters depends on this order.
    EXPECT_EQ(lista.GetParam(QStringLiteral("Cracha"))->valor, QVariant(QStringLiteral("interno")));
    // Case folding has to cover accented letters too, as í must match Í. Comparing with Get(2)
    // checks that the stored record itself comes back, not a copy.
    EXPECT_EQ(lista.GetParam(QStringLiteral("PESO_LÍQUIDO")), lista.Get(2));
    // A missing name gives a null pointer, so a caller has to test the result before reading
    // valor.
    EXPECT_EQ(lista.GetParam(QStringLiteral("QTD")), nullptr);
    EXPECT_EQ(lista.Count(), 3);
}

// A column is replaced only if its marker occurs in the column's exact case; once it does, the
// other spellings go with it. So <<produto>> alone stays, while <<PRODUTO>>/<<Produto>> becomes
// Picanha/Picanha.
TEST(PreencherModelo, MarkersAreFoundCaseSensitivelyAndReplacedInAnyCase) {
    const QList<db::Column> colunas = {{QStringLiteral("PRODUTO"), db::FieldKind::Text},
                                       {QStringLiteral("PESO"), db::FieldKind::Number},
                                       {QStringLiteral("HEX"), db::FieldKind::Text},
                                       {QStringLiteral("NULO"), db::FieldKind::Text}};
    // Values pair with colunas by position, so both lists must keep the same order.
    const QList<QVariant> linha = {QStringLiteral("Picanha"), 12.5, QStringLiteral("4100E700"),
                                   QVariant()};
    // 12.5 comes out with a decimal comma, a null leaves nothing between the brackets, and a
    // marker that names no column stays in the text. The UNICODE form reads four hex digits per
    // character, low byte first: 4100 gives A and E700 gives ç. The word UNICODE itself must be in
    // upper case.
    const struct {
        const char* modelo;
        const char* esperado;
    } casos[] = {
        {"^FD<<PRODUTO>>^FS^FD<<PRODUTO>>", "^FDPicanha^FS^FDPicanha"},
        {"^FD<<produto>>", "^FD<<produto>>"},
        {"<<PRODUTO>>/<<Produto>>", "Picanha/Picanha"},
        {"<<PESO>> kg", "12,5 kg"},
        {"<<UNICODE HEX>>|<<HEX>>", "A\xC3\xA7|4100E700"},
        {"<<unicode HEX>>", "<<unicode HEX>>"},
        {"[<<NULO>>]<<OUTRA>>", "[]<<OUTRA>>"},
    };
    // The template is printed on failure, since the cases share one assertion.
    for (const auto& caso : casos)
        EXPECT_EQ(labels::preencherModelo(QString::fromUtf8(caso.modelo), colunas, linha),
                  QString::fromUtf8(caso.esperado))
            << caso.modelo;
    // A value holding a later column's marker is replaced in turn.
    EXPECT_EQ(labels::preencherModelo(QStringLiteral("<<A>>"),
                                      {{QStringLiteral("A"), db::FieldKind::Text},
                                       {QStringLiteral("B"), db::FieldKind::Text}},
                                      {QStringLiteral("<<B>>!"), QStringLiteral("b")}),
              QStringLiteral("b!"));
}

TEST_F(Layout, UnknownLayoutAndEmptyColumnsGiveTheirMessages) {
    inserirLayout(5, QString(), QStringLiteral("^XA^XZ"));
    // Two spaces count as empty, just like the null in layout 7 and the space with a line break in
    // layout 8. A neighbouring resolution is filled in each of them, so falling back to another
    // template would go unreported and fail the case.
    inserirLayout(6, QStringLiteral("select 1 as \"N\" from dual"), QStringLiteral("  "),
                  QStringLiteral("^XA^XZ"), QString());
    inserirLayout(7, QStringLiteral("select 1 as \"N\" from dual"), QStringLiteral("^XA^XZ"),
                  QString(), QStringLiteral("^XA^XZ"));
    inserirLayout(8, QStringLiteral("select 1 as \"N\" from dual"), QStringLiteral("^XA^XZ"),
                  QStringLiteral("^XA^XZ"), QStringLiteral(" \n"));
    // The closing 0 says that the layout is not a template; it is then reported exactly like an id
    // that does not exist.
    inserirLayout(9, QStringLiteral("select 1 as \"N\" from dual"), QStringLiteral("^XA^XZ"),
                  QString(), QString(), 0);
    const TParametrosEtiquetaList lista;
    const QString porta = impressora_.endereco();
    // Code 1 selects the 203 dpi text, 2 the 300 dpi and 3 the 600 dpi. The rows for 99, 9 and 5
    // leave the code empty, as their errors do not depend on a resolution.
    const struct {
        double id;
        const char* resolucao;
        const char* sqlFixa;
        const char* mensagem;
    } casos[] = {
        {99, "", "", "Layout Etiqueta (99) não localizado. Por favor verifique."},
        {9, "", "", "Layout Etiqueta (9) não localizado. Por favor verifique."},  // not a template
        {5, "", "", "O campo Comando SQL do Layout Etiqueta (5) está vazio. Por favor verifique."},
        // The layout's own SQL must be there even when an override replaces it.
        {5, "", "select 1 as \"N\" from dual",
         "O campo Comando SQL do Layout Etiqueta (5) está vazio. Por favor verifique."},
        {6, "1", "",
         "O campo Código ZPL 203 dpi do Layout Etiqueta (6) está vazio. Por favor verifique."},
        {7, "2", "",
         "O campo Código ZPL 300 dpi do Layout Etiqueta (7) está vazio. Por favor verifique."},
        {8, "3", "",
         "O campo Código ZPL 600 dpi do Layout Etiqueta (8) está vazio. Por favor verifique."},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(erroDe(lista, caso.id, porta, QString::fromUtf8(caso.sqlFixa),
                         QString::fromUtf8(caso.resolucao)),
                  QString::fromUtf8(caso.mensagem))
            << caso.id;
    // These errors have to be raised before the port is opened.
    EXPECT_TRUE(impressora_.conexoes().isEmpty());
}

TEST_F(Layout, ResolutionOfTheWorkstationChoosesTheTemplate) {
    // Each text starts with its own resolution, so the received bytes show which column was used.
    inserirLayout(10, QStringLiteral("select 'x' as \"N\" from dual"), QStringLiteral("203:<<N>>"),
                  QStringLiteral("300:<<N>>"), QStringLiteral("600:<<N>>"));
    const TParametrosEtiquetaList lista;
    // No row for the workstation: 203 dpi.
    EXPECT_EQ(erroDe(lista, 10, impressora_.endereco()), QString());
    // aguardarConexoes takes the total since the test began, not the number of new connections,
    // hence 1, 2, 3 here with the newest at index 0, 1, 2. value() yields empty bytes if a
    // connection never came, so a lost label fails the comparison.
    EXPECT_EQ(impressora_.aguardarConexoes(1).value(0), "203:x\r\n");
    definirResolucao(QStringLiteral("3"));
    EXPECT_EQ(erroDe(lista, 10, impressora_.endereco()), QString());
    EXPECT_EQ(impressora_.aguardarConexoes(2).value(1), "600:x\r\n");
    // A code given by the caller wins over the workstation's.
    EXPECT_EQ(erroDe(lista, 10, impressora_.endereco(), {}, QStringLiteral("2")), QString());
    EXPECT_EQ(impressora_.aguardarConexoes(3).value(2), "300:x\r\n");
    // Three prints of one row each give three stamps, whichever template was used.
    EXPECT_EQ(usosLayout(10), 3);
}

// A code without a template is not an error: each row gives an empty text and the print still
// succeeds. The stamp does not depend on bytes being sent, so the two rows of the union count as
// two.
TEST_F(Layout, UnknownResolutionCodeSendsNothingButStampsEveryRow) {
    inserirLayout(11,
                  QStringLiteral("select 'A' as \"P\" from dual union all select 'B' from dual"),
                  QStringLiteral("<<P>>"), QStringLiteral("<<P>>"), QStringLiteral("<<P>>"));
    definirResolucao(QStringLiteral("9"));
    QTemporaryDir pasta;
    // The port may be a plain file path, which leaves a trace that can be looked up afterwards.
    const QString porta = pasta.filePath("porta.prn");
    EXPECT_EQ(erroDe(TParametrosEtiquetaList(), 11, porta), QString());
    EXPECT_FALSE(QFile::exists(porta));  // every text was empty: the port was never opened
    EXPECT_EQ(usosLayout(11), 2);
}

TEST_F(Layout, ThreeRowsPrintThreeLabelsAndStampThreeTimes) {
    // Both :PESO and :peso are bound from the one PESO entry. The order by fixes the row order,
    // which union all does not promise, so the labels can be compared by index.
    inserirLayout(12,
                  QStringLiteral("select 'A' as \"P\", :PESO as \"KG\" from dual union all "
                                 "select 'B', :PESO from dual union all select 'C', :peso "
                                 "from dual order by 1"),
                  QStringLiteral("^XA^FD<<P>> <<KG>>^FS^XZ"));
    TParametrosEtiquetaList lista;
    lista.Add(QStringLiteral("PESO"), 18.25, labels::tdFlutuante);
    EXPECT_EQ(erroDe(lista, 12, impressora_.endereco()), QString());
    const auto recebido = impressora_.aguardarConexoes(3);
    // A wrong count must stop the test, as the lines below index the list directly. Each row has
    // its own connection and its own line end.
    ASSERT_EQ(recebido.size(), 3);
    EXPECT_EQ(recebido[0], "^XA^FDA 18,25^FS^XZ\r\n");
    EXPECT_EQ(recebido[1], "^XA^FDB 18,25^FS^XZ\r\n");
    EXPECT_EQ(recebido[2], "^XA^FDC 18,25^FS^XZ\r\n");
    EXPECT_EQ(usosLayout(12), 3);
}

// For a template an empty result is a success, and without a row there is no stamp. Field-list
// layouts differ: there a query without rows cancels the label.
TEST_F(Layout, NoRowsPrintsNothingAndSucceeds) {
    inserirLayout(13, QStringLiteral("select 'A' as \"P\" from dual where 1 = 0"),
                  QStringLiteral("<<P>>"));
    EXPECT_EQ(erroDe(TParametrosEtiquetaList(), 13, impressora_.endereco()), QString());
    EXPECT_EQ(usosLayout(13), 0);
}

TEST_F(Layout, SqlOverrideRunsInsteadOfTheLayoutsOwn) {
    // The layout's own SQL asks for :QTD, which the list lacks. Were it run, the call would end
    // with the undeclared-parameter message, so the empty error text shows that the override
    // replaced it.
    inserirLayout(14, QStringLiteral("select :QTD as \"P\" from dual"), QStringLiteral("<<P>>"));
    TParametrosEtiquetaList lista;
    lista.Add(QStringLiteral("CRACHA"), QStringLiteral("B-77"), labels::tdTexto);
    EXPECT_EQ(erroDe(lista, 14, impressora_.endereco(),
                     QStringLiteral("select :cracha as \"P\" from dual")),
              QString());
    EXPECT_EQ(impressora_.aguardarConexoes(1).value(0), "B-77\r\n");
}

TEST_F(Layout, ParametersTheRoutineDoesNotOfferOrCannotBind) {
    // One offered parameter stands before one that is not, so the message has to name QTD and not
    // simply the first parameter of the SQL.
    inserirLayout(15, QStringLiteral("select :NUMERO_CAIXA as \"C\", :QTD as \"Q\" from dual"),
                  QStringLiteral("<<C>>"));
    inserirLayout(16, QStringLiteral("select :BANDA as \"B\" from dual"), QStringLiteral("<<B>>"));
    TParametrosEtiquetaList lista;
    lista.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("1"), labels::tdTexto);
    // The text cannot be turned into an integer. The message gives the declared type as a number,
    // 3 for tdInteiro.
    lista.Add(QStringLiteral("BANDA"), QStringLiteral("esquerda"), labels::tdInteiro);
    EXPECT_EQ(erroDe(lista, 15, impressora_.endereco()),
              QStringLiteral("Parâmetro (QTD) informado no SQL do Layout de Etiqueta (15) não "
                             "previsto na Rotina de Impressão"));
    EXPECT_EQ(erroDe(lista, 16, impressora_.endereco()),
              QStringLiteral("Atenção Problemas no parâmetro BANDA com valor esquerda e tipo de "
                             "dados 3"));
    EXPECT_TRUE(impressora_.conexoes().isEmpty());
}

TEST_F(Layout, UnreachablePrinterEndsWithThePortMessageAfterNothingWasStamped) {
    inserirLayout(17, QStringLiteral("select 'A' as \"P\" from dual"), QStringLiteral("<<P>>"));
    const QString porta = QStringLiteral("tcp://127.0.0.1:%1").arg(test::portaFechada());
    EXPECT_EQ(erroDe(TParametrosEtiquetaList(), 17, porta),
              "Problemas ao abrir a porta " + porta + " da impressora !");
    // A row is stamped after its label was sent, so a port that does not open leaves the count at
    // 0.
    EXPECT_EQ(usosLayout(17), 0);
}

// The layout as the label job prints it: parameters from the request.
TEST_F(Layout, JobBindsTheRequestToTheLayoutsParametersInAnyCase) {
    inserirLayout(20,
                  QStringLiteral("select :numero_caixa as \"CAIXA\", :Codigo_Produto as \"PROD\", "
                                 ":CODIGO_EMPRESA as \"EMP\", :cracha as \"CR\" from dual"),
                  QStringLiteral("^XA^FD<<CAIXA>>|<<PROD>>|<<EMP>>|<<CR>>^XZ"));
    auto e = pedido(20, QStringLiteral("00000555"));
    e.cracha = QStringLiteral("B-1");
    // The job reads extra parameters from the columns parametro and valor. This row repeats
    // CRACHA, yet B-1 from the request is printed, because the lookup stops at the first entry of
    // a name.
    db::Query adicionais(
        QStringLiteral("select 'CRACHA' as \"parametro\", 'outro' as \"valor\" from dual"));
    // The query is opened before the job gets it. As e holds only its address, it must also
    // outlive the job, which the wait below ensures.
    adicionais.open();
    e.Q_ParametrosAdicionais = &adicionais;
    // Additional parameters belong to internal-label jobs.
    auto job = labels::TGeraEtiquetaTesteira::CriarEtq(e, true);
    job->aguardarTermino();
    EXPECT_TRUE(job->etiquetaImpressa);
    // The line's company; the built-in CRACHA comes before the additional one.
    EXPECT_EQ(impressora_.aguardarConexoes(1).value(0), "^XA^FD00000555|000012345|1|B-1^XZ\r\n");
    EXPECT_TRUE(mensagens_.isEmpty());
}

TEST_F(Layout, JobReportsAnUndeclaredParameterAndGoesOn) {
    inserirLayout(21, QStringLiteral("select :QTD as \"Q\" from dual"), QStringLiteral("<<Q>>"));
    // The text is the same as in the direct call, but here it arrives as one operator message and
    // no exception leaves the job.
    auto job = executarJob(pedido(21, QStringLiteral("1")));
    EXPECT_FALSE(job->etiquetaImpressa);
    EXPECT_FALSE(job->etiqueta.retornoValidacaoTesteira);
    ASSERT_EQ(mensagens_.size(), 1);
    EXPECT_EQ(mensagens_[0].texto,
              QStringLiteral("Parâmetro (QTD) informado no SQL do Layout de Etiqueta (21) não "
                             "previsto na Rotina de Impressão"));
    EXPECT_EQ(mensagens_[0].tamanhoFonte, 20);
    EXPECT_TRUE(mensagens_[0].somErro);
}

TEST_F(Layout, JobWithAnUnknownLayoutReportsAndEnds) {
    // Three labels are requested, so a job that went on after the first failure would show a
    // higher iteration and more messages.
    auto e = pedido(42, QStringLiteral("1"), 3);
    auto job = executarJob(e);
    EXPECT_TRUE(job->FprocessoTerminado);
    EXPECT_EQ(job->etiqueta.iteracaoEtiquetas, 1);  // the later labels were not made
    ASSERT_EQ(mensagens_.size(), 1);
    EXPECT_EQ(mensagens_[0].texto,
              QStringLiteral("Verifique a existência do Layout Informado(42)!"));
    EXPECT_TRUE(impressora_.conexoes().isEmpty());
}

TEST_F(Layout, SecondaryLayoutFollowsOnlyAPrintedPrimary) {
    inserirLayout(30, QStringLiteral("select 'P' as \"X\" from dual"), QStringLiteral("<<X>>"));
    inserirLayout(31, QStringLiteral("select 'S' as \"X\" from dual"), QStringLiteral("<<X>>"));
    auto e = pedido(30, QStringLiteral("1"));
    e.idLayoutImpressaoSecundaria = 31;
    executarJob(e);
    // One job makes two connections, the primary's first; the letters P and S tell them apart.
    const auto recebido = impressora_.aguardarConexoes(2);
    ASSERT_EQ(recebido.size(), 2);
    EXPECT_EQ(recebido[0], "P\r\n");
    EXPECT_EQ(recebido[1], "S\r\n");

    e.idLayoutImpressao = 30;
    // With the primary's port closed, layout 31 must stay untouched although it exists and has
    // just been printed.
    e.portaImpressora = QStringLiteral("tcp://127.0.0.1:%1").arg(test::portaFechada());
    auto falhou = executarJob(e);
    EXPECT_FALSE(falhou->etiquetaImpressa);
    EXPECT_EQ(usosLayout(31), 1);  // not stamped again: the secondary was not tried
    ASSERT_EQ(mensagens_.size(), 1);
    EXPECT_TRUE(mensagens_[0].texto.startsWith("Problemas ao abrir a porta tcp://"));
}
