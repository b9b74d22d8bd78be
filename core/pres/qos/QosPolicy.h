// The core's forms of the QoS policies: what the participant, writers and
// readers keep, and read back when an entity's QoS is asked for. Booleans
// are widened to 32 bits and durations are NTP times.
#pragma once

#include <cstdint>

#include "core/osapi/thread/CpuBitmap.h"
#include "core/reda/SequenceOctet.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_types.h"

// The core's ids of the policies that matching compares. The statuses and
// unmatched lists of endpoints hold these; the C interface translates them
// to its public ids, which differ for some policies (data representation).
enum : DDS_Long {
    PRES_DURABILITY_QOS_POLICY_ID = 2,
    PRES_PRESENTATION_QOS_POLICY_ID = 3,
    PRES_DEADLINE_QOS_POLICY_ID = 4,
    PRES_LATENCYBUDGET_QOS_POLICY_ID = 5,
    PRES_OWNERSHIP_QOS_POLICY_ID = 6,
    PRES_LIVELINESS_QOS_POLICY_ID = 8,
    PRES_PARTITION_QOS_POLICY_ID = 10,
    PRES_RELIABILITY_QOS_POLICY_ID = 11,
    PRES_DESTINATIONORDER_QOS_POLICY_ID = 12,
    PRES_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID = 30,
    PRES_DATA_REPRESENTATION_QOS_POLICY_ID = 32,
};

// Field order prescribed: kind, direct_communication, writer_depth, then
// the persistent storage settings.
struct PRESDurabilityQosPolicy {
    DDS_Long kind;
    DDS_Long direct_communication;
    DDS_Long writer_depth;
    DDS_Long enable;
    char *file_name;
    char *trace_file_name;
    DDS_Long journal_kind;
    DDS_Long synchronization_kind;
    DDS_Long vacuum;
    DDS_Long restore;
    DDS_Long writer_instance_cache_initial_count;
    DDS_Long writer_instance_cache_max_count;
    DDS_Long writer_instance_cache_incremental_count;
    DDS_Long writer_sample_cache_initial_count;
    DDS_Long writer_sample_cache_max_count;
    DDS_Long writer_sample_cache_incremental_count;
    DDS_Long writer_memory_state;
    DDS_UnsignedLong reader_checkpoint_frequency;
};

// Releases the string buffers that a setup gave the structure.
void PRESDurabilityQosPolicy_finalize(PRESDurabilityQosPolicy *self);

// Text of a journal or synchronization kind (the last kind's text for a
// value out of range).
const char *PRESPersistentJournalKind_toStr(DDS_Long kind);
const char *PRESPersistentSynchronizationKind_toStr(DDS_Long kind);

enum : DDS_Long {
    PRES_BEST_EFFORT_RELIABILITY_QOS = 1,
    PRES_RELIABLE_RELIABILITY_QOS = 2,
};

// The reliability's instance-state consistency kinds.
enum : DDS_Long {
    PRES_NO_RECOVER_INSTANCE_STATE_CONSISTENCY = 0,
    PRES_RECOVER_INSTANCE_STATE_CONSISTENCY = 1,
};

enum : DDS_Long {
    PRES_KEEP_LAST_HISTORY_QOS = 0,
    PRES_KEEP_ALL_HISTORY_QOS = 1,
};

enum : DDS_Long {
    PRES_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS = 0,
    PRES_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS = 1,
};

enum : DDS_Long {
    PRES_SHARED_OWNERSHIP_QOS = 0,
    PRES_EXCLUSIVE_OWNERSHIP_QOS = 1,
};

// The reliability's acknowledgment kinds (as the DDS interface numbers them).
enum : DDS_Long {
    PRES_PROTOCOL_ACKNOWLEDGMENT_MODE = 0,
    PRES_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE = 1,
    PRES_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE = 3,
};

