// What a label job records for a label: the lot and its companions, the slaughter-lot pieces,
// the shelf position and the second-copy marks, and how a cancellation or a failure undoes them.
#include <thread>

#include "banco_etiquetas_teste.h"
#include "db/dialect.h"
#include "db/field.h"
#include "labels/prateleira.h"

using namespace esteira;
using labels::TEtiqueta;

namespace {

// Fixture for jobs that write records. The product chain is inserted once per suite, while the
// record tables and the two layouts are set up again for each test, so tests can reuse ids such as
// 900 and count rows without a filter.
class Registros : public test::BancoEtiquetas {
protected:
    // Prateleiras inherits this static function, so the inserts run once for each of the two
    // suites. The base set-up goes first because they need its database.
    static void SetUpTestSuite() {
        BancoEtiquetas::SetUpTestSuite();
        // Product 50 leads to material 100, and that to store 10. The account entry of a
        // reprocessed lot is expected to carry store 10, which pedidoLote does not set.
        executar(
            "insert into kesto_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao) "
            "values (10, 1, 'Câmara')");
        executar(
            "insert into kesto_mat.material (codigo_material, descricao, codigo_almoxarifado) "
            "values (100, 'Picanha', 10)");
        executar(
            "insert into kesto_ven.produto (sequencial_produto, codigo_produto, descricao, "
            "codigo_material, codigo_unidade_medida) values (50, '000012345', 'Picanha', 100, "
            "'KG')");
    }
    void SetUp() override {
        BancoEtiquetas::SetUp();
        // Several tests expect exact totals over a whole table, such as one remaining lot, so a
        // row left by an earlier test would break them.
        for (const char* tabela :
             {"lote_entrada", "producao_automatica", "conta_corrente_lote", "etiqueta_interna",
              "lote_entrada_nao_impresso", "lote_entrada_lote_abate", "item_prateleira",
              "prateleira", "segunda_via"})
            executar(QStringLiteral("delete from kesto_pcp.") + QLatin1String(tabela));
        // Layout 1 is the one that prints: its query returns a row whatever the box, and its text
        // is the box number. Tests choose between layouts 1 and 2 to get a printed or a cancelled
        // label.
        inserirLayout(1, QStringLiteral("select :NUMERO_CAIXA as \"C\" from dual"),
                      QStringLiteral("<<C>>"));
        // A field-list layout whose data query finds nothing: the label is cancelled ("02-").
        inserirLayout(2, QStringLiteral("select 1 as \"X\" from dual where 1 = 0"), QString(), {},
                      {}, 0);
    }
    // A request that records the lot of a weighed box and prints it.
    TEtiqueta pedidoLote(const QString& caixa, int quantidade = 1) {
        TEtiqueta e = pedido(1, caixa, quantidade);
        e.geraLoteEntrada = true;
        e.sequencialProduto = 50;
        e.pesoLiquido = 10.5;
        e.qtdPC = 12;
        // The times of day are deliberately not midnight: they show which records keep the time
        // and which cut it off.
        e.dataProducao = QDateTime(QDate(2026, 12, 15), QTime(10, 30));
        e.dataValidade = QDateTime(QDate(2027, 3, 15), QTime(8, 0));
        e.dataImpressa = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
        e.nomeTerminal = QString::fromLatin1(kEstacao);
        return e;
    }
    // Adds a lot as an earlier job would have left it. Its weight of 8.25 differs from the 10.5 of
    // pedidoLote, so a check can tell whose weight was copied. The reprocessing, cancellation and
    // second-copy marks are not set here.
    static void inserirLoteAnterior(int id, const QString& caixa) {
        executar(QStringLiteral("insert into kesto_pcp.lote_entrada (id_lote_entrada, "
                                "numero_caixa, sequencial_produto, peso, tipo_movimento, "
                                "especie_movimento, data_producao) values (%1, '%2', 50, 8.25, "
                                "4, 'PRD', '2026-12-01 00:00:00')")
                     .arg(id)
                     .arg(caixa));
    }
    // Text that is not a number, including an empty result, converts to 0, so an unset mark also
    // reads as 0.
    static int contar(const QString& sql) { return consultar(sql).toInt(); }
};

// Sends the same request three times, changing only the four values that may mean "none". The box
// number repeats, so each new row is found by the id the job hands back.
TEST_F(Registros, LotRowCarriesEveryColumnOfTheRequest) {
    TEtiqueta e = pedidoLote(QStringLiteral("CX0001"));
    e.tipoMovimento = 4;
    e.especieMovimento = QStringLiteral("PRD");
    e.idParametroLote = 8;
    e.tipoEmbalagem = QStringLiteral("2");
    e.tara = 1.25;
    e.reimpressao = 0;
    e.taraEmbalagem = 0.25;
    e.taraCaixa = 1;
    e.idTabelaPcp = 70;
    e.idIdioma = 1;
    e.idItemTabelaPcp = 71;
    e.dataAbate = QDateTime(QDate(2026, 12, 14), QTime(0, 0));
    // An empty QVariant must reach the database as null, here and for idPallet, not as a zero or a
    // default date.
    e.dataCongelamento = QVariant();
    e.sexo = QStringLiteral("M");
    e.codigoSif = QStringLiteral("1234");
    e.idLocalProducao = 5;
    e.idOrdemVenda = 6;
    e.idPallet = QVariant();
    e.utilizaProcessoProducao = true;
    e.agruparProcesso = QStringLiteral("G1");
    e.qtdeVara = 3;
    e.taraTotalVara = 0.75;
    e.pesoRecipiente = 2.5;
    e.idRecepcaoOrigem = 44;

    // Zero means "none" for these columns.
    const struct {
        double pesoPadrao, processo, recipiente;
        // A QVariant, unlike the doubles beside it, can also hold no value. The first two rows
        // send 0 and nothing, and both must be stored as null.
        QVariant rastreio;
        // One flag serves all four columns, because each row sets either all of them or none.
        bool nulos;
    } casos[] = {
        {0, 0, 0, QVariant(0), true},
        {0, 0, 0, QVariant(), true},
        {9.5, 12, 13, QVariant(45), false},
    };
    for (const auto& caso : casos) {
        e.pesoPadraoReal = caso.pesoPadrao;
        e.idProcesso = caso.processo;
        e.idRecipienteIndustrial = caso.recipiente;
        e.idRastreioOrigem = caso.rastreio;
        auto job = executarJob(e);
        ASSERT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).texto.toStdString();
        const QString id = job->etiqueta.idLoteEntradaGerado.toString();
        ASSERT_FALSE(id.isEmpty());
        EXPECT_EQ(job->etiqueta.producao, 1);
        const auto l = linha(
            QStringLiteral("select * from kesto_pcp.lote_entrada where id_lote_entrada = ") + id);
        ASSERT_FALSE(l.isEmpty());
        EXPECT_EQ(l["numero_caixa"].asString(), QStringLiteral("CX0001"));
        // The lot keeps only the day: production at 10:30 on 15 December is read back as 00:00 of
        // that day.
        EXPECT_EQ(l["data_producao"].asDateTime(), QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        EXPECT_EQ(l["data_validade"].asDateTime(), QDateTime(QDate(2027, 3, 15), QTime(0, 0)));
        EXPECT_EQ(l["data_impressa"].asDateTime(), QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
        EXPECT_EQ(l["data_abate"].asDateTime(), QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
        EXPECT_TRUE(l["data_congelamento"].isNull());
        EXPECT_TRUE(l["id_pallet"].isNull());
        // Values are compared as numbers whatever type the request used: tipoEmbalagem is sent as
        // the text 2 and codigoSif as 1234. The list also covers producao, reprocessamento and
        // id_linha_producao, which neither pedidoLote nor this test sets.
        const struct {
            const char* coluna;
            double valor;
        } numeros[] = {
            {"sequencial_produto", 50},
            {"peso", 10.5},
            {"tipo_movimento", 4},
            {"id_parametro_lote", 8},
            {"quantidade", 12},
            {"tipo_embalagem", 2},
            {"tara_total", 1.25},
            {"reimpressao", 0},
            {"producao", 1},
            {"reprocessamento", 0},
            {"tara_embalagem", 0.25},
            {"tara_caixa", 1},
            {"id_tabela_pcp", 70},
            {"id_idioma", 1},
            {"id_item_tabela_pcp", 71},
            {"codigo_sif", 1234},
            {"id_local_producao", 5},
            {"id_linha_producao", 3},
            {"id_ordem_venda", 6},
            {"utiliza_processo_producao", 1},
            {"qtde_vara", 3},
            {"tara_total_vara", 0.75},
            {"peso_recipiente", 2.5},
            {"id_recepcao_origem", 44},
        };
        for (const auto& n : numeros)
            EXPECT_DOUBLE_EQ(l[QLatin1String(n.coluna)].asFloat(), n.valor) << n.coluna;
        EXPECT_EQ(l["especie_movimento"].asString(), QStringLiteral("PRD"));
        EXPECT_EQ(l["sexo"].asString(), QStringLiteral("M"));
        EXPECT_EQ(l["nome_terminal"].asString(), QString::fromLatin1(kEstacao));
        EXPECT_EQ(l["agruparprocesso"].asString(), QStringLiteral("G1"));
        for (const char* coluna :
             {"peso_padrao_real", "id_processo", "id_recipiente_industrial", "id_rastreio_origem"})
            EXPECT_EQ(l[QLatin1String(coluna)].isNull(), caso.nulos) << coluna;
        if (!caso.nulos) {
            EXPECT_DOUBLE_EQ(l["peso_padrao_real"].asFloat(), 9.5);
            EXPECT_DOUBLE_EQ(l["id_rastreio_origem"].asFloat(), 45);
        }
    }
    // One printer connection for each of the three jobs.
    EXPECT_EQ(impressora_.aguardarConexoes(3).size(), 3);
}

TEST_F(Registros, CompanionsOfTheLotAreRecordedWithIt) {
    inserirLoteAnterior(900, QStringLiteral("ANT900"));
    executar(
        "insert into kesto_pcp.etiqueta_interna (id_etiqueta_interna, sequencial_produto) "
        "values (1, 50), (2, 50)");
    // The request carries a pointer to this query, so it must be open before the job and outlive
    // it. The order by makes the row checked after the reopening a definite one, id 1.
    db::Query internas(QStringLiteral(
        "select id_etiqueta_interna as \"ID\", id_lote_entrada from kesto_pcp.etiqueta_interna "
        "order by 1"));
    internas.open();
    TEtiqueta e = pedidoLote(QStringLiteral("CX0002"));
    e.geraProducaoAutomatica = true;
    e.PreEtiquetasLeitura = QStringLiteral("0001234567");
    e.PreEtiquetaQtdePecas = 12;
    e.PreEtiquetaID = 77;
    e.idTabelaPcp = 70;
    // These two fields go together: the job records a new lot for this box and takes lot 900 out
    // as the one it was made from.
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 900;
    e.Q_EtiquetaInterna = &internas;

    auto job = executarJob(e);
    ASSERT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).texto.toStdString();
    const QString id = job->etiqueta.idLoteEntradaGerado.toString();
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.etiqueta_interna where "
                                    "id_lote_entrada = ") +
                     id),
              2);
    // The requester's list was reopened and shows the links.
    EXPECT_EQ(internas.field(QStringLiteral("id_lote_entrada")).asString(), id);

    const auto p = linha(QStringLiteral("select * from kesto_pcp.producao_automatica"));
    ASSERT_FALSE(p.isEmpty());
    // The text joins the scanned reading, the number of pieces and the net weight in grams with
    // percent signs: 10.5 becomes 10500g.
    EXPECT_EQ(p["string_plc"].asString(), QStringLiteral("0001234567%12%10500g"));
    EXPECT_EQ(p["mensagem_erro"].asString(),
              QStringLiteral("Gerado Lote Entrada (Saída de Produção)"));
    EXPECT_EQ(p["id_lote_entrada"].asString(), id);
    EXPECT_EQ(p["id_pre_etiqueta"].asInteger(), 77);
    EXPECT_EQ(p["id_tabela_pcp"].asInteger(), 70);
    EXPECT_EQ(p["origem_automatica"].asInteger(), 0);
    // Unlike the lot row, this record keeps the time of day.
    EXPECT_EQ(p["data_producao"].asDateTime(), QDateTime(QDate(2026, 12, 15), QTime(10, 30)));
    // The user and the moment depend on where and when the test runs, so only their presence is
    // checked.
    EXPECT_FALSE(p["usuario_criacao"].asString().isEmpty());
    EXPECT_TRUE(p["data_criacao"].asDateTime().isValid());

    const auto anterior =
        linha(QStringLiteral("select * from kesto_pcp.lote_entrada where id_lote_entrada = 900"));
    // Reprocessing sets both marks on the old lot; the cancellation test below expects both to go
    // back to 0.
    EXPECT_EQ(anterior["reprocessamento"].asInteger(), 1);
    EXPECT_EQ(anterior["cancelado"].asInteger(), 1);
    const auto conta = linha(QStringLiteral("select * from kesto_pcp.conta_corrente_lote"));
    ASSERT_FALSE(conta.isEmpty());
    // The entry belongs to the old lot, not to the one just recorded: both lot columns hold 900,
    // and the box number and the weight of 8.25 are those of the old box.
    EXPECT_EQ(conta["id_lote_entrada"].asInteger(), 900);
    EXPECT_EQ(conta["id_lote_origem"].asInteger(), 900);
    EXPECT_EQ(conta["entrada_saida"].asString(), QStringLiteral("S"));
    EXPECT_EQ(conta["numero_caixa"].asString(), QStringLiteral("ANT900"));
    EXPECT_DOUBLE_EQ(conta["peso"].asFloat(), 8.25);
    EXPECT_EQ(conta["codigo_almoxarifado"].asInteger(), 10);
    EXPECT_EQ(conta["especie_movimento"].asString(), QStringLiteral("PRD"));
}

