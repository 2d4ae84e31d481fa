// The panel's server over a real database: the JSON figures against the database, the stations'
// rows, the label picture, a line's page with the grid's colours, paths that are no page, the
// live push, a read-only session, and a database outage shown and recovered.
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <functional>

#include "atualizador_painel.h"
#include "db/connection.h"
#include "db/database_error.h"
#include "db/dialect.h"
#include "db/query.h"
#include "labels/zpl_desenho.h"
#include "servidor_painel.h"
#include "station/contadores/cor_erro.h"
#include "test_database.h"

namespace esteira::painel {
namespace {

constexpr int kPrazoMs = 20000;  // a bound for a stuck server, not a speed goal
// The messages are in the form the database holds. An error's code is the part before the colon
// and its text the part after it, and the tests check the two separately. evento compares with
// kGravada to decide whether a box gets an entry lot.
const QString kGravada = QStringLiteral("Gerado Lote Entrada");
const QString kErro9 = QStringLiteral("ERROR_0009: Peso acima do permitido");
const QString kErro5 = QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada");
const QString kErro1 = QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança");
const QString kErro4 = QStringLiteral("ERROR_0004: Código não gerado no encaixotamento");
// The same bytes go into the station's row and to the renderer, so the served picture can be
// compared with one drawn here.
const QByteArray kZpl = "^XA^PW400^LL300^FO20,20^A0N,40,40^FDCaixa 77^FS^XZ";

// What is left of a finished reply. json() gives an empty object when the body is not a JSON
// object, so a missing value shows up in the expectations rather than as a crash.
struct Resposta {
    int status = 0;
    QByteArray tipo;
    QByteArray corpo;
    QJsonObject json() const { return QJsonDocument::fromJson(corpo).object(); }
};

// The condition is tried before the deadline is looked at, so one that holds already succeeds at
// once. False means that the time ran out, and the caller decides what that is worth.
bool esperar(const std::function<bool()>& pronto, int ms = kPrazoMs) {
    QDeadlineTimer prazo(ms);
    while (!pronto()) {
        if (prazo.hasExpired()) return false;
        // The server and the test's network client live in this same thread. Without running its
        // events here neither could move, and the condition would not come true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Two threads take part. The server, the HTTP client and the writing connection belong to the
// test's thread, while the refresher reads the database in leituras_ and hands its results over by
// signals. A test usually writes its rows first, then calls iniciarPainel, then waits with esperar
// or documentoQuando.
class ServidorPainelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char nome[] = "painel_servidor_test";
        static char* argv[] = {nome, nullptr};
        // A QGuiApplication and not a plain core one, because drawing a label with text needs Qt's
        // fonts.
        if (!qApp) new QGuiApplication(argc, argv);
        // Quadro is carried by a signal from one thread to another; Qt must know the type to copy
        // it into the queued event.
        qRegisterMetaType<Quadro>();
    }

    void SetUp() override {
        // The database's now is read once per test and then kept. Event and station times are
        // counted back from it, so expected times can be compared to the second however long the
        // test takes.
        banco_.connect(escritor_);
        db::Query q(
            QStringLiteral("select %1 agora from dual").arg(db::dialect::now(escritor_.engine())),
            escritor_);
        q.open();
        agora_ = q.field(QStringLiteral("agora")).asDateTime();
    }

    void TearDown() override {
        // The reading thread is ended and waited for before the server goes, so no round is still
        // at work when its receiver is destroyed. For a test that did not start the panel,
        // quitting and waiting on the idle thread return at once.
        leituras_.quit();
        leituras_.wait();
        servidor_.reset();
    }

    static bool postgres() { return test::testEngine() == db::Engine::Postgres; }
    // The panel's sessions use the test database's parameters with the read-only setting on a line
    // of its own; escritor_ connects without it.
    QString parametrosPainel() const { return banco_.params() + QStringLiteral("\nREAD ONLY=1"); }
    // PostgreSQL sessions take this role; on SQLite the name is empty.
    QString papel() const { return postgres() ? QStringLiteral("kesto_painel") : QString(); }

    // Starts the panel from its parts: a server with a connection of its own for the lines' pages,
    // and a refresher with another session in the reading thread. The signals are connected before
    // the thread starts, so the first round already has its receiver.
    void iniciarPainel() {
        auto detalhes = std::make_unique<db::Connection>(QStringLiteral("painel-linhas"));
        detalhes->setParams(parametrosPainel());
        detalhes->setRole(papel());
        // The page limit is read here, so a test that wants another one sets maximoPaginas_ before
        // this call.
        servidor_ = std::make_unique<ServidorPainel>(std::move(detalhes), 1, maximoPaginas_);
        // Port 0 asks the system for a free port; the one obtained is kept for the requests, and 0
        // coming back counts as a failure to listen.
        porta_ = servidor_->escutar(QHostAddress::LocalHost, 0);
        ASSERT_NE(porta_, 0);
        // Created without a parent, since moveToThread does not move an object that has one. It is
        // deleted through the thread's finished signal instead.
        auto* atualizador = new AtualizadorPainel(parametrosPainel(), papel(), 1, 200);
        atualizador->moveToThread(&leituras_);
        QObject::connect(&leituras_, &QThread::started, atualizador, &AtualizadorPainel::iniciar);
        QObject::connect(&leituras_, &QThread::finished, atualizador, &QObject::deleteLater);
        // Sender and receiver live in different threads, so the call is queued and publicar runs
        // in the test's thread, when esperar processes events.
        QObject::connect(atualizador, &AtualizadorPainel::quadroLido, servidor_.get(),
                         &ServidorPainel::publicar);
        QObject::connect(atualizador, &AtualizadorPainel::rodadaFalhou, servidor_.get(),
                         &ServidorPainel::publicarFalha);
        leituras_.start();
    }

    Resposta pedir(const QString& caminho, const QByteArray& metodo = "GET") {
        QNetworkRequest pedido(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(porta_).arg(caminho)));
        // The custom request takes the method as text, so GET, POST and DELETE go the same way. A
        // refusal such as 404 is a finished reply as well, with its status and body.
        QNetworkReply* r = rede_.sendCustomRequest(pedido, metodo);
        EXPECT_TRUE(esperar([r] { return r->isFinished(); }));
        // A request without an HTTP answer has no status attribute and gives 0, which matches none
        // of the expected codes.
        Resposta resposta{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                          r->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                          r->readAll()};
        r->deleteLater();
        return resposta;
    }

