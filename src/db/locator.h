#pragma once

#include <QString>

#include "types.h"

// Database locators as the station and its tools are given them: "sqlite:<folder>", a libpq URI
// (postgresql://user:password@host/db?password=...) or a libpq keyword string
// (host=... password='...').
namespace esteira::db {

// Engine a locator names: "sqlite:" is the embedded database; a postgresql:// or postgres:// URI
// or a keyword string (no other scheme) is PostgreSQL; anything else is None.
Engine engineOfLocator(const QString& locator);

// Folder of a "sqlite:<folder>" locator, a leading "~" standing for the user's home folder.
QString sqliteFolder(const QString& locator);

// The locator with every password replaced by "***", read the way libpq reads it: the password
// of a URI's user info and of its password= parameter, the value of password= in a keyword
// string (quoted with '' and backslash escapes, or bare), and a locator nested as a dbname. Text
// of any other shape (a misspelled scheme, no scheme) hides whatever stands between the first
// ':' and the last '@', so no secret is shown whatever was mistyped.
QString maskLocator(const QString& locator);

// The same locator with the passwords left out instead of masked, fit to be stored and used
// for a login that takes its password from elsewhere.
QString removePasswords(const QString& locator);

// "Servidor de banco de dados não reconhecido: " and the masked locator.
QString unknownServerMessage(const QString& locator);

// message (a server library's error about the locator) with every piece of the locator that
// masking hides replaced by "***": libpq quotes a mistyped port or host, which may be a password.
QString scrubMessage(const QString& message, const QString& locator);

// Empty when libpq can read the PostgreSQL locator; otherwise a message naming the masked
// locator (libpq's own message may quote pieces of it, a password among them).
QString postgresLocatorError(const QString& locator);

}  // namespace esteira::db
