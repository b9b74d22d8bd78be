// How lower areas reach the participant factory without including it: the
// factory registers its accessors here when it is made.
#include "src/runtime/FactoryAccess.h"

#include <atomic>

// The default thread factory's marker is an address only: defined here so
// that every area that takes a thread factory can compare with it.
extern "C" const DDS_ThreadFactory DDS_THREAD_FACTORY_USE_DEFAULT = {nullptr, nullptr, nullptr};

namespace {

// The process has one participant factory; it registers here when made.
constinit std::atomic<const DDS_FactoryAccess *> g_access{nullptr};

}  // namespace

void DDS_FactoryAccess_registerI(const DDS_FactoryAccess *access) { g_access.store(access, std::memory_order_release); }

DDS_DomainParticipantFactory *DDS_FactoryAccess_instanceI() {
    const DDS_FactoryAccess *access = g_access.load(std::memory_order_acquire);
    return access != nullptr ? access->instance() : nullptr;
}

DDS_ThreadFactory DDS_FactoryAccess_threadFactoryI(DDS_DomainParticipantFactory *factory) {
    const DDS_FactoryAccess *access = g_access.load(std::memory_order_acquire);
    return access != nullptr ? access->threadFactory(factory) : DDS_ThreadFactory{nullptr, nullptr, nullptr};
}

DDS_FactoryEntityListener *DDS_FactoryAccess_entityListenerI(DDS_DomainParticipantFactory *factory) {
    const DDS_FactoryAccess *access = g_access.load(std::memory_order_acquire);
    return access != nullptr ? access->entityListener(factory) : nullptr;
}
