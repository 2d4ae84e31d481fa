#pragma once

#include <QString>
#include <QVariant>

#include "connection.h"
#include "field.h"
#include "result_set.h"
#include "sql_parameters.h"

namespace esteira::db {

// One named parameter of a query; unset means null.
struct Param {
    QString name;
    ParamType type = ParamType::Unknown;
    QVariant value;

    void setValue(const QVariant& v) { value = v; }
    void setValue(const QVariant& v, ParamType t) { value = v, type = t; }
    void clear() { value = QVariant(); }
};

// A statement object: its text is set once and scanned once; it is then opened or executed any
// number of times with new parameter values. Rows are fetched whole, then walked with
// first/next/eof. Failures raise DatabaseError carrying the database message and the SQL.
class Query {
public:
    explicit Query(Connection& connection = Data_Base());
    Query(const QString& sql, Connection& connection = Data_Base());
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Connection& connection() const { return connection_; }

    // Closes the query; parameters of the same name keep their type and value.
    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }

    // Parameter by name (case-insensitive); raises DatabaseError for a name the SQL lacks.
    Param& param(const QString& name);
    const QList<Param>& params() const { return params_; }
    // Shorthand: param(name).setValue(value[, type]).
    Query& bind(const QString& name, const QVariant& value, ParamType type = ParamType::Unknown);

    void open();     // runs the statement and keeps its rows; the cursor is on the first row
    void close();    // forgets the rows
    void execSql();  // runs the statement; rowsAffected() tells how many rows it changed
    bool active() const { return active_; }
    qint64 rowsAffected() const { return result_.rowsAffected; }

    bool eof() const;      // past the last row (also when empty or closed)
    bool isEmpty() const;  // no rows
    void first();
    void next();
    qsizetype recordCount() const { return qsizetype(result_.rows.size()); }
    qsizetype recNo() const { return row_; }

    // Field of the current row by column name (case-insensitive); raises DatabaseError for an
    // unknown column or when there is no current row.
    Field field(const QString& name) const;
    Field field(int index) const;
    bool hasField(const QString& name) const;
    const QList<Column>& columns() const { return result_.columns; }
    const ResultSet& result() const { return result_; }

private:
    void run();

    Connection& connection_;
    QString sql_;
    SqlParameters scanned_;
    QList<Param> params_;  // in the order of scanned_.names
    ResultSet result_;
    qsizetype row_ = 0;
    bool active_ = false;
};

}  // namespace esteira::db