    // The document once it satisfies pronto (the refresh rounds run every 200 ms).
    QJsonObject documentoQuando(const std::function<bool(const QJsonObject&)>& pronto) {
        QJsonObject d;
        // The result of the wait is not passed on: after the time limit the last document read is
        // returned as it is. A caller therefore has to check the condition again on what it gets.
        esperar([&] {
            // Read from the server object and not over HTTP, so these waits do not depend on the
            // request paths under test.
            d = QJsonDocument::fromJson(servidor_->documento()).object();
            return pronto(d);
        });
        return d;
    }
    // A line that is not in the document gives an empty object, which the tests recognise with
    // isEmpty().
    static QJsonObject linha(const QJsonObject& documento, qint64 id) {
        for (const QJsonValue& l : documento.value(QStringLiteral("linhas")).toArray())
            if (l.toObject().value(QStringLiteral("id")).toInteger() == id) return l.toObject();
        return {};
    }

    // An event `segundos` before the server's now, with an entry lot when the box was recorded.
    void evento(int linha, const QString& mensagem, int segundos) {
        // The numbers start at 900000001 and rise by one per event. A recorded box uses the same
        // number for its lot and its event.
        const int id = ++ultimoId_;
        QVariant lote;
        // The whole message must equal kGravada. For any other, lote stays an invalid QVariant and
        // the event is stored without a lot.
        if (mensagem == kGravada) {
            db::Query l(QStringLiteral("insert into kesto_pcp.lote_entrada (id_lote_entrada, "
                                       "sequencial_produto, peso) values (:id, 101, 20)"),
                        escritor_);
            l.bind(QStringLiteral("id"), id, db::ParamType::Float).execSql();
            lote = id;
        }
        db::Query q(
            QStringLiteral("insert into kesto_pcp.producao_automatica (id_producao_automatica, "
                           "id_linha_producao, id_lote_entrada, data_criacao, mensagem_erro) "
                           "values (:id, :linha, :lote, :data, :msg)"),
            escritor_);
        q.bind(QStringLiteral("id"), id, db::ParamType::Float);
        q.bind(QStringLiteral("linha"), linha, db::ParamType::Float);
        q.bind(QStringLiteral("lote"), lote, db::ParamType::Float);
        q.bind(QStringLiteral("data"), agora_.addSecs(-segundos), db::ParamType::DateTime);
        q.bind(QStringLiteral("msg"), mensagem, db::ParamType::Text);
        q.execSql();
    }

