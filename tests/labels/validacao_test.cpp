// The checks a label job makes before it records and prints a label.
#include <functional>

#include "banco_etiquetas_teste.h"
#include "regional/regional.h"

using namespace esteira;
using labels::TEtiqueta;

namespace {

// Base data and a valid request for the label checks. Each test starts from pedidoValido, changes
// a few fields, runs a job through executarJob and looks at the messages, the printer's
// connections or the database. The rows are inserted once for the suite, so a test that changes
// one has to set it back.
class Validacao : public test::BancoEtiquetas {
protected:
    static void SetUpTestSuite() {
        BancoEtiquetas::SetUpTestSuite();
        // Order 70 holds items 71 (active), 72 (paused), 73 (complete) and 74 (active, with 5
        // already produced); order 71 holds item 75, planned at 100 with a tolerance of 10.
        // Product 50 is measured in kg and 51 in units. The cases below pick a check by pointing
        // the request at one of these ids.
        for (const char* sql : {
                 "update kesto_pcp.linha_producao set tipo_processo = 'D' where "
                 "id_linha_producao = 3",
                 "insert into kesto_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, "
                 "descricao) values (10, 1, 'Câmara')",
                 "insert into kesto_mat.parametro_materiais (codigo_empresa, "
                 "dias_futuros_estoque) values (1, 0)",
                 "insert into kesto_ven.produto (sequencial_produto, codigo_produto, descricao, "
                 "codigo_almoxarifado, codigo_unidade_medida) values (50, '000012345', "
                 "'Picanha', 10, 'kg')",
                 "insert into kesto_ven.produto (sequencial_produto, codigo_produto, descricao, "
                 "codigo_unidade_medida) values (51, '000054321', 'Maminha', 'UN')",
                 "insert into kesto_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, "
                 "id_linha_producao) values (70, 1, 3), (71, 1, 3)",
                 "insert into kesto_pcp.parametro_lote (id_parametro_lote, numero_lote) values "
                 "(1, 5)",
                 "insert into kesto_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, "
                 "sequencial_produto, situacao, quantidade_produzida, "
                 "fator_rastreabilidade_desossa, quantidade_produzir, tolerancia) values "
                 "(71, 70, 50, 'A', 0, 2, null, null), (72, 70, 50, 'P', 0, null, null, null), "
                 "(73, 70, 50, 'C', 0, null, null, null), (74, 70, 50, 'A', 5, null, null, "
                 "null), (75, 71, 50, 'A', 0, null, 100, 10)",
                 // One deboning weighing entered order 70: two pieces at factor 2.
                 "insert into kesto_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp) "
                 "values (80, 70)",
                 "insert into kesto_pec.pesagem_desossa (id_pesagem_desossa, "
                 "id_ordem_producao, sequencial_produto) values (1, 80, 50)",
                 "insert into kesto_ven.recepcao_produto (id_recepcao_produto, codigo_empresa, "
                 "data_recepcao) values (600, 1, '2026-12-01 00:00:00')",
                 "insert into kesto_pcp.recepcao_item_rastreado (id_recepcao_item_rastreado, "
                 "id_recepcao_produto, sequencial_produto) values (500, 600, 50), (501, 600, "
                 "51)",
             })
            executar(QString::fromUtf8(sql));
    }
    void SetUp() override {
        BancoEtiquetas::SetUp();
        // Lots recorded by one test would count towards the produced weight in the next, so each
        // test starts with none.
        executar("delete from kesto_pcp.lote_entrada");
        inserirLayout(1, QStringLiteral("select :NUMERO_CAIXA as \"C\" from dual"),
                      QStringLiteral("<<C>>"));
    }
    // A request that passes every check it asks for.
    TEtiqueta pedidoValido() {
        TEtiqueta e = pedido(1, QStringLiteral("ISENTO"));
        // The main switch: with it off, even an expired label is printed, as the case "no
        // validation asked for" shows.
        e.validaTesteira = true;
        e.idTabelaPcp = 70;
        e.idItemTabelaPcp = 71;
        e.numeroLote = 5;
        e.sequencialProduto = 50;
        // Exactly the number of pieces that the single deboning weighing at factor 2 allows, so
        // the traceability check passes at its limit.
        e.qtdPC = 2;
        e.pesoLiquido = 10.5;
        e.idIdioma = 1;
        // With dias_futuros_estoque at 0, today is the last production date accepted.
        e.dataProducao = QDateTime::currentDateTime();
        e.dataValidade = QDateTime::currentDateTime().addDays(90);
        return e;
    }
    // Uses regional::formatDate to build the dates expected in the messages, counted in days from
    // today so that the table does not age.
    static QString data(int dias) {
        return regional::formatDate(QDate::currentDate().addDays(dias));
    }
};

TEST_F(Validacao, FirstFailingCheckIsShownAndTheLabelIsSkipped) {
    // Cases with two faults pin down the order of the checks: only the message of the earlier one
    // may appear. Font sizes differ between messages and are part of what is expected.
    const struct {
        const char* nome;
        std::function<void(TEtiqueta&)> ajustar;
        QString texto;
        int fonte;
    } casos[] = {
        {"pieces beyond the raw material",
         [](TEtiqueta& e) {
             // One weighing at factor 2 allows 2 pieces, so 12 are too many and the message quotes
             // both numbers.
             e.validaPcPrdRastreabilidade = true;
             e.qtdPC = 12;
         },
         QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada "
                        "(12) ultrapassou a quantidade restante possível(2) em Relação a Matéria "
                        "Prima que Entrou na Produção!"),
         18},
        {"type T line without factory code",
         [](TEtiqueta& e) {
             e.origemProcessoLinha = QStringLiteral("T");
             e.imprimeCodigoFabricaCodBar = true;
             // The order is missing as well, yet the factory code is what gets reported, so that
             // check comes first.
             e.idTabelaPcp = 999;
         },
         QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de "
                        "Produção! Linha código => 3"),
         20},
        {"order missing, lot missing too",
         [](TEtiqueta& e) {
             // With both missing, the order is reported and the lot is not.
             e.idTabelaPcp = 999;
             e.numeroLote = 999;
         },
         QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"), 24},
        {"lot missing", [](TEtiqueta& e) { e.numeroLote = 999; }, QStringLiteral("Informe o Lote!"),
         35},
        {"product blank", [](TEtiqueta& e) { e.codigoProduto = QStringLiteral("  "); },
         QStringLiteral("Informe o Produto!"), 35},
        {"no pieces, negative tare too",
         [](TEtiqueta& e) {
             // The piece count is checked ahead of the tare.
             e.qtdPC = 0;
             e.validaTara = true;
             e.tara = -1;
         },
         QStringLiteral("Informe a Quantidade de Peças!"), 35},
        {"negative tare",
         [](TEtiqueta& e) {
             e.validaTara = true;
             e.tara = -0.5;
         },
         QStringLiteral("Tara inválida, não pode ser negativa!"), 30},
        {"zero weight",
         [](TEtiqueta& e) {
             e.validaPeso = true;
             e.pesoLiquido = 0;
         },
         QStringLiteral("Peso inválido!\rPeso 0(zerado)!"), 30},
        {"below the minimum pieces",
         [](TEtiqueta& e) {
             // The valid request has 2 pieces, below this minimum of 20.
             e.validaQtdMinima = true;
             e.qtdPcMinima = 20;
         },
         QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( "
                        "Mínimo: 20 )"),
         20},
        {"above the maximum pieces",
         [](TEtiqueta& e) {
             e.validaQtdMaxima = true;
             e.qtdPcMaxima = 1;
         },
         QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( "
                        "Máximo: 1 )"),
         20},
        {"item paused", [](TEtiqueta& e) { e.idItemTabelaPcp = 72; },
         QStringLiteral("Item em Pausa!"), 35},
        {"item complete", [](TEtiqueta& e) { e.idItemTabelaPcp = 73; },
         QStringLiteral("Item já concluído!"), 35},
        {"manual production", [](TEtiqueta& e) { e.idItemTabelaPcp = 74; },
         QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para "
                        "este produto 000012345 e OP 70 !"),
         18},
        {"no description in the label language",
         [](TEtiqueta& e) {
             // Only product and language together matter here; no description exists for language
             // 9.
             e.validaIdiomaProduto = true;
             e.idIdioma = 9;
         },
         QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20},
        {"weight out of range",
         [](TEtiqueta& e) {
             // The 10.5 kg of the valid request lie below 11. The message shows the limits with
             // three decimals and a decimal comma.
             e.validaPesoMinimoMaximo = true;
             e.pesoMinimo = 11;
             e.pesoMaximo = 12.5;
         },
         QStringLiteral("Peso inválido!\rDeve estar entre 11,000 Kg e 12,500 Kg"), 23},
        {"production date beyond the stock limit",
         [](TEtiqueta& e) {
             // One day ahead already fails, since the allowed number of future days is 0. The
             // message names the rejected date, data(1), and the limit, data(0).
             e.validarDataValidade = true;
             e.dataProducao = QDateTime::currentDateTime().addDays(1);
         },
         QStringLiteral("Data de Produção(") + data(1) +
             QStringLiteral(") inválida!!\rA maior data possível setada nos parâmetros de "
                            "Materiais (parâmetro \"Dias Futuro Estoque\") é ") +
             data(0) +
             QStringLiteral(".\rAltere o parâmetro ou modifique a data de produção na Ordem de "
                            "Produção."),
         20},
        {"expired",
         [](TEtiqueta& e) { e.dataValidade = QDateTime(QDate::currentDate(), QTime(0, 0)); },
         QStringLiteral("Data de Validade(") + data(0) + QStringLiteral(") inválida!!"), 20},
        {"order not started",
         [](TEtiqueta& e) {
             e.utilizaRendimento = true;
             e.origemProcessoLinha = QStringLiteral("D");
         },
         QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25},
        {"no yield parameter",
         [](TEtiqueta& e) {
             e.utilizaRendimento = true;
             e.origemProcessoLinha = QStringLiteral("D");
             // With operation "RE" and producao at 1, the job no longer stops at the order that
             // was not started and gets as far as the yield parameter, which product 50 lacks.
             e.operacaoProcessoTela = QStringLiteral("RE");
             e.producao = 1;
         },
         QStringLiteral("Rendimento ativado!!!\rProduto 000012345 não possui \"parâmetro de "
                        "rendimento\" cadastrado.\rProcesso abortado!"),
         25},
        {"traced item without lots", [](TEtiqueta& e) { e.idRastreioOrigem = 500; },
         QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 0,00 "
                        "Kg, Quantidade Produzida 0,00 Kg. Ordem de Recebimento 600 de "
                        "01/12/2026 ID. Rastreio: 500"),
         18},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Cleared for each case, or the count of two below would include messages from earlier
        // ones.
        mensagens_.clear();
        TEtiqueta e = pedidoValido();
        caso.ajustar(e);
        // Two labels show that a failure skips one label and does not end the job: the same
        // message comes twice and the iteration count reaches 2.
        e.qtdEtiquetas = 2;
        auto job = executarJob(e);
        EXPECT_FALSE(job->validouEtq);
        EXPECT_FALSE(job->etiqueta.retornoValidacaoTesteira);
        // A failed label is skipped; the job goes on with the next one.
        EXPECT_EQ(job->etiqueta.iteracaoEtiquetas, 2);
        ASSERT_EQ(mensagens_.size(), 2);
        EXPECT_EQ(mensagens_[0].texto, caso.texto);
        EXPECT_EQ(mensagens_[0].tamanhoFonte, caso.fonte);
        EXPECT_TRUE(mensagens_[0].somErro);
    }
    // Checked once after the loop, as the printer keeps its connections: not one of the failing
    // cases may have printed.
    EXPECT_TRUE(impressora_.conexoes().isEmpty());
}

