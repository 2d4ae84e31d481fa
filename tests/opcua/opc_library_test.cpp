// libesteira-opc.so against the node-opcua controller simulator: the entry points the station
// calls, in the order it calls them.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "esteira/opc.h"
#include "opc_simulator.h"
#include "ua_client.h"

using esteira::test::OpcSimulator;

namespace {

// Has 31 characters, so it fills slots 0 to 30 of the controller's 32 read slots and leaves slot
// 31 empty; the tests that rebuild or compare the reading rely on that gap.
const char* kBox = "0001234560000004321NA004-12345g";  // 25-character pre-label + weight

EsteiraOpcValue textValue(const char* text) {
    EsteiraOpcValue v{};
    v.kind = ESTEIRA_OPC_TEXT;
    // The value starts zeroed and at most sizeof v.text - 1 bytes are copied, so the last byte
    // stays zero and a longer text is cut but still terminated.
    std::strncpy(v.text, text, sizeof v.text - 1);
    return v;
}

// Everything one ReadOPCItem call hands back, kept together so that a test can check the return
// code, value, time and quality of the same read.
struct Read {
    int32_t rc;
    EsteiraOpcValue value;
    EsteiraOpcFileTime time;
    int32_t quality;
};

// One simulator serves the whole suite, while each test gets its own connection and group. Handles
// therefore never carry over between tests, but simulator state would if SetUp did not reset it.
class OpcLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Short pauses between reconnection attempts keep the restart test quick.
        setenv("ESTEIRA_OPC_RETRY_MS", "100", 1);
        sim_ = new OpcSimulator;
        ASSERT_TRUE(sim_->start()) << sim_->error().toStdString();
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }

    void SetUp() override {
        // A test may leave the simulator stopped, for example when it fails between kill() and the
        // restart; the simulator is started here only if it is not already running.
        ASSERT_TRUE(sim_->running() || sim_->start()) << sim_->error().toStdString();
        // Tests compare writes() with exact lists and expect the identifier to begin at 0, so what
        // an earlier test left in the simulator has to be gone before this one connects.
        sim_->command("clear");
        sim_->command("forget");
        url_ = sim_->url().toStdString();
        conn_ = ConnectOPC("", url_.c_str(), -1);
        ASSERT_GT(conn_, 0);
        int32_t rate = 0;
        float deadBand = 0;
        group_ = AddOPCGroup(conn_, "", &rate, &deadBand);
        ASSERT_GT(group_, 0);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed assertion; conn_ is then still -1 or
        // the failed result, and there is nothing to disconnect.
        if (conn_ > 0) DisconnectOPC(conn_);
    }

    int32_t item(const std::string& name) { return AddOPCItem(conn_, group_, name.c_str()); }

    Read read(int32_t handle) {
        // Zeroed first, so a field the library leaves untouched shows up as 0 rather than as a
        // leftover from another read.
        Read r{};
        r.rc = ReadOPCItem(conn_, group_, handle, &r.value, &r.time, &r.quality);
        return r;
    }

    static OpcSimulator* sim_;
    std::string url_;
    int32_t conn_ = -1;
    int32_t group_ = -1;
};

OpcSimulator* OpcLibraryTest::sim_ = nullptr;

TEST_F(OpcLibraryTest, ListsTheControllerVariablesUnderObjects) {
    const int32_t n = NumberOfOPCItems(conn_);
    ASSERT_EQ(n, 34);  // 32 read slotItems, the identifier and the write item
    std::vector<std::string> names;
    char buffer[100];
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(GetOPCItemName(conn_, i, buffer, sizeof buffer), ESTEIRA_OPC_OK);
        names.emplace_back(buffer);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "ns=1;s=PLC.Read[0]"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "ns=1;s=PLC.Read[31]"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "ns=1;s=PLC.Ident"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "ns=1;s=PLC.Write"), names.end());
    // Valid indexes run from 0 to n - 1, so n is the first one refused. The buffer still holds the
    // last name from the loop, which means the empty string checked next proves the failing call
    // cleared it.
    EXPECT_EQ(GetOPCItemName(conn_, n, buffer, sizeof buffer), ESTEIRA_OPC_ERROR_ARGUMENT);
    EXPECT_STREQ(buffer, "");
    // A small buffer gets the name cut, still terminated.
    ASSERT_EQ(GetOPCItemName(conn_, 0, buffer, 4), ESTEIRA_OPC_OK);
    // Four bytes hold three characters and the terminator.
    EXPECT_EQ(std::strlen(buffer), 3u);
}

