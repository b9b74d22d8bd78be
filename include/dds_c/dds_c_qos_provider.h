/* The QoS provider: the XML configuration of the process, loaded into one
 * document tree, and the QoS values, names and types it answers.
 *
 * A provider loads, on first need, the builtin documents, the installation's
 * resource file, the files the environment names, the working directory's
 * files, the URLs and the text of its profile policy, in that order, into
 * one tree. It keeps the default library and the default profile that the
 * operations with a profile fall back on. It takes no lock: the participant
 * factory serializes every call under its mutex. */
#ifndef dds_c_qos_provider_h
#define dds_c_qos_provider_h

#include "dds_c/dds_c_qos_config.h"
#include "dds_c/dds_c_xml_qos.h"

DDS_C_BEGIN_DECLS

typedef struct DDS_QosProvider DDS_QosProvider;

/* ---- Builtin libraries, profiles and snippets ---------------------------------- */

extern DDS_C_API const char *const DDS_BUILTIN_QOS_LIB;
extern DDS_C_API const char *const DDS_BUILTIN_QOS_LIB_EXP;
extern DDS_C_API const char *const DDS_BUILTIN_QOS_SNIPPET_LIB;

/* X(CONSTANT SUFFIX, profile name) for the profiles of "BuiltinQosLib". */
#define DDS_BUILTIN_QOS_PROFILES(X)                                                                       \
    X(BASELINE_ROOT, "Baseline.Root")                                                                     \
    X(BASELINE_5_0_0, "Baseline.5.0.0")                                                                   \
    X(BASELINE_5_1_0, "Baseline.5.1.0")                                                                   \
    X(BASELINE_5_2_0, "Baseline.5.2.0")                                                                   \
    X(BASELINE_5_3_0, "Baseline.5.3.0")                                                                   \
    X(BASELINE_6_0_0, "Baseline.6.0.0")                                                                   \
    X(BASELINE_6_1_0, "Baseline.6.1.0")                                                                   \
    X(BASELINE_7_0_0, "Baseline.7.0.0")                                                                   \
    X(BASELINE_7_1_0, "Baseline.7.1.0")                                                                   \
    X(BASELINE, "Baseline")                                                                               \
    X(GENERIC_COMMON, "Generic.Common")                                                                   \
    X(GENERIC_PARLUNE_MICRO_COMPATIBILITY, "Generic.ParluneMicroCompatibility")                           \
    X(GENERIC_PARLUNE_MICRO_COMPATIBILITY_2_4_9, "Generic.ParluneMicroCompatibility.2.4.9")               \
    X(GENERIC_PARLUNE_MICRO_COMPATIBILITY_2_4_3, "Generic.ParluneMicroCompatibility.2.4.3")               \
    X(GENERIC_OTHER_DDS_VENDOR_COMPATIBILITY, "Generic.OtherDDSVendorCompatibility")                      \
    X(GENERIC_510_TRANSPORT_COMPATIBILITY, "Generic.510TransportCompatibility")                           \
    X(GENERIC_MONITORING_COMMON, "Generic.Monitoring.Common")                                             \
    X(GENERIC_SECURITY, "Generic.Security")                                                               \
    X(GENERIC_STRICT_RELIABLE, "Generic.StrictReliable")                                                  \
    X(GENERIC_KEEP_LAST_RELIABLE, "Generic.KeepLastReliable")                                             \
    X(GENERIC_BEST_EFFORT, "Generic.BestEffort")                                                          \
    X(GENERIC_STRICT_RELIABLE_HIGH_THROUGHPUT, "Generic.StrictReliable.HighThroughput")                   \
    X(GENERIC_STRICT_RELIABLE_LOW_LATENCY, "Generic.StrictReliable.LowLatency")                           \
    X(GENERIC_PARTICIPANT_LARGE_DATA, "Generic.Participant.LargeData")                                    \
    X(GENERIC_PARTICIPANT_LARGE_DATA_MONITORING, "Generic.Participant.LargeData.Monitoring")              \
    X(GENERIC_STRICT_RELIABLE_LARGE_DATA, "Generic.StrictReliable.LargeData")                             \
    X(GENERIC_KEEP_LAST_RELIABLE_LARGE_DATA, "Generic.KeepLastReliable.LargeData")                        \
    X(GENERIC_STRICT_RELIABLE_LARGE_DATA_FAST_FLOW, "Generic.StrictReliable.LargeData.FastFlow")          \
    X(GENERIC_STRICT_RELIABLE_LARGE_DATA_MEDIUM_FLOW, "Generic.StrictReliable.LargeData.MediumFlow")      \
    X(GENERIC_STRICT_RELIABLE_LARGE_DATA_SLOW_FLOW, "Generic.StrictReliable.LargeData.SlowFlow")          \
    X(GENERIC_KEEP_LAST_RELIABLE_LARGE_DATA_FAST_FLOW, "Generic.KeepLastReliable.LargeData.FastFlow")     \
    X(GENERIC_KEEP_LAST_RELIABLE_LARGE_DATA_MEDIUM_FLOW, "Generic.KeepLastReliable.LargeData.MediumFlow") \
    X(GENERIC_KEEP_LAST_RELIABLE_LARGE_DATA_SLOW_FLOW, "Generic.KeepLastReliable.LargeData.SlowFlow")     \
    X(GENERIC_KEEP_LAST_RELIABLE_TRANSIENT_LOCAL, "Generic.KeepLastReliable.TransientLocal")              \
    X(GENERIC_KEEP_LAST_RELIABLE_TRANSIENT, "Generic.KeepLastReliable.Transient")                         \
    X(GENERIC_KEEP_LAST_RELIABLE_PERSISTENT, "Generic.KeepLastReliable.Persistent")                       \
    X(GENERIC_AUTO_TUNING, "Generic.AutoTuning")                                                          \
    X(GENERIC_MINIMAL_MEMORY_FOOTPRINT, "Generic.MinimalMemoryFootprint")                                 \
    X(GENERIC_MONITORING2, "Generic.Monitoring2")                                                         \
    X(GENERIC_MONITORING2_WAN, "Generic.Monitoring2.WAN")                                                 \
    X(PATTERN_RPC, "Pattern.RPC")                                                                         \
    X(PATTERN_PERIODIC_DATA, "Pattern.PeriodicData")                                                      \
    X(PATTERN_STREAMING, "Pattern.Streaming")                                                             \
    X(PATTERN_RELIABLE_STREAMING, "Pattern.ReliableStreaming")                                            \
    X(PATTERN_EVENT, "Pattern.Event")                                                                     \
    X(PATTERN_ALARM_EVENT, "Pattern.AlarmEvent")                                                          \
    X(PATTERN_STATUS, "Pattern.Status")                                                                   \
    X(PATTERN_ALARM_STATUS, "Pattern.AlarmStatus")                                                        \
    X(PATTERN_LAST_VALUE_CACHE, "Pattern.LastValueCache")

