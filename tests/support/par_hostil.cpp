/*
 * Plays the server side of OPC UA over plain sockets, with faults a test can switch on. One thread
 * accepts connections and gives each its own thread in atender(), which reads a chunk, answers
 * Hello itself and hands the rest to responder(). The test steers these threads through atomics,
 * read when a request is handled, and through the state under mutex_. The condition variable
 * serves held reads both ways: it tells the test that one has arrived, and the connection that it
 * may go on.
 */
#include "par_hostil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "ua_protocol.h"

namespace esteira::test {

using namespace esteira::opc::ua;

namespace {

// One channel id and one token serve all connections: the OpenSecureChannel answer hands them out
// and the reply headers repeat them.
constexpr uint32_t kCanal = 7;
constexpr uint32_t kToken = 1;
constexpr uint32_t kNamespaceArray = 2255;
constexpr uint16_t kInt16 = 4;
constexpr size_t kVariaveisPorResposta = 20;
// Past this many BrowseNext requests the peer hangs up: a client that has not stopped by then
// never would.
constexpr int kLimiteBrowseNext = 1000;

// Reads exactly n bytes, giving up when the peer goes or the server stops.
bool lerTudo(int fd, uint8_t* destino, size_t n, const std::atomic<bool>& parando) {
    size_t lidos = 0;
    while (lidos < n) {
        if (parando) return false;
        pollfd p{fd, POLLIN, 0};
        // The short wait lets a thread with a silent peer notice parando within about 50 ms. A
        // timeout keeps the bytes already read.
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t r = ::recv(fd, destino + lidos, n - lidos, 0);
        if (r <= 0) return false;
        lidos += static_cast<size_t>(r);
    }
    return true;
}

// MSG_NOSIGNAL makes sending to a closed peer an error; without it SIGPIPE could end the whole
// test process.
void enviarTudo(int fd, const std::vector<uint8_t>& dados) {
    size_t enviados = 0;
    while (enviados < dados.size()) {
        const ssize_t r =
            ::send(fd, dados.data() + enviados, dados.size() - enviados, MSG_NOSIGNAL);
        if (r <= 0) return;
        enviados += static_cast<size_t>(r);
    }
}

// Writes three letters and 'F' (a final chunk), so the size field lands at offset 4. It stays zero
// until the caller patches it with patchU32(4, ...), once the full length is known.
void cabecalho(Writer& w, const char* tipo) {
    for (int i = 0; i < 3; ++i)
        w.u8(static_cast<uint8_t>(tipo[i]));
    w.u8('F');
    w.u32(0);
}

// The type id and response header that come before the fields of each answer. The handle is the
// one from the request, which lets the client pair the two.
void inicioResposta(Writer& w, uint32_t tipo, uint32_t handle) {
    w.nodeId(NodeId::numericId(tipo));
    w.i64(nowDateTime());
    w.u32(handle);
    w.u32(status::Good);
    w.u8(0);    // diagnostics
    w.i32(-1);  // string table
    w.emptyExtensionObject();
}

// The request header after the type id; yields the request handle.
uint32_t lerCabecalhoPedido(Reader& r) {
    // The reader only moves forward, so unused fields must still be read, in wire order, to reach
    // the request's own fields. The token is dropped unchecked.
    r.nodeId();  // authentication token
    r.i64();
    const uint32_t handle = r.u32();
    r.u32();     // return diagnostics
    r.string();  // audit entry
    r.u32();     // timeout hint
    r.skipExtensionObject();
    return handle;
}

// One entry of a browse answer: a forward reference to a variable of namespace 1. Id 1000 gets the
// browse and display name "V1000".
void referenciaVariavel(Writer& w, uint32_t id) {
    w.nodeId(NodeId::numericId(47));  // HasComponent
    w.boolean(true);
    w.nodeId(NodeId::numericId(id, 1));
    w.qualifiedName({1, "V" + std::to_string(id)});
    w.localizedText({{}, "V" + std::to_string(id)});
    w.u32(kNodeClassVariable);
    w.nodeId(NodeId::numericId(63));  // BaseDataVariableType
}

}  // namespace

ParHostil::ParHostil() {
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick; getsockname() then reads back the real number.
    a.sin_port = 0;
    socklen_t n = sizeof a;
    if (escuta_ < 0 || ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(escuta_, 16) != 0 || ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n))
        throw std::runtime_error("the test peer cannot listen");
    porta_ = ntohs(a.sin_port);
    // Started last, when porta_ is final: connection threads read it through url() without the
    // mutex.
    aceitador_ = std::thread([this] { aceitar(); });
}

