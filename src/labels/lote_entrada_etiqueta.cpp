/*
 * Writes a printed box to the production database as a lot, together with the records that depend
 * on it. The public function draws the lot's id and opens one transaction; the helpers then work
 * on the same connection, in an order that matters: the order item is examined before the lot is
 * inserted, while the replaced lot, the internal labels and the production event follow the
 * insert. Small converters first turn blank, zero or invalid label values into database nulls. The
 * order-item step handles its own failures, whereas an error in the other steps leaves the
 * function before the commit.
 */
#include "labels/lote_entrada_etiqueta.h"

#include <QLoggingCategory>

#include "db/connection.h"
#include "db/query.h"
#include "db/transaction.h"
#include "host/canal_operador.h"
#include "host/diario_producao.h"
#include "host/rotinas_banco.h"
#include "regional/regional.h"

namespace esteira::labels {

namespace {

Q_LOGGING_CATEGORY(lcLote, "esteira.labels.lote")

using db::ParamType;

// For columns where zero means "not given": the value 0 becomes null and other numbers are kept.
QVariant nuloSeZero(double valor) {
    return valor != 0 ? QVariant(valor) : QVariant();
}

// Null, blank text and numeric zero, written as a number or as text such as "0", become null. Text
// that is not a number is returned unchanged.
QVariant nuloSeVazioOuZero(const QVariant& valor) {
    if (valor.isNull() || valor.toString().trimmed().isEmpty()) return {};
    bool numero = false;
    const double v = valor.toDouble(&numero);
    return numero && v == 0 ? QVariant() : valor;
}

// Turns numeric text into a double, so "12" is bound as 12. Text that does not convert is passed
// on as it came instead of being replaced by null or zero.
QVariant numero(const QVariant& valor) {
    if (valor.isNull()) return {};
    bool ok = false;
    const double v = valor.toDouble(&ok);
    return ok ? QVariant(v) : valor;
}

// Keeps the day and sets the time to midnight, so 14:35 on a given day is stored as 00:00 of that
// day. An invalid date becomes null.
QVariant dia(const QDateTime& valor) {
    return valor.isValid() ? QVariant(QDateTime(valor.date(), QTime(0, 0))) : QVariant();
}

// Unlike dia, keeps the time of day. A value that cannot be read as a date becomes null instead of
// raising an error.
QVariant dataHora(const QVariant& valor) {
    if (valor.isNull()) return {};
    const QDateTime d = valor.toDateTime();
    return d.isValid() ? QVariant(d) : QVariant();
}

// Keeps null as null; converting it straight to a string would give empty text instead.
QVariant texto(const QVariant& valor) {
    return valor.isNull() ? QVariant() : QVariant(valor.toString());
}

// The generic order item is complete once the lots of the item, with this box, pass the
// quantity to produce plus its tolerance. Its own unit of work inside the lot's: a failure here
// leaves the lot to be recorded and the item as it was.
void encerrarItemOrdemGenerica(db::Connection& conexao, const TEtiqueta& e) {
    // The try encloses the transaction as well as the statements, so an error in opening, reading,
    // updating or committing ends in the log entry and the caller goes on to insert the lot.
    try {
        db::Transaction item(conexao);
        // Counts and weighs the lots already recorded for the item and computes its limit in the
        // same row. The tolerance is a percentage, with null taken as 0: 1000 to produce with a
        // tolerance of 5 gives a limit of 1000 + (1000 * 5) / 100 = 1050.
        db::Query consulta(
            QStringLiteral(
                "SELECT COUNT(1) quantidade, SUM(l.peso) peso, i.situacao, i.quantidade_produzir "
                "+ ((i.quantidade_produzir * COALESCE(i.tolerancia, 0)) / 100) "
                "quantidade_produzir FROM kesto_ven.produto p, kesto_pcp.lote_entrada l, "
                "kesto_pcp.item_tabela_pcp i WHERE l.id_tabela_pcp = i.id_tabela_pcp AND "
                "p.sequencial_produto = l.sequencial_produto AND p.sequencial_produto = "
                "i.sequencial_produto AND l.id_tabela_pcp = :id_tabela_pcp AND p.codigo_produto "
                "= :codigo_produto AND l.id_item_tabela_pcp = :id_item_tabela_pcp AND "
                "i.id_item_tabela_pcp = :id_item_tabela_pcp GROUP BY i.situacao, "
                "i.quantidade_produzir, i.tolerancia"),
            conexao);
        consulta.bind(QStringLiteral("id_tabela_pcp"), numero(e.idTabelaPcp), ParamType::Float);
        consulta.bind(QStringLiteral("codigo_produto"), e.codigoProduto, ParamType::Text);
        consulta.bind(QStringLiteral("id_item_tabela_pcp"), numero(e.idItemTabelaPcp),
                      ParamType::Float);
        consulta.open();
        // The joins need at least one recorded lot, so an item without lots gives an empty result.
        // In that case, or when the item's status is not "A", the function leaves before writing
        // anything.
        if (consulta.isEmpty() ||
            consulta.field(QStringLiteral("situacao")).asString() != QLatin1String("A"))
            return;
        // Products measured in "U" are counted by lots, with 1 added for this box; for other units
        // the net weights are summed. The box is added by hand because its row is not in the table
        // yet.
        const double total = e.unidadeMedidaProduto != QLatin1String("U")
                                 ? consulta.field(QStringLiteral("peso")).asFloat() + e.pesoLiquido
                                 : consulta.field(QStringLiteral("quantidade")).asFloat() + 1;
        // The item stays open while the total is at or below the limit. With a limit of 1050, a
        // total of 1050 leaves it open and 1050.5 closes it.
        if (consulta.field(QStringLiteral("quantidade_produzir")).asFloat() >= total) return;
        db::Query encerrar(QStringLiteral("update kesto_pcp.item_tabela_pcp set situacao = 'C' "
                                          "where id_item_tabela_pcp = :id_item_tabela_pcp and "
                                          "sequencial_produto = :sequencial_produto"),
                           conexao);
        encerrar.bind(QStringLiteral("id_item_tabela_pcp"), numero(e.idItemTabelaPcp),
                      ParamType::Float);
        encerrar.bind(QStringLiteral("sequencial_produto"), e.sequencialProduto, ParamType::Float);
        encerrar.execSql();
        item.commit();
    } catch (const std::exception& erro) {
        // The error is logged and not raised again, because recording the box matters more here
        // than closing the item.
        qCInfo(lcLote) << "item da OP genérica não encerrado:" << host::MensagemExcecao(erro);
    }
}

// Inserts the lot row under an id drawn beforehand by the caller. A column appears in three
// places, the column list, the values list and a bind below, and the three must be changed
// together.
void inserirLote(db::Connection& conexao, const TEtiqueta& e, double id) {
    db::Query lote(
        QStringLiteral(
            "insert into kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
            "sequencial_produto, peso, tipo_movimento, especie_movimento, id_parametro_lote, "
            "data_validade, quantidade, tipo_embalagem, tara_total, reimpressao, producao, "
            "reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma, "
            "id_item_tabela_pcp, data_impressa, data_abate, id_lote_anterior, data_congelamento, "
            "sexo, codigo_sif, id_local_producao, id_linha_producao, id_ordem_venda, id_pallet, "
            "nome_terminal, peso_padrao_real, id_processo, agruparprocesso, "
            "utiliza_processo_producao, qtde_vara, id_recipiente_industrial, tara_total_vara, "
            "peso_recipiente, id_recepcao_origem, id_rastreio_origem) values (:id_lote_entrada, "
            ":numero_caixa, :data_producao, :sequencial_produto, :peso, :tipo_movimento, "
            ":especie_movimento, :id_parametro_lote, :data_validade, :quantidade, "
            ":tipo_embalagem, :tara_total, :reimpressao, :producao, :reprocessamento, "
            ":tara_embalagem, :tara_caixa, :id_tabela_pcp, :id_idioma, :id_item_tabela_pcp, "
            ":data_impressa, :data_abate, :id_lote_anterior, :data_congelamento, :sexo, "
            ":codigo_sif, :id_local_producao, :id_linha_producao, :id_ordem_venda, :id_pallet, "
            ":nome_terminal, :peso_padrao_real, :id_processo, :agruparprocesso, "
            ":utiliza_processo_producao, :qtde_vara, :id_recipiente_industrial, "
            ":tara_total_vara, :peso_recipiente, :id_recepcao_origem, :id_rastreio_origem)"),
        conexao);
    // Shortens the binds that follow. The name must match a placeholder of the statement, without
    // the colon.
    const auto b = [&](const char* nome, const QVariant& valor, ParamType tipo) {
        lote.bind(QString::fromLatin1(nome), valor, tipo);
    };
    b("id_lote_entrada", id, ParamType::Float);
    b("numero_caixa", e.numeroCaixa, ParamType::Text);
    // Production, validity and print dates are stored by day alone, through dia. The slaughter and
    // freezing dates further down go through dataHora and keep their time.
    b("data_producao", dia(e.dataProducao), ParamType::DateTime);
    b("sequencial_produto", e.sequencialProduto, ParamType::Float);
    b("peso", e.pesoLiquido, ParamType::Float);
    b("tipo_movimento", e.tipoMovimento, ParamType::Float);
    b("especie_movimento", e.especieMovimento, ParamType::Text);
    b("id_parametro_lote", e.idParametroLote, ParamType::Float);
    b("data_validade", dia(e.dataValidade), ParamType::DateTime);
    b("quantidade", e.qtdPC, ParamType::Integer);
    b("tipo_embalagem", numero(e.tipoEmbalagem), ParamType::Float);
    b("tara_total", e.tara, ParamType::Float);
    b("reimpressao", e.reimpressao, ParamType::Integer);
    b("producao", e.producao, ParamType::Integer);
    b("reprocessamento", e.reprocessamento, ParamType::Integer);
    b("tara_embalagem", e.taraEmbalagem, ParamType::Float);
    b("tara_caixa", e.taraCaixa, ParamType::Float);
    b("id_tabela_pcp", numero(e.idTabelaPcp), ParamType::Float);
    b("id_idioma", numero(e.idIdioma), ParamType::Float);
    b("id_item_tabela_pcp", numero(e.idItemTabelaPcp), ParamType::Float);
    b("data_impressa", dia(e.dataImpressa), ParamType::DateTime);
    b("data_abate", dataHora(e.dataAbate), ParamType::DateTime);
    b("id_lote_anterior", numero(e.idLoteAnteriorRep), ParamType::Float);
    b("data_congelamento", dataHora(e.dataCongelamento), ParamType::DateTime);
    b("sexo", texto(e.sexo), ParamType::Text);
    // The column is a number: the server reads the text as it would read a literal.
    b("codigo_sif", e.codigoSif.trimmed().isEmpty() ? QVariant() : QVariant(e.codigoSif),
      ParamType::Unknown);
    b("id_local_producao", numero(e.idLocalProducao), ParamType::Float);
    b("id_linha_producao", e.idLinhaProducao, ParamType::Float);
    b("id_ordem_venda", numero(e.idOrdemVenda), ParamType::Float);
    b("id_pallet", numero(e.idPallet), ParamType::Float);
    b("nome_terminal", e.nomeTerminal, ParamType::Text);
    // Zero is written as null here and for the process and industrial container ids below, while
    // tares and other weights in this statement are stored as 0 when they are 0.
    b("peso_padrao_real", nuloSeZero(e.pesoPadraoReal), ParamType::Float);
    b("id_processo", nuloSeZero(e.idProcesso), ParamType::Float);
    b("agruparprocesso", e.agruparProcesso, ParamType::Text);
    b("utiliza_processo_producao", e.utilizaProcessoProducao ? 1 : 0, ParamType::Integer);
    b("qtde_vara", e.qtdeVara, ParamType::Float);
    b("id_recipiente_industrial", nuloSeZero(e.idRecipienteIndustrial), ParamType::Float);
    b("tara_total_vara", e.taraTotalVara, ParamType::Float);
    b("peso_recipiente", e.pesoRecipiente, ParamType::Float);
    // The two conversions run from the inside out: blank or zero origins first become null, then
    // numeric text becomes a number. With numero alone, an origin of "0" would be stored as the id
    // 0.
    b("id_recepcao_origem", numero(nuloSeVazioOuZero(e.idRecepcaoOrigem)), ParamType::Float);
    b("id_rastreio_origem", numero(nuloSeVazioOuZero(e.idRastreioOrigem)), ParamType::Float);
    lote.execSql();
}

// Marks the replaced lot as reprocessed and cancelled and writes its stock-account exit; gives
// the entry's id, or null when the replaced lot does not exist.
QVariant reprocessarLoteAnterior(db::Connection& conexao, const QVariant& idLoteAnterior) {
    // Reads what the stock-account entry needs from the replaced lot. The warehouse is the lot's
    // own or, if that is null, the one of the product's material. These are inner joins, so a lot
    // whose product has no matching material also gives no row.
    db::Query anterior(
        QStringLiteral(
            "select l.id_lote_entrada, l.sequencial_produto, COALESCE(l.codigo_almoxarifado, "
            "m.codigo_almoxarifado) codigo_almoxarifado, l.numero_caixa, l.data_producao, "
            "l.peso, l.tipo_movimento, l.especie_movimento from kesto_mat.material m, "
            "kesto_ven.produto p, kesto_pcp.lote_entrada l where l.sequencial_produto = "
            "p.sequencial_produto and p.codigo_material = m.codigo_material and "
            "l.id_lote_entrada = :id_lote_entrada"),
        conexao);
    anterior.bind(QStringLiteral("id_lote_entrada"), numero(idLoteAnterior), ParamType::Float);
    anterior.open();
    // Leaves before the update, so without a row nothing is cancelled and no entry is written; the
    // null result tells the caller so.
    if (anterior.isEmpty()) return {};

    db::Query cancelar(QStringLiteral("UPDATE KESTO_PCP.LOTE_ENTRADA SET REPROCESSAMENTO = 1, "
                                      "CANCELADO = 1 WHERE ID_LOTE_ENTRADA = :id_lote_entrada"),
                       conexao);
    cancelar.bind(QStringLiteral("id_lote_entrada"), numero(idLoteAnterior), ParamType::Float);
    cancelar.execSql();

    // The entry is written by a database function called from a select, so opening this query is
    // what makes the change. The lot's id is named twice in the call and bound once.
    db::Query conta(
        QStringLiteral(
            "select kesto_pcp_pkg_conta_corrente_lote_incluir(:id_lote_entrada, NULL, NULL, "
            "NULL, NULL, NULL, :sequencial_produto, :codigo_almoxarifado, :numero_caixa, "
            ":data_producao, :peso, :id_lote_entrada, :tipo_movimento, :especie_movimento, NULL, "
            "'S', 0) id_conta_corrente_lote from dual"),
        conexao);
    // Reads a column of the replaced lot's current row, so that query has to stay open until the
    // binds below are done.
    const auto campo = [&](const char* nome) {
        return anterior.field(QString::fromLatin1(nome)).value();
    };
    conta.bind(QStringLiteral("id_lote_entrada"), campo("id_lote_entrada"), ParamType::Float);
    conta.bind(QStringLiteral("sequencial_produto"), campo("sequencial_produto"), ParamType::Float);
    conta.bind(QStringLiteral("codigo_almoxarifado"), campo("codigo_almoxarifado"),
               ParamType::Float);
    conta.bind(QStringLiteral("numero_caixa"), campo("numero_caixa"), ParamType::Text);
    conta.bind(QStringLiteral("data_producao"), campo("data_producao"), ParamType::DateTime);
    conta.bind(QStringLiteral("peso"), campo("peso"), ParamType::Float);
    conta.bind(QStringLiteral("tipo_movimento"), campo("tipo_movimento"), ParamType::Float);
    conta.bind(QStringLiteral("especie_movimento"), campo("especie_movimento"), ParamType::Text);
    conta.open();
    // The select has a single column, the id returned by the function.
    return conta.field(0).value();
}

// Points each internal label of the list to the new lot. The walk uses the requester's own dataset
// and leaves it at its end; gravarLoteEntrada reopens it after the commit.
void ligarEtiquetasInternas(db::Connection& conexao, db::Query& internas, double idLote) {
    db::Query ligar(QStringLiteral("UPDATE KESTO_PCP.ETIQUETA_INTERNA SET ID_LOTE_ENTRADA = "
                                   ":id_lote_entrada WHERE ID_ETIQUETA_INTERNA = "
                                   ":ID_ETIQUETA_INTERNA"),
                    conexao);
    // The lot's id is the same for the whole list, so it is bound once and only the label's id
    // changes in the loop.
    ligar.bind(QStringLiteral("id_lote_entrada"), idLote, ParamType::Float);
    // Starts from the first row wherever the requester's cursor stood, so that no label before it
    // is skipped.
    for (internas.first(); !internas.eof(); internas.next()) {
        ligar.bind(QStringLiteral("ID_ETIQUETA_INTERNA"),
                   internas.field(QStringLiteral("ID")).value(), ParamType::Float);
        ligar.execSql();
    }
}

// Records the box as a production event linked to the lot. It is written through the same
// connection, between the lot's insert and the commit, so it belongs to the same unit of work.
void inserirProducaoAutomatica(db::Connection& conexao, const TEtiqueta& e, double idLote) {
    host::ValoresEvento evento;
    evento.id_linha_producao = e.idLinhaProducao;
    evento.id_pre_etiqueta = e.PreEtiquetaID;
    evento.id_lote_entrada = idLote;
    // Keeps the full date and time, unlike the lot row, which stores the production day only.
    evento.data_producao = e.dataProducao.isValid() ? QVariant(e.dataProducao) : QVariant();
    evento.string_plc = textoPlcProducao(e);
    // This field carries a plain notice here: the event reports that the lot was generated, not
    // that something failed.
    evento.mensagem_erro = QStringLiteral("Gerado Lote Entrada (Saída de Produção)");
    evento.id_tabela_pcp = numero(e.idTabelaPcp);
    evento.origem_automatica = 0;
    host::GravarEvento(conexao, evento);
}

}  // namespace

// The weight is multiplied by 1000 to give grams, so 12.5 becomes 12500 before it is formatted.
QString textoPlcProducao(const TEtiqueta& e) {
    return e.PreEtiquetasLeitura + u'%' +
           regional::formatNumber(e.PreEtiquetaQtdePecas, QStringLiteral("00")) + u'%' +
           regional::formatNumber(e.pesoLiquido * 1000) + u'g';
}

LoteGravado gravarLoteEntrada(db::Connection& conexao, const TEtiqueta& e,
                              bool encerrarItemGenerico) {
    db::Transaction unidade(conexao);
    LoteGravado gravado;
    // The id is drawn first because the lot row, the internal-label links and the production event
    // all carry it.
    const double id = host::ProximoValorSequencia(QStringLiteral("kesto_pcp.sq_lote_entrada"));
    // Read before the insert: the box's own weight is added to what the item already holds.
    if (encerrarItemGenerico) encerrarItemOrdemGenerica(conexao, e);
    // Comes before the links and the event, which refer to this row by its id.
    inserirLote(conexao, e, id);
    // For other labels the entry's id stays null in the result, which means there is no stock
    // entry to undo when the label is cancelled.
    if (e.reprocessamento == 1)
        gravado.idContaCorrenteReprocesso = reprocessarLoteAnterior(conexao, e.idLoteAnteriorRep);
    // The label may come without a list of internal labels, or with one that is closed; both cases
    // are passed over.
    if (e.Q_EtiquetaInterna && e.Q_EtiquetaInterna->active())
        ligarEtiquetasInternas(conexao, *e.Q_EtiquetaInterna, id);
    if (e.geraProducaoAutomatica) inserirProducaoAutomatica(conexao, e, id);
    unidade.commit();
    // Filled in after the commit, so the id is handed back only for a lot that was kept.
    gravado.idLoteEntrada = id;
    // Reopened after the commit, so the requester's list shows the links as recorded.
    if (e.Q_EtiquetaInterna && e.Q_EtiquetaInterna->active()) {
        e.Q_EtiquetaInterna->close();
        e.Q_EtiquetaInterna->open();
    }
    return gravado;
}

}  // namespace esteira::labels
