#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace esteira::db {
class Connection;
}

namespace esteira::hostapp {

// The session rows the host leaves for the library before DBSync: "*BDE*" + name, the value,
// and the row order in n_value.
void EscreverParametrosSessao(db::Connection& conexao,
                              const QList<std::pair<QString, QString>>& parametros);

// The locator without credentials, fit to be stored or shown.
QString LocalizadorSemSenha(const QString& localizador);

}  // namespace esteira::hostapp
