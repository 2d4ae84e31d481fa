#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <map>

#include "configuracao_porta.h"
#include "dispositivo.h"
#include "leitor_pacotes.h"

// The three kinds of line device behind Dispositivo: a serial port, a TCP client and a TCP
// server.
namespace esteira::devices {

// A serial port named as the parameters name it ("COM3"), opened through the port map.
class PortaSerial : public Dispositivo {
    Q_OBJECT
public:
    explicit PortaSerial(QObject* parent = nullptr);
    ~PortaSerial() override;

    ConfiguracaoPorta& configuracao() { return configuracao_; }
    const ConfiguracaoPorta& configuracao() const { return configuracao_; }
    void definirConfiguracao(const ConfiguracaoPorta& configuracao) {
        configuracao_ = configuracao;
    }
    QString nome() const { return configuracao_.porta; }
    void definirNome(const QString& nome) { configuracao_.porta = nome; }

    // Opens the mapped device for reading and writing and applies the settings; false (with
    // erro()) when the device cannot be opened or refuses a setting (ajusteRecusado()); the
    // port is then closed.
    bool abrir() override;
    // The station's close: an open port stores its settings in PORT.INI of the per-user folder
    // (section objectName()), discards both buffers and closes.
    void fechar() override;
    bool ativo() const override { return serial_.isOpen(); }
    // True when the last abrir() failed because the device refused a line setting.
    bool ajusteRecusado() const { return ajusteRecusado_; }
    // Discards what is waiting in both directions.
    void limparBuffers();

    // Waits up to esperaMs for input and returns up to maximo characters read directly, without
    // emitting recebido (used by the detection probe).
    QString lerDireto(int maximo, int esperaMs);
    qint64 escrever(const QString& texto);

private:
    void aoReceber();
    void aoErro(QSerialPort::SerialPortError erro);
    bool aplicarConfiguracao();

    ConfiguracaoPorta configuracao_;
    QSerialPort serial_;
    bool ajusteRecusado_ = false;
    bool leituraDireta_ = false;  // the probe reads; receive events leave the bytes alone
    quint64 aberturas_ = 0;       // tells a queued failure of an earlier opening from this one
    bool falhaPendente_ = false;  // one failure report per opening
};

// Packet reader of a serial port ("DataPacket"): cuts the port's text into packets between a
// start and a stop string. Without a stop string a packet ends at the next start string or after
// intervaloSilencio milliseconds without new characters.
class PacotesSerial : public QObject {
    Q_OBJECT
public:
    static constexpr int kSilencioPadraoMs = 50;

    explicit PacotesSerial(QObject* parent = nullptr);

    // Attaches to a port (detaching from the previous one); nullptr detaches.
    void anexar(PortaSerial* porta);
    PortaSerial* porta() const { return porta_; }
    void definirDelimitadores(const QString& inicio, const QString& fim);
    QString inicio() const { return leitor_.inicio(); }
    QString fim() const { return leitor_.fim(); }
    void definirIntervaloSilencio(int ms) { silencio_.setInterval(ms); }

signals:
    void pacote(const QString& texto);

private:
    void aoReceber(const QString& texto);
    void aoSilenciar();

    QPointer<PortaSerial> porta_;
    QMetaObject::Connection conexao_;
    LeitorPacotes leitor_;
    QTimer silencio_;
};

// A non-blocking TCP client: host and port are set, then abrir() starts the connection.
class ClienteTcp : public Dispositivo {
    Q_OBJECT
public:
    explicit ClienteTcp(QObject* parent = nullptr);

    QString host() const { return host_; }
    void definirHost(const QString& host) { host_ = host; }
    quint16 porta() const { return porta_; }
    void definirPorta(quint16 porta) { porta_ = porta; }

