/*
 * Builds SQL text for lines, parameters, scales, pre-labels and the events grid; nothing here
 * opens a connection or runs a statement. Functions that take an engine splice in that engine's
 * expressions for the user, the clock or a day with QString::arg, while run-time values stay as
 * named parameters for the caller to bind. Line id 0 ties two statements together: Empresa emits
 * it for its fixed row and MainTable reads it as no line filter. Empresa and LinhaAutomatica share
 * the same access conditions, so a change to one has to be made in the other.
 */
#include "station/comum/consultas_estacao.h"

#include "db/dialect.h"

namespace esteira::station::consultas {

// The second select keeps active automated lines that belong to a permitted company and are linked
// to the session user; the first always adds one row, so a user with no lines still gets 'TODAS'.
// Its id 0 is the value MainTable takes as every line. The sort covers the whole union by
// descricao, so 'TODAS' falls in alphabetical place and is not guaranteed to come first.
QString Empresa(db::Engine engine) {
    // Union pairs the two selects by position and takes the names from the first, so a new column
    // must go at the same place in both, with a null or a default in the fixed row. It also drops
    // duplicate rows.
    return QStringLiteral(
               "select 0 id_linha_producao, 1 codigo_empresa, 'TODAS' descricao,\n"
               "       null codigo_almoxarifado_producao, null FORNECEDOR_ESTEIRA_AUTOMAT,\n"
               "       1 UTILIZA_ESTEIRA_AUTOMATIZADA, null ID_LAYOUT_PRE_ETQ_PRODUTO,\n"
               "       null LAYOUT_PRE_ETQ_QUANTIDADE, null TIPO_PROCESSO, null CODIGO_FABRICA,\n"
               "       null DESATIVAR_CONTROLE_PC_PRODUZ, null PERMITE_SELECIONAR_OP,\n"
               "       null LOTE_ABATE_ETIQUETA_OP_DESTINO, null INFORMAR_QTDE_PECAS,\n"
               "       null POSSUI_ETAPAS_PRODUCAO, null LOCALIZA_OP_SAID_PROD_CODBARRA,\n"
               "       null IDENTIFICA_PRODUTO_PRODUZIR, null PERMITE_ALT_DT_IMPRES_SD_PRD,\n"
               "       null ID_LAYOUT_ETQ_ENTRADA_DESOSSA, null ID_LAYOUT_PRE_ETQ_ERRO,\n"
               "       1 IMPRIME_ETIQUETA_ERRO, 7000 timeout_pesagem, null host_automatizacao,\n"
               "       null port_automatizacao\n"
               "  from dual\n"
               "union\n"
               "select l.id_linha_producao, l.codigo_empresa, l.descricao,\n"
               "       l.codigo_almoxarifado_producao, l.FORNECEDOR_ESTEIRA_AUTOMAT,\n"
               "       l.UTILIZA_ESTEIRA_AUTOMATIZADA, l.ID_LAYOUT_PRE_ETQ_PRODUTO,\n"
               "       l.LAYOUT_PRE_ETQ_QUANTIDADE, l.TIPO_PROCESSO, l.CODIGO_FABRICA,\n"
               "       l.DESATIVAR_CONTROLE_PC_PRODUZ, l.PERMITE_SELECIONAR_OP,\n"
               "       l.LOTE_ABATE_ETIQUETA_OP_DESTINO, l.INFORMAR_QTDE_PECAS,\n"
               "       l.POSSUI_ETAPAS_PRODUCAO, l.LOCALIZA_OP_SAID_PROD_CODBARRA,\n"
               "       l.IDENTIFICA_PRODUTO_PRODUZIR, l.PERMITE_ALT_DT_IMPRES_SD_PRD,\n"
               "       l.ID_LAYOUT_ETQ_ENTRADA_DESOSSA, l.ID_LAYOUT_PRE_ETQ_ERRO,\n"
               "       l.IMPRIME_ETIQUETA_ERRO, l.timeout_pesagem, l.host_automatizacao,\n"
               "       l.port_automatizacao\n"
               "  from kesto_pcp.linha_producao l, kesto_fis.empresa e,\n"
               "       kesto_pcp.usuario_linha_producao u\n"
               " where l.codigo_empresa = e.codigo_empresa\n"
               "   and e.codigo_empresa in (select codigo_empresa from kesto.empresas_permitidas)\n"
               "   and l.ativa = 1\n"
               "   and l.UTILIZA_ESTEIRA_AUTOMATIZADA = 1\n"
               "   and l.Id_Linha_Producao = u.Id_Linha_Producao\n"
               "   and u.usuario = trim(%1)\n"
               " order by descricao")
        .arg(db::dialect::currentUser(engine));
}

// The label-number parameters and the company are inner joins, so a company without a row in
// either table gets no parameters at all. habilitado_ue is instead a subquery under COALESCE: a
// company absent from kesto_pec.parametros still gets its row, with 0. hora_transacao is taken
// from the database clock when the statement runs, not from the workstation.
QString Parametros(db::Engine engine) {
    // Both fragments go into one arg call, which fills %1 and %2 in a single pass, so their order
    // must follow the placeholders: day start first, current time second.
    return QStringLiteral(
               "select COALESCE(t.PRODUCAO, '') PRODUCAO,\n"
               "       COALESCE(t.REPROCESSAMENTO, '') REPROCESSAMENTO,\n"
               "       COALESCE(t.RECLASSIFICACAO, '') RECLASSIFICACAO,\n"
               "       t.miudos, t.desossa,\n"
               "       %1 hora_inicio_dia,\n"
               "       %2 hora_transacao,\n"
               "       t.atualiza_tara_embalagem, t.informar_layout_reprocesso,\n"
               "       t.impressao_automatica_producao, t.impressao_automatica_miudos,\n"
               "       t.impressao_automatica_tendal, t.sql_carne_com_osso,\n"
               "       t.utiliza_estocagem_producao, t.utiliza_estocagem_miudos,\n"
               "       t.tipo_mov_industrializado, t.tara_carretilha, t.tara_gancheira,\n"
               "       t.desmontar_pallet_ler_etq_exp,\n"
               "       COALESCE((select pp.habilitado_ue from kesto_pec.parametros pp\n"
               "                  where pp.codigo_empresa = t.codigo_empresa), 0) habilitado_ue,\n"
               "       t.imprime_lote_abate_testeira, t.utiliza_controle_paradas,\n"
               "       t.id_motivo_estorno, p.imprime_empresa, e.sif\n"
               "  from kesto_pcp.parametros t, kesto_pcp.parametro_numero_etiqueta p,\n"
               "       kesto_fis.empresa e\n"
               " where t.codigo_empresa = :codigo_empresa\n"
               "   and p.codigo_empresa = t.codigo_empresa\n"
               "   and e.codigo_empresa = t.codigo_empresa")
        .arg(db::dialect::hourMinute(engine, QStringLiteral("t.hora_inicio_dia")),
             db::dialect::hourMinute(engine, db::dialect::now(engine)));
}

// Most settings are resolved by COALESCE, with the scale item's value first and the station's as
// fallback: an item with a null PORTA on a station with COM1 reads COM1. The weight-sending and
// weighing-sequence columns fall back to the scale model instead. IP, IP_PORTA and COMUNICACAO
// have no fallback and come back null when the item has none.
QString ParametrosProducao() {
    // The left joins and the last condition work together: a station with no items keeps one row
    // holding its own settings, with ROTINA 'G' and TAMANHO_BUFFER 0. A station that has items,
    // none of them with PADRAO 1, gives no row, because the joined rows fail both halves of the
    // OR.
    return QStringLiteral(
        "SELECT P.ID_PARAMETRO_BALANCA, P.ESTACAO, P.CODIGO_EMPRESA,\n"
        "       PBI.ID_PARAMETRO_BALANCA_ITEM, PBI.DESCRICAO_BALANCA, PBI.PADRAO,\n"
        "       PBI.COMUNICACAO, PBI.IP, PBI.IP_PORTA, PBI.DETECTAR_PORTA_SERIAL,\n"
        "       PBI.COMANDO_LEITURA_BALANCA, PBI.PROTOCOLO_CAPTURA_PESO,\n"
        "       COALESCE(PBI.TAMANHO_BUFFER, 0) TAMANHO_BUFFER,\n"
        "       COALESCE(B.NOME_MODELO_BALANCA, P.BALANCA) NOME_MODELO_BALANCA,\n"
        "       COALESCE(B.ROTINA, 'G') ROTINA,\n"
        "       COALESCE(PBI.PORTA, P.PORTA) PORTA,\n"
        "       COALESCE(PBI.ARMAZENA_BUFFER, P.ARMAZENA_BUFFER) ARMAZENA_BUFFER,\n"
        "       COALESCE(PBI.BITS_DADOS, P.BITS_DADOS) BITS_DADOS,\n"
        "       COALESCE(PBI.BITS_PARADA, P.BITS_PARADA) BITS_PARADA,\n"
        "       COALESCE(PBI.BITS_SEGUNDOS, P.BITS_SEGUNDOS) BITS_SEGUNDOS,\n"
        "       COALESCE(PBI.CARACTER_ESTAB, P.CARACTER_ESTAB) CARACTER_ESTAB,\n"
        "       COALESCE(PBI.CARACTER_ZERADA, P.CARACTER_ZERADA) CARACTER_ZERADA,\n"
        "       COALESCE(PBI.CASAS_DECIMAIS_ARREDONDA_PESO, P.CASAS_DECIMAIS_ARREDONDA_PESO)\n"
        "         CASAS_DECIMAIS_ARREDONDA_PESO,\n"
        "       COALESCE(PBI.CONTROLE_FLUXO, P.CONTROLE_FLUXO) CONTROLE_FLUXO,\n"
        "       COALESCE(PBI.FIM_STRING, P.FIM_STRING) FIM_STRING,\n"
        "       COALESCE(PBI.INICIO_STRING, P.INICIO_STRING) INICIO_STRING,\n"
        "       COALESCE(PBI.INTERVALO_PESO, P.INTERVALO_PESO) INTERVALO_PESO,\n"
        "       COALESCE(PBI.MASCARA_STRING_PESO, P.MASCARA_STRING_PESO) MASCARA_STRING_PESO,\n"
        "       COALESCE(PBI.NUMERO_DECIMAIS, P.NUMERO_DECIMAIS) NUMERO_DECIMAIS,\n"
        "       COALESCE(PBI.PARIDADE, P.PARIDADE) PARIDADE,\n"
        "       COALESCE(PBI.POSICOES_ESTAB, P.POSICOES_ESTAB) POSICOES_ESTAB,\n"
        "       COALESCE(PBI.POSICOES_PESO, P.POSICOES_PESO) POSICOES_PESO,\n"
        "       COALESCE(PBI.QUANTIDADE_VERIFICACAO_PESO, P.QUANTIDADE_VERIFICACAO_PESO)\n"
        "         QUANTIDADE_VERIFICACAO_PESO,\n"
        "       COALESCE(PBI.SLEEP, P.SLEEP) SLEEP,\n"
        "       COALESCE(PBI.TAMANHO_STRING, P.TAMANHO_STRING) TAMANHO_STRING,\n"
        "       COALESCE(PBI.UTILIZA_ESTABILIZACAO_BALANCA, P.UTILIZA_ESTABILIZACAO_BALANCA)\n"
        "         UTILIZA_ESTABILIZACAO_BALANCA,\n"
        "       COALESCE(PBI.VARIACAO_VERIFICACAO_PESO, P.VARIACAO_VERIFICACAO_PESO)\n"
        "         VARIACAO_VERIFICACAO_PESO,\n"
        "       COALESCE(PBI.FORMA_ENVIO_PESO, B.FORMA_ENVIO_PESO) FORMA_ENVIO_PESO,\n"
        "       COALESCE(PBI.POSICAO_INICIO_SEQ_PESAGEM, B.POSICAO_INICIO_SEQ_PESAGEM)\n"
        "         POSICAO_INICIO_SEQ_PESAGEM,\n"
        "       COALESCE(PBI.TAMANHO_SEQ_PESAGEM, B.TAMANHO_SEQ_PESAGEM) TAMANHO_SEQ_PESAGEM,\n"
        "       P.UTILIZA_ESTABILIZACAO_BALANCAO, P.PORTA_LEITOR, P.TIPO_LEITOR,\n"
        "       P.STRING_INICIO_LEITOR, P.STRING_FIM_LEITOR, P.BITS_SEGUNDOS_LEITOR,\n"
        "       P.BITS_DADOS_LEITOR, P.BITS_PARADA_LEITOR, P.PARIDADE_LEITOR,\n"
        "       P.CONTROLE_FLUXO_LEITOR, P.USA_SPOOL_IMPRESSAO_ETIQUETA,\n"
        "       P.TERMINAL_SEM_PORTA_SERIAL, P.ENVIAR_FEEDBACK_LEITOR_SERIAL,\n"
        "       P.TROCAR_PROD_BALANCA_ZERADA, P.PORTA_IMPRESSORA_1, P.PORTA_IMPRESSORA_2,\n"
        "       P.TERMINAL_DIF, P.RESOLUCAO_IMPRESSORA_ZEBRA, P.PLC_COMUNICACAO\n"
        "  FROM KESTO_PCP.PARAMETRO_BALANCA P\n"
        "  LEFT JOIN KESTO_PCP.PARAMETRO_BALANCA_ITEM PBI\n"
        "    ON PBI.ID_PARAMETRO_BALANCA = P.ID_PARAMETRO_BALANCA\n"
        "  LEFT JOIN KESTO_PCP.BALANCA B\n"
        "    ON B.ID_BALANCA = PBI.ID_BALANCA\n"
        " WHERE P.ESTACAO = :NOME_ESTACAO\n"
        "   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
        "   AND (PBI.PADRAO = 1 OR PBI.ID_PARAMETRO_BALANCA_ITEM IS NULL)");
}

// POSSUI_PROCESSO_IRMAO is a count, not a flag, and includes the process itself: 1 means it is
// alone in its group, 3 means two others share its AGRUPAR on the line. The count ignores
// PESAGEM_SAIDA, so processes this statement leaves out are counted too, and a null AGRUPAR gives
// 0 because null equals nothing. Both descriptions read 'Manual' for any value but 'A', null
// included.
QString Processo() {
    return QStringLiteral(
        "SELECT LP.ID_LINHA_PRODUCAO_PROCESSO, LP.ID_LINHA_PRODUCAO, LP.ID_PROCESSO,\n"
        "       P.DESCRICAO_PROCESSO, LP.SEQUENCIA,\n"
        "       LP.PESAGEM_ENTRADA,\n"
        "       CASE WHEN LP.PESAGEM_ENTRADA = 'A' THEN 'Automática' ELSE 'Manual' END\n"
        "         DESCRICAO_ENTRADA,\n"
        "       LP.PESAGEM_SAIDA,\n"
        "       CASE WHEN LP.PESAGEM_SAIDA = 'A' THEN 'Automática' ELSE 'Manual' END\n"
        "         DESCRICAO_SAIDA,\n"
        "       LP.AGRUPAR, LP.IMPRIMIR_ETIQUETA, LP.CODIGO_ALMOXARIFADO,\n"
        "       (SELECT COUNT(*) FROM KESTO_PCP.LINHA_PRODUCAO_PROCESSO IR\n"
        "         WHERE IR.ID_LINHA_PRODUCAO = LP.ID_LINHA_PRODUCAO\n"
        "           AND IR.AGRUPAR = LP.AGRUPAR) POSSUI_PROCESSO_IRMAO\n"
        "  FROM KESTO_PCP.PROCESSO P, KESTO_PCP.LINHA_PRODUCAO_PROCESSO LP\n"
        " WHERE P.ID_PROCESSO = LP.ID_PROCESSO\n"
        "   AND LP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO\n"
        "   AND LP.PESAGEM_SAIDA = 'M'\n"
        " ORDER BY LP.SEQUENCIA");
}

QString MainTable(db::Engine engine) {
    // The filter compares this truncated day for equality, so :data_criacao must be bound as a
    // date without a time. The box's net weight wins over the pre-label's, which is shown only
    // while no box weight exists.
    const QString dia = db::dialect::truncDate(engine, QStringLiteral("pa.data_criacao"));
    // One pass over the day's events in the order of the day index (day, id), not a union of
    // two, stopping at a page: a reading with a pre-label shows its box and product, one without
    // shows only the event. The joins carry the condition so the box columns stay plain columns,
    // whose declared types tell the embedded engine's rows their dates without scanning the
    // values.
    return QStringLiteral(
               "select pa.id_producao_automatica,\n"
               "       cast(pa.id_pre_etiqueta as varchar(30)) id_pre_etiqueta,\n"
               "       pa.id_linha_producao, pa.data_criacao,\n"
               "       pa.mensagem_erro mensagem, pa.string_plc, le.data_etiqueta,\n"
               "       COALESCE(le.id_tabela_pcp,\n"
               "                CASE WHEN pr.sequencial_produto IS NOT NULL\n"
               "                     THEN pa.id_tabela_pcp END) op,\n"
               "       le.numero_caixa,\n"
               "       le.peso + CASE WHEN pr.tara_producao = 0 THEN le.tara_total\n"
               "                      ELSE pr.tara_producao END peso,\n"
               "       CASE WHEN pr.tara_producao = 0 THEN le.tara_total\n"
               "            ELSE pr.tara_producao END tara,\n"
               "       COALESCE(le.peso, pe.peso_liquido) peso_liquido,\n"
               "       pr.codigo_produto, pr.descricao descproduto,\n"
               "       le.quantidade qtd_pecas\n"
               "  from kesto_pcp.producao_automatica pa\n"
               "  left join kesto_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
               "  left join kesto_ven.produto pr on pr.sequencial_produto = pe.sequencial_produto\n"
               "  left join kesto_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
               "       and pr.sequencial_produto is not null\n"
               " where %1 = :data_criacao\n"
               "   and (:id_anterior is null or pa.id_producao_automatica < :id_anterior)\n"
               "   and COALESCE(pa.id_linha_producao, 0) =\n"
               "       CASE WHEN :id_linha_producao = 0 THEN COALESCE(pa.id_linha_producao, 0)\n"
               "            ELSE :id_linha_producao END\n"
               "   and (pa.id_pre_etiqueta is null\n"
               "        or (pr.sequencial_produto is not null and pa.origem_automatica = 1))\n"
               "   and (:codigo is null or pa.mensagem_erro like :codigo || '%')\n"
               " order by pa.id_producao_automatica desc\n"
               " limit %2")
        .arg(dia)
        .arg(kLinhasPaginaMainTable);
}

// Repeats the access conditions of Empresa for a single line, so a line that was deactivated, or
// that the user lost since the list was loaded, returns no row. Were the two sets to differ, the
// list could offer a line that this check then refuses. DESATIVAR_CONTROLE_PC_PRODUZ reads 0 here
// when null, whereas Empresa passes the null on.
QString LinhaAutomatica(db::Engine engine) {
    return QStringLiteral(
               "select l.id_linha_producao, l.codigo_empresa, l.descricao,\n"
               "       l.FORNECEDOR_ESTEIRA_AUTOMAT, l.IMPRIME_ETIQUETA_ERRO, l.timeout_pesagem,\n"
               "       l.host_automatizacao, l.port_automatizacao,\n"
               "       l.tipo_processo, l.codigo_almoxarifado_producao, l.codigo_fabrica,\n"
               "       COALESCE(l.DESATIVAR_CONTROLE_PC_PRODUZ, 0) DESATIVAR_CONTROLE_PC_PRODUZ,\n"
               "       l.id_layout_pre_etq_erro, l.permite_selecionar_op\n"
               "  from kesto_pcp.linha_producao l, kesto_fis.empresa e,\n"
               "       kesto_pcp.usuario_linha_producao u\n"
               " where l.codigo_empresa = e.codigo_empresa\n"
               "   and e.codigo_empresa in (select codigo_empresa from kesto.empresas_permitidas)\n"
               "   and l.ativa = 1\n"
               "   and l.UTILIZA_ESTEIRA_AUTOMATIZADA = 1\n"
               "   and l.Id_Linha_Producao = u.Id_Linha_Producao\n"
               "   and u.usuario = trim(%1)\n"
               "   and l.id_linha_producao = :id_linha_producao")
        .arg(db::dialect::currentUser(engine));
}

// Filters by id alone, with no test of the user, the company or the active flag, so it finds the
// address of lines that LinhaAutomatica would refuse.
QString LinhaProducao() {
    return QStringLiteral(
        "select l.id_linha_producao, l.host_automatizacao, l.port_automatizacao\n"
        "  from kesto_pcp.linha_producao l\n"
        " where l.id_linha_producao = :id_linha_producao");
}

// Returns the same columns in the same order as PreEtiquetaPorIdAlfa, so one reader can serve
// both; keep the two lists alike.
QString PreEtiquetaPorId() {
    return QStringLiteral(
        "select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra\n"
        "  from kesto_pcp.pre_Etiqueta pe\n"
        " where pe.id_pre_etiqueta = :id_pre_etiqueta");
}

// Differs from PreEtiquetaPorId only in the key: the text is matched against id_alfa, and the
// numeric id comes back in the row.
QString PreEtiquetaPorIdAlfa() {
    return QStringLiteral(
        "select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra\n"
        "  from kesto_pcp.pre_Etiqueta pe\n"
        " where pe.id_alfa = :vIdAlfanumerico");
}

// Items are inner joined, so a station without a default item gives no row, where
// ParametrosProducao still answers for a station with no items. PORTA is the item's own value,
// null when unset, without the station fallback that ListaBalanca applies. The model is optional
// and leaves its name null.
QString Balanca() {
    return QStringLiteral(
        "select pbi.DESCRICAO_BALANCA, pbi.ID_BALANCA, pbi.ID_PARAMETRO_BALANCA_ITEM,\n"
        "       pbi.PORTA, pbi.IP, pbi.IP_PORTA, pbi.COMUNICACAO, pbi.ID_PARAMETRO_BALANCA,\n"
        "       pbi.PADRAO, p.CODIGO_EMPRESA, b.NOME_MODELO_BALANCA\n"
        "  from KESTO_PCP.PARAMETRO_BALANCA p\n"
        "  join KESTO_PCP.PARAMETRO_BALANCA_ITEM pbi\n"
        "    on pbi.ID_PARAMETRO_BALANCA = p.ID_PARAMETRO_BALANCA\n"
        "  left join KESTO_PCP.BALANCA b on b.ID_BALANCA = pbi.ID_BALANCA\n"
        " where p.ESTACAO = :NOME_ESTACAO\n"
        "   and p.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
        "   and pbi.PADRAO = 1\n"
        " order by pbi.ID_PARAMETRO_BALANCA_ITEM");
}

// Takes the station's items whether default or not. An item without its own port inherits the
// station's: with COM3 on the station, two such items both read COM3. Several rows can therefore
// carry one port, and the order by id makes it predictable which comes first.
QString ListaBalanca() {
    return QStringLiteral(
        "select pbi.ID_PARAMETRO_BALANCA_ITEM, pbi.COMUNICACAO,\n"
        "       COALESCE(pbi.PORTA, p.PORTA) PORTA, pbi.IP, pbi.IP_PORTA\n"
        "  from KESTO_PCP.PARAMETRO_BALANCA p\n"
        "  join KESTO_PCP.PARAMETRO_BALANCA_ITEM pbi\n"
        "    on pbi.ID_PARAMETRO_BALANCA = p.ID_PARAMETRO_BALANCA\n"
        " where p.ESTACAO = :NOME_ESTACAO\n"
        "   and p.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
        " order by pbi.ID_PARAMETRO_BALANCA_ITEM");
}

}  // namespace esteira::station::consultas
