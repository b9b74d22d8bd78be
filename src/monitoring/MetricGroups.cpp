// Metric groups: what the monitoring library's collection reads of each
// resource, by metric group index. One engine serves every kind; each kind
// gives its snapshot (its QoS) and its table of groups.
//
// The snapshot is allocated per collection and the values that are not in
// it live in buffers of the calling thread, so that collections on several
// of the monitoring library's threads do not share storage.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/clock/Clock.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/netio/TransportPlugin.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Process.h"
#include "core/pres/service/Monitoring.h"
#include "core/pres/topic/TypeRegistry.h"
#include "dds_c/dds_c_endpoint_status.h"
#include "dds_c/dds_c_monitoring.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_typeobject.h"
#include "src/domain/ParticipantAccess.h"
#include "src/infrastructure/qos/QosPolicyId.h"
#include "src/monitoring/MonitoringHost.h"
#include "src/monitoring/MonitoringTemplates.h"
#include "src/monitoring/ParticipantMonitoring.h"
#include "src/monitoring/PresParameter.h"
#include "src/publication/PublisherImpl.h"
#include "src/subscription/reader/ReaderStatusConversion.h"
#include "src/topic/TopicImpl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Length limit shared by topic names, type names and the target text, terminator included: the
// longest text that fits has 255 characters.
constexpr std::size_t kNameCapacity = 256;

using GroupGetter = bool (*)(void **value, DDS_Entity *entity, void *snapshot);
using GroupRelease = void (*)(void *value);

// A group whose value owns memory names what gives it back.
struct Group {
    // Matched by value in Kind::find, so it must be unique within its table. It is not a position:
    // the tables have gaps.
    DDS_UnsignedLong index;
    // On success it leaves in value a pointer to storage the caller does not own outright: part of
    // the snapshot, or a buffer of the calling thread. Getters that read the entity directly
    // ignore the snapshot argument.
    GroupGetter get;
    // Left null when the value owns nothing; returnGroup then has nothing to do for it.
    GroupRelease release = nullptr;
};

// ---- Group getters -----------------------------------------------------------------------------

// A value the snapshot holds, found by Get (a function of the snapshot).
template <typename Snapshot, auto Get>
bool snapshotValue(void **value, DDS_Entity *, void *snapshot) {
    // Only the groups backed by a snapshot need one, and getGroup hands its data pointer on
    // unchecked, so the test belongs here.
    if (snapshot == nullptr) {
        return false;
    }
    *value = Get(*static_cast<Snapshot *>(snapshot));
    return true;
}
// These selectors are captureless lambdas held in constexpr variable templates, so they can be
// template arguments of snapshotValue. Each table row thereby becomes a plain function pointer,
// with the member chosen at compile time and no offset kept at run time.
template <typename S, auto M>
constexpr auto member = [](S &s) -> void * { return &(s.*M); };
template <typename S, auto M>
constexpr auto qosMember = [](S &s) -> void * { return &(s.qos.*M); };
template <typename S, auto M>
constexpr auto parameterMember = [](S &s) -> void * { return &(s.parameter.*M); };
// List is the slot in LocatorSeqs, fixed by the snapshot's fill: slot 0 is the default unicast
// list of a participant but the unicast list of an endpoint.
template <typename S, int List>
constexpr auto locatorList = [](S &s) -> void * { return &s.locators.seq[List]; };
// Unlike the other selectors this takes no address: trust itself converts to the pointer that is
// handed out.
template <typename S>
constexpr auto endpointTrust = [](S &s) -> void * { return s.parameter.endpoint.trust; };

bool guidGroup(void **value, DDS_Entity *entity, void *) {
    // One buffer per thread, shared by participants, topics, writers and readers, whose tables all
    // use this getter. A second GUID read on the same thread overwrites the first, so a value has
    // to be consumed before the next read.
    thread_local DDS_GUID_t guid;
    DDS_Entity_get_guid(entity, &guid);
    *value = &guid;
    return true;
}

// Publishers and subscribers answer group 0 with their instance handle, where participants,
// topics, writers and readers answer it with a GUID.
bool handleGroup(void **value, DDS_Entity *entity, void *) {
    thread_local DDS_InstanceHandle_t handle;
    handle = DDS_Entity_get_instance_handle(entity);
    *value = &handle;
    return true;
}

bool domainIdGroup(void **value, DDS_Entity *entity, void *) {
    thread_local DDS_DomainId_t domainId;
    // The cast holds only for a participant's entity; that is why this getter may appear in the
    // participant table alone.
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
    // This is not a template, so topic names, type names and the names of registered types go
    // through the same buffer. Reading a type name on a thread replaces the topic name read just
    // before it: use or copy one before asking for the next.
    thread_local char buffer[kNameCapacity];
    // The comparison is >= because strcpy also writes the terminator: 255 characters pass, 256
    // fail. A long name is refused rather than cut, so a reader of the metric never sees a
    // shortened name. This test is also what makes the strcpy below stay within the buffer.
    if (name == nullptr || std::strlen(name) >= kNameCapacity) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_getMetricGroup", OVX_LOG_FAILED_TO_COPY_TEMPLATE, what);
        return false;
    }
    std::strcpy(buffer, name);
    *value = buffer;
    return true;
}

// A topic's DDS_Entity is a member inside DDS_TopicImpl, so the topic is found by stepping back by
// that member's offset. A plain cast, as used for participants and readers, would give a wrong
// address here.
DDS_Topic *topicOfEntity(DDS_Entity *entity) {
    return reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(entity) - offsetof(DDS_TopicImpl, _entity));
}

// Only topics, writers and readers have a description. A writer reaches it through its topic,
// while a reader gives its own, which in DDS may be a content-filtered topic rather than a plain
// one. Other kinds give null.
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
    // A missing description is passed on as a null name, which leaves the error message and the
    // failure to nameGroup.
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
    // The buffer belongs to one instantiation, so different statuses do not overwrite each other.
    // The same status read for two entities on one thread does share it, and the second read
    // replaces the first.
    thread_local Status status;
    // Clears what an earlier entity left behind, so that a field the getter does not set cannot
    // carry another entity's number.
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
    // This assignment also drops whatever sequence the buffer held. A value obtained earlier on
    // this thread must therefore have gone back through releaseOwningStatus before the same group
    // is read again, or its policy counts can no longer be freed.
    status = Status{};
    DDS_QosPolicyCountSeq_initialize(&status.policies);
    if (Get(reinterpret_cast<Self *>(entity), &status, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        // On failure the caller receives no value and so has nothing to return; the sequence has
        // to be finalized here.
        DDS_QosPolicyCountSeq_finalize(&status.policies);
        DDSLog_exception(kSubmodule, "OVX_Monitoring_getMetricGroup", DDS_LOG_GET_FAILURE_s, "status");
        return false;
    }
    *value = &status;
    return true;
}

template <typename Status>
void releaseOwningStatus(void *value) {
    // Only the sequence is given back. The status around it is the thread's own buffer and must
    // not be freed.
    DDS_QosPolicyCountSeq_finalize(&static_cast<Status *>(value)->policies);
}

