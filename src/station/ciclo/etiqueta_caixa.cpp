/*
 * Chooses the layout of a box label, builds the label request and runs the print job to its end,
 * and does the same for the error label of a rejected reading. For a recorded box,
 * MarcarUsoLayoutCaixa runs first, on the recording connection, and its result is passed to
 * ImprimirEtiquetaCaixa, which then neither looks the layout up nor has it stamped again. Data
 * comes from the reading's order lookup and line row first, with the station's parameters and
 * database lookups as fallbacks. Both printing functions turn exceptions into a log line and a
 * return value.
 */
#include "station/ciclo/etiqueta_caixa.h"

#include <exception>

#include "host/canal_operador.h"
#include "host/catalogo_erros.h"
#include "host/rotinas_banco.h"
#include "labels/gera_etiqueta_testeira.h"
#include "station/ciclo/estado_estacao.h"
#include "station/ciclo/layout_impressao.h"
#include "station/ciclo/pedido_etiqueta_caixa.h"
#include "station/ciclo/produto_ordem.h"

namespace esteira::station {

namespace {

void registrar(const ContextoEtiqueta& c, const QString& texto) {
    if (c.estado) c.estado->Monitoragem(texto);
}

// Must be given a live exception, as both callers do from inside their catch blocks: it is
// rethrown here only to tell a std::exception, which has a text, from anything else.
QString motivo(const std::exception_ptr& erro) {
    try {
        std::rethrow_exception(erro);
    } catch (const std::exception& e) {
        return host::MensagemExcecao(e);
    } catch (...) {
        return QStringLiteral("erro inesperado");
    }
}

// A column of the line row the cycle checked; looked up by the line when that row lacks it.
QVariant daLinha(const ContextoEtiqueta& c, const QString& coluna) {
    // A column that is present but null counts as found and is returned null, without a lookup.
    if (c.linha.contem(coluna)) return c.linha.valor(coluna);
    return host::BuscaValor(QStringLiteral("KESTO_PCP.LINHA_PRODUCAO"), coluna,
                            QStringLiteral("ID_LINHA_PRODUCAO"), double(c.vLinhaProducao));
}

Registro parametrosProducao(const ContextoEtiqueta& c) {
    return c.estado ? c.estado->parametrosProducao() : Registro();
}

// The company parameters of the reading's line, as the lookup reopened them; the window's copy
// when there was no lookup.
Registro parametrosEmpresa(const ContextoEtiqueta& c) {
    if (c.ordem && !c.ordem->parametros.vazio()) return c.ordem->parametros;
    return c.estado ? c.estado->parametros() : Registro();
}

FontesEtiquetaCaixa fontes(const ContextoEtiqueta& c) {
    FontesEtiquetaCaixa f;
    if (c.ordem) f.detalhes = c.ordem->detalhes;
    f.parametros = parametrosEmpresa(c);
    f.parametrosProducao = parametrosProducao(c);
    f.codigoFabrica = daLinha(c, QStringLiteral("CODIGO_FABRICA"));
    // The code in the details row wins over the one in the context, which serves when there is no
    // lookup or its row lacks the column.
    const QString codigo = f.detalhes.contem(QStringLiteral("CODIGO_PRODUTO"))
                               ? f.detalhes.campo(QStringLiteral("CODIGO_PRODUTO")).asString()
                               : c.FCodigoProduto;
    // The query runs only if the request builder calls this function. The code is captured by
    // value because the function outlives this local variable.
    f.diasValidadeProduto = [codigo] {
        return host::BuscaValor(QStringLiteral("KESTO_VEN.PRODUTO"),
                                QStringLiteral("DIAS_VALIDADE"), QStringLiteral("CODIGO_PRODUTO"),
                                codigo);
    };
    return f;
}

// Starts the job and waits for its end; whether its label reached the printer.
bool imprimir(const labels::TEtiqueta& pedido) {
    const auto job = labels::TGeraEtiquetaTesteira::CriarEtq(pedido, false);
    // The result is read only after the job has ended; before that, etiquetaImpressa would not yet
    // tell the outcome.
    job->aguardarTermino();
    return job->etiquetaImpressa;
}

}  // namespace

std::optional<double> MarcarUsoLayoutCaixa(const ContextoEtiqueta& contexto,
                                           db::Connection& conexao) {
    if (contexto.FCodigoProduto.trimmed().isEmpty()) return std::nullopt;
    // Uses the same operation, details and parameters as the lookup in ImprimirEtiquetaCaixa, so
    // both ways lead to the same choice. Exceptions are not caught here and reach the caller's
    // recording unit.
    const double layout = BuscarLayoutImpressao(
        contexto.Operacao, contexto.ordem ? contexto.ordem->detalhes : Registro(),
        parametrosEmpresa(contexto));
    // No layout means nothing to stamp, yet 0 is still returned rather than nullopt: it tells the
    // printing step that the search was already made.
    if (layout != 0) host::MarcaUsoLayout(conexao, layout);
    return layout;
}

QString ImprimirEtiquetaCaixa(const ContextoEtiqueta& contexto, int quantidade,
                              const QString& numeroCaixa, std::optional<double> layoutMarcado) {
    if (contexto.FCodigoProduto.trimmed().isEmpty()) return {};
    // Gathering the sources and finding the layout may query the database, so they stand inside
    // the try as well: a failure there is reported like a failed print and does not escape to the
    // caller.
    try {
        const FontesEtiquetaCaixa f = fontes(contexto);
        // Tests whether a value was passed, not whether it is nonzero: a passed 0 is used as it
        // is, and only nullopt starts a new search.
        const double layout =
            layoutMarcado ? *layoutMarcado
                          : BuscarLayoutImpressao(contexto.Operacao, f.detalhes, f.parametros);
        labels::TEtiqueta pedido =
            PedidoEtiquetaCaixa(contexto, f, quantidade, numeroCaixa, layout);
        pedido.usoLayoutMarcado = layoutMarcado.has_value();
        if (imprimir(pedido)) return {};
        // The job has told the operator why; the log keeps which box it was.
        registrar(contexto, QStringLiteral("Etiqueta da caixa %1 não impressa").arg(numeroCaixa));
    } catch (...) {
        registrar(contexto, QStringLiteral("Etiqueta da caixa %1 não impressa: %2")
                                .arg(numeroCaixa, motivo(std::current_exception())));
    }
    // Reached both by a job that ended without printing and by an exception; the caller gets the
    // same text for either, and only the log tells them apart.
    return host::MensagemErro(host::CodigoErro::Erro9992);
}

bool LinhaImprimeEtiquetaErro(const ContextoEtiqueta& contexto) {
    const QVariant imprime = daLinha(contexto, QStringLiteral("IMPRIME_ETIQUETA_ERRO"));
    // A null, a 0 or any number other than 1 means no error label. A failing lookup raises to the
    // caller, unlike in ImpressaoErro.
    return !imprime.isNull() && imprime.toDouble() == 1;
}

bool ImpressaoErro(const ContextoEtiqueta& contexto, int quantidade, const QString& numeroCaixa,
                   double idioma) {
    try {
        const QVariant layout = daLinha(contexto, QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO"));
        // Built from the workstation's production parameters, the current company and the line's
        // own error layout; no order lookup is needed, so a reading rejected before its order was
        // found can still get a label.
        labels::TEtiqueta pedido =
            PedidoEtiquetaErro(parametrosProducao(contexto), contexto.estacao, layout,
                               host::EmpresaAtual(), quantidade, numeroCaixa, idioma);
        // The station names an error label by the pre-label read (the event when none was).
        pedido.caixaAviso = contexto.FNumeroCaixa;
        // A job that ends without printing returns false with no log line from here; only
        // exceptions are logged below.
        return imprimir(pedido);
    } catch (...) {
        registrar(contexto, QStringLiteral("Etiqueta de erro do evento %1 não impressa: %2")
                                .arg(numeroCaixa, motivo(std::current_exception())));
        return false;
    }
}

}  // namespace esteira::station
