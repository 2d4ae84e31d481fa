// The reading thread of a started line against real peers: esteira-sim as the Torfresma and
// Aplipack controllers, the barcode reader and the scale (over socat pseudo-terminals or TCP),
// the node-opcua controller of Asuan lines, and the demo plant on both engines. The production
// cycle's side is a recording processor, so what the thread hands on is seen exactly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/database_error.h"
#include "db/query.h"
#include "devices/opc/ligacao_opc.h"
#include "espera.h"
#include "host/canal_operador.h"
#include "host/catalogo_erros.h"
#include "host/guarda_evento.h"
#include "host/trabalhos_pendentes.h"
#include "opc_simulator.h"
#include "pty.h"
#include "sim_processo.h"
#include "station/ciclo/ciclo_producao.h"
#include "station/janela/producao_automatizada.h"
#include "station/leitura/thread_leitura.h"
#include "test_database.h"

namespace esteira::station {
namespace {

using test::ate;
using test::portaLivre;

constexpr int kPrazoMs = test::SimProcesso::kPrazoMs;

void garantirAplicacao() {
    test::garantirAplicacaoEstacao("thread_leitura_test");
}

// Text as esteira-sim shows received bytes: Latin-1 with escapes for what a line cannot hold.
QString escapar(const QString& texto) {
    QString r;
    for (const char c : texto.toLatin1()) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\')
            r += QStringLiteral("\\\\");
        else if (b < 0x20 || b > 0x7e || b == '|')
            r += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
        else
            r += QLatin1Char(c);
    }
    return r;
}

// What reached the production cycle, in order. A box whose reading is `segurar` is held until
// liberar(), to see what arrives meanwhile.
struct Caixas {
    std::mutex mutex;  // guards everything below
    std::condition_variable liberada;
    QList<LeituraLinha> leituras;
    QString segurar;
    bool liberado = false;
    // The cycle rejects boxes whose reading is in `rejeitar` with this text, or with the texts
    // of `textosRejeicao` in turn while there are any.
    QString rejeitar, textoRejeicao;
    QStringList textosRejeicao;
    // The cycle raises this failure for the box whose reading is `falhar`.
    QString falhar;
    std::function<void()> falha;

    QList<LeituraLinha> copia() {
        std::lock_guard l(mutex);
        return leituras;
    }
    qsizetype quantidade() {
        std::lock_guard l(mutex);
        return leituras.size();
    }
    void liberar() {
        std::lock_guard l(mutex);
        liberado = true;
        liberada.notify_all();
    }
    // The next box whose reading is `leitura` is held until liberar().
    void segurarProxima(const QString& leitura) {
        std::lock_guard l(mutex);
        segurar = leitura;
        liberado = false;
    }
};

class Registrador : public ProcessadorLeitura {
public:
    explicit Registrador(std::shared_ptr<Caixas> caixas) : caixas_(std::move(caixas)) {}
    RespostaLeitura processar(const LeituraLinha& leitura) override {
        std::unique_lock l(caixas_->mutex);
        caixas_->leituras.append(leitura);
        if (!caixas_->segurar.isEmpty() && leitura.FRetorno == caixas_->segurar)
            caixas_->liberada.wait(l, [this] { return caixas_->liberado; });
        if (caixas_->falha && leitura.FRetorno == caixas_->falhar) caixas_->falha();
        if (!leitura.vERRO.isEmpty()) return RespostaLeitura::rejeitada(leitura.vERRO);
        if (leitura.FRetorno == caixas_->rejeitar)
            return RespostaLeitura::rejeitada(caixas_->textosRejeicao.isEmpty()
                                                  ? caixas_->textoRejeicao
                                                  : caixas_->textosRejeicao.takeFirst());
        return RespostaLeitura::aceita();
    }

private:
    std::shared_ptr<Caixas> caixas_;
};

class ThreadLeituraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { garantirAplicacao(); }

    void SetUp() override {
        banco_.connect(db::Data_Base());
        host::DefinirTratadorExcecao(
            [this](const std::exception& e) { erros_.append(host::MensagemExcecao(e)); });
        anterior_ = host::instalarManipuladorAvisos(
            [this](const host::Aviso& a) { avisos_.append(a.texto); });
        processador_ = [c = caixas_](std::shared_ptr<EstadoEstacao>) {
            return std::make_unique<Registrador>(c);
        };
    }
    void TearDown() override {
        caixas_->liberar();
        if (janela_) delete janela_.data();
        host::instalarManipuladorAvisos(anterior_);
        host::DefinirTratadorExcecao({});
        EXPECT_TRUE(host::aguardarTrabalhos(QDeadlineTimer(kPrazoMs)).isEmpty());
        db::Data_Base().close();
    }

    void sql(const QString& texto, const QVariantMap& valores = {}) {
        db::Query q(texto);
        for (auto i = valores.cbegin(); i != valores.cend(); ++i)
            q.bind(i.key(), i.value());
        q.execSql();
    }

    // A free port for the Torfresma line, its controller on this machine.
    quint16 portaTorfresmaLocal() {
        const quint16 porta = portaLivre();
        sql(QStringLiteral("update kesto_pcp.linha_producao set port_automatizacao = :p, "
                           "host_automatizacao = '127.0.0.1' where id_linha_producao = 3"),
            {{QStringLiteral("p"), porta}});
        return porta;
    }