// The utilization of a participant's UDP transport over the period since
// the group was last read.
template <DDS_UnsignedLong Index>
bool transportGroup(void **value, DDS_Entity *entity, void *) {
    // Index is a template argument because a GroupGetter is not told which group was asked for.
    // Each index thus has its own buffer per thread, and the number in the template must equal the
    // number in the table row.
    thread_local OVX_MonitoringTransportStatistics statistics;
    DDS_DomainParticipant *participant = reinterpret_cast<DDS_DomainParticipant *>(entity);
    // A false result is not necessarily an error: the first read of each statistic only records a
    // starting point and gives no value.
    if (!OVX_Monitoring_getTransportUtilizationStatistics(&statistics, participant, Index)) {
        return false;
    }
    *value = &statistics;
    return true;
}

// The cache statuses are not communication statuses: no flag to keep.
DDS_ReturnCode_t readerCache(DDS_DataReader *self, DDS_DataReaderCacheStatus *status, DDS_Boolean) {
    // These adapters exist to fit the three-argument getter that statusGroup expects; the clear
    // flag is left unnamed because it has no effect here.
    return DDS_DataReader_get_datareader_cache_status_ex(self, status);
}
DDS_ReturnCode_t writerCache(DDS_DataWriter *self, DDS_DataWriterCacheStatus *status, DDS_Boolean) {
    return DDS_DataWriter_get_datawriter_cache_status(self, status);
}

// Self is DDS_Entity for this getter, which makes the cast in statusGroup harmless. Naming
// DDS_Topic there would treat the embedded entity's address as that of the topic; the step back is
// done here instead.
DDS_ReturnCode_t topicInconsistent(DDS_Entity *entity, DDS_InconsistentTopicStatus *status, DDS_Boolean clear) {
    return DDS_Topic_get_inconsistent_topic_status_ex(topicOfEntity(entity), status, clear);
}

// ---- Kinds: the snapshot and the groups ----------------------------------------------------------

DDS_ReturnCode_t participantQos(DDS_Entity *e, DDS_DomainParticipantQos *q) {
    // This and the five functions after it give the QoS getters one signature, so that QosSnapshot
    // can take them as template arguments. They differ in how they reach the concrete type:
    // publishers and writers through narrow, topics through topicOfEntity, the others by cast.
    return DDS_DomainParticipant_get_qos(reinterpret_cast<DDS_DomainParticipant *>(e), q);
}
DDS_ReturnCode_t topicQos(DDS_Entity *e, DDS_TopicQos *q) { return DDS_Topic_get_qos(topicOfEntity(e), q); }
DDS_ReturnCode_t publisherQos(DDS_Entity *e, DDS_PublisherQos *q) {
    return DDS_Publisher_get_qos(DDS_Publisher_narrow(e), q);
}
DDS_ReturnCode_t subscriberQos(DDS_Entity *e, DDS_SubscriberQos *q) {
    return DDS_Subscriber_get_qos(reinterpret_cast<DDS_Subscriber *>(e), q);
}
DDS_ReturnCode_t writerQos(DDS_Entity *e, DDS_DataWriterQos *q) {
    return DDS_DataWriter_get_qos(DDS_DataWriter_narrow(e), q);
}
DDS_ReturnCode_t readerQos(DDS_Entity *e, DDS_DataReaderQos *q) {
    return DDS_DataReader_get_qos(reinterpret_cast<DDS_DataReader *>(e), q);
}

// What one collection of an entity reads once: its QoS, which the QoS
// groups point into. fill reports what failed (NULL: nothing).
template <typename Qos, DDS_ReturnCode_t (*Init)(Qos *), DDS_ReturnCode_t (*Fini)(Qos *),
          DDS_ReturnCode_t (*GetQos)(DDS_Entity *, Qos *), const char *Name>
struct QosSnapshot {
    Qos qos;
    // Initialized before fill, so that the getter writes into a valid QoS and the destructor can
    // finalize it even when fill failed or was never reached.
    QosSnapshot() { Init(&qos); }
    ~QosSnapshot() { Fini(&qos); }
    // A copy would share the sequences and strings inside the QoS, and both destructors would
    // finalize them.
    QosSnapshot(const QosSnapshot &) = delete;
    QosSnapshot &operator=(const QosSnapshot &) = delete;
    // Name comes back instead of a flag so that getData can log what failed; null means success.
    // The derived snapshots hide this function with their own fill and call it first.
    const char *fill(DDS_Entity *entity) { return GetQos(entity, &qos) == DDS_RETCODE_OK ? nullptr : Name; }
};

// A DDS locator sequence of the core's list, grown to fit.
bool locatorsFrom(DDS_LocatorSeq *seq, const PRESLocatorQosPolicy &list) {
    // A negative count is treated as an empty list, since it would be no valid length for the
    // sequence.
    const DDS_Long n = list.count > 0 ? list.count : 0;
    // Length and maximum are set before the conversion, so there is a place for each locator: a
    // list of 3 gives length 3 and maximum 3, an empty list gives 0 and 0.
    if (!DDS_LocatorSeq_ensure_length(seq, n, n)) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_LocatorSeq_fromPresentationQosPolicy",
                         OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "ensure length in locator sequence");
        return false;
    }
    if (DDS_LocatorSeq_from_presentation_qos_policy(seq, &list) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_LocatorSeq_fromPresentationQosPolicy", DDS_LOG_GET_FAILURE_s,
                         "locator sequence from locator policy");
        return false;
    }
    return true;
}

// Each owns its sequences: the snapshot is the collecting thread's own.
struct LocatorSeqs {
    // Slots are used from the front: a participant fills three, an endpoint two. The initializer
    // puts an unused slot in a valid empty state, so the destructor can finalize all three without
    // knowing which were filled.
    DDS_LocatorSeq seq[3] = {DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER};
    ~LocatorSeqs() {
        for (DDS_LocatorSeq &s : seq) {
            DDS_LocatorSeq_finalize(&s);
        }
    }
};

// Named arrays rather than literals, because C++ does not accept a string literal as a template
// argument.
constexpr char kParticipantQosName[] = "DDS_DomainParticipantQos";
constexpr char kTopicQosName[] = "DDS_TopicQos";
constexpr char kPublisherQosName[] = "DDS_PublisherQos";
constexpr char kSubscriberQosName[] = "DDS_SubscriberQos";
constexpr char kWriterQosName[] = "DDS_DataWriterQos";
constexpr char kReaderQosName[] = "DDS_DataReaderQos";

using TopicSnapshot =
    QosSnapshot<DDS_TopicQos, DDS_TopicQos_initialize, DDS_TopicQos_finalize, topicQos, kTopicQosName>;
using PublisherSnapshot = QosSnapshot<DDS_PublisherQos, DDS_PublisherQos_initialize, DDS_PublisherQos_finalize,
                                      publisherQos, kPublisherQosName>;
using SubscriberSnapshot = QosSnapshot<DDS_SubscriberQos, DDS_SubscriberQos_initialize, DDS_SubscriberQos_finalize,
                                       subscriberQos, kSubscriberQosName>;

