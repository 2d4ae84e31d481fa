// The station's OPC tag link: start, handshake, errors and rows in the order the station
// records them, with the real library file (present or missing), the node-opcua simulator (up or
// down) and a real database.

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include "db/connection.h"
#include "db/query.h"
#include "devices/opc/ligacao_opc.h"
#include "opc_simulator.h"
#include "test_database.h"

using namespace esteira;
using namespace esteira::devices;

namespace {

// Runs the station's tag link from start to stop against a live simulator, a missing library,
// missing tag names and an unreachable server. The fixture builds a link whose callbacks record
// errors, warnings, form stops and database rows. A test prepares the parameter row and the
// library first, calls Iniciar, and then compares what was recorded. The simulator is shared by
// the fixture's tests and gets its reset commands before each one, while the records start empty
// each time. The last test needs neither and covers the conversion of names and values to text.
const QString kBox = QStringLiteral("0001234560000004321NA004-12345g");

// The real library, counting the calls that tear a link down.
class ContaChamadas : public ClienteOpc {
public:
    // Takes ownership of the real client; the calls are forwarded with their arguments and results
    // unchanged.
    explicit ContaChamadas(std::unique_ptr<ClienteOpc> real) : real_(std::move(real)) {}
    // Counts item removals, group removals and disconnections together, so zero proves that none
    // of the three was attempted.
    int remocoes = 0;
    int32_t ConnectOPC(const char* m, const char* s, int32_t b) override {
        return real_->ConnectOPC(m, s, b);
    }
    int32_t AddOPCGroup(int32_t c, const char* g, int32_t* t, float* d) override {
        return real_->AddOPCGroup(c, g, t, d);
    }
    int32_t NumberOfOPCItems(int32_t c) override { return real_->NumberOfOPCItems(c); }
    int32_t GetOPCItemName(int32_t c, int32_t i, char* n, int32_t t) override {
        return real_->GetOPCItemName(c, i, n, t);
    }
    int32_t AddOPCItem(int32_t c, int32_t g, const char* i) override {
        return real_->AddOPCItem(c, g, i);
    }
    int32_t ReadOPCItem(int32_t c, int32_t g, int32_t i, EsteiraOpcValue* v, EsteiraOpcFileTime* h,
                        int32_t* q) override {
        return real_->ReadOPCItem(c, g, i, v, h, q);
    }
    int32_t ConvertFileTimeToVBDate(const EsteiraOpcFileTime* h, double* d) override {
        return real_->ConvertFileTimeToVBDate(h, d);
    }
    int32_t WriteOPCItem(int32_t c, int32_t g, int32_t i, const EsteiraOpcValue* v,
                         int32_t a) override {
        return real_->WriteOPCItem(c, g, i, v, a);
    }
    int32_t RemoveOPCItem(int32_t c, int32_t g, int32_t i) override {
        // Counted before the call is forwarded, so an attempt that fails still shows up.
        ++remocoes;
        return real_->RemoveOPCItem(c, g, i);
    }
    int32_t RemoveOPCGroup(int32_t c, int32_t g) override {
        ++remocoes;
        return real_->RemoveOPCGroup(c, g);
    }
    int32_t DisconnectOPC(int32_t c) override {
        ++remocoes;
        return real_->DisconnectOPC(c);
    }

private:
    std::unique_ptr<ClienteOpc> real_;
};

class LigacaoOpcTest : public ::testing::Test {
protected:
    // One simulator serves the whole suite, so it is started once here and not in SetUp.
    static void SetUpTestSuite() {
        sim_ = new test::OpcSimulator;
        ASSERT_TRUE(sim_->start()) << sim_->error().toStdString();
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }

    // Tests compare the complete list of writes(), so the shared simulator has to be reset before
    // each of them; the parameter row then points at its address.
    void SetUp() override {
        sim_->command("clear");
        sim_->command("forget");
        database_.connect(conexao_);
        gravarNomes(sim_->url());
    }

