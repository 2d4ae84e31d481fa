// esteira-host running line 3 unattended while the database goes away under the host's own
// connection: its backend terminated between boxes and during a recording, the server stopped
// and started again, an embedded file locked past the busy timeout by another process. Every
// reading gets one reply, no box is recorded twice, and the line goes on by itself once the host
// has handed over its new connection. A failure only an operator could undo ends the unattended
// host with its own exit code.
#include <gtest/gtest.h>

#include <signal.h>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <optional>

#include "db/connection.h"
#include "db/query.h"
#include "espera.h"
#include "impressora_teste.h"
#include "installer.h"
#include "servidor_privado.h"
#include "sim_processo.h"
#include "test_database.h"

namespace esteira {
namespace {

using test::ate;
using test::portaLivre;

constexpr int kPrazoMs = test::SimProcesso::kPrazoMs;
constexpr int kSaidaParada = 7;

const QString kOk = QStringLiteral("200: Transa\\xe7\\xe3o OK");  // as esteira-sim shows it
const QString kSemBanco = QStringLiteral("400: ERROR_9999: Erro geral - Banco de dados inacess");

bool postgres() {
    return test::testEngine() == db::Engine::Postgres;
}

// A Torfresma line reading of product 1003 on line 3: 5 pieces, 25.6 kg gross.
QString leitura(qint64 preEtiqueta) {
    return QStringLiteral("000001003%1R1005%25600g").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

class HostQuedaBanco : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char nome[] = "host_queda_banco_test";
        static char* argv[] = {nome, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void TearDown() override {
        if (host_.state() != QProcess::NotRunning) {
            ::kill(pid_t(host_.processId()), SIGTERM);
            if (!host_.waitForFinished(kPrazoMs)) host_.kill();
        }
        sim_.reset();
    }

    // The plant's line 3 made plain (tare from the item, no plastic packaging, no error labels),
    // its controller at a free local port and the workstation's printer at the test's sink.
    void prepararPlanta() {
        porta_ = portaLivre();
        for (const QString& c :
             {QStringLiteral("update kesto_pcp.item_tabela_pcp set tara_embalagem = 0.6,"
                             " tara_ordem_producao = 0 where id_item_tabela_pcp in (10011, "
                             "10031)"),
              QStringLiteral("update kesto_ven.produto set utiliza_embalagem_plastica = 0"
                             " where sequencial_produto = 103"),
              QStringLiteral("update kesto_pcp.linha_producao set imprime_etiqueta_erro = 0"),
              QStringLiteral("update kesto_pcp.linha_producao set host_automatizacao ="
                             " '127.0.0.1', port_automatizacao = %1 where id_linha_producao"
                             " = 3")
                  .arg(porta_),
              QStringLiteral("update kesto_pcp.parametro_balanca set porta_impressora_1 = '%1'")
                  .arg(impressora_.endereco())})
            conexao_.execute(c);
        lotesAntes_ = contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"));
        conexao_.close();
    }

    // Starts esteira-host on line 3 and esteira-sim as its controller.
    void iniciar(const QString& localizador) {
        QStringList argumentos{
            QStringLiteral("--headless"), QStringLiteral("--database"), localizador,
            QStringLiteral("--line"),     QStringLiteral("3"),          QStringLiteral("--start")};
        if (!postgres()) argumentos << QStringLiteral("--user") << QStringLiteral("ESTEIRA");
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.remove(QStringLiteral("ClientName"));  // the demo's workstation is this computer
        host_.setProcessEnvironment(ambiente);
        host_.start(QStringLiteral(ESTEIRA_HOST), argumentos);
        ASSERT_TRUE(host_.waitForStarted(kPrazoMs));
        ASSERT_TRUE(esperarSaida(QStringLiteral("Status: ERP Disponível - Aguardando...")))
            << saida_.join(u'\n').toStdString();
        sim_.emplace(QStringList{QStringLiteral("torfresma"), QStringLiteral("--port"),
                                 QString::number(porta_)});
        ASSERT_TRUE(sim_->esperarSaida(QStringLiteral("connected 1")));
    }

    void lerHost() {
        while (host_.canReadLine())
            saida_ << QString::fromLocal8Bit(host_.readLine()).trimmed();
        erros_ += QString::fromLocal8Bit(host_.readAllStandardError());
    }
    // Lines of the host's standard output containing `texto`.
    qsizetype linhasCom(const QString& texto) {
        lerHost();
        return std::count_if(saida_.begin(), saida_.end(),
                             [&](const QString& l) { return l.contains(texto); });
    }
    bool esperarSaida(const QString& texto) {
        return ate([&] { return linhasCom(texto) > 0; });
    }
    // Waits until the host has handed over its new connection `vezes` times in all.
    bool esperarConexaoRefeita(int vezes) {
        return ate([&] {
            lerHost();
            return erros_.count(QStringLiteral("conexão com o banco de dados refeita")) >= vezes;
        });
    }

    // The replies esteira-sim received so far.
    QStringList respostas() {
        QStringList r;
        for (const QString& l : sim_->saida())
            if (l.startsWith(QStringLiteral("recv 1 "))) r << l.mid(7);
        return r;
    }
    // Sends a box and waits for its reply.
    QString enviar(qint64 preEtiqueta) {
        const qsizetype antes = respostas().size();
        EXPECT_EQ(sim_->comando(QStringLiteral("send ") + leitura(preEtiqueta)),
                  QStringLiteral("ok"));
        if (!ate([&] { return respostas().size() > antes; })) return {};
        return respostas().at(antes);
    }

    qint64 contar(const QString& sql) {
        return conexao_.execute(sql).rows.front().value(0).toLongLong();
    }
    qint64 eventos(qint64 preEtiqueta) {
        return contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                                     " where id_pre_etiqueta = %1")
                          .arg(preEtiqueta));
    }
    // Each box has one event, `aceitas` were recorded once each, and every entry lot of the
    // line has its event.
    void verificarGravacao(const QList<qint64>& caixas, int aceitas) {
        for (qint64 pre : caixas)
            EXPECT_EQ(eventos(pre), 1) << pre;
        EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")),
                  lotesAntes_ + aceitas);
        EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada l where"
                                        " id_linha_producao = 3 and not exists (select 1 from"
                                        " kesto_pcp.producao_automatica p where"
                                        " p.id_lote_entrada = l.id_lote_entrada)")),
                  0);
    }
    // The line ran on: never stopped, one pause and one return line per outage.
    void verificarLinhaAtiva(int quedas) {
        EXPECT_EQ(host_.state(), QProcess::Running);
        EXPECT_EQ(linhasCom(QStringLiteral("Status: Parado")), 0);
        EXPECT_EQ(linhasCom(QStringLiteral("a linha aguarda o banco de dados")), quedas);
        EXPECT_EQ(linhasCom(QStringLiteral("Banco de dados restabelecido após")), quedas);
        EXPECT_EQ(linhasCom(QStringLiteral("Erro ao processar a leitura")), 0);
    }
    // SIGTERM: the operator's stop, exit 0 (the host's connection was left open).
    void encerrarHost() {
        ::kill(pid_t(host_.processId()), SIGTERM);
        ASSERT_TRUE(host_.waitForFinished(kPrazoMs));
        lerHost();
        EXPECT_EQ(host_.exitCode(), 0) << erros_.toStdString();
    }

    db::Connection conexao_{QStringLiteral("verificacao")};
    test::ImpressoraTcpTeste impressora_;
    quint16 porta_ = 0;
    qint64 lotesAntes_ = 0;
    QProcess host_;
    std::optional<test::SimProcesso> sim_;
    QStringList saida_;
    QString erros_;
};

