// Field-list layouts through the label job, on a TCP printer.
#include <QDir>
#include <QTemporaryDir>

#include "banco_etiquetas_teste.h"

using namespace esteira;
using labels::TEtiqueta;

namespace {

// Layout fields name their columns by these aliases. Only the first four characters of the badge
// are compared, so a request for AB12-99 finds AB12-01 and AB12-02, and the order by fixes which
// one is printed first. PESO is read from id_lote_abate, where abate() stores the weight.
const char* const kSqlDados =
    "SELECT r.cracha AS \"CRACHA\", r.codigo_empresa AS \"EMPRESA\", r.id_lote_abate AS \"PESO\", "
    "r.data_abate AS \"ABATE\", r.resultado_classificacao AS \"CLASSE\" "
    "FROM kesto_pec.registro_abate r WHERE SUBSTR(r.cracha, 1, 4) = SUBSTR(:CRACHA, 1, 4) "
    "ORDER BY r.id_registro_abate";

// One field of a layout. Type C prints conteudo as it stands, V prints the column that conteudo
// names, and U prints such a column after decoding its hex text. registro counts from 1 and points
// into the fixos list of layoutLegado; a null formato and a tamanho of 0 are stored as NULL.
struct Campo {
    int registro;
    const char* tipo;
    const char* conteudo;
    const char* formato = nullptr;
    int tamanho = 0;
    int eliminaEspaco = 0;
};

// Gives each test two slaughter rows, no leftover layout fields and a runtime folder of its own,
// in which label files can be looked for after a job.
class Legado : public test::BancoEtiquetas {
protected:
    void SetUp() override {
        BancoEtiquetas::SetUp();
        // Fields refer to records by id, so they are deleted before the records.
        executar("delete from kesto_ven.layout_exp_campo");
        executar("delete from kesto_ven.layout_exp_registro");
        executar("delete from kesto_pec.registro_abate");
        ASSERT_TRUE(pasta_.isValid());
        qputenv("XDG_RUNTIME_DIR", pasta_.path().toLocal8Bit());
        // The two rows differ in what the masks have to handle: midnight against 14:05, a number
        // with thousands against a negative fraction, and a null class against B.
        abate(1, "AB12-01", QDateTime(QDate(2026, 3, 3), QTime(0, 0)), 1234.5, QVariant());
        abate(2, "AB12-02", QDateTime(QDate(2026, 3, 3), QTime(14, 5)), -0.25, QStringLiteral("B"));
    }
    void TearDown() override {
        qunsetenv("XDG_RUNTIME_DIR");
        BancoEtiquetas::TearDown();
    }

