#pragma once

#include <QString>

namespace esteira::db {

// Longest secret file read; a longer first line is refused rather than read without end.
constexpr qsizetype kMaxSecretBytes = 4096;

// The first line of a file holding a secret (a database password), without its line end and
// surrounding blanks. The file must be a regular file owned by the user running the program and
// unreadable by anybody else; otherwise, or when it cannot be read or its first line is longer
// than kMaxSecretBytes, DatabaseError names the file (never its content).
QString readSecretFile(const QString& path);

}  // namespace esteira::db
