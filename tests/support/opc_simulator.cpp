/*
 * Runs a node-opcua server as a child process and talks to it one text line at a time. start()
 * launches it and reads its output until a line beginning "ready "; from then on command() writes
 * a line and reads until the answer comes, and writes() is built on that. The waits are
 * synchronous, so a test needs no running event loop.
 */
#include "opc_simulator.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <stdexcept>

namespace esteira::test {

namespace {

constexpr int kStartMs = 60000;
constexpr int kReplyMs = 10000;

}  // namespace

uint16_t freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

OpcSimulator::OpcSimulator() {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
}

OpcSimulator::~OpcSimulator() {
    if (running()) {
        process_.write("quit\n");
        if (!process_.waitForFinished(5000)) kill();
    }
}

QString OpcSimulator::url() const {
    return QStringLiteral("opc.tcp://127.0.0.1:%1").arg(port_);
}

bool OpcSimulator::start() {
    const QString dir = QStringLiteral(ESTEIRA_OPC_SIM_DIR);
    if (!QFileInfo::exists(dir + "/node_modules/node-opcua")) {
        error_ = "node-opcua is not installed in " + dir + " (run scripts/setup)";
        return false;
    }
    // Chosen once and kept, so url() stays the same when the simulator is started again after
    // kill().
    if (port_ == 0) port_ = freeLoopbackPort();
    pending_.clear();
    process_.setWorkingDirectory(dir);
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("node"),
                   {dir + "/server.js", QStringLiteral("--port"), QString::number(port_),
                    QStringLiteral("--pki"), pki_.path()});
    if (!process_.waitForStarted(kStartMs)) {
        error_ = "node does not start: " + process_.errorString();
        return false;
    }
    QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        // Lines already buffered are taken first, since the wait only reports new data. It also
        // fails when the process exits, which leads to the error path below.
        if (!process_.canReadLine() && !process_.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("ready ")) return true;
        }
    }
    error_ = "simulator did not report ready";
    kill();
    return false;
}

void OpcSimulator::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString OpcSimulator::command(const QString& line) {
    if (!running()) throw std::runtime_error("simulator not running");
    process_.write(line.toUtf8() + "\n");
    QDeadlineTimer deadline(kReplyMs);
    QString reply;
    // Output lines with another beginning are skipped, all under the one deadline.
    while (!reply.startsWith("ok") && !reply.startsWith("error")) {
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() || !process_.waitForReadyRead(int(deadline.remainingTime())))
                throw std::runtime_error("simulator did not answer " + line.toStdString());
        }
        reply = QString::fromUtf8(process_.readLine()).trimmed();
    }
    if (reply == "ok") return {};
    // "ok 5 7" returns "5 7", which writes() splits into "5" and "7".
    if (reply.startsWith("ok ")) return reply.mid(3);
    throw std::runtime_error("simulator refused " + line.toStdString() + ": " +
                             reply.toStdString());
}

QStringList OpcSimulator::writes() {
    const QString list = command(QStringLiteral("writes"));
    // Splitting an empty string would give one empty entry, not an empty list.
    return list.isEmpty() ? QStringList{} : list.split(' ');
}

}  // namespace esteira::test
