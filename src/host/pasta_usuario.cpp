#include "host/pasta_usuario.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace esteira::host {

namespace {
Q_LOGGING_CATEGORY(lcPasta, "esteira.host.pasta")
}

QString PastaTemporaria() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString pasta =
        !runtime.isEmpty() && QDir(runtime).exists()
            ? QDir(runtime).filePath(QStringLiteral("KORVALEN"))
            : QDir(QDir::tempPath()).filePath(QStringLiteral("KORVALEN-%1").arg(::getuid()));
    const QByteArray caminho = QFile::encodeName(pasta);
    QDir().mkpath(QFileInfo(pasta).absolutePath());
    ::mkdir(caminho.constData(), 0700);
    // The folder must be ours and no one else's to write: a folder planted in a shared temp
    // folder under our name is refused, never written into.
    struct stat estado {};
    if (::lstat(caminho.constData(), &estado) != 0 || !S_ISDIR(estado.st_mode) ||
        estado.st_uid != ::getuid()) {
        qCWarning(lcPasta) << "per-user folder refused:" << pasta;
        return {};
    }
    if ((estado.st_mode & 0077) != 0 && ::chmod(caminho.constData(), 0700) != 0) {
        qCWarning(lcPasta) << "per-user folder refused:" << pasta;
        return {};
    }
    return pasta + u'/';
}

}  // namespace esteira::host
