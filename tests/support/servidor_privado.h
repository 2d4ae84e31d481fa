/*
 * Builds a throwaway PostgreSQL cluster and drives it with initdb and pg_ctl. The constructor
 * leaves the server running; stop() and start() may then alternate on the same data folder, so
 * committed rows survive. Each command goes through asServer(), which switches user when the test
 * runs as root, and then shell().
 */
#pragma once

#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <stdexcept>

namespace esteira::test {

// A PostgreSQL server of one test alone (its own cluster in a temporary folder, reached by a
// Unix socket there), so the test may stop it and start it again.
class PrivateServer {
public:
    PrivateServer() {
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (versions.isEmpty()) throw std::runtime_error("no PostgreSQL server programs");
        // Compared as numbers, since as text "9" would sort after "16"; the newest version is
        // used.
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        bin_ = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(versions.last());
        if (!folder_.isValid()) throw std::runtime_error("no temporary folder");
        // The server refuses to run as root; it then runs as the postgres user.
        if (::geteuid() == 0)
            shell(QStringLiteral("chown postgres '%1'").arg(folder_.path()), false);
        asServer(QStringLiteral("'%1initdb' -D '%2/data' -A trust -U postgres --no-sync")
                     .arg(bin_, folder_.path()));
        start();
    }
    ~PrivateServer() {
        // Unchecked, because the test may have left the server stopped and a destructor must not
        // throw. It runs before folder_ removes the data.
        asServer(
            QStringLiteral("'%1pg_ctl' -D '%2/data' -m immediate stop").arg(bin_, folder_.path()),
            false);
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    QString locator() const {
        return QStringLiteral("postgresql:///postgres?host=%1&user=postgres").arg(folder_.path());
    }
    void start() {
        // -w returns once the server accepts connections. With no TCP address and the socket in
        // its own folder, several clusters can run side by side.
        asServer(QStringLiteral("'%1pg_ctl' -D '%2/data' -l '%2/log' -w -o \"-k '%2' -c "
                                "listen_addresses='' -c fsync=off\" start")
                     .arg(bin_, folder_.path()));
    }
    void stop() {
        // Fast mode disconnects open sessions instead of waiting for them to leave.
        asServer(
            QStringLiteral("'%1pg_ctl' -D '%2/data' -m fast -w stop").arg(bin_, folder_.path()));
    }

private:
    void asServer(const QString& command, bool check = true) {
        // The quotes around start()'s -o options are escaped to survive the outer pair.
        shell(::geteuid() == 0 ? QStringLiteral("su postgres -s /bin/sh -c \"%1\"")
                                     .arg(QString(command).replace(u'"', QStringLiteral("\\\"")))
                               : command,
              check);
    }
    static void shell(const QString& command, bool check) {
        QProcess process;
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        process.waitForFinished(120000);
        if (check && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)) {
            throw std::runtime_error(
                (command + u'\n' + process.readAllStandardError()).toStdString());
        }
    }

    QTemporaryDir folder_{QStringLiteral("/tmp/esteira-queda.XXXXXX")};
    QString bin_;
};

}  // namespace esteira::test