    // A station's row as the station keeps it; times in seconds before the server's now.
    void estado(int linha, const QString& estacao, bool executando, int desde, int atualizado,
                const QString& alarme = {}, int alarmeDesde = 0, const QByteArray& zpl = {},
                int etiquetaEm = 0) {
        db::Query q(
            QStringLiteral(
                "insert into kesto_pcp.estado_linha_automatizada (id_linha_producao, estacao, "
                "executando, desde, alarme, alarme_desde, ultima_etiqueta, ultima_etiqueta_caixa, "
                "ultima_etiqueta_em, atualizado_em) values (:linha, :estacao, :executando, "
                ":desde, :alarme, :alarme_desde, :zpl, :caixa, :etiqueta_em, :atualizado)"),
            escritor_);
        // Turns an age into a moment: 300 means five minutes before agora_.
        const auto hora = [this](int s) { return agora_.addSecs(-s); };
        q.bind(QStringLiteral("linha"), linha, db::ParamType::Float);
        q.bind(QStringLiteral("estacao"), estacao, db::ParamType::Text);
        q.bind(QStringLiteral("executando"), executando ? 1 : 0, db::ParamType::Float);
        q.bind(QStringLiteral("desde"), hora(desde), db::ParamType::DateTime);
        // Without an alarm its text and its time are both null, whatever alarmeDesde says.
        q.bind(QStringLiteral("alarme"), alarme.isEmpty() ? QVariant() : alarme,
               db::ParamType::Text);
        q.bind(QStringLiteral("alarme_desde"), alarme.isEmpty() ? QVariant() : hora(alarmeDesde),
               db::ParamType::DateTime);
        // An empty label leaves the three label columns null together; with one, the box is 77,
        // the number printed in kZpl.
        q.bind(QStringLiteral("zpl"), zpl.isEmpty() ? QVariant() : QString::fromUtf8(zpl),
               db::ParamType::Text);
        q.bind(QStringLiteral("caixa"), zpl.isEmpty() ? QVariant() : QStringLiteral("77"),
               db::ParamType::Text);
        q.bind(QStringLiteral("etiqueta_em"), zpl.isEmpty() ? QVariant() : hora(etiquetaEm),
               db::ParamType::DateTime);
        q.bind(QStringLiteral("atualizado"), hora(atualizado), db::ParamType::DateTime);
        q.execSql();
    }

    // The database's own count of a line's events today whose message starts with `inicio`.
    int contar(int linha, const QString& inicio) {
        // The day begins at midnight of agora_'s date, and the prefix is compared over its own
        // length, so a single code such as "ERROR_0009" can be counted as well as the whole group
        // "ERROR_".
        db::Query q(
            QStringLiteral("select count(*) n from kesto_pcp.producao_automatica "
                           "where id_linha_producao = :linha and data_criacao >= :inicio_dia "
                           "and substr(mensagem_erro, 1, %1) = :texto")
                .arg(inicio.size()),
            escritor_);
        q.bind(QStringLiteral("linha"), linha, db::ParamType::Float);
        q.bind(QStringLiteral("inicio_dia"), agora_.date().startOfDay(), db::ParamType::DateTime);
        q.bind(QStringLiteral("texto"), inicio, db::ParamType::Text);
        q.open();
        return int(q.field(QStringLiteral("n")).asInteger());
    }

    // Whether the test database takes new sessions; said from the server's own database, as a
    // database cannot refuse the session that asks.
    void permitirConexoes(bool sim) {
        // ESTEIRA_TEST_PG has to lead to another database of the same server, from which this one
        // can be altered.
        PGconn* admin = PQconnectdb(qgetenv("ESTEIRA_TEST_PG").constData());
        ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
        // The database's name is the path of the locator without its leading slash. It is put into
        // the text because an identifier cannot be sent as a parameter.
        const QByteArray sql = QStringLiteral("alter database %1 allow_connections %2")
                                   .arg(QUrl(banco_.locator()).path().mid(1),
                                        sim ? QStringLiteral("true") : QStringLiteral("false"))
                                   .toUtf8();
        PGresult* r = PQexec(admin, sql.constData());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(admin);
        PQclear(r);
        PQfinish(admin);
    }

