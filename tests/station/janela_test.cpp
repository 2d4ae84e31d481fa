// The station window on the demo plant: line list, start panel states, running and stopped
// states with a stand-in reading thread, close rules, F10, the record grid and the log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <limits>
#include <thread>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/transaction.h"
#include "host/canal_operador.h"
#include "host/guarda_evento.h"
#include "host/rotinas_banco.h"
#include "impressora_teste.h"
#include "labels/aviso_impressora.h"
#include "labels/saida_impressora.h"
#include "labels/zpl_desenho.h"
#include "leitura_imagem.h"
#include "protocolos/leitura_linha.h"
#include "station/comum/alarmes_estacao.h"
#include "station/contadores/contadores_linha.h"
#include "station/contadores/cor_erro.h"
#include "station/contadores/modelo_registros.h"
#include "station/janela/espera_operador.h"
#include "station/janela/painel_ultima_etiqueta.h"
#include "station/janela/producao_automatizada.h"
#include "station/janela/vigia_impressora.h"
#include "test_database.h"

namespace esteira::station {
namespace {

// Widgets, event waits and sockets need the process's QApplication. The fixture calls this once
// for its suite; tests declared with plain TEST, such as the port and alarm ones, call it
// themselves since no fixture does it for them.
void garantirAplicacao() {
    test::garantirAplicacao("janela_test");
}

// A reading thread that only waits for its stop mark.
class ThreadEspera : public ThreadLeituraBase {
public:
    // Counted rather than merely noted, because a start is expected to clear the reading data
    // exactly once.
    void LimparDadosLeitura() override { ++limpezas; }
    void definirUtilizaRendimento(const QVariant& v) override { rendimento = v; }
    void definirIdioma(int i) override { idioma = i; }
    void DesconectarThread() override { ++desconexoes; }
    void EscreverTagOPC(int, const QString&) override {}
    // Atomic, so a test can read the counts while run() is still looping, whichever thread made
    // the calls.
    std::atomic<int> limpezas{0}, desconexoes{0};
    QVariant rendimento;
    // Starts at -1 so that the 0 expected after a start proves the window really set it.
    int idioma = -1;

protected:
    // Does no reading: it looks at the stop mark every 5 ms and returns soon after Terminate().
    // Any change of state in a test therefore comes from the window or from flags the test sets
    // itself, not from line data.
    void run() override {
        while (!Terminated())
            msleep(5);
    }
};

// Gives each test its own database, a shown window and a list of the errors that reached the
// application's exception handler. Tests check erros_ instead of facing an error dialog, so a step
// expected to succeed should be followed by a check that the list is empty.
class JanelaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { garantirAplicacao(); }

    // The order matters: the window fills its line list from the database, so the connection comes
    // first, and the handler is in place before the window is built so that a failure while
    // opening lands in erros_ and fails the assertion below.
    void SetUp() override {
        banco_.connect(db::Data_Base());
        // The handler captures this fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        host::DefinirTratadorExcecao(
            [this](const std::exception& e) { erros_.append(host::MensagemExcecao(e)); });
        // Held by a guarded pointer and not an owning one, because a stopped window deletes itself
        // when it is closed; janela_ then turns null by itself.
        janela_ = new TF_ProducaoAutomatizada;
        janela_->show();
        ASSERT_TRUE(erros_.isEmpty()) << erros_.join(u'\n').toStdString();
    }
    // A test may have closed the window already, hence the null check. A line still running is
    // stopped before the window is deleted, and the connection is closed last because stopping and
    // deleting the window can still need it.
    void TearDown() override {
        if (janela_) {
            if (emExecucao()) janela_->AlterarEstadoProcesso(false);
            delete janela_.data();
        }
        host::DefinirTratadorExcecao({});
        db::Data_Base().close();
    }

    // A control of the window by its object name.
    template <typename Controle>
    Controle* controle(const char* nome) const {
        // Looks up by type and object name together. A missing or renamed control throws with its
        // name, which the test framework reports as a failure, instead of handing a null pointer
        // to the caller.
        auto* c = janela_->findChild<Controle*>(QString::fromLatin1(nome));
        if (!c) throw std::runtime_error(std::string("sem controle ") + nome);
        return c;
    }
    QComboBox* linhas() const { return controle<QComboBox>("DBLookupComboBox1"); }
    QPushButton* btnInicio() const { return controle<QPushButton>("btnInicio"); }
    QLineEdit* status() const { return controle<QLineEdit>("edtprogresso"); }
    QTimer* timer() const { return controle<QTimer>("TimerThread"); }
    QDateEdit* data() const { return controle<QDateEdit>("cxDateEdit1"); }
    // Reads the colour from the panel's palette, not from painted pixels, so it does not depend on
    // a repaint having happened.
    QColor corPainel() const {
        return controle<QFrame>("pnInicio")->palette().color(QPalette::Window);
    }
    // The button's caption serves as the running state: "Parar" while a line runs, "Iniciar" while
    // it is stopped.
    bool emExecucao() const { return btnInicio()->text() == QStringLiteral("Parar"); }

