/* Resource limits of data writers, data readers and participants. */
#ifndef dds_c_qos_limits_h
#define dds_c_qos_limits_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_xml_helper.h"
#include "dds_c/dds_c_qos.h"

/* Groups the numbers that size a data writer, a data reader and a domain participant, and declares
   the functions that compare these policies and write them to an XML save context. Each policy is
   a flat struct of counts, flags and small nested settings held by value. The writer and reader
   policies get an equality and a save function, while the participant policy also has initialize,
   get_default, copy and finalize, plus a consistency check. The save functions take the policy to
   write, a second policy of the same type as base, and the context that receives the output. */
DDS_C_BEGIN_DECLS

/* ---- Writer resource limits ---------------------------------------------- */

typedef DDS_Long DDS_DataWriterResourceLimitsInstanceReplacementKind;
/* The typedef is DDS_Long and not the enum itself, so the compiler accepts integers outside 0 to 5
   in instance_replacement. The values are spelled out because built applications hold the numbers,
   and renumbering would silently change what they select. */
enum {
    DDS_UNREGISTERED_INSTANCE_REPLACEMENT = 0,
    DDS_ALIVE_INSTANCE_REPLACEMENT = 1,
    DDS_DISPOSED_INSTANCE_REPLACEMENT = 2,
    DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT = 3,
    DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT = 4,
    DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT = 5
};

/* Fields named initial_ and max_ form pairs: a starting amount and its ceiling.
   DDS_LENGTH_UNLIMITED is -1 in the DDS API, so a bare test of initial <= max misjudges an
   unlimited ceiling: 4 <= -1 is false although 4 fits. */
typedef struct DDS_DataWriterResourceLimitsQosPolicy {
    DDS_Long initial_concurrent_blocking_threads;
    DDS_Long max_concurrent_blocking_threads;
    DDS_Long max_remote_reader_filters;
    DDS_Long initial_batches;
    DDS_Long max_batches;
    DDS_Long cookie_max_length; /* hidden */
    /* Holds a single kind for all instance states, unlike the reader policy, which has a separate
       removal kind for each state. */
    DDS_DataWriterResourceLimitsInstanceReplacementKind instance_replacement;
    DDS_Boolean replace_empty_instances;
    DDS_Boolean autoregister_instances;
    DDS_Long initial_virtual_writers;
    DDS_Long max_virtual_writers;
    DDS_Long max_remote_readers;
    DDS_Long max_app_ack_remote_readers;
    DDS_Long initial_active_topic_queries;
    DDS_Long max_active_topic_queries;
    DDS_AllocationSettings_t writer_loaned_sample_allocation;
    DDS_Boolean initialize_writer_loaned_sample;
} DDS_DataWriterResourceLimitsQosPolicy;

DDS_C_API DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_equals(const DDS_DataWriterResourceLimitsQosPolicy *a,
                                                                   const DDS_DataWriterResourceLimitsQosPolicy *b);
/* Both policies are const and nothing is returned, so context is the one argument through which
   output or a failure can reach the caller. */
DDS_C_API void DDS_DataWriterResourceLimitsQosPolicy_save(const DDS_DataWriterResourceLimitsQosPolicy *self,
                                                          const DDS_DataWriterResourceLimitsQosPolicy *base,
                                                          DDS_Boolean include_hidden_fields,
                                                          OVXXMLSaveContext *context);

/* ---- Reader resource limits ---------------------------------------------- */

typedef struct DDS_DataReaderResourceLimitsInstanceReplacementSettings {
    /* The three kinds follow the DDS instance states (alive, disposed, no writers) and are set
       independently. Since the consistency check accepts every value, it puts no constraint on how
       they are combined. */
    DDS_DataReaderInstanceRemovalKind alive_instance_removal;
    DDS_DataReaderInstanceRemovalKind disposed_instance_removal;
    DDS_DataReaderInstanceRemovalKind no_writers_instance_removal;
} DDS_DataReaderResourceLimitsInstanceReplacementSettings;

/* Zero is a marker for max_total_instances, not a limit of no instances. Code that compares a
   count with the field has to resolve it first: with the raw 0, the test count >=
   max_total_instances is already true for a count of 0. */
#define DDS_AUTO_MAX_TOTAL_INSTANCES 0

