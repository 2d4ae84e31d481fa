#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "station/comum/registro.h"

namespace esteira::db {
class Connection;
}

namespace esteira::station {

class EstadoEstacao;
struct OrdemProduto;

// What the box label and the error label of one reading need from the reading thread, besides
// the product details of the reading's lookup. Filled by the production cycle on the reading
// thread; nothing here touches a widget.
struct ContextoEtiqueta {
    std::shared_ptr<EstadoEstacao> estado;  // company and workstation parameters, log
    const OrdemProduto* ordem = nullptr;    // the reading's order lookup
    Registro linha;     // the line check row of the reading (the station's line row for an error
                        // label of a reading whose line is unknown)
    Registro processo;  // the window's current process; empty when none
    QString estacao;    // workstation name

    QString FCodigoProduto, FNumeroCaixa, FRetorno;
    QString Operacao, v_origem, Origem;
    QString v_especieMovimento;  // production species of the entry lot
    double Peso_Gravar = 0;      // recorded net (or nominal) weight
    double vPesoPadraoReal = 0;
    qint64 vLinhaProducao = 0;
    QVariant utiliza_rendimento;
    int idioma = 0;
};

// Inside the box's recording unit, as its last step: finds the box label's layout and stamps its
// use on conexao, so that the use is committed with the box instead of on its own by the label
// job. The layout found (0 when none); nothing without a product code (no label).
std::optional<double> MarcarUsoLayoutCaixa(const ContextoEtiqueta& contexto,
                                           db::Connection& conexao);

// Box label of a recorded box: one label job run to its end. Empty when the label was printed;
// otherwise the ERROR_9992 text (the caller writes the label-failure event). An empty product
// code does nothing and counts as printed. layoutMarcado: the layout MarcarUsoLayoutCaixa found
// and stamped (the job does not stamp it again); without it the layout is looked up here.
QString ImprimirEtiquetaCaixa(const ContextoEtiqueta& contexto, int quantidade,
                              const QString& numeroCaixa,
                              std::optional<double> layoutMarcado = std::nullopt);

// Whether the context's line prints error labels (its IMPRIME_ETIQUETA_ERRO is 1), from the line
// row when it has the column, else looked up by the line.
bool LinhaImprimeEtiquetaErro(const ContextoEtiqueta& contexto);

// Error label of a rejected reading, after its error event: the event number stands for the box
// number. True when the label job ran to its end and printed; false on any failure (no printer,
// no layout, a failing job), which the cycle ignores. Blocks the calling (reading) thread until
// the job ends; no widget is touched.
bool ImpressaoErro(const ContextoEtiqueta& contexto, int quantidade, const QString& numeroCaixa,
                   double idioma);

}  // namespace esteira::station
