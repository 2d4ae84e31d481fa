-- Tabelas, índices e sequências do esquema kesto_pcp (SQLite: arquivo kesto_pcp.db anexado como kesto_pcp).

-- Parâmetros de produção por empresa.
CREATE TABLE kesto_pcp.parametros (
    codigo_empresa NUMERIC NOT NULL,
    producao VARCHAR(10),
    reprocessamento VARCHAR(10),
    reclassificacao VARCHAR(10),
    miudos VARCHAR(10),
    desossa VARCHAR(10),
    hora_inicio_dia DATE,
    id_tabela_pcp NUMERIC,
    utiliza_controle_producao NUMERIC DEFAULT 0,
    atualiza_tara_embalagem NUMERIC DEFAULT 0,
    informar_layout_reprocesso NUMERIC DEFAULT 0,
    impressao_automatica_producao NUMERIC DEFAULT 0,
    impressao_automatica_miudos NUMERIC DEFAULT 0,
    impressao_automatica_tendal NUMERIC DEFAULT 0,
    sql_carne_com_osso TEXT,
    utiliza_estocagem_producao NUMERIC DEFAULT 0,
    utiliza_estocagem_miudos NUMERIC DEFAULT 0,
    tipo_mov_industrializado NUMERIC,
    tara_carretilha NUMERIC DEFAULT 0,
    tara_gancheira NUMERIC DEFAULT 0,
    desmontar_pallet_ler_etq_exp NUMERIC DEFAULT 0,
    imprime_lote_abate_testeira NUMERIC DEFAULT 0,
    utiliza_controle_paradas NUMERIC DEFAULT 0,
    id_motivo_estorno NUMERIC,
    PRIMARY KEY (codigo_empresa)
);

-- Formato do número de caixa por empresa.
CREATE TABLE kesto_pcp.parametro_numero_etiqueta (
    codigo_empresa NUMERIC NOT NULL,
    formato_numero_caixa VARCHAR(30),
    imprime_empresa NUMERIC DEFAULT 0,
    PRIMARY KEY (codigo_empresa)
);

-- Turnos de trabalho ('HH24:MI'; um turno que termina antes de começar passa da meia-noite).
CREATE TABLE kesto_pcp.turno (
    id_turno NUMERIC NOT NULL,
    codigo_empresa NUMERIC NOT NULL,
    descricao VARCHAR(60) NOT NULL,
    hora_inicio VARCHAR(5) NOT NULL,
    hora_fim VARCHAR(5) NOT NULL,
    PRIMARY KEY (id_turno)
);

-- Linhas de produção; as automatizadas têm o fornecedor da esteira e a conexão do controlador.
CREATE TABLE kesto_pcp.linha_producao (
    id_linha_producao NUMERIC NOT NULL,
    codigo_empresa NUMERIC NOT NULL,
    descricao VARCHAR(100) NOT NULL,
    ativa NUMERIC DEFAULT 1,
    utiliza_esteira_automatizada NUMERIC DEFAULT 0,
    fornecedor_esteira_automat VARCHAR(30),
    codigo_almoxarifado_producao NUMERIC,
    id_layout_pre_etq_produto NUMERIC,
    layout_pre_etq_quantidade NUMERIC,
    tipo_processo VARCHAR(1),
    codigo_fabrica VARCHAR(10),
    desativar_controle_pc_produz NUMERIC DEFAULT 0,
    permite_selecionar_op NUMERIC DEFAULT 0,
    lote_abate_etiqueta_op_destino NUMERIC DEFAULT 0,
    informar_qtde_pecas NUMERIC DEFAULT 0,
    possui_etapas_producao NUMERIC DEFAULT 0,
    localiza_op_said_prod_codbarra NUMERIC DEFAULT 0,
    identifica_produto_produzir NUMERIC DEFAULT 0,
    permite_alt_dt_impres_sd_prd NUMERIC DEFAULT 0,
    id_layout_etq_entrada_desossa NUMERIC,
    id_layout_pre_etq_erro NUMERIC,
    imprime_etiqueta_erro NUMERIC DEFAULT 0,
    timeout_pesagem NUMERIC DEFAULT 7000,
    host_automatizacao VARCHAR(100),
    port_automatizacao NUMERIC,
    PRIMARY KEY (id_linha_producao)
);

