-- Papel kesto_painel: o que o painel da planta (esteira-painel) precisa, só leitura. O painel
-- ativa o papel depois do próprio login (SET ROLE kesto_painel) e abre a sessão só para leitura;
-- o usuário do painel recebe o papel do DBA (grant kesto_painel to <usuário>), sem senha de papel.

do $$
begin
    -- Roles belong to the whole server: another database's install may create it meanwhile.
    begin
        create role kesto_painel nologin;
    exception when duplicate_object or unique_violation then
        null;
    end;
    execute format('grant kesto_painel to %I', session_user);
end
$$;

grant usage on schema kesto, kesto_fis, kesto_mat, kesto_ven, kesto_pec, kesto_pcp to kesto_painel;
grant select
    on all tables in schema kesto, kesto_fis, kesto_mat, kesto_ven, kesto_pec, kesto_pcp
    to kesto_painel;
grant select on public.dual to kesto_painel;
grant execute on function public.esteira_agora(), public.kesto_set_nls_parameters(),
    public.kesto_pkg_kesto_set_empresa(double precision), public.kesto_pkg_kesto_get_empresa()
    to kesto_painel;
