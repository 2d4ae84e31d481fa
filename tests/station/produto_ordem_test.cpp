// The product and production-order lookup on the demo plant: which order and item a reading
// goes to, its limits, dates, validity and tare, and the rejections ERROR_0006 and ERROR_0016.
#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>
#include <optional>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "host/catalogo_erros.h"
#include "station/ciclo/produto_ordem.h"
#include "test_database.h"

namespace esteira::station {
namespace {

// Runs the order lookup against a freshly built demo plant and compares the result with literal
// values. A test first changes rows with executar() or preparar(), then adjusts pedido_, then
// calls carregar(), which leaves its answer in o_; the lookup reads the database, so changes made
// after it don't count. Two tests call the selection step directly, to see the candidate list or
// to act between choice and details. The connection is the process-wide db::Data_Base(), so one
// fixture at a time can own it. Table tests either rebuild the plant per case or let the cases
// share it, and then their order matters.
class ProdutoOrdemTest : public ::testing::Test {
protected:
    // The order is fixed: the test database must exist before Data_Base() connects to it, and the
    // lookup is built from the engine of that connection. Clearing pedido_ matters when
    // recomecar() calls this again, since it drops the origin or piece count the previous case had
    // set.
    void SetUp() override {
        banco_.emplace(true);
        banco_->connect(db::Data_Base());
        busca_ = std::make_unique<ProdutoOrdem>(db::Data_Base().engine());
        // Line 1 of the demo plant: deboning ('D', origin 'P'), company 1, whose day starts at
        // 04:00 and whose orders are under production control.
        pedido_ = {};
        pedido_.codigo_empresa = 1;
        pedido_.vLinhaProducao = 1;
        pedido_.v_origem = QStringLiteral("D");
        pedido_.Origem = QStringLiteral("P");
        pedido_.DESATIVAR_CONTROLE_PC_PRODUZ = 1;
        // The piece count travels as text. It enters the tare: 10 pieces of 0.02 kg add 0.2 kg to
        // the box.
        pedido_.FPecas = QStringLiteral("10");
    }
    // Undoes SetUp() backwards: the lookup goes first, then the connection is closed, and the
    // database it points to is removed last.
    void TearDown() override {
        busca_.reset();
        db::Data_Base().close();
        banco_.reset();
    }

    // A fresh demo plant for the next case of a table.
    void recomecar() {
        // Ends in the same state as SetUp(), so the framework's own TearDown() still finds
        // something to release. o_ keeps the previous answer until carregar() overwrites it.
        TearDown();
        SetUp();
    }
    static QDateTime hoje(int hora, int minuto) {
        return QDateTime(QDate::currentDate(), QTime(hora, minuto));
    }
    static void executar(const QString& sql) {
        db::Query q(sql);
        // Binds the date just for statements that have a parameter, so fixed updates and dated
        // inserts can go through the same helper. The one name it knows is :dia; a statement with
        // another parameter would be left without its value.
        if (q.params().size() > 0)
            q.bind(QStringLiteral("dia"), QDate::currentDate(), db::ParamType::Date);
        q.execSql();
    }
    // A case's set-up; :dia is the day the demo plant was written for.
    void preparar(const std::vector<const char*>& comandos) {
        // Commands run in the order listed, so an order's row comes before its item and history
        // rows. The text is read as UTF-8 because a description such as 'GENÉRICA' has an accent.
        for (const char* c : comandos)
            executar(QString::fromUtf8(c));
    }
    // A null value turns into an invalid date, which differs from any real expected date, so a
    // missing date fails the comparison instead of slipping through.
    static QDate dia(const QVariant& v) { return v.toDateTime().date(); }
    // The lookup of `produto` read at `agora`; its order in o_.
    void carregar(const QString& produto, const QDateTime& agora) {
        // Sets just the product and the clock. Line, origin, pieces and the control switch stay as
        // they are in pedido_, so a case must change those before calling this.
        pedido_.codigoProduto = produto;
        pedido_.agora = agora;
        o_ = busca_->CarregarProdutoOrdem(pedido_);
    }

