#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>

#include "biblioteca_opc.h"

namespace esteira::db {
class Connection;
}

namespace esteira::devices {

inline const QString kErro9993 = QStringLiteral(
    "ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente");
inline const QString kErro9994 =
    QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros");
inline const QString kErro9995 =
    QStringLiteral("ERROR_9995: Tag referente ao servidor divergente ou não parametrizada");
inline const QString kErro9996 = QStringLiteral(
    "ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada");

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
// from the UI thread; the link's state is guarded for both.
class TLigacaoOpc {
public:
    TLigacaoOpc(QString vEsteira, AmbienteLigacaoOpc ambiente);
    ~TLigacaoOpc();
    TLigacaoOpc(const TLigacaoOpc&) = delete;
    TLigacaoOpc& operator=(const TLigacaoOpc&) = delete;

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
    void EscreverTagOPC(int slot, const QString& valor);
    // Removes the items and the group and disconnects; nothing when never connected.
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
    SlotOpc* slot(int numero);
    void erro(const QString& texto);

    const QString vEsteira_;
    AmbienteLigacaoOpc ambiente_;

    mutable QMutex mutex_;  // guards everything below (reading and UI threads)
    std::unique_ptr<ClienteOpc> biblioteca_;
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
};

}  // namespace esteira::devices