TEST_F(Validacao, ChecksThatDoNotApplyLetTheLabelThrough) {
    const struct {
        const char* nome;
        std::function<void(TEtiqueta&)> ajustar;
    } casos[] = {
        {"all checks asked for, all met",
         [](TEtiqueta& e) {
             // The limits are inclusive: 2 pieces pass both the traceability limit of 2 and the
             // maximum of 2, and 10.5 kg lies between 10 and 11.
             e.validaPcPrdRastreabilidade = true;
             e.validaTara = e.validaPeso = e.validaQtdMinima = e.validaQtdMaxima = true;
             e.qtdPcMinima = 1;
             e.qtdPcMaxima = 2;
             e.validaPesoMinimoMaximo = true;
             e.pesoMinimo = 10;
             e.pesoMaximo = 11;
             e.validarDataValidade = true;
         }},
        {"no validation asked for",
         [](TEtiqueta& e) {
             e.validaTesteira = false;
             e.dataValidade = QDateTime::currentDateTime().addDays(-1);
         }},
        {"repacking skips the order checks",
         [](TEtiqueta& e) {
             // Order 999 does not exist. It stops a normal job but not this operation, which is
             // how the case shows that the order checks are left out.
             e.operacaoProcessoTela = QStringLiteral("RE");
             e.idTabelaPcp = 999;
         }},
        {"type T line with its factory code",
         [](TEtiqueta& e) {
             e.origemProcessoLinha = QStringLiteral("T");
             e.imprimeCodigoFabricaCodBar = true;
             e.codigoFabricaCodBar = QStringLiteral("7");
             // This lot does not exist either, but a type T line that has its factory code is not
             // stopped for it.
             e.numeroLote = 999;
         }},
        {"traced product counted in units", [](TEtiqueta& e) { e.idRastreioOrigem = 501; }},
    };
    // Runs on across the cases, because the printer's list of connections grows by one for each
    // printed label and is not reset.
    int impressas = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        mensagens_.clear();
        TEtiqueta e = pedidoValido();
        caso.ajustar(e);
        auto job = executarJob(e);
        EXPECT_TRUE(job->validouEtq);
        // value(0) gives a default message when the list is empty, so building the failure text
        // cannot go out of range.
        EXPECT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).texto.toStdString();
        EXPECT_EQ(impressora_.aguardarConexoes(++impressas).size(), impressas);
    }
}

