#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "protocolos/leitura_linha.h"
#include "station/ciclo/processador_leitura.h"
#include "station/comum/registro.h"

namespace esteira::station {

class ConsultasLeitura;
class EstadoEstacao;
class PerifericosLinha;
struct JanelaLeitura;

// The line's controller supplier, read once from the line's record.
enum class Fornecedor { Torfresma, Aplipack, Asuan, Generica };
Fornecedor FornecedorDaLinha(const QString& nome);
// The station window's caption while a line of this supplier is chosen.
QString TituloJanelaLinha(Fornecedor fornecedor);
// What the supplier's controller means for the production cycle; every box read on the line
// carries it.
RegrasLinha RegrasDaLinha(Fornecedor fornecedor);

// What a reader uses of its line and its reading thread. The thread fills it before the reader
// is opened; the functions run on the thread that calls them.
struct ContextoLeitor {
    std::shared_ptr<EstadoEstacao> estado;
    ConsultasLeitura* consultas = nullptr;
    PerifericosLinha* perifericos = nullptr;  // lives on the UI thread
    Registro linha;                           // the line row when the thread was created
    QString fornecedor;                       // as the line's record names it
    RegrasLinha regras;                       // RegrasDaLinha of the supplier
    QString estacao;
    qint64 idLinha = 0;  // the started line
    // The pre-label's line of the last box read (the started line until a box names another).
    qint64 vLinhaProducao = 0;
    std::stop_token parada;              // the thread's stop
    std::function<bool()> desconectado;  // the devices were closed: reads may fail now
    std::function<void(const QString&)> log;
    std::function<void(const QString&)> mostrarStatus;
    std::function<void()> atualizarRegistros;
    std::function<void(std::chrono::milliseconds)> pausar;  // woken at once by a stop
    // The reply to the controller connection a mailbox message came from (MensagemCaixa).
    std::function<void(quint64 origem, const QByteArray& resposta)> responder;

    bool pedidoParar() const { return parada.stop_requested() || desconectado(); }
};

// One line's controller or reader as the reading thread sees it: opened on the UI thread, then
// asked for each box on the reading thread, told what the cycle made of it, and closed.
class LeitorLinha {
public:
    explicit LeitorLinha(ContextoLeitor& contexto) : c_(contexto) {}
    virtual ~LeitorLinha() = default;

    // Opens the line's devices (UI thread). False: the start is refused (the operator was told).
    virtual bool abrir(const JanelaLeitura& janela) = 0;
    // Why the start failed after it was accepted, as the stop's reason (the run then ends at
    // once); nullopt when not.
    virtual std::optional<QString> falhaAbertura() const { return std::nullopt; }

    // The next box; empty when there was nothing to read (no box yet, a stop).
    virtual LeituraLinha lerCaixa(std::stop_token parar) = 0;
    // Status: ready for the next box, and busy with the one in hand.
    virtual void aguardando() = 0;
    virtual void sincronizar() = 0;
    // What the cycle made of the box in hand; the box gets no reply when the cycle failed
    // (esquecer). Only controllers that wait for a verdict are told.
    virtual void responder(const RespostaLeitura& resposta) { (void)resposta; }
    virtual void esquecer() {}
    // The controller waits for a verdict on every box, also while the database is away: its
    // boxes are read (and rejected) meanwhile. The other controllers keep their boxes.
    virtual bool respondeSemBanco() const { return false; }

    // A value for a controller tag slot (controllers behind the OPC link).
    virtual void escreverTag(int item, const QString& valor) {
        (void)item;
        (void)valor;
    }
    // The devices are being closed (UI thread): a weighing or link in progress ends.
    virtual void desconectar() {}
    // The run ended, or the thread is going (either thread).
    virtual void encerrar() {}

protected:
    // The line reading of a decoded box (the catalogue text of its error, the pre-label's line);
    // `limite` is the weighing window of lines that weigh.
    LeituraLinha leituraDe(const devices::protocolos::ResultadoLeitura& r, int limite = 0);
    // Inside a catch block: the box whose lookup failed for another reason than an outage,
    // handed on with that failure so the cycle records it (an outage raises as it is).
    LeituraLinha leituraComFalha(const QString& texto);

    ContextoLeitor& c_;
};

// Opens the line's controller address row (Q_LinhaProducao) and returns its port; nullopt after
// telling the operator why the port is unusable (UI thread).
std::optional<quint16> PortaAutomatizacao(ContextoLeitor& contexto);

// The reader of the line's supplier: the one place that chooses by supplier.
std::unique_ptr<LeitorLinha> CriarLeitor(Fornecedor fornecedor, ContextoLeitor& contexto);

}  // namespace esteira::station
