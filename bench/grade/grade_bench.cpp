// Reloading the station window's record grid (MainTable) for a day of 10 000 events over a year
// of 1 million, on each engine: the statement as the window runs it, then the model fill and the
// cells of one screen. Goal: 50 ms per reload.
//
// The databases are built once (esteira-db historico) and kept for later runs: SQLite in
// $ESTEIRA_BENCH_DIR (default ./bench-dados), PostgreSQL as database esteira_bench_grade on the
// server $ESTEIRA_BENCH_PG names (a libpq URI; no PostgreSQL run without it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "banco_bench.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/transaction.h"
#include "historico.h"
#include "station/comum/consultas_estacao.h"
#include "station/contadores/modelo_registros.h"

using namespace esteira;

namespace {

constexpr qint64 kEventosHistorico = 1000000;
constexpr qint64 kEventosDia = 10000;
constexpr double kMetaMs = 50.0;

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
    historico::Opcoes historia;
    historia.eventos = kEventosHistorico;
    historia.eventosHoje = kEventosDia;
    const QString locator = bench::prepararBanco(engine, QStringLiteral("grade"), historia);
    if (locator.isEmpty()) {
        state.SkipWithError("ESTEIRA_BENCH_PG não definido");
        return;
    }
    db::Connection banco(QStringLiteral("grade"));
    banco.setParams(bench::parametrosBanco(locator));
    banco.open();
    const QDate dia = bench::ultimoEvento(banco).date();  // the day holding kEventosDia events
    mostrarPlano(banco, dia, linha);

    db::Query consulta(banco);
    station::ModeloRegistros modelo;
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