/* X(CONSTANT SUFFIX, snippet name) for the profiles of "BuiltinQosSnippetLib". */
#define DDS_BUILTIN_QOS_SNIPPETS(X)                                                                             \
    X(OPTIMIZATION_RELIABILITY_PROTOCOL_COMMON, "Optimization.ReliabilityProtocol.Common")                      \
    X(OPTIMIZATION_RELIABILITY_PROTOCOL_KEEP_ALL, "Optimization.ReliabilityProtocol.KeepAll")                   \
    X(OPTIMIZATION_RELIABILITY_PROTOCOL_KEEP_LAST, "Optimization.ReliabilityProtocol.KeepLast")                 \
    X(OPTIMIZATION_RELIABILITY_PROTOCOL_HIGH_RATE, "Optimization.ReliabilityProtocol.HighRate")                 \
    X(OPTIMIZATION_RELIABILITY_PROTOCOL_LOW_LATENCY, "Optimization.ReliabilityProtocol.LowLatency")             \
    X(OPTIMIZATION_RELIABILITY_PROTOCOL_LARGE_DATA, "Optimization.ReliabilityProtocol.LargeData")               \
    X(OPTIMIZATION_DATA_CACHE_LARGE_DATA_DYNAMIC_MEM_ALLOC, "Optimization.DataCache.LargeData.DynamicMemAlloc") \
    X(OPTIMIZATION_DISCOVERY_COMMON, "Optimization.Discovery.Common")                                           \
    X(OPTIMIZATION_DISCOVERY_PARTICIPANT_COMPACT, "Optimization.Discovery.Participant.Compact")                 \
    X(OPTIMIZATION_DISCOVERY_ENDPOINT_FAST, "Optimization.Discovery.Endpoint.Fast")                             \
    X(OPTIMIZATION_TRANSPORT_LARGE_BUFFERS, "Optimization.Transport.LargeBuffers")                              \
    X(QOS_POLICY_RELIABILITY_RELIABLE, "QosPolicy.Reliability.Reliable")                                        \
    X(QOS_POLICY_RELIABILITY_BEST_EFFORT, "QosPolicy.Reliability.BestEffort")                                   \
    X(QOS_POLICY_HISTORY_KEEP_LAST_1, "QosPolicy.History.KeepLast_1")                                           \
    X(QOS_POLICY_HISTORY_KEEP_ALL, "QosPolicy.History.KeepAll")                                                 \
    X(QOS_POLICY_PUBLISH_MODE_ASYNCHRONOUS, "QosPolicy.PublishMode.Asynchronous")                               \
    X(QOS_POLICY_DURABILITY_TRANSIENT_LOCAL, "QosPolicy.Durability.TransientLocal")                             \
    X(QOS_POLICY_DURABILITY_TRANSIENT, "QosPolicy.Durability.Transient")                                        \
    X(QOS_POLICY_DURABILITY_PERSISTENT, "QosPolicy.Durability.Persistent")                                      \
    X(QOS_POLICY_BATCHING_ENABLE, "QosPolicy.Batching.Enable")                                                  \
    X(QOS_POLICY_SERIALIZED_TYPES_DISABLE, "QosPolicy.SerializedTypes.Disable")                                 \
    X(QOS_POLICY_COMPRESSION_DISABLE, "QosPolicy.Compression.Disable")                                          \
    X(FEATURE_FLOW_CONTROLLER_838MBPS, "Feature.FlowController.838Mbps")                                        \
    X(FEATURE_FLOW_CONTROLLER_209MBPS, "Feature.FlowController.209Mbps")                                        \
    X(FEATURE_FLOW_CONTROLLER_52MBPS, "Feature.FlowController.52Mbps")                                          \
    X(FEATURE_AUTO_TUNING_ENABLE, "Feature.AutoTuning.Enable")                                                  \
    X(FEATURE_MONITORING_ENABLE, "Feature.Monitoring.Enable")                                                   \
    X(FEATURE_MONITORING2_ENABLE, "Feature.Monitoring2.Enable")                                                 \
    X(FEATURE_SECURITY_ENABLE, "Feature.Security.Enable")                                                       \
    X(FEATURE_LIGHTWEIGHT_SECURITY_ENABLE, "Feature.LightweightSecurity.Enable")                                \
    X(FEATURE_TOPIC_QUERY_ENABLE, "Feature.TopicQuery.Enable")                                                  \
    X(TRANSPORT_TCP_LAN_CLIENT, "Transport.TCP.LAN.Client")                                                     \
    X(TRANSPORT_TCP_WAN_SYMMETRIC_CLIENT, "Transport.TCP.WAN.Symmetric.Client")                                 \
    X(TRANSPORT_TCP_WAN_ASYMMETRIC_SERVER, "Transport.TCP.WAN.Asymmetric.Server")                               \
    X(TRANSPORT_TCP_WAN_ASYMMETRIC_CLIENT, "Transport.TCP.WAN.Asymmetric.Client")                               \
    X(TRANSPORT_UDP_MICRO2_COMPATIBLE_MESSAGE_SIZE_MAX, "Transport.UDP.Micro2CompatibleMessageSizeMax")         \
    X(TRANSPORT_UDP_AVOID_IP_FRAGMENTATION, "Transport.UDP.AvoidIPFragmentation")                               \
    X(TRANSPORT_UDP_WAN, "Transport.UDP.WAN")                                                                   \
    X(COMPATIBILITY_PARLUNE_MICRO_VERSION_2_4_3, "Compatibility.ParluneMicro.Version243")                       \
    X(COMPATIBILITY_OTHER_DDS_VENDOR_ENABLE, "Compatibility.OtherDDSVendor.Enable")                             \
    X(5_1_0_TRANSPORT_ENABLE, "Compatibility.510Transport.Enable")

