// esteira-painel: every automated line of a company on one web page, live, read from the plant's
// database.
//
//   esteira-painel [--database <locator>] [--company <n>] [--address <ip>] [--port <n>]
//                  [--interval <ms>] [--role <role>]
//
// Listens on 127.0.0.1 unless told otherwise. The database is only read: the session is opened
// read-only (SQLite files opened for reading; PostgreSQL transactions read-only, with the role
// kesto_painel, which may only read, enabled after login). Credentials come with the locator
// (libpq reads ~/.pgpass or passfile=) and are never shown; the locator is shown only masked.
// Settings the command line leaves out come from the [painel] group of esteira.ini.

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cstdio>

#include "atualizador_painel.h"
#include "db/connection.h"
#include "db/database_error.h"
#include "db/locator.h"
#include "host/configuracao.h"
#include "linha_comando.h"
#include "servidor_painel.h"

namespace {

constexpr int kUso = 1;
constexpr int kEscuta = 2;
constexpr int kMinimoIntervaloMs = 200;
// A page shows a box within 2 s: a round every second at most leaves time for the round itself.
constexpr int kMaximoIntervaloMs = 1000;

int falha(int codigo, const QString& mensagem) {
    esteira::apps::escreverErro(mensagem);
    return codigo;
}

int sinalPipe[2] = {-1, -1};

void aoSinal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(sinalPipe[1], &c, 1);
}

// The value of an option, else of "painel/<chave>" in esteira.ini, else padrao.
QString valor(const QCommandLineParser& opcoes, const QCommandLineOption& opcao,
              const QString& chave, const QString& padrao) {
    if (opcoes.isSet(opcao)) return opcoes.value(opcao);
    return esteira::host::valorConfiguracaoLocal(QStringLiteral("painel/") + chave, padrao)
        .toString();
}

}  // namespace

