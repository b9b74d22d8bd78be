// What the services above the domain read of a participant and of the
// factory's participants.
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/ParticipantAccess.h"

// The participant is dereferenced without a check, so callers must pass a valid one.
DDS_DomainParticipantMonitoring *DDS_DomainParticipant_monitoringI(const DDS_DomainParticipant *participant) {
    return participant->monitoring;
}

void DDS_DomainParticipant_set_monitoringI(DDS_DomainParticipant *participant,
                                           DDS_DomainParticipantMonitoring *monitoring) {
    // Replaces the pointer without releasing the previous one; whoever set that remains
    // responsible for it.
    participant->monitoring = monitoring;
}

const char *DDS_DomainParticipant_nameI(const DDS_DomainParticipant *participant) {
    return participant->life.participant_name;
}

// Takes no lock itself, so the caller has to keep the list stable during the walk.
void DDS_DomainParticipantFactory_forEachParticipantI(DDS_DomainParticipantFactory *factory,
                                                      void (*visit)(DDS_DomainParticipant *participant, void *data),
                                                      void *data) {
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&factory->participantList); n != nullptr; n = n->next) {
        // The next node is read after visit returns, so visit must not remove or free the current
        // node.
        visit(reinterpret_cast<DDS_DomainParticipantFactoryListNode *>(n)->participant, data);
    }
}
