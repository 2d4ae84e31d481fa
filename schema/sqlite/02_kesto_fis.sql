-- Tabelas, índices e sequências do esquema kesto_fis (SQLite: arquivo kesto_fis.db anexado como kesto_fis).

-- Empresas (estabelecimentos) do grupo.
CREATE TABLE kesto_fis.empresa (
    codigo_empresa NUMERIC NOT NULL,
    razao_social VARCHAR(120) NOT NULL,
    nome_fantasia VARCHAR(120),
    cnpj VARCHAR(20),
    inscricao_estadual VARCHAR(20),
    sif NUMERIC,
    cidade VARCHAR(60),
    uf VARCHAR(2),
    logotipo BLOB,
    ativa NUMERIC DEFAULT 1,
    PRIMARY KEY (codigo_empresa)
);

-- Inconsistências contábeis gravadas para exibição, por sessão; lidas pela visão
-- kesto_fis.inconsistencia_contabilizacao.
CREATE TABLE kesto_fis.inconsistencia_contabilizacao_sessao (
    id_inconsistencia_contabilizacao INTEGER PRIMARY KEY,
    sessao VARCHAR(100) NOT NULL,
    codigo_empresa NUMERIC,
    data DATE,
    chave VARCHAR(100),
    especie VARCHAR(30),
    documento VARCHAR(60),
    descricao_erro VARCHAR(4000),
    data_criacao DATE DEFAULT (datetime('now', 'localtime'))
);

CREATE INDEX kesto_fis.ix_inconsistencia_contabilizacao_sessao
    ON inconsistencia_contabilizacao_sessao (sessao);

-- Inconsistências apontadas pela integração contábil, aguardando gravação (por usuário).
CREATE TABLE kesto_fis.inconsistencia_pendente (
    id_inconsistencia_pendente INTEGER PRIMARY KEY,
    usuario VARCHAR(60) NOT NULL,
    codigo_empresa NUMERIC,
    data DATE,
    chave VARCHAR(100),
    especie VARCHAR(30),
    documento VARCHAR(60),
    descricao_erro VARCHAR(4000)
);

-- Sequências do esquema: nextval('kesto_fis.<nome>') incrementa a linha de mesmo nome.
CREATE TABLE kesto_fis.esteira_sequence (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL DEFAULT 0
);
