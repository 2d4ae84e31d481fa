#include "query.h"

#include "database_error.h"

namespace esteira::db {

Query::Query(Connection& connection) : connection_(connection) {
    connection_.registerQuery(this);
}

Query::Query(const QString& sql, Connection& connection) : Query(connection) {
    setSql(sql);
}

Query::~Query() {
    connection_.unregisterQuery(this);
}

void Query::setSql(const QString& sql) {
    close();
    QList<Param> previous = std::move(params_);
    sql_ = sql;
    scanned_ = scanParameters(sql);
    params_.clear();
    for (const QString& name : scanned_.names) {
        Param param{name, ParamType::Unknown, QVariant()};
        for (const Param& old : previous) {
            if (old.name.compare(name, Qt::CaseInsensitive) == 0)
                param = {name, old.type, old.value};
        }
        params_.append(param);
    }
}

Param& Query::param(const QString& name) {
    const int index = scanned_.indexOf(name);
    if (index < 0) {
        throw DatabaseError(QStringLiteral("Parâmetro '%1' não encontrado").arg(name), sql_);
    }
    return params_[index];
}

Query& Query::bind(const QString& name, const QVariant& value, ParamType type) {
    Param& p = param(name);
    p.value = value;
    if (type != ParamType::Unknown) p.type = type;
    return *this;
}

void Query::run() {
    close();
    QList<BoundValue> values;
    values.reserve(params_.size());
    for (const Param& p : std::as_const(params_))
        values.append({p.value, p.type});
    result_ = connection_.execute(sql_, scanned_, values);
}

void Query::open() {
    run();
    active_ = true;
}

void Query::execSql() {
    run();
}

void Query::close() {
    active_ = false;
    row_ = 0;
    const qint64 affected = result_.rowsAffected;
    result_ = ResultSet();
    result_.rowsAffected = affected;
}

bool Query::eof() const {
    return row_ >= recordCount();
}
bool Query::isEmpty() const {
    return result_.rows.empty();
}
void Query::first() {
    row_ = 0;
}
void Query::next() {
    if (!eof()) ++row_;
}

bool Query::hasField(const QString& name) const {
    return result_.columnIndex(name) >= 0;
}

Field Query::field(const QString& name) const {
    const int index = result_.columnIndex(name);
    if (index < 0) {
        throw DatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(name), sql_);
    }
    return field(index);
}

Field Query::field(int index) const {
    if (index < 0 || index >= result_.columns.size()) {
        throw DatabaseError(QStringLiteral("Campo %1 não encontrado").arg(index), sql_);
    }
    if (eof()) {
        // A closed or empty dataset, or one read past its end, has null fields.
        return Field(QVariant(), result_.columns[index].kind);
    }
    return Field(result_.rows[size_t(row_)][index], result_.columns[index].kind);
}

}  // namespace esteira::db
