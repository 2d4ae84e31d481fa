#pragma once

#include <QString>

namespace esteira::db {
class Connection;
}

// The session parameters the host leaves for the library: rows of kesto.kesto_session whose name
// begins with the marker "*BDE*", read once and deleted.
namespace esteira::host {

inline constexpr char16_t kMarcadorSessao[] = u"*BDE*";

// Reads the marked rows in n_value order as "name=value" lines (the name with every marker
// removed), then deletes them. Runs on the given connection; raises its DatabaseError.
QString LerParametrosSessao(db::Connection& conexao);

}  // namespace esteira::host
