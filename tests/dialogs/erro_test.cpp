// The error dialog on a real database: the message function path, its fallback, the accounting
// path with and without rows, Enter and the technical information on the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/database_error.h"
#include "db/query.h"
#include "dialogs/erro.h"
#include "dialogs/inconsistencia_contabil.h"
#include "test_database.h"

namespace esteira::dialogs {
namespace {

// Checks which window an error leads to and what it leaves behind, on a test database that SetUp
// connects and TearDown closes around each test. A message containing CTB_ONLINE takes the
// accounting path, which shows its window when the session's user has pending rows; the other
// errors here end in erro_ itself. These windows block their caller, so responder closes them from
// a timer while the call is still running. pendente seeds the rows and contar reads what remains.
class ErroTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::garantirAplicacao("erro_test"); }
    void SetUp() override { banco_.connect(db::Data_Base()); }
    void TearDown() override { db::Data_Base().close(); }

    // Runs fn, answering every modal window it opens: notes its class and closes it with key.
    QStringList responder(const std::function<void()>& fn, Qt::Key tecla = Qt::Key_Return) {
        QStringList vistas;
        QTimer vigia;
        vigia.setInterval(10);
        // A modal window runs its own event loop inside fn, and the timer fires from that loop, so
        // the key arrives before fn returns. If fn opens no window and runs no loop, there is no
        // tick and the list stays empty.
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            // Noted before the key is sent, since the key may close the window. A window that
            // ignored the key would be listed again on the next tick.
            vistas.append(QString::fromLatin1(modal->metaObject()->className()));
            QTest::keyClick(modal, tecla);
        });
        vigia.start();
        fn();
        return vistas;
    }
    void pendente(const QString& documento) {
        // %1 and %2 are SQL expressions that differ by engine, so arg pastes them into the text,
        // while the document is a value and is bound. The user expression must yield the session's
        // own user, or the accounting path would not pick the row up.
        db::Query q(
            QStringLiteral(
                "insert into kesto_fis.inconsistencia_pendente (usuario, codigo_empresa, data, "
                "chave, "
                "especie, documento, descricao_erro) values (%1, 1, %2, 'CH', 'NF', :doc, 'conta')")
                .arg(test::testEngine() == db::Engine::Postgres
                         ? QStringLiteral("upper(session_user)")
                         : QStringLiteral("esteira_user()"),
                     test::testEngine() == db::Engine::Postgres
                         ? QStringLiteral("localtimestamp(0)")
                         : QStringLiteral("datetime('now','localtime')")));
        q.bind(QStringLiteral("doc"), documento);
        q.execSql();
    }
    // The table name is pasted into the SQL because a bound parameter cannot stand for an
    // identifier; callers pass fixed names.
    int contar(const QString& tabela) {
        db::Query q(QStringLiteral("select count(*) n from %1").arg(tabela));
        q.open();
        return int(q.field(0).asInteger());
    }

    test::TestDatabase banco_{true};
    TF_Erro erro_;
};

TEST_F(ErroTest, OrdinaryErrorShowsTheRewrittenMessageAndEnterCloses) {
    const QString tecnica = QStringLiteral("UNIQUE constraint failed: kesto_pcp.lote_entrada.id");
    QString mostrada;
    QObject::connect(&erro_, &TF_Erro::exibindo, [&](const QString& m) { mostrada = m; });
    const QStringList vistas =
        responder([&] { erro_.Translate(nullptr, db::DatabaseError(tecnica)); });
    EXPECT_EQ(vistas, QStringList{QStringLiteral("esteira::dialogs::TF_Erro")});
    EXPECT_FALSE(erro_.isVisible());
    EXPECT_EQ(erro_.sMensagemTecnica, tecnica);
    EXPECT_NE(mostrada, tecnica);
    EXPECT_TRUE(mostrada.contains(QStringLiteral("Registro já cadastrado")));

    // The dialog is already closed, so the copy relies on the texts it has kept: the shown message
    // first, then the technical one.
    erro_.Copiarinformaestcnicas1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\n") + mostrada +
                  QStringLiteral("\n\n****** Mensagem Técnica ******\n") + tecnica + u'\n');
}

