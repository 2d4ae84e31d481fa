// The separation-lot step on the demo plant, called the way the production cycle calls it:
// inside a transaction the caller opens and commits.
#include <gtest/gtest.h>

#include <QDate>
#include <QSet>
#include <optional>
#include <thread>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/query.h"
#include "db/transaction.h"
#include "host/catalogo_erros.h"
#include "station/ciclo/consultas_lote_separacao.h"
#include "station/ciclo/passo_lote_separacao.h"
#include "test_database.h"

namespace esteira::station {
namespace {

// Order items of the demo plant and the product each files.
struct Ordem {
    double op, produto;
    qint64 linha;
    // Needed beside op because one order can hold several items: the three of order 1108 share
    // order and line and differ in product and item.
    double item;
};
const Ordem kSemLote{1001, 101, 1, 10011};        // home market: no lots
const Ordem kUniaoEuropeia{1002, 101, 2, 10021};  // 1000 kg, 1 h pause, every sampling mode
const Ordem kChina{1003, 103, 3, 10031};          // order-controlled, no lot weight limit
const Ordem kRussiaA{1106, 105, 3, 11061}, kRussiaB{1107, 105, 3, 11071};  // by order, 500 kg
// One order, an item per destination: 100 kg lots each.
const Ordem kPrimeiraCaixa{1108, 102, 2, 11081};  // the first box is a sample
const Ordem kDistribuida{1108, 103, 2, 11082};    // three spread samples
const Ordem kUltimaCaixa{1108, 104, 2, 11083};    // the last box is a sample
// One product packed for two orders on two lines; order-controlled, the first box is a sample.
const Ordem kJapaoLinha3{1109, 101, 3, 11091}, kJapaoLinha4{1110, 101, 4, 11101};

// The step answers with a message text. 0018 refuses a sample that has not been collected yet,
// 0020 reports that the box was picked as a sample, and 0021 refuses a box that exceeds what the
// order may take. An empty string means the box passes.
const QString kErro0018 = host::MensagemErro(host::CodigoErro::Erro0018);
const QString kErro0020 = host::MensagemErro(host::CodigoErro::Erro0020);
const QString kErro0021 = host::MensagemErro(host::CodigoErro::Erro0021);
const QString kOk;

// What a pre-label and its lot hold after a box was filed.
struct Estado {
    qint64 lote = 0;  // 0: in no lot
    // sequenciaLote is the lot's number within its date, posicao the box's place within the lot;
    // ultimaEtiqueta is 1 on the label that completes a lot.
    int sequenciaLote = 0, posicao = 0, ultimaEtiqueta = 0;
    QString amostra, situacao;
    // pesoLote is the lot's weight at the moment of reading, so the first box's state also shows
    // what later boxes added.
    double pesoCaixa = 0, pesoLote = 0;
};

// Gives each test its own database, a step on the default session, a clock and a counter for
// pre-label ids. Filing a box takes two calls in this order: preEtiqueta inserts the bare label
// row, then filar runs the step that fills it. estado reads the result back from the tables, so
// the tests check what was stored and not just what the step returned.
class PassoLoteSeparacaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        banco_.emplace(true);
        banco_->connect(db::Data_Base());
        // The demo's orders are scheduled for the day it was installed.
        db::Query q(QStringLiteral(
            "select data_programacao from kesto_pcp.tabela_pcp where id_tabela_pcp = 1106"));
        q.open();
        dia_ = q.field(QStringLiteral("data_programacao")).asDateTime().date();
        passo_.emplace(test::testEngine());
    }
    // Taken down in the reverse order of SetUp: the step goes before the session it works on, and
    // the session is closed before the database is dropped from the fixture.
    void TearDown() override {
        passo_.reset();
        db::Data_Base().close();
        banco_.reset();
    }

