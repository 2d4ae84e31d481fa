#pragma once

#include <QList>
#include <QVariant>

#include "db/field.h"
#include "db/result_set.h"

namespace esteira::db {
class Query;
}

namespace esteira::station {

// A copy of one result row with its column names: what the reading thread reads of the
// window's current line, company parameters and workstation parameters, free of the query
// objects the UI thread reopens.
class Registro {
public:
    Registro() = default;
    // The query's current row; empty when the query has no current row.
    static Registro daLinhaAtual(const db::Query& consulta);
    static Registro daLinha(const db::ResultSet& resultado, qsizetype linha);

    bool vazio() const { return valores_.isEmpty(); }
    bool contem(const QString& nome) const;
    // Field by column name (case-insensitive); raises DatabaseError for an unknown column.
    db::Field campo(const QString& nome) const;
    QVariant valor(const QString& nome) const { return campo(nome).value(); }

private:
    QList<db::Column> colunas_;
    QList<QVariant> valores_;
};

// A field's value to bind again: an invalid QVariant when it is null, whatever the column's type.
// (Numbers are read with db::Field::asFloat, which reads a null as 0.)
QVariant ValorCampo(const db::Field& campo);

}  // namespace esteira::station
