#pragma once

// The node-opcua controller simulator (apps/sim/opc/server.js) as a child process of a test:
// started on a free loopback port, driven through its stdin/stdout command lines.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace esteira::test {

class OpcSimulator {
public:
    OpcSimulator();
    ~OpcSimulator();

    // Starts the server (on the same port again after stop()); false with error() set when it
    // does not come up.
    bool start();
    // Kills the process at once, as a power cut would.
    void kill();
    bool running() const { return process_.state() == QProcess::Running; }

    uint16_t port() const { return port_; }
    QString url() const;
    const QString& error() const { return error_; }

    // Sends one command line and returns the reply without its "ok"/"ok " prefix; throws
    // std::runtime_error on "error ..." or no reply.
    QString command(const QString& line);
    // Values the station wrote to the write item, oldest first.
    QStringList writes();

private:
    QTemporaryDir pki_;  // the server certificate, kept across restarts and removed with us
    QProcess process_;
    QByteArray pending_;
    uint16_t port_ = 0;
    QString error_;
};

// A loopback port nobody listens on right now.
uint16_t freeLoopbackPort();

}  // namespace esteira::test
