-- Planta de demonstração: um frigorífico com quatro linhas automatizadas (uma por fornecedor de
-- esteira e uma com balança e leitor seriais), produtos, ordens de produção do dia, destinos de
-- abate com e sem lote de separação e amostragem, periféricos da estação e layouts ZPL.
-- As datas são relativas ao dia da instalação ({{DIA}}, {{DIA+1}} ...); o instalador troca o nome
-- ESTACAO-DEMO pelo nome desta estação e cadastra os usuários das linhas.
--
-- Conexões de demonstração:
--   Asuan     OPC UA opc.tcp://127.0.0.1:4840, itens ns=1;s=PLC.Ident, ns=1;s=PLC.Write e
--             ns=1;s=PLC.Read[0] a ns=1;s=PLC.Read[31]
--   Aplipack  a estação conecta em 127.0.0.1:9101
--   Torfresma a estação escuta em 127.0.0.1:9102
--   Serial    balança padrão em COM1 (quadro STX "E 012345" ETX = 12,345 kg), leitor em COM2;
--             balança reserva TCP em 127.0.0.1:9103
--   Impressora Zebra tcp://127.0.0.1:9100 (203 dpi)

INSERT INTO kesto_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, inscricao_estadual, sif, cidade, uf, ativa)
VALUES (1, 'FRIGORÍFICO VALE DO OESTE LTDA', 'FRIGORÍFICO VALE DO OESTE', '12.345.678/0001-90', '254.123.456', 4321, 'Chapecó', 'SC', 1);

-- Materiais e estoque ------------------------------------------------------------------------
INSERT INTO kesto_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao) VALUES
    (10, 1, 'CÂMARA DE RESFRIADOS 01'),
    (20, 1, 'TÚNEL DE CONGELAMENTO 01'),
    (30, 1, 'EXPEDIÇÃO');
INSERT INTO kesto_mat.parametro_materiais (codigo_empresa, dias_futuros_estoque) VALUES (1, 30);
INSERT INTO kesto_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie, entrada_saida) VALUES
    (1, 'ENTRADA DE PRODUÇÃO', 'PRD', 'E'),
    (2, 'ENTRADA DE REPROCESSO', 'REP', 'E'),
    (3, 'ENTRADA DE RECLASSIFICAÇÃO', 'RCL', 'E');
INSERT INTO kesto_mat.material (codigo_material, descricao, codigo_almoxarifado, id_layout_exp, codigo_unidade_medida) VALUES
    (1001, 'CONTRA FILÉ BOVINO', 10, 10, 'KG'),
    (1002, 'PICANHA BOVINA', 10, 10, 'KG'),
    (1003, 'ALCATRA BOVINA', 20, 10, 'KG'),
    (1004, 'COSTELA BOVINA', 20, 10, 'KG'),
    (1005, 'FRALDINHA BOVINA', 10, 10, 'KG'),
    (2001, 'TRASEIRO BOVINO (MATÉRIA-PRIMA)', 10, NULL, 'KG');

-- Produtos ---------------------------------------------------------------------------------
INSERT INTO kesto_ven.linha (id_linha, descricao, origem) VALUES
    (1, 'CORTES BOVINOS DESOSSADOS', 'P'),
    (2, 'MATÉRIA-PRIMA BOVINA', 'M');
INSERT INTO kesto_ven.embalagem (id_embalagem, descricao, peso) VALUES
    (1, 'CAIXA PAPELÃO 30 KG', 0.8),
    (2, 'CAIXA PAPELÃO 20 KG', 0.6);
INSERT INTO kesto_pcp.familia (id_familia, descricao) VALUES (1, 'BOVINOS');
INSERT INTO kesto_pcp.grupo (id_grupo, descricao, id_familia) VALUES
    (10, 'CORTES DO TRASEIRO', 1),
    (20, 'CORTES DO DIANTEIRO', 1),
    (90, 'MATÉRIA-PRIMA', 1);
INSERT INTO kesto_pcp.familia_materia_prima (id_familia, codigo_material) VALUES (1, 2001);

INSERT INTO kesto_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_material, id_linha, id_grupo, id_embalagem,
    codigo_almoxarifado, codigo_unidade_medida, ativo, permite_peso_padrao, tipo_peso_padrao, peso_liquido, peso_bruto,
    tara_producao, tara_peca, utiliza_embalagem_plastica, peso_embalagem_plastica, tipo_classificacao,
    variacao_peso_padrao_minimo, variacao_peso_padrao_maximo, limite_minimo_peso, limite_maximo_peso,
    qtd_minima_pecas, qtd_maxima_pecas, dias_validade, dias_congelamento, calcula_validade_sobre)
VALUES
    (101, '1001', 'CONTRA FILÉ BOVINO RESFRIADO CX 20 KG', 1001, 1, 10, 2, 10, 'KG', 1, 0, NULL, 20, 20.8,
     0, 0.02, 0, 0, 'COR', 0, 0, 15, 25, 1, 12, 45, NULL, 'E'),
    (102, '1002', 'PICANHA BOVINA RESFRIADA CX 15 KG', 1002, 1, 10, 2, 10, 'KG', 1, 1, 'V', 15, 15.7,
     0, 0.02, 0, 0, 'COR', 0.5, 0.5, NULL, NULL, 1, 12, 45, NULL, 'E'),
    (103, '1003', 'ALCATRA BOVINA CONGELADA CX 25 KG', 1003, 1, 10, 1, 20, 'KG', 1, 0, NULL, 25, 25.9,
     0, 0.02, 1, 0.05, 'COR', 0, 0, 20, 30, 1, 10, 365, 2, 'E'),
    (104, '1004', 'COSTELA BOVINA CONGELADA CX 30 KG', 1004, 1, 20, 1, 20, 'KG', 1, 0, NULL, 30, 30.8,
     0, 0, 0, 0, 'COR', 0, 0, 24, 34, 1, 8, 365, 2, 'E'),
    (105, '1005', 'FRALDINHA BOVINA RESFRIADA CX 18 KG', 1005, 1, 10, 2, 10, 'KG', 1, 0, NULL, 18, 18.6,
     0, 0.02, 0, 0, 'COR', 0, 0, NULL, NULL, 1, 14, 45, NULL, 'E'),
    (190, '9001', 'TRASEIRO BOVINO COM OSSO', 2001, 2, 90, NULL, 10, 'KG', 1, 0, NULL, NULL, NULL,
     0, 0, 0, 0, 'CCO', 0, 0, NULL, NULL, NULL, NULL, 5, NULL, 'E');
INSERT INTO kesto_pcp.grupo_materia_prima (id_grupo, sequencial_produto) VALUES (10, 190), (20, 190);

