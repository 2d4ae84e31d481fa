// Writes that went through on the server while their answer was lost with the session: the
// recording's COMMIT, and an event of the outage queue. A private PostgreSQL server waits for a
// synchronous standby that never comes, so the station's write hangs once it is durable, and the
// test ends that backend there, as an administrator or a broken network would. Also a label-failure
// event whose insert meets an outage. An embedded database file has no answer to lose: these are
// the server's cases.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTest>
#include <chrono>
#include <future>
#include <optional>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/database_error.h"
#include "db/query.h"
#include "host/canal_operador.h"
#include "host/catalogo_erros.h"
#include "host/rotinas_banco.h"
#include "host/trabalhos_pendentes.h"
#include "impressora_teste.h"
#include "installer.h"
#include "servidor_privado.h"
#include "sql_teste.h"
#include "station/ciclo/ciclo_producao.h"
#include "station/ciclo/estado_estacao.h"
#include "station/ciclo/eventos_producao.h"
#include "station/comum/consultas_estacao.h"
#include "test_database.h"

namespace esteira::station {
namespace {

using namespace std::chrono_literals;
using test::contar;
using test::sql;

constexpr int kPrazoMs = 30000;

QString leitura(qint64 preEtiqueta) {
    return QStringLiteral("000001003%1R1005%25600g").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

class RespostaPerdida : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::garantirAplicacaoEstacao("resposta_perdida_test"); }

    void SetUp() override {
        if (test::testEngine() != db::Engine::Postgres)
            GTEST_SKIP() << "an embedded file has no answer to lose";
        servidor_.emplace();
        schema::InitOptions demo;
        demo.demo = true;
        schema::initDatabase(servidor_->locator(), demo);
        db::Data_Base().close();
        db::Data_Base().setParams(
            QStringLiteral("SERVER NAME=%1\nDEFAULT COMPANY=1").arg(servidor_->locator()));
        db::Data_Base().open();
        admin_.setParams(db::Data_Base().params());
        admin_.open();
        // What a label job would tell the operator.
        anteriorExibidor_ = host::definirExibidorMensagem(
            [this](const QString& texto, int, bool) { mensagens_.append(texto); });

        // Line 3 made plain: tare from the item, no plastic packaging, no error labels.
        for (const char* c :
             {"update kesto_pcp.item_tabela_pcp set tara_embalagem = 0.6, tara_ordem_producao = 0"
              " where id_item_tabela_pcp = 10031",
              "update kesto_ven.produto set utiliza_embalagem_plastica = 0"
              " where sequencial_produto = 103",
              "update kesto_pcp.linha_producao set imprime_etiqueta_erro = 0"})
            sql(QString::fromUtf8(c));
        definirImpressora(impressora_.endereco());

        // Every commit that writes waits for a standby that does not exist, but only where a
        // session asks for it: sessions start with local commits, and the station's asks right
        // before the write under test. The server starts again to take the setting everywhere.
        sql(QStringLiteral("alter role postgres set synchronous_commit = local"), admin_);
        sql(QStringLiteral("alter system set synchronous_standby_names = 'ninguem'"), admin_);
        admin_.close();
        db::Data_Base().close();
        servidor_->stop();
        servidor_->start();
        db::Data_Base().open();
        admin_.open();
        ciclo_ = std::make_unique<CicloProducao>(estado_);
    }
    void TearDown() override {
        ciclo_.reset();
        EXPECT_TRUE(host::aguardarTrabalhos(QDeadlineTimer(kPrazoMs)).isEmpty());
        host::definirExibidorMensagem(anteriorExibidor_);
        admin_.close();
        db::Data_Base().close();
        servidor_.reset();
    }

    void definirImpressora(const QString& porta) {
        db::Query u(
            QStringLiteral("update kesto_pcp.parametro_balanca set porta_impressora_1 = :p"));
        u.bind(QStringLiteral("p"), porta, db::ParamType::Text);
        u.execSql();
        db::Query q(consultas::ParametrosProducao());
        q.bind(QStringLiteral("NOME_ESTACAO"), host::NomeTerminal(), db::ParamType::Text);
        q.bind(QStringLiteral("CODIGO_EMPRESA"), 1.0, db::ParamType::Float);
        q.open();
        estado_->definirParametrosProducao(Registro::daLinhaAtual(q));
    }

