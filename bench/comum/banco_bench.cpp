/*
 * Readies the database a benchmark measures on and returns the locator that leads to it.
 * prepararBanco forms the locator, logs in and counts the stored events: enough of them ends the
 * work there, while a missing schema, a short count or a failed login leads to a rebuild with
 * fresh history. For PostgreSQL the database itself is looked up and created first through a
 * separate libpq session. The caller then opens its own connection with parametrosBanco, after
 * checking that the locator is not empty.
 */
#include "banco_bench.h"

#include <libpq-fe.h>

#include <QDir>
#include <QElapsedTimer>
#include <iostream>

#include "db/connection.h"
#include "db/query.h"
#include "installer.h"

namespace esteira::bench {

namespace {

// The server URI with another database name.
QString comBanco(const QString& uri, const QString& nome) {
    // The query part is set aside first, so a slash inside it cannot pass for the start of the
    // path. With nome b, h/a?k=v after the scheme becomes h/b?k=v, and a bare h becomes h/b.
    const qsizetype consulta = uri.indexOf(u'?');
    const QString base = consulta < 0 ? uri : uri.left(consulta);
    const qsizetype barra = base.indexOf(u'/', base.indexOf(QStringLiteral("://")) + 3);
    return base.left(barra < 0 ? base.size() : barra) + u'/' + nome +
           (consulta < 0 ? QString() : uri.mid(consulta));
}

// The PostgreSQL database of the bench, created when missing; empty without a server.
QString bancoPostgres(const QString& nome) {
    const QString servidor = qEnvironmentVariable("ESTEIRA_BENCH_PG");
    if (servidor.isEmpty()) return {};
    // The server's own database has no schema: plain libpq for the catalogue work.
    PGconn* admin = PQconnectdb(servidor.toUtf8().constData());
    if (PQstatus(admin) != CONNECTION_OK) {
        std::cerr << "servidor inacessível: " << PQerrorMessage(admin) << std::endl;
        PQfinish(admin);
        return {};
    }
    const QByteArray banco = "esteira_bench_" + nome.toUtf8();
    // Points into banco's buffer, so banco must stay unchanged until PQexecParams returns.
    const char* valores[] = {banco.constData()};
    PGresult* existe = PQexecParams(admin, "SELECT 1 FROM pg_database WHERE datname = $1", 1,
                                    nullptr, valores, nullptr, nullptr, 0);
    const bool criar = PQntuples(existe) == 0;
    PQclear(existe);
    if (criar) {
        // CREATE DATABASE takes no bound parameters, so the name goes in as a quoted identifier;
        // libpq allocates the string, hence PQfreemem.
        char* identificador = PQescapeIdentifier(admin, banco.constData(), size_t(banco.size()));
        PQclear(PQexec(admin, QByteArray("CREATE DATABASE ") + identificador));
        PQfreemem(identificador);
    }
    PQfinish(admin);
    return comBanco(servidor, QString::fromUtf8(banco));
}

}  // namespace

QString parametrosBanco(const QString& locator) {
    return locator.startsWith(QStringLiteral("sqlite:"))
               ? QStringLiteral("SERVER NAME=%1\nUSER NAME=ESTEIRA\nDEFAULT COMPANY=1").arg(locator)
               : QStringLiteral("SERVER NAME=%1\nDEFAULT COMPANY=1").arg(locator);
}

QString prepararBanco(db::Engine engine, const QString& nome, const historico::Opcoes& historia) {
    QString locator;
    if (engine == db::Engine::Sqlite) {
        const QString pasta =
            qEnvironmentVariable("ESTEIRA_BENCH_DIR", QStringLiteral("bench-dados"));
        locator = QStringLiteral("sqlite:") + QDir(pasta).absoluteFilePath(nome);
    } else {
        locator = bancoPostgres(nome);
        if (locator.isEmpty()) return {};
    }
    db::Connection banco(QStringLiteral("preparo"));
    bool pronto = false;
    try {
        banco.setParams(parametrosBanco(locator));
        banco.open();
        // Without a schema the count is skipped. With 1 000 000 eventos and 10 000 eventosHoje, 1
        // 010 000 rows or more are reused.
        pronto = schema::hasSchema(banco) &&
                 banco.execute(QStringLiteral("SELECT COUNT(*) FROM kesto_pcp.producao_automatica"))
                         .rows.front()
                         .value(0)
                         .toLongLong() >= historia.eventos + historia.eventosHoje;
    } catch (...) {
        // No schema yet (PostgreSQL refuses the login's session set-up): created below.
        pronto = false;
    }
    banco.close();
    if (pronto) return locator;

    std::cerr << "criando o banco do benchmark "
              << (engine == db::Engine::Sqlite ? "SQLite" : "PostgreSQL") << " "
              << nome.toStdString() << " (" << historia.eventos << " eventos)..." << std::endl;
    schema::InitOptions opcoes;
    opcoes.demo = true;
    // A database that has its schema but too few events gets here too, and its contents must give
    // way.
    opcoes.overwrite = true;
    schema::initDatabase(locator, opcoes);
    banco.setParams(parametrosBanco(locator));
    banco.open();
    QElapsedTimer relogio;
    relogio.start();
    historico::gerar(banco, historia);
    // Refreshes the planner's statistics after the bulk load; its time counts in the seconds
    // printed below.
    if (engine == db::Engine::Postgres) banco.execute(QStringLiteral("ANALYZE"));
    std::cerr << "histórico gravado em " << relogio.elapsed() / 1000.0 << " s" << std::endl;
    banco.close();
    return locator;
}

// Newest means the highest id, not the latest data_criacao.
QDateTime ultimoEvento(db::Connection& banco) {
    db::Query q(QStringLiteral("SELECT data_criacao FROM kesto_pcp.producao_automatica WHERE "
                               "id_producao_automatica = (SELECT MAX(id_producao_automatica) "
                               "FROM kesto_pcp.producao_automatica)"),
                banco);
    q.open();
    return q.field(0).asDateTime();
}

}  // namespace esteira::bench
