-- Tabelas, índices e sequências do esquema kesto_pcp (PostgreSQL).

create table kesto_pcp.parametros (
    codigo_empresa numeric not null,
    producao varchar(10),
    reprocessamento varchar(10),
    reclassificacao varchar(10),
    miudos varchar(10),
    desossa varchar(10),
    hora_inicio_dia timestamp(0),
    id_tabela_pcp numeric,
    utiliza_controle_producao numeric default 0,
    atualiza_tara_embalagem numeric default 0,
    informar_layout_reprocesso numeric default 0,
    impressao_automatica_producao numeric default 0,
    impressao_automatica_miudos numeric default 0,
    impressao_automatica_tendal numeric default 0,
    sql_carne_com_osso text,
    utiliza_estocagem_producao numeric default 0,
    utiliza_estocagem_miudos numeric default 0,
    tipo_mov_industrializado numeric,
    tara_carretilha numeric default 0,
    tara_gancheira numeric default 0,
    desmontar_pallet_ler_etq_exp numeric default 0,
    imprime_lote_abate_testeira numeric default 0,
    utiliza_controle_paradas numeric default 0,
    id_motivo_estorno numeric,
    primary key (codigo_empresa)
);
comment on table kesto_pcp.parametros is 'Parâmetros de produção por empresa.';

create table kesto_pcp.parametro_numero_etiqueta (
    codigo_empresa numeric not null,
    formato_numero_caixa varchar(30),
    imprime_empresa numeric default 0,
    primary key (codigo_empresa)
);
comment on table kesto_pcp.parametro_numero_etiqueta is 'Formato do número de caixa por empresa.';

create table kesto_pcp.turno (
    id_turno numeric not null,
    codigo_empresa numeric not null,
    descricao varchar(60) not null,
    hora_inicio varchar(5) not null,
    hora_fim varchar(5) not null,
    primary key (id_turno)
);
comment on table kesto_pcp.turno is 'Turnos de trabalho (''HH24:MI''; um turno que termina antes de começar passa da meia-noite).';

create table kesto_pcp.linha_producao (
    id_linha_producao numeric not null,
    codigo_empresa numeric not null,
    descricao varchar(100) not null,
    ativa numeric default 1,
    utiliza_esteira_automatizada numeric default 0,
    fornecedor_esteira_automat varchar(30),
    codigo_almoxarifado_producao numeric,
    id_layout_pre_etq_produto numeric,
    layout_pre_etq_quantidade numeric,
    tipo_processo varchar(1),
    codigo_fabrica varchar(10),
    desativar_controle_pc_produz numeric default 0,
    permite_selecionar_op numeric default 0,
    lote_abate_etiqueta_op_destino numeric default 0,
    informar_qtde_pecas numeric default 0,
    possui_etapas_producao numeric default 0,
    localiza_op_said_prod_codbarra numeric default 0,
    identifica_produto_produzir numeric default 0,
    permite_alt_dt_impres_sd_prd numeric default 0,
    id_layout_etq_entrada_desossa numeric,
    id_layout_pre_etq_erro numeric,
    imprime_etiqueta_erro numeric default 0,
    timeout_pesagem numeric default 7000,
    host_automatizacao varchar(100),
    port_automatizacao numeric,
    primary key (id_linha_producao)
);
comment on table kesto_pcp.linha_producao is 'Linhas de produção; as automatizadas têm o fornecedor da esteira e a conexão do controlador.';

create table kesto_pcp.usuario_linha_producao (
    id_linha_producao numeric not null,
    usuario varchar(60) not null,
    primary key (id_linha_producao, usuario)
);
comment on table kesto_pcp.usuario_linha_producao is 'Usuários do banco que podem operar cada linha.';

create table kesto_pcp.processo (
    id_processo numeric not null,
    descricao_processo varchar(100) not null,
    primary key (id_processo)
);
comment on table kesto_pcp.processo is 'Processos de produção.';

create table kesto_pcp.linha_producao_processo (
    id_linha_producao_processo numeric not null,
    id_linha_producao numeric not null,
    id_processo numeric not null,
    sequencia numeric,
    pesagem_entrada varchar(1),
    pesagem_saida varchar(1),
    agrupar varchar(10),
    imprimir_etiqueta numeric default 0,
    codigo_almoxarifado numeric,
    primary key (id_linha_producao_processo)
);
comment on table kesto_pcp.linha_producao_processo is 'Processos de cada linha; pesagem ''A'' automática, ''M'' manual.';

