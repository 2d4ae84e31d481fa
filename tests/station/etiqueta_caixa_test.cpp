// Box labels and error labels of the demo plant's line 1, printed by label jobs to a TCP
// printer: the label bytes, the layout choice, a printer that is off and comes back, and outside
// text that must print as text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QScopeGuard>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/query.h"
#include "host/canal_operador.h"
#include "host/catalogo_erros.h"
#include "host/rotinas_banco.h"
#include "impressora_teste.h"
#include "labels/aviso_impressora.h"
#include "station/ciclo/estado_estacao.h"
#include "station/ciclo/etiqueta_caixa.h"
#include "station/ciclo/produto_ordem.h"
#include "station/comum/consultas_estacao.h"
#include "test_database.h"

namespace esteira::station {
namespace {

// Each test gets its own database, TCP printer and station state. `carregar` fills `contexto_` the
// way a reading would, and the tests then judge a label by three things: the returned result, the
// messages collected in `mensagens_` and the bytes that reached `impressora_`.
class EtiquetaCaixa : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::garantirAplicacao("etiqueta_caixa"); }

    void SetUp() override {
        banco_.emplace(true);
        // The shared connection must be open before the steps below: `definirImpressora` and
        // `carregar` run queries on it, and `ProdutoOrdem` is given its engine.
        banco_->connect(db::Data_Base());
        mensagens_.clear();
        host::definirExibidorMensagem(
            [this](const QString& texto, int, bool) { mensagens_.append(texto); });
        // `definirImpressora` dereferences `estado_`, so the state has to exist first.
        estado_ = std::make_shared<EstadoEstacao>();
        definirImpressora(impressora_.endereco());
        busca_ = std::make_unique<ProdutoOrdem>(db::Data_Base().engine());
        contexto_.estado = estado_;
        contexto_.estacao = host::NomeTerminal();
        carregar(QStringLiteral("D"));
    }
    void TearDown() override {
        // The message handler captures this fixture, so it is taken away before the object goes.
        // Then the lookup goes before the connection, and the connection is closed before its
        // database is destroyed.
        host::definirExibidorMensagem({});
        busca_.reset();
        db::Data_Base().close();
        banco_.reset();
    }

    static void executar(const QString& sql) { db::Data_Base().execute(sql, {}); }

    // The workstation's printer port, as the window reads its parameters.
    void definirImpressora(const QString& porta) {
        // The update has no condition and so changes the port in each row. The row of this
        // terminal and company 1 is then read back into `estado_`, because the label functions get
        // the station's parameters through that object. A test can call this again to move the
        // station to another printer.
        db::Query atualizar(
            QStringLiteral("update kesto_pcp.parametro_balanca set porta_impressora_1 = :porta"));
        atualizar.bind(QStringLiteral("porta"), porta, db::ParamType::Text);
        atualizar.execSql();
        db::Query parametros(consultas::ParametrosProducao());
        parametros.bind(QStringLiteral("NOME_ESTACAO"), host::NomeTerminal(), db::ParamType::Text);
        parametros.bind(QStringLiteral("CODIGO_EMPRESA"), 1.0, db::ParamType::Float);
        parametros.open();
        estado_->definirParametrosProducao(Registro::daLinhaAtual(parametros));
    }