// A participant's QoS and what the core announces of it, in the forms of
// its groups.
struct ParticipantSnapshot : QosSnapshot<DDS_DomainParticipantQos, DDS_DomainParticipantQos_initialize,
                                         DDS_DomainParticipantQos_finalize, participantQos, kParticipantQosName> {
    // An empty string means the target could not be determined; targetGroup turns that into a
    // failure of its own group.
    char target[kNameCapacity] = {};
    DDS_UnsignedLong protocolInfo = 0;  // byte-swapped
    DDS_UnsignedLong builtinEndpointMask = 0;
    LocatorSeqs locators;  // default unicast, metatraffic unicast, metatraffic multicast
    DDS_TransportInfoSeq transportInfo = DDS_SEQUENCE_INITIALIZER;
    DDS_PresParticipantTrustInfo trust{};
    DDS_UnsignedLong vendorBuiltinEndpointMask = 0;
    DDS_UnsignedLong extendedBuiltinEndpointMask = 0;

    // Runs before the base destructor finalizes the QoS. The locator lists clean up after
    // themselves, so the transport sequence is the one member that needs explicit work here.
    ~ParticipantSnapshot() { DDS_TransportInfoSeq_finalize(&transportInfo); }
    const char *fill(DDS_Entity *entity) {
        // The steps run from the QoS to the core's parameters and stop at the first failure.
        // Whatever was filled by then is released by the destructors when getData deletes the
        // snapshot.
        if (const char *failed = QosSnapshot::fill(entity)) {
            return failed;
        }
        // Not a reason to stop: a missing target costs one group, whereas returning here would
        // lose the QoS and all the other snapshot groups of this collection.
        if (OVXOsapiUtility_getTarget(target, sizeof target) == 0) {
            target[0] = '\0';
        }
        // The transports are counted first, then copied.
        std::vector<PRESTransportInfo> info(4);
        DDS_PresParticipantParameter p{};
        // The first pass offers room for 4 entries and relies on the core reporting the full
        // number in length. With 3 transports the loop ends at once; with 6 it sees 6 > 4, grows
        // the vector to 6 and asks again.
        for (int pass = 0; pass < 2; ++pass) {
            // Set anew in each pass, because the resize at the end of the previous one may have
            // moved the vector's storage and changed its size.
            p.transportInfo = {static_cast<DDS_Long>(info.size()), 0, info.data()};
            if (DDS_DomainParticipant_get_pres_parameter(reinterpret_cast<DDS_DomainParticipant *>(entity), &p) != 0) {
                return "PRESParticipantParameter";
            }
            if (static_cast<std::size_t>(p.transportInfo.length) <= info.size()) {
                break;
            }
            info.resize(static_cast<std::size_t>(p.transportInfo.length));
        }
        p.transportInfo.length = std::min<DDS_Long>(p.transportInfo.length, p.transportInfo.maximum);
        // The four octets are reversed for the group's value: 0x01020304 in the core's parameter
        // becomes 0x04030201 in the snapshot.
        protocolInfo = __builtin_bswap32(p.protocolInfo);
        builtinEndpointMask = p.builtinEndpointMask;
        trust = p.trust;
        vendorBuiltinEndpointMask = p.vendorBuiltinEndpointMask;
        extendedBuiltinEndpointMask = p.extendedBuiltinEndpointMask;
        // The slot order is what groups 33, 34 and 35 of the participant table refer to; changing
        // it here means changing the table as well. The first list that fails ends the chain.
        if (!locatorsFrom(&locators.seq[0], p.defaultUnicastLocators) ||
            !locatorsFrom(&locators.seq[1], p.metatrafficUnicastLocators) ||
            !locatorsFrom(&locators.seq[2], p.metatrafficMulticastLocators)) {
            return "locator sequence from locator policy";
        }
        // Must happen before this function returns: p.transportInfo points into the local vector,
        // whereas the snapshot's sequence has to outlive it until returnData.
        if (DDS_TransportInfoSeq_from_presentation_sequence(&transportInfo, &p.transportInfo) != DDS_RETCODE_OK) {
            return "TransportInfoSeq";
        }
        return nullptr;
    }
};

// An endpoint's locators and trust words.
template <typename Base, typename Parameter, DDS_ReturnCode_t (*Get)(DDS_Entity *, Parameter *), const char *Name>
struct EndpointSnapshot : Base {
    // Value-initialized, so that the words and lists read as zero or empty until Get fills them.
    Parameter parameter{};
    LocatorSeqs locators;  // unicast, multicast
    // Has a name of its own so that the writer and reader snapshots can each wrap it in a fill. It
    // reads the QoS first, then the core parameter, then converts the parameter's locator lists
    // into sequences the snapshot owns.
    const char *fillEndpoint(DDS_Entity *entity) {
        if (const char *failed = Base::fill(entity)) {
            return failed;
        }
        if (Get(entity, &parameter) != DDS_RETCODE_OK) {
            return Name;
        }
        // Both lists are converted for either kind of endpoint, but only the reader table offers
        // slot 1; a writer's multicast list has no group.
        if (!locatorsFrom(&locators.seq[0], parameter.endpoint.unicastLocators) ||
            !locatorsFrom(&locators.seq[1], parameter.endpoint.multicastLocators)) {
            return "locator sequence from locator policy";
        }
        return nullptr;
    }
};

DDS_ReturnCode_t writerParameter(DDS_Entity *e, DDS_PresPublicationParameter *p) {
    return DDS_DataWriter_get_pres_parameter(DDS_DataWriter_narrow(e), p);
}
DDS_ReturnCode_t readerParameter(DDS_Entity *e, DDS_PresSubscriptionParameter *p) {
    return DDS_DataReader_get_pres_parameter(reinterpret_cast<DDS_DataReader *>(e), p);
}
constexpr char kWriterParameterName[] = "PRESPsPublicationParameter";
constexpr char kReaderParameterName[] = "PRESPsSubscriptionParameter";

struct WriterSnapshot : EndpointSnapshot<QosSnapshot<DDS_DataWriterQos, DDS_DataWriterQos_initialize,
                                                     DDS_DataWriterQos_finalize, writerQos, kWriterQosName>,
                                         DDS_PresPublicationParameter, writerParameter, kWriterParameterName> {
    // Hides the fill inherited from QosSnapshot. Without it getData would still compile but would
    // read the QoS alone, leaving the groups for locators, trust and sample size at their initial
    // values.
    const char *fill(DDS_Entity *entity) { return fillEndpoint(entity); }
};

struct ReaderSnapshot : EndpointSnapshot<QosSnapshot<DDS_DataReaderQos, DDS_DataReaderQos_initialize,
                                                     DDS_DataReaderQos_finalize, readerQos, kReaderQosName>,
                                         DDS_PresSubscriptionParameter, readerParameter, kReaderParameterName> {
    // The content filter needs its own initialization before the core fills it, and a matching
    // finalization. This destructor body runs before the base parts are destroyed, so the
    // parameter still exists when it is finalized.
    ReaderSnapshot() { DDS_ContentFilterProperty_t_initialize(&parameter.contentFilter); }
    ~ReaderSnapshot() { DDS_ContentFilterProperty_t_finalize(&parameter.contentFilter); }
    const char *fill(DDS_Entity *entity) { return fillEndpoint(entity); }
};

