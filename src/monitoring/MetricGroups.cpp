// Metric groups: what the monitoring library's collection reads of each
// resource, by metric group index. One engine serves every kind; each kind
// gives its snapshot (its QoS) and its table of groups.
//
// The snapshot is allocated per collection and the values that are not in
// it live in buffers of the calling thread, so that collections on several
// of the monitoring library's threads do not share storage.
#include <cstring>

#include "core/clock/Clock.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/netio/TransportPlugin.h"
#include "core/osapi/Heap.h"
#include "core/pres/Monitoring.h"
#include "core/pres/topic/TypeRegistry.h"
#include "dds_c/dds_c_endpoint_status.h"
#include "dds_c/dds_c_monitoring.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/infrastructure/qos/QosPolicyId.h"
#include "src/monitoring/MonitoringHost.h"
#include "src/monitoring/MonitoringTemplates.h"
#include "src/publication/PublisherImpl.h"
#include "src/subscription/ReaderStatusConversion.h"
#include "src/topic/TopicImpl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
constexpr std::size_t kNameCapacity = 256;

using GroupGetter = bool (*)(void **value, DDS_Entity *entity, void *snapshot);
using GroupRelease = void (*)(void *value);

// A group whose value owns memory names what gives it back.
struct Group {
    DDS_UnsignedLong index;
    GroupGetter get;
    GroupRelease release = nullptr;
};

// ---- Group getters -----------------------------------------------------------------------------

template <typename Qos, auto Member>
bool qosGroup(void **value, DDS_Entity *, void *snapshot) {
    if (snapshot == nullptr) {
        return false;
    }
    *value = &(static_cast<Qos *>(snapshot)->*Member);
    return true;
}

bool guidGroup(void **value, DDS_Entity *entity, void *) {
    thread_local DDS_GUID_t guid;
    DDS_Entity_get_guid(entity, &guid);
    *value = &guid;
    return true;
}

bool handleGroup(void **value, DDS_Entity *entity, void *) {
    thread_local DDS_InstanceHandle_t handle;
    handle = DDS_Entity_get_instance_handle(entity);
    *value = &handle;
    return true;
}

bool domainIdGroup(void **value, DDS_Entity *entity, void *) {
    thread_local DDS_DomainId_t domainId;
    domainId = DDS_DomainParticipant_get_domain_id(reinterpret_cast<DDS_DomainParticipant *>(entity));
    *value = &domainId;
    return true;
}

bool productVersionGroup(void **value, DDS_Entity *, void *) {
    thread_local DDS_ProductVersion_t version;
    version = *KLUV_Config_Version_get_product_version();
    *value = &version;
    return true;
}

// A name copied into the thread's buffer; a name that does not fit fails.
bool nameGroup(void **value, const char *name, const char *what) {
    thread_local char buffer[kNameCapacity];
    if (name == nullptr || std::strlen(name) >= kNameCapacity) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_getMetricGroup", OVX_LOG_FAILED_TO_COPY_TEMPLATE, what);
        return false;
    }
    std::strcpy(buffer, name);
    *value = buffer;
    return true;
}

DDS_Topic *topicOfEntity(DDS_Entity *entity) {
    return reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(entity) - offsetof(DDS_TopicImpl, _entity));
}

DDS_TopicDescription *descriptionOf(DDS_Entity *entity) {
    switch (DDS_Entity_get_entity_kind(entity)) {
    case DDS_TOPIC_ENTITY_KIND:
        return DDS_Topic_as_topicdescription(topicOfEntity(entity));
    case DDS_DATAWRITER_ENTITY_KIND:
        return DDS_Topic_as_topicdescription(DDS_DataWriter_get_topic(DDS_DataWriter_narrow(entity)));
    case DDS_DATAREADER_ENTITY_KIND:
        return DDS_DataReader_get_topicdescription(reinterpret_cast<DDS_DataReader *>(entity));
    default:
        return nullptr;
    }
}

bool topicNameGroup(void **value, DDS_Entity *entity, void *) {
    DDS_TopicDescription *d = descriptionOf(entity);
    return nameGroup(value, d != nullptr ? DDS_TopicDescription_get_name(d) : nullptr, "Topic Name");
}

