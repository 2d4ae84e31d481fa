#include "data_module.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QStringList>

#include "configuracao.h"
#include "db/connection.h"
#include "sessao.h"

Q_LOGGING_CATEGORY(lcDataModule, "esteira.host.datamodule")

namespace esteira::host {

TDataModule_Library* DataModule_Library = nullptr;

QString TDataModule_Library::parametrosPadrao() {
    const auto local = [](const char* chave) {
        return valorConfiguracaoLocal(QString::fromLatin1(chave)).toString();
    };
    return QStringList{
        QStringLiteral("SERVER NAME=") + local("banco/servidor"),
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + local("banco/usuario"),
        QStringLiteral("PASSWORD=") + segredoConfiguracao(QStringLiteral("banco/arquivoSenha")),
        QStringLiteral("DEFAULT COMPANY=1"),
    }
        .join(u'\n');
}

TDataModule_Library::TDataModule_Library(const QString& pastaPrograma, QObject* parent)
    : QObject(parent), Database1(db::Data_Base()) {
    Database1.closeDatasets();
    Database1.close();
    Database1.setParams(parametrosPadrao());
    Database1.setRole(QStringLiteral("KESTO_USER"));
    siLangDispatcher_Main.definirIdioma(1);

    const QString traducao = QDir(pastaPrograma).filePath(Localizador::nomeArquivo());
    if (QFileInfo::exists(traducao)) {
        if (cxLocalizer.carregarArquivo(traducao)) {
            cxLocalizer.definirIndiceIdioma(1);
            cxLocalizer.ativar();
        } else {
            qCWarning(lcDataModule).noquote() << "arquivo de tradução ilegível:" << traducao;
        }
    }
}

TDataModule_Library::~TDataModule_Library() {
    Database1.closeDatasets();
    Database1.close();
}

void TDataModule_Library::Sincronizar(const EsteiraDbHandle* handle) {
    // No other thread's statement runs between the steps, on a connection half handed over.
    QMutexLocker lock(&Database1.mutex());
    // Another handle while one is adopted: the host's connection was lost and the host made a
    // new one. The station may be running on the connection: its datasets stay as they are.
    const bool novaConexao = Database1.isAdopted() && handle && handle->native &&
                             handle->native != Database1.nativeHandle().native;
    if (!novaConexao) {
        Database1.closeDatasets();
        Database1.close();
    }
    Database1.adopt(handle);
    // Read on the adopted handle, or on an own login with the current list when there is none.
    const QString parametros = LerParametrosSessao(Database1);
    // The list can only be replaced while no handle is held.
    Database1.close();
    Database1.setParams(parametros);
    Database1.adopt(handle);
    siLangDispatcher_Main.definirIdioma(
        Idioma::idiomaDeTexto(Database1.param(QStringLiteral("LANGUAGE"))));
}

}  // namespace esteira::host
