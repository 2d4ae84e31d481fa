#pragma once

#include <QString>
#include <QVariant>

// The station's configuration file, esteira.ini: $ESTEIRA_CONFIG, else beside the host program,
// else $XDG_CONFIG_HOME/esteira/esteira.ini. Keys are "group/name" (QSettings INI syntax).
// Secrets read from it are never logged or shown.
namespace esteira::host {

// Path of the file in effect (it may not exist; then every value is its default).
QString caminhoConfiguracao();
QVariant valorConfiguracaoLocal(const QString& key, const QVariant& defaultValue = {});

}  // namespace esteira::host