create table kesto_pcp.familia (
    id_familia numeric not null,
    descricao varchar(100) not null,
    primary key (id_familia)
);
comment on table kesto_pcp.familia is 'Famílias de produtos.';

create table kesto_pcp.grupo (
    id_grupo numeric not null,
    descricao varchar(100) not null,
    id_familia numeric,
    primary key (id_grupo)
);
comment on table kesto_pcp.grupo is 'Grupos de produtos.';

create table kesto_pcp.familia_materia_prima (
    id_familia numeric not null,
    codigo_material numeric not null,
    primary key (id_familia, codigo_material)
);
comment on table kesto_pcp.familia_materia_prima is 'Matérias-primas de cada família (parâmetro de rendimento).';

create table kesto_pcp.grupo_materia_prima (
    id_grupo numeric not null,
    sequencial_produto numeric not null,
    primary key (id_grupo, sequencial_produto)
);
comment on table kesto_pcp.grupo_materia_prima is 'Produtos de matéria-prima de cada grupo.';

create table kesto_pcp.familia_composicao_produto (
    id_familia_composicao_produto numeric not null,
    sequencial_produto numeric not null,
    id_grupo numeric not null,
    primary key (id_familia_composicao_produto)
);
comment on table kesto_pcp.familia_composicao_produto is 'Grupos que compõem um produto.';

create table kesto_pcp.parametro_lote (
    id_parametro_lote numeric not null,
    codigo_empresa numeric,
    numero_lote numeric,
    operacao_lote varchar(2),
    descricao varchar(100),
    data_lote timestamp(0),
    ativo numeric default 1,
    primary key (id_parametro_lote)
);
comment on table kesto_pcp.parametro_lote is 'Lotes de produção (operação RP reprocesso, RC reclassificação).';

create table kesto_pcp.tabela_pcp (
    id_tabela_pcp numeric not null,
    codigo_empresa numeric not null,
    id_linha_producao numeric,
    descricao varchar(200),
    data_programacao timestamp(0),
    situacao varchar(1) default 'A',
    prioridade numeric default 0,
    operacao varchar(2),
    origem varchar(1),
    id_ordem_venda numeric,
    id_familia numeric,
    id_turno numeric,
    data_criacao timestamp(0) default public.esteira_agora(),
    usuario_criacao varchar(60),
    primary key (id_tabela_pcp)
);
comment on table kesto_pcp.tabela_pcp is 'Ordens de produção (OP). Situação ''A'' aberta, ''C'' concluída, ''P'' pausada.';

create table kesto_pcp.item_tabela_pcp (
    id_item_tabela_pcp numeric not null,
    id_tabela_pcp numeric not null,
    sequencial_produto numeric not null,
    situacao varchar(1) default 'A',
    prioridade_producao numeric default 0,
    quantidade_produzir numeric,
    quantidade_produzida numeric default 0,
    tolerancia numeric,
    tipo_unidade_medida varchar(1),
    id_processo numeric,
    id_ordem_venda numeric,
    id_parametro_lote numeric,
    id_layout_exp numeric,
    id_layout_exp_reprocesso numeric,
    id_idioma numeric,
    dias_validade numeric,
    data_producao timestamp(0),
    data_etiqueta timestamp(0),
    data_abate timestamp(0),
    sexo varchar(1),
    tara_embalagem numeric,
    tara_ordem_producao numeric,
    fator_rastreabilidade_desossa numeric,
    qtd_minima_pecas numeric,
    qtd_maxima_pecas numeric,
    limite_minimo_peso numeric,
    limite_maximo_peso numeric,
    codigo_almoxarifado numeric,
    imprime_etiqueta_pallet numeric default 0,
    id_layout_etiqueta_pallet numeric,
    quantidade_produzida_pallet numeric,
    unidade_produzida_pallet varchar(1),
    enderecar_automaticamente numeric,
    id_endereco_almoxarifado numeric,
    pallet_distinto numeric default 0,
    primary key (id_item_tabela_pcp)
);
comment on table kesto_pcp.item_tabela_pcp is 'Itens das ordens de produção. Situação ''A'' aberto, ''C'' concluído, ''P'' em pausa; unidade ''U'' unidades, ''P'' peso.';

