#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "biblioteca_opc.h"
#include "host/catalogo_erros.h"

namespace esteira::db {
class Connection;
}

namespace esteira::devices {

// The catalogue messages the link and the line reading raise.
inline const QString kErro9993 = host::MensagemErro(host::CodigoErro::Erro9993);
inline const QString kErro9994 = host::MensagemErro(host::CodigoErro::Erro9994);
inline const QString kErro9995 = host::MensagemErro(host::CodigoErro::Erro9995);
inline const QString kErro9996 = host::MensagemErro(host::CodigoErro::Erro9996);
inline const QString kErro9997 = host::MensagemErro(host::CodigoErro::Erro9997);

inline constexpr int kSlotEscrita = 98;        // TagWrite: "1" ready, "0" busy
inline constexpr int kSlotIdentificador = 99;  // TagIdent: "1" when a box is ready
inline constexpr int kTamanhoNomeOpc = 100;    // names are cut to this many characters

struct NomesTagOpc {
    QString TagServer, TagIdent, TagRead, TagWrite;
};

// The tag names of the workstation's "Asuan" controller (kesto_pcp.parametro_balanca). Raises
// db::DatabaseError, or std::runtime_error when the workstation has no row.
NomesTagOpc lerNomesTagOpc(db::Connection& conexao, const QVariant& codigoEmpresa,
                           const QString& estacao);

// Records an error row of automated production: a new id from kesto_pcp.sq_producao_automatica,
// the line and the error text as the message. Raises db::DatabaseError.
void registrarErroProducao(db::Connection& conexao, const QVariant& idLinha,
                           const QString& mensagem);

// A name as the OPC library takes it: at most 100 characters, each reduced to its low byte.
QByteArray nomeOpc(const QString& nome);
// A read value as the station reads it as text (Brazilian decimal comma).
QString textoValorOpc(const EsteiraOpcValue& valor);

// What the link asks of the reading thread and the station form.
struct AmbienteLigacaoOpc {
    // vERRO := text; the form's vErroThread := True and vReiniciaThread := False.
    std::function<void(const QString& erro)> definirEstadoErro;
    // An error row for the line (registrarErroProducao on the thread's connection).
    std::function<void(const QVariant& idLinha, const QString& erro)> registrarLinhaErro;
    // The ERROR_9995 box (caption ".:: Advertência ::.", warning icon).
    std::function<void(const QString& texto)> mostrarAdvertencia;
    // Puts the station form into its stopped state.
    std::function<void()> pararFormulario;
    // Loads the OPC client library (default: libesteira-opc.so from the host program's folder).
    std::function<std::unique_ptr<ClienteOpc>()> carregarBiblioteca;
    // Reads the four tag names (lerNomesTagOpc for the line's company and the workstation).
    std::function<NomesTagOpc()> lerNomes;
};

// The OPC tag link of an "Asuan" line, owned by the reading thread: slots 0 to 31 (reading),
// 98 (station status) and 99 (box identifier). Reads come from the reading thread and writes
// from the UI thread; the link's state is guarded for both, but no lock of the link is held
// while the library talks to the server (the library serialises its own connection).
class LigacaoOpc {
public:
    LigacaoOpc(QString vEsteira, AmbienteLigacaoOpc ambiente);
    ~LigacaoOpc();
    LigacaoOpc(const LigacaoOpc&) = delete;
    LigacaoOpc& operator=(const LigacaoOpc&) = delete;

    // Starts the link: loads the library, reads the tag names, connects and registers slots 98,
    // 99 and 0 to 31. Failures set the error state and record error rows as they happen; the
    // start always runs to its end. `idLinhaSelecionada` is the selected line's id,
    // `vLinhaProducao` the line of the registration error rows.
    void Iniciar(const QVariant& idLinhaSelecionada, const QVariant& vLinhaProducao);

    // Connects, creates the group and fetches the names of the server's first 100 items.
    // Raises std::runtime_error when the server is not reached (after the ERROR_9995 box and
    // stopping the form) or the library is not loaded.
    void ConectarServidorOPC(const QString& servidor);
    // Registers `nome` under `slot`. Raises std::runtime_error when it is refused.
    void AdicionarTagOPC(const QString& nome, int slot);
    // Reads the slot's item into its last value and yields it as text ("" when the read found
    // nothing: a server down reads empty with bad quality). Raises std::runtime_error when the
    // library is not loaded or the slot has no item.
    QString LerTagOPC(int slot);
    // Writes `valor` as text to the slot's item; only on "Asuan" lines. Status is not checked.
    // The write is queued and made by the link's writer thread in the order of the calls, so
    // the UI thread never waits for the server or for a read in progress.
    void EscreverTagOPC(int slot, const QString& valor);
    // Returns once every write queued so far has been made (or has failed).
    void aguardarEscritas();
    // Makes the queued writes, then removes the items and the group and disconnects; nothing
    // more when never connected.
    void Parar();

    int QtdeTagLeitura() const { return QtdeTagLeitura_; }
    const NomesTagOpc& nomes() const { return nomes_; }
    int32_t myconnectionhandle() const;
    int mynumselecteditems() const;
    int32_t myquality() const;
    QDateTime mytimestamp() const;
    QStringList nomesServidor() const;  // item names the server listed at connection

private:
    struct SlotOpc {
        int32_t itemHandle = -1;
        EsteiraOpcValue ultimoValor{};
    };
    struct Escrita {
        int slot;
        QString valor;
    };
    SlotOpc* slot(int numero);
    void erro(const QString& texto);
    void escreverEmOrdem(std::stop_token parar);
    void escrever(const Escrita& e);

    const QString vEsteira_;
    AmbienteLigacaoOpc ambiente_;

    mutable QMutex mutex_;  // guards the link state below (reading, UI and writer threads)
    // Shared so that a call in progress keeps the library loaded without holding mutex_.
    std::shared_ptr<ClienteOpc> biblioteca_;
    NomesTagOpc nomes_;
    int QtdeTagLeitura_ = 31;
    int32_t myconnectionhandle_ = -1;
    int32_t mygrouphandle_ = -1;
    int mynumselecteditems_ = 0;
    std::array<SlotOpc, 32> leitura_;
    SlotOpc escrita_, identificador_;
    int32_t myquality_ = 0;
    QDateTime mytimestamp_;
    QStringList nomesServidor_;

    // Writes of the UI thread waiting for the writer thread, oldest first.
    std::mutex filaMutex_;  // guards fila_ and escrevendo_
    std::condition_variable_any filaMudou_;
    std::deque<Escrita> fila_;
    bool escrevendo_ = false;  // the writer has taken a write and not finished it
    // Started by the first write; declared last so that it stops before the state it uses goes.
    std::jthread escritor_;
};

}  // namespace esteira::devices