    // A fresh pre-label of the order's product and line.
    qint64 preEtiqueta(const Ordem& o, db::Connection& c = db::Data_Base()) {
        // The counter is raised before use, so ultimaPreEtiqueta_ is the id of the newest label
        // and one less is the label before it. Some tests rely on this to look up the last boxes
        // filed.
        const qint64 id = ++ultimaPreEtiqueta_;
        db::Query q(QStringLiteral("insert into kesto_pcp.pre_etiqueta (id_pre_etiqueta,"
                                   " id_linha_producao, sequencial_produto) values (:id, :linha,"
                                   " :produto)"),
                    c);
        q.bind(QStringLiteral("id"), double(id), db::ParamType::Float);
        q.bind(QStringLiteral("linha"), double(o.linha), db::ParamType::Float);
        q.bind(QStringLiteral("produto"), o.produto, db::ParamType::Float);
        q.execSql();
        return id;
    }

    // Clock and production date are separate inputs, because a shift can run past midnight: agora
    // measures the pause since the last box, while the production date selects the date on which
    // lots are numbered. Left out, the production date is the day of the demo's orders.
    LeituraLote leitura(const Ordem& o, qint64 pre, double peso, const QDateTime& agora,
                        std::optional<QDate> producao = {}) const {
        LeituraLote l;
        l.idPreEtiqueta = pre;
        l.sequencialProduto = o.produto;
        l.codigoProduto = QString::number(o.produto + 900);
        l.idTabelaPcp = o.op;
        l.idItemTabelaPcp = o.item;
        l.codigoEmpresa = 1;
        l.idLinhaProducao = o.linha;
        l.dataProducao = producao.value_or(dia_);
        l.agora = agora;
        l.pesoLiquido = peso;
        l.tara = 0.6;
        l.pecas = QStringLiteral("09");
        return l;
    }

    // Files the box as the cycle does: the step inside one transaction, then commit.
    static QString filar(PassoLoteSeparacao& passo, const LeituraLote& l,
                         db::Connection& c = db::Data_Base()) {
        db::Transaction t(c);
        const QString erro = passo.executar(l);
        // Commits even when the step returned a message. ERROR_0020 goes with a box that has been
        // filed as a sample, and its lot, position and weight must be kept. An exception leaves
        // the function before this line is reached.
        t.commit();
        return erro;
    }
    // Moves the clock on by a minute for each box, refused ones included, so successive boxes stay
    // well within a one-hour pause.
    QString filar(const Ordem& o, qint64 pre, double peso) {
        agora_ = agora_.addSecs(60);
        return filar(*passo_, leitura(o, pre, peso, agora_));
    }

    // The left join keeps the row of a box that is in no lot. Its lot columns are then null and
    // are expected to read as 0 and as empty text.
    static Estado estado(qint64 pre) {
        db::Query q(QStringLiteral(
            "select p.id_lote_separacao, l.sequencia_lote, p.sequencia_etiqueta,"
            " p.ultima_etiqueta_lote, p.amostra, l.situacao, p.peso_liquido, l.peso_produzido"
            " from kesto_pcp.pre_etiqueta p left join kesto_pcp.lote_separacao l"
            " on l.id_lote_separacao = p.id_lote_separacao where p.id_pre_etiqueta = :id"));
        q.bind(QStringLiteral("id"), double(pre), db::ParamType::Float);
        q.open();
        Estado e;
        e.lote = q.field(QStringLiteral("id_lote_separacao")).asInteger();
        e.sequenciaLote = int(q.field(QStringLiteral("sequencia_lote")).asInteger());
        e.posicao = int(q.field(QStringLiteral("sequencia_etiqueta")).asInteger());
        e.ultimaEtiqueta = int(q.field(QStringLiteral("ultima_etiqueta_lote")).asInteger());
        e.amostra = q.field(QStringLiteral("amostra")).asString();
        e.situacao = q.field(QStringLiteral("situacao")).asString();
        e.pesoCaixa = q.field(QStringLiteral("peso_liquido")).asFloat();
        e.pesoLote = q.field(QStringLiteral("peso_produzido")).asFloat();
        return e;
    }

    // Counts by the lot's own date, which follows the production date of the box that opened it
    // and not the clock.
    static qint64 lotesDoDia(const QDate& dia) {
        db::Query q(QStringLiteral(
            "select count(*) n from kesto_pcp.lote_separacao where data_lote = :dia"));
        q.bind(QStringLiteral("dia"), dia, db::ParamType::Date);
        q.open();
        return q.field(QStringLiteral("n")).asInteger();
    }

