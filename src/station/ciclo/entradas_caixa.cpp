/*
 * Copies the values of one box reading and its order lookup into the input structures of the
 * event, recording, lot and label steps. The box supplies its number, product, pieces and weight;
 * the lookup supplies the order number, dates, tares and the product details row. Nothing is
 * queried or checked here, so both sources must be complete before a call: a value set in them
 * later does not reach a structure already built, except through the order pointer of the label
 * context.
 */
#include "station/ciclo/entradas_caixa.h"

namespace esteira::station {

DadosEvento DadosEventoDe(const CaixaLida& caixa, const OrdemProduto& ordem) {
    DadosEvento e;
    e.vLinhaProducao = caixa.vLinhaProducao;
    e.FNumeroCaixa = caixa.FNumeroCaixa;
    e.vIdLoteEntrada = caixa.vIdLoteEntrada;
    e.data_producao = ordem.data_producao;
    e.FRetorno = caixa.FRetorno;
    e.vERRO = caixa.vERRO;
    e.numero_op = ordem.numero_op;
    return e;
}

DadosGravacao DadosGravacaoDe(const CaixaLida& caixa, const OrdemProduto& ordem) {
    DadosGravacao g;
    g.concluiItemOrdem = caixa.regras.concluiItemOrdem;
    g.vLinhaProducao = caixa.vLinhaProducao;
    g.FNumeroCaixa = caixa.FNumeroCaixa;
    g.FCodigoProduto = caixa.FCodigoProduto;
    g.FSequencialProduto = ordem.FSequencialProduto;
    g.FPecas = caixa.FPecas;
    g.FRetorno = caixa.FRetorno;
    g.numero_op = ordem.numero_op;
    g.Peso_Gravar = caixa.Peso_Gravar;
    g.p_tara = ordem.p_tara;
    g.vPesoPadraoReal = caixa.vPesoPadraoReal;
    g.vIdProcesso = ordem.vIdProcesso;
    g.codigo_almoxarifado = caixa.codigo_almoxarifado;
    g.tara_embalagem = ordem.tara_embalagem;
    g.peso_embalagem_externa = ordem.peso_embalagem_externa;
    g.data_producao = ordem.data_producao;
    g.data_Validade = ordem.data_Validade;
    g.data_abate = ordem.data_abate;
    g.data_impressa = ordem.data_impressa;
    g.sexo = ordem.sexo;
    g.Origem = caixa.Origem;
    g.tipo_movimento = ordem.tipo_movimento;
    const Registro& p = ordem.parametros;
    // An empty parameters record leaves codigo_sif null, so the column is read only from a row
    // that exists.
    g.codigo_sif = p.vazio() ? QVariant() : ValorCampo(p.campo(QStringLiteral("sif")));
    g.idioma_padrao = ordem.idioma_padrao;
    const Registro& d = ordem.detalhes;
    g.id_tabela_pcp = ValorCampo(d.campo(QStringLiteral("id_tabela_pcp")));
    g.id_item_tabela_pcp = ValorCampo(d.campo(QStringLiteral("id_item_tabela_pcp")));
    g.id_parametro_lote = ordem.parametro_lote;
    g.id_ordem_venda = ValorCampo(d.campo(QStringLiteral("id_ordem_venda")));
    g.sequencial_produto = ValorCampo(d.campo(QStringLiteral("sequencial_produto")));
    g.tipo_unidade_medida = d.campo(QStringLiteral("tipo_unidade_medida")).asString();
    return g;
}

LeituraLote LeituraLoteDe(const CaixaLida& caixa, const OrdemProduto& ordem) {
    const Registro& d = ordem.detalhes;
    LeituraLote l;
    // Text that is not a whole number, empty included, becomes 0 here; "000123" becomes 123.
    l.idPreEtiqueta = caixa.FNumeroCaixa.toLongLong();
    l.sequencialProduto = d.campo(QStringLiteral("sequencial_produto")).asFloat();
    l.codigoProduto = caixa.FCodigoProduto;
    // The order number is text and the lot step takes a number: "000000123" becomes 123 and an
    // empty text 0. The recording input takes its id_tabela_pcp from the details row instead.
    l.idTabelaPcp = ordem.numero_op.toDouble();
    l.idItemTabelaPcp = d.campo(QStringLiteral("id_item_tabela_pcp")).asFloat();
    l.codigoEmpresa = caixa.codigo_empresa;
    l.idLinhaProducao = caixa.vLinhaProducao;
    // Only the calendar day is kept; a null production date gives an invalid QDate.
    l.dataProducao = ordem.data_producao.toDateTime().date();
    l.agora = caixa.agora;
    l.pesoLiquido = caixa.Peso_Gravar;
    l.tara = ordem.p_tara;
    l.pecas = caixa.FPecas;
    return l;
}

ContextoEtiqueta ContextoEtiquetaDe(const CaixaLida& caixa, const OrdemProduto& ordem) {
    ContextoEtiqueta c;
    // Only the address is stored, so the label step reads the details and parameters from the
    // lookup itself. Until the caller also sets estado, that step has no log and no window
    // parameters to fall back on.
    c.ordem = &ordem;
    c.linha = caixa.linha;
    c.FCodigoProduto = caixa.FCodigoProduto;
    c.FNumeroCaixa = caixa.FNumeroCaixa;
    c.FRetorno = caixa.FRetorno;
    c.Operacao = caixa.Operacao;
    c.v_origem = caixa.v_origem;
    c.Origem = caixa.Origem;
    c.v_especieMovimento = caixa.v_especieMovimento;
    c.Peso_Gravar = caixa.Peso_Gravar;
    c.vPesoPadraoReal = caixa.vPesoPadraoReal;
    c.vLinhaProducao = caixa.vLinhaProducao;
    return c;
}

}  // namespace esteira::station
