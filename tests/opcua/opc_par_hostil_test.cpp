// libesteira-opc.so against a hostile server: whatever the peer does, every entry point returns
// a result (never an exception) and every call stays within its bounds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "esteira/opc.h"
#include "par_hostil.h"

using esteira::test::ParHostil;

namespace {

class OpcParHostilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the bounds under test may end a call; every failed call tries the next
        // connection at once.
        setenv("ESTEIRA_OPC_TIMEOUT_MS", "60000", 1);
        setenv("ESTEIRA_OPC_RETRY_MS", "1", 1);
    }

    int32_t conectar() {
        conexao_ = ConnectOPC("", par_.url().c_str(), -1);
        int32_t taxa = 0;
        float bandaMorta = 0;
        grupo_ = AddOPCGroup(conexao_, "", &taxa, &bandaMorta);
        return conexao_;
    }
    void TearDown() override {
        if (conexao_ > 0) DisconnectOPC(conexao_);
    }

    ParHostil par_;
    int32_t conexao_ = -1;
    int32_t grupo_ = -1;
};

TEST_F(OpcParHostilTest, AcknowledgementWithNoRoomForARequestIsAFailedCall) {
    ASSERT_GT(conectar(), 0);
    const int32_t item = AddOPCItem(conexao_, grupo_, "ns=1;s=Ident");
    ASSERT_GT(item, 0);

    // The controller restarts and from then on acknowledges limits no request fits in.
    par_.ackHostilDesde(par_.conexoes() + 1);
    par_.derrubarConexoes();
    EsteiraOpcValue um{};
    um.kind = ESTEIRA_OPC_TEXT;
    std::strcpy(um.text, "1");
    for (int volta = 0; volta < 3; ++volta) {
        EsteiraOpcValue valor{};
        EsteiraOpcFileTime hora = 1;
        int32_t qualidade = ESTEIRA_OPC_QUALITY_GOOD;
        int32_t rc = 0;
        EXPECT_NO_THROW(rc = ReadOPCItem(conexao_, grupo_, item, &valor, &hora, &qualidade));
        EXPECT_LT(rc, 0);
        EXPECT_EQ(qualidade, ESTEIRA_OPC_QUALITY_BAD);
        EXPECT_EQ(valor.kind, ESTEIRA_OPC_EMPTY);
        EXPECT_EQ(hora, 0);
        EXPECT_NO_THROW(rc = WriteOPCItem(conexao_, grupo_, item, &um, 0));
        EXPECT_LT(rc, 0);
        EXPECT_NO_THROW(rc = AddOPCItem(conexao_, grupo_, "ns=1;s=Write"));
        EXPECT_EQ(rc, -1);
        EXPECT_NO_THROW(rc = NumberOfOPCItems(conexao_));
        EXPECT_EQ(rc, -1);
    }
    // The calls did meet the hostile acknowledgement on a new connection.
    EXPECT_GE(par_.conexoes(), 2);
    // A first connection to such a server gets no handle either.
    int32_t outra = 0;
    EXPECT_NO_THROW(outra = ConnectOPC("", par_.url().c_str(), -1));
    EXPECT_EQ(outra, -1);
}

TEST_F(OpcParHostilTest, EndlessContinuationPointsEndTheBrowseWithinItsBounds) {
    ASSERT_GT(conectar(), 0);
    par_.browseSemFim(true);
    const int32_t n = NumberOfOPCItems(conexao_);
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 5000);
    // 100 continuation rounds at most (the peer hangs up after 1000).
    EXPECT_LE(par_.browseNextPedidos(), 100);
    char nome[100];
    ASSERT_EQ(GetOPCItemName(conexao_, 0, nome, sizeof nome), ESTEIRA_OPC_OK);
    EXPECT_EQ(std::string(nome), "ns=1;i=1000");
    // The session is still good for the station's work.
    par_.browseSemFim(false);
    EXPECT_GT(AddOPCItem(conexao_, grupo_, "ns=1;s=Ident"), 0);
}

}  // namespace
