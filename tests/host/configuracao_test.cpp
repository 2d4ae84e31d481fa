/*
 * Checks which settings file is chosen, when a secret may be read from a file and how an unusable
 * settings file is reported. The tests steer the code through environment variables that point
 * into temporary folders, then remove them so that later tests do not see paths that are gone.
 * Secrets take two steps: the settings hold the path of a file, and the file holds the secret.
 * Warnings are observed by redirecting the process's standard error around a call.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>

#include "host/configuracao.h"

using namespace esteira::host;

TEST(SegredoConfiguracao, ReadsOnlyAPrivateFileOfTheUser) {
    QTemporaryDir pasta;
    const QString ini = pasta.filePath("esteira.ini");
    const QString arquivo = pasta.filePath("senha");
    qputenv("ESTEIRA_CONFIG", ini.toUtf8());

    EXPECT_EQ(segredoConfiguracao("banco/arquivoSenha"), QString()) << "no key, no secret";

    // The temporary QSettings object writes the file when it is destroyed at the end of this
    // statement, so the next call finds the key on disk.
    QSettings(ini, QSettings::IniFormat).setValue("banco/arquivoSenha", arquivo);
    EXPECT_EQ(segredoConfiguracao("banco/arquivoSenha"), QString()) << "missing file";

    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the first line counts, and the blank at its end is dropped: the secret read is
    // "s3gredo".
    f.write("s3gredo \nsegunda linha\n");
    f.close();
    struct Case {
        QFile::Permissions permissoes;
        QString esperado;
    };
    // Read permission for the group or for others is enough to refuse the file, and the answer is
    // then empty, just as when the file does not exist. The owner's write permission makes no
    // difference.
    const Case cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner, "s3gredo"},
        {QFile::ReadOwner, "s3gredo"},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, ""},
        {QFile::ReadOwner | QFile::ReadOther, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(QFile::setPermissions(arquivo, c.permissoes));
        EXPECT_EQ(segredoConfiguracao("banco/arquivoSenha"), c.esperado) << int(c.permissoes);
    }
    qunsetenv("ESTEIRA_CONFIG");
}

namespace {

// Standard error written while action runs.
template <typename Action>
QString standardError(Action action) {
    QTemporaryFile capture;
    if (!capture.open()) return QStringLiteral("<no capture>");
    // Text still buffered belongs to the time before action, so it is flushed while descriptor 2
    // still points to the old target.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error, the only way back to it after
    // descriptor 2 is replaced.
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    action();
    // Flushed again before the descriptor is restored, or the output of action would end up on the
    // real standard error.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Writing through descriptor 2 moved the offset it shares with the file, so reading has to go
    // back to the start.
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

}  // namespace

// A configuration file named by ESTEIRA_CONFIG that cannot be used is said once, naming it.
TEST(ConfiguracaoExplicita, MissingUnreadableOrGarbageFileIsReportedOnce) {
    QTemporaryDir pasta;
    const QString garbage = pasta.filePath("lixo.ini");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A section header that is never closed, control and non-UTF-8 bytes, and stray brackets.
    file.write("[banco\nservidor\x01=\xff\xfe\n[[[\n");
    file.close();
    const QString good = pasta.filePath("boa.ini");
    QSettings(good, QSettings::IniFormat).setValue("banco/servidor", "sqlite:/x");

    struct Case {
        QString path;
        QString problem;  // empty: no warning
    };
    // The folder's own path is the unreadable case: it exists, but cannot be read as a file.
    const Case cases[] = {
        {pasta.filePath("nao_existe.ini"), "não existe"},
        {pasta.path(), "não pode ser lido"},
        {garbage, "não é um arquivo INI válido"},
        {good, ""},
    };
    for (const Case& c : cases) {
        qputenv("ESTEIRA_CONFIG", c.path.toUtf8());
        const QString first =
            standardError([] { valorConfiguracaoLocal("banco/servidor", "padrao"); });
        // The same call again with the same path: a problem already reported must produce no more
        // output.
        const QString second =
            standardError([] { valorConfiguracaoLocal("banco/servidor", "padrao"); });
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(first.isEmpty()) << first.toStdString();
        } else {
            EXPECT_TRUE(first.contains(QDir::toNativeSeparators(c.path))) << first.toStdString();
            EXPECT_TRUE(first.contains(c.problem)) << first.toStdString();
            EXPECT_TRUE(second.isEmpty()) << "said once: " << second.toStdString();
        }
    }
    // The variable still names the good file from the last case, so the value comes from there. No
    // default is passed, so it cannot be mistaken for one.
    EXPECT_EQ(valorConfiguracaoLocal("banco/servidor").toString(), "sqlite:/x");
    qunsetenv("ESTEIRA_CONFIG");
}

TEST(CaminhoConfiguracao, UserFileFirstThenTheMachines) {
    QTemporaryDir usuario;
    QTemporaryDir maquina;
    qunsetenv("ESTEIRA_CONFIG");
    qputenv("XDG_CONFIG_HOME", usuario.path().toUtf8());
    qputenv("XDG_CONFIG_DIRS", maquina.path().toUtf8());
    const auto criar = [](const QTemporaryDir& raiz) {
        QDir(raiz.path()).mkpath("esteira");
        const QString caminho = raiz.filePath("esteira/esteira.ini");
        // The file is left empty: its existence alone decides the choice of path.
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return caminho;
    };
    const QString doUsuario = usuario.filePath("esteira/esteira.ini");
    EXPECT_EQ(caminhoConfiguracao(), doUsuario) << "none yet: where the user would write one";
    // The machine's file is created first, to show that it is used while the user has none and
    // gives way once the user's file appears.
    const QString daMaquina = criar(maquina);
    EXPECT_EQ(caminhoConfiguracao(), daMaquina);
    criar(usuario);
    EXPECT_EQ(caminhoConfiguracao(), doUsuario);
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_DIRS");
}