-- Usuários do banco que podem operar cada linha.
CREATE TABLE kesto_pcp.usuario_linha_producao (
    id_linha_producao NUMERIC NOT NULL,
    usuario VARCHAR(60) NOT NULL,
    PRIMARY KEY (id_linha_producao, usuario)
);

-- Processos de produção.
CREATE TABLE kesto_pcp.processo (
    id_processo NUMERIC NOT NULL,
    descricao_processo VARCHAR(100) NOT NULL,
    PRIMARY KEY (id_processo)
);

-- Processos de cada linha; pesagem 'A' automática, 'M' manual.
CREATE TABLE kesto_pcp.linha_producao_processo (
    id_linha_producao_processo NUMERIC NOT NULL,
    id_linha_producao NUMERIC NOT NULL,
    id_processo NUMERIC NOT NULL,
    sequencia NUMERIC,
    pesagem_entrada VARCHAR(1),
    pesagem_saida VARCHAR(1),
    agrupar VARCHAR(10),
    imprimir_etiqueta NUMERIC DEFAULT 0,
    codigo_almoxarifado NUMERIC,
    PRIMARY KEY (id_linha_producao_processo)
);

-- Famílias de produtos.
CREATE TABLE kesto_pcp.familia (
    id_familia NUMERIC NOT NULL,
    descricao VARCHAR(100) NOT NULL,
    PRIMARY KEY (id_familia)
);

-- Grupos de produtos.
CREATE TABLE kesto_pcp.grupo (
    id_grupo NUMERIC NOT NULL,
    descricao VARCHAR(100) NOT NULL,
    id_familia NUMERIC,
    PRIMARY KEY (id_grupo)
);

-- Matérias-primas de cada família (parâmetro de rendimento).
CREATE TABLE kesto_pcp.familia_materia_prima (
    id_familia NUMERIC NOT NULL,
    codigo_material NUMERIC NOT NULL,
    PRIMARY KEY (id_familia, codigo_material)
);

-- Produtos de matéria-prima de cada grupo.
CREATE TABLE kesto_pcp.grupo_materia_prima (
    id_grupo NUMERIC NOT NULL,
    sequencial_produto NUMERIC NOT NULL,
    PRIMARY KEY (id_grupo, sequencial_produto)
);

-- Grupos que compõem um produto.
CREATE TABLE kesto_pcp.familia_composicao_produto (
    id_familia_composicao_produto NUMERIC NOT NULL,
    sequencial_produto NUMERIC NOT NULL,
    id_grupo NUMERIC NOT NULL,
    PRIMARY KEY (id_familia_composicao_produto)
);

-- Lotes de produção (operação RP reprocesso, RC reclassificação).
CREATE TABLE kesto_pcp.parametro_lote (
    id_parametro_lote NUMERIC NOT NULL,
    codigo_empresa NUMERIC,
    numero_lote NUMERIC,
    operacao_lote VARCHAR(2),
    descricao VARCHAR(100),
    data_lote DATE,
    ativo NUMERIC DEFAULT 1,
    PRIMARY KEY (id_parametro_lote)
);

-- Ordens de produção (OP). Situação 'A' aberta, 'C' concluída, 'P' pausada.
CREATE TABLE kesto_pcp.tabela_pcp (
    id_tabela_pcp NUMERIC NOT NULL,
    codigo_empresa NUMERIC NOT NULL,
    id_linha_producao NUMERIC,
    descricao VARCHAR(200),
    data_programacao DATE,
    situacao VARCHAR(1) DEFAULT 'A',
    prioridade NUMERIC DEFAULT 0,
    operacao VARCHAR(2),
    origem VARCHAR(1),
    id_ordem_venda NUMERIC,
    id_familia NUMERIC,
    id_turno NUMERIC,
    data_criacao DATE DEFAULT (datetime('now', 'localtime')),
    usuario_criacao VARCHAR(60),
    PRIMARY KEY (id_tabela_pcp)
);

