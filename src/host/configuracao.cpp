/*
 * Finds the station's INI file, reads single values from it and loads secrets from the separate
 * files it names. Each read works out the path again and opens the settings anew, so no settings
 * object is shared between callers. Problems do not stop the caller: a missing value falls back to
 * its default, and a secret that cannot be read becomes an empty string.
 */
#include "configuracao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

#include "db/database_error.h"
#include "db/secret_file.h"

Q_LOGGING_CATEGORY(lcConfiguracao, "esteira.host.configuracao")

namespace esteira::host {

namespace {

// A file named by ESTEIRA_CONFIG that cannot serve is said once (per file) on standard error: the
// station then runs on defaults, which nobody would otherwise notice.
void avisarConfiguracaoExplicita(const QString& path, const QSettings& settings) {
    QString problema;
    const QFileInfo info(path);
    // Tested from the most basic cause upwards, so a missing file is not reported as unreadable; a
    // directory counts as unreadable.
    if (!info.exists()) {
        problema = QStringLiteral("não existe");
    } else if (!info.isFile() || !info.isReadable()) {
        problema = QStringLiteral("não pode ser lido");
    } else if (settings.status() != QSettings::NoError) {
        problema = QStringLiteral("não é um arquivo INI válido");
    }
    if (problema.isEmpty()) return;
    static QMutex mutex;  // guards avisados
    static QSet<QString> avisados;
    {
        // The lock covers only the check and the insertion, so two threads cannot both report the
        // same path, and printing happens outside it.
        QMutexLocker lock(&mutex);
        if (avisados.contains(path)) return;
        avisados.insert(path);
    }
    std::fprintf(stderr,
                 "esteira: o arquivo de configuração %s (ESTEIRA_CONFIG) %s; usando os valores "
                 "padrão\n",
                 QDir::toNativeSeparators(path).toLocal8Bit().constData(),
                 problema.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

QString caminhoConfiguracao() {
    const QString explicitPath = qEnvironmentVariable("ESTEIRA_CONFIG");
    // Returned without checking that it exists: a wrong explicit path leads to defaults and a
    // notice, not to another file.
    if (!explicitPath.isEmpty()) return explicitPath;
    // The program's directory is only known once an application object exists; before that this
    // location is skipped.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("esteira.ini");
        if (QFileInfo::exists(beside)) return beside;
    }
    // The user's own file first ($XDG_CONFIG_HOME), then the machine's ($XDG_CONFIG_DIRS,
    // /etc/xdg), where the package installs its commented example.
    const QString encontrado =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, "esteira/esteira.ini");
    if (!encontrado.isEmpty()) return encontrado;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath("esteira/esteira.ini");
}

QVariant valorConfiguracaoLocal(const QString& key, const QVariant& defaultValue) {
    const QString path = caminhoConfiguracao();
    const QSettings settings(path, QSettings::IniFormat);
    // Only an explicitly named file is checked, since having no file at the usual places is a
    // normal set-up.
    if (!qEnvironmentVariable("ESTEIRA_CONFIG").isEmpty())
        avisarConfiguracaoExplicita(path, settings);
    return settings.value(key, defaultValue);
}

QString segredoConfiguracao(const QString& keyOfFile) {
    const QString path = valorConfiguracaoLocal(keyOfFile).toString().trimmed();
    if (path.isEmpty()) return {};
    try {
        return db::readSecretFile(path);
    } catch (const db::DatabaseError& error) {
        qCWarning(lcConfiguracao).noquote() << error.message();
        // Callers get the same empty string for a refused file as for an unset key; only the log
        // tells them apart.
        return {};
    }
}

}  // namespace esteira::host