    // Deletes before inserting the fixed id 1, so a test can call this again with another server
    // address and still have a single row. It must run before Iniciar for the link to see the new
    // address.
    void gravarNomes(const QString& servidor) {
        conexao_.execute(QStringLiteral("delete from kesto_pcp.parametro_balanca"));
        conexao_.execute(
            QStringLiteral("insert into kesto_pcp.parametro_balanca (id_parametro_balanca, "
                           "codigo_empresa, estacao, plc_comunicacao, plc_tag_server, "
                           "plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1) "
                           "values (1, 7, 'ESTACAO1', 'OPC', :s, 'ns=1;s=PLC.Ident', "
                           "'ns=1;s=PLC.Read', 'ns=1;s=PLC.Write')"),
            {{QStringLiteral("s"), servidor}});
    }

    // The link with an environment that records what the station would see.
    std::unique_ptr<LigacaoOpc> ligacao(
        std::function<std::unique_ptr<ClienteOpc>()> carregar = {}) {
        // The callbacks capture the fixture by pointer, so a link must be destroyed before the
        // fixture; the tests hold theirs in a local variable.
        AmbienteLigacaoOpc a;
        a.definirEstadoErro = [this](const QString& e) { erros_ << e; };
        // Goes through the real row writer, so linhasErro() later reads back what was actually
        // stored in the database.
        a.registrarLinhaErro = [this](const QVariant& linha, const QString& e) {
            registrarErroProducao(conexao_, linha, e);
        };
        a.mostrarAdvertencia = [this](const QString& t) { avisos_ << t; };
        a.pararFormulario = [this] { ++paradas_; };
        // An empty function leaves the choice of library to the link itself.
        a.carregarBiblioteca = std::move(carregar);
        // The names are read from the database when the link asks for them, so a test may change
        // or delete the row after building the link but before starting it.
        a.lerNomes = [this] { return lerNomesTagOpc(conexao_, 7, QStringLiteral("ESTACAO1")); };
        return std::make_unique<LigacaoOpc>(QStringLiteral("Asuan"), a);
    }

    // Error rows as (line, message), oldest first.
    QStringList linhasErro() {
        QStringList out;
        db::Query q(QStringLiteral("select id_linha_producao, mensagem_erro, usuario_criacao, "
                                   "data_criacao from kesto_pcp.producao_automatica "
                                   "order by id_producao_automatica"),
                    conexao_);
        for (q.open(); !q.eof(); q.next()) {
            // The creation time is checked here because its value differs on each run and can't be
            // part of the compared text.
            EXPECT_FALSE(q.field(QStringLiteral("data_criacao")).isNull());
            out << q.field(QStringLiteral("id_linha_producao")).asString() + ":" +
                       q.field(QStringLiteral("mensagem_erro")).asString();
        }
        return out;
    }

    // The reading the station assembles from slots 0 to 31.
    QString leitura(LigacaoOpc& l) {
        QString texto;
        // The upper bound is included: slots 0 to 31 take 32 reads.
        for (int slot = 0; slot <= l.QtdeTagLeitura(); ++slot) {
            const QString v = l.LerTagOPC(slot);
            // Each value is a character code in decimal, so "48" adds the character 0. An empty
            // value must be skipped, because toInt would turn it into a null character inside the
            // text.
            if (!v.isEmpty()) texto += QChar(v.toInt());
        }
        return texto;
    }

