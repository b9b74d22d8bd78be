// Internal operations of the data writer QoS value: the library default,
// the inheritance from the topic, the rules of writer creation and set_qos,
// and the conversions to and from the core writer QoS.
#pragma once

#include "core/pres/qos/PsWriterQos.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_topic.h"
#include "src/infrastructure/qos/QosPolicy.h"

struct OVXNetioConfigurator;
struct REDAWorker;

// What the writer rules and the conversion read of the writer's
// participant.
struct DDS_DataWriterQosParticipantI {
    const DDS_DomainParticipantQos *qos;
    // Finds the participant's flow controllers by name (NULL: none known).
    const DDS_FlowControllerLookupI *flow_controllers;
    // The most locators one channel may name.
    DDS_Long max_locators_per_channel;
    // The most unicast locators a writer may have.
    DDS_Long max_unicast_locators;
    // What turns the transport settings into locators (configurator NULL:
    // the participant is not enabled; the writer's own locators are not
    // made, and channels with multicast settings cannot be converted).
    DDS_Long domain_id;
    DDS_Long participant_index;
    OVXNetioConfigurator *configurator;
    REDAWorker *worker;
};

// What they read of the writer's topic.
struct DDS_DataWriterQosTopicI {
    const char *topic_name;
    const char *type_name;
    DDS_Boolean keyed;
    // DDS_DATA_REPRESENTATION_MASK_* bits of the type.
    DDS_UnsignedLong allowed_representations;
    // The type uses the flat-data language binding.
    DDS_Boolean flat_data;
};

// The representations a writer may choose from when no topic says which.
inline constexpr DDS_UnsignedLong kDataWriterQosDefaultRepresentations =
    DDS_DATA_REPRESENTATION_MASK_XCDR | DDS_DATA_REPRESENTATION_MASK_XCDR2;

// Releases what self owns and fills it with the library's writer default:
// the initial value with the one representation DDS_AUTO_DATA_REPRESENTATION.
// DDS_RETCODE_ERROR when that id cannot be stored.
DDS_ReturnCode_t DDS_DataWriterQos_get_defaultI(DDS_DataWriterQos *self);
// Overwrites the policies a writer shares with its topic. A writer keeps
// one representation (the topic's first) and one compression id.
// DDS_RETCODE_ERROR (logged) when a policy could not be copied; the others
// are copied all the same.
DDS_ReturnCode_t DDS_DataWriterQos_copy_from_topic_qosI(DDS_DataWriterQos *self, const DDS_TopicQos *topic_qos);
// FALSE (logged) when the QoS asks for the durable writer history together
// with batching or multi-channel publication.
DDS_Boolean DDS_DataWriterQos_is_supportedI(const DDS_DataWriterQos *self);
// The rules of a usable writer QoS, first broken rule first (logged).
// topic: NULL for a default QoS; object_id_automatic: NULL, or whether the
// existing writer's object id was chosen by the library.
DDS_Boolean DDS_DataWriterQos_is_consistentI(const DDS_DataWriterQos *qos,
                                             const DDS_DataWriterQosParticipantI *participant,
                                             const DDS_Boolean *object_id_automatic,
                                             const DDS_DataWriterQosTopicI *topic);
// Fills the core record (holding the core's defaults) for a writer of
// object_id. Strings and octets are lent: qos must outlive the record's use;
// DDS_DataWriterQos_free_presentation_qosI releases the record's arrays.
DDS_ReturnCode_t DDS_DataWriterQos_to_presentation_qosI(const DDS_DataWriterQos *qos, PRESPsWriterQos *core,
                                                        const DDS_DataWriterQosParticipantI *participant,
                                                        DDS_UnsignedLong object_id,
                                                        const DDS_DataWriterQosTopicI *topic);
// The reverse, into an initialized value, for the policies the core keeps;
// the ones only the writer keeps (transport selection, unicast,
// encapsulation, multi-channel, transfer mode, the loaned-sample allocation,
// the protocol's object id and entity flags) are left as they are.
// flow_controller_name: the name of the record's flow controller (NULL
// without one).
DDS_ReturnCode_t DDS_DataWriterQos_from_presentation_qosI(DDS_DataWriterQos *qos, const PRESPsWriterQos *core,
                                                          const char *flow_controller_name);
// The writer's transport settings into the core record: its unicast
// locators (when it names settings or transports) and, with
// convert_encapsulation, its encapsulations. participant->configurator
// must be set.
DDS_ReturnCode_t DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
    PRESPsWriterQos *core, const DDS_TransportSelectionQosPolicy *transport_selection,
    const DDS_TransportUnicastQosPolicy *unicast, const DDS_TransportEncapsulationQosPolicy *encapsulation,
    const DDS_DataWriterQosParticipantI *participant, DDS_Boolean meta_entity, DDS_Boolean convert_encapsulation);
// Releases the arrays that DDS_DataWriterQos_to_presentation_qosI gave the
// record.
void DDS_DataWriterQos_free_presentation_qosI(PRESPsWriterQos *core);
// Prepares an empty core record for the core to fill with a writer's QoS,
// which DDS_DataWriterQos_from_presentation_qosI then reads into qos: the
// record receives the user data into qos's own buffer (grown to
// user_data_max_length), and buffers of its own for the names, the
// durability file names, the properties and tags (lists of the given
// lengths and string space) and the endpoint groups. DDS_RETCODE_ERROR
// (logged) when a buffer cannot be had; what was prepared stays in the
// record for DDS_DataWriterQos_finalize_presentation_qosI.
DDS_ReturnCode_t DDS_DataWriterQos_setup_presentation_qosI(
    DDS_DataWriterQos *qos, PRESPsWriterQos *core, DDS_Long user_data_max_length, DDS_Long property_list_max_length,
    DDS_Long property_string_max_length, DDS_Long data_tag_list_max_length, DDS_Long data_tag_string_max_length,
    DDS_Long max_endpoint_groups);
// Releases the buffers the setup gave the record (the user data is qos's).
// Returns 0.
int DDS_DataWriterQos_finalize_presentation_qosI(PRESPsWriterQos *core);
const DDS_DataWriterQos *DDS_DataWriterQos_get_print_all_sentinelI();