-- Itens das ordens de produção. Situação 'A' aberto, 'C' concluído, 'P' em pausa; unidade 'U' unidades, 'P' peso.
CREATE TABLE kesto_pcp.item_tabela_pcp (
    id_item_tabela_pcp NUMERIC NOT NULL,
    id_tabela_pcp NUMERIC NOT NULL,
    sequencial_produto NUMERIC NOT NULL,
    situacao VARCHAR(1) DEFAULT 'A',
    prioridade_producao NUMERIC DEFAULT 0,
    quantidade_produzir NUMERIC,
    quantidade_produzida NUMERIC DEFAULT 0,
    tolerancia NUMERIC,
    tipo_unidade_medida VARCHAR(1),
    id_processo NUMERIC,
    id_ordem_venda NUMERIC,
    id_parametro_lote NUMERIC,
    id_layout_exp NUMERIC,
    id_layout_exp_reprocesso NUMERIC,
    id_idioma NUMERIC,
    dias_validade NUMERIC,
    data_producao DATE,
    data_etiqueta DATE,
    data_abate DATE,
    sexo VARCHAR(1),
    tara_embalagem NUMERIC,
    tara_ordem_producao NUMERIC,
    fator_rastreabilidade_desossa NUMERIC,
    qtd_minima_pecas NUMERIC,
    qtd_maxima_pecas NUMERIC,
    limite_minimo_peso NUMERIC,
    limite_maximo_peso NUMERIC,
    codigo_almoxarifado NUMERIC,
    imprime_etiqueta_pallet NUMERIC DEFAULT 0,
    id_layout_etiqueta_pallet NUMERIC,
    quantidade_produzida_pallet NUMERIC,
    unidade_produzida_pallet VARCHAR(1),
    enderecar_automaticamente NUMERIC,
    id_endereco_almoxarifado NUMERIC,
    pallet_distinto NUMERIC DEFAULT 0,
    PRIMARY KEY (id_item_tabela_pcp)
);

-- Histórico do controle de produção de cada OP: 'A' iniciada, 'S' retomada, 'P' parada, 'F' finalizada.
CREATE TABLE kesto_pcp.historico_horas_tabela_pcp (
    id_historico_horas_tabela_pcp NUMERIC NOT NULL,
    id_tabela_pcp NUMERIC NOT NULL,
    situacao VARCHAR(1) NOT NULL,
    data_inicio DATE NOT NULL,
    data_fim DATE,
    usuario VARCHAR(60),
    data_fechamento DATE,
    usuario_fechamento VARCHAR(60),
    data_encerramento DATE,
    observacao VARCHAR(400),
    PRIMARY KEY (id_historico_horas_tabela_pcp)
);

-- Ordens de produção da desossa (entrada de matéria-prima).
CREATE TABLE kesto_pcp.ordem_producao (
    id_ordem_producao NUMERIC NOT NULL,
    id_tabela_pcp NUMERIC,
    codigo_empresa NUMERIC,
    data DATE,
    PRIMARY KEY (id_ordem_producao)
);