ParHostil::~ParHostil() {
    parando_ = true;
    {
        // Locking between setting parando_ and notifying matters: a thread in responder() could
        // otherwise test its condition, miss the notification and sleep on, and the join below
        // would hang.
        std::lock_guard lock(mutex_);
        reter_ = false;
    }
    mudou_.notify_all();
    // The acceptor goes first because it alone appends to atendentes_, which must not grow during
    // the loop. The mutex is free here, as atender() needs it to finish.
    aceitador_.join();
    for (auto& t : atendentes_)
        t.join();
    ::close(escuta_);
}

std::string ParHostil::url() const {
    return "opc.tcp://127.0.0.1:" + std::to_string(porta_);
}

// Only shuts the sockets down, which makes the pending recv() return 0. Closing stays with
// atender(), the owner of the descriptor.
void ParHostil::derrubarConexoes() {
    std::lock_guard lock(mutex_);
    for (int fd : abertas_)
        ::shutdown(fd, SHUT_RDWR);
}

void ParHostil::reterLeituras(bool reter) {
    {
        std::lock_guard lock(mutex_);
        reter_ = reter;
        // Reset on hold and on release, so esperarLeituraRetida() counts only reads held since the
        // latest call.
        retidas_ = 0;
    }
    mudou_.notify_all();
}

bool ParHostil::esperarLeituraRetida() {
    std::unique_lock lock(mutex_);
    // Returns at once if a read is already held, so the test may call this after the read was
    // sent.
    return mudou_.wait_for(lock, std::chrono::seconds(60), [this] { return retidas_ > 0; });
}

std::vector<std::string> ParHostil::escritas() {
    std::lock_guard lock(mutex_);
    return escritas_;
}

