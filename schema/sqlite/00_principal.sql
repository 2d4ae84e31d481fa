-- Banco principal (esteira.db): a tabela de uma linha "dual", visível sem esquema.

CREATE VIEW main.dual AS SELECT 'X' AS dummy;
