/*
 * Drives the functions that send a label to a printer port and checks both the bytes delivered and
 * the message an operator sees on failure. Text goes through EnviarParaPorta, whose ErroEtiqueta
 * is turned into a string by mensagemDe; whole files go through ImprimirArquivoPorta or
 * ImprimirArquivoSpool, whose reports a Relator collects. Destinations are loopback sockets,
 * temporary files, device paths and a CUPS queue shared by the FilaImpressao tests. Settings reach
 * the code through the environment and an ini file, so a test that changes process-wide state has
 * to put it back before it ends.
 */
#include "labels/saida_impressora.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "host/portas.h"
#include "impressora_teste.h"
#include "labels/erro_etiqueta.h"
#include "labels/porta_impressora.h"
#include "labels/saida_dispositivo.h"

using namespace esteira::labels;
using esteira::test::ImpressoraTcpTeste;
using esteira::test::ServidorCupsTeste;

namespace {

// One call of the reporting callback, kept whole so that tests can check the text, the font size
// and the error sound separately.
struct Mensagem {
    QString texto;
    int tamanhoFonte;
    bool somErro;
};

struct Relator {
    QList<Mensagem> mensagens;
    // The returned function captures this, so the Relator has to stay in place and outlive each
    // call that uses the function.
    RelatarMensagem funcao() {
        return [this](const QString& t, int f, bool s) { mensagens.append({t, f, s}); };
    }
};

// An empty result means that nothing was thrown. Any exception other than ErroEtiqueta passes
// through and fails the calling test.
QString mensagemDe(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const ErroEtiqueta& erro) {
        return erro.mensagem();
    }
    return {};
}

// A file that cannot be opened reads as empty, so this cannot tell a missing file from an empty
// one; tests that care ask QFile::exists.
QByteArray lerArquivo(const QString& caminho) {
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// ASSERT_TRUE needs a function returning void. On failure it leaves only this helper, and the
// calling test goes on. The data is flushed when the QFile is destroyed on return.
void gravarArquivo(const QString& caminho, const QByteArray& dados) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dados);
}

// An esteira.ini of the test's own, in effect while the object lives.
class ConfiguracaoTeste {
public:
    // A key such as "impressora/tempoLimiteEnvioMs" is stored as tempoLimiteEnvioMs in the section
    // [impressora].
    explicit ConfiguracaoTeste(const QList<std::pair<QString, QVariant>>& valores) {
        const QString caminho = pasta_.filePath("esteira.ini");
        QSettings ini(caminho, QSettings::IniFormat);
        for (const auto& [chave, valor] : valores)
            ini.setValue(chave, valor);
        // The values must be on disk before the variable points at the file, because the code
        // under test opens it by path.
        ini.sync();
        qputenv("ESTEIRA_CONFIG", caminho.toUtf8());
    }
    // The variable is removed, not set back to an earlier value, so two of these objects must not
    // overlap. The directory goes after this body has run, so the variable does not name a deleted
    // file.
    ~ConfiguracaoTeste() { qunsetenv("ESTEIRA_CONFIG"); }

private:
    QTemporaryDir pasta_;
};

// Mixes characters of two UTF-8 bytes (ç, ú) and three (☃, 冷, 凍), so a single-byte conversion
// anywhere on the way would change the result.
const QString kZpl = QStringLiteral("^XA^FO50,50^FDAçúcar ☃ 冷凍^FS^XZ");

}  // namespace

TEST(EnviarParaPorta, SendsUtf8TextAndOneCrLfToTcpPrinter) {
    ImpressoraTcpTeste impressora;
    EnviarParaPorta(kZpl, impressora.endereco());
    const auto recebido = impressora.aguardarConexoes(1);
    // ASSERT stops the test here, as indexing an empty list below would crash it.
    ASSERT_EQ(recebido.size(), 1);
    EXPECT_EQ(recebido[0], kZpl.toUtf8() + "\r\n");
}

