#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "devices/dispositivos.h"
#include "protocolos/enquadramento.h"

namespace esteira::station {

class EstadoEstacao;

// What bounds the Torfresma controller's connections: esteira.ini, group [torfresma].
struct LimitesTorfresma {
    int maximoConexoes = devices::ServidorTcp::kMaximoConexoesPadrao;
    qint64 tempoOciosoMs = devices::ServidorTcp::kTempoOciosoPadraoMs;
    // Messages that cannot be a reading a connection may send within one second.
    int invalidasPorSegundo = 20;
    qint64 silencioMs = devices::protocolos::EnquadramentoTorfresma::kSilencioPadraoMs;
    // How long the line may run without a controller connection before the alarm opens (the
    // controller reconnects within a second of the station's periodic restart).
    qint64 semConexaoMs = 10'000;

    static LimitesTorfresma daConfiguracao();
};

// The Torfresma controller's connections on the station's server (UI thread): each connection's
// bytes are cut into messages and put into the station's mailbox in order, and each reply goes
// back to the connection its message came from. No message is dropped for want of room: while
// the mailbox is full, the connection's messages wait here and its reading is paused, so the
// controller's own sends wait in the network; they go on as the reading thread takes messages. A
// connection that sends more messages that cannot be a reading (the decoder refuses their shape)
// than the limit within one second is closed, so a stream of garbage leaves a bounded number of
// rejected boxes.
class EntradaTorfresma : public QObject {
    Q_OBJECT
public:
    EntradaTorfresma(devices::ServidorTcp& servidor, std::shared_ptr<EstadoEstacao> estado,
                     const LimitesTorfresma& limites, QObject* dono);
    ~EntradaTorfresma() override;

    // Replies to the connection a message came from (its mailbox origin); an empty reply sends
    // nothing. A connection that has closed meanwhile gets nothing: its controller sends the
    // reading again on its next connection.
    void responder(quint64 origem, const QByteArray& resposta);

private:
    struct Conexao {
        explicit Conexao(qint64 silencioMs) : quadros(silencioMs) {}
        devices::protocolos::EnquadramentoTorfresma quadros;
        QString par;
        quint64 origem = 0;             // of its messages in the mailbox
        std::deque<QString> pendentes;  // cut, waiting for room in the mailbox
        std::deque<qint64> invalidas;   // when the last messages that were no reading came
        std::optional<qint64> pausadaDesde;
        qint64 tempoPausada = 0;  // the framer's clock stands still while reading is paused
    };
    void conectou(quint64 numero, const QString& par);
    void desconectou(quint64 numero);
    void receber(quint64 numero, const QString& texto);
    void aoSilenciar();
    void agendarSilencio();
    // The connection's messages cut at `quadros` go to the mailbox; false when it was closed.
    bool colocar(quint64 numero, Conexao& conexao, const devices::protocolos::Quadros& quadros);
    // Hands waiting messages to the mailbox; pauses the reading while the mailbox is full.
    void entregar(quint64 numero, Conexao& conexao);
    // The mailbox has room again.
    void retomar();
    // A message that is no reading came now; true when the connection is over its limit.
    bool excedeuInvalidas(Conexao& conexao);
    qint64 relogio(const Conexao& conexao) const;
    // Logs the readings a closing connection leaves unprocessed, if any.
    void avisarNaoProcessadas(const Conexao& conexao);
    void log(const QString& texto);

    devices::ServidorTcp& servidor_;
    std::shared_ptr<EstadoEstacao> estado_;
    LimitesTorfresma limites_;
    std::map<quint64, Conexao> conexoes_;
    QTimer silencio_;
    QTimer semConexao_;  // runs while no controller is connected
    QElapsedTimer relogio_;
    std::atomic<bool> pausadas_{false};  // some connection waits for room
};

}  // namespace esteira::station