-- Periféricos de cada estação de trabalho por empresa (estação = nome do terminal em maiúsculas).
CREATE TABLE kesto_pcp.parametro_balanca (
    id_parametro_balanca NUMERIC NOT NULL,
    codigo_empresa NUMERIC NOT NULL,
    estacao VARCHAR(60) NOT NULL,
    balanca VARCHAR(60),
    armazena_buffer NUMERIC,
    bits_dados NUMERIC,
    bits_parada NUMERIC,
    bits_segundos NUMERIC,
    caracter_estab VARCHAR(5),
    caracter_zerada VARCHAR(5),
    casas_decimais_arredonda_peso NUMERIC,
    controle_fluxo VARCHAR(20),
    fim_string NUMERIC,
    inicio_string NUMERIC,
    intervalo_peso NUMERIC,
    mascara_string_peso VARCHAR(60),
    numero_decimais NUMERIC,
    paridade VARCHAR(20),
    porta VARCHAR(60),
    posicoes_estab NUMERIC,
    posicoes_peso NUMERIC,
    quantidade_verificacao_peso NUMERIC,
    sleep NUMERIC,
    tamanho_string NUMERIC,
    utiliza_estabilizacao_balanca NUMERIC,
    variacao_verificacao_peso NUMERIC,
    utiliza_estabilizacao_balancao NUMERIC,
    porta_leitor VARCHAR(60),
    tipo_leitor VARCHAR(30),
    string_inicio_leitor VARCHAR(20),
    string_fim_leitor VARCHAR(20),
    bits_segundos_leitor NUMERIC,
    bits_dados_leitor NUMERIC,
    bits_parada_leitor NUMERIC,
    paridade_leitor VARCHAR(20),
    controle_fluxo_leitor VARCHAR(20),
    usa_spool_impressao_etiqueta NUMERIC DEFAULT 0,
    terminal_sem_porta_serial NUMERIC DEFAULT 0,
    tamanho_string_leitor_ph NUMERIC,
    numero_decimais_medicao_ph NUMERIC,
    posicao_inicio_medicao_ph NUMERIC,
    tamanho_medicao_ph NUMERIC,
    string_fim_leitor_ph VARCHAR(20),
    string_inicio_leitor_ph VARCHAR(20),
    controle_fluxo_leitor_ph VARCHAR(20),
    bits_parada_leitor_ph NUMERIC,
    paridade_leitor_ph VARCHAR(20),
    bits_dados_leitor_ph NUMERIC,
    bits_segundos_leitor_ph NUMERIC,
    porta_leitor_ph VARCHAR(60),
    tipo_leitor_ph VARCHAR(30),
    utiliza_rfid NUMERIC DEFAULT 0,
    utiliza_leitor_ph NUMERIC DEFAULT 0,
    equip_clas_confirmacao_auto NUMERIC DEFAULT 0,
    equip_clas_carc_ini_str VARCHAR(20),
    equip_clas_carc_fim_str VARCHAR(20),
    equip_clas_utiliza NUMERIC DEFAULT 0,
    equip_clas_porta VARCHAR(60),
    equip_clas_bits_segundos NUMERIC,
    equip_clas_bits_dados NUMERIC,
    equip_clas_paridade VARCHAR(20),
    equip_clas_bits_parada NUMERIC,
    equip_clas_controle_fluxo VARCHAR(20),
    equip_clas_inicio_toucinho NUMERIC,
    equip_clas_tamanho_toucinho NUMERIC,
    equip_clas_inicio_lombo NUMERIC,
    equip_clas_tamanho_lombo NUMERIC,
    equip_clas_inicio_pcm NUMERIC,
    equip_clas_tamanho_pcm NUMERIC,
    trocar_prod_balanca_zerada NUMERIC DEFAULT 0,
    porta_impressora_1 VARCHAR(200),
    porta_impressora_2 VARCHAR(200),
    terminal_dif NUMERIC DEFAULT 0,
    enviar_feedback_leitor_serial NUMERIC DEFAULT 0,
    tipo_leitor_2 VARCHAR(30),
    porta_leitor_2 VARCHAR(60),
    bits_segundos_leitor_2 NUMERIC,
    bits_dados_leitor_2 NUMERIC,
    paridade_leitor_2 VARCHAR(20),
    bits_parada_leitor_2 NUMERIC,
    controle_fluxo_leitor_2 VARCHAR(20),
    tamanho_string_leitor_2 NUMERIC,
    string_inicio_leitor_2 VARCHAR(20),
    string_fim_leitor_2 VARCHAR(20),
    env_feedback_leitor_serial_2 NUMERIC DEFAULT 0,
    ativa_leitor_2 NUMERIC DEFAULT 0,
    resolucao_impressora_zebra VARCHAR(1) DEFAULT '1',
    plc_comunicacao VARCHAR(30),
    plc_tag_server VARCHAR(200),
    plc_tag_identificador VARCHAR(200),
    plc_tag_read_item1 VARCHAR(200),
    plc_tag_write_item1 VARCHAR(200),
    PRIMARY KEY (id_parametro_balanca)
);

-- Modelos de balança (rotina 'G' = leitura genérica).
CREATE TABLE kesto_pcp.balanca (
    id_balanca NUMERIC NOT NULL,
    nome_modelo_balanca VARCHAR(60) NOT NULL,
    rotina VARCHAR(10),
    fabricante VARCHAR(60),
    forma_envio_peso NUMERIC,
    posicao_inicio_seq_pesagem NUMERIC,
    tamanho_seq_pesagem NUMERIC,
    PRIMARY KEY (id_balanca)
);

