-- Tabelas, índices e sequências do esquema kesto_ven (SQLite: arquivo kesto_ven.db anexado como kesto_ven).

-- Linhas de produtos (origem D desossa, M abate, I industrializados, E embutidos, T terceiros).
CREATE TABLE kesto_ven.linha (
    id_linha NUMERIC NOT NULL,
    descricao VARCHAR(100) NOT NULL,
    origem VARCHAR(1),
    PRIMARY KEY (id_linha)
);

-- Embalagens externas (caixas) e seu peso em kg.
CREATE TABLE kesto_ven.embalagem (
    id_embalagem NUMERIC NOT NULL,
    descricao VARCHAR(100) NOT NULL,
    peso NUMERIC,
    PRIMARY KEY (id_embalagem)
);

-- Produtos acabados e matérias-primas.
CREATE TABLE kesto_ven.produto (
    sequencial_produto NUMERIC NOT NULL,
    codigo_produto VARCHAR(20) NOT NULL,
    descricao VARCHAR(200) NOT NULL,
    codigo_material NUMERIC,
    id_linha NUMERIC,
    id_grupo NUMERIC,
    id_embalagem NUMERIC,
    codigo_almoxarifado NUMERIC,
    codigo_unidade_medida VARCHAR(10),
    ativo NUMERIC DEFAULT 1,
    permite_peso_padrao NUMERIC DEFAULT 0,
    tipo_peso_padrao VARCHAR(1),
    peso_liquido NUMERIC,
    peso_bruto NUMERIC,
    tara_producao NUMERIC DEFAULT 0,
    tara_peca NUMERIC DEFAULT 0,
    utiliza_embalagem_plastica NUMERIC DEFAULT 0,
    peso_embalagem_plastica NUMERIC DEFAULT 0,
    tipo_classificacao VARCHAR(10),
    utiliza_gancheira NUMERIC DEFAULT 0,
    tara_gancheira NUMERIC DEFAULT 0,
    tara_carretilha NUMERIC DEFAULT 0,
    variacao_peso_padrao_minimo NUMERIC DEFAULT 0,
    variacao_peso_padrao_maximo NUMERIC DEFAULT 0,
    limite_minimo_peso NUMERIC,
    limite_maximo_peso NUMERIC,
    qtd_minima_pecas NUMERIC,
    qtd_maxima_pecas NUMERIC,
    dias_validade NUMERIC,
    dias_congelamento NUMERIC,
    calcula_validade_sobre VARCHAR(1),
    PRIMARY KEY (sequencial_produto)
);

-- Descrição do produto por idioma de etiqueta.
CREATE TABLE kesto_ven.produto_pcp (
    sequencial_produto NUMERIC NOT NULL,
    id_idioma NUMERIC NOT NULL,
    descricao VARCHAR(200) NOT NULL,
    PRIMARY KEY (sequencial_produto, id_idioma)
);

-- Ordens de venda (o destino de abate define o mercado).
CREATE TABLE kesto_ven.ordem_venda (
    id_ordem_venda NUMERIC NOT NULL,
    codigo_empresa NUMERIC NOT NULL,
    codigo_cliente NUMERIC,
    id_destino_abate NUMERIC,
    data_emissao DATE,
    situacao VARCHAR(1) DEFAULT 'A',
    observacao VARCHAR(400),
    PRIMARY KEY (id_ordem_venda)
);

-- Layouts de etiqueta: comando SQL e modelos ZPL por resolução, ou lista de campos.
CREATE TABLE kesto_ven.layout_exp (
    id_layout_exp NUMERIC NOT NULL,
    descricao VARCHAR(200) NOT NULL,
    prefixo VARCHAR(20),
    extensao VARCHAR(10),
    tipo VARCHAR(10),
    id_idioma NUMERIC,
    sql TEXT,
    ativo NUMERIC DEFAULT 1,
    novo_layout NUMERIC DEFAULT 0,
    layout_etiqueta TEXT,
    layout_etiqueta_300dpi TEXT,
    layout_etiqueta_600dpi TEXT,
    data_utilizacao DATE,
    quantidade_utilizacao NUMERIC DEFAULT 0,
    PRIMARY KEY (id_layout_exp)
);

-- Registros (linhas) dos layouts de lista de campos.
CREATE TABLE kesto_ven.layout_exp_registro (
    id_layout_exp_registro NUMERIC NOT NULL,
    id_layout_exp NUMERIC NOT NULL,
    ordem NUMERIC NOT NULL,
    fixo NUMERIC DEFAULT 0,
    descricao VARCHAR(100),
    PRIMARY KEY (id_layout_exp_registro)
);

-- Campos dos registros dos layouts de lista de campos.
CREATE TABLE kesto_ven.layout_exp_campo (
    id_layout_exp_campo NUMERIC NOT NULL,
    id_layout_exp_registro NUMERIC NOT NULL,
    ordem NUMERIC NOT NULL,
    tipo VARCHAR(1) NOT NULL,
    formato VARCHAR(60),
    tamanho NUMERIC,
    conteudo VARCHAR(4000),
    nome VARCHAR(100),
    elimina_espaco_vazio NUMERIC DEFAULT 0,
    PRIMARY KEY (id_layout_exp_campo)
);

-- Recepções de produtos de terceiros.
CREATE TABLE kesto_ven.recepcao_produto (
    id_recepcao_produto NUMERIC NOT NULL,
    codigo_empresa NUMERIC,
    data_recepcao DATE,
    tipo_certificado VARCHAR(30),
    certificado_sanitario VARCHAR(60),
    PRIMARY KEY (id_recepcao_produto)
);

CREATE UNIQUE INDEX kesto_ven.ux_produto_codigo ON produto (codigo_produto);
CREATE INDEX kesto_ven.ix_layout_exp_registro_layout ON layout_exp_registro (id_layout_exp);
CREATE INDEX kesto_ven.ix_layout_exp_campo_registro ON layout_exp_campo (id_layout_exp_registro);

-- Sequências do esquema: nextval('kesto_ven.<nome>') incrementa a linha de mesmo nome.
CREATE TABLE kesto_ven.esteira_sequence (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL DEFAULT 0
);