// Leading spaces and the text's own line feed stay, and the CR LF is added after them.
TEST(EnviarParaPorta, KeepsTheUntrimmedTextOfAFilePort) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("porta.prn");
    // The old content is 25 bytes and the new only 15, so a file that was not truncated would show
    // leftovers at its end.
    gravarArquivo(arquivo, "conteúdo antigo que some");
    EnviarParaPorta(QStringLiteral("  ^XA é ^XZ\n"), arquivo);
    EXPECT_EQ(lerArquivo(arquivo), QStringLiteral("  ^XA é ^XZ\n\r\n").toUtf8());
}

// Text made only of spaces, line breaks and control characters counts as blank, and so does a null
// string. None of the three calls may throw, create the file or connect.
TEST(EnviarParaPorta, BlankTextOpensNothing) {
    ImpressoraTcpTeste impressora;
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("nao-criado.prn");
    EnviarParaPorta(QStringLiteral(" \t\r\n "), arquivo);
    EnviarParaPorta(QString(), impressora.endereco());
    // An unreachable port is not even tried.
    EnviarParaPorta(QStringLiteral("\x01 \x1f"), QStringLiteral("/sem/pasta/porta"));
    EXPECT_FALSE(QFile::exists(arquivo));
    // This job acts as a marker: were an earlier blank text to have connected, the first
    // connection would not hold "fim".
    EnviarParaPorta(QStringLiteral("fim"), impressora.endereco());
    const auto recebido = impressora.aguardarConexoes(1);
    ASSERT_EQ(recebido.size(), 1);
    EXPECT_EQ(recebido[0], "fim\r\n");  // the blank text made no connection of its own
}

