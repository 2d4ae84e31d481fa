// Reading one line's counters for the day (the statement the station runs after every box) over
// the grid benchmark's history: a day of 10 000 events over a year of 1 million, on each engine.
// Goal: 5 ms per reading.
//
// The databases are the grid benchmark's (esteira-db historico), built once and kept: SQLite in
// $ESTEIRA_BENCH_DIR (default ./bench-dados), PostgreSQL on the server $ESTEIRA_BENCH_PG names (a
// libpq URI; no PostgreSQL run without it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <iostream>

#include "banco_bench.h"
#include "db/connection.h"
#include "db/query.h"
#include "historico.h"
#include "station/contadores/contadores_linha.h"

using namespace esteira;

namespace {

constexpr qint64 kEventosHistorico = 1000000;
constexpr qint64 kEventosDia = 10000;
constexpr double kMetaMs = 5.0;

void BM_LerContadores(benchmark::State& state) {
    const auto engine = state.range(0) == 0 ? db::Engine::Sqlite : db::Engine::Postgres;
    const qint64 linha = state.range(1);
    historico::Opcoes historia;
    historia.eventos = kEventosHistorico;
    historia.eventosHoje = kEventosDia;
    const QString locator = bench::prepararBanco(engine, QStringLiteral("grade"), historia);
    if (locator.isEmpty()) {
        state.SkipWithError("ESTEIRA_BENCH_PG não definido");
        return;
    }
    db::Connection banco(QStringLiteral("contadores"));
    banco.setParams(bench::parametrosBanco(locator));
    banco.open();
    // The newest event's day holds kEventosDia events; its time is the "now" of the pace.
    const QDateTime agora = bench::ultimoEvento(banco);
    station::ContadoresLinha c;
    double totalMs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        c = station::LerContadoresLinha(banco, linha, agora.date(), agora);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                       .count();
        benchmark::DoNotOptimize(c);
    }
    std::cerr << station::TextoContadores(c).toStdString() << '\n';
    const double n = double(state.iterations());
    state.counters["caixas"] = double(c.gravadas + c.rejeitadas);
    state.counters["leitura_ms"] = totalMs / n;
    state.counters["razao_meta"] = totalMs / n / kMetaMs;
    banco.close();
}
// Engine (0 SQLite, 1 PostgreSQL) and line.
BENCHMARK(BM_LerContadores)
    ->ArgNames({"postgres", "linha"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
