// One box through the production cycle, on each engine over a year of history (1 million events,
// 100 000 pre-labels a day over the last week, a year of orders): the reading in, the checks, the
// recording transaction, the box label sent to a TCP printer, the reply out. Each box's time is
// set beside the summed time of the statements it ran (measured in the database layer), and its
// commits are counted (goal: one for a recorded box).
// Goal on PostgreSQL: at most 40 ms a box and at most 2 x its statements' own time.
//
// Before the timed boxes, a few boxes run with every statement's plan shown (PostgreSQL:
// auto_explain, nested statements included; SQLite: EXPLAIN QUERY PLAN of each statement the
// cycle prepared); a full scan of a large table is marked "VARREDURA".
//
// The databases are built once (esteira-db historico) and kept for later runs: SQLite in
// $ESTEIRA_BENCH_DIR (default ./bench-dados), PostgreSQL as database esteira_bench_caixa on the
// server $ESTEIRA_BENCH_PG names (a libpq URI; no PostgreSQL run without it). Each run uses up
// boxes of the line's free pre-labels and issues new ones when they run out.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include "banco_bench.h"
#include "db/connection.h"
#include "db/contagem_commits.h"
#include "db/query.h"
#include "historico.h"
#include "host/rotinas_banco.h"
#include "host/trabalhos_pendentes.h"
#include "station/ciclo/ciclo_producao.h"
#include "station/ciclo/estado_estacao.h"
#include "station/comum/consultas_estacao.h"
#include "station/comum/registro.h"

using namespace esteira;

namespace {

constexpr qint64 kEventosHistorico = 1000000;
constexpr double kMetaMs = 40.0;
constexpr double kMetaRazao = 2.0;
constexpr int kCaixasPlano = 3;  // boxes run with their plans shown
constexpr int kCaixasAquecimento = 5;
constexpr qlonglong kLinha = 3;  // the demo plant's Torfresma line
// Its order items: 10031 (product 1003, no separation lots) and 11061 (product 1005 for a
// destination that files boxes into separation lots of 500 kg).
constexpr qlonglong kItens[] = {10031, 11061};

// Tables that grow with the history: a full scan of one of these is what must not happen.
const QStringList kTabelasHistorico = {
    QStringLiteral("producao_automatica"),
    QStringLiteral("pre_etiqueta"),
    QStringLiteral("lote_entrada"),
    QStringLiteral("tabela_pcp"),
    QStringLiteral("item_tabela_pcp"),
    QStringLiteral("lote_separacao"),
    QStringLiteral("etiqueta"),
    QStringLiteral("impressao_etiqueta"),
};

// Free pre-labels of the line for the product of the order item, with a good box's
// pieces and gross weight (the middle of the limits plus the packaging).
const QString kLivres = QStringLiteral(
    "SELECT pe.id_pre_etiqueta, p.codigo_produto,\n"
    "       (COALESCE(p.qtd_minima_pecas, 1) + COALESCE(p.qtd_maxima_pecas, 12)) / 2,\n"
    "       COALESCE(p.peso_liquido, (p.limite_minimo_peso + p.limite_maximo_peso) / 2, 20)\n"
    "         + COALESCE(e.peso, 0)\n"
    "  FROM kesto_pcp.pre_etiqueta pe\n"
    "  JOIN kesto_ven.produto p ON p.sequencial_produto = pe.sequencial_produto\n"
    "  LEFT JOIN kesto_ven.embalagem e ON e.id_embalagem = p.id_embalagem\n"
    " WHERE pe.id_linha_producao = :linha\n"
    "   AND pe.peso_liquido IS NULL\n"
    "   AND COALESCE(pe.amostra, 'N') = 'N'\n"
    "   AND pe.sequencial_produto = (SELECT i.sequencial_produto\n"
    "          FROM kesto_pcp.item_tabela_pcp i WHERE i.id_item_tabela_pcp = :item)\n"
    "   AND NOT EXISTS (SELECT 1 FROM kesto_pcp.producao_automatica pa\n"
    "                    WHERE pa.id_pre_etiqueta = pe.id_pre_etiqueta)\n"
    " ORDER BY pe.id_pre_etiqueta\n"
    " LIMIT 400");

// A label printer on loopback TCP: takes connection after connection and counts the bytes.
class Impressora {
public:
    Impressora() {
        escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(escuta_, 16);
        socklen_t n = sizeof a;
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
        porta_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { atender(); });
    }
    ~Impressora() {
        ::shutdown(escuta_, SHUT_RDWR);
        ::close(escuta_);
        thread_.join();
    }
    QString endereco() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(porta_); }
    qint64 etiquetas() const { return etiquetas_; }
    // When the last label was received whole (its connection closed).
    std::chrono::steady_clock::time_point ultimaEtiqueta() const {
        std::lock_guard lock(mutex_);
        return ultima_;
    }

