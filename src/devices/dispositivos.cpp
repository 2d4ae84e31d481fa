/*
 * Carries single-byte text over a serial port, a TCP client and a TCP server, turning Qt's socket
 * and port events into the signals of Dispositivo. PacotesSerial listens to a serial port's
 * recebido and regroups the pieces into packets, some of them ended by a silence timer. The server
 * files each accepted connection in clientes_ under a running number; later events and requests
 * find it by that number and do nothing when it is gone. Failures while opening come back as false
 * with erro_, later ones through falha. Receivers of the signals may call back into these objects,
 * so state is settled before signals go out.
 */
#include "dispositivos.h"

#include <algorithm>

#include "host/portas.h"
#include "log_dispositivos.h"
#include "porta_ini.h"

namespace esteira::devices {

namespace {

QSerialPort::Parity paridadeQt(ParidadePorta paridade) {
    switch (paridade) {
        case ParidadePorta::Impar:
            return QSerialPort::OddParity;
        case ParidadePorta::Par:
            return QSerialPort::EvenParity;
        case ParidadePorta::Marca:
            return QSerialPort::MarkParity;
        case ParidadePorta::Espaco:
            return QSerialPort::SpaceParity;
        case ParidadePorta::Nenhuma:
            break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits bitsParadaQt(BitsParadaPorta bits) {
    switch (bits) {
        // Mapped for completeness of the switch; aplicarConfiguracao refuses one and a half stop
        // bits before it would call this.
        case BitsParadaPorta::UmEMeio:
            return QSerialPort::OneAndHalfStop;
        case BitsParadaPorta::Dois:
            return QSerialPort::TwoStop;
        case BitsParadaPorta::Um:
            break;
    }
    return QSerialPort::OneStop;
}

QSerialPort::FlowControl controleFluxoQt(ControleFluxoPorta controle) {
    switch (controle) {
        case ControleFluxoPorta::Hardware:
            return QSerialPort::HardwareControl;
        case ControleFluxoPorta::Software:
            return QSerialPort::SoftwareControl;
        case ControleFluxoPorta::Nenhum:
        case ControleFluxoPorta::Custom:
            break;
    }
    return QSerialPort::NoFlowControl;
}

}  // namespace

// --- PortaSerial ---

PortaSerial::PortaSerial(QObject* parent) : Dispositivo(parent) {
    connect(&serial_, &QSerialPort::readyRead, this, &PortaSerial::aoReceber);
    connect(&serial_, &QSerialPort::errorOccurred, this, &PortaSerial::aoErro);
}

PortaSerial::~PortaSerial() = default;

bool PortaSerial::abrir() {
    erro_.clear();
    ajusteRecusado_ = false;
    falhaPendente_ = false;
    // Marks a new opening. A close that aoErro queued for an earlier opening carries the old
    // number and so leaves this one alone.
    ++aberturas_;
    if (serial_.isOpen()) serial_.close();
    // QSerialPort applies stored settings while opening and fails the open when the device
    // refuses one; open with plain settings and apply ours afterwards, so a refusal is told
    // apart from a missing device.
    serial_.setBaudRate(QSerialPort::Baud9600);
    serial_.setDataBits(QSerialPort::Data8);
    serial_.setStopBits(QSerialPort::OneStop);
    serial_.setParity(QSerialPort::NoParity);
    serial_.setFlowControl(QSerialPort::NoFlowControl);
    serial_.setPortName(host::caminhoPorta(configuracao_.porta));
    if (!serial_.open(QIODevice::ReadWrite)) {
        // The text is taken before clearError, which resets it.
        erro_ = serial_.errorString();
        serial_.clearError();
        return false;
    }
    if (!aplicarConfiguracao()) {
        // A port left open on other settings would read garbage and look fine.
        ajusteRecusado_ = true;
        serial_.close();
        return false;
    }
    return true;
}

// Applies the settings one by one to the open port and stops at the first refusal, leaving in
// erro_ a text that names the refused setting, such as "O dispositivo não aceita 7 bits de dados."
bool PortaSerial::aplicarConfiguracao() {
    const auto recusar = [this](const QString& ajuste) {
        qCWarning(lcSerial) << configuracao_.porta << "refused" << ajuste
                            << (serial_.error() == QSerialPort::NoError
                                    ? QStringLiteral("unsupported")
                                    : serial_.errorString());
        // Cleared after logging, so a refused setting does not linger as the port's error.
        serial_.clearError();
        erro_ = QStringLiteral("O dispositivo não aceita %1.").arg(ajuste);
        return false;
    };
    if (!serial_.setBaudRate(configuracao_.baudRate))
        return recusar(QStringLiteral("a velocidade de %1 bps").arg(configuracao_.baudRate));
    if (!serial_.setDataBits(static_cast<QSerialPort::DataBits>(configuracao_.bitsDados)))
        return recusar(QStringLiteral("%1 bits de dados").arg(configuracao_.bitsDados));
    // Terminals have no one and a half stop bits and QSerialPort quietly sets one instead.
    if (configuracao_.bitsParada == BitsParadaPorta::UmEMeio ||
        !serial_.setStopBits(bitsParadaQt(configuracao_.bitsParada))) {
        // Indexed by the value of BitsParadaPorta, so the texts must keep the order of that enum;
        // the parity and flow control tables below depend on their enums in the same way.
        static const char* const bits[] = {"1 bit", "1,5 bits", "2 bits"};
        return recusar(QString::fromUtf8(bits[int(configuracao_.bitsParada)]) +
                       QStringLiteral(" de parada"));
    }
    if (!serial_.setParity(paridadeQt(configuracao_.paridade))) {
        static const char* const paridades[] = {"nenhuma", "ímpar", "par", "marca", "espaço"};
        return recusar(QStringLiteral("a paridade ") +
                       QString::fromUtf8(paridades[int(configuracao_.paridade)]));
    }
    if (!serial_.setFlowControl(controleFluxoQt(configuracao_.controleFluxo))) {
        static const char* const fluxos[] = {"nenhum", "por hardware", "por software", "próprio"};
        return recusar(QStringLiteral("o controle de fluxo ") +
                       QString::fromUtf8(fluxos[int(configuracao_.controleFluxo)]));
    }
    return true;
}

// The settings are stored only when an open port is closed through here; abrir and the handling of
// a lost port close serial_ directly and leave PORT.INI as it is.
void PortaSerial::fechar() {
    if (!serial_.isOpen()) return;
    GravarConfiguracaoPorta(configuracao_, objectName(), QString(), kArquivoPortas);
    // Discards what was received but not read and what was written but not yet sent.
    serial_.clear(QSerialPort::AllDirections);
    serial_.close();
}

void PortaSerial::limparBuffers() {
    if (serial_.isOpen()) serial_.clear(QSerialPort::AllDirections);
}

void PortaSerial::aoErro(QSerialPort::SerialPortError erro) {
    // Errors of opening and of the settings are abrir()'s to report; a time-out is the probe's.
    const bool perdida = erro == QSerialPort::ResourceError || erro == QSerialPort::ReadError ||
                         erro == QSerialPort::WriteError;
    // falhaPendente_ lets one loss through per opening, since a vanished device can raise several
    // errors in a row; abrir resets it.
    if (!perdida || !serial_.isOpen() || falhaPendente_) return;
    falhaPendente_ = true;
    erro_ = serial_.errorString();
    qCWarning(lcSerial) << configuracao_.porta << "lost:" << erro_;
    // Closed from the event loop: the port is still inside its own read or write here.
    QMetaObject::invokeMethod(
        this,
        [this, abertura = aberturas_] {
            // By the time this runs the port may have been closed or opened again, and then there
            // is nothing left to report.
            if (abertura != aberturas_ || !serial_.isOpen()) return;
            serial_.close();
            emit falha(erro_);
        },
        Qt::QueuedConnection);
}

// Reads at once, without going through recebido: returns what is already buffered, or waits up to
// esperaMs for the first bytes. The result is empty when the port is closed or nothing came.
QString PortaSerial::lerDireto(int maximo, int esperaMs) {
    if (!serial_.isOpen()) return {};
    // waitForReadyRead emits readyRead while it waits; without this flag aoReceber would take the
    // bytes and the read below would find none.
    leituraDireta_ = true;
    if (serial_.bytesAvailable() == 0) serial_.waitForReadyRead(esperaMs);
    const QByteArray bytes = serial_.read(maximo);
    leituraDireta_ = false;
    // Silence is a normal outcome here, so the time-out is not left behind as an error of the
    // port.
    if (serial_.error() == QSerialPort::TimeoutError) serial_.clearError();
    return QString::fromLatin1(bytes);
}

// Returns the number of bytes accepted for sending, which may still be in the buffer, or -1 when
// the port is closed. Characters outside Latin-1 do not survive the conversion.
qint64 PortaSerial::escrever(const QString& texto) {
    if (!serial_.isOpen()) return -1;
    return serial_.write(texto.toLatin1());
}

void PortaSerial::aoReceber() {
    if (leituraDireta_) return;
    const QByteArray bytes = serial_.readAll();
    if (!bytes.isEmpty()) emit recebido(QString::fromLatin1(bytes));
}

// --- PacotesSerial ---

PacotesSerial::PacotesSerial(QObject* parent) : QObject(parent) {
    // Each restart begins the interval anew, so the timer fires only after a full interval without
    // another piece that restarts it.
    silencio_.setSingleShot(true);
    silencio_.setInterval(kSilencioPadraoMs);
    connect(&silencio_, &QTimer::timeout, this, &PacotesSerial::aoSilenciar);
}

// Moves the assembler to another port, or detaches it when porta is null. The old connection, the
// timer and any half-received packet go first, so text from two ports is never joined into one
// packet.
void PacotesSerial::anexar(PortaSerial* porta) {
    disconnect(conexao_);
    silencio_.stop();
    leitor_.limpar();
    porta_ = porta;
    if (porta) {
        conexao_ = connect(porta, &PortaSerial::recebido, this, &PacotesSerial::aoReceber);
    }
}

void PacotesSerial::definirDelimitadores(const QString& inicio, const QString& fim) {
    // A pending silence belongs to text gathered under the old delimiters and must not end a
    // packet under the new ones.
    silencio_.stop();
    leitor_.definirDelimitadores(inicio, fim);
}

void PacotesSerial::aoReceber(const QString& texto) {
    const QStringList pacotes = leitor_.receber(texto);
    // The timer is settled before the packets go out, so a receiver that calls anexar or
    // definirDelimitadores has the last word on it.
    if (leitor_.aguardandoSilencio()) {
        silencio_.start();
    } else {
        silencio_.stop();
    }
    for (const QString& p : pacotes)
        emit pacote(p);
}

void PacotesSerial::aoSilenciar() {
    for (const QString& p : leitor_.terminarPorSilencio())
        emit pacote(p);
}

// --- ClienteTcp ---

ClienteTcp::ClienteTcp(QObject* parent) : Dispositivo(parent) {
    connect(&socket_, &QTcpSocket::readyRead, this,
            [this] { emit recebido(QString::fromLatin1(socket_.readAll())); });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        erro_ = socket_.errorString();
        qCInfo(lcTcp) << host_ << porta_ << erro_;
        emit falha(erro_);
        // A connection that was never established gives no disconnected signal, so desligado is
        // raised here. When an established one breaks, the state is still connected at this point
        // and the disconnected signal follows.
        if (socket_.state() != QAbstractSocket::ConnectedState) emit desligado();
    });
    connect(&socket_, &QTcpSocket::connected, this, &ClienteTcp::ligado);
    connect(&socket_, &QTcpSocket::disconnected, this, &ClienteTcp::desligado);
}

bool ClienteTcp::abrir() {
    erro_.clear();
    if (host_.trimmed().isEmpty()) {
        erro_ = QStringLiteral("Endereço não informado");
        return false;
    }
    if (porta_ == 0) {
        erro_ = QStringLiteral("Porta não informada");
        return false;
    }
    socket_.connectToHost(host_.trimmed(), porta_);
    // Connecting normally goes on in the background; a socket still unconnected right after the
    // call has failed at once.
    if (socket_.state() == QAbstractSocket::UnconnectedState) {
        erro_ = socket_.errorString();
        return false;
    }
    return true;
}

void ClienteTcp::fechar() {
    socket_.abort();
}

qint64 ClienteTcp::enviar(const QString& texto) {
    if (!ativo()) return -1;
    const qint64 escritos = socket_.write(texto.toLatin1());
    // Pushes the bytes out now instead of waiting for the event loop; the value returned is what
    // write accepted, not what the peer received.
    socket_.flush();
    return escritos;
}

// --- ServidorTcp ---

ServidorTcp::ServidorTcp(QObject* parent) : Dispositivo(parent) {
    // The activity times of the connections are readings of this clock, so it has to run before
    // the first one is accepted.
    relogio_.start();
    connect(&servidor_, &QTcpServer::newConnection, this, &ServidorTcp::aoConectar);
    connect(&servidor_, &QTcpServer::acceptError, this, &ServidorTcp::aoFalharAceitar);
    aceitar_.setSingleShot(true);
    aceitar_.setInterval(kEsperaAceitarMs);
    connect(&aceitar_, &QTimer::timeout, this, [this] {
        // The server may have been closed during the pause.
        if (servidor_.isListening()) servidor_.resumeAccepting();
    });
    connect(&ociosos_, &QTimer::timeout, this, &ServidorTcp::verificarOciosos);
    definirTempoOciosoMs(kTempoOciosoPadraoMs);
}

ServidorTcp::~ServidorTcp() {
    // The sockets must not report to a server whose members are already gone.
    fechar();
}

void ServidorTcp::definirTempoOciosoMs(qint64 ms) {
    tempoOciosoMs_ = qMax<qint64>(0, ms);
    // Checked a few times within the idle time, at least once a second.
    ociosos_.setInterval(int(std::clamp<qint64>(tempoOciosoMs_ / 4, 10, 1000)));
    if (tempoOciosoMs_ == 0)
        ociosos_.stop();
    else if (!clientes_.empty())
        ociosos_.start();
}

bool ServidorTcp::abrir() {
    erro_.clear();
    // A server that is already listening keeps its port; a changed porta_ takes effect after
    // fechar and a new abrir.
    if (servidor_.isListening()) return true;
    if (!servidor_.listen(QHostAddress::Any, porta_)) {
        erro_ = servidor_.errorString();
        return false;
    }
    return true;
}

// An empty list admits every peer. The tolerant comparison lets an IPv4 entry match the same peer
// when the dual-stack socket shows it as an IPv4-mapped IPv6 address.
bool ServidorTcp::permitido(const QHostAddress& endereco) const {
    if (permitidos_.isEmpty()) return true;
    return std::any_of(permitidos_.cbegin(), permitidos_.cend(), [&](const QHostAddress& p) {
        return p.isEqual(endereco, QHostAddress::TolerantConversion);
    });
}

void ServidorTcp::definirEnderecosPermitidos(const QList<QHostAddress>& enderecos) {
    // Checked when a connection is accepted, so peers already connected stay.
    permitidos_ = enderecos;
}

void ServidorTcp::aoFalharAceitar() {
    // Qt's socket engine keeps its first error: after a failed accept, each later accept that
    // only finds the backlog empty reports it again. Right after a connection was accepted that
    // is no failure.
    if (aceitouAgora_) {
        servidor_.resumeAccepting();
        return;
    }
    // QTcpServer stops accepting after a failure that is not temporary (EMFILE, ENFILE,
    // ENOBUFS): the connection waits in the backlog and is tried again after a pause.
    if (!aceitacaoFalhou_) {
        aceitacaoFalhou_ = true;
        erro_ = servidor_.errorString();
        qCWarning(lcTcp) << "accept failed on port" << servidor_.serverPort() << erro_;
        emit aceitacaoFalhou(erro_);
    }
    aceitar_.start();
}

bool ServidorTcp::abrirVaga() {
    // The connection longest without traffic goes: a peer that reconnects leaves its old,
    // silent connections behind. One whose reading is paused still has work in hand.
    auto maisAntiga = clientes_.end();
    for (auto i = clientes_.begin(); i != clientes_.end(); ++i) {
        if (i->second.pausado) continue;
        if (maisAntiga == clientes_.end() ||
            i->second.ultimaAtividadeMs < maisAntiga->second.ultimaAtividadeMs)
            maisAntiga = i;
    }
    // Every connection is paused: nothing may be closed, and the caller turns the newcomer away.
    if (maisAntiga == clientes_.end()) return false;
    fecharCliente(maisAntiga->first,
                  QStringLiteral("limite de %1 conexões; a sem tráfego há mais tempo dá lugar "
                                 "à nova")
                      .arg(maximoConexoes_));
    return true;
}

void ServidorTcp::fecharCliente(quint64 numero, const QString& motivo) {
    const auto i = clientes_.find(numero);
    if (i == clientes_.end()) return;
    // Copied and erased before any signal, so a receiver that asks for this number again finds
    // nothing and cannot close it twice.
    const Cliente cliente = i->second;
    clientes_.erase(i);
    if (clientes_.empty()) ociosos_.stop();
    if (cliente.socket) {
        // abort emits disconnected, whose handler would announce desconectou a second time, so the
        // socket is silenced first.
        cliente.socket->disconnect(this);
        cliente.socket->abort();
        // Deletion is deferred because the call may come from inside one of this socket's own
        // signals.
        cliente.socket->deleteLater();
    }
    if (!motivo.isEmpty()) {
        qCInfo(lcTcp) << "client" << cliente.par << "closed:" << motivo;
        emit encerrou(cliente.par, motivo);
    }
    emit desconectou(numero);
}

void ServidorTcp::encerrar(quint64 conexao) {
    // An empty reason leaves out the log line and encerrou; desconectou is still emitted.
    fecharCliente(conexao, {});
}

void ServidorTcp::aoConectar() {
    if (!aceitouAgora_) {
        aceitouAgora_ = true;
        // The mark lasts until control is back in the event loop, which covers an accept error
        // reported right after this connection. One queued reset is enough, however many
        // connections arrive before it.
        QMetaObject::invokeMethod(
            this, [this] { aceitouAgora_ = false; }, Qt::QueuedConnection);
    }
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = servidor_.nextPendingConnection()) {
        if (aceitacaoFalhou_) {
            aceitacaoFalhou_ = false;
            qCInfo(lcTcp) << "accepting again on port" << servidor_.serverPort();
            emit aceitacaoRetomada();
        }
        // An IPv4 peer of the dual-stack server is shown as IPv4.
        bool ipv4 = false;
        const quint32 v4 = socket->peerAddress().toIPv4Address(&ipv4);
        const QString par = (ipv4 ? QHostAddress(v4) : socket->peerAddress()).toString() + u':' +
                            QString::number(socket->peerPort());
        if (!permitido(socket->peerAddress())) {
            qCInfo(lcTcp) << "client refused" << par;
            socket->abort();
            socket->deleteLater();
            emit recusado(par);
            continue;
        }
        // At the limit a newcomer gets in only if abrirVaga could close an unpaused connection.
        if (int(clientes_.size()) >= maximoConexoes_ && !abrirVaga()) {
            qCInfo(lcTcp) << "client refused, every connection busy:" << par;
            socket->abort();
            socket->deleteLater();
            emit encerrou(par, QStringLiteral("limite de %1 conexões, todas com leituras em "
                                              "espera")
                                   .arg(maximoConexoes_));
            continue;
        }
        // Numbers are not reused, so a queued read or a late request for a closed connection
        // cannot reach a newer one.
        const quint64 numero = ++ultimoNumero_;
        // A bounded buffer: a paused connection's bytes stay in the network.
        socket->setReadBufferSize(kBufferLeitura);
        // The idle time counts from acceptance, so a peer that connects and sends nothing is
        // closed as well.
        clientes_[numero] = Cliente{socket, par, relogio_.elapsed(), false};
        if (tempoOciosoMs_ > 0 && !ociosos_.isActive()) ociosos_.start();
        connect(socket, &QTcpSocket::readyRead, this, [this, numero] { ler(numero); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            qCInfo(lcTcp) << "client" << socket->peerAddress() << socket->errorString();
            emit falha(socket->errorString());
        });
        // Runs when the peer closes or the connection breaks; closes started by the server
        // disconnect this handler beforehand.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, numero] {
            const auto i = clientes_.find(numero);
            if (i != clientes_.end() && i->second.socket == socket) clientes_.erase(i);
            if (clientes_.empty()) ociosos_.stop();
            socket->deleteLater();
            emit desconectou(numero);
        });
        // Comes after the entry and its handlers are in place, so a receiver can already send to
        // the connection or pause it.
        emit conectou(numero, par);
    }
}

