/*
 * Opens the file, checks type, owner and mode on the open descriptor, then collects bytes up to
 * the first newline; a failure on the way throws DatabaseError with the path.
 */
#include "secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "database_error.h"

namespace esteira::db {

QString readSecretFile(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    // The file type is known only after opening, so O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw DatabaseError(QStringLiteral("Não foi possível ler o arquivo de senha %1: %2")
                                .arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Declared once fd is valid, so the return and every later throw close it.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Checked on the open file, so the file read is the file checked.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw DatabaseError(QStringLiteral("Arquivo de senha recusado (deve ser um arquivo do "
                                           "usuário, sem acesso de outros): %1")
                                .arg(shown));
    }
    QByteArray line;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            throw DatabaseError(QStringLiteral("Não foi possível ler o arquivo de senha %1: %2")
                                    .arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
        }
        // At end of file n is 0 and nothing is appended, so a line without a newline still counts.
        const qsizetype end = QByteArray::fromRawData(buffer, n).indexOf('\n');
        line.append(buffer, end < 0 ? n : end);
        // Counted before trimming: eight full reads without a newline make 4096 and pass, a ninth
        // throws.
        if (line.size() > kMaxSecretBytes) {
            throw DatabaseError(
                QStringLiteral("Arquivo de senha recusado (primeira linha longa demais): %1")
                    .arg(shown));
        }
        if (n == 0 || end >= 0) break;
    }
    // Trimming also drops the carriage return of a CRLF line end.
    return QString::fromUtf8(line).trimmed();
}

}  // namespace esteira::db
