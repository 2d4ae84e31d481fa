-- Tabelas, índices e sequências do esquema kesto_pec (PostgreSQL).

create table kesto_pec.parametros (
    codigo_empresa numeric not null,
    habilitado_ue numeric default 0,
    primary key (codigo_empresa)
);
comment on table kesto_pec.parametros is 'Parâmetros da pecuária por empresa.';

create table kesto_pec.destino_abate (
    id_destino_abate numeric not null,
    descricao varchar(100) not null,
    sigla varchar(10),
    formatacao_lote varchar(30),
    mercado_interno numeric default 0,
    tipo_destino varchar(1),
    modelo_rastreabilidade varchar(1),
    utiliza_controle_peca numeric default 0,
    data_producao_data_abate numeric default 0,
    exige_etiqueta_interna numeric default 0,
    utiliza_separacao_lote numeric default 0,
    controle_lote_por_op numeric default 0,
    qtde_maxima_kg_lote numeric,
    tempo_parada_lote numeric,
    utiliza_coleta_lote numeric default 0,
    coleta_primeira_caixa_lote numeric default 0,
    coleta_ultima_caixa_lote numeric default 0,
    coleta_aleatoria_caixa_lote numeric default 0,
    qtde_caixa_coleta_lote numeric default 0,
    primary key (id_destino_abate)
);
comment on table kesto_pec.destino_abate is 'Destinos de abate (mercados) com suas regras de lote de separação e amostragem.';

create table kesto_pec.ordem_compra_gado (
    id_ordem_compra_gado numeric not null,
    codigo_empresa numeric not null,
    data_abate timestamp(0),
    primary key (id_ordem_compra_gado)
);
comment on table kesto_pec.ordem_compra_gado is 'Ordens de compra de gado.';

create table kesto_pec.lote_abate (
    id_lote_abate numeric not null,
    id_ordem_compra_gado numeric,
    numero_lote numeric,
    data_abate timestamp(0),
    primary key (id_lote_abate)
);
comment on table kesto_pec.lote_abate is 'Lotes de abate.';

create table kesto_pec.carcaca_pesagem (
    id_carcaca_pesagem numeric not null,
    id_lote_abate numeric,
    peso numeric,
    data_pesagem timestamp(0),
    primary key (id_carcaca_pesagem)
);
comment on table kesto_pec.carcaca_pesagem is 'Pesagens de carcaça.';

create table kesto_pec.registro_abate (
    id_registro_abate numeric not null,
    id_lote_abate numeric,
    id_carcaca_pesagem numeric,
    codigo_empresa numeric,
    data_abate timestamp(0),
    cracha varchar(30),
    resultado_classificacao varchar(2),
    imprimiu numeric default 0,
    segunda_via numeric default 0,
    usuario_segunda_via varchar(60),
    primary key (id_registro_abate)
);
comment on table kesto_pec.registro_abate is 'Registros de abate (classificação da carcaça).';

create table kesto_pec.pesagem_desossa (
    id_pesagem_desossa numeric not null,
    id_ordem_producao numeric,
    sequencial_produto numeric,
    peso numeric,
    data_pesagem timestamp(0),
    primary key (id_pesagem_desossa)
);
comment on table kesto_pec.pesagem_desossa is 'Pesagens de entrada na desossa.';

create index ix_registro_abate_data on kesto_pec.registro_abate (data_abate, codigo_empresa);
-- Piece balance: deboning weighings of a production order, carcasses of a slaughter date.
create index ix_pesagem_desossa_ordem on kesto_pec.pesagem_desossa (id_ordem_producao);
create index ix_ordem_compra_gado_abate on kesto_pec.ordem_compra_gado (data_abate, codigo_empresa);
create index ix_lote_abate_ordem_compra on kesto_pec.lote_abate (id_ordem_compra_gado);
create index ix_carcaca_pesagem_lote on kesto_pec.carcaca_pesagem (id_lote_abate);
create index ix_registro_abate_carcaca on kesto_pec.registro_abate (id_carcaca_pesagem);