    // Seconds of the database's day gone by; events placed before now count as today's only
    // inside them, so a test that needs a stretch of today skips the day's first moments.
    int segundosHoje() const { return agora_.time().msecsSinceStartOfDay() / 1000; }

    // The form in which the JSON carries its times: to the second and without a zone.
    static QString hora(const QDateTime& t) {
        return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }

    // Declared before escritor_, so the writer's connection is closed before the database it uses
    // is removed.
    test::TestDatabase banco_{true};
    db::Connection escritor_{QStringLiteral("escritor")};
    QDateTime agora_;
    int ultimoId_ = 900000000;
    std::unique_ptr<ServidorPainel> servidor_;
    QThread leituras_;
    quint16 porta_ = 0;
    int maximoPaginas_ = ServidorPainel::kMaximoPaginas;
    QNetworkAccessManager rede_;
};

TEST_F(ServidorPainelTest, TilesCarryTheDatabasesFiguresAndTheStationsRows) {
    // Line 3: two stations, one running with an alarm, one stopped that printed the last label;
    // four rejection codes of which the tile shows the three most frequent.
    if (segundosHoje() < 900) GTEST_SKIP() << "the day began less than 15 minutes ago";
    // Six boxes from 30 to 330 seconds ago, which puts them inside the ten minutes of the pace
    // figure.
    for (int i = 0; i < 6; ++i)
        evento(3, kGravada, 30 + 60 * i);
    // Three hours ago, or one minute after midnight when the day is younger. At 00:20 the day has
    // 1200 seconds and the box is placed 1140 seconds back. With the least day allowed, 900
    // seconds, it is 840 back, still beyond the 600 of the pace. So it counts in the total of 7
    // but not in the 13 boxes of the window, and 13 / 10 = 1.3.
    evento(3, kGravada, qMin(3 * 3600, segundosHoje() - 60));  // today, outside the pace window
    // Three of kErro9, two of kErro5 and one each of kErro1 and kErro4 make the 7 rejections. The
    // last two codes tie, and ERROR_0001 is the one expected on the tile.
    for (int i = 0; i < 3; ++i)
        evento(3, kErro9, 100 + i);
    evento(3, kErro5, 200);
    evento(3, kErro5, 210);
    evento(3, kErro1, 220);
    evento(3, kErro4, 230);                              // the fourth code: not on the tile
    evento(3, QStringLiteral("Falha inesperada"), 240);  // no box
    evento(2, kGravada, 20);
    estado(3, QStringLiteral("ESTACAO-A"), true, 1800, 5,
           QStringLiteral("Impressora inacessível: tcp://10.0.0.9:9100"), 120);
    // The alarm and the label are given to different stations on purpose, so the tile must take
    // each from its own row.
    estado(3, QStringLiteral("ESTACAO-B"), false, 600, 10, {}, 0, kZpl, 15);
    // Line 2: its only station went away without a word.
    estado(2, QStringLiteral("ESTACAO-C"), true, 7200, 300);
    iniciarPainel();

    // The lines must be there as well as the error absent, because a document without lines would
    // tell nothing about the figures.
    const QJsonObject d = documentoQuando([](const QJsonObject& d) {
        return d.value(QStringLiteral("erro")).isNull() &&
               !d.value(QStringLiteral("linhas")).toArray().isEmpty();
    });
    ASSERT_TRUE(d.value(QStringLiteral("erro")).isNull())
        << QJsonDocument(d).toJson().toStdString();
    // Every automated active line of the company, by description; line 5 is inactive.
    QList<qint64> ids;
    for (const QJsonValue& l : d.value(QStringLiteral("linhas")).toArray())
        ids << l.toObject().value(QStringLiteral("id")).toInteger();
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3, 4}));

    const QJsonObject l3 = linha(d, 3);
    EXPECT_EQ(l3.value(QStringLiteral("descricao")).toString(),
              QStringLiteral("ESTEIRA 03 - TORFRESMA"));
    EXPECT_EQ(l3.value(QStringLiteral("fornecedor")).toString(), QStringLiteral("Torfresma"));
    // Compared with a count made by the database and then with a fixed number, so the two queries
    // cannot pass by being wrong in the same way.
    EXPECT_EQ(l3.value(QStringLiteral("gravadas")).toInt(), contar(3, kGravada));
    EXPECT_EQ(l3.value(QStringLiteral("rejeitadas")).toInt(), contar(3, QStringLiteral("ERROR_")));
    EXPECT_EQ(l3.value(QStringLiteral("gravadas")).toInt(), 7);
    EXPECT_EQ(l3.value(QStringLiteral("rejeitadas")).toInt(), 7);
    // 6 recorded and 7 rejected in the last 10 minutes.
    EXPECT_DOUBLE_EQ(l3.value(QStringLiteral("caixasPorMinuto")).toDouble(), 1.3);
    const QJsonArray rejeicoes = l3.value(QStringLiteral("rejeicoes")).toArray();
    ASSERT_EQ(rejeicoes.size(), 3);
    const QStringList codigos{QStringLiteral("ERROR_0009"), QStringLiteral("ERROR_0005"),
                              QStringLiteral("ERROR_0001")};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject r = rejeicoes[i].toObject();
        EXPECT_EQ(r.value(QStringLiteral("codigo")).toString(), codigos[i]);
        // The tile's figure for one code against the database's count of messages beginning with
        // that code: 3, 2 and 1.
        EXPECT_EQ(r.value(QStringLiteral("caixas")).toInt(), contar(3, codigos[i]));
    }
    EXPECT_EQ(rejeicoes[0].toObject().value(QStringLiteral("texto")).toString(),
              QStringLiteral("Peso acima do permitido"));
    EXPECT_EQ(l3.value(QStringLiteral("situacao")).toString(), QStringLiteral("executando"));
    // The start is that of the running station, 1800 seconds ago, and not the stopped one's more
    // recent 600.
    EXPECT_EQ(l3.value(QStringLiteral("desde")).toString(), hora(agora_.addSecs(-1800)));
    const QJsonObject alarme = l3.value(QStringLiteral("alarme")).toObject();
    EXPECT_EQ(alarme.value(QStringLiteral("texto")).toString(),
              QStringLiteral("Impressora inacessível: tcp://10.0.0.9:9100"));
    EXPECT_EQ(alarme.value(QStringLiteral("estacao")).toString(), QStringLiteral("ESTACAO-A"));
    EXPECT_EQ(alarme.value(QStringLiteral("desde")).toString(), hora(agora_.addSecs(-120)));
    const QJsonObject etiqueta = l3.value(QStringLiteral("etiqueta")).toObject();
    // The last label comes from the stopped station, because it is the one that printed it.
    EXPECT_EQ(etiqueta.value(QStringLiteral("estacao")).toString(), QStringLiteral("ESTACAO-B"));
    EXPECT_EQ(etiqueta.value(QStringLiteral("caixa")).toString(), QStringLiteral("77"));
    EXPECT_EQ(l3.value(QStringLiteral("estacoes")).toArray().size(), 2);

    const QJsonObject l2 = linha(d, 2);
    EXPECT_EQ(l2.value(QStringLiteral("situacao")).toString(), QStringLiteral("sem notícia"));
    EXPECT_EQ(l2.value(QStringLiteral("desde")).toString(), hora(agora_.addSecs(-300)));
    EXPECT_EQ(l2.value(QStringLiteral("gravadas")).toInt(), contar(2, kGravada));
    EXPECT_TRUE(l2.value(QStringLiteral("alarme")).isNull());
    EXPECT_TRUE(l2.value(QStringLiteral("etiqueta")).isNull());
    EXPECT_EQ(linha(d, 1).value(QStringLiteral("situacao")).toString(),
              QStringLiteral("sem estação"));

    // The JSON endpoint answers the same document.
    const Resposta api = pedir(QStringLiteral("/api/painel"));
    EXPECT_EQ(api.status, 200);
    EXPECT_TRUE(api.tipo.startsWith("application/json"));
    EXPECT_EQ(linha(api.json(), 3).value(QStringLiteral("gravadas")).toInt(), 7);

    // The label's picture is the renderer's drawing of the row's ZPL.
    const Resposta png = pedir(etiqueta.value(QStringLiteral("imagem")).toString());
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.tipo, "image/png");
    const QImage imagem = QImage::fromData(png.corpo, "PNG");
    // Drawn here with the ZPL stored in the row, and used as the expected picture in both size and
    // pixels.
    const QImage esperada = labels::renderizarZpl(kZpl, 203);
    EXPECT_EQ(imagem.size(), esperada.size());
    // Both are brought to one pixel format first, as an image read from a PNG may use another
    // format than the one it was drawn in.
    EXPECT_EQ(imagem.convertToFormat(QImage::Format_RGB32),
              esperada.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ServidorPainelTest, LinePageShowsTheGridsRecordsColumnsAndColours) {
    if (segundosHoje() < 900) GTEST_SKIP() << "the day began less than 15 minutes ago";
    // Sixty older boxes, 600 to 659 seconds back, exceed the page's rows, so the limit is tested
    // too. The oldest is still today's, given the 900 seconds required above.
    for (int i = 0; i < 60; ++i)
        evento(3, kGravada, 600 + i);
    evento(3, kErro9, 30);
    evento(3, kErro5, 20);
    evento(3, kGravada, 10);
    iniciarPainel();

    // Asked right after the start, without waiting for a refresh round; the error text in the body
    // is printed if the status is not 200.
    const Resposta r = pedir(QStringLiteral("/api/linhas/3"));
    ASSERT_EQ(r.status, 200) << r.corpo.toStdString();
    const QJsonObject d = r.json();
    EXPECT_EQ(d.value(QStringLiteral("descricao")).toString(),
              QStringLiteral("ESTEIRA 03 - TORFRESMA"));
    const QJsonArray colunas = d.value(QStringLiteral("colunas")).toArray();
    ASSERT_EQ(colunas.size(), 11);
    EXPECT_EQ(colunas[0].toString(), QStringLiteral("Registro"));
    EXPECT_EQ(colunas[10].toString(), QStringLiteral("Mensagem"));
    const QJsonArray registros = d.value(QStringLiteral("registros")).toArray();
    // There are 63 events today and the page lists 50 of them.
    ASSERT_EQ(registros.size(), 50);
    // Newest first, painted as the grid paints them.
    const auto registro = [&](int i) { return registros[i].toObject(); };
    // The message is the last of the eleven cells, index 10.
    const auto mensagem = [&](int i) {
        return registro(i).value(QStringLiteral("celulas")).toArray()[10].toString();
    };
    // The last three events are 10, 20 and 30 seconds old, so the order of their messages shows
    // that the newest comes first.
    EXPECT_EQ(mensagem(0), kGravada);
    // A recorded box carries no colour; null leaves the row unpainted.
    EXPECT_TRUE(registro(0).value(QStringLiteral("cor")).isNull());
    EXPECT_EQ(mensagem(1), kErro5);
    EXPECT_EQ(registro(1).value(QStringLiteral("cor")).toString(), station::kCorErro0005.name());
    EXPECT_EQ(mensagem(2), kErro9);
    // ERROR_0005 has a colour constant of its own, whereas ERROR_0009 is painted with
    // kCorErro9999.
    EXPECT_EQ(registro(2).value(QStringLiteral("cor")).toString(), station::kCorErro9999.name());
    // The totals cover the whole day, 60 + 1 recorded and 2 rejected, and not just the 50 rows
    // listed.
    EXPECT_EQ(d.value(QStringLiteral("gravadas")).toInt(), 61);
    EXPECT_EQ(d.value(QStringLiteral("rejeitadas")).toInt(), 2);
    EXPECT_EQ(d.value(QStringLiteral("rejeicoes")).toArray().size(), 2);
}