    // Opens the window, monitors its log, chooses the line and presses start.
    void iniciar(const QString& descricao) {
        janela_ = new TF_ProducaoAutomatizada(TThreadLeitura::fabrica(processador_));
        janela_->show();
        QObject::connect(&janela_->estado(), &EstadoEstacao::linhasMonitoragem, janela_,
                         [this](const QStringList& l) { log_ += l; });
        janela_->estado().definirMonitorando(true);
        auto* linhas = janela_->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1"));
        const int i = linhas->findText(descricao);
        ASSERT_GE(i, 0) << descricao.toStdString();
        linhas->setCurrentIndex(i);
        emit linhas->activated(i);
        botao()->click();
        thread_ = ThreadLeituraAtual.data();
    }
    QPushButton* botao() { return janela_->findChild<QPushButton*>(QStringLiteral("btnInicio")); }
    QString status() {
        return janela_->findChild<QLineEdit*>(QStringLiteral("edtprogresso"))->text();
    }
    bool rodando() { return botao()->text() == QStringLiteral("Parar"); }
    bool noLog(const QString& texto) {
        return std::any_of(log_.cbegin(), log_.cend(),
                           [&](const QString& l) { return l.contains(texto); });
    }
    // Stops as the operator does and waits for the thread to end.
    void parar() {
        botao()->click();
        EXPECT_TRUE(ate([this] { return !thread_ || thread_->isFinished(); }));
        // The end handler has the last word on the status line.
        EXPECT_TRUE(ate([this] { return !thread_ && status() == QStringLiteral("Parado"); }))
            << status().toStdString();
    }
    // n boxes reached the cycle; otherwise the station's log says why.
    ::testing::AssertionResult chegaram(qsizetype n) {
        if (ate([&] { return caixas_->quantidade() >= n; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << log_.join(u'\n').toStdString();
    }
    QStringList leituras() {
        QStringList r;
        for (const LeituraLinha& l : caixas_->copia())
            r << l.FRetorno;
        return r;
    }
    QStringList erros() {
        QStringList r;
        for (const LeituraLinha& l : caixas_->copia())
            r << l.vERRO;
        return r;
    }
    // The replies the controller's connection n received so far, as esteira-sim shows them.
    static QString recebidos(test::SimProcesso& sim, int n = 1) {
        const QString prefixo = QStringLiteral("recv %1 ").arg(n);
        QString r;
        for (const QString& l : sim.saida())
            if (l.startsWith(prefixo)) r += l.mid(prefixo.size());
        return r;
    }
    ::testing::AssertionResult respostas(test::SimProcesso& sim, const QString& esperado) {
        if (ate([&] { return recebidos(sim) == esperado; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << recebidos(sim).toStdString() << "\n"
                                             << esperado.toStdString() << "\n"
                                             << log_.join(u'\n').toStdString();
    }
    int linhasErro(const QString& mensagem) {
        db::Query q(
            QStringLiteral("select count(*) n from kesto_pcp.producao_automatica "
                           "where mensagem_erro = :m"));
        q.bind(QStringLiteral("m"), mensagem, db::ParamType::Text);
        q.open();
        return int(q.field(QStringLiteral("n")).asInteger());
    }

    test::TestDatabase banco_{true};
    std::shared_ptr<Caixas> caixas_ = std::make_shared<Caixas>();
    FabricaProcessador processador_;  // what the threads the window starts hand their boxes to
    QPointer<TF_ProducaoAutomatizada> janela_;
    QPointer<ThreadLeituraBase> thread_;
    QStringList erros_, avisos_, log_;
    host::ManipuladorAvisos anterior_;
};

// A Torfresma reading of box n of line 3.
QString leitura(int n) {
    return QStringLiteral("0000001030003000") + QString::number(n).rightJustified(3, u'0') +
           QStringLiteral("R1004%1500g");
}

const QString kTorfresma = QStringLiteral("ESTEIRA 03 - TORFRESMA");
const QString kAplipack = QStringLiteral("ESTEIRA 02 - APLIPACK");
const QString kSerial = QStringLiteral("LINHA 04 - BALANÇA E LEITOR SERIAL");
const QString kAsuan = QStringLiteral("ESTEIRA 01 - ASUAN");

TEST_F(ThreadLeituraTest, TorfresmaBoxesReachTheCycleInOrderAndRepliesGoToTheirConnection) {
    const quint16 porta = portaTorfresmaLocal();
    const QString a = QStringLiteral("0000001030003000001R1004%1500g");
    const QString b = QStringLiteral("0000001030003000002R1004%2500g");
    const QString c = QStringLiteral("0000001030003000003g1004%3500g");  // "g" in the pre-label
    const QString d = QStringLiteral("0000001030003000004R1004%4500g");
    const QString e = QStringLiteral("0000001030003000005R1004%5500g");
    caixas_->rejeitar = b;
    caixas_->textoRejeicao = host::MensagemErro(5);
    caixas_->segurar = d;

    iniciar(kTorfresma);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta)});
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 1")));
    EXPECT_TRUE(
        ate([this] { return status() == QStringLiteral("ERP Disponível - Aguardando..."); }));

    EXPECT_EQ(sim.comando(QStringLiteral("send ") + a), QStringLiteral("ok"));
    // A repeat (the controller missed the reply): the same reply again, no box.
    EXPECT_EQ(sim.comando(QStringLiteral("again")), QStringLiteral("ok"));
    EXPECT_EQ(sim.comando(QStringLiteral("split 12 ") + b), QStringLiteral("ok"));
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + c + QStringLiteral("\\r\\n") + d),
              QStringLiteral("ok"));
    ASSERT_TRUE(chegaram(4));
    // d is being processed: what comes now waits, it is not lost.
    EXPECT_EQ(sim.comando(QStringLiteral("send xyz") + e), QStringLiteral("ok"));  // garbled
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + e), QStringLiteral("ok"));
    caixas_->liberar();
    ASSERT_TRUE(chegaram(6));
    EXPECT_EQ(leituras(), (QStringList{a, b, c, d, QStringLiteral("xyz") + e, e}));
    const QString erro0001 = host::MensagemErro(1);
    EXPECT_EQ(erros(), (QStringList{{}, {}, {}, {}, erro0001, {}}));

    const QString ok = escapar(QStringLiteral("200: Transação OK"));
    const QString esperado = ok + ok + escapar(u"400: "_qs + caixas_->textoRejeicao) + ok + ok +
                             escapar(u"400: "_qs + erro0001) + ok;
    QString recebidos;
    EXPECT_TRUE(ate([&] {
        recebidos.clear();
        for (const QString& l : sim.saida())
            if (l.startsWith(QStringLiteral("recv 1 "))) recebidos += l.mid(7);
        return recebidos == esperado;
    })) << recebidos.toStdString()
        << "\n"
        << esperado.toStdString();

    // A second connection gets the replies of its own boxes.
    EXPECT_TRUE(sim.comando(QStringLiteral("connect")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 2")));
    EXPECT_EQ(sim.comando(QStringLiteral("box 0000001030003000006R1004% 600")),
              QStringLiteral("ok"));
    EXPECT_TRUE(sim.esperarSaida(QStringLiteral("recv 2 ") + ok));
    EXPECT_TRUE(thread_ && thread_->isRunning());
    parar();
}

// Two connections send the same reading, the second while the first's box is in the cycle:
// each gets the verdict of its own box, once.
TEST_F(ThreadLeituraTest, TheSameReadingFromTwoConnectionsIsAnsweredOnEachOwnConnection) {
    const quint16 porta = portaTorfresmaLocal();
    const QString m = leitura(7);
    caixas_->rejeitar = m;
    caixas_->textosRejeicao = {host::MensagemErro(5), host::MensagemErro(11)};
    caixas_->segurar = m;

    iniciar(kTorfresma);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta)});
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 1")));
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + m), QStringLiteral("ok"));
    ASSERT_TRUE(chegaram(1));
    EXPECT_TRUE(sim.comando(QStringLiteral("connect")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 2")));
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + m), QStringLiteral("ok"));
    EXPECT_TRUE(
        ate([this] { return janela_->estado().vRetornossServerAutomatizacao.quantidade() == 1; }));
    caixas_->liberar();
    ASSERT_TRUE(chegaram(2));

    const QString primeira = escapar(u"400: "_qs + host::MensagemErro(5));
    const QString segunda = escapar(u"400: "_qs + host::MensagemErro(11));
    EXPECT_TRUE(ate([&] { return recebidos(sim, 1) == primeira && recebidos(sim, 2) == segunda; }))
        << recebidos(sim, 1).toStdString() << "\n"
        << recebidos(sim, 2).toStdString();
    parar();
    EXPECT_EQ(recebidos(sim, 1), primeira);
    EXPECT_EQ(recebidos(sim, 2), segunda);
}

