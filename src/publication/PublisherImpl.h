// The publisher: a DDS record kept beside its core writer group (the
// group's user-object area holds the record's address), and the internal
// operations the participant's side uses.
//
// Locks: the publisher's own area "PUBLISHER_EA" guards its QoS; the
// participant's entity lock guards the participant's list of publishers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "core/pres/condition/Condition.h"
#include "core/pres/WriteParams.h"
#include "core/pres/endpoint/PsEndpoint.h"
#include "core/pres/endpoint/PsStatus.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "dds_c/dds_c_endpoint_status.h"
#include "dds_c/dds_c_publication.h"
#include "src/infrastructure/entity/GroupProfileNames.h"
#include "src/publication/DataWriterQos.h"

struct PRESReliableQueueStatus;

struct DDS_PublisherImpl {
    DDS_Entity _entity;    // first: a publisher is its own entity
    DDS_Publisher *_self;  // the record's own address while it is valid
    PRESEntity _core_entity;
    PRESPsWriterGroup *_group;
    DDS_PublisherQos _qos;
    DDS_InstanceHandle_t _handle;
    std::atomic<bool> _enabled;
    // The QoS a writer created with DDS_DATAWRITER_QOS_DEFAULT takes
    // (guarded by the publisher's area).
    DDS_DataWriterQos _default_datawriter_qos;
    // Default library and profile names of its own (see GroupProfiles.h).
    DDS_GroupProfileNames _profile_names;
    // The participant's list of its publishers.
    DDS_Publisher *_next;
    DDS_Publisher *_previous;
    // The publisher's writers, newest first (guarded by the publisher's area).
    DDS_DataWriter *_writers;
    // Guarded by the publisher's area, which the core holds while it calls
    // a listener of the publisher or of one of its writers.
    DDS_PublisherListener _listener;
    DDS_StatusMask _mask;
};

struct DDS_TopicImpl;

struct DDS_DataWriterImpl {
    DDS_Entity _entity;     // first: a writer is its own entity
    DDS_DataWriter *_self;  // the record's own address while it is valid
    PRESEntity _core_entity;
    DDS_Publisher *_publisher;
    DDS_Topic *_topic;
    PRESPsWriter *_writer;
    const PRESTypePlugin *_plugin;
    // The type plug-in's participant data, attached for this writer.
    // The type plug-in's participant data, shared with the participant's
    // other endpoints of the type.
    std::shared_ptr<void> _plugin_participant;
    DDS_DataWriterQos _qos;
    DDS_UnsignedLong _object_id;
    // Fixed at creation: the representation the writer serializes with and
    // its data-protection kind, which decide the kind of its instance
    // handles, and whether its type has a key.
    bool _xcdr2;
    DDS_Long _protection_kind;
    bool _keyed;
    bool _enabled;
    // The core QoS was made before the participant's transports ran: the
    // writer's own locators are computed as it is enabled.
    bool _locators_pending;
    // As given at creation (it may not change): read by the loans without
    // the lock that guards _qos.
    bool _initialize_writer_loaned_sample;
    // Guarded by the writer's area (its publisher's), as the publisher's.
    DDS_DataWriterListener _listener;
    DDS_StatusMask _mask;
    DDS_DataWriter *_next;
    DDS_DataWriter *_previous;
};

bool DDS_DataWriter_is_validI(const DDS_DataWriter *self);
// What the writer QoS rules and conversion read of a writer's participant
// and topic.
struct DDS_DataWriterViewsI {
    // The participant's QoS that participant.qos points into, kept for as
    // long as the views are used.
    DDS_ParticipantQosSnapshot participantQos;
    DDS_FlowControllerLookupI lookup;
    DDS_DataWriterQosParticipantI participant{};
    DDS_DataWriterQosTopicI topic{};
};
void DDS_DataWriter_fill_viewsI(DDS_DataWriterViewsI &views, DDS_DomainParticipant *participant, DDS_Topic *topic,
                                const PRESTypePlugin *plugin, REDAWorker *worker);