TEST_F(ServidorPainelTest, WrongPathsAndMethodsAreNotFound) {
    estado(3, QStringLiteral("ESTACAO-B"), true, 60, 5, {}, 0, kZpl, 15);
    iniciarPainel();
    // The label's path is asked for below, so the requests wait for a document without an error.
    documentoQuando([](const QJsonObject& d) { return d.value(QStringLiteral("erro")).isNull(); });

    const Resposta pagina = pedir(QStringLiteral("/"));
    EXPECT_EQ(pagina.status, 200);
    EXPECT_TRUE(pagina.tipo.startsWith("text/html"));
    EXPECT_TRUE(pagina.corpo.contains("/painel.js"));
    EXPECT_EQ(pedir(QStringLiteral("/painel.js")).status, 200);
    EXPECT_EQ(pedir(QStringLiteral("/painel.css")).status, 200);
    EXPECT_EQ(pedir(QStringLiteral("/etiquetas/3.png")).status, 200);
    // Each path is wrong in one way: an unknown page, a line that does not exist or is inactive,
    // an id that is not a plain positive number, a picture that is not there, or extra path parts.
    // The answer must be the same 404 in each case.
    const QString errados[] = {
        QStringLiteral("/nada"),
        QStringLiteral("/api/linhas/99"),  // no such line
        QStringLiteral("/api/linhas/5"),   // an inactive line
        QStringLiteral("/api/linhas/abc"),
        QStringLiteral("/api/linhas/3%20or%201=1"),
        QStringLiteral("/api/linhas/-3"),
        QStringLiteral("/etiquetas/2.png"),  // a line without a label
        QStringLiteral("/etiquetas/3.jpg"),
        QStringLiteral("/etiquetas/..%2F..%2Fetc%2Fpasswd"),
        QStringLiteral("/index.html/../painel.js/x"),
    };
    for (const QString& caminho : errados) {
        SCOPED_TRACE(caminho.toStdString());
        EXPECT_EQ(pedir(caminho).status, 404);
    }
    // The path is a good one for GET, so here the method by itself decides.
    EXPECT_EQ(pedir(QStringLiteral("/api/painel"), "POST").status, 404);
    EXPECT_EQ(pedir(QStringLiteral("/api/painel"), "DELETE").status, 404);
    EXPECT_EQ(pedir(QStringLiteral("/ao-vivo")).status, 404);  // only as a WebSocket
}