// On one private server: the host's backend terminated between two boxes, then in the middle of
// a recording, then the whole server stopped for a few seconds while boxes arrive. Each time the
// host makes its connection again and the line records the next box and prints its label.
TEST_F(HostQuedaBanco, BackendTerminatedAndServerRestartedUnderTheHostsConnection) {
    if (!postgres()) GTEST_SKIP() << "server sessions";
    test::PrivateServer servidor;
    schema::InitOptions demo;
    demo.demo = true;
    schema::initDatabase(servidor.locator(), demo);
    conexao_.setParams(QStringLiteral("SERVER NAME=%1\nDEFAULT COMPANY=1").arg(servidor.locator()));
    ASSERT_NO_FATAL_FAILURE(prepararPlanta());
    ASSERT_NO_FATAL_FAILURE(iniciar(servidor.locator()));
    const QString sessoesHost = QStringLiteral(
        " from pg_stat_activity where backend_type = 'client backend' and pid <> "
        "pg_backend_pid()");
    const QString derrubarHost = QStringLiteral("select pg_terminate_backend(pid)") + sessoesHost;

    EXPECT_EQ(enviar(3000001), kOk);
    EXPECT_EQ(impressora_.aguardarConexoes(1).size(), 1);

    // Between boxes: the next box runs on the host's new connection.
    conexao_.execute(derrubarHost);
    ASSERT_TRUE(esperarConexaoRefeita(1)) << erros_.toStdString();
    EXPECT_EQ(enviar(3000002), kOk);
    EXPECT_EQ(impressora_.aguardarConexoes(2).size(), 2);

    // During a recording: the box is rejected with nothing of it kept, its event written after.
    conexao_.execute(
        QStringLiteral("create function kesto_pcp.dorme_teste() returns trigger language plpgsql"
                       " as $$ begin perform pg_sleep(60); return new; end $$"));
    conexao_.execute(
        QStringLiteral("create trigger dorme_teste before insert on kesto_pcp.lote_entrada"
                       " for each row execute function kesto_pcp.dorme_teste()"));
    EXPECT_EQ(sim_->comando(QStringLiteral("send ") + leitura(3000003)), QStringLiteral("ok"));
    ASSERT_TRUE(ate([&] {
        return contar(QStringLiteral("select count(*)") + sessoesHost +
                      QStringLiteral(" and wait_event = 'PgSleep'")) > 0;
    }));
    conexao_.execute(derrubarHost);
    ASSERT_TRUE(ate([&] { return respostas().size() == 3; }));
    EXPECT_TRUE(respostas().at(2).startsWith(kSemBanco)) << respostas().at(2).toStdString();
    conexao_.execute(QStringLiteral("drop trigger dorme_teste on kesto_pcp.lote_entrada"));
    ASSERT_TRUE(esperarConexaoRefeita(2)) << erros_.toStdString();
    EXPECT_TRUE(ate([&] { return eventos(3000003) == 1; }));
    EXPECT_EQ(enviar(3000004), kOk);
    EXPECT_EQ(impressora_.aguardarConexoes(3).size(), 3);

    // The server stopped for a few seconds while boxes arrive.
    conexao_.close();
    servidor.stop();
    EXPECT_TRUE(enviar(3000005).startsWith(kSemBanco));
    QTest::qWait(2000);
    EXPECT_TRUE(enviar(3000006).startsWith(kSemBanco));
    servidor.start();
    ASSERT_TRUE(esperarConexaoRefeita(3)) << erros_.toStdString();
    EXPECT_TRUE(ate([&] { return eventos(3000005) + eventos(3000006) == 2; }));
    EXPECT_EQ(enviar(3000007), kOk);
    const QList<QByteArray> etiquetas = impressora_.aguardarConexoes(4);
    ASSERT_EQ(etiquetas.size(), 4);

    EXPECT_EQ(respostas().size(), 7);
    verificarGravacao({3000001, 3000002, 3000003, 3000004, 3000005, 3000006, 3000007}, 4);
    verificarLinhaAtiva(2);
    encerrarHost();
}

