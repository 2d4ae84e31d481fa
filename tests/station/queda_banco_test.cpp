// Losing the database while a line runs, on real peers: the station's backend ended between two
// boxes and in the middle of a recording, an embedded file locked past the busy timeout, the
// server stopped and started again while esteira-sim sends boxes, the host's own connection lost,
// and an embedded file that cannot be written. Every reading gets one verdict and one event,
// nothing is half-recorded, and the line goes on by itself when it can.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <future>
#include <optional>
#include <thread>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/database_error.h"
#include "db/query.h"
#include "espera.h"
#include "host/canal_operador.h"
#include "host/catalogo_erros.h"
#include "host/rotinas_banco.h"
#include "host/trabalhos_pendentes.h"
#include "impressora_teste.h"
#include "installer.h"
#include "linha_janela.h"
#include "servidor_privado.h"
#include "sim_processo.h"
#include "sql_teste.h"
#include "station/ciclo/ciclo_producao.h"
#include "station/ciclo/estado_estacao.h"
#include "station/comum/consultas_estacao.h"
#include "station/janela/producao_automatizada.h"
#include "station/leitura/thread_leitura.h"
#include "test_database.h"

namespace esteira::station {
namespace {

using test::ate;
using test::portaLivre;

using namespace std::chrono_literals;

constexpr int kPrazoMs = test::SimProcesso::kPrazoMs;

void garantirAplicacao() {
    test::garantirAplicacaoEstacao("queda_banco_test");
}

bool postgres() {
    return test::testEngine() == db::Engine::Postgres;
}

// A Torfresma line reading of product 1003 on line 3: 5 pieces, 25.6 kg gross.
QString leitura(qint64 preEtiqueta) {
    return QStringLiteral("000001003%1R1005%25600g").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

using test::contar;
using test::sql;

// Events per pre-label, and entry lots without their production event (the demo plant's manual
// production has some).
qint64 eventos(qint64 preEtiqueta, db::Connection& conexao = db::Data_Base()) {
    return contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                                 " where id_pre_etiqueta = %1")
                      .arg(preEtiqueta),
                  conexao);
}
qint64 lotesSemEvento(db::Connection& conexao = db::Data_Base()) {
    return contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada l where not exists"
                                 " (select 1 from kesto_pcp.producao_automatica p"
                                 " where p.id_lote_entrada = l.id_lote_entrada)"),
                  conexao);
}
qint64 lotes(db::Connection& conexao = db::Data_Base()) {
    return contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"), conexao);
}

// The demo plant's line 3 made plain (tare from the item, no plastic packaging, no error
// labels), the workstation's printer at `impressora`, and the station state's copy of it.
void prepararPlanta(EstadoEstacao& estado, const QString& impressora) {
    for (const char* c :
         {"update kesto_pcp.item_tabela_pcp set tara_embalagem = 0.6, tara_ordem_producao = 0"
          " where id_item_tabela_pcp in (10011, 10031)",
          "update kesto_ven.produto set utiliza_embalagem_plastica = 0"
          " where sequencial_produto = 103",
          "update kesto_pcp.linha_producao set imprime_etiqueta_erro = 0"})
        sql(QString::fromUtf8(c));
    db::Query u(QStringLiteral("update kesto_pcp.parametro_balanca set porta_impressora_1 = :p"));
    u.bind(QStringLiteral("p"), impressora, db::ParamType::Text);
    u.execSql();
    db::Query q(consultas::ParametrosProducao());
    q.bind(QStringLiteral("NOME_ESTACAO"), host::NomeTerminal(), db::ParamType::Text);
    q.bind(QStringLiteral("CODIGO_EMPRESA"), 1.0, db::ParamType::Float);
    q.open();
    estado.definirParametrosProducao(Registro::daLinhaAtual(q));
}

