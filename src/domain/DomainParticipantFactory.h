// The participant factory singleton: built on the first get_instance under
// the process-wide lock, holding one reference on the participant globals
// for its lifetime.
#pragma once

#include <atomic>

#include "core/osapi/Semaphore.h"
#include "core/reda/ExclusiveArea.h"
#include "dds_c/dds_c_domain.h"

struct DDS_DomainParticipantFactoryImpl {
    // Participants created and not yet deleted; the factory cannot be
    // deleted while it is above 0.
    std::atomic<DDS_Long> participantCount{0};
    // The factory mutex "DomainParticipantFactory"; NULL once deleted.
    OVXOsapiSemaphore *mutex = nullptr;
    DDS_FactoryEntityListener entityListener{};
    // Set once anything has asked for the worker factory.
    std::atomic<DDS_Boolean> workerFactoryRequested{DDS_BOOLEAN_FALSE};
};

DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_newI();
DDS_ReturnCode_t DDS_DomainParticipantFactory_deleteI(DDS_DomainParticipantFactory *self);

DDS_ReturnCode_t DDS_DomainParticipantFactory_lockI(DDS_DomainParticipantFactory *self);
DDS_ReturnCode_t DDS_DomainParticipantFactory_unlockI(DDS_DomainParticipantFactory *self);

// A new exclusive area of the globals' worker factory (made first when
// needed); NULL, logged, on failure.
REDAExclusiveArea *DDS_DomainParticipantFactory_create_EA(DDS_DomainParticipantFactory *self, int level,
                                                          const char *name);
// Destroying NULL does nothing; always DDS_RETCODE_OK.
DDS_ReturnCode_t DDS_DomainParticipantFactory_destroy_EA(DDS_DomainParticipantFactory *self, REDAExclusiveArea *area);