// The groups of the snapshot: a member, a member of its QoS or of its
// core parameter, one of its locator lists.
#define MEMBER(S_, M_) snapshotValue<S_, member<S_, &S_::M_>>
// The type of qos differs per snapshot and is inherited from its base, so decltype finds it from
// the snapshot's name. A row naming a policy that this kind's QoS lacks fails to compile instead
// of reading a wrong member.
#define QOS(S_, M_) snapshotValue<S_, qosMember<S_, &decltype(S_::qos)::M_>>
#define PARAMETER(S_, M_) snapshotValue<S_, parameterMember<S_, &decltype(S_::parameter)::M_>>
#define LOCATORS(S_, L_) snapshotValue<S_, locatorList<S_, L_>>
#define TRUST(S_) snapshotValue<S_, endpointTrust<S_>>

bool targetGroup(void **value, DDS_Entity *, void *snapshot) {
    // A getter of its own rather than a MEMBER row, because MEMBER would succeed with an empty
    // string where the target is unknown.
    if (snapshot == nullptr || static_cast<ParticipantSnapshot *>(snapshot)->target[0] == '\0') {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_getDomainParticipantMetricGroup", DDS_LOG_GET_FAILURE_s, "Target");
        return false;
    }
    *value = static_cast<ParticipantSnapshot *>(snapshot)->target;
    return true;
}

// Binds a snapshot type to a table at compile time, so the engine functions below need only this
// one parameter. It has no data of its own and is never created.
template <typename Snapshot, const Group *Groups, std::size_t Count>
struct Kind {
    using SnapshotType = Snapshot;
    // Searches by number because the tables skip some: the participant table goes from 6 to 8, for
    // example, so 7 ends in null and is reported as unknown by the caller.
    static const Group *find(DDS_UnsignedLong index) {
        for (std::size_t i = 0; i < Count; ++i) {
            if (Groups[i].index == index) {
                return &Groups[i];
            }
        }
        return nullptr;
    }
};

using PS = ParticipantSnapshot;
// Rows 57 to 78 go up in steps of 3 and must agree with the check in
// OVX_Monitoring_getTransportUtilizationStatistics, which rejects other numbers. They read the
// entity; the QOS, MEMBER and LOCATORS rows read the snapshot and fail without one.
constexpr Group kParticipantGroups[] = {
    {0, guidGroup},
    {1, domainIdGroup},
    {2, productVersionGroup},
    {3, targetGroup},
    {4, QOS(PS, user_data)},
    {5, QOS(PS, entity_factory)},
    {6, QOS(PS, property)},
    {8, QOS(PS, wire_protocol)},
    {9, QOS(PS, transport_builtin)},
    {10, QOS(PS, default_unicast)},
    {11, QOS(PS, discovery)},
    {14, QOS(PS, resource_limits)},
    {16, QOS(PS, event)},
    {18, QOS(PS, receiver_pool)},
    {20, QOS(PS, database)},
    {23, QOS(PS, discovery_config)},
    {24, QOS(PS, participant_name)},
    {25, QOS(PS, multicast_mapping)},
    {26, QOS(PS, service)},
    {27, QOS(PS, user_object)},
    {28, QOS(PS, protocol)},
    {29, QOS(PS, partition)},
    {30, QOS(PS, type_support)},
    {31, MEMBER(PS, protocolInfo)},
    {32, MEMBER(PS, builtinEndpointMask)},
    {33, LOCATORS(PS, 0)},
    {34, LOCATORS(PS, 1)},
    {35, LOCATORS(PS, 2)},
    {36, MEMBER(PS, transportInfo)},
    {37, MEMBER(PS, trust)},
    {38, MEMBER(PS, vendorBuiltinEndpointMask)},
    {39, MEMBER(PS, extendedBuiltinEndpointMask)},
    {57, transportGroup<57>},
    {60, transportGroup<60>},
    {63, transportGroup<63>},
    {66, transportGroup<66>},
    {69, transportGroup<69>},
    {72, transportGroup<72>},
    {75, transportGroup<75>},
    {78, transportGroup<78>},
};

using TS = TopicSnapshot;
// The inconsistent-topic status at 3 goes through DDS_Entity, not DDS_Topic, for the reason given
// at topicInconsistent.
constexpr Group kTopicGroups[] = {
    {0, guidGroup},
    {1, topicNameGroup},
    {2, typeNameGroup},
    {3, statusGroup<DDS_Entity, DDS_InconsistentTopicStatus, topicInconsistent>},
    {4, QOS(TS, topic_data)},
    {5, QOS(TS, durability)},
    {6, QOS(TS, durability_service)},
    {7, QOS(TS, deadline)},
    {8, QOS(TS, latency_budget)},
    {9, QOS(TS, liveliness)},
    {10, QOS(TS, reliability)},
    {11, QOS(TS, destination_order)},
    {12, QOS(TS, history)},
    {14, QOS(TS, resource_limits)},
    {15, QOS(TS, transport_priority)},
    {16, QOS(TS, lifespan)},
    {17, QOS(TS, ownership)},
    {18, QOS(TS, representation)},
    {19, QOS(TS, protocol)},
};

using PuS = PublisherSnapshot;
constexpr Group kPublisherGroups[] = {
    {0, handleGroup},          {1, QOS(PuS, presentation)},   {2, QOS(PuS, partition)},
    {3, QOS(PuS, group_data)}, {4, QOS(PuS, entity_factory)}, {6, QOS(PuS, asynchronous_publisher)},
    {7, QOS(PuS, protocol)},   {8, QOS(PuS, publisher_name)},
};

using SuS = SubscriberSnapshot;
constexpr Group kSubscriberGroups[] = {
    {0, handleGroup},
    {1, QOS(SuS, presentation)},
    {2, QOS(SuS, partition)},
    {3, QOS(SuS, group_data)},
    {4, QOS(SuS, entity_factory)},
    {5, QOS(SuS, protocol)},
    {6, QOS(SuS, subscriber_name)},
};

