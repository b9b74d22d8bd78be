// Types of remote endpoints learned by asking their participants: an
// endpoint whose type information names a type this process does not know
// makes its participant be asked for the type objects (getTypes), and the
// builtin readers receive the endpoint again, with its type, once the
// reply brought them. Discovery never waits for the reply: a participant
// that never answers leaves its endpoints shown without their type.
#pragma once

#include <vector>

#include "core/rtps/Message.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_domain.h"

// endpoint (a remote writer or reader) announced information, naming a
// type this process does not know.
void DDS_TypeLookup_resolveI(DDS_DomainParticipant *participant, const MIGRtpsGuid &endpoint,
                             const std::vector<DDS_Octet> &information);
// A reply that reached the participant whose request it answers; the
// endpoints whose types it completes are shown and weighed again.
void DDS_TypeLookup_onReplyI(DDS_DomainParticipant *participant, const DDS_XTypes_TypeLookup_Reply *reply,
                             REDAWorker *worker);
// Lets matching ask for the types it cannot weigh; idempotent.
void DDS_TypeLookup_installAskerI();
