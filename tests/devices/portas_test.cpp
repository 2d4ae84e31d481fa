// Serial and TCP devices on real peers: socat pseudo-terminals and loopback TCP.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDir>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "devices/dispositivos.h"
#include "devices/rotinas_porta.h"
#include "ganchos.h"
#include "host/canal_operador.h"
#include "host/portas.h"
#include "pty.h"

namespace esteira::devices {
namespace {

using host::Aviso;
using host::IconeAviso;

using host::caminhoPorta;
using host::chaveConfiguracaoPorta;
using test::AmbientePortas;
using test::Pty;

// Drives the serial and TCP device classes against real counterparts: pseudo-terminals that stand
// for ports, and sockets on the loopback address. The fixture provides a private configuration
// that maps port names to device paths and a collector for the operator's warning boxes. Most
// tests map a name, fill a parameter record, open the device through the routines and then check
// its state, the boxes and the signals received. Others cover the settings file that is written
// when a port closes and read back when there are no parameters. Signals arrive through the event
// loop, so tests wait on spies.
int argc = 1;
char nomePrograma[] = "devices_portas_test";
char* argv[] = {nomePrograma, nullptr};
// Sockets, serial ports and signal spies need an application object; a global one exists before
// the first test starts.
QCoreApplication app(argc, argv);

// Collects the boxes instead of showing them.
class Avisos {
public:
    // Reduces the boxes to their texts in order of appearance, so a test can compare the whole
    // sequence at once.
    QStringList textos() const {
        QStringList t;
        for (const Aviso& a : lista)
            t << a.texto;
        return t;
    }
    // Declared before the guard, so the guard and its callback are gone before the list is
    // destroyed.
    QList<Aviso> lista;

private:
    test::GuardaAvisos guarda_{[this](const Aviso& a) { lista.append(a); }};
};

class Portas : public ::testing::Test {
protected:
    AmbientePortas ambiente;
    Avisos avisos;
};

TEST_F(Portas, PortNamesMapThroughTheConfiguration) {
    // Without this entry COM12 would follow the numeric rule; the mapping must win over it.
    ambiente.mapear(u"COM12"_qs, u"/tmp/x/scale"_qs);
    // Port numbers start at 1 and device numbers at 0, so COM3 becomes ttyS2 and LPT1 becomes lp0.
    EXPECT_EQ(caminhoPorta(u"COM3"_qs), u"/dev/ttyS2");
    EXPECT_EQ(caminhoPorta(u"com3"_qs), u"/dev/ttyS2");
    EXPECT_EQ(caminhoPorta(u"LPT1"_qs), u"/dev/usb/lp0");
    EXPECT_EQ(caminhoPorta(u"COM12"_qs), u"/tmp/x/scale");
    // The Windows device prefix is removed before the lookup, so both spellings reach the same
    // entry.
    EXPECT_EQ(caminhoPorta(u"\\\\.\\COM12"_qs), u"/tmp/x/scale");
    EXPECT_EQ(caminhoPorta(u"/dev/ttyUSB0"_qs), u"/dev/ttyUSB0");
    // Blanks are trimmed, but there is no port 0 to translate, so the name comes back as it is.
    EXPECT_EQ(caminhoPorta(u" COM0 "_qs), u"COM0");
    // The key is in upper case whatever the spelling, so one entry serves lpt2 and LPT2 alike.
    EXPECT_EQ(chaveConfiguracaoPorta(u"lpt2"_qs), u"portas/LPT2");

    // Stored names: only COMn/LPTn are upper-cased, a device path keeps its case.
    const std::pair<QString, QString> nomes[] = {
        {u"com3"_qs, u"COM3"_qs},
        {u"\\\\.\\com12"_qs, u"\\\\.\\COM12"_qs},
        {u"lpt1:"_qs, u"LPT1:"_qs},
        {u"/dev/ttyUSB0"_qs, u"/dev/ttyUSB0"_qs},
        {u"/dev/serial/by-id/usb-Balanca_X"_qs, u"/dev/serial/by-id/usb-Balanca_X"_qs},
        {u"com"_qs, u"com"_qs},
    };
    for (const auto& [nome, esperado] : nomes)
        EXPECT_EQ(host::normalizarNomePorta(nome), esperado) << nome.toStdString();
}

TEST_F(Portas, PortaExisteAcceptsOnlyAnOpenableSerialDevice) {
    Pty pty(ambiente.pasta(), u"com12"_qs, Pty::Tipo::Silenciosa);
    ambiente.mapear(u"COM12"_qs, pty.caminho());
    ambiente.mapear(u"COM13"_qs, ambiente.ini());  // a plain file is no serial device
    ambiente.mapear(u"COM14"_qs, ambiente.pasta() + u"/missing"_qs);
    EXPECT_TRUE(PortaExiste(u"COM12"_qs));
    // The prefixed name and the plain device path must give the same answer as the short name.
    EXPECT_TRUE(PortaExiste(u"\\\\.\\COM12"_qs));
    EXPECT_TRUE(PortaExiste(pty.caminho()));
    EXPECT_FALSE(PortaExiste(u"COM13"_qs));
    EXPECT_FALSE(PortaExiste(u"COM14"_qs));

    // Busy: another process holds it exclusively.
    QSerialPort dono;
    // The port stays held until the end of the test, where dono is destroyed before the terminal
    // it uses.
    dono.setPortName(pty.caminho());
    ASSERT_TRUE(dono.open(QIODevice::ReadWrite));
    EXPECT_FALSE(PortaExiste(u"COM12"_qs));
}

TEST_F(Portas, ScalePortTakesTheRecordSettings) {
    Pty pty(ambiente.pasta(), u"com3"_qs, Pty::Tipo::Silenciosa);
    ambiente.mapear(u"COM3"_qs, pty.caminho());
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacao = u"COM3"_qs;
    p.BitsSegundos = 115200;
    p.BitsDados = 8;   // a terminal takes no other
    p.BitsParada = 0;  // anything but 1 and 1.5 is two stop bits
    p.Paridade = TParidadePeriferico::ppImpar;
    p.ControleFluxo = TControleFluxo::cfSoftware;

    PortaSerial porta;
    ASSERT_TRUE(AbrirPortaBalanca(&porta, p));
    EXPECT_TRUE(porta.ativo());
    // Compared as a whole, so a setting that was missed or changed by accident fails the test too.
    ConfiguracaoPorta esperada{u"COM3"_qs,
                               115200,
                               8,
                               BitsParadaPorta::Dois,
                               ParidadePorta::Impar,
                               ControleFluxoPorta::Software};
    EXPECT_EQ(porta.configuracao(), esperada);

    // A rate outside the list and data bits outside 5 to 8 leave the port as it was.
    p.BitsSegundos = 12345;
    p.BitsDados = 9;
    p.BitsParada = 1;
    // The port is still open from before, so this also covers opening it again with new settings.
    ASSERT_TRUE(AbrirPortaBalanca(&porta, p));
    EXPECT_EQ(porta.configuracao().baudRate, 115200);
    EXPECT_EQ(porta.configuracao().bitsDados, 8);
    EXPECT_EQ(porta.configuracao().bitsParada, BitsParadaPorta::Um);
    EXPECT_TRUE(avisos.lista.isEmpty());
}

TEST_F(Portas, SettingTheDeviceRefusesIsReportedAndLeavesThePortClosed) {
    // A terminal has no one-and-a-half stop bits.
    Pty balancaPty(ambiente.pasta(), u"com3"_qs, Pty::Tipo::Silenciosa);
    Pty leitorPty(ambiente.pasta(), u"com4"_qs, Pty::Tipo::Silenciosa);
    ambiente.mapear(u"COM3"_qs, balancaPty.caminho());
    ambiente.mapear(u"COM4"_qs, leitorPty.caminho());
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacao = u"COM3"_qs;
    // 1.5 is a valid value for the record, so it passes the routine and is refused only by the
    // device.
    p.BitsParada = 1.5;
    p.PortaComunicacaoLeitor = u"COM4"_qs;
    p.BitsParadaLeitor = 1.5;

    PortaSerial balanca, leitor;
    PacotesSerial pacotes;
    EXPECT_FALSE(AbrirPortaBalanca(&balanca, p));
    EXPECT_FALSE(AbrirPortaLeitor(&leitor, &pacotes, p));
    // A port left open with other settings than those asked for would read garbage, so a refusal
    // has to close it.
    EXPECT_FALSE(balanca.ativo());
    EXPECT_FALSE(leitor.ativo());
    // Tells a refused setting apart from a port that couldn't be opened at all.
    EXPECT_TRUE(balanca.ajusteRecusado());
    const QString recusa = u"O dispositivo não aceita 1,5 bits de parada."_qs;
    EXPECT_EQ(balanca.erro(), recusa);
    // The box text is the opening sentence with the port name, a carriage return, and then the
    // same text that erro() returns.
    EXPECT_EQ(avisos.textos(),
              QStringList({u"Não foi possível abrir a porta de comunicação \"COM3\r"_qs + recusa,
                           u"Não foi possível abrir a porta de comunicação \"COM4\r"_qs + recusa}));
}

TEST_F(Portas, UnpluggedSerialDeviceIsReportedAndClosed) {
    // Held by pointer so that the test can destroy the terminal while the port is still open.
    auto pty = std::make_unique<Pty>(ambiente.pasta(), u"com5"_qs, Pty::Tipo::Silenciosa);
    ambiente.mapear(u"COM5"_qs, pty->caminho());
    PortaSerial porta;
    porta.definirNome(u"COM5"_qs);
    ASSERT_TRUE(porta.abrir());
    // The spy listens to the signal of the base class, so the loss is reported the same way as for
    // the other devices.
    QSignalSpy falhas(&porta, &Dispositivo::falha);

    pty.reset();  // the device goes away under the open port

    // Runs the event loop for up to five seconds; the loss is noticed there and not inside
    // reset().
    ASSERT_TRUE(falhas.wait(5000));
    EXPECT_FALSE(porta.ativo());
    EXPECT_FALSE(falhas[0][0].toString().isEmpty());
    EXPECT_EQ(porta.erro(), falhas[0][0].toString());
    // Gives a second report the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(falhas.size(), 1);  // one report per loss
}

TEST_F(Portas, MissingPortWarnsWithItsName) {
    ambiente.mapearInexistentes();
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacao = u"COM4"_qs;
    p.PortaComunicacaoLeitor = u"COM5"_qs;
    PortaSerial balanca, leitor;
    PacotesSerial pacotes;
    EXPECT_FALSE(AbrirPortaBalanca(&balanca, p));
    EXPECT_FALSE(AbrirPortaLeitor(&leitor, &pacotes, p));
    // Fatal, because the following lines index the list.
    ASSERT_EQ(avisos.lista.size(), 2);
    EXPECT_EQ(avisos.lista[0].titulo, u".:: Advertência ::.");
    EXPECT_EQ(avisos.lista[0].icone, IconeAviso::Advertencia);
    EXPECT_EQ(avisos.textos(),
              QStringList({u"Porta de Comunicação parametrizada \"COM4\" não existe ou está "
                           u"indisponível."_qs,
                           u"Porta de Comunicação parametrizada \"COM5\" não existe ou está "
                           u"indisponível."_qs}));

    // An empty port name opens nothing and says nothing.
    p.PortaComunicacao.clear();
    EXPECT_FALSE(AbrirPortaBalanca(&balanca, p));
    // Still the two boxes from above: a port that isn't configured is no error for the operator.
    EXPECT_EQ(avisos.lista.size(), 2);
}

TEST_F(Portas, ClosingNothingOrAClosedDeviceDoesNothing) {
    PortaSerial porta;
    ClienteTcp cliente;
    FecharDispositivo(nullptr);
    FecharDispositivo(&porta);
    FecharDispositivo(&cliente);
    EXPECT_FALSE(QFile::exists(ambiente.portIni()));  // a closed port stores nothing
    // The cast picks the serial overload; a bare nullptr would fit the TCP one just as well.
    EXPECT_FALSE(AbrirPortaBalanca(static_cast<PortaSerial*>(nullptr), {}));
}

TEST_F(Portas, PortIniIsWrittenOnCloseAndReadBackWhenUnparametrised) {
    Pty balancaPty(ambiente.pasta(), u"com6"_qs, Pty::Tipo::Silenciosa);
    Pty leitorPty(ambiente.pasta(), u"com7"_qs, Pty::Tipo::Par);
    ambiente.mapear(u"COM6"_qs, balancaPty.caminho());
    ambiente.mapear(u"COM7"_qs, leitorPty.caminho());

    // The values differ from the defaults seen elsewhere, such as 9600 and one stop bit, so the
    // file can't match by chance.
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacaoLeitor = u"COM7"_qs;
    p.BitsSegundosLeitor = 4800;
    p.BitsDadosLeitor = 8;
    p.BitsParadaLeitor = 2;
    p.ParidadeLeitor = TParidadePeriferico::ppImpar;
    p.ControleFluxoLeitor = TControleFluxo::cfHardware;
    {
        // The block ends the reader's life, so the port is free to be opened again further down.
        PortaSerial leitor;
        PacotesSerial pacotes;
        ASSERT_TRUE(AbrirPortaLeitor(&leitor, &pacotes, p));
        // Closing is what writes the settings file, so the file has to be read after this line.
        FecharDispositivo(&leitor);
        EXPECT_FALSE(leitor.ativo());
    }
    {
        QSettings ini(ambiente.portIni(), QSettings::IniFormat);
        // The keys carry no section because the port object has no name.
        EXPECT_EQ(ini.value(u"Port"_qs).toString(), u"COM7");
        EXPECT_EQ(ini.value(u"BaudRate"_qs).toString(), u"4800");
        EXPECT_EQ(ini.value(u"DataBits"_qs).toString(), u"8");
        EXPECT_EQ(ini.value(u"StopBits"_qs).toString(), u"2");
        // The file holds words of its own, so ppImpar is stored as Odd and not as the text used in
        // the database.
        EXPECT_EQ(ini.value(u"Parity"_qs).toString(), u"Odd");
        EXPECT_EQ(ini.value(u"FlowControl"_qs).toString(), u"Hardware");
    }
    struct stat pasta {};
    ASSERT_EQ(::stat(QFile::encodeName(ambiente.pasta() + u"/KORVALEN"_qs).constData(), &pasta), 0);
    // The mask drops the file type bits and leaves the permissions: owner only.
    EXPECT_EQ(pasta.st_mode & 0777, 0700u);

    // Unparametrised: the reader opens on the saved port with the saved settings...
    TParametrizacaoPeriferico semParametros;
    PortaSerial leitor;
    PacotesSerial pacotes;
    ASSERT_TRUE(AbrirPortaLeitor(&leitor, &pacotes, semParametros));
    EXPECT_EQ(leitor.configuracao(),
              (ConfiguracaoPorta{u"COM7"_qs, 4800, 8, BitsParadaPorta::Dois, ParidadePorta::Impar,
                                 ControleFluxoPorta::Hardware}));
    // ... and the scale port takes the settings but is not opened.
    PortaSerial balanca;
    // Returns false although the settings were taken over, so this result doesn't mean that the
    // port object is unchanged. The reader still holds COM7 at this point.
    EXPECT_FALSE(AbrirPortaBalanca(&balanca, semParametros));
    EXPECT_FALSE(balanca.ativo());
    EXPECT_EQ(balanca.configuracao().porta, u"COM7");
    EXPECT_EQ(balanca.configuracao().baudRate, 4800);
    EXPECT_TRUE(avisos.lista.isEmpty());
}

TEST_F(Portas, PortIniValueListsAndFallbacks) {
    const QString pasta = ambiente.pasta() + u"/"_qs;
    PortaSerial porta;
    // 31250 isn't in the list of rates, so it is stored as Custom with the number in a second key.
    porta.definirConfiguracao({u"COM2"_qs, 31250, 5, BitsParadaPorta::UmEMeio,
                               ParidadePorta::Espaco, ControleFluxoPorta::Custom});
    GravarConfiguracaoPorta(porta.configuracao(), porta.objectName(), pasta, u"A.INI"_qs);
    {
        QSettings ini(pasta + u"A.INI"_qs, QSettings::IniFormat);
        EXPECT_EQ(ini.value(u"BaudRate"_qs).toString(), u"Custom");
        EXPECT_EQ(ini.value(u"CustomBaudRate"_qs).toString(), u"31250");
        EXPECT_EQ(ini.value(u"StopBits"_qs).toString(), u"1.5");
        EXPECT_EQ(ini.value(u"Parity"_qs).toString(), u"Space");
        EXPECT_EQ(ini.value(u"FlowControl"_qs).toString(), u"Custom");
    }
    PortaSerial lida;
    CarregarConfiguracaoPorta(lida.configuracao(), QString(), pasta, u"A.INI"_qs);
    // Writing and reading back must restore the same configuration, the custom rate included.
    EXPECT_EQ(lida.configuracao(), porta.configuracao());

    // Values compare without case; unknown values fall back; missing keys keep the setting.
    {
        // The block matters: the settings object writes its file when it is destroyed, and the
        // load below reads that file.
        QSettings ini(pasta + u"B.INI"_qs, QSettings::IniFormat);
        // A bare number outside the list isn't taken as a custom rate; that needs the word Custom.
        ini.setValue(u"BaudRate"_qs, u"12345"_qs);
        ini.setValue(u"StopBits"_qs, u"3"_qs);
        ini.setValue(u"DataBits"_qs, u"9"_qs);
        ini.setValue(u"Parity"_qs, u"even"_qs);
        ini.setValue(u"FlowControl"_qs, u"xon"_qs);
    }
    PortaSerial outra;
    // Starting values that differ from the fallbacks separate the two cases. The rate ends at 9600
    // and not at 19200 because its key was present but unknown, while COM9 survives because the
    // Port key is missing.
    outra.configuracao().porta = u"COM9"_qs;
    outra.configuracao().baudRate = 19200;
    outra.configuracao().bitsDados = 6;
    CarregarConfiguracaoPorta(outra.configuracao(), QString(), pasta, u"B.INI"_qs);
    EXPECT_EQ(outra.configuracao(),
              (ConfiguracaoPorta{u"COM9"_qs, 9600, 8, BitsParadaPorta::Um, ParidadePorta::Par,
                                 ControleFluxoPorta::Custom}));

    // A named port object keeps its own section.
    GravarConfiguracaoPorta(porta.configuracao(), u"Leitor"_qs, pasta, u"C.INI"_qs);
    // The object name becomes the section, so several ports can share one file without overwriting
    // each other.
    QSettings ini(pasta + u"C.INI"_qs, QSettings::IniFormat);
    EXPECT_EQ(ini.value(u"Leitor/Port"_qs).toString(), u"COM2");
    EXPECT_FALSE(ini.contains(u"Port"_qs));
}

TEST_F(Portas, PerUserFolderIsPrivate) {
    const QString esperada = ambiente.pasta() + u"/KORVALEN/"_qs;
    QDir().mkpath(esperada);
    // Opens the folder to everyone, so the next call has to tighten an existing folder and not
    // merely create a new one with the right mode.
    QFile::setPermissions(esperada, QFileDevice::Permissions(0x7777));
    EXPECT_EQ(PastaTemporaria(), esperada);
    struct stat estado {};
    ::stat(QFile::encodeName(esperada).constData(), &estado);
    // Read, write and search for the owner, nothing for group and others.
    EXPECT_EQ(estado.st_mode & 0777, 0700u);

    // Without XDG_RUNTIME_DIR: a per-user folder in the temp folder; a link planted there is
    // refused.
    qunsetenv("XDG_RUNTIME_DIR");
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    // The user id in the name keeps the users of a shared temporary folder apart.
    const QString nome = temp.path() + u"/KORVALEN-"_qs + QString::number(::getuid());
    QFile::link(ambiente.pasta(), nome);
    // The link points to a real folder of the same user, and it is still refused: the empty result
    // tells the caller that there is no folder to use.
    EXPECT_EQ(PastaTemporaria(), QString());
    // Removes the link itself and not the folder it points to.
    QFile::remove(nome);
    EXPECT_EQ(PastaTemporaria(), nome + u"/"_qs);
    // The tests share one process, so the variable must not keep naming a folder that is deleted
    // when this test ends.
    qunsetenv("TMPDIR");
}

TEST_F(Portas, ReaderIgnoresRatesOutsideItsListAndDeliversPackets) {
    Pty pty(ambiente.pasta(), u"com8"_qs, Pty::Tipo::Par);
    ambiente.mapear(u"COM8"_qs, pty.caminho());
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacaoLeitor = u"COM8"_qs;
    // The scale port accepts this rate, but the reader has its own shorter list and stays at 9600.
    p.BitsSegundosLeitor = 115200;
    p.BitsDadosLeitor = 8;
    p.BitsParadaLeitor = 1;
    // A packet starts after character 0x02 and ends before the carriage return; neither is
    // delivered with it.
    p.StringInicioLeitor = QString(QChar(0x02));
    p.StringFimLeitor = u"\r"_qs;

    PortaSerial leitor;
    PacotesSerial pacotes;
    ASSERT_TRUE(AbrirPortaLeitor(&leitor, &pacotes, p));
    EXPECT_EQ(leitor.configuracao().baudRate, 9600);
    EXPECT_EQ(pacotes.porta(), &leitor);
    EXPECT_EQ(pacotes.inicio(), p.StringInicioLeitor);

    QSignalSpy recebidos(&pacotes, &PacotesSerial::pacote);
    QSerialPort outraPonta;
    outraPonta.setPortName(pty.par());
    ASSERT_TRUE(outraPonta.open(QIODevice::ReadWrite));
    // The literal is split because a hex escape takes all the hex digits that follow, so "\x02"
    // directly before "000" would be a single escape. "ruido" precedes the first start character
    // and must be dropped, which leaves two packets.
    outraPonta.write(
        "ruido\x02"
        "0001234560000000001R1001%\r\x02"
        "segundo\r");
    outraPonta.waitForBytesWritten(1000);
    // Both packets may arrive in one pass of the event loop or in two, so the count decides. A
    // timeout ends the loop, and the check below then fails.
    while (recebidos.size() < 2 && recebidos.wait(5000)) {
    }
    ASSERT_EQ(recebidos.size(), 2);
    EXPECT_EQ(recebidos[0][0].toString(), u"0001234560000000001R1001%");
    EXPECT_EQ(recebidos[1][0].toString(), u"segundo");
}

TEST_F(Portas, PacketsWithoutStopStringEndWhenTheLineFallsQuiet) {
    Pty pty(ambiente.pasta(), u"com9"_qs, Pty::Tipo::Par);
    ambiente.mapear(u"COM9"_qs, pty.caminho());
    PortaSerial porta;
    porta.definirNome(u"COM9"_qs);
    PacotesSerial pacotes;
    pacotes.anexar(&porta);
    // A start character with an empty end: the packet has nothing to mark its end except the pause
    // after the last character.
    pacotes.definirDelimitadores(QString(QChar(0x02)), QString());
    ASSERT_TRUE(porta.abrir());
    QSignalSpy recebidos(&pacotes, &PacotesSerial::pacote);
    QSerialPort outraPonta;
    outraPonta.setPortName(pty.par());
    ASSERT_TRUE(outraPonta.open(QIODevice::ReadWrite));
    outraPonta.write(
        "\x02"
        "ST001234");
    outraPonta.waitForBytesWritten(1000);
    // No further byte is sent, so this signal can come only from the silence on the line.
    ASSERT_TRUE(recebidos.wait(5000));
    EXPECT_EQ(recebidos[0][0].toString(), u"ST001234");
}

TEST_F(Portas, TestarPortaBalancaReadsWhatTheScaleSends) {
    Pty balanca(ambiente.pasta(), u"com10"_qs, Pty::Tipo::Balanca);
    Pty silenciosa(ambiente.pasta(), u"com11"_qs, Pty::Tipo::Silenciosa);
    ambiente.mapear(u"COM10"_qs, balanca.caminho());
    ambiente.mapear(u"COM11"_qs, silenciosa.caminho());
    ambiente.mapear(u"COM12"_qs, ambiente.pasta() + u"/missing"_qs);
    PortaSerial porta;
    // Checks for a part of the text, because reading can begin in the middle of what the scale
    // sends.
    EXPECT_TRUE(TestarPortaBalanca(porta, u"COM10"_qs).contains(u"ST00"_qs));
    EXPECT_EQ(TestarPortaBalanca(porta, u"COM11"_qs), QString());
    // An empty result has two meanings: here the port opened but nothing came, and the port stays
    // open. For COM12 below the port couldn't be opened, and ativo() is false.
    EXPECT_TRUE(porta.ativo());
    EXPECT_EQ(porta.nome(), u"COM11");
    EXPECT_EQ(TestarPortaBalanca(porta, u"COM12"_qs), QString());
    EXPECT_FALSE(porta.ativo());
}

TEST_F(Portas, DetectionIsSkippedUnlessAskedFor) {
    ambiente.mapearInexistentes();
    TParametrizacaoPeriferico p;
    // No port exists in this environment, so a search that ran anyway would change the name and
    // show the warning.
    p.detectar_porta_serial = 0;
    PortaSerial porta;
    porta.definirNome(u"COM3"_qs);
    DetectarPortaBalanca(p, porta);
    EXPECT_EQ(porta.nome(), u"COM3");
    EXPECT_TRUE(avisos.lista.isEmpty());
}

TEST_F(Portas, TcpScaleConnectsOnLoopback) {
    QTcpServer balanca;
    // No port number is given, so the system picks a free one, which is then copied into the
    // record.
    ASSERT_TRUE(balanca.listen(QHostAddress::LocalHost));
    TParametrizacaoPeriferico p;
    p.balancaIP = u"127.0.0.1"_qs;
    p.balancaIpPorta = balanca.serverPort();

    ClienteTcp cliente;
    EXPECT_FALSE(AbrirPortaBalanca(&cliente, p));  // always false: the connection is checked next
    // Runs events until the connection is settled, so it must follow the opening before the client
    // is used.
    EXPECT_TRUE(VerificarConexaoSocket(cliente));
    EXPECT_TRUE(cliente.ativo());
    // The connection may already be waiting: the events ran inside VerificarConexaoSocket.
    ASSERT_TRUE(balanca.hasPendingConnections() || balanca.waitForNewConnection(5000));
    // The socket belongs to the server object, so the test doesn't delete it.
    QTcpSocket* lado = balanca.nextPendingConnection();
    QSignalSpy recebido(&cliente, &ClienteTcp::recebido);
    lado->write(
        "\x02"
        "ST001234");
    lado->flush();
    ASSERT_TRUE(recebido.wait(5000));
    // The raw text arrives with its 0x02, since no packet object sits between this client and the
    // test.
    EXPECT_EQ(recebido[0][0].toString(), QString(QChar(0x02)) + u"ST001234"_qs);

    FecharDispositivo(&cliente);
    EXPECT_FALSE(cliente.ativo());
    EXPECT_TRUE(avisos.lista.isEmpty());
}

TEST_F(Portas, TcpScaleThatNeverAnswersWarns) {
    QTcpServer livre;
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost));
    const quint16 porta = livre.serverPort();
    // Listening and closing again yields a port number on which nobody answers, so the connection
    // is refused at once and not after a timeout.
    livre.close();