TEST_F(ServidorPainelTest, OpenPagesGetEveryRoundPushedAndForeignOriginsAreRefused) {
    iniciarPainel();
    QWebSocket pagina;
    QStringList recebidos;
    QObject::connect(&pagina, &QWebSocket::textMessageReceived,
                     [&](const QString& m) { recebidos << m; });
    // A live page connects from the panel's own origin, which the header states as a browser
    // would.
    QNetworkRequest pedido(QUrl(QStringLiteral("ws://127.0.0.1:%1/ao-vivo").arg(porta_)));
    pedido.setRawHeader("Origin", QStringLiteral("http://127.0.0.1:%1").arg(porta_).toUtf8());
    pagina.open(pedido);
    const auto gravadas = [&] {
        if (recebidos.isEmpty()) return -1;
        const QJsonObject d = QJsonDocument::fromJson(recebidos.constLast().toUtf8()).object();
        if (!d.value(QStringLiteral("erro")).isNull()) return -1;
        return linha(d, 3).value(QStringLiteral("gravadas")).toInt(-1);
    };
    // Zero must be seen first; the 1 awaited afterwards can then come only from a document pushed
    // after the box was stored.
    ASSERT_TRUE(esperar([&] { return gravadas() == 0; }));
    evento(3, kGravada, 0);
    // A new box reaches the open page without it asking.
    EXPECT_TRUE(esperar([&] { return gravadas() == 1; }));

    QWebSocket estranha;
    bool fechada = false;
    // Connected before open(), so that a refusal cannot come before there is anyone to notice it.
    QObject::connect(&estranha, &QWebSocket::disconnected, [&] { fechada = true; });
    QNetworkRequest outro(QUrl(QStringLiteral("ws://127.0.0.1:%1/ao-vivo").arg(porta_)));
    outro.setRawHeader("Origin", "http://outro-site.example");
    estranha.open(outro);
    // Address and path are the same as for the accepted page; only the origin differs, so it is
    // the reason for the closing.
    EXPECT_TRUE(esperar([&] { return fechada; }));
}

