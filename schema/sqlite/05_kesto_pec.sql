-- Tabelas, índices e sequências do esquema kesto_pec (SQLite: arquivo kesto_pec.db anexado como kesto_pec).

-- Parâmetros da pecuária por empresa.
CREATE TABLE kesto_pec.parametros (
    codigo_empresa NUMERIC NOT NULL,
    habilitado_ue NUMERIC DEFAULT 0,
    PRIMARY KEY (codigo_empresa)
);

-- Destinos de abate (mercados) com suas regras de lote de separação e amostragem.
CREATE TABLE kesto_pec.destino_abate (
    id_destino_abate NUMERIC NOT NULL,
    descricao VARCHAR(100) NOT NULL,
    sigla VARCHAR(10),
    formatacao_lote VARCHAR(30),
    mercado_interno NUMERIC DEFAULT 0,
    tipo_destino VARCHAR(1),
    modelo_rastreabilidade VARCHAR(1),
    utiliza_controle_peca NUMERIC DEFAULT 0,
    data_producao_data_abate NUMERIC DEFAULT 0,
    exige_etiqueta_interna NUMERIC DEFAULT 0,
    utiliza_separacao_lote NUMERIC DEFAULT 0,
    controle_lote_por_op NUMERIC DEFAULT 0,
    qtde_maxima_kg_lote NUMERIC,
    tempo_parada_lote NUMERIC,
    utiliza_coleta_lote NUMERIC DEFAULT 0,
    coleta_primeira_caixa_lote NUMERIC DEFAULT 0,
    coleta_ultima_caixa_lote NUMERIC DEFAULT 0,
    coleta_aleatoria_caixa_lote NUMERIC DEFAULT 0,
    qtde_caixa_coleta_lote NUMERIC DEFAULT 0,
    PRIMARY KEY (id_destino_abate)
);

-- Ordens de compra de gado.
CREATE TABLE kesto_pec.ordem_compra_gado (
    id_ordem_compra_gado NUMERIC NOT NULL,
    codigo_empresa NUMERIC NOT NULL,
    data_abate DATE,
    PRIMARY KEY (id_ordem_compra_gado)
);

-- Lotes de abate.
CREATE TABLE kesto_pec.lote_abate (
    id_lote_abate NUMERIC NOT NULL,
    id_ordem_compra_gado NUMERIC,
    numero_lote NUMERIC,
    data_abate DATE,
    PRIMARY KEY (id_lote_abate)
);

-- Pesagens de carcaça.
CREATE TABLE kesto_pec.carcaca_pesagem (
    id_carcaca_pesagem NUMERIC NOT NULL,
    id_lote_abate NUMERIC,
    peso NUMERIC,
    data_pesagem DATE,
    PRIMARY KEY (id_carcaca_pesagem)
);

-- Registros de abate (classificação da carcaça).
CREATE TABLE kesto_pec.registro_abate (
    id_registro_abate NUMERIC NOT NULL,
    id_lote_abate NUMERIC,
    id_carcaca_pesagem NUMERIC,
    codigo_empresa NUMERIC,
    data_abate DATE,
    cracha VARCHAR(30),
    resultado_classificacao VARCHAR(2),
    imprimiu NUMERIC DEFAULT 0,
    segunda_via NUMERIC DEFAULT 0,
    usuario_segunda_via VARCHAR(60),
    PRIMARY KEY (id_registro_abate)
);

-- Pesagens de entrada na desossa.
CREATE TABLE kesto_pec.pesagem_desossa (
    id_pesagem_desossa NUMERIC NOT NULL,
    id_ordem_producao NUMERIC,
    sequencial_produto NUMERIC,
    peso NUMERIC,
    data_pesagem DATE,
    PRIMARY KEY (id_pesagem_desossa)
);

CREATE INDEX kesto_pec.ix_registro_abate_data ON registro_abate (data_abate, codigo_empresa);
-- Piece balance: deboning weighings of a production order, carcasses of a slaughter date.
CREATE INDEX kesto_pec.ix_pesagem_desossa_ordem ON pesagem_desossa (id_ordem_producao);
CREATE INDEX kesto_pec.ix_ordem_compra_gado_abate ON ordem_compra_gado (data_abate, codigo_empresa);
CREATE INDEX kesto_pec.ix_lote_abate_ordem_compra ON lote_abate (id_ordem_compra_gado);
CREATE INDEX kesto_pec.ix_carcaca_pesagem_lote ON carcaca_pesagem (id_lote_abate);
CREATE INDEX kesto_pec.ix_registro_abate_carcaca ON registro_abate (id_carcaca_pesagem);

-- Sequências do esquema: nextval('kesto_pec.<nome>') incrementa a linha de mesmo nome.
CREATE TABLE kesto_pec.esteira_sequence (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL DEFAULT 0
);