    TParametrizacaoPeriferico p;
    p.balancaIP = u"127.0.0.1"_qs;
    p.balancaIpPorta = porta;
    ClienteTcp cliente;
    // Connected before the opening, because the failure is signalled while VerificarConexaoSocket
    // is still running.
    QSignalSpy falhas(&cliente, &ClienteTcp::falha);
    EXPECT_FALSE(AbrirPortaBalanca(&cliente, p));
    EXPECT_FALSE(VerificarConexaoSocket(cliente));
    // The refusal arrives after the connection was started: its own box, with its text.
    ASSERT_FALSE(falhas.isEmpty());
    // A single box is expected, with address and port joined by a colon and the text of the
    // failure signal after the carriage return.
    EXPECT_EQ(avisos.textos(),
              QStringList{
                  u"Não foi possível abrir a porta de comunicação \"127.0.0.1:%1\r"_qs.arg(porta) +
                  falhas[0][0].toString()});

    // A host that cannot be resolved fails later too.
    avisos.lista.clear();
    p.balancaIP = u"nome inválido"_qs;
    EXPECT_FALSE(AbrirPortaBalanca(&cliente, p));
    EXPECT_FALSE(VerificarConexaoSocket(cliente));
    ASSERT_EQ(avisos.lista.size(), 1);
    EXPECT_TRUE(avisos.lista[0].texto.startsWith(
        u"Não foi possível abrir a porta de comunicação \"nome inválido:%1\r"_qs.arg(porta)));
    // The wording of the failure depends on the system, so the test asks only that some text
    // follows the fixed part.
    EXPECT_GT(
        avisos.lista[0].texto.size(),
        u"Não foi possível abrir a porta de comunicação \"nome inválido:%1\r"_qs.arg(porta).size());

