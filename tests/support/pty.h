#pragma once

// Serial devices for tests: socat pseudo-terminals standing in for scales and readers, and a
// temporary esteira.ini / per-user folder so COM names can point at them.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace esteira::test {

// One pseudo-terminal made by socat. A scale writes `quadro` every 20 ms; a pair has a peer end
// the test writes to; a silent one never sends.
class Pty {
public:
    enum class Tipo { Silenciosa, Balanca, Par };

    Pty(const QString& pasta, const QString& nome, Tipo tipo,
        const QByteArray& quadro = "ST001234\r\n")
        : caminho_(pasta + u'/' + nome), par_(caminho_ + QStringLiteral(".par")) {
        QString outraPonta;
        if (tipo == Tipo::Par) {
            outraPonta = QStringLiteral("pty,raw,echo=0,link=") + par_;
        } else {
            const QString script = caminho_ + QStringLiteral(".sh");
            QFile arquivo(script);
            arquivo.open(QIODevice::WriteOnly);
            if (tipo == Tipo::Balanca) {
                QFile conteudo(caminho_ + QStringLiteral(".quadro"));
                conteudo.open(QIODevice::WriteOnly);
                conteudo.write(quadro);
                // Stops by itself once the terminal or the frame file is gone, so no loop
                // outlives the test.
                arquivo.write("#!/bin/sh\nwhile cat '" + QFile::encodeName(conteudo.fileName()) +
                              "' 2>/dev/null\ndo\n sleep 0.02\ndone\n");
            } else {
                // Swallows what it is sent and ends with the terminal.
                arquivo.write("#!/bin/sh\nexec cat >/dev/null\n");
            }
            arquivo.close();
            arquivo.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            outraPonta = QStringLiteral("EXEC:") + script;
        }
        processo_.start(QStringLiteral("socat"),
                        {QStringLiteral("pty,raw,echo=0,link=") + caminho_, outraPonta});
        processo_.waitForStarted();
        // socat makes the links right after it starts.
        for (int i = 0; i < 500 && !pronta(tipo); ++i)
            QThread::msleep(10);
    }
    ~Pty() {
        // socat ends its child process only when it is let to finish, not when killed.
        processo_.terminate();
        if (!processo_.waitForFinished(2000)) {
            processo_.kill();
            processo_.waitForFinished();
        }
    }

    // Ends socat at once, as a pulled USB adapter goes: no orderly close, its links left behind.
    void cortar() {
        processo_.kill();
        processo_.waitForFinished();
    }

    const QString& caminho() const { return caminho_; }
    const QString& par() const { return par_; }
    bool pronta(Tipo tipo) const {
        return QFileInfo::exists(caminho_) && (tipo != Tipo::Par || QFileInfo::exists(par_));
    }

private:
    QString caminho_;
    QString par_;
    QProcess processo_;
};

// A temporary esteira.ini (ESTEIRA_CONFIG) and per-user folder (XDG_RUNTIME_DIR) for one test.
class AmbientePortas {
public:
    AmbientePortas() {
        qputenv("ESTEIRA_CONFIG", ini().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", pasta_.path().toLocal8Bit());
    }
    ~AmbientePortas() {
        qunsetenv("ESTEIRA_CONFIG");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    QString pasta() const { return pasta_.path(); }
    QString ini() const { return pasta_.filePath(QStringLiteral("esteira.ini")); }
    QString portIni() const { return pasta_.filePath(QStringLiteral("KORVALEN/PORT.INI")); }
    // Points a COM/LPT name at a path.
    void mapear(const QString& nome, const QString& caminho) {
        QSettings configuracao(ini(), QSettings::IniFormat);
        configuracao.setValue(QStringLiteral("portas/") + nome, caminho);
    }
    // Points COM1 to COM20 at paths that do not exist.
    void mapearInexistentes() {
        for (int n = 1; n <= 20; ++n) {
            mapear(QStringLiteral("COM%1").arg(n),
                   pasta_.filePath(QStringLiteral("nada%1").arg(n)));
        }
    }

private:
    QTemporaryDir pasta_;
};

}  // namespace esteira::test
