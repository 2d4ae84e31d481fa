#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "labels/etiqueta.h"
#include "labels/segunda_via.h"

namespace esteira::db {
class Connection;
class Query;
}  // namespace esteira::db

namespace esteira::labels {

class TParametrosEtiquetaList;

// A label job: on its own thread, for each label the request asks for, numbers the box,
// validates, records, prints with the request's layouts and updates the requester's screen.
//
// The requester keeps the shared pointer CriarEtq returns; the job stays readable while the
// requester holds it and is freed when both the worker and the requester have let it go.
// The requester must not be the UI thread's only event loop: the job waits for the UI thread at
// every operator message and screen update (aguardarTermino keeps the UI thread's events going
// when it is called there).
class TGeraEtiquetaTesteira : public std::enable_shared_from_this<TGeraEtiquetaTesteira> {
public:
    ~TGeraEtiquetaTesteira();

    // Copies the request and starts the job.
    static std::shared_ptr<TGeraEtiquetaTesteira> CriarEtq(const TEtiqueta& etiqueta,
                                                           bool etiquetaInterna);

    // Blocks until FprocessoTerminado is true; the same completion as polling it.
    void aguardarTermino();
    // Asks the job to finish before its next label.
    void Terminate() { terminado_ = true; }

    // Job operations, run on the worker thread.
    bool ImprimirLayout(bool secundaria);
    QString GerarNumeroCaixa();
    bool ImprimirArquivoPorta(const QString& arquivo, const QString& porta);
    int ImprimirArquivoSpool(const QString& arquivo, const QString& impressora);
    // Shows mensagemSincronizada (tamanhoFonteMsg, disparaSomErro) on the UI thread and waits.
    void MostrarMensagem();

    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    int quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;
    // Set once by the worker at the very end (results above are then final).
    std::atomic<bool> FprocessoTerminado = false;
    TLoteAbate loteAbate;
    // The reason of the last cancelled label ("01-" ... "06-" + text); empty when none.
    QString motivoCancelamento;

private:
    TGeraEtiquetaTesteira() = default;

    void Execute();
    void executarEtiquetas();
    void relatar(const QString& texto, int tamanhoFonte, bool somErro);
    db::Connection& conexao() const;
    // The label parameters the statement declares, from the template set or, for field-list
    // layouts (legado), the legacy set.
    void montarParametros(TParametrosEtiquetaList& lista, const QString& sql, bool legado) const;
    // Field-list layouts (gera_etiqueta_legada.cpp): layout is the row read by ImprimirLayout.
    // marcarUso: stamp the layout's use (false when the caller stamped it).
    bool ImprimirLayoutLegado(const db::Query& layout, double idLayout, bool marcarUso);
    void CancelarEtiqueta(const QString& motivo);
    // A recording step failed: tells the operator, cancels the label with the reason (prefix +
    // detail) and stops the job.
    [[noreturn]] void falhaRegistro(const QString& prefixo, const QString& detalhe);
    void AtualizarRegistroAbate();
    void atualizarTelaInicio(int pedidas);
    void atualizarTelaEtiqueta();
    void confirmarPesagem();
    void concluir();

    // Steps of one label, each guarded by its switch of the request.
    void Validar();
    void GerarLoteEntrada();
    void AtualizarLoteAbate();
    bool AtualizarPrateleira();
    void MarcarSegundaVia();
    void DesmarcarSegundaVia();

    // The current label's records, for its cancellation; cleared at the start of each label.
    QVariant idContaCorrenteReprocesso_;
    // What marking the current label as second copy changed.
    MarcaSegundaVia segundaVia_;
    // The validation found the generic order item complete with this box: closed with its lot.
    bool encerrarItemGenerico_ = false;

    std::atomic<bool> terminado_ = false;
    std::mutex mutexTermino_;  // guards the wake-up of aguardarTermino
    std::condition_variable termino_;
};

}  // namespace esteira::labels