    // A reading of product 1001 on line 1 at 10:00 today, looked up as the cycle does, with the
    // line row and process the cycle hands over. `operacao` is the line's process type.
    void carregar(const QString& operacao) {
        PedidoOrdem pedido;
        pedido.codigoProduto = QStringLiteral("1001");
        // The reading is dated today, and the expected expiry in the layout test is likewise
        // counted from the current date.
        pedido.agora = QDateTime(QDate::currentDate(), QTime(10, 0));
        pedido.codigo_empresa = 1;
        pedido.vLinhaProducao = 1;
        pedido.v_origem = operacao;
        pedido.Origem = QStringLiteral("P");
        pedido.DESATIVAR_CONTROLE_PC_PRODUZ = 1;
        pedido.FPecas = QStringLiteral("10");
        ordem_ = busca_->CarregarProdutoOrdem(pedido);
        // A lookup error ends this helper before `contexto_` is filled. When that happens in
        // `SetUp`, googletest does not run the test body.
        ASSERT_EQ(ordem_.vERRO, QString());

        db::Query linha(
            QStringLiteral("select * from kesto_pcp.linha_producao where id_linha_producao = 1"));
        linha.open();
        db::Query processo(consultas::Processo());
        processo.bind(QStringLiteral("ID_LINHA_PRODUCAO"), 1.0, db::ParamType::Float);
        processo.open();
        // The context points at the member `ordem_`. A later `carregar` assigns the new order into
        // the same object, so the pointer stays valid.
        contexto_.ordem = &ordem_;
        contexto_.linha = Registro::daLinhaAtual(linha);
        contexto_.processo = Registro::daLinhaAtual(processo);
        contexto_.FCodigoProduto = QStringLiteral("1001");
        // The process type goes to both fields, while `Origem` stays "P" whatever the type.
        contexto_.Operacao = contexto_.v_origem = operacao;
        contexto_.Origem = QStringLiteral("P");
        contexto_.v_especieMovimento = QStringLiteral("PRD");
        // With the order's tare of 0.6 kg this net weight gives the 19.36 kg gross weight seen on
        // the demo label.
        contexto_.Peso_Gravar = 18.76;
        contexto_.vLinhaProducao = 1;
    }

    // A layout that shows which layout printed and the request fields it was given.
    static void inserirLayoutEco(int id, int ativo) {
        // The aliases of the layout's SQL are the names between << and >> in its ZPL, so each
        // printed field shows the value of one request parameter. The label has no other text,
        // which lets a test compare it whole.
        db::Query q(QStringLiteral(
            "insert into kesto_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout,"
            " layout_etiqueta, quantidade_utilizacao) values (:id, 'ECO', :sql, :ativo, 1, :zpl,"
            " 0)"));
        q.bind(QStringLiteral("id"), id, db::ParamType::Integer);
        q.bind(QStringLiteral("ativo"), ativo, db::ParamType::Integer);
        q.bind(QStringLiteral("sql"),
               QStringLiteral("select :NUMERO_CAIXA as \"CAIXA\", :PESO_BRUTO as \"BRUTO\","
                              " :TARA_CAIXA as \"TARA\", :DATA_VALIDADE as \"VALIDADE\","
                              " :ID_IDIOMA as \"IDIOMA\", :NUMERO_LOTE as \"LOTE\","
                              " :CODIGO_FABRICA as \"FABRICA\" from dual"),
               db::ParamType::Text);
        // The id replaces %1 when the row is written, not when the label prints. Layout 11 is
        // therefore stored as ^FD11|<<CAIXA>>| and so on, and its label names the layout that was
        // chosen.
        q.bind(QStringLiteral("zpl"),
               QStringLiteral("^XA^CI28^FD%1|<<CAIXA>>|<<BRUTO>>|<<TARA>>|<<VALIDADE>>|<<IDIOMA>>|"
                              "<<LOTE>>|<<FABRICA>>^FS^XZ")
                   .arg(id),
               db::ParamType::Text);
        q.execSql();
    }

    // Being optional lets `SetUp` create the database and `TearDown` destroy it at a chosen point,
    // after the connection is closed.
    std::optional<test::TestDatabase> banco_;
    test::ImpressoraTcpTeste impressora_;
    std::shared_ptr<EstadoEstacao> estado_;
    std::unique_ptr<ProdutoOrdem> busca_;
    OrdemProduto ordem_;
    ContextoEtiqueta contexto_;
    QStringList mensagens_;
};

// The box label returns this same text for a missing layout and for an unreachable printer. Only
// the message shown to the operator tells the two apart.
const QString kErro9992 = QStringLiteral("ERROR_9992: Erro na impressão da etiqueta testeira");