create table kesto_pcp.historico_horas_tabela_pcp (
    id_historico_horas_tabela_pcp numeric not null,
    id_tabela_pcp numeric not null,
    situacao varchar(1) not null,
    data_inicio timestamp(0) not null,
    data_fim timestamp(0),
    usuario varchar(60),
    data_fechamento timestamp(0),
    usuario_fechamento varchar(60),
    data_encerramento timestamp(0),
    observacao varchar(400),
    primary key (id_historico_horas_tabela_pcp)
);
comment on table kesto_pcp.historico_horas_tabela_pcp is 'Histórico do controle de produção de cada OP: ''A'' iniciada, ''S'' retomada, ''P'' parada, ''F'' finalizada.';

create table kesto_pcp.ordem_producao (
    id_ordem_producao numeric not null,
    id_tabela_pcp numeric,
    codigo_empresa numeric,
    data timestamp(0),
    primary key (id_ordem_producao)
);
comment on table kesto_pcp.ordem_producao is 'Ordens de produção da desossa (entrada de matéria-prima).';

create table kesto_pcp.parametro_balanca (
    id_parametro_balanca numeric not null,
    codigo_empresa numeric not null,
    estacao varchar(60) not null,
    balanca varchar(60),
    armazena_buffer numeric,
    bits_dados numeric,
    bits_parada numeric,
    bits_segundos numeric,
    caracter_estab varchar(5),
    caracter_zerada varchar(5),
    casas_decimais_arredonda_peso numeric,
    controle_fluxo varchar(20),
    fim_string numeric,
    inicio_string numeric,
    intervalo_peso numeric,
    mascara_string_peso varchar(60),
    numero_decimais numeric,
    paridade varchar(20),
    porta varchar(60),
    posicoes_estab numeric,
    posicoes_peso numeric,
    quantidade_verificacao_peso numeric,
    sleep numeric,
    tamanho_string numeric,
    utiliza_estabilizacao_balanca numeric,
    variacao_verificacao_peso numeric,
    utiliza_estabilizacao_balancao numeric,
    porta_leitor varchar(60),
    tipo_leitor varchar(30),
    string_inicio_leitor varchar(20),
    string_fim_leitor varchar(20),
    bits_segundos_leitor numeric,
    bits_dados_leitor numeric,
    bits_parada_leitor numeric,
    paridade_leitor varchar(20),
    controle_fluxo_leitor varchar(20),
    usa_spool_impressao_etiqueta numeric default 0,
    terminal_sem_porta_serial numeric default 0,
    tamanho_string_leitor_ph numeric,
    numero_decimais_medicao_ph numeric,
    posicao_inicio_medicao_ph numeric,
    tamanho_medicao_ph numeric,
    string_fim_leitor_ph varchar(20),
    string_inicio_leitor_ph varchar(20),
    controle_fluxo_leitor_ph varchar(20),
    bits_parada_leitor_ph numeric,
    paridade_leitor_ph varchar(20),
    bits_dados_leitor_ph numeric,
    bits_segundos_leitor_ph numeric,
    porta_leitor_ph varchar(60),
    tipo_leitor_ph varchar(30),
    utiliza_rfid numeric default 0,
    utiliza_leitor_ph numeric default 0,
    equip_clas_confirmacao_auto numeric default 0,
    equip_clas_carc_ini_str varchar(20),
    equip_clas_carc_fim_str varchar(20),
    equip_clas_utiliza numeric default 0,
    equip_clas_porta varchar(60),
    equip_clas_bits_segundos numeric,
    equip_clas_bits_dados numeric,
    equip_clas_paridade varchar(20),
    equip_clas_bits_parada numeric,
    equip_clas_controle_fluxo varchar(20),
    equip_clas_inicio_toucinho numeric,
    equip_clas_tamanho_toucinho numeric,
    equip_clas_inicio_lombo numeric,
    equip_clas_tamanho_lombo numeric,
    equip_clas_inicio_pcm numeric,
    equip_clas_tamanho_pcm numeric,
    trocar_prod_balanca_zerada numeric default 0,
    porta_impressora_1 varchar(200),
    porta_impressora_2 varchar(200),
    terminal_dif numeric default 0,
    enviar_feedback_leitor_serial numeric default 0,
    tipo_leitor_2 varchar(30),
    porta_leitor_2 varchar(60),
    bits_segundos_leitor_2 numeric,
    bits_dados_leitor_2 numeric,
    paridade_leitor_2 varchar(20),
    bits_parada_leitor_2 numeric,
    controle_fluxo_leitor_2 varchar(20),
    tamanho_string_leitor_2 numeric,
    string_inicio_leitor_2 varchar(20),
    string_fim_leitor_2 varchar(20),
    env_feedback_leitor_serial_2 numeric default 0,
    ativa_leitor_2 numeric default 0,
    resolucao_impressora_zebra varchar(1) default '1',
    plc_comunicacao varchar(30),
    plc_tag_server varchar(200),
    plc_tag_identificador varchar(200),
    plc_tag_read_item1 varchar(200),
    plc_tag_write_item1 varchar(200),
    primary key (id_parametro_balanca)
);
comment on table kesto_pcp.parametro_balanca is 'Periféricos de cada estação de trabalho por empresa (estação = nome do terminal em maiúsculas).';

