// Internal operations of the topic QoS value: the participant's default,
// the consistency rules of topic creation and set_qos, and the conversions
// to and from the core topic's property.
#pragma once

#include "core/pres/qos/TopicQos.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_topic.h"

// Releases what self owns and fills it with the default that participants
// hand out: the initial value with the one representation
// DDS_AUTO_DATA_REPRESENTATION. DDS_RETCODE_ERROR when that id cannot be
// stored.
DDS_ReturnCode_t DDS_TopicQos_get_defaultI(DDS_TopicQos *self);
// The rules of a usable topic QoS, first broken rule first (logged).
// participant: the QoS of the topic's participant, whose limits and builtin
// channels are read; has_key: the topic's type has a key.
DDS_Boolean DDS_TopicQos_is_consistentI(const DDS_TopicQos *qos, const DDS_DomainParticipantQos *participant,
                                        DDS_Boolean has_key);
// Fills the core record (which holds the core's defaults) policy by policy;
// the topic data is lent, so qos must outlive the record's use. The record's
// vendor-specific word is vendor_specific.
DDS_ReturnCode_t DDS_TopicQos_to_presentation_qos(const DDS_TopicQos *qos, DDS_Boolean vendor_specific,
                                                  PRESTopicQos *core);
// The reverse, into an initialized value; the protocol's vendor-specific
// flag comes from the record's word.
DDS_ReturnCode_t DDS_TopicQos_from_presentation_qos(DDS_TopicQos *qos, const PRESTopicQos *core);
// print, after header when one is given.
DDS_ReturnCode_t DDS_TopicQos_printI(const DDS_TopicQos *self, const char *header);
const DDS_TopicQos *DDS_TopicQos_get_print_all_sentinelI();