INSERT INTO kesto_ven.produto_pcp (sequencial_produto, id_idioma, descricao) VALUES
    (101, 14, 'CONTRA FILÉ BOVINO RESFRIADO'), (101, 2, 'BIFE ANCHO DE RES REFRIGERADO'), (101, 3, 'CHILLED BEEF STRIPLOIN'),
    (102, 14, 'PICANHA BOVINA RESFRIADA'), (102, 2, 'TAPA DE CUADRIL DE RES REFRIGERADA'), (102, 3, 'CHILLED BEEF RUMP CAP'),
    (103, 14, 'ALCATRA BOVINA CONGELADA'), (103, 2, 'CADERA DE RES CONGELADA'), (103, 3, 'FROZEN BEEF TOP SIRLOIN'),
    (104, 14, 'COSTELA BOVINA CONGELADA'), (104, 2, 'COSTILLA DE RES CONGELADA'), (104, 3, 'FROZEN BEEF RIBS'),
    (105, 14, 'FRALDINHA BOVINA RESFRIADA'), (105, 2, 'VACIO DE RES REFRIGERADO'), (105, 3, 'CHILLED BEEF FLANK STEAK');

-- Destinos de abate e ordens de venda -------------------------------------------------------
INSERT INTO kesto_pec.parametros (codigo_empresa, habilitado_ue) VALUES (1, 1);
INSERT INTO kesto_pec.destino_abate (id_destino_abate, descricao, sigla, formatacao_lote, mercado_interno, tipo_destino,
    modelo_rastreabilidade, utiliza_controle_peca, data_producao_data_abate, exige_etiqueta_interna,
    utiliza_separacao_lote, controle_lote_por_op, qtde_maxima_kg_lote, tempo_parada_lote,
    utiliza_coleta_lote, coleta_primeira_caixa_lote, coleta_ultima_caixa_lote, coleta_aleatoria_caixa_lote, qtde_caixa_coleta_lote)
VALUES
    (1, 'MERCADO INTERNO', 'MI', NULL, 1, 'D', 'N', 0, 0, 0, 0, 0, NULL, NULL, 0, 0, 0, 0, 0),
    (2, 'UNIÃO EUROPEIA - COTA HILTON', 'UE', 'AAMMDD-PPPP-SSS', 0, 'E', 'S', 0, 0, 0, 1, 0, 1000, 0.0416667, 1, 1, 1, 1, 2),
    (3, 'CHINA', 'CN', 'DDMMAA-SSS', 0, 'E', 'B', 0, 0, 0, 1, 1, NULL, 0.0833333, 0, 0, 0, 0, 0),
    -- Uma O.P de cada vez, lotes de até 500 kg, sem amostras.
    (4, 'RÚSSIA', 'RU', 'DDMMAA-SSS', 0, 'E', 'S', 0, 0, 0, 1, 1, 500, NULL, 0, 0, 0, 0, 0),
    -- Lotes de 100 kg sem limite de parada, cada um com um modo de amostragem.
    (5, 'ARÁBIA SAUDITA', 'SA', 'DDMMAA-SSS', 0, 'E', 'S', 0, 0, 0, 1, 0, 100, NULL, 1, 1, 0, 0, 0),
    (6, 'CHILE', 'CL', 'DDMMAA-SSS', 0, 'E', 'S', 0, 0, 0, 1, 0, 100, NULL, 1, 0, 0, 1, 3),
    (7, 'COREIA DO SUL', 'KR', 'DDMMAA-SSS', 0, 'E', 'S', 0, 0, 0, 1, 0, 100, NULL, 1, 0, 1, 0, 0),
    -- Lotes por O.P, parada de até 2 horas, a primeira caixa de cada lote é amostra.
    (8, 'JAPÃO', 'JP', 'DDMMAA-SSS', 0, 'E', 'S', 0, 0, 0, 1, 1, NULL, 0.0833333, 1, 1, 0, 0, 0);
INSERT INTO kesto_ven.ordem_venda (id_ordem_venda, codigo_empresa, codigo_cliente, id_destino_abate, data_emissao, situacao, observacao) VALUES
    (5001, 1, 900, 2, {{DIA-7}}, 'A', 'EXPORTAÇÃO UNIÃO EUROPEIA - CONTÊINER 01'),
    (5002, 1, 901, 3, {{DIA-5}}, 'A', 'EXPORTAÇÃO CHINA - CONTÊINER 07'),
    (5003, 1, 902, 1, {{DIA-2}}, 'A', 'MERCADO INTERNO - REDE VAREJISTA'),
    (5004, 1, 903, 4, {{DIA-4}}, 'A', 'EXPORTAÇÃO RÚSSIA - CONTÊINER 02'),
    (5005, 1, 904, 5, {{DIA-4}}, 'A', 'EXPORTAÇÃO ARÁBIA SAUDITA - AMOSTRA DA PRIMEIRA CAIXA'),
    (5006, 1, 905, 6, {{DIA-4}}, 'A', 'EXPORTAÇÃO CHILE - AMOSTRAS DISTRIBUÍDAS'),
    (5007, 1, 906, 7, {{DIA-4}}, 'A', 'EXPORTAÇÃO COREIA DO SUL - AMOSTRA DA ÚLTIMA CAIXA'),
    (5008, 1, 907, 8, {{DIA-3}}, 'A', 'EXPORTAÇÃO JAPÃO - CONTÊINERES 03 E 04');

-- Produção ---------------------------------------------------------------------------------
INSERT INTO kesto_pcp.parametros (codigo_empresa, producao, reprocessamento, reclassificacao, miudos, desossa, hora_inicio_dia,
    id_tabela_pcp, utiliza_controle_producao, atualiza_tara_embalagem, informar_layout_reprocesso, impressao_automatica_producao,
    impressao_automatica_miudos, impressao_automatica_tendal, sql_carne_com_osso, utiliza_estocagem_producao, utiliza_estocagem_miudos,
    tipo_mov_industrializado, tara_carretilha, tara_gancheira, desmontar_pallet_ler_etq_exp, imprime_lote_abate_testeira,
    utiliza_controle_paradas, id_motivo_estorno)
VALUES (1, '1', '2', '3', NULL, '1', '2000-01-01 04:00:00', NULL, 1, 0, 0, 1, 0, 0, NULL, 0, 0, NULL, 1.2, 0.8, 0, 0, 0, NULL);
INSERT INTO kesto_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) VALUES (1, '00000000', 1);
INSERT INTO kesto_pcp.turno (id_turno, codigo_empresa, descricao, hora_inicio, hora_fim) VALUES
    (1, 1, 'TURNO A', '05:00', '13:48'),
    (2, 1, 'TURNO B', '13:48', '22:36'),
    (3, 1, 'TURNO C', '22:36', '05:00');

INSERT INTO kesto_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, utiliza_esteira_automatizada,
    fornecedor_esteira_automat, codigo_almoxarifado_producao, tipo_processo, codigo_fabrica, desativar_controle_pc_produz,
    permite_selecionar_op, id_layout_pre_etq_erro, imprime_etiqueta_erro, timeout_pesagem, host_automatizacao, port_automatizacao)
