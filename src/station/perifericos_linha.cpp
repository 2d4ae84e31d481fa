/*
 * Connects a production line's devices (code reader, scale, packing controllers) to the mailboxes
 * in estado_. Bytes arrive through Qt signals, are cut into packets or protocol messages, and each
 * result is put into the mailbox of its device. For messages received by the server, origens_ also
 * remembers the connection, and responderTorfresma uses that list to send the reply back where it
 * belongs. The criar methods build the objects, and criarBalanca must run before usarPortaBalanca,
 * which needs its packet splitter. Device failures never stop the station here; those connected to
 * a handler become log lines.
 */
#include "station/perifericos_linha.h"

#include "devices/abertura_porta.h"
#include "devices/protocolos/leitura_linha.h"
#include "devices/protocolos/torfresma.h"
#include "station/estado_estacao.h"

namespace esteira::station {

using devices::protocolos::Quadros;

TPerifericosLinha::TPerifericosLinha(std::shared_ptr<TEstadoEstacao> estado, QObject* dono)
    : QObject(dono), estado_(std::move(estado)) {
    setObjectName(QStringLiteral("PerifericosLinha"));
    // The Aplipack frame deadlines are measured on this clock, so it has to run before the first
    // receber or expirar call asks for elapsed().
    relogio_.start();
    // Single shot: each expiry fires once, and the handler arms the timer again only while another
    // deadline is pending.
    prazoAplipack_.setSingleShot(true);
    connect(&prazoAplipack_, &QTimer::timeout, this, &TPerifericosLinha::expirarAplipack);
}

TPerifericosLinha::~TPerifericosLinha() {
    fechar();
}

void TPerifericosLinha::log(const QString& texto) {
    estado_->Monitoragem(texto);
}

void TPerifericosLinha::criarLeitor() {
    ComPortLeitor = new devices::PortaSerial(this);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    DataPacketLeitor = new devices::PacotesSerial(this);
    connect(DataPacketLeitor, &devices::PacotesSerial::pacote, this, [this](const QString& t) {
        const QString codigo = t.trimmed();
        // A packet of only blanks or line ends would otherwise be put into the queue as a box
        // code.
        if (codigo.isEmpty()) return;
        // colocar returns false when the queue is full; the code just read is the one lost, and
        // the log keeps its text for the operator.
        if (!estado_->vRetornoComPortLeitor.colocar(codigo))
            log(QStringLiteral("Leitor: leitura descartada (fila cheia): ") +
                devices::protocolos::textoParaEvento(codigo));
    });
    connect(ComPortLeitor, &devices::Dispositivo::falha, this,
            [this](const QString& m) { log(QStringLiteral("Leitor: ") + m); });
}

void TPerifericosLinha::criarBalanca() {
    DataPacketBalanca = new devices::PacotesSerial(this);
    // Frames are consumed by the weighing window; outside it a full queue refuses new frames and
    // the window empties it when it opens.
    connect(DataPacketBalanca, &devices::PacotesSerial::pacote, this,
            [this](const QString& t) { estado_->vRetornoComPortBalanca.colocar(t.trimmed()); });
    ssClientBalanca = new devices::ClienteTcp(this);
    ssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    // Text from the TCP scale goes unsplit and untrimmed into its own mailbox, apart from the
    // serial frames that pass through DataPacketBalanca.
    connect(ssClientBalanca, &devices::Dispositivo::recebido, this,
            [this](const QString& t) { estado_->vRetornossClientBalanca.colocar(t); });
    connect(ssClientBalanca, &devices::Dispositivo::falha, this,
            [this](const QString& m) { log(QStringLiteral("Balança TCP: ") + m); });
}

// Adds one scale input to the list: "S" makes a serial port named after porta, "I" a TCP client.
// With any other value nothing is created or added and the result is false.
bool TPerifericosLinha::adicionarPortaBalanca(const QString& comunicacao, const QString& porta) {
    devices::Dispositivo* entrada = nullptr;
    if (comunicacao == u"S") {
        auto* serial = new devices::PortaSerial(this);
        serial->setObjectName(QStringLiteral("ComPortBalanca"));
        serial->setNome(porta);
        connect(serial, &devices::Dispositivo::falha, this,
                [this](const QString& m) { log(QStringLiteral("Balança: ") + m); });
        entrada = serial;
    } else if (comunicacao == u"I") {
        entrada = new devices::ClienteTcp(this);
    }
    if (!entrada) return false;
    // The two lists run in parallel: index i in one belongs to index i in the other, which is what
    // portaDaLista relies on. Add or remove in both together.
    FListaDeBalanca.append(entrada);
    FPortasListaBalanca.append(porta);
    return true;
}

// Finds the device by the position of its port text and returns null when the text is unknown. The
// first match wins, so with ports COM3, COM4, COM3 a search for COM3 gives the device at index 0.
devices::Dispositivo* TPerifericosLinha::portaDaLista(const QString& porta) const {
    const qsizetype i = FPortasListaBalanca.indexOf(porta);
    return i < 0 ? nullptr : FListaDeBalanca.at(i);
}

void TPerifericosLinha::usarPortaBalanca(devices::PortaSerial* porta) {
    ComPortBalanca = porta;
    DataPacketBalanca->anexar(porta);
}

void TPerifericosLinha::criarClienteAutomatizacao() {
    ssClientAutomatizacao = new devices::ClienteTcp(this);
    ssClientAutomatizacao->setObjectName(QStringLiteral("ssClientAutomatizacao"));
    connect(ssClientAutomatizacao, &devices::Dispositivo::recebido, this,
            &TPerifericosLinha::aoReceberAplipack);
    // Socket errors never raise: they are logged.
    connect(ssClientAutomatizacao, &devices::Dispositivo::falha, this,
            [this](const QString& m) { log(QStringLiteral("Aplipack: ") + m); });
}

// Feeds the bytes to the frame splitter with the current clock value, then arms the timer if an
// unfinished frame waits on a deadline. With a deadline of 5200 and the clock at 5000 the timer
// runs 200 ms; with the clock already at 5300 the wait is held at 0, so it fires on the next turn
// of the event loop.
void TPerifericosLinha::aoReceberAplipack(const QString& texto) {
    colocarMensagens(quadrosAplipack_.receber(texto.toLatin1(), relogio_.elapsed()), 0, false);
    if (const auto prazo = quadrosAplipack_.proximoPrazo())
        prazoAplipack_.start(int(qMax<qint64>(0, *prazo - relogio_.elapsed())));
}

// Runs when no further data completed the frame in time: the splitter decides what becomes a
// message or a discard at this moment, and a deadline still pending arms the timer again.
void TPerifericosLinha::expirarAplipack() {
    colocarMensagens(quadrosAplipack_.expirar(relogio_.elapsed()), 0, false);
    if (const auto prazo = quadrosAplipack_.proximoPrazo())
        prazoAplipack_.start(int(qMax<qint64>(0, *prazo - relogio_.elapsed())));
}

void TPerifericosLinha::criarServidorAutomatizacao() {
    ssServerAutomatizacao = new devices::ServidorTcp(this);
    ssServerAutomatizacao->setObjectName(QStringLiteral("ssServerAutomatizacao"));
    connect(ssServerAutomatizacao, &devices::ServidorTcp::recebidoDe, this,
            [this](quint64 conexao, const QString& texto) {
                // Each connection has its own splitter, created by operator[] on its first data,
                // so halves of messages from two connections never join.
                colocarMensagens(quadrosTorfresma_[conexao].receber(texto.toLatin1()), conexao,
                                 true);
            });
    connect(ssServerAutomatizacao, &devices::ServidorTcp::conectou, this,
            [this](quint64, const QString& par) {
                log(QStringLiteral("Torfresma: conexão de ") + par);
            });
    // Drops the half-received data of the closed connection. Its entries in origens_ stay, so the
    // order of the list still matches the mailbox.
    connect(ssServerAutomatizacao, &devices::ServidorTcp::desconectou, this,
            [this](quint64 conexao) { quadrosTorfresma_.remove(conexao); });
    connect(ssServerAutomatizacao, &devices::ServidorTcp::recusado, this,
            [this](const QString& par) {
                log(QStringLiteral("Torfresma: conexão recusada de ") + par +
                    QStringLiteral(" (endereço diferente do host de automação da linha)"));
            });
    connect(ssServerAutomatizacao, &devices::Dispositivo::falha, this,
            [this](const QString& m) { log(QStringLiteral("Torfresma: ") + m); });
}

// Logs what the splitter discarded and puts the complete messages into the mailbox of the server
// or the client. Only server messages get an origin, because only they are answered through
// responderTorfresma.
void TPerifericosLinha::colocarMensagens(const Quadros& quadros, quint64 conexao, bool servidor) {
    for (const QString& descarte : quadros.descartes)
        log(descarte);
    TCaixaCorreio& caixa =
        servidor ? estado_->vRetornossServerAutomatizacao : estado_->vRetornossClientAutomatizacao;
    for (const QString& mensagem : quadros.mensagens) {
        if (!caixa.colocar(mensagem)) {
            log(QStringLiteral("Mensagem descartada (fila cheia): ") +
                devices::protocolos::textoParaEvento(mensagem));
            // A refused message must not reach origens_: the reading thread will never take it, so
            // no reply would come for it.
            continue;
        }
        if (servidor) origens_.push_back({mensagem, conexao});
    }
}

// Sends the reply to the connection its message came from. With origins A from 1, B from 2 and C
// from 1, a reply to B drops A, sends to connection 2 and leaves C waiting. An empty resposta
// still uses up its entry, so a later message with the same text is matched to its own origin.
void TPerifericosLinha::responderTorfresma(const QString& mensagem, const QByteArray& resposta) {
    // The mailbox hands messages out in the order they were put in; what was taken before this
    // one without a reply (repeats, empty texts) is dropped here in the same order.
    while (!origens_.empty() && origens_.front().mensagem != mensagem)
        origens_.pop_front();
    if (origens_.empty() || !ssServerAutomatizacao) {
        if (resposta.isEmpty()) return;
        log(QStringLiteral("Torfresma: conexão da leitura não encontrada; resposta não enviada"));
        return;
    }
    const quint64 conexao = origens_.front().conexao;
    origens_.pop_front();
    if (resposta.isEmpty()) return;  // the cycle had no reply for this box
    const QString texto = devices::protocolos::textoDoControlador(resposta);
    // A negative result means that the text was not sent, as when the controller has left since
    // its message was read.
    if (ssServerAutomatizacao->enviarPara(conexao, texto) < 0)
        log(QStringLiteral("Torfresma: conexão encerrada; resposta não enviada: ") + texto);
}

void TPerifericosLinha::fechar() {
    fecharDispositivos();
    devices::FecharDispositivo(ssServerAutomatizacao);
}

// Closes the devices but leaves the server alone, so controllers connected to it are not cut off;
// fechar closes that one too. The timer stops first, so no expiry puts messages into the mailbox
// after the devices are closed.
void TPerifericosLinha::fecharDispositivos() {
    prazoAplipack_.stop();
    devices::FecharDispositivo(ComPortLeitor);
    devices::FecharDispositivo(ComPortBalanca);
    devices::FecharDispositivo(ssClientBalanca);
    devices::FecharDispositivo(ssClientAutomatizacao);
    for (devices::Dispositivo* d : FListaDeBalanca)
        devices::FecharDispositivo(d);
}

}  // namespace esteira::station
