// Statements of the separation-lot step on the demo plant: the destination settings of an order
// item, the current lot, lot numbering, the produced weight and a lot as the next box finds it.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <optional>

#include "db/connection.h"
#include "db/query.h"
#include "station/ciclo/consultas_lote_separacao.h"
#include "test_database.h"

namespace esteira::station {
namespace {

// Runs the separation-lot statements against a demo database and compares the rows they yield with
// figures fixed in the tests. The fixture builds the database and opens the shared connection
// before a test body runs, and closes both afterwards. Where the demo rows are not enough, a test
// first files lots through the insert statement or rewrites orders and box labels with plain SQL,
// then reads the result through the statement it checks. Lots, orders and boxes are dated relative
// to this one fixed day, so no result depends on the clock.
const QDate kDia(2026, 3, 10);

// Holds the database and the helpers that turn a statement's parameters and result row into plain
// values. An identifier or order of 0 passed to the lot helpers means that the lot is not narrowed
// by it.
class LoteSeparacaoConsultas : public ::testing::Test {
protected:
    // The statements take no connection argument, so the shared one has to be attached to this
    // test's database before any query is built.
    void SetUp() override {
        banco_.emplace(true);
        banco_->connect(db::Data_Base());
    }
    // The connection is closed first because it outlives the test, while the database it points to
    // is destroyed on the next line.
    void TearDown() override {
        db::Data_Base().close();
        banco_.reset();
    }

    // Files an open lot (situation A) of company 1 with a 1000 kg limit and 5 samples. The caller
    // picks both the identifier and the sequence number, so a test decides which lot counts as the
    // latest.
    static void inserirLote(qint64 id, QDate data, int produto, int sequencia, double peso) {
        db::Query q(consultas::InsereLoteSeparacao());
        q.bind(QStringLiteral("id_lote_separacao"), id, db::ParamType::Float);
        q.bind(QStringLiteral("codigo_empresa"), 1, db::ParamType::Float);
        q.bind(QStringLiteral("data_lote"), data, db::ParamType::Date);
        q.bind(QStringLiteral("sequencial_produto"), produto, db::ParamType::Float);
        q.bind(QStringLiteral("sequencia_lote"), sequencia, db::ParamType::Float);
        q.bind(QStringLiteral("peso_limite_lote"), 1000, db::ParamType::Float);
        q.bind(QStringLiteral("peso_produzido"), peso, db::ParamType::Float);
        q.bind(QStringLiteral("total_amostras"), 5, db::ParamType::Float);
        q.bind(QStringLiteral("situacao"), QStringLiteral("A"), db::ParamType::Text);
        q.execSql();
    }
    // The default id of 0 doubles as the "no lot" answer, so tests must file lots under nonzero
    // identifiers.
    struct Lote {
        qint64 id = 0;
        double pesoProduzido = 0;
        QString situacao;
    };
    // The lot Q_LoteSeparacao yields; id 0 when it yields none.
    static Lote lote(int produto, QDate data, qint64 id, int ordem = 0) {
        // All four parameters are bound on every call, even when the identifier alone settles the
        // result, so one statement serves every kind of lookup.
        db::Query q(consultas::LoteSeparacao());
        q.bind(QStringLiteral("id_lote_separacao"), id, db::ParamType::Float);
        q.bind(QStringLiteral("id_tabela_pcp"), ordem, db::ParamType::Float);
        q.bind(QStringLiteral("data_producao"), data, db::ParamType::Date);
        q.bind(QStringLiteral("sequencial_produto"), produto, db::ParamType::Float);
        q.open();
        if (q.isEmpty()) return {};
        // More than one row would mean the statement no longer settles on a single lot. EXPECT is
        // used because ASSERT returns without a value and cannot compile in a function that
        // returns a Lote.
        EXPECT_EQ(q.recordCount(), 1);
        return {q.field(QStringLiteral("ID_LOTE_SEPARACAO")).asInteger(),
                q.field(QStringLiteral("PESO_PRODUZIDO")).asFloat(),
                q.field(QStringLiteral("SITUACAO")).asString()};
    }
    // Reduces the lookup to the identifier, so that finding a lot and finding none are both
    // checked with one comparison.
    static qint64 loteAtual(int produto, QDate data, qint64 id, int ordem = 0) {
        return lote(produto, data, id, ordem).id;
    }
    // Reads the field without testing for an empty result, since a date without lots is expected
    // to read as 0 and the first lot can then take number 1.
    static double ultimaSequencia(QDate data) {
        db::Query q(consultas::UltimaSequenciaLote());
        q.bind(QStringLiteral("data_lote"), data, db::ParamType::Date);
        q.open();
        return q.field(QStringLiteral("sequencia_lote")).asFloat();
    }

