// The production cycle through its seam (ProcessadorLeitura) on the demo plant, on both engines:
// each check's error code and its event, a recorded box with its entry lot, event, box number and
// label, item closure, a label that cannot be printed, exactly-once recording (two stations, a
// failure inside the transaction), and a Torfresma line end to end against esteira-sim.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/contagem_commits.h"
#include "db/database_error.h"
#include "db/query.h"
#include "espera.h"
#include "host/canal_operador.h"
#include "host/catalogo_erros.h"
#include "host/guarda_evento.h"
#include "host/rotinas_banco.h"
#include "host/trabalhos_pendentes.h"
#include "impressora_teste.h"
#include "labels/pecas_restantes.h"
#include "linha_janela.h"
#include "sim_processo.h"
#include "sql_teste.h"
#include "station/ciclo/ciclo_producao.h"
#include "station/ciclo/estado_estacao.h"
#include "station/ciclo/eventos_producao.h"
#include "station/ciclo/gravacao_producao.h"
#include "station/comum/consultas_estacao.h"
#include "station/janela/producao_automatizada.h"
#include "station/leitura/leitor_linha.h"
#include "station/leitura/thread_leitura.h"
#include "test_database.h"

namespace esteira::station {
namespace {

using test::ate;
using test::portaLivre;

constexpr int kPrazoMs = test::SimProcesso::kPrazoMs;

void garantirAplicacao() {
    test::garantirAplicacaoEstacao("ciclo_producao_test");
}

// Expected texts come from the message catalogue by code, so a case names a number and survives a
// change of wording.
QString erro(int codigo) {
    return host::MensagemErro(codigo);
}

// A Torfresma line reading: product (9), pre-label (10), "R10", pieces (2), "%", grams, "g".
QString leitura(const char* produto, qint64 preEtiqueta, const char* pecas, const char* gramas) {
    // leitura("1003", 3000001, "05", "25600") gives 000001003, 0003000001, R10, 05, %, 25600 and g
    // in one string. The product is padded but not cut, so a case may pass letters or a full nine
    // characters. In the pattern the first of the two percent signs before the 4 is the literal
    // one and the second belongs to the place marker.
    return QStringLiteral("%1%2R10%3%%4g")
        .arg(QString::fromLatin1(produto).rightJustified(9, u'0'))
        .arg(preEtiqueta, 10, 10, QLatin1Char('0'))
        .arg(QString::fromLatin1(pecas), QString::fromLatin1(gramas));
}

using test::contar;
using test::sql;
using test::valor;

// Line 3 (Torfresma, deboning, warehouse 20, factory code 3) with order 1003, item 10031 of
// product 1003 (limits 20 to 30 kg, 1 to 10 pieces). The tare is made plain: 0.6 kg from the
// item, no plastic packaging.
const char* const kPreparacao[] = {
    "update kesto_pcp.item_tabela_pcp set tara_embalagem = 0.6, tara_ordem_producao = 0"
    " where id_item_tabela_pcp in (10011, 10031)",
    "update kesto_ven.produto set utiliza_embalagem_plastica = 0 where sequencial_produto = 103",
    "update kesto_pcp.linha_producao set imprime_etiqueta_erro = 0",
};

// Gives each test its own demo database, a label printer listening on TCP, and a CicloProducao
// that shares estado_ with the test. Tests change rows with sql, feed a reading through ler, then
// look at the reply, at the tables and at what the printer received. The database has to be
// connected before the preparation runs, and the printer port has to be in it before the station
// parameters are read back.
class CicloProducaoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { garantirAplicacao(); }

    void SetUp() override {
        banco_.emplace(true);
        banco_->connect(db::Data_Base());
        // Messages meant for the operator are collected instead of shown. The lambda holds this
        // fixture's address, so the former displayer is kept and put back in TearDown, before the
        // fixture goes away.
        anteriorExibidor_ = host::definirExibidorMensagem(
            [this](const QString& texto, int, bool) { mensagens_.append(texto); });
        for (const char* c : kPreparacao)
            sql(QString::fromUtf8(c));
        definirImpressora(impressora_.endereco());
        ciclo_ = std::make_unique<CicloProducao>(estado_);
    }
    void TearDown() override {
        // The reverse of SetUp: the cycle goes first so that nothing starts new work, then the
        // displayer is restored, and the connection closes only after the wait for pending jobs.
        // Closing earlier could take the database away from a job that is still running.
        ciclo_.reset();
        host::definirExibidorMensagem(anteriorExibidor_);
        // Whatever the wait returns as still pending at the deadline fails the test that started
        // it.
        EXPECT_TRUE(host::aguardarTrabalhos(QDeadlineTimer(kPrazoMs)).isEmpty());
        db::Data_Base().close();
        banco_.reset();
    }
    // A fresh demo plant for the next case of a table.
    void recomecar() {
        // Only the database, the cycle and the displayer are renewed. impressora_, mensagens_ and
        // estado_ live on, so connections and messages add up over the cases of a table, and a
        // test that counts labels must first note how many there were.
        TearDown();
        SetUp();
    }

    // The workstation's printer port, as the station window reads it.
    void definirImpressora(const QString& porta) {
        // There is no where clause, so whichever parameter row the station query selects carries
        // the port. The row is then read back with the station's own statement and handed to the
        // state; changing the table alone would leave estado_ with the earlier port.
        db::Query u(
            QStringLiteral("update kesto_pcp.parametro_balanca set porta_impressora_1 = :p"));
        u.bind(QStringLiteral("p"), porta, db::ParamType::Text);
        u.execSql();
        db::Query q(consultas::ParametrosProducao());
        q.bind(QStringLiteral("NOME_ESTACAO"), host::NomeTerminal(), db::ParamType::Text);
        q.bind(QStringLiteral("CODIGO_EMPRESA"), 1.0, db::ParamType::Float);
        q.open();
        estado_->definirParametrosProducao(Registro::daLinhaAtual(q));
    }

    RespostaLeitura ler(const QString& texto,
                        const QString& fornecedor = QStringLiteral("Torfresma"),
                        const QString& erroLeitura = {}) {
        // Stands in for the reading thread: the supplier picks the line rules, the text goes in as
        // received, and erroLeitura carries an error found before the cycle saw the reading.
        // processar runs in the calling thread, so its reply and the recorded rows can be checked
        // as soon as ler returns. Labels are different and are awaited at the printer.
        LeituraLinha l;
        l.regras = RegrasDaLinha(FornecedorDaLinha(fornecedor));
        l.FRetorno = texto;
        l.vERRO = erroLeitura;
        return ciclo_->processar(l);
    }

    // A template layout whose label shows its number and the box number it was given.
    static void inserirLayout(int id) {
        // The layout's own statement returns the number bound to NUMERO_CAIXA in the column CAIXA,
        // which fills the mark of that name. Layout 93 given the number 57 prints "LAYOUT 93|57",
        // so one comparison proves both the layout and the number. quantidade_utilizacao starts at
        // 0, which lets a test count uses from there.
        db::Query q(QStringLiteral(
            "insert into kesto_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout,"
            " layout_etiqueta, quantidade_utilizacao) values (:id, 'TESTE', :sql, 1, 1, :zpl, 0)"));
        q.bind(QStringLiteral("id"), id, db::ParamType::Integer);
        q.bind(QStringLiteral("sql"), QStringLiteral("select :NUMERO_CAIXA as \"CAIXA\" from dual"),
               db::ParamType::Text);
        q.bind(QStringLiteral("zpl"),
               QStringLiteral("^XA^CI28^FDLAYOUT %1|<<CAIXA>>^FS^XZ").arg(id), db::ParamType::Text);
        q.execSql();
    }

    // The station runs `linha`: the window's copy of its row.
    void definirLinhaEstacao(int linha) {
        // The state receives the row as it is read here, so a test changes linha_producao first
        // and calls this afterwards.
        db::Query q(
            QStringLiteral("select * from kesto_pcp.linha_producao where id_linha_producao = %1")
                .arg(linha));
        q.open();
        estado_->definirLinhaAtual(Registro::daLinhaAtual(q));
    }

