// The builtin DTD that configuration and type-definition documents are
// checked against. Attributes whose absence an element class reports with
// its own message are left optional here.
#include "src/xml/XmlInternal.h"

namespace {

const char kDtd[] = R"DTD(
<!ENTITY % typeContent "include|const|struct|valuetype|union|typedef|module|enum|bitset">
<!ENTITY % rootAttributes "
    xmlns:xsi CDATA #IMPLIED
    xsi:noNamespaceSchemaLocation CDATA #IMPLIED">
<!ENTITY % representation "
    allowed_data_representation CDATA #IMPLIED
    data_representation CDATA #IMPLIED">
<!ENTITY % typeAnnotations "
    extensibility CDATA #IMPLIED
    transferMode CDATA #IMPLIED
    languageBinding CDATA #IMPLIED
    %representation;">
<!ENTITY % memberAttributes "
    name CDATA #IMPLIED
    type CDATA #IMPLIED
    nonBasicTypeName CDATA #IMPLIED
    stringMaxLength CDATA #IMPLIED
    sequenceMaxLength CDATA #IMPLIED
    arrayDimensions CDATA #IMPLIED
    key CDATA #IMPLIED
    optional CDATA #IMPLIED
    required CDATA #IMPLIED
    mustUnderstand CDATA #IMPLIED
    id CDATA #IMPLIED
    hashid CDATA #IMPLIED
    bitField CDATA #IMPLIED
    visibility CDATA #IMPLIED
    pointer CDATA #IMPLIED
    external CDATA #IMPLIED
    default CDATA #IMPLIED
    min CDATA #IMPLIED
    max CDATA #IMPLIED
    resolveName CDATA #IMPLIED
    range CDATA #IMPLIED
    unit CDATA #IMPLIED
    oneway CDATA #IMPLIED
    useVector CDATA #IMPLIED">

<!ELEMENT dds (configuration_variables|qos_library|types|type_library|domain_library|participant_library|domain_participant_library|application)*>
<!ATTLIST dds
    %rootAttributes;
    version CDATA "7.6.0">

<!ELEMENT configuration_variables (value|element)*>
<!ATTLIST configuration_variables name CDATA #IMPLIED>
<!ELEMENT element ANY>
<!ELEMENT name ANY>
<!ATTLIST name xsi:nil CDATA #IMPLIED>
<!ELEMENT value ANY>

<!ENTITY % qosAttributes "
    name CDATA #IMPLIED
    base_name CDATA #IMPLIED
    base_qos_name CDATA #IMPLIED
    topic_filter CDATA #IMPLIED
    is_default_qos CDATA #IMPLIED
    is_default_participant_factory_profile CDATA #IMPLIED">
<!ELEMENT qos_library (qos_profile|participant_qos|domain_participant_qos|topic_qos|publisher_qos|subscriber_qos|writer_qos|datawriter_qos|reader_qos|datareader_qos|participant_factory_qos)*>
<!ATTLIST qos_library name CDATA #REQUIRED>
<!ELEMENT qos_profile (base_name|participant_qos|domain_participant_qos|topic_qos|publisher_qos|subscriber_qos|writer_qos|datawriter_qos|reader_qos|datareader_qos|participant_factory_qos)*>
<!ATTLIST qos_profile
    name CDATA #REQUIRED
    base_name CDATA #IMPLIED
    is_default_qos CDATA #IMPLIED
    is_default_participant_factory_profile CDATA #IMPLIED>
<!ELEMENT base_name (element)*>
<!ELEMENT participant_qos ANY>
<!ATTLIST participant_qos %qosAttributes;>
<!ELEMENT domain_participant_qos ANY>
<!ATTLIST domain_participant_qos %qosAttributes;>
<!ELEMENT topic_qos ANY>
<!ATTLIST topic_qos %qosAttributes;>
<!ELEMENT publisher_qos ANY>
<!ATTLIST publisher_qos %qosAttributes;>
<!ELEMENT subscriber_qos ANY>
<!ATTLIST subscriber_qos %qosAttributes;>
<!ELEMENT writer_qos ANY>
<!ATTLIST writer_qos %qosAttributes;>
<!ELEMENT datawriter_qos ANY>
<!ATTLIST datawriter_qos %qosAttributes;>
<!ELEMENT reader_qos ANY>
<!ATTLIST reader_qos %qosAttributes;>
<!ELEMENT datareader_qos ANY>
<!ATTLIST datareader_qos %qosAttributes;>
<!ELEMENT participant_factory_qos ANY>
<!ATTLIST participant_factory_qos %qosAttributes;>
<!ELEMENT access_scope ANY>
<!ELEMENT acknowledgment_kind ANY>
<!ELEMENT alive_instance_removal ANY>
<!ELEMENT allow_no_partitions ANY>
<!ELEMENT app_ack_period ANY>
<!ELEMENT application_name ANY>
<!ELEMENT assertions_per_lease_duration ANY>
<!ELEMENT asynchronous_batch_blocking_kind ANY>
<!ELEMENT asynchronous_batch_thread ANY>
<!ELEMENT asynchronous_publisher ANY>
<!ELEMENT autodispose_unregistered_instances ANY>
<!ELEMENT autoenable_created_entities ANY>
<!ELEMENT autopurge_disposed_instances_delay ANY>
<!ELEMENT autopurge_disposed_samples_delay ANY>
<!ELEMENT autopurge_nowriter_instances_delay ANY>
<!ELEMENT autopurge_nowriter_samples_delay ANY>
<!ELEMENT autopurge_remote_not_alive_writer_delay ANY>
<!ELEMENT autopurge_remote_virtual_writer_delay ANY>
<!ELEMENT autopurge_unregistered_instances_delay ANY>
<!ELEMENT autoregister_instances ANY>
<!ELEMENT availability ANY>
<!ELEMENT batch ANY>
<!ELEMENT buffer_alignment ANY>
<!ELEMENT buffer_size ANY>
<!ELEMENT builtin_multicast_port_offset ANY>
<!ELEMENT builtin_unicast_port_offset ANY>
<!ELEMENT category ANY>
<!ELEMENT cdr_padding_kind ANY>
<!ELEMENT channel_filter_expression_max_length ANY>
<!ELEMENT channel_seq_max_length ANY>
<!ELEMENT check_crc ANY>
<!ELEMENT cleanup_period ANY>
<!ELEMENT coherent_access ANY>
<!ELEMENT collector_initial_peers ANY>
<!ELEMENT compression_ids ANY>
<!ELEMENT compression_settings ANY>
<!ELEMENT compute_crc ANY>
<!ELEMENT concurrency_level ANY>
<!ELEMENT content_filter_allocation ANY>
<!ELEMENT content_filter_hash_buckets ANY>
<!ELEMENT content_filtered_topic_allocation ANY>
<!ELEMENT content_filtered_topic_hash_buckets ANY>
<!ELEMENT contentfilter_property_max_length ANY>
<!ELEMENT cookie_max_length ANY>
<!ELEMENT cpu_list ANY>
<!ELEMENT cpu_rotation ANY>
<!ELEMENT database ANY>
<!ELEMENT datawriter_qos_profile_name ANY>
<!ELEMENT deadline ANY>
<!ELEMENT dedicated_participant ANY>
<!ELEMENT default_partition_matches_all ANY>
<!ELEMENT depth ANY>
<!ELEMENT deserialized_type_object_dynamic_allocation_threshold ANY>
<!ELEMENT destination_order ANY>
<!ELEMENT direct_communication ANY>
<!ELEMENT disable_asynchronous_batch ANY>
<!ELEMENT disable_asynchronous_write ANY>
<!ELEMENT disable_fragmentation_support ANY>
<!ELEMENT disable_inline_keyhash ANY>
<!ELEMENT disable_positive_acks ANY>
<!ELEMENT disable_positive_acks_decrease_sample_keep_duration_factor ANY>
<!ELEMENT disable_positive_acks_enable_adaptive_sample_keep_duration ANY>
<!ELEMENT disable_positive_acks_enable_spin_wait ANY>
<!ELEMENT disable_positive_acks_increase_sample_keep_duration_factor ANY>
<!ELEMENT disable_positive_acks_max_sample_keep_duration ANY>
<!ELEMENT disable_positive_acks_min_sample_keep_duration ANY>
<!ELEMENT disable_positive_acks_sample_min_separation ANY>
<!ELEMENT disable_repair_piggyback_heartbeat ANY>
<!ELEMENT disable_topic_query_publication ANY>
<!ELEMENT disposed_instance_removal ANY>
<!ELEMENT distribution_settings ANY>
<!ELEMENT domain_id ANY>
<!ELEMENT domain_id_gain ANY>
<!ELEMENT drop_incomplete_coherent_set ANY>
<!ELEMENT durability ANY>
<!ELEMENT durability_service ANY>
<!ELEMENT duration ANY>
<!ELEMENT dynamically_allocate_fragmented_samples ANY>
<!ELEMENT enable ANY>
<!ELEMENT enable_data_consistency_check ANY>
<!ELEMENT enable_multicast_periodic_heartbeat ANY>
<!ELEMENT enable_required_subscriptions ANY>
<!ELEMENT entity_factory ANY>
<!ELEMENT event ANY>
<!ELEMENT event_settings ANY>
<!ELEMENT expects_inline_qos ANY>
<!ELEMENT fast_heartbeat_period ANY>
<!ELEMENT file_name ANY>
<!ELEMENT flow_controller_allocation ANY>
<!ELEMENT flow_controller_hash_buckets ANY>
<!ELEMENT flow_controller_name ANY>
<!ELEMENT force_type_validation ANY>
<!ELEMENT group_data ANY>
<!ELEMENT heartbeat_period ANY>
<!ELEMENT heartbeat_suppression_duration ANY>
<!ELEMENT heartbeats_per_max_samples ANY>
<!ELEMENT high ANY>
<!ELEMENT high_watermark ANY>
<!ELEMENT history ANY>
<!ELEMENT history_depth ANY>
<!ELEMENT history_kind ANY>
<!ELEMENT ignore_enum_literal_names ANY>
<!ELEMENT ignore_member_names ANY>
<!ELEMENT ignore_sequence_bounds ANY>
<!ELEMENT ignore_string_bounds ANY>
<!ELEMENT ignored_entity_allocation ANY>
<!ELEMENT ignored_entity_hash_buckets ANY>
<!ELEMENT ignored_entity_replacement_kind ANY>
<!ELEMENT inactivate_nonprogressing_readers ANY>
<!ELEMENT incremental_count ANY>
<!ELEMENT initial_active_topic_queries ANY>
<!ELEMENT initial_batches ANY>
<!ELEMENT initial_concurrent_blocking_threads ANY>
<!ELEMENT initial_count ANY>
<!ELEMENT initial_fragmented_samples ANY>
<!ELEMENT initial_infos ANY>
<!ELEMENT initial_instances ANY>
<!ELEMENT initial_objects_per_thread ANY>
<!ELEMENT initial_outstanding_reads ANY>
<!ELEMENT initial_receive_threads ANY>
<!ELEMENT initial_records ANY>
<!ELEMENT initial_remote_virtual_writers ANY>
<!ELEMENT initial_remote_virtual_writers_per_instance ANY>
<!ELEMENT initial_remote_writers ANY>
<!ELEMENT initial_remote_writers_per_instance ANY>
<!ELEMENT initial_samples ANY>
<!ELEMENT initial_topic_queries ANY>
<!ELEMENT initial_virtual_sequence_number ANY>
<!ELEMENT initial_virtual_writers ANY>
<!ELEMENT initial_weak_references ANY>
<!ELEMENT initialize_writer_loaned_sample ANY>
<!ELEMENT instance_hash_buckets ANY>
<!ELEMENT instance_replacement ANY>
<!ELEMENT instance_state_consistency_kind ANY>
<!ELEMENT inter_participant_data_max_length ANY>
<!ELEMENT is_timestamp_enabled ANY>
<!ELEMENT journal_kind ANY>
<!ELEMENT keep_minimum_state_for_instances ANY>
<!ELEMENT kind ANY>
<!ELEMENT late_joiner_heartbeat_period ANY>
<!ELEMENT latency_budget ANY>
<!ELEMENT lease_duration ANY>
<!ELEMENT lifespan ANY>
<!ELEMENT liveliness ANY>
<!ELEMENT local_publisher_allocation ANY>
<!ELEMENT local_publisher_hash_buckets ANY>
<!ELEMENT local_reader_allocation ANY>
<!ELEMENT local_reader_hash_buckets ANY>
<!ELEMENT local_subscriber_allocation ANY>
<!ELEMENT local_subscriber_hash_buckets ANY>
<!ELEMENT local_topic_allocation ANY>
<!ELEMENT local_topic_hash_buckets ANY>
<!ELEMENT local_writer_allocation ANY>
<!ELEMENT local_writer_hash_buckets ANY>
<!ELEMENT logging ANY>
<!ELEMENT logging_settings ANY>
<!ELEMENT logs ANY>
<!ELEMENT low ANY>
<!ELEMENT low_watermark ANY>
<!ELEMENT mask ANY>
<!ELEMENT matching_reader_writer_pair_allocation ANY>
<!ELEMENT matching_reader_writer_pair_hash_buckets ANY>
<!ELEMENT matching_writer_reader_pair_allocation ANY>
<!ELEMENT matching_writer_reader_pair_hash_buckets ANY>
<!ELEMENT max_active_topic_queries ANY>
<!ELEMENT max_app_ack_remote_readers ANY>
<!ELEMENT max_app_ack_response_length ANY>
<!ELEMENT max_batches ANY>
<!ELEMENT max_blocking_time ANY>
<!ELEMENT max_bytes_per_file ANY>
<!ELEMENT max_bytes_per_nack_response ANY>
<!ELEMENT max_concurrent_blocking_threads ANY>
<!ELEMENT max_count ANY>
<!ELEMENT max_data_availability_waiting_time ANY>
<!ELEMENT max_data_bytes ANY>
<!ELEMENT max_endpoint_availability_waiting_time ANY>
<!ELEMENT max_endpoint_group_cumulative_characters ANY>
<!ELEMENT max_endpoint_groups ANY>
<!ELEMENT max_files ANY>
<!ELEMENT max_flush_delay ANY>
<!ELEMENT max_fragmented_samples ANY>
<!ELEMENT max_fragmented_samples_per_remote_writer ANY>
<!ELEMENT max_fragments_per_sample ANY>
<!ELEMENT max_gather_destinations ANY>
<!ELEMENT max_heartbeat_response_delay ANY>
<!ELEMENT max_heartbeat_retries ANY>
<!ELEMENT max_historical_logs ANY>
<!ELEMENT max_infos ANY>
<!ELEMENT max_instances ANY>
<!ELEMENT max_meta_data_bytes ANY>
<!ELEMENT max_nack_response_delay ANY>
<!ELEMENT max_objects_per_thread ANY>
<!ELEMENT max_outstanding_reads ANY>
<!ELEMENT max_partition_cumulative_characters ANY>
<!ELEMENT max_partitions ANY>
<!ELEMENT max_query_condition_filters ANY>
<!ELEMENT max_receive_threads ANY>
<!ELEMENT max_remote_reader_filters ANY>
<!ELEMENT max_remote_readers ANY>
<!ELEMENT max_remote_virtual_writers ANY>
<!ELEMENT max_remote_virtual_writers_per_instance ANY>
<!ELEMENT max_remote_writers ANY>
<!ELEMENT max_remote_writers_per_instance ANY>
<!ELEMENT max_remote_writers_per_sample ANY>
<!ELEMENT max_samples ANY>
<!ELEMENT max_samples_per_instance ANY>
<!ELEMENT max_samples_per_read ANY>
<!ELEMENT max_samples_per_remote_writer ANY>
<!ELEMENT max_send_window_size ANY>
<!ELEMENT max_skiplist_level ANY>
<!ELEMENT max_topic_queries ANY>
<!ELEMENT max_total_instances ANY>
<!ELEMENT max_virtual_writers ANY>
<!ELEMENT max_weak_references ANY>
<!ELEMENT meta_entity ANY>
<!ELEMENT metrics ANY>
<!ELEMENT middleware_forwarding_level ANY>
<!ELEMENT min_app_ack_response_keep_duration ANY>
<!ELEMENT min_heartbeat_response_delay ANY>
<!ELEMENT min_nack_response_delay ANY>
<!ELEMENT min_send_window_size ANY>
<!ELEMENT minimum_separation ANY>
<!ELEMENT monitoring ANY>
<!ELEMENT multicast_resend_threshold ANY>
<!ELEMENT nack_period ANY>
<!ELEMENT nack_suppression_duration ANY>
<!ELEMENT nanosec ANY>
<!ELEMENT no_writers_instance_removal ANY>
<!ELEMENT num_uses ANY>
<!ELEMENT ordered_access ANY>
<!ELEMENT output_file ANY>
<!ELEMENT output_file_suffix ANY>
<!ELEMENT outstanding_asynchronous_sample_allocation ANY>
<!ELEMENT ownership ANY>
<!ELEMENT ownership_strength ANY>
<!ELEMENT participant_id ANY>
<!ELEMENT participant_id_gain ANY>
<!ELEMENT participant_name ANY>
<!ELEMENT participant_property_list_max_length ANY>
<!ELEMENT participant_property_string_max_length ANY>
<!ELEMENT participant_qos_profile_name ANY>
<!ELEMENT participant_user_data_max_length ANY>
<!ELEMENT partition ANY>
<!ELEMENT period ANY>
<!ELEMENT periodic_settings ANY>
<!ELEMENT plugin_data ANY>
<!ELEMENT plugin_info_parameter_max_length ANY>
<!ELEMENT polling_period ANY>
<!ELEMENT port_base ANY>
<!ELEMENT presentation ANY>
<!ELEMENT prevent_type_widening ANY>
<!ELEMENT print_format ANY>
<!ELEMENT priority ANY>
<!ELEMENT propagate_app_ack_with_no_response ANY>
<!ELEMENT propagate_dispose_of_unregistered_instances ANY>
<!ELEMENT propagate_unregister_of_disposed_instances ANY>
<!ELEMENT protocol ANY>
<!ELEMENT publication_name ANY>
<!ELEMENT publication_period ANY>
<!ELEMENT publish_mode ANY>
<!ELEMENT publisher_group_data_max_length ANY>
<!ELEMENT publisher_name ANY>
<!ELEMENT publisher_qos_profile_name ANY>
<!ELEMENT push_on_write ANY>
<!ELEMENT query_condition_allocation ANY>
<!ELEMENT read_condition_allocation ANY>
<!ELEMENT reader_checkpoint_frequency ANY>
<!ELEMENT reader_data_lifecycle ANY>
<!ELEMENT reader_data_tag_list_max_length ANY>
<!ELEMENT reader_data_tag_string_max_length ANY>
<!ELEMENT reader_property_list_max_length ANY>
<!ELEMENT reader_property_string_max_length ANY>
<!ELEMENT reader_resource_limits ANY>
<!ELEMENT reader_user_data_max_length ANY>
<!ELEMENT receive_window_size ANY>
<!ELEMENT receiver_pool ANY>
<!ELEMENT reliability ANY>
<!ELEMENT remote_participant_allocation ANY>
<!ELEMENT remote_participant_hash_buckets ANY>
<!ELEMENT remote_reader_allocation ANY>
<!ELEMENT remote_reader_hash_buckets ANY>
<!ELEMENT remote_topic_query_allocation ANY>
<!ELEMENT remote_topic_query_hash_buckets ANY>
<!ELEMENT remote_writer_allocation ANY>
<!ELEMENT remote_writer_hash_buckets ANY>
<!ELEMENT replace_empty_instances ANY>
<!ELEMENT representation ANY>
<!ELEMENT required_matched_endpoint_groups ANY>
<!ELEMENT resource_limits ANY>
<!ELEMENT restore ANY>
<!ELEMENT role_name ANY>
<!ELEMENT round_trip_time ANY>
<!ELEMENT rtps_app_id ANY>
<!ELEMENT rtps_auto_id_kind ANY>
<!ELEMENT rtps_host_id ANY>
<!ELEMENT rtps_instance_id ANY>
<!ELEMENT rtps_object_id ANY>
<!ELEMENT rtps_reliable_reader ANY>
<!ELEMENT rtps_reliable_writer ANY>
<!ELEMENT rtps_reserved_port_mask ANY>
<!ELEMENT rtps_well_known_ports ANY>
<!ELEMENT samples_per_app_ack ANY>
<!ELEMENT samples_per_period ANY>
<!ELEMENT samples_per_virtual_heartbeat ANY>
<!ELEMENT scope ANY>
<!ELEMENT sec ANY>
<!ELEMENT security_event_forwarding_level ANY>
<!ELEMENT send_window_decrease_factor ANY>
<!ELEMENT send_window_increase_factor ANY>
<!ELEMENT send_window_update_period ANY>
<!ELEMENT serialize_key_with_dispose ANY>
<!ELEMENT serialized_type_object_dynamic_allocation_threshold ANY>
<!ELEMENT service ANY>
<!ELEMENT service_cleanup_delay ANY>
<!ELEMENT service_forwarding_level ANY>
<!ELEMENT shmem_ref_settings ANY>
<!ELEMENT shmem_ref_transfer_mode_attached_segment_allocation ANY>
<!ELEMENT shmem_ref_transfer_mode_max_segments ANY>
<!ELEMENT shutdown_cleanup_period ANY>
<!ELEMENT shutdown_timeout ANY>
<!ELEMENT source_timestamp_resolution ANY>
<!ELEMENT source_timestamp_tolerance ANY>
<!ELEMENT stack_size ANY>
<!ELEMENT storage_settings ANY>
<!ELEMENT subscriber_group_data_max_length ANY>
<!ELEMENT subscriber_name ANY>
<!ELEMENT subscription_name ANY>
<!ELEMENT synchronization_kind ANY>
<!ELEMENT table_allocation_block_size ANY>
<!ELEMENT telemetry_data ANY>
<!ELEMENT thread ANY>
<!ELEMENT thread_safe_write ANY>
<!ELEMENT time_based_filter ANY>
<!ELEMENT topic_data ANY>
<!ELEMENT topic_data_max_length ANY>
<!ELEMENT topic_query_dispatch ANY>
<!ELEMENT topic_query_publication_thread ANY>
<!ELEMENT trace_file_name ANY>
<!ELEMENT transfer_mode ANY>
<!ELEMENT transport_info_list_max_length ANY>
<!ELEMENT transport_priority ANY>
<!ELEMENT type_code_max_serialized_length ANY>
<!ELEMENT type_consistency ANY>
<!ELEMENT type_object_max_deserialized_length ANY>
<!ELEMENT type_object_max_serialized_length ANY>
<!ELEMENT type_support ANY>
<!ELEMENT user_data ANY>
<!ELEMENT user_forwarding_level ANY>
<!ELEMENT user_multicast_port_offset ANY>
<!ELEMENT user_unicast_port_offset ANY>
<!ELEMENT vacuum ANY>
<!ELEMENT vendor_specific_entity ANY>
<!ELEMENT verbosity ANY>
<!ELEMENT virtual_guid ANY>
<!ELEMENT virtual_heartbeat_period ANY>
<!ELEMENT wire_protocol ANY>
<!ELEMENT writer_compression_level ANY>
<!ELEMENT writer_compression_threshold ANY>
<!ELEMENT writer_data_lifecycle ANY>
<!ELEMENT writer_data_tag_list_max_length ANY>
<!ELEMENT writer_data_tag_string_max_length ANY>
<!ELEMENT writer_depth ANY>
<!ELEMENT writer_instance_cache_allocation ANY>
<!ELEMENT writer_loaned_sample_allocation ANY>
<!ELEMENT writer_memory_state ANY>
<!ELEMENT writer_property_list_max_length ANY>
<!ELEMENT writer_property_string_max_length ANY>
<!ELEMENT writer_resource_limits ANY>
<!ELEMENT writer_sample_cache_allocation ANY>
<!ELEMENT writer_user_data_max_length ANY>
<!ELEMENT channels ANY>
<!ELEMENT data_tags ANY>
<!ELEMENT default_unicast ANY>
<!ELEMENT enabled_transports ANY>
<!ELEMENT encapsulation ANY>
<!ELEMENT encapsulations ANY>
<!ELEMENT filter_expression ANY>
<!ELEMENT filter_name ANY>
<!ELEMENT multi_channel ANY>
<!ELEMENT multicast ANY>
<!ELEMENT multicast_settings ANY>
<!ELEMENT propagate ANY>
<!ELEMENT quorum_count ANY>
<!ELEMENT receive_address ANY>
<!ELEMENT receive_port ANY>
<!ELEMENT tags ANY>
<!ELEMENT transport_selection ANY>
<!ELEMENT transports ANY>
<!ELEMENT unicast ANY>
<!ELEMENT property ANY>
<!ATTLIST property inherit CDATA #IMPLIED>
<!ATTLIST data_tags inherit CDATA #IMPLIED>
<!ATTLIST role_name xsi:nil CDATA #IMPLIED>
<!ATTLIST file_name xsi:nil CDATA #IMPLIED>
<!ATTLIST trace_file_name xsi:nil CDATA #IMPLIED>
<!ELEMENT domain_library ANY>
<!ATTLIST domain_library name CDATA #REQUIRED>
<!ELEMENT domain_participant_library ANY>
<!ATTLIST domain_participant_library name CDATA #REQUIRED>
<!ELEMENT participant_library ANY>
<!ATTLIST participant_library name CDATA #REQUIRED>
<!ELEMENT application ANY>
<!ATTLIST application name CDATA #REQUIRED>

<!ELEMENT types (%typeContent;)*>
<!ATTLIST types
    name CDATA #IMPLIED
    %rootAttributes;
    version CDATA #IMPLIED>
<!ELEMENT type_library (%typeContent;)*>
<!ATTLIST type_library name CDATA #REQUIRED>
<!ELEMENT module (%typeContent;)*>
<!ATTLIST module
    name CDATA #REQUIRED
    autoid CDATA #IMPLIED
    %typeAnnotations;>
<!ELEMENT include EMPTY>
<!ATTLIST include file CDATA #REQUIRED>
<!ELEMENT const EMPTY>
<!ATTLIST const
    name CDATA #REQUIRED
    type CDATA #IMPLIED
    nonBasicTypeName CDATA #IMPLIED
    value CDATA #IMPLIED>
<!ELEMENT struct (member)*>
<!ATTLIST struct
    name CDATA #REQUIRED
    baseType CDATA #IMPLIED
    topLevel CDATA #IMPLIED
    nested CDATA #IMPLIED
    autoid CDATA #IMPLIED
    %typeAnnotations;>
<!ELEMENT valuetype (member|const)*>
<!ATTLIST valuetype
    name CDATA #REQUIRED
    baseClass CDATA #IMPLIED
    baseType CDATA #IMPLIED
    typeModifier CDATA #IMPLIED
    nested CDATA #IMPLIED
    autoid CDATA #IMPLIED
    %typeAnnotations;>
<!ELEMENT union (discriminator, case*)>
<!ATTLIST union
    name CDATA #REQUIRED
    topLevel CDATA #IMPLIED
    nested CDATA #IMPLIED
    autoid CDATA #IMPLIED
    %typeAnnotations;>
<!ELEMENT discriminator EMPTY>
<!ATTLIST discriminator
    type CDATA #IMPLIED
    nonBasicTypeName CDATA #IMPLIED>
<!ELEMENT case (caseDiscriminator+, member)>
<!ELEMENT caseDiscriminator EMPTY>
<!ATTLIST caseDiscriminator value CDATA #IMPLIED>
<!ELEMENT member EMPTY>
<!ATTLIST member %memberAttributes;>
<!ELEMENT typedef EMPTY>
<!ATTLIST typedef %memberAttributes;>
<!ELEMENT enum (enumerator)*>
<!ATTLIST enum
    name CDATA #REQUIRED
    bitBound CDATA #IMPLIED
    %typeAnnotations;>
<!ELEMENT enumerator EMPTY>
<!ATTLIST enumerator
    name CDATA #IMPLIED
    value CDATA #IMPLIED
    defaultLiteral CDATA #IMPLIED>
<!ELEMENT bitset (flag)*>
<!ATTLIST bitset
    name CDATA #REQUIRED
    bitBound CDATA #IMPLIED>
<!ELEMENT flag EMPTY>
<!ATTLIST flag
    name CDATA #IMPLIED
    value CDATA #IMPLIED>
)DTD";

}  // namespace

const char *DDS_XML_DTD[] = {kDtd};
const char *DDS_XML_TYPECODE_DTD[] = {kDtd};
