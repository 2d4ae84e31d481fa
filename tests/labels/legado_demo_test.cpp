// The demo plant's field-list layout prints the same bytes on every engine.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDate>
#include <QTemporaryDir>

#include "db/connection.h"
#include "host/canal_operador.h"
#include "impressora_teste.h"
#include "labels/etiqueta.h"
#include "labels/gera_etiqueta_testeira.h"
#include "test_database.h"

using namespace esteira;

TEST(LegadoDemo, BoxLabelOfTheDemoPlant) {
    static int argc = 1;
    static char nome[] = "labels";
    static char* argv[] = {nome, nullptr};
    if (!qApp) new QApplication(argc, argv);
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    qputenv("XDG_RUNTIME_DIR", pasta.path().toLocal8Bit());
    qputenv("ClientName", "DEMO");
    test::TestDatabase banco(true);
    banco.connect(db::Data_Base());
    QStringList mensagens;
    host::definirExibidorMensagem([&](const QString& t, int, bool) { mensagens << t; });
    test::ImpressoraTcpTeste impressora;

    labels::TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    e.numeroCaixa = QStringLiteral("000003");
    e.idLayoutImpressao = 20;
    e.portaImpressora = impressora.endereco();
    e.idLinhaProducao = 1;
    auto job = labels::TGeraEtiquetaTesteira::CriarEtq(e, false);
    job->aguardarTermino();

    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.value(0).toStdString();
    EXPECT_TRUE(job->etiquetaImpressa);
    const QByteArray hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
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