VALUES
    (1, 1, 'ESTEIRA 01 - ASUAN', 1, 1, 'Asuan', 10, 'D', '1', 1, 0, 90, 1, 7000, NULL, NULL),
    (2, 1, 'ESTEIRA 02 - APLIPACK', 1, 1, 'Aplipack', 10, 'D', '2', 1, 0, 90, 1, 7000, '127.0.0.1', 9101),
    (3, 1, 'ESTEIRA 03 - TORFRESMA', 1, 1, 'Torfresma', 20, 'D', '3', 1, 0, 90, 1, 7000, '127.0.0.1', 9102),
    (4, 1, 'LINHA 04 - BALANÇA E LEITOR SERIAL', 1, 1, 'Serial', 10, 'D', '4', 1, 1, 90, 1, 3000, NULL, NULL),
    (5, 1, 'LINHA 05 - DESOSSA MANUAL (DESATIVADA)', 0, 1, 'Serial', 10, 'D', '5', 1, 0, 90, 0, 7000, NULL, NULL);

INSERT INTO kesto_pcp.processo (id_processo, descricao_processo) VALUES (1, 'EMBALAGEM SECUNDÁRIA');
INSERT INTO kesto_pcp.linha_producao_processo (id_linha_producao_processo, id_linha_producao, id_processo, sequencia,
    pesagem_entrada, pesagem_saida, agrupar, imprimir_etiqueta, codigo_almoxarifado)
VALUES (1, 1, 1, 1, 'A', 'A', 'EMB', 1, 0), (2, 2, 1, 1, 'A', 'A', 'EMB', 1, 0),
       (3, 3, 1, 1, 'A', 'A', 'EMB', 1, 0), (4, 4, 1, 1, 'A', 'A', 'EMB', 1, 0);

INSERT INTO kesto_pcp.parametro_lote (id_parametro_lote, codigo_empresa, numero_lote, operacao_lote, descricao, data_lote, ativo) VALUES
    (1, 1, 1, 'PR', 'LOTE DE PRODUÇÃO DIÁRIA', {{DIA}}, 1),
    (2, 1, 2, 'RP', 'LOTE DE REPROCESSO', {{DIA}}, 1);

-- Ordens de produção de hoje (e uma de amanhã), já iniciadas pelo controle de produção.
INSERT INTO kesto_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, data_programacao, situacao,
    prioridade, operacao, origem, id_ordem_venda, id_familia, id_turno, data_criacao, usuario_criacao)
VALUES
    (1001, 1, 1, 'DESOSSA TRASEIRO - MERCADO INTERNO', {{DIA}}, 'A', 1, 'P', 'P', 5003, 1, NULL, {{DIA-1 16:00}}, 'PCP'),
    (1002, 1, 2, 'DESOSSA TRASEIRO - UNIÃO EUROPEIA', {{DIA}}, 'A', 1, 'P', 'P', 5001, 1, NULL, {{DIA-1 16:00}}, 'PCP'),
    (1003, 1, 3, 'DESOSSA TRASEIRO - CHINA', {{DIA}}, 'A', 1, 'P', 'P', 5002, 1, NULL, {{DIA-1 16:00}}, 'PCP'),
    (1004, 1, 4, 'DESOSSA DIANTEIRO - MERCADO INTERNO', {{DIA}}, 'A', 1, 'P', 'P', NULL, 1, NULL, {{DIA-1 16:00}}, 'PCP'),
    (1005, 1, 1, 'DESOSSA TRASEIRO - PROGRAMAÇÃO DE AMANHÃ', {{DIA+1}}, 'A', 2, 'P', 'P', 5003, 1, NULL, {{DIA-1 16:00}}, 'PCP'),
    -- Duas O.Ps do mesmo produto, destino controlado por O.P, linha e dia: a segunda só pesa
    -- depois de concluída a primeira (ERROR_0022).
    (1106, 1, 3, 'FRALDINHA - RÚSSIA - PRIMEIRA O.P', {{DIA}}, 'A', 2, 'P', 'P', 5004, 1, NULL, {{DIA-1 16:00}}, 'PCP'),
    (1107, 1, 3, 'FRALDINHA - RÚSSIA - SEGUNDA O.P', {{DIA}}, 'A', 3, 'P', 'P', 5004, 1, NULL, {{DIA-1 16:00}}, 'PCP'),
    -- Um produto para cada modo de amostragem dos lotes de 100 kg.
    (1108, 1, 2, 'CORTES - AMOSTRAGEM DE LOTES', {{DIA}}, 'A', 2, 'P', 'P', NULL, 1, NULL, {{DIA-1 16:00}}, 'PCP'),
    -- Duas linhas embalam o mesmo produto para o Japão, cada uma com a sua O.P: cada O.P enche o
    -- seu próprio lote, lado a lado.
    (1109, 1, 3, 'CONTRA FILÉ - JAPÃO - LINHA 03', {{DIA}}, 'A', 4, 'P', 'P', 5008, 1, NULL, {{DIA-1 16:00}}, 'PCP'),
    (1110, 1, 4, 'CONTRA FILÉ - JAPÃO - LINHA 04', {{DIA}}, 'A', 2, 'P', 'P', 5008, 1, NULL, {{DIA-1 16:00}}, 'PCP');

INSERT INTO kesto_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, prioridade_producao,
    quantidade_produzir, quantidade_produzida, tolerancia, tipo_unidade_medida, id_processo, id_ordem_venda, id_parametro_lote,
    id_layout_exp, id_idioma, dias_validade, tara_embalagem, tara_ordem_producao, fator_rastreabilidade_desossa,
    qtd_minima_pecas, qtd_maxima_pecas, codigo_almoxarifado)
