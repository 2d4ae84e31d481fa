#pragma once

namespace esteira::db {

// Engine behind a connection.
enum class Engine { None, Sqlite, Postgres };

// Declared type of a statement parameter. Unknown lets the value's own type decide and, on the
// server, lets the statement's context decide how a text value is read (as Oracle does).
enum class ParamType { Unknown, Text, Integer, Float, Date, DateTime };

// Kind of a result column.
enum class FieldKind { Number, DateTime, Text, Other };

}  // namespace esteira::db
