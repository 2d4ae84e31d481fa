#pragma once

// An OPC UA server of the tests' own, on 127.0.0.1 and a port the system picks: it speaks just
// enough of the protocol (security None, anonymous) for the client to open a session, register
// items of namespace 1 (Int16), read, write and browse them, and misbehaves when told to.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace esteira::test {

class ParHostil {
public:
    ParHostil();
    ~ParHostil();
    ParHostil(const ParHostil&) = delete;
    ParHostil& operator=(const ParHostil&) = delete;

    std::string url() const;

    // Connections from the n-th on (1 = the first) get an acknowledgement whose message limit
    // leaves room for no request at all; 0 never.
    void ackHostilDesde(int conexao) { ackHostilDesde_ = conexao; }
    // Every Browse and BrowseNext answer carries a continuation point and new variables.
    void browseSemFim(bool ativo) { browseSemFim_ = ativo; }
    // BrowseNext requests asking for more (not releasing), since the start.
    int browseNextPedidos() const { return browseNext_; }
    // Closes the open connections (as a controller that restarts would).
    void derrubarConexoes();
    int conexoes() const { return conexoes_; }

    // While held, value reads get no answer; release answers them.
    void reterLeituras(bool reter);
    // Waits (up to a generous bound) until a read is being held; false if none came.
    bool esperarLeituraRetida();
    // Values written, oldest first.
    std::vector<std::string> escritas();

private:
    void aceitar();
    void atender(int fd);
    std::vector<uint8_t> responder(int fd, const std::vector<uint8_t>& chunk, uint32_t& sequencia,
                                   bool& fechar);

    int escuta_ = -1;
    uint16_t porta_ = 0;
    std::atomic<bool> parando_{false};
    std::atomic<int> ackHostilDesde_{0};
    std::atomic<bool> browseSemFim_{false};
    std::atomic<int> browseNext_{0};
    std::atomic<int> conexoes_{0};
    std::atomic<uint32_t> proximaVariavel_{1000};

    std::mutex mutex_;  // guards everything below
    std::condition_variable mudou_;
    bool reter_ = false;
    int retidas_ = 0;
    std::vector<std::string> escritas_;
    std::vector<int> abertas_;
    std::vector<std::thread> atendentes_;
    std::thread aceitador_;
};

}  // namespace esteira::test
