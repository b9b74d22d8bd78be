// What the participant's creation, enabling, QoS change and destruction and
// topic creation call to bind a participant to its security plug-ins.
#pragma once

#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/security/TrustPlugins.h"

// A participant's security state: its plug-in suite, its secure channel
// and its local security state. The participant holds it and its head
// points to it (`security`), so the security code reaches it from any
// participant without the participant's declaration. Filled when the
// binding is attached and emptied at teardown, both while no other thread
// uses the participant; in between only the plug-ins and the channel's
// own locks guard what they hold.
struct DDS_ParticipantSecurity {
    DDS_DomainParticipantTrustPlugins plugins;
    DDS_DomainParticipantTrustPluginsChannel channel;
    DDS_DomainParticipantLocalSecurity local;
};

// The security state of a participant (NULL participant: NULL).
inline DDS_ParticipantSecurity *DDS_ParticipantSecurity_ofI(const DDS_DomainParticipant *participant) {
    return participant != nullptr ? DDS_ParticipantHead_of(participant)->security : nullptr;
}
// Whether the participant is bound to a plug-in suite.
inline bool DDS_ParticipantSecurity_isOnI(const DDS_DomainParticipant *participant) {
    const DDS_ParticipantSecurity *s = DDS_ParticipantSecurity_ofI(participant);
    return s != nullptr && s->plugins.plugins != nullptr;
}

// The binding while the participant is built: bound once the plug-ins are
// loaded, attached once the participant holds it (state then stays empty).
struct DDS_DomainParticipantSecurityParts {
    bool bound;
    bool attached;
    DDS_ParticipantSecurity state;
};

// Loads the plug-ins named by the QoS and obtains the local security state
// (nothing without "com.ovx.serv.load_plugin"); guid becomes the key the
// authentication plug-in adjusted. False: creation fails.
bool DDS_DomainParticipantSecurity_bindI(DDS_DomainParticipantSecurityParts *parts, const DDS_DomainParticipantQos *qos,
                                         MIGRtpsGuid *guid, DDS_DomainId_t domainId, DDS_UnsignedLong workerKey,
                                         REDAWorker *worker);
// Moves the binding into the participant, hands the core its security
// record, tells the plug-ins their participant and creates the secure
// channel.
bool DDS_DomainParticipantSecurity_attachI(DDS_DomainParticipantImpl *participant,
                                           DDS_DomainParticipantSecurityParts *parts, REDAWorker *worker);
// Gives everything back to the plug-ins and releases them.
void DDS_DomainParticipantSecurity_teardownI(DDS_DomainParticipantSecurityParts *parts,
                                             DDS_DomainParticipantImpl *participant, PRESParticipant *core,
                                             REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantSecurity_enableI(DDS_DomainParticipantImpl *participant, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantSecurity_setQosI(DDS_DomainParticipantImpl *participant,
                                                       const DDS_DomainParticipantQos *qos, REDAWorker *worker);
// False (logged) when access control refuses the topic.
bool DDS_DomainParticipantSecurity_checkCreateTopicI(DDS_DomainParticipantImpl *participant, const char *topicName,
                                                     const DDS_TopicQos *qos, REDAWorker *worker);
// The builtin topics of the secure participant messages ("ParticipantGeneric
// Message"), created with a participant whose QoS enables security and
// enabled with it. False (logged): the creation fails.
bool DDS_DomainParticipantSecurity_createMessageTopicsI(DDS_DomainParticipantImpl *participant,
                                                        const DDS_DomainParticipantQos *qos, REDAWorker *worker);
// Deletes them (those there are) with the participant's builtin entities,
// once the secure channel's endpoints that use them are gone. False: one of
// them could not be deleted and stays.
bool DDS_DomainParticipantSecurity_deleteMessageTopicsI(DDS_DomainParticipantImpl *participant);