void ParHostil::aceitar() {
    while (!parando_) {
        pollfd p{escuta_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++conexoes_;
        std::lock_guard lock(mutex_);
        // Listed before its thread starts, so the find() at the end of atender() has an entry to
        // erase.
        abertas_.push_back(fd);
        atendentes_.emplace_back([this, fd] { atender(fd); });
    }
}

void ParHostil::atender(int fd) {
    const int numero = conexoes_;
    // Numbering is per connection; responder() advances it with each reply it builds, and the
    // acknowledgement carries no number.
    uint32_t sequencia = 1;
    for (bool fechar = false; !fechar && !parando_;) {
        std::vector<uint8_t> chunk(kHeaderSize);
        if (!lerTudo(fd, chunk.data(), kHeaderSize, parando_)) break;
        ChunkHeader h;
        try {
            h = decodeChunkHeader(chunk, 1u << 20);
        } catch (const DecodeError&) {
            break;
        }
        // The size in the header counts the header too, so only h.size - kHeaderSize bytes remain
        // to be read behind it.
        chunk.resize(h.size);
        if (!lerTudo(fd, chunk.data() + kHeaderSize, h.size - kHeaderSize, parando_)) break;
        std::vector<uint8_t> resposta;
        if (h.type == MessageType::Hello) {
            // With ackHostilDesde(2), connection 1 is told 0, meaning no limit, and connection 2
            // is told 1 byte. The setting is read at Hello, so sessions already open are not
            // affected.
            const int hostil = ackHostilDesde_;
            Writer w;
            cabecalho(w, "ACK");
            w.u32(0);
            w.u32(65536);
            w.u32(65536);
            w.u32(hostil && numero >= hostil ? 1 : 0);  // max message size: 1 byte
            w.u32(0);
            w.patchU32(4, static_cast<uint32_t>(w.size()));
            resposta = w.take();
        } else {
            try {
                resposta = responder(fd, chunk, sequencia, fechar);
            } catch (const DecodeError&) {
                break;
            }
        }
        // When responder() sets fechar the reply is empty: nothing is sent and the loop ends.
        enviarTudo(fd, resposta);
    }
    // Held until after the close, so derrubarConexoes() cannot shut down a descriptor number the
    // system has already given to something else.
    std::lock_guard lock(mutex_);
    abertas_.erase(std::find(abertas_.begin(), abertas_.end(), fd));
    ::close(fd);
}

// Decodes one request, writes the answer's body into corpo, then wraps it in the headers. A
// DecodeError passes to atender(), which drops the connection.
std::vector<uint8_t> ParHostil::responder(int, const std::vector<uint8_t>& chunk,
                                          uint32_t& sequencia, bool& fechar) {
    const ChunkHeader h = decodeChunkHeader(chunk, 1u << 20);
    const SecureChunk c = decodeSecureChunk(h, std::span(chunk).subspan(kHeaderSize));
    if (h.type == MessageType::Close) {
        fechar = true;
        return {};
    }
    Reader r(c.body);
    const NodeId tipo = r.nodeId();
    const uint32_t handle = lerCabecalhoPedido(r);

    Writer corpo;
    switch (tipo.numeric) {
        case type_id::OpenSecureChannelRequest:
            inicioResposta(corpo, type_id::OpenSecureChannelResponse, handle);
            // Protocol version, then the token: channel, id, creation time and lifetime in
            // milliseconds (600000 is ten minutes), and a null nonce.
            corpo.u32(0);
            corpo.u32(kCanal);
            corpo.u32(kToken);
            corpo.i64(nowDateTime());
            corpo.u32(600000);
            corpo.i32(-1);
            break;
        case type_id::CreateSessionRequest:
            inicioResposta(corpo, type_id::CreateSessionResponse, handle);
            // Session id and authentication token are the same for every session.
            corpo.nodeId(NodeId::numericId(1, 1));
            corpo.nodeId(NodeId::numericId(2, 1));
            corpo.f64(600000);
            corpo.i32(-1);  // nonce
            corpo.i32(-1);  // certificate
            corpo.i32(1);   // one endpoint
            corpo.string(url());
            corpo.string("urn:esteira:par-hostil");
            corpo.string("urn:esteira");
            corpo.localizedText({{}, "par"});
            corpo.i32(0);  // server
            corpo.nullString();
            corpo.nullString();
            corpo.i32(-1);
            corpo.i32(-1);  // certificate
            corpo.i32(1);   // security mode None
            corpo.string(kSecurityPolicyNone);
            corpo.i32(1);  // one user token policy
            corpo.string("anonimo");
            corpo.i32(0);
            corpo.nullString();
            corpo.nullString();
            corpo.nullString();
            corpo.string("http://opcfoundation.org/UA-Profile/Transport/uatcp-uasc-uabinary");
            corpo.u8(0);
            corpo.i32(-1);  // software certificates
            corpo.nullString();
            corpo.i32(-1);
            corpo.u32(0);
            break;
        case type_id::ActivateSessionRequest:
            inicioResposta(corpo, type_id::ActivateSessionResponse, handle);
            corpo.i32(-1);
            corpo.i32(-1);
            corpo.i32(-1);
            break;
        case type_id::CloseSessionRequest:
            inicioResposta(corpo, type_id::CloseSessionResponse, handle);
            break;
        case type_id::ReadRequest: {
            r.f64();
            r.i32();
            const int32_t n = r.i32();
            std::vector<ReadValueId> nos;
            for (int32_t i = 0; i < n; ++i) {
                ReadValueId v;
                v.node = r.nodeId();
                v.attribute = r.u32();
                r.string();
                r.qualifiedName();
                nos.push_back(v);
            }
            const bool valor = std::any_of(nos.begin(), nos.end(), [](const ReadValueId& v) {
                return v.node.ns == 1 && v.attribute == kAttributeValue;
            });
            // Only a value read of a single item is held. A read of two items, or of a data type,
            // is answered even while holding, so registering items still works.
            if (valor && nos.size() == 1) {
                std::unique_lock lock(mutex_);
                if (reter_) {
                    ++retidas_;
                    mudou_.notify_all();
                    // Waiting releases the mutex, so other connections and the test carry on; only
                    // this connection stalls. The answer is built after the release.
                    mudou_.wait(lock, [this] { return !reter_ || parando_; });
                }
            }
            inicioResposta(corpo, type_id::ReadResponse, handle);
            corpo.i32(n);
            for (const auto& v : nos) {
                if (v.node == NodeId::numericId(kNamespaceArray)) {
                    // Mask 0x01 says that only a value follows; 0x80 on the type marks an array,
                    // here of length 2. Its second entry names namespace 1.
                    corpo.u8(0x01);
                    corpo.u8(static_cast<uint8_t>(BuiltinType::String) | 0x80);
                    corpo.i32(2);
                    corpo.string("http://opcfoundation.org/UA/");
                    corpo.string("urn:esteira:par-hostil");
                } else if (v.node.ns == 1 && v.attribute == kAttributeDataType) {
                    corpo.u8(0x01);
                    corpo.u8(static_cast<uint8_t>(BuiltinType::NodeId));
                    corpo.nodeId(NodeId::numericId(kInt16));
                } else if (v.node.ns == 1 && v.attribute == kAttributeValue) {
                    DataValue d;
                    d.hasValue = true;
                    d.value = Variant::ofInteger(BuiltinType::Int16, 0);
                    corpo.dataValue(d);
                } else {
                    // Mask 0x02: a status and no value.
                    corpo.u8(0x02);
                    corpo.u32(status::BadNodeIdUnknown);
                }
            }
            corpo.i32(-1);
            break;
        }
        case type_id::WriteRequest: {
            const int32_t n = r.i32();
            for (int32_t i = 0; i < n; ++i) {
                r.nodeId();
                r.u32();
                r.string();
                const DataValue d = r.dataValue();
                std::lock_guard lock(mutex_);
                // Kept as decimal text without the node, so writes to different items share one
                // list in order of arrival.
                escritas_.push_back(std::to_string(d.value.integer));
            }
            inicioResposta(corpo, type_id::WriteResponse, handle);
            corpo.i32(n);
            for (int32_t i = 0; i < n; ++i)
                corpo.u32(status::Good);
            corpo.i32(-1);
            break;
        }
        case type_id::BrowseRequest:
        case type_id::BrowseNextRequest: {
            const bool next = tipo.numeric == type_id::BrowseNextRequest;
            bool libera = false;
            int32_t n = 0;
            if (next) {
                libera = r.boolean();
                n = r.i32();
                // Releases are not counted. Requests 1 to 1000 are answered and number 1001 closes
                // the connection without a reply; the count runs across connections.
                if (!libera && ++browseNext_ > kLimiteBrowseNext) {
                    fechar = true;
                    return {};
                }
            } else {
                // View id, timestamp and version, then the limit of references per node, which is
                // ignored. The nodes themselves stay unread, as the answer needs only their
                // number.
                r.nodeId();
                r.i64();
                r.u32();
                r.u32();
                n = r.i32();
            }
            inicioResposta(corpo, next ? type_id::BrowseNextResponse : type_id::BrowseResponse,
                           handle);
            corpo.i32(n);
            const bool semFim = browseSemFim_ && !libera;
            for (int32_t i = 0; i < n; ++i) {
                corpo.u32(status::Good);
                if (semFim) {
                    corpo.bytes(std::string("mais"));
                    corpo.i32(static_cast<int32_t>(kVariaveisPorResposta));
                    // The counter is shared and not reset: a first answer for one node carries ids
                    // 1000 to 1019, the next 1020 to 1039, so the client keeps seeing new
                    // variables.
                    for (size_t k = 0; k < kVariaveisPorResposta; ++k)
                        referenciaVariavel(corpo, proximaVariavel_++);
                } else {
                    // A null continuation point and no references: the browse ends here.
                    corpo.i32(-1);
                    corpo.i32(0);
                }
            }
            corpo.i32(-1);
            break;
        }
        default:
            inicioResposta(corpo, type_id::ServiceFault, handle);
            break;
    }

    // The body comes first and the envelope after it. An Open reply names the security policy with
    // null certificate fields; other replies carry the token id instead.
    Writer w;
    const bool abertura = h.type == MessageType::Open;
    cabecalho(w, abertura ? "OPN" : "MSG");
    w.u32(kCanal);
    if (abertura) {
        w.string(kSecurityPolicyNone);
        w.i32(-1);
        w.i32(-1);
    } else {
        w.u32(kToken);
    }
    w.u32(sequencia++);
    // Echoes the id of the request, by which the client matches the reply.
    w.u32(c.requestId);
    w.raw(corpo.buffer());
    w.patchU32(4, static_cast<uint32_t>(w.size()));
    return w.take();
}

}  // namespace esteira::test
