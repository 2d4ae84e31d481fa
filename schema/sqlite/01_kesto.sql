-- Tabelas, índices e sequências do esquema kesto (SQLite: arquivo kesto.db anexado como kesto).

-- Parâmetros de sessão que o ERP deixa para a biblioteca (linhas *BDE*<nome>).
CREATE TABLE kesto.kesto_session (
    name VARCHAR(100) NOT NULL,
    c_value VARCHAR(4000),
    n_value NUMERIC
);

-- Configuração geral: uma única linha, uma coluna por configuração.
CREATE TABLE kesto.config_kesto (
    id_config NUMERIC NOT NULL DEFAULT 1,
    utiliza_rendimento NUMERIC DEFAULT 0,
    versao VARCHAR(30),
    data_atualizacao DATE,
    PRIMARY KEY (id_config)
);

-- Listas de valores por sessão; lidas pela visão kesto.clausula_in.
CREATE TABLE kesto.clausula_in_sessao (
    id_clausula_in INTEGER PRIMARY KEY,
    sessao VARCHAR(100) NOT NULL,
    chave NUMERIC NOT NULL,
    numero NUMERIC,
    data DATE,
    caracter VARCHAR(4000),
    data_criacao DATE DEFAULT (datetime('now', 'localtime'))
);

-- Empresas em que cada usuário do banco pode trabalhar.
CREATE TABLE kesto.usuario_empresa (
    usuario VARCHAR(60) NOT NULL,
    codigo_empresa NUMERIC NOT NULL,
    PRIMARY KEY (usuario, codigo_empresa)
);

-- Mensagens ao usuário para trechos conhecidos de erros do banco.
CREATE TABLE kesto.mensagem_erro (
    id_mensagem_erro NUMERIC NOT NULL,
    texto_erro VARCHAR(400) NOT NULL,
    mensagem VARCHAR(2000) NOT NULL,
    PRIMARY KEY (id_mensagem_erro)
);

CREATE INDEX kesto.ix_kesto_session_name ON kesto_session (name);
CREATE INDEX kesto.ix_clausula_in_sessao ON clausula_in_sessao (sessao, chave);

-- Sequências do esquema: nextval('kesto.<nome>') incrementa a linha de mesmo nome.
CREATE TABLE kesto.esteira_sequence (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL DEFAULT 0
);
