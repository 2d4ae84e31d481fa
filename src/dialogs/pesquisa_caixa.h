#pragma once

#include <QString>

#include "db/types.h"
#include "dialogs/pesquisa_filtro.h"

// Upper and lower case for the search modes, the same on both engines and for every letter.
namespace esteira::dialogs::pesquisa {

// The word in the mode's case (Unicode rules); as typed for ModoCaixa::Identico.
QString DobrarCaixa(ModoCaixa modo, const QString& texto);

// SQL expression of expr in the mode's case on the engine; expr itself for ModoCaixa::Identico.
// The connection runs it once db::prepareCaseFunctions has prepared it.
QString ExpressaoCaixa(db::Engine engine, ModoCaixa modo, const QString& expr);

}  // namespace esteira::dialogs::pesquisa
