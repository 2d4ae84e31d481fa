// The unattended start of esteira-host against esteira-sim: the line chosen by its id runs, a
// Torfresma box reaches the station's log and is answered, SIGTERM stops it and the host exits
// 0; an unknown line is refused with exit code 5.
#include <gtest/gtest.h>

#include <signal.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include "db/connection.h"
#include "db/query.h"
#include "sim_processo.h"
#include "test_database.h"

namespace esteira {
namespace {

constexpr int kPrazoMs = test::SimProcesso::kPrazoMs;

// The host runs as a child process on a database of its own, so a test can judge it only from
// outside: by its output lines, its exit code and the simulator's replies.
class HostInicioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so they are static and live as long
        // as the application object.
        static int argc = 1;
        static char nome[] = "host_inicio_test";
        static char* argv[] = {nome, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void iniciarHost(const QStringList& extra) {
        QStringList argumentos{QStringLiteral("--headless"), QStringLiteral("--database"),
                               banco_.locator()};
        if (test::testEngine() == db::Engine::Sqlite)
            argumentos << QStringLiteral("--user") << QStringLiteral("ESTEIRA");
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.remove(QStringLiteral("ClientName"));  // the demo's workstation is this computer
        // Qt's offscreen platform lets the host start on a computer without a display.
        ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host_.setProcessEnvironment(ambiente);
        host_.start(QStringLiteral(ESTEIRA_HOST), argumentos + extra);
        ASSERT_TRUE(host_.waitForStarted(kPrazoMs));
    }
    // Waits until the host printed a line containing `texto` on standard output.
    bool esperarSaida(const QString& texto) {
        // Lines are kept in `saida_` and searched again on each pass, so a line that came before
        // the call still counts. The wait ends with false at the deadline or as soon as the host
        // stops running, and output left after its exit is not searched.
        QDeadlineTimer prazo(kPrazoMs);
        while (!prazo.hasExpired() && host_.state() == QProcess::Running) {
            while (host_.canReadLine())
                saida_ << QString::fromLocal8Bit(host_.readLine()).trimmed();
            for (const QString& l : saida_)
                if (l.contains(texto)) return true;
            host_.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
        return false;
    }

    // Points line 3's controller at a free loopback port and returns it.
    quint16 portaLivreLinha3() {
        quint16 porta = 0;
        {
            // Listening on port 0 makes the system pick a free port. The inner block closes the
            // server again, so that the host can listen on that number itself.
            QTcpServer s;
            s.listen(QHostAddress::LocalHost, 0);
            porta = s.serverPort();
        }
        db::Connection conexao(QStringLiteral("host_inicio_test"));
        banco_.connect(conexao);
        db::Query q(QStringLiteral("update kesto_pcp.linha_producao set port_automatizacao = :p, "
                                   "host_automatizacao = '127.0.0.1' where id_linha_producao = 3"),
                    conexao);
        q.bind(QStringLiteral("p"), porta).execSql();
        conexao.close();
        return porta;
    }

    // Members are destroyed in reverse order. A host still running after a failed test is thus
    // killed by the QProcess destructor before its database goes.
    test::TestDatabase banco_{true};
    QProcess host_;
    QStringList saida_;
};

TEST_F(HostInicioTest, StartsTheLineAnswersABoxAndStopsOnSigterm) {
    const quint16 porta = portaLivreLinha3();

    iniciarHost({QStringLiteral("--line"), QStringLiteral("3"), QStringLiteral("--start")});
    // The simulator is the side that connects, so it starts only once the host reports that it is
    // waiting.
    ASSERT_TRUE(esperarSaida(QStringLiteral("Status: ERP Disponível - Aguardando...")))
        << saida_.join(u'\n').toStdString() << host_.readAllStandardError().toStdString();
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta)});
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 1")));
    // The %1 belongs to the message: no `arg` is applied, and the text is sent as it stands.
    const QString caixa = QStringLiteral("0000001030003000001R1004%1500g");
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + caixa), QStringLiteral("ok"));
    EXPECT_TRUE(esperarSaida(QStringLiteral("Leitura: ") + caixa))
        << saida_.join(u'\n').toStdString();
    EXPECT_TRUE(esperarSaida(QStringLiteral("Status: Lendo Peso...")));

    ::kill(pid_t(host_.processId()), SIGTERM);
    ASSERT_TRUE(host_.waitForFinished(kPrazoMs));
    EXPECT_EQ(host_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host_.exitCode(), 0) << host_.readAllStandardError().toStdString();
    // `esperarSaida` reads only while the host runs, so the lines written during the stop are
    // collected here.
    while (host_.canReadLine())
        saida_ << QString::fromLocal8Bit(host_.readLine()).trimmed();
    // `contains` on a string list compares whole lines, so a status with a reason after "Parado"
    // would not match.
    EXPECT_TRUE(saida_.contains(QStringLiteral("Status: Parado")))
        << saida_.join(u'\n').toStdString();
}

TEST_F(HostInicioTest, UnknownLineIsRefusedWithExitCode5) {
    iniciarHost({QStringLiteral("--line"), QStringLiteral("999"), QStringLiteral("--start")});
    // No signal is sent: the host has to end by itself, and its error output must name the refused
    // line.
    ASSERT_TRUE(host_.waitForFinished(kPrazoMs));
    EXPECT_EQ(host_.exitCode(), 5);
    EXPECT_TRUE(
        QString::fromLocal8Bit(host_.readAllStandardError()).contains(QStringLiteral("999")));
}

// Headless, the lasting alarms are lines on standard output: line 3 runs without its controller
// past [torfresma] alarmeSemConexaoS, then the controller connects.
TEST_F(HostInicioTest, HeadlessAlarmLinesWhileTheControllerIsAway) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    QFile ini(pasta.filePath(QStringLiteral("esteira.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[torfresma]\nalarmeSemConexaoS=1\n");
    ini.close();
    const QByteArray configuracao = qgetenv("ESTEIRA_CONFIG");
    // The child's environment is copied from this process in `iniciarHost`, so the variable has to
    // be set before that call. The guard puts the earlier value back for the tests that follow.
    qputenv("ESTEIRA_CONFIG", ini.fileName().toLocal8Bit());
    const auto restaurar = qScopeGuard([&] { qputenv("ESTEIRA_CONFIG", configuracao); });
    const quint16 porta = portaLivreLinha3();

    iniciarHost({QStringLiteral("--line"), QStringLiteral("3"), QStringLiteral("--start")});
    // The simulator is started only after this line has appeared. An earlier connection would
    // leave no alarm to raise.
    ASSERT_TRUE(esperarSaida(
        QStringLiteral("Alarme: Controlador desconectado: nenhuma conexão do controlador "
                       "Torfresma na porta %1 (desde ")
            .arg(porta)))
        << saida_.join(u'\n').toStdString() << host_.readAllStandardError().toStdString();
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta)});
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 1")));
    // The alarm's first line is still in `saida_`, but it begins with "Alarme:" and so cannot
    // satisfy this search for "Alarme encerrado:".
    EXPECT_TRUE(esperarSaida(
        QStringLiteral("Alarme encerrado: Controlador desconectado: nenhuma conexão do "
                       "controlador Torfresma na porta %1")
            .arg(porta)))
        << saida_.join(u'\n').toStdString();

    ::kill(pid_t(host_.processId()), SIGTERM);
    ASSERT_TRUE(host_.waitForFinished(kPrazoMs));
    EXPECT_EQ(host_.exitCode(), 0) << host_.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace esteira