    // The weight goes into id_lote_abate, the column that kSqlDados reads as PESO. Company 1 and
    // imprimiu 0 are the same for both rows, so a later 1 in imprimiu comes from a job.
    static void abate(int id, const char* cracha, const QDateTime& data, double peso,
                      const QVariant& classe) {
        db::Query q(QStringLiteral(
            "insert into kesto_pec.registro_abate (id_registro_abate, id_lote_abate, "
            "codigo_empresa, data_abate, cracha, resultado_classificacao, imprimiu) values (:id, "
            ":peso, 1, :data, :cracha, :classe, 0)"));
        q.bind("id", id, db::ParamType::Integer);
        q.bind("peso", peso, db::ParamType::Float);
        q.bind("data", data, db::ParamType::DateTime);
        q.bind("cracha", QString::fromUtf8(cracha), db::ParamType::Text);
        q.bind("classe", classe, db::ParamType::Text);
        q.execSql();
    }
    // A field-list layout: records 1, 2, ... in the order given, fixo per record.
    static void layoutLegado(double id, const QString& sql, const QList<int>& fixos,
                             const QList<Campo>& campos, int ativo = 1) {
        // A novo_layout of 0 marks a field-list layout rather than a template, and the use count
        // starts at 0 so that usosLayout shows just the jobs of the test.
        db::Query l(QStringLiteral(
            "insert into kesto_ven.layout_exp (id_layout_exp, descricao, sql, ativo, "
            "novo_layout, quantidade_utilizacao) values (:id, 'Lista', :sql, :ativo, 0, 0)"));
        l.bind("id", id, db::ParamType::Float);
        l.bind("sql", sql, db::ParamType::Text);
        l.bind("ativo", ativo, db::ParamType::Integer);
        l.execSql();
        for (int r = 0; r < fixos.size(); ++r) {
            db::Query q(
                QStringLiteral("insert into kesto_ven.layout_exp_registro (id_layout_exp_registro, "
                               "id_layout_exp, ordem, fixo) values (:id, :layout, :ordem, :fixo)"));
            // Record ids derive from the layout id: layout 40 gets 4001, 4002 and so on. The
            // fields below compute the same number from c.registro, so the two formulas must
            // change together.
            q.bind("id", id * 100 + r + 1, db::ParamType::Float);
            q.bind("layout", id, db::ParamType::Float);
            q.bind("ordem", r + 1, db::ParamType::Integer);
            q.bind("fixo", fixos[r], db::ParamType::Integer);
            q.execSql();
        }
        for (int i = 0; i < campos.size(); ++i) {
            const Campo& c = campos[i];
            db::Query q(QStringLiteral(
                "insert into kesto_ven.layout_exp_campo (id_layout_exp_campo, "
                "id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo, "
                "elimina_espaco_vazio) values (:id, :registro, :ordem, :tipo, :formato, "
                ":tamanho, :conteudo, :elimina)"));
            q.bind("id", id * 1000 + i, db::ParamType::Float);
            q.bind("registro", id * 100 + c.registro, db::ParamType::Float);
            q.bind("ordem", i, db::ParamType::Integer);
            q.bind("tipo", QString::fromUtf8(c.tipo), db::ParamType::Text);
            q.bind("formato", c.formato ? QVariant(QString::fromUtf8(c.formato)) : QVariant(),
                   db::ParamType::Text);
            // Zero means no width and is stored as NULL. A negative width is not zero, so the
            // bad-width case really reaches the table.
            q.bind("tamanho", c.tamanho ? QVariant(c.tamanho) : QVariant(), db::ParamType::Integer);
            q.bind("conteudo", QString::fromUtf8(c.conteudo), db::ParamType::Text);
            q.bind("elimina", c.eliminaEspaco, db::ParamType::Integer);
            q.execSql();
        }
    }
    // The demo's kind of layout: a free record, a fixed record with a null kept as blanks, a
    // free record of masked date and number, and a closing record.
    static void layoutCaixa(double id) {
        // Traced for the first row: CX padded to 4, the null class as 2 blanks, AB12-01 padded to
        // 8 and 001 padded to 5 give "CX    AB12-01 001" once the line's trailing blanks are
        // trimmed. The mask 9G990D000 is ten characters wide with its sign, so 1234.5 gets one
        // leading blank and -0.25 four. In record 3 the class has no width and drops its blanks,
        // so a null adds nothing and B follows the weight directly.
        layoutLegado(id, QString::fromUtf8(kSqlDados), {0, 1, 0, 0},
                     {
                         {1, "C", "^XA^CI0"},
                         {2, "C", "CX", nullptr, 4},
                         {2, "V", "CLASSE", nullptr, 2},
                         {2, "V", "CRACHA", nullptr, 8},
                         {2, "V", "EMPRESA", "FM000", 5},
                         {3, "V", "ABATE", "DD/MM/YYYY HH24:MI"},
                         {3, "C", " Peso líquido:"},
                         {3, "V", "PESO", "9G990D000"},
                         {3, "V", "CLASSE", nullptr, 0, 1},
                         {4, "C", "^XZ"},
                     });
    }
    // No row has the badge AB12-99. The prefix comparison in kSqlDados still finds both rows,
    // while a query for the exact badge finds none, which the "no rows" case uses.
    TEtiqueta pedidoLegado(double id) {
        TEtiqueta e = pedido(id, QStringLiteral("ISENTO"));
        e.cracha = QStringLiteral("AB12-99");
        return e;
    }
    // QDir::System also lists entries that are not regular files, such as pipes or broken links,
    // so leftovers of those kinds are noticed too.
    QStringList arquivosDeEtiqueta() {
        return QDir(pasta_.filePath(QStringLiteral("KORVALEN")))
            .entryList({QStringLiteral("etiqueta_*")}, QDir::Files | QDir::System);
    }
    QString imprimiu() {
        return consultar(
            QStringLiteral("select count(*) from kesto_pec.registro_abate where "
                           "imprimiu = 1"));
    }

    QTemporaryDir pasta_;
};

}  // namespace

