/*
 * Opens, probes, searches and closes the station's scale and barcode reader lines, acting on the
 * device's real kind through qobject_cast. AbrirPortaBalanca and AbrirPortaLeitor first close the
 * device, which saves an open serial port's settings to PORT.INI, then fill its configuration from
 * the record or from that file and open it once PortaExiste has found the port. A TCP scale only
 * starts connecting there; VerificarConexaoSocket waits for the outcome. DetectarPortaBalanca
 * tries port names with TestarPortaBalanca and sends a newly found one to the database.
 */
#include "rotinas_porta.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <optional>

#include "db/query.h"
#include "host/canal_operador.h"
#include "host/portas.h"

namespace esteira::devices {

namespace {

Q_LOGGING_CATEGORY(lcPortas, "esteira.devices.serial")

const QString kArquivoPortas = QStringLiteral("PORT.INI");
const QString kPrefixoDispositivo = QStringLiteral("\\\\.\\");

// Also decides how PORT.INI stores a rate: one from this list goes in as a number, any other as
// Custom plus CustomBaudRate.
const QList<qint32> kBaudRatesBalanca = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
// Narrower than the scale's list: 115200 is taken for a scale but ignored for a reader.
const QList<qint32> kBaudRatesLeitor = {2400, 4800, 9600, 14400, 19200, 38400};

void mostrarDispositivoDesconhecido() {
    host::mostrarAdvertencia(
        QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte "
                       "técnico!"));
}

// Settings of the record for one serial device, by the scale's rules; baudRates is the list of
// rates this device accepts.
void aplicarParametros(ConfiguracaoPorta& configuracao, const QString& porta, qint32 baudRate,
                       qint32 bitsDados, double bitsParada, TParidadePeriferico paridade,
                       TControleFluxo controleFluxo, const QList<qint32>& baudRates) {
    // The name is always taken over, while a rate or data bits outside the accepted values leave
    // what the configuration already held.
    configuracao.porta = porta;
    if (baudRates.contains(baudRate))
        configuracao.baudRate = baudRate;
    if (bitsDados >= 5 && bitsDados <= 8)
        configuracao.bitsDados = bitsDados;
    // Comparing doubles exactly works because 1.0 and 1.5 have exact binary forms. Everything
    // else, 0 included, selects two stop bits.
    if (bitsParada == 1.0) {
        configuracao.bitsParada = BitsParadaPorta::Um;
    } else if (bitsParada == 1.5) {
        configuracao.bitsParada = BitsParadaPorta::UmEMeio;
    } else {
        configuracao.bitsParada = BitsParadaPorta::Dois;
    }
    // There is no default case, so a value outside the enumerators leaves the parity unchanged;
    // the same holds for the flow control below.
    switch (paridade) {
        case TParidadePeriferico::ppNenhum:
            configuracao.paridade = ParidadePorta::Nenhuma;
            break;
        case TParidadePeriferico::ppPar:
            configuracao.paridade = ParidadePorta::Par;
            break;
        case TParidadePeriferico::ppImpar:
            configuracao.paridade = ParidadePorta::Impar;
            break;
        case TParidadePeriferico::ppMarca:
            configuracao.paridade = ParidadePorta::Marca;
            break;
        case TParidadePeriferico::ppEspaco:
            configuracao.paridade = ParidadePorta::Espaco;
            break;
    }
    switch (controleFluxo) {
        case TControleFluxo::cfNenhum:
            configuracao.controleFluxo = ControleFluxoPorta::Nenhum;
            break;
        case TControleFluxo::cfHardware:
            configuracao.controleFluxo = ControleFluxoPorta::Hardware;
            break;
        case TControleFluxo::cfSoftware:
            configuracao.controleFluxo = ControleFluxoPorta::Software;
            break;
    }
}

// A blank folder means the per-user one. An empty result, when that folder was refused, makes both
// callers skip PORT.INI.
QString caminhoArquivo(const QString& pasta, const QString& arquivo) {
    const QString base = pasta.trimmed().isEmpty() ? PastaTemporaria() : pasta;
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(arquivo);
}

// Lets events run for ms milliseconds, or until pronto() holds.
template <typename Pronto>
void processarEventos(int ms, Pronto pronto) {
    // Spares the event loop, and the handlers it could run, when the condition already holds.
    if (pronto())
        return;
    // The nested loop keeps sockets and the screen working while this function waits. Other
    // handlers can therefore run before it returns, so callers must not assume that their state
    // stood still.
    QEventLoop laco;
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &laco, &QEventLoop::quit);
    QTimer verificacao;
    // pronto is polled every 10 ms, so the wait ends soon after the condition turns true.
    // Capturing by reference is fine because exec() blocks in this frame, which outlives both
    // timers' signals.
    QObject::connect(&verificacao, &QTimer::timeout, &laco, [&] {
        if (pronto())
            laco.quit();
    });
    limite.start(ms);
    verificacao.start(10);
    laco.exec();
}

}  // namespace

