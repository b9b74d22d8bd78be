// Where a participant is in its life (disabled, enabling, enabled, being
// destroyed), the application's listener, its place in the factory's list,
// and what it is known by (name, protocol, activity parameters).
//
// Locks: `enable_mutex` (a leaf) guards `_enabledStatus`, and a second
// enable waits on `enable_changed` while it is DDS_PARTICIPANT_ENABLING;
// `listener_mutex` (a leaf) guards the listener and its mask, replaced
// under DP_TABLE_EA and copied whole by the forwarders on other threads;
// DP_TABLE_EA guards `destroying`, `participant_name` and
// `activity_parameters`; the factory's mutex guards the list node.
// `protocol` and `property_validation_action` are fixed at creation.
// `deletion_mutex` (a core mutex, taken before any other lock) is held by
// the participant's destruction until its teardown begins and by the
// deletion of its contents: two such calls on two threads (a refused one
// among them) never delete the same implicit or builtin entity.
#pragma once

#include <condition_variable>
#include <mutex>

#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsService.h"
#include "core/reda/InlineList.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_listener.h"
#include "dds_c/dds_c_qos_config.h"

// _enabledStatus values.
enum : DDS_Long {
    DDS_PARTICIPANT_DISABLED = 0,
    DDS_PARTICIPANT_ENABLED = 1,
    DDS_PARTICIPANT_ENABLING = 2,
};

// The factory's list node: the inline-list node, then the participant and
// its domain id.
struct DDS_DomainParticipantFactoryListNode {
    REDAInlineListNode node;
    DDS_DomainParticipant *participant;
    DDS_Long domain_id;
};

struct DDS_ParticipantLifecycle {
    DDS_Long _enabledStatus;
    std::mutex *enable_mutex;
    std::condition_variable *enable_changed;
    struct OVXOsapiSemaphore *deletion_mutex;
    DDS_Long destroying;
    DDS_DomainParticipantListener listener;
    DDS_StatusMask listener_mask;
    std::mutex *listener_mutex;
    DDS_DomainParticipantFactoryListNode factory_list_node;
    char *participant_name;
    DDS_DomainParticipantProtocolQosPolicy protocol;
    DDS_Long property_validation_action;
    // The activity-context parameters: GUID, name, domain id.
    void *activity_parameters[3];
};

// Listener forwarding: the tables the core participant and the
// publish/subscribe service call when the participant has a listener.
extern const PRESParticipantListener DDS_DomainParticipant_g_presentationParticipantListener;
extern const PRESPsServiceListener DDS_DomainParticipant_g_presentationPsServiceListener;