TEST_F(Legado, FixedAndFreeRecordsGiveTheSameBytesOnEveryEngine) {
    layoutCaixa(40);
    auto job = executarJob(pedidoLegado(40));
    ASSERT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).texto.toStdString();
    EXPECT_TRUE(job->etiquetaImpressa);
    EXPECT_TRUE(job->motivoCancelamento.isEmpty());
    // Lines of the file, each trimmed, joined for the port; the file is in the single-byte
    // code page.
    const QByteArray esperado =
        "^XA^CI0"
        "CX    AB12-01 001"
        "03/03/2026 00:00 Peso l\xEDquido: 1.234,500"
        "^XZ"
        "^XA^CI0"
        "CX  B AB12-02 001"
        "03/03/2026 14:05 Peso l\xEDquido:    -0,250B"
        "^XZ"
        "\r\n";
    // Both rows travel in one connection with one line end at the close, unlike a template, which
    // opens a connection per row.
    EXPECT_EQ(impressora_.aguardarConexoes(1).value(0), esperado);
    // One stamp for the whole job, although two rows were printed.
    EXPECT_EQ(usosLayout(40), 1);
    EXPECT_TRUE(arquivosDeEtiqueta().isEmpty());
    EXPECT_FALSE(job->Impressaodll);
}

// A U field changes the route: the records are joined into one text and sent as UTF-8, so á takes
// two bytes here, while the file route sends í as the single byte \xED. The hex column holds four
// digits per character, low byte first, so 4F00 gives O.
TEST_F(Legado, UnicodeFieldSendsOneTextStraightToThePort) {
    layoutLegado(41,
                 QStringLiteral("SELECT '4F006C00E1002100' AS \"HEX\", r.cracha AS \"C\" FROM "
                                "kesto_pec.registro_abate r WHERE r.id_registro_abate = 1"),
                 {0, 0}, {{1, "C", "^XA^FD"}, {1, "U", "HEX"}, {2, "V", "C"}, {2, "C", "^FS^XZ"}});
    auto job = executarJob(pedidoLegado(41));
    ASSERT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).texto.toStdString();
    EXPECT_TRUE(job->etiquetaImpressa);
    EXPECT_EQ(impressora_.aguardarConexoes(1).value(0),
              QStringLiteral("^XA^FDOlá!AB12-01^FS^XZ\r\n").toUtf8());
    EXPECT_TRUE(arquivosDeEtiqueta().isEmpty());
}

TEST_F(Legado, FieldContentIsNeverSql) {
    // The quote, semicolon and comment sign would alter a statement if the content were pasted
    // into its text.
    const char* const ataque = "x\"; delete from kesto_pec.registro_abate; --";
    // As a constant it is printed as it stands; as a column name it names no column.
    layoutLegado(42, QString::fromUtf8(kSqlDados), {0}, {{1, "C", ataque}, {1, "V", "CRACHA"}});
    // The same text as a column name. The layout's SQL runs unchanged and the name is looked up
    // among its result columns, so the job ends with a message and not with a database error.
    layoutLegado(43, QString::fromUtf8(kSqlDados), {0}, {{1, "V", ataque}});
    auto impresso = executarJob(pedidoLegado(42));
    EXPECT_TRUE(impresso->etiquetaImpressa);
    // The constant is repeated for each of the two rows, with nothing added or escaped.
    EXPECT_EQ(impressora_.aguardarConexoes(1).value(0),
              QByteArray(ataque) + "AB12-01" + QByteArray(ataque) + "AB12-02\r\n");

    auto recusado = executarJob(pedidoLegado(43));
    EXPECT_FALSE(recusado->etiquetaImpressa);
    ASSERT_EQ(mensagens_.size(), 1);
    EXPECT_TRUE(mensagens_[0].texto.contains(QStringLiteral("não é uma coluna do comando SQL")))
        << mensagens_[0].texto.toStdString();
    EXPECT_TRUE(recusado->motivoCancelamento.startsWith(QStringLiteral("03-")));
    // Both rows from SetUp are still there after the two jobs.
    EXPECT_EQ(consultar(QStringLiteral("select count(*) from kesto_pec.registro_abate")),
              QStringLiteral("2"));
    // The one connection belongs to layout 42; the refused layout opened none.
    EXPECT_EQ(impressora_.conexoes().size(), 1);
}