    std::optional<test::TestDatabase> banco_;
    std::unique_ptr<ProdutoOrdem> busca_;
    PedidoOrdem pedido_;  // line 1's reading
    OrdemProduto o_;      // what the last lookup found
};

// An order of line 1 scheduled for today, with higher priority than 1001 and started.
const char* const kOrdemPrioritaria[] = {
    "insert into kesto_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao,"
    " descricao, data_programacao, situacao, prioridade, operacao, origem)"
    " values (1006, 1, 1, 'URGENTE', :dia, 'A', 0, 'P', 'P')",
    "insert into kesto_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
    " sequencial_produto, situacao, prioridade_producao) values (10061, 1006, 101, 'A', 1)",
    "insert into kesto_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp,"
    " id_tabela_pcp, situacao, data_inicio) values (90, 1006, 'A', :dia)",
};

// Tomorrow's order of line 1 (1005), started and of the highest priority.
const char* const kAmanhaIniciada[] = {
    "update kesto_pcp.tabela_pcp set prioridade = 0 where id_tabela_pcp = 1005",
    "insert into kesto_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp,"
    " id_tabela_pcp, situacao, data_inicio) values (91, 1005, 'S', :dia)",
};

// One row of the selection table: rows to change first, then the reading, then the expected
// answer. The hour matters because the production day starts at 04:00, so 03:59 still belongs to
// yesterday.
struct CasoOrdem {
    const char* nome;
    std::vector<const char*> preparo;
    const char* produto;
    QTime hora;
    const char* v_origem;
    // Expected order and item; an error code instead when the reading is rejected.
    const char* numero_op;
    // A double because the item's id is compared through asFloat(); ids of this size are exact in
    // a double.
    double item;
    // 1 when the chosen order is a generic one, as order 1007, which has no scheduled date; 0
    // otherwise.
    int generica;
    // Number of the expected catalogue message, or 0 for an accepted reading. 6 stands for
    // ERROR_0006.
    int erro;
};

TEST_F(ProdutoOrdemTest, ChoosesTheOrderOfTheReading) {
    // A lower prioridade number wins: order 1006 with 0 beats 1001. Priority is weighed among
    // candidates, though, so tomorrow's 1005 with 0 loses to today's 1001 until it becomes the
    // company's default order or the line is of type 'I'. In the not-started case 1005 is moved to
    // today with priority 0 but has no history row, and 1001 wins again.
    const std::vector<CasoOrdem> casos = {
        {"the day's schedule", {}, "1001", QTime(10, 0), "D", "1001", 10011, 0, 0},
        {"the higher priority among the day's orders",
         {kOrdemPrioritaria[0], kOrdemPrioritaria[1], kOrdemPrioritaria[2]},
         "1001",
         QTime(10, 0),
         "D",
         "1006",
         10061,
         0,
         0},
        {"an order not started under production control is no candidate",
         {"update kesto_pcp.tabela_pcp set prioridade = 0 where id_tabela_pcp = 1005",
          "update kesto_pcp.tabela_pcp set data_programacao = :dia where id_tabela_pcp = 1005"},
         "1001",
         QTime(10, 0),
         "D",
         "1001",
         10011,
         0,
         0},
        {"the day's schedule before a started order of another day",
         {kAmanhaIniciada[0], kAmanhaIniciada[1]},
         "1001",
         QTime(10, 0),
         "D",
         "1001",
         10011,
         0,
         0},
        {"the company's default order is a candidate whatever its date",
         {kAmanhaIniciada[0], kAmanhaIniciada[1],
          "update kesto_pcp.parametros set id_tabela_pcp = 1005 where codigo_empresa = 1"},
         "1001",
         QTime(10, 0),
         "D",
         "1005",
         10051,
         0,
         0},
        {"a line of process type 'I' takes the priority over every active order",
         {kAmanhaIniciada[0], kAmanhaIniciada[1],
          "update kesto_pcp.tabela_pcp set origem = 'I' where id_tabela_pcp in (1001, 1005)"},
         "1001",
         QTime(10, 0),
         "I",
         "1005",
         10051,
         0,
         0},
        {"before the day starts nothing is scheduled: the priority decides, generic first",
         {"insert into kesto_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao,"
          " descricao, data_programacao, situacao, prioridade, operacao, origem)"
          " values (1007, 1, 1, 'GENÉRICA', null, 'A', 0, 'P', 'P')",
          "insert into kesto_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
          " sequencial_produto, situacao, prioridade_producao) values (10071, 1007, 101, 'A', 1)",
          "insert into kesto_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp,"
          " id_tabela_pcp, situacao, data_inicio) values (92, 1007, 'S', :dia)"},
         "1001",
         QTime(3, 59),
         "D",
         "1007",
         10071,
         1,
         0},
        {"a product no order of the line makes", {}, "1004", QTime(10, 0), "D", "", 0, 0, 6},
        {"an unknown product", {}, "987654", QTime(10, 0), "D", "", 0, 0, 6},
        {"a product whose details do not match the line's origin",
         {"update kesto_pcp.tabela_pcp set origem = 'M' where id_tabela_pcp = 1001"},
         "1001",
         QTime(10, 0),
         "D",
         "1001",
         0,
         0,
         6},
    };
    for (const CasoOrdem& c : casos) {
        SCOPED_TRACE(c.nome);
        recomecar();
        preparar(c.preparo);
        pedido_.v_origem = QString::fromLatin1(c.v_origem);
        // The type 'I' case needs both origin fields changed, to match the orders its set-up
        // turned into 'I'. recomecar() puts 'P' back for the next case.
        if (pedido_.v_origem == u"I") pedido_.Origem = QStringLiteral("I");
        carregar(QString::fromLatin1(c.produto), QDateTime(QDate::currentDate(), c.hora));
        // Checked before the error branch because a rejection can still name an order: with the
        // origin mismatch 1001 was chosen and its details then failed, while an unknown product
        // leaves the number empty.
        EXPECT_EQ(o_.numero_op, QString::fromLatin1(c.numero_op));
        if (c.erro) {
            EXPECT_EQ(o_.vERRO, host::MensagemErro(c.erro));
            EXPECT_TRUE(o_.FSequencialProduto.isEmpty());
            // A rejected reading has no item to compare, so the checks on item and generic flag
            // are skipped.
            continue;
        }
        EXPECT_EQ(o_.vERRO, QString());
        EXPECT_EQ(o_.FSequencialProduto, QStringLiteral("101"));
        EXPECT_EQ(o_.detalhes.campo(QStringLiteral("id_item_tabela_pcp")).asFloat(), c.item);
        EXPECT_EQ(o_.generica, c.generica);
    }
}

// Calls the selection alone, since the candidate list is what is under test. Orders 1006 and 1001
// are both candidates, in priority order, but the second comes without an item id until the line
// permits choosing an order; then it carries 10011.
TEST_F(ProdutoOrdemTest, LineWithoutOrderSelectionListsOnlyTheFirstItem) {
    preparar({kOrdemPrioritaria[0], kOrdemPrioritaria[1], kOrdemPrioritaria[2]});
    pedido_.codigoProduto = QStringLiteral("1001");
    pedido_.agora = hoje(10, 0);
    busca_->SelecionarOrdemProducao(pedido_);
    QList<Registro> ordens = busca_->ordensCandidatas();
    ASSERT_EQ(ordens.size(), 2);
    EXPECT_EQ(ordens[0].campo(QStringLiteral("id_item_tabela_pcp")).asFloat(), 10061);
    EXPECT_TRUE(ordens[1].campo(QStringLiteral("id_item_tabela_pcp")).isNull());

    executar(
        QStringLiteral("update kesto_pcp.linha_producao set permite_selecionar_op = 1 where "
                       "id_linha_producao = 1"));
    // The same lookup object is used again, so this also shows that the line's permission is read
    // anew at each of these selections.
    busca_->SelecionarOrdemProducao(pedido_);
    ordens = busca_->ordensCandidatas();
    ASSERT_EQ(ordens.size(), 2);
    EXPECT_EQ(ordens[1].campo(QStringLiteral("id_item_tabela_pcp")).asFloat(), 10011);
}

// Splits the lookup into its two steps, because carregar() runs in one call and leaves no room for
// a change in between. The choice succeeds while the item is open; the details then read its
// situation again and find 'C', so the earlier choice is refused.
TEST_F(ProdutoOrdemTest, ItemConcludedAfterTheChoiceIsError0016) {
    pedido_.codigoProduto = QStringLiteral("1001");
    pedido_.agora = hoje(10, 0);
    // An empty text means the selection succeeded; otherwise it would carry the rejection message.
    ASSERT_TRUE(busca_->SelecionarOrdemProducao(pedido_).isEmpty());
    // Another station reaches the item's quantity between the choice and the details.
    executar(QStringLiteral(
        "update kesto_pcp.item_tabela_pcp set situacao = 'C' where id_item_tabela_pcp = 10011"));
    EXPECT_EQ(busca_->CarregarOrdemSelecionada().vERRO,
              host::MensagemErro(host::CodigoErro::Erro0016));
}

// The cases share one plant, so their order counts: the product's limits are read before the
// second case gives item 10011 its own. The last two use another product and overwrite the same
// gross weight: 20 kg gives 14 and 34, 18.6 kg gives 13.02 and 31.62. The piece range stays 1 to
// 14 in both.
TEST_F(ProdutoOrdemTest, LimitsFromTheItemOrFromTheGrossWeight) {
    struct Caso {
        const char* nome;
        const char* preparo;
        const char* produto;
        qint64 linha;
        double minimo, maximo, pecaMin, pecaMax;
    };
    const Caso casos[] = {
        {"the product's limits", nullptr, "1001", 1, 15, 25, 1, 12},
        {"the item's limits before the product's",
         "update kesto_pcp.item_tabela_pcp set limite_minimo_peso = 16.5, limite_maximo_peso = "
         "24.25, qtd_minima_pecas = 2, qtd_maxima_pecas = 9 where id_item_tabela_pcp = 10011",
         "1001", 1, 16.5, 24.25, 2, 9},
        {"no limits: 0.7 and 1.7 of a gross weight of 20 kg",
         "update kesto_ven.produto set peso_bruto = 20 where sequencial_produto = 105", "1005", 2,
         14, 34, 1, 14},
        {"no limits: factors rounded to grams",
         "update kesto_ven.produto set peso_bruto = 18.6 where sequencial_produto = 105", "1005", 2,
         13.02, 31.62, 1, 14},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.preparo) executar(QString::fromUtf8(c.preparo));
        pedido_.vLinhaProducao = c.linha;
        carregar(QString::fromLatin1(c.produto), hoje(10, 0));
        ASSERT_EQ(o_.vERRO, QString());
        // Exact comparison of doubles, so the computed limits must come out rounded to the same
        // value as the literal, with no binary remainder from the multiplication.
        EXPECT_EQ(o_.peso_minimo, c.minimo);
        EXPECT_EQ(o_.peso_maximo, c.maximo);
        EXPECT_EQ(o_.peca_minima, c.pecaMin);
        EXPECT_EQ(o_.peca_maxima, c.pecaMax);
    }
}

TEST_F(ProdutoOrdemTest, ProductionDayStartsAtTheCompanysHour) {
    const QDate hojeDia = QDate::currentDate();
    struct Caso {
        QTime hora;
        QDate producao;
        bool programadaHoje;  // the day's schedule (order 1001) is among the candidates
    };
    // Both sides of the 04:00 limit and both ends of the calendar day. At 03:59 the production
    // date is yesterday; one minute later it is today.
    const Caso casos[] = {
        {QTime(0, 0), hojeDia.addDays(-1), false},
        {QTime(3, 59), hojeDia.addDays(-1), false},
        {QTime(4, 0), hojeDia, true},
        {QTime(23, 59), hojeDia, true},
    };
    // The cases change no rows and reuse one lookup, so the answer about the day's schedule has to
    // be worked out afresh: false twice, then true twice.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.hora.toString().toStdString());
        const QDateTime agora(hojeDia, c.hora);
        carregar(QStringLiteral("1001"), agora);
        ASSERT_EQ(o_.vERRO, QString());
        EXPECT_EQ(dia(o_.data_producao), c.producao);
        EXPECT_EQ(o_.data_producao.toDateTime().time(), QTime(0, 0));
        // The same production day as a count of days from 30 December 1899, so 1 January 1900
        // would be 2. There is no fraction, as the production date is at midnight.
        EXPECT_EQ(o_.p_data, double(QDate(1899, 12, 30).daysTo(c.producao)));
        // Before 04:00 order 1001 is scheduled for a day that hasn't begun, so it isn't part of
        // the day's schedule, yet the reading is still accepted.
        EXPECT_EQ(busca_->ordensDoDia(), c.programadaHoje);
        EXPECT_EQ(dia(o_.data_impressa), c.producao);
        // No slaughter date on the item: the reading's own clock.
        EXPECT_EQ(o_.data_abate.toDateTime(), agora);
        EXPECT_EQ(o_.tipo_movimento, QStringLiteral("1"));
    }

