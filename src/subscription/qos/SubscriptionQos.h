// Internal operations of the subscriber and data reader QoS values: the
// library defaults, the consistency rules, the rules of a QoS change and
// the conversions to and from the core's reader and reader-group records.
#pragma once

#include "core/pres/qos/PsReaderQos.h"
#include "core/pres/qos/PsSubscriberGroupQos.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_subscription.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"

#include <cstddef>

// ---- Subscriber QoS -----------------------------------------------------------------

// Releases what self holds and gives it the subscriber default.
void DDS_SubscriberQos_get_defaultI(DDS_SubscriberQos *self);
// The rules a subscriber QoS must meet under the participant's limits.
DDS_Boolean DDS_SubscriberQos_is_consistentI(const DDS_SubscriberQos *qos, const DDS_DomainParticipantQos *participant);
// Fills the core group record; it views qos's group data, partition names
// and entity names, which must outlive it. vendor_specific is the
// subscriber's own (it cannot change after creation).
DDS_ReturnCode_t DDS_SubscriberQos_to_presentation_qos(const DDS_SubscriberQos *qos, DDS_Boolean vendor_specific,
                                                       PRESPsSubscriberGroupQos *core);
// Rebuilds an initialized qos from the core group record.
DDS_ReturnCode_t DDS_SubscriberQos_from_presentation_qosI(DDS_SubscriberQos *qos, const PRESPsSubscriberGroupQos *core,
                                                          DDS_Boolean vendor_specific);
const DDS_SubscriberQos *DDS_SubscriberQos_get_print_all_sentinelI();

// ---- Data reader QoS ----------------------------------------------------------------

// Releases what self holds and gives it the library default of a reader:
// representation [AUTO] with every compression algorithm. OK or ERROR.
DDS_ReturnCode_t DDS_DataReaderQos_get_defaultI(DDS_DataReaderQos *self);
const DDS_DataReaderQos *DDS_DataReaderQos_get_print_all_sentinelI();
// Overlays the policies a reader shares with its topic (deadline, latency
// budget, liveliness, reliability, destination order, history, resource
// limits, ownership, transport priority, representation, durability); the
// other members stay. A failed copy is logged and the rest still copied.
DDS_ReturnCode_t DDS_DataReaderQos_copy_from_topic_qosI(DDS_DataReaderQos *self, const DDS_TopicQos *topic_qos);

// What a reader's topic description tells the reader QoS rules.
struct DDS_ReaderTopicInfoI {
    const char *topic_name;
    const char *type_name;
    // The type's key kind: 0 no key, 2 user key.
    DDS_Long key_kind;
    // The representations the type allows (DDS_..._DATA_REPRESENTATION bits).
    DDS_UnsignedLong allowed_representations;
    bool flat_data;
};

// Where a reader QoS is checked.
struct DDS_DataReaderQosCheckI {
    // The participant's QoS: its limits, builtin channels and property
    // validation. Never NULL.
    const DDS_DomainParticipantQos *participant;
    // NULL for a default QoS: the keyed rules and the representations XCDR
    // and XCDR2 apply.
    const DDS_ReaderTopicInfoI *topic = nullptr;
    // The reader's current QoS when an existing reader's QoS would change;
    // NULL at creation and for defaults.
    const DDS_DataReaderQos *current = nullptr;
    bool enabled = false;
};

// The rules of a usable reader QoS, first broken rule first (logged).
// qos is left as it is.
DDS_Boolean DDS_DataReaderQos_is_consistentI(const DDS_DataReaderQos *qos, const DDS_DataReaderQosCheckI &check);

// The rules of a change from current to next that need no core reader:
// the limits of a reader of a type without key (key_kind 0), then the
// policies fixed once the reader exists. entity_key is the reader's entity
// key (its entity id shifted right by 8). OK, INCONSISTENT_POLICY or
// IMMUTABLE_POLICY, logged.
DDS_ReturnCode_t DDS_DataReaderQos_check_changeI(const DDS_DataReaderQos *current, const DDS_DataReaderQos *next,
                                                 DDS_Long key_kind, DDS_UnsignedLong entity_key);

// What an enabled participant lends the conversion to compute a reader's
// locators.
using DDS_ReaderTransportContextI = DDS_EndpointTransportContextI;

// Turns the reader's transport policies into core's locator lists (the
// alias list in core must already be set): its own unicast locators (which
// clear core's use of the participant's), its multicast locators (none at
// all for unicast-only), and with_encapsulation the encapsulations of both
// lists.
DDS_ReturnCode_t DDS_DataReaderQosHelper_transport_qos_policies_to_presentation_qos(
    PRESPsReaderQos *core, const DDS_TransportSelectionQosPolicy *transport_selection,
    const DDS_TransportUnicastQosPolicy *unicast, const DDS_TransportMulticastQosPolicy *multicast,
    const DDS_TransportEncapsulationQosPolicy *encapsulation, const DDS_ReaderTransportContextI *participant,
    DDS_Boolean meta_entity, DDS_Boolean with_encapsulation);

// Fills core (prepared with PRESPsReaderQos_initialize) from qos.
// multicast_out: an initialized policy that receives the effective
// multicast settings; the caller keeps it and qos alive while core is used
// and releases core's arrays with DDS_DataReaderQos_release_presentation_qosI.
// participant (may be NULL) gives the multicast mapping; topic (may be
// NULL) the allowed representations and whether the type is flat data.
// object_id: the reader's RTPS entity id. transports: given by an enabled
// participant, the locators are computed too (NULL: they are not).
DDS_ReturnCode_t DDS_DataReaderQos_to_presentation_qos(const DDS_DataReaderQos *qos,
                                                       DDS_TransportMulticastQosPolicy *multicast_out,
                                                       PRESPsReaderQos *core, const char *topic_name,
                                                       const DDS_DomainParticipantQos *participant,
                                                       DDS_UnsignedLong object_id, const DDS_ReaderTopicInfoI *topic,
                                                       const DDS_ReaderTransportContextI *transports = nullptr);
// Frees the arrays the conversion gave core (properties, data tags,
// endpoint groups).
void DDS_DataReaderQos_release_presentation_qosI(PRESPsReaderQos *core);

// Prepares core (after PRESPsReaderQos_initialize) to receive a reader's
// QoS: qos's user data grows to the participant's limit and core views it;
// the property, data-tag and endpoint-group buffers are allocated.
DDS_ReturnCode_t DDS_DataReaderQos_setup_presentation_qosI(
    DDS_DataReaderQos *qos, PRESPsReaderQos *core, DDS_Long reader_user_data_max_length,
    DDS_Long reader_property_list_max_length, DDS_Long reader_property_string_max_length,
    DDS_Long reader_data_tag_list_max_length, DDS_Long reader_data_tag_string_max_length, DDS_Long max_endpoint_groups,
    DDS_Long max_endpoint_group_cumulative_characters);
// Releases what the setup and the core's report gave core.
void DDS_DataReaderQos_finalize_presentation_qosI(PRESPsReaderQos *core);
// Rebuilds the policies the core keeps into qos (set up with the core).
DDS_ReturnCode_t DDS_DataReaderQos_from_presentation_qosI(DDS_DataReaderQos *qos, const PRESPsReaderQos *core);
// Completes a read-back with what the reader keeps itself (stored: the
// QoS the reader was created or last changed with) and its entity id.
DDS_ReturnCode_t DDS_DataReaderQos_from_reader_recordI(DDS_DataReaderQos *qos, const DDS_DataReaderQos *stored,
                                                       DDS_UnsignedLong entity_id);