TEST_F(Legado, FailuresAreReportedAndCancelTheLabel) {
    // Each case breaks one thing in a layout with a single fixed record. A query without rows
    // cancels with prefix 02, the other cases with 03. The reason is compared from its start and
    // the message by a part of it, so the rest of either text may vary.
    const struct {
        const char* caso;
        const char* sql;
        Campo campo;
        int ativo;
        const char* motivo;    // start of the cancellation reason
        const char* mensagem;  // part of the operator's last message
    } casos[] = {
        {"parameter outside the legacy set",
         "SELECT r.cracha AS \"C\" FROM kesto_pec.registro_abate r WHERE r.cracha = "
         ":RASTREABILIDADE",
         {1, "V", "C"},
         1,
         "03-Parâmetro (RASTREABILIDADE)",
         "não previsto na Rotina de Impressão"},
        {"unknown parameter",
         "SELECT :LOTE_X AS \"C\" FROM dual",
         {1, "V", "C"},
         1,
         "03-Parâmetro (LOTE_X)",
         "não previsto na Rotina de Impressão"},
        {"bad number mask",
         kSqlDados,
         {1, "V", "PESO", "99X9"},
         1,
         "03-Campo \"PESO\"",
         "Máscara de formato inválida: \"99X9\""},
        {"bad date mask",
         kSqlDados,
         {1, "V", "ABATE", "DD/QQ"},
         1,
         "03-Campo \"ABATE\"",
         "Máscara de formato inválida: \"DD/QQ\""},
        {"bad width",
         kSqlDados,
         {1, "V", "CRACHA", nullptr, -3},
         1,
         "03-Tamanho \"-3\"",
         "Verifique Lay-Out de Impressão !\r44 - Lista!\r\r"},
        {"inactive layout",
         kSqlDados,
         {1, "V", "CRACHA"},
         0,
         "03-O Layout Informado(44) encontra-se inativo! Por favor, verifique!",
         "Erro ao Imprimir Etiqueta."},
        {"no rows",
         "SELECT r.cracha AS \"C\" FROM kesto_pec.registro_abate r WHERE r.cracha = "
         ":CRACHA",
         {1, "V", "C"},
         1,
         "02-Etiqueta não impressa, faça a pesagem novamente.Layout (44) ! Parametros: CRACHA = "
         "AB12-99\rTotal parametros: 1",
         "Total parametros: 1"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        executar("delete from kesto_ven.layout_exp_campo");
        executar("delete from kesto_ven.layout_exp_registro");
        // The loop reuses id 44, so the layout itself has to go as well, after its fields and
        // records.
        executar("delete from kesto_ven.layout_exp");
        mensagens_.clear();
        layoutLegado(44, QString::fromUtf8(caso.sql), {1}, {caso.campo}, caso.ativo);
        auto job = executarJob(pedidoLegado(44));
        EXPECT_FALSE(job->etiquetaImpressa);
        EXPECT_TRUE(job->motivoCancelamento.startsWith(QString::fromUtf8(caso.motivo)))
            << job->motivoCancelamento.toStdString();
        // The checks below read the last message, so a case may show others before it; an empty
        // list would make last() invalid.
        ASSERT_FALSE(mensagens_.isEmpty());
        EXPECT_TRUE(mensagens_.last().texto.contains(QString::fromUtf8(caso.mensagem)))
            << mensagens_.last().texto.toStdString();
        EXPECT_TRUE(mensagens_.last().somErro);
        // A field-list layout is stamped for the attempt, even when it is inactive or its query
        // fails. This differs from a template, whose count stays at 0 when the port does not open.
        EXPECT_EQ(usosLayout(44), 1);
        EXPECT_TRUE(arquivosDeEtiqueta().isEmpty());
    }
    // Checked after the loop, so it covers all the cases at once.
    EXPECT_TRUE(impressora_.conexoes().isEmpty());
    EXPECT_EQ(imprimiu(), QStringLiteral("0"));
}

TEST_F(Legado, SlaughterRecordsAreMarkedOnlyAfterTheLabelWentOut) {
    layoutCaixa(45);
    TEtiqueta e = pedidoLegado(45);
    e.setaImpressaoClassificacaoFinalRastreabilidade = true;
    e.codigoEmpresa = 1;
    // The time of day is dropped for the comparison: 9:30 becomes midnight of March 3 and matches
    // row 1. Row 2 has the same day and badge prefix but is stored at 14:05, so it does not match.
    e.dataAbate = QDateTime(QDate(2026, 3, 3), QTime(9, 30));

    // A copy takes the closed port, so e keeps the working printer for the second run.
    TEtiqueta semImpressora = e;
    semImpressora.portaImpressora = QStringLiteral("tcp://127.0.0.1:%1").arg(test::portaFechada());
    auto falhou = executarJob(semImpressora);
    EXPECT_FALSE(falhou->etiquetaImpressa);
    EXPECT_EQ(falhou->motivoCancelamento, QStringLiteral("04-Falha na impressão"));
    // Marking comes after sending. If it came first, a label that never reached the printer would
    // count as printed.
    EXPECT_EQ(imprimiu(), QStringLiteral("0"));
    // The label file is removed after a failed send too.
    EXPECT_TRUE(arquivosDeEtiqueta().isEmpty());

    // Clears the report of the failed run, so that the check below sees only what the second run
    // shows.
    mensagens_.clear();
    auto impresso = executarJob(e);
    EXPECT_TRUE(impresso->etiquetaImpressa);
    EXPECT_TRUE(mensagens_.isEmpty());
    EXPECT_EQ(impressora_.aguardarConexoes(1).size(), 1);
    // Only the record of the slaughter date itself (badge prefix, date, company) is marked.
    EXPECT_EQ(consultar(QStringLiteral(
                  "select id_registro_abate from kesto_pec.registro_abate where imprimiu = 1")),
              QStringLiteral("1"));
    // The count is checked besides the id, so that a second marked row cannot go unnoticed.
    EXPECT_EQ(imprimiu(), QStringLiteral("1"));
}

TEST_F(Legado, SecondCopyOfAPrintedSlaughterRecordSaysWhoPrintedItAgain) {
    layoutCaixa(47);
    TEtiqueta e = pedidoLegado(47);
    e.setaImpressaoClassificacaoFinalRastreabilidade = true;
    // Asks for reprints to be recorded. What the job then writes depends on the state it finds:
    // with imprimiu at 0 it sets that flag alone, with imprimiu at 1 it sets segunda_via and the
    // user.
    e.seta2ViaImpressa = true;
    e.codigoEmpresa = 1;
    e.dataAbate = QDateTime(QDate(2026, 3, 3), QTime(9, 30));
    // Queries again on each call, so every check sees the row as the latest job left it.
    const auto registro = [] {
        return linha(
            QStringLiteral("select imprimiu, segunda_via, usuario_segunda_via from "
                           "kesto_pec.registro_abate where id_registro_abate = 1"));
    };

    // Never printed before: the copy only marks it printed.
    executarJob(e);
    EXPECT_EQ(registro()["imprimiu"].asInteger(), 1);
    EXPECT_EQ(registro()["segunda_via"].asInteger(), 0);
    executarJob(e);
    EXPECT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).texto.toStdString();
    EXPECT_EQ(registro()["segunda_via"].asInteger(), 1);
    // Any name will do as long as it is not blank.
    EXPECT_FALSE(registro()["usuario_segunda_via"].asString().trimmed().isEmpty());
    // Both runs sent a label; recording the second copy does not hold back the print.
    EXPECT_EQ(impressora_.aguardarConexoes(2).size(), 2);
}

