// The data reader record: the DDS head of a core reader, with the QoS it
// was created with and the type plug-in's participant data it was attached
// with.
#pragma once

#include <memory>
#include <mutex>

#include "core/pres/condition/Condition.h"
#include "core/pres/endpoint/PsEndpoint.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_subscription.h"

struct DDS_DataReaderImpl {
    // The head comes first: a reader is its own DDS_Entity.
    DDS_Entity _entity;
    // Points at the record itself while it is live; cleared at deletion so
    // that a stale pointer is refused.
    DDS_DataReaderImpl *_self;
    PRESEntity _core_entity;
    PRESPsReader *_reader;
    DDS_Subscriber *_subscriber;
    DDS_TopicDescription *_topic;
    char *_topic_name;
    const PRESTypePlugin *_plugin;
    // The type plug-in's participant data, shared with the participant's
    // other endpoints of the type.
    std::shared_ptr<void> _participant_data;
    DDS_UnsignedLong _object_id;
    bool _enabled;
    // The core QoS was made before the participant's transports ran: the
    // reader's own locators are computed as it is enabled.
    bool _locators_pending;
    DDS_DataReaderQos _qos;
    DDS_StatusMask _mask;
    // The application's callbacks; the forwarders copy them under the
    // mutex (a leaf lock) and call them without it.
    std::mutex _listener_mutex;
    DDS_DataReaderListener _listener;
    // The subscriber's list of its readers.
    DDS_DataReaderImpl *_next;
};

// A state mask as the core takes it: any state (0xFFFF) as PRES_ANY_STATE,
// else cut to the kind's defined bits.
inline std::uint32_t DDS_StateMask_to_coreI(DDS_UnsignedLong mask, DDS_UnsignedLong bits) {
    return mask == 0xffffu ? PRES_ANY_STATE : static_cast<std::uint32_t>(mask & bits);
}

// The reader's core QoS from qos (core prepared with
// PRESPsReaderQos_initialize, multicast_out initialized, both released by
// the caller), with the reader's own locators once its participant's
// transports run (*with_locators tells whether they did). Logged on failure.
DDS_ReturnCode_t DDS_DataReader_to_presentation_qosI(DDS_DataReaderImpl *self, const DDS_DataReaderQos *qos,
                                                     DDS_TransportMulticastQosPolicy *multicast_out,
                                                     PRESPsReaderQos *core, bool *with_locators, REDAWorker *worker);

// A live reader (of that subscriber when not NULL).
inline bool DDS_DataReader_is_validI(const DDS_DataReader *self, const DDS_Subscriber *subscriber) {
    return self != nullptr && self->_self == self && (subscriber == nullptr || self->_subscriber == subscriber);
}
// The first check of a reader's operation: a reader that is not live is a
// bad "self", logged under method.
inline bool DDS_DataReader_is_bad_selfI(const DDS_DataReader *self, const char *method) {
    if (DDS_DataReader_is_validI(self, nullptr)) {
        return false;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_SUBSCRIPTION, method, DDS_LOG_BAD_PARAMETER_s, "self");
    return true;
}
// Makes the reader with qos (resolved and checked): NULL (logged) when the
// plug-in, the core reader or the record cannot be made.
DDS_DataReader *DDS_DataReader_createI(DDS_Subscriber *subscriber, DDS_TopicDescription *topic,
                                       const DDS_DataReaderQos *qos, DDS_StatusMask mask, REDAWorker *worker);
// Mask checks: a listener must have the callback of every status its mask
// names (the first one missing is logged); no listener or an empty mask
// (warned about with warnEmpty) passes.
DDS_Boolean DDS_DataReader_check_listener_maskI(const DDS_DataReaderListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warnEmpty);
DDS_Boolean DDS_Subscriber_check_listener_maskI(const DDS_SubscriberListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warnEmpty);
// Gives the core the reader's (subscriber's) table of forwarders with mask,
// or none for a NULL listener, and stores the listener; false (nothing
// changed) when the core refuses.
bool DDS_DataReader_install_listenerI(DDS_DataReader *self, const DDS_DataReaderListener *listener,
                                      DDS_StatusMask mask);
bool DDS_Subscriber_install_listenerI(DDS_Subscriber *self, const DDS_SubscriberListener *listener,
                                      DDS_StatusMask mask);
// PRECONDITION_NOT_MET (nothing changed) while loans or conditions remain.
DDS_ReturnCode_t DDS_DataReader_destroyI(DDS_DataReader *self, REDAWorker *worker);
