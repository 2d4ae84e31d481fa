#pragma once

#include <QtGlobal>

namespace esteira::db {

class Connection;

// Commits of transactions that wrote, counted around a piece of work (benchmarks and tests): the
// commits a box costs are what the disk pays for (each one a flush).
//
// SQLite: the connection's own login counts them (its commit hook, only transactions that changed
// rows; a host's handle is not counted). PostgreSQL: the server's transaction ids handed out since
// the mark that ended committed; a transaction is given one when it first writes, so read-only ones
// do not count, and a unit undone does not either. That count is the whole server's: measure where
// the work is the only writer.
class ContagemCommits {
public:
    // Marks the count now.
    explicit ContagemCommits(Connection& connection);
    // Commits since the mark (or the last restart).
    qint64 desdeMarca();
    void remarcar();

private:
    qint64 agora();

    Connection& connection_;
    qint64 marca_ = 0;
};

}  // namespace esteira::db