// Three messages are told apart: "abrir a porta" when the named target cannot be opened, "abrir
// conexão" when the name is empty or the tcp address is unusable (no host, or port 70000, above
// the limit of 65535), and "enviar dados" when opening worked but writing failed.
TEST(EnviarParaPorta, FailuresGiveTheOperatorsMessages) {
    const QString recusada =
        QStringLiteral("tcp://127.0.0.1:%1").arg(esteira::test::portaFechada());
    const struct {
        QString porta;
        QString mensagem;
    } casos[] = {
        {recusada, "Problemas ao abrir a porta " + recusada + " da impressora !"},
        {"/sem/pasta/etiqueta.prn",
         "Problemas ao abrir a porta /sem/pasta/etiqueta.prn da impressora !"},
        {"tcp://", "Problemas ao abrir conexão com a porta tcp:// da impressora !"},
        {"tcp://127.0.0.1:70000",
         "Problemas ao abrir conexão com a porta tcp://127.0.0.1:70000 da impressora !"},
        {"", "Problemas ao abrir conexão com a porta  da impressora !"},
        {"/dev/full", "Problemas ao enviar dados para a impressora !"},  // a full disk
        // Names that lead to no port this station knows never become files.
        {"\\\\SRV\\ZEBRA", "Problemas ao abrir a porta \\\\SRV\\ZEBRA da impressora !"},
        {"etiqueta.prn", "Problemas ao abrir a porta etiqueta.prn da impressora !"},
        {"LTP1", "Problemas ao abrir a porta LTP1 da impressora !"},
        // A device path is opened, never created.
        {"/dev/nao-existe-lp9", "Problemas ao abrir a porta /dev/nao-existe-lp9 da impressora !"},
    };
    QTemporaryDir pasta;
    const QString anterior = QDir::currentPath();
    // A relative name such as "etiqueta.prn", or "\\SRV\ZEBRA", whose backslashes are legal in a
    // Linux file name, would create a file in the current directory. Moving to an empty one makes
    // such a file visible at the end.
    ASSERT_TRUE(QDir::setCurrent(pasta.path()));
    for (const auto& caso : casos)
        EXPECT_EQ(mensagemDe([&] { EnviarParaPorta(kZpl, caso.porta); }), caso.mensagem)
            << caso.porta.toStdString();
    // Goes back before the check and before QTemporaryDir deletes the directory, so later tests do
    // not run in one that is gone.
    QDir::setCurrent(anterior);
    EXPECT_TRUE(QDir(pasta.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

namespace {

// A listening loopback socket on a port the system chooses. A receive buffer given before the
// listen holds the connections it takes to that size (the printer's TCP window).
int escutar(quint16& porta, int bufferRecepcao = 0) {
    // SOCK_CLOEXEC keeps programs started by the test process from inheriting the socket. The
    // caller owns the returned descriptor and closes it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero leaves the system's default buffer size.
    if (bufferRecepcao > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferRecepcao, sizeof bufferRecepcao);
    // The zeroed sin_port asks the system for a free port; getsockname below then tells which one
    // it gave.
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    socklen_t tamanho = sizeof endereco;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    ::listen(fd, 4);
    porta = ntohs(endereco.sin_port);
    return fd;
}

}  // namespace

// A printer that reads the whole job and leaves the connection for the client to close has the
// label: its TCP acknowledged every byte. So has one whose TCP took the bytes (it never accepts
// the connection): what counts is the acknowledgement, not the printer's close.
TEST(EnviarParaPorta, TcpPrinterThatKeepsTheConnectionOpenHasTheLabel) {
    // Three seconds leave room for a slow machine, yet a sender that waited for the printer to
    // close would still run into the limit and fail.
    ConfiguracaoTeste config({{"impressora/tempoLimiteEnvioMs", 3000}});
    quint16 portaAberta = 0;
    const int aberta = escutar(portaAberta);
    QByteArray lidos;
    // Tells the printer thread that the send has returned, so the connection stays open until
    // then.
    std::promise<void> enviado;
    // The thread appends to lidos by reference, so the test reads it only after the join.
    std::thread impressora([aberta, &lidos, fim = enviado.get_future()] {
        const int conexao = ::accept(aberta, nullptr, nullptr);
        // Reads the job to its end, then keeps the connection until the station is done.
        char bloco[4096];
        // TCP delivers a stream, so one recv may hold only part of the job; the end is recognised
        // by the last bytes of what has been gathered.
        while (!lidos.endsWith("^XZ\r\n")) {
            const ssize_t n = ::recv(conexao, bloco, sizeof bloco, 0);
            // Zero is a closed connection and a negative value an error; without this exit the
            // loop would spin forever on a job cut short.
            if (n <= 0) break;
            lidos.append(bloco, n);
        }
        fim.wait();
        ::close(conexao);
    });
    // With the CR LF the job is 571 bytes, small enough to fit the receive buffer of a printer
    // that never calls accept.
    const QString zpl = QStringLiteral("^XA^FO50,50^FDCaixa 123^FS") + QString(540, QChar(u' ')) +
                        QStringLiteral("^XZ");
    EXPECT_EQ(mensagemDe([&] {
                  EnviarParaPorta(zpl, QStringLiteral("tcp://127.0.0.1:%1").arg(portaAberta));
              }),
              QString());
    // Must come before the join: the thread waits for this value, so the other order would
    // deadlock.
    enviado.set_value();
    impressora.join();
    EXPECT_EQ(lidos, zpl.toUtf8() + "\r\n");
    ::close(aberta);

    quint16 portaSurda = 0;
    // The system completes the handshake for a listening socket and acknowledges data into its
    // buffer, so the send can succeed although accept is never called.
    const int surda = escutar(portaSurda);
    EXPECT_EQ(mensagemDe([&] {
                  EnviarParaPorta(zpl, QStringLiteral("tcp://127.0.0.1:%1").arg(portaSurda));
              }),
              QString());
    ::close(surda);
}

// Bytes the printer's TCP never acknowledged are no label: a printer that resets before it took
// them all, or whose window stays closed (it never reads), fails the job.
TEST(EnviarParaPorta, TcpPrinterThatResetsOrNeverTakesTheBytesIsAnError) {
    ConfiguracaoTeste config({{"impressora/tempoLimiteEnvioMs", 300}});
    // The job sent below is 65544 bytes with its CR LF, 32 times this size, so it cannot fit the
    // receive buffer.
    constexpr int kJanela = 2048;

    // Takes the connection, waits for the first bytes and resets it without reading them.
    quint16 portaReinicia = 0;
    const int reinicia = escutar(portaReinicia, kJanela);
    std::thread impressoraReinicia([reinicia] {
        const int conexao = ::accept(reinicia, nullptr, nullptr);
        // Waits up to 30 seconds for data to arrive, so that the reset hits the sending of the job
        // and not the opening of the connection.
        pollfd p{conexao, POLLIN, 0};
        ::poll(&p, 1, 30000);
        // Linger switched on with a time of zero makes close drop the connection with a reset
        // instead of an orderly end.
        const linger imediato{1, 0};
        ::setsockopt(conexao, SOL_SOCKET, SO_LINGER, &imediato, sizeof imediato);
        ::close(conexao);
    });
    // Lets the connection in and never reads: the job is larger than its window, so part of it
    // is never acknowledged.
    quint16 portaSurda = 0;
    const int surda = escutar(portaSurda, kJanela);

    const QString trabalho =
        QStringLiteral("^XA") + QString(64 * 1024, QChar(u'Z')) + QStringLiteral("^XZ");
    EXPECT_EQ(mensagemDe([&] {
                  EnviarParaPorta(trabalho,
                                  QStringLiteral("tcp://127.0.0.1:%1").arg(portaReinicia));
              }),
              "Problemas ao enviar dados para a impressora !");
    // The time limit adds a second line after a carriage return, with the configured 300 ms; the
    // reset above gives the first line alone.
    EXPECT_EQ(mensagemDe([&] {
                  EnviarParaPorta(trabalho, QStringLiteral("tcp://127.0.0.1:%1").arg(portaSurda));
              }),
              "Problemas ao enviar dados para a impressora !\r"
              "Tempo limite de envio (300 ms) esgotado.");
    impressoraReinicia.join();
    ::close(reinicia);
    ::close(surda);
}

// A name lookup that hangs ends with the connection limit; the lookup is left to finish alone.
TEST(ResolucaoImpressora, ALookupThatHangsEndsWithTheLimit) {
    // What the blocked lookup and the test share. The test sets liberado to let the lookup go, and
    // the lookup sets terminou on its way out.
    struct Bloqueio {
        std::mutex mutex;  // guards the flags below
        std::condition_variable mudou;
        bool liberado = false;
        bool terminou = false;
    };
    // Held by shared_ptr and copied into the lookup, because the lookup goes on running after
    // resolverComPrazo has returned.
    const auto bloqueio = std::make_shared<Bloqueio>();
    const FuncaoResolucao lenta = [bloqueio](const char*, const char*, const addrinfo*,
                                             addrinfo** resultado) {
        std::unique_lock trava(bloqueio->mutex);
        // The predicate covers spurious wake-ups and a release that came before the wait began.
        bloqueio->mudou.wait(trava, [&] { return bloqueio->liberado; });
        *resultado = nullptr;
        bloqueio->terminou = true;
        bloqueio->mudou.notify_all();
        return EAI_AGAIN;
    };
    addrinfo* enderecos = nullptr;
    // The lookup cannot end by itself, so only the 50 ms deadline can bring this call back.
    EXPECT_EQ(resolverComPrazo(QStringLiteral("zebra.exemplo"), 9100, QDeadlineTimer(50),
                               &enderecos, lenta),
              ResultadoResolucao::TempoEsgotado);
    EXPECT_EQ(enderecos, nullptr);
    {
        std::unique_lock trava(bloqueio->mutex);
        // Still false here: the call returned while the lookup was blocked, so it did not wait for
        // it.
        EXPECT_FALSE(bloqueio->terminou);
        bloqueio->liberado = true;
        bloqueio->mudou.notify_all();
        // Waiting gives up the mutex, which the lookup needs to wake and set terminou. Without
        // this step its thread could still be running when the test ends.
        bloqueio->mudou.wait(trava, [&] { return bloqueio->terminou; });
    }

    // A lookup that fails at once has to give Falhou, not TempoEsgotado, although almost all of
    // the 5000 ms is left.
    const FuncaoResolucao desconhecido = [](const char*, const char*, const addrinfo*, addrinfo**) {
        return EAI_NONAME;
    };
    EXPECT_EQ(resolverComPrazo(QStringLiteral("zebra.exemplo"), 9100, QDeadlineTimer(5000),
                               &enderecos, desconhecido),
              ResultadoResolucao::Falhou);

    // With no function given the default lookup is used. A numeric address needs no name server,
    // so the result does not depend on the network.
    ASSERT_EQ(resolverComPrazo(QStringLiteral("127.0.0.1"), 9100, QDeadlineTimer(5000), &enderecos),
              ResultadoResolucao::Resolvido);
    ASSERT_NE(enderecos, nullptr);
    // The lookup also fills in the port, in network byte order. On success the address list
    // belongs to the caller, who frees it.
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(enderecos->ai_addr)->sin_port), 9100);
    ::freeaddrinfo(enderecos);
}

TEST(EnviarParaPorta, PrinterThatStopsReadingEndsWithTheTimeLimitInTheMessage) {
    ConfiguracaoTeste config({{"impressora/tempoLimiteEnvioMs", 300}});
    // A printer that takes the connection but never reads: the write stalls once the buffers
    // are full.
    const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    socklen_t tamanho = sizeof endereco;
    ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    ::listen(escuta, 1);
    const QString porta = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(endereco.sin_port));

    // 64 MiB is far more than the socket buffers of both ends hold, so the write itself blocks,
    // unlike the 64 KiB job above with its small window.
    const QString grande(64 * 1024 * 1024, QChar(u'Z'));
    EXPECT_EQ(mensagemDe([&] { EnviarParaPorta(grande, porta); }),
              "Problemas ao enviar dados para a impressora !\r"
              "Tempo limite de envio (300 ms) esgotado.");
    ::close(escuta);
}

