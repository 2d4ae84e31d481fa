#include "name_resolver.h"

#include <csignal>
#include <ctime>
#include <mutex>
#include <utility>

namespace esteira::opc {

namespace {

// One lookup handed to the system resolver. The resolver's threads use every field until the
// lookup is done, so a lookup given up at its deadline stays alive until then.
struct Lookup {
    gaicb request{};  // first: the resolver's pointer to it is a pointer to the whole lookup
    std::string host;
    std::string service;
    addrinfo hints{};
    Lookup* next = nullptr;  // in the list of given-up lookups
};

std::mutex abandonedMutex;  // guards abandoned
Lookup* abandoned = nullptr;

void freeLookup(Lookup* l) {
    if (l->request.ar_result) freeaddrinfo(l->request.ar_result);
    delete l;
}

// Frees the given-up lookups that have finished since.
void reapAbandoned() {
    std::lock_guard lock(abandonedMutex);
    for (Lookup** link = &abandoned; *link;) {
        Lookup* l = *link;
        if (gai_error(&l->request) == EAI_INPROGRESS) {
            link = &l->next;
        } else {
            *link = l->next;
            freeLookup(l);
        }
    }
}

void abandon(Lookup* l) {
    std::lock_guard lock(abandonedMutex);
    l->next = abandoned;
    abandoned = l;
}

addrinfo streamHints(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    return hints;
}

}  // namespace

AddressList resolveAddress(const std::string& host, uint16_t port, Deadline deadline) {
    reapAbandoned();
    const std::string service = std::to_string(port);

    // A numeric address never waits for the resolver.
    const addrinfo numeric = streamHints(AI_NUMERICHOST);
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &numeric, &found);
    if (rc == 0) return AddressList(found, freeaddrinfo);
    if (rc != EAI_NONAME) throw TransportError("cannot resolve " + host + ": " + gai_strerror(rc));

    auto* l = new Lookup;
    l->host = host;
    l->service = service;
    l->hints = streamHints(0);
    l->request.ar_name = l->host.c_str();
    l->request.ar_service = l->service.c_str();
    l->request.ar_request = &l->hints;
    gaicb* list[] = {&l->request};
    sigevent none{};
    none.sigev_notify = SIGEV_NONE;
    if (int started = ::getaddrinfo_a(GAI_NOWAIT, list, 1, &none); started != 0) {
        delete l;
        throw TransportError("cannot resolve " + host + ": " + gai_strerror(started));
    }

    while (gai_error(&l->request) == EAI_INPROGRESS) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            if (gai_cancel(&l->request) == EAI_NOTCANCELED)
                abandon(l);  // still running: freed by a later call once it ends
            else
                freeLookup(l);
            throw TransportError("time-out resolving " + host, true);
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000),
                            static_cast<long>(ns % 1000000000)};
        ::gai_suspend(list, 1, &wait);  // returns early on completion, a signal or time-out
    }
    const int result = gai_error(&l->request);
    if (result != 0) {
        freeLookup(l);
        throw TransportError("cannot resolve " + host + ": " + gai_strerror(result));
    }
    AddressList addresses(std::exchange(l->request.ar_result, nullptr), freeaddrinfo);
    delete l;
    return addresses;
}

}  // namespace esteira::opc