QString mensagemPortaInexistente(const QString& porta) {
    return QStringLiteral(
               "Porta de Comunicação parametrizada \"%1\" não existe ou está "
               "indisponível.")
        .arg(porta);
}

// The "\r" separates the address from the system's error text, so the reason starts on a new line
// of the box.
QString mensagemErroConexao(const QString& host, int porta, const QString& erro) {
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"%1:%2\r%3")
        .arg(host)
        .arg(porta)
        .arg(erro);
}

QString PastaTemporaria() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The fallback folder carries the user id, for example a name ending in -1000, so that users
    // sharing one temp folder each get their own.
    const QString pasta =
        !runtime.isEmpty() && QDir(runtime).exists()
            ? QDir(runtime).filePath(QStringLiteral("KORVALEN"))
            : QDir(QDir::tempPath()).filePath(QStringLiteral("KORVALEN-%1").arg(::getuid()));
    const QByteArray caminho = QFile::encodeName(pasta);
    // mkpath creates only the parents. The last folder is left to mkdir, which gives it mode 0700
    // from the start, with no moment of wider access. The result of mkdir isn't checked, since it
    // also fails when the folder is already there; the lstat test below decides in both cases.
    QDir().mkpath(QFileInfo(pasta).absolutePath());
    ::mkdir(caminho.constData(), 0700);
    // The folder must be ours and no one else's to write: a folder planted in a shared temp
    // folder under our name is refused, never written into.
    struct stat estado {};
    // lstat doesn't follow links, so a symbolic link fails the S_ISDIR test even when it points to
    // a folder of this user.
    if (::lstat(caminho.constData(), &estado) != 0 || !S_ISDIR(estado.st_mode) ||
        estado.st_uid != ::getuid()) {
        qCWarning(lcPortas) << "per-user folder refused:" << pasta;
        return {};
    }
    // 0077 picks the group and other permission bits. A folder with mode 0755 leaves 0055 and is
    // tightened to 0700; one with 0700 leaves 0 and needs no chmod.
    if ((estado.st_mode & 0077) != 0 && ::chmod(caminho.constData(), 0700) != 0) {
        qCWarning(lcPortas) << "per-user folder refused:" << pasta;
        return {};
    }
    return pasta + u'/';
}

bool PortaExiste(const QString& nome) {
    // The name can be mapped differently with and without the device prefix, so both resulting
    // paths are candidates; equal ones are tried once.
    QStringList caminhos{host::caminhoPorta(nome)};
    if (!nome.trimmed().startsWith(kPrefixoDispositivo)) {
        const QString prefixado = host::caminhoPorta(kPrefixoDispositivo + nome.trimmed());
        if (!caminhos.contains(prefixado))
            caminhos << prefixado;
    }
    for (const QString& caminho : caminhos) {
        if (caminho.isEmpty())
            continue;
        // Opening is the test itself, so a port that exists but is held by someone else also
        // counts as missing. For the same reason the caller's own port must be closed before this
        // is called.
        QSerialPort teste;
        teste.setPortName(caminho);
        if (teste.open(QIODevice::ReadWrite)) {
            teste.close();
            return true;
        }
    }
    return false;
}

// The kinds are tried in turn, and a null pointer matches none of them, so it is ignored.
void FecharDispositivo(QObject* dispositivo) {
    if (auto* porta = qobject_cast<PortaSerial*>(dispositivo)) {
        // A port that is already closed returns early, so closing twice doesn't write its settings
        // again.
        if (!porta->estaAberta())
            return;
        // The empty folder selects the per-user one. Settings are stored and buffers cleared while
        // the port is still open.
        GravarConfiguracaoPorta(porta, QString(), kArquivoPortas);
        porta->limparBuffers();
        porta->fechar();
    } else if (auto* cliente = qobject_cast<ClienteTcp*>(dispositivo)) {
        cliente->fechar();
    } else if (auto* servidor = qobject_cast<ServidorTcp*>(dispositivo)) {
        servidor->fechar();
    }
}

