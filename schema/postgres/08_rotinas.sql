-- Rotinas do servidor. A rotina esquema.pacote.nome é a função esquema_pacote_nome do esquema
-- public; procedimentos devolvem um valor simples (quantidade de linhas alteradas ou 1).
-- Parâmetros numéricos são double precision: aceitam inteiros (int8) e decimais (numeric), como a
-- estação os envia, por conversão implícita, e valores sem tipo. As chaves numeric são comparadas
-- como numeric (p_x::numeric), para que o índice da chave sirva.

-- Formatos da sessão: datas lidas como dia/mês/ano, idioma e separadores da planta.
create function public.kesto_set_nls_parameters() returns integer
language plpgsql as $$
begin
    perform set_config('datestyle', 'ISO, DMY', false);
    perform set_config('esteira.nls_language', 'BRAZILIAN PORTUGUESE', false);
    perform set_config('esteira.nls_territory', 'BRAZIL', false);
    perform set_config('esteira.nls_numeric_characters', ',.', false);
    perform set_config('esteira.nls_date_format', 'DD/MM/YYYY', false);
    return 1;
end
$$;

-- Empresa corrente da sessão.
create function public.kesto_pkg_kesto_set_empresa(p_empresa double precision) returns numeric
language plpgsql as $$
begin
    perform set_config('esteira.empresa', coalesce(p_empresa::numeric::text, ''), false);
    return p_empresa::numeric;
end
$$;

-- Sem empresa definida na sessão: a menor empresa permitida ao usuário, ou 1.
create function public.kesto_pkg_kesto_get_empresa() returns numeric
language plpgsql stable as $$
declare
    v_texto text := nullif(current_setting('esteira.empresa', true), '');
begin
    if v_texto is not null then
        return v_texto::numeric;
    end if;
    return coalesce((select min(p.codigo_empresa) from kesto.empresas_permitidas p), 1);
end
$$;

-- Registra o uso do layout de etiqueta.
create function public.kesto_ven_pkg_layout_exp_setar_data_utilizacao(p_id_layout_exp double precision)
returns integer
language plpgsql as $$
declare
    v_linhas integer;
begin
    update kesto_ven.layout_exp
       set data_utilizacao = public.esteira_agora(),
           quantidade_utilizacao = coalesce(quantidade_utilizacao, 0) + 1
     where id_layout_exp = p_id_layout_exp::numeric;
    get diagnostics v_linhas = row_count;
    return v_linhas;
end
$$;

-- Grava no item de balança a porta serial em que a balança foi encontrada.
create function public.kesto_pcp_pkg_parametro_balanca_item_setar_porta_serial_balanca(
    p_id_parametro_balanca_item double precision, p_porta varchar) returns integer
language plpgsql as $$
declare
    v_linhas integer;
begin
    if nullif(trim(p_porta), '') is null then
        raise exception 'Porta serial não informada para o item de balança %', p_id_parametro_balanca_item;
    end if;
    update kesto_pcp.parametro_balanca_item
       set porta = upper(trim(p_porta))
     where id_parametro_balanca_item = p_id_parametro_balanca_item::numeric;
    get diagnostics v_linhas = row_count;
    return v_linhas;
end
$$;

-- Situação do último registro do histórico da OP: 'A' iniciada, 'S' retomada, 'P' parada,
-- 'F' finalizada; nula quando a OP não tem histórico.
create function public.kesto_pcp_pkg_historico_horas_tabela_pcp_situacao_historico(
    p_id_tabela_pcp double precision) returns varchar
language sql stable as $$
    select h.situacao
      from kesto_pcp.historico_horas_tabela_pcp h
     where h.id_tabela_pcp = p_id_tabela_pcp::numeric
     order by h.data_inicio desc, h.id_historico_horas_tabela_pcp desc
     limit 1
$$;

-- Situação da OP pelo controle de produção: 'Iniciada' enquanto o último registro do histórico
-- está em andamento; nula para uma OP que não existe.
create function public.kesto_pcp_pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(
    p_id_tabela_pcp double precision) returns varchar
language plpgsql stable as $$
declare
    v_situacao_op varchar;
    v_historico varchar;
