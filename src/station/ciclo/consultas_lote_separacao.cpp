/*
 * Builds the SQL that files a weighed box into a separation lot; the functions return text only,
 * and the caller binds and runs it. DestinoOP supplies the limits and sampling settings,
 * BuscaOPAtiva the orders that can still receive boxes, LoteSeparacao and ResumoLote the state of
 * a lot. The insert and updates then open, fill or close a lot and write the pre-label. On
 * PostgreSQL TravaDataLote has to run before those reads in the same transaction, because a lot
 * number or position read earlier may already have been used by another station.
 */
#include "station/ciclo/consultas_lote_separacao.h"

#include "db/dialect.h"

namespace esteira::station::consultas {

namespace {

// Net weight of the order's pre-labels of the product that belong to a lot, and their average.
const char* const kPesoEmLotes =
    "COALESCE((select sum(p.peso_liquido) from kesto_pcp.pre_etiqueta p\n"
    "           where p.id_tabela_pcp = t.id_tabela_pcp\n"
    "             and p.sequencial_produto = it.sequencial_produto\n"
    "             and p.id_lote_separacao is not null), 0)";
// Like the weight above, this reads the aliases t and it of the enclosing select. avg skips boxes
// with a null net weight, and COALESCE turns "no box in a lot" into 0.
const char* const kMediaEmLotes =
    "COALESCE((select round(avg(p.peso_liquido), 2) from kesto_pcp.pre_etiqueta p\n"
    "           where p.id_tabela_pcp = t.id_tabela_pcp\n"
    "             and p.sequencial_produto = it.sequencial_produto\n"
    "             and p.id_lote_separacao is not null), 0)";
// The item's planned quantity in kg.
const char* const kProgramado =
    "CASE WHEN it.tipo_unidade_medida = 'P' THEN it.quantidade_produzir\n"
    "     ELSE it.quantidade_produzir * pr.peso_liquido END";

}  // namespace

// Goes from the item through its sales order to the destination by inner joins, so an item without
// a sales order or destination gives no row. Unit 'P' is already in kg; any other unit is a count
// times the product's net weight, so 30 boxes of 20.5 kg give 615. The expression repeats
// kProgramado and has to change together with it, or the two statements plan different weights.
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
        " where it.id_item_tabela_pcp = :id_item_tabela_pcp");
}

// The first two branches exclude each other through :id_tabela_pcp, and both need
// :id_lote_separacao to be 0. Bind 0 and not null for "not given", since a comparison with null
// keeps no row. "Latest" means the largest identifier; when max finds nothing it yields null,
// which equals no lot, so the result is empty. The last branch tests neither date nor product.
QString LoteSeparacao() {
    return QStringLiteral(
        "select l.* from kesto_pcp.lote_separacao l\n"
        " where :id_lote_separacao = 0 and :id_tabela_pcp = 0\n"
        "   and l.id_lote_separacao = (select max(m.id_lote_separacao)\n"
        "                                from kesto_pcp.lote_separacao m\n"
        "                               where m.data_lote = :data_producao\n"
        "                                 and m.sequencial_produto = :sequencial_produto)\n"
        "union all\n"
        "select l.* from kesto_pcp.lote_separacao l\n"
        " where :id_lote_separacao = 0 and :id_tabela_pcp <> 0\n"
        "   and l.id_lote_separacao = (select max(p.id_lote_separacao)\n"
        "                                from kesto_pcp.pre_etiqueta p\n"
        "                                join kesto_pcp.lote_separacao m\n"
        "                                  on m.id_lote_separacao = p.id_lote_separacao\n"
        "                               where p.sequencial_produto = :sequencial_produto\n"
        "                                 and p.id_tabela_pcp = :id_tabela_pcp\n"
        "                                 and m.data_lote = :data_producao)\n"
        "union all\n"
        "select l.* from kesto_pcp.lote_separacao l\n"
        " where l.id_lote_separacao = :id_lote_separacao");
}

// An empty result does not tell a pre-label outside any lot from one that does not exist.
QString PreEtiquetaEmLote() {
    return QStringLiteral(
        "select p.id_lote_separacao, p.sequencia_etiqueta, p.peso_liquido, p.amostra,\n"
        "       p.amostra_automatica, p.user_separacao_amostra, p.data_separacao_amostra,\n"
        "       p.data_coleta_amostra, p.ultima_etiqueta_lote\n"
        "  from kesto_pcp.pre_etiqueta p\n"
        " where p.id_pre_etiqueta = :id_pre_etiqueta and p.id_lote_separacao is not null");
}

