// A Torfresma line's controller port end to end: the station window runs line 3 of the demo plant
// with the production cycle, on both engines, and a loopback socket plays the controller. Every
// message gets one reply: a fragment ended by a quiet line, an over-long message, each reading of
// a burst beyond the mailbox; a flood of garbage closes its connection with few events.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "espera.h"
#include "host/trabalhos_pendentes.h"
#include "linha_janela.h"
#include "sql_teste.h"
#include "station/ciclo/ciclo_producao.h"
#include "station/comum/alarmes_estacao.h"
#include "station/janela/producao_automatizada.h"
#include "station/leitura/thread_leitura.h"
#include "test_database.h"

namespace esteira::station {
namespace {

using test::ate;
using test::portaLivre;

constexpr int kPrazoMs = 30000;  // a bound for a stuck station, not a speed goal
constexpr int kSilencioMs = 300;
constexpr int kInvalidasPorSegundo = 20;

// A Torfresma reading of line 3's product whose pre-label does not exist: ERROR_0004.
QByteArray leituraSemPreEtiqueta(int n) {
    return QStringLiteral("0000010039%1R1005%25600g").arg(n, 9, 10, QLatin1Char('0')).toLatin1();
}

using test::contar;
using test::sql;

class PortaTorfresma : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::garantirAplicacaoEstacao("porta_torfresma_test"); }

    void SetUp() override {
        ASSERT_TRUE(pasta_.isValid());
        const QString ini = pasta_.filePath(QStringLiteral("esteira.ini"));
        QFile arquivo(ini);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        arquivo.write(
            QStringLiteral("[torfresma]\nsilencioMs=%1\nmensagensInvalidasPorSegundo=%2\n")
                .arg(kSilencioMs)
                .arg(kInvalidasPorSegundo)
                .toLatin1());
        arquivo.close();
        configuracaoAnterior_ = qgetenv("ESTEIRA_CONFIG");
        qputenv("ESTEIRA_CONFIG", ini.toLocal8Bit());

        banco_.connect(db::Data_Base());
        porta_ = portaLivre();
        teste::apontarLinhaTorfresma(porta_, 0);
        linha_.emplace();
        linha_->abrir();
        ASSERT_TRUE(linha_->iniciar()) << linha_->mensagens.join(u'\n').toStdString();
        eventosAntes_ = eventos();
    }
    void TearDown() override {
        linha_.reset();
        EXPECT_TRUE(host::aguardarTrabalhos(QDeadlineTimer(kPrazoMs)).isEmpty());
        db::Data_Base().close();
        qputenv("ESTEIRA_CONFIG", configuracaoAnterior_);
    }

    // A controller connection the station has taken.
    std::unique_ptr<QTcpSocket> conectar() {
        auto s = std::make_unique<QTcpSocket>();
        const qsizetype conexoes = linhasDoLog(QStringLiteral("Torfresma: conexão de "));
        s->connectToHost(QHostAddress::LocalHost, porta_);
        EXPECT_TRUE(s->waitForConnected(kPrazoMs));
        EXPECT_TRUE(
            ate([&] { return linhasDoLog(QStringLiteral("Torfresma: conexão de ")) > conexoes; }));
        return s;
    }
    // The replies received so far on a connection ("200: ..." or "400: ...", no line end).
    QStringList respostas(QTcpSocket& s) {
        recebido_[&s] += QString::fromLatin1(s.readAll());
        static const QRegularExpression inicio(QStringLiteral("(?=[24]00: )"));
        return recebido_[&s].split(inicio, Qt::SkipEmptyParts);
    }
    bool aguardarRespostas(QTcpSocket& s, qsizetype n) {
        return ate([&] { return respostas(s).size() >= n; });
    }
    qint64 eventos() {
        return contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"));
    }
    qsizetype linhasDoLog(const QString& texto) {
        return std::count_if(linha_->log.cbegin(), linha_->log.cend(),
                             [&](const QString& l) { return l.contains(texto); });
    }

    QTemporaryDir pasta_;
    QByteArray configuracaoAnterior_;
    test::TestDatabase banco_{true};
    quint16 porta_ = 0;
    std::optional<teste::LinhaNaJanela> linha_;
    std::map<QTcpSocket*, QString> recebido_;
    qint64 eventosAntes_ = 0;
};

TEST_F(PortaTorfresma, AFragmentEndedByAQuietLineAndAnOverLongMessageGetOneRejectionEach) {
    auto controlador = conectar();
    // The controller resets in the middle of a send: the fragment is rejected once the line
    // is quiet, and the next reading is not glued to it.
    const QByteArray fragmento = leituraSemPreEtiqueta(1).left(22);
    controlador->write(fragmento);
    ASSERT_TRUE(aguardarRespostas(*controlador, 1)) << linha_->log.join(u'\n').toStdString();
    EXPECT_TRUE(respostas(*controlador)[0].startsWith(QStringLiteral("400: ERROR_0001")));
    controlador->write(leituraSemPreEtiqueta(2));
    ASSERT_TRUE(aguardarRespostas(*controlador, 2));
    EXPECT_TRUE(respostas(*controlador)[1].startsWith(QStringLiteral("400: ERROR_0004")));

    // Over-long: one message, cut to its start; its tail is no box.
    const QByteArray longa = QByteArray(300, '7') + "g";
    controlador->write(longa + leituraSemPreEtiqueta(3));
    ASSERT_TRUE(aguardarRespostas(*controlador, 4));
    QTest::qWait(kSilencioMs * 2);
    const QStringList r = respostas(*controlador);
    EXPECT_EQ(r.size(), 4) << r.join(u'\n').toStdString();
    EXPECT_TRUE(r[2].startsWith(QStringLiteral("400: ERROR_0002"))) << r[2].toStdString();
    EXPECT_TRUE(r[3].startsWith(QStringLiteral("400: ERROR_0004"))) << r[3].toStdString();
    EXPECT_EQ(eventos(), eventosAntes_ + 4);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                                    " where string_plc = '%1'")
                         .arg(QString(128, u'7'))),
              1);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from kesto_pcp.producao_automatica"
                                    " where string_plc = '%1'")
                         .arg(QString::fromLatin1(fragmento))),
              1);
}

