// esteira-painel in a real browser over a running plant: stations (esteira-host, two lines on
// PostgreSQL, one on SQLite) record boxes from their controller simulators; headless Chromium
// opens the panel, the tiles' figures match the database, a new box changes its tile without a
// reload, and a click opens the line's records. With ESTEIRA_CAPTURAS=<folder> the PostgreSQL run
// writes the page's picture there as painel.png (README's picture).
#include <gtest/gtest.h>

#include <signal.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include "db/connection.h"
#include "db/dialect.h"
#include "db/query.h"
#include "espera.h"
#include "navegador.h"
#include "sim_processo.h"
#include "test_database.h"

namespace esteira {
namespace {

// The limit is the simulators' own, so a child program gets as long as a simulator to start, to
// print a line or to end. It bounds the waits for database rows as well; a wait that runs out
// fails an expectation instead of hanging the run.
constexpr int kPrazoMs = test::SimProcesso::kPrazoMs;

// A program of this build run as a child: its standard output kept, line by line.
class Programa {
public:
    // The child gets a copy of this process's environment with two changes. A program that cannot
    // start is not reported here: esperarLinha then finds it not running and returns an empty
    // string, which the callers check.
    Programa(const QString& programa, const QStringList& argumentos) {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.remove(QStringLiteral("ClientName"));  // the demo's workstation is this computer
        // With the offscreen platform a Qt program of the build needs no display.
        ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        processo_.setProcessEnvironment(ambiente);
        processo_.start(programa, argumentos);
        processo_.waitForStarted(kPrazoMs);
    }
    ~Programa() {
        // The state is looked at first because processId() is 0 once the child has ended, and kill
        // with pid 0 would send SIGTERM to this test's whole process group.
        if (processo_.state() == QProcess::Running) ::kill(pid_t(processo_.processId()), SIGTERM);
        // SIGTERM lets the program end in its own way; one still there after the limit is killed.
        // The second wait collects it, so the QProcess is not destroyed with a running child.
        if (!processo_.waitForFinished(kPrazoMs)) processo_.kill();
        processo_.waitForFinished();
    }
    // The first line printed that contains texto ("" after the time limit or the program's end).
    QString esperarLinha(const QString& texto) {
        // The lines read are kept in saida_ and searched from the first one on each pass, so text
        // printed before the call is found too. Asking twice for the same text gives the same,
        // earliest line.
        QDeadlineTimer prazo(kPrazoMs);
        while (!prazo.hasExpired()) {
            while (processo_.canReadLine())
                saida_ << QString::fromLocal8Bit(processo_.readLine()).trimmed();
            for (const QString& l : std::as_const(saida_))
                if (l.contains(texto)) return l;
            // Leaving comes after the read and the search, so the lines a program printed just
            // before it ended are still looked at.
            if (processo_.state() != QProcess::Running) break;
            // The wait is cut into slices of 50 ms so that the deadline and the program's state
            // are checked again even when nothing is printed.
            processo_.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
        return {};
    }
    // Meant for failure messages: the standard output lines collected by esperarLinha, then
    // whatever is waiting on standard error. Reading takes the error text out of the process, so a
    // second call does not repeat it.
    QString saida() const {
        return saida_.join(u'\n') + QString::fromLocal8Bit(processo_.readAllStandardError());
    }

private:
    // Mutable because saida() is const but reading standard error changes the process's buffers.
    mutable QProcess processo_;
    QStringList saida_;
};

// One line's box source: the unused pre-labels of the product it packs (esteira-db caixas).
struct Caixa {
    QString codigoBarras, gramas, idAlfa, produto, pecas;
};

// The fixture joins the pieces of the plant: the test database, a connection of the test's own for
// setup and for the expected figures, and helpers that start stations and read tiles. What the
// page shows is compared with queries made here, not with figures written into the test.
class NavegadorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // function. The application is not deleted, and one that exists already is reused.
        static int argc = 1;
        static char nome[] = "painel_navegador_test";
        static char* argv[] = {nome, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so no station is started on a
        // computer without the browser.
        if (test::Navegador::programa().isEmpty()) GTEST_SKIP() << "chromium não instalado";
        banco_.connect(conexao_);
    }