    // Starts connecting; false (with erro()) when the attempt fails at once (no host, port 0).
    // A later failure (refused, unknown host) comes by falha.
    bool abrir() override;
    void fechar() override;
    bool ativo() const override { return socket_.state() == QAbstractSocket::ConnectedState; }
    qint64 enviar(const QString& texto);

signals:
    // The connection to the peer came up / went down (also a failed attempt).
    void ligado();
    void desligado();

private:
    QString host_;
    quint16 porta_ = 0;
    QTcpSocket socket_;
};

// A TCP server the line controller connects to. Its connections are bounded: at most
// maximoConexoes at once (a new one closes the connection longest without traffic), one without
// traffic for tempoOciosoMs is closed, and a connection's reading can be paused, so what it sends
// waits in the network (the peer's sends slow down) instead of in memory. A failing accept (no
// file descriptors left) never ends the listening: it is retried after a pause.
class ServidorTcp : public Dispositivo {
    Q_OBJECT
public:
    static constexpr int kMaximoConexoesPadrao = 8;
    static constexpr qint64 kTempoOciosoPadraoMs = 300'000;
    // Between a failed accept and the next try.
    static constexpr int kEsperaAceitarMs = 1000;
    // Bytes of one connection held in memory before the network holds the rest.
    static constexpr qint64 kBufferLeitura = 4096;

    explicit ServidorTcp(QObject* parent = nullptr);
    ~ServidorTcp() override;

    quint16 porta() const { return porta_; }
    void definirPorta(quint16 porta) { porta_ = porta; }
    // The port actually listened on (useful when porta is 0).
    quint16 portaEscuta() const { return servidor_.serverPort(); }
    // Connections kept at once (at least 1).
    void definirMaximoConexoes(int maximo) { maximoConexoes_ = qMax(1, maximo); }
    // A connection without traffic for this long is closed; 0 keeps idle connections.
    void definirTempoOciosoMs(qint64 ms);

    bool abrir() override;
    // Drops every client connection and stops listening.
    void fechar() override;
    bool ativo() const override { return servidor_.isListening(); }
    int quantidadeClientes() const { return int(clientes_.size()); }
    // Sends to the first client still connected; -1 when there is none.
    qint64 enviarPrimeiroCliente(const QString& texto);
    // Sends to the connection numbered `conexao` (see recebidoDe); -1 when it is gone.
    qint64 enviarPara(quint64 conexao, const QString& texto);
    // Only peers with one of these addresses are kept; an empty list accepts any peer.
    void definirEnderecosPermitidos(const QList<QHostAddress>& enderecos);
    // While paused, what the connection sends is not read; a paused connection is never idle.
    // Resuming hands on what waited (from the event loop).
    void pausarLeitura(quint64 conexao);
    void retomarLeitura(quint64 conexao);
    // Closes one connection (the caller says why in its own log); desconectou follows.
    void encerrar(quint64 conexao);

signals:
    // What one connection sent; connections are numbered from 1 in the order they came.
    void recebidoDe(quint64 conexao, const QString& texto);
    void conectou(quint64 conexao, const QString& par);
    void desconectou(quint64 conexao);
    // A peer whose address is not allowed was dropped at once.
    void recusado(const QString& par);
    // The server closed a connection: over the cap or idle (motivo says which, for the log).
    void encerrou(const QString& par, const QString& motivo);
    // Accepting failed (once per episode, with the system's reason); aceitacaoRetomada follows
    // the first connection accepted afterwards.
    void aceitacaoFalhou(const QString& erro);
    void aceitacaoRetomada();

private:
    struct Cliente {
        QPointer<QTcpSocket> socket;
        QString par;
        qint64 ultimaAtividadeMs = 0;
        bool pausado = false;
    };
    void aoConectar();
    void aoFalharAceitar();
    void ler(quint64 numero);
    void verificarOciosos();
    // Makes room for one more connection; false when every connection is paused.
    bool abrirVaga();
    // encerrou tells a non-empty motivo.
    void fecharCliente(quint64 numero, const QString& motivo);
    qint64 enviar(Cliente& cliente, const QString& texto);
    bool permitido(const QHostAddress& endereco) const;

    quint16 porta_ = 0;
    int maximoConexoes_ = kMaximoConexoesPadrao;
    qint64 tempoOciosoMs_ = kTempoOciosoPadraoMs;
    QTcpServer servidor_;
    std::map<quint64, Cliente> clientes_;  // by number: the order they came
    quint64 ultimoNumero_ = 0;
    QList<QHostAddress> permitidos_;
    QElapsedTimer relogio_;
    QTimer ociosos_;
    QTimer aceitar_;  // the next try after a failed accept
    bool aceitacaoFalhou_ = false;
    bool aceitouAgora_ = false;  // a connection was accepted in this pass of the event loop
};

}  // namespace esteira::devices
