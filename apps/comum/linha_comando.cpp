/*
 * Common start of the command-line programs: quiets logging, loads Qt's texts and handles
 * arguments. interpretar ends the process itself on a bad option, --help or --version, so code
 * after it runs with a parsed command line. Messages take the program name from the application's
 * arguments, so the application object must exist first.
 */
#include "linha_comando.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

namespace esteira::apps {

void silenciarDepuracao() {
    QLoggingCategory::setFilterRules(QStringLiteral("esteira.*.debug=false"));
}

void traduzirQt(QCoreApplication& app) {
    // The application is the translator's parent and frees it at exit; one that did not load is
    // deleted at once.
    auto* traducao = new QTranslator(&app);
    if (traducao->load(QStringLiteral("qtbase_pt_BR"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(traducao);
    } else {
        delete traducao;
    }
}

QString nomePrograma() {
    return QFileInfo(QCoreApplication::arguments().value(0)).fileName();
}

void escreverErro(const QString& mensagem) {
    std::fprintf(stderr, "%s: %s\n", nomePrograma().toLocal8Bit().constData(),
                 mensagem.toLocal8Bit().constData());
    std::fflush(stderr);
}

void interpretar(QCommandLineParser& parser, const QCoreApplication& app, int codigoUso) {
    // parse returns on an error where process would exit with Qt's own message and code. Errors
    // are tested first, so an unknown option next to --help still ends with codigoUso.
    if (!parser.parse(app.arguments())) {
        escreverErro(parser.errorText());
        std::fprintf(stderr, "Use %s --help para ver as opções.\n",
                     nomePrograma().toLocal8Bit().constData());
        std::exit(codigoUso);
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
}

QString pastaBancoDemonstracao() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("esteira/demo"));
}

QCommandLineOption opcaoBancoPadraoDemonstracao() {
    return QCommandLineOption(
        QStringLiteral("database"),
        QStringLiteral("Banco de dados: sqlite:<pasta> ou URI postgresql:// (padrão: banco de "
                       "demonstração na pasta de dados do usuário)."),
        QStringLiteral("local"));
}

}  // namespace esteira::apps