TEST_F(ThreadLeituraTest, TheTimerRestartAnswersTheBoxInHandBeforeItClosesTheController) {
    const quint16 porta = portaTorfresmaLocal();
    const QString a = QStringLiteral("0000001030003000001R1004%1500g");
    caixas_->segurar = a;
    iniciar(kTorfresma);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta)});
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 1")));
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + a), QStringLiteral("ok"));
    ASSERT_TRUE(chegaram(1));

    // The periodic restart stops the thread while the box is in the cycle; the box ends a
    // moment later.
    const QPointer<ThreadLeituraBase> primeira = thread_;
    QTimer::singleShot(300, janela_, [this] { caixas_->liberar(); });
    janela_->TimerThreadTimer();
    const QString ok = escapar(QStringLiteral("200: Transação OK"));
    EXPECT_TRUE(sim.esperarSaida(QStringLiteral("recv 1 ") + ok)) << log_.join(u'\n').toStdString();
    EXPECT_FALSE(noLog(QStringLiteral("resposta não enviada")));
    EXPECT_TRUE(!primeira || primeira->isFinished());

    // The new thread listens on the same port and answers a new connection.
    thread_ = ThreadLeituraAtual.data();
    ASSERT_TRUE(thread_ && thread_.data() != primeira.data());
    EXPECT_TRUE(sim.comando(QStringLiteral("connect")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 2")));
    EXPECT_EQ(sim.comando(QStringLiteral("send 0000001030003000002R1004%2500g")),
              QStringLiteral("ok"));
    EXPECT_TRUE(sim.esperarSaida(QStringLiteral("recv 2 ") + ok));
    parar();
}

// A resent reading gets the reply again only when its box was recorded (the acceptance, or the
// label failure of a recorded box); a rejected box is looked at again, the plant may have fixed
// the cause. The line's journal answers for boxes recorded before the station (re)started: a
// reading identical to the one that recorded its pre-label on this line gets that recording's
// reply; another reading of that pre-label, or one recorded on another line, is processed.
TEST_F(ThreadLeituraTest, OnlyARecordedBoxIsAnsweredAgainAlsoAfterTheStationRestarted) {
    const quint16 porta = portaTorfresmaLocal();
    const QString gravada = QStringLiteral("0000001030009000001R1004%1500g");
    const QString outraPesagem = QStringLiteral("0000001030009000001R1004%1600g");
    const QString semEtiqueta = QStringLiteral("0000001030009000002R1004%2500g");
    const QString outraLinha = QStringLiteral("0000001030009000003R1004%3500g");
    const QString rejeitada = QStringLiteral("0000001030009000004R1004%4500g");
    const QString aceita = QStringLiteral("0000001030009000005R1004%5500g");
    const QString erro9992 = host::MensagemErro(9992);
    // What the station recorded before it restarted: two boxes of line 3 (the second's label
    // failed) and one of line 1.
    const auto evento = [this](int id, int linha, const QString& leitura, const QString& msg) {
        sql(QStringLiteral("insert into kesto_pcp.producao_automatica (id_producao_automatica, "
                           "id_linha_producao, id_pre_etiqueta, id_lote_entrada, string_plc, "
                           "mensagem_erro) values (:id, :linha, :pre, :lote, :leitura, :msg)"),
            {{QStringLiteral("id"), 990000 + id},
             {QStringLiteral("linha"), linha},
             {QStringLiteral("pre"), leitura.mid(9, 10).toLongLong()},
             {QStringLiteral("lote"), 880000 + leitura.mid(9, 10).toLongLong() % 100},
             {QStringLiteral("leitura"), leitura},
             {QStringLiteral("msg"), msg}});
    };
    evento(1, 3, gravada, QStringLiteral("Gerado Lote Entrada"));
    evento(2, 3, semEtiqueta, QStringLiteral("Gerado Lote Entrada"));
    evento(3, 3, semEtiqueta, erro9992);
    evento(4, 1, outraLinha, QStringLiteral("Gerado Lote Entrada"));
    caixas_->rejeitar = rejeitada;
    caixas_->textoRejeicao = host::MensagemErro(17);

    iniciar(kTorfresma);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta)});
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 1")));

    const QString ok = escapar(QStringLiteral("200: Transação OK"));
    const QString falhaEtiqueta = escapar(u"400: "_qs + erro9992);
    const QString rejeicao = escapar(u"400: "_qs + caixas_->textoRejeicao);
    QString esperado;
    const auto enviar = [&](const QString& comando, const QString& resposta) {
        EXPECT_EQ(sim.comando(comando), QStringLiteral("ok"));
        esperado += resposta;
        EXPECT_TRUE(respostas(sim, esperado)) << comando.toStdString();
    };
    enviar(QStringLiteral("send ") + gravada, ok);
    enviar(QStringLiteral("send ") + semEtiqueta, falhaEtiqueta);
    EXPECT_TRUE(caixas_->copia().isEmpty());
    enviar(QStringLiteral("send ") + outraPesagem, ok);
    enviar(QStringLiteral("send ") + outraLinha, ok);
    enviar(QStringLiteral("send ") + rejeitada, rejeicao);
    enviar(QStringLiteral("again"), rejeicao);
    enviar(QStringLiteral("send ") + aceita, ok);
    enviar(QStringLiteral("again"), ok);
    EXPECT_EQ(leituras(), (QStringList{outraPesagem, outraLinha, rejeitada, rejeitada, aceita}));
    parar();
}