    std::optional<test::TestDatabase> banco_;
    std::optional<PassoLoteSeparacao> passo_;
    QDate dia_;
    // An arbitrary start. Tests in which the time should fall on the production date set the clock
    // to dia_ first.
    QDateTime agora_{QDate(2026, 1, 1), QTime(8, 0)};
    qint64 ultimaPreEtiqueta_ = 9000000;
};

// The groups run in order on one database and each continues from the lots the earlier ones left,
// so a row cannot be moved or removed alone. Lot numbers run across products within the date:
// kUltimaCaixa takes 1 and 2, kPrimeiraCaixa 3 and kDistribuida 4. In lot 1 the ninth box leaves
// 90 kg, where one more of 10 still fits; the tenth makes 100, closes the lot and gives its only
// sample, so the eleventh starts lot 2.
TEST_F(PassoLoteSeparacaoTest, BoxesFillLotsAndPickSamples) {
    agora_ = QDateTime(dia_, QTime(8, 0));
    struct Grupo {
        const char* nome;
        Ordem ordem;
        int caixas;  // of 10 kg each, all with the same result
        // A reference, so the message has to be a named string that outlives the table.
        const QString& erro;
        // The last box of the group and its lot.
        int sequenciaLote, posicao;
        double pesoLote;
        const char* situacao;
        const char* amostra;
    };
    // Named for that reason: a temporary QString in a row would be destroyed before the loop below
    // reads it.
    const QString ok;
    const QList<Grupo> grupos = {
        {"first box opens lot 1 of the date", kUltimaCaixa, 1, ok, 1, 1, 10, "A", "N"},
        {"boxes join the open lot", kUltimaCaixa, 8, ok, 1, 9, 90, "A", "N"},
        {"the box reaching the limit closes the lot and is its last-box sample", kUltimaCaixa, 1,
         kErro0020, 1, 10, 100, "F", "S"},
        {"all samples given: the next box rolls over", kUltimaCaixa, 1, ok, 2, 1, 10, "A", "N"},
        {"another product takes the next number of the date; its first box is a sample",
         kPrimeiraCaixa, 1, kErro0020, 3, 1, 10, "A", "S"},
        {"a box no rule picks passes", kPrimeiraCaixa, 1, ok, 3, 2, 20, "A", "N"},
        {"spread: below the first spacing (100 kg / 2)", kDistribuida, 5, ok, 4, 5, 50, "A", "N"},
        {"spread: the lot reached 50 kg", kDistribuida, 1, kErro0020, 4, 6, 60, "A", "S"},
        {"spread: up to the limit, closed above 90 kg", kDistribuida, 4, ok, 4, 10, 100, "F", "N"},
        {"spread: over the limit with samples owed joins; 100 kg reached", kDistribuida, 1,
         kErro0020, 4, 11, 110, "F", "S"},
    };
    for (const Grupo& g : grupos) {
        SCOPED_TRACE(g.nome);
        // Keeps the id of the group's last box, the one whose state the row describes.
        qint64 pre = 0;
        for (int i = 0; i < g.caixas; ++i) {
            pre = preEtiqueta(g.ordem);
            EXPECT_EQ(filar(g.ordem, pre, 10), g.erro);
        }
        const Estado e = estado(pre);
        EXPECT_EQ(e.sequenciaLote, g.sequenciaLote);
        EXPECT_EQ(e.posicao, g.posicao);
        EXPECT_DOUBLE_EQ(e.pesoLote, g.pesoLote);
        EXPECT_EQ(e.situacao, QString::fromLatin1(g.situacao));
        EXPECT_EQ(e.amostra, QString::fromLatin1(g.amostra));
        EXPECT_DOUBLE_EQ(e.pesoCaixa, 10);
    }

    // The lot as the next box of the product finds it.
    db::Query produto(QStringLiteral(
        "select sequencial_produto from kesto_pcp.pre_etiqueta where id_pre_etiqueta = :id"));
    produto.bind(QStringLiteral("id"), double(ultimaPreEtiqueta_), db::ParamType::Float);
    produto.open();
    // Runs the step's summary query directly on the last lot. Its 11 boxes of 10 kg give 110 kg
    // and an average of 10, and the two samples are the sixth and the eleventh box.
    db::Query q(consultas::ResumoLote());
    q.bind(QStringLiteral("id_lote_separacao"), double(estado(ultimaPreEtiqueta_).lote),
           db::ParamType::Float);
    q.bind(QStringLiteral("sequencial_produto"),
           produto.field(QStringLiteral("sequencial_produto")).asFloat(), db::ParamType::Float);
    q.bind(QStringLiteral("id_tabela_pcp"), 0, db::ParamType::Float);
    q.bind(QStringLiteral("data_producao"), dia_, db::ParamType::Date);
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("CAIXAS")).asInteger(), 11);
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("TOTAL_PESO_LIQUIDO")).asFloat(), 110);
    EXPECT_EQ(q.field(QStringLiteral("ULTIMA_SEQUENCIA")).asInteger(), 11);
    EXPECT_EQ(q.field(QStringLiteral("TOTAL_AMOSTRA_AUTOMATICA")).asInteger(), 2);
    EXPECT_EQ(q.field(QStringLiteral("QTD_AMOSTRAS")).asInteger(), 2);
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("MEDIA_PESO_LIQUIDO")).asFloat(), 10);
    // The summary must carry the time of the newest box, since the pause is measured from there.
    EXPECT_EQ(q.field(QStringLiteral("DATA_CRIACAO")).asDateTime(), agora_);
}