// A live page of the panel's own origin; counts the documents it received and whether it was
// closed.
struct PaginaAoVivo {
    // The handlers are connected before the socket opens, so the first document is counted. They
    // hold this object's address, so it has to stay where it was built.
    explicit PaginaAoVivo(quint16 porta) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this] { ++documentos; });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { fechada = true; });
        QNetworkRequest pedido(QUrl(QStringLiteral("ws://127.0.0.1:%1/ao-vivo").arg(porta)));
        pedido.setRawHeader("Origin", QStringLiteral("http://127.0.0.1:%1").arg(porta).toUtf8());
        socket.open(pedido);
    }
    QWebSocket socket;
    int documentos = 0;
    bool fechada = false;
};

TEST_F(ServidorPainelTest, LivePagesAreBoundedAndAClosedOneFreesItsPlace) {
    // Set before the server is created, which takes the limit in its constructor.
    maximoPaginas_ = 2;
    iniciarPainel();
    PaginaAoVivo a(porta_), b(porta_);
    // A document received proves that a page was accepted. Waiting for both makes sure that the
    // two places are taken before the third page tries.
    ASSERT_TRUE(esperar([&] { return a.documentos > 0 && b.documentos > 0; }));
    PaginaAoVivo c(porta_);
    EXPECT_TRUE(esperar([&] { return c.fechada; }));
    // The page beyond the limit is closed without having been sent any figures.
    EXPECT_EQ(c.documentos, 0);
    a.socket.close();
    // The closing has to be complete before the next page opens, since the place is not yet free
    // while the socket is still shutting down.
    ASSERT_TRUE(esperar([&] { return a.fechada; }));
    PaginaAoVivo d(porta_);
    EXPECT_TRUE(esperar([&] { return d.documentos > 0; }));
    // The page that stayed open the whole time must not be the one that gave way.
    EXPECT_FALSE(b.fechada);
}