    RespostaLeitura ler(qint64 preEtiqueta) {
        LeituraLinha l;
        l.FRetorno = leitura(preEtiqueta);
        return ciclo_->processar(l);
    }

    QString pidEstacao() {
        return test::valor(QStringLiteral("select pg_backend_pid() from dual")).toString();
    }
    // Inserts into `tabela` commit only once a standby confirms (never); other writes do not wait.
    void esperarStandby(const QString& tabela) {
        sql(QStringLiteral("create or replace function kesto_pcp.espera_standby() returns trigger"
                           " language plpgsql as $$ begin"
                           " perform set_config('synchronous_commit', 'on', true);"
                           " return new; end $$"),
            admin_);
        sql(QStringLiteral("create trigger espera_standby before insert on %1"
                           " for each row execute function kesto_pcp.espera_standby()")
                .arg(tabela),
            admin_);
    }
    // Waits until the backend is waiting (`evento`, with `comando` running), then ends it (also
    // when the wait did not come, so that nothing hangs).
    void encerrarAoEsperar(const QString& pid, const QString& evento, const QString& comando) {
        const QString esperando = QStringLiteral(
                                      "select count(*) from pg_stat_activity where pid = %1"
                                      " and wait_event = '%2' and query like '%3%'")
                                      .arg(pid, evento, comando);
        QDeadlineTimer prazo(3 * kPrazoMs);
        while (contar(esperando, admin_) != 1 && !prazo.hasExpired())
            QTest::qWait(10);  // label jobs may need the UI thread meanwhile
        const QString estado =
            test::valor(QStringLiteral("select coalesce(wait_event, '-') || ' ' || query"
                                       " from pg_stat_activity where pid = %1")
                            .arg(pid),
                        admin_)
                .toString();
        sql(QStringLiteral("select pg_terminate_backend(%1)").arg(pid), admin_);
        ASSERT_TRUE(estado.startsWith(evento + u' ' + comando)) << estado.toStdString();
    }

    qint64 eventos(const QString& condicao) {
        return contar(
            QStringLiteral("select count(*) from kesto_pcp.producao_automatica where ") + condicao,
            admin_);
    }

    std::optional<test::PrivateServer> servidor_;
    db::Connection admin_{QStringLiteral("administrador")};
    test::ImpressoraTcpTeste impressora_;
    std::shared_ptr<EstadoEstacao> estado_ = std::make_shared<EstadoEstacao>();
    std::unique_ptr<CicloProducao> ciclo_;
    QStringList mensagens_;
    host::ExibidorMensagem anteriorExibidor_;
};

// The recording's COMMIT went through and its answer was lost: the box is this station's,
// recorded once, labelled and accepted; not another station's (ERROR_0005) nor an outage.
TEST_F(RespostaPerdida, ACommitWhoseAnswerWasLostKeepsTheBoxRecordedAndLabelled) {
    const qint64 lotes = contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"));
    // Only the transaction that writes the entry lot waits for the standby at its COMMIT.
    esperarStandby(QStringLiteral("kesto_pcp.lote_entrada"));
    const QString pid = pidEstacao();
    std::future<RespostaLeitura> emCurso =
        std::async(std::launch::async, [this] { return ler(3000001); });
    ASSERT_NO_FATAL_FAILURE(encerrarAoEsperar(pid, QStringLiteral("SyncRep"), "COMMIT"));
    const RespostaLeitura r = emCurso.get();
    EXPECT_EQ(r.tipo, RespostaLeitura::Tipo::Aceita) << r.vERRO.toStdString();
    EXPECT_FALSE(r.bancoInacessivel);
    ASSERT_GT(ciclo_->loteEntrada(), 0);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"), admin_),
              lotes + 1);
    EXPECT_EQ(eventos(QStringLiteral("id_pre_etiqueta = 3000001")), 1);
    EXPECT_EQ(eventos(QStringLiteral("id_lote_entrada = %1").arg(qint64(ciclo_->loteEntrada()))),
              1);
    EXPECT_EQ(estado_->eventosPendentes.quantidade(), 0);
    const QList<QByteArray> etiquetas = impressora_.aguardarConexoes(1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains(ciclo_->numeroCaixa().toUtf8()));
}