// Readings waiting in the mailbox when the operator stops (or the window closes) are discarded,
// each named in the log: the next start may come hours later, when their boxes have left the
// line. The periodic restart keeps them: its new thread takes them seconds later.
TEST_F(ThreadLeituraTest, ReadingsWaitingAtAStopAreDiscardedButTheRestartKeepsThem) {
    const quint16 porta = portaTorfresmaLocal();
    CaixaCorreio* caixa = nullptr;
    const auto esperando = [&](qsizetype n) {
        return ate([&] { return caixa->quantidade() == n; });
    };

    caixas_->segurarProxima(leitura(1));
    iniciar(kTorfresma);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    caixa = &janela_->estado().vRetornossServerAutomatizacao;
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta)});
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 1")));
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + leitura(1)), QStringLiteral("ok"));
    ASSERT_TRUE(chegaram(1));
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + leitura(2)), QStringLiteral("ok"));
    ASSERT_TRUE(esperando(1));
    QTimer::singleShot(300, janela_, [this] { caixas_->liberar(); });
    janela_->TimerThreadTimer();
    thread_ = ThreadLeituraAtual.data();
    ASSERT_TRUE(chegaram(2));
    EXPECT_EQ(leituras(), (QStringList{leitura(1), leitura(2)}));

    // The operator stops while box 3 is in the cycle and boxes 4 and 5 wait; box 6 comes while
    // box 3 is finished.
    caixas_->segurarProxima(leitura(3));
    EXPECT_TRUE(sim.comando(QStringLiteral("connect")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 2")));
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + leitura(3)), QStringLiteral("ok"));
    ASSERT_TRUE(chegaram(3));
    EXPECT_EQ(
        sim.comando(QStringLiteral("send ") + leitura(4) + QStringLiteral("\\r\\n") + leitura(5)),
        QStringLiteral("ok"));
    ASSERT_TRUE(esperando(2));
    botao()->click();
    EXPECT_EQ(caixa->quantidade(), 0);
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + leitura(6)), QStringLiteral("ok"));
    ASSERT_TRUE(esperando(1));
    caixas_->liberar();
    EXPECT_TRUE(ate([this] { return !thread_ || thread_->isFinished(); }));
    EXPECT_TRUE(esperando(0));
    for (int n : {4, 5, 6})
        EXPECT_TRUE(
            noLog(QStringLiteral("Leitura descartada (linha parada pelo operador): ") + leitura(n)))
            << n;

    // The next start gets only what the line sends from then on.
    botao()->click();
    thread_ = ThreadLeituraAtual.data();
    ASSERT_TRUE(rodando());
    EXPECT_TRUE(sim.comando(QStringLiteral("connect")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 3")));
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + leitura(7)), QStringLiteral("ok"));
    ASSERT_TRUE(chegaram(4));
    EXPECT_EQ(leituras(), (QStringList{leitura(1), leitura(2), leitura(3), leitura(7)}));
    parar();

    // Closing the window discards what a stop left behind.
    janela_->estado().vRetornoComPortLeitor.colocar(leitura(8));
    janela_->close();
    EXPECT_EQ(janela_->estado().vRetornoComPortLeitor.quantidade(), 0);
    EXPECT_TRUE(noLog(QStringLiteral("Leitura descartada (janela fechada): ") + leitura(8)));
}

