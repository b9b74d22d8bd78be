// The subscriber record: the DDS head of a core reader group, with the QoS
// it was created or last changed with and the reader QoS its readers take
// by default.
#pragma once

#include <mutex>

#include "core/pres/condition/Condition.h"
#include "core/pres/endpoint/PsEndpoint.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_subscription.h"
#include "src/infrastructure/entity/GroupProfileNames.h"

struct DDS_SubscriberImpl {
    // The head comes first: a subscriber is its own DDS_Entity.
    DDS_Entity _entity;
    // Points at the record itself while it is live; cleared at deletion so
    // that a stale pointer is refused.
    DDS_SubscriberImpl *_self;
    PRESEntity _core_entity;
    PRESPsReaderGroup *_group;
    DDS_UnsignedLong _object_id;
    bool _enabled;
    bool _implicit;
    DDS_SubscriberQos _qos;
    DDS_DataReaderQos _default_reader_qos;
    // Default library and profile names of its own (see GroupProfiles.h).
    DDS_GroupProfileNames _profile_names;
    DDS_StatusMask _mask;
    // The application's callbacks; the forwarders copy them under the
    // mutex (a leaf lock) and call them without it.
    std::mutex _listener_mutex;
    DDS_SubscriberListener _listener;
    // The readers, newest first (guarded by the entity lock).
    struct DDS_DataReaderImpl *_readers;
    // The participant's list of its subscribers.
    DDS_SubscriberImpl *_next;
};

// A live subscriber of that participant (any participant when NULL), or NULL.
bool DDS_Subscriber_is_validI(const DDS_Subscriber *self, const DDS_DomainParticipant *participant);
// The first check of a subscriber's operation: a subscriber that is not
// live is a bad "self", logged under method.
inline bool DDS_Subscriber_is_bad_selfI(const DDS_Subscriber *self, const char *method) {
    if (DDS_Subscriber_is_validI(self, nullptr)) {
        return false;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, method, DDS_LOG_BAD_PARAMETER_s, "self");
    return true;
}
// Makes the subscriber with qos (already resolved and checked) and the
// participant's default reader QoS (its own default unless the
// participant's default profile gives one): NULL (logged) when the core
// group or the record cannot be made.
DDS_Subscriber *DDS_Subscriber_createI(DDS_DomainParticipant *participant, const DDS_SubscriberQos *qos,
                                       const DDS_DataReaderQos *participantDefault, DDS_StatusMask mask, bool enable,
                                       REDAWorker *worker);
// Refused with PRECONDITION_NOT_MET (nothing changed) while readers remain.
DDS_ReturnCode_t DDS_Subscriber_destroyI(DDS_Subscriber *self, REDAWorker *worker);
// Deletes the readers (contained-entity deletion); false when one refuses
// and stays.
bool DDS_Subscriber_delete_readersI(DDS_Subscriber *self, REDAWorker *worker);
// Whether every reader would go with its conditions: none has loans out, a
// condition in a wait-set or its status condition in an asynchronous one.
bool DDS_Subscriber_readers_deletableI(DDS_Subscriber *self);
// Enables the readers made while the subscriber was disabled; false when
// one of them refuses.
bool DDS_Subscriber_enable_readersI(DDS_Subscriber *self);
// Enables the participant's subscribers made while it was disabled, and
// their readers as their entity_factory policy says.
void DDS_DomainParticipant_enable_subscribersI(DDS_DomainParticipant *self);
