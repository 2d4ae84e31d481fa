// esteira-sim: one simulated line device (a Torfresma or Aplipack controller, a scale, a
// barcode reader, a label printer) driven by command lines on standard input and on a control
// port.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string_view>

#include "controle.h"
#include "escape.h"
#include "linha_comando.h"
#include "sim_aplipack.h"
#include "sim_balanca.h"
#include "sim_impressora.h"
#include "sim_leitor.h"
#include "sim_torfresma.h"

using namespace esteira::sim;

namespace {

// Reads a whole decimal number from 0 to 65535: "0" is a valid answer, while "-1", "70000" and
// "abc" give nullopt. The range is checked on the wider uint, since the cast to quint16 would turn
// 70000 into 4464.
std::optional<quint16> lerPorta(const QString& texto) {
    bool ok = false;
    const uint porta = texto.toUInt(&ok);
    if (!ok || porta > 65535) return std::nullopt;
    return quint16(porta);
}

int falhar(const QString& mensagem) {
    esteira::apps::escreverErro(mensagem);
    return esteira::apps::kSaidaUso;
}

}  // namespace

// Runs in a fixed order: choose the application class, parse the options, build the one simulator
// that the type names, start it, open the control port if asked, connect the signals, print the
// ready line and enter the event loop. A bad type, a bad value checked here or a failed start
// returns through falhar before the ready line, so a caller that sees "ready" knows the start
// succeeded.
int main(int argc, char** argv) {
    esteira::apps::silenciarDepuracao();
    // Label pictures (the printer's --png) need fonts, so that printer runs a GUI application
    // without a screen; every other device stays a console program.
    const bool imagens = std::any_of(argv + 1, argv + argc,
                                     [](const char* a) { return std::string_view(a) == "--png"; });
    // The platform plugin is picked when the QGuiApplication is constructed, so the variable has
    // to be set before that. A value already in the environment is left alone.
    if (imagens && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The class has to be known before the parser exists, hence the plain scan of argv above.
    // Declared before the simulator and the command channel, the application is destroyed after
    // them, as Qt sockets and timers expect.
    const std::unique_ptr<QCoreApplication> aplicacao =
        imagens ? std::make_unique<QGuiApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *aplicacao;
    esteira::apps::traduzirQt(app);
    QCoreApplication::setApplicationName(QStringLiteral("esteira-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ESTEIRA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Dispositivo simulado de uma linha. Tipos: torfresma (cliente TCP da estação), aplipack "
        "(servidor TCP), balanca (balança: --serial <caminho> ou servidor TCP), leitor (leitor "
        "serial de código de barras), impressora (impressora de etiquetas: servidor TCP que "
        "guarda cada etiqueta como um arquivo .zpl numerado em --dir, e sua imagem .png ao lado "
        "com --png). Os comandos chegam um por linha na entrada padrão e em --control; \"help\" "
        "os lista."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("tipo"),
        QStringLiteral("torfresma, aplipack, balanca, leitor ou impressora"));
    const QCommandLineOption porta(
        QStringLiteral("port"),
        QStringLiteral("torfresma: a porta da estação; aplipack, balanca, impressora: a porta "
                       "em que escuta (0: uma porta livre, mostrada na linha ready)"),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("torfresma: o endereço da estação"),
                                  QStringLiteral("endereço"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption religar(
        QStringLiteral("reconnect"),
        QStringLiteral("torfresma: conecta de novo (1 s) quando a estação fecha a conexão"));
    const QCommandLineOption naoConectar(QStringLiteral("no-connect"),
                                         QStringLiteral("torfresma: espera o comando \"connect\""));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("balanca, leitor: o dispositivo serial"),
                                    QStringLiteral("caminho"));
    const QCommandLineOption controle(
        QStringLiteral("control"),
        QStringLiteral("também recebe comandos em TCP 127.0.0.1:<n> (0: uma porta livre)"),
        QStringLiteral("n"));
    const QCommandLineOption periodo(QStringLiteral("period"),
                                     QStringLiteral("balanca: ms entre leituras (padrão 100)"),
                                     QStringLiteral("ms"), QStringLiteral("100"));
    const QCommandLineOption prefixo(
        QStringLiteral("prefix"),
        QStringLiteral("leitor: bytes antes de cada código (com escapes)"), QStringLiteral("texto"),
        QString());
    // The default is the four characters backslash, r, backslash, n, not the two control bytes; it
    // becomes CR LF only when desfazerEscapes reads it in the leitor branch, the same way as a
    // suffix typed by the user.
    const QCommandLineOption sufixo(
        QStringLiteral("suffix"),
        QStringLiteral("leitor: bytes depois de cada código (com escapes)"),
        QStringLiteral("texto"), QStringLiteral("\\r\\n"));
    const QCommandLineOption pasta(
        QStringLiteral("dir"),
        QStringLiteral("impressora: a pasta das etiquetas (padrão: uma pasta temporária nova, "
                       "mostrada na linha ready)"),
        QStringLiteral("pasta"));
    const QCommandLineOption png(
        QStringLiteral("png"),
        QStringLiteral("impressora: guarda também a imagem de cada etiqueta, 000001.png ao lado "
                       "de 000001.zpl"));
    const QCommandLineOption dpi(
        QStringLiteral("dpi"),
        QStringLiteral("impressora: a resolução da impressora para as imagens (203, 300 ou 600)"),
        QStringLiteral("n"), QStringLiteral("203"));
    parser.addOptions({porta, host, naoConectar, religar, serial, controle, periodo, prefixo,
                       sufixo, pasta, png, dpi});
    esteira::apps::interpretar(parser, app, esteira::apps::kSaidaUso);

    const QStringList posicionais = parser.positionalArguments();
    if (posicionais.size() != 1)
        return falhar(
            QStringLiteral("informe um tipo: torfresma, aplipack, balanca, leitor ou impressora"));
    const QString tipo = posicionais.first();
    // Checked for every type, so a malformed --port is refused even for leitor, which does not use
    // it; the default "0" passes.
    const std::optional<quint16> numeroPorta = lerPorta(parser.value(porta));
    if (!numeroPorta) return falhar(QStringLiteral("--port: informe um número de 0 a 65535"));

    // Each branch checks only the options its own type needs, so a bad --period stops balanca and
    // is ignored by the others. The pointer is set on every path that gets past this chain, since
    // an unknown type returns.
    std::unique_ptr<Simulador> simulador;
    if (tipo == u"torfresma") {
        simulador = std::make_unique<SimTorfresma>(
            parser.value(host), *numeroPorta, !parser.isSet(naoConectar), parser.isSet(religar));
    } else if (tipo == u"aplipack") {
        simulador = std::make_unique<SimAplipack>(*numeroPorta);
    } else if (tipo == u"balanca") {
        bool ok = false;
        const int ms = parser.value(periodo).toInt(&ok);
        if (!ok || ms < 1) return falhar(QStringLiteral("--period: informe um número positivo"));
        simulador = std::make_unique<SimBalanca>(parser.value(serial), *numeroPorta, ms);
    } else if (tipo == u"leitor") {
        const std::optional<QByteArray> antes = desfazerEscapes(parser.value(prefixo));
        const std::optional<QByteArray> depois = desfazerEscapes(parser.value(sufixo));
        if (!antes || !depois)
            return falhar(QStringLiteral("--prefix e --suffix: texto com escapes inválido"));
        simulador = std::make_unique<SimLeitor>(parser.value(serial), *antes, *depois);
    } else if (tipo == u"impressora") {
        // Text that is not a number gives 0, which the list of allowed values rejects, so no
        // separate ok flag is needed. The value is checked even without --png, but then 0 is
        // passed on, which means no pictures.
        const int pontos = parser.value(dpi).toInt();
        if (pontos != 203 && pontos != 300 && pontos != 600)
            return falhar(QStringLiteral("--dpi: use 203, 300 ou 600"));
        simulador = std::make_unique<SimImpressora>(*numeroPorta, parser.value(pasta),
                                                    parser.isSet(png) ? pontos : 0);
    } else {
        return falhar(u"tipo desconhecido: "_qs + tipo);
    }

    QString erro;
    // Must come before pronto: with --port 0 the system picks the port while iniciar listens, and
    // pronto reads the actual number from the server.
    if (!simulador->iniciar(erro)) return falhar(erro);

    Controle comandos(*simulador);
    // Grows into the one line a caller reads to find the device: aplipack with --port 0 and
    // --control 0 could give "ready port 40001 control 40002".
    QString pronto = QStringLiteral("ready");
    if (const QString partes = simulador->pronto(); !partes.isEmpty()) pronto += u' ' + partes;
    if (parser.isSet(controle)) {
        const std::optional<quint16> portaControle = lerPorta(parser.value(controle));
        if (!portaControle)
            return falhar(QStringLiteral("--control: informe um número de 0 a 65535"));
        if (!comandos.escutar(*portaControle, erro)) return falhar(erro);
        pronto += QStringLiteral(" control %1").arg(comandos.porta());
    }

    QObject::connect(simulador.get(), &Simulador::evento, &app, &escreverLinha);
    // Quit after the reply to "quit" has been written.
    QObject::connect(simulador.get(), &Simulador::encerrar, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Without a control port, the simulator lives as long as its standard input.
    if (!comandos.escutando()) {
        // With a control port open, the end of standard input is not connected to anything here,
        // so a simulator started with closed input keeps serving.
        QObject::connect(&comandos, &Controle::entradaFechada, &app, &QCoreApplication::quit);
    }
    // Reading starts after the connections above, so events, a quit command and the end of input
    // already have their receivers.
    comandos.lerEntradaPadrao();
    // Printed last, when the start has succeeded and the control port, if asked for, already
    // listens, so whoever waits for this line can send commands at once.
    escreverLinha(pronto);
    return app.exec();
}