// An event of the outage queue whose insert went through while its answer was lost keeps its
// number: the next try finds its row and writes no second one.
TEST_F(RespostaPerdida, AQueuedEventWhoseInsertAnswerWasLostIsWrittenOnce) {
    DadosEvento d;
    d.vLinhaProducao = 3;
    d.FRetorno = QStringLiteral("leitura da queda");
    d.vERRO = host::MensagemErroBancoInacessivel();
    ASSERT_TRUE(estado_->eventosPendentes.guardar(EventoErro(d)));
    esperarStandby(QStringLiteral("kesto_pcp.producao_automatica"));
    const QString pid = pidEstacao();
    std::future<int> emCurso = std::async(
        std::launch::async, [this] { return estado_->eventosPendentes.gravar(db::Data_Base()); });
    ASSERT_NO_FATAL_FAILURE(encerrarAoEsperar(pid, QStringLiteral("SyncRep"), "insert"));
    EXPECT_THROW(emCurso.get(), db::DatabaseError);
    EXPECT_EQ(estado_->eventosPendentes.quantidade(), 1);
    ASSERT_TRUE(db::Data_Base().aguardarConexao(std::stop_token{}, 60s));

    EXPECT_EQ(estado_->eventosPendentes.gravar(db::Data_Base()), 1);
    EXPECT_EQ(estado_->eventosPendentes.quantidade(), 0);
    EXPECT_EQ(eventos(QStringLiteral("string_plc = 'leitura da queda'")), 1);
}

// A box recorded whose label cannot be printed, and whose label-failure event meets an outage:
// that event is kept with the error event of the outage, and both are written once the database
// is back.
TEST_F(RespostaPerdida, ALabelFailureEventThatMeetsAnOutageIsKept) {
    definirImpressora(QStringLiteral("tcp://127.0.0.1:%1").arg(test::portaFechada()));
    sql(QStringLiteral("create function kesto_pcp.dorme_teste() returns trigger language plpgsql"
                       " as $$ begin perform pg_sleep(60); return new; end $$"),
        admin_);
    sql(QStringLiteral("create trigger dorme_teste before insert on kesto_pcp.producao_automatica"
                       " for each row when (new.mensagem_erro like 'ERROR_9992%')"
                       " execute function kesto_pcp.dorme_teste()"),
        admin_);
    const QString pid = pidEstacao();
    std::future<RespostaLeitura> emCurso =
        std::async(std::launch::async, [this] { return ler(3000001); });
    ASSERT_NO_FATAL_FAILURE(encerrarAoEsperar(pid, QStringLiteral("PgSleep"), "insert"));
    const RespostaLeitura r = emCurso.get();
    EXPECT_EQ(r.vERRO, host::MensagemErro(host::CodigoErro::Erro9992));
    EXPECT_TRUE(r.bancoInacessivel);
    EXPECT_EQ(estado_->eventosPendentes.quantidade(), 2);

    sql(QStringLiteral("drop trigger dorme_teste on kesto_pcp.producao_automatica"), admin_);
    ASSERT_TRUE(db::Data_Base().aguardarConexao(std::stop_token{}, 60s));
    EXPECT_EQ(estado_->eventosPendentes.gravar(db::Data_Base()), 2);
    EXPECT_EQ(eventos(QStringLiteral("id_pre_etiqueta = 3000001 and mensagem_erro like "
                                     "'ERROR_9992%' and id_lote_entrada = %1")
                          .arg(qint64(ciclo_->loteEntrada()))),
              2);
}

}  // namespace
}  // namespace esteira::station
