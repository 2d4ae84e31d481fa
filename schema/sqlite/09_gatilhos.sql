-- Gatilhos.

-- A exclusão de um lote de entrada feita pelo cancelamento da impressão fica registrada com o motivo.
CREATE TRIGGER kesto_pcp.lote_entrada_exclusao AFTER DELETE ON lote_entrada
WHEN kesto_pcp_pkg_lote_entrada_v_cancelando_impressao() = 1
BEGIN
    INSERT INTO lote_entrada_nao_impresso (
        id_lote_entrada, numero_caixa, sequencial_produto, peso, id_tabela_pcp,
        id_linha_producao, nome_terminal, motivo, data_exclusao, usuario_exclusao)
    VALUES (
        OLD.id_lote_entrada, OLD.numero_caixa, OLD.sequencial_produto, OLD.peso,
        OLD.id_tabela_pcp, OLD.id_linha_producao, OLD.nome_terminal,
        kesto_pcp_pkg_lote_entrada_v_motivo_nao_impressao(), datetime('now', 'localtime'),
        esteira_user());
END;