    // A record without address cannot even start: the connection-error box.
    p.balancaIP.clear();
    EXPECT_FALSE(AbrirPortaBalanca(&cliente, p));
    // The last box is taken because the one from the previous attempt is still in the list. The
    // address is empty, so the name shown begins with the colon.
    EXPECT_EQ(avisos.lista.last().texto,
              u"Não foi possível abrir a porta de comunicação \":%1\rEndereço não informado"_qs.arg(
                  porta));
}

TEST_F(Portas, TcpServerReceivesRepliesAndCloses) {
    ServidorTcp servidor;
    // Port 0 lets the system choose, so portaEscuta() has to be asked for the real number after
    // opening.
    servidor.definirPorta(0);
    ASSERT_TRUE(servidor.abrir());
    ASSERT_TRUE(servidor.ativo());
    // With no client connected there is nobody to reply to, which is reported as -1 and not as
    // zero bytes sent.
    EXPECT_EQ(servidor.enviarPrimeiroCliente(u"200: Transação OK"_qs), -1);

    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, servidor.portaEscuta());
    ASSERT_TRUE(controlador.waitForConnected(5000));
    // The spy is in place before the write, so the signal can't be missed.
    QSignalSpy recebido(&servidor, &ServidorTcp::recebido);
    controlador.write("0001234560000000001R1001%12345g");
    controlador.flush();
    ASSERT_TRUE(recebido.wait(5000));
    EXPECT_EQ(recebido[0][0].toString(), u"0001234560000000001R1001%12345g");

    EXPECT_GT(servidor.enviarPrimeiroCliente(u"200: Transação OK"_qs), 0);
    ASSERT_TRUE(controlador.waitForReadyRead(5000));
    // Replies leave in Latin-1: ç and ã are the single bytes E7 and E3, where UTF-8 would send two
    // bytes for each.
    EXPECT_EQ(controlador.readAll(), QByteArray("200: Transa\xe7\xe3o OK"));

    FecharDispositivo(&servidor);
    EXPECT_FALSE(servidor.ativo());
    // The state is asked first because waiting on a socket that is already disconnected returns
    // false, although the server did close it.
    EXPECT_TRUE(controlador.state() == QAbstractSocket::UnconnectedState ||
                controlador.waitForDisconnected(5000));
}

}  // namespace
}  // namespace esteira::devices