TEST(EnviarParaPorta, ComAndLptNamesFollowTheConfiguredMap) {
    QTemporaryDir pasta;
    const QString lpt = pasta.filePath("lp0");
    const QString com = pasta.filePath("ttyS3");
    // The file has to exist beforehand, since a mapped device is opened and never created, as the
    // COM4 case below shows.
    gravarArquivo(lpt, "");  // stands for the device node
    ConfiguracaoTeste config({{"portas/LPT1", lpt}, {"portas/COM4", com}});
    // Lower case and the trailing colon are accepted: "lpt1:" finds the entry LPT1.
    EnviarParaPorta(QStringLiteral("^XA^XZ"), QStringLiteral("lpt1:"));
    EXPECT_EQ(lerArquivo(lpt), "^XA^XZ\r\n");
    // "PRN" is the first parallel port here, not the default printer.
    EnviarParaPorta(QStringLiteral("^XA^FDprn^XZ"), QStringLiteral("PRN"));
    EXPECT_EQ(lerArquivo(lpt), "^XA^FDprn^XZ\r\n");
    // A mapped device that is not there is an open error, never a new file.
    EXPECT_EQ(mensagemDe([] { EnviarParaPorta(QStringLiteral("^XA^XZ"), QStringLiteral("COM4")); }),
              "Problemas ao abrir a porta COM4 da impressora !");
    EXPECT_FALSE(QFile::exists(com));
    // Ports without an entry fall back to Linux device names counted from zero: COM3 becomes ttyS2
    // and LPT2 becomes lp1. COM0 has no such number and comes back unchanged.
    EXPECT_EQ(esteira::host::caminhoPorta(QStringLiteral("COM3")), QStringLiteral("/dev/ttyS2"));
    EXPECT_EQ(esteira::host::caminhoPorta(QStringLiteral("LPT2")), QStringLiteral("/dev/usb/lp1"));
    EXPECT_EQ(esteira::host::caminhoPorta(QStringLiteral("COM0")), QStringLiteral("COM0"));
}

