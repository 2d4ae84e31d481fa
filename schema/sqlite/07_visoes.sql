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

-- Empresas em que o usuário da sessão pode trabalhar.
CREATE VIEW kesto.empresas_permitidas AS
    SELECT u.codigo_empresa
      FROM usuario_empresa u
     WHERE upper(u.usuario) = esteira_user();
