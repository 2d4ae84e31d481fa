// esteira-sim driven over its control port against small peers standing in for the station:
// a TCP server for Torfresma, TCP clients for Aplipack and the TCP scale, socat pseudo-terminals
// for the serial scale and reader. What reaches the peer goes through the station's framers and
// decoders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "protocolos/aplipack.h"
#include "protocolos/enquadramento.h"
#include "protocolos/torfresma.h"
#include "pty.h"
#include "sim_processo.h"

namespace esteira::devices::protocolos {
namespace {

// Drives the simulator as a child process and compares two things: its reply to a command, and the
// bytes that then reach a socket or serial port held by the test. For Torfresma the test must
// listen first, since the sim connects out to the port it is given; for Aplipack and the TCP scale
// the sim must be up first, since it picks the port. The reading helpers block on waitForReadyRead
// in short slices until enough has come or kPrazoMs has run out, so a timeout shows as a short
// result, not as a hang. A framer keeps unfinished input between reads, so one framer goes with
// one connection.
constexpr int kPrazoMs = test::SimProcesso::kPrazoMs;
const QByteArray LEITURA = "0000001230000004321R1004%1500g";

class Ambiente : public ::testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps a reference to argc and the argv pointer for as long as it lives,
        // so these must be static: locals would dangle once SetUp returns.
        static int argc = 1;
        static char nome[] = "sim_test";
        static char* argv[] = {nome, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
};
// Registration happens while this variable is initialised, before the tests run. GoogleTest takes
// ownership of the Environment, so nothing here deletes it.
const auto* const ambiente = ::testing::AddGlobalTestEnvironment(new Ambiente);

using Sim = test::SimProcesso;

// Reads from a socket into a Torfresma framer until n messages came out. Readings end at their
// "g", so the clock is left still.
QStringList lerTorfresma(QTcpSocket& s, EnquadramentoTorfresma& e, int n,
                         int* descartes = nullptr) {
    // May return more than n messages when one read completes several, and fewer when the deadline
    // passes, so callers check the size before they index.
    QStringList mensagens;
    QDeadlineTimer prazo(kPrazoMs);
    while (mensagens.size() < n && !prazo.hasExpired()) {
        // Bytes already buffered are taken at once, because waitForReadyRead waits for new data
        // and would sit out its slice. The 100 ms slice lets the loop look at the deadline again.
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(100)) continue;
        const Quadros q = e.receber(s.readAll(), 0);
        mensagens += q.mensagens;
        // Adds to the caller's count rather than setting it, as the drops may be spread over
        // several reads; the caller starts it at zero.
        if (descartes) *descartes += int(q.descartes.size());
    }
    return mensagens;
}

// Reads from a socket into an Aplipack framer until n messages came out. Line ends close every
// message the sim sends, so the clock is left still.
QStringList lerAplipack(QTcpSocket& s, EnquadramentoAplipack& e, int n) {
    QStringList mensagens;
    QDeadlineTimer prazo(kPrazoMs);
    while (mensagens.size() < n && !prazo.hasExpired()) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(100)) continue;
        mensagens += e.receber(s.readAll(), 0).mensagens;
    }
    return mensagens;
}

// Gives null when no connection comes within the deadline. The socket is also a child of the
// server, so the returned pointer must be destroyed before the server, or the socket would be
// deleted twice; the tests get this by declaring the server first.
std::unique_ptr<QTcpSocket> aceitar(QTcpServer& servidor) {
    if (!servidor.hasPendingConnections()) servidor.waitForNewConnection(kPrazoMs);
    return std::unique_ptr<QTcpSocket>(servidor.nextPendingConnection());
}