#define DDS_QOS_PROVIDER_DECLARE_PROFILE_(SUFFIX, NAME) extern DDS_C_API const char *const DDS_PROFILE_##SUFFIX;
#define DDS_QOS_PROVIDER_DECLARE_SNIPPET_(SUFFIX, NAME) extern DDS_C_API const char *const DDS_SNIPPET_##SUFFIX;
DDS_BUILTIN_QOS_PROFILES(DDS_QOS_PROVIDER_DECLARE_PROFILE_)
DDS_BUILTIN_QOS_SNIPPETS(DDS_QOS_PROVIDER_DECLARE_SNIPPET_)
#undef DDS_QOS_PROVIDER_DECLARE_PROFILE_
#undef DDS_QOS_PROVIDER_DECLARE_SNIPPET_

/* The two builtin documents, as text pieces that together form each one. */
extern DDS_C_API const char *const *const DDS_BASELINE_ROOT_XML;
extern DDS_C_API const DDS_Long DDS_BASELINE_ROOT_XML_COUNT;
extern DDS_C_API const char *const *const DDS_BUILTIN_XML;
extern DDS_C_API const DDS_Long DDS_BUILTIN_XML_COUNT;

/* ---- The provider ------------------------------------------------------------- */

/* A provider holding a copy of the policy (NULL: the default policy) and its
 * own parser; nothing is loaded yet. NULL on failure. */