    // The newest event row.
    Registro ultimoEvento() {
        // Ids grow with each event, so the highest one is the last written. A test must call this
        // straight after the reading it wants to examine, before another reading adds its own
        // event.
        db::Query q(QStringLiteral(
            "select * from kesto_pcp.producao_automatica where id_producao_automatica ="
            " (select max(id_producao_automatica) from kesto_pcp.producao_automatica)"));
        q.open();
        return Registro::daLinhaAtual(q);
    }

    // Held in an optional so that recomecar can drop the database and build another inside the
    // same test; the same holds for ciclo_ and its pointer.
    std::optional<test::TestDatabase> banco_;
    test::ImpressoraTcpTeste impressora_;
    // Shared with the cycle, so what the helpers set here after the cycle was built still reaches
    // it.
    std::shared_ptr<EstadoEstacao> estado_ = std::make_shared<EstadoEstacao>();
    std::unique_ptr<CicloProducao> ciclo_;
    QStringList mensagens_;
    host::ExibidorMensagem anteriorExibidor_;
};

// One row of the rejection table. The three expected columns tell how far the reading got before
// it was refused: a reading refused before its pre-label was found names none of them, and the
// order is named only by checks that run once an order item has been chosen.
struct CasoErro {
    const char* nome;
    // Statements run on the fresh plant of this case, before the reading.
    std::vector<const char*> preparacao;
    QString leitura;
    QString fornecedor;
    int codigo;
    QVariant linha, preEtiqueta, ordem;  // expected event columns (null: invalid)
};

// Every case must be refused with its code, add no entry lot, and leave an event with the error
// text, the raw reading and whatever the cycle knew by then. The three columns thus pin the order
// of the checks as well: moving one earlier or later changes which of them are filled.
TEST_F(CicloProducaoTest, EachCheckRejectsWithItsCodeAndEvent) {
    const QVariant nulo;
    const QString torfresma = QStringLiteral("Torfresma");
    // With the 0.6 kg tare, 20599 g leaves 19.999 kg, one gram under the 20 kg minimum, and 30601
    // g leaves 30.001 kg, one gram over the maximum. For the standard-weight product 16101 g
    // leaves 15.501 kg and is refused, while the recording test below accepts 15.399 kg. The short
    // reading holds just the product and the pre-label, so the line is known but the weight is
    // not. Zero pieces give code 11 here and code 10 on Asuan.
    const std::vector<CasoErro> casos = {
        {"product code zero",
         {},
         leitura("0", 3000001, "05", "25600"),
         torfresma,
         1,
         nulo,
         nulo,
         nulo},
        {"product code not a number",
         {},
         leitura("0000abc12", 3000001, "05", "25600"),
         torfresma,
         1,
         nulo,
         nulo,
         nulo},
        {"pre-label zero", {}, leitura("1003", 0, "05", "25600"), torfresma, 1, nulo, nulo, nulo},
        // The used box's event names its pre-label's line, so it shows in that line's grid.
        {"used box",
         {},
         leitura("1001", 2000001, "05", "20000"),
         torfresma,
         5,
         2.0,
         2000001.0,
         nulo},
        {"unknown pre-label",
         {},
         leitura("1003", 3999999, "05", "25600"),
         torfresma,
         4,
         nulo,
         nulo,
         nulo},
        {"inactive line",
         {"insert into kesto_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, "
          "sequencial_produto,"
          " amostra) values (5000001, 5, 103, 'N')"},
         leitura("1003", 5000001, "05", "25600"),
         torfresma,
         14,
         5.0,
         5000001.0,
         nulo},
        {"uncollected sample on an inactive line",
         {"insert into kesto_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, "
          "sequencial_produto,"
          " amostra) values (5000002, 5, 103, 'S')"},
         leitura("1003", 5000002, "05", "25600"),
         torfresma,
         18,
         5.0,
         5000002.0,
         nulo},
        {"no weight", {}, leitura("1003", 3000001, "05", "0"), torfresma, 2, 3.0, 3000001.0, nulo},
        {"weight nan",
         {},
         leitura("1003", 3000001, "05", "nan"),
         torfresma,
         2,
         3.0,
         3000001.0,
         nulo},
        {"weight with exponent",
         {},
         leitura("1003", 3000001, "05", "2e4"),
         torfresma,
         2,
         3.0,
         3000001.0,
         nulo},
        {"short reading",
         {},
         QStringLiteral("0000010030003000001"),
         torfresma,
         2,
         3.0,
         3000001.0,
         nulo},
        {"pieces not a number",
         {},
         leitura("1003", 3000001, "x5", "25600"),
         torfresma,
         10,
         3.0,
         3000001.0,
         nulo},
        {"no pieces on Asuan",
         {},
         leitura("1001", 1000003, "00", "20000"),
         QStringLiteral("Asuan"),
         10,
         1.0,
         1000003.0,
         nulo},
        {"no order for the product",
         {"delete from kesto_pcp.item_tabela_pcp where sequencial_produto = 105"},
         leitura("1005", 3000001, "05", "25600"),
         torfresma,
         6,
         3.0,
         3000001.0,
         nulo},
        {"pieces below the minimum",
         {},
         leitura("1003", 3000001, "00", "25600"),
         torfresma,
         11,
         3.0,
         3000001.0,
         1003.0},
        {"pieces above the maximum",
         {},
         leitura("1003", 3000001, "11", "25600"),
         torfresma,
         12,
         3.0,
         3000001.0,
         1003.0},
        {"net weight below the minimum",
         {},
         leitura("1003", 3000001, "05", "20599"),
         torfresma,
         8,
         3.0,
         3000001.0,
         1003.0},
        {"net weight above the maximum",
         {},
         leitura("1003", 3000001, "05", "30601"),
         torfresma,
         9,
         3.0,
         3000001.0,
         1003.0},
        {"standard weight outside its band",
         {"insert into kesto_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
          " sequencial_produto, situacao, prioridade_producao, quantidade_produzir,"
          " tipo_unidade_medida, qtd_minima_pecas, qtd_maxima_pecas, tara_embalagem,"
          " tara_ordem_producao, id_layout_exp) values (10033, 1003, 102, 'A', 3, 100, 'U', 1, 12, "
          "0.6,"
          " 0, 10)"},
         leitura("1002", 3000001, "05", "16101"),
         torfresma,
         15,
         3.0,
         3000001.0,
         1003.0},
        {"pieces above the order's piece balance",
         {"update kesto_pec.destino_abate set utiliza_controle_peca = 1",
          "update kesto_pcp.linha_producao set desativar_controle_pc_produz = 0",
          "insert into kesto_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, codigo_empresa)"
          " values (1, 1003, 1)",
          "insert into kesto_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao) values"
          " (1, 1), (2, 1), (3, 1), (4, 1)"},
         leitura("1003", 3000001, "05", "25600"),
         torfresma,
         17,
         3.0,
         3000001.0,
         1003.0},
    };
    for (const CasoErro& c : casos) {
        SCOPED_TRACE(c.nome);
        // The rebuild has to come before the preparation, which it would otherwise wipe out. It
        // also runs for the first case, so every case starts from the same plant and none sees
        // rows of the one before.
        recomecar();
        for (const char* p : c.preparacao)
            sql(QString::fromUtf8(p));
        // The demo plant may already hold entry lots, so the check compares counts instead of
        // expecting zero.
        const qint64 lotes = contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"));
        const RespostaLeitura r = ler(c.leitura, c.fornecedor);
        EXPECT_EQ(r.tipo, RespostaLeitura::Tipo::Rejeitada);
        EXPECT_EQ(r.vERRO, erro(c.codigo));
        EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")), lotes);
        const Registro e = ultimoEvento();
        EXPECT_EQ(e.campo(QStringLiteral("mensagem_erro")).asString(), erro(c.codigo));
        // The event keeps the reading exactly as received, garbled fields included.
        EXPECT_EQ(e.campo(QStringLiteral("string_plc")).asString(), c.leitura);
        EXPECT_TRUE(e.campo(QStringLiteral("id_lote_entrada")).isNull());
        // A null column becomes an invalid QVariant and any other a double, the same two forms the
        // table uses. A null is therefore not mistaken for 0, and ids compare as 3.0 or 3000001.0.
        const auto coluna = [&e](const char* nome) {
            const db::Field f = e.campo(QString::fromLatin1(nome));
            return f.isNull() ? QVariant() : QVariant(f.asFloat());
        };
        EXPECT_EQ(coluna("id_linha_producao"), c.linha);
        EXPECT_EQ(coluna("id_pre_etiqueta"), c.preEtiqueta);
        EXPECT_EQ(coluna("id_tabela_pcp"), c.ordem);
    }
}

// Every rejected box gets the error label of its line, also when it is rejected before its line
// is known (no pre-label read, an unknown pre-label, a reading the controller garbled): then the
// line the station runs decides. A known line decides by itself, whatever the station's.
TEST_F(CicloProducaoTest, RejectedBoxesGetTheErrorLabelOfTheirLineOrOfTheStationsLine) {
    // A case sets the label switch of two lines to opposite values, so the result shows which line
    // was asked. If both switches were equal, a label printed for the wrong line would go
    // unnoticed.
    struct Caso {
        const char* nome;
        QString leitura, erroLeitura;
        int codigo;
        int imprimeEstacao, imprimeLinha2;  // line 3 (the station's) and line 2 print labels
        bool etiqueta;
    };
    // This reading holds no usable box data. The error is passed in beside it through erroLeitura,
    // and the cycle must report that one and not the code it would find for an empty product.
    const QString placeholder = QStringLiteral("00000000000000000000000000000g");
    const std::vector<Caso> casos = {
        {"no pre-label read", leitura("0", 3000001, "05", "25600"), {}, 1, 1, 0, true},
        {"unknown pre-label", leitura("1003", 3999999, "05", "25600"), {}, 4, 1, 0, true},
        {"wrong barcode length", placeholder, host::MensagemErro0019(QStringLiteral("12345")), 19,
         1, 0, true},
        {"garbled message", QStringLiteral("@@"), erro(1), 1, 1, 0, true},
        {"unknown line, the station's prints none",
         leitura("0", 3000001, "05", "25600"),
         {},
         1,
         0,
         1,
         false},
        // Pre-label 2000001 of line 2 is already recorded.
        {"used box of a line that prints",
         leitura("1001", 2000001, "05", "20000"),
         {},
         5,
         0,
         1,
         true},
        {"used box of a line that prints none",
         leitura("1001", 2000001, "05", "20000"),
         {},
         5,
         1,
         0,
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        recomecar();
        inserirLayout(93);
        // All lines get layout 93, so the layout cannot explain a missing label; the switch set
        // below is what decides.
        sql(QStringLiteral("update kesto_pcp.linha_producao set id_layout_pre_etq_erro = 93"));
        sql(QStringLiteral("update kesto_pcp.linha_producao set imprime_etiqueta_erro = %1"
                           " where id_linha_producao = 3")
                .arg(c.imprimeEstacao));
        sql(QStringLiteral("update kesto_pcp.linha_producao set imprime_etiqueta_erro = %1"
                           " where id_linha_producao = 2")
                .arg(c.imprimeLinha2));
        definirLinhaEstacao(3);
        // The printer outlives recomecar, so labels of earlier cases are still in its list; this
        // one's label, if any, is at index antes.
        const int antes = impressora_.conexoes().size();
        const RespostaLeitura r = ler(c.leitura, QStringLiteral("Torfresma"), c.erroLeitura);
        // Only the beginning is compared, because the text for code 19 is built from the barcode
        // as well as from the catalogue.
        EXPECT_TRUE(r.vERRO.startsWith(erro(c.codigo))) << r.vERRO.toStdString();
        const Registro eventoGravado = ultimoEvento();
        // The error label prints the id of this event in the place where a box label prints its
        // box number, so event 57 must appear as "LAYOUT 93|57". That ties the paper on a rejected
        // box to its row in the log.
        const qint64 evento =
            eventoGravado.campo(QStringLiteral("id_producao_automatica")).asInteger();
        // The event shows in the grid of the line it names: a used box's pre-label names line 2;
        // a box whose pre-label names no line was seen on the station's line 3.
        EXPECT_EQ(eventoGravado.campo(QStringLiteral("id_linha_producao")).asInteger(),
                  c.codigo == 5 ? 2 : 3);
        if (c.etiqueta) {
            const QList<QByteArray> etiquetas = impressora_.aguardarConexoes(antes + 1);
            ASSERT_EQ(etiquetas.size(), antes + 1) << mensagens_.join(u'\n').toStdString();
            EXPECT_TRUE(
                etiquetas[antes].contains(QStringLiteral("LAYOUT 93|%1").arg(evento).toUtf8()))
                << etiquetas[antes].toStdString();
        } else {
            EXPECT_EQ(impressora_.conexoes().size(), antes);
        }
    }
}

// Kilograms round to the gram by one rule everywhere: a tare of 0.5005 kg is 0.501 (half a gram
// goes up), in the recorded tare and in the net weight taken from it.
TEST_F(CicloProducaoTest, HalfAGramOfTareRoundsUpInTheRecordedBox) {
    sql(
        QStringLiteral("update kesto_pcp.item_tabela_pcp set tara_embalagem = 0.5005"
                       " where id_item_tabela_pcp = 10031"));
    // The gross weight is 25.600 kg. Taking off 0.501 leaves 25.099, while a tare rounded down to
    // 0.500 would leave 25.100. The value 0.5005 has no exact binary form, so a plain comparison
    // with half a gram could fall on either side.
    const RespostaLeitura r = ler(leitura("1003", 3000001, "05", "25600"));
    ASSERT_EQ(r.tipo, RespostaLeitura::Tipo::Aceita) << r.vERRO.toStdString();
    db::Query l(QStringLiteral("select tara_total, peso from kesto_pcp.lote_entrada"
                               " where id_lote_entrada = ") +
                QString::number(qint64(ciclo_->loteEntrada())));
    // The entry lot number comes back as a double and is cast to an integer before it goes into
    // the statement: QString::number on a double keeps six significant digits, so 1234567 would
    // turn into 1.23457e+06.
    l.open();
    EXPECT_DOUBLE_EQ(l.field(QStringLiteral("tara_total")).asFloat(), 0.501);
    EXPECT_DOUBLE_EQ(l.field(QStringLiteral("peso")).asFloat(), 25.099);
}

// An order holding one product in two items: the box recorded on the second item is filed by
// that item's destination and printed with that item's layout, not the first item's.
TEST_F(CicloProducaoTest, TheChosenOrderItemGivesTheBoxItsDestinationAndLayout) {
    inserirLayout(94);
    // Item 10031 (China: separation lots) is concluded; item 10035 of the same product ships to
    // the home market (no separation lots) with its own layout.
    sql(
        QStringLiteral("update kesto_pcp.item_tabela_pcp set situacao = 'C'"
                       " where id_item_tabela_pcp = 10031"));
    // The new item has the same piece and weight conditions as far as this box goes, so it is
    // accepted. It differs in its sales order and its layout 94, the two things checked below.
    sql(
        QStringLiteral("insert into kesto_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
                       " sequencial_produto, situacao, prioridade_producao, quantidade_produzir,"
                       " tipo_unidade_medida, qtd_minima_pecas, qtd_maxima_pecas, tara_embalagem,"
                       " tara_ordem_producao, id_layout_exp, id_ordem_venda)"
                       " values (10035, 1003, 103, 'A', 2, 2500, 'P', 1, 10, 0.6, 0, 94, 5003)"));
    // One reading exercises the whole choice: the cycle must pass over the concluded item 10031,
    // take 10035, and then use 10035 for the lot, the filing and the label.
    const RespostaLeitura r = ler(leitura("1003", 3000001, "05", "25600"));
    ASSERT_EQ(r.tipo, RespostaLeitura::Tipo::Aceita) << r.vERRO.toStdString();
    EXPECT_EQ(valor(QStringLiteral("select id_item_tabela_pcp from kesto_pcp.lote_entrada"
                                   " where id_lote_entrada = ") +
                    QString::number(qint64(ciclo_->loteEntrada())))
                  .toLongLong(),
              10035);
    // The destination of the first item would have put the pre-label into a separation lot; a null
    // here shows that the second item's destination was asked.
    EXPECT_TRUE(valor(QStringLiteral("select id_lote_separacao from kesto_pcp.pre_etiqueta"
                                     " where id_pre_etiqueta = 3000001"))
                    .isNull());
    const QList<QByteArray> etiquetas = impressora_.aguardarConexoes(1);
    ASSERT_EQ(etiquetas.size(), 1);
    // Layout 94 belongs to item 10035 alone, so the start of the label is enough to tell which
    // item's layout was printed.
    EXPECT_TRUE(etiquetas[0].startsWith("^XA^CI28^FDLAYOUT 94|")) << etiquetas[0].toStdString();
}

// The box number comes from a sequence inside the recording's transaction. A plant without the
// sequence records the box without a number; a sequence that fails otherwise fails the whole
// unit: nothing of the box is recorded and the failure is raised.
TEST_F(CicloProducaoTest, ABoxNumberSequenceMissingOrFailing) {
    const bool pg = db::Data_Base().engine() == db::Engine::Postgres;
    struct Caso {
        const char* nome;
        QStringList preparo;
        bool gravada;
    };
    // Each engine needs its own way to break the sequence. On PostgreSQL setval marks 1000 as
    // already handed out, so the next call goes past maxvalue and raises an error; the restart at
    // 1 keeps the current value under the new maximum while it is set. In the embedded file the
    // sequence is a row, so deleting it means missing, and the trigger refuses its update while
    // leaving the other sequences alone.
    const std::vector<Caso> casos = {
        {"missing",
         {pg ? QStringLiteral("drop sequence kesto_pcp.sq_numero_caixa")
             : QStringLiteral(
                   "delete from kesto_pcp.esteira_sequence where name = 'sq_numero_caixa'")},
         true},
        // Exhausted on the server; refused by a trigger in the embedded file.
        {"failing",
         pg ? QStringList{QStringLiteral("alter sequence kesto_pcp.sq_numero_caixa maxvalue 1000"
                                         " restart with 1"),
                          QStringLiteral("select setval('kesto_pcp.sq_numero_caixa', 1000)")}
            : QStringList{QStringLiteral("create trigger kesto_pcp.falha_numero_caixa before update"
                                         " on esteira_sequence when old.name = 'sq_numero_caixa'"
                                         " begin select raise(abort, 'falha de teste'); end")},
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        recomecar();
        for (const QString& p : c.preparo)
            db::Data_Base().execute(p);
        const qint64 lotes = contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"));
        if (c.gravada) {
            // Recorded; a label without a box number is the label job's to refuse.
            ler(leitura("1003", 3000001, "05", "25600"));
            // Asks for the entry lot and not for an accepted reply, since the missing number may
            // still make the label fail after the box was recorded.
            ASSERT_GT(ciclo_->loteEntrada(), 0) << ciclo_->erro().toStdString();
            EXPECT_TRUE(ciclo_->numeroCaixa().isEmpty());
            EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")),
                      lotes + 1);
        } else {
            // The error must reach the caller as an exception and not as a rejection: the box
            // itself is fine, and a rejection would tell the controller otherwise.
            EXPECT_THROW(ler(leitura("1003", 3000001, "05", "25600")), db::DatabaseError);
            EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")), lotes);
            // An event may still exist for this pre-label, because the failure is logged too. What
            // must not exist is one that points to an entry lot.
            EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                                            " where id_pre_etiqueta = 3000001"
                                            " and id_lote_entrada is not null")),
                      0);
        }
    }
}

