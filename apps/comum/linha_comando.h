#pragma once

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;
class QCoreApplication;

// What the programs share on their command line: Qt's own texts in Portuguese, one form
// of option errors (named after the program, exit code kSaidaUso for esteira-db and esteira-sim),
// and the library's debug lines off unless QT_LOGGING_RULES asks for them.
namespace esteira::apps {

inline constexpr int kSaidaUso = 2;

// Before the application object: debug lines of the esteira.* categories off (QT_LOGGING_RULES,
// read later, still turns them on, e.g. QT_LOGGING_RULES='esteira.*.debug=true').
void silenciarDepuracao();

// Loads Qt's Portuguese translation (help headings, option errors) when it is installed.
void traduzirQt(QCoreApplication& app);

// The program's file name, as the user typed it (esteira-host, esteira-db, esteira-sim).
QString nomePrograma();

// "<program>: <message>" on standard error.
void escreverErro(const QString& mensagem);

// Parses the command line: --help and --version are answered here (exit 0); an unknown option
// or an option without its value is written as "<program>: <error>" with a hint to --help, and
// the program exits with codigoUso.
void interpretar(QCommandLineParser& parser, const QCoreApplication& app, int codigoUso);

// The folder of the demo database the station and the panel use when no database is named.
QString pastaBancoDemonstracao();

// --database of the programs that default to the demo database (esteira-host, esteira-painel).
QCommandLineOption opcaoBancoPadraoDemonstracao();

}  // namespace esteira::apps