typedef struct DDS_DataReaderResourceLimitsQosPolicy {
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
    /* A negative flag: FALSE, which is also what zero-filled memory gives, leaves fragmentation
       support on. */
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
    DDS_Long max_total_instances;
    DDS_Long max_remote_virtual_writers;
    DDS_Long initial_remote_virtual_writers;
    DDS_Long max_remote_virtual_writers_per_instance;
    DDS_Long initial_remote_virtual_writers_per_instance;
    DDS_Long max_remote_writers_per_sample;
    DDS_Long max_query_condition_filters;
    DDS_Long max_app_ack_response_length;
    DDS_Boolean keep_minimum_state_for_instances;
    DDS_Long initial_topic_queries;
    DDS_Long max_topic_queries;
    DDS_AllocationSettings_t shmem_ref_transfer_mode_attached_segment_allocation;
    DDS_DataReaderResourceLimitsInstanceReplacementSettings instance_replacement;
    /* DDS_Duration_t holds seconds and nanoseconds, so comparing these two delays has to take both
       parts into account. */
    DDS_Duration_t autopurge_remote_not_alive_writer_delay;
    DDS_Duration_t autopurge_remote_virtual_writer_delay;
} DDS_DataReaderResourceLimitsQosPolicy;

DDS_C_API DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_equals(const DDS_DataReaderResourceLimitsQosPolicy *a,
                                                                   const DDS_DataReaderResourceLimitsQosPolicy *b);
/* Takes no include_hidden_fields, unlike the writer and participant versions; no field of the
   reader policy is marked hidden. Marking one would call for a change of this signature and of its
   callers. */
DDS_C_API void DDS_DataReaderResourceLimitsQosPolicy_save(const DDS_DataReaderResourceLimitsQosPolicy *self,
                                                          const DDS_DataReaderResourceLimitsQosPolicy *base,
                                                          OVXXMLSaveContext *context);
/* Every value is accepted. */
DDS_C_API DDS_Boolean DDS_DataReaderResourceLimitsInstanceReplacementSettings_is_consistent(
    const DDS_DataReaderResourceLimitsInstanceReplacementSettings *settings);

/* ---- Participant resource limits ------------------------------------------ */

typedef DDS_Long DDS_IgnoredEntityReplacementKind;
/* As with the writer's replacement kinds, the field type is DDS_Long, so the compiler does not
   confine it to 0 and 1. */
enum { DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT = 0, DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT = 1 };

typedef struct DDS_DomainParticipantResourceLimitsQosPolicy {
    DDS_AllocationSettings_t local_writer_allocation;
    DDS_AllocationSettings_t local_reader_allocation;
    DDS_AllocationSettings_t local_publisher_allocation;
    DDS_AllocationSettings_t local_subscriber_allocation;
    DDS_AllocationSettings_t local_topic_allocation;
    DDS_AllocationSettings_t remote_writer_allocation;
    DDS_AllocationSettings_t remote_reader_allocation;
    DDS_AllocationSettings_t remote_participant_allocation;
    DDS_AllocationSettings_t matching_writer_reader_pair_allocation;
    DDS_AllocationSettings_t matching_reader_writer_pair_allocation;
    DDS_AllocationSettings_t ignored_entity_allocation;
    DDS_AllocationSettings_t content_filtered_topic_allocation;
    DDS_AllocationSettings_t content_filter_allocation;
    DDS_AllocationSettings_t read_condition_allocation;
    DDS_AllocationSettings_t query_condition_allocation;
    DDS_AllocationSettings_t outstanding_asynchronous_sample_allocation;
    DDS_AllocationSettings_t flow_controller_allocation;
    /* Bucket counts pair by name with the allocation settings above. Of those 17 settings, 14 have
       a count here; read conditions, query conditions and outstanding asynchronous samples have
       none. */
    DDS_Long local_writer_hash_buckets;
    DDS_Long local_reader_hash_buckets;
    DDS_Long local_publisher_hash_buckets;
    DDS_Long local_subscriber_hash_buckets;
    DDS_Long local_topic_hash_buckets;
    DDS_Long remote_writer_hash_buckets;
    DDS_Long remote_reader_hash_buckets;
    DDS_Long remote_participant_hash_buckets;
    DDS_Long matching_writer_reader_pair_hash_buckets;
    DDS_Long matching_reader_writer_pair_hash_buckets;
    DDS_Long ignored_entity_hash_buckets;
    DDS_Long content_filtered_topic_hash_buckets;
    DDS_Long content_filter_hash_buckets;
    DDS_Long flow_controller_hash_buckets;
    DDS_Long max_gather_destinations;
    DDS_Long participant_user_data_max_length;
    DDS_Long inter_participant_data_max_length; /* hidden */
    DDS_Long topic_data_max_length;
    DDS_Long publisher_group_data_max_length;
    DDS_Long subscriber_group_data_max_length;
    DDS_Long writer_user_data_max_length;
    DDS_Long reader_user_data_max_length;
    /* The two partition limits apply together, as the character limit is shared by all names. With
       64 partitions and 256 characters, a full list leaves 4 characters per name on average. */
    DDS_Long max_partitions;
    DDS_Long max_partition_cumulative_characters;
    DDS_Boolean default_partition_matches_all; /* hidden */
    DDS_Boolean allow_no_partitions;           /* hidden */
    DDS_Long type_code_max_serialized_length;
    DDS_Long type_object_max_serialized_length;
    /* Sizes up to the threshold are served from preallocated buffers and larger ones are allocated
       on demand, still bounded by the maximum. With a maximum of 8192 and a threshold of 3072,
       2000 bytes use a buffer and 4000 bytes are allocated. */
    DDS_Long serialized_type_object_dynamic_allocation_threshold;
    DDS_Long type_object_max_deserialized_length;
    DDS_Long deserialized_type_object_dynamic_allocation_threshold;
    DDS_Long contentfilter_property_max_length;
    DDS_Long channel_seq_max_length;
    DDS_Long channel_filter_expression_max_length;
    /* The property and data tag limits come as a list limit and a string limit, the two numbers
       that the consistency checks in dds_c_qos_property.h take as list_max_length and
       string_max_length. */
    DDS_Long participant_property_list_max_length;
    DDS_Long participant_property_string_max_length;
    DDS_Long writer_property_list_max_length;
    DDS_Long writer_property_string_max_length;
    DDS_Long reader_property_list_max_length;
    DDS_Long reader_property_string_max_length;
    DDS_Long plugin_info_parameter_max_length; /* hidden */
    DDS_Long max_endpoint_groups;
    DDS_Long max_endpoint_group_cumulative_characters;
    DDS_Long transport_info_list_max_length;
    DDS_IgnoredEntityReplacementKind ignored_entity_replacement_kind;
    /* This allocation and its bucket count belong together, though they stand apart from the
       groups above. */
    DDS_AllocationSettings_t remote_topic_query_allocation;
    DDS_Long remote_topic_query_hash_buckets;
    DDS_Long writer_data_tag_list_max_length;
    DDS_Long writer_data_tag_string_max_length;
    DDS_Long reader_data_tag_list_max_length;
    DDS_Long reader_data_tag_string_max_length;
    /* Unsigned, unlike the other counts in this struct: a -1 stored here becomes 4294967295, and a
       test for a negative value can never succeed. */
    DDS_UnsignedLong shmem_ref_transfer_mode_max_segments;
} DDS_DomainParticipantResourceLimitsQosPolicy;

