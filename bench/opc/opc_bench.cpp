// One box on an "Asuan" line costs one read of the identifier per turn and, with a box, 32 slot
// reads. Measured against the node-opcua simulator on loopback; the last case reads the 32
// slotItems in one request, the ratio to the per-slot reads is what one request per slot costs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "esteira/opc.h"
#include "opc_simulator.h"
#include "ua_client.h"

namespace {

struct Link {
    esteira::test::OpcSimulator sim;
    int32_t conn = -1, group = -1, ident = -1;
    std::vector<int32_t> slotItems;

    Link() {
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", sim.error().toStdString().c_str());
            std::exit(1);
        }
        sim.command("box 0001234560000004321NA004-12345g");
        const std::string url = sim.url().toStdString();
        conn = ConnectOPC("", url.c_str(), -1);
        group = AddOPCGroup(conn, "", nullptr, nullptr);
        ident = AddOPCItem(conn, group, "ns=1;s=PLC.Ident");
        for (int i = 0; i < 32; ++i)
            slotItems.push_back(
                AddOPCItem(conn, group, ("ns=1;s=PLC.Read[" + std::to_string(i) + "]").c_str()));
    }
    ~Link() { DisconnectOPC(conn); }
};

Link& link() {
    static Link l;
    return l;
}

void BM_ReadIdentifier(benchmark::State& state) {
    Link& l = link();
    EsteiraOpcValue v;
    EsteiraOpcFileTime t;
    int32_t q;
    for (auto _ : state) {
        if (ReadOPCItem(l.conn, l.group, l.ident, &v, &t, &q) != ESTEIRA_OPC_OK)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ReadIdentifier)->Unit(benchmark::kMicrosecond);

void BM_Read32SlotsOneByOne(benchmark::State& state) {
    Link& l = link();
    EsteiraOpcValue v;
    EsteiraOpcFileTime t;
    int32_t q;
    for (auto _ : state) {
        for (int32_t slot : l.slotItems)
            if (ReadOPCItem(l.conn, l.group, slot, &v, &t, &q) != ESTEIRA_OPC_OK)
                state.SkipWithError("read failed");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_Read32SlotsOneByOne)->Unit(benchmark::kMicrosecond);

void BM_Read32SlotsOneRequest(benchmark::State& state) {
    using namespace esteira::opc;
    Link& l = link();
    Client client(l.sim.url().toStdString());
    client.connect(Clock::now() + std::chrono::seconds(5));
    std::vector<ua::ReadValueId> nodes;
    for (int i = 0; i < 32; ++i)
        nodes.push_back({ua::NodeId::stringId("PLC.Read[" + std::to_string(i) + "]", 1)});
    for (auto _ : state)
        benchmark::DoNotOptimize(client.read(nodes, Clock::now() + std::chrono::seconds(5)));
    client.disconnect(Clock::now() + std::chrono::seconds(5));
}
BENCHMARK(BM_Read32SlotsOneRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