VALUES
    (10011, 1001, 101, 'A', 1, 2000, 0, 5, 'P', NULL, 5003, 1, 10, 14, NULL, NULL, NULL, 1, 1, 12, 10),
    (10012, 1001, 102, 'A', 2, 100, 0, 0, 'U', NULL, 5003, 1, 10, 14, NULL, NULL, NULL, 1, 1, 12, 10),
    (10013, 1001, 103, 'A', 3, 1500, 0, 5, 'P', NULL, 5003, 1, 10, 14, NULL, NULL, NULL, 1, 1, 10, 20),
    (10021, 1002, 101, 'A', 1, 3000, 0, 0, 'P', NULL, 5001, 1, 10, 3, NULL, NULL, NULL, 1, 1, 12, 10),
    (10022, 1002, 105, 'A', 2, 1200, 0, 0, 'P', NULL, 5001, 1, 10, 3, NULL, NULL, NULL, 1, 1, 14, 10),
    (10031, 1003, 103, 'A', 1, 2500, 0, 0, 'P', NULL, 5002, 1, 10, 3, NULL, NULL, NULL, 1, 1, 10, 20),
    (10032, 1003, 104, 'A', 2, 1800, 0, 0, 'P', NULL, 5002, 1, 10, 3, NULL, NULL, NULL, 1, 1, 8, 20),
    (10041, 1004, 104, 'A', 1, 60, 0, 0, 'U', NULL, NULL, 1, 10, 14, NULL, NULL, NULL, 1, 1, 8, 20),
    (10042, 1004, 105, 'A', 2, 900, 0, 5, 'P', NULL, NULL, 1, 10, 14, NULL, NULL, NULL, 1, 1, 14, 10),
    (10051, 1005, 101, 'A', 1, 2000, 0, 5, 'P', NULL, 5003, 1, 10, 14, NULL, NULL, NULL, 1, 1, 12, 10),
    (11061, 1106, 105, 'A', 1, 60, 0, 0, 'P', NULL, 5004, 1, 10, 3, NULL, NULL, NULL, 1, 1, 14, 10),
    (11071, 1107, 105, 'A', 1, 60, 0, 0, 'P', NULL, 5004, 1, 10, 3, NULL, NULL, NULL, 1, 1, 14, 10),
    (11081, 1108, 102, 'A', 1, 1000, 0, 0, 'P', NULL, 5005, 1, 10, 3, NULL, NULL, NULL, 1, 1, 12, 10),
    (11082, 1108, 103, 'A', 2, 1000, 0, 0, 'P', NULL, 5006, 1, 10, 3, NULL, NULL, NULL, 1, 1, 10, 20),
    (11083, 1108, 104, 'A', 3, 1000, 0, 0, 'P', NULL, 5007, 1, 10, 3, NULL, NULL, NULL, 1, 1, 8, 20),
    (11091, 1109, 101, 'A', 1, 600, 0, 0, 'P', NULL, 5008, 1, 10, 3, NULL, NULL, NULL, 1, 1, 12, 10),
    (11101, 1110, 101, 'A', 1, 600, 0, 0, 'P', NULL, 5008, 1, 10, 3, NULL, NULL, NULL, 1, 1, 12, 10);

INSERT INTO kesto_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, situacao, data_inicio, data_fim, usuario) VALUES
    (1, 1001, 'A', {{DIA 05:00}}, NULL, 'PCP'),
    (2, 1002, 'A', {{DIA 05:00}}, NULL, 'PCP'),
    (3, 1003, 'A', {{DIA 05:00}}, NULL, 'PCP'),
    (4, 1004, 'P', {{DIA 05:00}}, {{DIA 05:30}}, 'PCP'),
    (5, 1004, 'S', {{DIA 05:30}}, NULL, 'PCP'),
    (6, 1106, 'A', {{DIA 05:00}}, NULL, 'PCP'),
    (7, 1107, 'A', {{DIA 05:00}}, NULL, 'PCP'),
    (8, 1108, 'A', {{DIA 05:00}}, NULL, 'PCP'),
    (9, 1109, 'A', {{DIA 05:00}}, NULL, 'PCP'),
    (10, 1110, 'A', {{DIA 05:00}}, NULL, 'PCP');

-- Pré-etiquetas sem uso: vinte por linha, identificador de 7 dígitos (também o id alfanumérico
-- das mensagens Aplipack), com o produto do primeiro item da OP da linha. A pré-etiqueta 4000099
-- foi escolhida como amostra e a amostra ainda não foi coletada.
WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
INSERT INTO kesto_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, data_emissao, usuario_emissao, amostra, amostra_automatica, ultima_etiqueta_lote)
SELECT 1000000 * l.id_linha_producao + n.i, CAST(1000000 * l.id_linha_producao + n.i AS VARCHAR(10)), l.id_linha_producao,
       CASE l.id_linha_producao WHEN 1 THEN 101 WHEN 2 THEN 101 WHEN 3 THEN 103 ELSE 104 END,
       {{DIA-1 18:00}}, 'PCP', 'N', 0, 0
  FROM kesto_pcp.linha_producao l, n
 WHERE l.id_linha_producao <= 4;
INSERT INTO kesto_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, data_emissao, usuario_emissao,
    amostra, amostra_automatica, user_separacao_amostra, data_separacao_amostra, ultima_etiqueta_lote)
VALUES (4000099, '4000099', 4, 104, {{DIA-1 18:00}}, 'PCP', 'S', 1, 'ESTEIRA', {{DIA-1 18:30}}, 0);
-- Pré-etiquetas dos produtos das O.Ps de lotes: fraldinha da Rússia na linha 3 (3000101 a
-- 3000110); picanha, alcatra e costela da O.P de amostragem na linha 2 (2000101 a 2000110,
-- 2000201 a 2000210, 2000301 a 2000310); contra filé do Japão nas linhas 3 e 4 (3000201 a
-- 3000210, 4000201 a 4000210).
WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10),
     p (linha, produto, base) AS (SELECT 3, 105, 3000100 FROM dual UNION ALL SELECT 2, 102, 2000100 FROM dual
                                  UNION ALL SELECT 2, 103, 2000200 FROM dual UNION ALL SELECT 2, 104, 2000300 FROM dual
                                  UNION ALL SELECT 3, 101, 3000200 FROM dual UNION ALL SELECT 4, 101, 4000200 FROM dual)
INSERT INTO kesto_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, data_emissao, usuario_emissao, amostra, amostra_automatica, ultima_etiqueta_lote)
SELECT p.base + n.i, CAST(p.base + n.i AS VARCHAR(10)), p.linha, p.produto, {{DIA-1 18:00}}, 'PCP', 'N', 0, 0
  FROM p, n;

-- Registros de hoje da produção automatizada: uma caixa produzida na linha Asuan e uma leitura
-- sem peças, duas caixas produzidas na linha Aplipack, a segunda leitura de uma delas (caixa já
-- utilizada) e leituras rejeitadas da linha serial, para a grade da estação mostrar registros e
-- cores de erro desde o primeiro uso.
INSERT INTO kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, quantidade,
    tara_total, codigo_almoxarifado, data_etiqueta, usuario_criacao, data_criacao, origem, nome_terminal,
    id_tabela_pcp, id_linha_producao, producao)
SELECT nextval('kesto_pcp.sq_lote_entrada'), '000003', {{DIA}}, 101, 18.76, 10, 0.60, 10, {{DIA 06:48}}, 'ESTEIRA',
       {{DIA 06:48}}, 'P', 'DEMO', 1001, 1, 0 FROM dual;
UPDATE kesto_pcp.pre_etiqueta SET peso_liquido = 18.76, tara = 0.60, pecas = 10, id_tabela_pcp = 1001
 WHERE id_pre_etiqueta = 1000001;
INSERT INTO kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada,
    id_tabela_pcp, data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro)
SELECT nextval('kesto_pcp.sq_producao_automatica'), 1, 1000001, max(id_lote_entrada), 1001, {{DIA}}, {{DIA 06:48}},
       'ESTEIRA', '0000010010001000001R1010%19360g', 'Gerado Lote Entrada'
  FROM kesto_pcp.lote_entrada;
INSERT INTO kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, data_criacao,
    usuario_criacao, string_plc, mensagem_erro)