TEST(ImprimirArquivoPorta, SendsAThreeLineFileAsOneLine) {
    ImpressoraTcpTeste impressora;
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("etiqueta.txt");
    // Single-byte code page: the bytes go out as they are (0xE7 is c-cedilla).
    gravarArquivo(arquivo, "^XA\r\n^FDA\xE7o^FS\n^XZ\r\n");
    Relator relator;
    // False means success here; true reports a failure.
    EXPECT_FALSE(ImprimirArquivoPorta(arquivo, impressora.endereco(), relator.funcao()));
    const auto recebido = impressora.aguardarConexoes(1);
    ASSERT_EQ(recebido.size(), 1);
    // The line breaks inside the file are gone and one CR LF ends the job. The byte 0xE7 is not
    // turned into UTF-8, unlike text given to EnviarParaPorta.
    EXPECT_EQ(recebido[0], "^XA^FDA\xE7o^FS^XZ\r\n");
    EXPECT_TRUE(relator.mensagens.isEmpty());
}

// A missing file is a failure told only by the return value, with no message. A file holding
// nothing but line breaks is a success that never opens the port.
TEST(ImprimirArquivoPorta, MissingOrEmptyFile) {
    QTemporaryDir pasta;
    Relator relator;
    EXPECT_TRUE(ImprimirArquivoPorta(pasta.filePath("nao-existe.txt"), pasta.filePath("p"),
                                     relator.funcao()));
    const QString vazio = pasta.filePath("vazio.txt");
    gravarArquivo(vazio, "\r\n\r\n");
    EXPECT_FALSE(ImprimirArquivoPorta(vazio, pasta.filePath("p"), relator.funcao()));
    EXPECT_TRUE(relator.mensagens.isEmpty());
    EXPECT_FALSE(QFile::exists(pasta.filePath("p")));
}