begin
    select t.situacao into v_situacao_op
      from kesto_pcp.tabela_pcp t
     where t.id_tabela_pcp = p_id_tabela_pcp::numeric;
    if not found then
        return null;
    end if;
    if v_situacao_op = 'C' then
        return 'Concluída';
    end if;
    v_historico := public.kesto_pcp_pkg_historico_horas_tabela_pcp_situacao_historico(p_id_tabela_pcp);
    return case
        when v_historico is null then 'Não Iniciada'
        when v_historico in ('A', 'S') then 'Iniciada'
        when v_historico = 'P' then 'Parada'
        when v_historico = 'F' then 'Finalizada'
        else 'Não Iniciada'
    end;
end
$$;

-- A OP aparece na linha para o turno corrente? 1 quando sim, nula quando não.
-- A OP de outra linha nunca aparece. Sem turno na OP: aparece quando p_tipo é 'I' (inclui as OPs
-- de qualquer turno). Com turno: aparece quando a hora do servidor está dentro do turno (um turno
-- cujo fim é anterior ao início passa da meia-noite).
create function public.kesto_pcp_pkg_linha_producao_visualizaopturno(
    p_id_tabela_pcp double precision, p_id_linha_producao double precision, p_tipo varchar)
returns numeric
language plpgsql stable as $$
declare
    v_linha numeric;
    v_turno numeric;
    v_inicio varchar;
    v_fim varchar;
    v_agora varchar := to_char(public.esteira_agora(), 'HH24:MI');
begin
    select t.id_linha_producao, t.id_turno into v_linha, v_turno
      from kesto_pcp.tabela_pcp t
     where t.id_tabela_pcp = p_id_tabela_pcp::numeric;
    if not found then
        return null;
    end if;
    if p_id_linha_producao is not null and v_linha is not null
       and v_linha <> p_id_linha_producao::numeric then
        return null;
    end if;
    if v_turno is null then
        return case when upper(coalesce(p_tipo, '')) = 'I' then 1 else null end;
    end if;
    select tu.hora_inicio, tu.hora_fim into v_inicio, v_fim
      from kesto_pcp.turno tu
     where tu.id_turno = v_turno;
    if not found then
        return null;
    end if;
    if v_inicio <= v_fim then
        return case when v_agora >= v_inicio and v_agora < v_fim then 1 else null end;
    end if;
    return case when v_agora >= v_inicio or v_agora < v_fim then 1 else null end;
end
$$;

-- Peso bruto do produto: peso líquido + caixas × peso da embalagem externa (a tara da OP quando
-- maior que zero, senão o peso da embalagem do produto) + peças × tara por peça do produto.
-- Com peso líquido 0 é a tara da caixa. Nulo para um produto que não existe.
create function public.kesto_ven_peso_bruto_produto(
    p_sequencial_produto double precision, p_peso_liquido double precision,
    p_quantidade_pecas double precision, p_quantidade_caixas double precision,
    p_tara_ordem double precision) returns numeric
language sql stable as $$
    select coalesce(p_peso_liquido::numeric, 0)
         + coalesce(p_quantidade_caixas::numeric, 1)
           * case when coalesce(p_tara_ordem::numeric, 0) > 0 then p_tara_ordem::numeric
                  else coalesce(e.peso, 0) end
         + coalesce(p_quantidade_pecas::numeric, 0) * coalesce(p.tara_peca, 0)
      from kesto_ven.produto p
      left join kesto_ven.embalagem e on e.id_embalagem = p.id_embalagem
     where p.sequencial_produto = p_sequencial_produto::numeric
$$;

-- Código impresso do lote de separação, montado pela formatação do destino (padrão DDMMAA-SSS):
-- D dia, M mês, A ano (AA dois dígitos, AAAA quatro), J dia do ano, P código do produto,
-- S sequência do lote; cada grupo de letras iguais completa o valor com zeros à esquerda até o
-- tamanho do grupo; os demais caracteres são copiados.
create function public.kesto_pcp_pkg_lote_separacao_etiqueta_lote(
    p_data_lote timestamp, p_codigo_produto varchar, p_sequencia_lote double precision,
    p_formatacao_lote varchar) returns varchar
