// The participant half of the domain bus: the participants of this process
// by domain, and those that left lately.
#include "core/disc/PluginManagerImpl.h"

using namespace discpluginmanager;

namespace discpluginmanager {

MemberRegistry &memberRegistry() {
    // Process-wide: the bus is what the participants of one process share.
    static auto *registry = new MemberRegistry;
    return *registry;
}

MIGRtpsGuid prefixOf(const MIGRtpsGuid &guid) { return {guid.hostId, guid.appId, guid.instanceId, 0}; }

MemberPtr findMember(const MIGRtpsGuid &guid) {
    MemberRegistry &r = memberRegistry();
    REDALeafLock lock(r.mutex);
    auto it = r.members.find(prefixOf(guid));
    return it != r.members.end() ? it->second : nullptr;
}

}  // namespace discpluginmanager

namespace {

// The process-wide registry: domain -> participants enabled in it.
struct DomainBus {
    std::mutex mutex;
    std::map<DomainKey, std::vector<MemberPtr>> domains;
};

DomainBus &domainBus() {
    static auto *bus = new DomainBus;  // never destroyed: threads may outlive static teardown
    return *bus;
}

}  // namespace

namespace discpluginmanager {

std::vector<MemberPtr> busJoin(const DomainKey &key, const MemberPtr &member) {
    DomainBus &bus = domainBus();
    REDALeafLock lock(bus.mutex);
    std::vector<MemberPtr> &list = bus.domains[key];
    std::vector<MemberPtr> peers = list;
    list.push_back(member);
    return peers;
}

std::vector<MemberPtr> busPeers(const DomainKey &key, const BusMember *self) {
    DomainBus &bus = domainBus();
    REDALeafLock lock(bus.mutex);
    std::vector<MemberPtr> peers;
    auto it = bus.domains.find(key);
    if (it != bus.domains.end()) {
        for (const MemberPtr &m : it->second) {
            if (m.get() != self) {
                peers.push_back(m);
            }
        }
    }
    return peers;
}

std::vector<MemberPtr> busLeave(const DomainKey &key, const BusMember *self) {
    DomainBus &bus = domainBus();
    REDALeafLock lock(bus.mutex);
    std::vector<MemberPtr> peers;
    auto it = bus.domains.find(key);
    if (it == bus.domains.end()) {
        return peers;
    }
    auto &list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [self](const MemberPtr &m) { return m.get() == self; }),
               list.end());
    try {
        peers = list;
    } catch (const std::bad_alloc &) {
        peers.clear();
    }
    if (list.empty()) {
        bus.domains.erase(it);
    }
    return peers;
}

}  // namespace discpluginmanager
