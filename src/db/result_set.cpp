#include "result_set.h"

namespace esteira::db {

QString reportedColumnName(const QString& name) {
    // An unquoted name has no capitals by the time an engine reports it (PostgreSQL folds it);
    // the plant's layouts and markers are written for upper-case names.
    return name == name.toLower() ? name.toUpper() : name;
}

int ResultSet::columnIndex(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

}  // namespace esteira::db
