#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "db/database_error.h"
#include "db/query.h"
#include "devices/balanca.h"
#include "devices/parametrizacao_periferico.h"
#include "devices/protocolos/leitura_linha.h"
#include "station/ciclo/processador_leitura.h"
#include "station/comum/registro.h"
#include "station/leitura/thread_leitura_base.h"

class QLineEdit;

namespace esteira::devices {
class TLigacaoOpc;
}

namespace esteira::station {

class TEstadoEstacao;
class TPerifericosLinha;

// The reading thread of one started line. Built on the UI thread with every peripheral of the
// line's supplier prepared; its run waits for each box (LerCaixaLinha) and hands it to the
// production cycle (ProcessadorLeitura). It reaches the window only by queued signals, the
// shared station state and the log; device actions it needs run on the UI thread.
class TThreadLeitura : public TThreadLeituraBase {
    Q_OBJECT
public:
    // Builds the thread of the window's current line, suspended, with the cycle `processador`
    // makes; null when the set-up refused the start (the operator was told). Raises when a step
    // of the set-up fails.
    static TThreadLeitura* criar(const JanelaLeitura& janela,
                                 const FabricaProcessador& processador);
    // The window's factory of threads whose boxes go to the cycles `processador` makes.
    static FabricaThread fabrica(FabricaProcessador processador);
    ~TThreadLeitura() override;

    QString fornecedor() const override { return vEsteira; }
    void LimparDadosLeitura() override;
    void definirUtilizaRendimento(const QVariant& valor) override { utiliza_rendimento = valor; }
    void definirIdioma(int valor) override { idioma = valor; }
    void DesconectarThread() override;
    void EscreverTagOPC(int item, const QString& valor) override;

    // Status operations: run on the UI thread without the reading thread waiting, except the
    // Asuan busy write of Sincronizar, which the reading thread makes and waits for.
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();

    // Waits for the next box of the line and returns it; empty when there was nothing to read
    // (an Asuan controller without a box, a stop). `parar` also ends a Torfresma line's wait.
    LeituraLinha LerCaixaLinha() { return LerCaixaLinha(pedidoParada()); }
    LeituraLinha LerCaixaLinha(std::stop_token parar);

    // The status texts of each supplier.
    static QString textoAguardando(const QString& fornecedor);
    static QString textoSincronizar(const QString& fornecedor);

signals:
    void statusTexto(const QString& texto);
    void registrosAlterados();
    // The Torfresma reply for a message (empty: none, the message is only forgotten).
    void respostaTorfresma(const QString& mensagem, const QByteArray& resposta);
    void fecharPerifericos();

protected:
    void run() override;

private:
    class Consultas;
    explicit TThreadLeitura(const JanelaLeitura& janela);

    // Set-up steps (UI thread). False: the start is refused.
    bool construir(const JanelaLeitura& janela, const FabricaProcessador& processador);
    bool VerificarPerifericos(const JanelaLeitura& janela);
    bool abrirAplipack(const JanelaLeitura& janela);
    bool abrirTorfresma();
    bool prepararLinhaGenerica();
    void CriaListaBalanca();
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    void SetarConfiguracaoBalanca();
    void iniciarLigacaoOpc();
    // The line's controller port, or nullopt after telling the operator why it is unusable.
    std::optional<quint16> portaAutomatizacao();

    // The run.
    enum class Passo { Seguir, Parar, SemBanco };
    void executarCiclo();
    // One box: read, processed, answered. SemBanco: the database could not be reached.
    Passo iteracao(std::stop_token parar);
    // The box met resource exhaustion (esgotamento_recursos.h): rejected, and the line goes on
    // after a pause, as after a database outage; never a stop.
    Passo aguardarRecursos(const std::exception& e);
    // Waits until the database answers again (or a stop), answering the Torfresma readings that
    // arrive meanwhile, then writes the events kept during the outage. On the host's connection
    // the database answers again once the host has handed over its new connection.
    void aguardarBanco();
    static std::optional<db::DatabaseError::Kind> tipoFalhaBanco(const std::exception& e);
    LeituraLinha lerAplipack();
    LeituraLinha lerTorfresma(std::stop_token parar);
    // The reply a box already recorded from this Torfresma message got; empty when the message
    // is to be processed.
    QByteArray respostaCaixaGravada(const QString& mensagem,
                                    const devices::protocolos::ResultadoLeitura& r);
    LeituraLinha lerAsuan();
    LeituraLinha lerGenerica();
    // The weighing window of a generic line: the scale's value held when it closed (empty: none),
    // nullopt when the thread was told to stop meanwhile.
    std::optional<QString> pesar();
    LeituraLinha leituraDe(const devices::protocolos::ResultadoLeitura& r);
    // Inside a catch block: the box whose lookup failed for another reason than an outage,
    // handed on with that failure so the cycle records it and the thread stops (an outage
    // leaves the box as any outage does).
    LeituraLinha leituraComFalha(const QString& texto);
    bool pedidoParar() const { return Terminated() || desconectado_.load(); }
    // Sleeps up to `tempo`, woken at once by a stop.
    void pausar(std::chrono::milliseconds tempo);
    void log(const QString& texto);
    // A failure ends the run: logged, kept as the stop's reason, the window told to stop, and to
    // start a new thread when `reiniciar`.
    void pararComFalha(const QString& motivo, bool reiniciar);

    std::shared_ptr<TEstadoEstacao> estado_;
    QPointer<QLineEdit> FEdit;
    QPointer<TPerifericosLinha> perifericos_;
    std::unique_ptr<devices::TLigacaoOpc> ligacao_;
    std::unique_ptr<ProcessadorLeitura> processador_;
    std::unique_ptr<Consultas> consultas_;

    // Line and workstation.
    Registro linha_;  // the window's line row when the thread was created
    QString estacao_;
    QString vEsteira;
    qint64 vLinhaProducao = 0;
    qint64 idLinha_ = 0;  // the started line (vLinhaProducao follows the pre-labels read)
    int vLimite = 0;
    bool vHabilitado_UE = false;

    // Peripherals.
    devices::TParametrizacaoPeriferico parametroPeriferico;
    devices::TBalanca objBalanca;
    bool parametrizado = false;
    std::atomic<bool> pesagemAtiva{false};
    std::atomic<bool> desconectado_{false};  // DesconectarThread ran: reads may fail now
    bool falhaLigacao_ = false;              // the OPC link failed at start
    bool ligacaoEmQueda_ = false;            // an OPC outage was reported and not yet over
    QString mensagemTorfresma_;              // the Torfresma message of the box in hand

    // Per reading (LimparDadosLeitura).
    QString vERRO;
    QString FRetorno, FCodigoProduto, FNumeroCaixa, FTemperatura, FTipoLinha, FPecas, FPeso,
        FPesoUN, FSequencialProduto, numero_op;
    QVariant data_producao, data_Validade, data_abate;
    double vIdLoteEntrada = 0, vPesoPadraoReal = 0, vIdProcesso = 0;
    bool layout_padrao = true;

    // Set by the window's start step.
    QVariant utiliza_rendimento;
    int idioma = 0;
};

}  // namespace esteira::station
