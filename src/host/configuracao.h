#pragma once

#include <QString>
#include <QVariant>

// The station's configuration file, esteira.ini: $ESTEIRA_CONFIG, else beside the host program,
// else esteira/esteira.ini in $XDG_CONFIG_HOME, then in $XDG_CONFIG_DIRS (/etc/xdg). Keys are
// "group/name" (QSettings INI syntax).
// Secrets read from it are never logged or shown.
namespace esteira::host {

// Path of the file in effect (it may not exist; then every value is its default). A file named by
// $ESTEIRA_CONFIG that is missing, unreadable or not INI is reported once on standard error.
QString caminhoConfiguracao();
QVariant valorConfiguracaoLocal(const QString& key, const QVariant& defaultValue = {});

// A secret kept out of esteira.ini: the key names a file holding it (first line, bounded), which
// must be owned by the user running the station and unreadable by anybody else
// (db::readSecretFile). Empty when the key is unset; a file that others may read, or that cannot be
// read, is refused with a warning that names the file, never its content.
QString segredoConfiguracao(const QString& keyOfFile);

}  // namespace esteira::host