-- Balanças de cada estação; comunicação 'S' serial, 'I' TCP; padrao 1 = balança padrão.
CREATE TABLE kesto_pcp.parametro_balanca_item (
    id_parametro_balanca_item NUMERIC NOT NULL,
    id_parametro_balanca NUMERIC NOT NULL,
    id_balanca NUMERIC,
    descricao_balanca VARCHAR(100),
    padrao NUMERIC DEFAULT 0,
    comunicacao VARCHAR(1) DEFAULT 'S',
    ip VARCHAR(100),
    ip_porta NUMERIC,
    detectar_porta_serial NUMERIC DEFAULT 0,
    comando_leitura_balanca NUMERIC,
    protocolo_captura_peso NUMERIC,
    tamanho_buffer NUMERIC,
    forma_envio_peso NUMERIC,
    posicao_inicio_seq_pesagem NUMERIC,
    tamanho_seq_pesagem NUMERIC,
    armazena_buffer NUMERIC,
    bits_dados NUMERIC,
    bits_parada NUMERIC,
    bits_segundos NUMERIC,
    caracter_estab VARCHAR(5),
    caracter_zerada VARCHAR(5),
    casas_decimais_arredonda_peso NUMERIC,
    controle_fluxo VARCHAR(20),
    fim_string NUMERIC,
    inicio_string NUMERIC,
    intervalo_peso NUMERIC,
    mascara_string_peso VARCHAR(60),
    numero_decimais NUMERIC,
    paridade VARCHAR(20),
    porta VARCHAR(60),
    posicoes_estab NUMERIC,
    posicoes_peso NUMERIC,
    quantidade_verificacao_peso NUMERIC,
    sleep NUMERIC,
    tamanho_string NUMERIC,
    utiliza_estabilizacao_balanca NUMERIC,
    variacao_verificacao_peso NUMERIC,
    PRIMARY KEY (id_parametro_balanca_item)
);

-- Pré-etiquetas impressas para as caixas; recebem peso, lote de separação e amostra na pesagem.
CREATE TABLE kesto_pcp.pre_etiqueta (
    id_pre_etiqueta NUMERIC NOT NULL,
    id_alfa VARCHAR(10),
    id_linha_producao NUMERIC,
    sequencial_produto NUMERIC,
    data_emissao DATE DEFAULT (datetime('now', 'localtime')),
    usuario_emissao VARCHAR(60),
    peso_liquido NUMERIC,
    tara NUMERIC,
    pecas NUMERIC,
    id_lote_separacao NUMERIC,
    data_criacao DATE,
    sequencia_etiqueta NUMERIC,
    amostra VARCHAR(1) DEFAULT 'N',
    amostra_automatica NUMERIC DEFAULT 0,
    user_separacao_amostra VARCHAR(60),
    data_separacao_amostra DATE,
    data_coleta_amostra DATE,
    user_coleta_amostra VARCHAR(60),
    ultima_etiqueta_lote NUMERIC DEFAULT 0,
    id_tabela_pcp NUMERIC,
    PRIMARY KEY (id_pre_etiqueta)
);

-- Lotes de separação por data de produção e produto; situação 'A' aberto, 'F' fechado.
CREATE TABLE kesto_pcp.lote_separacao (
    id_lote_separacao NUMERIC NOT NULL,
    codigo_empresa NUMERIC,
    data_lote DATE NOT NULL,
    sequencial_produto NUMERIC NOT NULL,
    sequencia_lote NUMERIC NOT NULL,
    peso_limite_lote NUMERIC,
    peso_produzido NUMERIC DEFAULT 0,
    total_amostras NUMERIC DEFAULT 0,
    situacao VARCHAR(1) DEFAULT 'A',
    PRIMARY KEY (id_lote_separacao)
);