void ServidorTcp::ler(quint64 numero) {
    const auto i = clientes_.find(numero);
    // For a paused connection the bytes stay in the socket's bounded buffer until retomarLeitura.
    if (i == clientes_.end() || i->second.pausado || !i->second.socket) return;
    const QByteArray bytes = i->second.socket->readAll();
    if (bytes.isEmpty()) return;
    // Updated before the signals, because a receiver may close the connection and i would then be
    // invalid.
    i->second.ultimaAtividadeMs = relogio_.elapsed();
    // The receivers may pause or close this connection.
    const QString texto = QString::fromLatin1(bytes);
    emit recebidoDe(numero, texto);
    emit recebido(texto);
}

void ServidorTcp::pausarLeitura(quint64 conexao) {
    const auto i = clientes_.find(conexao);
    // Besides holding back its reads, the mark exempts the connection from the idle check and from
    // being closed to make room.
    if (i != clientes_.end()) i->second.pausado = true;
}

void ServidorTcp::retomarLeitura(quint64 conexao) {
    const auto i = clientes_.find(conexao);
    if (i == clientes_.end() || !i->second.pausado) return;
    i->second.pausado = false;
    // Time spent paused does not count as idle; without this a long pause could get the connection
    // closed at the next check.
    i->second.ultimaAtividadeMs = relogio_.elapsed();
    // What waited gives no new readyRead: it is read from the event loop.
    QMetaObject::invokeMethod(
        this, [this, conexao] { ler(conexao); }, Qt::QueuedConnection);
}