void GravarConfiguracaoPorta(QObject* dispositivo, const QString& pasta, const QString& arquivo) {
    auto* porta = qobject_cast<PortaSerial*>(dispositivo);
    if (!porta)
        return;
    const QString caminho = caminhoArquivo(pasta, arquivo);
    if (caminho.isEmpty())
        return;
    const ConfiguracaoPorta& c = porta->configuracao();

    QSettings ini(caminho, QSettings::IniFormat);
    // The object name gives each port its own section, so ports with different names can share one
    // PORT.INI. Renaming the object makes it lose its stored settings.
    if (!porta->objectName().isEmpty())
        ini.beginGroup(porta->objectName());
    ini.setValue(QStringLiteral("Port"), c.porta);
    // For example 9600 is written as BaudRate=9600, but 250000 as BaudRate=Custom with
    // CustomBaudRate=250000.
    if (kBaudRatesBalanca.contains(c.baudRate)) {
        ini.setValue(QStringLiteral("BaudRate"), QString::number(c.baudRate));
    } else {
        ini.setValue(QStringLiteral("BaudRate"), QStringLiteral("Custom"));
        ini.setValue(QStringLiteral("CustomBaudRate"), QString::number(c.baudRate));
    }
    // This table and the two below are indexed by the enum value and must follow the order of
    // their enums. The words have to match those CarregarConfiguracaoPorta compares with.
    static const char* const bitsParada[] = {"1", "1.5", "2"};
    ini.setValue(QStringLiteral("StopBits"), QLatin1String(bitsParada[int(c.bitsParada)]));
    ini.setValue(QStringLiteral("DataBits"), QString::number(c.bitsDados));
    static const char* const paridades[] = {"None", "Odd", "Even", "Mark", "Space"};
    ini.setValue(QStringLiteral("Parity"), QLatin1String(paridades[int(c.paridade)]));
    static const char* const fluxos[] = {"None", "Hardware", "Software", "Custom"};
    ini.setValue(QStringLiteral("FlowControl"), QLatin1String(fluxos[int(c.controleFluxo)]));
    if (!porta->objectName().isEmpty())
        ini.endGroup();
    // Forces the delayed write, so that status() reflects its outcome.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        qCInfo(lcPortas) << "PORT.INI not written:" << caminho;
}

void CarregarConfiguracaoPorta(PortaSerial& porta, const QString& pasta, const QString& arquivo) {
    const QString caminho = caminhoArquivo(pasta, arquivo);
    if (caminho.isEmpty())
        return;
    QSettings ini(caminho, QSettings::IniFormat);
    if (!porta.objectName().isEmpty())
        ini.beginGroup(porta.objectName());
    // A reference to the port's own configuration: each assignment below takes effect in the port,
    // and keys missing from the file leave its fields alone.
    ConfiguracaoPorta& c = porta.configuracao();
    // An absent key gives nullopt, which is not the same as a present but empty value: that one
    // goes on to the fallbacks.
    const auto ler = [&ini](const char* chave) -> std::optional<QString> {
        const QVariant valor = ini.value(QLatin1String(chave));
        if (!valor.isValid())
            return std::nullopt;
        return valor.toString().trimmed();
    };
    const auto igual = [](const QString& a, const char* b) {
        return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
    };

    if (const auto v = ler("Port"))
        c.porta = *v;
    if (const auto v = ler("BaudRate")) {
        if (igual(*v, "Custom")) {
            bool ok = false;
            const qint32 taxa =
                ini.value(QStringLiteral("CustomBaudRate"), 9600).toString().toInt(&ok);
            c.baudRate = ok && taxa > 0 ? taxa : 9600;
        } else {
            bool ok = false;
            const qint32 taxa = v->toInt(&ok);
            // A bare number must be in the list: BaudRate=250000 without the Custom form loads as
            // 9600.
            c.baudRate = ok && kBaudRatesBalanca.contains(taxa) ? taxa : 9600;
        }
    }
    if (const auto v = ler("StopBits")) {
        // Compared as exact text, so "1.50" counts as unknown and gives one stop bit.
        c.bitsParada = *v == u"1.5" ? BitsParadaPorta::UmEMeio
                       : *v == u"2" ? BitsParadaPorta::Dois
                                    : BitsParadaPorta::Um;
    }
    if (const auto v = ler("DataBits")) {
        bool ok = false;
        const int bits = v->toInt(&ok);
        c.bitsDados = ok && bits >= 5 && bits <= 8 ? bits : 8;
    }
    if (const auto v = ler("Parity")) {
        c.paridade = igual(*v, "Odd")     ? ParidadePorta::Impar
                     : igual(*v, "Even")  ? ParidadePorta::Par
                     : igual(*v, "Mark")  ? ParidadePorta::Marca
                     : igual(*v, "Space") ? ParidadePorta::Espaco
                                          : ParidadePorta::Nenhuma;
    }
    if (const auto v = ler("FlowControl")) {
        c.controleFluxo = igual(*v, "Hardware")   ? ControleFluxoPorta::Hardware
                          : igual(*v, "Software") ? ControleFluxoPorta::Software
                          : igual(*v, "None")     ? ControleFluxoPorta::Nenhum
                                                  : ControleFluxoPorta::Custom;
    }
}

