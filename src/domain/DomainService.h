// The services built on the domain (monitoring, the network capture) hook
// into the participant's life here: the domain declares the moments it
// tells of, each service registers the ones it wants, and the domain calls
// every registered service at each moment in rank order. The domain so
// never calls up into the areas above it.
//
// Registration happens while the library's objects are initialized, before
// any thread can use the table; afterwards it is only read.
#pragma once

#include "core/clock/Clock.h"
#include "core/osapi/thread/Thread.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"

struct DDS_DomainService {
    const char *name;
    // Call order, lowest first, the same at every moment.
    int rank;
    // What the factory's failure messages name when factoryAttached or
    // factoryQosChanged answers false.
    const char *attachFailure;
    const char *configureFailure;
    // Every hook may be NULL.
    //
    // The factory is made and the participant globals exist; false fails it.
    bool (*factoryAttached)(OVXClock *clock, OVXOsapiThreadTssFactory *tssFactory);
    // The factory's monitoring policy changed (the factory mutex not held,
    // so that the service may read the factory's QoS); false fails set_qos.
    bool (*factoryQosChanged)(DDS_DomainParticipantFactory *factory, const DDS_MonitoringQosPolicy *policy);
    // The factory goes.
    void (*factoryDetached)(DDS_DomainParticipantFactory *factory);
    // The participant's record is built, not yet returned: the service makes
    // its per-participant state. Anything but OK fails the creation, which
    // still calls participantReleased and participantDeleted.
    DDS_ReturnCode_t (*participantCreated)(DDS_DomainParticipantFactory *factory, DDS_DomainParticipant *participant,
                                           const DDS_DomainParticipantQos *qos);
    // The participant is in the factory's list; false deletes it again.
    bool (*participantMade)(DDS_DomainParticipant *participant);
    // The participant was enabled.
    void (*participantEnabled)(DDS_DomainParticipant *participant);
    // The participant is about to be destroyed, its application entities
    // gone: anything but OK refuses the destruction, changing nothing.
    DDS_ReturnCode_t (*participantShutdown)(DDS_DomainParticipant *participant);
    // The participant's record is about to be finalized: what the service
    // answers is handed to participantDeleted once the core participant is
    // gone too (the core may call the service until then).
    void *(*participantReleased)(DDS_DomainParticipant *participant);
    void (*participantDeleted)(void *released);
};

inline constexpr int kDomainServiceMax = 4;

// Called once per service, from a static initializer. A service beyond
// kDomainServiceMax is refused (false).
bool DDS_DomainService_registerI(const DDS_DomainService *service);
// The registered services in rank order; *count receives how many.
const DDS_DomainService *const *DDS_DomainService_allI(int *count);

// ---- The moments, as the domain tells of them -----------------------------------------------------

// Each stops at the first service that fails and answers it (the caller
// logs what it names); NULL when every one succeeded.
const DDS_DomainService *DDS_DomainService_factoryAttachedI(OVXClock *clock, OVXOsapiThreadTssFactory *tssFactory);
const DDS_DomainService *DDS_DomainService_factoryQosChangedI(DDS_DomainParticipantFactory *factory,
                                                              const DDS_MonitoringQosPolicy *policy);
void DDS_DomainService_factoryDetachedI(DDS_DomainParticipantFactory *factory);
DDS_ReturnCode_t DDS_DomainService_participantCreatedI(DDS_DomainParticipantFactory *factory,
                                                       DDS_DomainParticipant *participant,
                                                       const DDS_DomainParticipantQos *qos);
bool DDS_DomainService_participantMadeI(DDS_DomainParticipant *participant);
void DDS_DomainService_participantEnabledI(DDS_DomainParticipant *participant);
DDS_ReturnCode_t DDS_DomainService_participantShutdownI(DDS_DomainParticipant *participant);

// What the services keep of a participant past its record.
struct DDS_DomainServiceReleased {
    void *kept[kDomainServiceMax];
};
// Fills released (every slot NULL when participant is NULL).
void DDS_DomainService_participantReleasedI(DDS_DomainParticipant *participant, DDS_DomainServiceReleased *released);
void DDS_DomainService_participantDeletedI(DDS_DomainServiceReleased *released);
