// QoS profiles read from XML: every entity kind's policy elements, the
// inheritance order (defaults, base profile, snippets, own values), topic
// filters, the errors a document is refused for, and saving a profile's
// QoS and reading it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/xml/SaveContext.h"
#include "dds_c/dds_c_qos_availability.h"
#include "dds_c/dds_c_qos_discovery.h"
#include "dds_c/dds_c_qos_monitoring.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_qos_thread.h"
#include "dds_c/dds_c_qos_transport.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_xml_qos.h"
#include "src/infrastructure/qos/DomainParticipantFactoryQos.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/PublisherQos.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/topic/TopicQos.h"
#include "tests/support/LogCapture.h"
#include "tests/xml/XmlFixture.h"

namespace {

using Document = xmltest::Parser;

std::string library(const std::string &profiles) {
    return "<dds>\n<qos_library name=\"Lib\">\n" + profiles + "</qos_library>\n</dds>\n";
}

std::string profile(const std::string &body, const char *name = "P") {
    return std::string("<qos_profile name=\"") + name + "\">\n" + body + "</qos_profile>\n";
}

// The first context has no buffer and only counts, the second writes into a string with one
// character to spare, which the resize removes. The error flag is looked at after the writing
// pass.
std::string saved(const DDS_XMLObject *object) {
    OVXXMLSaveContext counting;
    OVXXMLSaveContext_initialize(&counting, nullptr, 0);
    DDS_XMLQos_save(object, &counting);
    std::string text(counting.length + 1, '\0');
    OVXXMLSaveContext context;
    OVXXMLSaveContext_initialize(&context, text.data(), text.size());
    DDS_XMLQos_save(object, &context);
    EXPECT_EQ(context.error, 0u);
    text.resize(context.length);
    return text;
}

// One kind: its element, its value type's operations, its profile getter.
struct KindCase {
    // The tag is used for the opening and the closing element and as the trace of a failure, so it
    // has to be the exact element name.
    const char *tag;
    const char *body;  // policy elements
    // The function returns whether the QoS read from the profile equals the expected one. The
    // check functions below leave the second parameter unnamed and read through the profile, so a
    // null element is fine for them.
    std::function<bool(DDS_XMLObject *profile, DDS_XMLObject *element)> check;
};

// The expected value: the kind's default with the changes applied.
template <typename T>
struct Expected {
    // There is no destructor that frees this value: a check function that uses it calls the kind's
    // finalize on it after comparing.
    T qos;
    // The default getter is taken as a deduced type, so that functions of different signatures fit
    // as long as they can be called with a pointer to the value.
    Expected(DDS_ReturnCode_t (*init)(T *), auto getDefault) {
        // The value is initialized before the defaults are filled in, the order that the other
        // hand-built QoS values in this file follow too.
        init(&qos);
        getDefault(&qos);
    }
};

// ---- Every kind's policy elements ------------------------------------------------------

const char *const kWriterBody = R"(
  <reliability>
    <kind>DDS_RELIABLE_RELIABILITY_QOS</kind>
    <max_blocking_time><sec>5</sec></max_blocking_time>
  </reliability>
  <history><kind>keep_last_history_qos</kind><depth>12</depth></history>
  <resource_limits><max_samples>LENGTH_UNLIMITED</max_samples><max_instances>0x20</max_instances></resource_limits>
  <durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>
  <deadline><period><sec>DURATION_INFINITE_SEC</sec><nanosec>DURATION_INFINITE_NSEC</nanosec></period></deadline>
  <liveliness><kind>MANUAL_BY_PARTICIPANT_LIVELINESS_QOS</kind><lease_duration><sec>3</sec><nanosec>500</nanosec></lease_duration></liveliness>
  <ownership><kind>EXCLUSIVE_OWNERSHIP_QOS</kind></ownership>
  <ownership_strength><value>7</value></ownership_strength>
  <user_data><value>1,2, 255</value></user_data>
  <writer_data_lifecycle><autodispose_unregistered_instances>false</autodispose_unregistered_instances></writer_data_lifecycle>
  <protocol>
    <rtps_reliable_writer><heartbeat_period><sec>0</sec><nanosec>100000000</nanosec></heartbeat_period></rtps_reliable_writer>
    <initial_virtual_sequence_number><high>1</high><low>2</low></initial_virtual_sequence_number>
  </protocol>
  <writer_resource_limits><writer_loaned_sample_allocation><max_count>9</max_count></writer_loaned_sample_allocation></writer_resource_limits>
  <publish_mode><kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind><flow_controller_name>fc</flow_controller_name></publish_mode>
  <batch><enable>true</enable><max_samples>10</max_samples></batch>
  <representation><value><element>XCDR2_DATA_REPRESENTATION</element></value></representation>
  <publication_name><name>writer one</name></publication_name>
  <transport_priority><value>-3</value></transport_priority>
  <lifespan><duration><sec>60</sec></duration></lifespan>
  <property><value>
    <element><name>a.b</name><value>1</value><propagate>false</propagate></element>
    <element><name>c</name><value>x</value></element>
  </value></property>
  <data_tags><tags><element><name>t</name><value>v</value></element></tags></data_tags>
  <transport_selection><enabled_transports><element>udpv4</element><element>shmem</element></enabled_transports></transport_selection>
  <unicast><value>
    <element><transports><element>udpv4</element></transports><receive_port>7400</receive_port></element>
    <element><receive_port>LENGTH_UNLIMITED</receive_port></element>
  </value></unicast>
  <availability><required_matched_endpoint_groups>
    <element><role_name>r</role_name><quorum_count>2</quorum_count></element>
  </required_matched_endpoint_groups></availability>
  <multi_channel><channels><element>
    <multicast_settings><element><receive_address>239.255.0.1</receive_address></element></multicast_settings>
    <filter_expression>x &gt; 1</filter_expression><priority>3</priority>
  </element></channels><filter_name>DDSSQL</filter_name></multi_channel>
)";

// The expected value starts from the writer defaults and repeats by hand each field kWriterBody
// sets. As the whole QoS is compared at the end, an element that is not read, or one that changes
// a field it does not name, makes the check fail. A new element in the body therefore needs its
// line here.
bool checkWriter(DDS_XMLObject *profileObject, DDS_XMLObject *) {
    const DDS_DataWriterQos *got = DDS_XMLQosProfile_get_datawriter_dds_qos(profileObject, nullptr);
    Expected<DDS_DataWriterQos> e(DDS_DataWriterQos_initialize, DDS_DataWriterQos_get_defaultI);
    DDS_DataWriterQos &q = e.qos;
    // The body writes this enumerator with the DDS_ prefix, the history kind below in lower case
    // without it, and others in upper case without it; all these spellings must be understood.
    q.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // The document gives the seconds alone, and the nanoseconds are expected to be 0. The lifespan
    // of 60 seconds further down is the same case.
    q.reliability.max_blocking_time = {5, 0};
    q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    q.history.depth = 12;
    // LENGTH_UNLIMITED reads as -1, and the 0x20 of max_instances is hexadecimal, 2 * 16 = 32.
    q.resource_limits.max_samples = -1;
    q.resource_limits.max_instances = 32;
    q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    q.deadline.period = {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};
    q.liveliness.kind = DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS;
    q.liveliness.lease_duration = {3, 500};
    q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    q.ownership_strength.value = 7;
    // The text is "1,2, 255": the blank after the second comma is skipped, and 255 is the largest
    // value an octet holds.
    const DDS_Octet octets[] = {1, 2, 255};
    DDS_OctetSeq_from_array(&q.user_data.value, octets, 3);
    q.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
    q.protocol.rtps_reliable_writer.heartbeat_period = {0, 100000000};
    q.protocol.initial_virtual_sequence_number = {1, 2};
    q.writer_resource_limits.writer_loaned_sample_allocation.max_count = 9;
    q.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    // The strings are heap copies because q is finalized below like any other QoS value.
    q.publish_mode.flow_controller_name = DDS_String_dup("fc");
    q.batch.enable = DDS_BOOLEAN_TRUE;
    q.batch.max_samples = 10;
    DDS_DataRepresentationQosPolicy_setOneElement(&q.representation, DDS_XCDR2_DATA_REPRESENTATION);
    q.publication_name.name = DDS_String_dup("writer one");
    q.transport_priority.value = -3;
    q.lifespan.duration = {60, 0};
    DDS_PropertyQosPolicyHelper_add_property(&q.property, "a.b", "1", DDS_BOOLEAN_FALSE);
    // The body leaves out propagate for the property c, which must read as false, the same as the
    // explicit false of a.b.
    DDS_PropertyQosPolicyHelper_add_property(&q.property, "c", "x", DDS_BOOLEAN_FALSE);
    DDS_DataTagQosPolicyHelper_add_tag(&q.data_tags, "t", "v");
    DDS_StringSeq_addElement(&q.transport_selection.enabled_transports, "udpv4");
    DDS_StringSeq_addElement(&q.transport_selection.enabled_transports, "shmem");
    // The length is set first, then the entries are filled in place. Entry 0 has a transport and
    // port 7400; entry 1 names a port alone, LENGTH_UNLIMITED, so it is expected with -1 and no
    // transports.
    DDS_TransportUnicastSettingsSeq_ensure_length(&q.unicast.value, 2, 2);
    DDS_StringSeq_addElement(&DDS_TransportUnicastSettingsSeq_get_reference(&q.unicast.value, 0)->transports, "udpv4");
    DDS_TransportUnicastSettingsSeq_get_reference(&q.unicast.value, 0)->receive_port = 7400;
    DDS_TransportUnicastSettingsSeq_get_reference(&q.unicast.value, 1)->receive_port = -1;
    DDS_EndpointGroupSeq_ensure_length(&q.availability.required_matched_endpoint_groups, 1, 1);
    DDS_EndpointGroup_t *group =
        DDS_EndpointGroupSeq_get_reference(&q.availability.required_matched_endpoint_groups, 0);
    group->role_name = DDS_String_dup("r");
    group->quorum_count = 2;
    DDS_ChannelSettingsSeq_ensure_length(&q.multi_channel.channels, 1, 1);
    DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&q.multi_channel.channels, 0);
    DDS_TransportMulticastSettingsSeq_ensure_length(&channel->multicast_settings, 1, 1);
    DDS_TransportMulticastSettingsSeq_get_reference(&channel->multicast_settings, 0)->receive_address =
        DDS_String_dup("239.255.0.1");
    // The document writes the operator as an entity, &gt;, because the body is XML; the value
    // holds the plain character.
    channel->filter_expression = DDS_String_dup("x > 1");
    channel->priority = 3;
    // The body spells this filter out as DDSSQL, which has to equal the library's constant.
    q.multi_channel.filter_name = const_cast<char *>(DDS_SQLFILTER_NAME);
    // The result is kept in a variable because q must be finalized after the comparison and before
    // the return. The null test comes first, so a missing QoS gives false and is not handed to the
    // comparison.
    const bool equal = got != nullptr && DDS_DataWriterQos_equals(got, &q);
    DDS_DataWriterQos_finalize(&q);
    return equal;
}