TEST_F(EtiquetaCaixa, RecordedBoxPrintsTheDemoLabel) {
    // Box 000003 of the demo plant: 18.76 kg net, 0.6 kg tare, 10 pieces, order 1001.
    EXPECT_EQ(ImprimirEtiquetaCaixa(contexto_, 1, QStringLiteral("000003")), QString());
    // The printer keeps one entry per connection and each label opens its own, so the list's size
    // is the number of labels printed.
    const QList<QByteArray> etiquetas = impressora_.aguardarConexoes(1);
    ASSERT_EQ(etiquetas.size(), 1);
    const QString texto = QString::fromUtf8(etiquetas[0]);
    EXPECT_TRUE(texto.startsWith(QStringLiteral("^XA^CI28^PW812^LL1218\n")));
    EXPECT_TRUE(texto.endsWith(QStringLiteral("^XZ\r\n")));
    // Weights print with a decimal comma and three decimals: 18.76 becomes 18,760, and the gross
    // weight is 18.76 + 0.6 = 19,360. The literals are decoded as UTF-8 because the label carries
    // accented text.
    for (const char* linha : {
             "^FO40,30^A0N,34,34^FDFRIGORÍFICO VALE DO OESTE LTDA^FS",
             "^FO40,75^A0N,26,26^FDSIF 4321 - INDÚSTRIA BRASILEIRA^FS",
             "^FO40,145^A0N,44,44^FB732,2,0,L^FDCONTRA FILÉ BOVINO RESFRIADO^FS",
             "^FDPRODUTO: 1001   OP: 1001   PEÇAS: 10^FS",
             "^FDPESO LÍQUIDO: 18,760 KG^FS",
             "^FDTARA: 0,600 KG   PESO BRUTO: 19,360 KG^FS",
             "^BCN,160,Y,N,N^FD000003^FS",
         })
        EXPECT_TRUE(texto.contains(QString::fromUtf8(linha))) << linha;
    EXPECT_TRUE(mensagens_.isEmpty()) << mensagens_.join('\n').toStdString();

    // A reading without a product code prints nothing and is no failure.
    contexto_.FCodigoProduto = QStringLiteral("   ");
    // The empty result is the same as for a printed label, so it is the connection count, still 1,
    // that proves nothing was sent. Blanks alone count as no code.
    EXPECT_EQ(ImprimirEtiquetaCaixa(contexto_, 1, QStringLiteral("000003")), QString());
    EXPECT_EQ(impressora_.conexoes().size(), 1);
}