int main(int argc, char* argv[]) {
    esteira::apps::silenciarDepuracao();
    // Label pictures are drawn with Qt's fonts; the panel never opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    esteira::apps::traduzirQt(app);
    QGuiApplication::setApplicationName(QStringLiteral("esteira-painel"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ESTEIRA_VERSION));

    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(
        QStringLiteral("Painel da planta: todas as linhas automatizadas de uma empresa numa página "
                       "web, ao vivo, lidas do banco de dados (só leitura)."));
    opcoes.addHelpOption();
    opcoes.addVersionOption();
    const QCommandLineOption optBanco = esteira::apps::opcaoBancoPadraoDemonstracao();
    const QCommandLineOption optEmpresa(
        QStringLiteral("company"),
        QStringLiteral("Empresa cujas linhas o painel mostra (padrão 1)."), QStringLiteral("n"));
    const QCommandLineOption optEndereco(
        QStringLiteral("address"),
        QStringLiteral("Endereço em que o painel escuta (padrão 127.0.0.1: só esta máquina)."),
        QStringLiteral("ip"));
    const QCommandLineOption optPorta(QStringLiteral("port"),
                                      QStringLiteral("Porta HTTP (padrão 8080; 0: uma livre)."),
                                      QStringLiteral("n"));
    const QCommandLineOption optIntervalo(
        QStringLiteral("interval"),
        QStringLiteral("Intervalo entre leituras do banco, em ms (%1 a %2, padrão %2).")
            .arg(kMinimoIntervaloMs)
            .arg(kMaximoIntervaloMs),
        QStringLiteral("ms"));
    const QCommandLineOption optPapel(
        QStringLiteral("role"),
        QStringLiteral("Papel do PostgreSQL ativado após o login (padrão kesto_painel; vazio: "
                       "nenhum)."),
        QStringLiteral("papel"));
    opcoes.addOptions({optBanco, optEmpresa, optEndereco, optPorta, optIntervalo, optPapel});
    esteira::apps::interpretar(opcoes, app, kUso);
    if (!opcoes.positionalArguments().isEmpty()) {
        return falha(kUso, QStringLiteral("argumento inesperado: %1")
                               .arg(opcoes.positionalArguments().constFirst()));
    }

    QString localizador = valor(opcoes, optBanco, QStringLiteral("banco"), {});
    if (localizador.isEmpty()) {
        localizador = QStringLiteral("sqlite:") + esteira::apps::pastaBancoDemonstracao();
    }
    if (esteira::db::engineOfLocator(localizador) == esteira::db::Engine::None) {
        return falha(kUso,
                     esteira::db::unknownServerMessage(localizador) +
                         QStringLiteral(" (use sqlite:<pasta> ou postgresql://servidor/banco)"));
    }
    bool ok = false;
    const qint64 empresa =
        valor(opcoes, optEmpresa, QStringLiteral("empresa"), QStringLiteral("1")).toLongLong(&ok);
    if (!ok || empresa <= 0)
        return falha(kUso, QStringLiteral("--company: informe um número inteiro positivo"));
    const QString textoPorta =
        valor(opcoes, optPorta, QStringLiteral("porta"), QStringLiteral("8080"));
    const uint porta = textoPorta.toUInt(&ok);
    if (!ok || porta > 65535)
        return falha(kUso,
                     QStringLiteral("--port %1: informe uma porta de 0 a 65535").arg(textoPorta));
    const QString textoIntervalo = valor(opcoes, optIntervalo, QStringLiteral("intervalo"),
                                         QString::number(kMaximoIntervaloMs));
    const int intervalo = textoIntervalo.toInt(&ok);
    if (!ok || intervalo < kMinimoIntervaloMs || intervalo > kMaximoIntervaloMs) {
        return falha(kUso, QStringLiteral("--interval %1: informe de %2 a %3 ms")
                               .arg(textoIntervalo)
                               .arg(kMinimoIntervaloMs)
                               .arg(kMaximoIntervaloMs));
    }
    const QString textoEndereco =
        valor(opcoes, optEndereco, QStringLiteral("endereco"), QStringLiteral("127.0.0.1"));
    const QHostAddress endereco(textoEndereco);
    if (endereco.isNull())
        return falha(kUso,
                     QStringLiteral("--address %1: informe um endereço IP").arg(textoEndereco));
    const QString papel =
        valor(opcoes, optPapel, QStringLiteral("papel"), QStringLiteral("kesto_painel"));

    // Two read-only logins: the refresh rounds on their thread, the line pages here.
    const QString parametros = QStringLiteral("SERVER NAME=%1\nDEFAULT COMPANY=%2\nREAD ONLY=1")
                                   .arg(localizador)
                                   .arg(empresa);
    auto detalhes = std::make_unique<esteira::db::Connection>(QStringLiteral("painel-linhas"));
    detalhes->setParams(parametros);
    detalhes->setRole(papel);
    try {
        detalhes->open();
    } catch (const esteira::db::DatabaseError& e) {
        // The panel waits for a database that is down; one it cannot read at all is refused.
        if (e.kind() != esteira::db::DatabaseError::Kind::ConnectionLost &&
            !e.message().startsWith(QStringLiteral("Não foi possível conectar"))) {
            return falha(kUso, QStringLiteral("banco %1: %2")
                                   .arg(esteira::db::maskLocator(localizador), e.message()));
        }
        esteira::apps::escreverErro(
            QStringLiteral("banco %1 inacessível; o painel mostra isso e tenta de novo: %2")
                .arg(esteira::db::maskLocator(localizador), e.message()));
    }

    qRegisterMetaType<esteira::painel::Quadro>();
    esteira::painel::ServidorPainel servidor(std::move(detalhes), empresa);
    const quint16 portaAberta = servidor.escutar(endereco, quint16(porta));
    if (portaAberta == 0) {
        return falha(kEscuta, QStringLiteral("não foi possível escutar em %1:%2")
                                  .arg(endereco.toString())
                                  .arg(porta));
    }

    QThread leituras;
    auto* atualizador =
        new esteira::painel::AtualizadorPainel(parametros, papel, empresa, intervalo);
    atualizador->moveToThread(&leituras);
    QObject::connect(&leituras, &QThread::started, atualizador,
                     &esteira::painel::AtualizadorPainel::iniciar);
    QObject::connect(&leituras, &QThread::finished, atualizador, &QObject::deleteLater);
    QObject::connect(atualizador, &esteira::painel::AtualizadorPainel::quadroLido, &servidor,
                     &esteira::painel::ServidorPainel::publicar);
    QObject::connect(atualizador, &esteira::painel::AtualizadorPainel::rodadaFalhou, &servidor,
                     &esteira::painel::ServidorPainel::publicarFalha);
    leituras.start();

    // SIGINT and SIGTERM end the program through the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sinalPipe) == 0) {
        auto* notificador = new QSocketNotifier(sinalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notificador, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        struct sigaction acao {};
        acao.sa_handler = aoSinal;
        sigemptyset(&acao.sa_mask);
        sigaction(SIGINT, &acao, nullptr);
        sigaction(SIGTERM, &acao, nullptr);
    }

    const QString mostrado = endereco.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(endereco.toString())
                                 : endereco.toString();
    std::printf("Painel: http://%s:%u/ (banco %s)\n", mostrado.toLocal8Bit().constData(),
                unsigned(portaAberta),
                esteira::db::maskLocator(localizador).toLocal8Bit().constData());
    std::fflush(stdout);
    const int codigo = app.exec();
    leituras.quit();
    leituras.wait();
    return codigo;
}
