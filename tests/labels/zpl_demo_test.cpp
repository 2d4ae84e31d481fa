// The demo plant's box and error labels as printed, drawn at each printer resolution and read
// back with a real barcode decoder: the box number, the GS1-128 code, the pre-label and the
// error event are what the scanner gets. ESTEIRA_GUARDAR_ETIQUETAS=<folder> keeps the pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/query.h"
#include "host/canal_operador.h"
#include "host/rotinas_banco.h"
#include "impressora_teste.h"
#include "labels/etiqueta.h"
#include "labels/gera_etiqueta_testeira.h"
#include "labels/zpl_desenho.h"
#include "leitura_imagem.h"
#include "test_database.h"

namespace esteira::labels {
namespace {

class ZplDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::garantirAplicacao("zpl_demo_test"); }
    void SetUp() override {
        ASSERT_TRUE(pasta_.isValid());
        qputenv("XDG_RUNTIME_DIR", pasta_.path().toLocal8Bit());
        qputenv("ClientName", "DEMO");
        banco_.connect(db::Data_Base());
        host::definirExibidorMensagem([this](const QString& t, int, bool) { mensagens_ << t; });
    }
    void TearDown() override {
        host::definirExibidorMensagem({});
        db::Data_Base().close();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // The label the job sends to the printer for this layout and box number.
    QByteArray imprimir(int layout, const QString& numeroCaixa) {
        test::ImpressoraTcpTeste impressora;
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.qtdEtiquetas = 1;
        e.numeroCaixa = numeroCaixa;
        e.idLayoutImpressao = layout;
        e.portaImpressora = impressora.endereco();
        e.idLinhaProducao = 1;
        e.idIdioma = 14;
        auto job = TGeraEtiquetaTesteira::CriarEtq(e, false);
        job->aguardarTermino();
        EXPECT_TRUE(job->etiquetaImpressa);
        EXPECT_TRUE(mensagens_.isEmpty()) << mensagens_.value(0).toStdString();
        return impressora.aguardarConexoes(1).value(0);
    }
    // This workstation's printer: the demo's first peripheral row, with the resolution code.
    void usarResolucao(const QString& codigo) {
        db::Query q(QStringLiteral(
            "update kesto_pcp.parametro_balanca set resolucao_impressora_zebra = :r, "
            "estacao = :estacao, codigo_empresa = :empresa where id_parametro_balanca = "
            "(select min(id_parametro_balanca) from kesto_pcp.parametro_balanca)"));
        q.bind(QStringLiteral("r"), codigo);
        q.bind(QStringLiteral("estacao"), host::NomeTerminal());
        q.bind(QStringLiteral("empresa"), host::EmpresaAtual());
        q.execSql();
    }
    // The picture, with nothing the renderer could not draw.
    static QImage desenhar(const QByteArray& zpl, int dpi, const QString& nome) {
        QStringList avisos;
        const QImage imagem = renderizarZpl(zpl, dpi, &avisos);
        EXPECT_TRUE(avisos.isEmpty()) << avisos.join(u"; ").toStdString();
        if (const QString guardar = qEnvironmentVariable("ESTEIRA_GUARDAR_ETIQUETAS");
            !guardar.isEmpty()) {
            imagem.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                .save(QDir(guardar).filePath(nome), "PNG");
        }
        return imagem;
    }
    // "format text" of every code read, sorted, one per line.
    static std::string textos(const QList<test::CodigoLido>& lidos) {
        QStringList t;
        for (const test::CodigoLido& c : lidos)
            t << c.formato + u' ' + c.texto;
        t.sort();
        return t.join(u'\n').toStdString();
    }

    QTemporaryDir pasta_;
    test::TestDatabase banco_{true};
    QStringList mensagens_;
};

TEST_F(ZplDemo, BoxLabelBarcodesReadBackAtEveryResolution) {
    // Box 000003: product 1001, 18.76 kg net, read on the line as 0000010010001000001R1010%.
    // GTIN-14 1789 01001 0000 and its check digit 3; net weight in hundredths of a kilogram.
    const std::string esperados =
        "Code128 0000010010001000001R1010%\n"
        "Code128 000003\n"
        "Code128 01178901001000033102001876";
    const struct {
        const char* codigo;
        int dpi;
        const char* largura;
    } resolucoes[] = {{"1", 203, "^PW812"}, {"2", 300, "^PW1218"}, {"3", 600, "^PW2436"}};
    for (const auto& r : resolucoes) {
        usarResolucao(QString::fromLatin1(r.codigo));
        const QByteArray zpl = imprimir(10, QStringLiteral("000003"));
        EXPECT_TRUE(zpl.contains(r.largura)) << r.dpi;
        const QImage imagem = desenhar(zpl, r.dpi, QStringLiteral("caixa-%1.png").arg(r.dpi));
        const QList<test::CodigoLido> lidos = test::LerCodigos(imagem);
        EXPECT_EQ(textos(lidos), esperados) << r.dpi;
        int gs1 = 0;
        for (const test::CodigoLido& c : lidos)
            gs1 += c.gs1;
        EXPECT_EQ(gs1, 1) << r.dpi;
    }
}

TEST_F(ZplDemo, ErrorLabelCarriesTheEventNumber) {
    db::Query q(
        QStringLiteral("select min(id_producao_automatica) from kesto_pcp.producao_automatica "
                       "where mensagem_erro like 'ERROR_%'"));
    q.open();
    const QString evento = QString::number(q.field(0).asInteger());
    ASSERT_NE(evento, u"0");
    const QImage imagem = desenhar(imprimir(90, evento), 203, QStringLiteral("erro-203.png"));
    EXPECT_EQ(textos(test::LerCodigos(imagem)), "Code128 " + evento.toStdString());
}

}  // namespace
}  // namespace esteira::labels