TEST_F(EtiquetaCaixa, LayoutChoiceAndTheFieldsItPrints) {
    // Layouts 11 and 13 are active, 12 and 14 inactive. The cases below use the inactive ones to
    // show where the active flag matters: an order item's layout prints regardless of it, a
    // material's does not.
    inserirLayoutEco(11, 1);
    inserirLayoutEco(12, 0);
    inserirLayoutEco(13, 1);
    inserirLayoutEco(14, 0);
    const QString validade =
        QDate::currentDate().addDays(45).toString(QStringLiteral("dd/MM/yyyy"));
    // The statements in `preparo` run before the order is looked up again, since the lookup has to
    // see them.
    struct Caso {
        const char* nome;
        std::vector<const char*> preparo;
        const char* operacao;
        int layout;  // 0: no layout, the label is not printed
    };
    // Process "D" takes the item's layout. "RP" takes the item's reprocessing layout only while
    // the company's flag is 1. "RE" passes over the item, which is why layout 13 wins although the
    // item names 11.
    const std::vector<Caso> casos = {
        {"the order item's layout",
         {"update kesto_pcp.item_tabela_pcp set id_layout_exp = 11"},
         "D",
         11},
        {"the order item's layout while inactive",
         {"update kesto_pcp.item_tabela_pcp set id_layout_exp = 12"},
         "D",
         12},
        {"the item's reprocessing layout when the company asks for it",
         {"update kesto_pcp.item_tabela_pcp set id_layout_exp = 11, id_layout_exp_reprocesso = 12",
          "update kesto_pcp.parametros set informar_layout_reprocesso = 1"},
         "RP",
         12},
        {"the item's own layout when the company does not ask",
         {"update kesto_pcp.item_tabela_pcp set id_layout_exp = 11, id_layout_exp_reprocesso = 12"},
         "RP",
         11},
        {"the material's active layout when the item is not looked at",
         {"update kesto_pcp.item_tabela_pcp set id_layout_exp = 11",
          "update kesto_mat.material set id_layout_exp = 13"},
         "RE",
         13},
        {"the material's inactive layout is none",
         {"update kesto_mat.material set id_layout_exp = 14"},
         "RE",
         0},
    };
    // The printer remembers the labels of the earlier cases too, so this running count gives both
    // how many connections to wait for and the index of the newest one.
    int impressas = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const char* sql : c.preparo)
            executar(QString::fromUtf8(sql));
        // The order, line and process in the context were read before the updates, so they are
        // read again for each case.
        carregar(QString::fromLatin1(c.operacao));
        mensagens_.clear();
        const QString resultado = ImprimirEtiquetaCaixa(contexto_, 1, QStringLiteral("000777"));
        if (c.layout == 0) {
            EXPECT_EQ(resultado, kErro9992);
            EXPECT_EQ(mensagens_, QStringList{"Verifique a existência do Layout Informado(0)!"});
            // A label without a layout must not even open a connection to the printer.
            EXPECT_EQ(impressora_.conexoes().size(), impressas);
        } else {
            EXPECT_EQ(resultado, QString());
            // The count goes up before the wait. If the label does not come, `value` yields an
            // empty array and the comparison fails without an index out of range. Unlike the demo
            // label, this layout shows the weights without padding: 18,76 and 0,6.
            ++impressas;
            // Net 18.76 kg and the 0.6 kg box; expiry 45 days from today; the item's language;
            // lot 1 of the item's lot parameter; the line's factory code.
            EXPECT_EQ(
                QString::fromUtf8(impressora_.aguardarConexoes(impressas).value(impressas - 1)),
                QStringLiteral("^XA^CI28^FD%1|000777|18,76|0,6|%2|14|1|1^FS^XZ\r\n")
                    .arg(c.layout)
                    .arg(validade));
        }
        // Each case sets only the columns it needs, so the rest must be put back. If the flag
        // stayed at 1 after the third case, the fourth would print reprocessing layout 12 where it
        // expects 11.
        executar(QStringLiteral("update kesto_pcp.parametros set informar_layout_reprocesso = 0"));
        executar(QStringLiteral(
            "update kesto_pcp.item_tabela_pcp set id_layout_exp = 10, id_layout_exp_reprocesso = "
            "null"));
        executar(QStringLiteral("update kesto_mat.material set id_layout_exp = 10"));
    }
}

TEST_F(EtiquetaCaixa, PrinterOffIsError9992AndTheNextBoxPrintsWhenItIsBack) {
    // The port number is kept because a printer is opened on this very port further down.
    const quint16 porta = test::portaFechada();
    const QString endereco = QStringLiteral("tcp://127.0.0.1:%1").arg(porta);
    definirImpressora(endereco);

    EXPECT_EQ(ImprimirEtiquetaCaixa(contexto_, 1, QStringLiteral("000003")), kErro9992);
    // The job's own message still reaches the operator.
    EXPECT_EQ(mensagens_, QStringList{QStringLiteral("Problemas ao abrir a porta ") + endereco +
                                      QStringLiteral(" da impressora !")});
    // The error label of that reading fails the same way, and is only reported as failed.
    EXPECT_FALSE(ImpressaoErro(contexto_, 1, QStringLiteral("1"), 0));

    // The station's parameters are not touched again. A label that now prints shows that each
    // label tries the port anew and that the earlier failure left nothing behind.
    test::ImpressoraTcpTeste volta(porta);
    ASSERT_EQ(volta.porta(), porta);
    // The message of the failed label is dropped, so that the emptiness checked below speaks only
    // for the labels printed after the printer's return.
    mensagens_.clear();
    EXPECT_EQ(ImprimirEtiquetaCaixa(contexto_, 1, QStringLiteral("000003")), QString());
    const QList<QByteArray> etiquetas = volta.aguardarConexoes(1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains("^FD000003^FS"));
    EXPECT_TRUE(mensagens_.isEmpty());
    EXPECT_TRUE(ImpressaoErro(contexto_, 1, QStringLiteral("1"), 0));
    EXPECT_EQ(volta.aguardarConexoes(2).size(), 2);
}