// The pieces an order still owes count the carcasses slaughtered on the order's date for the
// item's destination, each with the slaughter record of its own slaughter lot. One statement
// serves the station's piece balance and the label validation.
TEST_F(CicloProducaoTest, PieceBalanceCountsCarcassesByTheirOwnSlaughterLot) {
    // The table states pieces before the item's factor of 2 is applied. ordem changes the order
    // itself and preparo adds the carcasses, and they are kept apart because the balance is
    // measured between them.
    struct Caso {
        const char* nome;
        std::vector<const char*> preparo;
        double acrescimo;                     // pieces the case adds to the balance
        std::vector<const char*> ordem = {};  // the order as the case wants it, before counting
    };
    // The demo's purchase 800 is slaughtered on the order's date, in slaughter lot 810; order
    // 1003's item 10031 ships to China (traceability 'B': only 'EX' counts).
    const std::vector<Caso> casos = {
        {"a classified carcass of the day",
         {"insert into kesto_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate)"
          " values (9001, 810)",
          "insert into kesto_pec.registro_abate (id_registro_abate, id_lote_abate,"
          " id_carcaca_pesagem, resultado_classificacao) values (9001, 810, 9001, 'EX')"},
         1},
        {"a carcass not classified for China",
         {"insert into kesto_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate)"
          " values (9001, 810)",
          "insert into kesto_pec.registro_abate (id_registro_abate, id_lote_abate,"
          " id_carcaca_pesagem, resultado_classificacao) values (9001, 810, 9001, 'NR')"},
         0},
        {"a slaughter record of another slaughter lot",
         {"insert into kesto_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa)"
          " values (9002, 1)",
          "insert into kesto_pec.lote_abate (id_lote_abate, id_ordem_compra_gado) values"
          " (9002, 9002)",
          "insert into kesto_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate)"
          " values (9001, 810)",
          "insert into kesto_pec.registro_abate (id_registro_abate, id_lote_abate,"
          " id_carcaca_pesagem, resultado_classificacao) values (9001, 9002, 9001, 'EX')"},
         0},
        {"a purchase slaughtered on another day",
         {"insert into kesto_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa)"
          " values (9002, 1)",
          "insert into kesto_pec.lote_abate (id_lote_abate, id_ordem_compra_gado) values"
          " (9002, 9002)",
          "insert into kesto_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate)"
          " values (9001, 9002)",
          "insert into kesto_pec.registro_abate (id_registro_abate, id_lote_abate,"
          " id_carcaca_pesagem, resultado_classificacao) values (9001, 9002, 9001, 'EX')"},
         0},
        {"without a sales order, once per home-market destination",
         {"insert into kesto_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate)"
          " values (9001, 810)",
          "insert into kesto_pec.registro_abate (id_registro_abate, id_lote_abate,"
          " id_carcaca_pesagem, resultado_classificacao) values (9001, 810, 9001, 'EX')"},
         2,
         {"update kesto_pcp.item_tabela_pcp set id_ordem_venda = null"
          " where id_item_tabela_pcp = 10031",
          "insert into kesto_pec.destino_abate (id_destino_abate, descricao, mercado_interno,"
          " tipo_destino, modelo_rastreabilidade) values (9001, 'MI 2', 1, 'D', 'S')"}},
    };
    // Runs the shared statement for item 10031 of product 1003 and returns its single figure. It
    // is called twice per case, so the demo plant's own balance cancels out.
    const auto restante = [] {
        db::Query q(labels::ConsultaPecasRestantes());
        q.bind(QStringLiteral("ID_ITEM_TABELA_PCP"), 10031.0, db::ParamType::Float);
        q.bind(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1003"), db::ParamType::Text);
        q.open();
        return q.field(0).asFloat();
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        recomecar();
        sql(
            QStringLiteral("update kesto_pcp.linha_producao set tipo_processo = 'M'"
                           " where id_linha_producao = 3"));
        // Each counted carcass is worth two pieces for this item, so a result of 1 would reveal a
        // lost factor and 0 a carcass that was not counted.
        sql(
            QStringLiteral("update kesto_pcp.item_tabela_pcp set fator_rastreabilidade_desossa = 2"
                           " where id_item_tabela_pcp = 10031"));
        for (const char* p : c.ordem)
            sql(QString::fromUtf8(p));
        // Measured after the order's own changes. Dropping the sales order or adding a destination
        // can move the balance by itself, and that must not be credited to the carcass inserted
        // next.
        const double antes = restante();
        for (const char* p : c.preparo)
            sql(QString::fromUtf8(p));
        // One classified carcass raises the balance by 2. Without a sales order the same carcass
        // counts for two home-market destinations, so it raises the balance by 4. The remaining
        // cases must leave it unchanged.
        EXPECT_DOUBLE_EQ(restante() - antes, 2 * c.acrescimo);
    }
}

// Boxes exactly at the limits pass; a standard-weight box is recorded with its nominal weight.
TEST_F(CicloProducaoTest, RecordsABoxWithItsEntryLotEventNumberAndLabel) {
    struct Caso {
        const char* nome;
        QString leitura;
        double peso;
        QVariant pesoPadraoReal;
    };
    // Adds the standard-weight product 102 to order 1003, measured in units, for the last row of
    // the table.
    sql(
        QStringLiteral("insert into kesto_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
                       " sequencial_produto, situacao, prioridade_producao, quantidade_produzir,"
                       " tipo_unidade_medida, qtd_minima_pecas, qtd_maxima_pecas, tara_embalagem,"
                       " tara_ordem_producao, id_layout_exp) values (10033, 1003, 102, 'A', 3, "
                       "100, 'U', 1, 12, 0.6,"
                       " 0, 10)"));
    // Net weights after the 0.6 kg tare: 25600 g gives 25.0, 20600 g exactly 20.0 and 30600 g
    // exactly 30.0 kg, the last with 10 pieces, also the limit. The standard box weighs 15.399 kg
    // net; it is recorded as 15.0, and the real weight goes to peso_padrao_real, which stays null
    // for the others.
    const std::vector<Caso> casos = {
        {"inside the limits", leitura("1003", 3000001, "05", "25600"), 25.0, QVariant()},
        {"at the minimum", leitura("1003", 3000002, "05", "20600"), 20.0, QVariant()},
        {"at the maximum", leitura("1003", 3000003, "10", "30600"), 30.0, QVariant()},
        {"standard weight", leitura("1002", 3000004, "05", "15999"), 15.0, 15.399},
    };
    // The plant is not rebuilt between these cases, so n is both the number of boxes recorded so
    // far and the next expected value of the box number sequence. Each case also needs a pre-label
    // of its own.
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ++n;
        const RespostaLeitura r = ler(c.leitura);
        ASSERT_EQ(r.tipo, RespostaLeitura::Tipo::Aceita) << r.vERRO.toStdString();
        const double lote = ciclo_->loteEntrada();
        // A lot number above zero is the cycle's sign that a box was recorded; the row is then
        // looked up by it.
        ASSERT_GT(lote, 0);
        // The company's mask "00000000", then the line's factory code in "000".
        EXPECT_EQ(ciclo_->numeroCaixa(),
                  QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')) + QStringLiteral("003"));
        db::Query l(
            QStringLiteral("select * from kesto_pcp.lote_entrada where id_lote_entrada = ") +
            QString::number(qint64(lote)));
        l.open();
        ASSERT_FALSE(l.isEmpty());
        EXPECT_EQ(l.field(QStringLiteral("numero_caixa")).asString(), ciclo_->numeroCaixa());
        EXPECT_DOUBLE_EQ(l.field(QStringLiteral("peso")).asFloat(), c.peso);
        EXPECT_EQ(l.field(QStringLiteral("peso_padrao_real")).isNull(), c.pesoPadraoReal.isNull());
        // Asked only when a real weight is expected, since a null column has no figure to compare.
        if (!c.pesoPadraoReal.isNull()) {
            EXPECT_DOUBLE_EQ(l.field(QStringLiteral("peso_padrao_real")).asFloat(),
                             c.pesoPadraoReal.toDouble());
        }
        EXPECT_DOUBLE_EQ(l.field(QStringLiteral("tara_total")).asFloat(), 0.6);
        EXPECT_EQ(l.field(QStringLiteral("tipo_movimento")).asInteger(), 1);
        EXPECT_EQ(l.field(QStringLiteral("especie_movimento")).asString(), QStringLiteral("PRD"));
        EXPECT_EQ(l.field(QStringLiteral("codigo_almoxarifado")).asInteger(), 20);
        EXPECT_EQ(l.field(QStringLiteral("origem")).asString(), QStringLiteral("P"));
        EXPECT_EQ(l.field(QStringLiteral("id_tabela_pcp")).asInteger(), 1003);
        EXPECT_EQ(l.field(QStringLiteral("id_linha_producao")).asInteger(), 3);
        EXPECT_EQ(l.field(QStringLiteral("codigo_sif")).asInteger(), 4321);
        EXPECT_EQ(l.field(QStringLiteral("producao")).asInteger(), 1);
        EXPECT_TRUE(l.field(QStringLiteral("id_processo")).isNull());

        const Registro e = ultimoEvento();
        EXPECT_EQ(e.campo(QStringLiteral("mensagem_erro")).asString(), kGeradoLoteEntrada);
        // The event and the entry lot must point to the same box: this column joins them, and it
        // is null in the events of boxes refused by a check.
        EXPECT_EQ(e.campo(QStringLiteral("id_lote_entrada")).asFloat(), lote);
        // Takes the ten characters after the nine of the product, so 0003000001 becomes 3000001.
        EXPECT_EQ(e.campo(QStringLiteral("id_pre_etiqueta")).asInteger(),
                  c.leitura.mid(9, 10).toLongLong());
        EXPECT_EQ(e.campo(QStringLiteral("id_linha_producao")).asInteger(), 3);
        EXPECT_EQ(e.campo(QStringLiteral("id_tabela_pcp")).asInteger(), 1003);
        EXPECT_EQ(e.campo(QStringLiteral("string_plc")).asString(), c.leitura);
    }
    // One label per box reached the printer, each with its box number.
    const QList<QByteArray> etiquetas = impressora_.aguardarConexoes(n);
    // Stops here if labels are missing, because the next line indexes the list. The messages
    // caught by the displayer are printed with the failure, as they may name the reason.
    ASSERT_EQ(etiquetas.size(), n) << mensagens_.join(u'\n').toStdString();
    // The first box number is 00000001 followed by the factory code 003. The label carries the
    // number that was stored, so both have to come from the same draw of the sequence.
    EXPECT_TRUE(etiquetas[0].contains("00000001003"));

    // The same pre-label again is a used box.
    const RespostaLeitura r = ler(casos[0].leitura);
    // The weight and the pieces are as good as the first time; the recorded pre-label alone causes
    // the refusal.
    EXPECT_EQ(r.vERRO, erro(5));

    // A company without a production movement type: written as null, without a species.
    sql(QStringLiteral("update kesto_pcp.parametros set producao = null"));
    // Pre-labels 3000001 to 3000004 were used up by the table, so this box takes the next one; a
    // used one would be refused before the movement type mattered.
    ASSERT_EQ(ler(leitura("1003", 3000005, "05", "25600")).tipo, RespostaLeitura::Tipo::Aceita);
    db::Query l(
        QStringLiteral("select tipo_movimento, especie_movimento from kesto_pcp.lote_entrada"
                       " where id_lote_entrada = ") +
        QString::number(qint64(ciclo_->loteEntrada())));
    l.open();
    EXPECT_TRUE(l.field(QStringLiteral("tipo_movimento")).isNull());
    EXPECT_TRUE(l.field(QStringLiteral("especie_movimento")).asString().isEmpty());
}

TEST_F(CicloProducaoTest, AUnitItemIsConcludedAtItsTenthBoxButNeverOnAsuan) {
    // Both items are switched to units, since the second half uses item 10011. Counting in units
    // makes the tenth box, and not its weight or pieces, the one that fills the order.
    sql(
        QStringLiteral("update kesto_pcp.item_tabela_pcp set tipo_unidade_medida = 'U',"
                       " quantidade_produzir = 10 where id_item_tabela_pcp in (10011, 10031)"));
    const QString situacao3 = QStringLiteral(
        "select situacao from kesto_pcp.item_tabela_pcp where id_item_tabela_pcp = 10031");
    // The state is checked before each box. At i = 10 it must still be open with nine boxes
    // recorded, and after that box it must be concluded, so closing one box early or late fails
    // the test.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(valor(situacao3).toString(), QStringLiteral("A")) << i;
        const RespostaLeitura r = ler(leitura("1003", 3000000 + i, "05", "25600"));
        ASSERT_EQ(r.tipo, RespostaLeitura::Tipo::Aceita) << i << r.vERRO.toStdString();
    }
    EXPECT_EQ(valor(situacao3).toString(), QStringLiteral("C"));
    // The next box finds no open item of the product.
    EXPECT_EQ(ler(leitura("1003", 3000011, "05", "25600")).vERRO, erro(6));

    // With a quantity of 1, a single box would conclude this item under the rule seen above.
    sql(
        QStringLiteral("update kesto_pcp.item_tabela_pcp set quantidade_produzir = 1"
                       " where id_item_tabela_pcp = 10011"));
    // 20600 g leaves 20.0 kg, which is accepted, so the item stays open because of the Asuan line
    // and not because the box was refused.
    const RespostaLeitura r = ler(leitura("1001", 1000003, "05", "20600"), QStringLiteral("Asuan"));
    ASSERT_EQ(r.tipo, RespostaLeitura::Tipo::Aceita) << r.vERRO.toStdString();
    EXPECT_EQ(valor(QStringLiteral("select situacao from kesto_pcp.item_tabela_pcp"
                                   " where id_item_tabela_pcp = 10011"))
                  .toString(),
              QStringLiteral("A"));
}

