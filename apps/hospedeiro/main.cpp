// esteira-host: the stand-in host program. It opens the plant database, leaves the session rows
// for the library, loads libesteira.so from its own folder and drives the three entry points.
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPushButton>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/dialect.h"
#include "db/locator.h"
#include "db/query.h"
#include "db/sqlite_server.h"
#include "esteira/esteira.h"
#include "installer.h"
#include "linha_comando.h"
#include "sessao_host.h"
#include "vigia_conexao.h"

namespace {

using DBSyncFn = void (*)(void*, const EsteiraDbHandle*, void*);
using ExFn = void (*)(void*, unsigned char);
using LibExitFn = void (*)();

enum Saida {
    kOk = 0,
    kUso = 1,
    kBanco = 2,
    kSemEsquema = 3,
    kBiblioteca = 4,
    kInicio = 5,
    kDanificado = 6,
    kParada = 7  // an unattended line stopped by a failure only an operator could undo
};

int falha(int codigo, const QString& mensagem) {
    std::fprintf(stderr, "esteira-host: %s\n", mensagem.toLocal8Bit().constData());
    return codigo;
}

// SIGINT and SIGTERM end the station as closing the host would: the event loops end, the
// station window is destroyed, LibExit runs.
int sinalPipe[2] = {-1, -1};
void aoSinal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(sinalPipe[1], &c, 1);
}

bool semTela(bool pedido) {
    if (pedido) return true;
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariable("QT_QPA_PLATFORM").isEmpty();
}

// The station window the library shows, found by its object name.
QWidget* janelaEstacao() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("F_ProducaoAutomatizada")) return w;
    }
    return nullptr;
}

// The unattended start: chooses the line (and the date) in the station window as an operator
// would and presses the start button. Returns an empty text when the line runs, else why not.
QString iniciarLinha(qint64 idLinha, const QDate& data) {
    QWidget* janela = janelaEstacao();
    auto* linhas =
        janela ? janela->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1")) : nullptr;
    auto* datas = janela ? janela->findChild<QDateEdit*>(QStringLiteral("cxDateEdit1")) : nullptr;
    auto* inicio = janela ? janela->findChild<QPushButton*>(QStringLiteral("btnInicio")) : nullptr;
    if (!linhas || !datas || !inicio) return QStringLiteral("a estação não foi aberta");
    int indice = -1;
    for (int i = 0; i < linhas->count(); ++i) {
        bool ok = false;
        if (linhas->itemData(i).toLongLong(&ok) == idLinha && ok) indice = i;
    }
    if (indice < 0) {
        return QStringLiteral(
                   "linha de produção %1 não encontrada entre as linhas que este "
                   "usuário pode operar")
            .arg(idLinha);
    }
    if (data.isValid()) datas->setDate(data);
    linhas->setCurrentIndex(indice);
    emit linhas->activated(indice);
    inicio->click();
    if (inicio->text() != QLatin1String("Parar"))
        return QStringLiteral("a linha %1 não foi iniciada").arg(idLinha);
    return {};
}

// The operator's stop, when the station runs.
void pararLinha() {
    QWidget* janela = janelaEstacao();
    auto* inicio = janela ? janela->findChild<QPushButton*>(QStringLiteral("btnInicio")) : nullptr;
    if (inicio && inicio->text() == QLatin1String("Parar")) inicio->click();
}

// Ends the host's event loop with kParada when the station reports a stop that only an operator
// could undo: without one, a supervisor restarts the program.
class ObservadorParada : public QObject {
    Q_OBJECT
public:
    QString motivo;
public slots:
    void parou(const QString& texto) {
        motivo = texto;
        QCoreApplication::exit(kParada);
    }
};