language plpgsql immutable as $$
declare
    v_formato varchar := coalesce(nullif(trim(p_formatacao_lote), ''), 'DDMMAA-SSS');
    v_saida varchar := '';
    v_letra varchar;
    v_tam integer;
    v_valor varchar;
    i integer := 1;
begin
    if p_data_lote is null then
        return null;
    end if;
    while i <= length(v_formato) loop
        v_letra := substr(v_formato, i, 1);
        v_tam := 1;
        while i + v_tam <= length(v_formato) and substr(v_formato, i + v_tam, 1) = v_letra loop
            v_tam := v_tam + 1;
        end loop;
        if v_letra in ('D', 'M', 'A', 'J', 'P', 'S') then
            v_valor := case v_letra
                when 'D' then extract(day from p_data_lote)::integer::text
                when 'M' then extract(month from p_data_lote)::integer::text
                when 'A' then extract(year from p_data_lote)::integer::text
                when 'J' then extract(doy from p_data_lote)::integer::text
                when 'P' then coalesce(trim(p_codigo_produto), '')
                else coalesce(trunc(p_sequencia_lote)::bigint::text, '')
            end;
            if v_letra = 'A' and length(v_valor) > v_tam then
                v_valor := right(v_valor, v_tam);
            end if;
            if length(v_valor) < v_tam then
                v_valor := repeat('0', v_tam - length(v_valor)) || v_valor;
            end if;
            v_saida := v_saida || v_valor;
        else
            v_saida := v_saida || repeat(v_letra, v_tam);
        end if;
        i := i + v_tam;
    end loop;
    return v_saida;
end
$$;

-- Variáveis do pacote de lote de entrada (valem para a sessão). Com v_cancelando_impressao = 1 a
-- exclusão de um lote de entrada é registrada como impressão cancelada, com o motivo.
create function public.kesto_pcp_pkg_lote_entrada_set_v_cancelando_impressao(p_valor double precision)
returns numeric
language plpgsql as $$
begin
    perform set_config('esteira.lote_entrada_cancelando_impressao',
                       coalesce(p_valor::numeric::text, '0'), false);
    return coalesce(p_valor::numeric, 0);
end
$$;

create function public.kesto_pcp_pkg_lote_entrada_v_cancelando_impressao() returns numeric
language sql stable as $$
    select coalesce(nullif(current_setting('esteira.lote_entrada_cancelando_impressao', true), '')::numeric, 0)
$$;

create function public.kesto_pcp_pkg_lote_entrada_set_v_motivo_nao_impressao(p_motivo varchar)
returns varchar
language plpgsql as $$
begin
    perform set_config('esteira.lote_entrada_motivo_nao_impressao', coalesce(p_motivo, ''), false);
    return p_motivo;
end
$$;

create function public.kesto_pcp_pkg_lote_entrada_v_motivo_nao_impressao() returns varchar
language sql stable as $$
    select nullif(current_setting('esteira.lote_entrada_motivo_nao_impressao', true), '')
$$;

-- Exclui o lote de entrada como impressão cancelada: marca as variáveis, exclui e desmarca,
-- também quando a exclusão falha. Devolve a quantidade de lotes excluídos.
create function public.kesto_pcp_pkg_lote_entrada_cancelar_impressao(
    p_id_lote_entrada double precision, p_motivo varchar) returns integer
language plpgsql as $$
declare
    v_linhas integer;
begin
    perform public.kesto_pcp_pkg_lote_entrada_set_v_cancelando_impressao(1);
    perform public.kesto_pcp_pkg_lote_entrada_set_v_motivo_nao_impressao(p_motivo);
    begin
        delete from kesto_pcp.lote_entrada where id_lote_entrada = p_id_lote_entrada::numeric;
        get diagnostics v_linhas = row_count;
    exception when others then
        perform public.kesto_pcp_pkg_lote_entrada_set_v_cancelando_impressao(0);
        raise;
    end;
    perform public.kesto_pcp_pkg_lote_entrada_set_v_cancelando_impressao(0);
    return v_linhas;
end
$$;

