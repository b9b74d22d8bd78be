// The topics the library makes for its own endpoints (the builtin
// channels', the secure participant messages'): created in the
// participant's topic table on first need and kept by whoever asked.
#pragma once

#include "dds_c/dds_c_domain.h"

struct REDAWorker;

// The topic of that name, created (with its type registered through
// registerType while the participant has no type of that name) and enabled
// on first need; NULL (logged under method) on failure.
DDS_Topic *DDS_Builtin_assertChannelTopicI(DDS_DomainParticipant *participant, const char *topicName,
                                           const char *typeName,
                                           DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *, const char *),
                                           REDAWorker *worker, const char *method);
