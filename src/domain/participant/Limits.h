// The resource limits a participant takes from its QoS at creation: the
// longest values and lists its QoS checks accept for the entities it
// contains.
//
// Lock: none. Written while the participant is made, read only after.
#pragma once

#include "dds_c/dds_c_types.h"

// The limits read by the contained entities' QoS checks, for the code that
// treats them as a list.
#define DDS_PARTICIPANT_CACHED_LIMITS(X)      \
    X(participant_user_data_max_length)       \
    X(topic_data_max_length)                  \
    X(publisher_group_data_max_length)        \
    X(subscriber_group_data_max_length)       \
    X(writer_user_data_max_length)            \
    X(reader_user_data_max_length)            \
    X(max_partitions)                         \
    X(max_partition_cumulative_characters)    \
    X(channel_seq_max_length)                 \
    X(channel_filter_expression_max_length)   \
    X(participant_property_string_max_length) \
    X(participant_property_list_max_length)   \
    X(transport_info_list_max_length)         \
    X(writer_property_string_max_length)      \
    X(writer_property_list_max_length)        \
    X(reader_property_string_max_length)      \
    X(reader_property_list_max_length)

struct DDS_ParticipantLimits {
    DDS_Long participant_user_data_max_length;
    DDS_Long topic_data_max_length;
    DDS_Long publisher_group_data_max_length;
    DDS_Long subscriber_group_data_max_length;
    DDS_Long writer_user_data_max_length;
    DDS_Long reader_user_data_max_length;
    DDS_Long max_endpoint_groups;
    DDS_Long max_endpoint_group_cumulative_characters;
    DDS_Long max_partitions;
    DDS_Long max_partition_cumulative_characters;
    DDS_Long channel_seq_max_length;
    DDS_Long channel_filter_expression_max_length;
    DDS_Long participant_property_string_max_length;
    DDS_Long participant_property_list_max_length;
    DDS_Long transport_info_list_max_length;
    DDS_Long writer_property_string_max_length;
    DDS_Long writer_property_list_max_length;
    DDS_Long reader_property_string_max_length;
    DDS_Long reader_property_list_max_length;
    DDS_Long writer_data_tag_string_max_length;
    DDS_Long writer_data_tag_list_max_length;
    DDS_Long reader_data_tag_string_max_length;
    DDS_Long reader_data_tag_list_max_length;
};
