// The size limits of discovery data on a builtin discovery reader. The
// participant's resource limits go into the reader's property policy as
// the "Disc..." properties when the reader is made; the reader reads them
// back from there and refuses a discovered entity whose data exceeds them
// (a reader made with "dds.builtin.discovery.is_simple_plugin" true takes
// data of any size).
//
// Locks: none; the limits are read once when the reader is made.
#pragma once

#include "core/disc/ParticipantRecord.h"
#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_qos_limits.h"
#include "dds_c/dds_c_qos_property.h"

enum DDS_DiscoveryLimit {
    DDS_DISCOVERY_LIMIT_USER_DATA,
    DDS_DISCOVERY_LIMIT_GROUP_DATA,
    DDS_DISCOVERY_LIMIT_TOPIC_DATA,
    DDS_DISCOVERY_LIMIT_MAX_PARTITIONS,
    DDS_DISCOVERY_LIMIT_PARTITION_CHARACTERS,
    DDS_DISCOVERY_LIMIT_TYPE_CODE,
    DDS_DISCOVERY_LIMIT_TYPE_OBJECT_SERIALIZED,
    DDS_DISCOVERY_LIMIT_SERIALIZED_TYPE_OBJECT_THRESHOLD,
    DDS_DISCOVERY_LIMIT_TYPE_OBJECT_DESERIALIZED,
    DDS_DISCOVERY_LIMIT_DESERIALIZED_TYPE_OBJECT_THRESHOLD,
    DDS_DISCOVERY_LIMIT_PROPERTY_LIST,
    DDS_DISCOVERY_LIMIT_PROPERTY_STRINGS,
    DDS_DISCOVERY_LIMIT_TRANSPORT_INFO,
    DDS_DISCOVERY_LIMIT_DATA_TAG_LIST,
    DDS_DISCOVERY_LIMIT_DATA_TAG_STRINGS,
    DDS_DISCOVERY_LIMIT_CONTENT_FILTER_PROPERTY,
    DDS_DISCOVERY_LIMIT_LOCATOR_FILTER_SEQ,
    DDS_DISCOVERY_LIMIT_LOCATOR_FILTER_EXPRESSION,
    DDS_DISCOVERY_LIMIT_COUNT
};

struct DDS_DiscoveryEndpointLimits {
    bool isPooled = true;  // false: no limit applies
    DDS_Long value[DDS_DISCOVERY_LIMIT_COUNT] = {};
};

// Adds the properties of the reader of kind, with the values of limits, in
// the reader's order; false (logged under method) when one cannot be added.
bool DDS_DiscoveryEndpointLimits_addProperties(DDS_PropertyQosPolicy *policy, DISCBuiltinTopicKind kind,
                                               const DDS_DomainParticipantResourceLimitsQosPolicy &limits,
                                               const char *method);
// Reads the limits of the reader of kind from policy (an absent property
// gives 0); false, logged with the limit's name and text, when a value is
// not a decimal number or the plug-in mode not a Boolean.
bool DDS_DiscoveryEndpointLimits_read(DDS_DiscoveryEndpointLimits *self, const DDS_PropertyQosPolicy *policy,
                                      DISCBuiltinTopicKind kind, const char *method);
// True when sample fits the limits; otherwise false, the first excess
// logged under method. Transport information beyond its limit is cut.
bool DDS_DiscoveryEndpointLimits_admit(const DDS_DiscoveryEndpointLimits &self, DDS_ParticipantBuiltinTopicData *sample,
                                       const char *method);
bool DDS_DiscoveryEndpointLimits_admit(const DDS_DiscoveryEndpointLimits &self, DDS_PublicationBuiltinTopicData *sample,
                                       const char *method);
bool DDS_DiscoveryEndpointLimits_admit(const DDS_DiscoveryEndpointLimits &self,
                                       DDS_SubscriptionBuiltinTopicData *sample, const char *method);
