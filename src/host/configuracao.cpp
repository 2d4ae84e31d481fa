#include "configuracao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcConfiguracao, "esteira.host.configuracao")

namespace esteira::host {

QString caminhoConfiguracao() {
    const QString explicitPath = qEnvironmentVariable("ESTEIRA_CONFIG");
    if (!explicitPath.isEmpty()) return explicitPath;
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("esteira.ini");
        if (QFileInfo::exists(beside)) return beside;
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath("esteira/esteira.ini");
}

QVariant valorConfiguracaoLocal(const QString& key, const QVariant& defaultValue) {
    const QSettings settings(caminhoConfiguracao(), QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

QString segredoConfiguracao(const QString& keyOfFile) {
    const QString path = valorConfiguracaoLocal(keyOfFile).toString().trimmed();
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcConfiguracao).noquote() << "arquivo de senha ilegível:" << path;
        return {};
    }
    struct stat info {};
    if (fstat(file.handle(), &info) != 0 || info.st_uid != geteuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        qCWarning(lcConfiguracao).noquote()
            << "arquivo de senha recusado (deve ser do usuário e sem acesso de outros):" << path;
        return {};
    }
    return QString::fromUtf8(file.readLine()).trimmed();
}

}  // namespace esteira::host
