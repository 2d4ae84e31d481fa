// The box-label and error-label requests, field by field, from rows built in memory.
#include <gtest/gtest.h>

#include <QDate>
#include <initializer_list>
#include <optional>
#include <utility>

#include "registro_memoria.h"
#include "station/ciclo/pedido_etiqueta_caixa.h"
#include "station/ciclo/produto_ordem.h"

namespace esteira::station {
namespace {

using teste::Campos;

const QDate kProducao(2026, 3, 10);

// Turns a date into a day number whose day 0 is 30 December 1899, the count that p_data holds in
// this fixture. For 10 March 2026 the result is 46091. The value has no time part, so it stands
// for the whole day.
double numeroDia(const QDate& dia) {
    return double(QDate(1899, 12, 30).daysTo(dia));
}

// Uses startOfDay rather than a fixed 00:00, so the result is a valid moment even in a time zone
// whose clock change skips midnight. The expected dates below are built with it, so they compare
// equal only to values that carry no time of day.
QDateTime inicio(const QDate& dia) {
    return dia.startOfDay();
}

// A reading of line 1 after its lookup: product 1001 of order 1001, production on kProducao.
class PedidoEtiqueta : public ::testing::Test {
protected:
    PedidoEtiqueta() {
        ordem_.p_data = numeroDia(kProducao);
        ordem_.data_producao = inicio(kProducao);
        ordem_.idioma_padrao = 14;
        ordem_.tipo_movimento = QStringLiteral("1");
        ordem_.peso_minimo = 15;
        ordem_.peso_maximo = 25;
        ordem_.parametro_lote = 1.0;
        ordem_.numero_lote = 7.0;
        ordem_.operacao_lote = QStringLiteral("PR");
        ordem_.p_tara = 0.8;
        ordem_.tara_embalagem = 0.2;
        ordem_.peso_embalagem_externa = 0.6;
        // The context holds the address of ordem_, not a copy, so a test may change ordem_ after
        // construction and the next pedido() sees it. Both are members of the same fixture, which
        // keeps the pointer valid for the whole test.
        contexto_.ordem = &ordem_;
        contexto_.processo = teste::RegistroDe({{"ID_PROCESSO", 1.0},
                                                {"AGRUPAR", QStringLiteral("EMB")},
                                                {"POSSUI_PROCESSO_IRMAO", 2.0}});
        contexto_.estacao = QStringLiteral("ESTACAO-DEMO");
        contexto_.FCodigoProduto = QStringLiteral("1001");
        // Both fields get the same letter, so the expectations on origemProcessoLinha and
        // operacaoProcessoTela show the value that arrives but not which field it came from.
        contexto_.Operacao = contexto_.v_origem = QStringLiteral("D");
        contexto_.Origem = QStringLiteral("P");
        contexto_.v_especieMovimento = QStringLiteral("PRD");
        contexto_.Peso_Gravar = 18.76;
        contexto_.vLinhaProducao = 1;
        contexto_.utiliza_rendimento = 1.0;
        fontes_.detalhes = detalhes({});
        fontes_.parametros = parametros(QStringLiteral("2"), QStringLiteral("3"));
        // The blanks around the port are deliberate: the request must carry the address without
        // them.
        fontes_.parametrosProducao =
            teste::RegistroDe({{"PORTA_IMPRESSORA_1", QStringLiteral(" tcp://127.0.0.1:9100 ")}});
        fontes_.codigoFabrica = QStringLiteral("1");
        // The product's own validity is given as a function rather than a value. The 45 days
        // matter only when the details carry neither a date nor days, and the expiry test puts a
        // new function here for each case.
        fontes_.diasValidadeProduto = [] { return QVariant(45.0); };
    }

