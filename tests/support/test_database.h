#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "db/connection.h"
#include "db/types.h"

namespace esteira::test {

// Engine the test program runs on: ESTEIRA_TEST_ENGINE ("sqlite", the default, or "postgres").
db::Engine testEngine();
const char* testEngineName();

// A fresh database with the schema (and optionally the demo plant) on the test engine, dropped
// when the object goes. PostgreSQL databases are created on the server ESTEIRA_TEST_PG names
// (scripts/test starts one).
class TestDatabase {
public:
    explicit TestDatabase(bool demo = false);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const QString& locator() const { return locator_; }
    // Parameter list for a connection's own login to this database.
    QString params() const;
    // Closes connection, gives it this database's parameters and logs in.
    void connect(db::Connection& connection) const;

    // A connection opened the way a host program opens its own, as a native handle to adopt.
    class HostHandle {
    public:
        virtual ~HostHandle() = default;
        virtual EsteiraDbHandle handle() const = 0;
        // Runs a statement directly on the native handle, bypassing our connection object;
        // returns the first column of the first row as text ("" when none).
        virtual QString query(const QString& sql) = 0;
    };
    std::unique_ptr<HostHandle> openHostHandle() const;

private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString locator_;
    QString pgName_;
};

}  // namespace esteira::test
