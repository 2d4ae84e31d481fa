/*
 * Creates the serial, TCP and server devices of a line and moves what they receive, through Qt
 * signals, into the mailboxes of EstadoEstacao. The devices are Qt children of this object and are
 * deleted with it. Aplipack data first passes through quadrosAplipack_, which cuts it into
 * messages, while prazoAplipack_ wakes the framer when a deadline passes without new data. The
 * creation methods come before the ones that use their devices: usarPortaBalanca, for example,
 * needs the packet reader made by criarBalanca.
 */
#include "station/leitura/perifericos_linha.h"

#include "devices/abertura_porta.h"
#include "protocolos/leitura_linha.h"
#include "station/ciclo/estado_estacao.h"

namespace esteira::station {

using devices::protocolos::Quadros;

PerifericosLinha::PerifericosLinha(std::shared_ptr<EstadoEstacao> estado, QObject* dono)
    : QObject(dono), estado_(std::move(estado)) {
    setObjectName(QStringLiteral("PerifericosLinha"));
    // The framer's deadlines are readings of this clock, so it starts once, before data can
    // arrive, and must not be restarted while a deadline is pending.
    relogio_.start();
    prazoAplipack_.setSingleShot(true);
    connect(&prazoAplipack_, &QTimer::timeout, this, &PerifericosLinha::expirarAplipack);
}

// Closing here, while the members still exist, lets signals raised by the close find estado_
// alive. The child devices are deleted later, by the QObject destructor.
PerifericosLinha::~PerifericosLinha() {
    fechar();
}

void PerifericosLinha::log(const QString& texto) {
    estado_->Monitoragem(texto);
}

// Only creates the pair: naming the port and attaching the packet reader to it are left to the
// caller.
void PerifericosLinha::criarLeitor() {
    ComPortLeitor = new devices::PortaSerial(this);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    DataPacketLeitor = new devices::PacotesSerial(this);
    connect(DataPacketLeitor, &devices::PacotesSerial::pacote, this, [this](const QString& t) {
        const QString codigo = t.trimmed();
        // A packet of nothing but spaces or line ends is no code and must not reach the reading
        // thread as a box.
        if (codigo.isEmpty()) return;
        if (!estado_->vRetornoComPortLeitor.colocar(codigo))
            log(QStringLiteral("Leitor: leitura descartada (fila cheia): ") +
                devices::protocolos::textoParaEvento(codigo));
    });
    connect(ComPortLeitor, &devices::Dispositivo::falha, this,
            [this](const QString& m) { log(QStringLiteral("Leitor: ") + m); });
}

void PerifericosLinha::criarBalanca() {
    DataPacketBalanca = new devices::PacotesSerial(this);
    // Frames are consumed by the weighing window; outside it a full queue refuses new frames and
    // the window empties it when it opens.
    connect(DataPacketBalanca, &devices::PacotesSerial::pacote, this,
            [this](const QString& t) { estado_->vRetornoComPortBalanca.colocar(t.trimmed()); });
    ssClientBalanca = new devices::ClienteTcp(this);
    ssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    // Unlike the serial frames, TCP text is queued untrimmed and in a mailbox of its own.
    connect(ssClientBalanca, &devices::Dispositivo::recebido, this,
            [this](const QString& t) { estado_->vRetornossClientBalanca.colocar(t); });
    connect(ssClientBalanca, &devices::Dispositivo::falha, this,
            [this](const QString& m) { log(QStringLiteral("Balança TCP: ") + m); });
}

bool PerifericosLinha::adicionarPortaBalanca(const QString& comunicacao, const QString& porta) {
    devices::Dispositivo* entrada = nullptr;
    if (comunicacao == u"S") {
        auto* serial = new devices::PortaSerial(this);
        serial->setObjectName(QStringLiteral("ComPortBalanca"));
        serial->definirNome(porta);
        connect(serial, &devices::Dispositivo::falha, this,
                [this](const QString& m) { log(QStringLiteral("Balança: ") + m); });
        entrada = serial;
    } else if (comunicacao == u"I") {
        entrada = new devices::ClienteTcp(this);
    }
    // An unknown kind leaves both lists untouched.
    if (!entrada) return false;
    // The two lists are parallel: entry i of one belongs to entry i of the other, so they must
    // grow together. A port appended twice is found only at its first entry.
    FListaDeBalanca.append(entrada);
    FPortasListaBalanca.append(porta);
    return true;
}

devices::Dispositivo* PerifericosLinha::portaDaLista(const QString& porta) const {
    const qsizetype i = FPortasListaBalanca.indexOf(porta);
    return i < 0 ? nullptr : FListaDeBalanca.at(i);
}

void PerifericosLinha::usarPortaBalanca(devices::PortaSerial* porta) {
    // An alias of an object already in FListaDeBalanca, not a new device.
    ComPortBalanca = porta;
    DataPacketBalanca->anexar(porta);
}

void PerifericosLinha::criarClienteAutomatizacao() {
    ssClientAutomatizacao = new devices::ClienteTcp(this);
    ssClientAutomatizacao->setObjectName(QStringLiteral("ssClientAutomatizacao"));
    connect(ssClientAutomatizacao, &devices::Dispositivo::recebido, this,
            &PerifericosLinha::aoReceberAplipack);
    // Socket errors never raise: they are logged.
    connect(ssClientAutomatizacao, &devices::Dispositivo::falha, this,
            [this](const QString& m) { log(QStringLiteral("Aplipack: ") + m); });
    // The controller's connection is the line's: while it is down no box comes.
    connect(ssClientAutomatizacao, &devices::ClienteTcp::ligado, this,
            [this] { estado_->alarmes.encerrar(CausaAlarme::Controlador); });
    // The device's own error text tells a failure from a plain close, which leaves it empty.
    // fecharDispositivos cuts this connection before closing the client.
    connect(ssClientAutomatizacao, &devices::ClienteTcp::desligado, this, [this] {
        const auto* c = ssClientAutomatizacao;
        estado_->alarmes.abrir(
            CausaAlarme::Controlador,
            QStringLiteral("Aplipack %1:%2 - %3")
                .arg(c->host().trimmed())
                .arg(c->porta())
                .arg(c->erro().isEmpty() ? QStringLiteral("conexão encerrada") : c->erro()));
    });
}

void PerifericosLinha::aoReceberAplipack(const QString& texto) {
    colocarMensagens(quadrosAplipack_.receber(texto.toLatin1(), relogio_.elapsed()));
    // The framer's deadline is absolute and the timer wants a delay: a deadline of 1500 read at
    // 1200 waits 300 ms, and one already past gives 0 instead of a negative delay. Starting a
    // running timer replaces its earlier delay.
    if (const auto prazo = quadrosAplipack_.proximoPrazo())
        prazoAplipack_.start(int(qMax<qint64>(0, *prazo - relogio_.elapsed())));
}

void PerifericosLinha::expirarAplipack() {
    colocarMensagens(quadrosAplipack_.expirar(relogio_.elapsed()));
    // The timer is single-shot, so a deadline still pending after this one has to be armed again.
    if (const auto prazo = quadrosAplipack_.proximoPrazo())
        prazoAplipack_.start(int(qMax<qint64>(0, *prazo - relogio_.elapsed())));
}

void PerifericosLinha::criarServidorAutomatizacao() {
    ssServerAutomatizacao = new devices::ServidorTcp(this);
    ssServerAutomatizacao->setObjectName(QStringLiteral("ssServerAutomatizacao"));
    // The entry works on the server just created, so the server comes first. The QPointer turns
    // null once the entry is destroyed, which responderControlador tests.
    entradaTorfresma_ = new EntradaTorfresma(*ssServerAutomatizacao, estado_,
                                             LimitesTorfresma::daConfiguracao(), this);
}

void PerifericosLinha::colocarMensagens(const Quadros& quadros) {
    for (const QString& descarte : quadros.descartes)
        log(descarte);
    for (const QString& mensagem : quadros.mensagens) {
        // Messages go in the order received; one that meets a full queue is dropped with a log
        // entry, and the following ones are still tried.
        if (!estado_->vRetornossClientAutomatizacao.colocar(mensagem))
            log(QStringLiteral("Mensagem descartada (fila cheia): ") +
                devices::protocolos::textoParaEvento(mensagem));
    }
}

void PerifericosLinha::responderControlador(quint64 origem, const QByteArray& resposta) {
    if (entradaTorfresma_) {
        // An empty reply is passed on as well: LeitorTorfresma::responder produces one when the
        // verdict is neither accepted nor rejected.
        entradaTorfresma_->responder(origem, resposta);
    } else if (!resposta.isEmpty()) {
        log(QStringLiteral("Torfresma: conexão da leitura não encontrada; resposta não enviada"));
    }
}

void PerifericosLinha::fechar() {
    fecharDispositivos();
    devices::FecharDispositivo(ssServerAutomatizacao);
}

void PerifericosLinha::fecharDispositivos() {
    // Stopped first, so that no expired frame is queued after the devices are closed.
    prazoAplipack_.stop();
    // The station's own close is no lost controller.
    if (ssClientAutomatizacao)
        disconnect(ssClientAutomatizacao, &devices::ClienteTcp::desligado, this, nullptr);
    devices::FecharDispositivo(ComPortLeitor);
    devices::FecharDispositivo(ComPortBalanca);
    devices::FecharDispositivo(ssClientBalanca);
    devices::FecharDispositivo(ssClientAutomatizacao);
    // The port in ComPortBalanca is also in this list, so it goes through FecharDispositivo twice.
    for (devices::Dispositivo* d : FListaDeBalanca)
        devices::FecharDispositivo(d);
}

}  // namespace esteira::station
