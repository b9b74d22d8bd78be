// The builtin DTD that configuration and type-definition documents are
// checked against. Attributes whose absence an element class reports with
// its own message are left optional here.
#include "src/xml/XmlInternal.h"

namespace {

// What several declarations share is joined into the text when it is
// compiled, not declared as parameter entities: libxml2's reading of a
// parameter entity does not survive a failed allocation (it loops or
// crashes), and every document is checked against this text.
#define DTD_TYPE_CONTENT " include|const|struct|valuetype|union|typedef|module|enum|bitset"
// Spliced into the attribute lists of dds and types, the two elements that carry a version
// attribute. A DTD knows nothing of namespaces and matches the prefixed names letter by letter, so
// the xmlns:xsi binding has to be declared like an ordinary attribute, and a document that binds
// the same namespace to another prefix does not match these declarations. The version attribute
// stays out of the macro because the two lists differ there: dds gives it the default 7.6.0, while
// types leaves it optional with no default.
#define DTD_ROOT_ATTRIBUTES     \
    " xmlns:xsi CDATA #IMPLIED" \
    " xsi:noNamespaceSchemaLocation CDATA #IMPLIED"
// Reaches the text only through DTD_TYPE_ANNOTATIONS, so an attribute added here is accepted on
// each element that uses that list. The leading space in each piece matters: adjacent literals are
// joined with nothing between them, and without it the preceding "languageBinding CDATA #IMPLIED"
// would run on into "#IMPLIEDallowed_data_representation", which is not a valid declaration. The
// same holds for each literal in these macros that follows another.
#define DTD_REPRESENTATION                        \
    " allowed_data_representation CDATA #IMPLIED" \
    " data_representation CDATA #IMPLIED"
// Shared by module, struct, valuetype, union and enum. The lists of typedef, const and bitset do
// not include it, so extensibility on a bitset is a validity error while on an enum it is
// accepted. CDATA takes any text: extensibility="abc" passes the DTD just as a meaningful value
// does, so a rule about the permitted values cannot come from here. The literal ends in
// DTD_REPRESENTATION, which is expanded where this macro is used and not where it is defined; both
// must therefore still be defined at the last use inside kDtd, ahead of the #undef lines.
#define DTD_TYPE_ANNOTATIONS        \
    " extensibility CDATA #IMPLIED" \
    " transferMode CDATA #IMPLIED"  \
    " languageBinding CDATA #IMPLIED" DTD_REPRESENTATION
// One list serves both member and typedef, so an attribute added for one is accepted on the other
// as well; a typedef carrying key="true", for instance, is valid as far as the DTD goes. The
// member inside a union case is the same element and takes the same list, since a DTD declares an
// element once for every place it appears. With everything optional, an empty member without name
// or type is valid too, and so is one that gives both type and nonBasicTypeName: combinations of
// attributes cannot be expressed here. An attribute missing from this list makes the document
// invalid.
#define DTD_MEMBER_ATTRIBUTES           \
    " name CDATA #IMPLIED"              \
    " type CDATA #IMPLIED"              \
    " nonBasicTypeName CDATA #IMPLIED"  \
    " stringMaxLength CDATA #IMPLIED"   \
    " sequenceMaxLength CDATA #IMPLIED" \
    " arrayDimensions CDATA #IMPLIED"   \
    " key CDATA #IMPLIED"               \
    " optional CDATA #IMPLIED"          \
    " required CDATA #IMPLIED"          \
    " mustUnderstand CDATA #IMPLIED"    \
    " id CDATA #IMPLIED"                \
    " hashid CDATA #IMPLIED"            \
    " bitField CDATA #IMPLIED"          \
    " visibility CDATA #IMPLIED"        \
    " pointer CDATA #IMPLIED"           \
    " external CDATA #IMPLIED"          \
    " default CDATA #IMPLIED"           \
    " min CDATA #IMPLIED"               \
    " max CDATA #IMPLIED"               \
    " resolveName CDATA #IMPLIED"       \
    " range CDATA #IMPLIED"             \
    " unit CDATA #IMPLIED"              \
    " oneway CDATA #IMPLIED"            \
    " useVector CDATA #IMPLIED"
// Goes on each of the ten single-entity and factory QoS elements, whether they stand directly in a
// qos_library or inside a qos_profile, because a DTD cannot vary an attribute list by parent. That
// is why name is optional here, while qos_profile writes out its own list with name required and
// without base_qos_name and topic_filter; a change meant for profiles has to be made there
// separately. The base_name attribute and the base_name element that qos_profile may contain are
// distinct declarations and do not clash. Names are CDATA and not ID, so validation does not
// notice duplicates.
#define DTD_QOS_ATTRIBUTES           \
    " name CDATA #IMPLIED"           \
    " base_name CDATA #IMPLIED"      \
    " base_qos_name CDATA #IMPLIED"  \
    " topic_filter CDATA #IMPLIED"   \
    " is_default_qos CDATA #IMPLIED" \
    " is_default_participant_factory_profile CDATA #IMPLIED"

// Macros are not expanded inside a raw string, so the text closes with )DTD" before each macro and
// reopens with R"DTD( after it, and the compiler joins the pieces. In the types declaration the
// "(" before the break and the ")*" after it belong to the DTD, giving "(
// include|const|...|bitset)*". ANY admits text and any declared elements in any order, but an
// undeclared child is still an error, so a new setting needs its own ELEMENT line, just once per
// name, and an ATTLIST if it takes attributes. Stricter models do fix order: a union needs one
// discriminator before its cases.
const char kDtd[] = R"DTD(

<!ELEMENT dds (configuration_variables|qos_library|types|type_library|domain_library|participant_library|domain_participant_library|application)*>
<!ATTLIST dds
    )DTD" DTD_ROOT_ATTRIBUTES R"DTD(
    version CDATA "7.6.0">

<!ELEMENT configuration_variables (value|element)*>
<!ATTLIST configuration_variables name CDATA #IMPLIED>
<!ELEMENT element ANY>
<!ELEMENT name ANY>
<!ATTLIST name xsi:nil CDATA #IMPLIED>
<!ELEMENT value ANY>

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
<!ATTLIST participant_qos )DTD" DTD_QOS_ATTRIBUTES R"DTD(>
<!ELEMENT domain_participant_qos ANY>
<!ATTLIST domain_participant_qos )DTD" DTD_QOS_ATTRIBUTES R"DTD(>
<!ELEMENT topic_qos ANY>
<!ATTLIST topic_qos )DTD" DTD_QOS_ATTRIBUTES R"DTD(>
<!ELEMENT publisher_qos ANY>
<!ATTLIST publisher_qos )DTD" DTD_QOS_ATTRIBUTES R"DTD(>
<!ELEMENT subscriber_qos ANY>
<!ATTLIST subscriber_qos )DTD" DTD_QOS_ATTRIBUTES R"DTD(>
<!ELEMENT writer_qos ANY>
<!ATTLIST writer_qos )DTD" DTD_QOS_ATTRIBUTES R"DTD(>
<!ELEMENT datawriter_qos ANY>
<!ATTLIST datawriter_qos )DTD" DTD_QOS_ATTRIBUTES R"DTD(>
<!ELEMENT reader_qos ANY>
<!ATTLIST reader_qos )DTD" DTD_QOS_ATTRIBUTES R"DTD(>
<!ELEMENT datareader_qos ANY>
<!ATTLIST datareader_qos )DTD" DTD_QOS_ATTRIBUTES R"DTD(>
<!ELEMENT participant_factory_qos ANY>
<!ATTLIST participant_factory_qos )DTD" DTD_QOS_ATTRIBUTES R"DTD(>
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
<!ELEMENT user_object ANY>
<!ELEMENT participant_user_object ANY>
<!ELEMENT topic_user_object ANY>
<!ELEMENT content_filtered_topic_user_object ANY>
<!ELEMENT publisher_user_object ANY>
<!ELEMENT data_writer_user_object ANY>
<!ELEMENT subscriber_user_object ANY>
<!ELEMENT data_reader_user_object ANY>
<!ELEMENT read_condition_user_object ANY>
<!ELEMENT query_condition_user_object ANY>
<!ELEMENT index_condition_user_object ANY>
<!ELEMENT flow_controller_user_object ANY>
<!ELEMENT size ANY>
<!ELEMENT alignment ANY>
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
<!ELEMENT accept_unknown_peers ANY>
<!ELEMENT builtin_discovery_plugins ANY>
<!ELEMENT default_domain_announcement_period ANY>
<!ELEMENT discovery ANY>
<!ELEMENT discovery_config ANY>
<!ELEMENT dns_tracker_polling_period ANY>
<!ELEMENT enable_endpoint_discovery ANY>
<!ELEMENT enabled_builtin_channels ANY>
<!ELEMENT endpoint_plugin_redundancy_level ANY>
<!ELEMENT endpoint_type_object_lb_serialization_threshold ANY>
<!ELEMENT ignore_default_domain_announcements ANY>
<!ELEMENT initial_participant_announcements ANY>
<!ELEMENT initial_peers ANY>
<!ELEMENT locator_reachability_assert_period ANY>
<!ELEMENT locator_reachability_change_detection_period ANY>
<!ELEMENT locator_reachability_lease_duration ANY>
<!ELEMENT max_initial_participant_announcement_period ANY>
<!ELEMENT max_liveliness_loss_detection_period ANY>
<!ELEMENT metatraffic_transport_priority ANY>
<!ELEMENT min_initial_participant_announcement_period ANY>
<!ELEMENT multicast_receive_addresses ANY>
<!ELEMENT new_remote_participant_announcements ANY>
<!ELEMENT participant_announcement_period ANY>
<!ELEMENT participant_configuration_reader ANY>
<!ELEMENT participant_configuration_reader_resource_limits ANY>
<!ELEMENT participant_configuration_writer ANY>
<!ELEMENT participant_configuration_writer_data_lifecycle ANY>
<!ELEMENT participant_configuration_writer_publish_mode ANY>
<!ELEMENT participant_liveliness_assert_period ANY>
<!ELEMENT participant_liveliness_lease_duration ANY>
<!ELEMENT participant_message_reader ANY>
<!ELEMENT participant_message_reader_reliability_kind ANY>
<!ELEMENT participant_message_writer ANY>
<!ELEMENT participant_proxy_reader ANY>
<!ELEMENT participant_proxy_reader_fragmentation_resource_limits ANY>
<!ELEMENT participant_reader_resource_limits ANY>
<!ELEMENT participant_state_writer ANY>
<!ELEMENT participant_state_writer_latency_budget ANY>
<!ELEMENT participant_state_writer_publish_mode ANY>
<!ELEMENT participant_state_writer_push_on_write ANY>
<!ELEMENT publication_reader ANY>
<!ELEMENT publication_reader_resource_limits ANY>
<!ELEMENT publication_writer ANY>
<!ELEMENT publication_writer_data_lifecycle ANY>
<!ELEMENT publication_writer_latency_budget ANY>
<!ELEMENT publication_writer_publish_mode ANY>
<!ELEMENT publication_writer_push_on_write ANY>
<!ELEMENT remote_participant_purge_kind ANY>
<!ELEMENT secure_volatile_reader ANY>
<!ELEMENT secure_volatile_writer ANY>
<!ELEMENT secure_volatile_writer_publish_mode ANY>
<!ELEMENT sedp_rely_on_spdp_only ANY>
<!ELEMENT service_request_reader ANY>
<!ELEMENT service_request_writer ANY>
<!ELEMENT service_request_writer_data_lifecycle ANY>
<!ELEMENT service_request_writer_publish_mode ANY>
<!ELEMENT subscription_reader ANY>
<!ELEMENT subscription_reader_resource_limits ANY>
<!ELEMENT subscription_writer ANY>
<!ELEMENT subscription_writer_data_lifecycle ANY>
<!ELEMENT subscription_writer_latency_budget ANY>
<!ELEMENT subscription_writer_publish_mode ANY>
<!ELEMENT subscription_writer_push_on_write ANY>
<!ELEMENT disabled_metrics_selection ANY>
<!ELEMENT enabled_metrics_selection ANY>
<!ELEMENT resource_selection ANY>
<!ELEMENT address_bit_count ANY>
<!ELEMENT allow_interfaces_list ANY>
<!ELEMENT allow_multicast_interfaces_list ANY>
<!ELEMENT binding_ping_period ANY>
<!ELEMENT deny_interfaces_list ANY>
<!ELEMENT deny_multicast_interfaces_list ANY>
<!ELEMENT disable_auto_interface_config ANY>
<!ELEMENT disable_interface_tracking ANY>
<!ELEMENT enable_udp_debugging ANY>
<!ELEMENT enable_v4mapped ANY>
<!ELEMENT force_interface_poll_detection ANY>
<!ELEMENT gather_send_buffer_count_max ANY>
<!ELEMENT host_id ANY>
<!ELEMENT ignore_loopback_interface ANY>
<!ELEMENT ignore_nonrunning_interfaces ANY>
<!ELEMENT interface_poll_period ANY>
<!ELEMENT join_multicast_group_timeout ANY>
<!ELEMENT max_interface_count ANY>
<!ELEMENT message_size_max ANY>
<!ELEMENT multicast_enabled ANY>
<!ELEMENT multicast_interface ANY>
<!ELEMENT multicast_loopback_disabled ANY>
<!ELEMENT multicast_ttl ANY>
<!ELEMENT port_offset ANY>
<!ELEMENT properties_bitmap ANY>
<!ELEMENT protocol_overhead_max ANY>
<!ELEMENT public_address ANY>
<!ELEMENT receive_buffer_size ANY>
<!ELEMENT received_message_count_max ANY>
<!ELEMENT recv_socket_buffer_size ANY>
<!ELEMENT reuse_multicast_receive_resource ANY>
<!ELEMENT send_blocking ANY>
<!ELEMENT send_ping ANY>
<!ELEMENT send_socket_buffer_size ANY>
<!ELEMENT shmem ANY>
<!ELEMENT thread_name_prefix ANY>
<!ELEMENT transport_builtin ANY>
<!ELEMENT transport_priority_mapping_high ANY>
<!ELEMENT transport_priority_mapping_low ANY>
<!ELEMENT transport_priority_mask ANY>
<!ELEMENT udp_debugging_address ANY>
<!ELEMENT udp_debugging_port ANY>
<!ELEMENT udpv4 ANY>
<!ELEMENT udpv4_wan ANY>
<!ELEMENT udpv6 ANY>
<!ELEMENT unicast_enabled ANY>
<!ELEMENT use_530_from_uuid_locator ANY>
<!ELEMENT use_checksum ANY>
<!ELEMENT use_zero_copy ANY>
<!ELEMENT addresses ANY>
<!ELEMENT dll ANY>
<!ELEMENT function_name ANY>
<!ELEMENT ignore_environment_profile ANY>
<!ELEMENT ignore_is_default_qos_attribute ANY>
<!ELEMENT ignore_resource_profile ANY>
<!ELEMENT ignore_user_profile ANY>
<!ELEMENT mapping_function ANY>
<!ELEMENT multicast_mapping ANY>
<!ELEMENT profile ANY>
<!ELEMENT string_profile ANY>
<!ELEMENT string_profile_dtd ANY>
<!ELEMENT topic_expression ANY>
<!ELEMENT url_profile ANY>
<!ELEMENT comm_ports ANY>
<!ELEMENT default ANY>
<!ELEMENT host ANY>
<!ELEMENT mappings ANY>
<!ELEMENT public ANY>
<!ELEMENT rtps ANY>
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
<!ELEMENT domain ANY>
<!ATTLIST domain name CDATA #REQUIRED base_name CDATA #IMPLIED domain_id CDATA #IMPLIED>
<!ELEMENT register_type ANY>
<!ATTLIST register_type name CDATA #REQUIRED kind CDATA #IMPLIED type_ref CDATA #IMPLIED>
<!ELEMENT registered_name ANY>
<!ELEMENT signature ANY>
<!ELEMENT deserialize_mode ANY>
<!ELEMENT type_config ANY>
<!ELEMENT topic ANY>
<!ATTLIST topic name CDATA #REQUIRED register_type_ref CDATA #REQUIRED>
<!ELEMENT domain_participant ANY>
<!ATTLIST domain_participant name CDATA #REQUIRED base_name CDATA #IMPLIED domain_ref CDATA #IMPLIED
    domain_id CDATA #IMPLIED>
<!ELEMENT memory_management ANY>
<!ELEMENT sample_buffer_min_size ANY>
<!ELEMENT sample_buffer_trim_to_size ANY>
<!ELEMENT pool_sample_buffer_max_size ANY>
<!ELEMENT persistent_sample_buffer_max_size ANY>
<!ELEMENT publisher ANY>
<!ATTLIST publisher name CDATA #REQUIRED multiplicity CDATA #IMPLIED>
<!ELEMENT subscriber ANY>
<!ATTLIST subscriber name CDATA #REQUIRED multiplicity CDATA #IMPLIED>
<!ELEMENT data_writer ANY>
<!ATTLIST data_writer name CDATA #REQUIRED multiplicity CDATA #IMPLIED topic_ref CDATA #REQUIRED>
<!ELEMENT data_reader ANY>
<!ATTLIST data_reader name CDATA #REQUIRED multiplicity CDATA #IMPLIED topic_ref CDATA #REQUIRED>
<!ELEMENT content_filter ANY>
<!ATTLIST content_filter name CDATA #IMPLIED kind CDATA #IMPLIED>
<!ELEMENT filter ANY>
<!ATTLIST filter name CDATA #IMPLIED kind CDATA #IMPLIED>
<!ELEMENT expression ANY>
<!ELEMENT expression_parameters ANY>
<!ELEMENT parameter_list ANY>
<!ELEMENT param ANY>
<!ELEMENT parameter ANY>

<!ELEMENT types ()DTD" DTD_TYPE_CONTENT R"DTD()*>
<!ATTLIST types
    name CDATA #IMPLIED
    )DTD" DTD_ROOT_ATTRIBUTES R"DTD(
    version CDATA #IMPLIED>
<!ELEMENT type_library ()DTD" DTD_TYPE_CONTENT R"DTD()*>
<!ATTLIST type_library name CDATA #REQUIRED>
<!ELEMENT module ()DTD" DTD_TYPE_CONTENT R"DTD()*>
<!ATTLIST module
    name CDATA #REQUIRED
    autoid CDATA #IMPLIED
    )DTD" DTD_TYPE_ANNOTATIONS R"DTD(>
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
    )DTD" DTD_TYPE_ANNOTATIONS R"DTD(>
<!ELEMENT valuetype (member|const)*>
<!ATTLIST valuetype
    name CDATA #REQUIRED
    baseClass CDATA #IMPLIED
    baseType CDATA #IMPLIED
    typeModifier CDATA #IMPLIED
    nested CDATA #IMPLIED
    autoid CDATA #IMPLIED
    )DTD" DTD_TYPE_ANNOTATIONS R"DTD(>
<!ELEMENT union (discriminator, case*)>
<!ATTLIST union
    name CDATA #REQUIRED
    topLevel CDATA #IMPLIED
    nested CDATA #IMPLIED
    autoid CDATA #IMPLIED
    )DTD" DTD_TYPE_ANNOTATIONS R"DTD(>
<!ELEMENT discriminator EMPTY>
<!ATTLIST discriminator
    type CDATA #IMPLIED
    nonBasicTypeName CDATA #IMPLIED>
<!ELEMENT case (caseDiscriminator+, member)>
<!ELEMENT caseDiscriminator EMPTY>
<!ATTLIST caseDiscriminator value CDATA #IMPLIED>
<!ELEMENT member EMPTY>
<!ATTLIST member )DTD" DTD_MEMBER_ATTRIBUTES R"DTD(>
<!ELEMENT typedef EMPTY>
<!ATTLIST typedef )DTD" DTD_MEMBER_ATTRIBUTES R"DTD(>
<!ELEMENT enum (enumerator)*>
<!ATTLIST enum
    name CDATA #REQUIRED
    bitBound CDATA #IMPLIED
    )DTD" DTD_TYPE_ANNOTATIONS R"DTD(>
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

#undef DTD_TYPE_CONTENT
#undef DTD_ROOT_ATTRIBUTES
#undef DTD_REPRESENTATION
#undef DTD_TYPE_ANNOTATIONS
#undef DTD_MEMBER_ATTRIBUTES
#undef DTD_QOS_ATTRIBUTES

}  // namespace

// kDtd has internal linkage, so other source files reach the text through this array, which has
// external linkage because its pointers are not const. It holds one entry, the whole DTD as a
// single string, and no closing NULL: code that walks it has to know the count of 1 and cannot
// look for an end marker. The entry points at static storage, so it stays valid for the life of
// the program and must not be freed. It is set by constant initialization and is therefore ready
// before any dynamic initializer runs.
const char *DDS_XML_DTD[] = {kDtd};
// Points at the same characters as DDS_XML_DTD, so documents checked through either array meet one
// grammar, and an edit to kDtd, even in the QoS part, applies to both. The declarations do not
// name a root element, as a DTD leaves that to the DOCTYPE or the caller; choosing this array
// therefore does not by itself restrict a document to type definitions. The arrays are separate
// objects, though: assigning a different text to the entry of one leaves the other unchanged. Here
// too there is a single entry and no closing NULL.
const char *DDS_XML_TYPECODE_DTD[] = {kDtd};
