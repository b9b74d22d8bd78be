// The choice of the locators to send to: of those a peer announced, the
// ones this host can reach, preferring shared memory on the same machine
// and the networks this host is on.
#include "core/netio/Destinations.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "core/netio/Interfaces.h"
#include "core/netio/ShmemQueue.h"
#include "dds_c/dds_c_transport.h"

namespace {

// A shared-memory address: four zero bytes, the machine (8 bytes), the
// shared-memory file system (4 bytes).
constexpr std::size_t kMachineFirst = 4;
constexpr std::size_t kMachineLength = 8;

bool isUdp(const OVXNetioLocator &l) {
    return l.kind == KLUV_TRANSPORT_CLASSID_UDPv4 || l.kind == KLUV_TRANSPORT_CLASSID_UDPv6;
}

bool isLoopback(const OVXNetioLocator &l) {
    if (l.kind == KLUV_TRANSPORT_CLASSID_UDPv4) {
        return l.address[12] == 127;
    }
    static const DDS_Octet kV6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(l.address, kV6Loopback, sizeof kV6Loopback) == 0;
}

// One network of this host: an interface's address and mask, in the
// locator's 16-byte form.
struct Network {
    DDS_Long kind;
    DDS_Octet address[16];
    DDS_Octet mask[16];
};

std::vector<Network> hostNetworks() {
    std::vector<Network> out;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return out;
    }
    for (ifaddrs *i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || (i->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        Network n{};
        if (i->ifa_addr->sa_family == AF_INET) {
            n.kind = KLUV_TRANSPORT_CLASSID_UDPv4;
            std::memcpy(n.address + 12, &reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr, 4);
            std::memcpy(n.mask + 12, &reinterpret_cast<const sockaddr_in *>(i->ifa_netmask)->sin_addr, 4);
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            n.kind = KLUV_TRANSPORT_CLASSID_UDPv6;
            std::memcpy(n.address, &reinterpret_cast<const sockaddr_in6 *>(i->ifa_addr)->sin6_addr, 16);
            std::memcpy(n.mask, &reinterpret_cast<const sockaddr_in6 *>(i->ifa_netmask)->sin6_addr, 16);
        } else {
            continue;
        }
        out.push_back(n);
    }
    freeifaddrs(list);
    return out;
}

bool onSubnet(const std::vector<Network> &networks, const OVXNetioLocator &l) {
    return std::any_of(networks.begin(), networks.end(), [&](const Network &n) {
        if (n.kind != l.kind) {
            return false;
        }
        for (int b = 0; b < 16; ++b) {
            if (((n.address[b] ^ l.address[b]) & n.mask[b]) != 0) {
                return false;
            }
        }
        return true;
    });
}

// Whether the host has a route to the address: connecting a datagram socket
// asks the kernel's routing table and sends nothing.
bool routed(const OVXNetioLocator &l) {
    const bool v6 = l.kind == KLUV_TRANSPORT_CLASSID_UDPv6;
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    int result = -1;
    if (v6) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(7400);
        std::memcpy(&to.sin6_addr, l.address, 16);
        result = connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    } else {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(7400);
        std::memcpy(&to.sin_addr, l.address + 12, 4);
        result = connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    close(fd);
    return result == 0;
}

// Whether the queue of port can be written from this process: it is in
// the /dev/shm seen here and its permissions let us in. Opening the file is
// enough (mapping it would cost each discovery message a mapping); whether
// its owner still runs the sender sees when it sends.
bool queueOpens(DDS_UnsignedLong port) {
    char name[64];
    if (!OVXNetioShmemQueue_getName(name, sizeof name, port)) {
        return false;
    }
    // Without the process's spare descriptor: a queue that cannot be
    // opened for want of one is not chosen, and UDP, whose sockets are
    // open already, carries the messages.
    const int fd = shm_open(name, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// What queueOpens answered, kept while a watch on the segments' directory
// reports no segment made, removed, renamed or changed: until then no answer
// can have changed. Every participant announces to the queues of the
// default peers, mostly absent, and chooses again the queues of each
// participant it hears announced: without this each look costs a lookup in
// the file system. A look after a segment appeared finds it, so a
// participant that starts later is reached by the first announcement after
// its queue exists, as without the watch. Without a watch (no inotify, its
// limit reached) every look asks the file system.
class QueueLooks {
public:
    // Starts a round of looks: what the watch reported since the last round
    // forgets every answer.
    std::unique_lock<std::mutex> begin() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (watch_ < 0 && !tried_) {
            tried_ = true;
            watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (watch_ >= 0 && inotify_add_watch(watch_, kDirectory, kEvents) < 0) {
                close(watch_);
                watch_ = -1;
            }
        }
        if (watch_ < 0 || drained()) {
            answers_.clear();
        }
        return lock;
    }
    bool opens(DDS_UnsignedLong port) {
        if (watch_ < 0) {
            return queueOpens(port);
        }
        if (answers_.size() >= kAnswersMax) {
            answers_.clear();
        }
        const auto known = answers_.try_emplace(port, false);
        if (known.second) {
            known.first->second = queueOpens(port);
        }
        return known.first->second;
    }
    // Around a fork: a child shares the watch's descriptor with its parent,
    // and each would take events the other must see, so the child watches
    // anew; the mutex is held across the fork so the child's is free.
    void beforeFork() { mutex_.lock(); }
    void afterFork(bool child) {
        if (child) {
            stop();
        }
        mutex_.unlock();
    }

private:
    static constexpr const char *kDirectory = "/dev/shm";
    static constexpr std::uint32_t kEvents =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    // Ports of one host's participants; more means a scan of ports.
    static constexpr std::size_t kAnswersMax = 1024;

    void stop() {
        if (watch_ >= 0) {
            close(watch_);
        }
        watch_ = -1;
        tried_ = false;
        answers_.clear();
    }

    // Whether anything happened in the directory since the last look (an
    // overflowed or failed watch counts as something). A watch the system
    // removed (the directory went or was unmounted) is made again at the
    // next round.
    bool drained() {
        alignas(inotify_event) char events[4096];
        bool any = false;
        while (true) {
            const ssize_t got = read(watch_, events, sizeof events);
            if (got > 0) {
                any = true;
                for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                    if ((event->mask & IN_IGNORED) != 0) {
                        stop();
                        return true;
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return any || !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        }
    }

    std::mutex mutex_;
    int watch_ = -1;                            // guarded by mutex_
    bool tried_ = false;                        // guarded by mutex_
    std::map<DDS_UnsignedLong, bool> answers_;  // guarded by mutex_
};

QueueLooks &queueLooks() {
    static QueueLooks *looks = [] {
        auto *made = new QueueLooks();
        pthread_atfork([] { queueLooks().beforeFork(); }, [] { queueLooks().afterFork(false); },
                       [] { queueLooks().afterFork(true); });
        return made;
    }();
    return *looks;
}

const OVXNetioLocator *ownShmemOf(const OVXNetioLocator *own, std::size_t ownCount) {
    const OVXNetioLocator *end = own + ownCount;
    const OVXNetioLocator *found =
        std::find_if(own, end, [](const OVXNetioLocator &l) { return l.kind == KLUV_TRANSPORT_CLASSID_SHMEM; });
    return found != end ? found : nullptr;
}

void addUnique(std::vector<OVXNetioLocator> *out, const OVXNetioLocator &l) {
    const bool known = std::any_of(out->begin(), out->end(), [&](const OVXNetioLocator &o) {
        return o.kind == l.kind && o.port == l.port && std::memcmp(o.address, l.address, sizeof l.address) == 0;
    });
    if (!known) {
        out->push_back(l);
    }
}

// Keeps the first locator of each key (kinds and networks): every
// locator a participant announced reaches that participant, so each more
// of one key only copies every message, and an announcement naming one
// address many times (forged, aimed at whoever has it) would multiply
// what this host sends there.
template <typename Key>
void keepFirstOf(std::vector<OVXNetioLocator> *list, Key key) {
    std::vector<decltype(key(list->front()))> seen;
    std::erase_if(*list, [&](const OVXNetioLocator &l) {
        const auto k = key(l);
        if (std::find(seen.begin(), seen.end(), k) != seen.end()) {
            return true;
        }
        seen.push_back(k);
        return false;
    });
}

// The first of this host's networks l lies on, or -1.
long networkOf(const std::vector<Network> &networks, const OVXNetioLocator &l) {
    for (std::size_t i = 0; i < networks.size(); ++i) {
        if (onSubnet({networks[i]}, l)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

}  // namespace

std::vector<OVXNetioLocator> OVXNetioDestinations_choose(const OVXNetioLocator *own, std::size_t ownCount,
                                                         const OVXNetioLocator *announced, std::size_t count,
                                                         OVXNetioTraffic traffic) {
    const OVXNetioLocator *ownShmem = ownShmemOf(own, ownCount);
    std::vector<OVXNetioLocator> shmem;  // on this process's memory, not yet looked for
    std::vector<OVXNetioLocator> loopback;
    std::vector<OVXNetioLocator> udp;
    std::vector<OVXNetioLocator> other;
    bool otherMachine = false;
    for (std::size_t i = 0; i < count; ++i) {
        const OVXNetioLocator &l = announced[i];
        if (l.kind == KLUV_TRANSPORT_CLASSID_SHMEM) {
            if (ownShmem == nullptr) {
                continue;
            }
            if (std::memcmp(l.address, ownShmem->address, sizeof l.address) == 0) {
                addUnique(&shmem, l);
            } else if (std::memcmp(l.address + kMachineFirst, ownShmem->address + kMachineFirst, kMachineLength) != 0) {
                otherMachine = true;
            }
        } else if (isUdp(l)) {
            addUnique(isLoopback(l) ? &loopback : &udp, l);
        } else if (l.kind > 0) {
            addUnique(&other, l);
        }
    }
    const auto reachable = [&](const std::vector<OVXNetioLocator> &list) {
        return std::any_of(list.begin(), list.end(), [&](const OVXNetioLocator &l) {
            return std::any_of(own, own + ownCount, [&](const OVXNetioLocator &o) { return o.kind == l.kind; });
        });
    };
    if (traffic == OVXNetioTraffic::DISCOVERY && (reachable(udp) || reachable(loopback))) {
        shmem.clear();
    }
    if (!shmem.empty()) {
        QueueLooks &looks = queueLooks();
        const std::unique_lock<std::mutex> round = looks.begin();
        std::erase_if(shmem, [&](const OVXNetioLocator &l) { return !looks.opens(l.port); });
    }
    if (!shmem.empty()) {
        return shmem;
    }
    const auto kindOf = [](const OVXNetioLocator &l) { return static_cast<long>(l.kind); };
    std::vector<OVXNetioLocator> chosen;
    if (!udp.empty()) {
        const std::vector<Network> networks = hostNetworks();
        std::copy_if(udp.begin(), udp.end(), std::back_inserter(chosen),
                     [&](const OVXNetioLocator &l) { return onSubnet(networks, l); });
        if (!chosen.empty()) {
            keepFirstOf(&chosen, [&](const OVXNetioLocator &l) { return networkOf(networks, l); });
        } else {
            std::copy_if(udp.begin(), udp.end(), std::back_inserter(chosen), routed);
            if (chosen.empty()) {
                chosen = udp;
            }
            keepFirstOf(&chosen, kindOf);
        }
    } else if (!otherMachine) {
        chosen = loopback;
        keepFirstOf(&chosen, kindOf);
    }
    keepFirstOf(&other, kindOf);
    chosen.insert(chosen.end(), other.begin(), other.end());
    return chosen;
}

void OVXNetioDestinations_pruneAnnouncement(const OVXNetioLocator *own, std::size_t ownCount,
                                            std::vector<OVXNetioLocator> *list) {
    const OVXNetioLocator *ownShmem = ownShmemOf(own, ownCount);
    const auto sameAddress = [](const OVXNetioLocator &a, const OVXNetioLocator &b) {
        return std::memcmp(a.address, b.address, sizeof a.address) == 0;
    };
    const auto isOwn = [&](const OVXNetioLocator &l) {
        return std::any_of(own, own + ownCount, [&](const OVXNetioLocator &o) {
            return o.kind == l.kind && o.port == l.port && (sameAddress(o, l) || (isUdp(l) && isLoopback(l)));
        });
    };
    // Decided on the whole list before anything goes; each queue is looked
    // for once.
    enum Verdict : std::uint8_t { KEEP, DROP, QUEUE_OPENS };
    std::vector<Verdict> verdict(list->size(), KEEP);
    QueueLooks &looks = queueLooks();
    const std::unique_lock<std::mutex> round = looks.begin();
    for (std::size_t i = 0; i < list->size(); ++i) {
        const OVXNetioLocator &l = (*list)[i];
        if (isOwn(l)) {
            verdict[i] = DROP;
        } else if (ownShmem != nullptr && l.kind == KLUV_TRANSPORT_CLASSID_SHMEM && sameAddress(l, *ownShmem)) {
            verdict[i] = looks.opens(l.port) ? QUEUE_OPENS : DROP;
        }
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        const OVXNetioLocator &l = (*list)[i];
        if (verdict[i] == KEEP && isUdp(l) && isLoopback(l)) {
            for (std::size_t j = 0; j < list->size() && verdict[i] == KEEP; ++j) {
                verdict[i] = verdict[j] == QUEUE_OPENS && (*list)[j].port == l.port ? DROP : KEEP;
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (verdict[i] != DROP) {
            (*list)[kept++] = (*list)[i];
        }
    }
    list->resize(kept);
}

bool OVXNetioDestinations_isLocal(const OVXNetioLocator &l) {
    return l.kind == KLUV_TRANSPORT_CLASSID_SHMEM || (isUdp(l) && isLoopback(l));
}

void OVXNetioDestinations_keepOnThisHost(std::vector<OVXNetioLocator> *list) {
    if (std::all_of(list->begin(), list->end(), OVXNetioDestinations_isLocal)) {
        return;
    }
    std::vector<OVXNetioHostInterface> host(16);
    std::size_t count = 0;
    while (OVXNetioHost_getInterfaces(host.data(), host.size(), &count) && count > host.size()) {
        host.resize(count);
    }
    host.resize(std::min(count, host.size()));
    std::erase_if(*list, [&host](const OVXNetioLocator &l) {
        return !OVXNetioDestinations_isLocal(l) &&
               std::none_of(host.begin(), host.end(), [&l](const OVXNetioHostInterface &i) {
                   return isUdp(l) && std::memcmp(i.address, l.address, sizeof l.address) == 0;
               });
    });
}