// Line 3's product 1005 goes to order 1106, whose destination files boxes into lots; here it
// also takes the first box of each lot as a sample. The sample is filed but not recorded and
// comes back as an uncollected sample; the next box joins its lot in the same unit as its entry
// lot, adding its weight to the lot's.
TEST_F(CicloProducaoTest, BoxesOfALotDestinationAreFiledIntoTheirLotWhenRecorded) {
    // Both switches are needed for this scene: the destination takes samples per lot, and the
    // first box of a lot is the sample.
    sql(
        QStringLiteral("update kesto_pec.destino_abate set utiliza_coleta_lote = 1,"
                       " coleta_primeira_caixa_lote = 1 where id_destino_abate = 4"));
    const QString lotePreEtiqueta = QStringLiteral(
        "select id_lote_separacao from kesto_pcp.pre_etiqueta where id_pre_etiqueta = %1");
    const qint64 lotes = contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"));

    // A rejected reply that still has a lasting effect: no entry lot is added, but the pre-label
    // is marked as a sample and put into a lot. The next lines check each of these.
    EXPECT_EQ(ler(leitura("1005", 3000101, "05", "18600")).vERRO, erro(20));
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")), lotes);
    EXPECT_EQ(valor(QStringLiteral("select amostra from kesto_pcp.pre_etiqueta"
                                   " where id_pre_etiqueta = 3000101"))
                  .toString(),
              QStringLiteral("S"));
    // The lot that the sample opened. The following box must end up in this same lot, so its id is
    // kept for the comparison.
    const QVariant lote = valor(lotePreEtiqueta.arg(3000101));
    ASSERT_TRUE(lote.isValid());
    const QString pesoLote = QStringLiteral(
                                 "select peso_produzido from kesto_pcp.lote_separacao"
                                 " where id_lote_separacao = ") +
                             QString::number(lote.toLongLong());
    // Read after the sample and before the recorded box, so that the difference later is the
    // weight of that one box. Whether the sample itself counts makes no difference to the check.
    const double pesoAmostra = valor(pesoLote).toDouble();
    // The same reading gets another code now: the first pass turned the box into a sample, and
    // until it is collected it is refused as one.
    EXPECT_EQ(ler(leitura("1005", 3000101, "05", "18600")).vERRO, erro(18));

    const RespostaLeitura r = ler(leitura("1005", 3000102, "05", "18600"));
    ASSERT_EQ(r.tipo, RespostaLeitura::Tipo::Aceita) << r.vERRO.toStdString();
    // The second box does not open a lot of its own and is not taken as another sample.
    EXPECT_EQ(valor(lotePreEtiqueta.arg(3000102)), lote);
    const double pesoCaixa =
        valor(QStringLiteral("select peso from kesto_pcp.lote_entrada where id_lote_entrada = ") +
              QString::number(qint64(ciclo_->loteEntrada())))
            .toDouble();
    // Compared with a small tolerance because the lot's weight is a sum of decimal fractions held
    // in doubles.
    EXPECT_NEAR(valor(pesoLote).toDouble(), pesoAmostra + pesoCaixa, 1e-6);
}

