// The registry of the builtin service and what a participant without one
// answers.
#include "src/domain/BuiltinService.h"

#include <atomic>

#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/ParticipantAccess.h"
#include "src/security/ParticipantSecurity.h"

namespace {

// Holds the process's current table of builtin-entity functions and a fallback table whose entries
// do nothing or report that nothing exists. DDS_BuiltinService_getI picks between the two, so
// domain code calls through the result without testing for a missing service. The functions after
// it give the implementation of such a table access to members of a participant and to the making
// and destroying of its builtin publisher.
bool enableNoChannels(DDS_DomainParticipant *) { return true; }
void createNoEndpoints(DDS_DomainParticipant *) {}
void disableNoChannels(PRESParticipant *) {}
DDS_DataReader *lookupNoReader(DDS_Subscriber *, const char *) { return nullptr; }
DDS_TopicDescription *lookupNoTopic(DDS_DomainParticipant *, const char *, REDAWorker *, const char *) {
    return nullptr;
}
// The null binding means that nothing feeds the reader; endNoUnbind accepts it and has nothing to
// free or restore.
DDS_BuiltinReaderBinding *unbindNothing(DDS_DataReader *) { return nullptr; }
void endNoUnbind(DDS_BuiltinReaderBinding *, bool) {}
// The security plug-ins' message topics are the participant's own and go
// whether or not there are builtin entities.
bool deleteNoBuiltins(DDS_DomainParticipant *participant, REDAWorker *) {
    return DDS_DomainParticipantSecurity_deleteMessageTopicsI(participant);
}
// True means that no builtin reader stands in the way of a deletion.
bool noBuiltinsToKeep(DDS_DomainParticipant *) { return true; }
void releaseNoState(DDS_DomainParticipant *) {}
DDS_Long noGroups(DDS_DomainParticipant *, bool) { return 0; }
// Without the channel, recovering instance states cannot be offered.
bool noInstanceStateWriter(DDS_Publisher *, bool, REDAWorker *) { return false; }
bool noInstanceStateReader(DDS_Subscriber *, bool, REDAWorker *) { return false; }

// Every entry must be set here, because callers do not test single entries; a new member of
// DDS_BuiltinService needs a fallback too.
constexpr DDS_BuiltinService kNoBuiltins = {
    .enableChannels = enableNoChannels,
    .createChannelEndpoints = createNoEndpoints,
    .disableChannels = disableNoChannels,
    .lookupDiscoveryReader = lookupNoReader,
    .lookupDiscoveryTopic = lookupNoTopic,
    .unbindReader = unbindNothing,
    .endUnbind = endNoUnbind,
    .deleteBuiltinEntities = deleteNoBuiltins,
    .builtinEntitiesDeletable = noBuiltinsToKeep,
    .releaseState = releaseNoState,
    .groupCount = noGroups,
    .assertInstanceStateWriter = noInstanceStateWriter,
    .assertInstanceStateReader = noInstanceStateReader,
};

// Process-wide: the builtin topics register their table once, as their
// library loads. Constant-initialized, so a registration made while another
// translation unit is initialized finds it ready.
constinit std::atomic<const DDS_BuiltinService *> g_service{nullptr};

}  // namespace

// Only the pointer is kept. The release store pairs with the acquire load in
// DDS_BuiltinService_getI, so a thread that sees the pointer also sees the table's contents.
void DDS_BuiltinService_registerI(const DDS_BuiltinService *service) {
    g_service.store(service, std::memory_order_release);
}

const DDS_BuiltinService *DDS_BuiltinService_getI() {
    const DDS_BuiltinService *service = g_service.load(std::memory_order_acquire);
    return service != nullptr ? service : &kNoBuiltins;
}

// Returns the address of the member, not its value, so that the caller can set or clear the
// participant's builtin state.
DDS_BuiltinState **DDS_DomainParticipant_builtinStateSlotI(DDS_DomainParticipant *participant) {
    return &participant->builtin;
}

DDS_Publisher *DDS_DomainParticipant_publisherListI(DDS_DomainParticipant *participant) {
    return participant->contents.publisher_list;
}

bool DDS_DomainParticipant_enabledI(const DDS_DomainParticipant *participant) {
    return ddsparticipant::isEnabled(participant);
}

const DDS_DataReaderQos *DDS_DomainParticipant_defaultDataReaderQosI(DDS_DomainParticipant *participant) {
    return &participant->contents.default_datareader_qos;
}

DDS_Publisher *DDS_DomainParticipant_makeBuiltinPublisherI(DDS_DomainParticipant *participant,
                                                           const DDS_PublisherQos *qos, REDAWorker *worker) {
    // Without the exclusive area no publisher is made and the caller gets null.
    REDAExclusiveArea *ea =
        DDS_DomainParticipant_get_ref_counting_exclusive_area(participant, 30, "PUBLISHER_EA", false);
    // make_publisherI reports through this flag, but the answer is dropped here: the caller
    // receives only the publisher.
    bool needsEnable = false;
    return ea != nullptr ? DDS_DomainParticipant_make_publisherI(&needsEnable, participant, qos, ea, worker) : nullptr;
}

DDS_ReturnCode_t DDS_DomainParticipant_destroyBuiltinPublisherI(DDS_DomainParticipant *participant,
                                                                DDS_Publisher *publisher, REDAWorker *worker) {
    return DDS_DomainParticipant_destroy_publisherI(participant, publisher, worker);
}