create table kesto_pcp.balanca (
    id_balanca numeric not null,
    nome_modelo_balanca varchar(60) not null,
    rotina varchar(10),
    fabricante varchar(60),
    forma_envio_peso numeric,
    posicao_inicio_seq_pesagem numeric,
    tamanho_seq_pesagem numeric,
    primary key (id_balanca)
);
comment on table kesto_pcp.balanca is 'Modelos de balança (rotina ''G'' = leitura genérica).';

create table kesto_pcp.parametro_balanca_item (
    id_parametro_balanca_item numeric not null,
    id_parametro_balanca numeric not null,
    id_balanca numeric,
    descricao_balanca varchar(100),
    padrao numeric default 0,
    comunicacao varchar(1) default 'S',
    ip varchar(100),
    ip_porta numeric,
    detectar_porta_serial numeric default 0,
    comando_leitura_balanca numeric,
    protocolo_captura_peso numeric,
    tamanho_buffer numeric,
    forma_envio_peso numeric,
    posicao_inicio_seq_pesagem numeric,
    tamanho_seq_pesagem numeric,
    armazena_buffer numeric,
    bits_dados numeric,
    bits_parada numeric,
    bits_segundos numeric,
    caracter_estab varchar(5),
    caracter_zerada varchar(5),
    casas_decimais_arredonda_peso numeric,
    controle_fluxo varchar(20),
    fim_string numeric,
    inicio_string numeric,
    intervalo_peso numeric,
    mascara_string_peso varchar(60),
    numero_decimais numeric,
    paridade varchar(20),
    porta varchar(60),
    posicoes_estab numeric,
    posicoes_peso numeric,
    quantidade_verificacao_peso numeric,
    sleep numeric,
    tamanho_string numeric,
    utiliza_estabilizacao_balanca numeric,
    variacao_verificacao_peso numeric,
    primary key (id_parametro_balanca_item)
);
comment on table kesto_pcp.parametro_balanca_item is 'Balanças de cada estação; comunicação ''S'' serial, ''I'' TCP; padrao 1 = balança padrão.';

create table kesto_pcp.pre_etiqueta (
    id_pre_etiqueta numeric not null,
    id_alfa varchar(10),
    id_linha_producao numeric,
    sequencial_produto numeric,
    data_emissao timestamp(0) default public.esteira_agora(),
    usuario_emissao varchar(60),
    peso_liquido numeric,
    tara numeric,
    pecas numeric,
    id_lote_separacao numeric,
    data_criacao timestamp(0),
    sequencia_etiqueta numeric,
    amostra varchar(1) default 'N',
    amostra_automatica numeric default 0,
    user_separacao_amostra varchar(60),
    data_separacao_amostra timestamp(0),
    data_coleta_amostra timestamp(0),
    user_coleta_amostra varchar(60),
    ultima_etiqueta_lote numeric default 0,
    id_tabela_pcp numeric,
    primary key (id_pre_etiqueta)
);
comment on table kesto_pcp.pre_etiqueta is 'Pré-etiquetas impressas para as caixas; recebem peso, lote de separação e amostra na pesagem.';

