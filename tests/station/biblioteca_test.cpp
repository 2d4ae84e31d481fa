// The library's entry points on a real database: session rows, own login, the modal clock check,
// modeless return and LibExit leaving the host's connection open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "db/connection.h"
#include "db/query.h"
#include "dialogs/erro.h"
#include "dialogs/mensagem_padrao.h"
#include "host/data_module.h"
#include "host/guarda_evento.h"
#include "host/rotinas_banco.h"
#include "impressora_teste.h"
#include "labels/gera_etiqueta_testeira.h"
#include "library/biblioteca.h"
#include "station/janela/producao_automatizada.h"
#include "test_database.h"

namespace esteira {
namespace {

using library::CarregarBiblioteca;
using library::FinalizarBiblioteca;
using library::Sincronizar;

// Plays the host: it owns the database connection and lends its handle to the library, and each
// test then calls the entry points as a host would. TearDown runs before the members are
// destroyed, so the library lets go of the handle while host_ is still open.
class BibliotecaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Needed before any test shows a window or runs a timer, since Qt requires the application
        // object for both.
        CarregarBiblioteca();  // makes the application object, as for a host without one
        host_ = banco_.openHostHandle();
        handle_ = host_->handle();
    }
    // Some tests finish the library themselves, so this can be a second call in a row and must do
    // no harm then.
    void TearDown() override { FinalizarBiblioteca(); }

    // Writes one row as the host does before calling. The last argument goes to n_value, which
    // decides the order of the parameters, not the order of insertion.
    void sessao(const QString& nome, const QString& valor, int ordem) {
        host_->query(QStringLiteral("insert into kesto.kesto_session (name, c_value, n_value) "
                                    "values ('%1', '%2', %3)")
                         .arg(nome, valor)
                         .arg(ordem));
    }
    int linhasSessao() {
        return host_->query(QStringLiteral("select count(*) from kesto.kesto_session")).toInt();
    }
    // The global pointer is null once FinalizarBiblioteca has run, so call this only while the
    // library is loaded.
    host::TDataModule_Library& modulo() { return *host::DataModule_Library; }

    // Members are destroyed from the last to the first, so the host connection closes before the
    // database behind it goes.
    test::TestDatabase banco_{true};
    std::unique_ptr<test::TestDatabase::HostHandle> host_;
    EsteiraDbHandle handle_{};
};

