// Name resolution within a call's time-out: the program runs in a network of its own (see
// em_rede_isolada.sh) and plays a resolver there that takes every question and never answers.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "esteira/opc.h"

namespace {

// Raises the loopback interface of the private network.
bool ligarLoopback() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq pedido{};
    std::strncpy(pedido.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &pedido) == 0;
    pedido.ifr_flags |= IFF_UP;
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &pedido) == 0;
    if (s >= 0) ::close(s);
    return ok;
}

// A resolver on 127.0.0.1:53 of the private network that counts questions and answers none.
class ResolvedorMudo {
public:
    bool iniciar() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(53);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        leitor_ = std::thread([this] {
            char pacote[1500];
            while (!parar_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0 && ::recv(fd_, pacote, sizeof pacote, 0) > 0)
                    ++perguntas_;
            }
        });
        return true;
    }
    ~ResolvedorMudo() {
        parar_ = true;
        if (leitor_.joinable()) leitor_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    int perguntas() const { return perguntas_; }

private:
    int fd_ = -1;
    std::atomic<bool> parar_{false};
    std::atomic<int> perguntas_{0};
    std::thread leitor_;
};

TEST(OpcResolucao, ASilentResolverDoesNotOutlastTheCallsTimeOut) {
    if (!std::getenv("ESTEIRA_TEST_REDE_ISOLADA"))
        GTEST_SKIP() << "runs only inside em_rede_isolada.sh";
    ASSERT_TRUE(ligarLoopback());
    ResolvedorMudo resolvedor;
    ASSERT_TRUE(resolvedor.iniciar());
    setenv("ESTEIRA_OPC_TIMEOUT_MS", "500", 1);

    // A numeric address never asks the resolver.
    EXPECT_EQ(ConnectOPC("", "opc.tcp://127.0.0.1:9", -1), -1);
    EXPECT_EQ(resolvedor.perguntas(), 0);

    // The resolver would wait 30 s for itself; the call gives up at its own time-out.
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectOPC("", "opc.tcp://controlador.invalid:4840", -1), -1);
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_GE(resolvedor.perguntas(), 1) << "the name was not asked for";
    EXPECT_LT(duracao, std::chrono::seconds(15));

    // A second call is not held up by the lookup the first one left behind.
    EXPECT_EQ(ConnectOPC("", "opc.tcp://controlador.invalid:4840", -1), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(25));
}

}  // namespace