-- Lotes de entrada: uma linha por caixa produzida (registro de estoque).
CREATE TABLE kesto_pcp.lote_entrada (
    id_lote_entrada NUMERIC NOT NULL,
    numero_caixa VARCHAR(30),
    data_producao DATE,
    sequencial_produto NUMERIC NOT NULL,
    peso NUMERIC,
    tipo_movimento NUMERIC,
    especie_movimento VARCHAR(10),
    data_validade DATE,
    quantidade NUMERIC,
    tipo_embalagem NUMERIC,
    tara_total NUMERIC,
    estorno NUMERIC DEFAULT 0,
    segunda_via NUMERIC DEFAULT 0,
    reprocessamento NUMERIC DEFAULT 0,
    reimpressao NUMERIC DEFAULT 0,
    producao NUMERIC DEFAULT 0,
    liberado NUMERIC DEFAULT 0,
    cancelado NUMERIC DEFAULT 0,
    codigo_almoxarifado NUMERIC,
    tara_embalagem NUMERIC,
    tara_caixa NUMERIC,
    data_etiqueta DATE,
    usuario_criacao VARCHAR(60),
    data_criacao DATE DEFAULT (datetime('now', 'localtime')),
    id_idioma NUMERIC,
    data_impressa DATE,
    sexo VARCHAR(1),
    origem VARCHAR(1),
    nome_terminal VARCHAR(60),
    id_tabela_pcp NUMERIC,
    id_item_tabela_pcp NUMERIC,
    id_parametro_lote NUMERIC,
    id_linha_producao NUMERIC,
    codigo_sif NUMERIC,
    utiliza_processo_producao NUMERIC DEFAULT 0,
    peso_recipiente NUMERIC,
    qtde_vara NUMERIC,
    tara_total_vara NUMERIC,
    id_ordem_venda NUMERIC,
    data_abate DATE,
    data_congelamento DATE,
    peso_padrao_real NUMERIC,
    id_processo NUMERIC,
    agruparprocesso VARCHAR(10),
    id_lote_anterior NUMERIC,
    id_local_producao NUMERIC,
    id_pallet NUMERIC,
    id_recipiente_industrial NUMERIC,
    id_recepcao_origem NUMERIC,
    id_rastreio_origem NUMERIC,
    id_item_recepcao_produto NUMERIC,
    id_item_lote_devolucao NUMERIC,
    PRIMARY KEY (id_lote_entrada)
);

-- Lotes de entrada excluídos por cancelamento da impressão, com o motivo.
CREATE TABLE kesto_pcp.lote_entrada_nao_impresso (
    id_lote_entrada_nao_impresso INTEGER PRIMARY KEY,
    id_lote_entrada NUMERIC NOT NULL,
    numero_caixa VARCHAR(30),
    sequencial_produto NUMERIC,
    peso NUMERIC,
    id_tabela_pcp NUMERIC,
    id_linha_producao NUMERIC,
    nome_terminal VARCHAR(60),
    motivo VARCHAR(4000),
    data_exclusao DATE DEFAULT (datetime('now', 'localtime')),
    usuario_exclusao VARCHAR(60)
);

-- Peças de cada lote de abate contidas em um lote de entrada.
CREATE TABLE kesto_pcp.lote_entrada_lote_abate (
    id_lote_entrada_lote_abate NUMERIC NOT NULL,
    id_lote_entrada NUMERIC NOT NULL,
    id_lote_abate NUMERIC NOT NULL,
    quantidade_peca NUMERIC DEFAULT 0,
    PRIMARY KEY (id_lote_entrada_lote_abate)
);

-- Diário da linha automatizada: um evento por leitura (produção, erro ou falha).
CREATE TABLE kesto_pcp.producao_automatica (
    id_producao_automatica NUMERIC NOT NULL,
    id_linha_producao NUMERIC,
    id_pre_etiqueta NUMERIC,
    id_lote_entrada NUMERIC,
    id_tabela_pcp NUMERIC,
    data_producao DATE,
    data_criacao DATE,
    usuario_criacao VARCHAR(60),
    string_plc VARCHAR(400),
    mensagem_erro VARCHAR(4000),
    origem_automatica NUMERIC DEFAULT 1,
    PRIMARY KEY (id_producao_automatica)
);

-- O que cada estação de uma linha automatizada mantém atual: se executa a linha e desde quando, o
-- alarme aberto (causa e desde quando), o ZPL da última etiqueta impressa e a última notícia.
CREATE TABLE kesto_pcp.estado_linha_automatizada (
    id_linha_producao NUMERIC NOT NULL,
    estacao VARCHAR(60) NOT NULL,
    executando NUMERIC DEFAULT 0 NOT NULL,
    desde DATE NOT NULL,
    alarme VARCHAR(400),
    alarme_desde DATE,
    ultima_etiqueta TEXT,
    ultima_etiqueta_caixa VARCHAR(30),
    ultima_etiqueta_em DATE,
    atualizado_em DATE NOT NULL,
    PRIMARY KEY (id_linha_producao, estacao)
);