DDS_C_API void DDS_DomainParticipantResourceLimitsQosPolicy_initialize(
    DDS_DomainParticipantResourceLimitsQosPolicy *self);
DDS_C_API void DDS_DomainParticipantResourceLimitsQosPolicy_get_default(
    DDS_DomainParticipantResourceLimitsQosPolicy *self);
DDS_C_API void DDS_DomainParticipantResourceLimitsQosPolicy_finalize(
    DDS_DomainParticipantResourceLimitsQosPolicy *self);
/* The destination comes first. Two non-const pointers passed in the wrong order still compile, and
   the policy meant as the source would be overwritten. */
DDS_C_API DDS_DomainParticipantResourceLimitsQosPolicy *DDS_DomainParticipantResourceLimitsQosPolicy_copy(
    DDS_DomainParticipantResourceLimitsQosPolicy *dst, const DDS_DomainParticipantResourceLimitsQosPolicy *src);
DDS_C_API DDS_Boolean
DDS_DomainParticipantResourceLimitsQosPolicy_equals(const DDS_DomainParticipantResourceLimitsQosPolicy *left,
                                                    const DDS_DomainParticipantResourceLimitsQosPolicy *right);
DDS_C_API DDS_Boolean
DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(const DDS_DomainParticipantResourceLimitsQosPolicy *self);
/* The hidden fields of this policy are the inter-participant data length, the two partition flags
   and the plugin info parameter length. */
DDS_C_API void DDS_DomainParticipantResourceLimitsQosPolicy_save(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, const DDS_DomainParticipantResourceLimitsQosPolicy *base,
    DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context);
/* The larger of length and 1070. */
DDS_C_API DDS_Long
DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedWriterMaxPropertyStringLength(DDS_Long length);
/* The length is passed by value, so a policy field changes only if the caller stores the result.
   By the rule above, 256 becomes 1070, 4096 stays 4096, and -1 also becomes 1070 because it is the
   smaller number. */
DDS_C_API DDS_Long
DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedReaderMaxPropertyStringLength(DDS_Long length);

DDS_C_END_DECLS

#endif