create table kesto_pcp.lote_separacao (
    id_lote_separacao numeric not null,
    codigo_empresa numeric,
    data_lote timestamp(0) not null,
    sequencial_produto numeric not null,
    sequencia_lote numeric not null,
    peso_limite_lote numeric,
    peso_produzido numeric default 0,
    total_amostras numeric default 0,
    situacao varchar(1) default 'A',
    primary key (id_lote_separacao)
);
comment on table kesto_pcp.lote_separacao is 'Lotes de separação por data de produção e produto; situação ''A'' aberto, ''F'' fechado.';

create table kesto_pcp.lote_entrada (
    id_lote_entrada numeric not null,
    numero_caixa varchar(30),
    data_producao timestamp(0),
    sequencial_produto numeric not null,
    peso numeric,
    tipo_movimento numeric,
    especie_movimento varchar(10),
    data_validade timestamp(0),
    quantidade numeric,
    tipo_embalagem numeric,
    tara_total numeric,
    estorno numeric default 0,
    segunda_via numeric default 0,
    reprocessamento numeric default 0,
    reimpressao numeric default 0,
    producao numeric default 0,
    liberado numeric default 0,
    cancelado numeric default 0,
    codigo_almoxarifado numeric,
    tara_embalagem numeric,
    tara_caixa numeric,
    data_etiqueta timestamp(0),
    usuario_criacao varchar(60),
    data_criacao timestamp(0) default public.esteira_agora(),
    id_idioma numeric,
    data_impressa timestamp(0),
    sexo varchar(1),
    origem varchar(1),
    nome_terminal varchar(60),
    id_tabela_pcp numeric,
    id_item_tabela_pcp numeric,
    id_parametro_lote numeric,
    id_linha_producao numeric,
    codigo_sif numeric,
    utiliza_processo_producao numeric default 0,
    peso_recipiente numeric,
    qtde_vara numeric,
    tara_total_vara numeric,
    id_ordem_venda numeric,
    data_abate timestamp(0),
    data_congelamento timestamp(0),
    peso_padrao_real numeric,
    id_processo numeric,
    agruparprocesso varchar(10),
    id_lote_anterior numeric,
    id_local_producao numeric,
    id_pallet numeric,
    id_recipiente_industrial numeric,
    id_recepcao_origem numeric,
    id_rastreio_origem numeric,
    id_item_recepcao_produto numeric,
    id_item_lote_devolucao numeric,
    primary key (id_lote_entrada)
);
comment on table kesto_pcp.lote_entrada is 'Lotes de entrada: uma linha por caixa produzida (registro de estoque).';

create table kesto_pcp.lote_entrada_nao_impresso (
    id_lote_entrada_nao_impresso bigint generated by default as identity,
    id_lote_entrada numeric not null,
    numero_caixa varchar(30),
    sequencial_produto numeric,
    peso numeric,
    id_tabela_pcp numeric,
    id_linha_producao numeric,
    nome_terminal varchar(60),
    motivo varchar(4000),
    data_exclusao timestamp(0) default public.esteira_agora(),
    usuario_exclusao varchar(60),
    primary key (id_lote_entrada_nao_impresso)
);
comment on table kesto_pcp.lote_entrada_nao_impresso is 'Lotes de entrada excluídos por cancelamento da impressão, com o motivo.';

create table kesto_pcp.lote_entrada_lote_abate (
    id_lote_entrada_lote_abate numeric not null,
    id_lote_entrada numeric not null,
    id_lote_abate numeric not null,
    quantidade_peca numeric default 0,
    primary key (id_lote_entrada_lote_abate)
);
comment on table kesto_pcp.lote_entrada_lote_abate is 'Peças de cada lote de abate contidas em um lote de entrada.';

create table kesto_pcp.producao_automatica (
    id_producao_automatica numeric not null,
    id_linha_producao numeric,
    id_pre_etiqueta numeric,
    id_lote_entrada numeric,
    id_tabela_pcp numeric,
    data_producao timestamp(0),
    data_criacao timestamp(0),
    usuario_criacao varchar(60),
    string_plc varchar(400),
    mensagem_erro varchar(4000),
    origem_automatica numeric default 1,
    primary key (id_producao_automatica)
);
comment on table kesto_pcp.producao_automatica is 'Diário da linha automatizada: um evento por leitura (produção, erro ou falha).';