TEST_F(ServidorPainelTest, PanelSessionCannotWrite) {
    // Set up with the same parameters and role as the panel's own connections, so what it may do
    // is what they may do.
    db::Connection painel(QStringLiteral("painel"));
    painel.setParams(parametrosPainel());
    painel.setRole(papel());
    painel.open();
    db::Query ler(QStringLiteral("select count(*) n from kesto_pcp.linha_producao"), painel);
    ler.open();
    // All five lines, the inactive one included, since this query has no filter; it shows first
    // that the session can read.
    EXPECT_EQ(ler.field(QStringLiteral("n")).asInteger(), 5);
    db::Query escrever(
        QStringLiteral("update kesto_pcp.linha_producao set descricao = 'X' where 1 = 1"), painel);
    EXPECT_THROW(escrever.execSql(), db::DatabaseError);
    // Checked through the writer's session: the exception alone would not show that the table was
    // left unchanged.
    db::Query conferir(QStringLiteral("select count(*) n from kesto_pcp.linha_producao "
                                      "where descricao = 'X'"),
                       escritor_);
    conferir.open();
    EXPECT_EQ(conferir.field(QStringLiteral("n")).asInteger(), 0);
}

TEST_F(ServidorPainelTest, DatabaseOutageIsShownAndThePanelRecoversByItself) {
    iniciarPainel();
    const auto semErro = [](const QJsonObject& d) {
        return d.value(QStringLiteral("erro")).isNull() && !linha(d, 3).isEmpty();
    };
    // The panel must have read its figures once, or there would be none to stay on the page during
    // the outage.
    ASSERT_TRUE(semErro(documentoQuando(semErro)));

    // PostgreSQL: the database takes no new sessions and the panel's are ended; SQLite: another
    // program keeps the files locked past the busy timeout.
    std::unique_ptr<db::Connection> trava;
    if (postgres()) {
        // New sessions are refused first and the open ones ended next. The other way round, the
        // panel could connect again in between and no outage would be seen.
        permitirConexoes(false);
        // The writer leaves out its own session, so it can go on working once the others are
        // ended.
        escritor_.execute(
            QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                           "where datname = current_database() and pid <> pg_backend_pid()"));
    } else {
        // A second connection holds the lock in an open transaction until ROLLBACK, which also
        // removes the row inserted below.
        trava = std::make_unique<db::Connection>(QStringLiteral("trava"));
        banco_.connect(*trava);
        trava->executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
        trava->execute(
            QStringLiteral("insert into kesto_pcp.producao_automatica "
                           "(id_producao_automatica, id_linha_producao) values (800000000, 3)"));
    }
    const QJsonObject fora = documentoQuando([](const QJsonObject& d) {
        return d.value(QStringLiteral("erro")).toString() == u"Banco de dados inacessível";
    });
    // documentoQuando returns the last document after its time limit too, so the error is checked
    // once more here.
    EXPECT_EQ(fora.value(QStringLiteral("erro")).toString(),
              QStringLiteral("Banco de dados inacessível"));
    // The last figures read stay on the page, marked by the error.
    EXPECT_FALSE(linha(fora, 3).isEmpty());

    if (postgres()) {
        permitirConexoes(true);
    } else {
        // The transaction is rolled back before the connection is released, which gives the files
        // back to the panel.
        trava->executeScript(QStringLiteral("ROLLBACK"));
        trava.reset();
    }
    // Nothing is restarted or called on the panel between the end of the outage and this wait, so
    // the good document must come from its own later rounds.
    EXPECT_TRUE(semErro(documentoQuando(semErro)));
}

}  // namespace
}  // namespace esteira::painel
