/*
 * Brings up the serial ports of the scale and the barcode reader and the scale's TCP connection. A
 * serial open closes the device, takes its settings from the record or the stored port file,
 * probes the port and only then opens it. The TCP path is split: AbrirPortaBalanca starts the
 * connection, and VerificarConexaoSocket runs events until it is up, has failed or time is over.
 * Callers get a bool, while the operator sees most failures as a warning.
 */
#include "abertura_porta.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include "host/canal_operador.h"
#include "host/portas.h"
#include "log_dispositivos.h"
#include "porta_ini.h"

namespace esteira::devices {

namespace {

// Unescaped this is \\.\, the Windows device prefix, which port names such as COM10 need.
const QString kPrefixoDispositivo = QStringLiteral("\\\\.\\");

const QList<qint32> kBaudRatesLeitor = {2400, 4800, 9600, 14400, 19200, 38400};

// Settings of the record for one serial device, by the scale's rules; baudRates is the list of
// rates this device accepts.
void aplicarParametros(ConfiguracaoPorta& configuracao, const QString& porta, qint32 baudRate,
                       qint32 bitsDados, double bitsParada, TParidadePeriferico paridade,
                       TControleFluxo controleFluxo, const QList<qint32>& baudRates) {
    configuracao.porta = porta;
    // A rate or data size outside the accepted values is ignored and the earlier setting stays:
    // 57600 for the reader, or 9 data bits, changes nothing.
    if (baudRates.contains(baudRate)) configuracao.baudRate = baudRate;
    if (bitsDados >= 5 && bitsDados <= 8) configuracao.bitsDados = bitsDados;
    // Both 1.0 and 1.5 are exact in a double, so comparing with == is reliable. Every other value,
    // 0 included, selects two stop bits.
    if (bitsParada == 1.0) {
        configuracao.bitsParada = BitsParadaPorta::Um;
    } else if (bitsParada == 1.5) {
        configuracao.bitsParada = BitsParadaPorta::UmEMeio;
    } else {
        configuracao.bitsParada = BitsParadaPorta::Dois;
    }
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

// Opens a configured port; a setting the device refuses is shown, any other open error only
// logged.
bool abrirConfigurada(PortaSerial& porta, const char* papel) {
    if (porta.abrir()) {
        // Clears the buffers before the caller starts reading, so that leftover bytes are not
        // taken for a new message.
        porta.limparBuffers();
        return true;
    }
    qCInfo(lcSerial) << papel << "port not opened:" << porta.nome() << porta.erro();
    if (porta.ajusteRecusado())
        host::mostrarAdvertencia(mensagemErroAbertura(porta.nome(), porta.erro()));
    return false;
}

// Lets events run for ms milliseconds, or until pronto() holds.
template <typename Pronto>
void processarEventos(int ms, Pronto pronto) {
    if (pronto()) return;
    QEventLoop laco;
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &laco, &QEventLoop::quit);
    QTimer verificacao;
    // pronto is polled every 10 ms, so the wait can end well before the limit. Capturing it by
    // reference is fine because exec() keeps this frame alive until the loop quits.
    QObject::connect(&verificacao, &QTimer::timeout, &laco, [&] {
        if (pronto()) laco.quit();
    });
    limite.start(ms);
    verificacao.start(10);
    // Other pending events of this thread are handled here too, so slots of unrelated objects may
    // run before the function returns.
    laco.exec();
}

}  // namespace

QString mensagemPortaInexistente(const QString& porta) {
    return QStringLiteral(
               "Porta de Comunicação parametrizada \"%1\" não existe ou está "
               "indisponível.")
        .arg(porta);
}

QString mensagemErroConexao(const QString& host, int porta, const QString& erro) {
    return mensagemErroAbertura(QStringLiteral("%1:%2").arg(host).arg(porta), erro);
}

QString mensagemErroAbertura(const QString& porta, const QString& erro) {
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"") + porta +
           QChar(u'\r') + erro;
}

// Probes by really opening the port. A port that is already open therefore counts as missing,
// which is why the callers close their own device first.
bool PortaExiste(const QString& nome) {
    QStringList caminhos{host::caminhoPorta(nome)};
    if (!nome.trimmed().startsWith(kPrefixoDispositivo)) {
        const QString prefixado = host::caminhoPorta(kPrefixoDispositivo + nome.trimmed());
        // For "COM3" the second candidate is the mapped path of "\\.\COM3"; it is dropped when the
        // map gives the same path for both.
        if (!caminhos.contains(prefixado)) caminhos << prefixado;
    }
    for (const QString& caminho : caminhos) {
        if (caminho.isEmpty()) continue;
        QSerialPort teste;
        teste.setPortName(caminho);
        if (teste.open(QIODevice::ReadWrite)) {
            teste.close();
            return true;
        }
    }
    return false;
}

void FecharDispositivo(Dispositivo* dispositivo) {
    // Every kind's fechar() leaves a closed device alone and stops a connection under way.
    if (dispositivo) dispositivo->fechar();
}

