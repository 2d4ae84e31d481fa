-- Papel kesto_user: os direitos que a estação usa depois do próprio login (SET ROLE kesto_user).
-- O usuário que instala o banco recebe o papel; os demais usuários da planta recebem-no do DBA.

do $$
begin
    -- Roles belong to the whole server: another database's install may create it meanwhile.
    begin
        create role kesto_user nologin;
    exception when duplicate_object or unique_violation then
        null;
    end;
    execute format('grant kesto_user to %I', session_user);
end
$$;

grant usage on schema kesto, kesto_fis, kesto_mat, kesto_ven, kesto_pec, kesto_pcp to kesto_user;
grant select, insert, update, delete
    on all tables in schema kesto, kesto_fis, kesto_mat, kesto_ven, kesto_pec, kesto_pcp
    to kesto_user;
grant usage, select, update
    on all sequences in schema kesto, kesto_fis, kesto_mat, kesto_ven, kesto_pec, kesto_pcp
    to kesto_user;
grant select on public.dual to kesto_user;
grant execute on all functions in schema public, kesto, kesto_pcp to kesto_user;