    // The product details with these validity columns (null when not given).
    static Registro detalhes(Campos validade) {
        // These start as null variants, so a column the caller leaves out is present in the record
        // with a null value rather than missing from it.
        QVariant dataValidade, diasValidade, dataAbate, diasCongelamento, sexo;
        for (const auto& [nome, valor] : validade) {
            const QString n = QString::fromLatin1(nome);
            // Names are matched exactly and an unknown one is dropped without an error. A
            // misspelled column in a test therefore shows up as a null value, not as a failure
            // here.
            if (n == u"data_validade") dataValidade = valor;
            if (n == u"dias_validade") diasValidade = valor;
            if (n == u"data_abate") dataAbate = valor;
            if (n == u"dias_congelamento") diasCongelamento = valor;
            if (n == u"sexo") sexo = valor;
        }
        return teste::RegistroDe({{"sequencial_produto", 101.0},
                                  {"codigo_produto", QStringLiteral("1001")},
                                  {"id_tabela_pcp", 1001.0},
                                  {"id_item_tabela_pcp", 10011.0},
                                  {"id_ordem_venda", 5003.0},
                                  {"qtd_minima_pecas", 1.0},
                                  {"qtd_maxima_pecas", 12.0},
                                  {"tipo_unidade_medida", QStringLiteral("P")},
                                  {"dias_validade", diasValidade},
                                  {"data_validade", dataValidade},
                                  {"data_abate", dataAbate},
                                  {"dias_congelamento", diasCongelamento},
                                  {"sexo", sexo}});
    }
    // The company parameters; the movement types of reprocessing and reclassification as the
    // statement gives them (empty where the company has none).
    static Registro parametros(const QVariant& reprocessamento, const QVariant& reclassificacao) {
        // The production type is fixed at "1", the same value the fixture gives
        // ordem_.tipo_movimento. A request that falls back to type 1 thus fits either source.
        return teste::RegistroDe({{"PRODUCAO", QStringLiteral("1")},
                                  {"REPROCESSAMENTO", reprocessamento},
                                  {"RECLASSIFICACAO", reclassificacao},
                                  {"imprime_empresa", 1.0},
                                  {"sif", 4321.0}});
    }

    // Builds a new request from the current state of the fixture on each call. Tests rely on this:
    // they change ordem_, contexto_ or fontes_ and call it again, and a request built earlier
    // keeps its values.
    labels::TEtiqueta pedido() const {
        return PedidoEtiquetaCaixa(contexto_, fontes_, 1, QStringLiteral("00000042"), 10);
    }