// A step failing after the lot's insert leaves nothing of the lot and stops the job.
TEST_F(Registros, FailureWhileRecordingLeavesNothingAndStopsTheJob) {
    inserirLoteAnterior(900, QStringLiteral("ANT900"));
    executar(
        "insert into kesto_pcp.etiqueta_interna (id_etiqueta_interna, sequencial_produto) "
        "values (1, 50)");
    db::Query internas(
        QStringLiteral("select id_etiqueta_interna as \"ID\" from kesto_pcp.etiqueta_interna"));
    internas.open();
    // Two labels are requested so that a counter still at 1 proves the job stopped at the first.
    TEtiqueta e = pedidoLote(QStringLiteral("CX0003"), 2);
    e.geraProducaoAutomatica = true;
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 900;
    e.Q_EtiquetaInterna = &internas;

    std::shared_ptr<labels::TGeraEtiquetaTesteira> job;
    {
        // The failure is confined to this block: falha is destroyed before the checks below query
        // the tables. The job pointer is declared outside so that it survives the block.
        GatilhoFalha falha(QStringLiteral("producao_automatica"));
        job = executarJob(e);
    }
    EXPECT_EQ(job->etiqueta.iteracaoEtiquetas, 1);
    // The id must be cleared as well, or the job would go on pointing to a lot that is no longer
    // there.
    EXPECT_TRUE(job->etiqueta.idLoteEntradaGerado.isNull());
    ASSERT_EQ(mensagens_.size(), 1);
    EXPECT_TRUE(mensagens_[0].texto.contains(QStringLiteral("falha de teste")))
        << mensagens_[0].texto.toStdString();
    EXPECT_TRUE(
        mensagens_[0].texto.startsWith(QStringLiteral("Problemas ao gerar Etiqueta "
                                                      "Testeira! \r")));
    EXPECT_EQ(mensagens_[0].tamanhoFonte, 12);
    EXPECT_TRUE(mensagens_[0].somErro);
    // The number at the start of the reason tells where the label failed: 05 while the lot is
    // being recorded, 06 at the slaughter-lot pieces, 01 at the shelf position and 02 when the
    // layout finds no data.
    EXPECT_TRUE(job->motivoCancelamento.startsWith(QStringLiteral("05-")));
    EXPECT_TRUE(job->motivoCancelamento.contains(QStringLiteral("falha de teste")));
    // The one lot left is number 900, inserted by the test itself.
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")), 1);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.conta_corrente_lote")), 0);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.etiqueta_interna where "
                                    "id_lote_entrada is not null")),
              0);
    // This needs no filter because the count above left a single lot. A sum of 0 means that
    // neither mark stayed set, and coalesce lets a null count as unset.
    EXPECT_EQ(contar(QStringLiteral("select coalesce(reprocessamento, 0) + coalesce(cancelado, "
                                    "0) from kesto_pcp.lote_entrada")),
              0);
    EXPECT_TRUE(impressora_.conexoes().isEmpty());
}

