// esteira-sim: one simulated line device (a Torfresma or Aplipack controller, a scale, a
// barcode reader, a label printer) driven by command lines on standard input and on a control
// port.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTimer>
#include <memory>

#include "controle.h"
#include "escape.h"
#include "sim_aplipack.h"
#include "sim_balanca.h"
#include "sim_impressora.h"
#include "sim_leitor.h"
#include "sim_torfresma.h"

using namespace esteira::sim;

namespace {

std::optional<quint16> lerPorta(const QString& texto) {
    bool ok = false;
    const uint porta = texto.toUInt(&ok);
    if (!ok || porta > 65535) return std::nullopt;
    return quint16(porta);
}

int falhar(const QString& mensagem) {
    std::fputs((u"esteira-sim: "_qs + mensagem + u'\n').toLocal8Bit().constData(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The printer draws label pictures, which needs fonts but never a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("esteira-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ESTEIRA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated line device. Kinds: torfresma (TCP client of the station), aplipack (TCP "
        "server), balanca (scale: --serial <path> or TCP server), leitor (serial barcode "
        "reader), impressora (label printer: TCP server storing each label as a numbered .zpl "
        "file in --dir, with its picture as .png beside it when --png is given). Commands come one "
        "per line on standard input and on --control; \"help\" "
        "lists them. See apps/sim/README.md."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("kind"),
        QStringLiteral("torfresma, aplipack, balanca, leitor or impressora"));
    const QCommandLineOption porta(
        QStringLiteral("port"),
        QStringLiteral("torfresma: the station's port; aplipack, balanca, impressora: the port "
                       "to listen on (0: any free port, printed on the ready line)"),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("torfresma: the station's address"),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption naoConectar(QStringLiteral("no-connect"),
                                         QStringLiteral("torfresma: wait for \"connect\""));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("balanca, leitor: the serial device path"),
                                    QStringLiteral("path"));
    const QCommandLineOption controle(
        QStringLiteral("control"),
        QStringLiteral("also take commands on TCP 127.0.0.1:<n> (0: any free port)"),
        QStringLiteral("n"));
    const QCommandLineOption periodo(QStringLiteral("period"),
                                     QStringLiteral("balanca: ms between frames (default 100)"),
                                     QStringLiteral("ms"), QStringLiteral("100"));
    const QCommandLineOption prefixo(QStringLiteral("prefix"),
                                     QStringLiteral("leitor: bytes before each code (escapes)"),
                                     QStringLiteral("text"), QString());
    const QCommandLineOption sufixo(QStringLiteral("suffix"),
                                    QStringLiteral("leitor: bytes after each code (escapes)"),
                                    QStringLiteral("text"), QStringLiteral("\\r\\n"));
    const QCommandLineOption pasta(
        QStringLiteral("dir"),
        QStringLiteral("impressora: the folder for the labels (default: a new temporary folder, "
                       "printed on the ready line)"),
        QStringLiteral("folder"));
    const QCommandLineOption png(
        QStringLiteral("png"),
        QStringLiteral(
            "impressora: also store each label's picture, 000001.png beside 000001.zpl"));
    const QCommandLineOption dpi(
        QStringLiteral("dpi"),
        QStringLiteral("impressora: the printer's resolution for the pictures (203, 300 or 600)"),
        QStringLiteral("n"), QStringLiteral("203"));
    parser.addOptions(
        {porta, host, naoConectar, serial, controle, periodo, prefixo, sufixo, pasta, png, dpi});
    parser.process(app);

    const QStringList posicionais = parser.positionalArguments();
    if (posicionais.size() != 1)
        return falhar(
            QStringLiteral("give one kind: torfresma, aplipack, balanca, leitor or impressora"));
    const QString tipo = posicionais.first();
    const std::optional<quint16> numeroPorta = lerPorta(parser.value(porta));
    if (!numeroPorta) return falhar(QStringLiteral("--port must be a number from 0 to 65535"));

    std::unique_ptr<Simulador> simulador;
    if (tipo == u"torfresma") {
        simulador = std::make_unique<SimTorfresma>(parser.value(host), *numeroPorta,
                                                   !parser.isSet(naoConectar));
    } else if (tipo == u"aplipack") {
        simulador = std::make_unique<SimAplipack>(*numeroPorta);
    } else if (tipo == u"balanca") {
        bool ok = false;
        const int ms = parser.value(periodo).toInt(&ok);
        if (!ok || ms < 1) return falhar(QStringLiteral("--period must be a positive number"));
        simulador = std::make_unique<SimBalanca>(parser.value(serial), *numeroPorta, ms);
    } else if (tipo == u"leitor") {
        const std::optional<QByteArray> antes = desfazerEscapes(parser.value(prefixo));
        const std::optional<QByteArray> depois = desfazerEscapes(parser.value(sufixo));
        if (!antes || !depois)
            return falhar(QStringLiteral("--prefix and --suffix take text with escapes"));
        simulador = std::make_unique<SimLeitor>(parser.value(serial), *antes, *depois);
    } else if (tipo == u"impressora") {
        const int pontos = parser.value(dpi).toInt();
        if (pontos != 203 && pontos != 300 && pontos != 600)
            return falhar(QStringLiteral("--dpi must be 203, 300 or 600"));
        simulador = std::make_unique<SimImpressora>(*numeroPorta, parser.value(pasta),
                                                    parser.isSet(png) ? pontos : 0);
    } else {
        return falhar(u"unknown kind "_qs + tipo);
    }

    QString erro;
    if (!simulador->iniciar(erro)) return falhar(erro);

    Controle comandos(*simulador);
    QString pronto = QStringLiteral("ready");
    if (const QString partes = simulador->pronto(); !partes.isEmpty()) pronto += u' ' + partes;
    if (parser.isSet(controle)) {
        const std::optional<quint16> portaControle = lerPorta(parser.value(controle));
        if (!portaControle)
            return falhar(QStringLiteral("--control must be a number from 0 to 65535"));
        if (!comandos.escutar(*portaControle, erro)) return falhar(erro);
        pronto += QStringLiteral(" control %1").arg(comandos.porta());
    }

    QObject::connect(simulador.get(), &Simulador::evento, &app, &escreverLinha);
    // Quit after the reply to "quit" has been written.
    QObject::connect(simulador.get(), &Simulador::encerrar, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Without a control port, the simulator lives as long as its standard input.
    if (!comandos.escutando()) {
        QObject::connect(&comandos, &Controle::entradaFechada, &app, &QCoreApplication::quit);
    }
    comandos.lerEntradaPadrao();
    escreverLinha(pronto);
    return app.exec();
}