SELECT nextval('kesto_pcp.sq_producao_automatica'), 1, 1000002, {{DIA 06:52}}, 'ESTEIRA', '0000010010001000002R1000%18900g',
       'ERROR_0010: Não leitura de quantidade de peças' FROM dual;

INSERT INTO kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, quantidade,
    tara_total, codigo_almoxarifado, data_etiqueta, usuario_criacao, data_criacao, origem, nome_terminal,
    id_tabela_pcp, id_linha_producao, producao)
SELECT nextval('kesto_pcp.sq_lote_entrada'), '000001', {{DIA}}, 101, 19.42, 11, 0.62, 10, {{DIA 07:12}}, 'ESTEIRA',
       {{DIA 07:12}}, 'P', 'DEMO', 1002, 2, 0 FROM dual;
UPDATE kesto_pcp.pre_etiqueta SET peso_liquido = 19.42, tara = 0.62, pecas = 11, id_tabela_pcp = 1002
 WHERE id_pre_etiqueta = 2000001;
INSERT INTO kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada,
    id_tabela_pcp, data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro)
SELECT nextval('kesto_pcp.sq_producao_automatica'), 2, 2000001, max(id_lote_entrada), 1002, {{DIA}}, {{DIA 07:12}},
       'ESTEIRA', '0000010010002000001R1011%19420g', 'Gerado Lote Entrada'
  FROM kesto_pcp.lote_entrada;

INSERT INTO kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, quantidade,
    tara_total, codigo_almoxarifado, data_etiqueta, usuario_criacao, data_criacao, origem, nome_terminal,
    id_tabela_pcp, id_linha_producao, producao)
SELECT nextval('kesto_pcp.sq_lote_entrada'), '000002', {{DIA}}, 101, 20.05, 12, 0.64, 10, {{DIA 07:14}}, 'ESTEIRA',
       {{DIA 07:14}}, 'P', 'DEMO', 1002, 2, 0 FROM dual;
UPDATE kesto_pcp.pre_etiqueta SET peso_liquido = 20.05, tara = 0.64, pecas = 12, id_tabela_pcp = 1002
 WHERE id_pre_etiqueta = 2000002;
INSERT INTO kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada,
    id_tabela_pcp, data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro)
SELECT nextval('kesto_pcp.sq_producao_automatica'), 2, 2000002, max(id_lote_entrada), 1002, {{DIA}}, {{DIA 07:14}},
       'ESTEIRA', '0000010010002000002R1012%20050g', 'Gerado Lote Entrada'
  FROM kesto_pcp.lote_entrada;

INSERT INTO kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, data_criacao,
    usuario_criacao, string_plc, mensagem_erro)
SELECT nextval('kesto_pcp.sq_producao_automatica'), 2, 2000001, {{DIA 07:20}}, 'ESTEIRA', '0000010010002000001R1011%19400g',
       'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)' FROM dual;
INSERT INTO kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, usuario_criacao,
    string_plc, mensagem_erro)
SELECT nextval('kesto_pcp.sq_producao_automatica'), 4, {{DIA 07:31}}, 'ESTEIRA', '00000000000000000000000000000g',
       'ERROR_0001: Não leitura de pré-etiqueta na balança' FROM dual;
INSERT INTO kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, data_criacao,
    usuario_criacao, string_plc, mensagem_erro)
SELECT nextval('kesto_pcp.sq_producao_automatica'), 4, 4000003, {{DIA 07:40}}, 'ESTEIRA', '0000010040004000003R1010%0g',
       'ERROR_0002: Não leitura de peso na balança' FROM dual;

-- Periféricos da estação ---------------------------------------------------------------------
INSERT INTO kesto_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, fabricante, forma_envio_peso, posicao_inicio_seq_pesagem, tamanho_seq_pesagem) VALUES
    (1, 'PLATAFORMA 9091 SERIAL', 'G', 'BALANÇAS GAÚCHAS', 0, 0, 0),
    (2, 'INDICADOR ETHERNET', 'G', 'BALANÇAS GAÚCHAS', 0, 0, 0);

INSERT INTO kesto_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca,
    armazena_buffer, bits_dados, bits_parada, bits_segundos, caracter_estab, caracter_zerada, controle_fluxo, fim_string, inicio_string,
    numero_decimais, paridade, porta, posicoes_estab, posicoes_peso, quantidade_verificacao_peso, sleep, tamanho_string,
    utiliza_estabilizacao_balanca, variacao_verificacao_peso, utiliza_estabilizacao_balancao,
    porta_leitor, tipo_leitor, string_inicio_leitor, string_fim_leitor, bits_segundos_leitor, bits_dados_leitor, bits_parada_leitor,
    paridade_leitor, controle_fluxo_leitor, usa_spool_impressao_etiqueta, terminal_sem_porta_serial,
    porta_impressora_1, porta_impressora_2, resolucao_impressora_zebra,
    plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1)
VALUES (1, 1, 'ESTACAO-DEMO', 'PLATAFORMA 9091 SERIAL',
    0, 8, 1, 9600, 'E', 'Z', 'Nenhum', 3, 2,
    3, 'Nenhum', 'COM1', 1, 3, 3, 50, 6,
    1, 0, 1,
    'COM2', 'SERIAL', NULL, NULL, 9600, 8, 1,
    'Nenhum', 'Nenhum', 0, 0,
    'tcp://127.0.0.1:9100', NULL, '1',
    'OPC', 'opc.tcp://127.0.0.1:4840', 'ns=1;s=PLC.Ident', 'ns=1;s=PLC.Read', 'ns=1;s=PLC.Write');

INSERT INTO kesto_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca, descricao_balanca, padrao,
    comunicacao, ip, ip_porta, detectar_porta_serial, comando_leitura_balanca, protocolo_captura_peso, tamanho_buffer, porta)
VALUES
    (1, 1, 1, 'BALANÇA DA LINHA 04', 1, 'S', NULL, NULL, 0, 0, 0, 0, 'COM1'),
    (2, 1, 2, 'BALANÇA RESERVA ETHERNET', 0, 'I', '127.0.0.1', 9103, 0, 0, 0, 10, NULL);

-- Layouts de etiqueta ZPL ---------------------------------------------------------------------
-- Os dados saem com nomes de coluna entre aspas, em maiúsculas, iguais aos marcadores do modelo.
-- O código GS1-128 da caixa (modo D do ^BC: FNC1 e identificadores entre parênteses) leva o GTIN-14
-- 1789 + os cinco últimos dígitos do produto + 0000 + dígito verificador (módulo 10, pesos 3 e 1 da
-- esquerda; 43 é a soma ponderada dos dígitos fixos 1789) e o peso líquido em centésimos de kg (3102).
-- Abaixo dele, a pré-etiqueta lida na linha (os 25 primeiros caracteres da leitura da caixa).
INSERT INTO kesto_ven.layout_exp (id_layout_exp, descricao, prefixo, extensao, tipo, id_idioma, sql, ativo, novo_layout,
    layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi)