TEST_F(ErroTest, WithoutTheDatabaseTheOwnMessageIsShown) {
    // With the connection closed and the parameters naming a path that does not exist, the message
    // function is out of reach, and the exception's own text must appear unchanged.
    db::Data_Base().close();
    db::Data_Base().setParams(QStringLiteral("SERVER NAME=sqlite:/nao/existe"));
    const QString tecnica = QStringLiteral("Falha qualquer");
    responder([&] { erro_.Translate(nullptr, std::runtime_error(tecnica.toStdString())); });
    EXPECT_EQ(erro_.Memo1->toPlainText(), tecnica);
}

TEST_F(ErroTest, AccountingErrorListsTheInconsistenciesAndClearsThem) {
    pendente(QStringLiteral("NF 1"));
    pendente(QStringLiteral("NF 2"));
    const QStringList vistas = responder(
        [&] {
            erro_.TranslateMensagem(QStringLiteral("ORA-20001: falha CTB_ONLINE na integração"));
        },
        Qt::Key_Escape);
    // A single entry proves that the accounting window came up in place of TF_Erro, not in
    // addition to it.
    EXPECT_EQ(
        vistas,
        QStringList{QStringLiteral("esteira::dialogs::TF_ProcessarContabilizacaoInconsistencia")});
    EXPECT_EQ(contar(QStringLiteral("kesto_fis.inconsistencia_contabilizacao")), 0);
    EXPECT_EQ(contar(QStringLiteral("kesto_fis.inconsistencia_pendente")), 0);
}

TEST_F(ErroTest, AccountingErrorWithoutRowsShowsNothingAndStillClears) {
    // A pending row of another user is not this session's to record.
    db::Query(QStringLiteral("insert into kesto_fis.inconsistencia_pendente (usuario, chave) "
                             "values ('OUTRO', 'alheia')"))
        .execSql();
    const QStringList vistas =
        responder([&] { erro_.TranslateMensagem(QStringLiteral("CTB_ONLINE")); });
    EXPECT_TRUE(vistas.isEmpty());
    EXPECT_EQ(contar(QStringLiteral("kesto_fis.inconsistencia_contabilizacao")), 0);
    // The row left is the one of OUTRO: clearing must stay within the session user's rows.
    EXPECT_EQ(contar(QStringLiteral("kesto_fis.inconsistencia_pendente")), 1);
}

TEST_F(ErroTest, InconsistencyWindowFillsGridTotalAndReportHeader) {
    pendente(QStringLiteral("NF 9"));
    // Run for its effect: the window is opened directly here, so the test itself has to record the
    // pending row before the window can list it.
    db::Query(QStringLiteral(
                  "SELECT kesto_fis_pkg_inconsistencia_contabil_grava_inconsistencia() FROM dual"))
        .open();
    TF_ProcessarContabilizacaoInconsistencia janela;
    janela.Q_Inconsistencia_Reabrir();
    EXPECT_EQ(janela.quantidadeLinhas(), 1);
    EXPECT_EQ(janela.lblTotal->text(), QStringLiteral("Total:1"));
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Inconsistências Contábeis"));
    EXPECT_TRUE(janela.sPeriodoContabil.contains(QStringLiteral(" a ")));
    EXPECT_FALSE(janela.sEmpresaContabil.isEmpty());
    QImage pagina(800, 1100, QImage::Format_RGB32);
    pagina.fill(Qt::white);
    QPainter pintor(&pagina);
    // Starts at 1 because the callback reports further pages; one row fits on the 800 x 1100
    // image, so the count must not move.
    int paginas = 1;
    janela.DesenharRelatorio(pintor, pagina.rect(), [&] { ++paginas; });
    EXPECT_EQ(paginas, 1);
}

}  // namespace
}  // namespace esteira::dialogs