// This body holds policies that belong to a reader, such as time_based_filter, which the error
// cases show to be refused in a writer. The multicast entry fills the transport, the address and
// the port together.
const char *const kReaderBody = R"(
  <reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>
  <time_based_filter><minimum_separation><sec>1</sec><nanosec>2</nanosec></minimum_separation></time_based_filter>
  <reader_data_lifecycle><autopurge_nowriter_samples_delay><sec>4</sec><nanosec>0</nanosec></autopurge_nowriter_samples_delay></reader_data_lifecycle>
  <reader_resource_limits>
    <max_samples_per_read>64</max_samples_per_read>
    <instance_replacement><alive_instance_removal>ANY_INSTANCE_REMOVAL</alive_instance_removal></instance_replacement>
  </reader_resource_limits>
  <type_consistency><ignore_member_names>true</ignore_member_names></type_consistency>
  <protocol><rtps_reliable_reader><min_heartbeat_response_delay><sec>0</sec><nanosec>5</nanosec></min_heartbeat_response_delay></rtps_reliable_reader></protocol>
  <subscription_name><role_name>role</role_name></subscription_name>
  <multicast><kind>UNICAST_ONLY_TRANSPORT_MULTICAST_QOS</kind>
    <value><element><transports><element>udpv4</element></transports><receive_address>239.1.1.1</receive_address>
      <receive_port>7401</receive_port></element></value></multicast>
)";

// It works like checkWriter with the reader's operations: the defaults, one assignment for each
// field in kReaderBody, then a comparison of the whole value.
bool checkReader(DDS_XMLObject *profileObject, DDS_XMLObject *) {
    const DDS_DataReaderQos *got = DDS_XMLQosProfile_get_datareader_dds_qos(profileObject, nullptr);
    Expected<DDS_DataReaderQos> e(DDS_DataReaderQos_initialize, DDS_DataReaderQos_get_defaultI);
    DDS_DataReaderQos &q = e.qos;
    q.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    q.time_based_filter.minimum_separation = {1, 2};
    q.reader_data_lifecycle.autopurge_nowriter_samples_delay = {4, 0};
    q.reader_resource_limits.max_samples_per_read = 64;
    q.reader_resource_limits.instance_replacement.alive_instance_removal = DDS_ANY_INSTANCE_REMOVAL;
    q.type_consistency.ignore_member_names = DDS_BOOLEAN_TRUE;
    q.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 5};
    // The body sets the role name alone, so the name beside it has to keep its default.
    q.subscription_name.role_name = DDS_String_dup("role");
    q.multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    DDS_TransportMulticastSettingsSeq_ensure_length(&q.multicast.value, 1, 1);
    // The reference points into the sequence sized just above and is used to fill its single entry
    // in place, before anything could resize the sequence.
    DDS_TransportMulticastSettings_t *m = DDS_TransportMulticastSettingsSeq_get_reference(&q.multicast.value, 0);
    DDS_StringSeq_addElement(&m->transports, "udpv4");
    m->receive_address = DDS_String_dup("239.1.1.1");
    m->receive_port = 7401;
    const bool equal = got != nullptr && DDS_DataReaderQos_equals(got, &q);
    DDS_DataReaderQos_finalize(&q);
    return equal;
}

// The topic data is the single octet 0x09; its x makes the text a list of one, so no base format
// instruction is needed in the document.
const char *const kTopicBody = R"(
  <topic_data><value>0x09</value></topic_data>
  <durability_service><history_depth>3</history_depth><service_cleanup_delay><sec>2</sec><nanosec>0</nanosec></service_cleanup_delay></durability_service>
  <destination_order><kind>BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS</kind></destination_order>
  <transport_priority><value>4</value></transport_priority>
)";

// The expected topic QoS is built from the defaults and the four policies in kTopicBody. The
// history depth belongs to durability_service here, not to the topic's own history, which stays at
// its default.
bool checkTopic(DDS_XMLObject *profileObject, DDS_XMLObject *) {
    const DDS_TopicQos *got = DDS_XMLQosProfile_get_topic_dds_qos(profileObject, nullptr);
    Expected<DDS_TopicQos> e(DDS_TopicQos_initialize, DDS_TopicQos_get_defaultI);
    DDS_TopicQos &q = e.qos;
    const DDS_Octet octet = 9;
    // The sequence is filled from the address of a single octet, so the count has to be 1.
    DDS_OctetSeq_from_array(&q.topic_data.value, &octet, 1);
    q.durability_service.history_depth = 3;
    q.durability_service.service_cleanup_delay = {2, 0};
    q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    q.transport_priority.value = 4;
    const bool equal = got != nullptr && DDS_TopicQos_equals(got, &q);
    DDS_TopicQos_finalize(&q);
    return equal;
}

// Besides plain fields the body has a list of strings, an octet list and a thread block nested in
// asynchronous_publisher, with a list of numbers inside it.
const char *const kPublisherBody = R"(
  <presentation><access_scope>TOPIC_PRESENTATION_QOS</access_scope><coherent_access>true</coherent_access></presentation>
  <partition><name><element>A*</element><element>B</element></name></partition>
  <group_data><value>1,2</value></group_data>
  <entity_factory><autoenable_created_entities>false</autoenable_created_entities></entity_factory>
  <asynchronous_publisher><disable_asynchronous_write>true</disable_asynchronous_write>
    <thread><priority>5</priority><cpu_list><element>0</element><element>3</element></cpu_list></thread>
  </asynchronous_publisher>
  <publisher_name><name>pub</name></publisher_name>
)";

// The two partition names are added in document order, as the sequence keeps it. The other thread
// settings keep their defaults, since the body gives a priority and a processor list alone.
bool checkPublisher(DDS_XMLObject *profileObject, DDS_XMLObject *) {
    const DDS_PublisherQos *got = DDS_XMLQosProfile_get_publisher_dds_qos(profileObject, nullptr);
    Expected<DDS_PublisherQos> e(DDS_PublisherQos_initialize, DDS_PublisherQos_get_defaultI);
    DDS_PublisherQos &q = e.qos;
    q.presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
    q.presentation.coherent_access = DDS_BOOLEAN_TRUE;
    DDS_StringSeq_addElement(&q.partition.name, "A*");
    DDS_StringSeq_addElement(&q.partition.name, "B");
    const DDS_Octet octets[] = {1, 2};
    DDS_OctetSeq_from_array(&q.group_data.value, octets, 2);
    q.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    q.asynchronous_publisher.disable_asynchronous_write = DDS_BOOLEAN_TRUE;
    q.asynchronous_publisher.thread.priority = 5;
    // The list is sized to two entries before they are written through references; the values 0
    // and 3 show that processor numbers are taken as written and need not follow one another.
    DDS_LongSeq_ensure_length(&q.asynchronous_publisher.thread.cpu_list, 2, 2);
    *DDS_LongSeq_get_reference(&q.asynchronous_publisher.thread.cpu_list, 0) = 0;
    *DDS_LongSeq_get_reference(&q.asynchronous_publisher.thread.cpu_list, 1) = 3;
    q.publisher_name.name = DDS_String_dup("pub");
    const bool equal = got != nullptr && DDS_PublisherQos_equals(got, &q);
    DDS_PublisherQos_finalize(&q);
    return equal;
}

// This is the shortest body: one flag of presentation and the name. The remaining presentation
// fields are left to the defaults.
const char *const kSubscriberBody = R"(
  <presentation><ordered_access>true</ordered_access></presentation>
  <subscriber_name><name>sub</name></subscriber_name>
)";

// With so few fields set, this check mostly shows that the elements read leave the rest of the
// subscriber QoS as the defaults have it.
bool checkSubscriber(DDS_XMLObject *profileObject, DDS_XMLObject *) {
    const DDS_SubscriberQos *got = DDS_XMLQosProfile_get_subscriber_dds_qos(profileObject, nullptr);
    Expected<DDS_SubscriberQos> e(DDS_SubscriberQos_initialize, DDS_SubscriberQos_get_defaultI);
    DDS_SubscriberQos &q = e.qos;
    q.presentation.ordered_access = DDS_BOOLEAN_TRUE;
    q.subscriber_name.name = DDS_String_dup("sub");
    const bool equal = got != nullptr && DDS_SubscriberQos_equals(got, &q);
    DDS_SubscriberQos_finalize(&q);
    return equal;
}

// The participant body reaches deepest: settings nested two and three levels down, masks written
// as names, and a multicast mapping with a function of its own. The peer list comes without a
// multicast list.
const char *const kParticipantBody = R"(
  <user_data><value>0x05</value></user_data>
  <wire_protocol><participant_id>3</participant_id><rtps_well_known_ports><port_base>8000</port_base></rtps_well_known_ports>
    <rtps_reserved_port_mask>BUILTIN_UNICAST|DDS_RTPS_RESERVED_PORT_USER_MULTICAST</rtps_reserved_port_mask>
    <rtps_auto_id_kind>RTPS_AUTO_ID_FROM_MAC</rtps_auto_id_kind></wire_protocol>
  <default_unicast><value><element><receive_port>9</receive_port></element></value></default_unicast>
  <discovery><initial_peers><element>1@udpv4://10.0.0.1</element></initial_peers><accept_unknown_peers>false</accept_unknown_peers></discovery>
  <discovery_config>
    <participant_liveliness_lease_duration><sec>30</sec><nanosec>0</nanosec></participant_liveliness_lease_duration>
    <publication_writer><heartbeat_period><sec>2</sec><nanosec>0</nanosec></heartbeat_period></publication_writer>
    <publication_writer_publish_mode><kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind></publication_writer_publish_mode>
    <participant_reader_resource_limits><max_samples>64</max_samples></participant_reader_resource_limits>
    <builtin_discovery_plugins>DISCOVERYCONFIG_BUILTIN_SDP</builtin_discovery_plugins>
    <enabled_builtin_channels>DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL</enabled_builtin_channels>
  </discovery_config>

  <database><shutdown_timeout><sec>1</sec><nanosec>0</nanosec></shutdown_timeout><thread><stack_size>65536</stack_size></thread></database>
  <event><max_count>100</max_count></event>
  <receiver_pool><buffer_size>1024</buffer_size></receiver_pool>
  <resource_limits><max_partitions>8</max_partitions><local_writer_allocation><initial_count>2</initial_count></local_writer_allocation></resource_limits>
  <participant_name><name>part</name></participant_name>
  <multicast_mapping><value><element><addresses>239.255.1.1</addresses><topic_expression>T*</topic_expression>
    <mapping_function><dll>lib.so</dll><function_name>f</function_name></mapping_function></element></value></multicast_mapping>
)";

