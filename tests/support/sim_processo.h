#pragma once

// esteira-sim as a child process of a test: started with --control 0, driven over its control
// port; what it prints (ready line, peer events) is kept.
#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

namespace esteira::test {

class SimProcesso {
public:
    static constexpr int kPrazoMs = 20000;  // a bound for a stuck peer, not a speed goal

    explicit SimProcesso(QStringList argumentos) {
        argumentos << QStringLiteral("--control") << QStringLiteral("0");
        processo_.setProgram(QStringLiteral(ESTEIRA_SIM));
        processo_.setArguments(argumentos);
        processo_.setProcessChannelMode(QProcess::SeparateChannels);
        processo_.start();
        QDeadlineTimer prazo(kPrazoMs);
        while (!processo_.canReadLine() && !prazo.hasExpired() &&
               processo_.state() != QProcess::NotRunning)
            processo_.waitForReadyRead(100);
        pronto_ = QString::fromUtf8(processo_.readLine()).trimmed();
        const QStringList partes = pronto_.split(u' ');
        for (qsizetype i = 1; i + 1 < partes.size(); i += 2)
            valores_.insert(partes[i], partes[i + 1]);
        controle_.connectToHost(QStringLiteral("127.0.0.1"),
                                valores_.value(QStringLiteral("control")).toUShort());
        controle_.waitForConnected(kPrazoMs);
    }
    ~SimProcesso() {
        if (controle_.state() == QAbstractSocket::ConnectedState) comando(QStringLiteral("quit"));
        if (!processo_.waitForFinished(kPrazoMs)) processo_.kill();
        processo_.waitForFinished();
    }

    const QString& pronto() const { return pronto_; }
    quint16 porta() const { return valores_.value(QStringLiteral("port")).toUShort(); }

    QString comando(const QString& linha) {
        controle_.write((linha + u'\n').toUtf8());
        controle_.flush();
        QDeadlineTimer prazo(kPrazoMs);
        while (!controle_.canReadLine() && !prazo.hasExpired())
            controle_.waitForReadyRead(50);
        return QString::fromUtf8(controle_.readLine()).trimmed();
    }

    // What the sim received from its peer, waited for until something arrives.
    QString recebido() {
        QDeadlineTimer prazo(kPrazoMs);
        while (!prazo.hasExpired()) {
            const QString r = comando(QStringLiteral("received"));
            if (r != u"ok") return r;
            QThread::msleep(10);
        }
        return {};
    }

    // Lines the simulator printed so far (peer events such as "recv 1 ...").
    QStringList saida() {
        while (processo_.canReadLine())
            saida_ << QString::fromUtf8(processo_.readLine()).trimmed();
        return saida_;
    }
    // Waits, serving the test's event loop, until a printed line contains `texto`.
    bool esperarSaida(const QString& texto) {
        QDeadlineTimer prazo(kPrazoMs);
        while (!prazo.hasExpired()) {
            for (const QString& l : saida())
                if (l.contains(texto)) return true;
            QTest::qWait(10);
        }
        return false;
    }

private:
    QProcess processo_;
    QTcpSocket controle_;
    QString pronto_;
    QMap<QString, QString> valores_;
    QStringList saida_;
};

}  // namespace esteira::test
