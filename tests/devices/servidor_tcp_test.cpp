// The controller's TCP server on loopback: the cap on connections, idle connections, paused
// reading and a failing accept (no file descriptors left).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

#include "devices/dispositivos.h"
#include "espera.h"

namespace esteira::devices {
namespace {

using test::ate;

int argc = 1;
char nomePrograma[] = "devices_servidor_tcp_test";
char* argv[] = {nomePrograma, nullptr};
QCoreApplication app(argc, argv);

constexpr int kPrazoMs = 10000;  // a bound for a stuck peer, not a speed goal

class ServidorTcpTest : public ::testing::Test {
protected:
    void SetUp() override {
        servidor.definirPorta(0);
        ASSERT_TRUE(servidor.abrir()) << servidor.erro().toStdString();
        QObject::connect(&servidor, &ServidorTcp::conectou, &servidor,
                         [this](quint64 n, const QString&) { conexoes.push_back(n); });
        QObject::connect(&servidor, &ServidorTcp::recebidoDe, &servidor,
                         [this](quint64 n, const QString& t) { recebido[n] += t.toLatin1(); });
        QObject::connect(&servidor, &ServidorTcp::encerrou, &servidor,
                         [this](const QString& par, const QString&) { encerradas << par; });
    }

    // A controller connected and seen by the server; its number is conexoes.back().
    std::unique_ptr<QTcpSocket> conectar() {
        auto s = std::make_unique<QTcpSocket>();
        const size_t antes = conexoes.size();
        s->connectToHost(QHostAddress::LocalHost, servidor.portaEscuta());
        EXPECT_TRUE(s->waitForConnected(kPrazoMs));
        EXPECT_TRUE(ate([&] { return conexoes.size() > antes; }));
        return s;
    }
    static QString par(const QTcpSocket& s) {
        return QStringLiteral("127.0.0.1:%1").arg(s.localPort());
    }
    static bool fechado(QTcpSocket& s) {
        return ate([&] { return s.state() == QAbstractSocket::UnconnectedState; });
    }
    void enviar(QTcpSocket& s, const QByteArray& bytes) {
        s.write(bytes);
        s.flush();
    }