TEST(SimTorfresma, SendsReadingsAndShowsTheStationsReplies) {
    QTcpServer estacao;
    // Port 0 lets the system pick a free port. Listening comes before the sim starts because the
    // chosen number goes on its command line.
    ASSERT_TRUE(estacao.listen(QHostAddress::LocalHost, 0));
    Sim sim({u"torfresma"_qs, u"--port"_qs, QString::number(estacao.serverPort())});
    ASSERT_TRUE(sim.pronto().startsWith(u"ready control "_qs)) << sim.pronto().toStdString();
    std::unique_ptr<QTcpSocket> conexao = aceitar(estacao);
    ASSERT_TRUE(conexao);
    EnquadramentoTorfresma e;

    EXPECT_EQ(sim.comando(u"box 0000001230000004321R1004% 1500"_qs), u"ok"_qs);
    QStringList m = lerTorfresma(*conexao, e, 1);
    ASSERT_EQ(m.size(), 1);
    const ResultadoLeitura r = lerCaixaTorfresma(m.first());
    EXPECT_TRUE(r.aceita());
    EXPECT_EQ(r.leitura.toLatin1(), LEITURA);
    conexao->write(respostaAceita());
    // The write is only queued until the socket is driven; without this wait the reply might not
    // have left when the sim is asked for it.
    ASSERT_TRUE(conexao->waitForBytesWritten(kPrazoMs));
    // The doubled backslashes are literal text: the sim prints bytes outside ASCII as escapes. One
    // byte for each accented letter, e7 for ç and e3 for ã, shows the reply travelled as Latin-1;
    // UTF-8 would give two.
    EXPECT_EQ(sim.recebido(), u"ok 200: Transa\\xe7\\xe3o OK"_qs);

    conexao->write(respostaRejeitada(u"ERROR_0002: Não leitura de peso na balança"_qs));
    ASSERT_TRUE(conexao->waitForBytesWritten(kPrazoMs));
    // The leading "ok" stands here for a 400 too, so it tells that the query worked, not that the
    // station accepted the box.
    EXPECT_EQ(sim.recebido(), u"ok 400: ERROR_0002: N\\xe3o leitura de peso na balan\\xe7a"_qs);
}

TEST(SimTorfresma, ErrorPathsReachTheFramerAsTheyWouldFromALine) {
    QTcpServer estacao;
    ASSERT_TRUE(estacao.listen(QHostAddress::LocalHost, 0));
    Sim sim({u"torfresma"_qs, u"--port"_qs, QString::number(estacao.serverPort())});
    std::unique_ptr<QTcpSocket> conexao = aceitar(estacao);
    ASSERT_TRUE(conexao);
    EnquadramentoTorfresma e;
    const QString leitura = QString::fromLatin1(LEITURA);

    // Split over two sends: one reading.
    EXPECT_EQ(sim.comando(u"split 12 "_qs + leitura), u"ok"_qs);
    EXPECT_EQ(lerTorfresma(*conexao, e, 1), QStringList{leitura});
    // Two in one send, then the same again: every message reaches the framer.
    EXPECT_EQ(sim.comando(u"send "_qs + leitura + u"0000001230000004322R1004%2500g"_qs), u"ok"_qs);
    EXPECT_EQ(sim.comando(u"again"_qs), u"ok"_qs);
    // Two readings sent twice arrive as 4321, 4322, 4321, 4322, so indexes 0 and 2 must both be
    // the first reading.
    const QStringList quatro = lerTorfresma(*conexao, e, 4);
    ASSERT_EQ(quatro.size(), 4);
    EXPECT_EQ(quatro[0], leitura);
    EXPECT_EQ(quatro[2], leitura);
    // NUL bytes: a rejected box.
    EXPECT_EQ(sim.comando(u"send 0000\\0001230000004321R1004%1500g"_qs), u"ok"_qs);
    // The NUL does not end the message for the framer: it still runs to the "g", and it is the
    // decoder that refuses it.
    const QStringList nul = lerTorfresma(*conexao, e, 1);
    ASSERT_EQ(nul.size(), 1);
    EXPECT_EQ(lerCaixaTorfresma(nul.first()).erro, codigo::kSemPreEtiqueta);
    // Over-long garbage is one message cut to its start (a rejected box), its tail up to its
    // "g" dropped; the next reading is whole.
    int descartes = 0;
    EXPECT_EQ(sim.comando(u"garbage 300"_qs), u"ok"_qs);
    EXPECT_EQ(sim.comando(u"send g"_qs + leitura), u"ok"_qs);
    const QStringList longa = lerTorfresma(*conexao, e, 2, &descartes);
    ASSERT_EQ(longa.size(), 2);
    EXPECT_EQ(longa[0].size(), EnquadramentoTorfresma::kLimite);
    EXPECT_NE(lerCaixaTorfresma(longa[0]).erro, codigo::kNenhum);
    EXPECT_EQ(longa[1], leitura);
    // The dropped tail lies before the second reading in the stream, so it has been counted by the
    // time two messages are out.
    EXPECT_EQ(descartes, 1);
}