// An embedded database file made read-only while it lives (permissions do not stop root; an
// immutable file does), then writable again.
class ArquivoSomenteLeitura {
public:
    explicit ArquivoSomenteLeitura(QString arquivo) : arquivo_(std::move(arquivo)) {
        QFile::setPermissions(arquivo_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        feito_ = ::geteuid() != 0 ||
                 QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), arquivo_}) == 0;
    }
    ~ArquivoSomenteLeitura() {
        if (::geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), arquivo_});
        QFile::setPermissions(arquivo_, QFile::ReadOwner | QFile::WriteOwner);
    }
    // False: this machine cannot make the file read-only.
    bool feito() const { return feito_; }

private:
    QString arquivo_;
    bool feito_ = false;
};

QString arquivoPcp(const test::TestDatabase& banco) {
    return QDir(banco.locator().mid(7)).filePath(QStringLiteral("kesto_pcp.db"));
}

// Ends a backend as an administrator would and waits until it is gone.
void encerrarSessao(test::TestDatabase::HostHandle& admin, const QString& pid) {
    admin.query(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    QDeadlineTimer prazo(kPrazoMs);
    while (admin.query(
               QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid)) !=
               u"0" &&
           !prazo.hasExpired())
        std::this_thread::sleep_for(10ms);
}

// ---- the cycle on its own ---------------------------------------------------------------------

class QuedaCiclo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { garantirAplicacao(); }
    void SetUp() override {
        banco_.emplace(true);
        banco_->connect(db::Data_Base());
        admin_ = banco_->openHostHandle();
        prepararPlanta(*estado_, impressora_.endereco());
        ciclo_ = std::make_unique<CicloProducao>(estado_);
        semEvento_ = lotesSemEvento();
    }
    void TearDown() override {
        ciclo_.reset();
        EXPECT_TRUE(host::aguardarTrabalhos(QDeadlineTimer(kPrazoMs)).isEmpty());
        admin_.reset();
        db::Data_Base().close();
        banco_.reset();
    }

    RespostaLeitura ler(qint64 preEtiqueta) {
        LeituraLinha l;
        l.FRetorno = leitura(preEtiqueta);
        return ciclo_->processar(l);
    }

    // The box was rejected for the outage, nothing of it recorded, its event kept.
    void rejeitadaSemBanco(const RespostaLeitura& r, qint64 preEtiqueta, qint64 lotesAntes) {
        EXPECT_EQ(r.tipo, RespostaLeitura::Tipo::Rejeitada);
        EXPECT_TRUE(r.bancoInacessivel);
        EXPECT_EQ(r.vERRO, host::MensagemErroBancoInacessivel());
        ASSERT_TRUE(db::Data_Base().aguardarConexao(std::stop_token{}, 600s));
        EXPECT_EQ(lotes(), lotesAntes);
        EXPECT_EQ(eventos(preEtiqueta), 0);
        EXPECT_EQ(estado_->eventosPendentes.quantidade(), 1);
    }

    // The next box is recorded, after the kept event of the rejected one.
    void proximaGravada(qint64 rejeitada, qint64 proxima) {
        const RespostaLeitura r = ler(proxima);
        EXPECT_EQ(r.tipo, RespostaLeitura::Tipo::Aceita) << r.vERRO.toStdString();
        EXPECT_EQ(estado_->eventosPendentes.quantidade(), 0);
        db::Query q(
            QStringLiteral("select mensagem_erro, id_lote_entrada, id_linha_producao"
                           " from kesto_pcp.producao_automatica where id_pre_etiqueta"
                           " in (:a, :b) order by id_producao_automatica"));
        q.bind(QStringLiteral("a"), double(rejeitada), db::ParamType::Float);
        q.bind(QStringLiteral("b"), double(proxima), db::ParamType::Float);
        q.open();
        QStringList mensagens;
        for (; !q.eof(); q.next()) {
            mensagens << q.field(0).asString();
            if (mensagens.size() == 1) {
                EXPECT_TRUE(q.field(1).isNull());
            }
        }
        EXPECT_EQ(mensagens, (QStringList{host::MensagemErroBancoInacessivel(),
                                          QStringLiteral("Gerado Lote Entrada")}));
        EXPECT_EQ(lotesSemEvento(), semEvento_);
    }

    QString pidEstacao() {
        db::Query q(QStringLiteral("select pg_backend_pid() from dual"));
        q.open();
        return q.field(0).asString();
    }
    void encerrar(const QString& pid) { encerrarSessao(*admin_, pid); }

    std::optional<test::TestDatabase> banco_;
    std::unique_ptr<test::TestDatabase::HostHandle> admin_;
    test::ImpressoraTcpTeste impressora_;
    std::shared_ptr<EstadoEstacao> estado_ = std::make_shared<EstadoEstacao>();
    std::unique_ptr<CicloProducao> ciclo_;
    qint64 semEvento_ = 0;
};

