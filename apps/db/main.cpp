// esteira-db: creates the plant database on SQLite or PostgreSQL, optionally with the demo plant.
//
//   esteira-db init --database <sqlite:<folder> | postgresql://...> [--demo] [--force]
//                   [--user <name>] [--password-file <file>]
//
// The user and password may also come from ESTEIRA_DB_USER and ESTEIRA_DB_PASSWORD. The password
// is never accepted on the command line (other users of the machine could read it there) and is
// never printed; the password file is read as the library reads its own (one bounded line, a file
// of the user that nobody else can read). Locators are shown only masked.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>

#include "db/database_error.h"
#include "db/secret_file.h"
#include "installer.h"

namespace {

int fail(const QString& message) {
    QTextStream(stderr) << "esteira-db: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A file size limit then fails the write (and the creation, keeping the old database)
    // instead of killing the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("esteira-db"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Cria o banco de dados da esteira (SQLite ou PostgreSQL)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("comando"), QStringLiteral("init"));
    const QCommandLineOption database(
        {QStringLiteral("d"), QStringLiteral("database")},
        QStringLiteral("Banco: sqlite:<pasta> ou uma URI postgresql://."), QStringLiteral("local"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Carrega a planta de demonstração."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Substitui um banco que já existe."));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("Usuário do banco (ou ESTEIRA_DB_USER)."),
                                  QStringLiteral("nome"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral("Arquivo com a senha do banco (ou ESTEIRA_DB_PASSWORD)."),
        QStringLiteral("arquivo"));
    parser.addOptions({database, demo, force, user, passwordFile});
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1 || args.first() != u"init") {
        return fail(QStringLiteral("use: esteira-db init --database <local> [--demo] [--force]"));
    }
    if (!parser.isSet(database)) return fail(QStringLiteral("informe --database"));

    esteira::schema::InitOptions options;
    options.demo = parser.isSet(demo);
    options.overwrite = parser.isSet(force);
    options.user =
        parser.isSet(user) ? parser.value(user) : qEnvironmentVariable("ESTEIRA_DB_USER");
    try {
        options.password = parser.isSet(passwordFile)
                               ? esteira::db::readSecretFile(parser.value(passwordFile))
                               : qEnvironmentVariable("ESTEIRA_DB_PASSWORD");
    } catch (const esteira::db::DatabaseError& error) {
        return fail(error.message());
    }

    try {
        esteira::schema::initDatabase(parser.value(database), options);
    } catch (const esteira::db::DatabaseError& error) {
        return fail(error.message());
    }
    QTextStream(stdout) << (options.demo ? "Banco de dados criado com a planta de demonstração.\n"
                                         : "Banco de dados criado.\n");
    return 0;
}
