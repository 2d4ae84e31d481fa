/*
 * Provides the common ground for label job tests: a database with fixed master rows, a fake TCP
 * printer and a list that collects operator messages. The database lives for the whole suite,
 * while layouts, scale parameters and number parameters are wiped before each test. A typical test
 * inserts a layout, builds a request with pedido, runs it through executarJob, and then compares
 * what reached the printer, the messages and the database.
 */
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QList>
#include <QString>
#include <QVariant>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/query.h"
#include "host/canal_operador.h"
#include "impressora_teste.h"
#include "labels/etiqueta.h"
#include "labels/gera_etiqueta_testeira.h"
#include "test_database.h"

namespace esteira::test {

// Field order matters: SetUp fills this by position from the three arguments of the message
// handler.
struct MensagemVista {
    QString texto;
    int tamanhoFonte;
    bool somErro;
};

// A database with one company, one line (factory code 7) and this workstation, a TCP label
// printer, and the operator messages of label jobs collected instead of shown.
class BancoEtiquetas : public testing::Test {
protected:
    // Used both as the ClientName variable and as the estacao of the scale parameters; the two
    // must agree for a job to find its row. It is already in upper case because the terminal name
    // is upper-cased when read.
    static constexpr const char* kEstacao = "ESTACAO_TESTE";

    static void SetUpTestSuite() {
        test::garantirAplicacao("labels");
        qputenv("ClientName", kEstacao);
        banco_ = new TestDatabase();
        banco_->connect(db::Data_Base());
        executar(
            "insert into kesto_fis.empresa (codigo_empresa, razao_social) values (1, 'Modelo')");
        executar(
            "insert into kesto_pcp.linha_producao (id_linha_producao, codigo_empresa, "
            "descricao, codigo_fabrica) values (3, 1, 'Linha 3', '7')");
    }
    static void TearDownTestSuite() {
        db::Data_Base().close();
        delete banco_;
    }
    // Clears what the previous test left in the shared database, then redirects operator messages
    // into this fixture's list.
    void SetUp() override {
        executar("delete from kesto_ven.layout_exp");
        executar("delete from kesto_pcp.parametro_balanca");
        executar("delete from kesto_pcp.parametro_numero_etiqueta");
        mensagens_.clear();
        host::definirExibidorMensagem([this](const QString& t, int f, bool s) {
            mensagens_.append({t, f, s});
        });
    }
    // The handler captures this fixture, which is destroyed after the test, so it must be removed
    // before then.
    void TearDown() override { host::definirExibidorMensagem({}); }

    static void executar(const QString& sql, const QVariantHash& valores = {}) {
        db::Data_Base().execute(sql, valores);
    }
    // The first row of a statement, by lower-case column name; empty when there is no row.
    static QHash<QString, db::Field> linha(const QString& sql) {
        db::Query q(sql);
        q.open();
        QHash<QString, db::Field> campos;
        // Returning early keeps the fields from being read when there is no current row.
        if (q.isEmpty()) return campos;
        for (int i = 0; i < q.columns().size(); ++i)
            campos.insert(q.columns()[i].name.toLower(), q.field(i));
        return campos;
    }
    // A trigger that makes every insert (or the given event) on kesto_pcp.<tabela> fail, dropped
    // when it goes.
    class GatilhoFalha {
    public:
        // On SQLite the trigger name is unique within the schema, so two of these cannot exist at
        // once there. In both scripts %1 is the table and %2 the event, whatever order they appear
        // in.
        explicit GatilhoFalha(const QString& tabela,
                              const QString& evento = QStringLiteral("insert"))
            : tabela_(tabela) {
            if (testEngine() == db::Engine::Postgres)
                db::Data_Base().executeScript(
                    QStringLiteral("create or replace function kesto_pcp.falha_teste() returns "
                                   "trigger language plpgsql as $$ begin raise exception "
                                   "'falha de teste'; end $$; create trigger falha_teste before "
                                   "%2 on kesto_pcp.%1 for each row execute function "
                                   "kesto_pcp.falha_teste()")
                        .arg(tabela, evento));
            else
                db::Data_Base().executeScript(
                    QStringLiteral("CREATE TRIGGER kesto_pcp.falha_teste BEFORE %2 ON %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'falha de teste'); END")
                        .arg(tabela, evento));
        }
        // PostgreSQL needs the table to drop a trigger, which is why its name is kept. The
        // function stays behind there and is replaced the next time one is created.
        ~GatilhoFalha() {
            db::Data_Base().executeScript(
                testEngine() == db::Engine::Postgres
                    ? QStringLiteral("drop trigger falha_teste on kesto_pcp.%1").arg(tabela_)
                    : QStringLiteral("DROP TRIGGER kesto_pcp.falha_teste"));
        }