// Walks one full cycle on a single connection: ready is written, a box arrives, its identifier and
// slots are read, busy is written. The order matters because each step checks the simulator state
// produced by the one before.
TEST_F(OpcLibraryTest, HandshakeReadyBoxBusy) {
    const int32_t write = item("ns=1;s=PLC.Write");
    const int32_t ident = item("ns=1;s=PLC.Ident");
    ASSERT_GT(write, 0);
    ASSERT_GT(ident, 0);
    std::vector<int32_t> slotItems;
    for (int i = 0; i < 32; ++i) {
        slotItems.push_back(item("ns=1;s=PLC.Read[" + std::to_string(i) + "]"));
        ASSERT_GT(slotItems.back(), 0);
    }

    // Ready: the text "1" reaches the Int16 write item as 1.
    const EsteiraOpcValue ready = textValue("1");
    EXPECT_EQ(WriteOPCItem(conn_, group_, write, &ready, 0), ESTEIRA_OPC_OK);
    EXPECT_EQ(sim_->writes(), QStringList{"1"});

    // With no box present the identifier is a good integer 0, not an empty value; the change to 1
    // further down is what announces the box.
    Read none = read(ident);
    ASSERT_EQ(none.rc, ESTEIRA_OPC_OK);
    EXPECT_EQ(none.value.kind, ESTEIRA_OPC_INTEGER);
    EXPECT_EQ(none.value.integer, 0);

    sim_->command(QStringLiteral("box ") + kBox);
    Read id = read(ident);
    ASSERT_EQ(id.rc, ESTEIRA_OPC_OK);
    EXPECT_EQ(id.quality, ESTEIRA_OPC_QUALITY_GOOD);
    EXPECT_EQ(id.value.kind, ESTEIRA_OPC_INTEGER);
    EXPECT_EQ(id.value.integer, 1);
    ASSERT_GT(id.time, 0);
    double date = 0;
    ASSERT_EQ(ConvertFileTimeToVBDate(&id.time, &date), ESTEIRA_OPC_OK);
    // A VB date counts days from 30 December 1899, and 1 January 1970 is day 25569. Milliseconds
    // are divided by 86400000 per day, so 2 January 1970 at midnight UTC gives 1 + 25569 = 25570.
    // The tolerance of 0.01 day is 14.4 minutes.
    const double today = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() / 86400000.0 + 25569.0;
    EXPECT_NEAR(date, today, 0.01);

    std::string reading;
    // Each slot carries one character code as an integer, for example 48 for '0'. Empty slots are
    // skipped, yet a gap in the middle would still be caught, because the joined text would then
    // be shorter than kBox.
    for (int32_t slot : slotItems) {
        Read r = read(slot);
        ASSERT_EQ(r.rc, ESTEIRA_OPC_OK);
        if (r.value.kind == ESTEIRA_OPC_EMPTY) continue;
        ASSERT_EQ(r.value.kind, ESTEIRA_OPC_INTEGER);
        reading += static_cast<char>(r.value.integer);
    }
    EXPECT_EQ(reading, kBox);

    // Busy: the simulated controller takes its box back.
    const EsteiraOpcValue busy = textValue("0");
    EXPECT_EQ(WriteOPCItem(conn_, group_, write, &busy, 0), ESTEIRA_OPC_OK);
    EXPECT_EQ(sim_->writes(), (QStringList{"1", "0"}));
    EXPECT_EQ(read(ident).value.integer, 0);
}