DDS_C_API DDS_QosProvider *DDS_QosProvider_new(const DDS_ProfileQosPolicy *profile);
DDS_C_API void DDS_QosProvider_delete(DDS_QosProvider *self);

/* Loads every source into one tree. Without reload a loaded tree is kept;
 * with reload it is read again. A failing source fails the load, leaves
 * nothing loaded and is logged with the file name, line and reason. */
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_load_profilesI(DDS_QosProvider *self, DDS_Boolean reload);
/* Frees the tree; the default names stay. */
DDS_C_API void DDS_QosProvider_finalize_profilesI(DDS_QosProvider *self);
DDS_C_API DDS_Boolean DDS_QosProvider_are_profiles_loaded(const DDS_QosProvider *self);
DDS_C_API DDS_XMLObject *DDS_QosProvider_get_xml_root(const DDS_QosProvider *self);
DDS_C_API DDS_XMLParser *DDS_QosProvider_get_xml_parser(const DDS_QosProvider *self);

DDS_C_API const char *DDS_QosProvider_get_default_library(const DDS_QosProvider *self);
DDS_C_API const char *DDS_QosProvider_get_default_profile_library(const DDS_QosProvider *self);
DDS_C_API const char *DDS_QosProvider_get_default_profile(const DDS_QosProvider *self);
/* NULL clears; otherwise the name must be a "qos_library" of the tree. */
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_set_default_library(DDS_QosProvider *self, const char *library_name);
/* A NULL profile clears both names; a NULL library means the default
 * library. The pair must name a profile or QoS element of the tree. */
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_set_default_profile(DDS_QosProvider *self, const char *library_name,
                                                               const char *profile_name);
/* The element the documents mark "is_default_qos" (the last one read), or
 * NULL. */
DDS_C_API DDS_XMLObject *DDS_QosProvider_get_default_qos_profileI(const DDS_QosProvider *self);
/* A profile or QoS element of a QoS library, or a type of a type library;
 * NULL when there is none (or nothing is loaded). */
DDS_C_API DDS_XMLObject *DDS_QosProvider_lookup_objectI(const DDS_QosProvider *self, const char *library_name,
                                                        const char *object_name);
/* The same after loading, with NULL names resolved to the defaults: a NULL
 * profile is the default profile in its own library, a NULL library the
 * default library. NULL (logged) when not found. */
DDS_C_API DDS_XMLObject *DDS_QosProvider_lookup_object_from_profileI(DDS_QosProvider *self, const char *library_name,
                                                                     const char *profile_name);

