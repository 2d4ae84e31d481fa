-- Gatilhos.

-- A exclusão de um lote de entrada feita pelo cancelamento da impressão fica registrada com o motivo.
create function kesto_pcp.lote_entrada_exclusao() returns trigger
language plpgsql as $$
begin
    if public.kesto_pcp_pkg_lote_entrada_v_cancelando_impressao() = 1 then
        insert into kesto_pcp.lote_entrada_nao_impresso (
            id_lote_entrada, numero_caixa, sequencial_produto, peso, id_tabela_pcp,
            id_linha_producao, nome_terminal, motivo, data_exclusao, usuario_exclusao)
        values (
            old.id_lote_entrada, old.numero_caixa, old.sequencial_produto, old.peso,
            old.id_tabela_pcp, old.id_linha_producao, old.nome_terminal,
            public.kesto_pcp_pkg_lote_entrada_v_motivo_nao_impressao(), public.esteira_agora(),
            upper(session_user));
    end if;
    return old;
end
$$;

create trigger lote_entrada_exclusao after delete on kesto_pcp.lote_entrada
    for each row execute function kesto_pcp.lote_entrada_exclusao();

-- Linhas de listas de valores de sessões que já terminaram são descartadas a cada nova inserção.
create function kesto.clausula_in_limpeza() returns trigger
language plpgsql as $$
begin
    delete from kesto.clausula_in_sessao c
     where split_part(c.sessao, ':', 1) not in (select a.pid::text from pg_stat_activity a);
    return null;
end
$$;

create trigger clausula_in_limpeza after insert on kesto.clausula_in_sessao
    for each statement execute function kesto.clausula_in_limpeza();

-- Inconsistências contábeis de sessões que já terminaram são descartadas a cada nova gravação.
create function kesto_fis.inconsistencia_contabilizacao_limpeza() returns trigger
language plpgsql as $$
begin
    delete from kesto_fis.inconsistencia_contabilizacao_sessao i
     where split_part(i.sessao, ':', 1) not in (select a.pid::text from pg_stat_activity a);
    return null;
end
$$;

create trigger inconsistencia_contabilizacao_limpeza
    after insert on kesto_fis.inconsistencia_contabilizacao_sessao
    for each statement execute function kesto_fis.inconsistencia_contabilizacao_limpeza();