QString usuarioSistema() {
    QString usuario = qEnvironmentVariable("USER");
    if (usuario.isEmpty()) usuario = qEnvironmentVariable("LOGNAME");
    return usuario.isEmpty() ? QStringLiteral("ESTEIRA") : usuario.toUpper();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Without TZ, glibc checks /etc/localtime again (a stat) on every local-time conversion, and
    // the record grid converts every date it shows; the zone file named once is read once.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--headless") == 0) headless = true;
    }
    headless = semTela(headless);
    // With a display named, Qt's own platform is tried first; when it cannot connect (a stale
    // DISPLAY, a Wayland session without its plugin) the station runs without a screen.
    const bool telaPedida = !headless && qEnvironmentVariable("QT_QPA_PLATFORM").isEmpty();
    if (telaPedida) {
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                       ? "xcb;offscreen"
                                       : "wayland;xcb;offscreen");
    }
    if (headless) {
        // Without a screen the station runs on the offscreen platform; its log goes to stdout.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("ESTEIRA_HEADLESS", "1");
    }

    esteira::apps::silenciarDepuracao();
    QApplication app(argc, argv);
    if (telaPedida && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr,
                     "esteira-host: sem acesso à tela (DISPLAY=%s, WAYLAND_DISPLAY=%s): a estação "
                     "roda sem tela\n",
                     qgetenv("DISPLAY").constData(), qgetenv("WAYLAND_DISPLAY").constData());
        qputenv("ESTEIRA_HEADLESS", "1");
    }
    esteira::apps::traduzirQt(app);
    QApplication::setApplicationName(QStringLiteral("esteira"));
    QApplication::setOrganizationName(QStringLiteral("esteira"));
    QApplication::setApplicationVersion(QStringLiteral(ESTEIRA_VERSION));

    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(
        QStringLiteral("Programa hospedeiro da estação de produção automática"));
    opcoes.addHelpOption();
    opcoes.addVersionOption();
    const QCommandLineOption optBanco = esteira::apps::opcaoBancoPadraoDemonstracao();
    const QCommandLineOption optModeless(
        QStringLiteral("modeless"), QStringLiteral("Abre a estação sem esperar (laço próprio)."));
    const QCommandLineOption optHeadless(
        QStringLiteral("headless"),
        QStringLiteral("Sem tela: plataforma offscreen, log na saída padrão."));
    const QCommandLineOption optIdioma(QStringLiteral("language"),
                                       QStringLiteral("Idioma: 1 português, 2 espanhol, 3 inglês."),
                                       QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption optEmpresa(QStringLiteral("company"),
                                        QStringLiteral("Empresa padrão."), QStringLiteral("n"),
                                        QStringLiteral("1"));
    const QCommandLineOption optUsuario(QStringLiteral("user"),
                                        QStringLiteral("Usuário do banco (padrão: o do sistema)."),
                                        QStringLiteral("nome"));
    const QCommandLineOption optLinha(QStringLiteral("line"),
                                      QStringLiteral("Linha de produção (id_linha_producao) a "
                                                     "escolher na estação."),
                                      QStringLiteral("id"));
    const QCommandLineOption optIniciar(
        QStringLiteral("start"),
        QStringLiteral("Inicia a linha de --line sem operador; SIGINT/SIGTERM param."));
    const QCommandLineOption optData(QStringLiteral("date"),
                                     QStringLiteral("Data de produção (dd/mm/aaaa)."),
                                     QStringLiteral("dd/mm/aaaa"));
    opcoes.addOptions({optBanco, optModeless, optHeadless, optIdioma, optEmpresa, optUsuario,
                       optLinha, optIniciar, optData});
    esteira::apps::interpretar(opcoes, app, kUso);
    if (!opcoes.positionalArguments().isEmpty()) {
        return falha(kUso, QStringLiteral("argumento inesperado: %1")
                               .arg(opcoes.positionalArguments().constFirst()));
    }
    for (const QCommandLineOption* numerica : {&optLinha, &optEmpresa}) {
        if (!opcoes.isSet(*numerica)) continue;
        bool ok = false;
        if (opcoes.value(*numerica).toLongLong(&ok) <= 0 || !ok) {
            return falha(kUso, QStringLiteral("--%1 %2: informe um número inteiro positivo")
                                   .arg(numerica->names().constFirst(), opcoes.value(*numerica)));
        }
    }
    if (const QString idioma = opcoes.value(optIdioma);
        idioma != u"1" && idioma != u"2" && idioma != u"3") {
        return falha(kUso, QStringLiteral("--language %1: os idiomas são 1 (português), 2 "
                                          "(espanhol) e 3 (inglês)")
                               .arg(idioma));
    }
    const QString localizadorPedido = opcoes.value(optBanco);
    if (opcoes.isSet(optBanco) &&
        esteira::db::engineOfLocator(localizadorPedido) == esteira::db::Engine::None) {
        return falha(kUso,
                     esteira::db::unknownServerMessage(localizadorPedido) +
                         QStringLiteral(" (use sqlite:<pasta> ou postgresql://servidor/banco)"));
    }

    const bool iniciar = opcoes.isSet(optIniciar);
    qint64 idLinha = 0;
    QDate dataProducao;
    if (iniciar) {
        idLinha = opcoes.value(optLinha).toLongLong();
        if (!opcoes.isSet(optLinha))
            return falha(kUso, QStringLiteral("--start pede --line <id_linha_producao>"));
        if (opcoes.isSet(optData)) {
            dataProducao = QDate::fromString(opcoes.value(optData), QStringLiteral("dd/MM/yyyy"));
            if (!dataProducao.isValid())
                return falha(kUso, QStringLiteral("data inválida: %1 (use dd/mm/aaaa)")
                                       .arg(opcoes.value(optData)));
        }
    }

    // The library is loaded first, as a host ERP loads it before opening the station.
    const QString caminhoBiblioteca =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libesteira.so"));
    if (!QFileInfo::exists(caminhoBiblioteca)) {
        return falha(kBiblioteca,
                     QStringLiteral("biblioteca %1 não encontrada (ela fica na pasta do programa)")
                         .arg(caminhoBiblioteca));
    }
    QLibrary biblioteca(caminhoBiblioteca);
    if (!biblioteca.load()) {
        return falha(kBiblioteca, QStringLiteral("não foi possível carregar a biblioteca %1: %2")
                                      .arg(caminhoBiblioteca, biblioteca.errorString()));
    }
    const auto dbSync = reinterpret_cast<DBSyncFn>(biblioteca.resolve("DBSync"));
    const auto exibir = reinterpret_cast<ExFn>(biblioteca.resolve("Ex_F_ProducaoAutomatizada"));
    const auto libExit = reinterpret_cast<LibExitFn>(biblioteca.resolve("LibExit"));
    if (!dbSync || !exibir || !libExit) {
        return falha(kBiblioteca,
                     QStringLiteral("a biblioteca %1 não exporta DBSync, Ex_F_ProducaoAutomatizada "
                                    "e LibExit")
                         .arg(caminhoBiblioteca));
    }

    const QString usuario = opcoes.isSet(optUsuario) ? opcoes.value(optUsuario) : usuarioSistema();
    QString localizador = opcoes.value(optBanco);
    if (localizador.isEmpty()) {
        const QString pasta = esteira::apps::pastaBancoDemonstracao();
        localizador = QStringLiteral("sqlite:") + pasta;
        if (!QFileInfo::exists(esteira::db::sqlite::mainFile(pasta))) {
            std::printf("esteira-host: criando o banco de demonstração em %s\n",
                        pasta.toLocal8Bit().constData());
            std::fflush(stdout);
            try {
                esteira::schema::InitOptions init;
                init.demo = true;
                init.user = usuario;
                esteira::schema::initDatabase(localizador, init);
            } catch (const esteira::db::DatabaseError& e) {
                return falha(kBanco,
                             QStringLiteral("não foi possível criar o banco de demonstração "
                                            "em %1: %2")
                                 .arg(pasta, e.message()));
            }
        }
    }
    const QString localizadorVisivel = esteira::hostapp::LocalizadorSemSenha(localizador);

    // The host's own connection; the library runs on it and never closes it.
    auto propria = std::make_unique<esteira::db::Connection>(QStringLiteral("Host"));
    esteira::db::Connection& conexao = *propria;
    const bool embutido = localizador.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive);
    conexao.setParams(QStringLiteral("SERVER NAME=%1\nDEFAULT COMPANY=%2%3")
                          .arg(localizador, opcoes.value(optEmpresa),
                               embutido || opcoes.isSet(optUsuario)
                                   ? QStringLiteral("\nUSER NAME=") + usuario
                                   : QString()));
    if (embutido &&
        !QFileInfo::exists(esteira::db::sqlite::mainFile(esteira::db::sqliteFolder(localizador)))) {
        return falha(kBanco, QStringLiteral("banco de dados %1 não encontrado; crie-o com: "
                                            "esteira-db init --database %1 [--demo]")
                                 .arg(localizadorVisivel));
    }
    try {
        conexao.open();
    } catch (const esteira::db::DatabaseError& e) {
        if (e.kind() == esteira::db::DatabaseError::Kind::Damaged) {
            return falha(kDanificado, e.message());
        }
        // Logged in, but the session set-up found none of the station's server objects.
        const bool semEsquema =
            !e.message().startsWith(QStringLiteral("Não foi possível conectar")) &&
            e.message().contains(QStringLiteral("kesto"), Qt::CaseInsensitive);
        if (semEsquema) {
            return falha(kSemEsquema,
                         QStringLiteral("o banco %1 não tem o esquema da estação (%2); crie-o com: "
                                        "esteira-db init --database <locator> [--demo] (com "
                                        "--force, apaga e recria todo o banco)")
                             .arg(localizadorVisivel, e.message()));
        }
        return falha(kBanco, QStringLiteral("não foi possível conectar ao banco %1: %2")
                                 .arg(localizadorVisivel, e.message()));
    }
    if (!esteira::schema::hasSchema(conexao)) {
        return falha(kSemEsquema,
                     QStringLiteral("o banco %1 não tem o esquema da estação; crie-o com: "
                                    "esteira-db init --database <locator> [--demo] (com "
                                    "--force, apaga e recria todo o banco)")
                         .arg(localizadorVisivel));
    }

    // Session rows: everything the library reads. No password is ever written to the table.
    QString usuarioSessao;
    const auto escreverSessao = [&](esteira::db::Connection& c) {
        esteira::hostapp::EscreverParametrosSessao(
            c, {{QStringLiteral("LANGUAGE"), opcoes.value(optIdioma)},
                {QStringLiteral("SERVER NAME"), localizadorVisivel},
                {QStringLiteral("USER NAME"), usuarioSessao},
                {QStringLiteral("DEFAULT COMPANY"), opcoes.value(optEmpresa)}});
    };
    try {
        esteira::db::Query q(QStringLiteral("select %1 usuario from dual")
                                 .arg(esteira::db::dialect::currentUser(conexao.engine())),
                             conexao);
        q.open();
        usuarioSessao = q.field(QStringLiteral("usuario")).asString();
        escreverSessao(conexao);
    } catch (const esteira::db::DatabaseError& e) {
        return falha(kBanco, QStringLiteral("não foi possível gravar a sessão em %1: %2")
                                 .arg(localizadorVisivel, e.message()));
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sinalPipe) == 0) {
        auto* notificador = new QSocketNotifier(sinalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notificador, &QSocketNotifier::activated, &app, [] {
            char c;
            [[maybe_unused]] const auto n = ::read(sinalPipe[0], &c, 1);
            // As the operator's stop; LibExit then waits for the reading thread to end.
            pararLinha();
            QCoreApplication::exit(0);
        });
        std::signal(SIGINT, aoSinal);
        std::signal(SIGTERM, aoSinal);
    }

    std::printf("esteira-host: estação em %s (usuário %s)\n",
                localizadorVisivel.toLocal8Bit().constData(),
                usuarioSessao.toLocal8Bit().constData());
    std::fflush(stdout);

    const auto sincronizar = [&](esteira::db::Connection& c) {
        const EsteiraDbHandle handle = c.nativeHandle();
        dbSync(nullptr, &handle, nullptr);
    };
    sincronizar(conexao);
    // A connection the server ends is made again and handed over as the first one was.
    esteira::hostapp::VigiaConexao vigia(std::move(propria), [&](esteira::db::Connection& c) {
        escreverSessao(c);
        sincronizar(c);
    });
    vigia.iniciar();
    // An unattended start needs the window open while the host drives it.
    const bool modeless = opcoes.isSet(optModeless) || iniciar;
    exibir(nullptr, modeless ? 0 : 1);
    ObservadorParada parada;
    if (iniciar) {
        const QString motivo = iniciarLinha(idLinha, dataProducao);
        if (!motivo.isEmpty()) {
            libExit();
            return falha(kInicio, motivo);
        }
        // Without a screen nobody could start the line again.
        if (headless)
            QObject::connect(janelaEstacao(), SIGNAL(paradaPorFalha(QString)), &parada,
                             SLOT(parou(QString)));
    }
    // The host's own loop keeps the station alive.
    const int fim = modeless ? app.exec() : kOk;
    libExit();

    // The library must have left the host's connection open.
    try {
        esteira::db::Query(QStringLiteral("select 1 from dual"), vigia.conexao()).open();
    } catch (const esteira::db::DatabaseError& e) {
        return falha(kBanco,
                     QStringLiteral("a conexão do programa foi perdida: %1").arg(e.message()));
    }
    if (fim == kParada)
        return falha(kParada, QStringLiteral("a linha parou: %1").arg(parada.motivo));
    return kOk;
}

#include "main.moc"