// Ended while idle, the session is simply opened again for the next box; ended while the box is
// being recorded, the box is rejected with nothing of it kept, and its event is written before
// the next box's.
TEST_F(QuedaCiclo, StationBackendEndedBetweenBoxesAndInsideARecording) {
    if (!postgres()) GTEST_SKIP() << "server sessions";
    EXPECT_EQ(ler(3000001).tipo, RespostaLeitura::Tipo::Aceita);
    encerrar(pidEstacao());
    EXPECT_EQ(ler(3000002).tipo, RespostaLeitura::Tipo::Aceita);
    EXPECT_EQ(estado_->eventosPendentes.quantidade(), 0);

    sql(
        QStringLiteral("create function kesto_pcp.dorme_teste() returns trigger language plpgsql"
                       " as $$ begin perform pg_sleep(60); return new; end $$"));
    sql(
        QStringLiteral("create trigger dorme_teste before insert on kesto_pcp.lote_entrada"
                       " for each row execute function kesto_pcp.dorme_teste()"));
    const qint64 antes = lotes();
    const QString pid = pidEstacao();
    std::future<RespostaLeitura> emCurso =
        std::async(std::launch::async, [&] { return ler(3000003); });
    // The insert of the entry lot is asleep in the trigger: its session is ended now.
    QDeadlineTimer prazo(kPrazoMs);
    while (admin_->query(QStringLiteral("select count(*) from pg_stat_activity where pid = %1"
                                        " and wait_event = 'PgSleep'")
                             .arg(pid)) != u"1" &&
           !prazo.hasExpired())
        std::this_thread::sleep_for(10ms);
    encerrar(pid);
    const RespostaLeitura r = emCurso.get();
    admin_->query(QStringLiteral("drop trigger dorme_teste on kesto_pcp.lote_entrada"));
    rejeitadaSemBanco(r, 3000003, antes);
    proximaGravada(3000003, 3000004);
}

// Another workstation keeps the embedded file's write lock past the busy timeout: the box is
// rejected as in an outage, and once the lock is given back the line records again.
TEST_F(QuedaCiclo, FileLockedPastTheBusyTimeoutRejectsTheBoxUntilReleased) {
    if (postgres()) GTEST_SKIP() << "embedded file lock";
    sqlite3_busy_timeout(static_cast<sqlite3*>(db::Data_Base().nativeHandle().native), 50);
    const qint64 antes = lotes();
    admin_->query(QStringLiteral("begin immediate"));
    admin_->query(
        QStringLiteral("update kesto_pcp.linha_producao set imprime_etiqueta_erro = 0"
                       " where id_linha_producao = 3"));
    const RespostaLeitura r = ler(3000001);
    EXPECT_TRUE(db::Data_Base().conexaoPerdida());
    admin_->query(QStringLiteral("commit"));
    rejeitadaSemBanco(r, 3000001, antes);
    proximaGravada(3000001, 3000002);
}

