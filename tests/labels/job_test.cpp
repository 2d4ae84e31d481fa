/*
 * Runs whole label jobs and compares the text that reaches the fake printer with the state left in
 * the job, the widgets and the database. Layout 1 prints nothing but the box number, so a label's
 * text is the number itself. The tests cover how numbers are given, generated or exempted, how
 * jobs report progress and take turns, and what happens when a number or a database cannot be had.
 * The picture formatting behind generated numbers is checked on its own first.
 */
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QWidget>
#include <thread>

#include "banco_etiquetas_teste.h"
#include "labels/numero_caixa.h"

using namespace esteira;
using labels::TEtiqueta;
using labels::TGeraEtiquetaTesteira;

namespace {

class Job : public test::BancoEtiquetas {
protected:
    void SetUp() override {
        BancoEtiquetas::SetUp();
        // The query returns the box number as column C and the template is just that marker, so a
        // job for number 123 sends "123" and a line break.
        inserirLayout(1, QStringLiteral("select :NUMERO_CAIXA as \"C\" from dual"),
                      QStringLiteral("<<C>>"));
    }
    // Texts of the labels received, without their line break.
    QStringList etiquetas(int n) {
        QStringList textos;
        for (const QByteArray& b : impressora_.aguardarConexoes(n))
            textos << QString::fromUtf8(b.chopped(2));
        return textos;
    }
};

// Records when a widget is shown and hidden.
class Observador : public QObject {
public:
    QStringList eventos;
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() == QEvent::Show) eventos << QStringLiteral("show");
        if (evento->type() == QEvent::Hide) eventos << QStringLiteral("hide");
        // Lets the event go on to the widget, which is only being watched.
        return false;
    }
};

}  // namespace

