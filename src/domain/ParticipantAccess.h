// What the services above the domain (monitoring, the builtin channels and
// the network capture) may read of a participant beyond its head. They are
// built on the domain and see it through these accessors only: the
// participant's own declaration stays private to the domain.
#pragma once

#include "src/infrastructure/entity/ParticipantHead.h"

// ---- Monitoring and the network capture ----------------------------------------------------------

// ---- The builtin channels and the builtin subscriber ---------------------------------------------

// The participant's builtin state: made, published and freed by the
// builtin subscriber (NULL until first needed). The slot stays at one
// address for the participant's life.
struct DDS_BuiltinState;
DDS_BuiltinState **DDS_DomainParticipant_builtinStateSlotI(DDS_DomainParticipant *participant);
// Whether the participant was made with security plug-ins (fixed at
// creation): the secure channels exist only then.
bool DDS_DomainParticipant_hasTrustPluginsI(const DDS_DomainParticipant *participant);
// The participant's newest publisher, the others following through their
// `_next`; walked under the participant's entity lock.
DDS_Publisher *DDS_DomainParticipant_publisherListI(DDS_DomainParticipant *participant);