using WS = WriterSnapshot;
// Group 3 is the only one here with a release function, as its status carries a sequence. Indices
// 1, 2, 3 and 5 also appear in kStatusPushes, where the same statuses are pushed as events; the
// two tables have to keep the same numbers.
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
    {7, topicNameGroup},
    {8, typeNameGroup},
    {9, QOS(WS, durability)},
    {10, QOS(WS, durability_service)},
    {11, QOS(WS, deadline)},
    {12, QOS(WS, latency_budget)},
    {13, QOS(WS, liveliness)},
    {14, QOS(WS, reliability)},
    {15, QOS(WS, destination_order)},
    {16, QOS(WS, history)},
    {18, QOS(WS, resource_limits)},
    {19, QOS(WS, transport_priority)},
    {20, QOS(WS, lifespan)},
    {21, QOS(WS, user_data)},
    {22, QOS(WS, ownership)},
    {23, QOS(WS, ownership_strength)},
    {24, QOS(WS, writer_data_lifecycle)},
    {25, QOS(WS, representation)},
    {26, QOS(WS, property)},
    {27, QOS(WS, data_tags)},
    {29, QOS(WS, writer_resource_limits)},
    {31, QOS(WS, protocol)},
    {32, QOS(WS, publication_name)},
    {33, QOS(WS, transport_selection)},
    {34, QOS(WS, unicast)},
    {35, QOS(WS, encapsulation)},
    {36, QOS(WS, publish_mode)},
    {37, QOS(WS, service)},
    {38, QOS(WS, batch)},
    {39, QOS(WS, multi_channel)},
    {40, QOS(WS, availability)},
    {41, QOS(WS, topic_query_dispatch)},
    {42, QOS(WS, transfer_mode)},
    {43, QOS(WS, type_support)},
    {44, PARAMETER(WS, maxSerializedSampleSize)},
    {45, LOCATORS(WS, 0)},
    {46, TRUST(WS)},
    {49, statusGroup<DDS_DataWriter, DDS_DataWriterCacheStatus, writerCache>},
    {52, statusGroup<DDS_DataWriter, DDS_DataWriterProtocolStatus, DDS_DataWriter_get_datawriter_protocol_status_ex>},
    {54, statusGroup<DDS_DataWriter, DDS_ReliableWriterCacheChangedStatus,
                     DDS_DataWriter_get_reliable_writer_cache_changed_status_ex>},
};

using RS = ReaderSnapshot;
// Numbers are particular to a kind and do not carry over from the writer table: durability is 10
// here but 9 there, user_data 19 here but 21 there. Indices 1 to 5 and 7 are also pushed as events
// through kStatusPushes and must match it.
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
    {7, statusGroup<DDS_DataReader, DDS_SubscriptionMatchedStatus, DDS_DataReader_get_subscription_matched_status_ex>},
    {8, topicNameGroup},
    {9, typeNameGroup},
    {10, QOS(RS, durability)},
    {11, QOS(RS, deadline)},
    {12, QOS(RS, latency_budget)},
    {13, QOS(RS, liveliness)},
    {14, QOS(RS, reliability)},
    {15, QOS(RS, destination_order)},
    {16, QOS(RS, history)},
    {18, QOS(RS, resource_limits)},
    {19, QOS(RS, user_data)},
    {20, QOS(RS, ownership)},
    {21, QOS(RS, time_based_filter)},
    {22, QOS(RS, reader_data_lifecycle)},
    {23, QOS(RS, representation)},
    {24, QOS(RS, type_consistency)},
    {25, QOS(RS, property)},
    {26, QOS(RS, data_tags)},
    {28, QOS(RS, reader_resource_limits)},
    {30, QOS(RS, protocol)},
    {31, QOS(RS, transport_selection)},
    {32, QOS(RS, unicast)},
    {33, QOS(RS, multicast)},
    {34, QOS(RS, encapsulation)},
    {35, QOS(RS, service)},
    {36, QOS(RS, availability)},
    {37, QOS(RS, subscription_name)},
    {38, QOS(RS, transport_priority)},
    {39, QOS(RS, type_support)},
    {40, LOCATORS(RS, 0)},
    {41, LOCATORS(RS, 1)},
    {42, PARAMETER(RS, contentFilter)},
    {43, TRUST(RS)},
    {46, statusGroup<DDS_DataReader, DDS_DataReaderCacheStatus, readerCache>},
    {49, statusGroup<DDS_DataReader, DDS_DataReaderProtocolStatus, DDS_DataReader_get_datareader_protocol_status_ex>},
};

#undef MEMBER
#undef QOS
#undef PARAMETER
#undef LOCATORS
#undef TRUST

using ParticipantKind = Kind<ParticipantSnapshot, kParticipantGroups, std::size(kParticipantGroups)>;
using TopicKind = Kind<TopicSnapshot, kTopicGroups, std::size(kTopicGroups)>;
using PublisherKind = Kind<PublisherSnapshot, kPublisherGroups, std::size(kPublisherGroups)>;
using SubscriberKind = Kind<SubscriberSnapshot, kSubscriberGroups, std::size(kSubscriberGroups)>;
using WriterKind = Kind<WriterSnapshot, kWriterGroups, std::size(kWriterGroups)>;
using ReaderKind = Kind<ReaderSnapshot, kReaderGroups, std::size(kReaderGroups)>;

void logUnknown(DDS_UnsignedLong index) {
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, "OVX_Monitoring_getMetricGroup",
                              OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "Unknown metricGroupIndex: %u", index);
}

// ---- The engine ------------------------------------------------------------------------------------

// The snapshot is the calling thread's: collections of one kind on several
// threads share nothing.
template <typename K>
DDS_Boolean getData(void **data, void *resource) {
    using Snapshot = typename K::SnapshotType;
    static const char *const METHOD_NAME = "OVX_Monitoring_getDataForMetricGroupCollection";
    // Checked before anything is allocated, so this path has nothing to undo.
    if (data == nullptr || resource == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, data == nullptr ? "data" : "user_resource");
        return DDS_BOOLEAN_FALSE;
    }
    // Construction only initializes; reading the entity is left to fill, which can report failure
    // where a constructor could not. On success the caller owns the snapshot and gives it back
    // through returnData.
    auto *snapshot = OVXOsapiHeap_new<Snapshot>("monitoring metric group snapshot");
    if (snapshot == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "metric group snapshot");
        return DDS_BOOLEAN_FALSE;
    }
    if (const char *failed = snapshot->fill(static_cast<DDS_Entity *>(resource))) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, failed);
        // A half-filled snapshot is not handed out. Deleting it runs the destructors, which
        // release whatever fill had already obtained, and data is left untouched.
        OVXOsapiHeap_delete(snapshot);
        return DDS_BOOLEAN_FALSE;
    }
    *data = snapshot;
    return DDS_BOOLEAN_TRUE;
}

