#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// The embedded database: a folder holding one file per schema, attached under the schema's
// name, and the server routines registered as SQL functions on each connection.
namespace esteira::db::sqlite {

// "kesto", "kesto_pcp", "kesto_ven", "kesto_fis", "kesto_mat", "kesto_pec".
const QStringList& schemaNames();
// File of the main database in a folder ("esteira.db"); the schemas are "<name>.db" beside it.
QString mainFile(const QString& folder);

// Attaches every schema file of folder to db. create=false refuses a folder without them.
// Returns an error text, empty on success; failedFile (when given) receives the file that could
// not be attached.
QString attachSchemas(sqlite3* db, const QString& folder, bool create,
                      QString* failedFile = nullptr);

// Registers the server routines (and nextval) on db for the session user userName.
// Returns false when they were already registered on db (by whoever opened it), true when this
// call registered them; removeServerFunctions undoes only what this call did.
bool installServerFunctions(sqlite3* db, const QString& userName);
void removeServerFunctions(sqlite3* db);

}  // namespace esteira::db::sqlite
