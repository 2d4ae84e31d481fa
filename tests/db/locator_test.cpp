// Locators never show a password: not in the masked text, not in the messages of a failed login,
// not in the log.

#include <gtest/gtest.h>

#include <QList>
#include <QMutex>
#include <QStringList>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/locator.h"

using namespace esteira::db;

namespace {

struct Case {
    const char* locator;
    Engine engine;
    const char* masked;   // maskLocator
    const char* removed;  // removePasswords
};

// Every password in these locators contains SECRET.
const Case kCases[] = {
    {"postgresql://u:SECRET@host/db", Engine::Postgres, "postgresql://u:***@host/db",
     "postgresql://u@host/db"},
    {"postgres://u:SECRET@host:5432/db?sslmode=disable", Engine::Postgres,
     "postgres://u:***@host:5432/db?sslmode=disable", "postgres://u@host:5432/db?sslmode=disable"},
    {"postgresql://u:SEC%40RET@host/db", Engine::Postgres, "postgresql://u:***@host/db",
     "postgresql://u@host/db"},
    {"postgresql://host/db?user=u&password=SECRET&sslmode=require", Engine::Postgres,
     "postgresql://host/db?user=u&password=***&sslmode=require",
     "postgresql://host/db?user=u&sslmode=require"},
    {"postgresql://u:SECRET@host/db?PASSWORD=SECRET2", Engine::Postgres,
     "postgresql://u:***@host/db?PASSWORD=***", "postgresql://u@host/db"},
    // Mistyped: the scheme, or a '/' in the password that ends libpq's user info early.
    {"postgresq://u:SECRET@host/db", Engine::None, "postgresq://u:***@host/db",
     "postgresq://u@host/db"},
    {"pg://u:SECRET@host/db", Engine::None, "pg://u:***@host/db", "pg://u@host/db"},
    {"postgresql://u:SEC/RET@host/db", Engine::Postgres, "postgresql://u:***@host/db",
     "postgresql://u@host/db"},
    {"u:SECRET@host/db", Engine::None, "u:***@host/db", "u:@host/db"},
    // Keyword strings: bare, quoted, escaped quote and backslash, blanks around '='.
    {"host=h password=SECRET dbname=x", Engine::Postgres, "host=h password=*** dbname=x",
     "host=h  dbname=x"},
    {"host=h password='a\\'SECRET' dbname=x", Engine::Postgres, "host=h password='***' dbname=x",
     "host=h  dbname=x"},
    {"host=h password = 'SEC RET\\\\' user=u", Engine::Postgres, "host=h password = '***' user=u",
     "host=h  user=u"},
    {"password=SEC\\ RET host=h", Engine::Postgres, "password=*** host=h", "host=h"},
    {"dbname='postgresql://u:SECRET@h/db' connect_timeout=5", Engine::Postgres,
     "dbname='postgresql://u:***@h/db' connect_timeout=5",
     "dbname='postgresql://u@h/db' connect_timeout=5"},
    {"sqlite:/var/lib/esteira", Engine::Sqlite, "sqlite:/var/lib/esteira",
     "sqlite:/var/lib/esteira"},
};

}  // namespace

TEST(Locator, PasswordsAreMaskedOrRemovedTheWayLibpqReadsThem) {
    for (const Case& c : kCases) {
        const QString locator = QString::fromUtf8(c.locator);
        EXPECT_EQ(engineOfLocator(locator), c.engine) << c.locator;
        EXPECT_EQ(maskLocator(locator).toStdString(), c.masked) << c.locator;
        EXPECT_EQ(removePasswords(locator).toStdString(), c.removed) << c.locator;
    }
}

TEST(Locator, SqliteFolderExpandsTheHomeFolder) {
    const QString home = qEnvironmentVariable("HOME");
    EXPECT_EQ(sqliteFolder("sqlite:~/esteira"), home + "/esteira");
    EXPECT_EQ(sqliteFolder("sqlite:~"), home);
    EXPECT_EQ(sqliteFolder("sqlite:/srv/db"), "/srv/db");
}

namespace {

QMutex logMutex;  // guards logLines
QStringList logLines;

void keepLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&logMutex);
    logLines.append(message);
}

}  // namespace

// A login that fails on the locator itself says so without the password, in the error and in
// the log; libpq's own message (which quotes pieces of the locator) is not passed on.
TEST(Locator, FailedLoginsNeverShowThePassword) {
    const char* locators[] = {
        "postgresq://u:SECRET@host/db",
        "pg://u:SECRET@host/db",
        "u:SECRET@host/db",
        "host=h password='a\\'SECRET",            // unterminated quote
        "host=h password=SECRET bogus",           // a word without '='
        "postgresql://u:SECRET@host/db?bogus=1",  // unknown URI parameter
        "postgresql://u:SECRET/x@127.0.0.1:99999/db",
    };
    const QtMessageHandler previous = qInstallMessageHandler(keepLog);
    for (const char* locator : locators) {
        Connection connection(QStringLiteral("Teste"));
        connection.setParams(
            QStringLiteral("SERVER NAME=%1\nPASSWORD=OUTROSECRET").arg(QString::fromUtf8(locator)));
        try {
            connection.open();
            ADD_FAILURE() << "logged in with " << locator;
        } catch (const DatabaseError& e) {
            EXPECT_FALSE(e.message().contains("SECRET")) << e.message().toStdString();
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains("SECRET"));
            EXPECT_FALSE(e.sql().contains("SECRET"));
        }
    }
    qInstallMessageHandler(previous);
    QMutexLocker lock(&logMutex);
    for (const QString& line : std::as_const(logLines))
        EXPECT_FALSE(line.contains("SECRET")) << line.toStdString();
}
