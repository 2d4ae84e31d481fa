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
#include "station/ciclo/processador_leitura.h"
#include "station/leitura/leitor_linha.h"
#include "station/leitura/thread_leitura_base.h"

class QLineEdit;

namespace esteira::station {

class ConsultasLeitura;
class EstadoEstacao;
class PerifericosLinha;

// The reading thread of one started line. Built on the UI thread with the reader of the line's
// supplier opened (leitor_linha.h); its run waits for each box (LerCaixaLinha), hands it to the
// production cycle (ProcessadorLeitura) and tells the reader the verdict. It reaches the window
// only by queued signals, the shared station state and the log; device actions it needs run on
// the UI thread.
class TThreadLeitura : public ThreadLeituraBase {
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

    void LimparDadosLeitura() override;
    void definirUtilizaRendimento(const QVariant& valor) override {
        processador_->definirUtilizaRendimento(valor);
    }
    void definirIdioma(int valor) override { processador_->definirIdioma(valor); }
    void DesconectarThread() override;
    void EscreverTagOPC(int item, const QString& valor) override;

    // Status operations: run on the UI thread without the reading thread waiting, except a
    // busy write to a controller tag (Sincronizar), which the reading thread makes and waits
    // for.
    void Aguardando() { leitor_->aguardando(); }
    void Sincronizar() { leitor_->sincronizar(); }
    void ExecutaBotaoAtualizar();

    // Waits for the next box of the line and returns it; empty when there was nothing to read
    // (a polled controller without a box, a stop). `parar` also ends a wait for a message.
    LeituraLinha LerCaixaLinha(std::stop_token parar) { return leitor_->lerCaixa(parar); }

signals:
    void statusTexto(const QString& texto);
    void registrosAlterados();
    // The reply to the controller connection a mailbox message came from.
    void respostaControlador(quint64 origem, const QByteArray& resposta);
    void fecharPerifericos();

protected:
    void run() override;

private:
    explicit TThreadLeitura(const JanelaLeitura& janela);

    // Set-up (UI thread). False: the start is refused.
    bool construir(const JanelaLeitura& janela, const FabricaProcessador& processador);

    // The run.
    enum class Passo { Seguir, Parar, SemBanco };
    void executarCiclo();
    // One box: read, processed, answered. SemBanco: the database could not be reached.
    Passo iteracao(std::stop_token parar);
    // The box met resource exhaustion (esgotamento_recursos.h): rejected, and the line goes on
    // after a pause, as after a database outage; never a stop.
    Passo aguardarRecursos(const std::exception& e);
    // Waits until the database answers again (or a stop), answering the readings of a
    // controller that waits for a verdict meanwhile, then writes the events kept during the
    // outage. On the host's connection the database answers again once the host has handed over
    // its new connection.
    void aguardarBanco();
    static std::optional<db::DatabaseError::Kind> tipoFalhaBanco(const std::exception& e);
    // Sleeps up to `tempo`, woken at once by a stop.
    void pausar(std::chrono::milliseconds tempo);
    void log(const QString& texto);
    // A failure ends the run: logged, kept as the stop's reason, the window told to stop, and to
    // start a new thread when `reiniciar`.
    void pararComFalha(const QString& motivo, bool reiniciar);

    std::shared_ptr<EstadoEstacao> estado_;
    QPointer<QLineEdit> FEdit;
    QPointer<PerifericosLinha> perifericos_;
    std::unique_ptr<ProcessadorLeitura> processador_;
    std::unique_ptr<ConsultasLeitura> consultas_;
    ContextoLeitor contexto_;  // what the reader uses of this thread; outlives the reader
    std::unique_ptr<LeitorLinha> leitor_;

    std::atomic<bool> desconectado_{false};  // DesconectarThread ran: reads may fail now
};

}  // namespace esteira::station
