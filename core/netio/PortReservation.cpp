// The table of ports this process holds, keyed by domain and port, and the
// sockets that hold them. It is one per process because a port is: every
// participant of the process reserves through it.
#include "core/netio/PortReservation.h"

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/netio/Failure.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Boundary.h"

namespace {

// A shared port is bound with both options: programs that share a port
// with SO_REUSEPORT alone admit only sockets that set it too, those that use
// SO_REUSEADDR alone only sockets that set that one.
void shareAddress(int fd) {
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof(one));
}

// Binds the socket that holds port; -1 when the port is taken or the system
// refuses (errno tells which).
int bindPort(OVXNetioPortDomain domain, DDS_UnsignedLong port, bool shared) {
    const int one = 1;
    int fd = -1;
    int result = -1;
    if (domain == OVX_NETIO_PORT_DOMAIN_UDPV4) {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        if (shared) {
            shareAddress(fd);
            // Only the groups this socket joins, not every group the host
            // joined on this port.
            const int zero = 0;
            setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof(zero));
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        result = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    } else if (domain == OVX_NETIO_PORT_DOMAIN_UDPV6) {
        fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
        if (shared) {
            shareAddress(fd);
        }
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        result = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    } else if (domain == OVX_NETIO_PORT_DOMAIN_SHMEM) {
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        // An abstract name (leading NUL): no file to clean up, and the
        // kernel drops it when the process ends.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const int length = std::snprintf(address.sun_path + 1, sizeof(address.sun_path) - 1, "ovx.netio.shmem.port.%u",
                                         static_cast<unsigned>(port));
        result = bind(fd, reinterpret_cast<sockaddr *>(&address),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length));
    } else {
        errno = EINVAL;
        return -1;
    }
    if (result != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// An owner's hold on a port: its own socket (a shared port gives every
// owner a socket of its own, so each receives its copy of what arrives) and
// the number of its reservations, which share that socket.
struct Hold {
    int fd;
    int count;
};

struct Slot {
    bool shared;
    std::map<const void *, Hold> owners;
};

using Key = std::pair<DDS_Long, DDS_UnsignedLong>;

struct Table {
    std::mutex mutex;
    std::map<Key, Slot> slots;
};

Table &table();

// A child process does not hold its parent's ports: the inherited sockets
// would keep a port taken after the parent released it. The child closes
// them and starts with an empty table (its copies of the parent's
// reservations then release nothing).
void lockForFork() { table().mutex.lock(); }
void unlockInParent() { table().mutex.unlock(); }
void dropInChild() {
    Table &t = table();
    for (auto &entry : t.slots) {
        for (auto &owner : entry.second.owners) {
            close(owner.second.fd);
        }
    }
    t.slots.clear();
    t.mutex.unlock();
}

Table &table() {
    static Table *t = [] {
        auto *created = new Table();
        pthread_atfork(lockForFork, unlockInParent, dropInChild);
        return created;
    }();
    return *t;
}

}  // namespace

struct OVXNetioPortReservation {
    Key key;
    const void *owner;
    int fd;
};

OVXNetioPortReservation *OVXNetioPortReservation_acquire(OVXNetioPortDomain domain, DDS_UnsignedLong port, bool shared,
                                                         const void *owner) {
    if (owner == nullptr || port == 0 || port > 65535) {
        return nullptr;
    }
    return OVXOsapi_guardedCall(
        "OVXNetioPortReservation_acquire", static_cast<OVXNetioPortReservation *>(nullptr),
        [&]() -> OVXNetioPortReservation * {
            Table &t = table();
            std::lock_guard<std::mutex> lock(t.mutex);
            const Key key{domain, port};
            auto it = t.slots.find(key);
            if (it != t.slots.end()) {
                Slot &slot = it->second;
                if (slot.shared != shared) {
                    return nullptr;
                }
                auto held = slot.owners.find(owner);
                if (held != slot.owners.end()) {
                    ++held->second.count;
                    return new OVXNetioPortReservation{key, owner, held->second.fd};
                }
                if (!shared) {
                    return nullptr;
                }
            }
            const int fd = bindPort(domain, port, shared);
            if (fd < 0) {
                if (errno != EADDRINUSE) {
                    // A port refused is tried at the next index; a machine
                    // out of descriptors refuses them all, which is an error.
                    const int error = errno;
                    char text[64];
                    std::snprintf(text, sizeof(text), "reserve port %u: ", static_cast<unsigned>(port));
                    OVXNetio_logSystemFailure(
                        "OVXNetioPortReservation_acquire", text, error,
                        error == EMFILE || error == ENFILE ? OVX_LOG_BIT_EXCEPTION : OVX_LOG_BIT_WARN);
                }
                return nullptr;
            }
            std::unique_ptr<OVXNetioPortReservation> handle(new OVXNetioPortReservation{key, owner, fd});
            Slot &slot = t.slots.emplace(key, Slot{shared, {}}).first->second;
            slot.owners[owner] = Hold{fd, 1};
            return handle.release();
        });
}

void OVXNetioPortReservation_release(OVXNetioPortReservation *self) {
    if (self == nullptr) {
        return;
    }
    Table &t = table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.slots.find(self->key);
        if (it != t.slots.end()) {
            Slot &slot = it->second;
            auto owner = slot.owners.find(self->owner);
            OVX_ASSERT(owner == slot.owners.end() || owner->second.count > 0);
            if (owner != slot.owners.end() && --owner->second.count == 0) {
                close(owner->second.fd);
                slot.owners.erase(owner);
            }
            if (slot.owners.empty()) {
                t.slots.erase(it);
            }
        }
    }
    delete self;
}

int OVXNetioPortReservation_getDescriptor(const OVXNetioPortReservation *self) {
    return self != nullptr ? self->fd : -1;
}

DDS_UnsignedLong OVXNetioPortReservation_getPort(const OVXNetioPortReservation *self) {
    return self != nullptr ? self->key.second : 0;
}

bool OVXNetioPortReservation_isInUse(OVXNetioPortDomain domain, DDS_UnsignedLong port) {
    if (port == 0 || port > 65535) {
        return false;
    }
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.slots.count(Key{domain, port}) != 0) {
        return true;
    }
    const int fd = bindPort(domain, port, false);
    if (fd < 0) {
        return errno == EADDRINUSE;
    }
    close(fd);
    return false;
}