VALUES (10, 'ETIQUETA DE CAIXA - CORTES BOVINOS', 'CX', 'ZPL', 'CAIXA', 14,
'SELECT e.razao_social AS "EMPRESA_NOME",
       CAST(e.sif AS VARCHAR(10)) AS "SIF",
       p.codigo_produto AS "CODIGO_PRODUTO",
       COALESCE(pp.descricao, p.descricao) AS "DESCRICAO",
       le.numero_caixa AS "NUMERO_CAIXA",
       SUBSTR(CAST(le.data_producao AS VARCHAR(19)), 9, 2) || ''/'' || SUBSTR(CAST(le.data_producao AS VARCHAR(19)), 6, 2) || ''/'' || SUBSTR(CAST(le.data_producao AS VARCHAR(19)), 1, 4) AS "DATA_PRODUCAO",
       SUBSTR(CAST(le.data_validade AS VARCHAR(19)), 9, 2) || ''/'' || SUBSTR(CAST(le.data_validade AS VARCHAR(19)), 6, 2) || ''/'' || SUBSTR(CAST(le.data_validade AS VARCHAR(19)), 1, 4) AS "DATA_VALIDADE",
       CAST(g.liquido / 1000 AS VARCHAR(10)) || '','' || SUBSTR(''00'' || CAST(g.liquido % 1000 AS VARCHAR(3)), LENGTH(''00'' || CAST(g.liquido % 1000 AS VARCHAR(3))) - 2) AS "PESO_LIQUIDO",
       CAST(g.tara / 1000 AS VARCHAR(10)) || '','' || SUBSTR(''00'' || CAST(g.tara % 1000 AS VARCHAR(3)), LENGTH(''00'' || CAST(g.tara % 1000 AS VARCHAR(3))) - 2) AS "TARA",
       CAST((g.liquido + g.tara) / 1000 AS VARCHAR(10)) || '','' || SUBSTR(''00'' || CAST((g.liquido + g.tara) % 1000 AS VARCHAR(3)), LENGTH(''00'' || CAST((g.liquido + g.tara) % 1000 AS VARCHAR(3))) - 2) AS "PESO_BRUTO",
       CAST(COALESCE(le.quantidade, 0) AS VARCHAR(10)) AS "PECAS",
       CAST(le.id_tabela_pcp AS VARCHAR(12)) AS "OP",
       (SELECT MIN(SUBSTR(pa.string_plc, 1, 25)) FROM kesto_pcp.producao_automatica pa
         WHERE pa.id_lote_entrada = le.id_lote_entrada) AS "PRE_ETIQUETA",
       ''(01)1789'' || gt.p5 || ''0000'' ||
       CAST((10 - (43 + 3 * CAST(SUBSTR(gt.p5, 1, 1) AS INTEGER) + CAST(SUBSTR(gt.p5, 2, 1) AS INTEGER)
                      + 3 * CAST(SUBSTR(gt.p5, 3, 1) AS INTEGER) + CAST(SUBSTR(gt.p5, 4, 1) AS INTEGER)
                      + 3 * CAST(SUBSTR(gt.p5, 5, 1) AS INTEGER)) % 10) % 10 AS VARCHAR(1)) ||
       ''(3102)'' || SUBSTR(''000000'' || CAST(g.liquido / 10 AS VARCHAR(6)), LENGTH(''000000'' || CAST(g.liquido / 10 AS VARCHAR(6))) - 5) AS "GS1"
  FROM kesto_pcp.lote_entrada le
  JOIN (SELECT x.id_lote_entrada,
               CAST(ROUND(COALESCE(x.peso, 0) * 1000) AS INTEGER) AS liquido,
               CAST(ROUND(COALESCE(x.tara_total, 0) * 1000) AS INTEGER) AS tara
          FROM kesto_pcp.lote_entrada x) g ON g.id_lote_entrada = le.id_lote_entrada
  JOIN kesto_ven.produto p ON p.sequencial_produto = le.sequencial_produto
  JOIN (SELECT sequencial_produto, SUBSTR(''00000'' || codigo_produto, LENGTH(''00000'' || codigo_produto) - 4) AS p5
          FROM kesto_ven.produto) gt ON gt.sequencial_produto = p.sequencial_produto
  LEFT JOIN kesto_pcp.linha_producao lp ON lp.id_linha_producao = le.id_linha_producao
  LEFT JOIN kesto_fis.empresa e ON e.codigo_empresa = COALESCE(lp.codigo_empresa, :EMPRESA_CONECTADA)
  LEFT JOIN kesto_ven.produto_pcp pp ON pp.sequencial_produto = p.sequencial_produto AND pp.id_idioma = :ID_IDIOMA
 WHERE le.numero_caixa = :NUMERO_CAIXA',
 1, 1,
'^XA^CI28^PW812^LL1218
^FO40,30^A0N,34,34^FD<<EMPRESA_NOME>>^FS
^FO40,75^A0N,26,26^FDSIF <<SIF>> - INDÚSTRIA BRASILEIRA^FS
^FO40,120^GB732,3,3^FS
^FO40,145^A0N,44,44^FB732,2,0,L^FD<<DESCRICAO>>^FS
^FO40,260^A0N,28,28^FDPRODUTO: <<CODIGO_PRODUTO>>   OP: <<OP>>   PEÇAS: <<PECAS>>^FS
^FO40,310^A0N,28,28^FDPRODUÇÃO: <<DATA_PRODUCAO>>   VALIDADE: <<DATA_VALIDADE>>^FS
^FO40,370^A0N,56,56^FDPESO LÍQUIDO: <<PESO_LIQUIDO>> KG^FS
^FO40,440^A0N,28,28^FDTARA: <<TARA>> KG   PESO BRUTO: <<PESO_BRUTO>> KG^FS
^FO40,500^BY3^BCN,160,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO40,730^BY2^BCN,120,Y,N,N,D^FD<<GS1>>^FS
^FO40,960^BY2^BCN,100,Y,N,N^FD<<PRE_ETIQUETA>>^FS
^XZ',
'^XA^CI28^PW1218^LL1827
^FO60,45^A0N,51,51^FD<<EMPRESA_NOME>>^FS
^FO60,112^A0N,39,39^FDSIF <<SIF>> - INDÚSTRIA BRASILEIRA^FS
^FO60,180^GB1098,4,4^FS
^FO60,217^A0N,66,66^FB1098,2,0,L^FD<<DESCRICAO>>^FS
^FO60,390^A0N,42,42^FDPRODUTO: <<CODIGO_PRODUTO>>   OP: <<OP>>   PEÇAS: <<PECAS>>^FS
^FO60,465^A0N,42,42^FDPRODUÇÃO: <<DATA_PRODUCAO>>   VALIDADE: <<DATA_VALIDADE>>^FS
^FO60,555^A0N,84,84^FDPESO LÍQUIDO: <<PESO_LIQUIDO>> KG^FS
^FO60,660^A0N,42,42^FDTARA: <<TARA>> KG   PESO BRUTO: <<PESO_BRUTO>> KG^FS
^FO60,750^BY4^BCN,240,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO60,1095^BY3^BCN,180,Y,N,N,D^FD<<GS1>>^FS
^FO60,1440^BY3^BCN,150,Y,N,N^FD<<PRE_ETIQUETA>>^FS
^XZ',
'^XA^CI28^PW2436^LL3654
^FO120,90^A0N,102,102^FD<<EMPRESA_NOME>>^FS
^FO120,225^A0N,78,78^FDSIF <<SIF>> - INDÚSTRIA BRASILEIRA^FS
^FO120,360^GB2196,9,9^FS
^FO120,435^A0N,132,132^FB2196,2,0,L^FD<<DESCRICAO>>^FS
^FO120,780^A0N,84,84^FDPRODUTO: <<CODIGO_PRODUTO>>   OP: <<OP>>   PEÇAS: <<PECAS>>^FS
^FO120,930^A0N,84,84^FDPRODUÇÃO: <<DATA_PRODUCAO>>   VALIDADE: <<DATA_VALIDADE>>^FS
^FO120,1110^A0N,168,168^FDPESO LÍQUIDO: <<PESO_LIQUIDO>> KG^FS
^FO120,1320^A0N,84,84^FDTARA: <<TARA>> KG   PESO BRUTO: <<PESO_BRUTO>> KG^FS
^FO120,1500^BY8^BCN,480,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO120,2190^BY6^BCN,360,Y,N,N,D^FD<<GS1>>^FS
^FO120,2880^BY6^BCN,300,Y,N,N^FD<<PRE_ETIQUETA>>^FS
^XZ');

-- Etiqueta de erro: recebe o número do evento como número da caixa. Linha, mensagem e leitura
-- vêm de fora; os campos com ^FH imprimem ^ e ~ como texto.
INSERT INTO kesto_ven.layout_exp (id_layout_exp, descricao, prefixo, extensao, tipo, id_idioma, sql, ativo, novo_layout,
    layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi)
VALUES (90, 'ETIQUETA DE ERRO DA ESTEIRA', 'ER', 'ZPL', 'ERRO', 14,
'SELECT CAST(pa.id_producao_automatica AS VARCHAR(20)) AS "EVENTO",
       COALESCE(pa.mensagem_erro, '''') AS "MENSAGEM",
       COALESCE(pa.string_plc, '''') AS "LEITURA",
       COALESCE(l.descricao, ''LINHA NÃO IDENTIFICADA'') AS "LINHA",
       SUBSTR(CAST(pa.data_criacao AS VARCHAR(19)), 9, 2) || ''/'' || SUBSTR(CAST(pa.data_criacao AS VARCHAR(19)), 6, 2) || ''/'' || SUBSTR(CAST(pa.data_criacao AS VARCHAR(19)), 1, 4) || '' '' || SUBSTR(CAST(pa.data_criacao AS VARCHAR(19)), 12, 8) AS "DATA_HORA"
  FROM kesto_pcp.producao_automatica pa
  LEFT JOIN kesto_pcp.linha_producao l ON l.id_linha_producao = pa.id_linha_producao
 WHERE pa.id_producao_automatica = CAST(:NUMERO_CAIXA AS NUMERIC)',
 1, 1,
'^XA^CI28^PW812^LL609
^FO30,30^GB752,549,6^FS
^FO60,60^A0N,60,60^FDCAIXA REJEITADA^FS
^FO60,140^A0N,28,28^FH^FD<<LINHA>> - <<DATA_HORA>>^FS
^FO60,190^A0N,30,30^FB690,5,0,L^FH^FD<<MENSAGEM>>^FS
^FO60,370^A0N,22,22^FB690,2,0,L^FH^FDLEITURA: <<LEITURA>>^FS
^FO60,440^BY2^BCN,90,Y,N,N^FD<<EVENTO>>^FS
^XZ',
'^XA^CI28^PW1218^LL914
^FO45,45^GB1128,823,9^FS
^FO90,90^A0N,90,90^FDCAIXA REJEITADA^FS
^FO90,210^A0N,42,42^FH^FD<<LINHA>> - <<DATA_HORA>>^FS
^FO90,285^A0N,45,45^FB1035,5,0,L^FH^FD<<MENSAGEM>>^FS
^FO90,555^A0N,33,33^FB1035,2,0,L^FH^FDLEITURA: <<LEITURA>>^FS
^FO90,660^BY3^BCN,135,Y,N,N^FD<<EVENTO>>^FS
^XZ',
'^XA^CI28^PW2436^LL1827
^FO90,90^GB2256,1646,18^FS
^FO180,180^A0N,180,180^FDCAIXA REJEITADA^FS
^FO180,420^A0N,84,84^FH^FD<<LINHA>> - <<DATA_HORA>>^FS
^FO180,570^A0N,90,90^FB2070,5,0,L^FH^FD<<MENSAGEM>>^FS
^FO180,1110^A0N,66,66^FB2070,2,0,L^FH^FDLEITURA: <<LEITURA>>^FS
^FO180,1320^BY6^BCN,270,Y,N,N^FD<<EVENTO>>^FS
^XZ');

-- Layout de lista de campos (legado) ----------------------------------------------------------
-- A etiqueta de caixa no formato antigo: o comando SQL traz as colunas com seus tipos e cada
-- campo é uma constante ZPL ou uma coluna com máscara de número ou de data. O registro 3 é de
-- tamanho fixo (cada campo ocupa o seu tamanho); os demais são livres.
INSERT INTO kesto_ven.layout_exp (id_layout_exp, descricao, prefixo, extensao, tipo, id_idioma, sql, ativo, novo_layout)
VALUES (20, 'ETIQUETA DE CAIXA - LISTA DE CAMPOS (LEGADO)', 'CX', 'TXT', 'CAIXA', 14,
'SELECT p.descricao AS "DESCRICAO",
       le.numero_caixa AS "NUMERO_CAIXA",
       le.quantidade AS "QUANTIDADE",
       le.peso AS "PESO",
       le.tara_total AS "TARA",
       le.data_producao AS "DATA_PRODUCAO"
  FROM kesto_pcp.lote_entrada le
  JOIN kesto_ven.produto p ON p.sequencial_produto = le.sequencial_produto
 WHERE le.numero_caixa = :NUMERO_CAIXA',
 1, 0);

INSERT INTO kesto_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo, descricao)
VALUES
    (201, 20, 1, 0, 'INÍCIO'),
    (202, 20, 2, 0, 'DESCRIÇÃO'),
    (203, 20, 3, 1, 'CAIXA E PEÇAS (FIXO)'),
    (204, 20, 4, 0, 'PRODUÇÃO E PESOS'),
    (205, 20, 5, 0, 'CÓDIGO DE BARRAS E FIM');

INSERT INTO kesto_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, tamanho,
    conteudo, nome, elimina_espaco_vazio)
VALUES
    (2001, 201, 1, 'C', NULL, NULL, '^XA^CI0^PW812^LL609', 'INICIO', 0),
    (2002, 202, 1, 'C', NULL, NULL, '^FO40,40^A0N,34,34^FD', 'TEXTO', 0),
    (2003, 202, 2, 'V', NULL, NULL, 'DESCRICAO', 'DESCRICAO', 1),
    (2004, 202, 3, 'C', NULL, NULL, '^FS', 'FIM_CAMPO', 0),
    (2005, 203, 1, 'C', NULL, 22, '^FO40,100^A0N,28,28^FD', 'TEXTO', 0),
    (2006, 203, 2, 'V', NULL, 10, 'NUMERO_CAIXA', 'CAIXA', 0),
    (2007, 203, 3, 'V', 'FM990', 4, 'QUANTIDADE', 'PECAS', 0),
    (2008, 203, 4, 'C', NULL, 5, 'PC^FS', 'FIM_CAMPO', 0),
    (2009, 204, 1, 'C', NULL, NULL, '^FO40,150^A0N,28,28^FDPRODUCAO: ', 'TEXTO', 0),
    (2010, 204, 2, 'V', 'DD/MM/YYYY', NULL, 'DATA_PRODUCAO', 'PRODUCAO', 0),
    (2011, 204, 3, 'C', NULL, NULL, ' LIQ.:', 'TEXTO', 0),
    (2012, 204, 4, 'V', '990D000', NULL, 'PESO', 'PESO', 0),
    (2013, 204, 5, 'C', NULL, NULL, ' KG TARA:', 'TEXTO', 0),
    (2014, 204, 6, 'V', 'FM0D00', NULL, 'TARA', 'TARA', 0),
    (2015, 204, 7, 'C', NULL, NULL, ' KG^FS', 'FIM_CAMPO', 0),
    (2016, 205, 1, 'C', NULL, NULL, '^FO40,200^BY3^BCN,100,Y,N,N^FD', 'TEXTO', 0),
    (2017, 205, 2, 'V', NULL, NULL, 'NUMERO_CAIXA', 'CAIXA', 0),
    (2018, 205, 3, 'C', NULL, NULL, '^FS^XZ', 'FIM', 0);

-- Prateleiras -----------------------------------------------------------------------------------
-- Duas prateleiras da picanha (corredores 1 e 2) e uma avulsa, de quatro posições cada; a primeira
-- posição da prateleira 1 já guarda uma caixa de ontem.
INSERT INTO kesto_pcp.prateleira (id_prateleira, numero_prateleira, sequencial_produto, corredor) VALUES
    (1, 1, 102, 1),
    (2, 2, 102, 2),
    (3, 3, NULL, 1);
INSERT INTO kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, quantidade,
    tipo_movimento, especie_movimento, data_validade, producao, nome_terminal)