TEST_F(CicloProducaoTest, ALabelThatCannotBePrintedLeavesTheBoxRecordedAndOneRejection) {
    // Points the printer at a local port where nobody listens, so the connection is refused while
    // everything before the label works normally.
    definirImpressora(QStringLiteral("tcp://127.0.0.1:%1").arg(test::portaFechada()));
    const QString texto = leitura("1003", 3000001, "05", "25600");
    const RespostaLeitura r = ler(texto);
    // The reply is a rejection although the box has been recorded: without a label it cannot go
    // on, but its entry lot stays and keeps its number. Anyone handling this reply must not take a
    // rejection as proof that nothing was written.
    EXPECT_EQ(r.tipo, RespostaLeitura::Tipo::Rejeitada);
    EXPECT_EQ(r.vERRO, erro(9992));
    ASSERT_GT(ciclo_->loteEntrada(), 0);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"
                                    " where id_lote_entrada = ") +
                     QString::number(qint64(ciclo_->loteEntrada()))),
              1);
    // Sorted by id to get the events in the order they were written.
    db::Query e(
        QStringLiteral("select mensagem_erro, id_lote_entrada from"
                       " kesto_pcp.producao_automatica where id_pre_etiqueta = 3000001"
                       " order by id_producao_automatica"));
    e.open();
    QStringList mensagens;
    for (e.first(); !e.eof(); e.next()) {
        mensagens << e.field(QStringLiteral("mensagem_erro")).asString();
        EXPECT_EQ(e.field(QStringLiteral("id_lote_entrada")).asFloat(), ciclo_->loteEntrada());
    }
    // The production event comes first, followed by two events with code 9992. All three name the
    // entry lot, so the failed label can be traced back to the recorded box.
    EXPECT_EQ(mensagens, (QStringList{kGeradoLoteEntrada, erro(9992), erro(9992)}));
}