TEST_F(PortaTorfresma, ABurstBeyondTheMailboxIsAnsweredInFull) {
    auto controlador = conectar();
    constexpr int kLeituras = 80;
    QByteArray rajada;
    for (int i = 0; i < kLeituras; ++i)
        rajada += leituraSemPreEtiqueta(100 + i);
    controlador->write(rajada);
    ASSERT_TRUE(aguardarRespostas(*controlador, kLeituras)) << respostas(*controlador).size();
    const QStringList r = respostas(*controlador);
    EXPECT_EQ(r.size(), kLeituras);
    EXPECT_EQ(r.filter(QRegularExpression(QStringLiteral("^400: ERROR_0004"))).size(), kLeituras);
    EXPECT_EQ(eventos(), eventosAntes_ + kLeituras);
    EXPECT_EQ(linhasDoLog(QStringLiteral("descartada")), 0);
}

TEST_F(PortaTorfresma, AFloodOfGarbageClosesItsConnectionWithFewEvents) {
    auto lixo = conectar();
    lixo->write(QByteArray(1024 * 1024, 'g'));
    ASSERT_TRUE(ate([&] { return lixo->state() == QAbstractSocket::UnconnectedState; }))
        << linha_->log.join(u'\n').toStdString();
    EXPECT_EQ(linhasDoLog(QStringLiteral("mensagens que não são leituras")), 1);

    // The line goes on: a box of another connection is answered after the few garbage boxes.
    auto controlador = conectar();
    controlador->write(leituraSemPreEtiqueta(1));
    ASSERT_TRUE(aguardarRespostas(*controlador, 1));
    EXPECT_TRUE(respostas(*controlador)[0].startsWith(QStringLiteral("400: ERROR_0004")));
    const qint64 novos = eventos() - eventosAntes_;
    EXPECT_GE(novos, 2);
    EXPECT_LE(novos, kInvalidasPorSegundo + 1);
}

// A running line without a controller connection: after [torfresma] alarmeSemConexaoS the band
// and the station's row say so; a connection closes the alarm, losing it opens it again.
TEST_F(PortaTorfresma, NoControllerConnectionOpensTheControllerAlarmUntilOneComes) {
    // The fixture's line waits the default 10 s: started again with 1 s.
    linha_->botao->click();
    ASSERT_TRUE(ate([] { return !ThreadLeituraAtual; }));
    QFile arquivo(pasta_.filePath(QStringLiteral("esteira.ini")));
    ASSERT_TRUE(arquivo.open(QIODevice::Append));
    arquivo.write("alarmeSemConexaoS=1\n");
    arquivo.close();
    linha_->botao->click();
    ASSERT_EQ(linha_->botao->text(), QStringLiteral("Parar"));

    const AlarmesEstacao& alarmes = linha_->janela->estado().alarmes;
    const auto alarmeGravado = [] {
        return test::valor(
            QStringLiteral("select alarme from kesto_pcp.estado_linha_automatizada"
                           " where id_linha_producao = 3"));
    };
    ASSERT_TRUE(ate([&] { return alarmes.aberto(CausaAlarme::Controlador); }));
    const QString texto =
        QStringLiteral(
            "Controlador desconectado: nenhuma conexão do controlador Torfresma na "
            "porta %1")
            .arg(porta_);
    EXPECT_EQ(alarmes.maisAntigo()->texto(), texto);
    // The band follows the alarms by a queued signal.
    const auto* faixa = linha_->janela->findChild<QLabel*>(QStringLiteral("pnAlarme"));
    EXPECT_TRUE(ate([&] { return faixa->isVisible(); }));
    ASSERT_TRUE(ate([&] { return alarmeGravado().toString() == texto; }));

    auto controlador = conectar();
    ASSERT_TRUE(ate([&] { return !alarmes.aberto(CausaAlarme::Controlador); }));
    ASSERT_TRUE(ate([&] { return alarmeGravado().isNull(); }));
    QTest::qWait(1500);
    EXPECT_FALSE(alarmes.aberto(CausaAlarme::Controlador)) << "a connection keeps it closed";

    controlador->disconnectFromHost();
    controlador.reset();
    ASSERT_TRUE(ate([&] { return alarmes.aberto(CausaAlarme::Controlador); }));
}

}  // namespace
}  // namespace esteira::station