SELECT nextval('kesto_pcp.sq_lote_entrada'), 'PRAT000001', {{DIA-1}}, 102, 15.2, 10, 1, 'PRD', {{DIA+44}}, 1, 'DEMO' FROM dual;
INSERT INTO kesto_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem, id_lote_entrada)
SELECT 11, 1, 1, id_lote_entrada FROM kesto_pcp.lote_entrada WHERE numero_caixa = 'PRAT000001';
INSERT INTO kesto_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem, id_lote_entrada) VALUES
    (12, 1, 2, NULL), (13, 1, 3, NULL), (14, 1, 4, NULL),
    (21, 2, 1, NULL), (22, 2, 2, NULL), (23, 2, 3, NULL), (24, 2, 4, NULL),
    (31, 3, 1, NULL), (32, 3, 2, NULL), (33, 3, 3, NULL), (34, 3, 4, NULL);

-- Matéria-prima rastreada -------------------------------------------------------------------------
-- Uma recepção de traseiro de terceiros: 500 kg recebidos do item 7001, dos quais 120 kg já foram
-- produzidos (na OP 1099, de ontem, já concluída); o item 7002 ainda não tem lote nenhum (saldo zero).
INSERT INTO kesto_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, data_programacao, situacao)
VALUES (1099, 1, 'DESOSSA DE TRASEIRO RECEBIDO - ONTEM', {{DIA-1}}, 'C');
INSERT INTO kesto_ven.recepcao_produto (id_recepcao_produto, codigo_empresa, data_recepcao, tipo_certificado, certificado_sanitario)
VALUES (700, 1, {{DIA-2}}, 'CSN', 'CSN-2026-0042');
INSERT INTO kesto_pcp.recepcao_item_rastreado (id_recepcao_item_rastreado, id_recepcao_produto, sequencial_produto,
    ignorar_recepcao, sif, tipo, documento, data_producao, data_validade, lote)