TEST_F(EtiquetaCaixa, ErrorLabelOfTheEventPrintsTheReadingAsText) {
    // The reading contains ^ and ~, the characters that start ZPL commands. Printed raw, they
    // would be taken by the printer as commands instead of text.
    const QString leitura = QStringLiteral("0000010010001000005R^~10%19360g");
    db::Query evento(QStringLiteral(
        "insert into kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao,"
        " data_criacao, usuario_criacao, string_plc, mensagem_erro) values (123456, 1,"
        " :quando, 'ESTEIRA', :leitura, :mensagem)"));
    evento.bind(QStringLiteral("quando"), QDateTime(QDate(2026, 3, 10), QTime(7, 31, 5)),
                db::ParamType::DateTime);
    evento.bind(QStringLiteral("leitura"), leitura, db::ParamType::Text);
    // The error message carries command characters as well, so both outside texts of the label are
    // covered: the reading and the message.
    evento.bind(QStringLiteral("mensagem"), host::MensagemErro0019(QStringLiteral("^XA~JA")),
                db::ParamType::Text);
    evento.execSql();

    // The label function is given only the event's id. The reading, the message and the moment
    // printed come from the row inserted above.
    EXPECT_TRUE(ImpressaoErro(contexto_, 1, QStringLiteral("123456"), 0));
    // Traced through the escape, ^ is _5E, ~ is _7E and _ is _5F. "ERROR_0019" therefore goes out
    // as "ERROR_5F0019" and "R^~10" as "R_5E_7E10".
    const QString texto = QString::fromUtf8(impressora_.aguardarConexoes(1).value(0));
    // In ^FH fields ^, ~ and the indicator _ itself are written in hexadecimal: they print as
    // they are and never act as commands.
    for (const char* linha : {
             "^FO60,140^A0N,28,28^FH^FDESTEIRA 01 - ASUAN - 10/03/2026 07:31:05^FS",
             "^FB690,5,0,L^FH^FDERROR_5F0019: Layout de etiqueta com diferença no tamanho de "
             "caracteres permitidos.: _5EXA_7EJA^FS",
             "^FH^FDLEITURA: 0000010010001000005R_5E_7E10%19360g^FS",
             "^BCN,90,Y,N,N^FD123456^FS",
         })
        EXPECT_TRUE(texto.contains(QString::fromUtf8(linha))) << linha << "\n"
                                                              << texto.toStdString();
    EXPECT_TRUE(mensagens_.isEmpty());

    // The language: the one given, 14 when the order item had none.
    inserirLayoutEco(91, 1);
    executar(QStringLiteral("update kesto_pcp.linha_producao set id_layout_pre_etq_erro = 91"));
    // The error layout is a column of the line's row, and the context holds the row as it was
    // read, so the line has to be loaded again after the update.
    carregar(QStringLiteral("D"));
    for (const auto& [idioma, mostrado] : {std::pair{0.0, 14}, std::pair{3.0, 3}}) {
        // The count before printing is also the index of the next label, which keeps the check
        // independent of how many labels came earlier.
        const int antes = impressora_.conexoes().size();
        EXPECT_TRUE(ImpressaoErro(contexto_, 1, QStringLiteral("123456"), idioma));
        // The event's id takes the place of the box number. Weights and lot are 0, and expiry and
        // factory code are empty, since an error label describes no recorded box.
        EXPECT_EQ(QString::fromUtf8(impressora_.aguardarConexoes(antes + 1).value(antes)),
                  QStringLiteral("^XA^CI28^FD91|123456|0|0||%1|0|^FS^XZ\r\n").arg(mostrado));
    }

    // A line without an error layout: the job reports it, the label fails.
    executar(QStringLiteral("update kesto_pcp.linha_producao set id_layout_pre_etq_erro = null"));
    carregar(QStringLiteral("D"));
    EXPECT_FALSE(ImpressaoErro(contexto_, 1, QStringLiteral("123456"), 0));
    // The list must hold this one message only, which also shows that the labels of the language
    // loop raised none.
    EXPECT_EQ(mensagens_, QStringList{"Verifique a existência do Layout Informado(0)!"});
}

