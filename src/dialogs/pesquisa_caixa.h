#pragma once

#include <QString>

#include "db/types.h"
#include "dialogs/pesquisa_filtro.h"

namespace esteira::db {
class Connection;
}

// Upper and lower case for the search modes, the same on both engines and for every letter
// (SQLite's own upper() and lower() change ASCII letters only).
namespace esteira::dialogs::pesquisa {

// The word in the mode's case (Unicode rules); as typed for ModoCaixa::Identico.
QString DobrarCaixa(ModoCaixa modo, const QString& texto);

// SQL expression of expr in the mode's case on the engine; expr itself for ModoCaixa::Identico.
QString ExpressaoCaixa(db::Engine engine, ModoCaixa modo, const QString& expr);

// Makes the case functions ExpressaoCaixa names available on the connection: on SQLite they are
// registered on the session (once per native connection); PostgreSQL has them built in.
void PrepararCaixa(db::Connection& connection);

}  // namespace esteira::dialogs::pesquisa