/* ---- QoS from profiles -------------------------------------------------------- */

DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_participant_factory_qos_from_profile(
    DDS_QosProvider *self, DDS_DomainParticipantFactoryQos *qos, const char *library_name, const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_participant_qos_from_profile(DDS_QosProvider *self,
                                                                            DDS_DomainParticipantQos *qos,
                                                                            const char *library_name,
                                                                            const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_topic_qos_from_profile(DDS_QosProvider *self, DDS_TopicQos *qos,
                                                                      const char *library_name,
                                                                      const char *profile_name, const char *topic_name);
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_publisher_qos_from_profile(DDS_QosProvider *self, DDS_PublisherQos *qos,
                                                                          const char *library_name,
                                                                          const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_subscriber_qos_from_profile(DDS_QosProvider *self,
                                                                           DDS_SubscriberQos *qos,
                                                                           const char *library_name,
                                                                           const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_datawriter_qos_from_profile(DDS_QosProvider *self,
                                                                           DDS_DataWriterQos *qos,
                                                                           const char *library_name,
                                                                           const char *profile_name,
                                                                           const char *topic_name);
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_datareader_qos_from_profile(DDS_QosProvider *self,
                                                                           DDS_DataReaderQos *qos,
                                                                           const char *library_name,
                                                                           const char *profile_name,
                                                                           const char *topic_name);

/* The participant QoS of the default QoS profile, held by the tree; NULL
 * when there is none. */
DDS_C_API const DDS_DomainParticipantQos *DDS_QosProvider_get_default_participant_qos(DDS_QosProvider *self);
/* The factory QoS of the default participant-factory profile (else of the
 * default QoS profile), held by the tree, with the policies the document
 * set; NULL when there is none. */
DDS_C_API const DDS_DomainParticipantFactoryQos *DDS_QosProvider_get_default_participant_factory_qos(
    DDS_QosProvider *self, DDS_XMLParticipantFactorySettings *settings);

/* The names of the QoS libraries, of the profiles of one library (NULL:
 * the default profile's library) and of the type libraries. */
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_qos_profile_libraries(DDS_QosProvider *self,
                                                                     DDS_StringSeq *library_names);
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_qos_profiles(DDS_QosProvider *self, DDS_StringSeq *profile_names,
                                                            const char *library_name);
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_type_libraries(DDS_QosProvider *self, DDS_StringSeq *library_names);
/* The type code a type library defines (NULL library: the default
 * library), held by the tree; NULL when there is none. */
DDS_C_API DDS_TypeCode *DDS_QosProvider_get_typecode_from_type_library(DDS_QosProvider *self, const char *library_name,
                                                                       const char *type_name);

/* Replace or read the provider's copy of the profile policy; nothing is
 * reloaded. */
DDS_C_API void DDS_QosProvider_set_profile_qos(DDS_QosProvider *self, const DDS_ProfileQosPolicy *from);
DDS_C_API void DDS_QosProvider_get_profile_qos(const DDS_QosProvider *self, DDS_ProfileQosPolicy *to);

/* ---- Elements at run time ----------------------------------------------------- */

/* Parses the text as new children of the element named by parent_name
 * ("" or "::": the root; "types": the first types element, else the
 * root). *element_name receives the new element's qualified name (held by
 * the tree). A failed text leaves the tree as it was. */
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_load_xml_element(DDS_QosProvider *self, const char **element_name,
                                                            const char *parent_name, const char *xml_element_str);
/* Removes the element and its subtree; default names and default-profile
 * slots that referred into it are cleared. */
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_unload_xml_element(DDS_QosProvider *self, const char *element_name);
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_unload_xml_elementI(DDS_QosProvider *self, DDS_XMLObject *element);
/* Writes the element ("" : the root), or each of its children. */
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_save_xml_element(DDS_QosProvider *self, OVXXMLSaveContext *dst,
                                                            const char *element_name);
DDS_C_API DDS_ReturnCode_t DDS_QosProvider_save_xml_element_children(DDS_QosProvider *self, OVXXMLSaveContext *dst,
                                                                     const char *element_name);

DDS_C_END_DECLS

#endif
