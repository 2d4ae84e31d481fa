#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

#include "types.h"

namespace esteira::db {

struct Column {
    QString name;
    FieldKind kind = FieldKind::Other;
};

// A column name as the station expects to see it reported: names the statement wrote without
// quotes come back in upper case on every engine, a quoted name with capitals as it was written.
QString reportedColumnName(const QString& name);

// Every row of a statement's result, fetched whole.
struct ResultSet {
    QList<Column> columns;
    std::vector<QList<QVariant>> rows;
    qint64 rowsAffected = 0;

    int columnIndex(const QString& name) const;  // case-insensitive; -1 when absent
};

}  // namespace esteira::db
