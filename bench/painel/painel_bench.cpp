// One refresh round of the plant's panel (what esteira-painel reads every interval, whatever the
// number of open pages): the company's lines, the stations' rows and each line's counters, with
// 20 automated lines over a history of 1 million events (10 000 of them on the measured day), on
// each engine. Goal: 100 ms per round, a tenth of the panel's default interval.
//
// The database is the grid benchmark's history (esteira-db historico) built once as bench
// database "painel" (SQLite in $ESTEIRA_BENCH_DIR, default ./bench-dados; PostgreSQL on the server
// $ESTEIRA_BENCH_PG names), then given 16 more automated lines: the events are spread over the
// 20 lines by their id, and every line gets a station's row with a label.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <iostream>

#include "banco_bench.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/transaction.h"
#include "historico.h"
#include "quadro_painel.h"

using namespace esteira;

namespace {

constexpr qint64 kEventosHistorico = 1000000;
constexpr qint64 kEventosDia = 10000;
constexpr int kLinhas = 20;
constexpr double kMetaMs = 100.0;

// The demo plant's four automated lines and 16 copies of line 3, the events spread over them.
void espalharLinhas(db::Connection& banco) {
    const auto contar = [&banco](const QString& sql) {
        return banco.execute(sql).rows.front().value(0).toLongLong();
    };
    if (contar(QStringLiteral("SELECT COUNT(*) FROM kesto_pcp.linha_producao WHERE ativa = 1 "
                              "AND utiliza_esteira_automatizada = 1")) >= kLinhas)
        return;
    std::cerr << "espalhando os eventos por " << kLinhas << " linhas..." << std::endl;
    db::Transaction t(banco);
    for (int i = 0; i < kLinhas - 4; ++i) {
        banco.execute(
            QStringLiteral(
                "INSERT INTO kesto_pcp.linha_producao (id_linha_producao, codigo_empresa, "
                "descricao, ativa, utiliza_esteira_automatizada, fornecedor_esteira_automat, "
                "codigo_almoxarifado_producao, tipo_processo, codigo_fabrica) "
                "SELECT :id, codigo_empresa, :descricao, 1, 1, fornecedor_esteira_automat, "
                "codigo_almoxarifado_producao, tipo_processo, codigo_fabrica "
                "FROM kesto_pcp.linha_producao WHERE id_linha_producao = 3"),
            {{QStringLiteral("id"), 101 + i},
             {QStringLiteral("descricao"), QStringLiteral("ESTEIRA %1 - BENCH").arg(101 + i)}});
    }
    // Ids 0..3 mod 20 stay on lines 1..4, the others go to 101..116.
    banco.execute(QStringLiteral(
        "UPDATE kesto_pcp.producao_automatica SET id_linha_producao = "
        "CASE WHEN id_producao_automatica % 20 < 4 THEN id_producao_automatica % 20 + 1 "
        "ELSE id_producao_automatica % 20 + 97 END"));
    const QString zpl = QStringLiteral(
        "^XA^PW812^LL1218^FO40,40^A0N,60,60^FDCAIXA 123456^FS"
        "^FO40,140^BY3^BCN,200,Y,N,N^FD>;0101234567890128^FS^XZ");
    banco.execute(
        QStringLiteral("INSERT INTO kesto_pcp.estado_linha_automatizada (id_linha_producao, "
                       "estacao, executando, desde, ultima_etiqueta, ultima_etiqueta_caixa, "
                       "ultima_etiqueta_em, atualizado_em) "
                       "SELECT id_linha_producao, 'BENCH', 1, %1, :zpl, '123456', %1, %1 "
                       "FROM kesto_pcp.linha_producao WHERE ativa = 1 "
                       "AND utiliza_esteira_automatizada = 1")
            .arg(db::dialect::now(banco.engine())),
        {{QStringLiteral("zpl"), zpl}});
    t.commit();
    if (banco.engine() == db::Engine::Postgres) banco.execute(QStringLiteral("ANALYZE"));
}

void BM_RodadaPainel(benchmark::State& state) {
    const auto engine = state.range(0) == 0 ? db::Engine::Sqlite : db::Engine::Postgres;
    historico::Opcoes historia;
    historia.eventos = kEventosHistorico;
    historia.eventosHoje = kEventosDia;
    const QString locator = bench::prepararBanco(engine, QStringLiteral("painel"), historia);
    if (locator.isEmpty()) {
        state.SkipWithError("ESTEIRA_BENCH_PG não definido");
        return;
    }
    db::Connection banco(QStringLiteral("painel"));
    banco.setParams(bench::parametrosBanco(locator));
    banco.open();
    espalharLinhas(banco);
    banco.close();
    // The panel's own session: read-only.
    banco.setParams(bench::parametrosBanco(locator) + QStringLiteral("\nREAD ONLY=1"));
    banco.open();
    // The newest event's day holds kEventosDia events; its time is the round's "now".
    const QDateTime agora = bench::ultimoEvento(banco);
    painel::Quadro quadro;
    double totalMs = 0;
    qint64 comandos = 0;
    for (auto _ : state) {
        db::iniciarMedicaoComandos();
        const auto t0 = std::chrono::steady_clock::now();
        quadro = painel::LerQuadro(banco, 1, agora);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                       .count();
        comandos = db::encerrarMedicaoComandos().comandos;
        benchmark::DoNotOptimize(quadro);
    }
    qint64 caixas = 0;
    for (const painel::LinhaPainel& l : quadro.linhas)
        caixas += l.contadores.gravadas + l.contadores.rejeitadas;
    const double n = double(state.iterations());
    state.counters["linhas"] = double(quadro.linhas.size());
    state.counters["caixas_dia"] = double(caixas);
    state.counters["comandos"] = double(comandos);
    state.counters["rodada_ms"] = totalMs / n;
    state.counters["razao_meta"] = totalMs / n / kMetaMs;
    banco.close();
}
BENCHMARK(BM_RodadaPainel)->ArgNames({"postgres"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