// Planned 100 kg with 10 % tolerance, 105 kg already boxed: a box of 5,5 kg completes the item,
// and only once its lot is recorded.
TEST_F(Validacao, GenericOrderItemIsCompletedWithTheLotThatReachesIt) {
    // 105 kg is above the planned 100 but below 110, the plan with its 10 % tolerance, so the item
    // is still open. The new box brings the total to 110.5.
    executar(
        "insert into kesto_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, "
        "id_tabela_pcp, id_item_tabela_pcp) values (900000, 50, 105, 71, 75)");
    TEtiqueta e = pedidoValido();
    e.idTabelaPcp = 71;
    e.idItemTabelaPcp = 75;
    e.pesoLiquido = 5.5;
    e.OrdemProducaoGenerica = true;
    // Reads the state from the database each time, because the job changes it there and not in the
    // request.
    const auto situacao = [] {
        return consultar(QStringLiteral(
            "select situacao from kesto_pcp.item_tabela_pcp where id_item_tabela_pcp = 75"));
    };

    // This run prints the label but records no lot, so the stored total stays at 105 and the item
    // remains active.
    auto semLote = executarJob(e);
    EXPECT_TRUE(semLote->validouEtq);
    EXPECT_EQ(situacao(), QStringLiteral("A"));

    // The same request now records its lot; 105 + 5.5 passes 110 and the item changes to 'C'.
    e.geraLoteEntrada = true;
    auto comLote = executarJob(e);
    EXPECT_TRUE(comLote->validouEtq);
    // The list was not cleared between the two jobs, so this covers both.
    EXPECT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).texto.toStdString();
    EXPECT_EQ(situacao(), QStringLiteral("C"));
    // SetUp clears only the lots, so the item's state has to be put back by hand for tests that
    // run later in the suite.
    executar("update kesto_pcp.item_tabela_pcp set situacao = 'A' where id_item_tabela_pcp = 75");
}

}  // namespace