// Another process holds the embedded file's write lock past the busy timeout: the box in hand is
// rejected, the line waits, and records again once the lock is given back.
TEST_F(HostQuedaBanco, EmbeddedFileLockedPastTheBusyTimeoutByAnotherProcess) {
    if (postgres()) GTEST_SKIP() << "embedded file lock";
    test::TestDatabase banco(true);
    banco.connect(conexao_);
    ASSERT_NO_FATAL_FAILURE(prepararPlanta());
    ASSERT_NO_FATAL_FAILURE(iniciar(banco.locator()));
    EXPECT_EQ(enviar(3000001), kOk);

    // The sqlite3 shell, unbuffered, so that it says when it holds the lock.
    QProcess trava;
    trava.start(QStringLiteral("stdbuf"),
                {QStringLiteral("-o0"), QStringLiteral("sqlite3"),
                 QDir(banco.locator().mid(7)).filePath(QStringLiteral("kesto_pcp.db"))});
    ASSERT_TRUE(trava.waitForStarted(kPrazoMs));
    trava.write("begin exclusive;\nselect 'travado';\n");
    QByteArray dito;
    ASSERT_TRUE(ate([&] { return (dito += trava.readAllStandardOutput()).contains("travado"); }));
    EXPECT_TRUE(enviar(3000002).startsWith(kSemBanco));
    trava.write("commit;\n");
    trava.closeWriteChannel();
    ASSERT_TRUE(trava.waitForFinished(kPrazoMs));
    EXPECT_TRUE(ate([&] { return eventos(3000002) == 1; }));
    EXPECT_EQ(enviar(3000003), kOk);
    EXPECT_EQ(impressora_.aguardarConexoes(2).size(), 2);

    EXPECT_EQ(respostas().size(), 3);
    verificarGravacao({3000001, 3000002, 3000003}, 2);
    verificarLinhaAtiva(1);
    encerrarHost();
}

// A failing statement with no automatic restart: the status line says why, and the unattended
// host ends with its own exit code so that a supervisor starts it again.
TEST_F(HostQuedaBanco, AStopOnlyAnOperatorCouldUndoEndsTheUnattendedHost) {
    test::TestDatabase banco(true);
    banco.connect(conexao_);
    ASSERT_NO_FATAL_FAILURE(prepararPlanta());
    ASSERT_NO_FATAL_FAILURE(iniciar(banco.locator()));
    conexao_.execute(
        QStringLiteral("alter table kesto_pcp.lote_entrada rename to lote_entrada_teste"));
    conexao_.close();
    EXPECT_EQ(sim_->comando(QStringLiteral("send ") + leitura(3000001)), QStringLiteral("ok"));
    ASSERT_TRUE(host_.waitForFinished(kPrazoMs)) << saida_.join(u'\n').toStdString();
    lerHost();
    EXPECT_EQ(host_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host_.exitCode(), kSaidaParada) << erros_.toStdString();
    EXPECT_EQ(linhasCom(QStringLiteral("Status: Parado: Erro ao processar a leitura")), 1)
        << saida_.join(u'\n').toStdString();
    EXPECT_TRUE(erros_.contains(QStringLiteral("a linha parou: Erro ao processar a leitura")))
        << erros_.toStdString();
}

}  // namespace
}  // namespace esteira