private:
    void atender() {
        for (;;) {
            const int c = ::accept(escuta_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            qint64 total = 0;
            for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;)
                total += n;
            ::close(c);
            if (total > 0) {
                std::lock_guard lock(mutex_);
                ultima_ = std::chrono::steady_clock::now();
                ++etiquetas_;
            }
        }
    }
    int escuta_ = -1;
    quint16 porta_ = 0;
    std::atomic<qint64> etiquetas_{0};
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point ultima_;  // guarded by mutex_
    std::thread thread_;
};

// A plan line that reads a whole large table.
bool varredura(const QString& linha, db::Engine engine) {
    for (const QString& t : kTabelasHistorico) {
        const QRegularExpression re(
            engine == db::Engine::Sqlite
                ? QStringLiteral("\\bSCAN (kesto_pcp\\.)?%1\\b(?! USING)").arg(t)
                : QStringLiteral("Seq Scan on %1\\b").arg(t));
        if (re.match(linha).hasMatch()) return true;
    }
    return false;
}

// PostgreSQL: the plans auto_explain sends to the session, which the database layer logs under
// its debug category.
std::mutex planosMutex;
QStringList planosPg;  // guarded by planosMutex
QtMessageHandler manipuladorAnterior = nullptr;

void capturarMensagem(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (contexto.category && qstrcmp(contexto.category, "esteira.db.postgres") == 0 &&
        texto.contains(QStringLiteral("Query Text:"))) {
        std::lock_guard lock(planosMutex);
        planosPg.append(texto);
        return;
    }
    if (tipo == QtDebugMsg) return;
    manipuladorAnterior(tipo, contexto, texto);
}

// SQLite: the statements the cycle ran, with their values, for EXPLAIN QUERY PLAN afterwards.
int rastrearSqlite(unsigned tipo, void* contexto, void* p, void* x) {
    auto* comandos = static_cast<QStringList*>(contexto);
    if (tipo == SQLITE_TRACE_PROFILE) {
        // The statement's own time, shown beside its plan.
        const double ms = double(*static_cast<sqlite3_int64*>(x)) / 1e6;
        if (ms >= 0.5) {
            char* t = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p));
            std::cerr << "LENTO " << ms
                      << " ms: " << QString::fromUtf8(t).simplified().left(300).toStdString()
                      << '\n';
            sqlite3_free(t);
        }
        return 0;
    }
    const char* texto = static_cast<const char*>(x);
    if (texto && qstrncmp(texto, "--", 2) == 0) return 0;  // a trigger's statement
    char* expandido = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p));
    if (expandido) comandos->append(QString::fromUtf8(expandido));
    sqlite3_free(expandido);
    return 0;
}