TEST_F(CicloProducaoTest, AFailureInsideTheRecordingLeavesNothingAndARereadPasses) {
    // The two engines differ in trigger syntax, and PostgreSQL also needs a function for the
    // trigger to call. Either way it fires just for the text of the production event, so the
    // failure event written later to the same table gets through.
    const bool pg = db::Data_Base().engine() == db::Engine::Postgres;
    if (pg) {
        sql(QStringLiteral(
            "create function kesto_pcp.falha_teste() returns trigger language plpgsql as"
            " $$ begin raise exception 'falha de teste'; end $$"));
        sql(QStringLiteral(
            "create trigger falha_teste before insert on kesto_pcp.producao_automatica"
            " for each row when (new.mensagem_erro = 'Gerado Lote Entrada')"
            " execute function kesto_pcp.falha_teste()"));
    } else {
        sql(QStringLiteral(
            "create trigger kesto_pcp.falha_teste before insert on producao_automatica"
            " when new.mensagem_erro = 'Gerado Lote Entrada'"
            " begin select raise(abort, 'falha de teste'); end"));
    }
    // With a quantity of 1 this very box would conclude the item. Finding it still open afterwards
    // shows that the conclusion did not survive the failed recording either.
    sql(
        QStringLiteral("update kesto_pcp.item_tabela_pcp set tipo_unidade_medida = 'U',"
                       " quantidade_produzir = 1 where id_item_tabela_pcp = 10031"));
    const qint64 lotes = contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"));
    const QString texto = leitura("1003", 3000001, "05", "25600");
    EXPECT_THROW(ler(texto), std::exception);
    // The cycle must not go on reporting the number of a lot that was rolled back.
    EXPECT_EQ(ciclo_->loteEntrada(), 0);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")), lotes);
    EXPECT_EQ(valor(QStringLiteral("select situacao from kesto_pcp.item_tabela_pcp"
                                   " where id_item_tabela_pcp = 10031"))
                  .toString(),
              QStringLiteral("A"));
    // The failure event, written outside the rolled-back transaction.
    const Registro e = ultimoEvento();
    // The event holds the reading and the pre-label but no entry lot, so the log shows that the
    // box was seen and not recorded. Written inside the transaction, it would have vanished with
    // the rest.
    EXPECT_EQ(e.campo(QStringLiteral("string_plc")).asString(), texto);
    EXPECT_EQ(e.campo(QStringLiteral("id_pre_etiqueta")).asInteger(), 3000001);
    EXPECT_TRUE(e.campo(QStringLiteral("id_lote_entrada")).isNull());

    sql(pg ? QStringLiteral("drop trigger falha_teste on kesto_pcp.producao_automatica")
           : QStringLiteral("drop trigger kesto_pcp.falha_teste"));
    // The same text passes now. An event without an entry lot does not make the pre-label used, so
    // a box hit by a failure can simply be read again.
    const RespostaLeitura r = ler(texto);
    EXPECT_EQ(r.tipo, RespostaLeitura::Tipo::Aceita) << r.vERRO.toStdString();
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada")), lotes + 1);
}