-- Conta corrente de estoque dos lotes (entradas 'E' e saídas 'S').
CREATE TABLE kesto_pcp.conta_corrente_lote (
    id_conta_corrente_lote NUMERIC NOT NULL,
    id_lote_entrada NUMERIC,
    id_nota_fiscal NUMERIC,
    id_item_nota_fiscal NUMERIC,
    id_ordem_venda NUMERIC,
    id_item_ordem_venda NUMERIC,
    id_requisicao NUMERIC,
    sequencial_produto NUMERIC,
    codigo_almoxarifado NUMERIC,
    numero_caixa VARCHAR(30),
    data_movimento DATE,
    peso NUMERIC,
    id_lote_origem NUMERIC,
    tipo_movimento NUMERIC,
    especie_movimento VARCHAR(10),
    observacao VARCHAR(400),
    entrada_saida VARCHAR(1),
    quantidade NUMERIC,
    data_criacao DATE DEFAULT (datetime('now', 'localtime')),
    usuario_criacao VARCHAR(60),
    PRIMARY KEY (id_conta_corrente_lote)
);

-- Etiquetas internas (por peça) ligadas ao lote da caixa.
CREATE TABLE kesto_pcp.etiqueta_interna (
    id_etiqueta_interna NUMERIC NOT NULL,
    id_lote_entrada NUMERIC,
    sequencial_produto NUMERIC,
    codigo_barra VARCHAR(60),
    data_criacao DATE DEFAULT (datetime('now', 'localtime')),
    PRIMARY KEY (id_etiqueta_interna)
);

-- Prateleiras de estocagem (de produto ou avulsas).
CREATE TABLE kesto_pcp.prateleira (
    id_prateleira NUMERIC NOT NULL,
    numero_prateleira NUMERIC NOT NULL,
    sequencial_produto NUMERIC,
    corredor NUMERIC,
    PRIMARY KEY (id_prateleira)
);

-- Posições das prateleiras.
CREATE TABLE kesto_pcp.item_prateleira (
    id_item_prateleira NUMERIC NOT NULL,
    id_prateleira NUMERIC NOT NULL,
    ordem NUMERIC NOT NULL,
    id_lote_entrada NUMERIC,
    PRIMARY KEY (id_item_prateleira)
);

-- Segundas vias de etiqueta impressas.
CREATE TABLE kesto_pcp.segunda_via (
    id_segunda_via INTEGER PRIMARY KEY,
    id_lote_entrada NUMERIC,
    id_motivo_segunda_via NUMERIC,
    estacao VARCHAR(60),
    data_criacao DATE DEFAULT (datetime('now', 'localtime'))
);

-- Itens rastreados das recepções de terceiros.
CREATE TABLE kesto_pcp.recepcao_item_rastreado (
    id_recepcao_item_rastreado NUMERIC NOT NULL,
    id_recepcao_produto NUMERIC NOT NULL,
    sequencial_produto NUMERIC,
    ignorar_recepcao NUMERIC DEFAULT 0,
    sif VARCHAR(20),
    tipo VARCHAR(30),
    documento VARCHAR(60),
    data_producao DATE,
    data_validade DATE,
    lote VARCHAR(30),
    PRIMARY KEY (id_recepcao_item_rastreado)
);