struct PRESLivelinessQosPolicy {
    DDS_Long kind;
    OVXNtpTime lease_duration;
    DDS_Long assertions_per_lease_duration;
};

struct PRESReliabilityQosPolicy {
    DDS_Long kind;
    OVXNtpTime max_blocking_time;
    DDS_Long acknowledgment_kind;
    DDS_Long instance_state_consistency_kind;
};

struct PRESDestinationOrderQosPolicy {
    DDS_Long kind;
    DDS_Long scope;
    OVXNtpTime source_timestamp_tolerance;
};

struct PRESOwnershipQosPolicy {
    DDS_Long kind;
};

struct PRESPresentationQosPolicy {
    DDS_Long access_scope;
    DDS_Long coherent_access;
    DDS_Long ordered_access;
    DDS_Long drop_incomplete_coherent_set;
};

// History: PRES_KEEP_LAST_HISTORY_QOS keeps the last depth samples,
// PRES_KEEP_ALL_HISTORY_QOS keeps all.
struct PRESEndpointHistory {
    DDS_Long kind;
    DDS_Long depth;
};

// The sample and instance limits of a topic or endpoint (-1: unlimited).
struct PRESEndpointResourceLimits {
    DDS_Long max_samples;
    DDS_Long max_instances;
    DDS_Long max_samples_per_instance;
    DDS_Long initial_samples;
    DDS_Long initial_instances;
    DDS_Long instance_hash_buckets;
};

struct PRESResourceLimitsQosPolicy {
    DDS_Long max_samples;
    DDS_Long max_instances;
    DDS_Long max_samples_per_instance;
};

struct PRESDurabilityServiceQosPolicy {
    OVXNtpTime service_cleanup_delay;
    DDS_Long history_kind;
    DDS_Long history_depth;
    PRESResourceLimitsQosPolicy resource_limits;
};

// Entity name: two buffers, normally of PRES_ENTITY_NAME_MAX_LENGTH bytes.
inline constexpr int PRES_ENTITY_NAME_MAX_LENGTH = 256;
struct PRESEntityNameQosPolicy {
    char *name;
    char *role_name;
};

struct PRESTypeConsistencyEnforcementQosPolicy {
    DDS_Long kind;  // 0 disallow, 1 allow
    DDS_Boolean ignore_sequence_bounds;
    DDS_Boolean ignore_string_bounds;
    DDS_Boolean ignore_member_names;
    DDS_Boolean prevent_type_widening;
    DDS_Boolean force_type_validation;
    DDS_Boolean ignore_enum_literal_names;
};

// The reliable-writer block of a core writer property.
struct PRESReliableWriterProperty {
    DDS_Long low_watermark;
    DDS_Long high_watermark;
    OVXNtpTime heartbeat_period;
    OVXNtpTime fast_heartbeat_period;
    OVXNtpTime late_joiner_heartbeat_period;
    OVXNtpTime virtual_heartbeat_period;
    DDS_Long samples_per_virtual_heartbeat;
    DDS_Long max_heartbeat_retries;
    DDS_Long inactivate_nonprogressing_readers;
    DDS_Long heartbeats_per_max_samples;
    OVXNtpTime min_nack_response_delay;
    OVXNtpTime max_nack_response_delay;
    OVXNtpTime nack_suppression_duration;
    DDS_Long max_bytes_per_nack_response;
    OVXNtpTime disable_positive_acks_min_sample_keep_duration;
    OVXNtpTime disable_positive_acks_max_sample_keep_duration;
    OVXNtpTime disable_positive_acks_sample_min_separation;
    DDS_Long disable_positive_acks_enable_adaptive_sample_keep_duration;
    DDS_Long disable_positive_acks_enable_spin_wait;
    DDS_Long disable_positive_acks_decrease_sample_keep_duration_factor;
    DDS_Long disable_positive_acks_increase_sample_keep_duration_factor;
    DDS_Long min_send_window_size;
    DDS_Long max_send_window_size;
    OVXNtpTime send_window_update_period;
    DDS_Long send_window_increase_factor;
    DDS_Long send_window_decrease_factor;
    DDS_Long enable_multicast_periodic_heartbeat;
    DDS_Long multicast_resend_threshold;
    DDS_Long disable_repair_piggyback_heartbeat;
};