    ServidorTcp servidor;
    std::vector<quint64> conexoes;
    std::map<quint64, QByteArray> recebido;
    QStringList encerradas;
};

TEST_F(ServidorTcpTest, OverTheCapTheConnectionLongestWithoutTrafficMakesRoom) {
    servidor.definirMaximoConexoes(2);
    auto a = conectar();
    const quint64 na = conexoes.back();
    auto b = conectar();
    const quint64 nb = conexoes.back();
    const QString parB = par(*b);
    QTest::qWait(20);
    enviar(*a, "x");  // a has traffic after b
    ASSERT_TRUE(ate([&] { return recebido[na] == "x"; }));

    auto c = conectar();
    EXPECT_TRUE(fechado(*b));
    EXPECT_EQ(encerradas, QStringList{parB});
    EXPECT_EQ(a->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(servidor.quantidadeClientes(), 2);
    EXPECT_EQ(servidor.enviarPara(nb, QStringLiteral("r")), -1);

    // A connection whose reading is paused has work in hand: the other one goes.
    const quint64 nc = conexoes.back();
    servidor.pausarLeitura(na);
    auto d = conectar();
    EXPECT_TRUE(fechado(*c));
    EXPECT_EQ(a->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(servidor.enviarPara(nc, QStringLiteral("r")), -1);

    // Every connection paused: the newcomer is refused, the others stay.
    servidor.pausarLeitura(conexoes.back());
    auto e = std::make_unique<QTcpSocket>();
    e->connectToHost(QHostAddress::LocalHost, servidor.portaEscuta());
    EXPECT_TRUE(fechado(*e));
    EXPECT_EQ(servidor.quantidadeClientes(), 2);
    EXPECT_EQ(a->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(d->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(encerradas.size(), 3);
    EXPECT_TRUE(servidor.ativo());
}

TEST_F(ServidorTcpTest, AnIdleConnectionIsClosedButNotOneWithTrafficOrPaused) {
    servidor.definirTempoOciosoMs(300);
    auto ocioso = conectar();
    const QString parOcioso = par(*ocioso);
    auto ativo = conectar();
    const quint64 nativo = conexoes.back();
    auto pausado = conectar();
    servidor.pausarLeitura(conexoes.back());
    // The active one sends every 100 ms; the idle one stays silent.
    QDeadlineTimer fim(900);
    while (!fim.hasExpired()) {
        enviar(*ativo, "x");
        QTest::qWait(100);
    }
    EXPECT_TRUE(fechado(*ocioso));
    EXPECT_EQ(encerradas, QStringList{parOcioso});
    EXPECT_EQ(ativo->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(pausado->state(), QAbstractSocket::ConnectedState);
    EXPECT_GT(servidor.enviarPara(nativo, QStringLiteral("200")), 0);
}

TEST_F(ServidorTcpTest, APausedConnectionIsNotReadAndResumesWhereItStopped) {
    auto s = conectar();
    const quint64 n = conexoes.back();
    servidor.pausarLeitura(n);
    QByteArray bytes;
    for (int i = 0; bytes.size() < 256 * 1024; ++i)
        bytes += QByteArray::number(i) + 'g';
    enviar(*s, bytes);
    QTest::qWait(200);
    EXPECT_TRUE(recebido[n].isEmpty());
    servidor.retomarLeitura(n);
    EXPECT_TRUE(ate([&] {
        s->flush();
        return recebido[n].size() == bytes.size();
    }));
    EXPECT_EQ(recebido[n], bytes);
}

// Lowers the limit of open files for the process while it lives.
class LimiteArquivos {
public:
    explicit LimiteArquivos(rlim_t limite) {
        getrlimit(RLIMIT_NOFILE, &anterior_);
        rlimit novo = anterior_;
        novo.rlim_cur = limite;
        setrlimit(RLIMIT_NOFILE, &novo);
    }
    ~LimiteArquivos() { setrlimit(RLIMIT_NOFILE, &anterior_); }

private:
    rlimit anterior_{};
};

TEST_F(ServidorTcpTest, AFailingAcceptIsLoggedOnceAndRetriedUntilItPasses) {
    // Plain counters: nothing in the window without descriptors may need one (the sanitizers'
    // checks of a QSignalSpy do).
    int falhas = 0, retomadas = 0;
    QObject::connect(&servidor, &ServidorTcp::aceitacaoFalhou, &servidor,
                     [&falhas](const QString&) { ++falhas; });
    QObject::connect(&servidor, &ServidorTcp::aceitacaoRetomada, &servidor,
                     [&retomadas] { ++retomadas; });
    // The sanitizers check a polymorphic call the first time they see its types, and that check
    // needs two descriptors: the log's stream is checked once here, before none are left.
    QString aquecimento;
    QDebug(&aquecimento) << QStringLiteral("aquecimento");
    // The peer connects with a plain socket: its connection waits in the server's backlog.
    const int cliente = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(cliente, 0);
    std::vector<int> ocupados;
    {
        // Every descriptor the limit allows in use: the server's accept fails with EMFILE.
        const int livre = ::dup(cliente);
        ::close(livre);
        LimiteArquivos limite(rlim_t(livre) + 16);
        for (int fd; (fd = ::dup(cliente)) >= 0;)
            ocupados.push_back(fd);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_port = htons(servidor.portaEscuta());
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(cliente, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
        EXPECT_TRUE(ate([&] { return falhas > 0; }));
        // Tried again after its pause, failing again: still one report.
        QTest::qWait(ServidorTcp::kEsperaAceitarMs + 500);
        EXPECT_EQ(falhas, 1);
        EXPECT_TRUE(conexoes.empty());
        for (const int fd : ocupados)
            ::close(fd);
    }
    EXPECT_TRUE(ate([&] { return !conexoes.empty(); }));
    EXPECT_EQ(retomadas, 1);
    EXPECT_TRUE(servidor.ativo());
    ASSERT_EQ(::write(cliente, "abc", 3), 3);
    EXPECT_TRUE(ate([&] { return recebido[conexoes.back()] == "abc"; }));
    ::close(cliente);
    // The next peer is taken at once, and the episode stays one report.
    QElapsedTimer tempo;
    tempo.start();
    conectar();
    EXPECT_LT(tempo.elapsed(), ServidorTcp::kEsperaAceitarMs);
    EXPECT_EQ(conexoes.size(), 2u);
    EXPECT_EQ(falhas, 1);
}

}  // namespace
}  // namespace esteira::devices
