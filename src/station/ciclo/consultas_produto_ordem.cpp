/*
 * Builds the SQL that finds the production order for a product on a line and reads what weighing
 * needs from it. OrdemProducaoDefault and PrioridadeOp rank candidate items, OrdemProducao details
 * a list of orders, and DetalhesProduto and Tara combine the chosen item's settings with the
 * product's. The private helpers return pieces of SQL that are pasted into these statements, so
 * they depend on the alias t and on their place after a where clause. Values arrive as bound
 * parameters, except the order list of OrdemProducao, which is read from kesto.clausula_in.
 */
#include "station/ciclo/consultas_produto_ordem.h"

namespace esteira::station::consultas {

namespace {

// The order number as text of nine digits, on both engines.
QString noveDigitos(const QString& coluna) {
    // The cast to bigint drops any decimals first, so an order held as 123.0 becomes '123' and not
    // '123.0'.
    const QString texto = QStringLiteral("cast(cast(%1 as bigint) as varchar(20))").arg(coluna);
    // arg replaces both %1 markers. For order 123 the padded text is '000000000123'; reading from
    // position 4 leaves '000000123'. A null order number stays null.
    return QStringLiteral("substr('000000000' || %1, length(%1) + 1)").arg(texto);
}

// With the company's production control on, only orders started by it (last history state in
// `estados`) are offered.
QString controleProducao(const QString& estados) {
    // The text starts with "and", so it has to follow an existing where condition. `estados` is
    // pasted in as SQL, a quoted list such as 'A', 'S', and must therefore be a constant, never a
    // value that was read. A company without a parameter row counts as having the control off, and
    // its orders pass without the state functions deciding. With the control on, both the order's
    // state and its history state have to match.
    return QStringLiteral(
               "   and (COALESCE((select par.utiliza_controle_producao\n"
               "                    from kesto_pcp.parametros par\n"
               "                   where par.codigo_empresa = t.codigo_empresa), 0) <> 1\n"
               "        or (kesto_pcp_pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(\n"
               "              t.id_tabela_pcp) = 'Iniciada'\n"
               "            and kesto_pcp_pkg_historico_horas_tabela_pcp_situacao_historico(\n"
               "              t.id_tabela_pcp) in (%1)))\n")
        .arg(estados);
}

// The order is offered to the current shift of the line (the server function answers 1 or
// null).
QString visivelTurno(const QString& linha) {
    // A null answer counts as 1 and keeps the order; any other value, such as 0, removes it.
    // `linha` is an SQL expression: PrioridadeOp passes the bound parameter, OrdemProducao the
    // order's own column.
    return QStringLiteral(
               "   and COALESCE(kesto_pcp_pkg_linha_producao_visualizaopturno(\n"
               "         t.id_tabela_pcp, %1, 'I'), 1) = 1\n")
        .arg(linha);
}

// Adds whole days to a date expression in each engine's own syntax: 30 January plus 5 gives 4
// February at midnight. The result carries a time part, as a timestamp on PostgreSQL and as text
// on SQLite. A null date or number of days gives null.
QString somaDias(db::Engine engine, const QString& data, const QString& dias) {
    return engine == db::Engine::Postgres
               ? QStringLiteral("(%1 + cast(%2 as integer) * interval '1 day')").arg(data, dias)
               : QStringLiteral("datetime(%1, '+' || cast(%2 as integer) || ' days')")
                     .arg(data, dias);
}

}  // namespace

// Joins two searches: the company's default order from its parameters (parte 1) and the orders
// scheduled for :data (parte 2). An order found by both appears twice, because union all removes
// nothing.
QString OrdemProducaoDefault() {
    // The first arg fills %1 with the order number and leaves %2 open; each half later fills it
    // with its own part number. Both halves share this list because a union needs matching
    // columns.
    const QString colunas =
        QStringLiteral(
            "select %1 id_tabela_pcp, i.id_item_tabela_pcp,\n"
            "       CASE WHEN t.data_programacao is null THEN 1 ELSE 0 END generica,\n"
            "       t.id_linha_producao, i.data_etiqueta,\n"
            "       %2 parte, t.prioridade, i.prioridade_producao\n")
            .arg(noveDigitos(QStringLiteral("t.id_tabela_pcp")));
    // Inner joins give one row per item, and an order without items disappears.
    const QString itemDoProduto = QStringLiteral(
        "  join kesto_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
        "  join kesto_ven.produto p on p.sequencial_produto = i.sequencial_produto\n");
    // The product code '0' and the process 0 mean "any". Null does not: it matches nothing. An
    // item without a process is found only with :id_processo 0.
    const QString condicoesItem = QStringLiteral(
        "   and (p.codigo_produto = :codigo_produto or :codigo_produto = '0')\n"
        "   and t.id_linha_producao = :id_linha_producao\n"
        "   and i.situacao = 'A'\n"
        "   and (i.id_processo = :id_processo or :id_processo = 0)\n");
    // With production control on, the default order needs history state 'S', while scheduled
    // orders may also be in 'A'. The closing sort goes by column position: part, order priority,
    // item priority, item identifier. A default order of priority 5 thus precedes a scheduled one
    // of priority 1. Inserting a column into the shared list shifts these positions and changes
    // the ranking without an error.
    return colunas.arg(QStringLiteral("1")) +
           QStringLiteral(
               "  from kesto_pcp.parametros pp\n"
               "  join kesto_pcp.tabela_pcp t on t.id_tabela_pcp = pp.id_tabela_pcp\n") +
           itemDoProduto +
           QStringLiteral(
               " where pp.codigo_empresa = :codigo_empresa\n"
               "   and t.situacao = 'A'\n"
               "   and i.situacao not in ('C', 'P')\n") +
           condicoesItem + controleProducao(QStringLiteral("'S'")) + QStringLiteral("union all\n") +
           colunas.arg(QStringLiteral("2")) + QStringLiteral("  from kesto_pcp.tabela_pcp t\n") +
           itemDoProduto +
           QStringLiteral(
               " where t.codigo_empresa = :codigo_empresa\n"
               "   and t.data_programacao = :data\n") +
           condicoesItem + controleProducao(QStringLiteral("'A', 'S'")) +
           QStringLiteral(" order by 6, 7, 8, 2");
}

// Ranks the open items of one product on a line, without filtering by scheduled date, so generic
// orders compete with dated ones. Positions 3 and 4 in the sort are data_etiqueta_ordem and the
// item identifier. A missing label date ranks as :hoje: at equal priorities, items dated
// yesterday, undated and dated tomorrow come in that order. The real date is returned separately,
// so the caller can still see that it was missing. There is no "any" code for the product here.
QString PrioridadeOp() {
    return QStringLiteral(
               "select %1 id_tabela_pcp, t.prioridade,\n"
               "       COALESCE(i.data_etiqueta, :hoje) data_etiqueta_ordem,\n"
               "       i.id_item_tabela_pcp,\n"
               "       CASE WHEN t.data_programacao is null THEN 1 ELSE 0 END generica,\n"
               "       i.data_etiqueta, t.descricao, i.prioridade_producao\n"
               "  from kesto_pcp.tabela_pcp t\n"
               "  join kesto_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
               "  join kesto_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
               " where t.id_linha_producao = :id_linha_producao\n"
               "   and t.situacao = 'A'\n"
               "   and i.situacao = 'A'\n"
               "   and p.codigo_produto = :codigo_produto\n"
               "   and (i.id_processo = :id_processo or :id_processo = 0)\n")
               .arg(noveDigitos(QStringLiteral("t.id_tabela_pcp"))) +
           visivelTurno(QStringLiteral(":id_linha_producao")) +
           controleProducao(QStringLiteral("'A', 'S'")) +
           QStringLiteral(" order by t.prioridade, i.prioridade_producao, 3, 4");
}

// The caller has to put the order numbers into kesto.clausula_in under chave 9 before running
// this; an empty list gives no rows. Orders come back even without a matching item, with the item
// columns null. If orders 10 and 11 have priorities 1 and 2 and one item each, a line with
// permite_selecionar_op 0 gets the item on order 10 only and order 11 with a null item; with 1
// both carry theirs.
QString OrdemProducao(db::Engine engine) {
    // With permite_selecionar_op 0 the line takes only the first open item over all listed
    // orders; with 1 every open item of the product is listed. SQLite builds the item list
    // whole before the outer join, so there it is limited to the listed orders inside as well
    // (PostgreSQL joins it by order, and the same limit inside leads it to a worse plan).
    const QString soListadas =
        engine == db::Engine::Sqlite
            ? QStringLiteral(
                  "\n                and it.id_tabela_pcp in\n"
                  "                    (select c3.numero from kesto.clausula_in c3"
                  " where c3.chave = 9)")
            : QString();
    // The empty-string fallback matters because concatenating a null description would make the
    // whole text null. The destination comes from the item's sales order, or from the order's when
    // the item has none. Within one order priority, rows without an item sort last. Their pallet
    // unit still reads 'Kg', the branch for everything but 'C'.
    return QStringLiteral(
               "select t.id_tabela_pcp,\n"
               "       cast(cast(t.id_tabela_pcp as bigint) as varchar(20)) || ' - ' ||\n"
               "         COALESCE(t.descricao, '') descricao,\n"
               "       t.operacao, i.id_item_tabela_pcp, i.situacao, i.codigo_produto,\n"
               "       i.prioridade_producao, m.codigo_almoxarifado,\n"
               "       i.imprime_etiqueta_pallet, i.id_layout_etiqueta_pallet,\n"
               "       i.quantidade_produzida_pallet,\n"
               "       CASE WHEN i.unidade_produzida_pallet = 'C' THEN 'Cx' ELSE 'Kg' END\n"
               "         unidade_produzida_pallet,\n"
               "       COALESCE(i.enderecar_automaticamente, 0) enderecar_automaticamente,\n"
               "       i.id_endereco_almoxarifado, i.pallet_distinto,\n"
               "       d.exige_etiqueta_interna\n"
               "  from kesto_pcp.tabela_pcp t\n"
               "  left join kesto_pcp.linha_producao l\n"
               "    on l.id_linha_producao = t.id_linha_producao\n"
               "  left join (select it.*, p.codigo_produto, p.codigo_material\n"
               "               from kesto_pcp.item_tabela_pcp it\n"
               "               join kesto_ven.produto p\n"
               "                 on p.sequencial_produto = it.sequencial_produto\n"
               "              where p.codigo_produto = :codigo_produto\n"
               "                and it.situacao <> 'C'%1) i\n"
               "    on i.id_tabela_pcp = t.id_tabela_pcp\n"
               "   and (COALESCE(l.permite_selecionar_op, 0) = 1\n"
               "        or i.id_item_tabela_pcp =\n"
               "           (select i2.id_item_tabela_pcp\n"
               "              from kesto_pcp.item_tabela_pcp i2\n"
               "              join kesto_pcp.tabela_pcp t2 on t2.id_tabela_pcp = i2.id_tabela_pcp\n"
               "              join kesto_ven.produto p2\n"
               "                on p2.sequencial_produto = i2.sequencial_produto\n"
               "             where t2.id_tabela_pcp in\n"
               "                   (select c2.numero from kesto.clausula_in c2 where c2.chave = "
               "9)\n"
               "               and p2.codigo_produto = :codigo_produto\n"
               "               and i2.situacao <> 'C'\n"
               "             order by t2.prioridade, i2.prioridade_producao,\n"
               "                      i2.id_item_tabela_pcp\n"
               "             limit 1))\n"
               "  left join kesto_mat.material m on m.codigo_material = i.codigo_material\n"
               "  left join kesto_ven.ordem_venda ov\n"
               "    on ov.id_ordem_venda = COALESCE(i.id_ordem_venda, t.id_ordem_venda)\n"
               "  left join kesto_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
               " where t.id_tabela_pcp in\n"
               "       (select c.numero from kesto.clausula_in c where c.chave = 9)\n")
               .arg(soListadas) +
           visivelTurno(QStringLiteral("t.id_linha_producao")) +
           QStringLiteral(
               " order by t.prioridade,\n"
               "          CASE WHEN i.id_item_tabela_pcp is null THEN 1 ELSE 0 END,\n"
               "          i.prioridade_producao, t.id_tabela_pcp, i.id_item_tabela_pcp");
}

// The item's settings win over the product's, and a missing item still leaves the product's row,
// with order, dates and validity null. The origin test is in the where clause, so a product whose
// origin differs from :origem, or has none, gives no row at all. The order's origin comes before
// the product line's.
QString DetalhesProduto(db::Engine engine) {
    // The same expression feeds the returned days and both validity dates, so they cannot
    // disagree. Only null falls back to the product: an item with 0 days keeps 0.
    const QString dias = QStringLiteral("COALESCE(i.dias_validade, p.dias_validade)");
    // The planned quantity is raised by the tolerance: 1000 with 5 percent gives 1050. Dividing by
    // 100.0 matters, as whole-number division would turn 5 / 100 into 0. Validity counts from the
    // label date for 'E' or null, otherwise from data_abate.
    return QStringLiteral(
               "select p.sequencial_produto, p.codigo_produto, p.permite_peso_padrao,\n"
               "       p.tipo_peso_padrao, p.peso_liquido, COALESCE(p.peso_bruto, 0) peso_bruto,\n"
               "       p.tipo_classificacao, p.utiliza_gancheira, p.tara_gancheira,\n"
               "       p.tara_carretilha, p.variacao_peso_padrao_minimo,\n"
               "       p.variacao_peso_padrao_maximo, t.id_tabela_pcp, i.id_item_tabela_pcp,\n"
               "       COALESCE(t.id_ordem_venda, i.id_ordem_venda) id_ordem_venda,\n"
               "       i.data_producao, t.operacao,\n"
               "       COALESCE(i.qtd_minima_pecas, p.qtd_minima_pecas, 0) qtd_minima_pecas,\n"
               "       COALESCE(i.qtd_maxima_pecas, p.qtd_maxima_pecas, 0) qtd_maxima_pecas,\n"
               "       i.quantidade_produzir * (1 + COALESCE(i.tolerancia, 0) / 100.0)\n"
               "         quantidade_produzir,\n"
               "       %1 dias_validade,\n"
               "       COALESCE(i.tipo_unidade_medida, 'U') tipo_unidade_medida,\n"
               "       COALESCE(i.limite_minimo_peso, p.limite_minimo_peso, 0) "
               "limite_minimo_peso,\n"
               "       COALESCE(i.limite_maximo_peso, p.limite_maximo_peso, 0) "
               "limite_maximo_peso,\n"
               "       pl.numero_lote, pl.operacao_lote, i.id_parametro_lote,\n"
               "       COALESCE(i.id_idioma, le.id_idioma) id_idioma,\n"
               "       CASE WHEN COALESCE(p.calcula_validade_sobre, 'E') = 'E' THEN %2\n"
               "            ELSE %3 END data_validade,\n"
               "       i.data_etiqueta, i.data_abate, p.dias_congelamento, i.sexo,\n"
               "       COALESCE(t.origem, l.origem) origem\n"
               "  from kesto_ven.produto p\n"
               "  left join kesto_ven.linha l on l.id_linha = p.id_linha\n"
               "  left join kesto_mat.material m on m.codigo_material = p.codigo_material\n"
               "  left join kesto_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp\n"
               "  left join kesto_pcp.item_tabela_pcp i\n"
               "    on i.sequencial_produto = p.sequencial_produto\n"
               "   and i.id_tabela_pcp = :ordem_producao\n"
               "   and i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
               "  left join kesto_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp\n"
               "  left join kesto_pcp.parametro_lote pl\n"
               "    on pl.id_parametro_lote = i.id_parametro_lote\n"
               " where p.codigo_produto = :codigo_produto\n"
               "   and COALESCE(t.origem, l.origem) = :origem")
        .arg(dias, somaDias(engine, QStringLiteral("i.data_etiqueta"), dias),
             somaDias(engine, QStringLiteral("i.data_abate"), dias));
}

// Returns one set of tares from product, packaging and item. The item is joined by identifier and
// product together, so an item of another product is treated as absent and the product's figures
// still come back.
QString Tara() {
    // A tare of 0 on the order item counts as not set and falls back to the packaging's weight,
    // then to 0.
    const QString pesoEmbalagem = QStringLiteral(
        "CASE WHEN COALESCE(i.tara_ordem_producao, 0) <> 0 THEN i.tara_ordem_producao\n"
        "            ELSE COALESCE(e.peso, 0) END");
    // The packaging tare is the item's own when present, even 0. Otherwise it is what the server
    // function returns for :p_qtd_pc less the packaging weight: 1.8 less 0.5 gives 1.3. The same
    // expression fills both %1 markers, so the amount subtracted is the one reported as
    // peso_embalagem. The total calls the function with 0 in place of the item's tare.
    return QStringLiteral(
               "select COALESCE(p.utiliza_embalagem_plastica, 0) utiliza_embalagem_plastica,\n"
               "       COALESCE(p.peso_embalagem_plastica, 0) peso_embalagem_plastica,\n"
               "       %1 peso_embalagem,\n"
               "       COALESCE(i.tara_embalagem, 0) + COALESCE(i.tara_ordem_producao, 0)\n"
               "         tara_embalagem_prg,\n"
               "       COALESCE(i.tara_embalagem,\n"
               "                kesto_ven_peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc,\n"
               "                                             1, i.tara_ordem_producao)\n"
               "                - %1) tara_embalagem,\n"
               "       kesto_ven_peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc, 1, 0)\n"
               "         tara_total\n"
               "  from kesto_ven.produto p\n"
               "  left join kesto_ven.embalagem e on e.id_embalagem = p.id_embalagem\n"
               "  left join kesto_pcp.item_tabela_pcp i\n"
               "    on i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
               "   and i.sequencial_produto = p.sequencial_produto\n"
               " where p.codigo_produto = :codigo_produto")
        .arg(pesoEmbalagem);
}

// The situation is returned, not filtered, so the caller has to judge it. The inner join drops an
// item whose product does not exist.
QString SituacaoItem() {
    return QStringLiteral(
        "select i.situacao, i.quantidade_produzida, i.id_processo\n"
        "  from kesto_pcp.item_tabela_pcp i\n"
        "  join kesto_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
        " where i.id_item_tabela_pcp = :id_item_tabela_pcp");
}

// A sales order without a destination gives no row. The columns match those of
// DestinoMercadoInterno, so one reader can serve both.
QString DestinoOrdemVenda() {
    return QStringLiteral(
        "select d.UTILIZA_CONTROLE_PECA, d.DATA_PRODUCAO_DATA_ABATE\n"
        "  from KESTO_PEC.DESTINO_ABATE d\n"
        "  join KESTO_VEN.ORDEM_VENDA ov on ov.ID_DESTINO_ABATE = d.ID_DESTINO_ABATE\n"
        " where ov.ID_ORDEM_VENDA = :id_ordem_venda");
}

// Takes no parameter and may return several destinations; the sort puts the lowest identifier
// first, which makes the first row predictable.
QString DestinoMercadoInterno() {
    return QStringLiteral(
        "select d.UTILIZA_CONTROLE_PECA, d.DATA_PRODUCAO_DATA_ABATE\n"
        "  from KESTO_PEC.DESTINO_ABATE d\n"
        " where d.MERCADO_INTERNO = 1\n"
        "   and d.TIPO_DESTINO = 'D'\n"
        " order by d.ID_DESTINO_ABATE");
}

}  // namespace esteira::station::consultas