template <typename K>
DDS_Boolean getGroup(void **value, void *resource, void *data, DDS_UnsignedLong index) {
    // The index is looked up first, so an unknown number is logged even when the pointers are
    // null; null pointers alone fail without a message.
    const Group *group = K::find(index);
    if (group == nullptr) {
        logUnknown(index);
        return DDS_BOOLEAN_FALSE;
    }
    if (value == nullptr || resource == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The snapshot goes to the getter as it came, possibly null. Groups such as the GUID, names
    // and statuses still work then, as they ask the entity itself.
    return group->get(value, static_cast<DDS_Entity *>(resource), data) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Values live in the snapshot or in the thread's buffers: what a value
// owns is given back, and the index is checked.
template <typename K>
void returnGroup(void *value, DDS_UnsignedLong index) {
    // Called with the same index as the matching getGroup: the index alone decides how the value
    // is released, and a different one could finalize the wrong type of status or nothing at all.
    const Group *group = K::find(index);
    if (group == nullptr) {
        logUnknown(index);
    } else if (group->release != nullptr && value != nullptr) {
        group->release(value);
    }
}

template <typename K>
void returnData(void *data) {
    // The cast restores the concrete type so that its destructor runs, since a void pointer
    // carries no destructor. Groups that point into the snapshot are invalid afterwards, so they
    // must be finished with before this call.
    OVXOsapiHeap_delete(static_cast<typename K::SnapshotType *>(data));
}

// A type's identifier (1) or serialized type object (2), made per request
// from the type code its plug-in carries into an octet sequence that owns
// its bytes, and freed when given back: requests on several threads share
// nothing. The identifier is the type object's equivalence hash after the
// kind octet of a hashed identifier, padded to 16 octets.
bool typeObjectGroup(void **value, const PRESRegisteredType *type, DDS_UnsignedLong index) {
    static const char *const METHOD_NAME = "OVX_Monitoring_getTypeMetricGroup";
    // A type without a plug-in, or a plug-in without a type code, ends in the same null object as
    // a failed creation, so one message covers the three cases.
    const DDS_TypeCode *tc = type->plugin != nullptr ? type->plugin->typeCode : nullptr;
    DDS_TypeObject *object = tc != nullptr ? DDS_TypeObject_create_from_typecode(tc) : nullptr;
    if (object == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "Type Object");
        return false;
    }
    auto *seq = OVXOsapiHeap_allocateStructure<DDS_OctetSeq>("monitoring type metric group");
    // From here on ok carries the outcome instead of early returns, so that the type object is
    // deleted in one place whatever happens.
    bool ok = seq != nullptr;
    if (ok) {
        // Has to precede the length calls, and also the finalize in the failure path below, which
        // runs for a sequence that was never filled.
        DDS_OctetSeq_initialize(seq);
    }
    if (ok && index == 1) {
        DDS_Octet hash[14];
        // The 16 octets are 1 for the kind, 14 for the hash and 1 of padding. The sequence is
        // sized only once the hash is known.
        ok = DDS_TypeObject_get_equivalence_hash(object, hash) && DDS_OctetSeq_ensure_length(seq, 16, 16);
        if (ok) {
            DDS_Octet *id = DDS_OctetSeq_get_reference(seq, 0);
            id[0] = 0xF2;
            // Fills octets 1 to 14, which leaves octet 15 for the padding written next.
            std::memcpy(id + 1, hash, sizeof hash);
            id[15] = 0;
        } else {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Type Identifier V1 buffer");
        }
    } else if (ok) {
        // Reached for index 2, as getTypeGroup lets only 1 and 2 through. The size is asked for
        // first, the sequence is grown to it, and only when that succeeded are the bytes written
        // straight into its buffer.
        DDS_UnsignedLong size = DDS_TypeObject_get_serialized_size(object);
        ok = DDS_OctetSeq_ensure_length(seq, static_cast<DDS_Long>(size), static_cast<DDS_Long>(size)) &&
             DDS_TypeObject_serialize(object, reinterpret_cast<char *>(DDS_OctetSeq_get_reference(seq, 0)), &size) ==
                 DDS_RETCODE_OK;
        if (!ok) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Serialized Type Object V1");
        }
    }
    // Needed on success and failure alike: the sequence holds its own bytes, so the object is not
    // used any more.
    DDS_TypeObject_delete(object);
    if (!ok) {
        // The sequence may be missing because its allocation is one of the failures that lead
        // here; its contents are released before the structure itself.
        if (seq != nullptr) {
            DDS_OctetSeq_finalize(seq);
        }
        OVXOsapiHeap_freeStructure(seq);
        return false;
    }
    *value = seq;
    return true;
}

// Types have no snapshot: the resource is the registered-type record.
DDS_Boolean getTypeGroup(void **value, void *resource, void *, DDS_UnsignedLong index) {
    // Group 0 of a type is this empty sequence. It belongs to the thread, which is why
    // returnTypeGroup does not free index 0.
    thread_local DDS_UInt8Seq empty = DDS_SEQUENCE_INITIALIZER;
    if (value == nullptr || resource == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const auto *type = static_cast<const PRESRegisteredType *>(resource);
    switch (index) {
        case 0:
            *value = &empty;
            return DDS_BOOLEAN_TRUE;
        case 1:
        case 2:
            return typeObjectGroup(value, type, index) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        case 3:
            // Uses the same thread buffer as the topic and type names of entities, so the rule
            // about consuming it before the next name applies here too.
            return nameGroup(value, type->typeName, "Type Name") ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        default:
            logUnknown(index);
            return DDS_BOOLEAN_FALSE;
    }
}

void returnTypeGroup(void *value, DDS_UnsignedLong index) {
    // The index is unsigned, so this one comparison leaves 0 to 3, the same set that getTypeGroup
    // accepts.
    if (index > 3) {
        logUnknown(index);
    } else if ((index == 1 || index == 2) && value != nullptr) {
        auto *seq = static_cast<DDS_OctetSeq *>(value);
        // Undoes typeObjectGroup in reverse: first the bytes the sequence owns, then the structure
        // allocated for it. Indices 0 and 3 skip this because their values are thread buffers.
        DDS_OctetSeq_finalize(seq);
        OVXOsapiHeap_freeStructure(seq);
    }
}

}  // namespace

// The forwarder functions of each kind, by name, and the forwarders made
// of them.
#define OVX_MONITORING_DEFINE_FORWARDER(NAME_, KIND_)                                                                  \
    extern "C" DDS_Boolean OVX_Monitoring_get##NAME_##DataForMetricGroupCollection(void **data, void *user_resource) { \
        return getData<KIND_>(data, user_resource);                                                                    \
    }                                                                                                                  \
    extern "C" DDS_Boolean OVX_Monitoring_get##NAME_##MetricGroup(void **value, void *user_resource, void *data,       \
                                                                  DDS_UnsignedLong index) {                            \
        return getGroup<KIND_>(value, user_resource, data, index);                                                     \
    }                                                                                                                  \
    extern "C" void OVX_Monitoring_return##NAME_##MetricGroup(void *value, DDS_UnsignedLong index) {                   \
        returnGroup<KIND_>(value, index);                                                                              \
    }                                                                                                                  \
    extern "C" void OVX_Monitoring_return##NAME_##DataForMetricGroupCollection(void *data) { returnData<KIND_>(data); }
// A template cannot have C linkage, so each use of the macro wraps the four engine functions in
// named C functions. DomainParticipant, for example, gives
// OVX_Monitoring_getDomainParticipantMetricGroup, which calls getGroup<ParticipantKind>. The names
// are assembled a second time by OVX_MONITORING_FORWARDER_OF and must stay the same in both.
OVX_MONITORING_DEFINE_FORWARDER(DomainParticipant, ParticipantKind)
OVX_MONITORING_DEFINE_FORWARDER(Topic, TopicKind)
OVX_MONITORING_DEFINE_FORWARDER(Publisher, PublisherKind)
OVX_MONITORING_DEFINE_FORWARDER(Subscriber, SubscriberKind)
OVX_MONITORING_DEFINE_FORWARDER(DataWriter, WriterKind)
OVX_MONITORING_DEFINE_FORWARDER(DataReader, ReaderKind)
#undef OVX_MONITORING_DEFINE_FORWARDER