class Bancada {
public:
    Bancada(db::Engine engine, const QString& locator, qlonglong item)
        : engine_(engine), item_(item) {
        db::Data_Base().setParams(bench::parametrosBanco(locator));
        db::Data_Base().open();
        // The station's printer port points at the sink (every workstation row of the demo).
        db::Query u(
            QStringLiteral("update kesto_pcp.parametro_balanca set porta_impressora_1 = :p"));
        u.bind(QStringLiteral("p"), impressora_.endereco(), db::ParamType::Text);
        u.execSql();
        // The order item stays open however many boxes the runs record.
        db::Data_Base().execute(
            QStringLiteral("update kesto_pcp.item_tabela_pcp set situacao = 'A',"
                           " quantidade_produzir = 100000000 where id_item_tabela_pcp = :item"),
            {{QStringLiteral("item"), item_}});
        // Its destination keeps filing boxes into lots of its weight, but without holding the
        // order to one lot's weight: the runs record more boxes than one order's lot takes.
        db::Data_Base().execute(
            QStringLiteral("update kesto_pec.destino_abate set controle_lote_por_op = 0"
                           " where id_destino_abate in (select ov.id_destino_abate"
                           "   from kesto_pcp.item_tabela_pcp it"
                           "   join kesto_ven.ordem_venda ov"
                           "     on ov.id_ordem_venda = it.id_ordem_venda"
                           "  where it.id_item_tabela_pcp = :item)"),
            {{QStringLiteral("item"), item_}});
        db::Query q(station::consultas::ParametrosProducao());
        q.bind(QStringLiteral("NOME_ESTACAO"), host::NomeTerminal(), db::ParamType::Text);
        q.bind(QStringLiteral("CODIGO_EMPRESA"), 1.0, db::ParamType::Float);
        q.open();
        estado_->definirParametrosProducao(station::Registro::daLinhaAtual(q));
        ciclo_ = std::make_unique<station::CicloProducao>(estado_);
    }
    ~Bancada() {
        ciclo_.reset();
        host::aguardarTrabalhos(QDeadlineTimer(30000));
        db::Data_Base().close();
    }

    // The next box of the line: a good Torfresma reading of a free pre-label of a product the
    // line has an open order item for.
    QString proximaLeitura() {
        if (caixas_.isEmpty()) {
            db::ResultSet r = db::Data_Base().execute(
                kLivres, {{QStringLiteral("linha"), kLinha}, {QStringLiteral("item"), item_}});
            if (r.rows.empty()) {
                emitirPreEtiquetas();
                r = db::Data_Base().execute(
                    kLivres, {{QStringLiteral("linha"), kLinha}, {QStringLiteral("item"), item_}});
            }
            for (const auto& c : r.rows) {
                const QString produto = c[1].toString().rightJustified(9, u'0');
                const QString pecas =
                    QString::number(qint64(c[2].toDouble())).rightJustified(2, u'0');
                caixas_.append(produto + c[0].toString().rightJustified(10, u'0') +
                               QStringLiteral("R10") + pecas + u'%' +
                               QString::number(qRound64(c[3].toDouble() * 1000)) + u'g');
            }
            if (caixas_.isEmpty()) qFatal("a linha %lld não tem pré-etiquetas livres", kLinha);
        }
        return caixas_.takeFirst();
    }

    // New pre-labels of the item's product on the line, as the pre-label printer issues them.
    void emitirPreEtiquetas() {
        db::Connection& b = db::Data_Base();
        const qlonglong primeira =
            b.execute(QStringLiteral("SELECT COALESCE(MAX(id_pre_etiqueta), 0) + 1 FROM "
                                     "kesto_pcp.pre_etiqueta"))
                .rows.front()
                .value(0)
                .toLongLong();
        for (qlonglong id = primeira; id < primeira + 400; ++id) {
            b.execute(QStringLiteral(
                          "INSERT INTO kesto_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa,"
                          " id_linha_producao, sequencial_produto, data_emissao, usuario_emissao,"
                          " amostra, amostra_automatica, ultima_etiqueta_lote)"
                          " SELECT :id, :alfa, :linha, i.sequencial_produto, t.data_programacao,"
                          " 'PCP', 'N', 0, 0 FROM kesto_pcp.item_tabela_pcp i JOIN"
                          " kesto_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp"
                          " WHERE i.id_item_tabela_pcp = :item"),
                      {{QStringLiteral("id"), id},
                       {QStringLiteral("alfa"), QString::number(id)},
                       {QStringLiteral("linha"), kLinha},
                       {QStringLiteral("item"), item_}});
        }
    }

