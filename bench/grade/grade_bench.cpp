// Reloading the station window's record grid (MainTable) for a day of 10 000 events over a year
// of 1 million, on each engine: the statement as the window runs it, then the model fill and the
// cells of one screen. Goal: 50 ms per reload.
//
// The databases are built once (esteira-db historico) and kept for later runs: SQLite in
// $ESTEIRA_BENCH_DIR (default ./bench-dados), PostgreSQL as database esteira_bench_grade on the
// server $ESTEIRA_BENCH_PG names (a libpq URI; no PostgreSQL run without it).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "db/connection.h"
#include "db/query.h"
#include "db/transaction.h"
#include "historico.h"
#include "installer.h"
#include "station/consultas_estacao.h"
#include "station/modelo_registros.h"

using namespace esteira;

namespace {

constexpr qint64 kEventosHistorico = 1000000;
constexpr qint64 kEventosDia = 10000;
constexpr double kMetaMs = 50.0;

// The server URI with another database name.
QString comBanco(const QString& uri, const QString& nome) {
    const qsizetype consulta = uri.indexOf(u'?');
    const QString base = consulta < 0 ? uri : uri.left(consulta);
    const qsizetype barra = base.indexOf(u'/', base.indexOf(QStringLiteral("://")) + 3);
    return base.left(barra < 0 ? base.size() : barra) + u'/' + nome +
           (consulta < 0 ? QString() : uri.mid(consulta));
}

// The own login's parameters: on PostgreSQL the user is the URI's.
QString parametros(const QString& locator) {
    return locator.startsWith(QStringLiteral("sqlite:"))
               ? QStringLiteral("SERVER NAME=%1\nUSER NAME=ESTEIRA").arg(locator)
               : QStringLiteral("SERVER NAME=%1").arg(locator);
}

// The locator of the bench database of one engine, created with its history when missing.
QString prepararBanco(db::Engine engine) {
    QString locator;
    if (engine == db::Engine::Sqlite) {
        const QString pasta =
            qEnvironmentVariable("ESTEIRA_BENCH_DIR", QStringLiteral("bench-dados"));
        locator = QStringLiteral("sqlite:") + QDir(pasta).absoluteFilePath(QStringLiteral("grade"));
    } else {
        const QString servidor = qEnvironmentVariable("ESTEIRA_BENCH_PG");
        if (servidor.isEmpty()) return {};
        // The server's own database has no schema: plain libpq for the catalogue work.
        PGconn* admin = PQconnectdb(servidor.toUtf8().constData());
        if (PQstatus(admin) != CONNECTION_OK) {
            std::cerr << "servidor inacessível: " << PQerrorMessage(admin) << std::endl;
            PQfinish(admin);
            return {};
        }
        PGresult* existe =
            PQexec(admin, "SELECT 1 FROM pg_database WHERE datname = 'esteira_bench_grade'");
        const bool criar = PQntuples(existe) == 0;
        PQclear(existe);
        if (criar) PQclear(PQexec(admin, "CREATE DATABASE esteira_bench_grade"));
        PQfinish(admin);
        locator = comBanco(servidor, QStringLiteral("esteira_bench_grade"));
    }
    db::Connection banco(QStringLiteral("preparo"));
    bool pronto = false;
    try {
        banco.setParams(parametros(locator));
        banco.open();
        pronto = schema::hasSchema(banco) &&
                 banco.execute(QStringLiteral("SELECT COUNT(*) FROM kesto_pcp.producao_automatica"))
                         .rows.front()
                         .value(0)
                         .toLongLong() >= kEventosHistorico + kEventosDia;
    } catch (...) {
        // No schema yet (PostgreSQL refuses the login's session set-up): create it below.
        pronto = false;
    }
    banco.close();
    if (!pronto) {
        std::cerr << "criando o banco do benchmark ("
                  << (engine == db::Engine::Sqlite ? "SQLite" : "PostgreSQL")
                  << ", 1 milhão de eventos)..." << std::endl;
        schema::InitOptions opcoes;
        opcoes.demo = true;
        opcoes.overwrite = true;
        schema::initDatabase(locator, opcoes);
        banco.setParams(parametros(locator));
        banco.open();
        historico::Opcoes h;
        h.eventos = kEventosHistorico;
        h.eventosHoje = kEventosDia;
        QElapsedTimer relogio;
        relogio.start();
        historico::gerar(banco, h);
        if (engine == db::Engine::Postgres) banco.execute(QStringLiteral("ANALYZE"));
        std::cerr << "histórico gravado em " << relogio.elapsed() / 1000.0 << " s" << std::endl;
        banco.close();
    }
    return locator;
}

// The day the history put kEventosDia events on: the day of the newest event.
QDate diaDoBanco(db::Connection& banco) {
    db::Query q(QStringLiteral("SELECT data_criacao FROM kesto_pcp.producao_automatica WHERE "
                               "id_producao_automatica = (SELECT MAX(id_producao_automatica) "
                               "FROM kesto_pcp.producao_automatica)"),
                banco);
    q.open();
    return q.field(0).asDateTime().date();
}

void mostrarPlano(db::Connection& banco, const QDate& dia, qlonglong linha) {
    const db::Engine engine = banco.engine();
    const QString prefixo = engine == db::Engine::Sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ")
                                                         : QStringLiteral("EXPLAIN ANALYZE ");
    db::Query plano(prefixo + station::consultas::MainTable(engine), banco);
    plano.bind(QStringLiteral("data_criacao"), dia, db::ParamType::Date);
    plano.bind(QStringLiteral("id_linha_producao"), linha, db::ParamType::Float);
    plano.bind(QStringLiteral("id_anterior"), QVariant(), db::ParamType::Float);
    plano.open();
    std::cerr << "plano (" << (engine == db::Engine::Sqlite ? "SQLite" : "PostgreSQL") << ", linha "
              << linha << "):\n";
    for (; !plano.eof(); plano.next()) {
        std::cerr << "  " << plano.field(plano.columns().size() - 1).asString().toStdString()
                  << '\n';
    }
}

void BM_RecarregarGrade(benchmark::State& state) {
    const auto engine = state.range(0) == 0 ? db::Engine::Sqlite : db::Engine::Postgres;
    const qlonglong linha = state.range(1);
    const QString locator = prepararBanco(engine);
    if (locator.isEmpty()) {
        state.SkipWithError("ESTEIRA_BENCH_PG não definido");
        return;
    }
    db::Connection banco(QStringLiteral("grade"));
    banco.setParams(parametros(locator));
    banco.open();
    const QDate dia = diaDoBanco(banco);
    mostrarPlano(banco, dia, linha);

    db::Query consulta(banco);
    station::TModeloRegistros modelo;
    double consultaMs = 0, preenchimentoMs = 0, seguinteMs = 0;
    qint64 linhas = 0;
    for (auto _ : state) {
        // As the window's refresh button does it: the first page of the day's records.
        const auto t0 = std::chrono::steady_clock::now();
        consulta.close();
        if (consulta.sql().isEmpty()) consulta.setSql(station::consultas::MainTable(engine));
        consulta.bind(QStringLiteral("data_criacao"), dia, db::ParamType::Date);
        consulta.bind(QStringLiteral("id_linha_producao"), linha, db::ParamType::Float);
        double abrirMs = 0;
        modelo.definirPaginas(
            [&](const QVariant& idAnterior) {
                const auto a = std::chrono::steady_clock::now();
                consulta.close();
                consulta.bind(QStringLiteral("id_anterior"), idAnterior, db::ParamType::Float);
                consulta.open();
                abrirMs +=
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a)
                        .count();
                return consulta.result();
            },
            station::consultas::kLinhasPaginaMainTable);
        // The cells of one screen of the grid, with their colours.
        const int visiveis = std::min(modelo.rowCount(), 40);
        for (int r = 0; r < visiveis; ++r) {
            for (int c = 0; c < modelo.columnCount(); ++c) {
                benchmark::DoNotOptimize(modelo.data(modelo.index(r, c)));
                benchmark::DoNotOptimize(modelo.data(modelo.index(r, c), Qt::BackgroundRole));
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        const double primeiraMs = abrirMs;
        linhas = modelo.rowCount();
        // Scrolling past the first page: the view asks for the next one.
        modelo.fetchMore();
        const auto t2 = std::chrono::steady_clock::now();
        consultaMs += primeiraMs;
        preenchimentoMs += std::chrono::duration<double, std::milli>(t1 - t0).count() - primeiraMs;
        seguinteMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["linhas"] = double(linhas);
    state.counters["consulta_ms"] = consultaMs / n;
    state.counters["preenchimento_ms"] = preenchimentoMs / n;
    state.counters["pagina_seguinte_ms"] = seguinteMs / n;
    state.counters["razao_meta"] = (consultaMs + preenchimentoMs) / n / kMetaMs;
    banco.close();
}
// Engine (0 SQLite, 1 PostgreSQL) and line (0 = every line, as "TODAS").
BENCHMARK(BM_RecarregarGrade)
    ->ArgNames({"postgres", "linha"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // As esteira-host runs the station: the zone file named once, not checked per conversion.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