    static bool postgres() { return test::testEngine() == db::Engine::Postgres; }

    void executar(const QString& sql, const QVariantHash& valores = {}) {
        conexao_.execute(sql, valores);
    }
    // Takes the first column of the first row, and 0 when the query returns no row, so a count and
    // a plain lookup can share it.
    qint64 numero(const QString& sql, const QVariantHash& valores = {}) {
        const db::ResultSet r = conexao_.execute(sql, valores);
        return r.rows.empty() ? 0 : r.rows.front().value(0).toLongLong();
    }
    // The time comes from the database, in the form its engine wants, so "today" and a station's
    // start do not depend on this process's clock.
    QDateTime agora() {
        const db::ResultSet r = conexao_.execute(
            QStringLiteral("select %1 agora from dual").arg(db::dialect::now(conexao_.engine())));
        return r.rows.front().value(0).toDateTime();
    }

    QList<Caixa> caixas(int linha) {
        QProcess p;
        QStringList argumentos{QStringLiteral("caixas"), QStringLiteral("--database"),
                               banco_.locator(),         QStringLiteral("--linha"),
                               QString::number(linha),   QStringLiteral("--quantidade"),
                               QStringLiteral("5")};
        // A run on SQLite names the user on the command line, here and in iniciarEstacao; on
        // PostgreSQL the locator goes alone.
        if (!postgres()) argumentos << QStringLiteral("--user") << QStringLiteral("ESTEIRA");
        p.start(QStringLiteral(ESTEIRA_DB_PROGRAM), argumentos);
        p.waitForFinished(kPrazoMs);
        QList<Caixa> lista;
        for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
            const QStringList c = l.split(u' ', Qt::SkipEmptyParts);
            // A line that does not split into exactly five words is dropped, which covers blank
            // lines and messages. A tool that fails thus gives a short or empty list, and the test
            // asserts the size before it indexes.
            if (c.size() == 5) lista.append({c[0], c[1], c[2], c[3], c[4]});
        }
        return lista;
    }

    // The database's count of a line's events of today whose message starts with inicio.
    int contar(int linha, const QString& inicio) {
        // The prefix is compared with substr over its own length: for "ERROR_" the first 6
        // characters must be equal, so "ERROR_0004: ..." counts. With LIKE the underscore would
        // match any character. The length goes into the SQL text, the values are bound.
        return int(
            numero(QStringLiteral("select count(*) from kesto_pcp.producao_automatica "
                                  "where id_linha_producao = :linha and data_criacao >= :dia "
                                  "and substr(mensagem_erro, 1, %1) = :texto")
                       .arg(inicio.size()),
                   {{QStringLiteral("linha"), linha},
                    {QStringLiteral("dia"), agora().date().startOfDay()},
                    {QStringLiteral("texto"), inicio}}));
    }
    int gravadas(int linha) { return contar(linha, QStringLiteral("Gerado Lote Entrada")); }
    // Counts the line's events whatever their message or day, so a rise means that a box was read,
    // recorded or not.
    int eventos(int linha) {
        return int(numero(QStringLiteral("select count(*) from kesto_pcp.producao_automatica "
                                         "where id_linha_producao = :linha"),
                          {{QStringLiteral("linha"), linha}}));
    }

    std::unique_ptr<Programa> iniciarEstacao(int linha) {
        // The line's host and port have to be in linha_producao before this call, because the
        // station is started at once with --start.
        QStringList argumentos{
            QStringLiteral("--headless"), QStringLiteral("--database"), banco_.locator(),
            QStringLiteral("--line"),     QString::number(linha),       QStringLiteral("--start")};
        if (!postgres()) argumentos << QStringLiteral("--user") << QStringLiteral("ESTEIRA");
        auto estacao = std::make_unique<Programa>(QStringLiteral(ESTEIRA_HOST), argumentos);
        // Returning after this line means the station has reported the ERP available. A station
        // that does not get there marks the test failed but is still returned, so its destructor
        // ends the process.
        EXPECT_FALSE(estacao->esperarLinha(QStringLiteral("Status: ERP Disponível")).isEmpty())
            << estacao->saida().toStdString();
        return estacao;
    }