// A file that cannot be written is no outage: the cycle raises with the storage kind (the
// thread then stops the station), and what the file held is intact.
TEST_F(QuedaCiclo, AFileThatCannotBeWrittenRaisesAndKeepsWhatWasRecorded) {
    if (postgres()) GTEST_SKIP() << "embedded files";
    ASSERT_EQ(ler(3000001).tipo, RespostaLeitura::Tipo::Aceita);
    const qint64 antes = lotes();
    db::DatabaseError::Kind tipo = db::DatabaseError::Kind::Other;
    {
        db::Data_Base().close();
        ArquivoSomenteLeitura arquivo(arquivoPcp(*banco_));
        if (!arquivo.feito()) GTEST_SKIP() << "this machine cannot make the file read-only";
        db::Data_Base().open();
        try {
            ler(3000002);
            ADD_FAILURE() << "the box was recorded";
        } catch (const db::DatabaseError& e) {
            tipo = e.kind();
        }
        db::Data_Base().close();
    }
    db::Data_Base().open();
    EXPECT_EQ(tipo, db::DatabaseError::Kind::Storage);
    EXPECT_EQ(lotes(), antes);
    EXPECT_EQ(eventos(3000001), 1);
    EXPECT_EQ(eventos(3000002), 0);
    EXPECT_EQ(estado_->eventosPendentes.quantidade(), 0);
    EXPECT_EQ(admin_->query(QStringLiteral("pragma kesto_pcp.integrity_check")),
              QStringLiteral("ok"));
}

// ---- a Torfresma line end to end ------------------------------------------------------------

// The replies connection 1 of esteira-sim received so far.
QStringList respostas(test::SimProcesso& sim) {
    QStringList r;
    for (const QString& l : sim.saida())
        if (l.startsWith(QStringLiteral("recv 1 "))) r << l.mid(7);
    return r;
}

const QString kOk = QStringLiteral("200: Transa\\xe7\\xe3o OK");  // as esteira-sim shows it
const QString kSemBanco = QStringLiteral("400: ERROR_9999: Erro geral - Banco de dados inacess");

// Line 3 started in the station window on Data_Base as the test connected it.
class LinhaSemBanco : public ::testing::Test {
protected:
    static void SetUpTestSuite() { garantirAplicacao(); }
    void TearDown() override {
        linha_.reset();
        EXPECT_TRUE(host::aguardarTrabalhos(QDeadlineTimer(kPrazoMs)).isEmpty());
        db::Data_Base().close();
    }

    // Prepares the plant on Data_Base and starts line 3 with esteira-sim as its controller.
    void iniciar() {
        prepararPlanta(*estado_, impressora_.endereco());
        const quint16 porta = portaLivre();
        teste::apontarLinhaTorfresma(porta);
        linha_.emplace();
        linha_->abrir();
        ASSERT_TRUE(linha_->iniciar()) << linha_->mensagens.join(u'\n').toStdString();
        sim_.emplace(QStringList{QStringLiteral("torfresma"), QStringLiteral("--port"),
                                 QString::number(porta)});
        ASSERT_TRUE(sim_->esperarSaida(QStringLiteral("connected 1")));
    }

    // Stops the line and lets go of the database, before the test's own database goes.
    void parar() {
        if (linha_->botao->text() == QStringLiteral("Parar")) linha_->botao->click();
        EXPECT_TRUE(ate([&] { return !ThreadLeituraAtual; }));
        db::Data_Base().close();
    }

    // Sends a box and waits for its reply.
    QString enviar(qint64 preEtiqueta) {
        const qsizetype antes = respostas(*sim_).size();
        EXPECT_EQ(sim_->comando(QStringLiteral("send ") + leitura(preEtiqueta)),
                  QStringLiteral("ok"));
        if (!ate([&] { return respostas(*sim_).size() > antes; })) return {};
        return respostas(*sim_).at(antes);
    }

    test::ImpressoraTcpTeste impressora_;
    std::shared_ptr<EstadoEstacao> estado_ = std::make_shared<EstadoEstacao>();
    std::optional<teste::LinhaNaJanela> linha_;
    std::optional<test::SimProcesso> sim_;
};