// A box that finds the process or the database out of open files or memory is rejected as in a
// database outage and the line goes on after a pause; it never stops the station.
TEST_F(ThreadLeituraTest, ResourceExhaustionIsAPauseNotAStop) {
    const quint16 porta = portaTorfresmaLocal();
    iniciar(kTorfresma);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta)});
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 1")));

    const QString ok = escapar(QStringLiteral("200: Transação OK"));
    const QString esgotado = escapar(u"400: "_qs + host::MensagemErro(9999) +
                                     QStringLiteral(" - Recursos do sistema esgotados"));
    const std::function<void()> falhas[] = {
        [] {
            throw db::DatabaseError(QStringLiteral("unable to open database file"),
                                    QStringLiteral("insert"), db::DatabaseError::Kind::Exhausted);
        },
        [] { throw std::bad_alloc(); },
        [] { throw std::system_error(EMFILE, std::generic_category(), "socket"); },
    };
    QString esperado;
    int n = 0;
    for (const auto& falha : falhas) {
        const QString comFalha = leitura(++n);
        const QString seguinte = leitura(++n);
        {
            std::lock_guard l(caixas_->mutex);
            caixas_->falhar = comFalha;
            caixas_->falha = falha;
        }
        EXPECT_EQ(sim.comando(QStringLiteral("send ") + comFalha), QStringLiteral("ok"));
        esperado += esgotado;
        EXPECT_TRUE(respostas(sim, esperado)) << n;
        EXPECT_EQ(sim.comando(QStringLiteral("send ") + seguinte), QStringLiteral("ok"));
        esperado += ok;
        EXPECT_TRUE(respostas(sim, esperado)) << n;
        EXPECT_TRUE(rodando());
        EXPECT_FALSE(janela_->estado().vErroThread.load());
    }
    EXPECT_TRUE(thread_ && thread_->isRunning());
    parar();
}

TEST_F(ThreadLeituraTest, TorfresmaPortAndPeerAreChecked) {
    sql(
        QStringLiteral("update kesto_pcp.linha_producao set port_automatizacao = null "
                       "where id_linha_producao = 3"));
    iniciar(kTorfresma);
    EXPECT_FALSE(rodando());
    ASSERT_EQ(avisos_.size(), 1);
    EXPECT_TRUE(
        avisos_[0].startsWith(QStringLiteral("Não foi possível abrir a porta de comunicação \"")));
    EXPECT_TRUE(avisos_[0].contains(QStringLiteral("port_automatizacao")))
        << avisos_[0].toStdString();

    // Only the line's controller address may connect.
    const quint16 porta = portaLivre();
    sql(QStringLiteral("update kesto_pcp.linha_producao set port_automatizacao = :p, "
                       "host_automatizacao = '127.0.0.2' where id_linha_producao = 3"),
        {{QStringLiteral("p"), porta}});
    avisos_.clear();
    delete janela_.data();
    iniciar(kTorfresma);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString();
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta)});
    EXPECT_TRUE(ate([this] { return noLog(QStringLiteral("conexão recusada de 127.0.0.1")); }));
    EXPECT_EQ(caixas_->quantidade(), 0);
    parar();
}

