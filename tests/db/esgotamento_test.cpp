// A statement that finds the process out of open files or memory fails as resource exhaustion, a
// failure that passes, not as a storage fault or a plain error: the reading thread waits it out.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "db/connection.h"
#include "db/database_error.h"
#include "test_database.h"

using namespace esteira;
using namespace esteira::db;

namespace {

// The kind of the statement's failure; nullopt when it succeeded.
std::optional<DatabaseError::Kind> kindOf(Connection& connection, const QString& sql) {
    try {
        connection.execute(sql);
    } catch (const DatabaseError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// Holds every descriptor the process may still open under a lowered limit while it lives.
class DescritoresEsgotados {
public:
    DescritoresEsgotados() {
        ::getrlimit(RLIMIT_NOFILE, &anterior_);
        rlimit baixo = anterior_;
        baixo.rlim_cur = std::min<rlim_t>(anterior_.rlim_cur, 4096);
        ::setrlimit(RLIMIT_NOFILE, &baixo);
        fds_.reserve(baixo.rlim_cur);
        int fd;
        while ((fd = ::dup(STDERR_FILENO)) >= 0)
            fds_.push_back(fd);
        erro_ = errno;
    }
    ~DescritoresEsgotados() {
        for (const int fd : fds_)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &anterior_);
    }
    bool esgotou() const { return erro_ == EMFILE; }

private:
    rlimit anterior_{};
    std::vector<int> fds_;
    int erro_ = 0;
};

}  // namespace

TEST(Esgotamento, NoFileLeftToOpenIsExhaustionAndPassesOnceOneIsFree) {
    test::TestDatabase database;
    Connection connection(QStringLiteral("Teste"));
    database.connect(connection);
    if (test::testEngine() == Engine::Postgres) {
        // The server's own shortage: class 53 but for a full disk.
        const QString raise = QStringLiteral(
            "DO $$ BEGIN RAISE EXCEPTION 'sem memória' USING ERRCODE = '%1'; END $$");
        EXPECT_EQ(kindOf(connection, raise.arg(QStringLiteral("53200"))),
                  DatabaseError::Kind::Exhausted);
        EXPECT_EQ(kindOf(connection, raise.arg(QStringLiteral("53300"))),
                  DatabaseError::Kind::Exhausted);
        EXPECT_EQ(kindOf(connection, raise.arg(QStringLiteral("53100"))),
                  DatabaseError::Kind::Other);
        EXPECT_EQ(kindOf(connection, raise.arg(QStringLiteral("22012"))),
                  DatabaseError::Kind::Other);
    } else {
        // Attaching a file needs a descriptor the process no longer has. An error raised first
        // lets the undefined-behaviour checker know the error type before it has no descriptor
        // left for its own look-ups.
        EXPECT_EQ(kindOf(connection, QStringLiteral("SELECT * FROM tabela_inexistente")),
                  DatabaseError::Kind::Other);
        QTemporaryDir pasta;
        QFile(pasta.filePath(QStringLiteral("extra.db"))).open(QIODevice::WriteOnly);
        const QString attach = QStringLiteral("ATTACH DATABASE '%1' AS extra")
                                   .arg(pasta.filePath(QStringLiteral("extra.db")));
        // Checked once the descriptors are back: reporting a failure needs some too.
        bool esgotou = false;
        std::optional<DatabaseError::Kind> kind;
        {
            DescritoresEsgotados cheio;
            esgotou = cheio.esgotou();
            kind = kindOf(connection, attach);
        }
        ASSERT_TRUE(esgotou);
        EXPECT_EQ(kind, DatabaseError::Kind::Exhausted);
        EXPECT_NO_THROW(connection.execute(attach));
    }
    EXPECT_EQ(connection.execute(QStringLiteral("SELECT 1 FROM dual")).rows.size(), 1u);
}