qsizetype linhasCom(const QStringList& log, const QString& parte) {
    return std::count_if(log.begin(), log.end(),
                         [&](const QString& l) { return l.contains(parte); });
}

// The server stops while boxes arrive: each is rejected at once and its event kept; once the
// server is back the events are written, the line waits for boxes again and records the next.
TEST_F(LinhaSemBanco, ServerStoppedAndStartedWhileBoxesArrive) {
    if (!postgres()) GTEST_SKIP() << "server restart";
    test::PrivateServer servidor;
    schema::InitOptions demo;
    demo.demo = true;
    schema::initDatabase(servidor.locator(), demo);
    db::Data_Base().close();
    db::Data_Base().setParams(
        QStringLiteral("SERVER NAME=%1\nDEFAULT COMPANY=1").arg(servidor.locator()));
    db::Data_Base().open();
    const qint64 lotesAntes = lotes(), semEvento = lotesSemEvento();
    ASSERT_NO_FATAL_FAILURE(iniciar());

    EXPECT_EQ(enviar(3000001), kOk);
    servidor.stop();
    for (qint64 pre : {3000002, 3000003})
        EXPECT_TRUE(enviar(pre).startsWith(kSemBanco)) << pre;
    // The outage is the line's lasting alarm until the database is back.
    const AlarmesEstacao& alarmes = linha_->janela->estado().alarmes;
    EXPECT_TRUE(ate([&] { return alarmes.aberto(CausaAlarme::Banco); }));
    EXPECT_EQ(
        alarmes.maisAntigo()->texto(),
        QStringLiteral(
            "Banco de dados inacessível: as leituras recebidas até que volte são rejeitadas"));
    servidor.start();
    db::Connection verificacao(QStringLiteral("verificacao"));
    verificacao.setParams(db::Data_Base().params());
    ASSERT_TRUE(
        ate([&] { return eventos(3000002, verificacao) + eventos(3000003, verificacao) == 2; }));
    EXPECT_TRUE(ate([&] { return linha_->janela->estado().eventosPendentes.quantidade() == 0; }));
    EXPECT_EQ(enviar(3000004), kOk);
    EXPECT_TRUE(ate([&] { return !alarmes.aberto(CausaAlarme::Banco); }));

    EXPECT_EQ(respostas(*sim_).size(), 4);
    for (qint64 pre : {3000001, 3000002, 3000003, 3000004})
        EXPECT_EQ(eventos(pre, verificacao), 1) << pre;
    EXPECT_EQ(lotes(verificacao), lotesAntes + 2);
    EXPECT_EQ(lotesSemEvento(verificacao), semEvento);
    EXPECT_FALSE(linha_->janela->estado().vErroThread);
    EXPECT_EQ(linha_->botao->text(), QStringLiteral("Parar"));
    // One pause for the outage, logged once each way; no failure stopped the thread.
    EXPECT_EQ(linhasCom(linha_->log, QStringLiteral("a linha aguarda o banco de dados")), 1);
    EXPECT_EQ(linhasCom(linha_->log, QStringLiteral("Banco de dados restabelecido após")), 1);
    EXPECT_EQ(linhasCom(linha_->log, QStringLiteral("Erro ao processar a leitura")), 0);
    parar();
}

