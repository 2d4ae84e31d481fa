// esteira-db: creates the plant database on SQLite or PostgreSQL, optionally with the demo plant,
// and fills a demo database with a plant's production history (benchmarks, trying the station
// with a year of data).
//
//   esteira-db init --database <sqlite:<folder> | postgresql://...> [--demo] [--force]
//                   [--user <name>] [--password-file <file>]
//   esteira-db historico --database <locator> [--eventos <n>] [--dias <n>]
//                   [--pre-etiquetas-dia <n>] [--dias-pre-etiquetas <n>] [--eventos-hoje <n>]
//   esteira-db caixas --database <locator> --linha <id> [--quantidade <n>]
//   esteira-db perifericos --database <locator> [--impressora <port>] [--servidor-opc <url>]
//                   [--linha <id> --porta <n>]
//
// "perifericos" points this workstation's label printer or OPC server, or a line's controller
// port, elsewhere (the demo's simulators on the ports they were given).
// "caixas" prints, one line each, boxes a line simulator can send: the unused pre-labels of the
// product the line packs now (new ones issued when there are too few, its order extended to hold
// them) as "<barcode> <gross grams> <alphanumeric id> <product code> <pieces>".
//
// The user and password may also come from ESTEIRA_DB_USER and ESTEIRA_DB_PASSWORD. The password
// is never accepted on the command line (other users of the machine could read it there) and is
// never printed; the password file is read as the library reads its own (one bounded line, a file
// of the user that nobody else can read). Locators are shown only masked.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <optional>

#include "caixas_livres.h"
#include "db/connection.h"
#include "db/database_error.h"
#include "db/locator.h"
#include "db/secret_file.h"
#include "db/sqlite_server.h"
#include "db/transaction.h"
#include "historico.h"
#include "installer.h"
#include "linha_comando.h"