// A label cancelled after its lot was recorded takes back exactly what it wrote.
TEST_F(Registros, CancelledReprocessingDeletesItsOwnAccountEntry) {
    inserirLoteAnterior(900, QStringLiteral("ANT900"));
    TEtiqueta e = pedidoLote(QStringLiteral("CX0004"));
    // Layout 2 finds no data, which shows only after the lot and its account entry have been
    // written. That order is what makes the job run its undo.
    e.idLayoutImpressao = 2;
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 900;
    // Another entry of the same lot today, with a higher id: it must stay.
    executar(
        "insert into kesto_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, "
        "entrada_saida, data_criacao) values (999999, 900, 'E', " +
        db::dialect::now(test::testEngine()) + ")");
    auto job = executarJob(e);
    ASSERT_EQ(mensagens_.size(), 1);
    EXPECT_TRUE(job->motivoCancelamento.startsWith(QStringLiteral("02-")));
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")), 1);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.conta_corrente_lote")), 1);
    // The count above leaves one row, so its id tells which entry survived. An undo that took the
    // newest entry of the lot would have deleted 999999 instead of its own.
    EXPECT_EQ(contar(QStringLiteral("select id_conta_corrente_lote from "
                                    "kesto_pcp.conta_corrente_lote")),
              999999);
    const auto anterior =
        linha(QStringLiteral("select * from kesto_pcp.lote_entrada where id_lote_entrada = 900"));
    EXPECT_EQ(anterior["reprocessamento"].asInteger(), 0);
    EXPECT_EQ(anterior["cancelado"].asInteger(), 0);
    // The deletion was recorded with its reason.
    const auto excluido =
        linha(QStringLiteral("select * from kesto_pcp.lote_entrada_nao_impresso"));
    ASSERT_FALSE(excluido.isEmpty());
    EXPECT_EQ(excluido["numero_caixa"].asString(), QStringLiteral("CX0004"));
    // The deleted lot is logged with exactly the reason the job reports, so the two can be
    // matched.
    EXPECT_EQ(excluido["motivo"].asString(), job->motivoCancelamento);
    EXPECT_TRUE(job->etiqueta.idLoteEntradaGerado.isNull());
}

