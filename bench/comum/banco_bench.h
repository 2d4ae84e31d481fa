#pragma once

#include <QDateTime>
#include <QString>

#include "db/types.h"
#include "historico.h"

namespace esteira::db {
class Connection;
}

// The databases the benchmarks measure on, built once and kept for later runs.
namespace esteira::bench {

// The own login's parameters of a bench database: company 1; on PostgreSQL the user is the
// URI's.
QString parametrosBanco(const QString& locator);

// The locator of the bench database `nome` of one engine: SQLite in $ESTEIRA_BENCH_DIR (default
// ./bench-dados)/<nome>, PostgreSQL as database esteira_bench_<nome> on the server
// $ESTEIRA_BENCH_PG names (a libpq URI). Built with the demo plant and `historia` when missing or
// holding fewer events than it asks for. Empty when there is no PostgreSQL server to use.
QString prepararBanco(db::Engine engine, const QString& nome, const historico::Opcoes& historia);

// When the newest event of a bench database was written: the history puts its day's events on
// that day.
QDateTime ultimoEvento(db::Connection& banco);

}  // namespace esteira::bench
