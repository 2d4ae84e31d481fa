// The step inputs of one box: every value comes from the box or its order, none from a
// neighbouring field. Each value below is distinct, so a field taken from the wrong source fails.
#include <gtest/gtest.h>

#include <QDate>

#include "registro_memoria.h"
#include "station/ciclo/entradas_caixa.h"

namespace esteira::station {
namespace {

// The two moments differ in both day and time of day, so a builder that swaps the reading's moment
// with the production day gives an unequal value.
const QDateTime kAgora(QDate(2026, 3, 10), QTime(10, 5));
const QDateTime kProducao(QDate(2026, 3, 9), QTime(0, 0));

// The constructor fills one box and one order for the builder functions under test. Googletest
// builds a new fixture object for each test, so the change one test makes to `ordem_` does not
// reach the other.
class EntradasCaixa : public ::testing::Test {
protected:
    EntradasCaixa() {
        caixa_.regras.concluiItemOrdem = false;
        caixa_.FRetorno = QStringLiteral("000001001000000012301 0518500g");
        caixa_.vERRO = QStringLiteral("ERRO");
        caixa_.agora = kAgora;
        caixa_.FCodigoProduto = QStringLiteral("1001");
        // The box number is text padded to ten digits. The recording, event and label must keep it
        // as it is, while the lot reading must turn it into the number 123.
        caixa_.FNumeroCaixa = QStringLiteral("0000000123");
        caixa_.FPecas = QStringLiteral("05");
        caixa_.Peso_Gravar = 18.5;
        caixa_.vPesoPadraoReal = 18.3;
        caixa_.vLinhaProducao = 4;
        caixa_.codigo_empresa = 2;
        caixa_.linha = teste::RegistroDe({{"tipo_processo", QStringLiteral("E")}});
        caixa_.Operacao = QStringLiteral("E");
        caixa_.v_origem = QStringLiteral("V");
        caixa_.Origem = QStringLiteral("O");
        caixa_.codigo_almoxarifado = 31;
        caixa_.vIdLoteEntrada = 77;
        caixa_.v_especieMovimento = QStringLiteral("PR");

        ordem_.numero_op = QStringLiteral("501");
        ordem_.FSequencialProduto = QStringLiteral("61");
        ordem_.vIdProcesso = 8;
        ordem_.idioma_padrao = 14;
        ordem_.p_tara = 0.8;
        ordem_.tara_embalagem = 0.2;
        ordem_.peso_embalagem_externa = 0.6;
        ordem_.data_producao = kProducao;
        // The three dates below are offsets from the production day, 9 March 2026: expiry falls on
        // 8 April, `data_abate` on 8 March and `data_impressa` on 10 March. No two of them can be
        // confused.
        ordem_.data_Validade = kProducao.addDays(30);
        ordem_.data_abate = kProducao.addDays(-1);
        ordem_.data_impressa = kProducao.addDays(1);
        ordem_.sexo = QStringLiteral("M");
        ordem_.tipo_movimento = QStringLiteral("1");
        ordem_.parametro_lote = 3.0;
        ordem_.parametros = teste::RegistroDe({{"sif", 1234.0}});
        // `id_ordem_venda` is present but holds an invalid QVariant, the form of a null column. It
        // lets the test see whether a null survives or turns into 0.
        ordem_.detalhes = teste::RegistroDe({{"id_tabela_pcp", 501.0},
                                             {"id_item_tabela_pcp", 502.0},
                                             {"id_ordem_venda", QVariant()},
                                             {"sequencial_produto", 61.0},
                                             {"tipo_unidade_medida", QStringLiteral("K")}});
    }