// The core's reliable-reader property.
struct PRESSrReaderProperty {
    OVXNtpTime min_heartbeat_response_delay;
    OVXNtpTime max_heartbeat_response_delay;
    OVXNtpTime heartbeat_suppression_duration;
    OVXNtpTime nack_period;
    DDS_Long receive_window_size;
    OVXNtpTime round_trip_time;
    OVXNtpTime app_ack_period;
    OVXNtpTime min_app_ack_response_keep_duration;
    DDS_Long samples_per_app_ack;
};

// The writer's resource limits as the core writer property holds them; the
// loaned-sample allocation has its automatic counts resolved.
struct PRESWriterResourceLimits {
    DDS_Long initial_concurrent_blocking_threads;
    DDS_Long max_concurrent_blocking_threads;
    DDS_Long max_remote_reader_filters;
    DDS_Long initial_batches;
    DDS_Long max_batches;
    DDS_Long cookie_max_length;
    DDS_Long instance_replacement;
    DDS_Long replace_empty_instances;
    DDS_Long autoregister_instances;
    DDS_Long initial_virtual_writers;
    DDS_Long max_virtual_writers;
    DDS_Long max_remote_readers;
    DDS_Long max_app_ack_remote_readers;
    DDS_Long initial_active_topic_queries;
    DDS_Long max_active_topic_queries;
    DDS_Long loaned_sample_initial_count;
    DDS_Long loaned_sample_max_count;
    DDS_Long loaned_sample_incremental_count;
    DDS_Long initialize_writer_loaned_sample;
};

// The reader's resource limits as the core reader property holds them.
struct PRESReaderResourceLimits {
    DDS_Long max_remote_writers;
    DDS_Long max_remote_writers_per_instance;
    DDS_Long max_samples_per_remote_writer;
    DDS_Long max_infos;
    DDS_Long initial_remote_writers;
    DDS_Long initial_remote_writers_per_instance;
    DDS_Long initial_infos;
    DDS_Long initial_outstanding_reads;
    DDS_Long max_outstanding_reads;
    DDS_Long max_samples_per_read;
    DDS_Long disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Long dynamically_allocate_fragmented_samples;
    DDS_Long max_total_instances;
    DDS_Long max_remote_virtual_writers;
    DDS_Long initial_remote_virtual_writers;
    DDS_Long max_remote_virtual_writers_per_instance;
    DDS_Long initial_remote_virtual_writers_per_instance;
    DDS_Long max_remote_writers_per_sample;
    DDS_Long max_query_condition_filters;
    DDS_Long max_app_ack_response_length;
    DDS_Long keep_minimum_state_for_instances;
    DDS_Long initial_topic_queries;
    DDS_Long max_topic_queries;
    DDS_Long shmem_segment_initial_count;
    DDS_Long shmem_segment_max_count;
    DDS_Long shmem_segment_incremental_count;
    DDS_Long alive_instance_removal;
    DDS_Long disposed_instance_removal;
    DDS_Long no_writers_instance_removal;
    OVXNtpTime autopurge_remote_not_alive_writer_delay;
    OVXNtpTime autopurge_remote_virtual_writer_delay;
};