// The host's connection is the host's to mend: its loss rejects the box and keeps its event; the
// line waits without stopping, and once the host hands over a new connection the kept event is
// written and the next box recorded.
TEST_F(LinhaSemBanco, AHostConnectionLostPausesTheLineUntilTheHostHandsANewOne) {
    if (!postgres()) GTEST_SKIP() << "server sessions";
    test::TestDatabase banco(true);
    auto hospedeiro = banco.openHostHandle();
    const EsteiraDbHandle handle = hospedeiro->handle();
    db::Data_Base().close();
    db::Data_Base().adopt(&handle);
    ASSERT_NO_FATAL_FAILURE(iniciar());
    EXPECT_EQ(enviar(3000001), kOk);
    auto admin = banco.openHostHandle();
    encerrarSessao(*admin, hospedeiro->query(QStringLiteral("select pg_backend_pid()")));
    EXPECT_TRUE(enviar(3000002).startsWith(kSemBanco));
    EXPECT_TRUE(enviar(3000003).startsWith(kSemBanco));
    EXPECT_EQ(linha_->janela->estado().eventosPendentes.quantidade(), 2);

    auto novo = banco.openHostHandle();
    const EsteiraDbHandle novoHandle = novo->handle();
    db::Data_Base().adopt(&novoHandle);
    EXPECT_TRUE(ate([&] { return linha_->janela->estado().eventosPendentes.quantidade() == 0; }));
    EXPECT_EQ(enviar(3000004), kOk);
    EXPECT_EQ(linha_->botao->text(), QStringLiteral("Parar"));
    EXPECT_FALSE(linha_->janela->estado().vErroThread);
    EXPECT_EQ(linhasCom(linha_->log, QStringLiteral("a linha aguarda o banco de dados")), 1);
    EXPECT_EQ(linhasCom(linha_->log, QStringLiteral("Banco de dados restabelecido após")), 1);
    EXPECT_EQ(respostas(*sim_).size(), 4);
    for (const char* pre : {"3000001", "3000002", "3000003", "3000004"})
        EXPECT_EQ(admin->query(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                                              " where id_pre_etiqueta = %1")
                                   .arg(QLatin1String(pre))),
                  QStringLiteral("1"))
            << pre;
    EXPECT_EQ(admin->query(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"
                                          " where id_linha_producao = 3")),
              QStringLiteral("2"));
    parar();
}

// A database file that cannot be written stops the station, without a restart even when the
// operator asked for restarts: a new thread would meet the same file.
TEST_F(LinhaSemBanco, AFileThatCannotBeWrittenStopsTheStationWithoutRestart) {
    if (postgres()) GTEST_SKIP() << "embedded files";
    test::TestDatabase banco(true);
    banco.connect(db::Data_Base());
    ASSERT_NO_FATAL_FAILURE(iniciar());
    linha_->janela->findChild<QCheckBox*>(QStringLiteral("cbReiniciaThread"))->setChecked(true);
    QSignalSpy paradas(linha_->janela.data(), &TF_ProducaoAutomatizada::paradaPorFalha);
    EXPECT_EQ(enviar(3000001), kOk);
    {
        db::Data_Base().close();
        ArquivoSomenteLeitura arquivo(arquivoPcp(banco));
        if (!arquivo.feito()) GTEST_SKIP() << "this machine cannot make the file read-only";
        db::Data_Base().open();
        EXPECT_EQ(sim_->comando(QStringLiteral("send ") + leitura(3000002)), QStringLiteral("ok"));
        EXPECT_TRUE(ate([&] { return linha_->botao->text() == QStringLiteral("Iniciar"); }));
        EXPECT_TRUE(linha_->janela->estado().vErroThread);
        EXPECT_FALSE(linha_->janela->estado().vReiniciaThread);
        EXPECT_EQ(linhasCom(linha_->log, QStringLiteral("não aceita gravações")), 1);
        // The stop says why, on the status line and to whoever watches the window.
        EXPECT_TRUE(linha_->janela->findChild<QLineEdit*>(QStringLiteral("edtprogresso"))
                        ->text()
                        .startsWith(QStringLiteral("Parado: O banco de dados não aceita")));
        ASSERT_EQ(paradas.size(), 1);
        EXPECT_TRUE(paradas.first().first().toString().contains(QStringLiteral("intacto")));
        parar();
    }
    EXPECT_EQ(respostas(*sim_).size(), 1);
}

}  // namespace
}  // namespace esteira::station