// The statement generates no key: :id_lote_separacao has to be drawn with ProximoIdLote
// beforehand. The lot number is also the caller's, so reading UltimaSequenciaLote and inserting
// belong under one TravaDataLote; otherwise two stations could read the same largest number.
QString InsereLoteSeparacao() {
    return QStringLiteral(
        "insert into kesto_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote,\n"
        "       sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido,\n"
        "       total_amostras, situacao)\n"
        "values (:id_lote_separacao, :codigo_empresa, :data_lote, :sequencial_produto,\n"
        "        :sequencia_lote, :peso_limite_lote, :peso_produzido, :total_amostras,\n"
        "        :situacao)");
}

// Leaves the produced weight untouched and does not test the current situation, so closing a lot
// twice changes nothing further.
QString FechaLoteSeparacao() {
    return QStringLiteral(
        "update kesto_pcp.lote_separacao set situacao = 'F'\n"
        " where id_lote_separacao = :id_lote_separacao");
}

// COALESCE lets a lot with a null weight start from 0: null plus 20 gives 20, where a bare sum
// would stay null. The situation is overwritten on each call, so pass the current one to keep it.
QString AtualizaLoteSeparacao() {
    return QStringLiteral(
        "update kesto_pcp.lote_separacao\n"
        "   set peso_produzido = COALESCE(peso_produzido, 0) + :peso, situacao = :situacao\n"
        " where id_lote_separacao = :id_lote_separacao");
}

// Suits a box weighed again: a :peso of -0.6 turns 400 into 399.4. The result has no lower bound.
QString AcertaPesoLoteSeparacao() {
    return QStringLiteral(
        "update kesto_pcp.lote_separacao\n"
        "   set peso_produzido = COALESCE(peso_produzido, 0) + :peso\n"
        " where id_lote_separacao = :id_lote_separacao");
}

// The remainder is the smaller of lot maximum and planned weight, less the filed weight: with a
// maximum of 1000, 1500 planned and 400 filed it is 600. A null maximum fails the comparison and
// leaves the plan as the cap, giving 1100. It goes negative once more is filed than the cap. The
// filed weight is summed per order and product, not per item. An order without history stays in,
// through the left join and the test for a null situation.
QString BuscaOPAtiva() {
    const QString peso = QString::fromLatin1(kPesoEmLotes);
    const QString programado = QString::fromLatin1(kProgramado);
    // The three fragments go in with one arg call, which fills %1, %2 and %3 in a single pass.
    // They rely on the aliases t, it and pr, so renaming one here breaks them. OP keeps the last
    // nine characters of the padded number: 1234 becomes '0000000001234', read from position 5 as
    // '000001234'.
    return QStringLiteral(
               "select t.id_tabela_pcp,\n"
               "       substr('000000000' || cast(cast(t.id_tabela_pcp as bigint) as "
               "varchar(20)),\n"
               "              length(cast(cast(t.id_tabela_pcp as bigint) as varchar(20))) + 1) "
               "OP,\n"
               "       t.descricao, t.prioridade, h.data_fechamento, h.usuario_fechamento,\n"
               "       h.data_encerramento, h.situacao situacao_op, it.quantidade_produzir,\n"
               "       %2 programado_op,\n"
               "       d.qtde_maxima_kg_lote, %1 peso_liquido, %3 media_peso_liquido,\n"
               "       CASE WHEN d.qtde_maxima_kg_lote < %2 THEN d.qtde_maxima_kg_lote\n"
               "            ELSE %2 END - %1 restante\n"
               "  from kesto_pcp.tabela_pcp t\n"
               "  join kesto_pcp.item_tabela_pcp it on it.id_tabela_pcp = t.id_tabela_pcp\n"
               "  join kesto_ven.produto pr on pr.sequencial_produto = it.sequencial_produto\n"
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
               "   and t.situacao = 'A' and it.situacao = 'A'\n"
               "   and (h.situacao is null or h.situacao <> 'F')\n"
               "   and not exists (select 1 from kesto_pcp.pre_etiqueta u\n"
               "                    where u.id_tabela_pcp = t.id_tabela_pcp\n"
               "                      and u.sequencial_produto = it.sequencial_produto\n"
               "                      and u.ultima_etiqueta_lote = 1)\n"
               " order by t.id_tabela_pcp")
        .arg(peso, programado, QString::fromLatin1(kMediaEmLotes));
}