// The limits of the participant discovery on data received in participant
// and endpoint announcements.
struct PRESParticipantDiscoveryLimits {
    DDS_Long participant_user_data_max_length;
    DDS_Long topic_data_max_length;
    DDS_Long publisher_group_data_max_length;
    DDS_Long writer_user_data_max_length;
    DDS_Long subscriber_group_data_max_length;
    DDS_Long reader_user_data_max_length;
    DDS_Long max_partitions;
    DDS_Long max_partition_cumulative_characters;
    DDS_Long type_code_max_serialized_length;
    DDS_Long type_object_max_serialized_length;
    DDS_Long serialized_type_object_dynamic_allocation_threshold;
    DDS_Long type_object_max_deserialized_length;
    DDS_Long deserialized_type_object_dynamic_allocation_threshold;
    DDS_Long contentfilter_property_max_length;
    DDS_Long channel_seq_max_length;
    DDS_Long channel_filter_expression_max_length;
};

// The representation policy: at most four ids.
inline constexpr int PRES_DATA_REPRESENTATION_MAX_IDS = 4;
struct PRESDataRepresentationQosPolicy {
    DDS_Long maximum;
    DDS_Long length;
    DDS_Short value[PRES_DATA_REPRESENTATION_MAX_IDS];
    DDS_UnsignedLong compression_ids;
    DDS_UnsignedLong writer_compression_level;
    DDS_Long writer_compression_threshold;
};

// "XCDR", "XML", "XCDR2", "AUTO" or "UNKNOWN".
const char *PRESDataRepresentationId_toString(DDS_Short id);

// A participant's flow controller, as the core keeps it.
struct PRESFlowController;

// The publish-mode part of a core writer property.
struct PRESPublishModeProperty {
    PRESFlowController *flow_controller;  // NULL: synchronous publication
    DDS_Long priority;
};

// A thread as the core creates it.
struct PRESThreadProperty {
    DDS_UnsignedLong mask;
    DDS_Long priority;
    DDS_Long stack_size;
    OVXOsapiCpuBitmap cpu_bitmap;
};

struct PRESAsynchronousPublisherQosPolicy {
    DDS_Long disable_asynchronous_write;
    PRESThreadProperty thread;
    DDS_Long disable_asynchronous_batch;
    PRESThreadProperty asynchronous_batch_thread;
    DDS_Long asynchronous_batch_blocking_kind;
    DDS_Long disable_topic_query_publication;
    PRESThreadProperty topic_query_publication_thread;
};

// The batching part of a core writer property.
struct PRESBatchProperty {
    DDS_Long enable;
    DDS_Long max_data_bytes;
    DDS_Long max_meta_data_bytes;
    DDS_Long max_samples;
    OVXNtpTime max_flush_delay;
    OVXNtpTime source_timestamp_resolution;
    DDS_Long thread_safe_write;
};

// The extra memory after an entity's record in its user-object area.
struct PRESUserObjectSize {
    DDS_Long size;
    DDS_Long alignment;
};

struct PRESParticipantUserObjectProperty {
    PRESUserObjectSize participant;
    PRESUserObjectSize topic;
    PRESUserObjectSize content_filtered_topic;
    PRESUserObjectSize flow_controller;
};

struct PRESServiceUserObjectProperty {
    PRESUserObjectSize writer_group;
    PRESUserObjectSize writer;
    PRESUserObjectSize reader_group;
    PRESUserObjectSize reader;
    PRESUserObjectSize read_condition;
    PRESUserObjectSize query_condition;
    PRESUserObjectSize index_condition;
};

// The availability policy; the group array is allocated by the conversion
// and released by PRESAvailabilityQosPolicy_finalize. Role names are
// borrowed from the library's policy.
struct PRESEndpointGroup {
    const char *role_name;
    DDS_Long quorum_count;
};

struct PRESEndpointGroupList {
    DDS_Long maximum;
    DDS_Long length;
    PRESEndpointGroup *array;
};

struct PRESAvailabilityQosPolicy {
    DDS_Long enable_required_subscriptions;
    OVXNtpTime max_data_availability_waiting_time;
    OVXNtpTime max_endpoint_availability_waiting_time;
    PRESEndpointGroupList required_matched_endpoint_groups;
};

void PRESAvailabilityQosPolicy_finalize(PRESAvailabilityQosPolicy *self);