TEST(SimTorfresma, ReconnectsAndOpensASecondConnection) {
    QTcpServer estacao;
    ASSERT_TRUE(estacao.listen(QHostAddress::LocalHost, 0));
    Sim sim({u"torfresma"_qs, u"--port"_qs, QString::number(estacao.serverPort())});
    std::unique_ptr<QTcpSocket> primeira = aceitar(estacao);
    ASSERT_TRUE(primeira);

    EXPECT_EQ(sim.comando(u"disconnect"_qs), u"ok"_qs);
    // waitForDisconnected returns false on a socket that is already unconnected, so it is called
    // only while the drop has not been noticed yet.
    if (primeira->state() == QAbstractSocket::ConnectedState) {
        EXPECT_TRUE(primeira->waitForDisconnected(kPrazoMs));
    }
    EXPECT_EQ(sim.comando(u"send x"_qs), u"error not connected"_qs);

    EXPECT_TRUE(sim.comando(u"connect"_qs).startsWith(u"ok "_qs));
    std::unique_ptr<QTcpSocket> segunda = aceitar(estacao);
    ASSERT_TRUE(segunda);
    EXPECT_TRUE(sim.comando(u"connect"_qs).startsWith(u"ok "_qs));
    std::unique_ptr<QTcpSocket> terceira = aceitar(estacao);
    ASSERT_TRUE(terceira);
    // Sends go to the newest connection.
    EnquadramentoTorfresma e;
    QDeadlineTimer prazo(kPrazoMs);
    // The server side can accept before the sim has registered its own end as connected. Sending
    // earlier could still pick the older connection.
    while (sim.comando(u"connections"_qs) != u"ok 2" && !prazo.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(sim.comando(u"send "_qs + QString::fromLatin1(LEITURA)), u"ok"_qs);
    EXPECT_EQ(lerTorfresma(*terceira, e, 1).size(), 1);
    EXPECT_EQ(segunda->bytesAvailable(), 0);
}

TEST(SimAplipack, ServesBoxMessagesToEveryConnection) {
    Sim sim({u"aplipack"_qs, u"--port"_qs, u"0"_qs});
    ASSERT_NE(sim.porta(), 0) << sim.pronto().toStdString();
    QTcpSocket estacao;
    estacao.connectToHost(QStringLiteral("127.0.0.1"), sim.porta());
    ASSERT_TRUE(estacao.waitForConnected(kPrazoMs));
    QDeadlineTimer prazo(kPrazoMs);
    // A client can count as connected before the sim has accepted it, and a box sent with no
    // station known is answered with an error.
    while (sim.comando(u"clients"_qs) != u"ok 1" && !prazo.hasExpired())
        QThread::msleep(10);
    EnquadramentoAplipack e;

    EXPECT_EQ(sim.comando(u"box A123456 123 4 01.50"_qs), u"ok"_qs);
    EXPECT_EQ(sim.comando(u"noread"_qs), u"ok"_qs);
    // Text given to split or send goes out with no line end added, so the escapes supply it. The
    // weight 12.34 is in kilograms and decodes to 12340 grams.
    EXPECT_EQ(sim.comando(u"split 5 01A123456-000123004-12.34\\r\\n"_qs), u"ok"_qs);
    const QStringList m = lerAplipack(estacao, e, 3);
    ASSERT_EQ(m.size(), 3);
    const MensagemAplipack caixa = decodificarAplipack(m[0]);
    EXPECT_EQ(caixa.erro, codigo::kNenhum);
    EXPECT_EQ(caixa.idAlfanumerico, u"A123456"_qs);
    EXPECT_EQ(caixa.codigoProduto, 123);
    // In 01A123456-000123004-01.50 the product 123 is padded to six digits at positions 11 to 16,
    // and the 4 to three digits at 17 to 19, counting from 1.
    EXPECT_EQ(caixa.posicoes17a19, u"004"_qs);
    EXPECT_EQ(caixa.pesoGramas, u"1500"_qs);
    EXPECT_EQ(decodificarAplipack(m[1]).erro, codigo::kAplipackNaoLeu);
    EXPECT_EQ(decodificarAplipack(m[2]).pesoGramas, u"12340"_qs);

    // A second connection gets the messages too; after a drop the station connects again.
    QTcpSocket segunda;
    segunda.connectToHost(QStringLiteral("127.0.0.1"), sim.porta());
    ASSERT_TRUE(segunda.waitForConnected(kPrazoMs));
    // The deadline set before the first wait also covers this one and the one after the drop, so
    // the three share a single kPrazoMs.
    while (sim.comando(u"clients"_qs) != u"ok 2" && !prazo.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(sim.comando(u"send garbage with no line end"_qs), u"ok"_qs);
    EXPECT_EQ(sim.comando(u"send \\r\\n"_qs), u"ok"_qs);
    EnquadramentoAplipack e2;
    EXPECT_EQ(lerAplipack(segunda, e2, 1), QStringList{u"garbage with no line end"_qs});
    EXPECT_EQ(sim.comando(u"drop"_qs), u"ok"_qs);
    if (estacao.state() == QAbstractSocket::ConnectedState) {
        EXPECT_TRUE(estacao.waitForDisconnected(kPrazoMs));
    }
    estacao.connectToHost(QStringLiteral("127.0.0.1"), sim.porta());
    ASSERT_TRUE(estacao.waitForConnected(kPrazoMs));
    // A count of 1 with this socket reconnected means the drop closed the second connection as
    // well.
    while (sim.comando(u"clients"_qs) != u"ok 1" && !prazo.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(sim.comando(u"box Z999999 1 1 1.00"_qs), u"ok"_qs);
    EnquadramentoAplipack e3;
    EXPECT_EQ(lerAplipack(estacao, e3, 1), QStringList{u"01Z999999-000001001-01.00"_qs});
}

// Bytes from a socket or a port until `fim` has been seen.
QByteArray lerAte(QIODevice& d, const QByteArray& fim) {
    // Keeps what came before and after the marker in the same read. On timeout it returns whatever
    // arrived, so the caller must still check for the marker.
    QByteArray bytes;
    QDeadlineTimer prazo(kPrazoMs);
    while (!bytes.contains(fim) && !prazo.hasExpired()) {
        if (d.bytesAvailable() == 0 && !d.waitForReadyRead(100)) continue;
        bytes += d.readAll();
    }
    return bytes;
}

TEST(SimBalanca, TcpScaleSendsFramesOfTheWeightItIsGiven) {
    Sim sim({u"balanca"_qs, u"--port"_qs, u"0"_qs, u"--period"_qs, u"10"_qs});
    QTcpSocket estacao;
    estacao.connectToHost(QStringLiteral("127.0.0.1"), sim.porta());
    ASSERT_TRUE(estacao.waitForConnected(kPrazoMs));
    // Frames go out every period, to whoever is connected by then.
    EXPECT_EQ(sim.comando(u"weight 1234"_qs), u"ok"_qs);
    // Tests for containment, not equality: frames repeat and some with the earlier weight may come
    // first. The weight fills a sign place and six digits, so 1234 gives " 001234" and -500 gives
    // "-000500".
    EXPECT_TRUE(lerAte(estacao, "\x02ST 001234\r\n").contains("\x02ST 001234\r\n"));
    EXPECT_EQ(sim.comando(u"weight -500"_qs), u"ok"_qs);
    EXPECT_TRUE(lerAte(estacao, "\x02ST-000500\r\n").contains("\x02ST-000500\r\n"));
    EXPECT_EQ(sim.comando(u"frame \\x02ST 0,1234\\r\\n"_qs), u"ok"_qs);
    EXPECT_TRUE(lerAte(estacao, "ST 0,1234").contains("ST 0,1234"));
    // Seven digits do not fit the six-digit field, so the command is refused.
    EXPECT_EQ(sim.comando(u"weight 1234567"_qs).left(5), u"error"_qs);

    // Silent: once the reply is back, what was sent before has arrived and nothing follows.
    EXPECT_EQ(sim.comando(u"silent"_qs), u"ok"_qs);
    // Drains frames sent before the command took effect, until 50 ms pass with no data; otherwise
    // they would break the silence check below.
    while (estacao.waitForReadyRead(50))
        estacao.readAll();
    EXPECT_FALSE(estacao.waitForReadyRead(300));
    EXPECT_EQ(sim.comando(u"garbage-frames"_qs), u"ok"_qs);
    EXPECT_TRUE(estacao.waitForReadyRead(kPrazoMs));
    EXPECT_EQ(sim.comando(u"clients"_qs), u"ok 1"_qs);
}

// A pseudo-terminal pair made by socat: the sim opens one end, the test the other.
class ParPty {
public:
    QString dispositivo() const { return pty_.par(); }
    QString estacao() const { return pty_.caminho(); }

private:
    // Must stay declared before pty_, whose initialiser uses its path. Destruction runs in
    // reverse, so the terminal pair goes before its folder.
    QTemporaryDir pasta_;
    test::Pty pty_{pasta_.path(), u"estacao"_qs, test::Pty::Tipo::Par};
};

TEST(SimBalanca, SerialScaleSendsItsFramesOnThePort) {
    ParPty pty;
    QSerialPort porta(pty.estacao());
    ASSERT_TRUE(porta.open(QIODevice::ReadWrite)) << porta.errorString().toStdString();
    Sim sim({u"balanca"_qs, u"--serial"_qs, pty.dispositivo(), u"--period"_qs, u"10"_qs});
    // The space after the path makes the whole device name match, not just the start of a longer
    // one.
    EXPECT_TRUE(sim.pronto().startsWith(u"ready serial "_qs + pty.dispositivo() + u' '));
    EXPECT_EQ(sim.comando(u"weight 2500"_qs), u"ok"_qs);
    EXPECT_TRUE(lerAte(porta, "\x02ST 002500\r\n").contains("\x02ST 002500\r\n"));
    EXPECT_EQ(sim.comando(u"close"_qs), u"ok"_qs);
    EXPECT_EQ(sim.comando(u"send x"_qs), u"error serial port closed"_qs);
    EXPECT_EQ(sim.comando(u"open"_qs), u"ok"_qs);
}

TEST(SimLeitor, SerialReaderSendsEachCodeWithItsSuffix) {
    ParPty pty;
    QSerialPort porta(pty.estacao());
    ASSERT_TRUE(porta.open(QIODevice::ReadWrite)) << porta.errorString().toStdString();
    Sim sim({u"leitor"_qs, u"--serial"_qs, pty.dispositivo(), u"--prefix"_qs, u"\\x02"_qs});
    EXPECT_EQ(sim.comando(u"scan 0000001230000004321R1004%"_qs), u"ok"_qs);
    // The literal is split after \x02 because a hex escape takes in all hex digits that follow,
    // and the code starts with zeros.
    EXPECT_EQ(lerAte(porta, "\r\n"), QByteArray("\x02"
                                                "0000001230000004321R1004%\r\n"));
    EXPECT_EQ(sim.comando(u"again"_qs), u"ok"_qs);
    EXPECT_EQ(sim.comando(u"send \\0\\xff"_qs), u"ok"_qs);
    // Both arrays need an explicit length, as the NUL would end them early. The 30 bytes are the
    // prefix, 25 of code, CR LF and the two raw bytes: again repeats prefix and suffix, while send
    // adds neither.
    EXPECT_EQ(lerAte(porta, QByteArray("\0\xff", 2)),
              QByteArray("\x02"
                         "0000001230000004321R1004%\r\n\0\xff",
                         30));
}

TEST(SimLinhaComando, HelpAndBadArguments) {
    QProcess ajuda;
    ajuda.start(QStringLiteral(ESTEIRA_SIM), {u"--help"_qs});
    ASSERT_TRUE(ajuda.waitForFinished(kPrazoMs));
    EXPECT_EQ(ajuda.exitCode(), 0);
    EXPECT_TRUE(ajuda.readAllStandardOutput().contains("torfresma"));

    // In turn: an unknown device, a Torfresma with no port, a reader with no serial device, and a
    // port above the limit of 65535.
    for (const QStringList& argumentos :
         {QStringList{u"caldeira"_qs}, QStringList{u"torfresma"_qs}, QStringList{u"leitor"_qs},
          QStringList{u"aplipack"_qs, u"--port"_qs, u"70000"_qs}}) {
        QProcess p;
        p.start(QStringLiteral(ESTEIRA_SIM), argumentos);
        ASSERT_TRUE(p.waitForFinished(kPrazoMs));
        EXPECT_EQ(p.exitCode(), 2) << argumentos.join(u' ').toStdString();
        EXPECT_TRUE(p.readAllStandardError().startsWith("esteira-sim: "));
    }
}

TEST(SimLinhaComando, StandardInputDrivesTheSimAndItsEndStopsIt) {
    QProcess p;
    p.start(QStringLiteral(ESTEIRA_SIM), {u"aplipack"_qs, u"--port"_qs, u"0"_qs});
    ASSERT_TRUE(p.waitForStarted(kPrazoMs));
    p.write("ping\nbox 1 2 3 4\nfrobnicate\n");
    // Closes the sim's input once the queued commands are written. That end of input is what makes
    // the process finish, as no command here tells it to quit.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(kPrazoMs));
    const QList<QByteArray> linhas = p.readAllStandardOutput().split('\n');
    // One ready line and three replies in command order. The split also leaves an empty piece
    // after the last newline, hence "at least".
    ASSERT_GE(linhas.size(), 4);
    EXPECT_TRUE(linhas[0].startsWith("ready port "));
    EXPECT_EQ(linhas[1], "ok");
    EXPECT_EQ(linhas[2], "error no station connected");
    EXPECT_EQ(linhas[3], "error unknown command frobnicate");
}

}  // namespace
}  // namespace esteira::devices::protocolos
