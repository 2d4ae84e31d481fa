-- Tabelas, índices e sequências do esquema kesto_ven (PostgreSQL).

create table kesto_ven.linha (
    id_linha numeric not null,
    descricao varchar(100) not null,
    origem varchar(1),
    primary key (id_linha)
);
comment on table kesto_ven.linha is 'Linhas de produtos (origem D desossa, M abate, I industrializados, E embutidos, T terceiros).';

create table kesto_ven.embalagem (
    id_embalagem numeric not null,
    descricao varchar(100) not null,
    peso numeric,
    primary key (id_embalagem)
);
comment on table kesto_ven.embalagem is 'Embalagens externas (caixas) e seu peso em kg.';

create table kesto_ven.produto (
    sequencial_produto numeric not null,
    codigo_produto varchar(20) not null,
    descricao varchar(200) not null,
    codigo_material numeric,
    id_linha numeric,
    id_grupo numeric,
    id_embalagem numeric,
    codigo_almoxarifado numeric,
    codigo_unidade_medida varchar(10),
    ativo numeric default 1,
    permite_peso_padrao numeric default 0,
    tipo_peso_padrao varchar(1),
    peso_liquido numeric,
    peso_bruto numeric,
    tara_producao numeric default 0,
    tara_peca numeric default 0,
    utiliza_embalagem_plastica numeric default 0,
    peso_embalagem_plastica numeric default 0,
    tipo_classificacao varchar(10),
    utiliza_gancheira numeric default 0,
    tara_gancheira numeric default 0,
    tara_carretilha numeric default 0,
    variacao_peso_padrao_minimo numeric default 0,
    variacao_peso_padrao_maximo numeric default 0,
    limite_minimo_peso numeric,
    limite_maximo_peso numeric,
    qtd_minima_pecas numeric,
    qtd_maxima_pecas numeric,
    dias_validade numeric,
    dias_congelamento numeric,
    calcula_validade_sobre varchar(1),
    primary key (sequencial_produto)
);
comment on table kesto_ven.produto is 'Produtos acabados e matérias-primas.';

create table kesto_ven.produto_pcp (
    sequencial_produto numeric not null,
    id_idioma numeric not null,
    descricao varchar(200) not null,
    primary key (sequencial_produto, id_idioma)
);
comment on table kesto_ven.produto_pcp is 'Descrição do produto por idioma de etiqueta.';

create table kesto_ven.ordem_venda (
    id_ordem_venda numeric not null,
    codigo_empresa numeric not null,
    codigo_cliente numeric,
    id_destino_abate numeric,
    data_emissao timestamp(0),
    situacao varchar(1) default 'A',
    observacao varchar(400),
    primary key (id_ordem_venda)
);
comment on table kesto_ven.ordem_venda is 'Ordens de venda (o destino de abate define o mercado).';

create table kesto_ven.layout_exp (
    id_layout_exp numeric not null,
    descricao varchar(200) not null,
    prefixo varchar(20),
    extensao varchar(10),
    tipo varchar(10),
    id_idioma numeric,
    sql text,
    ativo numeric default 1,
    novo_layout numeric default 0,
    layout_etiqueta text,
    layout_etiqueta_300dpi text,
    layout_etiqueta_600dpi text,
    data_utilizacao timestamp(0),
    quantidade_utilizacao numeric default 0,
    primary key (id_layout_exp)
);
comment on table kesto_ven.layout_exp is 'Layouts de etiqueta: comando SQL e modelos ZPL por resolução, ou lista de campos.';

create table kesto_ven.layout_exp_registro (
    id_layout_exp_registro numeric not null,
    id_layout_exp numeric not null,
    ordem numeric not null,
    fixo numeric default 0,
    descricao varchar(100),
    primary key (id_layout_exp_registro)
);
comment on table kesto_ven.layout_exp_registro is 'Registros (linhas) dos layouts de lista de campos.';

create table kesto_ven.layout_exp_campo (
    id_layout_exp_campo numeric not null,
    id_layout_exp_registro numeric not null,
    ordem numeric not null,
    tipo varchar(1) not null,
    formato varchar(60),
    tamanho numeric,
    conteudo varchar(4000),
    nome varchar(100),
    elimina_espaco_vazio numeric default 0,
    primary key (id_layout_exp_campo)
);
comment on table kesto_ven.layout_exp_campo is 'Campos dos registros dos layouts de lista de campos.';

create table kesto_ven.recepcao_produto (
    id_recepcao_produto numeric not null,
    codigo_empresa numeric,
    data_recepcao timestamp(0),
    tipo_certificado varchar(30),
    certificado_sanitario varchar(60),
    primary key (id_recepcao_produto)
);
comment on table kesto_ven.recepcao_produto is 'Recepções de produtos de terceiros.';

create unique index ux_produto_codigo on kesto_ven.produto (codigo_produto);
create index ix_layout_exp_registro_layout on kesto_ven.layout_exp_registro (id_layout_exp);
create index ix_layout_exp_campo_registro on kesto_ven.layout_exp_campo (id_layout_exp_registro);