// The caller gets true and the relator the same text that EnviarParaPorta would throw, so the
// operator reads one wording on both paths.
TEST(ImprimirArquivoPorta, ReportsEachFailureWithFontTwentyAndTheErrorSound) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("etiqueta.txt");
    gravarArquivo(arquivo, "^XA^XZ\r\n");
    const QString recusada =
        QStringLiteral("tcp://127.0.0.1:%1").arg(esteira::test::portaFechada());
    Relator relator;
    EXPECT_TRUE(ImprimirArquivoPorta(arquivo, recusada, relator.funcao()));
    EXPECT_TRUE(ImprimirArquivoPorta(arquivo, QStringLiteral("/dev/full"), relator.funcao()));
    ASSERT_EQ(relator.mensagens.size(), 2);
    EXPECT_EQ(relator.mensagens[0].texto,
              "Problemas ao abrir a porta " + recusada + " da impressora !");
    EXPECT_EQ(relator.mensagens[1].texto, "Problemas ao enviar dados para a impressora !");
    for (const auto& m : relator.mensagens) {
        EXPECT_EQ(m.tamanhoFonte, 20);
        EXPECT_TRUE(m.somErro);
    }
}

// The print queue: a private cupsd whose default printer is a raw queue sending to the TCP
// printer.
class FilaImpressao : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The printer comes first because the print server is given its port; the teardown goes
        // the other way round.
        impressora_ = new ImpressoraTcpTeste;
        servidor_ = new ServidorCupsTeste(impressora_->porta());
    }
    static void TearDownTestSuite() {
        delete servidor_;
        delete impressora_;
    }
    // Checked before each test, so a server that did not start fails every one with its own error
    // text.
    void SetUp() override { ASSERT_TRUE(servidor_->iniciado()) << servidor_->erro().toStdString(); }

    // Bytes of the next job the printer receives.
    QByteArray proximoJob() {
        const int ja = int(impressora_->conexoes().size());
        const auto recebido = impressora_->aguardarConexoes(ja + 1);
        return recebido.size() > ja ? recebido[ja] : QByteArray("(nada chegou)");
    }

    // Both objects live for the whole suite, so connections from earlier tests stay in the
    // printer's list, which is why proximoJob works from a count.
    static ImpressoraTcpTeste* impressora_;
    static ServidorCupsTeste* servidor_;
};
ImpressoraTcpTeste* FilaImpressao::impressora_ = nullptr;
ServidorCupsTeste* FilaImpressao::servidor_ = nullptr;

