// esteira-sim impressora as the station's printer: every label a connection sends, up to its
// "^XZ", is a numbered file; several labels in one send, a label split over sends and what a
// connection leaves unterminated are all kept, in order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "sim_processo.h"

using namespace esteira;

namespace {

QByteArray ler(const QString& caminho) {
    QFile arquivo(caminho);
    return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray("<sem arquivo>");
}

void enviar(quint16 porta, const QList<QByteArray>& partes) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(socket.waitForConnected(test::SimProcesso::kPrazoMs));
    for (const QByteArray& parte : partes) {
        socket.write(parte);
        ASSERT_TRUE(socket.waitForBytesWritten(test::SimProcesso::kPrazoMs));
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(test::SimProcesso::kPrazoMs);
}

TEST(Impressora, StoresEveryLabelAsANumberedFile) {
    QTemporaryDir pasta;
    const QString etiquetas = pasta.filePath(QStringLiteral("etiquetas"));
    test::SimProcesso impressora({QStringLiteral("impressora"), QStringLiteral("--port"),
                                  QStringLiteral("0"), QStringLiteral("--dir"), etiquetas});
    ASSERT_TRUE(impressora.pronto().contains(QStringLiteral(" dir ") + etiquetas))
        << impressora.pronto().toStdString();

    enviar(impressora.porta(),
           {"^XA^FDcaixa 1 \xc3\xa7^FS^XZ\r\n^XA^FDcaixa 2^FS^XZ", "\r\n^XA^FDcaixa", " 3^FS^xz"});
    ASSERT_TRUE(impressora.esperarSaida(QStringLiteral("label 3 ")));
    enviar(impressora.porta(), {"^XA^FDsem fim^FS"});
    ASSERT_TRUE(impressora.esperarSaida(QStringLiteral("label 4 ")));

    const QDir dir(etiquetas);
    EXPECT_EQ(dir.entryList({QStringLiteral("*.zpl")}, QDir::Files, QDir::Name),
              (QStringList{"000001.zpl", "000002.zpl", "000003.zpl", "000004.zpl"}));
    EXPECT_EQ(ler(dir.filePath(QStringLiteral("000001.zpl"))),
              QByteArray("^XA^FDcaixa 1 \xc3\xa7^FS^XZ"));
    EXPECT_EQ(ler(dir.filePath(QStringLiteral("000002.zpl"))), QByteArray("^XA^FDcaixa 2^FS^XZ"));
    EXPECT_EQ(ler(dir.filePath(QStringLiteral("000003.zpl"))), QByteArray("^XA^FDcaixa 3^FS^xz"));
    EXPECT_EQ(ler(dir.filePath(QStringLiteral("000004.zpl"))), QByteArray("^XA^FDsem fim^FS"));
    EXPECT_EQ(impressora.comando(QStringLiteral("labels")), QStringLiteral("ok 4"));
}

TEST(Impressora, NamesANewFolderWhenGivenNone) {
    test::SimProcesso impressora({QStringLiteral("impressora")});
    const QString pasta = impressora.comando(QStringLiteral("dir")).mid(3);
    ASSERT_TRUE(QDir(pasta).exists()) << pasta.toStdString();
    EXPECT_TRUE(impressora.pronto().contains(pasta));
    enviar(impressora.porta(), {"^XA^XZ"});
    ASSERT_TRUE(impressora.esperarSaida(QStringLiteral("label 1 ")));
    EXPECT_EQ(ler(QDir(pasta).filePath(QStringLiteral("000001.zpl"))), QByteArray("^XA^XZ"));
    QDir(pasta).removeRecursively();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