// A row is taken only if its name starts with *BDE* in capitals. Every marker is then removed from
// the name, so *BDE*A*BDE*B becomes AB. Rows taken are deleted and the others are left alone.
TEST_F(BibliotecaTest, SessionRowsBecomeParametersInOrderAndAreConsumed) {
    sessao(QStringLiteral("*BDE*USER NAME"), QStringLiteral("x"), 2);
    sessao(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
    sessao(QStringLiteral("*BDE*A*BDE*B"), QStringLiteral("v"), 3);
    sessao(QStringLiteral("x*BDE*"), QStringLiteral("fica"), 4);
    sessao(QStringLiteral("*bde*minusculo"), QStringLiteral("fica"), 5);

    Sincronizar(&handle_);

    // LANGUAGE was inserted second but has order 1, so it comes first.
    EXPECT_EQ(modulo().Database1.params(), QStringLiteral("LANGUAGE=3\nUSER NAME=x\nAB=v"));
    EXPECT_EQ(modulo().siLangDispatcher_Main.idioma(), 3);
    EXPECT_TRUE(modulo().Database1.isAdopted());
    EXPECT_EQ(linhasSessao(), 2);  // x*BDE* and the lower-case marker stay
    EXPECT_EQ(host_->query(
                  QStringLiteral("select count(*) from kesto.kesto_session where name = 'x*BDE*'")),
              QStringLiteral("1"));
    EXPECT_TRUE(dialogs::F_Erro);
    EXPECT_TRUE(host::TratadorExcecaoInstalado());
}

TEST_F(BibliotecaTest, LanguageFallsBackToPortugueseAndEmptySessionGivesEmptyList) {
    sessao(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
    Sincronizar(&handle_);
    ASSERT_EQ(modulo().siLangDispatcher_Main.idioma(), 3);

    // DBSync again: no rows now, so the list becomes empty and the language 1.
    Sincronizar(&handle_);
    EXPECT_EQ(modulo().Database1.params(), QString());
    EXPECT_EQ(modulo().siLangDispatcher_Main.idioma(), 1);
    EXPECT_TRUE(modulo().Database1.isAdopted());
    EXPECT_TRUE(modulo().siLangDispatcher_Main.traducaoQtCarregada());

    // A language that is not a number falls back to 1 as well, without an error.
    sessao(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("inglês"), 1);
    Sincronizar(&handle_);
    EXPECT_EQ(modulo().siLangDispatcher_Main.idioma(), 1);
}

TEST_F(BibliotecaTest, FailingSessionStatementKeepsParametersLanguageAndAdoption) {
    // Language 2 is used because 1 is the fallback: finding 2 afterwards proves the old value was
    // kept and not reset.
    sessao(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2"), 1);
    Sincronizar(&handle_);
    const QString antes = modulo().Database1.params();
    // With the table gone the session statement must fail, and the error has to reach the caller
    // while the state from the first call stays as it was.
    host_->query(QStringLiteral("drop table kesto.kesto_session"));

    EXPECT_ANY_THROW(Sincronizar(&handle_));
    EXPECT_EQ(modulo().Database1.params(), antes);
    EXPECT_EQ(modulo().siLangDispatcher_Main.idioma(), 2);
    EXPECT_TRUE(modulo().Database1.isAdopted());
}

// The host hands over a new connection (its old one was lost) while the station may run: the new
// handle replaces the old one without closing the open datasets, and the rows the host wrote
// again are taken; the old handle is left to the host.
TEST_F(BibliotecaTest, AnotherHandleReplacesTheAdoptedOneAndKeepsTheDatasetsOpen) {
    sessao(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2"), 1);
    Sincronizar(&handle_);
    // An open dataset on the first connection; it must still be active after the exchange.
    db::Query aberta(QStringLiteral("select 1 um from dual"));
    aberta.open();

    auto novo = banco_.openHostHandle();
    const EsteiraDbHandle novoHandle = novo->handle();
    sessao(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
    Sincronizar(&novoHandle);

    EXPECT_TRUE(aberta.active());
    EXPECT_EQ(modulo().Database1.nativeHandle().native, novoHandle.native);
    EXPECT_EQ(modulo().Database1.params(), QStringLiteral("LANGUAGE=3"));
    EXPECT_EQ(modulo().siLangDispatcher_Main.idioma(), 3);
    EXPECT_EQ(linhasSessao(), 0);
    // The old connection still answers, so the library dropped the handle without closing it.
    EXPECT_EQ(host_->query(QStringLiteral("select 7 from dual")), QStringLiteral("7"));
}

// With a null handle the library has to connect by itself. The built-in list gives it the server
// for reaching the session rows, and those rows then supply the list used from there on.
TEST_F(BibliotecaTest, NullHandleLogsInWithTheBuiltInListThenWithTheSessionList) {
    QTemporaryDir pasta;
    const QString ini = pasta.filePath(QStringLiteral("esteira.ini"));
    {
        // The file lives in an inner block so that it is closed, and its text written out, before
        // the library reads it.
        QFile arquivo(ini);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        const QString usuario = test::testEngine() == db::Engine::Sqlite
                                    ? QStringLiteral("usuario=ESTEIRA\n")
                                    : QString();
        arquivo.write(
            QStringLiteral("[banco]\nservidor=\"%1\"\n%2").arg(banco_.locator(), usuario).toUtf8());
    }
    // The variable must be set before the library is loaded again, since loading is when the file
    // is taken into the built-in list. SetUp already loaded it once without the file, hence the
    // finish and reload. It is cleared afterwards so that later tests do not pick up this path.
    qputenv("ESTEIRA_CONFIG", ini.toUtf8());
    FinalizarBiblioteca();
    CarregarBiblioteca();  // the built-in list takes the server from esteira.ini
    qunsetenv("ESTEIRA_CONFIG");
    sessao(QStringLiteral("*BDE*SERVER NAME"), banco_.locator(), 1);
    sessao(QStringLiteral("*BDE*DEFAULT COMPANY"), QStringLiteral("1"), 2);

    Sincronizar(nullptr);

    EXPECT_FALSE(modulo().Database1.isAdopted());
    // The rows were read and deleted through the library's own login, as no handle was given.
    EXPECT_EQ(linhasSessao(), 0);
    EXPECT_EQ(modulo().Database1.param(QStringLiteral("SERVER NAME")), banco_.locator());
    // The next statement logs in with the session list, after-connect step included.
    EXPECT_EQ(host::EmpresaAtual().toInt(), 1);
    EXPECT_TRUE(modulo().Database1.isConnected());
}

TEST(RelogioTest, ThreeHourWindowEitherSide) {
    const QDateTime servidor(QDate(2026, 3, 1), QTime(12, 0));
    // 2 h 59 min is 10740 seconds and 3 h 01 min is 10860, one minute on either side of the
    // 10800-second limit. The exact limit is not pinned down.
    const int quase = (2 * 60 + 59) * 60, passou = (3 * 60 + 1) * 60;
    EXPECT_TRUE(library::RelogioDentroDoLimite(servidor, servidor.addSecs(quase)));
    EXPECT_TRUE(library::RelogioDentroDoLimite(servidor, servidor.addSecs(-quase)));
    EXPECT_FALSE(library::RelogioDentroDoLimite(servidor, servidor.addSecs(passou)));
    EXPECT_FALSE(library::RelogioDentroDoLimite(servidor, servidor.addSecs(-passou)));
}

// What a modal call showed: the station window, or a message box with its text.
struct Exibido {
    bool estacao = false;
    QString aviso;
};

// Makes the modal call with a clock shifted by the given seconds and reports what appeared. The
// call blocks until its window closes, so the timer must be running before it starts; without it
// the test would hang.
Exibido chamarModal(qint64 deslocamento) {
    Exibido exibido;
    // Runs inside the modal call's event loop: note what is shown and close it.
    QTimer vigia;
    vigia.setInterval(20);
    // The lambda writes to a local by reference. That holds because the timer is local too and
    // stops when the function returns.
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        // Whichever window is seen gets closed, so the modal call can return; the message text is
        // copied before accept().
        if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            exibido.aviso = caixa->text();
            caixa->accept();
        } else if (station::F_ProducaoAutomatizada &&
                   station::F_ProducaoAutomatizada->isVisible()) {
            exibido.estacao = true;
            station::F_ProducaoAutomatizada->close();
        }
    });
    vigia.start();
    // The clock handed in is the server's own time plus the shift, so the result does not depend
    // on how the test machine's clock is set.
    library::ExibirProducaoAutomatizada(
        true, [deslocamento] { return host::DataServidor().addSecs(deslocamento); });
    return exibido;
}

TEST_F(BibliotecaTest, ModalCallChecksTheServerClock) {
    Sincronizar(&handle_);
    const qint64 quase = (2 * 60 + 59) * 60, passou = (3 * 60 + 1) * 60;
    for (const qint64 deslocamento : {quase, -quase}) {
        const Exibido e = chamarModal(deslocamento);
        EXPECT_TRUE(e.estacao) << deslocamento;
        EXPECT_TRUE(e.aviso.isEmpty()) << deslocamento;
        EXPECT_FALSE(station::F_ProducaoAutomatizada) << "destroyed before the call returns";
    }
    // Outside the window only the warning appears. The station window must not have been shown,
    // nor be left behind.
    for (const qint64 deslocamento : {passou, -passou}) {
        const Exibido e = chamarModal(deslocamento);
        EXPECT_FALSE(e.estacao) << deslocamento;
        EXPECT_EQ(e.aviso,
                  QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
        EXPECT_FALSE(station::F_ProducaoAutomatizada);
    }
}

TEST_F(BibliotecaTest, ModelessCallReturnsAndLibExitLeavesTheHostConnectionOpen) {
    Sincronizar(&handle_);
    library::ExibirProducaoAutomatizada(false);
    ASSERT_TRUE(station::F_ProducaoAutomatizada);
    // QPointer turns null when the window is deleted, which makes the check below possible without
    // touching freed memory.
    QPointer<station::TF_ProducaoAutomatizada> janela = station::F_ProducaoAutomatizada.data();
    EXPECT_TRUE(janela->isVisible());
    janela->close();
    // The window's deletion is only posted when it closes. No event loop runs here to carry it
    // out, so the pending deletions are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(janela) << "the window frees itself when closed";

    FinalizarBiblioteca();
    EXPECT_FALSE(host::DataModule_Library);
    EXPECT_FALSE(dialogs::F_Erro);
    // The library's side is disconnected, yet the host's own query right after must still work on
    // the lent connection.
    EXPECT_FALSE(db::Data_Base().isConnected());
    EXPECT_EQ(
        host_->query(QStringLiteral("select count(*) from kesto_pcp.linha_producao")).toInt() > 0,
        true);
}

// A print-only request as the production cycle sends it, without a box number to generate.
labels::TEtiqueta pedidoImpressao(double idLayout, const QString& porta) {
    labels::TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.idLayoutImpressao = idLayout;
    e.portaImpressora = porta;
    return e;
}

TEST_F(BibliotecaTest, ALabelJobsMessageReachesTheStandardMessageDialog) {
    Sincronizar(&handle_);
    QString vista;
    QTimer vigia;
    vigia.setInterval(20);
    // The timer belongs to this thread, so it can fire only if events are handled while the job is
    // being waited for. The click on btnOk closes the dialog and lets the job go on to its end.
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* dialogo =
            qobject_cast<dialogs::TF_MensagemPadrao*>(QApplication::activeModalWidget());
        // The dialog may already be the active modal widget before it is on screen; that tick is
        // skipped and the next one tries again.
        if (!dialogo || !dialogo->isVisible()) return;
        vista = dialogo->findChild<QLabel*>(QStringLiteral("lblMsg"))->text();
        dialogo->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    vigia.start();

    // No layout 987999 is inserted by this test, and the message must name that id.
    auto job = labels::TGeraEtiquetaTesteira::CriarEtq(
        pedidoImpressao(987999, QStringLiteral("tcp://127.0.0.1:9")), false);
    job->aguardarTermino();

    EXPECT_EQ(vista, QStringLiteral("Verifique a existência do Layout Informado(987999)!"));
}

TEST_F(BibliotecaTest, LibExitWaitsForARunningLabelJob) {
    Sincronizar(&handle_);
    db::Query layout(QStringLiteral(
        "insert into kesto_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, "
        "layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi, quantidade_utilizacao) "
        "values (987001, 'Caixa', :sql, 1, :zpl, :zpl, :zpl, 0)"));
    // The layout's own query returns a column C with the text caixa, and the template <<C>> is
    // replaced by that value. One bound text fills all three template columns, so the printed
    // result is the same whichever resolution is chosen.
    layout.bind(QStringLiteral("sql"), QStringLiteral("select 'caixa' as \"C\" from dual"),
                db::ParamType::Text);
    layout.bind(QStringLiteral("zpl"), QStringLiteral("<<C>>"), db::ParamType::Text);
    layout.execSql();
    test::ImpressoraTcpTeste impressora;

    auto job = labels::TGeraEtiquetaTesteira::CriarEtq(
        pedidoImpressao(987001, impressora.endereco()), false);
    // Called straight after the job is created, with no aguardarTermino in between, so the finish
    // itself has to do the waiting.
    FinalizarBiblioteca();

    // The job object is still held here, so its flag can be read after the library is gone.
    EXPECT_TRUE(job->FprocessoTerminado) << "the job ended before the connection went";
    const QList<QByteArray> etiquetas = impressora.aguardarConexoes(1);
    // ASSERT, because the next line takes the first element.
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].startsWith("caixa"));
}

}  // namespace
}  // namespace esteira
