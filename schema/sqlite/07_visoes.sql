-- Visões e gatilhos por sessão e por usuário. Uma visão ou gatilho de um arquivo anexado só vê as
-- tabelas do próprio arquivo: por isso cada visão usa apenas tabelas do seu esquema, e o usuário e
-- a sessão vêm das funções registradas na conexão (esteira_user, esteira_sessao).

-- Lista de valores de uma chave ("cláusula IN"): cada conexão vê e altera só as linhas que ela
-- mesma inseriu. Inserções normalizam a data para 'AAAA-MM-DD HH:MM:SS' e descartam as linhas de
-- conexões com mais de um dia.
CREATE VIEW kesto.clausula_in AS
    SELECT c.id_clausula_in, c.chave, c.numero, c.data, c.caracter
      FROM clausula_in_sessao c
     WHERE c.sessao = esteira_sessao();

CREATE TRIGGER kesto.clausula_in_inclusao INSTEAD OF INSERT ON clausula_in
BEGIN
    DELETE FROM clausula_in_sessao
     WHERE sessao <> esteira_sessao()
       AND data_criacao < datetime('now', 'localtime', '-1 day');
    INSERT INTO clausula_in_sessao (sessao, chave, numero, data, caracter)
    VALUES (esteira_sessao(), NEW.chave, NEW.numero, esteira_data(NEW.data), NEW.caracter);
END;

CREATE TRIGGER kesto.clausula_in_alteracao INSTEAD OF UPDATE ON clausula_in
BEGIN
    UPDATE clausula_in_sessao
       SET chave = NEW.chave, numero = NEW.numero, data = esteira_data(NEW.data),
           caracter = NEW.caracter
     WHERE id_clausula_in = OLD.id_clausula_in;
END;

CREATE TRIGGER kesto.clausula_in_exclusao INSTEAD OF DELETE ON clausula_in
BEGIN
    DELETE FROM clausula_in_sessao WHERE id_clausula_in = OLD.id_clausula_in;
END;

-- Inconsistências contábeis gravadas para exibição: cada conexão (estação) vê e exclui só as que
-- ela mesma gravou. Inserções descartam as linhas de conexões com mais de um dia.
CREATE VIEW kesto_fis.inconsistencia_contabilizacao AS
    SELECT i.codigo_empresa, i.data, i.chave, i.especie, i.documento, i.descricao_erro
      FROM inconsistencia_contabilizacao_sessao i
     WHERE i.sessao = esteira_sessao();

CREATE TRIGGER kesto_fis.inconsistencia_contabilizacao_inclusao
INSTEAD OF INSERT ON inconsistencia_contabilizacao
BEGIN
    DELETE FROM inconsistencia_contabilizacao_sessao
     WHERE sessao <> esteira_sessao()
       AND data_criacao < datetime('now', 'localtime', '-1 day');
    INSERT INTO inconsistencia_contabilizacao_sessao
           (sessao, codigo_empresa, data, chave, especie, documento, descricao_erro)
    VALUES (esteira_sessao(), NEW.codigo_empresa, esteira_data(NEW.data), NEW.chave, NEW.especie,
            NEW.documento, NEW.descricao_erro);
END;

-- A visão não mostra a chave da linha: a exclusão acha as linhas da sessão pelos valores.
CREATE TRIGGER kesto_fis.inconsistencia_contabilizacao_exclusao
INSTEAD OF DELETE ON inconsistencia_contabilizacao
BEGIN
    DELETE FROM inconsistencia_contabilizacao_sessao
     WHERE sessao = esteira_sessao()
       AND codigo_empresa IS OLD.codigo_empresa AND data IS OLD.data AND chave IS OLD.chave
       AND especie IS OLD.especie AND documento IS OLD.documento
       AND descricao_erro IS OLD.descricao_erro;
END;

-- Empresas em que o usuário da sessão pode trabalhar.
CREATE VIEW kesto.empresas_permitidas AS
    SELECT u.codigo_empresa
      FROM usuario_empresa u
     WHERE upper(u.usuario) = esteira_user();