// Tests the choice alone, on lists built in memory and without the database. The order of the list
// matters, since it stands for the order in which the database returned the positions.
TEST(EscolherPosicao, ShelvesFillRowByRowUntilOneIsFull) {
    using labels::PosicaoPrateleira;
    // Two shelves of three positions (ids 1-3 on shelf 2, aisle 1; ids 4-6 on shelf 1, aisle 1).
    const auto prateleiras = [](std::initializer_list<int> ocupadas, QVariant corredor2 = 1) {
        QList<PosicaoPrateleira> p;
        // Each shelf holds rows 1 to 3: id 5 gives (5 - 1) % 3 + 1 = 2, the second row of shelf 1.
        // Shelf 2 comes first in the list, so picking id 4 proves a sort and picking id 1 proves
        // there was none.
        for (int id = 1; id <= 6; ++id)
            p.append({double(id), double((id - 1) % 3 + 1),
                      std::find(ocupadas.begin(), ocupadas.end(), id) != ocupadas.end(),
                      id <= 3 ? 2.0 : 1.0, id <= 3 ? corredor2 : QVariant(1)});
        return p;
    };
    // With 4 taken, row 1 is the highest in use, so row 2 is next, and shelf 1 offers it as id 5.
    // With 4, 5 and 6 taken there is no row after the highest, so the search falls back to the
    // lowest free one, id 1. With 2, 3, 4 and 6 taken, the shelves offer ids 1 and 5; shelf number
    // decides for 5, although its row is higher.
    const struct {
        const char* nome;
        QList<PosicaoPrateleira> posicoes;
        bool porProduto;
        std::optional<double> esperada;
    } casos[] = {
        {"empty: first row, lowest aisle and shelf", prateleiras({}), true, 4},
        {"loose shelves keep the database's order", prateleiras({}), false, 1},
        {"after the highest row taken", prateleiras({4}), true, 5},
        {"a row taken on the other shelf", prateleiras({1, 4, 5}), true, 6},
        {"a full shelf: lowest free of any shelf", prateleiras({4, 5, 6}), true, 1},
        {"full shelves: each one's lowest gap, by aisle and shelf", prateleiras({2, 3, 4, 6}), true,
         5},
        {"aisle without number sorts last", prateleiras({4, 5, 6}, QVariant()), true, 1},
        {"everything taken", prateleiras({1, 2, 3, 4, 5, 6}), true, std::nullopt},
        {"no shelves", {}, true, std::nullopt},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(labels::escolherPosicao(caso.posicoes, caso.porProduto), caso.esperada)
            << caso.nome;
}

// Adds shelves to the lot fixture, so that a position can be checked against the lot a job has
// just recorded.
class Prateleiras : public Registros {
protected:
    void SetUp() override {
        Registros::SetUp();
        // Product shelves 1 (aisle 2) and 2 (aisle 1) of two positions, one loose shelf.
        executar(
            "insert into kesto_pcp.prateleira (id_prateleira, numero_prateleira, "
            "sequencial_produto, corredor) values (1, 1, 50, 2), (2, 2, 50, 1), (3, 3, null, 1)");
        // The ids spell out the place: 21 is shelf 2, row 1. Position 31 is on the shelf without a
        // product.
        executar(
            "insert into kesto_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem) "
            "values (11, 1, 1), (12, 1, 2), (21, 2, 1), (22, 2, 2), (31, 3, 1)");
    }
    // Searches from the position's side, since the link is stored there; a lot without a position
    // gives an empty text.
    static QString posicaoDoLote(const QVariant& lote) {
        return consultar(QStringLiteral("select id_item_prateleira from kesto_pcp.item_prateleira "
                                        "where id_lote_entrada = ") +
                         lote.toString());
    }
};

TEST_F(Prateleiras, EachLabelTakesThePositionOfItsOwnLot) {
    // Shelf 2 goes first because it is in aisle 1. The first label takes row 1 there (21) and the
    // second row 2 (22). Shelf 2 is then full, so the next two take the lowest free rows, 11 and
    // 12.
    const char* esperadas[] = {"21", "22", "11", "12"};
    int impressas = 0;
    for (const char* esperada : esperadas) {
        // Every box has the same number: the lot just recorded decides, not the number.
        TEtiqueta e = pedidoLote(QStringLiteral("CX0005"));
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        auto job = executarJob(e);
        ASSERT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).texto.toStdString();
        EXPECT_EQ(posicaoDoLote(job->etiqueta.idLoteEntradaGerado), QLatin1String(esperada));
        // The printer's connections add up over the test, so each round waits for one more than
        // the last.
        EXPECT_EQ(impressora_.aguardarConexoes(++impressas).size(), impressas);
    }
    // Shelves full: the label is still made, without a position.
    TEtiqueta e = pedidoLote(QStringLiteral("CX0006"));
    // Position 31 is still free at this point, but type P does not fall back to a shelf without a
    // product.
    e.atualizaPrateleira = true;
    e.tipoPrateleira = QStringLiteral("P");
    auto job = executarJob(e);
    EXPECT_TRUE(job->etiquetaImpressa);
    EXPECT_TRUE(posicaoDoLote(job->etiqueta.idLoteEntradaGerado).isEmpty());
}

