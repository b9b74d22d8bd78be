// How the areas below the domain reach the participant factory: the
// process-wide instance, its thread factory and its entity hooks. The
// factory lives above them and registers these functions while the library
// loads, before any application call can arrive.
#pragma once

#include "dds_c/dds_c_domain.h"

struct DDS_FactoryAccess {
    // The instance, made on first use (NULL, logged, when that fails).
    DDS_DomainParticipantFactory *(*instance)();
    DDS_ThreadFactory (*threadFactory)(DDS_DomainParticipantFactory *factory);
    DDS_FactoryEntityListener *(*entityListener)(DDS_DomainParticipantFactory *factory);
};

// The factory installs its functions once, for the life of the process.
void DDS_FactoryAccess_registerI(const DDS_FactoryAccess *access);

// The factory's answers; without a registered factory (only while the
// library loads) there is none: NULL, an empty thread factory, no hooks.
DDS_DomainParticipantFactory *DDS_FactoryAccess_instanceI();
DDS_ThreadFactory DDS_FactoryAccess_threadFactoryI(DDS_DomainParticipantFactory *factory);
DDS_FactoryEntityListener *DDS_FactoryAccess_entityListenerI(DDS_DomainParticipantFactory *factory);