// The pause runs from the previous box, not from the lot's first: 9:45 is 75 minutes after 8:30
// and exceeds the hour. kUltimaCaixa then starts at lot 3, because the other product has used 1
// and 2 on that date. At 0:10 the calendar day has changed but the production date has not, so the
// box still joins; a new production date restarts the numbers at 1.
TEST_F(PassoLoteSeparacaoTest, PauseAndProductionDateDecideTheLot) {
    const QDate amanha = dia_.addDays(1);
    struct Caso {
        const char* nome;
        Ordem ordem;
        QDateTime agora;
        QDate producao;
        const QString& erro;
        int sequenciaLote, posicao;
    };
    const QString ok;
    const QList<Caso> casos = {
        {"first box, first-box sample", kUniaoEuropeia, QDateTime(dia_, QTime(8, 0)), dia_,
         kErro0020, 1, 1},
        {"30 minutes later joins", kUniaoEuropeia, QDateTime(dia_, QTime(8, 30)), dia_, ok, 1, 2},
        {"75 minutes later: longer than the 1 h pause, new lot", kUniaoEuropeia,
         QDateTime(dia_, QTime(9, 45)), dia_, kErro0020, 2, 1},
        {"before midnight", kUltimaCaixa, QDateTime(dia_, QTime(23, 50)), dia_, ok, 3, 1},
        {"after midnight, still the same production date: same lot", kUltimaCaixa,
         QDateTime(amanha, QTime(0, 10)), dia_, ok, 3, 2},
        {"the next production date starts its own numbering", kUltimaCaixa,
         QDateTime(amanha, QTime(6, 0)), amanha, ok, 1, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const qint64 pre = preEtiqueta(c.ordem);
        EXPECT_EQ(filar(*passo_, leitura(c.ordem, pre, 10, c.agora, c.producao)), c.erro);
        const Estado e = estado(pre);
        EXPECT_EQ(e.sequenciaLote, c.sequenciaLote);
        EXPECT_EQ(e.posicao, c.posicao);
    }
}

// A box that already holds a place in a lot keeps it when weighed again, and the lot weight
// changes by new minus stored weight. From 20 kg, 10.4 against 10 gives 20.4, then 10.1 against
// 10.4 gives 20.1, then 10.3 gives 20.3. Adding the full weight each time would count the box
// twice.
TEST_F(PassoLoteSeparacaoTest, CollectedSampleComesBackWithoutCountingTwice) {
    // Starting at 22:00 makes the hourly readings run past midnight while the lot's date stays the
    // same.
    agora_ = QDateTime(dia_, QTime(22, 0));
    const qint64 amostra = preEtiqueta(kPrimeiraCaixa);
    const qint64 outra = preEtiqueta(kPrimeiraCaixa);
    EXPECT_EQ(filar(kPrimeiraCaixa, amostra, 10), kErro0020);
    EXPECT_EQ(filar(kPrimeiraCaixa, outra, 10), kOk);
    const qint64 lote = estado(amostra).lote;

    struct Caso {
        const char* nome;
        bool coletada;
        double pesoLido;
        const QString& erro;
        double pesoCaixa, pesoLote;  // after the reading
        int diasDepois;              // production date of the reading after the lot's
    };
    const QList<Caso> casos = {
        {"not collected yet: refused, nothing changes", false, 10.4, kErro0018, 10, 20, 0},
        {"collected: passes, the lot takes the difference only", true, 10.4, kOk, 10.4, 20.4, 0},
        {"weighed again: the difference to what the lot holds", true, 10.1, kOk, 10.1, 20.1, 0},
        {"back on the next production date: same lot, difference only", true, 10.3, kOk, 10.3, 20.3,
         1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Marks the sample as collected by copying the date on which it was set apart. This relies
        // on the step having filled data_separacao_amostra; were it null, the update would write
        // null too.
        if (c.coletada) {
            db::Query(QStringLiteral("update kesto_pcp.pre_etiqueta set data_coleta_amostra ="
                                     " data_separacao_amostra where amostra = 'S'"))
                .execSql();
        }
        agora_ = agora_.addSecs(3600);
        const QDate producao = dia_.addDays(c.diasDepois);
        EXPECT_EQ(filar(*passo_, leitura(kPrimeiraCaixa, amostra, c.pesoLido, agora_, producao)),
                  c.erro);
        const Estado e = estado(amostra);
        EXPECT_EQ(e.lote, lote);
        EXPECT_EQ(e.posicao, 1);
        EXPECT_EQ(e.amostra, QStringLiteral("S"));
        EXPECT_DOUBLE_EQ(e.pesoCaixa, c.pesoCaixa);
        EXPECT_DOUBLE_EQ(e.pesoLote, c.pesoLote);
        // A returning box must not open a lot on the new production date: that date has none,
        // while the original date keeps its single lot.
        EXPECT_EQ(lotesDoDia(producao), c.diasDepois ? 0 : 1);
    }
    EXPECT_EQ(estado(outra).posicao, 2);
}

TEST_F(PassoLoteSeparacaoTest, TwoLinesFillTheirOrdersLotsSideBySide) {
    // Each line is a station of its own with its own session.
    db::Connection linha3(QStringLiteral("Linha3")), linha4(QStringLiteral("Linha4"));
    db::Connection* conexoes[2] = {&linha3, &linha4};
    // Optional, because a step is built once its connection is open and has to be released before
    // that connection closes.
    std::optional<PassoLoteSeparacao> passos[2];
    const Ordem ordens[2] = {kJapaoLinha3, kJapaoLinha4};
    for (int l = 0; l < 2; ++l) {
        banco_->connect(*conexoes[l]);
        passos[l].emplace(test::testEngine(), *conexoes[l]);
    }

    // The lines' boxes alternate; each line's first is its lot's first-box sample.
    constexpr int kCaixasPorLinha = 4;
    QList<qint64> caixas[2];
    for (int i = 0; i < kCaixasPorLinha; ++i) {
        for (int l = 0; l < 2; ++l) {
            SCOPED_TRACE(
                QStringLiteral("line %1, box %2").arg(ordens[l].linha).arg(i + 1).toStdString());
            const qint64 pre = preEtiqueta(ordens[l]);
            caixas[l].append(pre);
            agora_ = agora_.addSecs(30);
            // Takes the time of day from agora_ but the date from dia_, as the clock was not moved
            // to the production date in this test.
            const LeituraLote box = leitura(ordens[l], pre, 20, QDateTime(dia_, agora_.time()));
            EXPECT_EQ(filar(*passos[l], box, *conexoes[l]), i == 0 ? kErro0020 : kOk);
        }
    }
    for (int l = 0; l < 2; ++l) {
        passos[l].reset();
        conexoes[l]->close();
    }

    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE(ordens[l].linha);
        const Estado primeira = estado(caixas[l].front());
        EXPECT_EQ(primeira.sequenciaLote, l + 1);
        EXPECT_EQ(primeira.amostra, QStringLiteral("S"));
        for (int i = 0; i < kCaixasPorLinha; ++i) {
            const Estado e = estado(caixas[l][i]);
            EXPECT_EQ(e.lote, primeira.lote);
            EXPECT_EQ(e.posicao, i + 1);
            // Read after all boxes are in, so each of the four shows the final 4 x 20 = 80 kg.
            EXPECT_DOUBLE_EQ(e.pesoLote, 20 * kCaixasPorLinha);
            EXPECT_EQ(e.situacao, QStringLiteral("A"));
        }
        EXPECT_EQ(estado(caixas[l][1]).amostra, QStringLiteral("N"));
    }
    EXPECT_EQ(lotesDoDia(dia_), 2);
}

// An order that still lacks more than one of its average boxes blocks other orders until it is
// ended. The three cases end it in different ways and then undo the change, so each starts again
// with order 1106 open and 18 kg short.
TEST_F(PassoLoteSeparacaoTest, AnOrderEndedShortOfItsQuantityLetsTheNextOneWeigh) {
    // Orders of 60 kg each; lots of at most 500 kg.
    agora_ = QDateTime(dia_, QTime(8, 0));
    for (double peso : {14.0, 14.0, 14.0})
        EXPECT_EQ(filar(kRussiaA, preEtiqueta(kRussiaA), peso), kOk);
    // The next box would pass the planned 60 kg; the order still lacks 18 kg, more than its
    // average box of 14 kg, so it is not finished and holds the next order back.
    EXPECT_EQ(filar(kRussiaA, preEtiqueta(kRussiaA), 20), kErro0021);
    const QString erro0022 = host::MensagemErro0022(1106, 18);
    EXPECT_EQ(filar(kRussiaB, preEtiqueta(kRussiaB), 15), erro0022);

    // Ended at the plant in any of its ways, it no longer counts; reopened, it does again.
    struct Caso {
        const char* nome;
        // encerra and reabre must undo each other exactly, or the next case would start with the
        // order already ended and its own statement would prove nothing.
        const char* encerra;
        const char* reabre;
    };
    const Caso casos[] = {
        {"order concluded",
         "update kesto_pcp.tabela_pcp set situacao = 'C' where id_tabela_pcp = 1106",
         "update kesto_pcp.tabela_pcp set situacao = 'A' where id_tabela_pcp = 1106"},
        {"item concluded",
         "update kesto_pcp.item_tabela_pcp set situacao = 'C' where id_item_tabela_pcp = 11061",
         "update kesto_pcp.item_tabela_pcp set situacao = 'A' where id_item_tabela_pcp = 11061"},
        {"production control finished",
         "insert into kesto_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp,"
         " id_tabela_pcp, situacao, data_inicio) values (99, 1106, 'F', current_date)",
         "delete from kesto_pcp.historico_horas_tabela_pcp where id_historico_horas_tabela_pcp ="
         " 99"},
    };
    // Counts across the cases: each files one accepted box of kRussiaB in the same lot, at 15, 30
    // and 45 kg. The refused boxes in between take no position.
    int posicao = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        db::Query(QString::fromUtf8(c.encerra)).execSql();
        const qint64 pre = preEtiqueta(kRussiaB);
        EXPECT_EQ(filar(kRussiaB, pre, 15), kOk);
        const Estado e = estado(pre);
        EXPECT_EQ(e.sequenciaLote, 2);
        EXPECT_EQ(e.posicao, ++posicao);
        db::Query(QString::fromUtf8(c.reabre)).execSql();
        // Open again, order 1106 blocks at once, even though kRussiaB already has boxes in a lot
        // of its own.
        EXPECT_EQ(filar(kRussiaB, preEtiqueta(kRussiaB), 15), erro0022);
    }
}