// self when it is a valid writer, else NULL with "self" logged for method.
DDS_DataWriter *DDS_DataWriter_checkI(DDS_DataWriter *self, const char *method);
// The DDS form of the core's publication-matched status.
DDS_PublicationMatchedStatus DDS_PublicationMatched_from_coreI(const PRESPublicationMatchStatus *core);
// The DDS form of the core's reliable-queue (writer cache changed) status.
DDS_ReliableWriterCacheChangedStatus DDS_ReliableWriterCacheChanged_from_coreI(const PRESReliableQueueStatus *core);
// The DDS forms of the core's writer statuses, by reference, as the
// listener forwarders take them.
inline DDS_OfferedDeadlineMissedStatus DDS_OfferedDeadlineMissed_from_coreI(const PRESOfferedDeadlineMissedStatus &c) {
    return DDS_OfferedDeadlineMissedStatus{c.totalCount, c.totalCountChange, c.lastInstanceHandle};
}
inline DDS_LivelinessLostStatus DDS_LivelinessLost_from_coreI(const PRESLivelinessLostStatus &c) {
    return DDS_LivelinessLostStatus{c.totalCount, c.totalCountChange};
}
inline DDS_PublicationMatchedStatus DDS_PublicationMatched_from_coreRefI(const PRESPublicationMatchStatus &c) {
    return DDS_PublicationMatched_from_coreI(&c);
}
inline DDS_ReliableWriterCacheChangedStatus DDS_ReliableWriterCacheChanged_from_coreRefI(
    const PRESReliableQueueStatus &c) {
    return DDS_ReliableWriterCacheChanged_from_coreI(&c);
}
inline DDS_ReliableReaderActivityChangedStatus DDS_ReliableReaderActivityChanged_from_coreI(
    const PRESLivelinessChangedStatus &c) {
    return DDS_ReliableReaderActivityChangedStatus{c.aliveCount, c.notAliveCount, c.aliveCountChange,
                                                   c.notAliveCountChange, c.lastPublicationHandle};
}
inline DDS_ServiceRequestAcceptedStatus DDS_ServiceRequestAccepted_from_coreI(
    const PRESServiceRequestAcceptedStatus &c) {
    return DDS_ServiceRequestAcceptedStatus{c.totalCount,         c.totalCountChange,  c.currentCount,
                                            c.currentCountChange, c.lastRequestHandle, c.serviceId};
}
// The acknowledgment carries no cookie of its own; its response data is
// lent over the core's octets, valid for the callback only (a lent
// sequence owns nothing, so the copy the callback gets needs no return).
inline DDS_AcknowledgmentInfo DDS_AcknowledgmentInfo_from_coreI(const PRESAcknowledgmentInfo &c) {
    DDS_AcknowledgmentInfo info{};
    info.handle = c.subscriptionHandle;
    const DDS_UnsignedLong words[4] = {c.writerGuid.hostId, c.writerGuid.appId, c.writerGuid.instanceId,
                                       c.writerGuid.objectId};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            info.sample_identity.writer_guid.value[4 * i + k] = static_cast<DDS_Octet>(words[i] >> (24 - 8 * k));
        }
    }
    info.sample_identity.sequence_number = c.sn;
    info.response_flag = c.validResponseData == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    DDS_OctetSeq_initialize(&info.response_data.value);
    if (c.responseData != nullptr && c.responseLength > 0 &&
        !DDS_OctetSeq_loan_contiguous(&info.response_data.value, const_cast<DDS_Octet *>(c.responseData),
                                      c.responseLength, c.responseLength)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, "DDS_DataWriterListener_forward_onApplicationAcknowledgmentI",
                         OVX_LOG_ANY_FAILURE_s, "Failed to convert response data");
    }
    return info;
}
// A callback sees the core's cookie octets in place: lent for its
// duration, given back after it.
inline void DDS_Cookie_lend_from_coreI(DDS_Cookie_t *out, const PRESCookieBuffer &core) {
    DDS_Cookie_t_initialize(out);
    if (core.pointer != nullptr && core.length > 0) {
        DDS_OctetSeq_loan_contiguous(&out->value, core.pointer, core.length,
                                     core.maximum > core.length ? core.maximum : core.length);
    }
}
inline void DDS_Cookie_return_to_coreI(DDS_Cookie_t *cookie) {
    if (!DDS_OctetSeq_has_ownership(&cookie->value)) {
        DDS_OctetSeq_unloan(&cookie->value);
    }
    DDS_Cookie_t_finalize(cookie);
}
// The locator an unreachable destination's callback sees: the core's, its
// encapsulation ids lent from a copy for the call's duration.
struct DDS_LentLocatorI {
    DDS_Locator_t value = DDS_LOCATOR_INVALID;
    DDS_EncapsulationId_t ids[OVX_NETIO_LOCATOR_ENCAPSULATION_MAX] = {};
    explicit DDS_LentLocatorI(const OVXNetioLocator &core) {
        value.kind = core.kind;
        value.port = core.port;
        std::memcpy(value.address, core.address, sizeof value.address);
        const DDS_UnsignedLong count =
            std::min<DDS_UnsignedLong>(core.encapsulationCount, OVX_NETIO_LOCATOR_ENCAPSULATION_MAX);
        std::copy_n(core.encapsulations, count, ids);
        if (count > 0) {
            DDS_EncapsulationIdSeq_loan_contiguous(&value.encapsulations, ids, static_cast<DDS_Long>(count),
                                                   OVX_NETIO_LOCATOR_ENCAPSULATION_MAX);
        }
    }
    ~DDS_LentLocatorI() {
        if (!DDS_EncapsulationIdSeq_has_ownership(&value.encapsulations)) {
            DDS_EncapsulationIdSeq_unloan(&value.encapsulations);
        }
        DDS_Locator_t_finalize(&value);
    }
    DDS_LentLocatorI(const DDS_LentLocatorI &) = delete;
    DDS_LentLocatorI &operator=(const DDS_LentLocatorI &) = delete;
};
// Inside on_sample_removed the application may call no entity operation:
// the writer's history is being changed under it.
constexpr DDS_Boolean DDS_DataWriter_callback_forbids_recursionI(DDS_StatusMask bit) {
    return bit == DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
// Gives the core writer the listener (NULL: none) with its mask; the
// record's copy is set by the caller.
bool DDS_DataWriter_install_listenerI(DDS_DataWriter *self, const DDS_DataWriterListener *listener,
                                      DDS_StatusMask mask);
// The same for a publisher, which also keeps the copy.
bool DDS_Publisher_install_listenerI(DDS_Publisher *self, const DDS_PublisherListener *listener, DDS_StatusMask mask);
// FALSE (logged in method's name) when the mask holds a status whose
// callback is NULL; a listener with an empty mask passes with a warning
// when warnEmpty is set.
DDS_Boolean DDS_DataWriter_check_listener_maskI(const DDS_DataWriterListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warnEmpty);
// Deletes every writer of the publisher; false when one refuses.
bool DDS_Publisher_delete_writersI(DDS_Publisher *self, REDAWorker *worker);
// Whether every writer would go: none has its status condition in an
// asynchronous wait-set.
bool DDS_Publisher_writers_deletableI(DDS_Publisher *self);

bool DDS_Publisher_is_validI(const DDS_Publisher *self);
// A new publisher of the participant with a consistent QoS and its own
// area (which it owns from here on, also on failure); NULL (logged) when
// the core group cannot be made. participantDefault: the participant's
// default writer QoS, the publisher's own default unless the participant's
// default profile gives one. *needsEnable tells whether the participant's
// entity-factory policy enables it at once. The participant lists it.
DDS_Publisher *DDS_Publisher_createI(bool *needsEnable, DDS_DomainParticipant *participant, const DDS_PublisherQos *qos,
                                     const DDS_DataWriterQos *participantDefault, REDAExclusiveArea *ea,
                                     REDAWorker *worker);
// Deletes the core group; PRECONDITION_NOT_MET while it holds writers.
DDS_ReturnCode_t DDS_Publisher_destroy_groupI(DDS_Publisher *self, REDAWorker *worker);
// Then the record, once the participant no longer lists it.
void DDS_Publisher_releaseI(DDS_Publisher *self, REDAWorker *worker);