TEST_F(FilaImpressao, TsprnIsTheDefaultPrinter) {
    EnviarParaPorta(kZpl, QStringLiteral("TSPRN"));
    EXPECT_EQ(proximoJob(), kZpl.toUtf8() + "\r\n");
}

TEST_F(FilaImpressao, FileToPortOnPrnAndTsprn) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("etiqueta.txt");
    gravarArquivo(arquivo, "^XA\r\n^FD\xE7^FS\r\n^XZ\r\n");
    Relator relator;
    // Given to ImprimirArquivoPorta, PRN reaches the print queue here, while EnviarParaPorta in
    // the mapped-names test writes it to the LPT1 file. A change to name handling has to keep
    // both.
    EXPECT_FALSE(ImprimirArquivoPorta(arquivo, QStringLiteral("PRN"), relator.funcao()));
    EXPECT_EQ(proximoJob(), "^XA^FD\xE7^FS^XZ\r\n");
    EXPECT_FALSE(ImprimirArquivoPorta(arquivo, QStringLiteral("TSPRN"), relator.funcao()));
    EXPECT_EQ(proximoJob(), "^XA^FD\xE7^FS^XZ\r\n");
    EXPECT_TRUE(relator.mensagens.isEmpty());
}

// Unlike the port path, the spool keeps the inner line breaks and adds none. The empty printer
// name selects the default printer, and zero means success.
TEST_F(FilaImpressao, SpoolQueuesTheFileBytesUnchanged) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("etiqueta.txt");
    const QByteArray bytes("^XA\r\n^FD\xE7\xE3o^FS\r\n^XZ\r\n");
    gravarArquivo(arquivo, bytes);
    Relator relator;
    EXPECT_EQ(ImprimirArquivoSpool(arquivo, QString(), relator.funcao()), 0);
    EXPECT_EQ(proximoJob(), bytes);
    EXPECT_TRUE(relator.mensagens.isEmpty());
}

TEST_F(FilaImpressao, SpoolToAPrinterThatDoesNotExist) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("etiqueta.txt");
    gravarArquivo(arquivo, "^XA^XZ\r\n");
    Relator relator;
    // The named printer is missing although the server has a default one; the job must fail rather
    // than go to the default. Only the start of the message is compared.
    EXPECT_NE(ImprimirArquivoSpool(arquivo, QStringLiteral("nao_instalada"), relator.funcao()), 0);
    ASSERT_EQ(relator.mensagens.size(), 1);
    EXPECT_TRUE(relator.mensagens[0].texto.startsWith("Impressora Padrão não localizada !\r"));
    EXPECT_EQ(relator.mensagens[0].tamanhoFonte, 9);
}

// A station without any print server: no default printer.
TEST(ImprimirArquivoSpool, WithoutDefaultPrinter) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("etiqueta.txt");
    gravarArquivo(arquivo, "^XA^XZ\r\n");
    // The path names a socket nobody listens on, so CUPS finds no server and therefore no default
    // printer.
    qputenv("CUPS_SERVER", pasta.filePath("ninguem.sock").toUtf8());
    // A null name makes CUPS drop the server it remembers and work it out again, so that the
    // changed variable takes effect.
    cupsSetServer(nullptr);
    Relator relator;
    EXPECT_NE(ImprimirArquivoSpool(arquivo, QString(), relator.funcao()), 0);
    EXPECT_EQ(
        mensagemDe([] { EnviarParaPorta(QStringLiteral("^XA^XZ"), QStringLiteral("TSPRN")); }),
        "Problemas ao abrir conexão com a porta TSPRN da impressora !");
    // Restored ahead of the ASSERT below, which may leave the test early and would otherwise leave
    // later tests with the dead server.
    qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    ASSERT_EQ(relator.mensagens.size(), 1);
    EXPECT_EQ(relator.mensagens[0].texto,
              "Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma "
              "ou use impressão diretamente para porta da Impressora selecionando por exemplo a "
              "porta \"LPT1\"!");
    EXPECT_EQ(relator.mensagens[0].tamanhoFonte, 9);
    EXPECT_TRUE(relator.mensagens[0].somErro);
}
