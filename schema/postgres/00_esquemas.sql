-- Esquemas da planta, a tabela de uma linha "dual" e o identificador da sessão.

create schema kesto;
create schema kesto_fis;
create schema kesto_mat;
create schema kesto_ven;
create schema kesto_pec;
create schema kesto_pcp;

create view public.dual as select 'X'::varchar(1) as dummy;

-- Data e hora do servidor em segundos inteiros, lidas quando o comando executa: dentro de uma
-- transação localtimestamp fica parado no início dela.
create function public.esteira_agora() returns timestamp(0)
language sql volatile as $$
    select date_trunc('second', clock_timestamp()::timestamp)::timestamp(0)
$$;

-- Identifica a sessão do servidor: o processo e o instante da primeira chamada, guardados na
-- sessão, para que um processo novo com o mesmo número não veja as linhas de uma sessão encerrada.
create function public.esteira_sessao() returns varchar
language plpgsql volatile as $$
declare
    v_sessao varchar := nullif(current_setting('esteira.sessao', true), '');
begin
    if v_sessao is null then
        v_sessao := pg_backend_pid()::text || ':' || to_char(clock_timestamp(), 'YYYYMMDDHH24MISSUS');
        perform set_config('esteira.sessao', v_sessao, false);
    end if;
    return v_sessao;
end
$$;
