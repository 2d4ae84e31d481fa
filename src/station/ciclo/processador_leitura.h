#pragma once

#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>

namespace esteira::station {

class EstadoEstacao;

// What the line's controller means for the cycle. The reader of the line's supplier says it
// (RegrasDaLinha, leitura/leitor_linha.h); the cycle only asks.
struct RegrasLinha {
    // The controller always counts a box's pieces: a box without a count ("" or "00") is
    // refused. Elsewhere a count of "00" is left to the order's piece limits.
    bool exigePecas = false;
    // The station concludes an order item once its planned quantity is produced; a controller
    // that runs its own orders leaves the items open.
    bool concluiItemOrdem = true;
};

// One box as LerCaixaLinha hands it to the production cycle.
struct LeituraLinha {
    RegrasLinha regras;  // of the line whose controller reported the box
    // The line reading (FRetorno). With vERRO set it is what the cycle records for the
    // rejected box: the raw message, or the rejected form "000...0g".
    QString FRetorno;
    // Catalogue text of a box LerCaixaLinha already rejected; empty when it passed.
    QString vERRO;
    // What the device sent, cleaned for the log and the event row.
    QString bruto;
    // The pre-label's line (vLinhaProducao, 0 when unknown) and the line's weighing window, as
    // the lookups found them. The cycle takes the error-label switch from the line itself.
    qint64 vLinhaProducao = 0;
    int vLimite = 0;
    // A lookup of the box failed (not an outage): the cycle records the failure and raises it,
    // as any unexpected failure of the cycle.
    std::exception_ptr falha;
};

// What the cycle tells the controller about the box (a controller that waits for a verdict gets
// one for every box the cycle recorded or rejected; the others get no reply).
struct RespostaLeitura {
    enum class Tipo { Nenhuma, Aceita, Rejeitada };
    Tipo tipo = Tipo::Nenhuma;
    QString vERRO;  // the error text of a rejected box
    // The box was rejected because the database could not be reached: its event is kept until
    // the database is back, and the thread waits for it.
    bool bancoInacessivel = false;

    static RespostaLeitura aceita() { return {Tipo::Aceita, {}, false}; }
    static RespostaLeitura rejeitada(const QString& erro) { return {Tipo::Rejeitada, erro, false}; }
};

// The production cycle's side of the reading thread: called on the reading thread once per box,
// in the order the boxes came. A failure it raises is an unexpected one: the processor has
// recorded it, and the thread stops (the station restarts it when the operator asked for that).
// A database that cannot be reached is not such a failure: the box is rejected
// (bancoInacessivel) and the line goes on once the database is back.
class ProcessadorLeitura {
public:
    virtual ~ProcessadorLeitura() = default;
    virtual RespostaLeitura processar(const LeituraLinha& leitura) = 0;

    // What the station window's start step hands the line's boxes (UI thread, before the run
    // starts): the yield setting of the configuration (0 when unset) and the label language
    // (0: each product's own).
    virtual void definirUtilizaRendimento(const QVariant& valor) { (void)valor; }
    virtual void definirIdioma(int idioma) { (void)idioma; }
};

// Makes the processor of a new reading thread (on the UI thread, while the thread is set up).
using FabricaProcessador =
    std::function<std::unique_ptr<ProcessadorLeitura>(std::shared_ptr<EstadoEstacao> estado)>;

}  // namespace esteira::station