bool AbrirPortaBalanca(QObject* dispositivo, TParametrizacaoPeriferico parametros) {
    const QString pasta = PastaTemporaria();
    // Closing comes first for two reasons: PortaExiste has to be able to open the port, and the
    // settings of an open port must reach PORT.INI before they may be loaded from it below.
    FecharDispositivo(dispositivo);

    if (auto* porta = qobject_cast<PortaSerial*>(dispositivo)) {
        if (parametros.Parametrizado) {
            aplicarParametros(porta->configuracao(), parametros.PortaComunicacao,
                              parametros.BitsSegundos, parametros.BitsDados, parametros.BitsParada,
                              parametros.Paridade, parametros.ControleFluxo, kBaudRatesBalanca);
        } else {
            CarregarConfiguracaoPorta(*porta, pasta, kArquivoPortas);
        }
        if (parametros.PortaComunicacao.isEmpty())
            return false;
        if (!PortaExiste(parametros.PortaComunicacao)) {
            host::mostrarAdvertencia(mensagemPortaInexistente(parametros.PortaComunicacao));
            return false;
        }
        if (!porta->abrir()) {
            qCInfo(lcPortas) << "scale port not opened:" << porta->nome() << porta->erro();
            return false;
        }
        // Drops what came in before this point, so the first weight read is a fresh one.
        porta->limparBuffers();
        return true;
    }
    if (auto* cliente = qobject_cast<ClienteTcp*>(dispositivo)) {
        cliente->fechar();
        // Blocks the calling thread for a quarter of a second between dropping the old connection
        // and starting the new one.
        QThread::msleep(250);
        cliente->setHost(parametros.balancaIP);
        cliente->setPorta(parametros.balancaIpPorta);
        if (!cliente->abrir()) {
            host::mostrarAdvertencia(mensagemErroConexao(
                parametros.balancaIP, parametros.balancaIpPorta, cliente->erro()));
        }
        // Starting the connection doesn't mean it is established, so success is not reported here;
        // the caller asks VerificarConexaoSocket.
        return false;
    }
    mostrarDispositivoDesconhecido();
    return false;
}