extern "C" DDS_Boolean OVX_Monitoring_getTypeMetricGroup(void **value, void *user_resource, void *data,
                                                         DDS_UnsignedLong index) {
    return getTypeGroup(value, user_resource, data, index);
}
extern "C" void OVX_Monitoring_returnTypeMetricGroup(void *value, DDS_UnsignedLong index) {
    returnTypeGroup(value, index);
}
extern "C" DDS_Boolean OVX_Monitoring_LocatorSeq_fromPresentationQosPolicy(DDS_LocatorSeq *self,
                                                                           const PRESLocatorQosPolicy *list) {
    // The internal locatorsFrom takes its list by reference and checks neither argument, so the
    // pointers from outside are tested here.
    if (self == nullptr || list == nullptr) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_LocatorSeq_fromPresentationQosPolicy", DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "list");
        return DDS_BOOLEAN_FALSE;
    }
    return locatorsFrom(self, *list) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The initializer is positional: get data, get group, return group, return data. The two outer
// entries share a signature with no neighbour, but the order still has to follow the fields of
// OVX_MonitoringResourceForwarder.
#define OVX_MONITORING_FORWARDER_OF(NAME_)                                                                        \
    {                                                                                                             \
        OVX_Monitoring_get##NAME_##DataForMetricGroupCollection, OVX_Monitoring_get##NAME_##MetricGroup,          \
            OVX_Monitoring_return##NAME_##MetricGroup, OVX_Monitoring_return##NAME_##DataForMetricGroupCollection \
    }
extern "C" {
const OVX_MonitoringResourceForwarder OVX_MONITORING_PARTICIPANT_FORWARDER =
    OVX_MONITORING_FORWARDER_OF(DomainParticipant);
// The first and last entries are null because types have no snapshot;
// OVX_Monitoring_getTypeMetricGroup accordingly ignores its data argument.
const OVX_MonitoringResourceForwarder OVX_MONITORING_TYPE_FORWARDER = {nullptr, OVX_Monitoring_getTypeMetricGroup,
                                                                       OVX_Monitoring_returnTypeMetricGroup, nullptr};
const OVX_MonitoringResourceForwarder OVX_MONITORING_TOPIC_FORWARDER = OVX_MONITORING_FORWARDER_OF(Topic);
const OVX_MonitoringResourceForwarder OVX_MONITORING_PUBLISHER_FORWARDER = OVX_MONITORING_FORWARDER_OF(Publisher);
const OVX_MonitoringResourceForwarder OVX_MONITORING_SUBSCRIBER_FORWARDER = OVX_MONITORING_FORWARDER_OF(Subscriber);
const OVX_MonitoringResourceForwarder OVX_MONITORING_DATA_WRITER_FORWARDER = OVX_MONITORING_FORWARDER_OF(DataWriter);
const OVX_MonitoringResourceForwarder OVX_MONITORING_DATA_READER_FORWARDER = OVX_MONITORING_FORWARDER_OF(DataReader);
}
#undef OVX_MONITORING_FORWARDER_OF

// ---- Event metrics ----------------------------------------------------------------------------------

namespace {

// Pushes a status converted from the core's record by value.
template <typename Core, auto Convert>
bool pushConverted(const void *core, const OVX_MonitoringResourceHandle &handle, DDS_UnsignedLong index) {
    // For conversions that cannot fail and own nothing. The converted status is a local, so its
    // address is good only for the duration of the push.
    const auto status = Convert(*static_cast<const Core *>(core));
    return OVX_Monitoring_push_event_metric(&status, handle, index);
}

// Pushes a status whose conversion may fail and which owns its policy
// counts until it is finalized.
template <typename Status, typename Core, auto FromCore, auto Fini>
bool pushOwning(const void *core, const OVX_MonitoringResourceHandle &handle, DDS_UnsignedLong index) {
    Status status{};
    // Initialized before the conversion so that the finalization below is valid whether or not the
    // conversion succeeded.
    DDS_QosPolicyCountSeq_initialize(&status.policies);
    bool pushed = false;
    if (FromCore(&status, static_cast<const Core *>(core)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_pushEventMetricToDds", DDS_LOG_GET_FAILURE_s,
                         "incompatible QoS status from presentation status");
    } else {
        pushed = OVX_Monitoring_push_event_metric(&status, handle, index);
    }
    // Placed after both branches: the counts are released after a push, after a failed push and
    // after a failed conversion, which may have filled part of them.
    Fini(&status);
    return pushed;
}

// The middle case between the other two: the conversion may fail, but the status holds nothing
// that needs finalizing. A status with a policy sequence belongs in pushOwning instead.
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
    // Kind and index together form the key, since writers and readers use the same numbers for
    // different statuses: index 1 is a lost liveliness for a writer and a rejected sample for a
    // reader.
    DDS_UnsignedLong kind;
    DDS_UnsignedLong index;
    Pusher push;
    const char *what;  // for the failure message
};

constexpr DDS_UnsignedLong kWriter = OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER;
constexpr DDS_UnsignedLong kReader = OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_READER;
// The kind reaches OVX_Monitoring_pushEventMetricToDds as a bare number and is compared with the
// constants above. Should the core's numbering and the library's drift apart, the build stops here
// rather than a status being converted as the wrong type.
static_assert(kWriter == PRES_MONITORING_KIND_DATA_WRITER && kReader == PRES_MONITORING_KIND_DATA_READER);

// A new row needs three things to agree: the core record type, the conversion that reads it, and
// the index of the same status in kWriterGroups or kReaderGroups. The void pointer hides a
// mismatch from the compiler.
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
    // The two cases differ in what coreEntity points to, so the kind must be settled before the
    // pointer is interpreted.
    DDS_Entity *entity = endpoint ? DDS_Monitoring_endpointOfUserObjectI(coreEntity, kind == kWriter)
                                  : static_cast<DDS_Entity *>(coreEntity);
    // An event for an endpoint that has no DDS entity, or for an entity that cannot be monitored,
    // is dropped silently; its handle is not read.
    if (entity == nullptr || !DDS_Entity_canBeMonitored(entity)) {
        return;
    }
    const OVX_MonitoringResourceHandle handle = entity->_monitoring_handle;
    if (endpoint) {
        for (const StatusPush &p : kStatusPushes) {
            if (p.kind == kind && p.index == index) {
                if (!p.push(value, handle, index)) {
                    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, "OVX_Monitoring_pushEventMetricToDds",
                                              OVX_LOG_FAILED_TO_PUSH_TEMPLATE, "%s to Monitoring Library 2.0", p.what);
                }
                // Returns after a failed push too. Falling through would push the core's record a
                // second time, unconverted, under an index that stands for the DDS form.
                return;
            }
        }
    }
    // Also reached by a writer or reader whose index has no row above, and the value then goes out
    // as it is: such a caller must supply the DDS form already.
    OVX_Monitoring_push_event_metric(value, handle, index);
}

// ---- Transport utilization ---------------------------------------------------------------------------