VALUES
    (7001, 700, 190, 0, '1234', 'GTA', 'GTA-778899', {{DIA-3}}, {{DIA+2}}, 'L0703'),
    (7002, 700, 190, 0, '1234', 'GTA', 'GTA-778900', {{DIA-3}}, {{DIA+2}}, 'L0704');
INSERT INTO kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, quantidade,
    id_rastreio_origem, id_item_recepcao_produto, id_tabela_pcp, nome_terminal)
SELECT nextval('kesto_pcp.sq_lote_entrada'), 'REC0007001', {{DIA-2}}, 190, 500, 1, 7001, 1, NULL, 'DEMO' FROM dual;
INSERT INTO kesto_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, quantidade,
    id_rastreio_origem, id_item_recepcao_produto, id_tabela_pcp, nome_terminal)
SELECT nextval('kesto_pcp.sq_lote_entrada'), 'RAST000001', {{DIA-1}}, 101, 120, 6, 7001, NULL, 1099, 'DEMO' FROM dual;

-- Abate do dia ----------------------------------------------------------------------------------
-- Uma compra de gado abatida hoje: um lote de abate com duas carcaças e seus registros de abate
-- (crachás 0101-A e 0101-B), ainda sem etiqueta impressa.
INSERT INTO kesto_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, data_abate) VALUES (800, 1, {{DIA}});
INSERT INTO kesto_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, numero_lote, data_abate) VALUES (810, 800, 1, {{DIA}});
INSERT INTO kesto_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, peso, data_pesagem) VALUES
    (8101, 810, 262.4, {{DIA}}),
    (8102, 810, 258.9, {{DIA}});
INSERT INTO kesto_pec.registro_abate (id_registro_abate, id_lote_abate, id_carcaca_pesagem, codigo_empresa, data_abate,
    cracha, resultado_classificacao, imprimiu, segunda_via)
VALUES
    (8201, 810, 8101, 1, {{DIA}}, '0101-A', 'EX', 0, 0),
    (8202, 810, 8102, 1, {{DIA}}, '0101-B', 'NR', 0, 0);