TEST_F(Prateleiras, FailedAllocationCancelsTheLotAndPrintsNothing) {
    TEtiqueta e = pedidoLote(QStringLiteral("CX0007"));
    e.atualizaPrateleira = true;
    e.tipoPrateleira = QStringLiteral("A");
    std::shared_ptr<labels::TGeraEtiquetaTesteira> job;
    {
        // The trigger is set on updates because positions exist beforehand: allocating one writes
        // the lot into its row instead of inserting a row.
        GatilhoFalha falha(QStringLiteral("item_prateleira"), QStringLiteral("update"));
        job = executarJob(e);
    }
    EXPECT_FALSE(job->validouEtq);
    EXPECT_FALSE(job->etiqueta.retornoValidacaoTesteira);
    EXPECT_TRUE(job->motivoCancelamento.startsWith(QStringLiteral("01-")));
    EXPECT_TRUE(job->motivoCancelamento.contains(QStringLiteral("falha de teste")));
    ASSERT_EQ(mensagens_.size(), 1);
    EXPECT_EQ(mensagens_[0].tamanhoFonte, 12);
    // No earlier lot was inserted here, so 0 means the job removed its own. The log row checked
    // next shows that it had been recorded first.
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")), 0);
    EXPECT_EQ(consultar(QStringLiteral("select motivo from kesto_pcp.lote_entrada_nao_impresso")),
              job->motivoCancelamento);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.item_prateleira where "
                                    "id_lote_entrada is not null")),
              0);
    EXPECT_TRUE(impressora_.conexoes().isEmpty());
}