TEST_F(CicloProducaoTest, TheDatabaseRefusesASecondProductionEventForOnePreLabel) {
    // Calls GravarEvento directly, past the cycle's own check for used boxes, to show that the
    // table itself keeps the rule. Two stations that both pass that check at the same moment
    // depend on it.
    DadosEvento d;
    d.vLinhaProducao = 3;
    // In this structure the ten-digit text is the pre-label, here 3000001, not the printed box
    // number.
    d.FNumeroCaixa = QStringLiteral("0003000001");
    d.vIdLoteEntrada = 1;
    GravarEvento(db::Data_Base(), EventoProducao(d));
    EXPECT_THROW(GravarEvento(db::Data_Base(), EventoProducao(d)), db::DatabaseError);
    // Error events of the pre-label are not limited.
    d.vERRO = erro(5);
    GravarEvento(db::Data_Base(), EventoErro(d));
    GravarEvento(db::Data_Base(), EventoErro(d));
}

// Two stations (two sessions) record the same pre-label at the same moment: one records it, the
// other is told the box is used.
TEST_F(CicloProducaoTest, TwoStationsRecordingOnePreLabelRecordItOnce) {
    if (db::Data_Base().engine() != db::Engine::Postgres)
        GTEST_SKIP() << "two sessions writing at once is the server's case";
    // What the checks would have handed over for a good box, filled in by hand because the
    // recording is called without the cycle. The weight is net: 25600 g less the 0.6 kg tare gives
    // 25.
    DadosGravacao d;
    d.vLinhaProducao = 3;
    d.FNumeroCaixa = QStringLiteral("0003000001");
    d.FCodigoProduto = QStringLiteral("1003");
    d.FSequencialProduto = QStringLiteral("103");
    d.FPecas = QStringLiteral("05");
    d.FRetorno = leitura("1003", 3000001, "05", "25600");
    d.numero_op = QStringLiteral("1003");
    d.Peso_Gravar = 25;
    d.tipo_movimento = QStringLiteral("1");
    d.id_tabela_pcp = 1003.0;
    d.id_item_tabela_pcp = 10031.0;
    d.sequencial_produto = 103.0;
    d.tipo_unidade_medida = QStringLiteral("P");
    // Several rounds, since the two threads may meet at a different point each time.
    for (int rodada = 0; rodada < 5; ++rodada) {
        SCOPED_TRACE(rodada);
        // A fresh pre-label per round, 3000001 up to 3000005; the one of the round before is
        // already used and would make both stations fail.
        d.FNumeroCaixa = QStringLiteral("%1").arg(3000001 + rodada, 10, 10, QLatin1Char('0'));
        // Each thread has its own connection and therefore its own transaction. On a shared one
        // the two recordings could not compete as two stations do.
        db::Connection a(QStringLiteral("estacao_a")), b(QStringLiteral("estacao_b"));
        banco_->connect(a);
        banco_->connect(b);
        ResultadoGravacao ra, rb;
        std::atomic<int> prontos{0};
        const auto gravar = [&](db::Connection& c, ResultadoGravacao& r) {
            GravacaoProducao g(c);
            // Each thread reports ready and spins until the other has too. The recording object is
            // built before this point, so its cost does not spread the two starts apart.
            ++prontos;
            while (prontos.load() < 2)
                std::this_thread::yield();
            try {
                r = g.Gravar(d);
            } catch (const std::exception& e) {
                // An exception leaving a std::thread function ends the program. Kept as text, it
                // fails the counts below instead, because it is neither empty nor the message for
                // code 5.
                r.vERRO = QString::fromUtf8(e.what());
            }
        };
        std::thread ta(gravar, std::ref(a), std::ref(ra));
        std::thread tb(gravar, std::ref(b), std::ref(rb));
        ta.join();
        tb.join();
        // Read after both joins, when no thread writes the results any more. Which station wins is
        // left open: one result must have no error and the other must be a used box.
        const QStringList erros{ra.vERRO, rb.vERRO};
        EXPECT_EQ(erros.count(QString()), 1);
        EXPECT_EQ(erros.count(erro(5)), 1);
        EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                                        " where id_pre_etiqueta = ") +
                         QString::number(3000001 + rodada)),
                  1);
        // The loser may report no lot or the id of one that was rolled back. Looking for both ids
        // covers either case, and one row must exist.
        EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada l"
                                        " where l.id_lote_entrada in (") +
                         QString::number(qint64(ra.vIdLoteEntrada)) + u',' +
                         QString::number(qint64(rb.vIdLoteEntrada)) + u')'),
                  1);
    }
}

// ---- a Torfresma line end to end --------------------------------------------------------------

