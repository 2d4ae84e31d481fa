-- Tabelas, índices e sequências do esquema kesto_mat (PostgreSQL).

create table kesto_mat.almoxarifado (
    codigo_almoxarifado numeric not null,
    codigo_empresa numeric not null,
    descricao varchar(100) not null,
    primary key (codigo_almoxarifado)
);
comment on table kesto_mat.almoxarifado is 'Almoxarifados (depósitos de estoque).';

create table kesto_mat.material (
    codigo_material numeric not null,
    descricao varchar(200) not null,
    codigo_almoxarifado numeric,
    id_layout_exp numeric,
    codigo_unidade_medida varchar(10),
    primary key (codigo_material)
);
comment on table kesto_mat.material is 'Materiais de estoque; o produto aponta seu material.';

create table kesto_mat.parametro_materiais (
    codigo_empresa numeric not null,
    dias_futuros_estoque numeric,
    primary key (codigo_empresa)
);
comment on table kesto_mat.parametro_materiais is 'Parâmetros de materiais por empresa.';

create table kesto_mat.tipo_movimentacao (
    codigo_tipo_movimentacao numeric not null,
    descricao varchar(100) not null,
    codigo_especie varchar(10),
    entrada_saida varchar(1),
    primary key (codigo_tipo_movimentacao)
);
comment on table kesto_mat.tipo_movimentacao is 'Tipos de movimentação de estoque.';