bool typeNameGroup(void **value, DDS_Entity *entity, void *) {
    DDS_TopicDescription *d = descriptionOf(entity);
    return nameGroup(value, d != nullptr ? DDS_TopicDescription_get_type_name(d) : nullptr, "Type Name");
}

// A status read without clearing its change flag: monitoring must not
// take the application's status changes away.
template <typename Self, typename Status, DDS_ReturnCode_t (*Get)(Self *, Status *, DDS_Boolean)>
bool statusGroup(void **value, DDS_Entity *entity, void *) {
    thread_local Status status;
    status = Status{};
    if (Get(reinterpret_cast<Self *>(entity), &status, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_getMetricGroup", DDS_LOG_GET_FAILURE_s, "status");
        return false;
    }
    *value = &status;
    return true;
}

// An incompatible-QoS status owns its policy counts until the group is
// given back.
template <typename Self, typename Status, DDS_ReturnCode_t (*Get)(Self *, Status *, DDS_Boolean)>
bool owningStatusGroup(void **value, DDS_Entity *entity, void *) {
    thread_local Status status;
    status = Status{};
    DDS_QosPolicyCountSeq_initialize(&status.policies);
    if (Get(reinterpret_cast<Self *>(entity), &status, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDS_QosPolicyCountSeq_finalize(&status.policies);
        DDSLog_exception(kSubmodule, "OVX_Monitoring_getMetricGroup", DDS_LOG_GET_FAILURE_s, "status");
        return false;
    }
    *value = &status;
    return true;
}

template <typename Status>
void releaseOwningStatus(void *value) {
    DDS_QosPolicyCountSeq_finalize(&static_cast<Status *>(value)->policies);
}

// The utilization of a participant's UDP transport over the period since
// the group was last read.
template <DDS_UnsignedLong Index>
bool transportGroup(void **value, DDS_Entity *entity, void *) {
    thread_local OVX_MonitoringTransportStatistics statistics;
    DDS_DomainParticipant *participant = reinterpret_cast<DDS_DomainParticipant *>(entity);
    if (!OVX_Monitoring_getTransportUtilizationStatistics(&statistics, participant, Index)) {
        return false;
    }
    *value = &statistics;
    return true;
}

// The cache statuses are not communication statuses: no flag to keep.
DDS_ReturnCode_t readerCache(DDS_DataReader *self, DDS_DataReaderCacheStatus *status, DDS_Boolean) {
    return DDS_DataReader_get_datareader_cache_status_ex(self, status);
}
DDS_ReturnCode_t writerCache(DDS_DataWriter *self, DDS_DataWriterCacheStatus *status, DDS_Boolean) {
    return DDS_DataWriter_get_datawriter_cache_status(self, status);
}

DDS_ReturnCode_t topicInconsistent(DDS_Entity *entity, DDS_InconsistentTopicStatus *status, DDS_Boolean clear) {
    return DDS_Topic_get_inconsistent_topic_status_ex(topicOfEntity(entity), status, clear);
}

// ---- Kinds: the snapshot and the groups ----------------------------------------------------------

template <typename Qos, DDS_ReturnCode_t (*Init)(Qos *), DDS_ReturnCode_t (*Fini)(Qos *),
          DDS_ReturnCode_t (*GetQos)(DDS_Entity *, Qos *), const Group *Groups, std::size_t Count>
struct Kind {
    using QosType = Qos;
    static constexpr auto init = Init;
    static constexpr auto fini = Fini;
    static constexpr auto getQos = GetQos;
    static const Group *find(DDS_UnsignedLong index) {
        for (std::size_t i = 0; i < Count; ++i) {
            if (Groups[i].index == index) {
                return &Groups[i];
            }
        }
        return nullptr;
    }
};

#define QOS(T_, M_) qosGroup<T_, &T_::M_>

using PQ = DDS_DomainParticipantQos;
constexpr Group kParticipantGroups[] = {
    {0, guidGroup},          {1, domainIdGroup},           {2, productVersionGroup},
    {4, QOS(PQ, user_data)}, {5, QOS(PQ, entity_factory)}, {6, QOS(PQ, property)},
    {8, QOS(PQ, wire_protocol)}, {9, QOS(PQ, transport_builtin)}, {10, QOS(PQ, default_unicast)},
    {11, QOS(PQ, discovery)}, {14, QOS(PQ, resource_limits)}, {16, QOS(PQ, event)},
    {18, QOS(PQ, receiver_pool)}, {20, QOS(PQ, database)}, {23, QOS(PQ, discovery_config)},
    {24, QOS(PQ, participant_name)}, {25, QOS(PQ, multicast_mapping)}, {26, QOS(PQ, service)},
    {27, QOS(PQ, user_object)}, {28, QOS(PQ, protocol)}, {29, QOS(PQ, partition)},
    {30, QOS(PQ, type_support)},
    {57, transportGroup<57>}, {60, transportGroup<60>}, {63, transportGroup<63>}, {66, transportGroup<66>},
    {69, transportGroup<69>}, {72, transportGroup<72>}, {75, transportGroup<75>}, {78, transportGroup<78>},
};

using TQ = DDS_TopicQos;
constexpr Group kTopicGroups[] = {
    {0, guidGroup}, {1, topicNameGroup}, {2, typeNameGroup},
    {3, statusGroup<DDS_Entity, DDS_InconsistentTopicStatus, topicInconsistent>},
    {4, QOS(TQ, topic_data)}, {5, QOS(TQ, durability)}, {6, QOS(TQ, durability_service)}, {7, QOS(TQ, deadline)},
    {8, QOS(TQ, latency_budget)}, {9, QOS(TQ, liveliness)}, {10, QOS(TQ, reliability)},
    {11, QOS(TQ, destination_order)}, {12, QOS(TQ, history)}, {14, QOS(TQ, resource_limits)},
    {15, QOS(TQ, transport_priority)}, {16, QOS(TQ, lifespan)}, {17, QOS(TQ, ownership)},
    {18, QOS(TQ, representation)}, {19, QOS(TQ, protocol)},
};

using PuQ = DDS_PublisherQos;
constexpr Group kPublisherGroups[] = {
    {0, handleGroup}, {1, QOS(PuQ, presentation)}, {2, QOS(PuQ, partition)}, {3, QOS(PuQ, group_data)},
    {4, QOS(PuQ, entity_factory)}, {6, QOS(PuQ, asynchronous_publisher)}, {7, QOS(PuQ, protocol)},
    {8, QOS(PuQ, publisher_name)},
};

using SuQ = DDS_SubscriberQos;
constexpr Group kSubscriberGroups[] = {
    {0, handleGroup}, {1, QOS(SuQ, presentation)}, {2, QOS(SuQ, partition)}, {3, QOS(SuQ, group_data)},
    {4, QOS(SuQ, entity_factory)}, {5, QOS(SuQ, protocol)}, {6, QOS(SuQ, subscriber_name)},
};

using WQ = DDS_DataWriterQos;
constexpr Group kWriterGroups[] = {
    {0, guidGroup},
    {1, statusGroup<DDS_DataWriter, DDS_LivelinessLostStatus, DDS_DataWriter_get_liveliness_lost_status_ex>},
    {2, statusGroup<DDS_DataWriter, DDS_OfferedDeadlineMissedStatus,
                    DDS_DataWriter_get_offered_deadline_missed_status_ex>},
    {3,
     owningStatusGroup<DDS_DataWriter, DDS_OfferedIncompatibleQosStatus,
                       DDS_DataWriter_get_offered_incompatible_qos_status_ex>,
     releaseOwningStatus<DDS_OfferedIncompatibleQosStatus>},
    {5, statusGroup<DDS_DataWriter, DDS_PublicationMatchedStatus, DDS_DataWriter_get_publication_matched_status_ex>},
    {6, statusGroup<DDS_DataWriter, DDS_ReliableReaderActivityChangedStatus,
                    DDS_DataWriter_get_reliable_reader_activity_changed_status_ex>},
    {7, topicNameGroup}, {8, typeNameGroup},
    {9, QOS(WQ, durability)}, {10, QOS(WQ, durability_service)}, {11, QOS(WQ, deadline)},
    {12, QOS(WQ, latency_budget)}, {13, QOS(WQ, liveliness)}, {14, QOS(WQ, reliability)},
    {15, QOS(WQ, destination_order)}, {16, QOS(WQ, history)}, {18, QOS(WQ, resource_limits)},
    {19, QOS(WQ, transport_priority)}, {20, QOS(WQ, lifespan)}, {21, QOS(WQ, user_data)},
    {22, QOS(WQ, ownership)}, {23, QOS(WQ, ownership_strength)}, {24, QOS(WQ, writer_data_lifecycle)},
    {25, QOS(WQ, representation)}, {26, QOS(WQ, property)}, {27, QOS(WQ, data_tags)},
    {29, QOS(WQ, writer_resource_limits)}, {31, QOS(WQ, protocol)}, {32, QOS(WQ, publication_name)},
    {33, QOS(WQ, transport_selection)}, {34, QOS(WQ, unicast)}, {35, QOS(WQ, encapsulation)},
    {36, QOS(WQ, publish_mode)}, {37, QOS(WQ, service)}, {38, QOS(WQ, batch)}, {39, QOS(WQ, multi_channel)},
    {40, QOS(WQ, availability)}, {41, QOS(WQ, topic_query_dispatch)}, {42, QOS(WQ, transfer_mode)},
    {43, QOS(WQ, type_support)},
    {49, statusGroup<DDS_DataWriter, DDS_DataWriterCacheStatus, writerCache>},
    {52, statusGroup<DDS_DataWriter, DDS_DataWriterProtocolStatus, DDS_DataWriter_get_datawriter_protocol_status_ex>},
    {54, statusGroup<DDS_DataWriter, DDS_ReliableWriterCacheChangedStatus,
                     DDS_DataWriter_get_reliable_writer_cache_changed_status_ex>},
};

using RQ = DDS_DataReaderQos;
constexpr Group kReaderGroups[] = {
    {0, guidGroup},
    {1, statusGroup<DDS_DataReader, DDS_SampleRejectedStatus, DDS_DataReader_get_sample_rejected_status_ex>},
    {2, statusGroup<DDS_DataReader, DDS_LivelinessChangedStatus, DDS_DataReader_get_liveliness_changed_status_ex>},
    {3, statusGroup<DDS_DataReader, DDS_RequestedDeadlineMissedStatus,
                    DDS_DataReader_get_requested_deadline_missed_status_ex>},
    {4,
     owningStatusGroup<DDS_DataReader, DDS_RequestedIncompatibleQosStatus,
                       DDS_DataReader_get_requested_incompatible_qos_status_ex>,
     releaseOwningStatus<DDS_RequestedIncompatibleQosStatus>},
    {5, statusGroup<DDS_DataReader, DDS_SampleLostStatus, DDS_DataReader_get_sample_lost_status_ex>},
    {7, statusGroup<DDS_DataReader, DDS_SubscriptionMatchedStatus,
                    DDS_DataReader_get_subscription_matched_status_ex>},
    {8, topicNameGroup}, {9, typeNameGroup},
    {10, QOS(RQ, durability)}, {11, QOS(RQ, deadline)}, {12, QOS(RQ, latency_budget)}, {13, QOS(RQ, liveliness)},
    {14, QOS(RQ, reliability)}, {15, QOS(RQ, destination_order)}, {16, QOS(RQ, history)},
    {18, QOS(RQ, resource_limits)}, {19, QOS(RQ, user_data)}, {20, QOS(RQ, ownership)},
    {21, QOS(RQ, time_based_filter)}, {22, QOS(RQ, reader_data_lifecycle)}, {23, QOS(RQ, representation)},
    {24, QOS(RQ, type_consistency)}, {25, QOS(RQ, property)}, {26, QOS(RQ, data_tags)},
    {28, QOS(RQ, reader_resource_limits)}, {30, QOS(RQ, protocol)}, {31, QOS(RQ, transport_selection)},
    {32, QOS(RQ, unicast)}, {33, QOS(RQ, multicast)}, {34, QOS(RQ, encapsulation)}, {35, QOS(RQ, service)},
    {36, QOS(RQ, availability)}, {37, QOS(RQ, subscription_name)}, {38, QOS(RQ, transport_priority)},
    {39, QOS(RQ, type_support)},
    {46, statusGroup<DDS_DataReader, DDS_DataReaderCacheStatus, readerCache>},
    {49, statusGroup<DDS_DataReader, DDS_DataReaderProtocolStatus,
                     DDS_DataReader_get_datareader_protocol_status_ex>},
};

#undef QOS

DDS_ReturnCode_t participantQos(DDS_Entity *e, PQ *q) {
    return DDS_DomainParticipant_get_qos(reinterpret_cast<DDS_DomainParticipant *>(e), q);
}
DDS_ReturnCode_t topicQos(DDS_Entity *e, TQ *q) { return DDS_Topic_get_qos(topicOfEntity(e), q); }
DDS_ReturnCode_t publisherQos(DDS_Entity *e, PuQ *q) { return DDS_Publisher_get_qos(DDS_Publisher_narrow(e), q); }
DDS_ReturnCode_t subscriberQos(DDS_Entity *e, SuQ *q) {
    return DDS_Subscriber_get_qos(reinterpret_cast<DDS_Subscriber *>(e), q);
}
DDS_ReturnCode_t writerQos(DDS_Entity *e, WQ *q) { return DDS_DataWriter_get_qos(DDS_DataWriter_narrow(e), q); }
DDS_ReturnCode_t readerQos(DDS_Entity *e, RQ *q) {
    return DDS_DataReader_get_qos(reinterpret_cast<DDS_DataReader *>(e), q);
}

#define KIND(Q_, GET_, GROUPS_)                                                                          \
    Kind<Q_, Q_##_initialize, Q_##_finalize, GET_, GROUPS_, sizeof(GROUPS_) / sizeof(GROUPS_[0])>
using ParticipantKind = KIND(DDS_DomainParticipantQos, participantQos, kParticipantGroups);
using TopicKind = KIND(DDS_TopicQos, topicQos, kTopicGroups);
using PublisherKind = KIND(DDS_PublisherQos, publisherQos, kPublisherGroups);
using SubscriberKind = KIND(DDS_SubscriberQos, subscriberQos, kSubscriberGroups);
using WriterKind = KIND(DDS_DataWriterQos, writerQos, kWriterGroups);
using ReaderKind = KIND(DDS_DataReaderQos, readerQos, kReaderGroups);
#undef KIND

void logUnknown(DDS_UnsignedLong index) {
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, "OVX_Monitoring_getMetricGroup",
                              OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "Unknown metricGroupIndex: %u", index);
}

// ---- The engine ------------------------------------------------------------------------------------

template <typename K>
DDS_Boolean getData(void **data, void *resource) {
    using Qos = typename K::QosType;
    auto *qos = OVXOsapiHeap_allocateStructure<Qos>("monitoring metric group snapshot");
    if (data == nullptr || resource == nullptr || qos == nullptr) {
        OVXOsapiHeap_freeStructure(qos);
        DDSLog_exception(kSubmodule, "OVX_Monitoring_getDataForMetricGroupCollection", DDS_LOG_GET_FAILURE_s, "QoS");
        return DDS_BOOLEAN_FALSE;
    }
    K::init(qos);
    if (K::getQos(static_cast<DDS_Entity *>(resource), qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_getDataForMetricGroupCollection", DDS_LOG_GET_FAILURE_s, "QoS");
        K::fini(qos);
        OVXOsapiHeap_freeStructure(qos);
        return DDS_BOOLEAN_FALSE;
    }
    *data = qos;
    return DDS_BOOLEAN_TRUE;
}

template <typename K>
DDS_Boolean getGroup(void **value, void *resource, void *data, DDS_UnsignedLong index) {
    const Group *group = K::find(index);
    if (group == nullptr) {
        logUnknown(index);
        return DDS_BOOLEAN_FALSE;
    }
    if (value == nullptr || resource == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return group->get(value, static_cast<DDS_Entity *>(resource), data) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Values live in the snapshot or in the thread's buffers: what a value
// owns is given back, and the index is checked.
template <typename K>
void returnGroup(void *value, DDS_UnsignedLong index) {
    const Group *group = K::find(index);
    if (group == nullptr) {
        logUnknown(index);
    } else if (group->release != nullptr && value != nullptr) {
        group->release(value);
    }
}

template <typename K>
void returnData(void *data) {
    if (data != nullptr) {
        auto *qos = static_cast<typename K::QosType *>(data);
        K::fini(qos);
        OVXOsapiHeap_freeStructure(qos);
    }
}

template <typename K>
constexpr OVX_MonitoringResourceForwarder forwarder() {
    return {getData<K>, getGroup<K>, returnGroup<K>, returnData<K>};
}

// Types have no snapshot: the resource is the registered-type record.
DDS_Boolean getTypeGroup(void **value, void *resource, void *, DDS_UnsignedLong index) {
    thread_local DDS_UInt8Seq empty = DDS_SEQUENCE_INITIALIZER;
    if (value == nullptr || resource == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    switch (index) {
    case 0:
        *value = &empty;
        return DDS_BOOLEAN_TRUE;
    case 1:
    case 2:
        DDSLog_exception(kSubmodule, "OVX_Monitoring_getTypeMetricGroup", DDS_LOG_GET_FAILURE_s, "Type Object");
        return DDS_BOOLEAN_FALSE;
    case 3:
        return nameGroup(value, static_cast<PRESRegisteredType *>(resource)->typeName, "Type Name")
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
    default:
        logUnknown(index);
        return DDS_BOOLEAN_FALSE;
    }
}

void returnTypeGroup(void *, DDS_UnsignedLong index) {
    if (index > 3) {
        logUnknown(index);
    }
}

}  // namespace

extern "C" {
const OVX_MonitoringResourceForwarder OVX_MONITORING_PARTICIPANT_FORWARDER = forwarder<ParticipantKind>();
const OVX_MonitoringResourceForwarder OVX_MONITORING_TYPE_FORWARDER = {nullptr, getTypeGroup,
                                                                                 returnTypeGroup, nullptr};
const OVX_MonitoringResourceForwarder OVX_MONITORING_TOPIC_FORWARDER = forwarder<TopicKind>();
const OVX_MonitoringResourceForwarder OVX_MONITORING_PUBLISHER_FORWARDER = forwarder<PublisherKind>();
const OVX_MonitoringResourceForwarder OVX_MONITORING_SUBSCRIBER_FORWARDER = forwarder<SubscriberKind>();
const OVX_MonitoringResourceForwarder OVX_MONITORING_DATA_WRITER_FORWARDER = forwarder<WriterKind>();
const OVX_MonitoringResourceForwarder OVX_MONITORING_DATA_READER_FORWARDER = forwarder<ReaderKind>();
}

// ---- Event metrics ----------------------------------------------------------------------------------

namespace {

// Pushes a status converted from the core's record by value.
template <typename Core, auto Convert>
bool pushConverted(const void *core, const OVX_MonitoringResourceHandle &handle, DDS_UnsignedLong index) {
    const auto status = Convert(*static_cast<const Core *>(core));
    return OVX_Monitoring_push_event_metric(&status, handle, index);
}

// Pushes a status whose conversion may fail and which owns its policy
// counts until it is finalized.
template <typename Status, typename Core, auto FromCore, auto Fini>
bool pushOwning(const void *core, const OVX_MonitoringResourceHandle &handle, DDS_UnsignedLong index) {
    Status status{};
    DDS_QosPolicyCountSeq_initialize(&status.policies);
    bool pushed = false;
    if (FromCore(&status, static_cast<const Core *>(core)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_pushEventMetricToDds", DDS_LOG_GET_FAILURE_s,
                         "incompatible QoS status from presentation status");
    } else {
        pushed = OVX_Monitoring_push_event_metric(&status, handle, index);
    }
    Fini(&status);
    return pushed;
}

template <typename Status, typename Core, auto FromCore>
bool pushChecked(const void *core, const OVX_MonitoringResourceHandle &handle, DDS_UnsignedLong index) {
    Status status{};
    if (FromCore(&status, static_cast<const Core *>(core)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_pushEventMetricToDds", DDS_LOG_GET_FAILURE_s,
                         "status from presentation status");
        return false;
    }
    return OVX_Monitoring_push_event_metric(&status, handle, index);
}

using Pusher = bool (*)(const void *, const OVX_MonitoringResourceHandle &, DDS_UnsignedLong);

struct StatusPush {
    DDS_UnsignedLong kind;
    DDS_UnsignedLong index;
    Pusher push;
    const char *what;  // for the failure message
};

constexpr DDS_UnsignedLong kWriter = OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER;
constexpr DDS_UnsignedLong kReader = OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_READER;
static_assert(kWriter == PRES_MONITORING_KIND_DATA_WRITER && kReader == PRES_MONITORING_KIND_DATA_READER);

const StatusPush kStatusPushes[] = {
    {kWriter, 1, pushConverted<PRESLivelinessLostStatus, DDS_LivelinessLost_from_coreI>, "DDS_LivelinessLostStatus"},
    {kWriter, 2, pushConverted<PRESOfferedDeadlineMissedStatus, DDS_OfferedDeadlineMissed_from_coreI>,
     "DDS_OfferedDeadlineMissedStatus"},
    {kWriter, 3,
     pushOwning<DDS_OfferedIncompatibleQosStatus, PRESOfferedIncompatibleQosStatus,
                DDS_OfferedIncompatibleQosStatus_from_presentation_status, DDS_OfferedIncompatibleQosStatus_finalize>,
     "DDS_OfferedIncompatibleQosStatus"},
    {kWriter, 5, pushConverted<PRESPublicationMatchStatus, DDS_PublicationMatched_from_coreRefI>,
     "DDS_PublicationMatchedStatus"},
    {kReader, 1,
     pushChecked<DDS_SampleRejectedStatus, PRESSampleRejectedStatus, DDS_SampleRejectedStatus_from_presentation_status>,
     "DDS_SampleRejectedStatus"},
    {kReader, 2, pushConverted<PRESLivelinessChangedStatus, DDS_LivelinessChangedStatus_from_coreI>,
     "DDS_LivelinessChangedStatus"},
    {kReader, 3, pushConverted<PRESRequestedDeadlineMissedStatus, DDS_RequestedDeadlineMissedStatus_from_coreI>,
     "DDS_RequestedDeadlineMissedStatus"},
    {kReader, 4,
     pushOwning<DDS_RequestedIncompatibleQosStatus, PRESRequestedIncompatibleQosStatus,
                DDS_RequestedIncompatibleQosStatus_from_presentation_status,
                DDS_RequestedIncompatibleQosStatus_finalize>,
     "DDS_RequestedIncompatibleQosStatus"},
    {kReader, 5, pushChecked<DDS_SampleLostStatus, PRESSampleLostStatus, DDS_SampleLostStatus_from_presentation_status>,
     "DDS_SampleLostStatus"},
    {kReader, 7, pushConverted<PRESSubscriptionMatchStatus, DDS_SubscriptionMatchedStatus_from_coreI>,
     "DDS_SubscriptionMatchedStatus"},
};

// The DDS entity behind an endpoint's user object (which holds the DDS
// writer or reader), NULL when it has none.
DDS_Entity *endpointEntity(void *userObject, DDS_UnsignedLong kind) {
    if (userObject == nullptr) {
        return nullptr;
    }
    if (kind == kWriter) {
        DDS_DataWriter *w = *static_cast<DDS_DataWriter **>(userObject);
        return w != nullptr ? DDS_DataWriter_as_entity(w) : nullptr;
    }
    DDS_DataReader *r = *static_cast<DDS_DataReader **>(userObject);
    return r != nullptr ? DDS_DataReader_as_entity(r) : nullptr;
}

}  // namespace

// Writers and readers: coreEntity is the core endpoint's user object and
// value a core status record, converted here. Other kinds: coreEntity is
// the DDS entity and value is already in the form of its metric group.
void OVX_Monitoring_pushEventMetricToDds(const void *value, void *coreEntity, DDS_UnsignedLong kind,
                                         DDS_UnsignedLong index) {
    if (value == nullptr || coreEntity == nullptr) {
        return;
    }
    const bool endpoint = kind == kWriter || kind == kReader;
    DDS_Entity *entity = endpoint ? endpointEntity(coreEntity, kind) : static_cast<DDS_Entity *>(coreEntity);
    if (entity == nullptr || !DDS_Entity_canBeMonitored(entity)) {
        return;
    }
    const OVX_MonitoringResourceHandle handle = entity->_monitoring_handle;
    if (endpoint) {
        for (const StatusPush &p : kStatusPushes) {
            if (p.kind == kind && p.index == index) {
                if (!p.push(value, handle, index)) {
                    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule,
                                              "OVX_Monitoring_pushEventMetricToDds", OVX_LOG_FAILED_TO_PUSH_TEMPLATE,
                                              "%s to Monitoring Library 2.0", p.what);
                }
                return;
            }
        }
    }
    OVX_Monitoring_push_event_metric(value, handle, index);
}

// ---- Transport utilization ---------------------------------------------------------------------------

namespace {

// Milliseconds between two core times (current after previous).
DDS_UnsignedLongLong elapsedMs(const OVXNtpTime &now, const OVX_MonitoringTransportReading &before) {
    std::int64_t sec = now.sec - before.sec;
    std::uint32_t f = 0;
    if (static_cast<std::uint32_t>(now.frac) >= before.frac) {
        f = static_cast<std::uint32_t>(now.frac) - before.frac;
    } else {
        --sec;
        f = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.frac) + (1ull << 32) - before.frac);
    }
    // Fraction of 2^-32 s in milliseconds, rounded.
    const std::uint64_t ms = (static_cast<std::uint64_t>(f) + (1u << 21) - (f >> 7) - (f >> 6)) >> 22;
    return static_cast<DDS_UnsignedLongLong>(sec) * 1000 + ms;
}

}  // namespace

extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_getTransportUtilizationStatistics(
    OVX_MonitoringTransportStatistics *out, DDS_DomainParticipant *participant, DDS_UnsignedLong index) {
    static const char *const METHOD = "OVX_Monitoring_getTransportUtilizationStatistics";
    if (out == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, METHOD, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    if (index < 57 || index > 78 || (index - 57) % 3 != 0) {
        DDSLog_message(OVX_LOG_BIT_FATAL, kSubmodule, METHOD, OVX_LOG_PRECONDITION_FAILURE_s,
                       "unknown metricGroupIndex");
        return DDS_BOOLEAN_FALSE;
    }
    const unsigned slot = (index - 57) / 3;  // 0 to 3 UDPv4, 4 to 7 UDPv6
    OVXNtpTime now{};
    OVXClock *clock = OVX_Monitoring_clockI();
    if (clock == nullptr || !OVXClock_getTime(clock, &now)) {
        DDSLog_exception(kSubmodule, METHOD, DDS_LOG_GET_FAILURE_s, "current period");
        return DDS_BOOLEAN_FALSE;
    }
    const bool v6 = slot >= 4;
    OVXNetioConfigurator *configurator = DDS_DomainParticipant_get_netio_configuratorI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    OVXNetioTransportPlugin *plugin = nullptr;
    if (configurator != nullptr) {
        plugin = OVXNetioConfigurator_getTransportPluginByClass(configurator, v6 ? 2 : 1, worker);
        if (plugin == nullptr && !v6) {
            plugin = OVXNetioConfigurator_getTransportPluginByClass(configurator, 0x01000001, worker);
        }
    }
    KLUV_Transport_UDP_Statistics counters;
    KLUV_Transport_UDP_Statistics_initialize(&counters);
    if (plugin == nullptr || !KLUV_Transport_UDP_get_statistics(plugin, &counters)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD, DDS_LOG_GET_FAILURE_s,
                                  "Transport %s Statistics", v6 ? "UDPv6" : "UDPv4");
        return DDS_BOOLEAN_FALSE;
    }
    const KLUV_Transport_UDP_CounterGroup &u = counters.unicast;
    const KLUV_Transport_UDP_CounterGroup &m = counters.multicast;
    const DDS_UnsignedLongLong sums[4] = {u.received_byte_count + m.received_byte_count,
                                          u.sent_byte_count + m.sent_byte_count,
                                          u.received_datagram_count + m.received_datagram_count,
                                          u.sent_datagram_count + m.sent_datagram_count};
    const DDS_UnsignedLongLong counter = sums[slot % 4];
    OVX_MonitoringTransportReading &before = participant->monitoring.transportReadings[slot];
    if (before.sec == 0 && before.frac == 0) {
        before = OVX_MonitoringTransportReading{now.sec, static_cast<DDS_UnsignedLong>(now.frac), counter};
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_UnsignedLongLong period = elapsedMs(now, before);
    before.sec = now.sec;
    before.frac = static_cast<DDS_UnsignedLong>(now.frac);
    if (period == 0) {
        DDSLog_exception(kSubmodule, METHOD, DDS_LOG_BAD_PARAMETER_s, "Period is zero");
        return DDS_BOOLEAN_FALSE;
    }
    out->period_ms = static_cast<DDS_UnsignedLong>(period);
    out->change = counter - before.counter;
    before.counter = counter;
    const float rate = static_cast<float>(static_cast<double>(out->change) / (static_cast<double>(period) / 1000.0));
    out->rate[0] = out->rate[1] = out->rate[2] = rate;
    return DDS_BOOLEAN_TRUE;
}
