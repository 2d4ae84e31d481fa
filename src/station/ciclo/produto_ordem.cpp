/*
 * Finds the production order and order item that one box is booked on, and derives what they
 * prescribe for it. A request is copied into the object, then two halves run in turn. The first
 * opens the company parameters, takes candidate orders from the default order or the priority
 * statement, and opens Q_OrdemProducao on them. The second reads the current row of that statement
 * and works out limits, dates, tare and piece control. The open statements are the state the steps
 * share, so the halves must run in this order. A failed check leaves its text in vERRO.
 */
#include "station/ciclo/produto_ordem.h"

#include "db/transaction.h"
#include "host/catalogo_erros.h"
#include "host/rotinas_banco.h"
#include "station/ciclo/consultas_produto_ordem.h"
#include "station/ciclo/peso_kg.h"
#include "station/comum/consultas_estacao.h"
#include "station/comum/registro.h"

namespace esteira::station {

namespace {

// The value list the candidate orders are handed to Q_OrdemProducao through.
constexpr int kChaveOrdens = 9;

// A null field becomes an invalid QVariant, so an absent date stays absent instead of turning into
// some default date.
QVariant data(const db::Field& f) {
    return f.isNull() ? QVariant() : QVariant(f.asDateTime());
}

// Looks at the current row only: a row whose order is null counts as no order, just like an empty
// result.
bool temOrdem(const db::Query& q) {
    return !q.isEmpty() && !q.field(QStringLiteral("id_tabela_pcp")).isNull();
}

// Clears the value list of key 9 and fills it with every order of `q`, in row order.
void preencherListaOrdens(db::Query& q) {
    // Without this, orders left under the key by an earlier fill would be offered as candidates
    // too.
    host::LimpaClausulaIn(kChaveOrdens);
    for (q.first(); !q.eof(); q.next()) {
        const db::Field ordem = q.field(QStringLiteral("id_tabela_pcp"));
        if (!ordem.isNull()) host::InsereClausulaIn(kChaveOrdens, ordem.asFloat());
    }
    // The walk ended past the last row; this puts `q` back on a row for later field reads.
    q.first();
}

}  // namespace

// Only sets the statement texts; nothing is opened here. The parameter, order and detail texts
// depend on the engine, the other six do not.
ProdutoOrdem::ProdutoOrdem(db::Engine engine) {
    Q_Parametros.setSql(consultas::Parametros(engine));
    Q_OrdemProducaoDefault.setSql(consultas::OrdemProducaoDefault());
    Q_Prioridade_OP.setSql(consultas::PrioridadeOp());
    Q_OrdemProducao.setSql(consultas::OrdemProducao(engine));
    Q_DetalhesProduto.setSql(consultas::DetalhesProduto(engine));
    Q_Tara.setSql(consultas::Tara());
    Q_SituacaoItem.setSql(consultas::SituacaoItem());
    Q_DestinoOrdemVenda.setSql(consultas::DestinoOrdemVenda());
    Q_DestinoMercadoInterno.setSql(consultas::DestinoMercadoInterno());
}

void ProdutoOrdem::definirErro(int codigo) {
    // The first message wins: carregarOrdemSelecionada can report a missing order again after the
    // choice already did, and a later code must not hide the first cause.
    if (vERRO.isEmpty()) vERRO = host::MensagemErro(codigo);
}

QDate ProdutoOrdem::diaProducao(const QDateTime& agora) const {
    // Relies on Q_Parametros being open for the right company; with no parameter row the
    // production day is simply the calendar day.
    const QString inicioDia = Q_Parametros.active() && !Q_Parametros.isEmpty()
                                  ? Q_Parametros.field(QStringLiteral("hora_inicio_dia")).asString()
                                  : QString();
    // With a day start of "05:00", a reading at 03:20 on 10 May belongs to 9 May, and one at
    // exactly 05:00 to 10 May. Both texts need two-digit hours, since "5:00" would sort after
    // "23:00".
    const QString hora = agora.time().toString(QStringLiteral("HH:mm"));
    // 'HH:MM' texts sort as the times they name.
    if (!inicioDia.isEmpty() && hora < inicioDia) return agora.date().addDays(-1);
    return agora.date();
}

void ProdutoOrdem::definirPedido(const PedidoOrdem& pedido) {
    // Replaces the request base only. The result base is untouched, so a result field must be
    // cleared below or set by a later step to lose its earlier value.
    static_cast<PedidoOrdem&>(*this) = pedido;
    // The order and the production date are the reading's own, never an earlier one's.
    vERRO.clear();
    numero_op.clear();
    data_producao = QVariant();
}

OrdemProduto ProdutoOrdem::CarregarProdutoOrdem(const PedidoOrdem& pedido) {
    definirPedido(pedido);
    // Returns before any statement is opened, so vERRO stays empty: a reading without a product is
    // not reported as an error.
    if (codigoProduto.isEmpty() || codigoProduto == u"0") return resultado();
    selecionarOrdemProducao(codigoProduto, agora);
    // The second half needs a chosen row in Q_OrdemProducao, so a failed choice ends the lookup
    // here.
    if (vERRO.isEmpty()) carregarOrdemSelecionada(codigoProduto, agora);
    return resultado();
}

QString ProdutoOrdem::SelecionarOrdemProducao(const PedidoOrdem& pedido) {
    definirPedido(pedido);
    selecionarOrdemProducao(codigoProduto, agora);
    return vERRO;
}

// Works on the product, the clock and the candidate rows that SelecionarOrdemProducao left in the
// object, so that call has to come first. vERRO is not cleared, and an error of the choice is
// still in the result.
OrdemProduto ProdutoOrdem::CarregarOrdemSelecionada() {
    carregarOrdemSelecionada(codigoProduto, agora);
    return resultado();
}

QList<Registro> ProdutoOrdem::ordensCandidatas() const {
    QList<Registro> ordens;
    // Rows are read by index rather than by stepping the cursor, because carregarOrdemSelecionada
    // takes the statement's current row as the chosen order.
    for (qsizetype i = 0; i < Q_OrdemProducao.recordCount(); ++i)
        ordens.append(Registro::daLinha(Q_OrdemProducao.result(), i));
    return ordens;
}

OrdemProduto ProdutoOrdem::resultado() const {
    // A statement that was not reopened for this reading still holds the rows it found last.
    const auto linha = [](const db::Query& q) {
        return q.active() ? Registro::daLinhaAtual(q) : Registro();
    };
    // The row copies go into the returned object only, so the caller's result does not change when
    // the statements are reopened for the next box.
    OrdemProduto o = static_cast<const OrdemProduto&>(*this);
    o.parametros = linha(Q_Parametros);
    o.ordem = linha(Q_OrdemProducao);
    o.detalhes = linha(Q_DetalhesProduto);
    return o;
}

void ProdutoOrdem::selecionarOrdemProducao(const QString& codigoProduto, const QDateTime& agora) {
    // Must be opened before the default order, whose `data` parameter comes from diaProducao,
    // which reads hora_inicio_dia from this row.
    Q_Parametros.close();
    Q_Parametros.bind(QStringLiteral("codigo_empresa"), codigo_empresa, db::ParamType::Float);
    Q_Parametros.open();

    Q_OrdemProducaoDefault.close();
    Q_OrdemProducaoDefault.bind(QStringLiteral("codigo_empresa"), codigo_empresa,
                                db::ParamType::Float);
    // An empty product can arrive through SelecionarOrdemProducao; it is searched as "0" here,
    // while the priority statement receives it unchanged.
    Q_OrdemProducaoDefault.bind(QStringLiteral("codigo_produto"),
                                codigoProduto.isEmpty() ? QStringLiteral("0") : codigoProduto,
                                db::ParamType::Text);
    Q_OrdemProducaoDefault.bind(QStringLiteral("id_linha_producao"), double(vLinhaProducao),
                                db::ParamType::Float);
    Q_OrdemProducaoDefault.bind(QStringLiteral("id_processo"), id_processo, db::ParamType::Float);
    Q_OrdemProducaoDefault.bind(QStringLiteral("data"), diaProducao(agora), db::ParamType::Date);
    Q_OrdemProducaoDefault.open();

    // A line of process type 'I' ignores the company's default and the day's schedule.
    if (temOrdem(Q_OrdemProducaoDefault) && v_origem != u"I") {
        generica = int(Q_OrdemProducaoDefault.field(QStringLiteral("generica")).asInteger());
        abrirOrdemProducao(Q_OrdemProducaoDefault, codigoProduto);
    } else {
        // Also reached by the other process types when the default statement gives no order.
        Q_Prioridade_OP.close();
        Q_Prioridade_OP.bind(QStringLiteral("id_linha_producao"), double(vLinhaProducao),
                             db::ParamType::Float);
        Q_Prioridade_OP.bind(QStringLiteral("codigo_produto"), codigoProduto, db::ParamType::Text);
        Q_Prioridade_OP.bind(QStringLiteral("id_processo"), id_processo, db::ParamType::Float);
        // This is the calendar date, whereas the default statement gets the production day: at
        // 03:20 with a 05:00 start the two are one day apart.
        Q_Prioridade_OP.bind(QStringLiteral("hoje"), agora.date(), db::ParamType::Date);
        Q_Prioridade_OP.open();
        if (temOrdem(Q_Prioridade_OP))
            generica = int(Q_Prioridade_OP.field(QStringLiteral("generica")).asInteger());
        // Called even when there is no candidate: the list is then just cleared and the statement
        // reopened, so the previous box's orders do not linger as this one's.
        abrirOrdemProducao(Q_Prioridade_OP, codigoProduto);
    }
    // Judged on Q_OrdemProducao and not on the candidates, since listed orders may still yield no
    // row for the product.
    if (Q_OrdemProducao.isEmpty()) definirErro(int(host::CodigoErro::Erro0006));
}

void ProdutoOrdem::abrirOrdemProducao(db::Query& candidatas, const QString& codigoProduto) {
    // The list is only read by Q_OrdemProducao, whose rows are all fetched when it opens: it is
    // written and read inside a unit that is then undone, so no box commits it on its own.
    db::Transaction lista(db::Data_Base());
    // The steps must stay in this order: fill, open, undo. Undone any earlier, the list would be
    // gone before the statement reads it.
    preencherListaOrdens(candidatas);
    Q_OrdemProducao.close();
    Q_OrdemProducao.bind(QStringLiteral("codigo_produto"), codigoProduto, db::ParamType::Text);
    Q_OrdemProducao.open();
    Q_OrdemProducao.first();
    lista.rollback();
}

void ProdutoOrdem::carregarOrdemSelecionada(const QString& codigoProduto, const QDateTime& agora) {
    // An order number of zero is treated as no order, the same as an empty result.
    const bool comOrdem = !Q_OrdemProducao.isEmpty() &&
                          Q_OrdemProducao.field(QStringLiteral("ID_TABELA_PCP")).asFloat() != 0;
    if (!comOrdem) {
        // With the statement closed, resultado() returns empty details instead of those of the
        // previous box.
        Q_DetalhesProduto.close();
        Q_DetalhesProduto.bind(QStringLiteral("ordem_producao"), 0.0, db::ParamType::Float);
        definirErro(int(host::CodigoErro::Erro0006));
        return;
    }
    const double ordem = Q_OrdemProducao.field(QStringLiteral("ID_TABELA_PCP")).asFloat();
    const db::Field item = Q_OrdemProducao.field(QStringLiteral("id_item_tabela_pcp"));

    Q_DetalhesProduto.close();
    Q_DetalhesProduto.bind(QStringLiteral("ordem_producao"), ordem, db::ParamType::Float);
    Q_DetalhesProduto.bind(QStringLiteral("id_item_tabela_pcp"), ValorCampo(item),
                           db::ParamType::Float);
    Q_DetalhesProduto.bind(QStringLiteral("codigo_produto"), codigoProduto, db::ParamType::Text);
    Q_DetalhesProduto.bind(QStringLiteral("origem"), Origem, db::ParamType::Text);
    Q_DetalhesProduto.open();
    // Set before the checks below, so a rejection still names its order. The integer cast keeps
    // all digits: 1234567 gives "1234567", where formatting the double would give "1.23457e+06".
    numero_op = QString::number(qint64(ordem));

    // A product the details do not find for the line's origin has nothing to record the box
    // against: it is rejected here rather than failing later on an empty product number.
    if (Q_DetalhesProduto.isEmpty()) {
        // definirPedido does not reset this field, so the previous box's number has to be removed
        // here.
        FSequencialProduto.clear();
        definirErro(int(host::CodigoErro::Erro0006));
        return;
    }

    Q_SituacaoItem.close();
    Q_SituacaoItem.bind(QStringLiteral("id_item_tabela_pcp"),
                        ValorCampo(Q_DetalhesProduto.field(QStringLiteral("id_item_tabela_pcp"))),
                        db::ParamType::Float);
    Q_SituacaoItem.open();
    // An item without a situation row passes; only "C" rejects it, under an error code of its own.
    if (!Q_SituacaoItem.isEmpty() &&
        Q_SituacaoItem.field(QStringLiteral("situacao")).asString() == u"C") {
        definirErro(int(host::CodigoErro::Erro0016));
        return;
    }

    vIdProcesso = Q_SituacaoItem.isEmpty()
                      ? 0.0
                      : Q_SituacaoItem.field(QStringLiteral("id_processo")).asFloat();
    idioma_padrao = Q_DetalhesProduto.field(QStringLiteral("id_idioma")).asFloat();
    FSequencialProduto = QString::number(
        qint64(Q_DetalhesProduto.field(QStringLiteral("sequencial_produto")).asFloat()));

    const auto campo = [this](const char* nome) {
        return Q_DetalhesProduto.field(QString::fromLatin1(nome));
    };
    // The three lot fields are taken together, decided by id_parametro_lote alone. The test is on
    // the process type v_origem, while the validity further down tests the derived code Origem.
    if (v_origem != u"T" && !campo("id_parametro_lote").isNull()) {
        parametro_lote = ValorCampo(campo("id_parametro_lote"));
        operacao_lote = ValorCampo(campo("operacao_lote"));
        numero_lote = ValorCampo(campo("numero_lote"));
    }
    const double limiteMaximo = campo("limite_maximo_peso").asFloat();
    const double limiteMinimo = campo("limite_minimo_peso").asFloat();
    const double pesoBruto = campo("peso_bruto").asFloat();
    // Each limit falls back on its own when it is not above zero. With a gross weight of 20 and no
    // limits the range is 14 to 34; with only a maximum of 25 it is 14 to 25.
    peso_maximo = ArredondarKg(limiteMaximo > 0 ? limiteMaximo : pesoBruto * 1.7);
    peso_minimo = ArredondarKg(limiteMinimo > 0 ? limiteMinimo : pesoBruto * 0.7);
    peca_minima = campo("qtd_minima_pecas").asFloat();
    peca_maxima = campo("qtd_maxima_pecas").asFloat();

    // Has to run before the validity is worked out, which counts its days from the data_producao
    // set there.
    CalcularDatas(agora);

    const QDate producao = data_producao.toDateTime().date();
    const db::Field dias = campo("dias_validade");
    // Fractions of a day are cut off. 30 days from a production date of 10 May give 9 June at the
    // start of the day.
    const auto somaDias = [&producao](double n) {
        return QVariant(producao.addDays(qint64(n)).startOfDay());
    };
    // Origin "T" counts days from production even if the details carry a validity date. Otherwise
    // that date wins, then a positive number of days from the details, then the product's own
    // number.
    if (Origem == u"T") {
        data_Validade = somaDias(dias.asFloat());
    } else if (!campo("data_validade").isNull()) {
        data_Validade = data(campo("data_validade"));
    } else if (dias.asFloat() > 0) {
        data_Validade = somaDias(dias.asFloat());
    } else {
        // When the product has no number of days either, the validity is left null rather than set
        // to the production date.
        const QVariant diasProduto =
            host::BuscaValor(QStringLiteral("KESTO_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                             QStringLiteral("CODIGO_PRODUTO"), codigoProduto);
        data_Validade = diasProduto.isNull() ? QVariant() : somaDias(diasProduto.toDouble());
    }
    sexo = campo("sexo").asString();

    CalcularTara();
    verificarControlePecas();
}

void ProdutoOrdem::CalcularDatas(const QDateTime& agora) {
    const bool detalhes = Q_DetalhesProduto.active() && !Q_DetalhesProduto.isEmpty();
    tipo_movimento = Q_Parametros.isEmpty()
                         ? QString()
                         : Q_Parametros.field(QStringLiteral("producao")).asString();

    // The reckoned day is only a fallback: a production date in the details replaces it.
    QDate producao = diaProducao(agora);
    if (detalhes && !Q_DetalhesProduto.field(QStringLiteral("data_producao")).isNull())
        producao = Q_DetalhesProduto.field(QStringLiteral("data_producao")).asDateTime().date();
    data_producao = QVariant(producao.startOfDay());

    const db::Field abate =
        detalhes ? Q_DetalhesProduto.field(QStringLiteral("DATA_ABATE")) : db::Field();
    // The fallback is the full reading time, not the production day. At 03:20 on 10 May with a
    // 05:00 start it is 10 May, while the reckoned production day is 9 May.
    data_abate = abate.isNull() ? QVariant(agora) : data(abate);

    // The label date of the details comes first, then their production date, both with any time of
    // day they carry; the last resort is data_producao, which is cut to the start of the day.
    if (detalhes && !Q_DetalhesProduto.field(QStringLiteral("data_etiqueta")).isNull())
        data_impressa = data(Q_DetalhesProduto.field(QStringLiteral("data_etiqueta")));
    else if (detalhes && !Q_DetalhesProduto.field(QStringLiteral("data_producao")).isNull())
        data_impressa = data(Q_DetalhesProduto.field(QStringLiteral("data_producao")));
    else
        data_impressa = data_producao;

    // For example, 1 January 2000 gives 36526.
    p_data = double(QDate(1899, 12, 30).daysTo(producao));
}

void ProdutoOrdem::CalcularTara() {
    // Reset first, so that the early returns below leave zero weights and not the previous box's
    // tare.
    p_tara = p_pesoCarretilha = p_pesoGancheira = peso_embalagem_externa = tara_embalagem =
        peso_embalagem_agregado = taraAgregada = 0;
    if (!Q_DetalhesProduto.active() || Q_DetalhesProduto.isEmpty()) return;

    Q_Tara.close();
    // No piece count is bound as null, not as zero; a text that does not parse as a number is
    // bound as 0.
    if (!FPecas.isEmpty())
        Q_Tara.bind(QStringLiteral("p_qtd_pc"), FPecas.trimmed().toDouble(), db::ParamType::Float);
    else
        Q_Tara.bind(QStringLiteral("p_qtd_pc"), QVariant(), db::ParamType::Float);
    Q_Tara.bind(QStringLiteral("codigo_produto"),
                Q_DetalhesProduto.field(QStringLiteral("CODIGO_PRODUTO")).asString(),
                db::ParamType::Text);
    Q_Tara.bind(QStringLiteral("id_item_tabela_pcp"),
                ValorCampo(Q_OrdemProducao.field(QStringLiteral("id_item_tabela_pcp"))),
                db::ParamType::Float);
    Q_Tara.open();
    if (Q_Tara.isEmpty()) return;

    vUtilizaEmbalagemPlastica =
        Q_Tara.field(QStringLiteral("utiliza_embalagem_plastica")).asFloat();
    peso_embalagem_externa = ArredondarKg(Q_Tara.field(QStringLiteral("PESO_EMBALAGEM")).asFloat());
    tara_embalagem = ArredondarKg(Q_Tara.field(QStringLiteral("tara_embalagem")).asFloat());

    // With plastic packaging the external packaging weight is swapped for the plastic one.
    // External 0.8, plastic 0.05 and a total tare of 1.2 give a discount of 0.75 and a tare of
    // 0.45.
    double desconto = 0;
    if (vUtilizaEmbalagemPlastica == 1) {
        peso_embalagem_agregado =
            ArredondarKg(Q_Tara.field(QStringLiteral("peso_embalagem_plastica")).asFloat());
        taraAgregada = peso_embalagem_externa;
        desconto = peso_embalagem_externa - peso_embalagem_agregado;
    }
    // A programmed tare above zero replaces TARA_TOTAL, and the discount is taken off whichever is
    // used.
    const double programada = Q_Tara.field(QStringLiteral("tara_embalagem_prg")).asFloat();
    p_tara = (programada > 0 ? programada : Q_Tara.field(QStringLiteral("TARA_TOTAL")).asFloat()) -
             desconto;

    // Only this classification adds the two equipment weights; for others they stay at the zero
    // set above. A weight in the details wins when above zero, otherwise the company parameter is
    // used.
    if (Q_DetalhesProduto.field(QStringLiteral("tipo_classificacao")).asString() == u"CCO") {
        const double carretilha =
            Q_DetalhesProduto.field(QStringLiteral("tara_carretilha")).asFloat();
        p_pesoCarretilha = carretilha > 0
                               ? carretilha
                               : Q_Parametros.field(QStringLiteral("tara_carretilha")).asFloat();
        if (Q_DetalhesProduto.field(QStringLiteral("utiliza_gancheira")).asFloat() == 1) {
            const double gancheira =
                Q_DetalhesProduto.field(QStringLiteral("tara_gancheira")).asFloat();
            p_pesoGancheira = gancheira > 0
                                  ? gancheira
                                  : Q_Parametros.field(QStringLiteral("tara_gancheira")).asFloat();
        }
        p_pesoCarretilha = ArredondarKg(p_pesoCarretilha);
        p_pesoGancheira = ArredondarKg(p_pesoGancheira);
    }
    // The parts are rounded before they are added, so the tare agrees with the equipment weights
    // reported beside it.
    p_tara = ArredondarKg(p_tara + p_pesoCarretilha + p_pesoGancheira);
}

void ProdutoOrdem::verificarControlePecas() {
    // Off by default, so each early return below leaves it off.
    utilizaControlePC = false;
    if (Q_DetalhesProduto.field(QStringLiteral("OPERACAO")).asString() != u"P") return;
    // A failing destination lookup leaves the piece control off; the reading goes on.
    try {
        const db::Field ordemVenda = Q_DetalhesProduto.field(QStringLiteral("ID_ORDEM_VENDA"));
        // The sales order decides which statement is asked; the domestic market one takes no
        // parameter, hence the conditional bind.
        db::Query& destino = ordemVenda.isNull() ? Q_DestinoMercadoInterno : Q_DestinoOrdemVenda;
        destino.close();
        if (!ordemVenda.isNull())
            destino.bind(QStringLiteral("id_ordem_venda"), ordemVenda.asFloat(),
                         db::ParamType::Float);
        destino.open();
        if (destino.isEmpty()) return;
        // The destination must ask for piece control and the request must not have disabled it.
        utilizaControlePC = destino.field(QStringLiteral("UTILIZA_CONTROLE_PECA")).asFloat() == 1 &&
                            DESATIVAR_CONTROLE_PC_PRODUZ == 0;
    } catch (const std::exception&) {
        utilizaControlePC = false;
    }
}

}  // namespace esteira::station