    // The item's production and label dates win whatever the time.
    executar(
        QStringLiteral("update kesto_pcp.item_tabela_pcp set data_producao = :dia"
                       " where id_item_tabela_pcp = 10011"));
    // At 03:00 the clock alone would give yesterday, so getting today proves the item's date was
    // used. The label date follows it, as the item's own label date was not set.
    carregar(QStringLiteral("1001"), hoje(3, 0));
    EXPECT_EQ(dia(o_.data_producao), hojeDia);
    EXPECT_EQ(dia(o_.data_impressa), hojeDia);
}

TEST_F(ProdutoOrdemTest, ValidityChain) {
    const QDate hojeDia = QDate::currentDate();
    struct Caso {
        const char* nome;
        std::vector<const char*> preparo;
        QTime hora;  // 03:00 is still yesterday's production day
        // Empty when the lookup is expected to give no validity date.
        std::optional<QDate> validade;
    };
    // The 03:00 cases tell the base dates apart. With 10 days, yesterday's production date would
    // give today + 9, so today + 10 shows the label date was the base; likewise 7 days from
    // slaughter give today + 7 and not + 6.
    const std::vector<Caso> casos = {
        {"the product's validity days from the production date",
         {},
         QTime(10, 0),
         hojeDia.addDays(45)},
        {"from yesterday's production date", {}, QTime(3, 0), hojeDia.addDays(44)},
        {"the item's validity days",
         {"update kesto_pcp.item_tabela_pcp set dias_validade = 10 where id_item_tabela_pcp = "
          "10011"},
         QTime(10, 0),
         hojeDia.addDays(10)},
        {"from the item's label date",
         {"update kesto_pcp.item_tabela_pcp set dias_validade = 10, data_etiqueta = :dia"
          " where id_item_tabela_pcp = 10011"},
         QTime(3, 0),
         hojeDia.addDays(10)},
        {"from the slaughter date when the product says so",
         {"update kesto_pcp.item_tabela_pcp set dias_validade = 7, data_abate = :dia"
          " where id_item_tabela_pcp = 10011",
          "update kesto_ven.produto set calcula_validade_sobre = 'A' where sequencial_produto = "
          "101"},
         QTime(3, 0),
         hojeDia.addDays(7)},
        {"no validity days anywhere",
         {"update kesto_ven.produto set dias_validade = null where sequencial_produto = 101"},
         QTime(10, 0),
         std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Needed here because the changes would add up: the 7 days left on the item by the
        // slaughter case would give a date where the last case expects none.
        recomecar();
        preparar(c.preparo);
        carregar(QStringLiteral("1001"), QDateTime(QDate::currentDate(), c.hora));
        ASSERT_EQ(o_.vERRO, QString());
        if (c.validade) {
            EXPECT_EQ(dia(o_.data_Validade), *c.validade);
        } else {
            EXPECT_TRUE(o_.data_Validade.isNull());
        }
    }
}

TEST_F(ProdutoOrdemTest, TareOfPackagingPlasticAndCarcass) {
    struct Caso {
        const char* nome;
        std::vector<const char*> preparo;
        const char* produto;
        const char* pecas;
        // tara is the total, the others its parts. externa still reports the 0.8 kg box when the
        // bag replaces it: 0.8 + 0.1 - 0.8 + 0.05 = 0.15. With the item's programmed tare the
        // pieces no longer count: 0.45 + 0.25 = 0.7. A carcass adds to the usual 0.8: 1.2 trolley
        // and 0.5 hook make 2.5, or 0.9 trolley alone makes 1.7. A product trolley of 0 falls back
        // to the company's 1.2.
        double tara, externa, agregado, carretilha, gancheira;
    };
    const std::vector<Caso> casos = {
        // 0.6 kg box + 10 pieces of 0.02 kg.
        {"box and pieces", {}, "1001", "10", 0.8, 0.6, 0, 0, 0},
        {"the item's programmed tare",
         {"update kesto_pcp.item_tabela_pcp set tara_embalagem = 0.45, tara_ordem_producao = 0.25"
          " where id_item_tabela_pcp = 10011"},
         "1001",
         "10",
         0.7,
         0.25,
         0,
         0,
         0},
        // 0.8 kg box + 5 × 0.02, less the box replaced by a 0.05 kg bag.
        {"plastic bag instead of the box", {}, "1003", "05", 0.15, 0.8, 0.05, 0, 0},
        {"carcass with hook: product hook, company trolley",
         {"update kesto_ven.produto set tipo_classificacao = 'CCO', utiliza_gancheira = 1,"
          " tara_carretilha = 0, tara_gancheira = 0.5 where sequencial_produto = 101"},
         "1001",
         "10",
         2.5,
         0.6,
         0,
         1.2,
         0.5},
        {"carcass without hook: product trolley",
         {"update kesto_ven.produto set tipo_classificacao = 'CCO', utiliza_gancheira = 0,"
          " tara_carretilha = 0.9 where sequencial_produto = 101"},
         "1001",
         "10",
         1.7,
         0.6,
         0,
         0.9,
         0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        recomecar();
        preparar(c.preparo);
        // Must follow recomecar(), which sets the pieces back to "10". The leading zero of "05" is
        // harmless: it counts as 5 pieces.
        pedido_.FPecas = QString::fromLatin1(c.pecas);
        carregar(QString::fromLatin1(c.produto), hoje(10, 0));
        ASSERT_EQ(o_.vERRO, QString());
        EXPECT_EQ(o_.p_tara, c.tara);
        EXPECT_EQ(o_.peso_embalagem_externa, c.externa);
        EXPECT_EQ(o_.peso_embalagem_agregado, c.agregado);
        EXPECT_EQ(o_.p_pesoCarretilha, c.carretilha);
        EXPECT_EQ(o_.p_pesoGancheira, c.gancheira);
    }
}

// Piece control takes two conditions: the destination uses it and the reading's line doesn't
// disable it. With the destination switched on throughout, changing the line's switch from 1 to 0
// turns the result from false to true.
TEST_F(ProdutoOrdemTest, PieceControlOfTheOrdersDestination) {
    executar(QStringLiteral(
        "update kesto_pec.destino_abate set utiliza_controle_peca = 1 where id_destino_abate = 1"));
    carregar(QStringLiteral("1001"), hoje(10, 0));
    EXPECT_FALSE(o_.utilizaControlePC);  // the line switches it off
    pedido_.DESATIVAR_CONTROLE_PC_PRODUZ = 0;
    carregar(QStringLiteral("1001"), hoje(10, 0));
    EXPECT_TRUE(o_.utilizaControlePC);
    EXPECT_EQ(o_.idioma_padrao, 14);
    EXPECT_EQ(o_.parametro_lote.toDouble(), 1);
    EXPECT_EQ(o_.operacao_lote.toString(), QStringLiteral("PR"));
}

}  // namespace
}  // namespace esteira::station