    CaixaLida caixa_;
    OrdemProduto ordem_;
};

TEST_F(EntradasCaixa, RecordingTakesEachValueFromItsSource) {
    const DadosGravacao g = DadosGravacaoDe(caixa_, ordem_);
    EXPECT_FALSE(g.concluiItemOrdem);
    EXPECT_EQ(g.vLinhaProducao, 4);
    EXPECT_EQ(g.FNumeroCaixa, caixa_.FNumeroCaixa);
    EXPECT_EQ(g.FCodigoProduto, caixa_.FCodigoProduto);
    EXPECT_EQ(g.FSequencialProduto, ordem_.FSequencialProduto);
    EXPECT_EQ(g.FPecas, caixa_.FPecas);
    EXPECT_EQ(g.FRetorno, caixa_.FRetorno);
    EXPECT_EQ(g.numero_op, ordem_.numero_op);
    // Exact comparison of doubles holds here because the builder only has to carry the value over.
    // Any arithmetic or rounding on the way could make it fail.
    EXPECT_EQ(g.Peso_Gravar, 18.5);
    EXPECT_EQ(g.p_tara, 0.8);
    EXPECT_EQ(g.vPesoPadraoReal, 18.3);
    EXPECT_EQ(g.vIdProcesso, 8);
    EXPECT_EQ(g.codigo_almoxarifado, 31);
    EXPECT_EQ(g.tara_embalagem, 0.2);
    EXPECT_EQ(g.peso_embalagem_externa, 0.6);
    EXPECT_EQ(g.data_producao, ordem_.data_producao);
    EXPECT_EQ(g.data_Validade, ordem_.data_Validade);
    EXPECT_EQ(g.data_abate, ordem_.data_abate);
    EXPECT_EQ(g.data_impressa, ordem_.data_impressa);
    EXPECT_EQ(g.sexo, ordem_.sexo);
    EXPECT_EQ(g.Origem, caixa_.Origem);
    EXPECT_EQ(g.tipo_movimento, ordem_.tipo_movimento);
    // The field is called `sif` in the company's parameters and `codigo_sif` in the recording,
    // which keeps it as a variant so that its absence can be told from zero.
    EXPECT_EQ(g.codigo_sif.toDouble(), 1234);
    EXPECT_EQ(g.idioma_padrao, 14);
    EXPECT_EQ(g.id_tabela_pcp.toDouble(), 501);
    EXPECT_EQ(g.id_item_tabela_pcp.toDouble(), 502);
    // The order's `parametro_lote`, 3.0, arrives under another name, so this line fixes the
    // pairing.
    EXPECT_EQ(g.id_parametro_lote, ordem_.parametro_lote);
    EXPECT_FALSE(g.id_ordem_venda.isValid());  // null stays null
    EXPECT_EQ(g.sequencial_produto.toDouble(), 61);
    EXPECT_EQ(g.tipo_unidade_medida, u"K");
    // The station's own values are the cycle's to add.
    EXPECT_TRUE(g.estacao.isEmpty());
    // The order's `idioma_padrao` is 14, so a zero here shows that it goes only to the field of
    // the same name and is not copied into `idioma`.
    EXPECT_EQ(g.idioma, 0);

    ordem_.parametros = Registro();  // before the company's parameters are read
    // An empty record has no `sif`, and the result must then be an invalid variant, not 0.
    EXPECT_FALSE(DadosGravacaoDe(caixa_, ordem_).codigo_sif.isValid());
}

TEST_F(EntradasCaixa, LotEventAndLabelTakeEachValueFromItsSource) {
    const LeituraLote l = LeituraLoteDe(caixa_, ordem_);
    EXPECT_EQ(l.idPreEtiqueta, 123);
    EXPECT_EQ(l.sequencialProduto, 61);
    EXPECT_EQ(l.codigoProduto, u"1001");
    EXPECT_EQ(l.idTabelaPcp, 501);
    EXPECT_EQ(l.idItemTabelaPcp, 502);
    EXPECT_EQ(l.codigoEmpresa, 2);
    EXPECT_EQ(l.idLinhaProducao, 4);
    // The lot takes only the date of the production moment, whereas `agora` keeps date and time.
    EXPECT_EQ(l.dataProducao, kProducao.date());
    EXPECT_EQ(l.agora, kAgora);
    EXPECT_EQ(l.pesoLiquido, 18.5);
    // The tare is the order's `p_tara`, 0.8, and neither `tara_embalagem`, 0.2, nor
    // `peso_embalagem_externa`, 0.6.
    EXPECT_EQ(l.tara, 0.8);
    EXPECT_EQ(l.pecas, u"05");

    const DadosEvento e = DadosEventoDe(caixa_, ordem_);
    EXPECT_EQ(e.vLinhaProducao, 4);
    EXPECT_EQ(e.vLinhaEstacao, 0);  // the cycle's to add
    EXPECT_EQ(e.FNumeroCaixa, caixa_.FNumeroCaixa);
    EXPECT_EQ(e.vIdLoteEntrada, 77);
    EXPECT_EQ(e.data_producao, ordem_.data_producao);
    EXPECT_EQ(e.FRetorno, caixa_.FRetorno);
    EXPECT_EQ(e.vERRO, caixa_.vERRO);
    EXPECT_EQ(e.numero_op, ordem_.numero_op);

    const ContextoEtiqueta c = ContextoEtiquetaDe(caixa_, ordem_);
    // The context holds the address of the order, not a copy, so the order has to outlive the
    // context.
    EXPECT_EQ(c.ordem, &ordem_);
    EXPECT_EQ(c.linha.valor(QStringLiteral("tipo_processo")).toString(), u"E");
    EXPECT_EQ(c.FCodigoProduto, caixa_.FCodigoProduto);
    EXPECT_EQ(c.FNumeroCaixa, caixa_.FNumeroCaixa);
    EXPECT_EQ(c.FRetorno, caixa_.FRetorno);
    EXPECT_EQ(c.Operacao, u"E");
    EXPECT_EQ(c.v_origem, u"V");
    EXPECT_EQ(c.Origem, u"O");
    EXPECT_EQ(c.v_especieMovimento, u"PR");
    EXPECT_EQ(c.Peso_Gravar, 18.5);
    EXPECT_EQ(c.vPesoPadraoReal, 18.3);
    EXPECT_EQ(c.vLinhaProducao, 4);
    EXPECT_EQ(c.estado, nullptr);  // the station's parts are the cycle's to add
    EXPECT_TRUE(c.processo.vazio());
}

}  // namespace
}  // namespace esteira::station
