#pragma once

// Plain statements of a test on a connection (the shared one unless told): run one, read the
// first column of its first row.
#include <QString>
#include <QVariant>

#include "db/query.h"

namespace esteira::test {

inline void sql(const QString& texto, db::Connection& conexao = db::Data_Base()) {
    db::Query q(texto, conexao);
    q.execSql();
}

// Null when there is no row or the value is null.
inline QVariant valor(const QString& texto, db::Connection& conexao = db::Data_Base()) {
    db::Query q(texto, conexao);
    q.open();
    return q.isEmpty() || q.field(0).isNull() ? QVariant() : q.field(0).value();
}

// 0 when there is no row or the value is null.
inline qint64 contar(const QString& texto, db::Connection& conexao = db::Data_Base()) {
    return valor(texto, conexao).toLongLong();
}

}  // namespace esteira::test