// The 0022 text is written out in full, so order number, decimal comma and two decimals are
// checked too: 60 - 25 leaves 35,00 kg. That exceeds the average box of 25 and holds the second
// order back. At 50 kg another 25 would make 75 and is refused, while 10 makes exactly 60,
// finishes the order and frees the next.
TEST_F(PassoLoteSeparacaoTest, OrderControlRefusesBeforeAnyWrite) {
    // Two orders of 60 kg each of one product, destination, line and date; lots of 500 kg.
    const QString erro0022 = QStringLiteral(
        "ERROR_0022: Operação não permitida! A O.P ( 1106 ), falta pesar 35,00 Kg, é necessário "
        "concluir a mesma!");
    struct Caso {
        const char* nome;
        Ordem ordem;
        double peso;
        QString erro;
        int sequenciaLote, posicao;  // 0: the box stays out of any lot
        double pesoLote;             // of the order's first lot
    };
    const QList<Caso> casos = {
        {"first order's first box", kRussiaA, 25, {}, 1, 1, 25},
        {"second order while the first lacks more than a box", kRussiaB, 20, erro0022, 0, 0, 25},
        {"first order's second box", kRussiaA, 25, {}, 1, 2, 50},
        {"a box past the order's quantity", kRussiaA, 25, kErro0021, 0, 0, 50},
        {"the box that finishes the order", kRussiaA, 10, {}, 1, 3, 60},
        {"then the second order opens its own lot", kRussiaB, 20, {}, 2, 1, 60},
    };
    qint64 primeira = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const qint64 pre = preEtiqueta(c.ordem);
        // Remembers the very first label, through which the weight of the first order's lot is
        // followed in every case.
        if (!primeira) primeira = pre;
        EXPECT_EQ(filar(c.ordem, pre, c.peso), c.erro);
        const Estado e = estado(pre);
        EXPECT_EQ(e.sequenciaLote, c.sequenciaLote);
        EXPECT_EQ(e.posicao, c.posicao);
        // A refused box must keep its label untouched, without a weight. The check on the first
        // order's lot that follows shows that the refusal added nothing there either.
        EXPECT_EQ(e.pesoCaixa, c.sequenciaLote ? c.peso : 0);
        EXPECT_DOUBLE_EQ(estado(primeira).pesoLote, c.pesoLote);
    }
    EXPECT_EQ(estado(primeira).situacao, QStringLiteral("F"));
    // The label before the newest belongs to the box of 10 kg that completed the 60 kg. It is
    // marked as the last of its lot because the planned quantity was reached.
    EXPECT_EQ(estado(ultimaPreEtiqueta_ - 1).ultimaEtiqueta, 1);
}