    // Optional so that the database is created in SetUp and destroyed in TearDown at a chosen
    // moment, rather than with the fixture object.
    std::optional<test::TestDatabase> banco_;
};

TEST_F(LoteSeparacaoConsultas, DestinationSettingsOfTheOrderItem) {
    // An empty limite means the column must come back null, which is a different expectation from
    // a limit of 0 kg.
    struct Caso {
        const char* nome;
        int item;
        double separacao, controlePorOp;
        std::optional<double> limite;
        double quantidade;  // kg
        double destino;
    };
    const QList<Caso> casos = {
        // European quota: lots of 1000 kg, planned in kg.
        {"weight-limited lots", 10021, 1, 0, 1000.0, 3000, 2},
        // China: order-controlled, no lot weight limit.
        {"order-controlled", 10031, 1, 1, std::nullopt, 2500, 3},
        // Planned in boxes: 100 boxes of 15 kg.
        {"quantity in units", 10012, 0, 0, std::nullopt, 1500, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        db::Query q(consultas::DestinoOP());
        q.bind(QStringLiteral("id_item_tabela_pcp"), c.item, db::ParamType::Float);
        q.open();
        ASSERT_EQ(q.recordCount(), 1);
        EXPECT_EQ(q.field(QStringLiteral("UTILIZA_SEPARACAO_LOTE")).asFloat(), c.separacao);
        EXPECT_EQ(q.field(QStringLiteral("CONTROLE_LOTE_POR_OP")).asFloat(), c.controlePorOp);
        const db::Field limite = q.field(QStringLiteral("QTDE_MAXIMA_KG_LOTE"));
        // Compares nullness in both directions: a limit that appears where none is expected fails
        // just as a missing one does. The value itself is read only when a limit is expected.
        EXPECT_EQ(limite.isNull(), !c.limite);
        if (c.limite) {
            EXPECT_EQ(limite.asFloat(), *c.limite);
        }
        EXPECT_DOUBLE_EQ(q.field(QStringLiteral("QUANTIDADE_PRODUZIR")).asFloat(), c.quantidade);
        EXPECT_EQ(q.field(QStringLiteral("ID_DESTINO_ABATE")).asFloat(), c.destino);
    }

    // An order item without a sales order has no destination.
    db::Query q(consultas::DestinoOP());
    q.bind(QStringLiteral("id_item_tabela_pcp"), 10041, db::ParamType::Float);
    q.open();
    EXPECT_TRUE(q.isEmpty());
}

TEST_F(LoteSeparacaoConsultas, CurrentLotIsTheLatestOfTheProductAndDate) {
    // Before any lot is filed, both lookups must give 0; this also shows that the demo data brings
    // no lots of its own for this product and day.
    EXPECT_EQ(loteAtual(101, kDia, 0), 0);
    EXPECT_EQ(ultimaSequencia(kDia), 0);

    // Lots 11 and 13 share product and date, so one must win; lot 12 takes number 2 between them
    // for another product, and lot 14 restarts at 1 on the next day.
    inserirLote(11, kDia, 101, 1, 20);
    inserirLote(12, kDia, 103, 2, 25);
    inserirLote(13, kDia, 101, 3, 18);
    inserirLote(14, kDia.addDays(1), 101, 1, 19);

    // Lot 13 beats lot 11 here, being higher both in identifier and in sequence number.
    EXPECT_EQ(loteAtual(101, kDia, 0), 13);
    EXPECT_EQ(loteAtual(103, kDia, 0), 12);
    EXPECT_EQ(loteAtual(101, kDia.addDays(1), 0), 14);
    EXPECT_EQ(loteAtual(105, kDia, 0), 0);
    // An identifier yields that lot, whatever the product and date given.
    EXPECT_EQ(loteAtual(105, kDia.addDays(5), 11), 11);

    // Lot numbers are shared by all products of the date.
    EXPECT_EQ(ultimaSequencia(kDia), 3);
    // Numbering is per date: the 3 reached on the first day does not carry over to the next.
    EXPECT_EQ(ultimaSequencia(kDia.addDays(1)), 1);

    // With an order: the latest lot of the product and date holding a box of that order.
    db::Query(
        QStringLiteral("update kesto_pcp.pre_etiqueta set id_tabela_pcp = 1002, id_lote_separacao ="
                       " CASE WHEN id_pre_etiqueta = 2000001 THEN 11 ELSE 14 END"
                       " where id_pre_etiqueta in (2000001, 2000002)"))
        .execSql();
    // Order 1001 gets its box in lot 13, the latest of the day, while order 1002 has boxes in lot
    // 11 and in the next day's lot 14.
    db::Query(QStringLiteral("update kesto_pcp.pre_etiqueta set id_tabela_pcp = 1001,"
                             " id_lote_separacao = 13 where id_pre_etiqueta = 1000001"))
        .execSql();
    // The order changes the answer: without it the same product and day give 13, but lot 13 holds
    // no box of order 1002, so the older lot 11 is found.
    EXPECT_EQ(loteAtual(101, kDia, 0, 1002), 11);
    EXPECT_EQ(loteAtual(101, kDia, 0, 1001), 13);
    EXPECT_EQ(loteAtual(101, kDia.addDays(1), 0, 1002), 14);
    // Lot 14 exists for this product and day but has no box of order 1001, so nothing is found;
    // there is no fallback to a lot of another order.
    EXPECT_EQ(loteAtual(101, kDia.addDays(1), 0, 1001), 0);
    EXPECT_EQ(loteAtual(101, kDia, 0, 1003), 0);
    // The identifier overrides the order as well: lot 11 is found although order 1003 has no box
    // in it.
    EXPECT_EQ(loteAtual(105, kDia.addDays(5), 11, 1003), 11);
}

TEST_F(LoteSeparacaoConsultas, ProducedWeightIsAddedOnTheServerAndLotsClose) {
    inserirLote(21, kDia, 101, 1, 20.5);
    // Each pass adds one box's weight to what the row already holds and sets the situation along
    // with it, so the second pass both adds 20.25 kg and closes the lot.
    for (const auto& [peso, situacao] :
         QList<QPair<double, const char*>>{{19.75, "A"}, {20.25, "F"}}) {
        db::Query q(consultas::AtualizaLoteSeparacao());
        q.bind(QStringLiteral("peso"), peso, db::ParamType::Float);
        q.bind(QStringLiteral("situacao"), QString::fromLatin1(situacao), db::ParamType::Text);
        q.bind(QStringLiteral("id_lote_separacao"), 21, db::ParamType::Float);
        q.execSql();
        EXPECT_EQ(q.rowsAffected(), 1);
    }
    // A weight correction leaves the situation as it stands.
    db::Query acerto(consultas::AcertaPesoLoteSeparacao());
    // The correction is a signed difference, not a new total, so a negative value lowers the
    // produced weight.
    acerto.bind(QStringLiteral("peso"), -0.25, db::ParamType::Float);
    acerto.bind(QStringLiteral("id_lote_separacao"), 21, db::ParamType::Float);
    acerto.execSql();
    EXPECT_EQ(acerto.rowsAffected(), 1);
    const Lote atualizado = lote(101, kDia, 21);
    ASSERT_EQ(atualizado.id, 21);
    // 20.5 + 19.75 + 20.25 - 0.25 = 60.25. Had an update replaced the weight instead of adding to
    // it, the sum would be lost.
    EXPECT_DOUBLE_EQ(atualizado.pesoProduzido, 60.25);
    EXPECT_EQ(atualizado.situacao, QStringLiteral("F"));

    // A second, later lot of the same product and day, closed by a statement that takes only the
    // identifier.
    inserirLote(22, kDia, 101, 2, 10);
    db::Query fecha(consultas::FechaLoteSeparacao());
    fecha.bind(QStringLiteral("id_lote_separacao"), 22, db::ParamType::Float);
    fecha.execSql();
    EXPECT_EQ(fecha.rowsAffected(), 1);
    // Looked up by product and date rather than by identifier: the latest lot is still returned
    // when it is closed, so a caller has to check the situation before putting a box into it.
    const Lote fechado = lote(101, kDia, 0);
    ASSERT_EQ(fechado.id, 22);
    EXPECT_EQ(fechado.situacao, QStringLiteral("F"));
}

TEST_F(LoteSeparacaoConsultas, ALotAsTheNextBoxFindsIt) {
    // Lot 41 of product 101: two boxes of order 1002 (the second a sample), one of order 1001 (a
    // sample) and one of order 9999, which holds no item of the product and so counts only
    // where the lot's samples are counted. Order 1002 holds the product in a second item too:
    // its boxes still count once.
    inserirLote(41, kDia, 101, 1, 0);
    // The extra item makes order 1002 match product 101 twice. A plain join to the items would
    // double its boxes, giving 4 boxes and 80 kg instead of 2 and 40.
    db::Query(QStringLiteral("insert into kesto_pcp.item_tabela_pcp (id_item_tabela_pcp,"
                             " id_tabela_pcp, sequencial_produto, situacao, quantidade_produzir,"
                             " tipo_unidade_medida, id_ordem_venda)"
                             " values (10029, 1002, 101, 'A', 500, 'P', 5001)"))
        .execSql();
    // automatica and amostra are separate marks: box 2000001 is automatic but not a sample, so
    // mixing them up would change the sample count from 2 to 3.
    struct Caixa {
        int preEtiqueta, ordem;
        double peso;
        int sequencia, automatica;
        const char* amostra;
        QTime hora;
    };
    // The box of order 9999 has the highest sequence, the latest time and the largest weight, so
    // letting it into the totals would show in several fields at once.
    const Caixa caixas[] = {{2000001, 1002, 20.5, 1, 1, "N", QTime(8, 0)},
                            {2000002, 1002, 19.5, 3, 0, "S", QTime(8, 10)},
                            {2000003, 1001, 30, 2, 0, "S", QTime(8, 5)},
                            {2000004, 9999, 50, 4, 0, "N", QTime(8, 20)}};
    for (const Caixa& c : caixas) {
        db::Query q(QStringLiteral(
            "update kesto_pcp.pre_etiqueta set id_lote_separacao = 41, id_tabela_pcp = :ordem,"
            " peso_liquido = :peso, sequencia_etiqueta = :sequencia, amostra_automatica = :auto,"
            " amostra = :amostra, data_criacao = :hora where id_pre_etiqueta = :id"));
        q.bind(QStringLiteral("ordem"), c.ordem, db::ParamType::Float);
        q.bind(QStringLiteral("peso"), c.peso, db::ParamType::Float);
        q.bind(QStringLiteral("sequencia"), c.sequencia, db::ParamType::Float);
        q.bind(QStringLiteral("auto"), c.automatica, db::ParamType::Float);
        q.bind(QStringLiteral("amostra"), QString::fromLatin1(c.amostra), db::ParamType::Text);
        q.bind(QStringLiteral("hora"), QDateTime(kDia, c.hora), db::ParamType::DateTime);
        q.bind(QStringLiteral("id"), c.preEtiqueta, db::ParamType::Float);
        q.execSql();
        // The boxes must already exist in the demo data, as this only updates them; a missing one
        // would otherwise surface later as a puzzling total.
        ASSERT_EQ(q.rowsAffected(), 1);
    }

    struct Caso {
        int lote, ordem;
        QDate dia;
        int caixas;
        double total;
        int ultima, automaticas;
        double media;
        QTime hora;
        int amostras;
    };
    // With order 1002 the total is 20.5 + 19.5 = 40 kg and the average 20. With order 0 the 30 kg
    // box of order 1001 joins in: 70 kg over 3 boxes, rounded to 23.33. The sample count ignores
    // order and day, so it stays 2 even in the third case, where no box matches.
    const Caso casos[] = {
        {41, 1002, kDia, 2, 40, 3, 1, 20, QTime(8, 10), 2},
        {41, 0, kDia, 3, 70, 3, 1, 23.33, QTime(8, 10), 2},
        {41, 1002, kDia.addDays(1), 0, 0, 0, 0, 0, {}, 2},
        {42, 0, kDia, 0, 0, 0, 0, 0, {}, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(QStringLiteral("lote %1 ordem %2 dia %3")
                         .arg(c.lote)
                         .arg(c.ordem)
                         .arg(c.dia.toString(Qt::ISODate))
                         .toStdString());
        db::Query q(consultas::ResumoLote());
        q.bind(QStringLiteral("id_lote_separacao"), c.lote, db::ParamType::Float);
        q.bind(QStringLiteral("sequencial_produto"), 101, db::ParamType::Float);
        q.bind(QStringLiteral("id_tabela_pcp"), c.ordem, db::ParamType::Float);
        q.bind(QStringLiteral("data_producao"), c.dia, db::ParamType::Date);
        q.open();
        // One row is expected even for lot 42, which was never filed, so the counts can be read
        // without testing for an empty result.
        ASSERT_EQ(q.recordCount(), 1);
        EXPECT_EQ(q.field(QStringLiteral("qtd_amostras")).asInteger(), c.amostras);
        EXPECT_EQ(q.field(QStringLiteral("caixas")).asInteger(), c.caixas);
        // Without boxes only the two counts are checked; the other expected values of such a case
        // are not compared with anything.
        if (c.caixas == 0) continue;
        EXPECT_DOUBLE_EQ(q.field(QStringLiteral("total_peso_liquido")).asFloat(), c.total);
        EXPECT_EQ(q.field(QStringLiteral("ultima_sequencia")).asInteger(), c.ultima);
        EXPECT_EQ(q.field(QStringLiteral("total_amostra_automatica")).asInteger(), c.automaticas);
        EXPECT_DOUBLE_EQ(q.field(QStringLiteral("media_peso_liquido")).asFloat(), c.media);
        EXPECT_EQ(q.field(QStringLiteral("data_criacao")).asDateTime(), QDateTime(kDia, c.hora));
    }
}

TEST_F(LoteSeparacaoConsultas, OpenOrdersOfTheDestinationWithTheirRemainder) {
    // Line 2, product 101 (20 kg a box): 2001, 2002 and 2009 ship to the European quota (lots of
    // 1000 kg); 2003 is another day, 2004 the home market, 2005 has weighed its last box; 2006 is
    // concluded, 2007's item is concluded and 2008's production control finished.
    const char* const comandos[] = {
        "insert into kesto_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao,"
        " descricao, data_programacao, situacao) values (2001, 1, 2, 'A', :dia, 'A'),"
        " (2002, 1, 2, 'B', :dia, 'A'), (2003, 1, 2, 'C', :amanha, 'A'),"
        " (2004, 1, 2, 'D', :dia, 'A'), (2005, 1, 2, 'E', :dia, 'A'),"
        " (2006, 1, 2, 'F', :dia, 'C'), (2007, 1, 2, 'G', :dia, 'A'),"
        " (2008, 1, 2, 'H', :dia, 'A'), (2009, 1, 2, 'I', :dia, 'A')",
        "insert into kesto_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
        " sequencial_produto, situacao, quantidade_produzir, tipo_unidade_medida,"
        " id_ordem_venda) values (20011, 2001, 101, 'A', 500, 'P', 5001),"
        " (20021, 2002, 101, 'A', 600, 'P', 5001), (20031, 2003, 101, 'A', 500, 'P', 5001),"
        " (20041, 2004, 101, 'A', 500, 'P', 5003), (20051, 2005, 101, 'A', 500, 'P', 5001),"
        " (20061, 2006, 101, 'A', 500, 'P', 5001), (20071, 2007, 101, 'C', 500, 'P', 5001),"
        " (20081, 2008, 101, 'A', 500, 'P', 5001), (20091, 2009, 101, 'A', 60, 'U', 5001)",
        "insert into kesto_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp,"
        " id_tabela_pcp, situacao, data_inicio) values (301, 2001, 'A', :dia),"
        " (302, 2001, 'S', :dia), (303, 2008, 'A', :dia), (304, 2008, 'F', :dia)",
        "update kesto_pcp.pre_etiqueta set id_tabela_pcp = 2001, peso_liquido = 20.5,"
        " id_lote_separacao = 1 where id_pre_etiqueta = 2000001",
        "update kesto_pcp.pre_etiqueta set id_tabela_pcp = 2001, peso_liquido = 20.25,"
        " id_lote_separacao = 1 where id_pre_etiqueta = 2000002",
        "update kesto_pcp.pre_etiqueta set id_tabela_pcp = 2001, peso_liquido = 30"
        " where id_pre_etiqueta = 2000003",
        "update kesto_pcp.pre_etiqueta set id_tabela_pcp = 2005, peso_liquido = 30,"
        " id_lote_separacao = 2, ultima_etiqueta_lote = 1 where id_pre_etiqueta = 2000004",
    };
    // The commands carry at most two parameter names: "dia" becomes the test day, and any other
    // name becomes the day after. A new placeholder added to the commands would therefore also
    // receive the next day.
    for (const char* c : comandos) {
        db::Query q(QString::fromUtf8(c));
        for (const db::Param& p : q.params()) {
            const QDate data = p.name.compare(QStringLiteral("dia"), Qt::CaseInsensitive) == 0
                                   ? kDia
                                   : kDia.addDays(1);
            q.bind(p.name, data, db::ParamType::Date);
        }
        q.execSql();
    }

    db::Query q(consultas::BuscaOPAtiva());
    q.bind(QStringLiteral("sequencial_produto"), 101, db::ParamType::Float);
    q.bind(QStringLiteral("id_linha_producao"), 2, db::ParamType::Float);
    q.bind(QStringLiteral("data_producao"), kDia, db::ParamType::Date);
    // Destination 2 is what sales order 5001 leads to; order 2004 uses 5003 instead, which is the
    // only thing that keeps it out.
    q.bind(QStringLiteral("id_destino_abate"), 2, db::ParamType::Float);
    q.open();
    struct Linha {
        int ordem;
        double programado, peso, media, restante;
    };
    // 2001: 500 kg planned, 40.75 filed (the box outside a lot does not count); 2009: 60 boxes of
    // 20 kg, capped by the 1000 kg lot maximum.
    const QList<Linha> esperadas = {
        {2001, 500, 40.75, 20.38, 459.25}, {2002, 600, 0, 0, 600}, {2009, 1200, 0, 0, 1000}};
    ASSERT_EQ(q.recordCount(), esperadas.size());
    for (const Linha& e : esperadas) {
        SCOPED_TRACE(e.ordem);
        EXPECT_EQ(q.field(QStringLiteral("ID_TABELA_PCP")).asInteger(), e.ordem);
        EXPECT_DOUBLE_EQ(q.field(QStringLiteral("programado_op")).asFloat(), e.programado);
        EXPECT_DOUBLE_EQ(q.field(QStringLiteral("peso_liquido")).asFloat(), e.peso);
        EXPECT_DOUBLE_EQ(q.field(QStringLiteral("media_peso_liquido")).asFloat(), e.media);
        EXPECT_DOUBLE_EQ(q.field(QStringLiteral("RESTANTE")).asFloat(), e.restante);
        q.next();
    }
    q.first();
    EXPECT_EQ(q.field(QStringLiteral("OP")).asString(), QStringLiteral("000002001"));
    EXPECT_EQ(q.field(QStringLiteral("situacao_op")).asString(), QStringLiteral("S"));
    q.next();
    EXPECT_TRUE(q.field(QStringLiteral("situacao_op")).isNull());
}

}  // namespace
}  // namespace esteira::station
