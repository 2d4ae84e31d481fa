// esteira-sim impressora as the station's printer: every label a connection sends, up to its
// "^XZ", is a numbered file; several labels in one send, a label split over sends and what a
// connection leaves unterminated are all kept, in order; with --png each gets its picture.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "leitura_imagem.h"
#include "sim_processo.h"

using namespace esteira;

namespace {

// The marker text for a file that can't be opened keeps it apart from an empty file and shows up
// in the failed comparison.
QByteArray ler(const QString& caminho) {
    QFile arquivo(caminho);
    return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray("<sem arquivo>");
}

// Sends the parts one after another over one connection, waiting until each is written before the
// next, then closes. A failed ASSERT here leaves only this function, and the calling test goes on.
void enviar(quint16 porta, const QList<QByteArray>& partes) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(socket.waitForConnected(test::SimProcesso::kPrazoMs));
    for (const QByteArray& parte : partes) {
        socket.write(parte);
        ASSERT_TRUE(socket.waitForBytesWritten(test::SimProcesso::kPrazoMs));
    }
    socket.disconnectFromHost();
    // The socket may already be closed when nothing was left to send; waiting is right only while
    // it is still closing.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(test::SimProcesso::kPrazoMs);
}

// Port 0 lets the system choose a free port, which porta() then gives, so runs side by side don't
// clash.
TEST(Impressora, StoresEveryLabelAsANumberedFile) {
    QTemporaryDir pasta;
    const QString etiquetas = pasta.filePath(QStringLiteral("etiquetas"));
    test::SimProcesso impressora({QStringLiteral("impressora"), QStringLiteral("--port"),
                                  QStringLiteral("0"), QStringLiteral("--dir"), etiquetas});
    ASSERT_TRUE(impressora.pronto().contains(QStringLiteral(" dir ") + etiquetas))
        << impressora.pronto().toStdString();

    enviar(impressora.porta(),
           {"^XA^FDcaixa 1 \xc3\xa7^FS^XZ\r\n^XA^FDcaixa 2^FS^XZ", "\r\n^XA^FDcaixa", " 3^FS^xz"});
    // Waiting for label 3 before the second connection fixes the order, so the unterminated label
    // is sure to be number 4.
    ASSERT_TRUE(impressora.esperarSaida(QStringLiteral("label 3 ")));
    // This label has no end mark; closing the connection is what completes it.
    enviar(impressora.porta(), {"^XA^FDsem fim^FS"});
    ASSERT_TRUE(impressora.esperarSaida(QStringLiteral("label 4 ")));

    const QDir dir(etiquetas);
    EXPECT_EQ(dir.entryList({QStringLiteral("*.zpl")}, QDir::Files, QDir::Name),
              (QStringList{"000001.zpl", "000002.zpl", "000003.zpl", "000004.zpl"}));
    // The file holds the exact bytes, including the two-byte UTF-8 character, and the line break
    // between labels belongs to neither of them.
    EXPECT_EQ(ler(dir.filePath(QStringLiteral("000001.zpl"))),
              QByteArray("^XA^FDcaixa 1 \xc3\xa7^FS^XZ"));
    EXPECT_EQ(ler(dir.filePath(QStringLiteral("000002.zpl"))), QByteArray("^XA^FDcaixa 2^FS^XZ"));
    // Begun in one write and ended in the next, the label is joined again; the lower-case end mark
    // also counts and is kept as sent.
    EXPECT_EQ(ler(dir.filePath(QStringLiteral("000003.zpl"))), QByteArray("^XA^FDcaixa 3^FS^xz"));
    EXPECT_EQ(ler(dir.filePath(QStringLiteral("000004.zpl"))), QByteArray("^XA^FDsem fim^FS"));
    EXPECT_EQ(impressora.comando(QStringLiteral("labels")), QStringLiteral("ok 4"));
    EXPECT_TRUE(dir.entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
}

TEST(Impressora, StoresEachLabelsPictureBesideItWhenAsked) {
    QTemporaryDir pasta;
    test::SimProcesso impressora({QStringLiteral("impressora"), QStringLiteral("--dir"),
                                  pasta.path(), QStringLiteral("--png"), QStringLiteral("--dpi"),
                                  QStringLiteral("300")});
    // The first label has its own size, a barcode and the unknown command ^ZZ; the second gives no
    // size, to show the default.
    enviar(impressora.porta(),
           {"^XA^PW600^LL400^FO20,20^BY2^BCN,80,Y,N,N^FD000003^FS^ZZ^XZ^XA^FO1,1^GB9,9,9^FS^XZ"});
    const QString png1 = QDir(pasta.path()).filePath(QStringLiteral("000001.png"));
    ASSERT_TRUE(impressora.esperarSaida(QStringLiteral("label 2 ")));
    // The line names the picture and what it could not show.
    EXPECT_TRUE(impressora.esperarSaida(png1 + u" [Comando ZPL não desenhado: ^ZZ]"_qs))
        << impressora.saida().join(u'\n').toStdString();

    const QImage etiqueta(png1);
    EXPECT_EQ(etiqueta.size(), QSize(600, 400));
    // Reading the barcode back from the picture proves that it was drawn in a readable form, which
    // the size alone would not.
    const QList<test::CodigoLido> lidos = test::LerCodigos(etiqueta);
    ASSERT_EQ(lidos.size(), 1);
    EXPECT_EQ(lidos[0].texto, u"000003");
    // No ^PW nor ^LL: four by six inches at the printer's 300 dpi.
    EXPECT_EQ(QImage(QDir(pasta.path()).filePath(QStringLiteral("000002.png"))).size(),
              QSize(1200, 1800));
}

TEST(Impressora, NamesANewFolderWhenGivenNone) {
    test::SimProcesso impressora({QStringLiteral("impressora")});
    // The reply starts with "ok ", three characters, and the folder follows.
    const QString pasta = impressora.comando(QStringLiteral("dir")).mid(3);
    ASSERT_TRUE(QDir(pasta).exists()) << pasta.toStdString();
    EXPECT_TRUE(impressora.pronto().contains(pasta));
    // A label with nothing between its marks is stored too.
    enviar(impressora.porta(), {"^XA^XZ"});
    ASSERT_TRUE(impressora.esperarSaida(QStringLiteral("label 1 ")));
    EXPECT_EQ(ler(QDir(pasta).filePath(QStringLiteral("000001.zpl"))), QByteArray("^XA^XZ"));
    // The program made this folder itself, so no QTemporaryDir removes it.
    QDir(pasta).removeRecursively();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