bool AbrirPortaBalanca(PortaSerial* porta, TParametrizacaoPeriferico parametros) {
    const QString pasta = PastaTemporaria();
    // Closing comes before the settings are touched, because an open port stores its current
    // settings as it closes. It also accepts null, so the check can follow.
    FecharDispositivo(porta);
    if (!porta) return false;
    if (parametros.Parametrizado) {
        aplicarParametros(porta->configuracao(), parametros.PortaComunicacao,
                          parametros.BitsSegundos, parametros.BitsDados, parametros.BitsParada,
                          parametros.Paridade, parametros.ControleFluxo, kBaudRatesPadrao);
    } else {
        CarregarConfiguracaoPorta(porta->configuracao(), porta->objectName(), pasta,
                                  kArquivoPortas);
    }
    // With no port named in the record the call ends quietly, without a warning.
    if (parametros.PortaComunicacao.isEmpty()) return false;
    if (!PortaExiste(parametros.PortaComunicacao)) {
        host::mostrarAdvertencia(mensagemPortaInexistente(parametros.PortaComunicacao));
        return false;
    }
    return abrirConfigurada(*porta, "scale");
}

bool AbrirPortaBalanca(ClienteTcp* cliente, TParametrizacaoPeriferico parametros) {
    FecharDispositivo(cliente);
    if (!cliente) return false;
    // Lets the peer see the old connection go before the new one comes.
    QThread::msleep(250);
    cliente->definirHost(parametros.balancaIP);
    cliente->definirPorta(parametros.balancaIpPorta);
    if (!cliente->abrir()) {
        // Only a failure known at once is shown here; a later one arrives as an event and is left
        // to VerificarConexaoSocket.
        host::mostrarAdvertencia(
            mensagemErroConexao(parametros.balancaIP, parametros.balancaIpPorta, cliente->erro()));
    }
    // Even a good start returns false, since the connection is not yet established.
    return false;
}

bool AbrirPortaLeitor(PortaSerial* porta, PacotesSerial* pacotes,
                      TParametrizacaoPeriferico parametros) {
    const QString pasta = PastaTemporaria();
    FecharDispositivo(porta);
    if (!porta) return false;
    if (!parametros.Parametrizado) {
        CarregarConfiguracaoPorta(porta->configuracao(), porta->objectName(), pasta,
                                  kArquivoPortas);
        // The record was passed by value, so this changes only the local copy; the probe and its
        // warning below then use the stored port.
        parametros.PortaComunicacaoLeitor = porta->nome();
    }
    if (!PortaExiste(parametros.PortaComunicacaoLeitor)) {
        host::mostrarAdvertencia(mensagemPortaInexistente(parametros.PortaComunicacaoLeitor));
        return false;
    }
    // Applied only after the probe, so a missing port leaves the device's settings as they were.
    // Stored settings were already loaded above.
    if (parametros.Parametrizado) {
        aplicarParametros(porta->configuracao(), parametros.PortaComunicacaoLeitor,
                          parametros.BitsSegundosLeitor, parametros.BitsDadosLeitor,
                          parametros.BitsParadaLeitor, parametros.ParidadeLeitor,
                          parametros.ControleFluxoLeitor, kBaudRatesLeitor);
    }
    // The packet reader is attached and given its delimiters before the port opens, so that it is
    // in place for the first bytes. It is optional.
    if (pacotes) {
        pacotes->anexar(porta);
        pacotes->definirDelimitadores(parametros.StringInicioLeitor, parametros.StringFimLeitor);
    }
    return abrirConfigurada(*porta, "reader");
}

bool VerificarConexaoSocket(ClienteTcp& cliente) {
    // Errors of the connection under way arrive as events, so only while events run here.
    QString erro;
    const QMetaObject::Connection conexao =
        QObject::connect(&cliente, &Dispositivo::falha, &cliente, [&erro](const QString& m) {
            // Keeps the first error, the one closest to the cause; later ones are often
            // consequences.
            if (erro.isEmpty()) erro = m;
        });
    const auto decidido = [&] { return cliente.ativo() || !erro.isEmpty(); };
    // Two rounds of 300 ms give the 600 ms limit. Once the outcome is decided the current round
    // ends within about 10 ms and the next returns immediately.
    processarEventos(300, decidido);
    processarEventos(300, decidido);
    // The lambda writes to the local erro, so it must be disconnected before this function
    // returns.
    QObject::disconnect(conexao);
    // An active connection counts as success even if an error was reported on the way.
    if (cliente.ativo()) return true;
    if (!erro.isEmpty()) {
        host::mostrarAdvertencia(mensagemErroConexao(cliente.host(), cliente.porta(), erro));
    } else {
        host::mostrarAdvertencia(mensagemPortaInexistente(
            QStringLiteral("%1:%2").arg(cliente.host()).arg(cliente.porta())));
    }
    return false;
}

}  // namespace esteira::devices
