// The demo plant's field-list layout prints the same bytes on every engine; its shelves and traced
// receipts serve the label records and checks.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDate>
#include <QTemporaryDir>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/query.h"
#include "host/canal_operador.h"
#include "impressora_teste.h"
#include "labels/etiqueta.h"
#include "labels/gera_etiqueta_testeira.h"
#include "test_database.h"

using namespace esteira;

TEST(LegadoDemo, BoxLabelOfTheDemoPlant) {
    test::garantirAplicacao("labels");
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    // Field-list labels pass through a file under this folder on their way to the port, so a
    // temporary folder keeps the run apart from others.
    qputenv("XDG_RUNTIME_DIR", pasta.path().toLocal8Bit());
    qputenv("ClientName", "DEMO");
    test::TestDatabase banco(true);
    banco.connect(db::Data_Base());
    QStringList mensagens;
    // The handler keeps a reference to the local list, so it has to be replaced before the test
    // returns.
    host::definirExibidorMensagem([&](const QString& t, int, bool) { mensagens << t; });
    test::ImpressoraTcpTeste impressora;

    labels::TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    // The number appears twice in the expected bytes, as text and in the barcode, both times with
    // its leading zeros.
    e.numeroCaixa = QStringLiteral("000003");
    e.idLayoutImpressao = 20;
    e.portaImpressora = impressora.endereco();
    e.idLinhaProducao = 1;
    auto job = labels::TGeraEtiquetaTesteira::CriarEtq(e, false);
    job->aguardarTermino();

    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.value(0).toStdString();
    EXPECT_TRUE(job->etiquetaImpressa);
    // The label carries the day of the run, so this part of the expected text is built at run
    // time.
    const QByteArray hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
    // The comparison is byte by byte: É is the single byte \xC9, the two blanks before 18,760
    // count, and the whole label arrives as one line with a single line end.
    EXPECT_EQ(impressora.aguardarConexoes(1).value(0),
              "^XA^CI0^PW812^LL609"
              "^FO40,40^A0N,34,34^FDCONTRA FIL\xC9 BOVINO RESFRIADO CX 20 KG^FS"
              "^FO40,100^A0N,28,28^FD000003    10  PC^FS"
              "^FO40,150^A0N,28,28^FDPRODUCAO: " +
                  hoje +
                  " LIQ.:  18,760 KG TARA:0,60 KG^FS"
                  "^FO40,200^BY3^BCN,100,Y,N,N^FD000003^FS^XZ\r\n");
    host::definirExibidorMensagem({});
    db::Data_Base().close();
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(LegadoDemo, ShelvesAndTracedReceiptsOfTheDemoPlant) {
    test::garantirAplicacao("labels");
    qputenv("ClientName", "DEMO");
    test::TestDatabase banco(true);
    banco.connect(db::Data_Base());
    QStringList mensagens;
    host::definirExibidorMensagem([&](const QString& t, int, bool) { mensagens << t; });

    labels::TEtiqueta e;
    e.qtdEtiquetas = 1;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.idLinhaProducao = 1;
    e.sequencialProduto = 102;
    e.pesoLiquido = 15.1;
    e.qtdPC = 10;
    // Entry lot and shelf update are requested together: the shelf row is later looked up by the
    // id of the lot that the job generated.
    e.geraLoteEntrada = true;
    e.atualizaPrateleira = true;
    e.tipoPrateleira = QStringLiteral("P");
    e.validaTesteira = true;
    e.operacaoProcessoTela = QStringLiteral("RE");
    e.dataValidade = QDateTime::currentDateTime().addDays(30);
    // Both runs share e and differ in the origin id alone. Messages are cleared first, so each
    // check sees those of its own run, and the wait comes before the return, so the caller reads a
    // finished job.
    const auto executar = [&](const QVariant& rastreio) {
        mensagens.clear();
        e.idRastreioOrigem = rastreio;
        auto job = labels::TGeraEtiquetaTesteira::CriarEtq(e, false);
        job->aguardarTermino();
        return job;
    };

    // 380 kg left of item 7001: the box is recorded on the row after the box already shelved.
    auto comSaldo = executar(7001);
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.value(0).toStdString();
    db::Query posicao(
        QStringLiteral("select id_item_prateleira from kesto_pcp.item_prateleira "
                       "where id_lote_entrada = :lote"));
    posicao.bind(QStringLiteral("lote"), comSaldo->etiqueta.idLoteEntradaGerado,
                 db::ParamType::Float);
    posicao.open();
    // Stops the test when the box was not shelved, since the next line reads the first row.
    ASSERT_FALSE(posicao.isEmpty());
    EXPECT_EQ(posicao.field(0).asInteger(), 12);

    // Nothing was made of item 7002 yet: its balance is zero and the box is held back.
    auto semSaldo = executar(7002);
    EXPECT_FALSE(semSaldo->validouEtq);
    ASSERT_EQ(mensagens.size(), 1);
    // Start and end are compared separately, which leaves the figures between them open. The
    // closing 7002 ties the message to the origin that was asked for.
    EXPECT_TRUE(
        mensagens[0].startsWith(QStringLiteral("Atenção! Saldo a produzir insuficiente! "
                                               "Quantidade recepcionada: 0,00 Kg")))
        << mensagens[0].toStdString();
    EXPECT_TRUE(mensagens[0].endsWith(QStringLiteral(" ID. Rastreio: 7002")));
    // Removed before mensagens goes out of scope, since the handler refers to it.
    host::definirExibidorMensagem({});
    db::Data_Base().close();
}