// Two stations allocating at the same moment, each on its own session.
TEST_F(Prateleiras, TwoSessionsAllocatingAtOnceGetTwoPositions) {
    if (test::testEngine() != db::Engine::Postgres)
        GTEST_SKIP() << "one writer at a time on SQLite";
    // The second thread gets a connection of its own, so the two allocations run in separate
    // database sessions and really compete.
    db::Connection outra(QStringLiteral("outra"));
    banco_->connect(outra);
    executar("delete from kesto_pcp.item_prateleira");
    // Forty positions serve twenty rounds of two allocations, so the shelf is exactly full at the
    // end and no round should run out.
    QStringList valores;
    for (int i = 1; i <= 40; ++i)
        valores << QStringLiteral("(%1, 1, %2)").arg(100 + i).arg(i);
    executar(QStringLiteral("insert into kesto_pcp.item_prateleira (id_item_prateleira, "
                            "id_prateleira, ordem) values ") +
             valores.join(u','));
    for (int rodada = 0; rodada < 20; ++rodada) {
        // Each thread writes only its own variable, and they are read after both joins, so no lock
        // is needed.
        std::optional<double> a, b;
        std::thread estacaoA([&] {
            a = labels::AlocarPrateleira(db::Data_Base(), QStringLiteral("P"), 50, 1000 + rodada);
        });
        std::thread estacaoB(
            [&] { b = labels::AlocarPrateleira(outra, QStringLiteral("P"), 50, 2000 + rodada); });
        // Both joins come before the assertion: a fatal check returns from the test, and
        // destroying a thread not yet joined would end the program.
        estacaoA.join();
        estacaoB.join();
        ASSERT_TRUE(a && b);
        EXPECT_NE(*a, *b);
    }
    // Adds to the check in each round: had a later round taken over a position from an earlier
    // one, fewer than 40 would be filled.
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.item_prateleira where "
                                    "id_lote_entrada is not null")),
              40);
    outra.close();
}

