// The participant's builtin channels as its creation, enabling and
// destruction see them.
#pragma once

#include "dds_c/dds_c_condition.h"

struct PRESParticipant;

// Puts the channels that the participant's enabled_builtin_channels names
// on the domain bus; false (logged) when the core refuses.
bool DDS_Builtin_enableChannelsI(DDS_DomainParticipant *participant);
// Creates the endpoints of the enabled channels, once the participant is
// enabled (failures are logged: the requests that reach it are then
// dispatched as they arrive).
void DDS_Builtin_createChannelEndpointsI(DDS_DomainParticipant *participant);
// Takes them off again (nothing for a participant without them).
void DDS_Builtin_disableChannelsI(PRESParticipant *participant);
