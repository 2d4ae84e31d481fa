-- Visões por sessão e por usuário.

-- Lista de valores de uma chave ("cláusula IN"): cada sessão vê e altera só as linhas que ela
-- mesma inseriu; a coluna sessao recebe o identificador da sessão por omissão.
create view kesto.clausula_in as
    select c.id_clausula_in, c.chave, c.numero, c.data, c.caracter
      from kesto.clausula_in_sessao c
     where c.sessao = public.esteira_sessao();

-- Inconsistências contábeis gravadas para exibição: cada sessão (estação) vê e exclui só as que
-- ela mesma gravou; a coluna sessao recebe o identificador da sessão por omissão.
create view kesto_fis.inconsistencia_contabilizacao as
    select i.codigo_empresa, i.data, i.chave, i.especie, i.documento, i.descricao_erro
      from kesto_fis.inconsistencia_contabilizacao_sessao i
     where i.sessao = public.esteira_sessao();

-- Empresas em que o usuário da sessão pode trabalhar.
create view kesto.empresas_permitidas as
    select u.codigo_empresa
      from kesto.usuario_empresa u
     where upper(u.usuario) = upper(session_user);