create table kesto_pcp.conta_corrente_lote (
    id_conta_corrente_lote numeric not null,
    id_lote_entrada numeric,
    id_nota_fiscal numeric,
    id_item_nota_fiscal numeric,
    id_ordem_venda numeric,
    id_item_ordem_venda numeric,
    id_requisicao numeric,
    sequencial_produto numeric,
    codigo_almoxarifado numeric,
    numero_caixa varchar(30),
    data_movimento timestamp(0),
    peso numeric,
    id_lote_origem numeric,
    tipo_movimento numeric,
    especie_movimento varchar(10),
    observacao varchar(400),
    entrada_saida varchar(1),
    quantidade numeric,
    data_criacao timestamp(0) default public.esteira_agora(),
    usuario_criacao varchar(60),
    primary key (id_conta_corrente_lote)
);
comment on table kesto_pcp.conta_corrente_lote is 'Conta corrente de estoque dos lotes (entradas ''E'' e saídas ''S'').';

create table kesto_pcp.etiqueta_interna (
    id_etiqueta_interna numeric not null,
    id_lote_entrada numeric,
    sequencial_produto numeric,
    codigo_barra varchar(60),
    data_criacao timestamp(0) default public.esteira_agora(),
    primary key (id_etiqueta_interna)
);
comment on table kesto_pcp.etiqueta_interna is 'Etiquetas internas (por peça) ligadas ao lote da caixa.';

create table kesto_pcp.prateleira (
    id_prateleira numeric not null,
    numero_prateleira numeric not null,
    sequencial_produto numeric,
    corredor numeric,
    primary key (id_prateleira)
);
comment on table kesto_pcp.prateleira is 'Prateleiras de estocagem (de produto ou avulsas).';

create table kesto_pcp.item_prateleira (
    id_item_prateleira numeric not null,
    id_prateleira numeric not null,
    ordem numeric not null,
    id_lote_entrada numeric,
    primary key (id_item_prateleira)
);
comment on table kesto_pcp.item_prateleira is 'Posições das prateleiras.';

create table kesto_pcp.segunda_via (
    id_segunda_via bigint generated by default as identity,
    id_lote_entrada numeric,
    id_motivo_segunda_via numeric,
    estacao varchar(60),
    data_criacao timestamp(0) default public.esteira_agora(),
    primary key (id_segunda_via)
);
comment on table kesto_pcp.segunda_via is 'Segundas vias de etiqueta impressas.';

create table kesto_pcp.estado_linha_automatizada (
    id_linha_producao numeric not null,
    estacao varchar(60) not null,
    executando numeric default 0 not null,
    desde timestamp(0) not null,
    alarme varchar(400),
    alarme_desde timestamp(0),
    ultima_etiqueta text,
    ultima_etiqueta_caixa varchar(30),
    ultima_etiqueta_em timestamp(0),
    atualizado_em timestamp(0) not null,
    primary key (id_linha_producao, estacao)
);
comment on table kesto_pcp.estado_linha_automatizada is 'O que cada estação de uma linha automatizada mantém atual: se executa a linha e desde quando, o alarme aberto (causa e desde quando), o ZPL da última etiqueta impressa e a última vez que deu notícia.';

create table kesto_pcp.recepcao_item_rastreado (
    id_recepcao_item_rastreado numeric not null,
    id_recepcao_produto numeric not null,
    sequencial_produto numeric,
    ignorar_recepcao numeric default 0,
    sif varchar(20),
    tipo varchar(30),
    documento varchar(60),
    data_producao timestamp(0),
    data_validade timestamp(0),
    lote varchar(30),
    primary key (id_recepcao_item_rastreado)
);
comment on table kesto_pcp.recepcao_item_rastreado is 'Itens rastreados das recepções de terceiros.';