TEST_F(ThreadLeituraTest, AplipackMessagesAndTheirRejections) {
    test::SimProcesso sim(
        {QStringLiteral("aplipack"), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_NE(sim.porta(), 0) << sim.pronto().toStdString();
    sql(QStringLiteral("update kesto_pcp.linha_producao set port_automatizacao = :p "
                       "where id_linha_producao = 2"),
        {{QStringLiteral("p"), sim.porta()}});
    iniciar(kAplipack);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    EXPECT_TRUE(avisos_.isEmpty()) << avisos_.join(u'\n').toStdString();
    EXPECT_TRUE(noLog(QStringLiteral("Inicio Periferico ")));
    EXPECT_EQ(janela_->estado().codControleConexao.load(), 11);
    EXPECT_TRUE(ate([this] {
        return status() == QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...");
    }));

    struct Caso {
        QString comando, leitura, erro;
    };
    const QList<Caso> casos = {
        {QStringLiteral("box 2000003 101 4 01.50"),
         QStringLiteral("0000001010002000003R1004%1500g"),
         {}},
        // The same message again is not a new box; the next different one is.
        {QStringLiteral("again"), {}, {}},
        {QStringLiteral("noread"), QStringLiteral("NO LEIDO"), host::MensagemErro(23)},
        // Seven zeros pass the six-zero check and are not found.
        {QStringLiteral("box 0000000 101 4 01.50"), QStringLiteral("010000000-000101004-01.50"),
         host::MensagemErro(4)},
        {QStringLiteral("box 9999999 101 4 01.50"), QStringLiteral("019999999-000101004-01.50"),
         host::MensagemErro(4)},
        {QStringLiteral("box 2000004 101 4 00.00"),
         QStringLiteral("0000001010002000004R1004%0g"),
         {}},
        {QStringLiteral("send 01200\\r\\n"), QStringLiteral("01200"), host::MensagemErro(2)},
    };
    QStringList esperadas, errosEsperados;
    for (const Caso& caso : casos) {
        EXPECT_EQ(sim.comando(caso.comando), QStringLiteral("ok")) << caso.comando.toStdString();
        if (caso.leitura.isEmpty()) continue;
        esperadas << caso.leitura;
        errosEsperados << caso.erro;
        ASSERT_TRUE(chegaram(esperadas.size())) << caso.comando.toStdString();
    }
    EXPECT_EQ(leituras(), esperadas);
    EXPECT_EQ(erros(), errosEsperados);
    EXPECT_EQ(caixas_->copia().first().vLinhaProducao, 2);
    parar();
}

// An Aplipack controller that refuses the station's connection is the line's controller alarm;
// the restart that reaches it closes the alarm.
TEST_F(ThreadLeituraTest, AplipackControllerAwayOpensTheControllerAlarmUntilReached) {
    quint16 porta = 0;
    {
        QTcpServer livre;
        ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
        porta = livre.serverPort();
    }
    sql(QStringLiteral("update kesto_pcp.linha_producao set port_automatizacao = :p "
                       "where id_linha_producao = 2"),
        {{QStringLiteral("p"), porta}});
    iniciar(kAplipack);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    const AlarmesEstacao& alarmes = janela_->estado().alarmes;
    ASSERT_TRUE(ate([&] { return alarmes.aberto(CausaAlarme::Controlador); }));
    EXPECT_TRUE(alarmes.maisAntigo()->texto().startsWith(
        QStringLiteral("Controlador desconectado: Aplipack 127.0.0.1:%1 - ").arg(porta)))
        << alarmes.maisAntigo()->texto().toStdString();

    test::SimProcesso sim(
        {QStringLiteral("aplipack"), QStringLiteral("--port"), QString::number(porta)});
    ASSERT_EQ(sim.porta(), porta) << sim.pronto().toStdString();
    janela_->TimerThreadTimer();
    ASSERT_TRUE(rodando());
    EXPECT_TRUE(ate([&] { return !alarmes.aberto(CausaAlarme::Controlador); }));
    parar();
}

// A lookup statement that fails for another reason than an outage is the production cycle's
// unexpected failure: the box is recorded as a failure event (it does not vanish) and the thread
// ends; the station starts a new one because the operator asked for that.
TEST_F(ThreadLeituraTest, AFailingPreLabelLookupRecordsTheBoxAndRestartsTheLine) {
    processador_ = &CicloProducao::criar;  // the production cycle itself
    sql(QStringLiteral("alter table kesto_pcp.pre_etiqueta rename column id_alfa to id_alfa_x"));
    test::SimProcesso sim(
        {QStringLiteral("aplipack"), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_NE(sim.porta(), 0) << sim.pronto().toStdString();
    sql(QStringLiteral("update kesto_pcp.linha_producao set port_automatizacao = :p "
                       "where id_linha_producao = 2"),
        {{QStringLiteral("p"), sim.porta()}});
    iniciar(kAplipack);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    janela_->findChild<QCheckBox*>(QStringLiteral("cbReiniciaThread"))->setChecked(true);
    const ThreadLeituraBase* primeira = thread_.data();

    EXPECT_EQ(sim.comando(QStringLiteral("box 2000003 101 4 01.50")), QStringLiteral("ok"));
    const auto falhas = [this] {
        db::Query q(
            QStringLiteral("select count(*) n from kesto_pcp.producao_automatica"
                           " where string_plc like '%2000003%'"
                           " and id_lote_entrada is null"));
        q.open();
        return q.field(QStringLiteral("n")).asInteger();
    };
    EXPECT_TRUE(ate([&] { return falhas() == 1; })) << log_.join(u'\n').toStdString();
    EXPECT_TRUE(ate([&] {
        return ThreadLeituraAtual && ThreadLeituraAtual.data() != primeira && rodando();
    })) << log_.join(u'\n').toStdString();
    thread_ = ThreadLeituraAtual.data();
    parar();
    EXPECT_EQ(falhas(), 1);
}

// A serial line: a reader and a scale on socat pseudo-terminals driven by esteira-sim.
class LinhaSerialTest : public ThreadLeituraTest {
protected:
    void SetUp() override {
        ThreadLeituraTest::SetUp();
        ASSERT_TRUE(pasta_.isValid());
        leitorPty_.emplace(pasta_.path(), QStringLiteral("leitor"), test::Pty::Tipo::Par);
        balancaPty_.emplace(pasta_.path(), QStringLiteral("balanca"), test::Pty::Tipo::Par);
        sql(QStringLiteral("update kesto_pcp.parametro_balanca set porta_leitor = :l, "
                           "inicio_string = 2, fim_string = 10, posicoes_peso = 4, "
                           "tamanho_string = 6, numero_decimais = 3, sleep = 0"),
            {{QStringLiteral("l"), caminho(QStringLiteral("leitor"))}});
        sql(QStringLiteral("update kesto_pcp.parametro_balanca_item set porta = :b "
                           "where id_parametro_balanca_item = 1"),
            {{QStringLiteral("b"), caminho(QStringLiteral("balanca"))}});
        sql(
            QStringLiteral("update kesto_pcp.linha_producao set timeout_pesagem = 1500 "
                           "where id_linha_producao = 4"));
    }
    void TearDown() override {
        ThreadLeituraTest::TearDown();
        leitorPty_.reset();
        balancaPty_.reset();
    }
    QString caminho(const QString& nome) { return pasta_.filePath(nome); }

    QTemporaryDir pasta_;
    // socat pairs: the station opens `nome`, the simulator `nome`.par.
    std::optional<test::Pty> leitorPty_, balancaPty_;
};

TEST_F(LinhaSerialTest, ReaderAndSerialScaleGiveTheLineReadingOrTheCataloguedError) {
    test::SimProcesso leitor({QStringLiteral("leitor"), QStringLiteral("--serial"),
                              caminho(QStringLiteral("leitor.par"))});
    test::SimProcesso balanca({QStringLiteral("balanca"), QStringLiteral("--serial"),
                               caminho(QStringLiteral("balanca.par"))});
    iniciar(kSerial);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    EXPECT_TRUE(
        ate([this] { return status() == QStringLiteral("ERP Disponível - Aguardando..."); }));
    EXPECT_EQ(balanca.comando(QStringLiteral("weight 1500")), QStringLiteral("ok"));

    const QString boa = QStringLiteral("0000001040004000005R1004%");
    struct Caso {
        QString codigo, leitura, erro;
    };
    const QList<Caso> casos = {
        {boa, boa + QStringLiteral("1500g"), {}},
        {boa.left(24), QStringLiteral("00000000000000000000000000000g"),
         host::MensagemErro0019(boa.left(24))},
        {QStringLiteral("0000001040000000000R1004%"), QStringLiteral("0000001040000000000R1004%"),
         host::MensagemErro(1)},
        {QStringLiteral("0000001040004009999R1004%"), QStringLiteral("0000001040004009999R1004%"),
         host::MensagemErro(4)},
    };
    QStringList esperadas, errosEsperados;
    for (const Caso& caso : casos) {
        EXPECT_EQ(leitor.comando(QStringLiteral("scan ") + caso.codigo), QStringLiteral("ok"));
        esperadas << caso.leitura;
        errosEsperados << caso.erro;
        ASSERT_TRUE(chegaram(esperadas.size())) << caso.codigo.toStdString();
    }

    const AlarmesEstacao& alarmes = janela_->estado().alarmes;
    EXPECT_FALSE(alarmes.aberto(CausaAlarme::Balanca));

    // A silent scale: no weight, and the scale's alarm.
    EXPECT_EQ(balanca.comando(QStringLiteral("silent")), QStringLiteral("ok"));
    EXPECT_EQ(leitor.comando(QStringLiteral("scan 0000001040004000006R1004%")),
              QStringLiteral("ok"));
    esperadas << QStringLiteral("0000001040004000006R1004%");
    errosEsperados << host::MensagemErro(2);
    ASSERT_TRUE(chegaram(esperadas.size()));
    EXPECT_TRUE(alarmes.aberto(CausaAlarme::Balanca));
    EXPECT_TRUE(alarmes.maisAntigo()->texto().startsWith(
        QStringLiteral("Balança sem resposta: nada recebido em ")));

    // The scale's port disappears (a USB adapter pulled): the box has no weight, the line goes
    // on.
    EXPECT_EQ(balanca.comando(QStringLiteral("weight 2000")), QStringLiteral("ok"));
    balancaPty_->cortar();
    EXPECT_EQ(leitor.comando(QStringLiteral("scan 0000001040004000007R1004%")),
              QStringLiteral("ok"));
    esperadas << QStringLiteral("0000001040004000007R1004%");
    errosEsperados << host::MensagemErro(2);
    ASSERT_TRUE(chegaram(esperadas.size()));
    EXPECT_EQ(leituras(), esperadas);
    EXPECT_EQ(erros(), errosEsperados);
    EXPECT_EQ(caixas_->copia().first().vLinhaProducao, 4);
    EXPECT_TRUE(thread_ && thread_->isRunning());
    parar();
}

TEST_F(LinhaSerialTest, TcpScaleCountsOnlyFramesOfTheWeighingWindow) {
    test::SimProcesso balanca(
        {QStringLiteral("balanca"), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_NE(balanca.porta(), 0);
    sql(QStringLiteral("update kesto_pcp.parametro_balanca_item set padrao = 1 - padrao"));
    sql(QStringLiteral("update kesto_pcp.parametro_balanca_item set ip_porta = :p "
                       "where id_parametro_balanca_item = 2"),
        {{QStringLiteral("p"), balanca.porta()}});
    test::SimProcesso leitor({QStringLiteral("leitor"), QStringLiteral("--serial"),
                              caminho(QStringLiteral("leitor.par"))});
    iniciar(kSerial);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    ASSERT_TRUE(balanca.esperarSaida(QStringLiteral("connected")));
    EXPECT_EQ(balanca.comando(QStringLiteral("weight 750")), QStringLiteral("ok"));
    EXPECT_EQ(leitor.comando(QStringLiteral("scan 0000001040004000008R1004%")),
              QStringLiteral("ok"));
    ASSERT_TRUE(chegaram(1));
    // Frames sent before the next box's window do not count for it.
    EXPECT_EQ(balanca.comando(QStringLiteral("silent")), QStringLiteral("ok"));
    EXPECT_EQ(leitor.comando(QStringLiteral("scan 0000001040004000009R1004%")),
              QStringLiteral("ok"));
    ASSERT_TRUE(chegaram(2));
    EXPECT_EQ(leituras(), (QStringList{QStringLiteral("0000001040004000008R1004%750g"),
                                       QStringLiteral("0000001040004000009R1004%")}));
    EXPECT_EQ(erros(), (QStringList{{}, host::MensagemErro(2)}));
    // Frames again: the next weighing closes the scale's alarm.
    const AlarmesEstacao& alarmes = janela_->estado().alarmes;
    EXPECT_TRUE(alarmes.aberto(CausaAlarme::Balanca));
    EXPECT_EQ(balanca.comando(QStringLiteral("weight 800")), QStringLiteral("ok"));
    EXPECT_EQ(leitor.comando(QStringLiteral("scan 0000001040004000010R1004%")),
              QStringLiteral("ok"));
    ASSERT_TRUE(chegaram(3));
    EXPECT_FALSE(alarmes.aberto(CausaAlarme::Balanca));
    parar();
}

TEST_F(ThreadLeituraTest, NoScaleRefusesTheStartWithTheWarning) {
    sql(QStringLiteral("update kesto_pcp.parametro_balanca_item set padrao = 0"));
    iniciar(kSerial);
    EXPECT_FALSE(rodando());
    EXPECT_EQ(avisos_, QStringList{QStringLiteral(
                           "ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.")});
    EXPECT_TRUE(erros_.isEmpty());
}

TEST_F(ThreadLeituraTest, ClosingTheWindowInTheMiddleOfAWaitEndsTheThreadFirst) {
    const quint16 porta = portaLivre();
    sql(QStringLiteral("update kesto_pcp.linha_producao set port_automatizacao = :p "
                       "where id_linha_producao = 3"),
        {{QStringLiteral("p"), porta}});
    iniciar(kTorfresma);
    ASSERT_TRUE(rodando());
    ASSERT_TRUE(ate([this] { return thread_ && thread_->isRunning(); }));
    QPointer<ThreadLeituraBase> thread = thread_;
    // As LibExit does: the window goes while the thread waits for a box.
    delete janela_.data();
    EXPECT_TRUE(!thread || thread->isFinished());
    EXPECT_TRUE(host::aguardarTrabalhos(QDeadlineTimer(0)).isEmpty());
    // The server is gone with it: the port can be listened on again.
    QTcpServer s;
    EXPECT_TRUE(s.listen(QHostAddress::Any, porta));
}

// Asuan lines against the node-opcua controller.
class AsuanTest : public ThreadLeituraTest {
protected:
    static void SetUpTestSuite() {
        ThreadLeituraTest::SetUpTestSuite();
        sim_ = new test::OpcSimulator;
        ASSERT_TRUE(sim_->start()) << sim_->error().toStdString();
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override {
        ThreadLeituraTest::SetUp();
        if (!sim_->running()) {
            ASSERT_TRUE(sim_->start());
        }
        sim_->command(QStringLiteral("clear"));
        sim_->command(QStringLiteral("forget"));
        sql(QStringLiteral("update kesto_pcp.parametro_balanca set plc_tag_server = :s"),
            {{QStringLiteral("s"), sim_->url()}});
    }
    static test::OpcSimulator* sim_;
};
test::OpcSimulator* AsuanTest::sim_ = nullptr;

TEST_F(AsuanTest, BoxIsReadAfterTheBusyWriteAndAnOutageGivesOneErrorEvent) {
    iniciar(kAsuan);
    ASSERT_TRUE(rodando()) << avisos_.join(u'\n').toStdString() << erros_.join(u'\n').toStdString();
    ASSERT_TRUE(ate([] { return sim_->writes().contains(QStringLiteral("1")); }));
    const QString caixa = QStringLiteral("0000001010001000005R1004%1500g");
    sim_->command(QStringLiteral("box ") + caixa);
    ASSERT_TRUE(chegaram(1));
    EXPECT_TRUE(ate([] { return sim_->writes().size() >= 3; }));
    EXPECT_EQ(sim_->writes().mid(0, 3), (QStringList{"1", "0", "1"}));
    EXPECT_EQ(leituras(), QStringList{caixa});

    // The controller goes away and comes back: one error event for the outage.
    const QString erro = devices::kErro9996;
    const int antes = linhasErro(erro);
    sim_->kill();
    ASSERT_TRUE(ate([this] { return noLog(QStringLiteral("Ligação OPC interrompida")); }));
    // The outage is the line's lasting alarm until the link is back.
    const AlarmesEstacao& alarmes = janela_->estado().alarmes;
    ASSERT_TRUE(alarmes.aberto(CausaAlarme::LigacaoOpc));
    EXPECT_EQ(alarmes.maisAntigo()->texto(), QStringLiteral("Ligação OPC caída: ") + erro);
    ASSERT_TRUE(sim_->start());
    ASSERT_TRUE(ate([this] { return noLog(QStringLiteral("Ligação OPC restabelecida")); }));
    EXPECT_FALSE(alarmes.aberto(CausaAlarme::LigacaoOpc));
    EXPECT_EQ(linhasErro(erro), antes + 1);
    sim_->command(QStringLiteral("box ") + caixa);
    ASSERT_TRUE(chegaram(2));
    EXPECT_EQ(erros(), (QStringList{{}, {}}));
    parar();
}

TEST_F(AsuanTest, ServerDownAtStartLeavesTheStationStopped) {
    sim_->kill();
    iniciar(kAsuan);
    ASSERT_TRUE(ate([this] { return !rodando(); }));
    EXPECT_TRUE(avisos_.contains(devices::kErro9995)) << avisos_.join(u'\n').toStdString();
    EXPECT_GE(linhasErro(devices::kErro9996), 1);
    EXPECT_TRUE(ate([this] { return !thread_ || thread_->isFinished(); }));
    // A stop only an operator can undo names its reason.
    EXPECT_TRUE(status().startsWith(QStringLiteral("Parado: Ligação OPC não iniciada: ")))
        << status().toStdString();
}

}  // namespace
}  // namespace esteira::station