TEST_F(OpcLibraryTest, IdentifierValuesOfOtherTypesKeepTheirKind) {
    const int32_t ident = item("ns=1;s=PLC.Ident");
    ASSERT_GT(ident, 0);
    sim_->command("ident bool true");
    Read b = read(ident);
    EXPECT_EQ(b.value.kind, ESTEIRA_OPC_BOOLEAN);
    EXPECT_EQ(b.value.boolean, 1);
    sim_->command("ident text 01");
    // The leading zero must survive: had the text been turned into a number, "01" would come back
    // as 1.
    Read t = read(ident);
    EXPECT_EQ(t.value.kind, ESTEIRA_OPC_TEXT);
    EXPECT_STREQ(t.value.text, "01");
    sim_->command("ident empty");
    // An empty value is a successful read with good quality. A read that fails for lack of
    // communication also has the empty kind, so callers have to tell the two apart by return code
    // or quality.
    Read e = read(ident);
    EXPECT_EQ(e.rc, ESTEIRA_OPC_OK);
    EXPECT_EQ(e.value.kind, ESTEIRA_OPC_EMPTY);
    EXPECT_EQ(e.quality, ESTEIRA_OPC_QUALITY_GOOD);
}

TEST_F(OpcLibraryTest, ItemNamesAndHandles) {
    // The simulator's own namespace, by URI.
    EXPECT_GT(item("nsu=urn:esteira:sim:opc;s=PLC.Ident"), 0);
    EXPECT_GT(item("i=2255"), 0);  // the server's namespace array
    // The names fail for different reasons, among them an absent node, an unknown namespace URI, a
    // missing identifier type and a namespace index that is not a number. All give -1, the same
    // result as a wrong group or connection handle.
    for (const char* bad : {"ns=1;s=PLC.Nothing", "nsu=urn:unknown;s=PLC.Ident", "PLC.Ident",
                            "ns=x;s=PLC.Ident", "ns=1;s=", ""})
        EXPECT_EQ(item(bad), -1) << bad;
    EXPECT_EQ(AddOPCItem(conn_, group_ + 100, "ns=1;s=PLC.Ident"), -1);
    EXPECT_EQ(AddOPCItem(conn_ + 100, group_, "ns=1;s=PLC.Ident"), -1);

    Read r = read(12345);
    EXPECT_EQ(r.rc, ESTEIRA_OPC_ERROR_HANDLE);
    EXPECT_EQ(r.quality, ESTEIRA_OPC_QUALITY_BAD);
    const int32_t ident = item("ns=1;s=PLC.Ident");
    EXPECT_EQ(RemoveOPCItem(conn_, group_, ident), ESTEIRA_OPC_OK);
    // A handle is dead once removed: a second removal and a read both report a handle error. The
    // item goes before its group so that these checks run while the group is still valid.
    EXPECT_EQ(RemoveOPCItem(conn_, group_, ident), ESTEIRA_OPC_ERROR_HANDLE);
    EXPECT_EQ(read(ident).rc, ESTEIRA_OPC_ERROR_HANDLE);
    EXPECT_EQ(RemoveOPCGroup(conn_, group_), ESTEIRA_OPC_OK);
    EXPECT_EQ(RemoveOPCGroup(conn_, group_), ESTEIRA_OPC_ERROR_HANDLE);
}

