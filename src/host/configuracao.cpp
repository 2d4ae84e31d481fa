#include "configuracao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace esteira::host {

QString caminhoConfiguracao() {
    const QString explicitPath = qEnvironmentVariable("ESTEIRA_CONFIG");
    if (!explicitPath.isEmpty())
        return explicitPath;
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("esteira.ini");
        if (QFileInfo::exists(beside))
            return beside;
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath("esteira/esteira.ini");
}

QVariant valorConfiguracaoLocal(const QString& key, const QVariant& defaultValue) {
    const QSettings settings(caminhoConfiguracao(), QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

}  // namespace esteira::host