// A second copy marks the box's lot and records why; a copy that did not print gives the lot its
// mark back and removes its own record, not an earlier copy's.
TEST_F(Registros, SecondCopyMarksAreUndoneWhenTheCopyDoesNotPrint) {
    // The last row matters most: the lot was already marked by an earlier copy, so undoing must
    // put back 1 and not simply clear the mark. In the second row the mark was 0 and returns to 0.
    const struct {
        int marcaAntes;
        double layout;  // 1 prints, 2 finds no data
        int marcaDepois;
        int registros;  // second-copy rows of the lot, one from an earlier copy
    } casos[] = {
        {0, 1, 1, 2},
        {0, 2, 0, 1},
        {1, 2, 1, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.marcaAntes << " / layout " << caso.layout);
        // SetUp runs once for the test, not for each case, so the loop clears both tables itself.
        executar("delete from kesto_pcp.lote_entrada");
        executar("delete from kesto_pcp.segunda_via");
        inserirLoteAnterior(900, QStringLiteral("SV0001"));
        executar(QStringLiteral("update kesto_pcp.lote_entrada set segunda_via = %1")
                     .arg(caso.marcaAntes));
        // The earlier copy comes from another station, which lets the checks below tell its row
        // from the one the job writes.
        executar(
            "insert into kesto_pcp.segunda_via (id_lote_entrada, id_motivo_segunda_via, estacao) "
            "values (900, 1, 'OUTRA')");
        TEtiqueta e = pedido(caso.layout, QStringLiteral("SV0001"));
        e.seta2ViaImpressa = true;
        e.idLoteEntrada = 900;
        e.idMotivoSegundaVia = 3;
        e.nomeTerminal = QString::fromLatin1(kEstacao);
        auto job = executarJob(e);
        EXPECT_EQ(job->etiquetaImpressa, caso.layout == 1);
        EXPECT_EQ(contar(QStringLiteral("select segunda_via from kesto_pcp.lote_entrada")),
                  caso.marcaDepois);
        EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.segunda_via where "
                                        "id_lote_entrada = 900")),
                  caso.registros);
        EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.segunda_via where "
                                        "estacao = 'OUTRA'")),
                  1);
        // Only a printed copy leaves a row of its own, so its reason, 3, can be read in that case
        // alone.
        if (caso.registros == 2) {
            EXPECT_EQ(contar(QStringLiteral("select id_motivo_segunda_via from "
                                            "kesto_pcp.segunda_via where estacao = '") +
                             QLatin1String(kEstacao) + u'\''),
                      3);
        }
    }
}

