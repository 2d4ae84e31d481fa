/*
 * Builds the SQL text with which the production cycle checks a box and its recording reads and
 * writes lots, events and order items. Nothing is run here and no state is kept: the caller sets
 * the text on a query, binds the :named parameters and reads columns by the aliases used here.
 * Where engines differ, the function takes the engine and inserts the dialect's expression.
 */
#include "station/ciclo/consultas_ciclo.h"

#include "db/dialect.h"

namespace esteira::station::consultas {

QString AgoraServidor(db::Engine engine) {
    // The cycle reads the column by the alias agora. PostgreSQL and SQLite have no dual of their
    // own, so a one-row relation must be supplied from elsewhere.
    return QStringLiteral("select %1 agora from dual").arg(db::dialect::now(engine));
}

// Any row means the box is used and gives Erro0005. Events without an entry lot don't count, so a
// pre-label that has only those still passes.
QString CaixaUtilizada() {
    return QStringLiteral(
        "select id_lote_entrada from kesto_pcp.producao_automatica\n"
        " where id_pre_etiqueta = :id_pre_etiqueta\n"
        "   and id_lote_entrada is not null");
}

// The inner join drops a pre-label whose line doesn't exist, so the cycle reports it as Erro0004,
// like an unknown pre-label.
QString PreEtiquetaCiclo() {
    return QStringLiteral(
        "select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra,\n"
        "       l.codigo_empresa\n"
        "  from kesto_pcp.pre_Etiqueta pe\n"
        "  join kesto_pcp.linha_producao l on l.id_linha_producao = pe.id_linha_producao\n"
        " where pe.id_pre_etiqueta = :id_pre_etiqueta");
}

// On PostgreSQL the row stays locked until the transaction ends, so this must run inside the one
// that records the box; a second locker of the same pre-label waits. SQLite has no "for update"
// and would refuse the clause.
QString BloquearPreEtiqueta(db::Engine engine) {
    return QStringLiteral(
               "select id_pre_etiqueta from kesto_pcp.pre_etiqueta\n"
               " where id_pre_etiqueta = :id_pre_etiqueta%1")
        .arg(engine == db::Engine::Postgres ? QStringLiteral("\n   for update") : QString());
}

QString ProximoValor(db::Engine engine, const QString& sequencia) {
    // The sequence name becomes part of the statement, not a bound parameter.
    return QStringLiteral("select %1 valor from dual")
        .arg(db::dialect::nextValue(engine, sequencia));
}

QString SequenciaExiste(db::Engine engine, const QString& sequencia) {
    // The condition becomes 1 or 0, so the caller must test existe, not whether a row came back.
    return QStringLiteral("select CASE WHEN %1 THEN 1 ELSE 0 END existe from dual")
        .arg(db::dialect::sequenceExists(engine, sequencia));
}

QString EspecieMovimento() {
    return QStringLiteral(
        "select CODIGO_ESPECIE from KESTO_MAT.TIPO_MOVIMENTACAO\n"
        " where CODIGO_TIPO_MOVIMENTACAO = :codigo_tipo_movimentacao");
}

QString CodigoFabrica() {
    return QStringLiteral(
        "select codigo_fabrica, codigo_empresa from kesto_pcp.linha_producao\n"
        " where id_linha_producao = :id_linha_producao");
}

QString ParametroNumeroEtiqueta() {
    return QStringLiteral(
        "select p.*, e.sif, p.imprime_empresa\n"
        "  from kesto_pcp.parametro_numero_etiqueta p\n"
        "  join kesto_fis.empresa e on e.codigo_empresa = p.codigo_empresa\n"
        " where e.codigo_empresa = :codigo_empresa");
}

// Columns and values pair by position, so both lists must change together. The fixed producao = 1
// makes the lot count in QuantidadeProduzida. A peso_padrao_real or id_processo of 0 is stored as
// null.
QString InsereLoteEntrada(db::Engine engine) {
    return QStringLiteral(
               "insert into kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
               "data_producao,\n"
               "    sequencial_produto, peso, tipo_movimento, especie_movimento, data_validade,\n"
               "    quantidade, tipo_embalagem, tara_total, estorno, segunda_via, "
               "reprocessamento,\n"
               "    reimpressao, producao, liberado, codigo_almoxarifado, tara_embalagem, "
               "tara_caixa,\n"
               "    data_etiqueta, usuario_criacao, id_idioma, data_impressa, sexo, origem,\n"
               "    nome_terminal, id_tabela_pcp, id_item_tabela_pcp, id_parametro_lote,\n"
               "    id_linha_producao, codigo_sif, utiliza_processo_producao, peso_recipiente,\n"
               "    qtde_vara, tara_total_vara, id_ordem_venda, data_abate, peso_padrao_real,\n"
               "    id_processo)\n"
               "values (:id_lote_entrada, :numero_caixa, :data_producao, :sequencial_produto, "
               ":peso,\n"
               "    :tipo_movimento, :especie_movimento, :data_validade, :quantidade,\n"
               "    :tipo_embalagem, :tara_total, 0, 0, :reprocessamento, :reimpressao, 1, 0,\n"
               "    :codigo_almoxarifado, :tara_embalagem, :tara_caixa, %1, %2, :id_idioma,\n"
               "    :data_impressa, :sexo, :origem, :nome_terminal, :id_tabela_pcp,\n"
               "    :id_item_tabela_pcp, :id_parametro_lote, :id_linha_producao, :codigo_sif, "
               "0, 0,\n"
               "    0, 0, :id_ordem_venda, :data_abate,\n"
               "    case when :peso_padrao_real = 0 then null else :peso_padrao_real end,\n"
               "    case when :id_processo = 0 then null else :id_processo end)")
        .arg(db::dialect::now(engine), db::dialect::currentUser(engine));
}

// Unit 'U' counts lots and any other sums their weight: lots of 12.5 and 10 give 2 or 22.5. An
// item without lots gives 0, not null.
QString QuantidadeProduzida() {
    return QStringLiteral(
        "select p.codigo_produto, COALESCE(i.quantidade_produzir, 0) quantidade_produzir,\n"
        "       (select case when :tipo_unidade_medida = 'U' then count(1)\n"
        "                    else COALESCE(sum(l.peso), 0) end\n"
        "          from kesto_pcp.lote_entrada l\n"
        "         where l.id_item_tabela_pcp = i.id_item_tabela_pcp\n"
        "           and l.producao = 1) quantidade_produzida\n"
        "  from kesto_pcp.item_tabela_pcp i\n"
        "  join kesto_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
        " where i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
        "   and p.codigo_produto = :codigo_produto");
}

// Both keys must match; otherwise no row changes and the statement still succeeds.
QString ConcluirItem() {
    return QStringLiteral(
        "update kesto_pcp.item_tabela_pcp set situacao = 'C'\n"
        " where id_item_tabela_pcp = :id_item_tabela_pcp\n"
        "   and sequencial_produto = :sequencial_produto");
}

// Finding the number shows that an insert whose answer was lost did reach the table.
QString EventoExiste() {
    return QStringLiteral(
        "select id_producao_automatica from kesto_pcp.producao_automatica\n"
        " where id_producao_automatica = :id_producao_automatica");
}

QString EventoDoLoteEntrada() {
    return QStringLiteral(
        "select id_producao_automatica from kesto_pcp.producao_automatica\n"
        " where id_lote_entrada = :id_lote_entrada");
}

}  // namespace esteira::station::consultas