bool AbrirPortaLeitor(QObject* dispositivo, PacotesSerial* pacotes,
                      TParametrizacaoPeriferico parametros) {
    const QString pasta = PastaTemporaria();
    FecharDispositivo(dispositivo);
    auto* porta = qobject_cast<PortaSerial*>(dispositivo);
    if (!porta) {
        mostrarDispositivoDesconhecido();
        return false;
    }
    if (!parametros.Parametrizado) {
        CarregarConfiguracaoPorta(*porta, pasta, kArquivoPortas);
        // The record came without settings, so the name loaded from PORT.INI takes its place for
        // the check below. parametros is a copy, and the caller's record doesn't change.
        parametros.PortaComunicacaoLeitor = porta->nome();
    }
    if (!PortaExiste(parametros.PortaComunicacaoLeitor)) {
        host::mostrarAdvertencia(mensagemPortaInexistente(parametros.PortaComunicacaoLeitor));
        return false;
    }
    // Applied only after the check, so a missing port leaves the configuration as it was.
    if (parametros.Parametrizado) {
        aplicarParametros(porta->configuracao(), parametros.PortaComunicacaoLeitor,
                          parametros.BitsSegundosLeitor, parametros.BitsDadosLeitor,
                          parametros.BitsParadaLeitor, parametros.ParidadeLeitor,
                          parametros.ControleFluxoLeitor, kBaudRatesLeitor);
    }
    // Done before opening, so the delimiters are in place when the first bytes arrive. pacotes may
    // be null; the port then opens without a packet reader.
    if (pacotes) {
        pacotes->anexar(porta);
        pacotes->definirDelimitadores(parametros.StringInicioLeitor, parametros.StringFimLeitor);
    }
    if (!porta->abrir()) {
        qCInfo(lcPortas) << "reader port not opened:" << porta->nome() << porta->erro();
        return false;
    }
    porta->limparBuffers();
    return true;
}

bool VerificarConexaoSocket(ClienteTcp& cliente) {
    const auto conectado = [&cliente] { return cliente.ativo(); };
    // Two rounds of at most 300 ms. Once connected, a round ends at its next 10 ms check, and the
    // second returns at once if the first succeeded.
    processarEventos(300, conectado);
    processarEventos(300, conectado);
    if (cliente.ativo())
        return true;
    host::mostrarAdvertencia(
        mensagemPortaInexistente(QStringLiteral("%1:%2").arg(cliente.host()).arg(cliente.porta())));
    return false;
}

QString TestarPortaBalanca(PortaSerial& porta, const QString& nome) {
    // Closed before the rename, since the new name has to apply to a fresh open.
    porta.fechar();
    porta.setNome(nome);
    // A port that can't be opened gives the same empty text as a silent one, so the search simply
    // moves on.
    if (!porta.abrir())
        return {};
    // With 4 ms per read, a silent port costs about 31 x 4 = 124 ms, and a search through twenty
    // silent ports about 2.5 s.
    for (int leitura = 0; leitura < 31; ++leitura) {
        const QString texto = porta.lerDireto(1024, 4);
        if (!texto.isEmpty())
            return texto;
    }
    return {};
}

void DetectarPortaBalanca(TParametrizacaoPeriferico parametros, PortaSerial& porta) {
    if (parametros.detectar_porta_serial != 1)
        return;
    // The current name goes first. If it answers, the loop is skipped and encontrada stays empty,
    // so nothing is written to the server.
    QString texto = TestarPortaBalanca(porta, porta.nome());
    QString encontrada;
    // Stops at the first port that sends text. If COM3 answers, encontrada is "COM3" and COM4
    // onwards are not touched.
    for (int numero = 1; texto.isEmpty() && numero <= 20; ++numero) {
        const QString nome = QStringLiteral("COM%1").arg(numero);
        texto = TestarPortaBalanca(porta, nome);
        if (!texto.isEmpty())
            encontrada = nome;
    }
    if (texto.isEmpty()) {
        host::mostrarAdvertencia(
            QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança "
                           "está ligada e conectada na Estação de Trabalho!!"));
        return;
    }
    // Case is ignored, so "com3" in the record and a found "COM3" count as the same port and cause
    // no database call.
    if (!encontrada.isEmpty() &&
        encontrada.compare(parametros.PortaComunicacao, Qt::CaseInsensitive) != 0) {
        GravarPortaBalancaServidor(parametros, encontrada);
    }
}

void GravarPortaBalancaServidor(const TParametrizacaoPeriferico& parametros, const QString& porta) {
    if (porta.trimmed().isEmpty())
        return;
    // The update happens inside the database function; the SELECT is just the way to call it, and
    // its result isn't read.
    db::Query chamada(
        QStringLiteral("SELECT kesto_pcp_pkg_parametro_balanca_item_setar_porta_serial_balanca("
                       ":p_id_parametro_balanca_item, :p_porta)"));
    chamada.bind(QStringLiteral("p_id_parametro_balanca_item"),
                 parametros.id_parametro_balanca_item.toDouble(), db::ParamType::Float);
    chamada.bind(QStringLiteral("p_porta"), porta, db::ParamType::Text);
    chamada.open();
}

}  // namespace esteira::devices