// Covers both ways a limit can be absent. Without lots the box passes and its label stays in none;
// with lots but no weight limit, a box of 600 kg after one of 25 still joins lot 1.
TEST_F(PassoLoteSeparacaoTest, DestinationsWithoutLotsOrWithoutLimit) {
    struct Caso {
        const char* nome;
        Ordem ordem;
        int sequenciaLote, posicao;
    };
    const QList<Caso> casos = {
        {"home market: nothing is filed", kSemLote, 0, 0},
        {"order-controlled without a weight limit: first box", kChina, 1, 1},
        {"order-controlled without a weight limit: 600 kg more join", kChina, 1, 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const qint64 pre = preEtiqueta(c.ordem);
        // The expected position also selects the weight: the case at position 2 is the heavy box.
        EXPECT_EQ(filar(c.ordem, pre, c.posicao == 2 ? 600 : 25), QString());
        const Estado e = estado(pre);
        EXPECT_EQ(e.sequenciaLote, c.sequenciaLote);
        EXPECT_EQ(e.posicao, c.posicao);
    }
}

// Two sessions compete for the same lot, and the result must look as if the boxes had come one
// after another. Which station gets which position is left open; the test checks what holds for
// any interleaving: distinct positions, lot weights equal to the sum of their boxes, and lot
// numbers without gaps.
TEST_F(PassoLoteSeparacaoTest, TwoStationsFilingTheSameProductAndDate) {
    if (test::testEngine() != db::Engine::Postgres)
        GTEST_SKIP() << "SQLite's write transaction already serialises the stations";
    constexpr int kCaixas = 12;
    // 10.25 has an exact binary form, so the sums below carry no rounding error: 24 x 10.25 = 246.
    constexpr double kPeso = 10.25;
    // The labels are created before the threads start, because preEtiqueta uses the fixture's
    // counter and the default connection, which the threads must not share.
    QList<qint64> pres[2];
    for (auto& lista : pres)
        for (int i = 0; i < kCaixas; ++i)
            lista.append(preEtiqueta(kUltimaCaixa));

    // Each station has its own session and its own step, as two workstations do.
    QString falhas[2];
    auto estacao = [&](int n) {
        // An exception that escaped a std::thread would end the whole test program. Each thread
        // stores the text in its own slot, which is read after the joins.
        try {
            db::Connection conexao(QStringLiteral("Estacao%1").arg(n));
            banco_->connect(conexao);
            PassoLoteSeparacao passo(db::Engine::Postgres, conexao);
            for (int i = 0; i < kCaixas; ++i) {
                const QDateTime agora(dia_, QTime(9, 0).addSecs(i));
                // The returned message is ignored: which station happens to file the box that is
                // picked as a sample depends on timing.
                filar(passo, leitura(kUltimaCaixa, pres[n][i], kPeso, agora), conexao);
            }
        } catch (const std::exception& e) {
            falhas[n] = QString::fromUtf8(e.what());
        }
    };
    std::thread a(estacao, 0), b(estacao, 1);
    a.join();
    b.join();
    EXPECT_EQ(falhas[0], QString());
    EXPECT_EQ(falhas[1], QString());

    // Pairs of lot and position: if both stations were given the same place, the set would end up
    // with fewer than 24 entries.
    QSet<QPair<qint64, int>> posicoes;
    for (const auto& lista : pres)
        for (qint64 pre : lista) {
            const Estado e = estado(pre);
            EXPECT_NE(e.lote, 0);
            posicoes.insert({e.lote, e.posicao});
        }
    EXPECT_EQ(posicoes.size(), 2 * kCaixas);

    // Compares the weight stored on each lot with the sum of its boxes. If one station overwrote
    // the other's addition, the stored weight would be the smaller one.
    db::Query lotes(QStringLiteral(
        "select l.sequencia_lote, l.peso_produzido,"
        " (select sum(p.peso_liquido) from kesto_pcp.pre_etiqueta p"
        "   where p.id_lote_separacao = l.id_lote_separacao) caixas"
        " from kesto_pcp.lote_separacao l where l.data_lote = :dia order by l.sequencia_lote"));
    lotes.bind(QStringLiteral("dia"), dia_, db::ParamType::Date);
    lotes.open();
    double total = 0;
    int numero = 0;
    for (lotes.first(); !lotes.eof(); lotes.next()) {
        EXPECT_EQ(lotes.field(QStringLiteral("sequencia_lote")).asInteger(), ++numero);
        EXPECT_DOUBLE_EQ(lotes.field(QStringLiteral("peso_produzido")).asFloat(),
                         lotes.field(QStringLiteral("caixas")).asFloat());
        total += lotes.field(QStringLiteral("peso_produzido")).asFloat();
    }
    // Lots are limited to 100 kg, so 246 kg cannot all land in one, and the switch to a new lot is
    // exercised as well.
    EXPECT_GE(numero, 2);
    EXPECT_DOUBLE_EQ(total, 2 * kCaixas * kPeso);
}

// The two rows differ in id and product but share company, date and lot number 1. The second
// insert must fail all the same, because numbers are unique across the products of a date. This is
// the database's own guard, independent of how the step picks the next number.
TEST_F(PassoLoteSeparacaoTest, TheDatabaseRefusesADuplicateLotNumber) {
    auto inserir = [&](double id) {
        db::Query q(consultas::InsereLoteSeparacao());
        q.bind(QStringLiteral("id_lote_separacao"), id, db::ParamType::Float);
        q.bind(QStringLiteral("codigo_empresa"), 1, db::ParamType::Float);
        q.bind(QStringLiteral("data_lote"), dia_, db::ParamType::Date);
        q.bind(QStringLiteral("sequencial_produto"), id, db::ParamType::Float);
        q.bind(QStringLiteral("sequencia_lote"), 1, db::ParamType::Float);
        q.bind(QStringLiteral("peso_limite_lote"), 100, db::ParamType::Float);
        q.bind(QStringLiteral("peso_produzido"), 10, db::ParamType::Float);
        q.bind(QStringLiteral("total_amostras"), 0, db::ParamType::Float);
        q.bind(QStringLiteral("situacao"), QStringLiteral("A"), db::ParamType::Text);
        q.execSql();
    };
    inserir(101);
    EXPECT_THROW(inserir(103), db::DatabaseError);
}

}  // namespace
}  // namespace esteira::station