    // The station's row for its line, as the contract has the station keep it (until the
    // station writes it itself): running since start, its last label as printed.
    void escreverEstado(int linha, const QDateTime& desde, const QByteArray& zpl,
                        const QString& alarme = {}) {
        // The name is cut to 16 characters and then put in capitals: "servidor-de-teste-01" gives
        // "SERVIDOR-DE-TEST". Together with the line it picks the row looked up and inserted
        // below.
        const QString estacao = QSysInfo::machineHostName().left(16).toUpper();
        // A row already there for this line and station is left as it is. The test then reads its
        // expected start and alarm back from the table, so it holds with either row.
        if (numero(QStringLiteral("select count(*) from kesto_pcp.estado_linha_automatizada "
                                  "where id_linha_producao = :linha and estacao = :estacao"),
                   {{QStringLiteral("linha"), linha}, {QStringLiteral("estacao"), estacao}}) > 0)
            return;
        // Both %1 become the database's own now, for the label's time and for the last update. An
        // empty alarm or label is bound as a null that still carries its type, and an alarm is
        // dated from desde, the same moment as the start.
        executar(QStringLiteral(
                     "insert into kesto_pcp.estado_linha_automatizada (id_linha_producao, "
                     "estacao, executando, desde, alarme, alarme_desde, ultima_etiqueta, "
                     "ultima_etiqueta_caixa, ultima_etiqueta_em, atualizado_em) values (:linha, "
                     ":estacao, 1, :desde, :alarme, :alarme_desde, :zpl, :caixa, %1, %1)")
                     .arg(db::dialect::now(conexao_.engine())),
                 {{QStringLiteral("linha"), linha},
                  {QStringLiteral("estacao"), estacao},
                  {QStringLiteral("desde"), desde},
                  {QStringLiteral("alarme"),
                   alarme.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : alarme},
                  {QStringLiteral("alarme_desde"),
                   alarme.isEmpty() ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(desde)},
                  {QStringLiteral("zpl"), zpl.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                        : QString::fromUtf8(zpl)},
                  {QStringLiteral("caixa"),
                   zpl.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QStringLiteral("1")}});
    }

