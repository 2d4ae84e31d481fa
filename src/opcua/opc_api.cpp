// The eleven entry points of libesteira-opc.so over the OPC UA client.

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "esteira/opc.h"
#include "opc_values.h"
#include "ua_client.h"

namespace esteira::opc {
namespace {

using ua::BuiltinType;
using ua::NodeId;

constexpr uint32_t kObjectsFolder = 85;
constexpr size_t kMaxBrowsedVariables = 5000;
constexpr int kMaxBrowseDepth = 10;
constexpr size_t kBrowseBatch = 50;

struct Item {
    ItemName name;
    NodeId node;  // resolved for session `resolvedFor`
    uint64_t resolvedFor = 0;
    BuiltinType dataType = BuiltinType::Null;
};

struct Group {
    std::map<int32_t, Item> items;
};

struct Connection {
    explicit Connection(std::string url, ClientOptions options) : client(std::move(url), options) {}

    // One request at a time on the channel (the reading thread and the UI thread both call);
    // guards everything below.
    std::timed_mutex mutex;
    Client client;
    std::map<int32_t, Group> groups;
    int32_t nextGroup = 1;
    int32_t nextItem = 1;
    std::vector<std::string> variables;  // last NumberOfOPCItems list
    Clock::time_point retryAfter{};
};

std::mutex registryMutex;  // guards registry and nextConnection
std::map<int32_t, std::shared_ptr<Connection>> registry;
int32_t nextConnection = 1;

std::shared_ptr<Connection> find(int32_t handle) {
    std::lock_guard lock(registryMutex);
    auto it = registry.find(handle);
    return it == registry.end() ? nullptr : it->second;
}

int32_t statusResult(const ClientError& e) {
    return e.connectionLost() ? ESTEIRA_OPC_ERROR_COMMUNICATION : ESTEIRA_OPC_ERROR_SERVER;
}

// A session is rebuilt on demand; after a failed attempt the next one waits for the retry
// delay, so a dead server does not stall every call for the whole time-out.
void ensureSession(Connection& c, Deadline deadline) {
    if (c.client.isConnected()) return;
    if (Clock::now() < c.retryAfter)
        throw ClientError(ua::status::BadNotConnected, "waiting to reconnect", true);
    try {
        c.client.connect(deadline);
    } catch (const ClientError&) {
        c.retryAfter = Clock::now() + c.client.options().retryDelay;
        throw;
    }
}

const NodeId& resolve(Connection& c, Item& item) {
    if (item.resolvedFor != c.client.sessionCount()) {
        auto id = resolveItemName(item.name, c.client.namespaceArray());
        if (!id)
            throw ClientError(ua::status::BadNodeIdUnknown, "namespace URI unknown to the server",
                              false);
        item.node = *id;
        item.resolvedFor = c.client.sessionCount();
    }
    return item.node;
}

// Runs `body` on a connection under its lock, bounded by the time-out; `failed` is the result
// for an unknown handle or a lock not obtained in time.
template <class Body>
int32_t withConnection(int32_t handle, int32_t failed, Body body) {
    auto c = find(handle);
    if (!c) return failed;
    const Deadline deadline = Clock::now() + c->client.options().timeout;
    std::unique_lock lock(c->mutex, deadline);
    if (!lock.owns_lock()) return failed;
    return body(*c, deadline);
}

Item* findItem(Connection& c, int32_t group, int32_t item) {
    auto g = c.groups.find(group);
    if (g == c.groups.end()) return nullptr;
    auto i = g->second.items.find(item);
    return i == g->second.items.end() ? nullptr : &i->second;
}

// What one browse may cost, whatever the server answers: a server that keeps handing out
// continuation points, or endless references, ends the browse with what was found by then.
constexpr size_t kMaxBrowseNextCalls = 100;   // continuation rounds over the whole browse
constexpr size_t kMaxBrowseBytes = 4u << 20;  // references held over the whole browse

size_t referenceBytes(const ua::ReferenceDescription& ref) {
    return sizeof ref + ref.nodeId.id.bytes.size() + ref.nodeId.namespaceUri.size() +
           ref.browseName.name.size();
}

class BrowseBudget {
public:
    // Takes the references of `results` while the byte budget lasts; keeps their continuation
    // points in `points`. False once the budget is spent.
    bool take(std::vector<ua::BrowseResult>& results, std::vector<ua::ReferenceDescription>& refs,
              std::vector<std::string>& points) {
        for (auto& r : results) {
            for (auto& ref : r.references) {
                bytes_ += referenceBytes(ref);
                if (bytes_ > kMaxBrowseBytes) {
                    spent_ = true;
                    return false;
                }
                refs.push_back(std::move(ref));
            }
            if (!r.continuationPoint.empty()) points.push_back(std::move(r.continuationPoint));
        }
        return true;
    }
    // Counts one continuation round; false when no more are allowed.
    bool nextRound() {
        if (nextCalls_ >= kMaxBrowseNextCalls) {
            spent_ = true;
            return false;
        }
        ++nextCalls_;
        return true;
    }
    bool spent() const { return spent_; }

private:
    size_t nextCalls_ = 0;
    size_t bytes_ = 0;
    bool spent_ = false;
};

// Hands back continuation points the browse gives up on, so the server can free them.
void releasePoints(Connection& c, const std::vector<std::string>& points, Deadline deadline) {
    if (points.empty()) return;
    try {
        c.client.browseNext(points, deadline, true);
    } catch (const ClientError&) {
        // The server keeps them until the session ends; nothing else depends on it.
    }
}

std::vector<std::string> browseVariables(Connection& c, Deadline deadline) {
    std::vector<std::string> found;
    std::set<NodeId> seen;
    BrowseBudget budget;
    std::vector<NodeId> level{NodeId::numericId(kObjectsFolder)};
    for (int depth = 0; depth < kMaxBrowseDepth && !level.empty() && !budget.spent(); ++depth) {
        std::vector<NodeId> next;
        for (size_t start = 0; start < level.size() && !budget.spent(); start += kBrowseBatch) {
            std::vector<NodeId> batch(level.begin() + start,
                                      level.begin() + std::min(level.size(), start + kBrowseBatch));
            auto results = c.client.browse(batch, deadline);
            std::vector<ua::ReferenceDescription> refs;
            std::vector<std::string> points;
            bool more = budget.take(results, refs, points);
            while (more && !points.empty() && budget.nextRound()) {
                auto answers = c.client.browseNext(points, deadline, false);
                points.clear();
                more = budget.take(answers, refs, points);
            }
            releasePoints(c, points, deadline);
            for (const auto& ref : refs) {
                // The standard namespace (the Server object and its diagnostics) is the
                // server's own business, not the plant's.
                if (ref.nodeId.serverIndex != 0 || !ref.nodeId.namespaceUri.empty() ||
                    ref.nodeId.id.ns == 0 || !seen.insert(ref.nodeId.id).second)
                    continue;
                if (ref.nodeClass == ua::kNodeClassVariable) {
                    found.push_back(ref.nodeId.id.toString());
                    if (found.size() >= kMaxBrowsedVariables) return found;
                }
                next.push_back(ref.nodeId.id);
            }
        }
        level = std::move(next);
    }
    return found;
}

}  // namespace
}  // namespace esteira::opc