create index ix_linha_producao_empresa on kesto_pcp.linha_producao (codigo_empresa);
create index ix_usuario_linha_producao_usuario on kesto_pcp.usuario_linha_producao (usuario);
create index ix_linha_producao_processo_linha on kesto_pcp.linha_producao_processo (id_linha_producao);
create unique index ux_parametro_balanca_estacao on kesto_pcp.parametro_balanca (codigo_empresa, estacao);
create index ix_parametro_balanca_item_param on kesto_pcp.parametro_balanca_item (id_parametro_balanca);
create index ix_tabela_pcp_linha_data on kesto_pcp.tabela_pcp (id_linha_producao, data_programacao);
create index ix_tabela_pcp_linha_situacao on kesto_pcp.tabela_pcp (id_linha_producao, situacao, prioridade);
create index ix_item_tabela_pcp_tabela on kesto_pcp.item_tabela_pcp (id_tabela_pcp, sequencial_produto);
create index ix_historico_horas_tabela on kesto_pcp.historico_horas_tabela_pcp (id_tabela_pcp, data_inicio);
create index ix_pre_etiqueta_id_alfa on kesto_pcp.pre_etiqueta (id_alfa);
create index ix_pre_etiqueta_lote_separacao on kesto_pcp.pre_etiqueta (id_lote_separacao);
create index ix_pre_etiqueta_produto_tabela on kesto_pcp.pre_etiqueta (sequencial_produto, id_tabela_pcp);
create index ix_lote_separacao_data_produto on kesto_pcp.lote_separacao (data_lote, sequencial_produto);
-- Um número de lote por data de produção: duas estações nunca abrem o mesmo lote.
create unique index ux_lote_separacao_data_sequencia on kesto_pcp.lote_separacao (data_lote, sequencia_lote);
create index ix_lote_entrada_item on kesto_pcp.lote_entrada (id_item_tabela_pcp);
create index ix_lote_entrada_tabela_produto on kesto_pcp.lote_entrada (id_tabela_pcp, sequencial_produto);
create index ix_lote_entrada_numero_caixa on kesto_pcp.lote_entrada (numero_caixa);
create index ix_lote_entrada_rastreio on kesto_pcp.lote_entrada (id_rastreio_origem);
create index ix_lote_entrada_lote_abate on kesto_pcp.lote_entrada_lote_abate (id_lote_entrada, id_lote_abate);
create index ix_producao_automatica_pre_etq on kesto_pcp.producao_automatica (id_pre_etiqueta);
-- Os eventos de um lote de entrada: a etiqueta da caixa lê a leitura que a gravou.
create index ix_producao_automatica_lote_entrada on kesto_pcp.producao_automatica (id_lote_entrada);
-- A grade da estação: os registros de um dia, do mais novo para o mais antigo, uma página por vez.
create index ix_producao_automatica_dia_id on kesto_pcp.producao_automatica (date_trunc('day', data_criacao), id_producao_automatica);
-- Os contadores da linha: os eventos de uma linha em um dia.
create index ix_producao_automatica_linha_dia on kesto_pcp.producao_automatica (id_linha_producao, date_trunc('day', data_criacao));
create index ix_conta_corrente_lote_lote on kesto_pcp.conta_corrente_lote (id_lote_entrada);
create index ix_item_prateleira_prateleira on kesto_pcp.item_prateleira (id_prateleira);
create index ix_item_prateleira_lote on kesto_pcp.item_prateleira (id_lote_entrada);
-- One production event per pre-label: a box is recorded once, however many stations read it.
create unique index ux_producao_automatica_lote_pre_etq on kesto_pcp.producao_automatica (id_pre_etiqueta)
    where mensagem_erro = 'Gerado Lote Entrada';
-- Piece balance of an order item.
create index ix_ordem_producao_tabela on kesto_pcp.ordem_producao (id_tabela_pcp);
create index ix_familia_composicao_produto on kesto_pcp.familia_composicao_produto (sequencial_produto, id_grupo);
create index ix_familia_composicao_grupo on kesto_pcp.familia_composicao_produto (id_grupo, sequencial_produto);

create sequence kesto_pcp.sq_producao_automatica;
create sequence kesto_pcp.sq_numero_caixa;
create sequence kesto_pcp.sq_lote_separacao;
create sequence kesto_pcp.sq_lote_entrada;
create sequence kesto_pcp.sq_lote_entrada_lote_abate;
create sequence kesto_pcp.sq_conta_corrente_lote;
create sequence kesto_pcp.sq_pre_etiqueta;
create sequence kesto_pcp.sq_historico_horas_tabela_pcp;