// Each block of kParticipantBody has its counterpart here in the same order, which makes it easy
// to keep the two in step.
bool checkParticipant(DDS_XMLObject *profileObject, DDS_XMLObject *) {
    const DDS_DomainParticipantQos *got = DDS_XMLQosProfile_get_participant_dds_qos(profileObject, nullptr);
    Expected<DDS_DomainParticipantQos> e(DDS_DomainParticipantQos_initialize, DDS_DomainParticipantQos_get_defaultI);
    DDS_DomainParticipantQos &q = e.qos;
    const DDS_Octet octet = 5;
    DDS_OctetSeq_from_array(&q.user_data.value, &octet, 1);
    q.wire_protocol.participant_id = 3;
    q.wire_protocol.rtps_well_known_ports.port_base = 8000;
    // This is the value of the two names joined by a bar in the body. One of them carries the DDS_
    // prefix and the other does not.
    q.wire_protocol.rtps_reserved_port_mask = 0x9;
    q.wire_protocol.rtps_auto_id_kind = DDS_RTPS_AUTO_ID_FROM_MAC;
    DDS_TransportUnicastSettingsSeq_ensure_length(&q.default_unicast.value, 1, 1);
    DDS_TransportUnicastSettingsSeq_get_reference(&q.default_unicast.value, 0)->receive_port = 9;
    // The default peers are dropped before the document's peer is added, since a peer list
    // replaces the inherited one. Without this step the expected list would still hold the
    // defaults. The multicast addresses are left at their defaults, although the document gives
    // peers.
    DDS_StringSeq_set_maximum(&q.discovery.initial_peers, 0);
    DDS_StringSeq_addElement(&q.discovery.initial_peers, "1@udpv4://10.0.0.1");
    q.discovery.accept_unknown_peers = DDS_BOOLEAN_FALSE;
    q.discovery_config.participant_liveliness_lease_duration = {30, 0};
    q.discovery_config.publication_writer.heartbeat_period = {2, 0};
    // The publish mode is a sibling of publication_writer in the document, with a name of its own,
    // and not part of that block.
    q.discovery_config.publication_writer_publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    q.discovery_config.participant_reader_resource_limits.max_samples = 64;
    q.discovery_config.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_SDP;
    q.discovery_config.enabled_builtin_channels = DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL;

    q.database.shutdown_timeout = {1, 0};
    q.database.thread.stack_size = 65536;
    q.event.max_count = 100;
    q.receiver_pool.buffer_size = 1024;
    q.resource_limits.max_partitions = 8;
    q.resource_limits.local_writer_allocation.initial_count = 2;
    q.participant_name.name = DDS_String_dup("part");
    // One mapping is built with its four strings, each a heap copy that goes when q is finalized.
    DDS_TransportMulticastMappingSeq_ensure_length(&q.multicast_mapping.value, 1, 1);
    DDS_TransportMulticastMapping_t *mapping =
        DDS_TransportMulticastMappingSeq_get_reference(&q.multicast_mapping.value, 0);
    mapping->addresses = DDS_String_dup("239.255.1.1");
    mapping->topic_expression = DDS_String_dup("T*");
    mapping->mapping_function.dll = DDS_String_dup("lib.so");
    mapping->mapping_function.function_name = DDS_String_dup("f");
    const bool equal = got != nullptr && DDS_DomainParticipantQos_equals(got, &q);
    DDS_DomainParticipantQos_finalize(&q);
    return equal;
}

// The logging block mixes the spellings: a verbosity in lower case, a category with the DDS_
// prefix and a print format without it.
const char *const kFactoryBody = R"(
  <entity_factory><autoenable_created_entities>false</autoenable_created_entities></entity_factory>
  <logging><verbosity>warning</verbosity><category>DDS_DISCOVERY</category><print_format>VERBOSE_TIMESTAMPED</print_format>
    <output_file>log.txt</output_file><max_files>4</max_files></logging>
)";

// The factory getter also reports which policies the document set, so this check looks at the
// settings and at the found flag besides the value itself.
bool checkFactory(DDS_XMLObject *profileObject, DDS_XMLObject *) {
    // The settings start at 0 and notFound at true, the opposite of what the check expects for the
    // given policies, so the getter has to write them for the check to pass.
    DDS_XMLParticipantFactorySettings settings = {0, 0, 0};
    DDS_Boolean notFound = DDS_BOOLEAN_TRUE;
    const DDS_DomainParticipantFactoryQos *got =
        DDS_XMLQosProfile_get_participant_factory_dds_qos(profileObject, &settings, &notFound);
    DDS_DomainParticipantFactoryQos q;
    DDS_DomainParticipantFactoryQos_initialize(&q);
    DDS_DomainParticipantFactoryQos_get_defaultI(&q);
    q.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    // These numbers are what the names in kFactoryBody convert to: warning gives 7, DDS_DISCOVERY
    // gives 5 and VERBOSE_TIMESTAMPED gives 0x3F16.
    q.logging.verbosity = 7;
    q.logging.category = 5;
    q.logging.print_format = 0x3F16;
    q.logging.output_file = DDS_String_dup("log.txt");
    q.logging.max_files = 4;

    // The body has entity_factory and logging but no monitoring, so the first two flags must be 1
    // and the third must have stayed 0.
    const bool equal = got != nullptr && !notFound && settings.entity_factory == 1 && settings.logging == 1 &&
                       settings.monitoring == 0 && DDS_DomainParticipantFactoryQos_equals(got, &q);
    DDS_DomainParticipantFactoryQos_finalize(&q);
    return equal;
}

// Both the reading test and the saving test walk this table, so a kind added here with a body and
// a check function is covered by both.
const KindCase kKinds[] = {
    {"datawriter_qos", kWriterBody, checkWriter},
    {"datareader_qos", kReaderBody, checkReader},
    {"topic_qos", kTopicBody, checkTopic},
    {"publisher_qos", kPublisherBody, checkPublisher},
    {"subscriber_qos", kSubscriberBody, checkSubscriber},
    {"domain_participant_qos", kParticipantBody, checkParticipant},
    {"participant_factory_qos", kFactoryBody, checkFactory},
};

// The element is named q, but the check goes through Lib::P, so the profile's getter has to find
// the element by its kind.
TEST(XmlQosKinds, EveryKindReadsItsPolicyElements) {
    for (const KindCase &c : kKinds) {
        SCOPED_TRACE(c.tag);
        Document doc;
        LogCapture log;
        const std::string body = std::string("<") + c.tag + " name=\"q\">" + c.body + "</" + c.tag + ">\n";
        ASSERT_TRUE(doc.parse(library(profile(body)))) << log.all();
        DDS_XMLObject *p = doc.find("Lib::P");
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(c.check(p, nullptr)) << log.all();
    }
}