TEST_F(OpcLibraryTest, WritesConvertToTheItemType) {
    const int32_t write = item("ns=1;s=PLC.Write");
    ASSERT_GT(write, 0);
    struct Case {
        EsteiraOpcValue value;
        int32_t rc;
    };
    EsteiraOpcValue real{};
    real.kind = ESTEIRA_OPC_FLOAT;
    real.real = 7.0;
    EsteiraOpcValue big{};
    big.kind = ESTEIRA_OPC_INTEGER;
    big.integer = 70000;
    EsteiraOpcValue yes{};
    yes.kind = ESTEIRA_OPC_BOOLEAN;
    yes.boolean = 1;
    // The target is an Int16. " 12 " loses its spaces, 7.0 becomes 7 and true becomes 1; "abc" is
    // no number, 70000 exceeds 32767 and the empty value has nothing to convert. Only the first
    // three reach the simulator, in this order, which the list compared after the loop depends on.
    const Case cases[] = {
        {textValue(" 12 "), ESTEIRA_OPC_OK},
        {real, ESTEIRA_OPC_OK},
        {yes, ESTEIRA_OPC_OK},
        {textValue("abc"), ESTEIRA_OPC_ERROR_CONVERSION},
        {big, ESTEIRA_OPC_ERROR_CONVERSION},
        {EsteiraOpcValue{}, ESTEIRA_OPC_ERROR_CONVERSION},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteOPCItem(conn_, group_, write, &c.value, 0), c.rc);
    EXPECT_EQ(sim_->writes(), (QStringList{"12", "7", "1"}));
    // The read-only slotItems refuse a write.
    const int32_t slot = item("ns=1;s=PLC.Read[0]");
    const EsteiraOpcValue one = textValue("1");
    // The refusal must surface as a server error, distinct from the conversion errors above.
    EXPECT_EQ(WriteOPCItem(conn_, group_, slot, &one, 0), ESTEIRA_OPC_ERROR_SERVER);
}

TEST_F(OpcLibraryTest, UnreachableServerOrBadNameGivesNoHandle) {
    const std::string closed =
        "opc.tcp://127.0.0.1:" + std::to_string(esteira::test::freeLoopbackPort());
    // The port was free when picked, so no listener is expected there. The calls after it use a
    // wrong scheme, an address without a host and a null address; each must give -1, the value
    // DisconnectOPC then rejects as a handle.
    EXPECT_EQ(ConnectOPC("", closed.c_str(), -1), -1);
    EXPECT_EQ(ConnectOPC("", "http://127.0.0.1:4840", -1), -1);
    EXPECT_EQ(ConnectOPC("", "opc.tcp://:4840", -1), -1);
    EXPECT_EQ(ConnectOPC("", nullptr, -1), -1);
    EXPECT_EQ(DisconnectOPC(-1), ESTEIRA_OPC_ERROR_HANDLE);
}

TEST_F(OpcLibraryTest, ReadsGoBadWhileTheServerIsDownAndRecover) {
    const int32_t write = item("ns=1;s=PLC.Write");
    const int32_t ident = item("ns=1;s=PLC.Ident");
    ASSERT_GT(ident, 0);
    sim_->command("ident int 1");
    ASSERT_EQ(read(ident).quality, ESTEIRA_OPC_QUALITY_GOOD);

    sim_->kill();
    // Repeating the read shows that the failure is stable across calls, and the empty kind shows
    // that the 1 read before the kill is not served again as if it were current.
    for (int i = 0; i < 3; ++i) {
        Read r = read(ident);
        EXPECT_EQ(r.rc, ESTEIRA_OPC_ERROR_COMMUNICATION);
        EXPECT_EQ(r.quality, ESTEIRA_OPC_QUALITY_BAD);
        EXPECT_EQ(r.value.kind, ESTEIRA_OPC_EMPTY);
    }
    const EsteiraOpcValue ready = textValue("1");
    EXPECT_EQ(WriteOPCItem(conn_, group_, write, &ready, 0), ESTEIRA_OPC_ERROR_COMMUNICATION);

    ASSERT_TRUE(sim_->start()) << sim_->error().toStdString();
    sim_->command("ident int 1");
    // The next calls reconnect by themselves (after the short retry pause).
    Read r{};
    // Up to 100 tries with 50 ms between them allow about 5 s plus the time of the calls. The
    // connection, group and item handles from before the kill are used again unchanged, so
    // recovery must not require the caller to add anything anew.
    for (int i = 0; i < 100 && r.quality != ESTEIRA_OPC_QUALITY_GOOD; ++i) {
        r = read(ident);
        if (r.quality != ESTEIRA_OPC_QUALITY_GOOD)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(r.quality, ESTEIRA_OPC_QUALITY_GOOD);
    EXPECT_EQ(r.value.integer, 1);
    EXPECT_EQ(WriteOPCItem(conn_, group_, write, &ready, 0), ESTEIRA_OPC_OK);
    // Just one "1" may arrive: the write that failed while the server was down must not be
    // delivered after the reconnection.
    EXPECT_EQ(sim_->writes(), QStringList{"1"});
}

// Reads and writes run at the same time on the same connection and group handles. The threads only
// count successes, and the checks wait until both have been joined.
TEST_F(OpcLibraryTest, TwoThreadsShareOneConnection) {
    const int32_t write = item("ns=1;s=PLC.Write");
    const int32_t ident = item("ns=1;s=PLC.Ident");
    sim_->command("ident int 1");
    constexpr int kRounds = 150;
    std::atomic<int> goodReads{0}, goodWrites{0};
    std::thread reader([&] {
        for (int i = 0; i < kRounds; ++i) {
            Read r = read(ident);
            if (r.rc == ESTEIRA_OPC_OK && r.value.integer == 1) ++goodReads;
        }
    });
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Alternates "2" and "1" and avoids "0", which makes the simulator take its box back
            // and would turn the identifier the reader expects to be 1 into 0.
            const EsteiraOpcValue v = textValue(i % 2 ? "1" : "2");
            if (WriteOPCItem(conn_, group_, write, &v, 0) == ESTEIRA_OPC_OK) ++goodWrites;
        }
    });
    reader.join();
    writer.join();
    EXPECT_EQ(goodReads, kRounds);
    EXPECT_EQ(goodWrites, kRounds);
    // One recorded write per round means that none was lost or sent twice while the reader was
    // using the connection.
    EXPECT_EQ(sim_->writes().size(), kRounds);
}

