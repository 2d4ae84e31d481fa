#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "leitor_pacotes.h"

// The three kinds of line device: a serial port, a TCP client and a TCP server. They live on the
// UI thread and only move bytes; their received texts go out by signals. Texts on the wire are
// single-byte (Latin-1).
namespace esteira::devices {

enum class ParidadePorta { Nenhuma, Impar, Par, Marca, Espaco };
enum class BitsParadaPorta { Um, UmEMeio, Dois };
// Custom: the port's own line settings, without handshake.
enum class ControleFluxoPorta { Nenhum, Hardware, Software, Custom };

// Basic settings of a serial port; a new port starts on COM1 at 9600 baud, 8 data bits, one stop
// bit, no parity.
struct ConfiguracaoPorta {
    QString porta = QStringLiteral("COM1");  // name as the parameters write it, see host/portas.h
    qint32 baudRate = 9600;
    int bitsDados = 8;
    BitsParadaPorta bitsParada = BitsParadaPorta::Um;
    ParidadePorta paridade = ParidadePorta::Nenhuma;
    ControleFluxoPorta controleFluxo = ControleFluxoPorta::Nenhum;

    bool operator==(const ConfiguracaoPorta&) const = default;
};

// A serial port named as the parameters name it ("COM3"), opened through the port map.
class PortaSerial : public QObject {
    Q_OBJECT
public:
    explicit PortaSerial(QObject* parent = nullptr);
    ~PortaSerial() override;

    ConfiguracaoPorta& configuracao() { return configuracao_; }
    const ConfiguracaoPorta& configuracao() const { return configuracao_; }
    void setConfiguracao(const ConfiguracaoPorta& configuracao) { configuracao_ = configuracao; }
    QString nome() const { return configuracao_.porta; }
    void setNome(const QString& nome) { configuracao_.porta = nome; }

    // Opens the mapped device for reading and writing and applies the settings; false (with
    // erro()) when the device cannot be opened. A setting the device refuses is logged and the
    // port stays open.
    bool abrir();
    void fechar();
    bool estaAberta() const { return serial_.isOpen(); }
    // Discards what is waiting in both directions.
    void limparBuffers();
    QString erro() const { return erro_; }

    // Waits up to esperaMs for input and returns up to maximo characters read directly, without
    // emitting dadosRecebidos (used by the detection probe).
    QString lerDireto(int maximo, int esperaMs);
    qint64 escrever(const QString& texto);

signals:
    void dadosRecebidos(const QString& texto);

private:
    void aoReceber();
    void aplicarConfiguracao();

    ConfiguracaoPorta configuracao_;
    QSerialPort serial_;
    QString erro_;
    bool leituraDireta_ = false;  // the probe reads; receive events leave the bytes alone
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
    void setIntervaloSilencio(int ms) { silencio_.setInterval(ms); }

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
class ClienteTcp : public QObject {
    Q_OBJECT
public:
    explicit ClienteTcp(QObject* parent = nullptr);

    QString host() const { return host_; }
    void setHost(const QString& host) { host_ = host; }
    quint16 porta() const { return porta_; }
    void setPorta(quint16 porta) { porta_ = porta; }

    // Starts connecting; false (with erro()) when the attempt fails at once (no host, port 0).
    bool abrir();
    void fechar();
    bool ativo() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    QString erro() const { return erro_; }
    qint64 enviar(const QString& texto);

signals:
    void recebido(const QString& texto);
    // Socket errors are reported, never raised.
    void falha(const QString& mensagem);

private:
    QString host_;
    quint16 porta_ = 0;
    QTcpSocket socket_;
    QString erro_;
};

// A TCP server the line controller connects to.
class ServidorTcp : public QObject {
    Q_OBJECT
public:
    explicit ServidorTcp(QObject* parent = nullptr);

    quint16 porta() const { return porta_; }
    void setPorta(quint16 porta) { porta_ = porta; }
    // The port actually listened on (useful when porta is 0).
    quint16 portaEscuta() const { return servidor_.serverPort(); }

    bool abrir();
    // Drops every client connection and stops listening.
    void fechar();
    bool ativo() const { return servidor_.isListening(); }
    QString erro() const { return erro_; }
    int quantidadeClientes() const { return int(clientes_.size()); }
    // Sends to the first client still connected; -1 when there is none.
    qint64 enviarPrimeiroCliente(const QString& texto);

signals:
    void recebido(const QString& texto);
    void falha(const QString& mensagem);

private:
    void aoConectar();

    quint16 porta_ = 0;
    QTcpServer servidor_;
    QList<QPointer<QTcpSocket>> clientes_;
    QString erro_;
};

}  // namespace esteira::devices