    int indiceLinha(const QString& descricao) { return linhas()->findText(descricao); }
    // Makes a line current as the operator does, choosing it in the list.
    void escolher(const QString& descricao) {
        // A failed ASSERT returns from this helper alone, not from the calling test, which goes on
        // with the previous choice; the failure is still recorded.
        const int i = indiceLinha(descricao);
        ASSERT_GE(i, 0) << descricao.toStdString();
        linhas()->setCurrentIndex(i);
        // Qt emits activated for a choice made by the user but not for setCurrentIndex, so it is
        // emitted by hand to run the window's handler for a chosen line.
        emit linhas()->activated(i);
    }
    // Has to be called before the start button is pressed: without a factory the start is refused.
    // Each start or restart calls the factory again, so ultima_ follows the newest thread, and a
    // test that needs an earlier one must keep its own pointer.
    void usarThreadEspera() {
        janela_->definirFabricaThread(
            [this](const JanelaLeitura&) { return ultima_ = new ThreadEspera; });
    }
    // The thread frees itself when it ends: it is followed through a guarded pointer.
    template <typename Thread>
    void esperarFim(const QPointer<Thread>& thread) {
        // Waits at most 1000 rounds of 5 ms, about five seconds, and stops early when the thread
        // has finished or its pointer has gone null. qWait runs events, so the window's end
        // handler can work meanwhile. A timeout is not reported here; the caller's expectations
        // have to show it.
        for (int i = 0; i < 1000 && thread && !thread->isFinished(); ++i)
            QTest::qWait(5);
        // One more pass delivers events queued by the thread's end after the last wait.
        QCoreApplication::processEvents();
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    test::TestDatabase banco_{true};
    QPointer<TF_ProducaoAutomatizada> janela_;
    QStringList erros_;
    QPointer<ThreadEspera> ultima_;
};

TEST_F(JanelaTest, ShowListsTheLinesWithTodasAndLeavesTheStartPanelGrey) {
    QStringList textos;
    for (int i = 0; i < linhas()->count(); ++i) {
        textos.append(linhas()->itemText(i));
    }
    EXPECT_TRUE(textos.contains(QStringLiteral("TODAS")));
    EXPECT_GE(textos.size(), 2);
    // The expected order comes from sorting a copy of the texts shown. TODAS gets no special
    // place: it sorts among the line names, after those that start with ESTEIRA.
    QStringList ordenadas = textos;
    ordenadas.sort();
    EXPECT_EQ(textos, ordenadas) << "ordered by descricao";
    // The list shows no choice, yet the window already has a current line, as the last check of
    // this group expects. The two are separate states, and it is the operator's choice that
    // enables the start panel.
    EXPECT_EQ(linhas()->currentIndex(), -1);
    EXPECT_FALSE(controle<QFrame>("pnInicio")->isEnabled());
    EXPECT_EQ(corPainel(), TF_ProducaoAutomatizada::kCinza);
    EXPECT_EQ(btnInicio()->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(status()->text(), QStringLiteral("Aguardando iniciar o processo..."));
    EXPECT_EQ(controle<QLineEdit>("edtestacao")->text(), host::NomeTerminal());
    EXPECT_EQ(data()->date(), host::DataServidor().date());
    EXPECT_FALSE(timer()->isActive());
    // 1500000 ms are 25 minutes between timer restarts, which is why the running test calls the
    // timer handler directly.
    EXPECT_EQ(timer()->interval(), 1500000);
    EXPECT_EQ(janela_->estado().codControleConexao.load(), 10);
    EXPECT_FALSE(controle<QPlainTextEdit>("mmMonitorar")->isVisible());
    EXPECT_FALSE(controle<QPushButton>("Button2")->isVisible());
    EXPECT_FALSE(janela_->estado().linhaAtual().vazio()) << "the first row is current";

    // F10 with the panel disabled does nothing.
    QTest::keyClick(controle<QTableView>("cxGrid1"), Qt::Key_F10);
    EXPECT_TRUE(erros_.isEmpty());
    EXPECT_EQ(btnInicio()->text(), QStringLiteral("Iniciar"));

    escolher(QStringLiteral("TODAS"));
    EXPECT_TRUE(controle<QFrame>("pnInicio")->isEnabled());
    EXPECT_EQ(corPainel(), TF_ProducaoAutomatizada::kVerde);
    // TODAS counts as a current line with id 0, so it can be started like any other.
    EXPECT_EQ(janela_->estado().linhaAtual().campo(QStringLiteral("id_linha_producao")).asInteger(),
              0);
}

// The colour follows the text itself: "Parado" alone, or followed by a colon and a reason, is red,
// while "Parado." with a full stop is black. Code that reports a stop must keep to the first two
// forms for it to show in red.
TEST_F(JanelaTest, StatusLineIsRedOnlyWhileItReadsParado) {
    status()->setText(QStringLiteral("Parado"));
    EXPECT_EQ(status()->palette().color(QPalette::Text), QColor(Qt::red));
    status()->setText(QStringLiteral("Parado."));
    EXPECT_EQ(status()->palette().color(QPalette::Text), QColor(Qt::black));
    status()->setText(QStringLiteral("Parado: Erro na thread de leitura."));
    EXPECT_EQ(status()->palette().color(QPalette::Text), QColor(Qt::red));
}

// No thread factory is set here, so the start fails after the line was chosen. The error goes to
// the handler once, and the window falls back to the state it had before the click: green panel,
// "Iniciar", timer off and no current reading thread.
TEST_F(JanelaTest, StartWithoutReadingThreadIsRefusedWithAnErrorAndStaysStopped) {
    escolher(linhas()->itemText(0));
    btnInicio()->click();
    ASSERT_EQ(erros_.size(), 1);
    EXPECT_TRUE(erros_[0].contains(QStringLiteral("não foi iniciado")));
    EXPECT_EQ(btnInicio()->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(corPainel(), TF_ProducaoAutomatizada::kVerde);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_FALSE(ThreadLeituraAtual);
}

TEST_F(JanelaTest, NullImprimeEtiquetaErroRefusesTheStartWithAClearError) {
    const QString linha = linhas()->itemText(0);
    // The null is written before the new window is built, so that the window reads it along with
    // the line.
    db::Query(QStringLiteral("update kesto_pcp.linha_producao set imprime_etiqueta_erro = null "
                             "where descricao = :d"))
        .bind(QStringLiteral("d"), linha)
        .execSql();
    // The factory belongs to the window, so it is set again on the new one. With it in place, the
    // refusal below can be put down to the null column and not to a missing reading thread.
    delete janela_.data();
    janela_ = new TF_ProducaoAutomatizada;
    usarThreadEspera();
    janela_->show();
    escolher(linha);
    btnInicio()->click();
    ASSERT_EQ(erros_.size(), 1);
    EXPECT_TRUE(erros_[0].contains(QStringLiteral("IMPRIME_ETIQUETA_ERRO")))
        << erros_[0].toStdString();
    // The refusal leaves no reading thread behind.
    EXPECT_FALSE(ultima_);
    EXPECT_EQ(btnInicio()->text(), QStringLiteral("Iniciar"));
}

TEST_F(JanelaTest, RunningStateDisablesChoicesRefusesCloseAndF10Stops) {
    usarThreadEspera();
    escolher(QStringLiteral("TODAS"));
    controle<QCheckBox>("cbReiniciaThread")->setChecked(true);
    // A flag left over from an earlier run. The start has to clear it, otherwise the end of the
    // new thread would be taken for an error.
    janela_->estado().vErroThread = true;
    btnInicio()->click();
    ASSERT_TRUE(erros_.isEmpty()) << erros_.join(u'\n').toStdString();
    ASSERT_TRUE(ultima_);
    // Kept apart because the restart further down makes the factory overwrite ultima_.
    QPointer<ThreadEspera> primeira = ultima_;
    EXPECT_EQ(ThreadLeituraAtual.data(), primeira.data());
    EXPECT_TRUE(primeira->isRunning());
    EXPECT_EQ(primeira->limpezas.load(), 1);
    EXPECT_EQ(primeira->idioma, 0);
    EXPECT_EQ(primeira->rendimento.toInt(), 0);
    EXPECT_FALSE(janela_->estado().vErroThread.load());
    // The restart wish in the shared state comes from the check box ticked before the start.
    EXPECT_TRUE(janela_->estado().vReiniciaThread.load());
    EXPECT_EQ(btnInicio()->text(), QStringLiteral("Parar"));
    EXPECT_EQ(corPainel(), TF_ProducaoAutomatizada::kVermelho);
    EXPECT_EQ(status()->text(), QStringLiteral("Aguardando a pesagem..."));
    EXPECT_TRUE(timer()->isActive());
    EXPECT_FALSE(linhas()->isEnabled());
    EXPECT_FALSE(data()->isEnabled());
    // The close button is taken off the frame while the line runs; close() from code is refused as
    // well, which the next checks cover.
    EXPECT_FALSE(janela_->windowFlags() & Qt::WindowCloseButtonHint);

    // No close while running.
    EXPECT_FALSE(janela_->close());
    EXPECT_TRUE(janela_);
    EXPECT_TRUE(janela_->isVisible());

    // Timer restart: the first half stops the thread, the second starts a new one.
    janela_->TimerThreadTimer();
    ASSERT_TRUE(ultima_);
    EXPECT_NE(ultima_.data(), primeira.data());
    EXPECT_EQ(ThreadLeituraAtual.data(), ultima_.data());
    EXPECT_EQ(btnInicio()->text(), QStringLiteral("Parar"));
    // The first thread may already have freed itself during the restart, so its marks are checked
    // only if it is still there.
    if (primeira) {
        EXPECT_TRUE(primeira->Terminated());
        EXPECT_EQ(primeira->desconexoes.load(), 1);
    }
    esperarFim(primeira);

    // F10 from any control stops (operator stop clears the restart wish).
    QPointer<ThreadEspera> segunda = ultima_;
    // The key goes to the grid, not to the window or the button, to show that the shortcut works
    // wherever the focus is.
    QTest::keyClick(controle<QTableView>("cxGrid1"), Qt::Key_F10);
    EXPECT_EQ(btnInicio()->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(status()->text(), QStringLiteral("Parado"));
    EXPECT_EQ(corPainel(), TF_ProducaoAutomatizada::kVerde);
    EXPECT_FALSE(timer()->isActive());
    // The wish must be cleared on an operator's stop: it is what makes a thread's end start the
    // line again, as the next test shows.
    EXPECT_FALSE(janela_->estado().vReiniciaThread.load());
    EXPECT_TRUE(linhas()->isEnabled());
    EXPECT_TRUE(data()->isEnabled());
    EXPECT_TRUE(janela_->windowFlags() & Qt::WindowCloseButtonHint);
    // The stop asks the thread to end but does not wait for it, so right after the key it still
    // exists with its stop mark set.
    ASSERT_TRUE(segunda);
    EXPECT_TRUE(segunda->Terminated());
    esperarFim(segunda);
    // Objects released with deleteLater are not reliably freed by processEvents alone when the
    // test is not inside an event loop, so the deferred deletions are delivered explicitly before
    // the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(segunda) << "the thread frees itself when it ends";
    EXPECT_EQ(status()->text(), QStringLiteral("Parado"));

    // Stopped: the window closes and frees itself.
    EXPECT_TRUE(janela_->close());
    // The window also deletes itself through a deferred deletion. TearDown then finds janela_ null
    // and skips it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(janela_);
    EXPECT_FALSE(ThreadLeituraAtual);
}

// A thread that ends with the error flag stops the station; with the restart wish the station
// starts again on a new thread.
TEST_F(JanelaTest, ThreadEndWithErrorFlagStopsTheWindowOrRestartsIt) {
    usarThreadEspera();
    escolher(QStringLiteral("TODAS"));
    // Both passes use one window. The first ends with the line stopped by the error, which lets
    // the second start it with the same click; the second ends with an explicit stop, so nothing
    // runs on into TearDown.
    for (const bool reinicia : {false, true}) {
        SCOPED_TRACE(reinicia ? "restart wished" : "no restart");
        btnInicio()->click();
        ASSERT_TRUE(ultima_);
        QPointer<ThreadEspera> thread = ultima_;
        // As a failing cycle leaves them.
        janela_->estado().vErroThread = true;
        // Both flags are set after the click because the start itself clears the error flag and
        // sets the wish from the check box; set earlier, they would be overwritten.
        janela_->estado().vReiniciaThread = reinicia;
        thread->Terminate();
        esperarFim(thread);
        // Leaves time for the end handler and, in the second pass, for the restart it triggers.
        QTest::qWait(20);
        if (reinicia) {
            ASSERT_TRUE(ultima_);
            EXPECT_NE(ultima_.data(), thread.data());
            EXPECT_EQ(ThreadLeituraAtual.data(), ultima_.data());
            EXPECT_TRUE(ultima_->isRunning());
            EXPECT_EQ(btnInicio()->text(), QStringLiteral("Parar"));
            EXPECT_TRUE(timer()->isActive());
            btnInicio()->click();
            esperarFim(ultima_);
        } else {
            EXPECT_EQ(btnInicio()->text(), QStringLiteral("Iniciar"));
            // Only the operator can start it again: the stop says why, in red.
            EXPECT_EQ(status()->text(),
                      QStringLiteral("Parado: a leitura da linha terminou com erro"));
            EXPECT_EQ(status()->palette().color(QPalette::Text), QColor(Qt::red));
            EXPECT_FALSE(timer()->isActive());
        }
    }
}

TEST_F(JanelaTest, AnOldThreadsEndLeavesItsSuccessorAloneAndStartIsNotReentered) {
    // A start pressed again while the thread is being set up (boxes, socket waits) is ignored.
    int criadas = 0;
    // The factory presses the start button from inside the start that called it. If the second
    // press were accepted, it would call the factory again and so on without end; a count of 1
    // shows that it was ignored. The lambda refers to a local variable, so the line has to be
    // stopped before the test returns.
    janela_->definirFabricaThread([&](const JanelaLeitura&) {
        ++criadas;
        btnInicio()->click();
        return ultima_ = new ThreadEspera;
    });
    escolher(QStringLiteral("TODAS"));
    btnInicio()->click();
    EXPECT_EQ(criadas, 1);
    ASSERT_TRUE(ultima_);
    EXPECT_EQ(btnInicio()->text(), QStringLiteral("Parar"));

    // The end handler of a thread that is not the current one changes nothing.
    janela_->estado().vErroThread = true;
    // Any object other than the current reading thread will do as the sender. The error flag is
    // raised first, so a handler that did not compare the sender with the current thread would
    // stop the window here.
    QObject antiga;
    janela_->ExecutarDepoisThread(&antiga);
    EXPECT_EQ(btnInicio()->text(), QStringLiteral("Parar"));
    EXPECT_EQ(status()->text(), QStringLiteral("Aguardando a pesagem..."));
    // Lowered again so that the stop below is an ordinary one and not an end with error.
    janela_->estado().vErroThread = false;
    QPointer<ThreadEspera> thread = ultima_;
    btnInicio()->click();
    esperarFim(thread);
}

TEST_F(JanelaTest, StartThatFailsReadingTheConfigurationLeavesTheWindowStopped) {
    usarThreadEspera();
    escolher(QStringLiteral("TODAS"));
    // Taken after the line was chosen, so it is the text that a failed start has to leave in
    // place.
    const QString antes = status()->text();
    // Without this table the start fails partway, with the factory already set. The checks below
    // look at everything a start changes: caption, colour, status, timer, enabled controls, close
    // button and current thread.
    db::Query(QStringLiteral("drop table kesto.config_kesto")).execSql();

    btnInicio()->click();

    ASSERT_EQ(erros_.size(), 1) << "the failure reaches the error dialog";
    EXPECT_EQ(btnInicio()->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(corPainel(), TF_ProducaoAutomatizada::kVerde);
    EXPECT_EQ(status()->text(), antes);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_TRUE(linhas()->isEnabled());
    EXPECT_TRUE(data()->isEnabled());
    EXPECT_TRUE(janela_->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(ultima_) << "the thread that never ran goes with the failed start";
    EXPECT_FALSE(ThreadLeituraAtual);
}

// Records of two lines today, and one of yesterday.
void gravarRegistros() {
    // Writes a record dated the given number of days before the server's current time, without a
    // pre-label. The ids start at 900001, which lets the tests tell these records from those the
    // demo plant already holds.
    const auto inserir = [](int id, const QVariant& linha, const QVariant& mensagem, int dias) {
        db::Query q(QStringLiteral(
            "insert into kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
            "data_criacao, mensagem_erro, origem_automatica) values (:id, :linha, :data, :msg, "
            "1)"));
        q.bind(QStringLiteral("id"), id, db::ParamType::Integer);
        q.bind(QStringLiteral("linha"), linha, db::ParamType::Float);
        q.bind(QStringLiteral("data"), host::DataServidor().addDays(-dias),
               db::ParamType::DateTime);
        q.bind(QStringLiteral("msg"), mensagem, db::ParamType::Text);
        q.execSql();
    };
    db::Query linhas(
        QStringLiteral("select id_linha_producao from kesto_pcp.linha_producao "
                       "order by id_linha_producao"));
    linhas.open();
    // open() leaves the query on its first row, so a is the line with the lowest id and b the next
    // one. Tests that take the first line in id order therefore get a, which owns 900001, 900003,
    // 900005 and 900006.
    const QVariant a = linhas.field(0).value();
    linhas.next();
    const QVariant b = linhas.field(0).value();
    inserir(900001, a, QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada"), 0);
    inserir(900002, b, QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança"), 0);
    // The leading spaces check that the message is trimmed before its code is read.
    inserir(900003, a, QStringLiteral("  ERROR_9999: Erro geral"), 0);
    inserir(900004, b, QStringLiteral("ERROR_X123: texto"), 0);
    // A null message: the record has to appear in the grid, but without a colour.
    inserir(900005, a, QVariant(), 0);
    inserir(900006, a, QStringLiteral("ERROR_0001: ontem"), 1);
}

TEST_F(JanelaTest, GridShowsTheDaysRecordsNewestFirstColouredByCode) {
    gravarRegistros();
    escolher(QStringLiteral("TODAS"));
    janela_->btnatualizarClick();
    ASSERT_TRUE(erros_.isEmpty()) << erros_.join(u'\n').toStdString();
    ModeloRegistros& grade = *controle<ModeloRegistros>("MainTable");
    QList<int> ids;
    for (int i = 0; i < grade.rowCount(); ++i) {
        const int id = grade.valor(i, QStringLiteral("id_producao_automatica")).toInt();
        // Drops the demo's own records, so the exact list below holds whatever the demo contains
        // for today.
        if (id >= 900000) ids.append(id);
    }
    // Highest id first. 900006 is missing because it is dated yesterday.
    EXPECT_EQ(ids, (QList<int>{900005, 900004, 900003, 900002, 900001}));

    // Returns the text "ausente" for a record that is not in the grid. An empty value already
    // means a row without a background, so the two cases must not look alike.
    const auto cor = [&](int id) {
        for (int i = 0; i < grade.rowCount(); ++i) {
            if (grade.valor(i, QStringLiteral("id_producao_automatica")).toInt() == id) {
                return grade.data(grade.index(i, 0), Qt::BackgroundRole);
            }
        }
        return QVariant(QStringLiteral("ausente"));
    };
    // Code 5 has a colour of its own, and codes 1 and 9999 share another. "ERROR_X123" and the
    // null message give no code, so their rows keep the default background.
    EXPECT_EQ(cor(900001), QVariant(kCorErro0005));
    EXPECT_EQ(cor(900002), QVariant(kCorErro9999));
    EXPECT_EQ(cor(900003), QVariant(kCorErro9999));
    EXPECT_EQ(cor(900004), QVariant());
    EXPECT_EQ(cor(900005), QVariant());
    EXPECT_EQ(grade.headerData(10, Qt::Horizontal).toString(), QStringLiteral("Mensagem"));

    // A recorded box of the demo shows its box and product; a reading without pre-label only
    // the event, even when the event names an order.
    db::Query op(
        QStringLiteral("update kesto_pcp.producao_automatica set id_tabela_pcp = 1001 "
                       "where id_producao_automatica = 900002"));
    op.execSql();
    janela_->btnatualizarClick();
    // Values are compared as text, so an integer id and an id given as a string both match.
    // Returns the first matching row, or -1 when there is none.
    const auto linhaDe = [&](const QString& campo, const QVariant& valor) {
        for (int i = 0; i < grade.rowCount(); ++i)
            if (grade.valor(i, campo).toString() == valor.toString()) return i;
        return -1;
    };
    // The message's whole text is in its cell's tooltip.
    const int usada = linhaDe(QStringLiteral("id_producao_automatica"), 900001);
    ASSERT_GE(usada, 0);
    // The message sits in the last column, so the index is worked out from the column count.
    EXPECT_EQ(grade.data(grade.index(usada, grade.columnCount() - 1), Qt::ToolTipRole).toString(),
              QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada"));
    const int caixa = linhaDe(QStringLiteral("id_pre_etiqueta"), QStringLiteral("1000001"));
    ASSERT_GE(caixa, 0);
    EXPECT_EQ(grade.valor(caixa, QStringLiteral("numero_caixa")).toString(), u"000003");
    EXPECT_EQ(grade.valor(caixa, QStringLiteral("op")).toInt(), 1001);
    EXPECT_EQ(grade.valor(caixa, QStringLiteral("codigo_produto")).toString(), u"1001");
    EXPECT_DOUBLE_EQ(grade.valor(caixa, QStringLiteral("peso_liquido")).toDouble(), 18.76);
    // The gross weight is the net weight plus 0.60, here 18.76 + 0.60 = 19.36.
    EXPECT_DOUBLE_EQ(grade.valor(caixa, QStringLiteral("peso")).toDouble(), 18.76 + 0.60);
    EXPECT_EQ(grade.valor(caixa, QStringLiteral("data_criacao")).typeId(), QMetaType::QDateTime);
    // Nineteen characters are what a date and a time to the second take: 10 + 1 + 8.
    EXPECT_EQ(grade.data(grade.index(caixa, 0)).toString().size(), 19);
    const int semEtiqueta = linhaDe(QStringLiteral("id_producao_automatica"), 900002);
    ASSERT_GE(semEtiqueta, 0);
    // The update above gave this record an order, yet its order, box, weight and product fields
    // must stay null because it has no pre-label.
    for (const char* campo : {"op", "numero_caixa", "peso", "codigo_produto", "data_etiqueta"})
        EXPECT_TRUE(grade.valor(semEtiqueta, QLatin1String(campo)).isNull()) << campo;

    // One line shows only its records; changing the date alone does not reload.
    db::Query primeira(
        QStringLiteral("select descricao from kesto_pcp.linha_producao "
                       "order by id_linha_producao"));
    primeira.open();
    escolher(primeira.field(0).asString());
    // The count after the line was chosen. It has to survive the date change, since it is the
    // refresh that reads the new date.
    const int todas = grade.rowCount();
    data()->setDate(data()->date().addDays(-1));
    EXPECT_EQ(grade.rowCount(), todas);
    janela_->btnatualizarClick();
    ids.clear();
    for (int i = 0; i < grade.rowCount(); ++i) {
        ids.append(grade.valor(i, QStringLiteral("id_producao_automatica")).toInt());
    }
    // 900006 belongs to this line and to yesterday. 900001 belongs to the same line but to today,
    // so its absence shows that the day has an upper limit as well as a lower one.
    EXPECT_TRUE(ids.contains(900006));
    EXPECT_FALSE(ids.contains(900001));
}

// The counters beside the grid follow the chosen line's records, and choosing a code filters the
// grid to it until it is chosen again.
TEST_F(JanelaTest, CountersPanelCountsTheLineAndFiltersTheGridByCode) {
    db::Query primeira(
        QStringLiteral("select id_linha_producao, descricao from kesto_pcp.linha_producao "
                       "order by id_linha_producao"));
    primeira.open();
    const qint64 linha = primeira.field(0).asInteger();
    // Counts straight from the database with the date shown in the window, giving a figure to
    // compare with the label that does not come from the panel.
    const auto rejeitadasNoBanco = [&] {
        return LerContadoresLinha(db::Data_Base(), linha, data()->date(), host::DataServidor())
            .rejeitadas;
    };
    // Taken before the records are added, so the test checks an increase of one and does not
    // depend on how many rejections the demo already has.
    const int antes = rejeitadasNoBanco();
    gravarRegistros();
    escolher(primeira.field(1).asString());
    janela_->btnatualizarClick();
    ASSERT_TRUE(erros_.isEmpty()) << erros_.join(u'\n').toStdString();

    // Of the line's three new records only 900001 carries a catalogue code.
    EXPECT_EQ(rejeitadasNoBanco(), antes + 1);
    EXPECT_EQ(controle<QLabel>("lblRejeitadas")->text(), QString::number(antes + 1));
    QListWidget* codigos = controle<QListWidget>("lstRejeicoes");
    QListWidgetItem* erro5 = nullptr;
    // The code is kept in the item's user data, while its text carries the description shown to
    // the operator; searching by the data does not depend on the wording.
    for (int i = 0; i < codigos->count(); ++i)
        if (codigos->item(i)->data(Qt::UserRole).toString() == u"ERROR_0005")
            erro5 = codigos->item(i);
    ASSERT_TRUE(erro5);
    EXPECT_TRUE(erro5->text().contains(QStringLiteral("Caixa já utilizada")));

    ModeloRegistros& grade = *controle<ModeloRegistros>("MainTable");
    const auto ids = [&] {
        QList<int> lista;
        for (int i = 0; i < grade.rowCount(); ++i)
            lista.append(grade.valor(i, QStringLiteral("id_producao_automatica")).toInt());
        return lista;
    };
    // 900005 has no message and therefore no code. Its presence now, its absence under the filter
    // and its return afterwards show the filter switching on and off.
    ASSERT_TRUE(ids().contains(900005));
    emit codigos->itemClicked(erro5);
    ASSERT_TRUE(erros_.isEmpty()) << erros_.join(u'\n').toStdString();
    EXPECT_TRUE(ids().contains(900001));
    EXPECT_FALSE(ids().contains(900005));
    for (int i = 0; i < grade.rowCount(); ++i)
        EXPECT_TRUE(
            grade.valor(i, QStringLiteral("mensagem")).toString().startsWith(u"ERROR_0005"));

    // The item is looked up again instead of reusing erro5, because a reload that refills the list
    // would leave that pointer dangling. The second choice of the same code removes the filter.
    for (int i = 0; i < codigos->count(); ++i)
        if (codigos->item(i)->data(Qt::UserRole).toString() == u"ERROR_0005")
            emit codigos->itemClicked(codigos->item(i));
    EXPECT_TRUE(ids().contains(900005));

    // A picture of the window with its counters (ESTEIRA_CAPTURAS names a folder to keep it).
    janela_->setUpdatesEnabled(true);
    janela_->showNormal();
    janela_->resize(1280, 720);
    const QImage tela = janela_->grab().toImage();
    // The grabbed image is in device pixels: with a pixel ratio of 2 the 1280 by 720 window gives
    // 2560 by 1440.
    ASSERT_EQ(tela.size(), QSize(1280, 720) * tela.devicePixelRatio());
    // The panel's corner is mapped to window coordinates, since its own position is relative to
    // its parent widget.
    const QRect painel(controle<QWidget>("pnContadores")->mapTo(janela_, QPoint()),
                       controle<QWidget>("pnContadores")->size());
    EXPECT_TRUE(janela_->rect().contains(painel)) << "the counters are inside the window";
    if (const QString pasta = qEnvironmentVariable("ESTEIRA_CAPTURAS"); !pasta.isEmpty()) {
        EXPECT_TRUE(tela.save(pasta + QStringLiteral("/estacao.png")));
    }
}

// Choosing a line names its supplier in the caption and the F10 legend.
TEST_F(JanelaTest, ChoosingALineNamesItsSupplier) {
    const QString serial = QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial");
    // The middle case has a title different from the other two, so the third also checks that the
    // title changes back.
    const struct {
        const char* linha;
        QString titulo, legenda;
    } casos[] = {
        {"ESTEIRA 03 - TORFRESMA", serial, QStringLiteral("- Parar Automação Torfresma")},
        {"ESTEIRA 01 - ASUAN", QStringLiteral("Produção Automática - Asuan"),
         QStringLiteral("- Parar Automação Asuan")},
        {"ESTEIRA 02 - APLIPACK", serial, QStringLiteral("- Parar Automação Aplipack")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.linha);
        escolher(QString::fromUtf8(c.linha));
        ASSERT_TRUE(erros_.isEmpty()) << erros_.join(u'\n').toStdString();
        EXPECT_EQ(janela_->windowTitle(), c.titulo);
        EXPECT_EQ(controle<QLabel>("Label4")->text(), c.legenda);
    }
}

TEST_F(JanelaTest, GridLoadsTheDayAPageAtATimeWithoutGapsOrRepeats) {
    {
        // The 600 rows are written in one transaction, and the commit comes before the window
        // reads them.
        db::Transaction t;
        db::Query q(QStringLiteral(
            "insert into kesto_pcp.producao_automatica (id_producao_automatica, "
            "id_linha_producao, data_criacao, mensagem_erro, origem_automatica) values (:id, "
            "null, :data, 'ERROR_0001: x', 1)"));
        // One moment is shared by all the rows, so the date cannot tell them apart at a page
        // border; the pages have to be separated by id.
        const QDateTime agora = host::DataServidor();
        for (int id = 910000; id < 910600; ++id) {
            q.bind(QStringLiteral("id"), id, db::ParamType::Integer);
            q.bind(QStringLiteral("data"), agora, db::ParamType::DateTime);
            q.execSql();
        }
        t.commit();
    }
    // Counts the day's events without a pre-label. The grid can also hold rows with one, so its
    // total is compared with "at least" and the exact comparison is made on rows whose pre-label
    // is null.
    db::Query dia(
        QStringLiteral("select count(*) from kesto_pcp.producao_automatica "
                       "where id_pre_etiqueta is null and data_criacao >= :inicio"));
    dia.bind(QStringLiteral("inicio"), QDateTime(host::DataServidor().date(), QTime(0, 0)),
             db::ParamType::DateTime);
    dia.open();
    const int doDia = dia.field(0).asInteger();
    ASSERT_GE(doDia, 600);

    escolher(QStringLiteral("TODAS"));
    janela_->btnatualizarClick();
    ModeloRegistros& grade = *controle<ModeloRegistros>("MainTable");
    // One page is 256 rows, so 600 records need at least three: 256 + 256 + 88.
    EXPECT_EQ(grade.rowCount(), 256);
    EXPECT_TRUE(grade.canFetchMore());
    while (grade.canFetchMore())
        grade.fetchMore();
    ASSERT_TRUE(erros_.isEmpty()) << erros_.join(u'\n').toStdString();
    ASSERT_GE(grade.rowCount(), doDia);
    // Starts at the largest value so that the first row passes. Each id must then be strictly
    // smaller than the one before, which catches both a repeated row and a wrong order; the count
    // after the loop catches a gap.
    qlonglong anterior = std::numeric_limits<qlonglong>::max();
    int semEtiqueta = 0;
    for (int i = 0; i < grade.rowCount(); ++i) {
        const qlonglong id = grade.valor(i, QStringLiteral("id_producao_automatica")).toLongLong();
        EXPECT_LT(id, anterior) << "row " << i;
        anterior = id;
        if (grade.valor(i, QStringLiteral("id_pre_etiqueta")).isNull()) ++semEtiqueta;
    }
    EXPECT_EQ(semEtiqueta, doDia);

    // A reload starts again at the newest page.
    janela_->btnatualizarClick();
    EXPECT_EQ(grade.rowCount(), 256);
    // The highest id inserted: 910000 + 599.
    EXPECT_EQ(grade.valor(0, QStringLiteral("id_producao_automatica")).toInt(), 910599);
}

TEST(CorErroTest, CodeFromPositionsSevenToTen) {
    // Positions count from 1 after leading spaces are removed: in "ERROR_0005" the digits 0005
    // stand at 7 to 10 and give 5. A result of 0 means no code, which is what a letter among the
    // digits, a null message or a lower-case prefix gives.
    const struct {
        QVariant mensagem;
        int codigo;
    } casos[] = {
        {QStringLiteral("ERROR_0005: Caixa"), 5},
        {QStringLiteral("ERROR_0001: x"), 1},
        {QStringLiteral("ERROR_9999: Erro geral"), 9999},
        {QStringLiteral("   ERROR_0012: aparado"), 12},
        {QStringLiteral("ERROR_X123: x"), 0},
        {QStringLiteral("Falha sem código"), 0},
        {QVariant(), 0},
        {QStringLiteral("error_0005 minúsculo"), 0},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(CodigoErroMensagem(caso.mensagem), caso.codigo)
            << caso.mensagem.toString().toStdString();
    }
    EXPECT_EQ(CorCodigoErro(5), kCorErro0005);
    EXPECT_EQ(CorCodigoErro(1), kCorErro9999);
    // Codes 4 and 6 are the neighbours of 5, so a comparison by range instead of by equality would
    // fail here. Code 0 gives an invalid colour, which leaves the row uncoloured.
    EXPECT_EQ(CorCodigoErro(4), kCorErro9999);
    EXPECT_EQ(CorCodigoErro(6), kCorErro9999);
    EXPECT_FALSE(CorCodigoErro(0).isValid());
}

TEST_F(JanelaTest, MonitoringLogFormatAndShowHide) {
    // The group captures everything after the time stamp, including trailing spaces, so the text
    // must reach the log unaltered.
    const QRegularExpression formato(
        QStringLiteral("^\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}:\\d{2}: (.*)$"));
    janela_->Monitoragem(QStringLiteral("antes"));
    EXPECT_TRUE(controle<QPlainTextEdit>("mmMonitorar")->toPlainText().isEmpty())
        << "nothing while unchecked";

    controle<QCheckBox>("cbMonitorar")->setChecked(true);
    EXPECT_TRUE(controle<QPlainTextEdit>("mmMonitorar")->isVisible());
    janela_->Monitoragem(QStringLiteral("Inicio Periferico "));
    const QStringList linhas = controle<QPlainTextEdit>("mmMonitorar")->toPlainText().split(u'\n');
    ASSERT_EQ(linhas.size(), 1);
    const auto encontrado = formato.match(linhas[0]);
    ASSERT_TRUE(encontrado.hasMatch()) << linhas[0].toStdString();
    EXPECT_EQ(encontrado.captured(1), QStringLiteral("Inicio Periferico "));

    // Lines from another thread arrive in the order they were produced.
    QThread* produtor = QThread::create([this] {
        for (int i = 0; i < 50; ++i)
            janela_->estado().Monitoragem(QString::number(i));
    });
    // wait() blocks this thread without running events, so all 50 lines are produced before the
    // window can show any of them; processEvents then delivers them in order.
    produtor->start();
    produtor->wait();
    delete produtor;
    QCoreApplication::processEvents();
    QStringList recebidas = controle<QPlainTextEdit>("mmMonitorar")->toPlainText().split(u'\n');
    // The line logged earlier plus the 50 new ones, hence the offset of 1 in the loop.
    ASSERT_EQ(recebidas.size(), 51);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(formato.match(recebidas[i + 1]).captured(1), QString::number(i));
    }

    // Unchecking hides the log but keeps its text. It is the next check that empties it, so the
    // old lines last until monitoring is turned on again.
    controle<QCheckBox>("cbMonitorar")->setChecked(false);
    EXPECT_FALSE(controle<QPlainTextEdit>("mmMonitorar")->isVisible());
    EXPECT_EQ(controle<QPlainTextEdit>("mmMonitorar")->toPlainText().split(u'\n').size(), 51)
        << "lines stay";
    controle<QCheckBox>("cbMonitorar")->setChecked(true);
    EXPECT_TRUE(controle<QPlainTextEdit>("mmMonitorar")->toPlainText().isEmpty())
        << "checking again clears";
}

TEST(PortIsOpenTest, TrueOnlyWhenSomethingListens) {
    garantirAplicacao();
    QTcpServer servidor;
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
    EXPECT_TRUE(
        TF_ProducaoAutomatizada::PortIsOpen(servidor.serverPort(), QStringLiteral("127.0.0.1")));
    // Read before close(), after which the server no longer reports its port. The system chose a
    // free port, so nothing is fixed in the test.
    const quint16 porta = servidor.serverPort();
    servidor.close();
    EXPECT_FALSE(TF_ProducaoAutomatizada::PortIsOpen(porta, QStringLiteral("127.0.0.1")));
}

TEST_F(JanelaTest, ErrorTableButtonShowsTheTableInThePreviewAndFreesIt) {
    auto* botao = controle<QToolButton>("btnTabelaErros");
    EXPECT_EQ(botao->toolTip(), QStringLiteral("Tabela de Erros PLC/ERP"));
    QString titulo;
    // The preview is modal: it is read and closed from the event loop it runs.
    QTimer::singleShot(0, [&titulo] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        titulo = modal->windowTitle();
        modal->close();
    });
    botao->click();
    EXPECT_EQ(titulo, QStringLiteral("Visualização"));
    EXPECT_TRUE(erros_.isEmpty()) << erros_.join(u'\n').toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(janela_->findChildren<QDialog*>().size(), 0) << "the preview is freed after use";
}

// ---- what the operator sees of the line: alarms, the state row, the last label --------------

// Keeps the picture of the window when ESTEIRA_CAPTURAS names a folder (the README's pictures).
void guardarCaptura(QWidget& janela, const char* nome) {
    // Without the variable nothing happens: the window is not resized and no file is written, so
    // an ordinary run is unaffected.
    const QString pasta = qEnvironmentVariable("ESTEIRA_CAPTURAS");
    if (pasta.isEmpty()) return;
    janela.setUpdatesEnabled(true);
    janela.showNormal();
    janela.resize(1280, 720);
    QCoreApplication::processEvents();
    EXPECT_TRUE(janela.grab().toImage().save(pasta + u'/' + QLatin1String(nome)));
}

// Waits (bounded) for a condition that the UI thread's events bring about.
template <typename Condicao>
bool esperarQue(Condicao condicao, int limiteMs = 10000) {
    // Checks before each 10 ms wait, so a condition already met returns at once. The condition
    // runs again for the result and must therefore bear repeating; one that queries the database
    // makes the real limit longer than limiteMs.
    for (int i = 0; i < limiteMs / 10 && !condicao(); ++i)
        QTest::qWait(10);
    return condicao();
}

// Sends a label to the port as a label job does, on a thread of its own, naming its box; the
// failure's message, empty when it was sent.
QString imprimirComoJob(const QByteArray& zpl, const QString& porta, const QString& caixa) {
    QString falha;
    std::thread job([&] {
        // Names the box for as long as this object lives, so it has to be created before the label
        // is sent and on the same thread.
        const labels::CaixaEmImpressao emImpressao(caixa);
        // An exception that left the thread's function would end the whole process, so it is
        // turned into text here.
        try {
            labels::EnviarParaPorta(QString::fromUtf8(zpl), porta);
        } catch (const std::exception& e) {
            falha = host::MensagemExcecao(e);
        }
    });
    // The join makes falha complete before it is returned. It also blocks the UI thread, so what
    // the window does with the result comes later, and callers wait for it with esperarQue.
    job.join();
    return falha;
}

// The station's row of kesto_pcp.estado_linha_automatizada for a line.
struct EstadoLinhaGravado {
    bool existe = false;
    // The value -1 cannot be mistaken for the stored 0 (stopped) or 1 (running).
    int executando = -1;
    QDateTime desde, alarmeDesde, etiquetaEm, atualizadoEm, agora;
    QVariant alarme;
    QString etiqueta, caixa;
};

// A row is identified by line and station together, so this reads the one written by this
// terminal. When there is none, the result has existe false and just the server's time filled in.
EstadoLinhaGravado lerEstadoLinha(qint64 linha) {
    db::Query q(QStringLiteral(
        "select executando, desde, alarme, alarme_desde, ultima_etiqueta, ultima_etiqueta_caixa, "
        "ultima_etiqueta_em, atualizado_em from kesto_pcp.estado_linha_automatizada "
        "where id_linha_producao = :linha and estacao = :estacao"));
    q.bind(QStringLiteral("linha"), linha, db::ParamType::Float);
    q.bind(QStringLiteral("estacao"), host::NomeTerminal(), db::ParamType::Text);
    q.open();
    EstadoLinhaGravado e;
    // The server's clock, so the row's times can be compared without depending on the clock of the
    // machine that runs the test.
    e.agora = host::DataServidor();
    if (q.isEmpty()) return e;
    e.existe = true;
    e.executando = int(q.field(0).asInteger());
    e.desde = q.field(1).asDateTime();
    // A null alarm becomes an invalid value, so isValid() tells an open alarm from none.
    e.alarme = q.field(2).isNull() ? QVariant() : QVariant(q.field(2).asString());
    e.alarmeDesde = q.field(3).asDateTime();
    e.etiqueta = q.field(4).asString();
    e.caixa = q.field(5).asString();
    e.etiquetaEm = q.field(6).asDateTime();
    e.atualizadoEm = q.field(7).asDateTime();
    return e;
}

TEST(AlarmesEstacaoTest, OneAlarmPerCauseOldestFirstWithHeadlessLines) {
    garantirAplicacao();
    AlarmesEstacao alarmes;
    alarmes.definirEcoSaidaPadrao(true);
    // Started before the first alarm so that each echoed line is captured; the lines are compared
    // after the last alarm is closed.
    testing::internal::CaptureStdout();
    alarmes.abrir(CausaAlarme::Impressora, QStringLiteral("tcp://127.0.0.1:9 - recusada"));
    QTest::qWait(1100);  // a later second for the second alarm
    alarmes.abrir(CausaAlarme::Banco, QStringLiteral("a linha aguarda o banco de dados"));
    // A cause already open keeps its start and takes the new detail, without a second line.
    alarmes.abrir(CausaAlarme::Impressora, QStringLiteral("tcp://127.0.0.1:9 - tempo esgotado"));
    ASSERT_EQ(alarmes.abertos().size(), 2);
    EXPECT_EQ(alarmes.maisAntigo()->texto(),
              QStringLiteral("Impressora inacessível: tcp://127.0.0.1:9 - tempo esgotado"));
    EXPECT_LT(alarmes.abertos()[0].desde, alarmes.abertos()[1].desde);
    alarmes.encerrar(CausaAlarme::Impressora);
    alarmes.encerrar(CausaAlarme::Impressora);  // nothing open: no line
    EXPECT_EQ(alarmes.maisAntigo()->causa, CausaAlarme::Banco);
    alarmes.encerrarTodos();
    EXPECT_FALSE(alarmes.maisAntigo());
    const QStringList linhas = QString::fromLocal8Bit(testing::internal::GetCapturedStdout())
                                   .split(u'\n', Qt::SkipEmptyParts);
    // Two openings and two closings. Neither the second opening of the printer alarm nor its
    // second closing adds a line.
    ASSERT_EQ(linhas.size(), 4) << linhas.join(u'\n').toStdString();
    // The first line has the detail given at the opening. The closing line further down has the
    // newer one, because the repeated opening replaced the detail and kept the start time.
    EXPECT_TRUE(linhas[0].startsWith(
        QStringLiteral("Alarme: Impressora inacessível: tcp://127.0.0.1:9 - recusada (desde ")));
    EXPECT_TRUE(linhas[1].startsWith(
        QStringLiteral("Alarme: Banco de dados inacessível: a linha aguarda o banco de dados")));
    EXPECT_EQ(linhas[2],
              QStringLiteral("Alarme encerrado: Impressora inacessível: tcp://127.0.0.1:9 - tempo "
                             "esgotado"));
    EXPECT_EQ(linhas[3], QStringLiteral("Alarme encerrado: Banco de dados inacessível: a linha "
                                        "aguarda o banco de dados"));

    const struct {
        CausaAlarme causa;
        const char* texto;
    } causas[] = {
        {CausaAlarme::Impressora, "Impressora inacessível"},
        {CausaAlarme::Banco, "Banco de dados inacessível"},
        {CausaAlarme::Controlador, "Controlador desconectado"},
        {CausaAlarme::LigacaoOpc, "Ligação OPC caída"},
        {CausaAlarme::Balanca, "Balança sem resposta"},
    };
    for (const auto& c : causas)
        EXPECT_EQ(textoCausa(c.causa), QString::fromUtf8(c.texto));
}

// A running line whose printer goes away: the band and the station's row carry the alarm until
// the printer is back; each label sent is the last label, in the window and in the row.
TEST_F(JanelaTest, PrinterDownOpensTheAlarmInTheBandAndTheRowUntilItIsBack) {
    usarThreadEspera();
    escolher(QStringLiteral("ESTEIRA 03 - TORFRESMA"));
    const qint64 linha =
        janela_->estado().linhaAtual().campo(QStringLiteral("id_linha_producao")).asInteger();
    EXPECT_FALSE(lerEstadoLinha(linha).existe) << "no row before the line ran";
    btnInicio()->click();
    ASSERT_TRUE(emExecucao());
    EstadoLinhaGravado estado = lerEstadoLinha(linha);
    ASSERT_TRUE(estado.existe);
    EXPECT_EQ(estado.executando, 1);
    // Two seconds of tolerance cover the time between the window's write and this read.
    EXPECT_LE(qAbs(estado.desde.secsTo(estado.agora)), 2);
    EXPECT_LE(qAbs(estado.atualizadoEm.secsTo(estado.agora)), 2);
    EXPECT_FALSE(estado.alarme.isValid());
    EXPECT_TRUE(estado.etiqueta.isEmpty());

    auto* faixa = controle<QLabel>("pnAlarme");
    auto* painel = controle<PainelUltimaEtiqueta>("pnUltimaEtiqueta");
    // Probing every 50 ms lets the printer's return be noticed quickly.
    controle<VigiaImpressora>("vigiaImpressora")->definirIntervaloSonda(50);
    // isHidden() tells whether the band itself was hidden, whatever the visibility of its parents.
    EXPECT_TRUE(faixa->isHidden());

    // A label reaches the printer: the last label, readable, in the window and in the row.
    const QByteArray zpl = "^XA^FO40,40^BY3^BCN,120,Y,N,N^FD0001000042^FS^XZ";
    // Held by a pointer so that the printer can be taken away in the middle of the test; its port
    // is noted so that later steps can address the same place.
    auto impressora = std::make_unique<test::ImpressoraTcpTeste>();
    const quint16 porta = impressora->porta();
    ASSERT_EQ(imprimirComoJob(zpl, impressora->endereco(), QStringLiteral("000042")), QString());
    ASSERT_TRUE(esperarQue([&] { return !painel->imagem().isNull(); }));
    EXPECT_TRUE(controle<QLabel>("lblUltimaEtiqueta")->text().contains(u"caixa 000042"));
    // The barcode is decoded from the image shown, so the check is that the drawn label can be
    // read, not merely that some picture is there.
    const QList<test::CodigoLido> naJanela = test::LerCodigos(painel->imagem());
    ASSERT_EQ(naJanela.size(), 1);
    EXPECT_EQ(naJanela[0].texto, QStringLiteral("0001000042"));
    // The row is written apart from the window's update, so it is read again on each round until
    // the label appears.
    ASSERT_TRUE(esperarQue([&] { return !lerEstadoLinha(linha).etiqueta.isEmpty(); }));
    estado = lerEstadoLinha(linha);
    EXPECT_EQ(estado.etiqueta.toUtf8(), zpl);
    EXPECT_EQ(estado.caixa, QStringLiteral("000042"));
    EXPECT_LE(qAbs(estado.etiquetaEm.secsTo(estado.agora)), 2);
    // The stored text is drawn again and decoded, which shows that the row alone is enough to
    // reproduce the label.
    const QList<test::CodigoLido> naLinha =
        test::LerCodigos(labels::renderizarZpl(estado.etiqueta.toUtf8(), 203));
    ASSERT_EQ(naLinha.size(), 1);
    EXPECT_EQ(naLinha[0].texto, QStringLiteral("0001000042"));
    // A double click opens it large.
    QTest::mouseDClick(painel, Qt::LeftButton);
    auto* grande = janela_->findChild<QDialog*>(QStringLiteral("dlgUltimaEtiqueta"));
    ASSERT_TRUE(grande);
    grande->close();

    // The printer goes away: the label job's failure opens the alarm.
    impressora.reset();
    const QString falha = imprimirComoJob(zpl, QStringLiteral("tcp://127.0.0.1:%1").arg(porta),
                                          QStringLiteral("000043"));
    ASSERT_FALSE(falha.isEmpty()) << "the job's own message stays";
    ASSERT_TRUE(esperarQue([&] { return !faixa->isHidden(); }));
    EXPECT_TRUE(faixa->text().contains(
        QStringLiteral("Impressora inacessível: tcp://127.0.0.1:%1").arg(porta)))
        << faixa->text().toStdString();
    EXPECT_TRUE(faixa->text().contains(u"desde"));
    ASSERT_TRUE(esperarQue([&] { return lerEstadoLinha(linha).alarme.isValid(); }));
    estado = lerEstadoLinha(linha);
    EXPECT_TRUE(estado.alarme.toString().startsWith(
        QStringLiteral("Impressora inacessível: tcp://127.0.0.1:%1").arg(porta)));
    EXPECT_LE(qAbs(estado.alarmeDesde.secsTo(estado.agora)), 2);
    EXPECT_EQ(estado.caixa, QStringLiteral("000042")) << "the last label is the last one sent";
    guardarCaptura(*janela_, "estacao_alarme.png");
    // 300 ms leave room for about six probes at 50 ms; none of them may clear the alarm while the
    // printer is away.
    QTest::qWait(300);
    EXPECT_FALSE(faixa->isHidden()) << "the printer is still away";

    // The printer is back where it was: the alarm goes without another label.
    test::ImpressoraTcpTeste devolta(porta);
    ASSERT_TRUE(esperarQue([&] { return faixa->isHidden(); }));
    ASSERT_TRUE(esperarQue([&] { return !lerEstadoLinha(linha).alarme.isValid(); }));
    EXPECT_TRUE(lerEstadoLinha(linha).alarmeDesde.isNull());

    // The operator stops the line.
    btnInicio()->click();
    esperarFim(ultima_);
    estado = lerEstadoLinha(linha);
    EXPECT_EQ(estado.executando, 0);
    // The start time is renewed when the state changes, so it now gives the moment of the stop.
    EXPECT_LE(qAbs(estado.desde.secsTo(estado.agora)), 2);
    EXPECT_EQ(estado.caixa, QStringLiteral("000042")) << "the last label stays for the panel";
}

// While an operator message waits to be closed the status line says so; then it shows what it
// showed before.
TEST_F(JanelaTest, StatusLineSaysTheLineWaitsForTheOperator) {
    status()->setText(QStringLiteral("Aguardando a pesagem..."));
    QString duranteMensagem;
    // Replaces the message display with one that notes the status text at that moment. The
    // previous display is returned and put back at the end, because the setting outlives this
    // test.
    const host::ExibidorMensagem anterior = host::definirExibidorMensagem(
        [&](const QString&, int, bool) { duranteMensagem = status()->text(); });
    std::thread job([] { host::exibirMensagemOperador(QStringLiteral("Problemas"), 20, true); });
    // Events have to run while the job shows its message, because the status line belongs to the
    // UI thread; joining first would hold that thread.
    const bool mostrada = esperarQue([&] { return !duranteMensagem.isEmpty(); });
    job.join();
    // Asserted after the join, because leaving the test with the job still joinable would end the
    // process.
    ASSERT_TRUE(mostrada);
    host::definirExibidorMensagem(anterior);
    EXPECT_EQ(duranteMensagem, EsperaOperador::kTexto);
    EXPECT_EQ(status()->text(), QStringLiteral("Aguardando a pesagem..."));
}

// Choosing a line shows its records as they are now, without the refresh button, also the first
// line (current before any choice); a rejected box shows the weight it was read with.
TEST_F(JanelaTest, ChoosingALineReloadsItsRecordsAndRejectedBoxesShowTheirWeight) {
    db::Query primeira(
        QStringLiteral("select descricao, id_linha_producao from kesto_pcp.linha_producao "
                       "order by id_linha_producao"));
    primeira.open();
    const QString descricao = primeira.field(0).asString();
    ModeloRegistros& grade = *controle<ModeloRegistros>("MainTable");
    const auto linhaDe = [&](int id) {
        for (int i = 0; i < grade.rowCount(); ++i)
            if (grade.valor(i, QStringLiteral("id_producao_automatica")).toInt() == id) return i;
        return -1;
    };
    // The records come after the window opened, as a running line writes them.
    gravarRegistros();
    // A box rejected as used, with its line reading (18,760 kg), and a no-read.
    const QString leitura = QStringLiteral("000001001") + QStringLiteral("0001000001") +
                            QStringLiteral("11") + QStringLiteral("012") + QStringLiteral(";") +
                            QStringLiteral("18760g");
    db::Query usadaLida(
        QStringLiteral("update kesto_pcp.producao_automatica set string_plc = :s "
                       "where id_producao_automatica = 900001"));
    usadaLida.bind(QStringLiteral("s"), leitura, db::ParamType::Text);
    usadaLida.execSql();
    // Moves yesterday's record to today and gives it a rejected reading, so it appears in the grid
    // without a weight.
    db::Query naoLida(QStringLiteral(
        "update kesto_pcp.producao_automatica set string_plc = :s, data_criacao = :d, "
        "mensagem_erro = :m where id_producao_automatica = 900006"));
    naoLida.bind(QStringLiteral("s"), devices::protocolos::kLeituraRejeitada, db::ParamType::Text);
    naoLida.bind(QStringLiteral("d"), host::DataServidor(), db::ParamType::DateTime);
    naoLida.bind(QStringLiteral("m"),
                 QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança"),
                 db::ParamType::Text);
    naoLida.execSql();

    escolher(descricao);
    ASSERT_TRUE(erros_.isEmpty()) << erros_.join(u'\n').toStdString();
    const int usada = linhaDe(900001);
    ASSERT_GE(usada, 0) << "the first line's new records without a refresh";
    // The heading is checked before the column is used, so a change in the column order fails here
    // and not in the weight comparisons.
    const int colunaPeso = 6;
    ASSERT_EQ(grade.headerData(colunaPeso, Qt::Horizontal).toString(), u"Peso Liquido");
    EXPECT_EQ(grade.data(grade.index(usada, colunaPeso)).toString(), QStringLiteral("18,760"));
    const int semLeitura = linhaDe(900006);
    ASSERT_GE(semLeitura, 0);
    EXPECT_FALSE(grade.data(grade.index(semLeitura, colunaPeso)).isValid())
        << "a no-read has no weight";
    guardarCaptura(*janela_, "estacao_nao_lida.png");

    // Another line, and back: each shows its records.
    primeira.next();
    escolher(primeira.field(0).asString());
    EXPECT_LT(linhaDe(900001), 0);
    EXPECT_GE(linhaDe(900002), 0);
}

// The weight a line reading carries, the way the cycle reads it.
TEST(PesoDaLeituraTest, GramsFromPosition26OnlyForLineReadings) {
    // Exactly 25 characters, so whatever is appended starts at position 26.
    const QString inicio = QStringLiteral("0000010010001000001110120");
    const struct {
        QString leitura;
        // An empty value means that the reading carries no weight, which is different from a
        // weight of zero.
        std::optional<double> gramas;
    } casos[] = {
        {inicio + QStringLiteral("18760g"), 18760},
        {inicio + QStringLiteral("18760"), 18760},
        {devices::protocolos::kLeituraRejeitada, std::nullopt},
        {QStringLiteral("NO LEIDO;123;4567"), std::nullopt},
        {inicio, std::nullopt},
        {QStringLiteral("000001001ABCDEFGHIJ110120") + QStringLiteral("500g"), std::nullopt},
        {inicio + QStringLiteral("xyzg"), std::nullopt},
    };
    // The final "g" is optional. The start alone has nothing at position 26, and "xyz" is not a
    // number. The reading with letters in positions 10 to 19 gives no weight although 500g
    // follows, so the part before the weight is checked too.
    for (const auto& c : casos)
        EXPECT_EQ(devices::protocolos::pesoDaLeitura(c.leitura), c.gramas)
            << c.leitura.toStdString();
}

// The row is the panel's, not the line's: a station whose row cannot be written runs its line and
// says so once in its log.
TEST_F(JanelaTest, AStateRowThatCannotBeWrittenIsLoggedOnceAndTheLineRuns) {
    usarThreadEspera();
    // Needed for the check at the end: the log drops lines that arrive while monitoring is off.
    controle<QCheckBox>("cbMonitorar")->setChecked(true);
    escolher(QStringLiteral("ESTEIRA 03 - TORFRESMA"));
    // Dropped after the window is open and the line chosen, so the first write to the missing
    // table comes with the start.
    db::Query(QStringLiteral("drop table kesto_pcp.estado_linha_automatizada")).execSql();
    btnInicio()->click();
    EXPECT_TRUE(emExecucao());
    EXPECT_TRUE(erros_.isEmpty()) << erros_.join(u'\n').toStdString();
    // The alarm changes the state that the row would carry, giving a further occasion to write it.
    // The log must still hold one notice, not one per attempt.
    janela_->estado().alarmes.abrir(CausaAlarme::Balanca, QStringLiteral("teste"));
    QTest::qWait(50);
    const QString log = controle<QPlainTextEdit>("mmMonitorar")->toPlainText();
    EXPECT_EQ(log.count(QStringLiteral("Estado da linha não gravado (a linha segue): ")), 1)
        << log.toStdString();
    EXPECT_TRUE(emExecucao());
}

}  // namespace
}  // namespace esteira::station