namespace {

// Reports a failure met after the command line was accepted, such as an unreadable password file
// or a database error. It returns the exit code, so main can end with return fail(...) in one
// statement. Code 1 stays apart from the usage code, which lets a script tell a failed run from a
// wrong call.
int fail(const QString& message) {
    esteira::apps::escreverErro(message);
    return 1;
}

// A command line the program cannot run: exit code 2.
int usage(const QString& message) {
    esteira::apps::escreverErro(message);
    return esteira::apps::kSaidaUso;
}

// A whole number option of at least minimo; nullopt (after the message) when it is not one.
std::optional<qint64> numero(const QCommandLineParser& parser, const QCommandLineOption& option,
                             qint64 padrao, qint64 minimo) {
    // The default is returned without being checked against minimo, so a caller can pass one below
    // the range to mean "not given". The --linha option does this with default 0 and minimum 1: a
    // typed 0 is refused, while a 0 coming back means the option was absent.
    if (!parser.isSet(option)) return padrao;
    bool ok = false;
    const qint64 valor = parser.value(option).toLongLong(&ok);
    // toLongLong clears ok for text such as "abc" or "1.5", for an empty value and for a number
    // too large for 64 bits, so an overflow is refused here instead of wrapping.
    if (!ok || valor < minimo) {
        // usage only prints here. Its code is dropped, and the caller must return kSaidaUso itself
        // when it gets nullopt. The last name of the option is the one shown, which is the long
        // form if a short one is listed before it.
        usage(QStringLiteral("--%1 %2: informe um número inteiro a partir de %3")
                  .arg(option.names().constLast(), parser.value(option))
                  .arg(minimo));
        return std::nullopt;
    }
    return valor;
}

// Common opening step of the commands that work on an existing database; init does not pass
// through it. It takes only the user and password from login and ignores demo and overwrite.
void abrir(esteira::db::Connection& banco, const QString& locator,
           const esteira::schema::InitOptions& login) {
    // Only SQLite has a main file that can be looked for beforehand. When it is missing, the user
    // gets the command that creates the database, with the locator masked because it may carry a
    // password. For PostgreSQL any such problem comes out of open().
    if (esteira::db::engineOfLocator(locator) == esteira::db::Engine::Sqlite &&
        !QFileInfo::exists(esteira::db::sqlite::mainFile(esteira::db::sqliteFolder(locator)))) {
        throw esteira::db::DatabaseError(
            QStringLiteral("não há banco em %1; crie-o com: esteira-db init --database %1 [--demo]")
                .arg(esteira::db::maskLocator(locator)));
    }
    // The parameters are one NAME=value pair per line. User and password are added only when they
    // have text, so an absent login adds no empty entry to the list.
    QString params = QStringLiteral("SERVER NAME=%1\nDEFAULT COMPANY=1").arg(locator);
    if (!login.user.isEmpty()) params += QStringLiteral("\nUSER NAME=") + login.user;
    if (!login.password.isEmpty()) params += QStringLiteral("\nPASSWORD=") + login.password;
    banco.setParams(params);
    banco.open();
}

// Gets the whole list and closes the connection before printing anything, so a database error
// leaves stdout empty instead of holding part of a list that a simulator might consume. The
// narrowing of quantidade to int relies on main having capped it at 100000.
int caixas(const QString& locator, const esteira::schema::InitOptions& login, qint64 linha,
           qint64 quantidade) {
    esteira::db::Connection banco(QStringLiteral("caixas"));
    abrir(banco, locator, login);
    const auto lista = esteira::historico::caixasLivres(banco, linha, int(quantidade));
    banco.close();
    QTextStream saida(stdout);
    for (const auto& c : lista) {
        saida << c.codigoBarras << ' ' << c.gramasBrutos << ' ' << c.idAlfa << ' '
              << c.codigoProduto << ' ' << c.pecas << '\n';
    }
    return 0;
}

// Empty text means leave the printer or OPC server as it is, and linha 0 means leave the line
// ports alone. The printer and server updates touch just the row of this computer, whose name is
// cut and put in capitals: "balanca-expedicao-02" is looked up as "BALANCA-EXPEDICA". The line
// update goes by line id and does not depend on the workstation.
int perifericos(const QString& locator, const esteira::schema::InitOptions& login,
                const QString& impressora, const QString& servidorOpc, qint64 linha, qint64 porta) {
    esteira::db::Connection banco(QStringLiteral("perifericos"));
    abrir(banco, locator, login);
    // The workstation's rows are keyed by the computer name the station reads (16 characters).
    const QString estacao = QSysInfo::machineHostName().left(16).toUpper();
    // One transaction covers the updates, so that a failure in a later one does not leave the
    // earlier ones committed on their own.
    esteira::db::Transaction transacao(banco);
    if (!impressora.isEmpty()) {
        banco.execute(
            QStringLiteral("UPDATE kesto_pcp.parametro_balanca SET porta_impressora_1 = "
                           ":porta WHERE estacao = :estacao"),
            {{QStringLiteral("porta"), impressora}, {QStringLiteral("estacao"), estacao}});
    }
    if (!servidorOpc.isEmpty()) {
        banco.execute(
            QStringLiteral("UPDATE kesto_pcp.parametro_balanca SET plc_tag_server = "
                           ":servidor WHERE estacao = :estacao"),
            {{QStringLiteral("servidor"), servidorOpc}, {QStringLiteral("estacao"), estacao}});
    }
    // The test is on linha and not on porta because 0 is an accepted port value and is written
    // like the others.
    if (linha > 0) {
        banco.execute(QStringLiteral("UPDATE kesto_pcp.linha_producao SET port_automatizacao = "
                                     ":porta WHERE id_linha_producao = :linha"),
                      {{QStringLiteral("porta"), porta}, {QStringLiteral("linha"), linha}});
    }
    transacao.commit();
    banco.close();
    return 0;
}

int historico(const QString& locator, const esteira::schema::InitOptions& login,
              const esteira::historico::Opcoes& opcoes) {
    esteira::db::Connection banco(QStringLiteral("historico"));
    abrir(banco, locator, login);
    QTextStream saida(stdout);
    // The callback holds saida by reference, which is sound because gerar runs to its end inside
    // this function. With a total of 365 days it prints at 30, 60 and so on up to 360, then at 365
    // because of the second condition. Qt::endl flushes, so progress shows during a long run even
    // through a pipe.
    const auto resumo = esteira::historico::gerar(banco, opcoes, [&saida](int feitos, int total) {
        if (feitos % 30 == 0 || feitos == total) {
            saida << "Dias gravados: " << feitos << '/' << total << Qt::endl;
        }
    });
    banco.close();
    saida << "Ordens de produção: " << resumo.ordens << ", itens: " << resumo.itens
          << ", pré-etiquetas: " << resumo.preEtiquetas
          << ", lotes de entrada: " << resumo.lotesEntrada
          << ", lotes de separação: " << resumo.lotesSeparacao << ", eventos: " << resumo.eventos
          << " (" << resumo.eventosErro << " de erro)\n";
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A file size limit then fails the write (and the creation, keeping the old database)
    // instead of killing the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    esteira::apps::silenciarDepuracao();
    QCoreApplication app(argc, argv);
    esteira::apps::traduzirQt(app);
    // The name and version must be set before the arguments are interpreted, because the parser's
    // --version option prints them.
    QCoreApplication::setApplicationName(QStringLiteral("esteira-db"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ESTEIRA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Cria o banco de dados da esteira (SQLite ou PostgreSQL)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("comando"),
                                 QStringLiteral("init | historico | caixas | perifericos"));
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
    // The defaults quoted in the help texts of the historico options are typed by hand, while the
    // values used come from Opcoes. A change to a default there must be repeated here.
    const QCommandLineOption eventos(
        QStringLiteral("eventos"),
        QStringLiteral("historico: eventos da linha automatizada nos dias anteriores a hoje "
                       "(padrão 1000000)."),
        QStringLiteral("n"));
    const QCommandLineOption dias(QStringLiteral("dias"),
                                  QStringLiteral("historico: dias de histórico (padrão 365)."),
                                  QStringLiteral("n"));
    const QCommandLineOption preEtiquetasDia(
        QStringLiteral("pre-etiquetas-dia"),
        QStringLiteral("historico: pré-etiquetas emitidas por dia nos dias recentes (padrão "
                       "100000)."),
        QStringLiteral("n"));
    const QCommandLineOption diasPreEtiquetas(
        QStringLiteral("dias-pre-etiquetas"),
        QStringLiteral("historico: dias recentes, hoje incluído, com essas pré-etiquetas "
                       "(padrão 7)."),
        QStringLiteral("n"));
    const QCommandLineOption eventosHoje(
        QStringLiteral("eventos-hoje"),
        QStringLiteral("historico: eventos de hoje além do histórico (padrão 0)."),
        QStringLiteral("n"));
    const QCommandLineOption linha(QStringLiteral("linha"),
                                   QStringLiteral("caixas: a linha de produção."),
                                   QStringLiteral("id"));
    const QCommandLineOption quantidade(QStringLiteral("quantidade"),
                                        QStringLiteral("caixas: quantas caixas (padrão 100)."),
                                        QStringLiteral("n"));
    const QCommandLineOption impressora(
        QStringLiteral("impressora"),
        QStringLiteral("perifericos: porta da impressora de etiquetas desta estação."),
        QStringLiteral("porta"));
    const QCommandLineOption servidorOpc(
        QStringLiteral("servidor-opc"),
        QStringLiteral("perifericos: servidor OPC UA desta estação (opc.tcp://...)."),
        QStringLiteral("url"));
    const QCommandLineOption porta(
        QStringLiteral("porta"),
        QStringLiteral("perifericos: porta TCP do controlador da linha (--linha)."),
        QStringLiteral("n"));
    parser.addOptions({database, demo, force, user, passwordFile, eventos, dias, preEtiquetasDia,
                       diasPreEtiquetas, eventosHoje, linha, quantidade, impressora, servidorOpc,
                       porta});
    esteira::apps::interpretar(parser, app, esteira::apps::kSaidaUso);

    const QStringList args = parser.positionalArguments();
    // value(0) gives an empty string when there are no arguments, so a missing command reaches its
    // own message below instead of an index out of range.
    const QString comando = args.value(0);
    const QStringList comandos = {QStringLiteral("init"), QStringLiteral("historico"),
                                  QStringLiteral("caixas"), QStringLiteral("perifericos")};
    if (args.size() > 1) return usage(QStringLiteral("um comando só: %1").arg(args.join(u' ')));
    if (!comando.isEmpty() && !comandos.contains(comando)) {
        return usage(QStringLiteral("comando desconhecido: %1 (os comandos são %2)")
                         .arg(comando, comandos.join(QStringLiteral(", "))));
    }
    if (comando.isEmpty()) {
        return usage(QStringLiteral(
            "informe um comando:\n"
            "uso: esteira-db init --database <local> [--demo] [--force]\n"
            "     esteira-db historico --database <local> [--eventos <n>] [--dias <n>] "
            "[--pre-etiquetas-dia <n>] [--dias-pre-etiquetas <n>] [--eventos-hoje <n>]\n"
            "     esteira-db caixas --database <local> --linha <id> [--quantidade <n>]\n"
            "     esteira-db perifericos --database <local> [--impressora <porta>] "
            "[--servidor-opc <url>] [--linha <id> --porta <n>]"));
    }
    if (!parser.isSet(database)) return usage(QStringLiteral("informe --database <local>"));
    // The locator is checked before the password is read or a connection tried, so an unsupported
    // one ends as a usage error and not as a database failure.
    if (esteira::db::engineOfLocator(parser.value(database)) == esteira::db::Engine::None) {
        return usage(esteira::db::unknownServerMessage(parser.value(database)) +
                     QStringLiteral(" (use sqlite:<pasta> ou postgresql://servidor/banco)"));
    }

    esteira::schema::InitOptions options;
    options.demo = parser.isSet(demo);
    options.overwrite = parser.isSet(force);
    // The option wins over the environment as soon as it is present, even with an empty value:
    // --user "" hides ESTEIRA_DB_USER, and abrir then sends no user name.
    options.user =
        parser.isSet(user) ? parser.value(user) : qEnvironmentVariable("ESTEIRA_DB_USER");
    try {
        // The password file, when given, replaces the environment variable. It is read before the
        // command is chosen, so a file that cannot be read stops every command with code 1 before
        // any database is touched.
        options.password = parser.isSet(passwordFile)
                               ? esteira::db::readSecretFile(parser.value(passwordFile))
                               : qEnvironmentVariable("ESTEIRA_DB_PASSWORD");
    } catch (const esteira::db::DatabaseError& error) {
        return fail(error.message());
    }

    if (comando == u"perifericos") {
        // Both numbers are parsed before either is tested, so two bad values give two messages in
        // one run.
        const auto idLinha = numero(parser, linha, 0, 1);
        const auto n = numero(parser, porta, 0, 0);
        if (!idLinha || !n) return esteira::apps::kSaidaUso;
        // The pair must come together: --linha 3 alone is refused, and so is --porta 70000. With
        // neither given the test passes, idLinha is 0 and perifericos skips the line update.
        if (parser.isSet(linha) != parser.isSet(porta) || *n > 65535) {
            return usage(QStringLiteral("--linha e --porta (0 a 65535) vão juntos"));
        }
        try {
            return perifericos(parser.value(database), options, parser.value(impressora),
                               parser.value(servidorOpc), *idLinha, *n);
        } catch (const esteira::db::DatabaseError& error) {
            return fail(error.message());
        }
    }
    if (comando == u"caixas") {
        const auto idLinha = numero(parser, linha, 0, 1);
        const auto n = numero(parser, quantidade, 100, 1);
        if (!idLinha || !n) return esteira::apps::kSaidaUso;
        // An absent --linha comes back from numero as 0 and not as nullopt, so it needs this test
        // of its own.
        if (!parser.isSet(linha)) return usage(QStringLiteral("informe --linha <id>"));
        try {
            // A larger quantity is reduced without a message: 250000 asks for 100000 boxes. The
            // cap also keeps the value within int.
            return caixas(parser.value(database), options, *idLinha, std::min<qint64>(*n, 100000));
        } catch (const esteira::db::DatabaseError& error) {
            return fail(error.message());
        }
    }
    if (comando == u"historico") {
        // A default-built Opcoes supplies the fallback of each option, and its hoje, which has no
        // option, stays at the current date.
        esteira::historico::Opcoes opcoes;
        const auto nEventos = numero(parser, eventos, opcoes.eventos, 0);
        const auto nDias = numero(parser, dias, opcoes.dias, 0);
        const auto nPre = numero(parser, preEtiquetasDia, opcoes.preEtiquetasDia, 0);
        const auto nDiasPre = numero(parser, diasPreEtiquetas, opcoes.diasPreEtiquetas, 0);
        const auto nHoje = numero(parser, eventosHoje, opcoes.eventosHoje, 0);
        if (!nEventos || !nDias || !nPre || !nDiasPre || !nHoje) return esteira::apps::kSaidaUso;
        // The default counts too: --dias 0 alone still asks for 1000000 events with no days to
        // spread them over, and is refused. Use --eventos 0 with it to write nothing before today.
        if (*nDias == 0 && *nEventos > 0) return usage(QStringLiteral("--eventos pede --dias"));
        opcoes.eventos = *nEventos;
        // The two day counts are capped at 100000 before being narrowed to int. The event and
        // pre-label counts stay 64-bit and have no upper limit here.
        opcoes.dias = int(std::min<qint64>(*nDias, 100000));
        opcoes.preEtiquetasDia = *nPre;
        opcoes.diasPreEtiquetas = int(std::min<qint64>(*nDiasPre, 100000));
        opcoes.eventosHoje = *nHoje;
        try {
            return historico(parser.value(database), options, opcoes);
        } catch (const esteira::db::DatabaseError& error) {
            return fail(error.message());
        }
    }

    // Only init gets this far, because the other names returned above and unknown ones were
    // refused. A name added to comandos needs its own branch before this point, or it would create
    // a database, replacing an existing one when --force is set.
    try {
        esteira::schema::initDatabase(parser.value(database), options);
    } catch (const esteira::db::DatabaseError& error) {
        return fail(error.message());
    }
    QTextStream(stdout) << (options.demo ? "Banco de dados criado com a planta de demonstração.\n"
                                         : "Banco de dados criado.\n");
    return 0;
}