TEST_F(Registros, FailedSecondCopyRecordLeavesTheMarkAndStopsTheJob) {
    inserirLoteAnterior(900, QStringLiteral("SV0002"));
    // Uses pedido and not pedidoLote, since a second copy refers to an existing lot and must not
    // record a new one.
    TEtiqueta e = pedido(1, QStringLiteral("SV0002"), 2);
    e.seta2ViaImpressa = true;
    e.idLoteEntrada = 900;
    std::shared_ptr<labels::TGeraEtiquetaTesteira> job;
    {
        GatilhoFalha falha(QStringLiteral("segunda_via"));
        job = executarJob(e);
    }
    EXPECT_EQ(job->etiqueta.iteracaoEtiquetas, 1);
    ASSERT_EQ(mensagens_.size(), 1);
    EXPECT_TRUE(mensagens_[0].texto.contains(QStringLiteral("falha de teste")));
    // The mark must not outlive its record: when the record fails, the lot reads as if no copy had
    // been asked for.
    EXPECT_EQ(contar(QStringLiteral("select segunda_via from kesto_pcp.lote_entrada")), 0);
    EXPECT_TRUE(impressora_.conexoes().isEmpty());
}

std::shared_ptr<labels::ListaLoteAbate> lotesAbate(
    std::initializer_list<std::pair<int, int>> pecas) {
    auto lista = std::make_shared<labels::ListaLoteAbate>();
    // Entries are appended as given, so a lot that appears twice stays twice in the list. Adding
    // the pieces up is left to the job.
    for (const auto& [lote, quantidade] : pecas)
        lista->append({QString::number(lote),
                       std::make_shared<labels::TLoteAbate>(labels::TLoteAbate{lote, quantidade})});
    return lista;
}

TEST_F(Registros, SlaughterLotPiecesAddUpOnceForTheJob) {
    TEtiqueta e = pedidoLote(QStringLiteral("CX0008"), 2);
    e.atualizaLoteAbate = 1;
    // Lot 10 appears twice, with 3 and 2 pieces, and must end as one row of 5; lot 11 keeps its 4.
    // Three entries therefore give two rows.
    e.listaLoteAbate = lotesAbate({{10, 3}, {11, 4}, {10, 2}});
    auto job = executarJob(e);
    ASSERT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).texto.toStdString();
    // The job lets go of the list once the pieces are recorded, so the second label does not count
    // them again.
    EXPECT_FALSE(job->etiqueta.listaLoteAbate);
    db::Query pecas(
        QStringLiteral("select id_lote_entrada, id_lote_abate, quantidade_peca from "
                       "kesto_pcp.lote_entrada_lote_abate order by id_lote_abate"));
    pecas.open();
    // A fatal check, because the reads below rely on both rows being there.
    ASSERT_EQ(pecas.recordCount(), 2);
    // Both rows belong to the first label's lot: the second label found no list.
    const double primeiro =
        contar(QStringLiteral("select min(id_lote_entrada) from kesto_pcp.lote_entrada"));
    EXPECT_EQ(pecas.field(0).asFloat(), primeiro);
    EXPECT_EQ(pecas.field(1).asInteger(), 10);
    EXPECT_EQ(pecas.field(2).asInteger(), 5);
    pecas.next();
    EXPECT_EQ(pecas.field(0).asFloat(), primeiro);
    EXPECT_EQ(pecas.field(2).asInteger(), 4);
    EXPECT_EQ(impressora_.aguardarConexoes(2).size(), 2);
}

TEST_F(Registros, FailedSlaughterLotPiecesCancelTheLabelAndStopTheJob) {
    TEtiqueta e = pedidoLote(QStringLiteral("CX0009"), 2);
    e.atualizaLoteAbate = 1;
    // The lot is already recorded when its pieces fail, so this failure has to delete it and log
    // the reason, as a cancellation does.
    e.listaLoteAbate = lotesAbate({{10, 3}, {11, 4}});
    std::shared_ptr<labels::TGeraEtiquetaTesteira> job;
    {
        GatilhoFalha falha(QStringLiteral("lote_entrada_lote_abate"));
        job = executarJob(e);
    }
    EXPECT_EQ(job->etiqueta.iteracaoEtiquetas, 1);
    ASSERT_EQ(mensagens_.size(), 1);
    EXPECT_TRUE(
        mensagens_[0].texto.startsWith(QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r")));
    EXPECT_EQ(mensagens_[0].tamanhoFonte, 12);
    EXPECT_TRUE(job->motivoCancelamento.startsWith(QStringLiteral("06-")));
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")), 0);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada_lote_abate")), 0);
    EXPECT_EQ(consultar(QStringLiteral("select motivo from kesto_pcp.lote_entrada_nao_impresso")),
              job->motivoCancelamento);
    EXPECT_TRUE(impressora_.conexoes().isEmpty());
}

}  // namespace