void ServidorTcp::verificarOciosos() {
    if (tempoOciosoMs_ <= 0) return;
    const qint64 agora = relogio_.elapsed();
    // Collected first, because fecharCliente erases from clientes_ and its receivers may change it
    // further during a loop over it.
    QList<quint64> ociosos;
    for (const auto& [numero, cliente] : clientes_)
        if (!cliente.pausado && agora - cliente.ultimaAtividadeMs >= tempoOciosoMs_)
            ociosos << numero;
    for (const quint64 numero : ociosos)
        fecharCliente(
            numero,
            QStringLiteral("sem tráfego há %1 s")
                .arg(QString::number(double(tempoOciosoMs_) / 1000, 'f', 1).replace(u'.', u',')));
}

// Expects a socket that is present, as both callers check. Sending counts as traffic, so a
// connection that only receives answers is not taken for idle.
qint64 ServidorTcp::enviar(Cliente& cliente, const QString& texto) {
    const qint64 escritos = cliente.socket->write(texto.toLatin1());
    cliente.socket->flush();
    cliente.ultimaAtividadeMs = relogio_.elapsed();
    return escritos;
}

qint64 ServidorTcp::enviarPara(quint64 conexao, const QString& texto) {
    const auto i = clientes_.find(conexao);
    if (i == clientes_.end() || !i->second.socket ||
        i->second.socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    return enviar(i->second, texto);
}

void ServidorTcp::fechar() {
    aceitar_.stop();
    ociosos_.stop();
    aceitacaoFalhou_ = false;
    // The map is emptied before the sockets are touched. As each one is silenced before abort,
    // closing the server emits no desconectou for its connections.
    const auto clientes = std::exchange(clientes_, {});
    for (const auto& entrada : clientes) {
        const QPointer<QTcpSocket>& socket = entrada.second.socket;
        if (!socket) continue;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    servidor_.close();
}

// Sends to one connection only, the first in the order of clientes_ whose socket is still
// connected; -1 means there was none.
qint64 ServidorTcp::enviarPrimeiroCliente(const QString& texto) {
    for (auto& entrada : clientes_) {
        Cliente& cliente = entrada.second;
        if (cliente.socket && cliente.socket->state() == QAbstractSocket::ConnectedState)
            return enviar(cliente, texto);
    }
    return -1;
}

}  // namespace esteira::devices