    static test::OpcSimulator* sim_;
    // Declared before the connection, so the connection is destroyed first, while its database
    // still exists.
    test::TestDatabase database_;
    db::Connection conexao_{QStringLiteral("ligacao_opc_test")};
    QStringList erros_, avisos_;
    int paradas_ = 0;
};

// A static member that isn't inline needs this one definition outside the class.
test::OpcSimulator* LigacaoOpcTest::sim_ = nullptr;

// Follows one box through the handshake: write "1", see the identifier turn to "1", read the
// slots, write "0", and see the identifier fall back to "0".
TEST_F(LigacaoOpcTest, StartsAndRunsTheHandshake) {
    auto l = ligacao();  // the library from the program's folder
    l->Iniciar(10, 20);
    EXPECT_TRUE(erros_.isEmpty()) << erros_.join('\n').toStdString();
    EXPECT_TRUE(linhasErro().isEmpty());
    EXPECT_NE(l->myconnectionhandle(), -1);
    // 34 items are the 32 reading slots plus the identifier and the write item.
    EXPECT_EQ(l->mynumselecteditems(), 34);
    EXPECT_EQ(l->nomesServidor().size(), 34);
    EXPECT_EQ(l->nomes().TagRead, "ns=1;s=PLC.Read");

    l->EscreverTagOPC(kSlotEscrita, "1");  // Aguardando
    // A write returns before it has reached the controller, so the simulator's list can be
    // compared only after this wait.
    l->aguardarEscritas();
    EXPECT_EQ(sim_->writes(), QStringList{"1"});
    EXPECT_EQ(l->LerTagOPC(kSlotIdentificador), "0");

    sim_->command("box " + kBox);
    EXPECT_EQ(l->LerTagOPC(kSlotIdentificador), "1");
    EXPECT_EQ(l->myquality(), ESTEIRA_OPC_QUALITY_GOOD);
    // The 60 second margin absorbs clock and polling delays but still catches a timestamp shifted
    // by a time zone, which would be off by many minutes.
    EXPECT_LT(qAbs(l->mytimestamp().secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_EQ(leitura(*l), kBox);

    l->EscreverTagOPC(kSlotEscrita, "0");  // Sincronizar
    l->aguardarEscritas();
    EXPECT_EQ(sim_->writes(), (QStringList{"1", "0"}));
    EXPECT_EQ(l->LerTagOPC(kSlotIdentificador), "0");  // the controller took the box back

    // Identifiers that are not exactly "1" mean no box.
    sim_->command("ident bool true");
    EXPECT_EQ(l->LerTagOPC(kSlotIdentificador), "True");
    sim_->command("ident text 01");
    EXPECT_EQ(l->LerTagOPC(kSlotIdentificador), "01");

    // A slot with an empty value adds no character.
    sim_->command("box " + kBox);
    sim_->command("slot 3 empty");
    // Slot 3 holds the fourth character, the first "1", so the expected text begins "000234" where
    // the box begins "0001234". The copy is needed because remove changes the string it is called
    // on.
    EXPECT_EQ(leitura(*l), QString(kBox).remove(3, 1));

    l->Parar();
    EXPECT_EQ(l->myconnectionhandle(), -1);
    EXPECT_EQ(l->mynumselecteditems(), 0);
    // Reading after the stop throws instead of returning an empty text, which could be taken for
    // an empty slot.
    EXPECT_THROW(l->LerTagOPC(kSlotIdentificador), std::runtime_error);
}

TEST_F(LigacaoOpcTest, MissingLibraryReportsEveryStepInOrder) {
    const QString ausente = QDir::temp().filePath("nao-existe/libesteira-opc.so");
    auto l = ligacao([&] { return std::unique_ptr<ClienteOpc>(BibliotecaOpc::carregar(ausente)); });
    l->Iniciar(10, 20);
    QStringList esperados{kErro9994, kErro9995};
    QStringList linhas{"10:" + kErro9994};
    for (int i = 0; i < 34; ++i) {
        esperados << kErro9996;
        linhas << "20:" + kErro9996;
    }
    EXPECT_EQ(erros_, esperados);
    EXPECT_EQ(linhasErro(), linhas);
    EXPECT_EQ(avisos_, QStringList{kErro9995});
    EXPECT_EQ(paradas_, 1);
    EXPECT_EQ(l->myconnectionhandle(), -1);
    l->Parar();
    EXPECT_THROW(l->LerTagOPC(kSlotIdentificador), std::runtime_error);
    l->EscreverTagOPC(kSlotEscrita, "0");  // nothing to write to, and no crash
}

TEST_F(LigacaoOpcTest, MissingTagNamesGiveError9994) {
    conexao_.execute(QStringLiteral("delete from kesto_pcp.parametro_balanca"));
    auto l = ligacao();
    l->Iniciar(10, 20);
    // Checked as fatal because the next lines index the list.
    ASSERT_GE(erros_.size(), 2);
    EXPECT_EQ(erros_[0], kErro9994);
    EXPECT_EQ(erros_[1], kErro9995);  // no server name to connect to
    // value(0) gives an empty string when there are no rows, so the comparison fails cleanly
    // instead of reading past the end.
    EXPECT_EQ(linhasErro().value(0), "10:" + kErro9994);
}

TEST_F(LigacaoOpcTest, UnreachableServerGivesError9995AndStoppingDoesNothing) {
    gravarNomes(QStringLiteral("opc.tcp://127.0.0.1:%1").arg(test::freeLoopbackPort()));
    // A plain pointer to an object the link will own; it may be used only while the link is alive.
    ContaChamadas* contador = nullptr;
    auto l = ligacao([&] {
        auto c = std::make_unique<ContaChamadas>(BibliotecaOpc::carregar(
            QDir(pastaProgramaHospedeiro()).filePath(kArquivoBibliotecaOpc)));
        contador = c.get();
        return std::unique_ptr<ClienteOpc>(std::move(c));
    });
    l->Iniciar(10, 20);
    ASSERT_FALSE(erros_.isEmpty());
    EXPECT_EQ(erros_[0], kErro9995);
    // The library and the names are both present here, so only the connection fails.
    EXPECT_FALSE(erros_.contains(kErro9994));
    EXPECT_EQ(avisos_, QStringList{kErro9995});
    EXPECT_EQ(paradas_, 1);
    // The registrations were still tried, each with its row.
    EXPECT_EQ(erros_.count(kErro9996), 34);
    EXPECT_EQ(linhasErro().size(), 34);

    l->Parar();
    // Proves that the link really asked for this library; otherwise the zero count below would say
    // nothing.
    ASSERT_NE(contador, nullptr);
    EXPECT_EQ(contador->remocoes, 0);
    EXPECT_EQ(l->myconnectionhandle(), -1);
}

TEST_F(LigacaoOpcTest, WritesOnlyOnAsuanLines) {
    AmbienteLigacaoOpc a;
    // The other callbacks stay empty, since this test looks only at what reached the simulator.
    a.lerNomes = [this] { return lerNomesTagOpc(conexao_, 7, QStringLiteral("ESTACAO1")); };
    LigacaoOpc outra(QStringLiteral("Torfresma"), a);
    outra.Iniciar(10, 20);
    outra.EscreverTagOPC(kSlotEscrita, "1");
    // Without this wait, a write still queued could arrive after the list was found empty.
    outra.aguardarEscritas();
    EXPECT_TRUE(sim_->writes().isEmpty());
}

TEST(LigacaoOpcNomes, NamesAreCutAt100SingleByteCharacters) {
    const QString longo = QString(120, QLatin1Char('x'));
    // 120 characters go in and 100 bytes come out.
    EXPECT_EQ(nomeOpc(longo), QByteArray(100, 'x'));
    // Accented letters take one Latin-1 byte each, so four characters give four bytes.
    EXPECT_EQ(nomeOpc(QStringLiteral("ação")), QByteArray("a\xe7\xe3o"));
    // Only the low byte of the code survives, 0x01 of 0x4101, rather than a replacement character.
    EXPECT_EQ(nomeOpc(QString(QChar(0x4101))), QByteArray("\x01"));

    EsteiraOpcValue v{};
    EXPECT_EQ(textoValorOpc(v), "");
    v.kind = ESTEIRA_OPC_FLOAT;
    v.real = 1.5;
    // The decimal separator is a comma; 1.5 is exact in binary, so no rounding blurs the result.
    EXPECT_EQ(textoValorOpc(v), "1,5");
    v.kind = ESTEIRA_OPC_BOOLEAN;
    v.boolean = 1;
    EXPECT_EQ(textoValorOpc(v), "True");
}

}  // namespace