// The number runs per date across companies and products, as neither is filtered.
QString UltimaSequenciaLote() {
    return QStringLiteral(
        "select COALESCE(max(l.sequencia_lote), 0) sequencia_lote\n"
        "  from kesto_pcp.lote_separacao l where l.data_lote = :data_lote");
}

// The sample count covers the whole lot, while the other figures cover only the boxes selected in
// caixas. Without a box the sums, the average and the date are null, not 0. The factor 1.0 keeps
// SQLite from dividing whole numbers: 41 over 2 gives 20.5 instead of 20. Boxes with a null weight
// still count in the divisor.
QString ResumoLote() {
    return QStringLiteral(
        "with caixas as (\n"
        "  select t.peso_liquido, t.sequencia_etiqueta, t.amostra_automatica, t.data_criacao\n"
        "    from kesto_pcp.pre_etiqueta t\n"
        "    join kesto_pcp.lote_separacao s on s.id_lote_separacao = t.id_lote_separacao\n"
        "   where t.id_lote_separacao = :id_lote_separacao\n"
        "     and t.sequencial_produto = :sequencial_produto\n"
        "     and (:id_tabela_pcp = 0 or t.id_tabela_pcp = :id_tabela_pcp)\n"
        "     and s.data_lote = :data_producao\n"
        "     and exists (select 1 from kesto_pcp.item_tabela_pcp it\n"
        "                  where it.id_tabela_pcp = t.id_tabela_pcp\n"
        "                    and it.sequencial_produto = t.sequencial_produto))\n"
        "select (select count(p.amostra) from kesto_pcp.pre_etiqueta p\n"
        "         where p.amostra = 'S' and p.id_lote_separacao = :id_lote_separacao) "
        "qtd_amostras,\n"
        "       count(*) caixas, sum(peso_liquido) total_peso_liquido,\n"
        "       max(sequencia_etiqueta) ultima_sequencia,\n"
        "       sum(amostra_automatica) total_amostra_automatica,\n"
        "       round(sum(peso_liquido) * 1.0 / nullif(count(*), 0), 2) media_peso_liquido,\n"
        "       (select c.data_criacao from caixas c\n"
        "         order by c.sequencia_etiqueta desc limit 1) data_criacao\n"
        "  from caixas");
}

// Each listed column is overwritten, so a mark that should survive a second weighing has to be
// bound with its present value, which PreEtiquetaEmLote returns; a null clears it.
// data_coleta_amostra is not written.
QString AlteraPreEtiqueta() {
    return QStringLiteral(
        "update kesto_pcp.pre_etiqueta\n"
        "   set peso_liquido = :peso_liquido, tara = :tara, pecas = :pecas,\n"
        "       id_lote_separacao = :id_lote_separacao, data_criacao = :data_criacao,\n"
        "       sequencia_etiqueta = :sequencia_etiqueta, amostra = :amostra,\n"
        "       amostra_automatica = :amostra_automatica,\n"
        "       user_separacao_amostra = :user_separacao_amostra,\n"
        "       data_separacao_amostra = :data_separacao_amostra,\n"
        "       ultima_etiqueta_lote = :ultima_etiqueta_lote, id_tabela_pcp = :id_tabela_pcp\n"
        " where id_pre_etiqueta = :id_pre_etiqueta");
}

// The pair of integers is the lock's key, so stations on different values of :dia do not wait for
// each other. The outer select gives the caller an ordinary column, as the lock function returns
// void. Outside an open transaction the lock would end with the statement.
QString TravaDataLote() {
    return QStringLiteral(
        "select 1 trava from (select pg_advisory_xact_lock(cast(:classe as integer),\n"
        "                                                  cast(:dia as integer))) x");
}

// Neither engine has a built-in dual, so the database has to provide it, with exactly one row.
QString ProximoIdLote(db::Engine engine) {
    return QStringLiteral("select %1 id from dual")
        .arg(db::dialect::nextValue(engine, QStringLiteral("kesto_pcp.sq_lote_separacao")));
}

QString UsuarioSessao(db::Engine engine) {
    return QStringLiteral("select %1 usuario from dual").arg(db::dialect::currentUser(engine));
}

}  // namespace esteira::station::consultas
