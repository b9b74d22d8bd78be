// The participant's builtin channels as its creation, enabling and
// destruction see them.
#pragma once

#include "dds_c/dds_c_condition.h"

struct PRESParticipant;

// Puts the channels that the participant's enabled_builtin_channels names
// on the domain bus; false (logged) when the core refuses.
bool DDS_Builtin_enableChannelsI(DDS_DomainParticipant *participant);
// Takes them off again (nothing for a participant without them).
void DDS_Builtin_disableChannelsI(PRESParticipant *participant);