TEST_F(Legado, PrintQueueReceivesTheFileUnchanged) {
    // The queue is built on the printer's port, so what it passes on arrives at impressora_ and
    // can be compared there.
    test::ServidorCupsTeste fila(impressora_.porta());
    ASSERT_TRUE(fila.iniciado()) << fila.erro().toStdString();
    // AB12-01 has 7 characters and is padded to 9, hence two blanks before the bar. FM drops the
    // mask's padding, and its one decimal rounds -0.25 to -0,3.
    layoutLegado(
        46, QString::fromUtf8(kSqlDados), {1, 0},
        {{1, "V", "CRACHA", nullptr, 9}, {1, "C", "|", nullptr, 1}, {2, "V", "PESO", "FM9990D0"}});
    TEtiqueta e = pedidoLegado(46);
    // Through the queue each record keeps its own line end, so two rows of two records give four
    // lines. The direct port route trims the lines and joins them into one.
    e.usaSpoolImpressora = true;
    auto job = executarJob(e);
    ASSERT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).texto.toStdString();
    EXPECT_TRUE(job->etiquetaImpressa);
    EXPECT_EQ(impressora_.aguardarConexoes(1).value(0),
              QByteArray("AB12-01  |\r\n1234,5\r\nAB12-02  |\r\n-0,3\r\n"));
    EXPECT_TRUE(arquivosDeEtiqueta().isEmpty());
}