-- Lançamento na conta corrente do lote. Devolve o identificador do lançamento.
create function public.kesto_pcp_pkg_conta_corrente_lote_incluir(
    p_id_lote_entrada double precision, p_id_nota_fiscal double precision,
    p_id_item_nota_fiscal double precision, p_id_ordem_venda double precision,
    p_id_item_ordem_venda double precision, p_id_requisicao double precision,
    p_sequencial_produto double precision, p_codigo_almoxarifado double precision,
    p_numero_caixa varchar, p_data_movimento timestamp, p_peso double precision,
    p_id_lote_origem double precision, p_tipo_movimento double precision,
    p_especie_movimento varchar, p_observacao varchar, p_entrada_saida varchar,
    p_quantidade double precision) returns numeric
language plpgsql as $$
declare
    v_id numeric := nextval('kesto_pcp.sq_conta_corrente_lote');
begin
    if p_entrada_saida is null or upper(p_entrada_saida) not in ('E', 'S') then
        raise exception 'Lançamento da conta corrente do lote: entrada/saída inválida (%)', p_entrada_saida;
    end if;
    insert into kesto_pcp.conta_corrente_lote (
        id_conta_corrente_lote, id_lote_entrada, id_nota_fiscal, id_item_nota_fiscal,
        id_ordem_venda, id_item_ordem_venda, id_requisicao, sequencial_produto,
        codigo_almoxarifado, numero_caixa, data_movimento, peso, id_lote_origem, tipo_movimento,
        especie_movimento, observacao, entrada_saida, quantidade, data_criacao, usuario_criacao)
    values (
        v_id, p_id_lote_entrada::numeric, p_id_nota_fiscal::numeric, p_id_item_nota_fiscal::numeric,
        p_id_ordem_venda::numeric, p_id_item_ordem_venda::numeric, p_id_requisicao::numeric,
        p_sequencial_produto::numeric, p_codigo_almoxarifado::numeric, p_numero_caixa,
        coalesce(p_data_movimento, public.esteira_agora()), p_peso::numeric, p_id_lote_origem::numeric,
        p_tipo_movimento::numeric, p_especie_movimento, p_observacao, upper(p_entrada_saida),
        p_quantidade::numeric, public.esteira_agora(), upper(session_user));
    return v_id;
end
$$;

-- Mensagem ao usuário para o texto de um erro do banco: a mensagem cadastrada para o primeiro
-- trecho conhecido que o texto contém; senão a primeira linha do texto sem o prefixo técnico.
create function public.kesto_pkg_erro_mensagem_erro(p_mensagem text) returns text
language plpgsql stable as $$
declare
    v_mensagem text;
    v_linha text;
begin
    if nullif(trim(p_mensagem), '') is null then
        return 'Erro não identificado.';
    end if;
    select m.mensagem into v_mensagem
      from kesto.mensagem_erro m
     where position(upper(m.texto_erro) in upper(p_mensagem)) > 0
     order by m.id_mensagem_erro
     limit 1;
    if v_mensagem is not null then
        return v_mensagem;
    end if;
    v_linha := trim(split_part(trim(p_mensagem), E'\n', 1));
    v_linha := regexp_replace(v_linha, '^((ERRO|ERROR|FATAL|ORA-[0-9]+)\s*:\s*)+', '');
    return coalesce(nullif(trim(v_linha), ''), trim(p_mensagem));
end
$$;

-- Inconsistências contábeis: grava as pendentes do usuário para exibição na sessão que chama
-- (visão kesto_fis.inconsistencia_contabilizacao) / descarta as pendentes.
create function public.kesto_fis_pkg_inconsistencia_contabil_grava_inconsistencia() returns integer
language plpgsql as $$
declare
    v_linhas integer;
begin
    insert into kesto_fis.inconsistencia_contabilizacao_sessao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    select p.codigo_empresa, p.data, p.chave, p.especie, p.documento, p.descricao_erro
      from kesto_fis.inconsistencia_pendente p
     where upper(p.usuario) = upper(session_user)
     order by p.id_inconsistencia_pendente;
    get diagnostics v_linhas = row_count;
    return v_linhas;
end
$$;

create function public.kesto_fis_pkg_inconsistencia_contabil_zera_inconsistencia() returns integer
language plpgsql as $$
declare
    v_linhas integer;
begin
    delete from kesto_fis.inconsistencia_pendente p where upper(p.usuario) = upper(session_user);
    get diagnostics v_linhas = row_count;
    return v_linhas;
end
$$;