using namespace esteira::opc;

namespace {

// The entry points' work; the exported functions below run it behind guarded().

int32_t ConnectOPCBody(const char* /*machineName*/, const char* serverName, int32_t /*buffering*/) {
    if (!serverName) return -1;
    try {
        auto c = std::make_shared<Connection>(serverName, ClientOptions::fromEnvironment());
        c->client.connect(Clock::now() + c->client.options().timeout);
        std::lock_guard lock(registryMutex);
        const int32_t handle = nextConnection++;
        registry.emplace(handle, std::move(c));
        return handle;
    } catch (const std::exception&) {
        return -1;
    }
}

int32_t AddOPCGroupBody(int32_t connection, const char* /*groupName*/, int32_t* /*updateRate*/,
                        float* /*deadBand*/) {
    return withConnection(connection, -1, [](Connection& c, Deadline) {
        const int32_t handle = c.nextGroup++;
        c.groups[handle];
        return handle;
    });
}

int32_t NumberOfOPCItemsBody(int32_t connection) {
    return withConnection(connection, -1, [](Connection& c, Deadline deadline) -> int32_t {
        try {
            ensureSession(c, deadline);
            c.variables = browseVariables(c, deadline);
            return static_cast<int32_t>(c.variables.size());
        } catch (const ClientError&) {
            c.variables.clear();
            return -1;
        }
    });
}

int32_t GetOPCItemNameBody(int32_t connection, int32_t index, char* buffer, int32_t bufferSize) {
    if (!buffer || bufferSize <= 0) return ESTEIRA_OPC_ERROR_ARGUMENT;
    buffer[0] = '\0';
    return withConnection(connection, ESTEIRA_OPC_ERROR_HANDLE, [&](Connection& c, Deadline) {
        if (index < 0 || static_cast<size_t>(index) >= c.variables.size())
            return ESTEIRA_OPC_ERROR_ARGUMENT;
        const std::string& name = c.variables[static_cast<size_t>(index)];
        const size_t n = std::min(name.size(), static_cast<size_t>(bufferSize) - 1);
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
        return ESTEIRA_OPC_OK;
    });
}

int32_t AddOPCItemBody(int32_t connection, int32_t group, const char* itemName) {
    if (!itemName) return -1;
    auto name = parseItemName(itemName);
    if (!name) return -1;
    return withConnection(connection, -1, [&](Connection& c, Deadline deadline) -> int32_t {
        auto g = c.groups.find(group);
        if (g == c.groups.end()) return -1;
        try {
            ensureSession(c, deadline);
            Item item;
            item.name = *name;
            const NodeId node = resolve(c, item);
            const auto values = c.client.read(
                {{node, ua::kAttributeDataType}, {node, ua::kAttributeValue}}, deadline);
            if (ua::status::isBad(values[0].status) || !values[0].hasValue ||
                values[0].value.type != BuiltinType::NodeId)
                return -1;  // no such variable
            item.dataType = builtinTypeOf(values[0].value.nodeId);
            // An abstract data type (BaseDataType, Number ...): write what the node holds now.
            if (item.dataType == BuiltinType::Null && !ua::status::isBad(values[1].status) &&
                !values[1].value.isArray && values[1].value.type <= BuiltinType::LocalizedText)
                item.dataType = values[1].value.type;
            const int32_t handle = c.nextItem++;
            g->second.items.emplace(handle, std::move(item));
            return handle;
        } catch (const ClientError&) {
            return -1;
        }
    });
}

int32_t ReadOPCItemBody(int32_t connection, int32_t group, int32_t item, EsteiraOpcValue* value,
                        EsteiraOpcFileTime* fileTime, int32_t* quality) {
    EsteiraOpcValue scratch;
    EsteiraOpcValue& out = value ? *value : scratch;
    clearValue(out);
    if (fileTime) *fileTime = 0;
    if (quality) *quality = ESTEIRA_OPC_QUALITY_BAD;
    return withConnection(
        connection, ESTEIRA_OPC_ERROR_HANDLE, [&](Connection& c, Deadline deadline) {
            Item* it = findItem(c, group, item);
            if (!it) return ESTEIRA_OPC_ERROR_HANDLE;
            try {
                ensureSession(c, deadline);
                const NodeId& node = resolve(c, *it);
                const auto values = c.client.read({{node, ua::kAttributeValue}}, deadline);
                const ua::DataValue& dv = values[0];
                if (fileTime)
                    *fileTime = dv.sourceTimestamp ? dv.sourceTimestamp : dv.serverTimestamp;
                if (ua::status::isBad(dv.status)) return ESTEIRA_OPC_ERROR_SERVER;
                if (!toOpcValue(dv.value, out)) return ESTEIRA_OPC_ERROR_CONVERSION;
                if (quality) *quality = qualityOf(dv.status);
                return ESTEIRA_OPC_OK;
            } catch (const ClientError& e) {
                return statusResult(e);
            }
        });
}

int32_t ConvertFileTimeToVBDateBody(const EsteiraOpcFileTime* fileTime, double* date) {
    if (!fileTime || !date) return ESTEIRA_OPC_ERROR_ARGUMENT;
    *date = fileTimeToOleDate(*fileTime);
    return ESTEIRA_OPC_OK;
}

int32_t WriteOPCItemBody(int32_t connection, int32_t group, int32_t item,
                         const EsteiraOpcValue* value, int32_t asynchronous) {
    if (!value || asynchronous != 0) return ESTEIRA_OPC_ERROR_ARGUMENT;
    return withConnection(
        connection, ESTEIRA_OPC_ERROR_HANDLE, [&](Connection& c, Deadline deadline) {
            Item* it = findItem(c, group, item);
            if (!it) return ESTEIRA_OPC_ERROR_HANDLE;
            const auto variant = fromOpcValue(*value, it->dataType);
            if (!variant) return ESTEIRA_OPC_ERROR_CONVERSION;
            try {
                ensureSession(c, deadline);
                const NodeId& node = resolve(c, *it);
                const auto results = c.client.write({{node, *variant}}, deadline);
                return ua::status::isBad(results[0]) ? ESTEIRA_OPC_ERROR_SERVER : ESTEIRA_OPC_OK;
            } catch (const ClientError& e) {
                return statusResult(e);
            }
        });
}

int32_t RemoveOPCItemBody(int32_t connection, int32_t group, int32_t item) {
    return withConnection(connection, ESTEIRA_OPC_ERROR_HANDLE, [&](Connection& c, Deadline) {
        auto g = c.groups.find(group);
        if (g == c.groups.end() || g->second.items.erase(item) == 0)
            return ESTEIRA_OPC_ERROR_HANDLE;
        return ESTEIRA_OPC_OK;
    });
}

int32_t RemoveOPCGroupBody(int32_t connection, int32_t group) {
    return withConnection(connection, ESTEIRA_OPC_ERROR_HANDLE, [&](Connection& c, Deadline) {
        return c.groups.erase(group) ? ESTEIRA_OPC_OK : ESTEIRA_OPC_ERROR_HANDLE;
    });
}

int32_t DisconnectOPCBody(int32_t connection) {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(registryMutex);
        auto it = registry.find(connection);
        if (it == registry.end()) return ESTEIRA_OPC_ERROR_HANDLE;
        c = std::move(it->second);
        registry.erase(it);
    }
    const Deadline deadline = Clock::now() + c->client.options().timeout;
    std::unique_lock lock(c->mutex, deadline);
    // Without the lock another thread's call is still on the channel; it ends within its own
    // time-out and the connection is freed with the last reference.
    if (lock.owns_lock()) c->client.disconnect(deadline);
    return ESTEIRA_OPC_OK;
}