    OrdemProduto ordem_;
    ContextoEtiqueta contexto_;
    FontesEtiquetaCaixa fontes_;
};

TEST(ArredondarKg, ThreeDecimalsHalvesAwayFromZero) {
    // Most decimal halves have no exact binary form, so these cases demand the decimal result:
    // 1.0005 must give 1.001, and -0.0005 must give -0.001 rather than zero. 1.2344999 guards the
    // other side: it lies just under a half and must stay at 1.234, so a correction for binary
    // error must not be wide enough to lift it to 1.235.
    const std::pair<double, double> casos[] = {
        {1.0005, 1.001},    {-1.0005, -1.001}, {0.0015, 0.002},   {2.0004, 2.0},
        {1.2344999, 1.234}, {0.1235, 0.124},   {-0.0005, -0.001}, {20.8, 20.8},
    };
    for (const auto& [valor, esperado] : casos)
        EXPECT_DOUBLE_EQ(ArredondarKg(valor), esperado) << valor;
}

TEST_F(PedidoEtiqueta, RecordedBoxAsksToPrintOnly) {
    const labels::TEtiqueta e = pedido();
    EXPECT_TRUE(e.imprimeTesteira);
    // One loop covers the flags that must be off. A failure reports only that some flag was on,
    // not which one.
    for (const bool desligado : {e.geraLoteEntrada, e.validaTesteira, e.usaSpoolImpressora,
                                 e.atualizaPrateleira, e.validaPeso, e.validaPesoMinimoMaximo,
                                 e.validaQtdMinima, e.validaQtdMaxima, e.validaTara})
        EXPECT_FALSE(desligado);
    EXPECT_EQ(e.qtdEtiquetas, 1);
    EXPECT_EQ(e.numeroCaixa, QStringLiteral("00000042"));
    EXPECT_EQ(e.idLayoutImpressao, 10);
    EXPECT_EQ(e.portaImpressora, QStringLiteral("tcp://127.0.0.1:9100"));
    EXPECT_TRUE(e.imprimeCodigoFabricaCodBar);
    EXPECT_EQ(e.codigoFabricaCodBar, QStringLiteral("1"));
    // The record holds sif as the number 4321.0, and the request must carry it as text without a
    // decimal part.
    EXPECT_EQ(e.codigoSif, QStringLiteral("4321"));
    EXPECT_TRUE(e.sqlFixaImpressao.isEmpty());
    EXPECT_TRUE(e.codigoCliente.isNull() && e.codigoProdutoSimilar.isNull() &&
                e.sequencialProdutoSimilar.isNull() && e.idLoteAnteriorRep.isNull() &&
                e.idLocalProducao.isNull());
    EXPECT_EQ(e.dataProducao, inicio(kProducao));
    EXPECT_EQ(e.dataImpressa, inicio(kProducao));
    EXPECT_TRUE(e.OrdemProducaoGenerica);  // true when generica is 0
    EXPECT_TRUE(e.utilizaRendimento);
    EXPECT_EQ(e.origemProcessoLinha, QStringLiteral("D"));
    EXPECT_EQ(e.operacaoProcessoTela, QStringLiteral("D"));
    EXPECT_DOUBLE_EQ(e.pesoLiquido, 18.76);
    EXPECT_EQ(e.qtdPcMinima, 1);
    EXPECT_EQ(e.qtdPcMaxima, 12);
    EXPECT_EQ(e.unidadeMedidaProduto, QStringLiteral("P"));
    // The context has no language set at this point, so the order's default, 14, is used. The
    // second request below sets 3 in the context, and that takes precedence.
    EXPECT_EQ(e.idIdioma, QVariant(14.0));
    EXPECT_EQ(e.pesoMinimo, 15);
    EXPECT_EQ(e.pesoMaximo, 25);
    EXPECT_EQ(e.idParametroLote, 1);
    EXPECT_EQ(e.tipoEmbalagem, QVariant(1));
    // The two tares come from different order fields: 0.2 is tara_embalagem and 0.6 is
    // peso_embalagem_externa. Neither is derived from p_tara, which is 0.8.
    EXPECT_DOUBLE_EQ(e.taraEmbalagem, 0.2);
    EXPECT_DOUBLE_EQ(e.taraCaixa, 0.6);
    EXPECT_EQ(e.idLinhaProducao, 1);
    EXPECT_EQ(e.producao + e.reimpressao + e.reprocessamento + e.reclassificacao, 0);
    EXPECT_EQ(e.idOrdemVenda, QVariant(5003.0));
    EXPECT_EQ(e.idTabelaPcp, QVariant(1001.0));
    EXPECT_EQ(e.idItemTabelaPcp, QVariant(10011.0));
    EXPECT_EQ(e.sequencialProduto, 101);
    EXPECT_EQ(e.codigoProduto, QStringLiteral("1001"));
    EXPECT_EQ(e.qtdPC, 0);
    EXPECT_EQ(e.nomeTerminal, QStringLiteral("ESTACAO-DEMO"));
    EXPECT_EQ(e.idProcesso, 1);
    EXPECT_EQ(e.agruparProcesso, QStringLiteral("EMB"));
    EXPECT_TRUE(e.utilizaProcessoProducao);
    EXPECT_TRUE(e.dataBaseName.isEmpty());

    // The second request turns three choices around: a language in the context replaces the
    // order's default, generica 1 clears the generic flag, and an empty process record gives
    // process id 0 and switches off the use of the production process.
    contexto_.idioma = 3;
    ordem_.generica = 1;
    contexto_.processo = Registro();
    const labels::TEtiqueta outro = pedido();
    EXPECT_EQ(outro.idIdioma, QVariant(3.0));
    EXPECT_FALSE(outro.OrdemProducaoGenerica);
    EXPECT_EQ(outro.idProcesso, 0);
    EXPECT_FALSE(outro.utilizaProcessoProducao);
}

TEST_F(PedidoEtiqueta, TareIsTheBaseTareRoundedToTheGram) {
    struct Caso {
        const char* nome;
        double p_tara, carretilha, gancheira, agregado, taraAgregada;
        double tara, bruto;
    };
    // The expected tare is p_tara less trolley, hook and added packaging, plus taraAgregada, with
    // the parts rounded to the gram. For the plastic bag that is 0.12 - 0.02 + 0.5 = 0.6. The
    // gross weight does not follow the tare: it is the 18.76 net plus taraAgregada alone, so 19.26
    // for the bag and 18.76 elsewhere. In the last case 0.1005 rounds to 0.101, and 0.1 - 0.101
    // stays at -0.001 instead of being raised to zero.
    const Caso casos[] = {
        {"box and pieces", 0.8, 0, 0, 0, 0, 0.8, 18.76},
        // 0.5 kg box replaced by a 0.02 kg bag on a 0.6 kg base tare: 0.12 kg recorded.
        {"plastic bag", 0.12, 0, 0, 0.02, 0.5, 0.6, 19.26},
        {"carcass with trolley and hook", 2.5, 1.2, 0.5, 0, 0, 0.8, 18.76},
        {"halves away from zero", 1.0005, 0, 0, 0, 0, 1.001, 18.76},
        {"each part rounded before it is taken", 0.8004, 0.0004, 0.0004, 0, 0, 0.8, 18.76},
        {"below zero", 0.1, 0.1005, 0, 0, 0, -0.001, 18.76},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each pass sets all five inputs, zeros included, so no case inherits a weight from the
        // one before it.
        ordem_.p_tara = c.p_tara;
        ordem_.p_pesoCarretilha = c.carretilha;
        ordem_.p_pesoGancheira = c.gancheira;
        ordem_.peso_embalagem_agregado = c.agregado;
        ordem_.taraAgregada = c.taraAgregada;
        const labels::TEtiqueta e = pedido();
        // Adding and subtracting rounded parts leaves a tiny binary error, so the comparison
        // allows 1e-9 kg, far below the gram being tested.
        EXPECT_NEAR(e.tara, c.tara, 1e-9);
        EXPECT_NEAR(e.pesoBruto, c.bruto, 1e-9);
    }
}

TEST_F(PedidoEtiqueta, ExpiryAndSlaughterDates) {
    const QDateTime validade(QDate(2026, 4, 1), QTime(0, 0));
    const QDateTime abate(QDate(2026, 3, 8), QTime(14, 30));
    struct Caso {
        const char* nome;
        const char* origem;
        Registro detalhes;
        QVariant diasProduto;
        std::optional<QDate> validade;
    };
    // The cases walk down the order of precedence. Origin T takes the item's 5 days and gives 15
    // March, although a date is present. With origin P the details' date, 1 April, wins over those
    // same 5 days; without a date, 10 days give 20 March; without either, the product's 45 days
    // give 24 April. With nothing at all the expiry must be an invalid date, not the production
    // day.
    const Caso casos[] = {
        {"origin T counts the item's days from the production day", "T",
         detalhes({{"dias_validade", 5.0}, {"data_validade", validade}}), 45.0,
         kProducao.addDays(5)},
        {"the details' date", "P", detalhes({{"dias_validade", 5.0}, {"data_validade", validade}}),
         45.0, QDate(2026, 4, 1)},
        {"the details' days", "P", detalhes({{"dias_validade", 10.0}}), 45.0,
         kProducao.addDays(10)},
        {"the product's own days", "P", detalhes({}), 45.0, kProducao.addDays(45)},
        {"no validity anywhere", "P", detalhes({}), QVariant(), std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        contexto_.Origem = QString::fromLatin1(c.origem);
        fontes_.detalhes = c.detalhes;
        // The function captures its own copy of the days because fontes_ is a fixture member and
        // outlives the local table of cases.
        const QVariant diasProduto = c.diasProduto;
        fontes_.diasValidadeProduto = [diasProduto] { return diasProduto; };
        const labels::TEtiqueta e = pedido();
        if (c.validade)
            EXPECT_EQ(e.dataValidade, inicio(*c.validade));
        else
            EXPECT_FALSE(e.dataValidade.isValid());
    }

    // The slaughter date must keep its time, 14:30, while the freezing date is counted from the
    // start of the production day: 10 March plus 2 days gives 12 March.
    fontes_.detalhes = detalhes(
        {{"data_abate", abate}, {"dias_congelamento", 2.0}, {"sexo", QStringLiteral("M")}});
    contexto_.Origem = QStringLiteral("P");
    labels::TEtiqueta e = pedido();
    EXPECT_EQ(e.dataAbate.toDateTime(), abate);
    EXPECT_EQ(e.dataCongelamento.toDateTime(), inicio(kProducao.addDays(2)));
    EXPECT_EQ(e.sexo, QVariant(QStringLiteral("M")));
    // Only the origin changes here. The details still hold the slaughter date, freezing days and
    // sex, yet origin T must leave all three null in the request.
    contexto_.Origem = QStringLiteral("T");
    e = pedido();
    EXPECT_TRUE(e.dataAbate.isNull() && e.dataCongelamento.isNull() && e.sexo.isNull());
}

TEST_F(PedidoEtiqueta, LotNumberSpeciesAndMovementType) {
    struct Caso {
        const char* nome;
        QVariant numeroLote;
        const char* operacaoLote;
        QVariant reprocessamento, reclassificacao;
        double lote;
        const char* especie;
        double tipo;
    };
    // A lot number given as text counts only if the whole text is a number: "12" gives 12, while
    // "L-12", "A1" and null give 0. The lot operation picks the species, so RP and RC replace the
    // PRD held in the context. The movement type follows the operation as well, but an empty, null
    // or blank company type falls back to 1.
    const Caso casos[] = {
        {"production lot", 7.0, "PR", QStringLiteral("2"), QStringLiteral("3"), 7, "PRD", 1},
        {"reprocessing with its own type", QStringLiteral("12"), "RP", QStringLiteral("2"),
         QStringLiteral("3"), 12, "REP", 2},
        {"reprocessing, company without a type", QStringLiteral("L-12"), "RP", QString(""),
         QStringLiteral("3"), 0, "REP", 1},
        {"reprocessing, company type null", QVariant(), "RP", QVariant(), QStringLiteral("3"), 0,
         "REP", 1},
        {"reclassification with its own type", QStringLiteral("A1"), "RC", QStringLiteral("2"),
         QStringLiteral("3"), 0, "RCL", 3},
        {"reclassification, blank type", 4.0, "RC", QStringLiteral("2"), QStringLiteral(" "), 4,
         "RCL", 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ordem_.numero_lote = c.numeroLote;
        ordem_.operacao_lote = QString::fromLatin1(c.operacaoLote);
        fontes_.parametros = parametros(c.reprocessamento, c.reclassificacao);
        const labels::TEtiqueta e = pedido();
        EXPECT_EQ(e.numeroLote, c.lote);
        EXPECT_EQ(e.especieMovimento, QString::fromLatin1(c.especie));
        EXPECT_EQ(e.tipoMovimento, c.tipo);
    }
}

TEST(PedidoEtiquetaErro, EventNumberLanguageAndLayout) {
    const Registro estacao =
        teste::RegistroDe({{"PORTA_IMPRESSORA_1", QStringLiteral("  tcp://127.0.0.1:9100\t")}});
    struct Caso {
        double idioma;
        QVariant layout;
        double idiomaPedido, layoutPedido;
    };
    // Language 0 means none was chosen and becomes 14, while 3 is passed through. A null layout
    // becomes 0 instead of stopping the request, so an error label can still be built without one.
    const Caso casos[] = {{0, 90.0, 14, 90}, {3, 90.0, 3, 90}, {0, QVariant(), 14, 0}};
    for (const Caso& c : casos) {
        const labels::TEtiqueta e =
            PedidoEtiquetaErro(estacao, QStringLiteral("ESTACAO-DEMO"), c.layout, 1, 1,
                               QStringLiteral("123456"), c.idioma);
        EXPECT_EQ(e.idIdioma, QVariant(c.idiomaPedido));
        EXPECT_EQ(e.idLayoutImpressao, c.layoutPedido);
        EXPECT_EQ(e.numeroCaixa, QStringLiteral("123456"));
        EXPECT_EQ(e.qtdEtiquetas, 1);
        EXPECT_EQ(e.portaImpressora, QStringLiteral("tcp://127.0.0.1:9100"));
        // Unlike the recorded box's request, which has the spool flag off, the error label asks
        // for the printer spool.
        EXPECT_TRUE(e.imprimeTesteira && e.usaSpoolImpressora);
        EXPECT_FALSE(e.geraLoteEntrada || e.validaTesteira || e.atualizaPrateleira ||
                     e.validaPeso || e.validaPcPrdRastreabilidade);
        EXPECT_EQ(e.idLayoutImpressaoSecundaria, 0);
        EXPECT_EQ(e.codigoEmpresa, QVariant(1));
        EXPECT_EQ(e.dataBaseName, QStringLiteral("data_base"));
        EXPECT_EQ(e.nomeTerminal, QStringLiteral("ESTACAO-DEMO"));
    }
}

}  // namespace
}  // namespace esteira::station
