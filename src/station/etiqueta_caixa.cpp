/*
 * Prints the labels of one reading synchronously and reports the outcome as a value. Both entry
 * points have requisicao copy the reading's context and order data into a label request, then
 * choose the layout, then hand the request to executar, which blocks until the job ends. The box
 * label takes its layout from the database through the order item or the material, while the error
 * label takes it from the line's record. Standard exceptions raised while preparing or printing
 * become a failure result, so they do not reach the caller.
 */
#include "station/etiqueta_caixa.h"

#include <exception>

#include "db/query.h"
#include "host/catalogo_erros.h"
#include "labels/etiqueta.h"
#include "labels/gera_etiqueta_testeira.h"
#include "station/estado_estacao.h"
#include "station/produto_ordem.h"

// The box label and the error label of a reading: a request filled from the reading and its
// lookup, one label job run to its end.
namespace esteira::station {

namespace {

// Null becomes 0, which layoutCaixa relies on to treat a missing layout as none.
double numero(const db::Field& f) {
    return f.isNull() ? 0.0 : f.asFloat();
}

// Keeps null as an invalid variant, so an absent id stays distinguishable from an id of 0.
QVariant valor(const db::Field& f) {
    return f.isNull() ? QVariant() : f.value();
}

QDateTime dataHora(const QVariant& v) {
    return v.isNull() ? QDateTime() : v.toDateTime();
}

// Empty when there is no station state, its parameter record is empty or the field is absent; the
// request then carries no port name.
QString portaImpressora(const ContextoEtiqueta& c) {
    const Registro estacao = c.estado ? c.estado->parametrosProducao() : Registro();
    if (estacao.vazio() || !estacao.contem(QStringLiteral("PORTA_IMPRESSORA_1"))) return {};
    return estacao.campo(QStringLiteral("PORTA_IMPRESSORA_1")).asString();
}

// The order item's layout, else the product material's when that layout is active, else 0.
double layoutCaixa(const QString& codigoProduto, const QVariant& item) {
    db::Query q(QStringLiteral(
        "select i.id_layout_exp layout_item,\n"
        "       case when le.ativo = 1 then m.id_layout_exp end layout_material\n"
        "  from kesto_ven.produto p\n"
        "  left join kesto_mat.material m on m.codigo_material = p.codigo_material\n"
        "  left join kesto_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp\n"
        "  left join kesto_pcp.item_tabela_pcp i on i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
        " where p.codigo_produto = :codigo_produto"));
    // The item may be null, for a reading without order details. The left join then matches no
    // item, layout_item is null and the material's layout decides.
    q.bind(QStringLiteral("id_item_tabela_pcp"), item, db::ParamType::Float);
    q.bind(QStringLiteral("codigo_produto"), codigoProduto, db::ParamType::Text);
    q.open();
    // No row means the product code is unknown. A known product gives a row even without material,
    // layout or item, because those are left joins.
    if (q.isEmpty()) return 0;
    const double doItem = numero(q.field(QStringLiteral("layout_item")));
    // With item layout 12 and material layout 7 the result is 12. With no item layout it is 7, or
    // 0 if layout 7 is inactive, since the query then returns null for it. The active test applies
    // to the material's layout only.
    return doItem > 0 ? doItem : numero(q.field(QStringLiteral("layout_material")));
}

// The request fields every label of the reading shares.
labels::TEtiqueta requisicao(const ContextoEtiqueta& c, int quantidade,
                             const QString& numeroCaixa) {
    labels::TEtiqueta e;
    e.geraLoteEntrada = false;
    e.validaTesteira = false;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = quantidade;
    e.numeroCaixa = numeroCaixa;
    e.codigoProduto = c.FCodigoProduto;
    e.pesoLiquido = c.Peso_Gravar;
    e.pesoPadraoReal = c.vPesoPadraoReal;
    e.idLinhaProducao = double(c.vLinhaProducao);
    e.nomeTerminal = c.estacao;
    e.origemProcessoLinha = c.Origem;
    e.especieMovimento = c.v_especieMovimento;
    // Null counts as not using it, and so does a value other than 1.
    e.utilizaRendimento = !c.utiliza_rendimento.isNull() && c.utiliza_rendimento.toInt() == 1;
    e.portaImpressora = portaImpressora(c);
    if (!c.linha.vazio() && c.linha.contem(QStringLiteral("codigo_empresa")))
        e.codigoEmpresa = c.linha.valor(QStringLiteral("codigo_empresa"));
    // Without an order the weights other than the net one, the dates and the ids below keep the
    // defaults of the request.
    if (const TProdutoOrdem* o = c.ordem) {
        e.qtdPC = int(o->FPecas.toInt());
        e.tara = o->p_tara;
        e.taraEmbalagem = o->tara_embalagem;
        e.taraCaixa = o->peso_embalagem_externa;
        // The weight to record is net, so the tare is added back: 20.0 kg with a tare of 1.5 gives
        // 21.5 gross.
        e.pesoBruto = c.Peso_Gravar + o->p_tara;
        e.dataProducao = dataHora(o->data_producao);
        e.dataImpressa = dataHora(o->data_impressa);
        e.dataValidade = dataHora(o->data_Validade);
        e.dataAbate = o->data_abate;
        e.sexo = o->sexo;
        e.idProcesso = o->vIdProcesso;
        e.idIdioma = o->idioma_padrao;
        // The details query is read only while open and on a row. Otherwise idItemTabelaPcp stays
        // as the request was created, and ImprimirEtiquetaCaixa passes that on to the layout
        // lookup.
        if (o->Q_DetalhesProduto.active() && !o->Q_DetalhesProduto.isEmpty()) {
            const db::Query& d = o->Q_DetalhesProduto;
            e.sequencialProduto = numero(d.field(QStringLiteral("sequencial_produto")));
            e.idTabelaPcp = valor(d.field(QStringLiteral("id_tabela_pcp")));
            e.idItemTabelaPcp = valor(d.field(QStringLiteral("id_item_tabela_pcp")));
            e.idOrdemVenda = valor(d.field(QStringLiteral("id_ordem_venda")));
        }
    }
    return e;
}

// Runs one job to its end; false when it could not be started or printed nothing.
bool executar(const labels::TEtiqueta& e) {
    try {
        const std::shared_ptr<labels::TGeraEtiquetaTesteira> job =
            labels::TGeraEtiquetaTesteira::CriarEtq(e, false);
        if (!job) return false;
        // etiquetaImpressa is the job's result, so it is read only after the job has ended. The
        // calling thread waits here.
        job->aguardarTermino();
        return job->etiquetaImpressa;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

QString ImprimirEtiquetaCaixa(const ContextoEtiqueta& contexto, int quantidade,
                              const QString& numeroCaixa) {
    // An empty text means no failure to report: either the label was printed or there was no
    // product code to print one for.
    if (contexto.FCodigoProduto.trimmed().isEmpty()) return {};
    const QString falha = host::MensagemErro(host::CodigoErro::Erro9992);
    try {
        labels::TEtiqueta e = requisicao(contexto, quantidade, numeroCaixa);
        // The request must be filled first, because the layout lookup uses the order item it
        // carries.
        e.idLayoutImpressao = layoutCaixa(contexto.FCodigoProduto, e.idItemTabelaPcp);
        return executar(e) ? QString() : falha;
    } catch (const std::exception&) {
        return falha;
    }
}

bool ImpressaoErro(const ContextoEtiqueta& contexto, int quantidade, const QString& numeroCaixa,
                   double idioma) {
    try {
        labels::TEtiqueta e = requisicao(contexto, quantidade, numeroCaixa);
        // Set after requisicao, which fills in the order's default language; the caller's language
        // has to win.
        e.idIdioma = idioma;
        const db::Field layout =
            contexto.linha.vazio() ||
                    !contexto.linha.contem(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO"))
                ? db::Field()
                : contexto.linha.campo(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO"));
        // 0 when the line record is empty, lacks the field or holds null there.
        e.idLayoutImpressao = numero(layout);
        return executar(e);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace esteira::station