// Nothing may leave an entry point as an exception: the host calls them as C functions and an
// exception there ends its process. Anything not handled inside is a failure of the call.
template <class Body>
int32_t guarded(int32_t failed, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

}  // namespace

extern "C" {

int32_t ConnectOPC(const char* machineName, const char* serverName, int32_t buffering) {
    return guarded(-1, [&] { return ConnectOPCBody(machineName, serverName, buffering); });
}

int32_t AddOPCGroup(int32_t connection, const char* groupName, int32_t* updateRate,
                    float* deadBand) {
    return guarded(-1,
                   [&] { return AddOPCGroupBody(connection, groupName, updateRate, deadBand); });
}

int32_t NumberOfOPCItems(int32_t connection) {
    return guarded(-1, [&] { return NumberOfOPCItemsBody(connection); });
}

int32_t GetOPCItemName(int32_t connection, int32_t index, char* buffer, int32_t bufferSize) {
    return guarded(ESTEIRA_OPC_ERROR_INTERNAL,
                   [&] { return GetOPCItemNameBody(connection, index, buffer, bufferSize); });
}

int32_t AddOPCItem(int32_t connection, int32_t group, const char* itemName) {
    return guarded(-1, [&] { return AddOPCItemBody(connection, group, itemName); });
}

int32_t ReadOPCItem(int32_t connection, int32_t group, int32_t item, EsteiraOpcValue* value,
                    EsteiraOpcFileTime* fileTime, int32_t* quality) {
    // The outputs are set to "nothing read" before anything can fail.
    return guarded(ESTEIRA_OPC_ERROR_INTERNAL, [&] {
        return ReadOPCItemBody(connection, group, item, value, fileTime, quality);
    });
}

int32_t ConvertFileTimeToVBDate(const EsteiraOpcFileTime* fileTime, double* date) {
    return guarded(ESTEIRA_OPC_ERROR_INTERNAL,
                   [&] { return ConvertFileTimeToVBDateBody(fileTime, date); });
}

int32_t WriteOPCItem(int32_t connection, int32_t group, int32_t item, const EsteiraOpcValue* value,
                     int32_t asynchronous) {
    return guarded(ESTEIRA_OPC_ERROR_INTERNAL,
                   [&] { return WriteOPCItemBody(connection, group, item, value, asynchronous); });
}

int32_t RemoveOPCItem(int32_t connection, int32_t group, int32_t item) {
    return guarded(ESTEIRA_OPC_ERROR_INTERNAL,
                   [&] { return RemoveOPCItemBody(connection, group, item); });
}

int32_t RemoveOPCGroup(int32_t connection, int32_t group) {
    return guarded(ESTEIRA_OPC_ERROR_INTERNAL,
                   [&] { return RemoveOPCGroupBody(connection, group); });
}

int32_t DisconnectOPC(int32_t connection) {
    return guarded(ESTEIRA_OPC_ERROR_INTERNAL, [&] { return DisconnectOPCBody(connection); });
}

}  // extern "C"