// Every label's output reaches the printer's observer: a box label with its box number and the
// bytes sent, an error label with the pre-label read (its event when none was read), a printer
// that is away with the job's message.
TEST_F(EtiquetaCaixa, PrinterNoticesNameTheBoxOrThePreLabelOfEachLabel) {
    // The observer appends and the test takes under the same lock, so the list stays whole
    // whichever thread delivers the notice.
    std::mutex mutex;
    QList<labels::EnvioImpressora> avisos;  // guarded by mutex
    // Only the address of this variable matters: it identifies the observer when it is set and
    // when it is withdrawn.
    const int dono = 0;
    labels::definirObservadorImpressora(&dono, [&](const labels::EnvioImpressora& e) {
        std::lock_guard trava(mutex);
        avisos.append(e);
    });
    // The observer refers to local variables, so it must be withdrawn on each way out, including
    // the early return of a failed ASSERT. Declared after the list and the mutex, the guard runs
    // before they are destroyed.
    const auto fim = qScopeGuard([&] { labels::retirarObservadorImpressora(&dono); });
    // Taking the notices also empties the list, so each check sees only what came since the
    // previous one.
    const auto tomar = [&] {
        std::lock_guard trava(mutex);
        return std::exchange(avisos, {});
    };

    EXPECT_EQ(ImprimirEtiquetaCaixa(contexto_, 1, QStringLiteral("000003")), QString());
    const QByteArray enviada = impressora_.aguardarConexoes(1).value(0);
    QList<labels::EnvioImpressora> recebidos = tomar();
    ASSERT_EQ(recebidos.size(), 1);
    EXPECT_TRUE(recebidos[0].enviado);
    EXPECT_EQ(recebidos[0].porta, impressora_.endereco());
    EXPECT_EQ(recebidos[0].caixa, QStringLiteral("000003"));
    // The notice carries the label without the line end that follows it on the wire.
    EXPECT_EQ(recebidos[0].dados + "\r\n", enviada);

    db::Query evento(QStringLiteral(
        "insert into kesto_pcp.producao_automatica (id_producao_automatica, id_linha_producao,"
        " data_criacao, usuario_criacao, string_plc, mensagem_erro) values (123456, 1,"
        " :quando, 'ESTEIRA', '0000010010001000005R1010%19360g', 'ERROR_0005: usada')"));
    evento.bind(QStringLiteral("quando"), QDateTime::currentDateTime(), db::ParamType::DateTime);
    evento.execSql();
    // With a pre-label number the notice names "1000005". With an empty one it falls back to the
    // event's id, "123456".
    const struct {
        const char* preEtiqueta;
        const char* caixa;
    } erros[] = {{"1000005", "1000005"}, {"", "123456"}};
    for (const auto& e : erros) {
        contexto_.FNumeroCaixa = QString::fromLatin1(e.preEtiqueta);
        EXPECT_TRUE(ImpressaoErro(contexto_, 1, QStringLiteral("123456"), 0));
        // There is no wait here, so the notice has to be delivered by the time `ImpressaoErro`
        // returns.
        recebidos = tomar();
        ASSERT_EQ(recebidos.size(), 1);
        EXPECT_TRUE(recebidos[0].enviado);
        EXPECT_EQ(recebidos[0].caixa, QString::fromLatin1(e.caixa));
    }

    const QString endereco = QStringLiteral("tcp://127.0.0.1:%1").arg(test::portaFechada());
    definirImpressora(endereco);
    EXPECT_EQ(ImprimirEtiquetaCaixa(contexto_, 1, QStringLiteral("000003")), kErro9992);
    recebidos = tomar();
    ASSERT_EQ(recebidos.size(), 1);
    EXPECT_FALSE(recebidos[0].enviado);
    EXPECT_EQ(recebidos[0].porta, endereco);
    // The detail is the same text the operator gets, and the data is empty because no byte left
    // for the printer.
    EXPECT_EQ(recebidos[0].detalhe, QStringLiteral("Problemas ao abrir a porta ") + endereco +
                                        QStringLiteral(" da impressora !"));
    EXPECT_TRUE(recebidos[0].dados.isEmpty());
}

}  // namespace
}  // namespace esteira::station