    private:
        QString tabela_;
    };
    // Gives the first column of the first row as text; no row gives an empty string.
    static QString consultar(const QString& sql) {
        db::Query q(sql);
        q.open();
        return q.isEmpty() ? QString() : q.field(0).asString();
    }
    // The use counter starts at 0, so usosLayout afterwards tells how many uses the jobs recorded.
    // Layouts for 300 and 600 dpi are left out unless the test gives them.
    static void inserirLayout(double id, const QString& sql, const QString& zpl203,
                              const QString& zpl300 = {}, const QString& zpl600 = {},
                              int novoLayout = 1) {
        db::Query q(QStringLiteral(
            "insert into kesto_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, "
            "layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi, "
            "quantidade_utilizacao) values (:id, 'Caixa', :sql, :novo, :z203, :z300, :z600, 0)"));
        q.bind("id", id, db::ParamType::Float);
        q.bind("sql", sql, db::ParamType::Text);
        q.bind("novo", novoLayout, db::ParamType::Integer);
        q.bind("z203", zpl203, db::ParamType::Text);
        q.bind("z300", zpl300, db::ParamType::Text);
        q.bind("z600", zpl600, db::ParamType::Text);
        q.execSql();
    }
    // The row has the fixed id 1 and is removed by the next SetUp.
    static void definirResolucao(const QVariant& codigo) {
        db::Query q(QStringLiteral(
            "insert into kesto_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, "
            "estacao, resolucao_impressora_zebra) values (1, 1, :estacao, :codigo)"));
        q.bind("estacao", QString::fromLatin1(kEstacao), db::ParamType::Text);
        q.bind("codigo", codigo, db::ParamType::Text);
        q.execSql();
    }
    // A layout that does not exist also reads as 0, because the empty text converts to 0.
    static int usosLayout(double id) {
        return consultar(QStringLiteral("select quantidade_utilizacao from kesto_ven.layout_exp "
                                        "where id_layout_exp = %1")
                             .arg(id))
            .toInt();
    }

    // A print-only request, as the production cycle sends it.
    labels::TEtiqueta pedido(double idLayout, const QString& numeroCaixa, int quantidade = 1) {
        labels::TEtiqueta e;
        e.imprimeTesteira = true;
        e.qtdEtiquetas = quantidade;
        e.numeroCaixa = numeroCaixa;
        e.idLayoutImpressao = idLayout;
        e.portaImpressora = impressora_.endereco();
        e.idLinhaProducao = 3;
        e.codigoEmpresa = 1;
        e.codigoProduto = QStringLiteral("000012345");
        return e;
    }
    // Returns only after the job has ended, so the caller can read its final state through the
    // returned pointer.
    std::shared_ptr<labels::TGeraEtiquetaTesteira> executarJob(const labels::TEtiqueta& e) {
        auto job = labels::TGeraEtiquetaTesteira::CriarEtq(e, false);
        job->aguardarTermino();
        return job;
    }

    static TestDatabase* banco_;
    // A new printer for each test, since the fixture object is rebuilt each time; connection
    // counts therefore start from zero.
    ImpressoraTcpTeste impressora_;
    QList<MensagemVista> mensagens_;
};

// Being inline, this definition can be included by several test sources without a duplicate symbol
// at link time.
inline TestDatabase* BancoEtiquetas::banco_ = nullptr;

}  // namespace esteira::test
