/*
 * Writes a list of name and value pairs as numbered session rows through one parameterised insert,
 * and strips the passwords from a locator.
 */
#include "sessao_host.h"

#include "db/connection.h"
#include "db/locator.h"
#include "db/query.h"

namespace esteira::hostapp {

void EscreverParametrosSessao(db::Connection& conexao,
                              const QList<std::pair<QString, QString>>& parametros) {
    db::Query insercao(QStringLiteral("insert into kesto.kesto_session (name, c_value, n_value) "
                                      "values (:name, :c_value, :n_value)"),
                       conexao);
    // Incremented before it is bound, so the first pair gets 1 and the third gets 3; an empty list
    // runs no insert.
    int ordem = 0;
    for (const auto& [nome, valor] : parametros) {
        insercao.bind(QStringLiteral("name"), QStringLiteral("*BDE*") + nome, db::ParamType::Text);
        insercao.bind(QStringLiteral("c_value"), valor, db::ParamType::Text);
        insercao.bind(QStringLiteral("n_value"), ++ordem, db::ParamType::Integer);
        insercao.execSql();
    }
}

QString LocalizadorSemSenha(const QString& localizador) {
    return db::removePasswords(localizador);
}

}  // namespace esteira::hostapp
