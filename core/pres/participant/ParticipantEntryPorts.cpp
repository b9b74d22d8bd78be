// The participant's entry ports: the facade through which the library
// reserves them, and the bookkeeping that stands in for the network layer
// until it installs a reserver of its own. A file of its own because that
// bookkeeping is the one part of a participant shared with the whole
// process.
#include <new>
#include <set>
#include <tuple>

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/pres/participant/ParticipantImpl.h"
#include "core/reda/LockOrder.h"

namespace {

struct PortKey {
    DDS_Long kind;
    DDS_UnsignedLong port;
    bool operator<(const PortKey &o) const { return std::tie(kind, port) < std::tie(o.kind, o.port); }
};

// Process-wide: a port is the process's, so two participants of this
// process must never both take it.
struct PortRegistry {
    std::mutex mutex;
    std::set<PortKey> taken;
};

// Never destroyed: a participant the application did not delete keeps its
// receive threads running while static objects are torn down at exit.
PortRegistry &portRegistry() {
    static auto *registry = new PortRegistry;
    return *registry;
}

struct BookkeptPort {
    PortKey key;
};

bool reserveBookkept(void *, const PRESEntryPortRequest *request, void **handle, REDAWorker *) {
    const PortKey key{request->locator.kind, request->locator.port};
    auto *record = OVXOsapiHeap_allocateStructure<BookkeptPort>("PRESBookkeptEntryPort");
    if (record == nullptr) {
        return false;
    }
    record->key = key;
    PortRegistry &registry = portRegistry();
    bool inserted = false;
    {
        REDALeafLock lock(registry.mutex);
        try {
            inserted = registry.taken.insert(key).second;
        } catch (const std::bad_alloc &) {
            inserted = false;
        }
    }
    if (!inserted) {
        OVXOsapiHeap_freeStructure(record);
        return false;
    }
    *handle = record;
    return true;
}

void releaseBookkept(void *, void *handle, REDAWorker *) {
    auto *record = static_cast<BookkeptPort *>(handle);
    PortRegistry &registry = portRegistry();
    {
        REDALeafLock lock(registry.mutex);
        registry.taken.erase(record->key);
    }
    OVXOsapiHeap_freeStructure(record);
}

bool activeBookkept(void *, REDAWorker *) { return false; }

// The reserver in force, copied out: it is called without the mutex.
PRESEntryPortReserver reserverOf(PRESParticipant *self) {
    REDALeafLock lock(self->mutex);
    return self->reserver;
}

bool reserveEntryPortSlot(PRESParticipantFacade *facade, PRESEntryPort *port, const PRESEntryPortRequest *request,
                          REDAWorker *worker) {
    if (port == nullptr) {
        return false;
    }
    *port = {nullptr, -1};
    if (facade == nullptr || request == nullptr) {
        return false;
    }
    PRESParticipant *self = facade->participant;
    const PRESEntryPortReserver reserver = reserverOf(self);
    void *handle = nullptr;
    if (!reserver.reserve(reserver.data, request, &handle, worker)) {
        return false;
    }
    *port = {handle, static_cast<DDS_Long>(request->locator.port)};
    REDALeafLock lock(self->mutex);
    ++self->entryPorts;
    return true;
}

void releaseEntryPortSlot(PRESParticipantFacade *facade, PRESEntryPort *port, REDAWorker *worker) {
    if (facade == nullptr || port == nullptr || port->handle == nullptr) {
        return;
    }
    PRESParticipant *self = facade->participant;
    PRESEntryPortReserver reserver;
    {
        REDALeafLock lock(self->mutex);
        reserver = self->reserver;
        OVX_ASSERT(self->entryPorts > 0);
        --self->entryPorts;
    }
    reserver.release(reserver.data, port->handle, worker);
    *port = {nullptr, -1};
}

bool checkActiveEntryPortsSlot(PRESParticipantFacade *facade, DDS_Long *stillActive, DDS_Long, REDAWorker *worker) {
    if (facade == nullptr || stillActive == nullptr) {
        return false;
    }
    const PRESEntryPortReserver reserver = reserverOf(facade->participant);
    *stillActive = reserver.isActive != nullptr && reserver.isActive(reserver.data, worker) ? 1 : 0;
    return true;
}

}  // namespace

const PRESEntryPortReserver kPRESParticipantBookkeptReserver = {nullptr, reserveBookkept, releaseBookkept,
                                                                activeBookkept};

void PRESParticipant_initializeFacadeI(PRESParticipant *self) {
    self->facade = {reserveEntryPortSlot, releaseEntryPortSlot, checkActiveEntryPortsSlot, self};
}

void PRESParticipant_setEntryPortReserver(PRESParticipant *self, const PRESEntryPortReserver *reserver) {
    if (self != nullptr) {
        REDALeafLock lock(self->mutex);
        self->reserver = reserver != nullptr ? *reserver : kPRESParticipantBookkeptReserver;
    }
}

DDS_Long PRESParticipant_getEntryPortCount(const PRESParticipant *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->entryPorts;
}