    // The newest label the printer simulator stored.
    static QByteArray ultimaEtiqueta(const QString& pasta) {
        // The list is sorted by name and the last entry taken, so newest here means last in name
        // order. With no label stored the result is empty, which escreverEstado turns into null
        // columns.
        const QStringList zpl =
            QDir(pasta).entryList({QStringLiteral("*.zpl")}, QDir::Files, QDir::Name);
        if (zpl.isEmpty()) return {};
        QFile f(QDir(pasta).filePath(zpl.constLast()));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // Returns a JavaScript expression, not its value, so a caller can evaluate it or add a
    // comparison to it. The optional chaining yields undefined instead of an exception while the
    // tile or the field is not on the page.
    static QString tile(int linha, const QString& campo) {
        return QStringLiteral(
                   "document.querySelector('article[data-linha=\"%1\"] "
                   "[data-campo=\"%2\"]')?.textContent")
            .arg(linha)
            .arg(campo);
    }

    // Declared before conexao_ and so destroyed after it: the connection closes before the test
    // database goes away.
    test::TestDatabase banco_{true};
    db::Connection conexao_{QStringLiteral("navegador_test")};
};

TEST_F(NavegadorTest, TilesMatchTheDatabaseAndFollowANewBoxLive) {
    // The label printer of this workstation: the simulator storing each label.
    QTemporaryDir etiquetas;
    // Port 0 leaves the choice to the system; the port really taken is asked from the simulator
    // afterwards and written to the database before a station starts.
    test::SimProcesso impressora({QStringLiteral("impressora"), QStringLiteral("--port"),
                                  QStringLiteral("0"), QStringLiteral("--dir"), etiquetas.path()});
    executar(
        QStringLiteral("update kesto_pcp.parametro_balanca set porta_impressora_1 = :porta"),
        {{QStringLiteral("porta"), QStringLiteral("tcp://127.0.0.1:%1").arg(impressora.porta())}});

    // Line 3 (Torfresma: the station listens, the controller connects).
    const quint16 portaTorfresma = test::portaLivre();
    // On this line the station listens, so neither side can choose the port alone: a free one is
    // picked first, stored for the station and then given to the controller simulator.
    executar(QStringLiteral("update kesto_pcp.linha_producao set host_automatizacao = "
                            "'127.0.0.1', port_automatizacao = :p where id_linha_producao = 3"),
             {{QStringLiteral("p"), portaTorfresma}});
    // Taken before the first station starts, and used later as the running-since time in the rows
    // of both lines.
    const QDateTime inicio = agora();
    auto estacao3 = iniciarEstacao(3);
    test::SimProcesso torfresma(
        {QStringLiteral("torfresma"), QStringLiteral("--port"), QString::number(portaTorfresma)});
    // A box sent before the controller is connected would have no station to go to.
    ASSERT_TRUE(torfresma.esperarSaida(QStringLiteral("connected 1")));
    const QList<Caixa> caixas3 = caixas(3);
    // Three boxes are used up: one to be recorded, one whose code is altered to be rejected, and
    // one kept for the live update.
    ASSERT_GE(caixas3.size(), 3);

    // Line 2 (Aplipack: the controller listens, the station connects), on PostgreSQL only: two
    // stations on one server.
    std::unique_ptr<test::SimProcesso> aplipack;
    std::unique_ptr<Programa> estacao2;
    QList<Caixa> caixas2;
    if (postgres()) {
        aplipack = std::make_unique<test::SimProcesso>(
            QStringList{QStringLiteral("aplipack"), QStringLiteral("--port"), QStringLiteral("0")});
        executar(QStringLiteral("update kesto_pcp.linha_producao set host_automatizacao = "
                                "'127.0.0.1', port_automatizacao = :p where id_linha_producao = 2"),
                 {{QStringLiteral("p"), aplipack->porta()}});
        estacao2 = iniciarEstacao(2);
        ASSERT_TRUE(aplipack->esperarSaida(QStringLiteral("connected")));
        caixas2 = caixas(2);
        ASSERT_GE(caixas2.size(), 1);
    }

    // A box on each line, and one rejected (a pre-label the plant never issued) on line 3.
    const auto enviar3 = [&](const Caixa& c) {
        EXPECT_EQ(torfresma.comando(QStringLiteral("box %1 %2").arg(c.codigoBarras, c.gramas)),
                  QStringLiteral("ok"));
    };
    // The counts before the boxes are kept so the checks look at differences; events already in
    // the test database do not disturb them.
    const int antes3 = gravadas(3), rejeitadas3 = contar(3, QStringLiteral("ERROR_"));
    enviar3(caixas3[0]);
    // The simulator's "ok" answers the command; that the station recorded the box is seen in the
    // database, hence this wait.
    ASSERT_TRUE(test::Navegador::esperar([&] { return gravadas(3) == antes3 + 1; }, kPrazoMs))
        << estacao3->saida().toStdString();
    // Characters 9 to 18 give way to ten nines and the rest stays, so the length is kept: a code
    // of 22 characters keeps its first 9 and last 3, and 9 + 10 + 3 = 22.
    const QString desconhecida = caixas3[1].codigoBarras.left(9) + QStringLiteral("9999999999") +
                                 caixas3[1].codigoBarras.mid(19);
    enviar3({desconhecida, caixas3[1].gramas, {}, {}, {}});
    ASSERT_TRUE(test::Navegador::esperar(
        [&] { return contar(3, QStringLiteral("ERROR_")) == rejeitadas3 + 1; }, kPrazoMs));
    escreverEstado(3, inicio, ultimaEtiqueta(etiquetas.path()));
    if (postgres()) {
        // Boxes until one is recorded: the plant picks some pre-labels as lab samples, which
        // are rejected (ERROR_0020) when first read.
        const int antes2 = gravadas(2);
        for (const Caixa& c : caixas2) {
            const int g = c.gramas.toInt();
            // Whole kilograms and hundredths, each padded to two digits, with the last gram digit
            // dropped: 20155 g gives "20.15" and 5070 g gives "05.07".
            const QString kg = QStringLiteral("%1.%2")
                                   .arg(g / 1000, 2, 10, QChar(u'0'))
                                   .arg((g % 1000) / 10, 2, 10, QChar(u'0'));
            // Counting before each box and waiting for any new event makes the loop see a
            // rejection too, instead of waiting out the limit for a recording that will not come.
            const int lidas = eventos(2);
            EXPECT_EQ(aplipack->comando(
                          QStringLiteral("box %1 %2 %3 %4").arg(c.idAlfa, c.produto, c.pecas, kg)),
                      QStringLiteral("ok"));
            ASSERT_TRUE(test::Navegador::esperar([&] { return eventos(2) > lidas; }, kPrazoMs))
                << estacao2->saida().toStdString();
            if (gravadas(2) > antes2) break;
        }
        // The loop stops at the first recorded box, so the rise is exactly one; it is zero, and
        // the test stops here, if every box offered was rejected.
        ASSERT_EQ(gravadas(2), antes2 + 1);
        escreverEstado(2, inicio, ultimaEtiqueta(etiquetas.path()),
                       QStringLiteral("Impressora inacessível: tcp://127.0.0.1:9100"));
    }

    // The panel, read-only, over the same database.
    QStringList argumentos{QStringLiteral("--database"), banco_.locator(),
                           QStringLiteral("--port"),     QStringLiteral("0"),
                           QStringLiteral("--interval"), QStringLiteral("500")};
    Programa painel(QStringLiteral(ESTEIRA_PAINEL), argumentos);
    const QString pronto = painel.esperarLinha(QStringLiteral("Painel: http://"));
    ASSERT_FALSE(pronto.isEmpty()) << painel.saida().toStdString();
    // The line is split at spaces: field 0 is "Painel:" and field 1 is the address, with the port
    // the system gave for --port 0.
    const QString endereco = pronto.section(u' ', 1, 1);

    test::Navegador navegador;
    ASSERT_TRUE(navegador.erro().isEmpty()) << navegador.erro().toStdString();
    navegador.abrir(endereco);
    // Four tiles and a hidden notice mean that a document without an error has arrived, so the
    // figures read next are not those of an empty page.
    ASSERT_TRUE(navegador.esperarPagina(
        QStringLiteral("document.querySelectorAll('article.linha').length === 4 && "
                       "document.getElementById('aviso').hidden")))
        << painel.saida().toStdString();

    const QList<int> linhas = postgres() ? QList<int>{2, 3} : QList<int>{3};
    for (int linha : linhas) {
        SCOPED_TRACE(linha);
        // No box is sent between opening the page and this loop, so one reading of each tile can
        // be compared directly with the database.
        EXPECT_EQ(navegador.avaliar(tile(linha, QStringLiteral("gravadas"))).toString().toInt(),
                  gravadas(linha));
        EXPECT_EQ(navegador.avaliar(tile(linha, QStringLiteral("rejeitadas"))).toString().toInt(),
                  contar(linha, QStringLiteral("ERROR_")));
        // Running since the earliest start of its running stations, as their rows say.
        const db::ResultSet desde = conexao_.execute(
            QStringLiteral("select min(desde) from kesto_pcp.estado_linha_automatizada "
                           "where id_linha_producao = :linha and executando = 1"),
            {{QStringLiteral("linha"), linha}});
        // The tile shows hours and minutes, so the stored start is formatted the same way before
        // the comparison.
        EXPECT_EQ(navegador.avaliar(tile(linha, QStringLiteral("situacao"))).toString(),
                  QStringLiteral("Executando desde ") +
                      desde.rows.front().value(0).toDateTime().toString(QStringLiteral("HH:mm")));
        // The last label's picture is shown, drawn by the panel.
        EXPECT_TRUE(navegador.esperarPagina(
            QStringLiteral("(() => { const i = document.querySelector('article[data-linha=\"%1\"] "
                           ".etiqueta img'); return !!i && i.complete && i.naturalWidth > 0; })()")
                .arg(linha)));
    }
    // The altered pre-label is rejected with this code, and it heads the tile's list of
    // rejections.
    EXPECT_EQ(navegador
                  .avaliar(QStringLiteral("document.querySelector('article[data-linha=\"3\"] "
                                          ".rejeicoes li')?.dataset.codigo"))
                  .toString(),
              QStringLiteral("ERROR_0004"));
    if (postgres()) {
        const db::ResultSet alarme = conexao_.execute(
            QStringLiteral("select alarme from kesto_pcp.estado_linha_automatizada "
                           "where id_linha_producao = 2 and alarme is not null"));
        // A row that the station wrote itself may have no alarm, and then there is nothing to
        // compare. The tile's text need only begin with the alarm, which leaves room for more
        // after it.
        if (!alarme.rows.empty()) {
            EXPECT_TRUE(navegador.avaliar(tile(2, QStringLiteral("alarme")))
                            .toString()
                            .startsWith(alarme.rows.front().value(0).toString()));
        }
    }

    // A new box changes its tile on the open page, without a reload.
    navegador.avaliar(QStringLiteral("window.marcaDoTeste = 31"));
    enviar3(caixas3[2]);
    ASSERT_TRUE(test::Navegador::esperar([&] { return gravadas(3) == antes3 + 2; }, kPrazoMs));
    // Started once the box is in the database, so the time printed is the panel's and the
    // browser's share, without the station's.
    QElapsedTimer relogio;
    relogio.start();
    // The tile's expression gets a comparison added: with no earlier boxes, antes3 is 0 and the
    // page is polled until the text is '2'.
    EXPECT_TRUE(navegador.esperarPagina(tile(3, QStringLiteral("gravadas")) +
                                        QStringLiteral(" === '%1'").arg(antes3 + 2)));
    std::printf("tile updated %lld ms after the box was in the database\n",
                static_cast<long long>(relogio.elapsed()));
    // A variable set on window is lost when a page loads again, so finding 31 shows that the
    // figure changed on the same page.
    EXPECT_EQ(navegador.avaliar(QStringLiteral("window.marcaDoTeste")).toInt(), 31);

    // The picture is taken on PostgreSQL, where two lines have boxes. The folder must exist
    // already, or the file cannot be opened and the test stops.
    if (postgres() && qEnvironmentVariableIsSet("ESTEIRA_CAPTURAS")) {
        QFile captura(
            QDir(qEnvironmentVariable("ESTEIRA_CAPTURAS")).filePath(QStringLiteral("painel.png")));
        ASSERT_TRUE(captura.open(QIODevice::WriteOnly));
        captura.write(navegador.capturarPng());
    }

    // A click opens the line: its newest record first, as the grid shows it.
    navegador.avaliar(
        QStringLiteral("document.querySelector('article[data-linha=\"3\"]').click()"));
    ASSERT_TRUE(navegador.esperarPagina(
        QStringLiteral("document.querySelectorAll('#detalhe-registros tbody tr').length >= 3")));
    // The box sent last was a good one, so the first row's last column, the message, says it was
    // recorded; the earlier rejection must come further down.
    EXPECT_EQ(navegador
                  .avaliar(QStringLiteral("document.querySelector('#detalhe-registros tbody tr "
                                          "td:last-child').textContent"))
                  .toString(),
              QStringLiteral("Gerado Lote Entrada"));
    EXPECT_EQ(navegador
                  .avaliar(QStringLiteral("document.querySelector('#detalhe-rejeicoes tbody tr')"
                                          "?.dataset.codigo"))
                  .toString(),
              QStringLiteral("ERROR_0004"));
}

}  // namespace
}  // namespace esteira
