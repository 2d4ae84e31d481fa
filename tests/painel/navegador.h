#pragma once

// Headless Chromium driven over its DevTools protocol (a WebSocket on loopback): open a page,
// evaluate script in it, take a screenshot. Chromium is Debian's package; its profile lives in a
// temporary folder removed with the object.
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

namespace esteira::test {

class Navegador {
public:
    static constexpr int kPrazoMs = 30000;  // a bound for a stuck browser, not a speed goal

    static QString programa() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // Starts the browser on a blank page; erro() says why when it could not.
    Navegador() {
        if (programa().isEmpty()) {
            erro_ = QStringLiteral("chromium não instalado (scripts/setup o instala)");
            return;
        }
        processo_.setProgram(programa());
        processo_.setArguments(
            {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
             QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
             QStringLiteral("--no-default-browser-check"), QStringLiteral("--disable-extensions"),
             QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-sync"),
             QStringLiteral("--disable-component-update"),
             QStringLiteral("--disable-dev-shm-usage"), QStringLiteral("--window-size=1500,1000"),
             QStringLiteral("--lang=pt-BR"), QStringLiteral("--remote-debugging-address=127.0.0.1"),
             QStringLiteral("--remote-debugging-port=0"),
             QStringLiteral("--user-data-dir=") + perfil_.path(), QStringLiteral("about:blank")});
        processo_.setProcessChannelMode(QProcess::MergedChannels);
        processo_.start();
        if (!processo_.waitForStarted(kPrazoMs)) {
            erro_ = QStringLiteral("chromium não iniciou");
            return;
        }
        // Chromium writes its port and browser path to DevToolsActivePort once it listens.
        QFile porta(QDir(perfil_.path()).filePath(QStringLiteral("DevToolsActivePort")));
        QDeadlineTimer prazo(kPrazoMs);
        while (!porta.exists() || porta.size() == 0) {
            if (prazo.hasExpired() || processo_.state() != QProcess::Running) {
                erro_ = QStringLiteral("chromium sem porta de depuração: ") +
                        QString::fromLocal8Bit(processo_.readAll());
                return;
            }
            QThread::msleep(50);
        }
        porta.open(QIODevice::ReadOnly);
        const quint16 numero = QString::fromLatin1(porta.readLine()).trimmed().toUShort();
        const QString alvo = paginaAberta(numero);
        if (alvo.isEmpty()) {
            erro_ = QStringLiteral("chromium sem página");
            return;
        }
        socket_.open(QUrl(alvo));
        if (!esperar([this] { return socket_.state() == QAbstractSocket::ConnectedState; })) {
            erro_ = QStringLiteral("sem ligação com o chromium");
            return;
        }
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& m) {
            const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
            if (o.contains(QStringLiteral("id")))
                respostas_.insert(o.value(QStringLiteral("id")).toInt(), o);
        });
    }

    ~Navegador() {
        socket_.close();
        processo_.terminate();
        if (!processo_.waitForFinished(5000)) processo_.kill();
        processo_.waitForFinished();
    }

    const QString& erro() const { return erro_; }

    // One protocol command and its result (an empty object after the time limit or an error).
    QJsonObject comando(const QString& metodo, const QJsonObject& parametros = {}) {
        const int id = ++ultimoId_;
        socket_.sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                        {QStringLiteral("method"), metodo},
                                                        {QStringLiteral("params"), parametros}})
                                  .toJson(QJsonDocument::Compact)));
        if (!esperar([&] { return respostas_.contains(id); })) return {};
        return respostas_.take(id).value(QStringLiteral("result")).toObject();
    }

    void abrir(const QString& endereco) {
        comando(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), endereco}});
    }

    // The value of a script expression in the page (null when it threw).
    QJsonValue avaliar(const QString& expressao) {
        const QJsonObject r = comando(
            QStringLiteral("Runtime.evaluate"),
            {{QStringLiteral("expression"), expressao}, {QStringLiteral("returnByValue"), true}});
        return r.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    // Waits, serving the event loop, until the expression is true in the page.
    bool esperarPagina(const QString& expressao, int ms = kPrazoMs) {
        return esperar([&] { return avaliar(expressao).toBool(); }, ms);
    }

    QByteArray capturarPng() {
        const QJsonObject r = comando(QStringLiteral("Page.captureScreenshot"),
                                      {{QStringLiteral("format"), QStringLiteral("png")}});
        return QByteArray::fromBase64(r.value(QStringLiteral("data")).toString().toLatin1());
    }

    static bool esperar(const std::function<bool()>& pronto, int ms = kPrazoMs) {
        QDeadlineTimer prazo(ms);
        while (!pronto()) {
            if (prazo.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

private:
    // The DevTools WebSocket address of the browser's first page.
    static QString paginaAberta(quint16 porta) {
        QNetworkAccessManager rede;
        QDeadlineTimer prazo(kPrazoMs);
        while (!prazo.hasExpired()) {
            QNetworkReply* r = rede.get(
                QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(porta))));
            esperar([r] { return r->isFinished(); });
            const QJsonArray alvos = QJsonDocument::fromJson(r->readAll()).array();
            r->deleteLater();
            for (const QJsonValue& a : alvos) {
                if (a.toObject().value(QStringLiteral("type")).toString() == u"page")
                    return a.toObject().value(QStringLiteral("webSocketDebuggerUrl")).toString();
            }
            QThread::msleep(100);
        }
        return {};
    }

    QTemporaryDir perfil_;
    QProcess processo_;
    QWebSocket socket_;
    QHash<int, QJsonObject> respostas_;
    int ultimoId_ = 0;
    QString erro_;
};

}  // namespace esteira::test
