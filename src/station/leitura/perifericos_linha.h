#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "devices/dispositivos.h"
#include "protocolos/enquadramento.h"
#include "station/leitura/entrada_torfresma.h"

namespace esteira::station {

class EstadoEstacao;

// The devices of one reading thread: they live on the UI thread, owned by the station window,
// and only move what they receive into the station's mailboxes. Controller streams are cut into
// messages per connection (so no box is lost or glued to another); the reader's packets are
// queued; the scale's frames are queued for the weighing window that consumes them.
class PerifericosLinha : public QObject {
    Q_OBJECT
public:
    PerifericosLinha(std::shared_ptr<EstadoEstacao> estado, QObject* dono);
    ~PerifericosLinha() override;

    // Created by the thread's set-up on the UI thread.
    devices::PortaSerial* ComPortLeitor = nullptr;
    devices::PacotesSerial* DataPacketLeitor = nullptr;
    devices::PortaSerial* ComPortBalanca = nullptr;  // an entry of FListaDeBalanca
    devices::PacotesSerial* DataPacketBalanca = nullptr;
    devices::ClienteTcp* ssClientBalanca = nullptr;
    devices::ClienteTcp* ssClientAutomatizacao = nullptr;
    devices::ServidorTcp* ssServerAutomatizacao = nullptr;
    // One scale port object per distinct scale port of the workstation, in item order.
    QList<devices::Dispositivo*> FListaDeBalanca;
    QStringList FPortasListaBalanca;  // the port of each entry of FListaDeBalanca

    void criarLeitor();
    void criarBalanca();
    void criarClienteAutomatizacao();
    void criarServidorAutomatizacao();
    // Appends a scale port entry (serial "S" or TCP "I") for `porta`; false when the kind is
    // neither.
    bool adicionarPortaBalanca(const QString& comunicacao, const QString& porta);
    // The list entry of a port, null when the list has none.
    devices::Dispositivo* portaDaLista(const QString& porta) const;
    // Attaches the scale's packet reader to a serial port of the list.
    void usarPortaBalanca(devices::PortaSerial* porta);

    // Closes, in this order: reader port, scale port, TCP scale, controller client, controller
    // server (FecharDispositivo).
    void fechar();
    // The same without the controller server: a stop leaves it open for the reply of the box
    // in hand; the reading thread's end closes it (fechar).
    void fecharDispositivos();
    // Replies to the controller connection a mailbox message came from
    // (EntradaTorfresma::responder).
    void responderControlador(quint64 origem, const QByteArray& resposta);

private:
    void aoReceberAplipack(const QString& texto);
    void expirarAplipack();
    void colocarMensagens(const devices::protocolos::Quadros& quadros);
    void log(const QString& texto);

    std::shared_ptr<EstadoEstacao> estado_;
    devices::protocolos::EnquadramentoAplipack quadrosAplipack_;
    QTimer prazoAplipack_;
    QElapsedTimer relogio_;
    QPointer<EntradaTorfresma> entradaTorfresma_;
};

}  // namespace esteira::station