// Any monitoring field, the application name alone included, tells the
// factory settings that the document set the monitoring policy.
TEST(XmlQosKinds, MonitoringFieldsMarkTheFactorySettings) {
    Document doc;
    LogCapture log;
    ASSERT_TRUE(doc.parse(library(profile(R"(<participant_factory_qos name="f">
  <monitoring><application_name>app</application_name>
    <telemetry_data><metrics><element><resource_selection>//*</resource_selection>
      <enabled_metrics_selection><element>a</element><element>b</element></enabled_metrics_selection></element></metrics>
      <logs><user_forwarding_level>WARNING</user_forwarding_level></logs></telemetry_data>
    <distribution_settings><event_settings><thread><priority>3</priority></thread></event_settings></distribution_settings>
  </monitoring>
</participant_factory_qos>
)")))) << log.all();
    // All flags start at 0, so a 1 afterwards was written by the getter.
    DDS_XMLParticipantFactorySettings settings = {0, 0, 0};
    const DDS_DomainParticipantFactoryQos *qos =
        DDS_XMLParticipantFactoryQos_get_dds_qos(doc.find("Lib::P::f"), &settings);
    ASSERT_NE(qos, nullptr);
    EXPECT_EQ(settings.monitoring, 1);
    // The document has no entity_factory element, so setting one policy must not mark another.
    EXPECT_EQ(settings.entity_factory, 0);
    EXPECT_STREQ(qos->monitoring.application_name, "app");
    ASSERT_EQ(DDS_MonitoringMetricSelectionSeq_get_length(&qos->monitoring.telemetry_data.metrics), 1);
    const DDS_MonitoringMetricSelection *selection =
        DDS_MonitoringMetricSelectionSeq_get_reference(&qos->monitoring.telemetry_data.metrics, 0);
    EXPECT_STREQ(selection->resource_selection, "//*");
    EXPECT_EQ(DDS_StringSeq_get_length(&selection->enabled_metrics_selection), 2);
    EXPECT_EQ(qos->monitoring.distribution_settings.event_settings.thread.priority, 3);
    // Saved and read back, the value is the same.
    const std::string text = saved(doc.find("Lib::P::f"));
    Document again;
    ASSERT_TRUE(again.parse(library(profile(text)))) << text << log.all();
    // The value read first still belongs to doc, which is alive until the end of the test, so the
    // two trees can be compared directly.
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(
        DDS_XMLParticipantFactoryQos_get_dds_qos(again.find("Lib::P::f"), nullptr), qos))
        << text;
}

// The factory's profile policy is saved inside a comment, so it is only read.
TEST(XmlQosKinds, FactoryProfilePolicy) {
    Document doc;
    LogCapture log;
    ASSERT_TRUE(doc.parse(library(profile(R"(<participant_factory_qos name="f">
  <profile><url_profile><element>file://a.xml</element></url_profile><ignore_user_profile>true</ignore_user_profile></profile>
</participant_factory_qos>
)")))) << log.all();
    const DDS_DomainParticipantFactoryQos *qos =
        DDS_XMLParticipantFactoryQos_get_dds_qos(doc.find("Lib::P::f"), nullptr);
    ASSERT_NE(qos, nullptr);
    // The length is asserted first, because the next line reads entry 0.
    ASSERT_EQ(DDS_StringSeq_get_length(&qos->profile.url_profile), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&qos->profile.url_profile, 0), "file://a.xml");
    EXPECT_EQ(qos->profile.ignore_user_profile, DDS_BOOLEAN_TRUE);
}

// Saving a profile's QoS element and reading the text back gives the same
// value, for every kind.
TEST(XmlQosKinds, SavedQosReadsBackEqual) {
    for (const KindCase &c : kKinds) {
        SCOPED_TRACE(c.tag);
        Document first;
        const std::string body = std::string("<") + c.tag + " name=\"q\">" + c.body + "</" + c.tag + ">\n";
        ASSERT_TRUE(first.parse(library(profile(body))));
        // The element is found by its own name here, since saving works on the QoS element and not
        // on the profile around it.
        DDS_XMLObject *element = first.find("Lib::P::q");
        ASSERT_NE(element, nullptr);
        const std::string text = saved(element);
        // Empty text would still make a valid document with an empty profile, so it is ruled out
        // before the second parse.
        ASSERT_FALSE(text.empty());
        Document second;
        LogCapture log;
        ASSERT_TRUE(second.parse(library(profile(text)))) << text << log.all();
        DDS_XMLObject *again = second.find("Lib::P::q");
        ASSERT_NE(again, nullptr);
        // The second document is held against the hand-built expected value and not against the
        // first document, so an element lost in the first read cannot pass as equal to its loss in
        // the second.
        EXPECT_TRUE(c.check(second.find("Lib::P"), again)) << text << log.all();
    }
}

TEST(XmlQosKinds, ProfileWithoutTheKindGivesTheParserDefault) {
    Document doc;
    ASSERT_TRUE(doc.parse(library(profile("<topic_qos/>\n"))));
    // The flag starts as false, so the getter has to set it. A missing kind is not an error: the
    // caller gets a value to use together with the flag.
    DDS_Boolean notFound = DDS_BOOLEAN_FALSE;
    const DDS_DataReaderQos *qos = DDS_XMLQosProfile_get_datareader_dds_qos(doc.find("Lib::P"), &notFound);
    EXPECT_EQ(notFound, DDS_BOOLEAN_TRUE);
    // Addresses are compared, not values: the getter hands out the parser's own default, which
    // therefore is not the caller's to finalize.
    EXPECT_EQ(qos, &doc.parser()->default_datareader_qos);
}

// ---- Inheritance ------------------------------------------------------------------

// defaults < base profile < snippets (in order) < own values.
TEST(XmlQosInheritance, BaseThenSnippetsThenOwnValues) {
    Document doc;
    LogCapture log;
    // Base sets four fields to 1 or 2, Snippet1 overrides two of them, Snippet2 one of those two,
    // and P the last. P is written out as text because profile() has no way to add the base_name
    // attribute.
    const std::string text =
        library(profile(R"(<datawriter_qos>
  <history><depth>2</depth></history>
  <ownership_strength><value>1</value></ownership_strength>
  <transport_priority><value>1</value></transport_priority>
  <batch><max_samples>1</max_samples></batch>
</datawriter_qos>
)",
                        "Base") +
                profile("<datawriter_qos><ownership_strength><value>2</value></ownership_strength>"
                        "<transport_priority><value>2</value></transport_priority></datawriter_qos>\n",
                        "Snippet1") +
                profile("<datawriter_qos><transport_priority><value>3</value></transport_priority></datawriter_qos>\n",
                        "Snippet2") +
                R"(<qos_profile name="P" base_name="Base">
  <base_name><element>Snippet1</element><element>Snippet2</element></base_name>
  <datawriter_qos><batch><max_samples>4</max_samples></batch></datawriter_qos>
</qos_profile>
)");
    ASSERT_TRUE(doc.parse(text)) << log.all();
    const DDS_DataWriterQos *qos = DDS_XMLQosProfile_get_datawriter_dds_qos(doc.find("Lib::P"), nullptr);
    ASSERT_NE(qos, nullptr);
    // Each value proves one step: depth 2 comes from Base untouched, strength 2 from Snippet1 over
    // Base, priority 3 from Snippet2 over Snippet1, and batch 4 from P over Base.
    EXPECT_EQ(qos->history.depth, 2);
    EXPECT_EQ(qos->ownership_strength.value, 2);
    EXPECT_EQ(qos->transport_priority.value, 3);
    EXPECT_EQ(qos->batch.max_samples, 4);
    // Untouched fields keep the defaults.
    DDS_DataWriterQos defaults;
    DDS_DataWriterQos_initialize(&defaults);
    DDS_DataWriterQos_get_defaultI(&defaults);
    EXPECT_EQ(qos->reliability.kind, defaults.reliability.kind);
    DDS_DataWriterQos_finalize(&defaults);
}

TEST(XmlQosInheritance, WriterInheritsTheTopicPoliciesOfATopicBase) {
    Document doc;
    LogCapture log;
    // The writer names a sibling of another kind as its base. A topic is accepted there, while the
    // error cases show a reader refusing a writer as its base.
    ASSERT_TRUE(doc.parse(library(profile(R"(
<topic_qos name="t"><durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>
  <topic_data><value>0x1</value></topic_data></topic_qos>
<datawriter_qos name="w" base_name="t"><history><depth>3</depth></history></datawriter_qos>
)")))) << log.all();
    const DDS_DataWriterQos *writer = DDS_XMLDataWriterQos_get_dds_qos(doc.find("Lib::P::w"));
    ASSERT_NE(writer, nullptr);
    // The writer gives no durability of its own, so this value can only have come from the topic;
    // the depth below is the writer's own.
    EXPECT_EQ(writer->durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(writer->history.depth, 3);
}

TEST(XmlQosInheritance, ListsReplaceTheInheritedListAndStringsOverride) {
    Document doc;
    LogCapture log;
    ASSERT_TRUE(doc.parse(library(profile(R"(
<publisher_qos name="a"><partition><name><element>x</element><element>y</element></name></partition>
  <publisher_name><name>first</name></publisher_name></publisher_qos>
<publisher_qos name="b" base_name="a"><partition><name><element>z</element></name></partition></publisher_qos>
)")))) << log.all();
    const DDS_PublisherQos *qos = DDS_XMLPublisherQos_get_dds_qos(doc.find("Lib::P::b"));
    ASSERT_NE(qos, nullptr);
    // A length of 1 shows that z took the place of x and y. Had the lists been joined there would
    // be three entries.
    ASSERT_EQ(DDS_StringSeq_get_length(&qos->partition.name), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&qos->partition.name, 0), "z");
    // Element b gives no publisher name, so the one from a is kept: replacing one policy's list
    // leaves the other policies alone.
    EXPECT_STREQ(qos->publisher_name.name, "first");
}

// Properties and data tags extend what the bases hold (a name given again
// takes the new value) unless the element says inherit="false".
TEST(XmlQosInheritance, PropertiesExtendUnlessInheritIsFalse) {
    Document doc;
    LogCapture log;
    ASSERT_TRUE(doc.parse(library(profile(R"(
<datawriter_qos name="base"><property><value>
  <element><name>a</name><value>1</value></element><element><name>b</name><value>2</value></element>
</value></property>
<data_tags><tags><element><name>t</name><value>1</value></element></tags></data_tags></datawriter_qos>
<datawriter_qos name="extends" base_name="base"><property><value>
  <element><name>b</name><value>3</value><propagate>yes</propagate></element><element><name>c</name><value>4</value></element>
</value></property></datawriter_qos>
<datawriter_qos name="replaces" base_name="base"><property inherit="false"><value>
  <element><name>c</name><value>5</value></element><element><name>c</name><value>6</value></element>
</value></property>
<data_tags inherit="false"><tags/></data_tags></datawriter_qos>
)")))) << log.all();
    // The answer puts value and propagate into one string: "3+" is the value 3 with propagate set,
    // "4" has it unset, and "-" stands for a property that is missing.
    const auto lookup = [](const DDS_DataWriterQos *qos, const char *name) -> std::string {
        const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&qos->property, name);
        return p != nullptr ? std::string(p->value) + (p->propagate ? "+" : "") : "-";
    };
    const DDS_DataWriterQos *extends = DDS_XMLDataWriterQos_get_dds_qos(doc.find("Lib::P::extends"));
    ASSERT_NE(extends, nullptr);
    // The base has a and b, the derived element gives b and c. As b is overwritten and not added
    // again, there are 3 properties and not 4.
    EXPECT_EQ(DDS_PropertySeq_get_length(&extends->property.value), 3);
    EXPECT_EQ(lookup(extends, "a"), "1");
    EXPECT_EQ(lookup(extends, "b"), "3+");
    EXPECT_EQ(lookup(extends, "c"), "4");
    // This element has no data_tags at all, so the base's tag stays.
    EXPECT_EQ(DDS_TagSeq_get_length(&extends->data_tags.tags), 1);
    const DDS_DataWriterQos *replaces = DDS_XMLDataWriterQos_get_dds_qos(doc.find("Lib::P::replaces"));
    ASSERT_NE(replaces, nullptr);
    // The list gives c twice, with 5 and then 6, and one entry with 5 remains. Within one list the
    // first value counts, whereas a name known from a base takes the later value.
    EXPECT_EQ(DDS_PropertySeq_get_length(&replaces->property.value), 1);
    EXPECT_EQ(lookup(replaces, "c"), "5");
    // An empty tags element with inherit set to false clears the base's tag, which leaving the
    // element out would not do.
    EXPECT_EQ(DDS_TagSeq_get_length(&replaces->data_tags.tags), 0);
}

TEST(XmlQosInheritance, NilStringOverridesTheInheritedOne) {
    Document doc;
    LogCapture log;
    // The document is written out in full because the nil attribute needs its namespace declared
    // on the root, and library() writes a root without one.
    ASSERT_TRUE(doc.parse(R"(<dds xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><qos_library name="Lib">
<qos_profile name="P">
<datareader_qos name="a"><subscription_name><name>n</name><role_name>r</role_name></subscription_name></datareader_qos>
<datareader_qos name="b" base_name="a"><subscription_name><name xsi:nil="true"/></subscription_name></datareader_qos>
</qos_profile></qos_library></dds>
)")) << log.all();
    const DDS_DataReaderQos *qos = DDS_XMLDataReaderQos_get_dds_qos(doc.find("Lib::P::b"));
    ASSERT_NE(qos, nullptr);
    // An explicit nil gives a null pointer. Leaving the name out would have kept the inherited
    // "n", as the role name below is kept.
    EXPECT_EQ(qos->subscription_name.name, nullptr);
    EXPECT_STREQ(qos->subscription_name.role_name, "r");
}

TEST(XmlQosInheritance, EncapsulationListsAndIdNames) {
    Document doc;
    LogCapture log;
    ASSERT_TRUE(doc.parse(library(profile(R"(
<datareader_qos name="r"><encapsulation><value>
  <element><transports><element>shmem</element></transports>
    <encapsulations><element>metp_encapsulation_id_shmem_le</element><element>0x81</element><element>65535</element></encapsulations></element>
  <element><encapsulations><element>ENCAPSULATION_ID_CDR_NATIVE</element></encapsulations></element>
</value></encapsulation></datareader_qos>
)")))) << log.all();
    const DDS_DataReaderQos *qos = DDS_XMLDataReaderQos_get_dds_qos(doc.find("Lib::P::r"));
    ASSERT_NE(qos, nullptr);
    ASSERT_EQ(DDS_TransportEncapsulationSettingsSeq_get_length(&qos->encapsulation.value), 2);
    const auto *first = DDS_TransportEncapsulationSettingsSeq_get_reference(&qos->encapsulation.value, 0);
    ASSERT_EQ(DDS_EncapsulationIdSeq_get_length(&first->encapsulations), 3);
    // The name in lower case and the number 0x81 give the same identifier, 8 * 16 + 1 = 129. The
    // third entry, 65535, is the largest value accepted; the error cases refuse 65536.
    EXPECT_EQ(*DDS_EncapsulationIdSeq_get_reference(&first->encapsulations, 0), 129);
    EXPECT_EQ(*DDS_EncapsulationIdSeq_get_reference(&first->encapsulations, 1), 129);
    EXPECT_EQ(*DDS_EncapsulationIdSeq_get_reference(&first->encapsulations, 2), 65535);
    EXPECT_STREQ(DDS_StringSeq_get(&first->transports, 0), "shmem");
    const auto *second = DDS_TransportEncapsulationSettingsSeq_get_reference(&qos->encapsulation.value, 1);
    EXPECT_EQ(*DDS_EncapsulationIdSeq_get_reference(&second->encapsulations, 0), 1);
}

// The builtin transports' settings become properties of the participant;
// each interface list joins its own items.
TEST(XmlQosInheritance, BuiltinTransportSettingsBecomeProperties) {
    Document doc;
    LogCapture log;
    ASSERT_TRUE(doc.parse(library(profile(R"(
<domain_participant_qos name="p"><transport_builtin>
  <mask>UDPv4|shmem</mask>
  <udpv4><message_size_max>9000</message_size_max><use_zero_copy>yes</use_zero_copy>
    <send_blocking>transport_blocking_never</send_blocking>
    <allow_interfaces_list><element>eth0</element><element>10.*</element></allow_interfaces_list>
    <deny_interfaces_list></deny_interfaces_list></udpv4>
  <shmem><receive_buffer_size>65536</receive_buffer_size></shmem>
  <udpv4_wan><comm_ports>
    <mappings><element><rtps>1</rtps><host>2</host></element><element><rtps>3</rtps></element></mappings>
    <default><host>7</host><public>8</public></default>
  </comm_ports></udpv4_wan>
</transport_builtin></domain_participant_qos>
<domain_participant_qos name="q" base_name="p"/>
)")))) << log.all();
    // Element q is empty and inherits from p, so going through both shows that the properties made
    // from transport_builtin, and the mask, reach a derived element.
    for (const char *name : {"Lib::P::p", "Lib::P::q"}) {
        SCOPED_TRACE(name);
        const DDS_DomainParticipantQos *qos = DDS_XMLParticipantQos_get_dds_qos(doc.find(name));
        ASSERT_NE(qos, nullptr);
        // The mask names are written in different cases, "UDPv4|shmem", and both must count.
        EXPECT_EQ(qos->transport_builtin.mask, DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM);
        // A missing property answers "-", so that it can be told from one that exists with an
        // empty value.
        const auto value = [&](const char *property) -> std::string {
            const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&qos->property, property);
            return p != nullptr ? p->value : "-";
        };
        EXPECT_EQ(value("dds.transport.UDPv4.builtin.parent.message_size_max"), "9000");
        // The setting is stored under an inverted name: use_zero_copy with yes becomes
        // no_zero_copy with false, and the next line makes sure that no property keeps the name
        // from the document.
        EXPECT_EQ(value("dds.transport.UDPv4.builtin.no_zero_copy"), "false");
        EXPECT_EQ(value("dds.transport.UDPv4.builtin.use_zero_copy"), "-");
        EXPECT_EQ(value("dds.transport.UDPv4.builtin.send_blocking"), "transport_blocking_never");
        // The elements of an interface list are joined with commas, without blanks, into the one
        // value of a property.
        EXPECT_EQ(value("dds.transport.UDPv4.builtin.parent.allow_interfaces_list"), "eth0,10.*");
        // An empty list still makes a property, with an empty value; "-" would mean that the list
        // had been dropped.
        EXPECT_EQ(value("dds.transport.UDPv4.builtin.parent.deny_interfaces_list"), "");
        EXPECT_EQ(value("dds.transport.shmem.builtin.receive_buffer_size"), "65536");
        // The ports become one line of JSON. The second mapping gives no host, so its object holds
        // rtps alone, and the default block follows the mappings.
        EXPECT_EQ(value("dds.transport.UDPv4_WAN.builtin.comm_ports"),
                  "{\"mappings\":[{\"rtps\":1,\"host\":2},{\"rtps\":3}],\"default\":{\"host\":7,\"public\":8}}");
    }
}

// Thread settings take the signed conversion's names as well as numbers;
// the base gives numbers, so that each name is seen to replace them.
TEST(XmlQosInheritance, ThreadSettingsTakeSymbolicValues) {
    Document doc;
    LogCapture log;
    ASSERT_TRUE(doc.parse(library(profile(R"(
<domain_participant_qos name="numbers">
  <event><thread><priority>5</priority><stack_size>4096</stack_size></thread><max_count>9</max_count></event>
  <receiver_pool><thread><priority>6</priority><stack_size>8192</stack_size><num_uses>2</num_uses></thread></receiver_pool>
  <database><thread><priority>7</priority><stack_size>16384</stack_size></thread></database>
</domain_participant_qos>
<domain_participant_qos name="names" base_name="numbers">
  <event><thread><priority>THREAD_PRIORITY_HIGH</priority><stack_size>THREAD_STACK_SIZE_DEFAULT</stack_size></thread>
    <max_count>LENGTH_UNLIMITED</max_count></event>
  <receiver_pool><thread><priority>max_priority</priority><num_uses>DDS_LENGTH_UNLIMITED</num_uses></thread></receiver_pool>
  <database><thread><priority>DDS_THREAD_PRIORITY_LOW</priority><stack_size>DDS_THREAD_STACK_SIZE_DEFAULT</stack_size></thread></database>
</domain_participant_qos>
<publisher_qos name="pub"><asynchronous_publisher>
  <asynchronous_batch_thread><priority>THREAD_PRIORITY_DEFAULT</priority></asynchronous_batch_thread>
  <thread><priority>0x14</priority></thread>
</asynchronous_publisher></publisher_qos>
)")))) << log.all();
    const DDS_DomainParticipantQos *qos = DDS_XMLParticipantQos_get_dds_qos(doc.find("Lib::P::names"));
    ASSERT_NE(qos, nullptr);
    // THREAD_PRIORITY_HIGH gives the default priority, and so do max_priority and
    // DDS_THREAD_PRIORITY_LOW below: these names are accepted but do not yield levels of their
    // own. The base had 5, 6 and 7, so a name that was passed over would show.
    EXPECT_EQ(qos->event.thread.priority, DDS_THREAD_PRIORITY_DEFAULT);
    EXPECT_EQ(qos->event.thread.stack_size, DDS_THREAD_STACK_SIZE_DEFAULT);
    EXPECT_EQ(qos->event.max_count, DDS_LENGTH_UNLIMITED);
    EXPECT_EQ(qos->receiver_pool.thread.priority, DDS_THREAD_PRIORITY_DEFAULT);
    // The derived receiver_pool thread names no stack size, so the base's 8192 remains beside the
    // priority that was replaced.
    EXPECT_EQ(qos->receiver_pool.thread.stack_size, 8192);
    // The name is given with the DDS_ prefix here and replaces the base's 2 by -1.
    EXPECT_EQ(qos->receiver_pool.thread.num_uses, -1);
    EXPECT_EQ(qos->database.thread.priority, DDS_THREAD_PRIORITY_DEFAULT);
    EXPECT_EQ(qos->database.thread.stack_size, DDS_THREAD_STACK_SIZE_DEFAULT);
    const DDS_PublisherQos *publisher = DDS_XMLPublisherQos_get_dds_qos(doc.find("Lib::P::pub"));
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(publisher->asynchronous_publisher.asynchronous_batch_thread.priority, DDS_THREAD_PRIORITY_DEFAULT);
    // The text is hexadecimal, 0x14 = 16 + 4 = 20, so priorities take numbers in both forms.
    EXPECT_EQ(publisher->asynchronous_publisher.thread.priority, 20);

    // A name of no conversion is still refused.
    Document refused;
    EXPECT_FALSE(refused.parse(
        library(profile("<domain_participant_qos>\n<event><thread><priority>HIGHEST</priority></thread></event>"
                        "</domain_participant_qos>\n"))));
    EXPECT_TRUE(log.contains("line 5: invalid number 'HIGHEST' for element 'priority'")) << log.all();
}

// A whole library saved and read back: a value a child sets back to the
// default over its profile's base stays the default.
TEST(XmlQosInheritance, SavedLibraryReadsBackWithItsBases) {
    Document doc;
    LogCapture log;
    // P sets the depth back to 1 over the 5 of its base. A save that left out fields equal to
    // their default would lose that, and P would read back as 5.
    ASSERT_TRUE(doc.parse(library(profile("<datawriter_qos><history><depth>5</depth></history>"
                                          "<batch><max_samples>3</max_samples></batch></datawriter_qos>\n",
                                          "Base") +
                                  "<qos_profile name=\"P\" base_name=\"Base\">\n"
                                  "<datawriter_qos><history><depth>1</depth></history></datawriter_qos>\n"
                                  "</qos_profile>\n")))
        << log.all();
    // The whole tree is saved from its root, so the two passes are written out here; saved()
    // handles a single QoS element.
    DDS_XMLObject *root = DDS_XMLObject_get_root(doc.find("Lib"));
    OVXXMLSaveContext counting;
    OVXXMLSaveContext_initialize(&counting, nullptr, 0);
    DDS_XMLObject_save(root, &counting);
    std::string text(counting.length + 1, '\0');
    OVXXMLSaveContext context;
    OVXXMLSaveContext_initialize(&context, text.data(), text.size());
    DDS_XMLObject_save(root, &context);
    text.resize(context.length);
    Document again;
    ASSERT_TRUE(again.parse(text)) << text << log.all();
    const DDS_DataWriterQos *qos = DDS_XMLQosProfile_get_datawriter_dds_qos(again.find("Lib::P"), nullptr);
    ASSERT_NE(qos, nullptr);
    EXPECT_EQ(qos->history.depth, 1) << text;
    // P does not set this field. The value 3 shows that the saved text still ties P to its base,
    // or gives the value itself.
    EXPECT_EQ(qos->batch.max_samples, 3) << text;
}

// A base_name block after the policies still names bases, and touches no
// policy; an element without topic_filter has none; of two elements that
// claim to be the default QoS, the last one is.
TEST(XmlQosInheritance, LateBaseNameBlockAndDefaultQos) {
    Document doc;
    LogCapture log;
    // The two elements write their default flag in different ways, yes and 1, and both count as
    // true. Element b names its base in a block that comes after its history.
    ASSERT_TRUE(doc.parse(library(profile(R"(
<datawriter_qos name="a" is_default_qos="yes"><batch><max_samples>2</max_samples></batch></datawriter_qos>
<datawriter_qos name="b" is_default_qos="1"><history><depth>4</depth></history>
  <base_name><element>a</element></base_name></datawriter_qos>
)")))) << log.all();
    DDS_XMLObject *b = doc.find("Lib::P::b");
    const DDS_DataWriterQos *qos = DDS_XMLDataWriterQos_get_dds_qos(b);
    ASSERT_NE(qos, nullptr);
    // The own depth was read before the base was named and still wins, while batch below is taken
    // from a.
    EXPECT_EQ(qos->history.depth, 4);
    EXPECT_EQ(qos->batch.max_samples, 2);
    EXPECT_EQ(DDS_XMLQos_get_topic_filter(b), nullptr);
    EXPECT_EQ(DDS_XMLDds_get_default_qos_profile(DDS_XMLObject_get_root(b)), b);
}

// ---- Topic filters -------------------------------------------------------------------

TEST(XmlQosTopicFilter, ChoosesByTopicNameAndReusesTheInheritingChild) {
    Document doc;
    LogCapture log;
    // Base has two readers: a filtered one with depth 7 and one without a filter with depth 1.
    // Child has no reader of its own, so its answers have to come from Base.
    ASSERT_TRUE(doc.parse(library(
        profile(R"(
<datareader_qos topic_filter="Sq*"><history><depth>7</depth></history></datareader_qos>
<datareader_qos><history><depth>1</depth></history></datareader_qos>
)",
                "Base") +
        profile("<datawriter_qos topic_filter=\"*\"><history><depth>9</depth></history></datawriter_qos>\n", "P") +
        "<qos_profile name=\"Child\" base_name=\"Base\"/>\n")))
        << log.all();
    DDS_XMLObject *base = doc.find("Lib::Base");
    // "Square" fits Sq* and gets 7. "Circle" does not and gets the reader without a filter, as
    // does the call that names no topic.
    EXPECT_EQ(DDS_XMLQosProfile_get_datareader_dds_qos_filtered(base, nullptr, "Square")->history.depth, 7);
    EXPECT_EQ(DDS_XMLQosProfile_get_datareader_dds_qos_filtered(base, nullptr, "Circle")->history.depth, 1);
    EXPECT_EQ(DDS_XMLQosProfile_get_datareader_dds_qos(base, nullptr)->history.depth, 1);
    // A "*" filter stands for every topic, and for none.
    DDS_XMLObject *p = doc.find("Lib::P");
    EXPECT_EQ(DDS_XMLQosProfile_get_datawriter_dds_qos(p, nullptr)->history.depth, 9);
    EXPECT_EQ(DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(p, nullptr, "Any")->history.depth, 9);

    DDS_XMLObject *child = doc.find("Lib::Child");
    // The getter changes the tree: asked for a kind the profile inherits, it adds a child element
    // to hold the result. Counting the children makes this visible.
    const DDS_Long before = DDS_XMLObject_get_child_count(child);
    DDS_Boolean notFound = DDS_BOOLEAN_TRUE;
    const DDS_DataReaderQos *square = DDS_XMLQosProfile_get_datareader_dds_qos_filtered(child, &notFound, "Square");
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(notFound, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(square->history.depth, 7);
    EXPECT_EQ(DDS_XMLObject_get_child_count(child), before + 1);
    // The second request for the same topic gives the same pointer and leaves the count alone, so
    // repeated lookups do not make the tree grow.
    EXPECT_EQ(DDS_XMLQosProfile_get_datareader_dds_qos_filtered(child, nullptr, "Square"), square);
    EXPECT_EQ(DDS_XMLObject_get_child_count(child), before + 1);
    const DDS_DataReaderQos *circle = DDS_XMLQosProfile_get_datareader_dds_qos_filtered(child, nullptr, "Circle");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->history.depth, 1);
    // Circle is served by another element of Base than Square, so it gets a child of its own, the
    // second one.
    EXPECT_EQ(DDS_XMLObject_get_child_count(child), before + 2);
}

// ---- Errors ----------------------------------------------------------------------------

struct ErrorCase {
    // The label only serves the trace of a failed case.
    const char *what;
    std::string document;
    // The text is searched for in the captured log, so it may be just a part of the message; some
    // cases leave the line number out.
    const char *message;
};

std::string writer(const char *body) {
    return library(profile(std::string("<datawriter_qos>\n") + body + "</datawriter_qos>\n"));
}

TEST(XmlQosErrors, RefusedWithMessageAndLine) {
    const ErrorCase cases[] = {
        {"duplicate policy", writer("<history/>\n<history/>\n"),
         "line 6: duplicate policy 'history' (first given at line 5)"},
        {"base of another kind",
         library(profile("<datawriter_qos name=\"w\"/>\n<datareader_qos name=\"r\" base_name=\"w\"/>\n")),
         "line 5: 'w' isn't a valid base_name type for inheritance"},
        {"reader-only policy", writer("<time_based_filter/>\n"),
         "line 5: policy 'time_based_filter' is not part of datawriter_qos"},
        {"writer-only policy in reader",
         library(profile("<datareader_qos>\n<ownership_strength/>\n</datareader_qos>\n")),
         "line 5: policy 'ownership_strength' is not part of datareader_qos"},
        {"bad enumerator", writer("<reliability>\n<kind>SOMETIMES</kind></reliability>\n"),
         "line 6: invalid enumerator 'SOMETIMES' for element 'kind'"},
        {"bad duration", writer("<deadline><period>\n<sec>soon</sec></period></deadline>\n"),
         "line 6: invalid duration part 'soon' for element 'sec'"},
        {"unknown compression",
         writer("<representation><compression_settings>\n<compression_ids>GZIP"
                "</compression_ids></compression_settings></representation>\n"),
         "line 6: invalid value 'GZIP' for element 'compression_ids'"},
        {"two compressions in a writer",
         writer("<representation><compression_settings>\n<compression_ids>ZLIB|LZ4"
                "</compression_ids></compression_settings></representation>\n"),
         "line 6: more than one identifier in a data writer's QoS 'ZLIB|LZ4' for element 'compression_ids'"},
        {"element in another string",
         library(profile("<participant_qos>\n<multicast_mapping><value><element><topic_expression>\n"
                         "<element>T</element></topic_expression></element></value></multicast_mapping>"
                         "</participant_qos>\n")),
         "line 6: element 'element' cannot be nested in a value"},
        {"bad nanosec", writer("<deadline><period><sec>1</sec>\n<nanosec>1000000000</nanosec></period></deadline>\n"),
         "invalid duration part '1000000000'"},
        {"overflow", writer("<history>\n<depth>2147483648</depth></history>\n"), "line 6: invalid number '2147483648'"},
        {"unsigned overflow", writer("<batch><max_data_bytes>4294967296</max_data_bytes></batch>\n"),
         "invalid number '4294967296'"},
        {"decimal comma", writer("<history><depth>1,5</depth></history>\n"), "invalid number '1,5'"},
        {"field of another policy", writer("<history>\n<max_samples>3</max_samples></history>\n"),
         "line 6: element 'max_samples' is not a field of 'history'"},
        {"not a policy", writer("<depth>3</depth>\n"), "line 5: unknown element 'depth' in datawriter_qos"},
        {"undeclared element", writer("<colour/>\n"), "line 5: No declaration for element colour"},
        {"bad boolean", writer("<batch><enable>maybe</enable></batch>\n"), "boolean expected, found 'maybe'"},
        {"missing base", writer("<base_name><element>Nowhere</element></base_name>\n"),
         "'Nowhere' base_name could not be found"},
        {"own profile as base",
         library("<qos_profile name=\"P\"><datawriter_qos name=\"w\" base_name=\"P\"/></qos_profile>\n"),
         "Inheritance loop detected"},
        {"cycle through a profile's own child",
         library("<qos_profile name=\"P\" base_name=\"P::w\"><datawriter_qos name=\"w\"/></qos_profile>\n"),
         "Inheritance loop detected"},
        {"encapsulation id too large",
         writer("<encapsulation><value><element><encapsulations><element>65536</element></encapsulations></element>"
                "</value></encapsulation>\n"),
         "unsigned short expected, found '65536'"},
        {"property without value", writer("<property><value><element><name>a</name></element></value></property>\n"),
         "value element has no value specified"},
        {"bad inherit", writer("<property inherit=\"maybe\"/>\n"), "boolean expected for attribute 'inherit'"},
        {"unknown verbosity",
         library(profile("<participant_factory_qos>\n<logging><verbosity>LOUD</verbosity></logging>"
                         "</participant_factory_qos>\n")),
         "line 5: invalid value 'LOUD' for element 'verbosity'"},
        {"port offset out of range",
         library(profile("<participant_qos>\n<transport_builtin><udpv6><port_offset>65536</port_offset></udpv6>"
                         "</transport_builtin></participant_qos>\n")),
         "line 5: illegal value '65536' for element 'port_offset'"},
        {"shmem setting in a UDP block",
         library(profile("<participant_qos>\n<transport_builtin><udpv4><host_id>1</host_id></udpv4>"
                         "</transport_builtin></participant_qos>\n")),
         "element 'host_id' is not a field of 'transport_builtin'"},
        {"interface list too long",
         library(profile("<participant_qos>\n<transport_builtin><udpv4><allow_interfaces_list><element>" +
                         std::string(20000, 'a') + "</element><element>" + std::string(20000, 'b') +
                         "</element></allow_interfaces_list></udpv4></transport_builtin></participant_qos>\n")),
         "value too long"},
        {"bad is_default_qos", library("<qos_profile name=\"P\" is_default_qos=\"perhaps\"/>\n"),
         "boolean expected for attribute 'is_default_qos'"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Parser and log are new for each case, so a message left by an earlier document cannot
        // satisfy a later one.
        Document doc;
        LogCapture log;
        // Both halves matter: the document must be refused, and for the stated reason, since a
        // typing mistake in a case would be refused too.
        EXPECT_FALSE(doc.parse(c.document));
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
}

// No policy nests that deep, so the callbacks are driven by hand: ten open
// levels are taken, the eleventh is refused, and the levels unwind.
TEST(XmlQosErrors, NestingBeyondTenLevelsIsRefused) {
    Document doc;
    ASSERT_TRUE(doc.parse(writer("")));
    // The writer element has no name to look up, so it is reached as the profile's first child.
    DDS_XMLObject *element = DDS_XMLObject_get_first_child(doc.find("Lib::P"));
    ASSERT_NE(element, nullptr);
    LogCapture log;
    const char *noAttributes[] = {nullptr};
    // Level 11 is one past the limit. The same element is handed in at each level, standing in for
    // a document nested that deep.
    for (int level = 1; level <= 11; ++level) {
        OVXXMLContext context{nullptr, 0, nullptr, level, 0};
        DDS_XMLQos_on_start_tag(element, "element", noAttributes, &context);
        // An error is expected at every level, not just at the last, so the flag cannot tell the
        // eleventh apart; the log message on the next line does.
        EXPECT_EQ(context.error, 1);
        // The log collects over the whole loop, so this also requires that the message has not
        // appeared at levels 1 to 10.
        EXPECT_EQ(log.contains("qos too deeply nested"), level == 11) << level;
    }
    // The end tags run from the deepest level outwards, in the order a parser would deliver them,
    // including the level that was refused.
    for (int level = 11; level >= 1; --level) {
        OVXXMLContext context{nullptr, 0, nullptr, level, 0};
        DDS_XMLQos_on_end_tag(element, "element", "", &context);
    }
    // Unwound: the element's own end tag resolves it again without harm.
    OVXXMLContext context{nullptr, 0, nullptr, 1, 0};
    DDS_XMLQos_on_end_tag(element, "datawriter_qos", "", &context);
    EXPECT_EQ(context.error, 0);
}

TEST(XmlQosErrors, AccessorsOfAnotherKindAreRefused) {
    Document doc;
    ASSERT_TRUE(doc.parse(library(profile("<topic_qos name=\"t\" topic_filter=\"A*\"/>\n"))));
    DDS_XMLObject *topic = doc.find("Lib::P::t");
    ASSERT_NE(topic, nullptr);
    LogCapture log;
    // Asking a topic element for a writer QoS gives null and not a value read as the wrong type;
    // the accessor of its own kind works on the very same object.
    EXPECT_EQ(DDS_XMLDataWriterQos_get_dds_qos(topic), nullptr);
    EXPECT_NE(DDS_XMLTopicQos_get_dds_qos(topic), nullptr);
    EXPECT_STREQ(DDS_XMLQos_get_topic_filter(topic), "A*");
    EXPECT_EQ(DDS_XMLQos_get_kind(topic), DDS_XML_TOPIC_QOS_KIND);
    // A null object is accepted and has no filter.
    EXPECT_EQ(DDS_XMLQos_get_topic_filter(nullptr), nullptr);
}

// Documents mixing types and QoS libraries load as one tree.
// ---- Octet data ------------------------------------------------------------------------

// The instruction goes before the library; every case reads one user_data value.
std::string octetDocument(const char *instruction, const std::string &value) {
    return std::string(instruction) + library(profile("<participant_qos name=\"q\">\n<user_data><value>" + value +
                                                      "</value></user_data></participant_qos>\n"));
}

TEST(XmlQosOctets, PairsListsAndTheBaseFormat) {
    struct Case {
        const char *instruction;
        const char *text;
        std::vector<int> octets;
    };
    // Text without comma or x is read by its length. Four or more characters are hexadecimal
    // pairs, whatever the base says, so 0A0B0C gives 10, 11 and 12. Shorter text is a single
    // number that needs the base: 12 is 18 in hexadecimal and 12 in decimal. A comma or an x makes
    // it a list, which needs no base.
    const Case cases[] = {
        {"", "0A0B0C", {10, 11, 12}},  // six characters: pairs, the base is not asked
        {"", "1,2, 255", {1, 2, 255}},
        {"", "0x10", {16}},  // an x makes a list of one
        {"", "", {}},
        {"<?ovx-baseformat HEX?>\n", "12", {0x12}},
        {"<?ovx-baseformat DEC?>\n", "12", {12}},
        {"<?ovx-baseformat dec ?>\n", "123", {123}},
        {"<?ovx-baseformat DEC?>\n<?ovx-baseformat HEX?>\n", "ff", {255}},     // the last one read counts
        {"<?ovx-baseformat DEC?>\n", "ff00", {255, 0}},                        // four characters are pairs in any base
        {"", "AUTO_MAX_TOTAL_INSTANCES, 7,dds_duration_zero_sec", {0, 7, 0}},  // symbolic names, any case
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.instruction) + c.text);
        Document doc;
        LogCapture log;
        ASSERT_TRUE(doc.parse(octetDocument(c.instruction, c.text))) << log.all();
        const DDS_DomainParticipantQos *q = DDS_XMLParticipantQos_get_dds_qos(doc.find("Lib::P::q"));
        ASSERT_NE(q, nullptr);
        // The octets are collected as integers so that a failed comparison prints numbers and not
        // characters.
        std::vector<int> got;
        for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(&q->user_data.value); ++i) {
            got.push_back(DDS_OctetSeq_get(&q->user_data.value, i));
        }
        EXPECT_EQ(got, c.octets);
    }
}

TEST(XmlQosOctets, RefusedWithMessageAndLine) {
    // The text 12 is refused without a base, and an unknown base such as OCT counts as none. Three
    // characters do not fit HEX, though the test above reads 123 under DEC. Five characters make
    // no whole pairs under either base. In lists, an empty item or a value outside 0 to 255
    // refuses the document.
    const struct {
        const char *instruction;
        std::string text;
        const char *message;
    } cases[] = {
        {"", "12", "line 5: processing instruction <?ovx-baseformat HEX|DEC?> missing"},
        {"<?ovx-baseformat HEX?>\n", "123", "line 6: the value of '123' is not valid for a hex binary"},
        {"<?ovx-baseformat DEC?>\n", "0A0B0", "the value of '0A0B0' is not valid for a hex binary"},
        {"<?ovx-baseformat OCT?>\n", "12", "processing instruction <?ovx-baseformat HEX|DEC?> missing"},
        {"", "GHIJ", "line 5: No valid digit found in 'GHIJ'"},
        {"", "1,,2", "invalid octet list '1,,2'"},
        {"", "256,-1", "invalid octet list '256,-1'"},                          // refused rather than cut to 0, 255
        {"", "1,LENGTH_UNLIMITED", "invalid octet list '1,LENGTH_UNLIMITED'"},  // -1 is no octet either
        {"", std::string(2048, 'a'), "line 5: octet sequence too long"},
    };
    for (const auto &c : cases) {
        // The trace is cut to 16 characters, because one of the texts is 2048 characters long.
        SCOPED_TRACE(c.text.substr(0, 16));
        Document doc;
        LogCapture log;
        EXPECT_FALSE(doc.parse(octetDocument(c.instruction, c.text)));
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
}

TEST(XmlQosOctets, EmptyValueOverridesInheritedDataAndOneOctetSavesReadably) {
    Document doc;
    LogCapture log;
    // The base holds three octets. The second element gives an empty value and the third a single
    // octet, the form that is hardest to write back.
    ASSERT_TRUE(doc.parse(library(profile(R"(
<participant_qos name="base"><user_data><value>1,2,3</value></user_data></participant_qos>
<participant_qos name="empty" base_name="base"><user_data><value></value></user_data></participant_qos>
<participant_qos name="one"><user_data><value>0x0c</value></user_data></participant_qos>
)")))) << log.all();
    const DDS_DomainParticipantQos *empty = DDS_XMLParticipantQos_get_dds_qos(doc.find("Lib::P::empty"));
    ASSERT_NE(empty, nullptr);
    // An empty value counts as given: the length is 0, where leaving user_data out would have kept
    // the base's 3 octets.
    EXPECT_EQ(DDS_OctetSeq_get_length(&empty->user_data.value), 0);
    // A lone octet saved as "12" would need the base format to read back.
    const std::string text = saved(doc.find("Lib::P::one"));
    Document again;
    // The saved text goes into a document without a base format instruction, so it must be written
    // in a form that does not need one.
    ASSERT_TRUE(again.parse(library(profile(text)))) << text << log.all();
    const DDS_DomainParticipantQos *one = DDS_XMLParticipantQos_get_dds_qos(again.find("Lib::P::one"));
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(DDS_OctetSeq_get_length(&one->user_data.value), 1);
    // The text was 0x0c, which is 12, and the same number has to come back.
    EXPECT_EQ(DDS_OctetSeq_get(&one->user_data.value, 0), 12);
}

// The virtual GUID of the writer and reader protocol: sixteen octets or the
// automatic GUID, recorded whole so that a derived element overrides it.
TEST(XmlQosGuid, VirtualGuidValues) {
    struct Case {
        const char *text;
        bool ok;
        const char *message;
        int first;  // the first octet read
    };
    // Sixteen octets are needed: 15 are refused, a 17th is ignored. The automatic GUID is accepted
    // with and without its prefix and in either case. An item that is no number, or 300, which no
    // octet can hold, makes the list invalid.
    const Case cases[] = {
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", true, nullptr, 1},
        {"0xFF,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", true, nullptr, 255},  // the 17th is not read
        {"guid_auto", true, nullptr, 0},
        {"DDS_GUID_AUTO", true, nullptr, 0},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", false, "unexpected array size", 0},
        {"1,2,x", false, "invalid octet list", 0},
        {"1,300,3,4,5,6,7,8,9,10,11,12,13,14,15,16", false, "invalid octet list", 0},
    };
    // Writer and reader both have a virtual GUID in their protocol policy, so every case runs for
    // both.
    for (const char *kind : {"datawriter_qos", "datareader_qos"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kind) + " " + c.text);
            Document doc;
            LogCapture log;
            const std::string own = std::string("<") + kind +
                                    " name=\"q\" base_name=\"b\">\n<protocol><virtual_guid><value>" + c.text +
                                    "</value></virtual_guid></protocol></" + kind + ">\n";
            // The base is filled with nines, so a value that was not recorded in q shows as 9.
            // This matters most for the automatic GUID, whose octets are zero and could be
            // mistaken for nothing given.
            const std::string base = std::string("<") + kind +
                                     " name=\"b\"><protocol><virtual_guid><value>9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9"
                                     "</value></virtual_guid></protocol></" +
                                     kind + ">\n";
            const bool parsed = doc.parse(library(profile(base + own)));
            EXPECT_EQ(parsed, c.ok) << log.all();
            if (!c.ok) {
                EXPECT_TRUE(log.contains(c.message)) << log.all();
                // A refused document has no tree to look into, so the case ends with its message.
                continue;
            }
            DDS_XMLObject *q = doc.find("Lib::P::q");
            // The two accessors return different types, but both lead to a GUID of the same type,
            // so the checks below are shared.
            const DDS_GUID_t *guid = std::string(kind) == "datawriter_qos"
                                         ? &DDS_XMLDataWriterQos_get_dds_qos(q)->protocol.virtual_guid
                                         : &DDS_XMLDataReaderQos_get_dds_qos(q)->protocol.virtual_guid;
            EXPECT_EQ(guid->value[0], c.first);
            // The last octet follows from the first: a first octet of 0 stands for the automatic
            // GUID, which is zero throughout, and the listed values have 16 in last place.
            EXPECT_EQ(guid->value[15], c.first == 0 ? 0 : 16);
        }
    }
}

TEST(XmlQosMultiChannel, FilterNamesBySymbolAndInherited) {
    // Symbols are taken in either case, with or without the DDS_ prefix, and give the filter's
    // real name. Text that is no symbol stays as written; even SQL is kept and not widened to
    // DDSSQL.
    const struct {
        const char *text;
        const char *name;
    } cases[] = {
        {"DDS_SQLFILTER_NAME", "DDSSQL"},
        {"sql_filter_name", "DDSSQL"},
        {"STRINGMATCH_FILTER_NAME", "DDSSTRINGMATCH"},
        {"dds_stringmatchfilter_name", "DDSSTRINGMATCH"},
        {"PRIFILTER_NAME", "DDSPRIFLTR"},
        {"DDS_PRIORITY_FILTER_NAME", "DDSPRIFLTR"},
        {"MyFilter", "MyFilter"},
        {"SQL", "SQL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Document doc;
        LogCapture log;
        ASSERT_TRUE(doc.parse(library(profile(std::string("<datawriter_qos name=\"w\"><multi_channel><filter_name>") +
                                              c.text + "</filter_name></multi_channel></datawriter_qos>\n" +
                                              "<datawriter_qos name=\"d\" base_name=\"w\"/>\n"))))
            << log.all();
        // Element d has no content and inherits from w, so the converted name has to survive being
        // handed on.
        for (const char *name : {"Lib::P::w", "Lib::P::d"}) {
            const DDS_DataWriterQos *q = DDS_XMLDataWriterQos_get_dds_qos(doc.find(name));
            ASSERT_NE(q, nullptr) << name;
            // The pointer is asserted first, since a name that was not read could be null.
            ASSERT_NE(q->multi_channel.filter_name, nullptr) << name;
            EXPECT_STREQ(q->multi_channel.filter_name, c.name) << name;
        }
    }
}

// What saving writes reads back: signed and automatic durations, the
// compression identifiers by name, and a mapping's addresses as an item.
TEST(XmlQosValues, AutomaticDurationsCompressionNamesAndMappingAddresses) {
    Document doc;
    LogCapture log;
    // One document serves all the checks: a writer for durations and one compression name, a topic
    // for two names, a reader for the mask of all, and a participant for the mappings.
    ASSERT_TRUE(doc.parse(library(
        profile("<datawriter_qos name=\"w\"><protocol><rtps_reliable_writer><virtual_heartbeat_period>"
                "<sec>DURATION_AUTO_SEC</sec><nanosec>DDS_DURATION_AUTO_NSEC</nanosec></virtual_heartbeat_period>"
                "</rtps_reliable_writer></protocol><lifespan><duration><sec>-1</sec><nanosec>0</nanosec></duration>"
                "</lifespan><representation><compression_settings><compression_ids>lz4</compression_ids>"
                "</compression_settings></representation></datawriter_qos>\n"
                "<topic_qos name=\"t\"><representation><compression_settings><compression_ids>ZLIB|LZ4"
                "</compression_ids></compression_settings></representation></topic_qos>\n"
                "<datareader_qos name=\"r\"><representation><compression_settings><compression_ids>MASK_ALL"
                "</compression_ids></compression_settings></representation></datareader_qos>\n"
                "<participant_qos name=\"p\"><multicast_mapping><value>"
                "<element><addresses><element>[239.255.1.1,239.255.1.9]</element></addresses>"
                "<topic_expression>A*</topic_expression></element>"
                "<element><addresses>239.255.2.1</addresses></element>"
                "</value></multicast_mapping></participant_qos>\n"))))
        << log.all();
    const DDS_DataWriterQos *w = DDS_XMLDataWriterQos_get_dds_qos(doc.find("Lib::P::w"));
    ASSERT_NE(w, nullptr);
    // Seconds and nanoseconds are written as separate names and each must give its own half of the
    // automatic duration; one name has the DDS_ prefix, the other has not.
    EXPECT_EQ(w->protocol.rtps_reliable_writer.virtual_heartbeat_period.sec, DDS_DURATION_AUTO_SEC);
    EXPECT_EQ(w->protocol.rtps_reliable_writer.virtual_heartbeat_period.nanosec, DDS_DURATION_AUTO_NSEC);
    // Seconds are signed, so a plain -1 is taken as it stands.
    EXPECT_EQ(w->lifespan.duration.sec, -1);
    EXPECT_EQ(w->representation.compression_settings.compression_ids, DDS_COMPRESSION_ID_LZ4);
    const DDS_TopicQos *t = DDS_XMLTopicQos_get_dds_qos(doc.find("Lib::P::t"));
    ASSERT_NE(t, nullptr);
    // A topic may name several compressions, joined with a bar. The same text in a writer is one
    // of the refused cases, as a writer takes a single one.
    EXPECT_EQ(t->representation.compression_settings.compression_ids, DDS_COMPRESSION_ID_ZLIB | DDS_COMPRESSION_ID_LZ4);
    const DDS_DataReaderQos *r = DDS_XMLDataReaderQos_get_dds_qos(doc.find("Lib::P::r"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->representation.compression_settings.compression_ids, DDS_COMPRESSION_ID_MASK_ALL);
    const DDS_DomainParticipantQos *p = DDS_XMLParticipantQos_get_dds_qos(doc.find("Lib::P::p"));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(DDS_TransportMulticastMappingSeq_get_length(&p->multicast_mapping.value), 2);
    const DDS_TransportMulticastMapping_t *first =
        DDS_TransportMulticastMappingSeq_get_reference(&p->multicast_mapping.value, 0);
    // The first mapping wraps its addresses in an element and the second gives them as plain text.
    // Both are accepted, and the range in brackets stays one string in spite of its comma.
    EXPECT_STREQ(first->addresses, "[239.255.1.1,239.255.1.9]");
    EXPECT_STREQ(first->topic_expression, "A*");
    EXPECT_STREQ(DDS_TransportMulticastMappingSeq_get_reference(&p->multicast_mapping.value, 1)->addresses,
                 "239.255.2.1");
}

TEST(XmlQosDiscovery, InitialPeersAsTextOrElements) {
    // Plain text is split at commas and the blanks around a peer are dropped. Once there are
    // elements, the text beside them is ignored.
    const struct {
        const char *list;
        std::vector<std::string> peers;
    } cases[] = {
        {"<initial_peers>1@udpv4://10.0.0.1, shmem://</initial_peers>", {"1@udpv4://10.0.0.1", "shmem://"}},
        {"<initial_peers>ignored<element>a</element><element>b</element></initial_peers>", {"a", "b"}},
        {"<initial_peers/>", {}},  // empties the inherited peers
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        Document doc;
        LogCapture log;
        // The base brings the peer "old", which none of the cases expects, so each of them also
        // shows that the list replaces the inherited one.
        ASSERT_TRUE(doc.parse(library(profile(
            std::string(
                "<participant_qos name=\"base\"><discovery><initial_peers><element>old</element>"
                "</initial_peers></discovery></participant_qos>\n<participant_qos name=\"q\" base_name=\"base\">"
                "<discovery>") +
            c.list + "</discovery></participant_qos>\n"))))
            << log.all();
        const DDS_DomainParticipantQos *q = DDS_XMLParticipantQos_get_dds_qos(doc.find("Lib::P::q"));
        ASSERT_NE(q, nullptr);
        std::vector<std::string> got;
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&q->discovery.initial_peers); ++i) {
            got.emplace_back(DDS_StringSeq_get(&q->discovery.initial_peers, i));
        }
        EXPECT_EQ(got, c.peers);
    }
    Document doc;
    LogCapture log;
    // Two commas in a row leave an empty peer between them; the document is refused and the
    // message quotes the whole text.
    EXPECT_FALSE(
        doc.parse(library(profile("<participant_qos>\n<discovery><initial_peers>a,,b</initial_peers>"
                                  "</discovery></participant_qos>\n"))));
    EXPECT_TRUE(log.contains("line 5: empty peer in 'a,,b'")) << log.all();
}

TEST(XmlQosDocument, TypesAndQosLibrariesTogether) {
    Document doc;
    LogCapture log;
    ASSERT_TRUE(doc.parse(R"(<dds>
  <types><struct name="S"><member name="x" type="long"/></struct></types>
  <qos_library name="Lib"><qos_profile name="P" is_default_qos="true"><topic_qos/></qos_profile></qos_library>
</dds>
)")) << log.all();
    // The struct is found by its bare name at the top, next to the library, so both kinds of
    // content share one tree.
    EXPECT_NE(doc.find("S"), nullptr);
    // The default may be a whole profile as well as a single QoS element. It is asked of the dds
    // element, here reached as the parent of the library.
    EXPECT_EQ(DDS_XMLDds_get_default_qos_profile(DDS_XMLObject_get_parent(doc.find("Lib"))), doc.find("Lib::P"));
}

}  // namespace

namespace {

// The QoS seeds of the document fuzzer load (the one made of errors does
// not), so that they start the fuzzer on valid ground.
TEST(XmlQosDocument, FuzzSeedsLoad) {
    // The path starts from the test source directory given at build time and goes over to the
    // fuzzer's corpus beside it.
    const std::filesystem::path corpus =
        std::filesystem::path(DDS_C_TEST_SOURCE_DIR) / ".." / "fuzz" / "xml_document" / "corpus";
    int seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 tests for a prefix, so only names that begin with
        // qos_ or app_ are used and the other seeds are left out.
        if (name.rfind("qos_", 0) != 0 && name.rfind("app_", 0) != 0) {
            continue;
        }
        ++seen;
        SCOPED_TRACE(name);
        DDS_XMLParser *parser = DDS_XMLParser_new();
        LogCapture log;
        DDS_XMLObject *root = DDS_XMLParser_parse_from_file(parser, nullptr, 0, entry.path().c_str(), nullptr);
        // The name decides what is expected: a seed with "errors" in it must be refused, any other
        // one must load.
        if (name.find("errors") != std::string::npos) {
            EXPECT_EQ(root, nullptr);
        } else {
            EXPECT_NE(root, nullptr) << log.all();
        }
        // The tree is freed before the parser that made it, and a refused seed has no tree to
        // free.
        if (root != nullptr) {
            DDS_XMLParser_free_dom(parser, root);
        }
        DDS_XMLParser_delete(parser);
    }
    // Without this the test would pass with nothing checked if the seeds were renamed or the
    // directory were empty.
    EXPECT_GT(seen, 0);
}

}  // namespace