    station::RespostaLeitura processar(const QString& texto) {
        station::LeituraLinha l;
        l.FRetorno = texto;
        return ciclo_->processar(l);
    }

    // Runs a few boxes with the plan of every statement shown; returns the full scans found.
    int mostrarPlanos() {
        int varreduras = 0;
        if (engine_ == db::Engine::Postgres) {
            db::Data_Base().execute(QStringLiteral("LOAD 'auto_explain'"));
            db::Data_Base().execute(QStringLiteral("SET auto_explain.log_min_duration = 0"));
            db::Data_Base().execute(QStringLiteral("SET auto_explain.log_nested_statements = on"));
            db::Data_Base().execute(QStringLiteral("SET auto_explain.log_analyze = on"));
            db::Data_Base().execute(QStringLiteral("SET client_min_messages = log"));
            manipuladorAnterior = qInstallMessageHandler(capturarMensagem);
            QLoggingCategory::setFilterRules(QStringLiteral("esteira.db.postgres.debug=true"));
            for (int i = 0; i < kCaixasPlano; ++i)
                processar(proximaLeitura());
            QLoggingCategory::setFilterRules(QStringLiteral("esteira.db.postgres.debug=false"));
            qInstallMessageHandler(manipuladorAnterior);
            db::Data_Base().execute(QStringLiteral("SET client_min_messages = notice"));
            db::Data_Base().execute(QStringLiteral("SET auto_explain.log_min_duration = -1"));
            std::lock_guard lock(planosMutex);
            QSet<QString> vistos;
            for (const QString& p : planosPg) {
                const QString chave =
                    p.section(QStringLiteral("Query Text:"), 1).section(u'\n', 0, 0);
                const bool ruim = varredura(p, engine_);
                varreduras += ruim ? 1 : 0;
                if (vistos.contains(chave) && !ruim) continue;
                vistos.insert(chave);
                std::cerr << (ruim ? "VARREDURA " : "") << p.toStdString() << "\n\n";
            }
            planosPg.clear();
        } else {
            QStringList comandos;
            auto* nativo = static_cast<sqlite3*>(db::Data_Base().nativeHandle().native);
            sqlite3_trace_v2(nativo, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, rastrearSqlite,
                             &comandos);
            for (int i = 0; i < kCaixasPlano; ++i)
                processar(proximaLeitura());
            sqlite3_trace_v2(nativo, 0, nullptr, nullptr);
            QSet<QString> vistos;
            for (const QString& c : comandos) {
                const QString t = c.simplified();
                if (vistos.contains(t) || t.startsWith(QStringLiteral("BEGIN")) ||
                    t.startsWith(QStringLiteral("COMMIT")) ||
                    t.startsWith(QStringLiteral("ROLLBACK")) ||
                    t.startsWith(QStringLiteral("SAVEPOINT")) ||
                    t.startsWith(QStringLiteral("RELEASE")))
                    continue;
                vistos.insert(t);
                QString plano;
                bool ruim = false;
                sqlite3_stmt* eqp = nullptr;
                const QByteArray sql = ("EXPLAIN QUERY PLAN " + c).toUtf8();
                if (sqlite3_prepare_v2(nativo, sql.constData(), -1, &eqp, nullptr) == SQLITE_OK) {
                    while (sqlite3_step(eqp) == SQLITE_ROW) {
                        const QString linha = QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(eqp, 3)));
                        ruim = ruim || varredura(linha, engine_);
                        plano += QStringLiteral("    ") + linha + u'\n';
                    }
                }
                sqlite3_finalize(eqp);
                varreduras += ruim ? 1 : 0;
                std::cerr << (ruim ? "VARREDURA " : "") << t.left(400).toStdString() << '\n'
                          << plano.toStdString() << '\n';
            }
        }
        return varreduras;
    }

    const Impressora& impressora() const { return impressora_; }