// Line 3 started in the station window with the production cycle, its controller esteira-sim.
// What the disk pays for a box: a recorded box commits once (the order list's scratch rows are
// undone, the label layout's use is stamped inside the recording), a rejected one at most once
// (its event). The layout's use is still stamped once per label.
TEST_F(CicloProducaoTest, ARecordedBoxCommitsOnceAndARejectedOneAtMostOnce) {
    // The demo item is given a template layout whose use counter starts at 0, so the stamping of
    // its use is part of the commits being counted.
    inserirLayout(94);
    sql(
        QStringLiteral("update kesto_pcp.item_tabela_pcp set id_layout_exp = 94"
                       " where id_item_tabela_pcp = 10031"));
    // Order matters here: the last row repeats the pre-label that the first one records. The
    // overweight box leaves 40.0 kg net, above the 30 kg limit.
    const struct {
        const char* nome;
        QString leitura;
        RespostaLeitura::Tipo tipo;
        qint64 commits;
    } casos[] = {
        {"recorded", leitura("1003", 3000001, "05", "25600"), RespostaLeitura::Tipo::Aceita, 1},
        {"recorded again", leitura("1003", 3000002, "05", "25600"), RespostaLeitura::Tipo::Aceita,
         1},
        {"over the weight limit", leitura("1003", 3000003, "05", "40600"),
         RespostaLeitura::Tipo::Rejeitada, 1},
        {"a box already used", leitura("1003", 3000001, "05", "25600"),
         RespostaLeitura::Tipo::Rejeitada, 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new count starts for each reading, so the set-up and the earlier cases are not
        // included.
        db::ContagemCommits contagem(db::Data_Base());
        const RespostaLeitura r = ler(c.leitura);
        EXPECT_EQ(r.tipo, c.tipo) << r.vERRO.toStdString();
        // A recorded box writes its lot, event, item state and layout use, so a count of 2 would
        // mean that one of them had slipped out of the common transaction.
        EXPECT_EQ(contagem.desdeMarca(), c.commits);
    }
    // Two labels for four readings: the preparation switches error labels off, so the rejected
    // boxes print none.
    ASSERT_EQ(impressora_.aguardarConexoes(2).size(), 2);
    EXPECT_EQ(contar(QStringLiteral("select quantidade_utilizacao from kesto_ven.layout_exp"
                                    " where id_layout_exp = 94")),
              2);
    // Scratch rows left behind here would mean that the order list had been kept by a commit and
    // not undone.
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto.clausula_in_sessao")), 0);
}

// Adds the station window to the cycle fixture. The line is pointed at a free local port,
// esteira-sim plays the controller on that port, and a test talks to it with commands such as
// send, again and connect, then reads the replies from its output. A test presses start through
// iniciar after it has prepared its rows.
class LinhaTorfresma : public CicloProducaoTest {
protected:
    void SetUp() override {
        CicloProducaoTest::SetUp();
        // The order counts: the base fixture provides the database, the line's row gets the port,
        // and the window opens after that so that it reads the new address.
        porta_ = portaLivre();
        teste::apontarLinhaTorfresma(porta_, 1);
        linha_.emplace();
        linha_->abrir();
    }
    void TearDown() override {
        // The window goes before the database it works on.
        linha_.reset();
        CicloProducaoTest::TearDown();
    }
    bool iniciar() { return linha_->iniciar(); }
    // What the station said: its messages, warnings and caught exceptions.
    std::string mensagens() const {
        return (mensagens_ + linha_->mensagens).join(u'\n').toStdString();
    }
    // The replies connection n received so far.
    static QStringList respostas(test::SimProcesso& sim, int n) {
        // The space at the end belongs to the prefix: without it connection 1 would also collect
        // the lines of connection 10. What remains after the cut is the bare reply.
        const QString prefixo = QStringLiteral("recv %1 ").arg(n);
        QStringList r;
        for (const QString& l : sim.saida())
            if (l.startsWith(prefixo)) r << l.mid(prefixo.size());
        return r;
    }

    quint16 porta_ = 0;
    std::optional<teste::LinhaNaJanela> linha_;
};

// The doubled backslashes keep \xe7 and \xe3 as plain characters, the way the simulator writes the
// Latin-1 bytes of the two accented letters. With single ones the string would hold the letters
// themselves and match no output.
const QString kOk = QStringLiteral("200: Transa\\xe7\\xe3o OK");  // as esteira-sim shows it

TEST_F(LinhaTorfresma, RecordsGoodBoxesRejectsBadOnesAndRepeatsItsReply) {
    // One good box and one overweight box are each sent in the first run and again after a
    // restart. Replies alone cannot tell a repeated answer from a second recording, so the tables
    // are counted at the end of both runs.
    ASSERT_TRUE(iniciar()) << mensagens();
    const quint16 porta = porta_;
    auto* botao = linha_->botao.data();
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta)});
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 1")));
    // Fixed to connection 1 and read afresh at each call, so the waits below see the list grow.
    const auto respostas = [&sim] { return LinhaTorfresma::respostas(sim, 1); };
    const QString ok = kOk;
    const QString boa = leitura("1003", 3000001, "05", "25600");
    const QString pesada = leitura("1003", 3000002, "05", "31000");
    // This ok is the simulator accepting the command. The station's answer arrives later in its
    // output, which is why the reply is awaited separately.
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + boa), QStringLiteral("ok"));
    ASSERT_TRUE(ate([&] { return respostas().size() == 1; })) << mensagens();
    EXPECT_EQ(respostas()[0], ok);
    // The controller missed the reply and sends the box again: same reply, nothing written.
    EXPECT_EQ(sim.comando(QStringLiteral("again")), QStringLiteral("ok"));
    // Waits for the count and not for the text: the second reply equals the first, so its text
    // alone would prove nothing.
    ASSERT_TRUE(ate([&] { return respostas().size() == 2; }));
    EXPECT_EQ(respostas()[1], ok);
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + pesada), QStringLiteral("ok"));
    ASSERT_TRUE(ate([&] { return respostas().size() == 3; }));
    // 31000 g less the tare is 30.4 kg, over the 30 kg limit, hence code 9.
    EXPECT_TRUE(respostas()[2].startsWith(QStringLiteral("400: ERROR_0009")))
        << respostas()[2].toStdString();

    // Still one event after two sends of the good box; a second look at it would have added one
    // for a used box.
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                                    " where id_pre_etiqueta = 3000001")),
              1);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"
                                    " where id_linha_producao = 3")),
              1);
    EXPECT_EQ(valor(QStringLiteral("select mensagem_erro from kesto_pcp.producao_automatica"
                                   " where id_pre_etiqueta = 3000002"))
                  .toString(),
              erro(9));
    // The box label and the error label reached the printer.
    EXPECT_EQ(impressora_.aguardarConexoes(2).size(), 2);

    // After a restart of the station (a new window: nothing of the old one's memory) the
    // controller, connected again, repeats both boxes. The recorded one gets its reply from the
    // line's journal and nothing is written; the rejected one is looked at again (a second error
    // event); another reading of the used pre-label is a used box.
    botao->click();
    // The old reading thread must be gone before its window closes and another one starts on the
    // same port.
    ASSERT_TRUE(ate([&] { return !ThreadLeituraAtual; }));
    linha_->fechar();
    linha_->abrir();
    ASSERT_TRUE(iniciar()) << mensagens();
    // The simulator numbers its connections, so replies after the restart are found under 2 and
    // the list for it starts empty.
    EXPECT_TRUE(sim.comando(QStringLiteral("connect")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 2")));
    const auto depois = [&sim] { return LinhaTorfresma::respostas(sim, 2); };
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + boa), QStringLiteral("ok"));
    ASSERT_TRUE(ate([&] { return depois().size() == 1; }));
    EXPECT_EQ(depois()[0], ok);
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + pesada), QStringLiteral("ok"));
    ASSERT_TRUE(ate([&] { return depois().size() == 2; }));
    EXPECT_TRUE(depois()[1].startsWith(QStringLiteral("400: ERROR_0009")))
        << depois()[1].toStdString();
    // Same pre-label, but 25700 g in place of 25600, so the text is not a repeat of the recorded
    // reading. It goes through the checks and is refused as a used box.
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + leitura("1003", 3000001, "05", "25700")),
              QStringLiteral("ok"));
    ASSERT_TRUE(ate([&] { return depois().size() == 3; }));
    EXPECT_TRUE(depois()[2].startsWith(QStringLiteral("400: ERROR_0005")))
        << depois()[2].toStdString();
    // The production event of the first run and the used-box event just added. The repeat answered
    // after the restart wrote nothing, or there would be three.
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                                    " where id_pre_etiqueta = 3000001")),
              2);
    // One overweight event from each run: a rejected box is checked again after the restart and
    // logged again.
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                                    " where id_pre_etiqueta = 3000002")),
              2);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"
                                    " where id_linha_producao = 3")),
              1);
}

// A failure that is not the box's stops the station with a failure event and no reply; once
// started again, the controller's repeat of that box is processed and recorded.
TEST_F(LinhaTorfresma, AnUnexpectedFailureStopsTheLineAndTheRepeatIsRecordedAfterwards) {
    const bool pg = db::Data_Base().engine() == db::Engine::Postgres;
    // The trigger refuses every entry lot but leaves the event table alone, so the recording fails
    // while the failure event can still be written.
    sql(pg ? QStringLiteral("create function kesto_pcp.falha_teste() returns trigger"
                            " language plpgsql as $$ begin raise exception 'falha'; end $$")
           : QStringLiteral("create trigger kesto_pcp.falha_teste before insert on lote_entrada"
                            " begin select raise(abort, 'falha'); end"));
    // In the embedded file the statement above already holds the trigger; on PostgreSQL it created
    // the function alone, and the trigger is attached here.
    if (pg)
        sql(
            QStringLiteral("create trigger falha_teste before insert on kesto_pcp.lote_entrada"
                           " for each row execute function kesto_pcp.falha_teste()"));
    ASSERT_TRUE(iniciar()) << mensagens();
    test::SimProcesso sim(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(porta_)});
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 1")));
    const QString boa = leitura("1003", 3000001, "05", "25600");
    EXPECT_EQ(sim.comando(QStringLiteral("send ") + boa), QStringLiteral("ok"));
    // The button goes back to "Iniciar" when the line has stopped, which is the outward sign that
    // the failure was handled.
    ASSERT_TRUE(ate([&] { return linha_->botao->text() == QStringLiteral("Iniciar"); }));
    EXPECT_TRUE(linha_->janela->estado().vErroThread);
    // One event without an entry lot: the box was seen, and nothing of it was recorded.
    EXPECT_EQ(
        contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                              " where id_pre_etiqueta = 3000001 and id_lote_entrada is null")),
        1);
    // The silence is on purpose. A reply of either kind would close the matter for the controller,
    // while a box without one is sent again.
    EXPECT_TRUE(respostas(sim, 1).isEmpty());

    sql(pg ? QStringLiteral("drop trigger falha_teste on kesto_pcp.lote_entrada")
           : QStringLiteral("drop trigger kesto_pcp.falha_teste"));
    // The button can change before the thread has ended; starting while ThreadLeituraAtual is
    // still set would mix two runs.
    ASSERT_TRUE(ate([&] { return !ThreadLeituraAtual; }));
    ASSERT_TRUE(iniciar()) << mensagens();
    EXPECT_TRUE(sim.comando(QStringLiteral("connect")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(sim.esperarSaida(QStringLiteral("connected 2")));
    // Sends the last reading once more, over the new connection, as a controller does that never
    // had its reply.
    EXPECT_EQ(sim.comando(QStringLiteral("again")), QStringLiteral("ok"));
    EXPECT_TRUE(sim.esperarSaida(QStringLiteral("recv 2 ") + kOk));
    // The failed attempt left no entry lot behind, so the repeat makes exactly one.
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.lote_entrada"
                                    " where id_linha_producao = 3")),
              1);
}

}  // namespace
}  // namespace esteira::station
