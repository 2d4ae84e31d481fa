-- Tabelas, índices e sequências do esquema kesto_mat (SQLite: arquivo kesto_mat.db anexado como kesto_mat).

-- Almoxarifados (depósitos de estoque).
CREATE TABLE kesto_mat.almoxarifado (
    codigo_almoxarifado NUMERIC NOT NULL,
    codigo_empresa NUMERIC NOT NULL,
    descricao VARCHAR(100) NOT NULL,
    PRIMARY KEY (codigo_almoxarifado)
);

-- Materiais de estoque; o produto aponta seu material.
CREATE TABLE kesto_mat.material (
    codigo_material NUMERIC NOT NULL,
    descricao VARCHAR(200) NOT NULL,
    codigo_almoxarifado NUMERIC,
    id_layout_exp NUMERIC,
    codigo_unidade_medida VARCHAR(10),
    PRIMARY KEY (codigo_material)
);

-- Parâmetros de materiais por empresa.
CREATE TABLE kesto_mat.parametro_materiais (
    codigo_empresa NUMERIC NOT NULL,
    dias_futuros_estoque NUMERIC,
    PRIMARY KEY (codigo_empresa)
);

-- Tipos de movimentação de estoque.
CREATE TABLE kesto_mat.tipo_movimentacao (
    codigo_tipo_movimentacao NUMERIC NOT NULL,
    descricao VARCHAR(100) NOT NULL,
    codigo_especie VARCHAR(10),
    entrada_saida VARCHAR(1),
    PRIMARY KEY (codigo_tipo_movimentacao)
);

-- Sequências do esquema: nextval('kesto_mat.<nome>') incrementa a linha de mesmo nome.
CREATE TABLE kesto_mat.esteira_sequence (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL DEFAULT 0
);