namespace {

// Milliseconds between two core times (current after previous).
DDS_UnsignedLongLong elapsedMs(const OVXNtpTime &now, const OVX_MonitoringTransportReading &before) {
    // Seconds and fraction are subtracted separately, with a borrow when the fraction goes down.
    // From 10.75 s to 12.25 s, sec starts as 2 and becomes 1, and the fraction is 0.25 + 1 - 0.75
    // = 0.5.
    std::int64_t sec = now.sec - before.sec;
    std::uint32_t f = 0;
    if (static_cast<std::uint32_t>(now.frac) >= before.frac) {
        f = static_cast<std::uint32_t>(now.frac) - before.frac;
    } else {
        --sec;
        // The sum is formed in 64 bits because adding 2^32 does not fit in 32; the difference is
        // below 2^32 again, so the narrowing loses nothing.
        f = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.frac) + (1ull << 32) - before.frac);
    }
    // Fraction of 2^-32 s in milliseconds, rounded.
    const std::uint64_t ms = (static_cast<std::uint64_t>(f) + (1u << 21) - (f >> 7) - (f >> 6)) >> 22;
    // Shifting by 22 alone would give 1024 units per second. Taking off f/128 and f/64 first
    // leaves 125/128 of the fraction, and 1024 * 125/128 = 1000; the 2^21 rounds to nearest. Half
    // a second, f = 2^31, gives 500, so the example above returns 1500. A fraction just short of a
    // second rounds to 1000, which adds up correctly with the seconds.
    return static_cast<DDS_UnsignedLongLong>(sec) * 1000 + ms;
}

}  // namespace

// Finds the counter for the index, compares it with the reading kept in the participant's
// monitoring record and stores the new reading in its place. Since the reading belongs to the
// participant and not to the thread, each read starts a new period for whoever reads the same
// statistic next.
extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_getTransportUtilizationStatistics(
    OVX_MonitoringTransportStatistics *out, DDS_DomainParticipant *participant, DDS_UnsignedLong index) {
    static const char *const METHOD_NAME = "OVX_Monitoring_getTransportUtilizationStatistics";
    if (out == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    // Accepts the eight values 57, 60, 63 and so on up to 78. The lower bound is tested first, so
    // the unsigned subtraction cannot wrap.
    if (index < 57 || index > 78 || (index - 57) % 3 != 0) {
        DDSLog_message(OVX_LOG_BIT_FATAL, kSubmodule, METHOD_NAME, OVX_LOG_PRECONDITION_FAILURE_s,
                       "unknown metricGroupIndex");
        return DDS_BOOLEAN_FALSE;
    }
    // Index 57 gives slot 0, 66 gives 3, 69 gives 4 and 78 gives 7. The slot selects the
    // transport, the counter and the stored reading.
    const unsigned slot = (index - 57) / 3;  // 0 to 3 UDPv4, 4 to 7 UDPv6
    OVXNtpTime now{};
    OVXClock *clock = OVX_Monitoring_clockI();
    // The time is taken before the counters are fetched, and without a clock there is no period to
    // compute, so nothing stored is touched.
    if (clock == nullptr || !OVXClock_getTime(clock, &now)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "current period");
        return DDS_BOOLEAN_FALSE;
    }
    const bool v6 = slot >= 4;
    OVXNetioConfigurator *configurator = DDS_DomainParticipant_get_netio_configuratorI(participant);
    REDAWorker *worker =
        DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_ParticipantHead_of(participant)->globals);
    OVXNetioTransportPlugin *plugin = nullptr;
    if (configurator != nullptr) {
        plugin = OVXNetioConfigurator_getTransportPluginByClass(configurator, v6 ? 2 : 1, worker);
        // Only the UDPv4 side has a second class to try; for UDPv6 a missing plug-in goes directly
        // to the failure below.
        if (plugin == nullptr && !v6) {
            plugin = OVXNetioConfigurator_getTransportPluginByClass(configurator, 0x01000001, worker);
        }
    }
    KLUV_Transport_UDP_Statistics counters;
    KLUV_Transport_UDP_Statistics_initialize(&counters);
    // Covers a missing configurator as well, since plugin is still null then; the test comes first
    // so that the statistics call is not made without a plug-in.
    if (plugin == nullptr || !KLUV_Transport_UDP_get_statistics(plugin, &counters)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s,
                                  "Transport %s Statistics", v6 ? "UDPv6" : "UDPv4");
        return DDS_BOOLEAN_FALSE;
    }
    const KLUV_Transport_UDP_CounterGroup &u = counters.unicast;
    const KLUV_Transport_UDP_CounterGroup &m = counters.multicast;
    // Unicast and multicast traffic are added together. The order is received bytes, sent bytes,
    // received datagrams, sent datagrams, and the group indices depend on it.
    const DDS_UnsignedLongLong sums[4] = {
        u.received_byte_count + m.received_byte_count, u.sent_byte_count + m.sent_byte_count,
        u.received_datagram_count + m.received_datagram_count, u.sent_datagram_count + m.sent_datagram_count};
    // The same four counters repeat for each transport: index 75 is slot 6, so UDPv6, and 6 % 4 =
    // 2 picks the received datagrams.
    const DDS_UnsignedLongLong counter = sums[slot % 4];
    DDS_DomainParticipantMonitoring *record = DDS_DomainParticipant_monitoringI(participant);
    // The previous reading lives in this record, so without it no difference can be formed.
    if (record == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // A reference, so the assignments below update the participant's record itself.
    OVX_MonitoringTransportReading &before = record->transportReadings[slot];
    // Zero time marks a slot that was never read. The counter covers the transport's whole past at
    // that point, which says nothing about a period, so it is only kept as the baseline. The
    // caller gets false without a log message.
    if (before.sec == 0 && before.frac == 0) {
        before = OVX_MonitoringTransportReading{now.sec, static_cast<DDS_UnsignedLong>(now.frac), counter};
        return DDS_BOOLEAN_FALSE;
    }
    // Computed before the stored time is replaced on the next two lines; the other order would
    // measure a period of zero.
    const DDS_UnsignedLongLong period = elapsedMs(now, before);
    before.sec = now.sec;
    before.frac = static_cast<DDS_UnsignedLong>(now.frac);
    // Two reads within the same millisecond would divide by zero below. The stored counter is left
    // alone on this path, so the traffic since it was taken shows up in the next change.
    if (period == 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "Period is zero");
        return DDS_BOOLEAN_FALSE;
    }
    out->period_ms = static_cast<DDS_UnsignedLong>(period);
    // The difference to the stored counter, which is then replaced so that the next read counts
    // only what came after this one.
    out->change = counter - before.counter;
    before.counter = counter;
    // Converts to units per second, calculated in double and narrowed at the end: a change of 5000
    // bytes over 2000 ms gives 5000 / 2.0 = 2500.
    const float rate = static_cast<float>(static_cast<double>(out->change) / (static_cast<double>(period) / 1000.0));
    // One interval yields a single rate, so the three elements receive the same number.
    out->rate[0] = out->rate[1] = out->rate[2] = rate;
    return DDS_BOOLEAN_TRUE;
}