TEST(FormatarNumeroPicture, NumericPictures) {
    // Output uses a comma for decimals and a point for thousands, the reverse of the marks in the
    // picture. Sections split by semicolons serve positive, negative and zero values, so -5 with
    // "0;(0)" gives "(5)" without a sign. Too few places never cut digits. In "#x,y#00" the four
    // places take 1, 2, 3 and 4, and the comma turns on grouping, which puts the point right after
    // the 1.
    const struct {
        double valor;
        const char* picture;
        const char* esperado;
    } casos[] = {
        {4711, "00000000", "00004711"},
        {7, "000", "007"},
        {4711, "'CX'000000", "CX004711"},
        {4711, "000-000", "004-711"},
        {1234567, "#,##0", "1.234.567"},
        {12.5, "0.00", "12,50"},
        {0, "0;(0);'zero'", "zero"},
        {-5, "0;(0)", "(5)"},
        {123456789, "0000", "123456789"},
        {42, "\"N\"#", "N42"},
        // Literals with no digit between them, or more places than digits, keep their order.
        {5, "#a#b##", "ab5"},
        {1234, "#x,y#00", "1.xy234"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(labels::formatarNumeroPicture(caso.valor, QString::fromUtf8(caso.picture)),
                  QString::fromUtf8(caso.esperado))
            << caso.picture;
}

TEST_F(Job, BoxNumbersForEachQuantityAndKindOfNumber) {
    // The doubled quotes store the picture 'CX'000000. A generated number is then CX, six digits,
    // and the line's factory code 7 padded to 007.
    executar(
        "insert into kesto_pcp.parametro_numero_etiqueta (codigo_empresa, "
        "formato_numero_caixa, imprime_empresa) values (1, '''CX''000000', 1)");
    const QRegularExpression gerado(QStringLiteral("^CX\\d{6}007$"));
    // A quantity of 0 still prints one label. A given number goes on the first label only: 3 with
    // "123" prints 123 and then two generated numbers. The exempt word is accepted in any case and
    // repeated as typed on every label.
    const struct {
        int quantidade;
        const char* numero;
        int etiquetas;
        int primeiraDada;  // 1: the first label keeps the given number
        bool isento;
    } casos[] = {
        {0, "", 1, 0, false}, {0, "123", 1, 1, false}, {0, "IsEnTo", 1, 0, true},
        {3, "", 3, 0, false}, {3, "123", 3, 1, false}, {3, "isento", 3, 0, true},
    };
    int recebidas = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(
            QStringLiteral("%1 x '%2'").arg(caso.quantidade).arg(caso.numero).toStdString());
        auto job = executarJob(pedido(1, QString::fromUtf8(caso.numero), caso.quantidade));
        recebidas += caso.etiquetas;
        // The printer keeps the labels of earlier cases, so only the tail belongs to this one. The
        // fourth case, for example, waits for 6 in total and takes the last 3.
        const QStringList textos = etiquetas(recebidas).mid(recebidas - caso.etiquetas);
        ASSERT_EQ(textos.size(), caso.etiquetas);
        EXPECT_EQ(job->etiqueta.iteracaoEtiquetas, caso.etiquetas);
        for (int i = 0; i < textos.size(); ++i) {
            if (caso.isento)
                EXPECT_EQ(textos[i], QString::fromUtf8(caso.numero));
            else if (i == 0 && caso.primeiraDada)
                EXPECT_EQ(textos[i], QStringLiteral("123"));
            else
                EXPECT_TRUE(gerado.match(textos[i]).hasMatch()) << textos[i].toStdString();
        }
        // Generated numbers must all differ, from each other and from the given one, while exempt
        // labels share a single text.
        EXPECT_EQ(QSet<QString>(textos.begin(), textos.end()).size(),
                  caso.isento ? 1 : caso.etiquetas);
        EXPECT_EQ(job->etiqueta.numeroCaixa, textos.last());
        // The factory code is filled in only once a number has been generated: it is empty for one
        // label with a given number, but "7" for three, where the second and third are generated.
        EXPECT_EQ(job->etiqueta.codigoFabricaCodBar,
                  caso.isento || (caso.etiquetas == 1 && caso.primeiraDada) ? QString()
                                                                            : QStringLiteral("7"));
    }
    EXPECT_TRUE(mensagens_.isEmpty());
}

TEST_F(Job, BoxNumberWithoutCompanyParametersUsesEightDigits) {
    // SetUp has emptied the number parameters, so no picture applies and the factory code is not
    // appended.
    auto job = executarJob(pedido(1, QString()));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{8}$")).match(etiquetas(1).value(0)).hasMatch());
    EXPECT_EQ(job->etiqueta.numeroCaixa, etiquetas(1).value(0));
}

TEST_F(Job, PrintOnlyRequestFromTheCycleThreadPrintsOnceThenConfirms) {
    QStatusBar status;
    QProgressBar gauge;
    QWidget painel;
    Observador observador;
    painel.installEventFilter(&observador);
    QStringList textos;
    // Clearing the status bar also emits this signal, with an empty text, which is left out of the
    // comparison.
    QObject::connect(&status, &QStatusBar::messageChanged, [&](const QString& t) {
        if (!t.isEmpty()) textos << t;
    });
    // Asks for quantity 0, which is why the first status text reads "1 de 0" while the closing one
    // reads "1 de 1".
    TEtiqueta e = pedido(1, QStringLiteral("00004711"), 0);
    e.BarraStatus = &status;
    e.BarraProgressao = &gauge;
    e.pnlConfirmaPesagem = &painel;

    // The production cycle's thread asks and waits; the UI thread serves the job meanwhile.
    std::shared_ptr<TGeraEtiquetaTesteira> job;
    // Set last in the thread, after the job has ended, so the loop below keeps serving events for
    // as long as the job may need them. The join then comes before job is read here.
    std::atomic<bool> pronto = false;
    std::thread ciclo([&] {
        job = TGeraEtiquetaTesteira::CriarEtq(e, false);
        job->aguardarTermino();
        pronto = true;
    });
    while (!pronto)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ciclo.join();

    EXPECT_EQ(etiquetas(1), QStringList{QStringLiteral("00004711")});
    EXPECT_TRUE(job->FprocessoTerminado);
    EXPECT_TRUE(job->validouEtq);
    EXPECT_TRUE(job->etiquetaImpressa);
    EXPECT_TRUE(job->etiqueta.retornoValidacaoTesteira);
    EXPECT_EQ(job->etiqueta.numeroCaixa, QStringLiteral("00004711"));
    EXPECT_EQ(job->dataBaseNameThread, QStringLiteral("data_base"));
    EXPECT_EQ(textos, (QStringList{QStringLiteral("Etiquetas : 1 de 0"),
                                   QStringLiteral("Etiquetas Impressas: 1 de 1")}));
    EXPECT_EQ(gauge.maximum(), 1);
    EXPECT_EQ(gauge.value(), 1);
    EXPECT_EQ(observador.eventos, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
    EXPECT_EQ(usosLayout(1), 1);
    EXPECT_EQ(impressora_.conexoes().size(), 1);
}

TEST_F(Job, TwoJobsWithoutPrintQueueNeverOverlap) {
    QStatusBar statusA, statusB;
    QStringList ordem;
    QObject::connect(&statusA, &QStatusBar::messageChanged, [&](const QString& t) {
        if (!t.isEmpty()) ordem << QStringLiteral("A");
    });
    QObject::connect(&statusB, &QStatusBar::messageChanged, [&](const QString& t) {
        if (!t.isEmpty()) ordem << QStringLiteral("B");
    });
    // Exempt labels need no generated number, and quantity 2 gives each job several steps that
    // could interleave.
    TEtiqueta a = pedido(1, QStringLiteral("ISENTO"), 2);
    a.BarraStatus = &statusA;
    TEtiqueta b = a;
    b.BarraStatus = &statusB;
    // Both jobs are created before either is waited for; waiting in between would put them in
    // order by itself and prove nothing.
    auto jobA = TGeraEtiquetaTesteira::CriarEtq(a, false);
    auto jobB = TGeraEtiquetaTesteira::CriarEtq(b, false);
    jobA->aguardarTermino();
    jobB->aguardarTermino();
    // Each job's three status texts (start, two labels) come as one block.
    ASSERT_EQ(ordem.size(), 6);
    EXPECT_TRUE(ordem.join(QString()) == QStringLiteral("AAABBB") ||
                ordem.join(QString()) == QStringLiteral("BBBAAA"))
        << ordem.join(QString()).toStdString();
    EXPECT_EQ(etiquetas(4).size(), 4);
}

TEST_F(Job, InternalLabelRequestMakesOneLabelAndOffersTheQuantity) {
    inserirLayout(
        2, QStringLiteral("select :QUANTIDADE_ETIQUETAS as \"Q\", :EMPRESA as \"E\" from dual"),
        QStringLiteral("<<Q>>/<<E>>"));
    // With true as the second argument, the requested 5 moves to quantidadeEtiquetasInternas and
    // reaches the query as :QUANTIDADE_ETIQUETAS, while qtdEtiquetas becomes 1. The blank database
    // name falls back to data_base.
    TEtiqueta e = pedido(2, QStringLiteral("ISENTO"), 5);
    e.dataBaseName = QStringLiteral("   ");
    auto job = TGeraEtiquetaTesteira::CriarEtq(e, true);
    job->aguardarTermino();
    EXPECT_EQ(job->quantidadeEtiquetasInternas, 5);
    EXPECT_EQ(job->etiqueta.qtdEtiquetas, 1);
    EXPECT_EQ(job->dataBaseNameThread, QStringLiteral("data_base"));
    // The second half shows that :EMPRESA carries the request's codigoProduto, 000012345, and not
    // company code 1.
    EXPECT_EQ(etiquetas(1), QStringList{QStringLiteral("5/000012345")});
}

TEST_F(Job, BoxNumberThatCannotBeMadeHoldsTheLabelBack) {
    executar(
        "insert into kesto_pcp.parametro_numero_etiqueta (codigo_empresa, "
        "formato_numero_caixa, imprime_empresa) values (1, null, 1)");
    // A factory code that is not a number makes generation fail.
    executar(
        "update kesto_pcp.linha_producao set codigo_fabrica = 'AB' where id_linha_producao = 3");
    TEtiqueta e = pedido(1, QString(), 2);
    e.geraLoteEntrada = true;
    auto job = executarJob(e);
    executar(
        "update kesto_pcp.linha_producao set codigo_fabrica = '7' where id_linha_producao = 3");
    // The job goes on to the second label after the first one fails, hence one message for each.
    // No entry batch is saved, although the request asked for one, and the printer is never
    // contacted.
    EXPECT_EQ(job->etiqueta.iteracaoEtiquetas, 2);
    EXPECT_FALSE(job->validouEtq);
    EXPECT_TRUE(job->etiqueta.numeroCaixa.isEmpty());
    ASSERT_EQ(mensagens_.size(), 2);
    EXPECT_TRUE(mensagens_[0].texto.startsWith(QStringLiteral("Número da caixa não gerado!")));
    EXPECT_EQ(mensagens_[0].tamanhoFonte, 20);
    EXPECT_EQ(consultar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")),
              QStringLiteral("0"));
    EXPECT_TRUE(impressora_.conexoes().isEmpty());
}

TEST_F(Job, UnknownDatabaseNameIsReported) {
    TEtiqueta e = pedido(1, QStringLiteral("ISENTO"));
    e.dataBaseName = QStringLiteral("outro_banco");
    // The job ends normally and tells the operator once, with the name as it was requested,
    // instead of throwing to the caller.
    auto job = executarJob(e);
    EXPECT_FALSE(job->etiquetaImpressa);
    ASSERT_EQ(mensagens_.size(), 1);
    EXPECT_EQ(mensagens_[0].texto, QStringLiteral("Banco de dados outro_banco não encontrado"));
}
