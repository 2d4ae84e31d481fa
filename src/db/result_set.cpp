#include "result_set.h"

namespace esteira::db {

int ResultSet::columnIndex(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

}  // namespace esteira::db