CREATE INDEX kesto_pcp.ix_linha_producao_empresa ON linha_producao (codigo_empresa);
CREATE INDEX kesto_pcp.ix_usuario_linha_producao_usuario ON usuario_linha_producao (usuario);
CREATE INDEX kesto_pcp.ix_linha_producao_processo_linha ON linha_producao_processo (id_linha_producao);
CREATE UNIQUE INDEX kesto_pcp.ux_parametro_balanca_estacao ON parametro_balanca (codigo_empresa, estacao);
CREATE INDEX kesto_pcp.ix_parametro_balanca_item_param ON parametro_balanca_item (id_parametro_balanca);
CREATE INDEX kesto_pcp.ix_tabela_pcp_linha_data ON tabela_pcp (id_linha_producao, data_programacao);
CREATE INDEX kesto_pcp.ix_tabela_pcp_linha_situacao ON tabela_pcp (id_linha_producao, situacao, prioridade);
CREATE INDEX kesto_pcp.ix_item_tabela_pcp_tabela ON item_tabela_pcp (id_tabela_pcp, sequencial_produto);
CREATE INDEX kesto_pcp.ix_historico_horas_tabela ON historico_horas_tabela_pcp (id_tabela_pcp, data_inicio);
CREATE INDEX kesto_pcp.ix_pre_etiqueta_id_alfa ON pre_etiqueta (id_alfa);
CREATE INDEX kesto_pcp.ix_pre_etiqueta_lote_separacao ON pre_etiqueta (id_lote_separacao);
CREATE INDEX kesto_pcp.ix_pre_etiqueta_produto_tabela ON pre_etiqueta (sequencial_produto, id_tabela_pcp);
CREATE INDEX kesto_pcp.ix_lote_separacao_data_produto ON lote_separacao (data_lote, sequencial_produto);
-- Um número de lote por data de produção: duas estações nunca abrem o mesmo lote.
CREATE UNIQUE INDEX kesto_pcp.ux_lote_separacao_data_sequencia ON lote_separacao (data_lote, sequencia_lote);
CREATE INDEX kesto_pcp.ix_lote_entrada_item ON lote_entrada (id_item_tabela_pcp);
CREATE INDEX kesto_pcp.ix_lote_entrada_tabela_produto ON lote_entrada (id_tabela_pcp, sequencial_produto);
CREATE INDEX kesto_pcp.ix_lote_entrada_numero_caixa ON lote_entrada (numero_caixa);
CREATE INDEX kesto_pcp.ix_lote_entrada_rastreio ON lote_entrada (id_rastreio_origem);
CREATE INDEX kesto_pcp.ix_lote_entrada_lote_abate ON lote_entrada_lote_abate (id_lote_entrada, id_lote_abate);
CREATE INDEX kesto_pcp.ix_producao_automatica_pre_etq ON producao_automatica (id_pre_etiqueta);
-- Os eventos de um lote de entrada: a etiqueta da caixa lê a leitura que a gravou.
CREATE INDEX kesto_pcp.ix_producao_automatica_lote_entrada ON producao_automatica (id_lote_entrada);
-- A grade da estação: os registros de um dia, do mais novo para o mais antigo, uma página por vez.
CREATE INDEX kesto_pcp.ix_producao_automatica_dia_id ON producao_automatica (datetime(data_criacao, 'start of day'), id_producao_automatica);
-- Os contadores da linha: os eventos de uma linha em um dia.
CREATE INDEX kesto_pcp.ix_producao_automatica_linha_dia ON producao_automatica (id_linha_producao, datetime(data_criacao, 'start of day'));
CREATE INDEX kesto_pcp.ix_conta_corrente_lote_lote ON conta_corrente_lote (id_lote_entrada);
CREATE INDEX kesto_pcp.ix_item_prateleira_prateleira ON item_prateleira (id_prateleira);
CREATE INDEX kesto_pcp.ix_item_prateleira_lote ON item_prateleira (id_lote_entrada);
-- One production event per pre-label: a box is recorded once, however many stations read it.
CREATE UNIQUE INDEX kesto_pcp.ux_producao_automatica_lote_pre_etq ON producao_automatica (id_pre_etiqueta)
    WHERE mensagem_erro = 'Gerado Lote Entrada';
-- Piece balance of an order item.
CREATE INDEX kesto_pcp.ix_ordem_producao_tabela ON ordem_producao (id_tabela_pcp);
CREATE INDEX kesto_pcp.ix_familia_composicao_produto ON familia_composicao_produto (sequencial_produto, id_grupo);
CREATE INDEX kesto_pcp.ix_familia_composicao_grupo ON familia_composicao_produto (id_grupo, sequencial_produto);

-- Sequências do esquema: nextval('kesto_pcp.<nome>') incrementa a linha de mesmo nome.
CREATE TABLE kesto_pcp.esteira_sequence (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL DEFAULT 0
);
INSERT INTO kesto_pcp.esteira_sequence (name, value) VALUES ('sq_producao_automatica', 0);
INSERT INTO kesto_pcp.esteira_sequence (name, value) VALUES ('sq_numero_caixa', 0);
INSERT INTO kesto_pcp.esteira_sequence (name, value) VALUES ('sq_lote_separacao', 0);
INSERT INTO kesto_pcp.esteira_sequence (name, value) VALUES ('sq_lote_entrada', 0);
INSERT INTO kesto_pcp.esteira_sequence (name, value) VALUES ('sq_lote_entrada_lote_abate', 0);
INSERT INTO kesto_pcp.esteira_sequence (name, value) VALUES ('sq_conta_corrente_lote', 0);
INSERT INTO kesto_pcp.esteira_sequence (name, value) VALUES ('sq_pre_etiqueta', 0);
INSERT INTO kesto_pcp.esteira_sequence (name, value) VALUES ('sq_historico_horas_tabela_pcp', 0);