// The client itself, with the smallest buffers the protocol allows: requests and answers of
// several chunks, and a secure channel renewed before its token runs out.
TEST_F(OpcLibraryTest, ClientSplitsAndJoinsChunksAndRenewsItsChannel) {
    using namespace esteira::opc;
    ClientOptions options;
    options.receiveBufferSize = options.sendBufferSize = ua::kMinBufferSize;
    options.channelLifetimeMs = 2500;  // the server's minimum
    Client client(url_, options);
    // A lambda rather than a fixed time, so each call gets a fresh 5 s; one shared deadline would
    // be partly used up by the sleeps below.
    auto deadline = [] { return Clock::now() + std::chrono::seconds(5); };
    client.connect(deadline());
    sim_->command(QStringLiteral("box ") + kBox);

    std::vector<ua::ReadValueId> nodes;
    for (int i = 0; i < 640; ++i)
        nodes.push_back({ua::NodeId::stringId("PLC.Read[" + std::to_string(i % 32) + "]", 1)});
    const auto values = client.read(nodes, deadline());
    ASSERT_EQ(values.size(), nodes.size());
    // The 640 requests repeat the 32 slots 20 times, and results must come back in request order.
    // Index 33 maps to slot 1 and must hold kBox[1], while 31, 63 and so on map to the empty slot
    // 31 and must be Null.
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t slot = i % 32;
        if (slot < std::strlen(kBox))
            EXPECT_EQ(values[i].value.integer, kBox[slot]) << i;
        else
            EXPECT_EQ(values[i].value.type, ua::BuiltinType::Null) << i;
    }

    const uint32_t firstToken = client.tokenId();
    // 75 % of 2500 ms is 1875 ms, so after 2000 ms a renewal is due while the old token is still
    // valid. The next read must succeed and leave a different token behind.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));  // past 75 % of the lifetime
    EXPECT_EQ(client.read({{ua::NodeId::stringId("PLC.Ident", 1)}}, deadline())[0].value.integer,
              1);
    EXPECT_NE(client.tokenId(), firstToken);
    // About 4000 ms have now passed since the first token was noted, well beyond its 2500 ms, so
    // this read depends on the renewal having worked.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(client.read({{ua::NodeId::stringId("PLC.Ident", 1)}}, deadline())[0].value.integer,
              1);
    EXPECT_TRUE(client.isConnected());
    client.disconnect(deadline());
    EXPECT_FALSE(client.isConnected());
}

}  // namespace
