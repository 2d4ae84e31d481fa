/*
 * Holds the SQL for splitting production into separation lots: the destination's lot rules,
 * finding, opening, filling and closing a lot, and the orders still open for a product. The
 * functions only return text; values are bound by the caller. A lot's number and sequence are
 * inputs of the insert, so both must be known before it runs.
 */
#include "station/consultas_lote_separacao.h"

namespace esteira::station::consultas {

namespace {

// Net weight of the order's pre-labels of the product that belong to a lot.
const char* const kPesoEmLotes =
    "COALESCE((select sum(p.peso_liquido) from kesto_pcp.pre_etiqueta p\n"
    "           where p.id_tabela_pcp = t.id_tabela_pcp\n"
    "             and p.sequencial_produto = it.sequencial_produto\n"
    "             and p.id_lote_separacao is not null), 0)";

}  // namespace

// The quantity is returned as it stands for unit type 'P' and is otherwise multiplied by the
// product's net weight: 100 units of 12.5 give 1250. All joins are inner, so an order item without
// a sales order or destination yields no row.
QString DestinoOP() {
    return QStringLiteral(
        "select d.utiliza_separacao_lote, d.controle_lote_por_op, d.qtde_maxima_kg_lote,\n"
        "       d.tempo_parada_lote, d.utiliza_coleta_lote, d.coleta_primeira_caixa_lote,\n"
        "       d.coleta_ultima_caixa_lote, d.coleta_aleatoria_caixa_lote,\n"
        "       d.qtde_caixa_coleta_lote,\n"
        "       CASE WHEN it.tipo_unidade_medida = 'P' THEN it.quantidade_produzir\n"
        "            ELSE it.quantidade_produzir * pr.peso_liquido END quantidade_produzir,\n"
        "       d.id_destino_abate, d.sigla, d.formatacao_lote, t.id_familia\n"
        "  from kesto_pec.destino_abate d\n"
        "  join kesto_ven.ordem_venda ov on ov.id_destino_abate = d.id_destino_abate\n"
        "  join kesto_pcp.item_tabela_pcp it on it.id_ordem_venda = ov.id_ordem_venda\n"
        "  join kesto_pcp.tabela_pcp t on t.id_tabela_pcp = it.id_tabela_pcp\n"
        "  join kesto_ven.produto pr on pr.sequencial_produto = it.sequencial_produto\n"
        " where t.id_tabela_pcp = :id_tabela_pcp\n"
        "   and it.sequencial_produto = :sequencial_produto");
}

// The two halves exclude each other through :id_lote_separacao. With 0 the first finds the highest
// lot id of that day and product, or no row if there is none; with another value only the second
// answers. This relies on no lot being numbered 0.
QString LoteSeparacao() {
    return QStringLiteral(
        "select l.* from kesto_pcp.lote_separacao l\n"
        " where :id_lote_separacao = 0\n"
        "   and l.id_lote_separacao = (select max(m.id_lote_separacao)\n"
        "                                from kesto_pcp.lote_separacao m\n"
        "                               where m.data_lote = :data_producao\n"
        "                                 and m.sequencial_produto = :sequencial_produto)\n"
        "union all\n"
        "select l.* from kesto_pcp.lote_separacao l\n"
        " where l.id_lote_separacao = :id_lote_separacao");
}

QString PreEtiquetaQtdAmostra() {
    return QStringLiteral(
        "select count(p.amostra) qtd_amostras from kesto_pcp.pre_etiqueta p\n"
        " where p.amostra = 'S' and p.id_lote_separacao = :id_lote_separacao");
}

QString InsereLoteSeparacao() {
    return QStringLiteral(
        "insert into kesto_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote,\n"
        "       sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido,\n"
        "       total_amostras, situacao)\n"
        "values (:id_lote_separacao, :codigo_empresa, :data_lote, :sequencial_produto,\n"
        "        :sequencia_lote, :peso_limite_lote, :peso_produzido, :total_amostras,\n"
        "        :situacao)");
}

QString FechaLoteSeparacao() {
    return QStringLiteral(
        "update kesto_pcp.lote_separacao set situacao = 'F'\n"
        " where id_lote_separacao = :id_lote_separacao");
}

// The weight is added inside the database, so the caller binds only the new box's weight, not the
// total: a null total plus 25 becomes 25. situacao is overwritten in the same statement, so the
// current state must be bound even when it does not change.
QString AtualizaLoteSeparacao() {
    return QStringLiteral(
        "update kesto_pcp.lote_separacao\n"
        "   set peso_produzido = COALESCE(peso_produzido, 0) + :peso, situacao = :situacao\n"
        " where id_lote_separacao = :id_lote_separacao");
}

// OP is the id padded to nine digits: for 1234 the text is nine zeros plus 1234, and skipping as
// many characters as the id has leaves 000001234. An order drops out once one of its pre-labels
// for the product has ultima_etiqueta_lote 1. The left join picks the newest history row, so
// orders without history stay, with null dates and state.
QString BuscaOPAtiva() {
    // This fragment refers to the aliases t and it, which the statement must keep. One arg call
    // fills both places where %1 stands, so restante is the lot maximum minus the very weight
    // shown as peso_liquido.
    const QString peso = QString::fromLatin1(kPesoEmLotes);
    return QStringLiteral(
               "select t.id_tabela_pcp,\n"
               "       substr('000000000' || cast(cast(t.id_tabela_pcp as bigint) as "
               "varchar(20)),\n"
               "              length(cast(cast(t.id_tabela_pcp as bigint) as varchar(20))) + 1) "
               "OP,\n"
               "       t.descricao, t.prioridade, h.data_fechamento, h.usuario_fechamento,\n"
               "       h.data_encerramento, h.situacao situacao_op, it.quantidade_produzir,\n"
               "       d.qtde_maxima_kg_lote, %1 peso_liquido,\n"
               "       d.qtde_maxima_kg_lote - %1 restante\n"
               "  from kesto_pcp.tabela_pcp t\n"
               "  join kesto_pcp.item_tabela_pcp it on it.id_tabela_pcp = t.id_tabela_pcp\n"
               "  join kesto_ven.ordem_venda ov on ov.id_ordem_venda = it.id_ordem_venda\n"
               "  join kesto_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
               "  left join kesto_pcp.historico_horas_tabela_pcp h\n"
               "    on h.id_historico_horas_tabela_pcp =\n"
               "       (select max(h2.id_historico_horas_tabela_pcp)\n"
               "          from kesto_pcp.historico_horas_tabela_pcp h2\n"
               "         where h2.id_tabela_pcp = t.id_tabela_pcp)\n"
               " where it.sequencial_produto = :sequencial_produto\n"
               "   and t.id_linha_producao = :id_linha_producao\n"
               "   and t.data_programacao = :data_producao\n"
               "   and d.id_destino_abate = :id_destino_abate\n"
               "   and not exists (select 1 from kesto_pcp.pre_etiqueta u\n"
               "                    where u.id_tabela_pcp = t.id_tabela_pcp\n"
               "                      and u.sequencial_produto = it.sequencial_produto\n"
               "                      and u.ultima_etiqueta_lote = 1)\n"
               " order by t.id_tabela_pcp")
        .arg(peso);
}

// The maximum runs over all products of the day, not one, and is 0 while the day has no lot.
QString UltimaSequenciaLote() {
    return QStringLiteral(
        "select COALESCE(max(l.sequencia_lote), 0) sequencia_lote\n"
        "  from kesto_pcp.lote_separacao l where l.data_lote = :data_lote");
}

}  // namespace esteira::station::consultas
