#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace esteira::db {

// Named parameters of a statement text: every ":name" outside quoted text (E'...' strings with
// backslash escapes and $$...$$ or $tag$...$tag$ bodies included), comments and doubled colons
// ("::" is a cast). A name is letters, digits and underscores ("1" is a name).
// Names compare case-insensitively; a name used several times is one parameter.
struct SqlParameters {
    struct Occurrence {
        qsizetype position;  // index of the colon
        qsizetype length;    // colon included
        int index;           // into names
    };
    QStringList names;  // distinct names, in order of first use, spelled as first used
    QList<Occurrence> occurrences;

    int indexOf(const QString& name) const;
};

SqlParameters scanParameters(const QString& sql);

// The statement with each occurrence replaced by placeholder(index) (index 0-based into names).
template <typename Placeholder>
QString replaceParameters(const QString& sql, const SqlParameters& params,
                          Placeholder placeholder) {
    QString out;
    out.reserve(sql.size() + params.occurrences.size() * 2);
    qsizetype from = 0;
    for (const auto& occ : params.occurrences) {
        out += QStringView(sql).mid(from, occ.position - from);
        out += placeholder(occ.index);
        from = occ.position + occ.length;
    }
    out += QStringView(sql).mid(from);
    return out;
}

}  // namespace esteira::db
