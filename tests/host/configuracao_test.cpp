#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "host/configuracao.h"

using namespace esteira::host;

TEST(SegredoConfiguracao, ReadsOnlyAPrivateFileOfTheUser) {
    QTemporaryDir pasta;
    const QString ini = pasta.filePath("esteira.ini");
    const QString arquivo = pasta.filePath("senha");
    qputenv("ESTEIRA_CONFIG", ini.toUtf8());

    EXPECT_EQ(segredoConfiguracao("banco/arquivoSenha"), QString()) << "no key, no secret";

    QSettings(ini, QSettings::IniFormat).setValue("banco/arquivoSenha", arquivo);
    EXPECT_EQ(segredoConfiguracao("banco/arquivoSenha"), QString()) << "missing file";

    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("s3gredo \nsegunda linha\n");
    f.close();
    struct Case {
        QFile::Permissions permissoes;
        QString esperado;
    };
    const Case cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner, "s3gredo"},
        {QFile::ReadOwner, "s3gredo"},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, ""},
        {QFile::ReadOwner | QFile::ReadOther, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(QFile::setPermissions(arquivo, c.permissoes));
        EXPECT_EQ(segredoConfiguracao("banco/arquivoSenha"), c.esperado) << int(c.permissoes);
    }
    qunsetenv("ESTEIRA_CONFIG");
}