private:
    db::Engine engine_;
    qlonglong item_;
    Impressora impressora_;
    std::shared_ptr<station::EstadoEstacao> estado_ = std::make_shared<station::EstadoEstacao>();
    std::unique_ptr<station::CicloProducao> ciclo_;
    QStringList caixas_;
};

void BM_Caixa(benchmark::State& state) {
    const auto engine = state.range(0) == 0 ? db::Engine::Sqlite : db::Engine::Postgres;
    historico::Opcoes historia;
    historia.eventos = kEventosHistorico;
    const QString locator = bench::prepararBanco(engine, QStringLiteral("caixa"), historia);
    if (locator.isEmpty()) {
        state.SkipWithError("ESTEIRA_BENCH_PG não definido");
        return;
    }
    Bancada bancada(engine, locator, kItens[state.range(1)]);
    const int varreduras = bancada.mostrarPlanos();
    for (int i = 0; i < kCaixasAquecimento; ++i)
        bancada.processar(bancada.proximaLeitura());
    const qint64 etiquetasAntes = bancada.impressora().etiquetas();

    double caixaMs = 0, comandosMs = 0, piorMs = 0, etiquetaMs = 0;
    qint64 comandos = 0, rejeitadas = 0, commits = 0;
    db::ContagemCommits contagem(db::Data_Base());
    for (auto _ : state) {
        state.PauseTiming();
        const QString leitura = bancada.proximaLeitura();
        contagem.remarcar();
        state.ResumeTiming();
        db::iniciarMedicaoComandos();
        const auto t0 = std::chrono::steady_clock::now();
        const station::RespostaLeitura r = bancada.processar(leitura);
        const auto t1 = std::chrono::steady_clock::now();
        const db::TempoComandos t = db::encerrarMedicaoComandos();
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        caixaMs += ms;
        etiquetaMs +=
            std::chrono::duration<double, std::milli>(bancada.impressora().ultimaEtiqueta() - t0)
                .count();
        piorMs = std::max(piorMs, ms);
        comandosMs += std::chrono::duration<double, std::milli>(t.tempo).count();
        comandos += t.comandos;
        state.PauseTiming();
        commits += contagem.desdeMarca();  // the label job's too: the box waits for its end
        state.ResumeTiming();
        if (r.tipo != station::RespostaLeitura::Tipo::Aceita) {
            ++rejeitadas;
            std::cerr << "caixa rejeitada: " << r.vERRO.toStdString() << " | "
                      << leitura.toStdString() << std::endl;
        }
    }
    const double n = double(state.iterations());
    state.counters["caixa_ms"] = caixaMs / n;
    state.counters["comandos_ms"] = comandosMs / n;
    state.counters["etiqueta_ms"] = etiquetaMs / n;
    state.counters["comandos"] = double(comandos) / n;
    state.counters["commits"] = double(commits) / n;
    state.counters["razao"] = comandosMs > 0 ? caixaMs / comandosMs : 0;
    state.counters["pior_ms"] = piorMs;
    state.counters["etiquetas"] = double(bancada.impressora().etiquetas() - etiquetasAntes);
    state.counters["rejeitadas"] = double(rejeitadas);
    state.counters["varreduras"] = double(varreduras);
    std::cerr << (engine == db::Engine::Sqlite ? "SQLite" : "PostgreSQL") << ": " << caixaMs / n
              << " ms por caixa (meta " << kMetaMs << "), comandos " << comandosMs / n
              << " ms, razão " << (comandosMs > 0 ? caixaMs / comandosMs : 0) << " (meta "
              << kMetaRazao << ")" << std::endl;
    if (rejeitadas > 0) state.SkipWithError("caixas rejeitadas");
}
// Engine (0 SQLite, 1 PostgreSQL) and order item (0 without lots, 1 with separation lots). A
// fixed number of boxes: each uses up a pre-label.
BENCHMARK(BM_Caixa)
    ->ArgNames({"postgres", "lotes"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // As esteira-host runs the station: the zone file named once, not checked per conversion.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    // Headless unless a display is given: the station's objects need an application, no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("ClientName");  // the demo plant's workstation rows are this computer's
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
