-- Lines 101 and on for the many-stations benchmark, each a copy of the demo plant's Torfresma line
-- (line 3) with its own production order (a copy of order 1003 and its items, started today and
-- large enough never to end during a run) and the same users. :n is how many lines.
CREATE TEMP TABLE bancada AS SELECT generate_series(1, :n) AS i;

CREATE TEMP TABLE copia_linha AS SELECT * FROM kesto_pcp.linha_producao WHERE id_linha_producao = 3;
INSERT INTO kesto_pcp.linha_producao
SELECT (jsonb_populate_record(c,
       jsonb_build_object('id_linha_producao', 100 + b.i,
                          'descricao', 'ESTEIRA BANCADA ' || b.i,
                          'codigo_fabrica', 100 + b.i))).*
  FROM copia_linha c, bancada b;

CREATE TEMP TABLE copia_processo AS
SELECT * FROM kesto_pcp.linha_producao_processo WHERE id_linha_producao = 3;
INSERT INTO kesto_pcp.linha_producao_processo
SELECT (jsonb_populate_record(c,
       jsonb_build_object('id_linha_producao_processo', 100 + b.i,
                          'id_linha_producao', 100 + b.i))).*
  FROM copia_processo c, bancada b;

INSERT INTO kesto_pcp.usuario_linha_producao (id_linha_producao, usuario)
SELECT 100 + b.i, u.usuario FROM kesto_pcp.usuario_linha_producao u, bancada b
 WHERE u.id_linha_producao = 3;

CREATE TEMP TABLE copia_ordem AS SELECT * FROM kesto_pcp.tabela_pcp WHERE id_tabela_pcp = 1003;
INSERT INTO kesto_pcp.tabela_pcp
SELECT (jsonb_populate_record(c,
       jsonb_build_object('id_tabela_pcp', 2000 + b.i,
                          'id_linha_producao', 100 + b.i))).*
  FROM copia_ordem c, bancada b;

CREATE TEMP TABLE copia_item AS SELECT * FROM kesto_pcp.item_tabela_pcp WHERE id_tabela_pcp = 1003;
INSERT INTO kesto_pcp.item_tabela_pcp
SELECT (jsonb_populate_record(c,
       jsonb_build_object('id_item_tabela_pcp', 20000 + 10 * b.i + c.id_item_tabela_pcp - 10030,
                          'id_tabela_pcp', 2000 + b.i,
                          'quantidade_produzir',
                          '100000000'))).*
  FROM copia_item c, bancada b;

CREATE TEMP TABLE copia_horas AS
SELECT * FROM kesto_pcp.historico_horas_tabela_pcp WHERE id_tabela_pcp = 1003;
INSERT INTO kesto_pcp.historico_horas_tabela_pcp
SELECT (jsonb_populate_record(c,
       jsonb_build_object('id_historico_horas_tabela_pcp', 2000 + b.i,
                          'id_tabela_pcp', 2000 + b.i))).*
  FROM copia_horas c, bancada b;
