// Instance-state recovery between the subscribers and publishers of
// participants: the groups' internal endpoints, the request a recovering
// reader sends, and the listener of the internal reader, which copies each
// response into the subscriber's user reader of "DDSInstanceStateDataResponse"
// and has the core apply it to the reader that asked.
//
// Responses travel between participants on the builtin channel and are filed
// with the internal reader of the subscriber that asked, as changes of the
// writer that answered; the internal writers are the publishers' endpoints of
// the same topic.
//
// The groups' endpoints are a record of their participant, which its
// builtin state holds.
//
// Locks: the record's mutex is a leaf guarding it; no creation, filing or
// listener runs under it. The assertions hold the participant's entity lock,
// so that readers made at once in one subscriber share one internal reader.
#include "src/builtinchannel/InstanceStateEndpoints.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Guid.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "core/pres/endpoint/PsInstanceState.h"
#include "src/builtin/ChannelFamily.h"
#include "src/builtinchannel/BuiltinSubscriber.h"
#include "src/builtinchannel/ChannelReaders.h"
#include "src/builtinchannel/ServiceRequestChannel.h"
#include "src/domain/ParticipantAccess.h"
#include "src/security/ParticipantSecurity.h"
#include "src/monitoring/ParticipantMonitoring.h"
#include "src/publication/PublisherImpl.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/reader/DataReaderRemoteWriterQueue.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/infrastructure/entity/Entity.h"

namespace {

// Creates and tracks the internal endpoints that carry instance state responses, and moves
// requests and responses between readers and the core. One template creates both kinds of
// endpoint, with ReaderSide and WriterSide supplying the differences, and records them in a table
// shared by the participant's groups. When a writer is regained, a request goes out with the
// reader's GUID and its subscriber's object id. A response is filed by that id with the plain
// internal reader, whose listener copies it to the user reader and then dispatches it to the core.
// Deleting an internal reader has to wait for filings under way.
constexpr const char *kTopicNames[2] = {DDS_INSTANCE_STATE_RESPONSE_WRITER_NAME,
                                        DDS_INSTANCE_STATE_RESPONSE_SECURE_WRITER_NAME};

// One row per subscriber, made when its first internal reader is stored and erased when both
// readers are unbound.
struct ReaderSlots {
    DDS_Subscriber *subscriber;
    // The last word of the subscriber's handle, kept here so that a response can be matched to its
    // row without touching the subscriber.
    std::uint32_t groupOid;
    // Indexed directly with the bool secure: false is 0 and true is 1. kTopicNames and the writers
    // array rely on the same order.
    DDS_DataReader *readers[2];  // plain, secure
    // Raised and lowered under the mutex while the filing itself runs without it. Unbinding
    // readers[0] waits for zero. The secure reader has no counter because responses are not filed
    // with it here.
    int busy;                    // responses being filed with readers[0]
};

// A stored writer may already be deleted, so its pointer must only be compared until liveWriter
// has found it in the publisher's own list.
struct WriterSlots {
    DDS_Publisher *publisher;
    DDS_DataWriter *writers[2];
};

// The internal endpoints of one participant's groups.
struct GroupSlots {
    std::mutex mutex;
    std::condition_variable idle;  // with mutex: a filing ended
    // Guarded by mutex.
    std::vector<ReaderSlots> readers;
    // Rows stay once made; a writer that is gone has only its slot set to null, and a later
    // assertion fills the slot again.
    std::vector<WriterSlots> writers;

    // The internal readers of the application's subscribers outlive the
    // builtin entities; a writer slot is checked against its publisher
    // whenever it is used.
    bool mayGo() {
        // A row leaves the reader table only when both its slots are null, so an empty table means
        // that no internal reader is left to unbind.
        std::lock_guard<std::mutex> lock(mutex);
        return readers.empty();
    }
};

// Without create the record is only looked up, and callers must be ready for null. The shared
// pointer keeps the mutex and the tables alive for as long as a caller works with them, even if
// the participant's state lets go of the record meanwhile.
std::shared_ptr<GroupSlots> slotsOfParticipant(DDS_DomainParticipant *participant, bool create = false) {
    return DDS_Builtin_channelRecord<GroupSlots>(participant, DDS_BUILTIN_CHANNEL_RECORD_INSTANCE_STATE, create);
}

// Subscriber and publisher both reach their participant through _entity, so one template serves
// both.
template <class Group>
std::shared_ptr<GroupSlots> slotsOfGroup(Group *group) {
    return slotsOfParticipant(group != nullptr ? group->_entity._participant : nullptr);
}

std::uint32_t groupOidOf(DDS_Entity *group) {
    // A GUID is 12 octets of prefix followed by a 4-octet object id, and the id is read from
    // offset 12 with its highest octet first. For example, the octets 00 00 01 08 give 0x108,
    // which is 264.
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(group);
    return OVXOsapiGuid_readWordBigEndian(handle.key_hash.value + 12);
}

DDS_GUID_t guidOf(DDS_Entity *entity) {
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
    DDS_GUID_t guid{};
    // The handle's key hash holds the whole 16-octet GUID, so it is copied without any change of
    // byte order.
    std::memcpy(guid.value, handle.key_hash.value, 16);
    return guid;
}

// sample's CDR (encapsulation first) into out.
template <class T>
bool toCdr(DDS_Boolean (*serialize)(char *, DDS_UnsignedLong *, const T *), const T &sample,
           std::vector<unsigned char> &out) {
    // Serialization runs twice: the first call, with a null buffer, only reports the size that the
    // vector must have for the second.
    DDS_UnsignedLong size = 0;
    if (!serialize(nullptr, &size, &sample)) {
        return false;
    }
    try {
        // An allocation failure is turned into false here, so callers can chain this with other
        // calls that return a bool.
        out.resize(size);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // size goes in as the capacity and comes back as the length written. A length other than the
    // measured one counts as failure, since the vector's size is later used as the length of the
    // message.
    return serialize(reinterpret_cast<char *>(out.data()), &size, &sample) && size == out.size();
}

// Finds a group's row by pointer identity, or returns null. Call it with the record's mutex held
// and drop the result before releasing it: a push_back or an erase in the vector can leave the
// pointer dangling.
template <class Slots, class Group>
Slots *slotsOf(std::vector<Slots> &table, Group *group) {
    auto it = std::find_if(table.begin(), table.end(), [group](const Slots &s) {
        if constexpr (std::is_same_v<Slots, ReaderSlots>) {
            return s.subscriber == group;
        } else {
            return s.publisher == group;
        }
    });
    return it != table.end() ? &*it : nullptr;
}

// The internal writer of slot when it is still one of publisher's writers:
// deleting a publisher's contents deletes it without telling this table.
DDS_DataWriter *liveWriter(DDS_Publisher *publisher, bool secure) {
    const std::shared_ptr<GroupSlots> slots = slotsOfGroup(publisher);
    if (slots == nullptr) {
        return nullptr;
    }
    // The slot is read under the mutex and checked without it, because the check takes the
    // publisher's entity lock and the mutex must stay a leaf.
    DDS_DataWriter *writer = nullptr;
    {
        std::lock_guard<std::mutex> lock(slots->mutex);
        if (WriterSlots *s = slotsOf(slots->writers, publisher)) {
            writer = s->writers[secure];
        }
    }
    if (writer == nullptr) {
        return nullptr;
    }
    // Compares the pointer with the publisher's list without dereferencing it, so a writer that is
    // already deleted does no harm to the check.
    if (DDS_Publisher_holdsWriterI(publisher, writer)) {
        return writer;
    }
    std::lock_guard<std::mutex> lock(slots->mutex);
    // Between the two locks another thread may have stored a new writer, so the slot is cleared
    // only if it still holds the pointer that was checked.
    if (WriterSlots *s = slotsOf(slots->writers, publisher); s != nullptr && s->writers[secure] == writer) {
        s->writers[secure] = nullptr;
    }
    return nullptr;
}

// A secure channel needs the participant's security plug-ins.
bool secureRefused(DDS_DomainParticipant *participant, bool secure, const char *method, const char *endpoint) {
    // True means that the endpoint must not be made, and the reason is logged. The plain channel
    // passes at once. Any endpoint name other than "DataReader" gets the DataWriter text.
    if (!secure || DDS_ParticipantSecurity_isOnI(participant)) {
        return false;
    }
    DDS_ChannelLog_exception(method, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                             std::strcmp(endpoint, "DataReader") == 0
                                 ? "Invalid trust configuration. Instance state consistency channel is not protected, "
                                   "but the local DataReader is"
                                 : "Invalid trust configuration. Instance state consistency channel is not protected, "
                                   "but the local DataWriter is");
    return true;
}

// The plain and the secure channel have topics of their own but share one type.
DDS_Topic *internalTopic(DDS_DomainParticipant *participant, bool secure, REDAWorker *worker, const char *method) {
    return DDS_Builtin_assertChannelTopicI(participant, kTopicNames[secure], DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME,
                                           DDS_InstanceStateDataResponseTypeSupport_register_type, worker, method);
}

bool readerQos(DDS_DataReaderQos *qos, DDS_DomainParticipant *participant, bool secure) {
    if (!DDS_Builtin_getDefaultCacheDataReaderQos(qos, participant, kTopicNames[secure])) {
        return false;
    }
    qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // This reader carries the recovery traffic itself, so it must not ask for recovery of its own
    // instances.
    qos->reliability.instance_state_consistency_kind = DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY;
    // Keep-all together with unlimited samples means that a later response does not push out an
    // earlier one that is still to be taken.
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos->representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_ZLIB;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    qos->protocol.meta_entity = DDS_BOOLEAN_TRUE;
    qos->protocol.rtps_reliable_reader.min_heartbeat_response_delay = DDS_Duration_t{0, 0};
    qos->protocol.rtps_reliable_reader.max_heartbeat_response_delay.sec = 0;
    qos->protocol.rtps_reliable_reader.heartbeat_suppression_duration.nanosec = 0;
    qos->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
    // A starting allocation and not a bound, since max_samples is unlimited.
    qos->resource_limits.initial_samples = 32;
    DDS_DomainParticipantQos p;
    // Initialized before the chain below, because finalize runs whichever step fails.
    DDS_DomainParticipantQos_initialize(&p);
    // The steps run in order and stop at the first failure, so the transports are copied only from
    // a participant QoS that was really read. The trailing false in the property call keeps this
    // local tuning value from being propagated to other participants.
    bool ok =
        DDS_PropertyQosPolicyHelper_add_property(
            &qos->property, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "512",
            DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
        DDS_DomainParticipant_get_qos(participant, &p) == DDS_RETCODE_OK &&
        DDS_StringSeq_copy(&qos->transport_selection.enabled_transports, &p.discovery.enabled_transports) != nullptr;
    // Runs after a failed chain as well, with whatever p then holds. The result is false in that
    // case, and assertInternalEndpoint creates nothing from the QoS.
    qos->transport_priority.value = p.discovery.metatraffic_transport_priority;
    DDS_DomainParticipantQos_finalize(&p);
    return ok;
}

}  // namespace

// Walks the publisher's writers under its entity lock and compares addresses only, so writer may
// point to a deleted object. A lock that cannot be taken gives false, as for a writer that is not
// found. The answer holds only while nobody deletes the writer after the lock is released.
bool DDS_Publisher_holdsWriterI(DDS_Publisher *publisher, const DDS_DataWriter *writer) {
    if (publisher == nullptr || writer == nullptr) {
        return false;
    }
    const DDS_EntityLock locked(&publisher->_entity);
    if (!locked.held()) {
        return false;
    }
    bool found = false;
    for (DDS_DataWriter *w = publisher->_writers; w != nullptr && !found; w = w->_next) {
        found = w == writer;
    }
    return found;
}

// Maps any writer's GUID to the GUID of the plain internal writer of the same publisher, under
// whose name a response is given. responder is written only when the result is true.
bool DDS_Publisher_responseWriterOfI(DDS_DomainParticipant *participant, const DDS_GUID_t &writer,
                                     DDS_GUID_t *responder) {
    // The participant's lock keeps its publishers alive while they are looked at.
    if (participant == nullptr) {
        return false;
    }
    const DDS_EntityLock participantLocked(&DDS_ParticipantHead_of(participant)->entity);
    if (!participantLocked.held()) {
        return false;
    }
    bool found = false;
    for (DDS_Publisher *publisher = DDS_DomainParticipant_publisherListI(participant); publisher != nullptr && !found;
         publisher = publisher->_next) {
        DDS_EntityLock locked(&publisher->_entity);
        if (!locked.held()) {
            // One publisher that cannot be locked does not end the search; the others are still
            // looked at.
            continue;
        }
        bool holds = false;
        for (DDS_DataWriter *w = publisher->_writers; w != nullptr && !holds; w = w->_next) {
            // Writers are matched by all 16 octets of the GUID, since the caller has no pointer to
            // the writer.
            holds = std::memcmp(guidOf(DDS_DataWriter_as_entity(w)).value, writer.value, 16) == 0;
        }
        // Released before liveWriter, which takes the same publisher's lock again through
        // DDS_Publisher_holdsWriterI.
        locked.release();
        // A publisher that holds the writer but has no internal writer leaves found false, so the
        // function then reports that there is no responder.
        if (DDS_DataWriter *own = holds ? liveWriter(publisher, false) : nullptr) {
            *responder = guidOf(DDS_DataWriter_as_entity(own));
            found = true;
        }
    }
    return found;
}

// Serves two callers: the creation of the internal writers, and the listener, which needs a writer
// QoS to go with the samples it copies to the user reader. The listener passes a null participant
// and gets the fixed settings alone. qos must be initialized by the caller, who also finalizes it
// on failure.
bool DDS_Builtin_getInstanceStateDataWriterQos(DDS_DataWriterQos *qos, DDS_DomainParticipant *participant, bool secure,
                                               REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_Builtin_getInstanceStateDataWriterQos";
    if (!DDS_Builtin_get_default_datawriter_qosI(qos, kTopicNames[secure],
                                                 secure ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Default builtin datawriter QoS");
        return false;
    }
    qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // Zero means that a write which finds no room fails at once instead of holding up the calling
    // thread.
    qos->reliability.max_blocking_time = DDS_Duration_t{0, 0};
    // The same rule as for the internal reader: the recovery channel does not recover itself.
    qos->reliability.instance_state_consistency_kind = DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY;
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
    qos->representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_ZLIB;
    qos->representation.compression_settings.writer_compression_level = 1;
    // In bytes: a response of 300 bytes is sent as it is, while one of 5000 is a candidate for
    // compression. Level 1 above favours speed over size.
    qos->representation.compression_settings.writer_compression_threshold = 1024;
    DDS_RtpsReliableWriterProtocol_t &rw = qos->protocol.rtps_reliable_writer;
    rw.heartbeat_period.sec = 1;
    // 250000000 ns is a quarter of a second, so heartbeats go out four times as often as at the
    // regular period of one second.
    rw.fast_heartbeat_period = DDS_Duration_t{0, 250000000};
    rw.late_joiner_heartbeat_period.sec = 1;
    // Without a limit, a reader that is slow to answer heartbeats is not given up as inactive for
    // that reason.
    rw.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    rw.heartbeats_per_max_samples = 100000000;
    // With both window sizes unlimited, unacknowledged responses do not stop further ones from
    // being sent.
    rw.min_send_window_size = DDS_LENGTH_UNLIMITED;
    rw.max_send_window_size = DDS_LENGTH_UNLIMITED;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    qos->protocol.meta_entity = DDS_BOOLEAN_TRUE;
    // A publishing thread does the sending, so the thread that writes a response does not wait on
    // the network.
    qos->publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    qos->batch.enable = DDS_BOOLEAN_FALSE;
    // Without a participant there are no discovery settings to take over; transports and priority
    // keep their defaults.
    if (participant == nullptr) {
        return true;
    }
    // Past this point there is a single way out through finalize, so failures set ok instead of
    // returning.
    DDS_DomainParticipantQos p;
    DDS_DomainParticipantQos_initialize(&p);
    bool ok = DDS_DomainParticipant_get_qos(participant, &p) == DDS_RETCODE_OK;
    if (!ok) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Participant QoS");
    } else if (DDS_StringSeq_copy(&qos->transport_selection.enabled_transports, &p.discovery.enabled_transports) ==
               nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "Enabled transports");
        ok = false;
    } else {
        // Responses travel over the transports used for discovery and with the same priority as
        // other builtin traffic.
        qos->transport_priority.value = p.discovery.metatraffic_transport_priority;
    }
    DDS_DomainParticipantQos_finalize(&p);
    return ok;
}

namespace {

// What the internal reader of a subscriber and the internal writer of a
// publisher do not share. The texts take "secure " or "" for their %s.
struct ReaderSide {
    using Group = DDS_Subscriber;
    using Endpoint = DDS_DataReader;
    using Qos = DDS_DataReaderQos;
    static constexpr const char *kMethod = "DDS_Subscriber_assertInstanceStateReader";
    static constexpr const char *kGroupMethod = "DDS_Subscriber_get_participant";
    static constexpr const char *kEndpoint = "DataReader";
    static constexpr const char *kTopicText = "Internal %sinstance state topic";
    static constexpr const char *kQosText = "Internal instance state datareader QoS";
    static constexpr const char *kCreateText = "Internal %sinstance state datareader";

    static DDS_Entity *entity(Group *g) { return &g->_entity; }
    // A reader's slot can be used as it stands, because unbinding clears it; a writer's slot has
    // to be checked first.
    static Endpoint *existing(Group *g, bool secure) { return DDS_Subscriber_instanceStateReaderI(g, secure); }
    static void initialize(Qos *q) { DDS_DataReaderQos_initialize(q); }
    static void finalize(Qos *q) { DDS_DataReaderQos_finalize(q); }
    static bool fill(Qos *q, DDS_DomainParticipant *p, bool secure, REDAWorker *) { return readerQos(q, p, secure); }
    // The listener is passed at creation and not set afterwards, so a response that arrives at
    // once already finds it. The mask names the two statuses for which the listener has callbacks.
    static Endpoint *create(Group *g, DDS_Topic *topic, const Qos *q) {
        return DDS_Subscriber_create_datareader(g, DDS_Topic_as_topicdescription(topic), q,
                                                &DDS_INSTANCE_STATE_READER_LISTENER_GLOBAL,
                                                DDS_DATA_AVAILABLE_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS);
    }
    // Used to undo a creation that has already failed as a whole, so a further error would change
    // nothing and is dropped.
    static void destroy(Group *g, Endpoint *e) { (void)DDS_Subscriber_delete_datareader(g, e); }
    // Under slots' mutex; may throw std::bad_alloc.
    static void store(GroupSlots &slots, Group *g, bool secure, Endpoint *e) {
        ReaderSlots *s = slotsOf(slots.readers, g);
        if (s == nullptr) {
            // The new row starts with both readers null and no filing under way. If push_back
            // throws, the table is as it was and the caller destroys the endpoint.
            slots.readers.push_back(ReaderSlots{g, groupOidOf(DDS_Subscriber_as_entity(g)), {}, 0});
            s = &slots.readers.back();
        }
        s->readers[secure] = e;
    }
};

struct WriterSide {
    using Group = DDS_Publisher;
    using Endpoint = DDS_DataWriter;
    using Qos = DDS_DataWriterQos;
    static constexpr const char *kMethod = "DDS_Publisher_assertInstanceStateWriter";
    static constexpr const char *kGroupMethod = "DDS_Publisher_get_participant";
    static constexpr const char *kEndpoint = "DataWriter";
    static constexpr const char *kTopicText = "%sinstance state topic";
    static constexpr const char *kQosText = "%sinstance state datawriter Qos";
    static constexpr const char *kCreateText = "%sinstance state datawriter";

    static DDS_Entity *entity(Group *g) { return &g->_entity; }
    static Endpoint *existing(Group *g, bool secure) { return liveWriter(g, secure); }
    static void initialize(Qos *q) { DDS_DataWriterQos_initialize(q); }
    static void finalize(Qos *q) { DDS_DataWriterQos_finalize(q); }
    static bool fill(Qos *q, DDS_DomainParticipant *p, bool secure, REDAWorker *worker) {
        return DDS_Builtin_getInstanceStateDataWriterQos(q, p, secure, worker);
    }
    static Endpoint *create(Group *g, DDS_Topic *topic, const Qos *q) {
        // The listener has no callbacks, and the empty mask agrees with that.
        return DDS_Publisher_create_datawriter(g, topic, q, &DDS_INSTANCE_STATE_WRITER_LISTENER_GLOBAL,
                                               DDS_STATUS_MASK_NONE);
    }
    static void destroy(Group *g, Endpoint *e) { (void)DDS_Publisher_delete_datawriter(g, e); }
    static void store(GroupSlots &slots, Group *g, bool secure, Endpoint *e) {
        // A publisher's row may be left over from a writer since deleted; it is then reused and
        // its slot overwritten.
        WriterSlots *s = slotsOf(slots.writers, g);
        if (s == nullptr) {
            slots.writers.push_back(WriterSlots{g, {}});
            s = &slots.writers.back();
        }
        s->writers[secure] = e;
    }
};

template <class Side>
void logFailure(const OVXLogMessageTemplate &logTemplate, const char *text, bool secure) {
    char message[96];
    // For a secure channel "%sinstance state topic" becomes "secure instance state topic", for a
    // plain one "instance state topic". A text without %s, such as ReaderSide's kQosText, ignores
    // the extra argument. Anything longer than 95 characters is cut off.
    std::snprintf(message, sizeof message, text, secure ? "secure " : "");
    DDS_ChannelLog_exception(Side::kMethod, logTemplate, message);
}

// Makes sure group holds its internal endpoint of the channel. Under the
// participant's lock, so that endpoints made at once share one.
template <class Side>
bool assertInternalEndpoint(typename Side::Group *group, bool secure, REDAWorker *worker) {
    DDS_DomainParticipant *participant = group != nullptr ? Side::entity(group)->_participant : nullptr;
    if (participant == nullptr) {
        DDS_ChannelLog_exception(Side::kGroupMethod, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    // Callers may pass a null worker; one is then looked up for the calling thread, and without it
    // nothing is created.
    if (worker == nullptr && (worker = ddsparticipant::workerOf(participant, Side::kMethod)) == nullptr) {
        return false;
    }
    // First look without the participant's lock, so the common case of an existing endpoint stays
    // cheap.
    if (Side::existing(group, secure) != nullptr) {
        return true;
    }
    DDS_EntityLock locked(&DDS_ParticipantHead_of(participant)->entity);
    if (!locked.held()) {
        DDS_ChannelLog_exception(Side::kMethod, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "DomainParticipant");
        return false;
    }
    // Second look, now under the lock. If two threads both found nothing above, the first to get
    // the lock creates the endpoint and the second finds it here; without this check there would
    // be two.
    bool ok = Side::existing(group, secure) != nullptr;
    if (!ok && !secureRefused(participant, secure, Side::kMethod, Side::kEndpoint)) {
        const DDS_DomainParticipantMonitoringInternalScope internal;
        DDS_Topic *topic = internalTopic(participant, secure, worker, Side::kMethod);
        typename Side::Qos qos;
        // Done before the branches because every one of them reaches the finalize below.
        Side::initialize(&qos);
        typename Side::Endpoint *endpoint = nullptr;
        if (topic == nullptr) {
            logFailure<Side>(OVX_LOG_FAILED_TO_ASSERT_TEMPLATE, Side::kTopicText, secure);
        } else if (!Side::fill(&qos, participant, secure, worker)) {
            logFailure<Side>(OVX_LOG_FAILED_TO_GET_TEMPLATE, Side::kQosText, secure);
        } else if ((endpoint = Side::create(group, topic, &qos)) == nullptr) {
            logFailure<Side>(OVX_LOG_FAILED_TO_CREATE_TEMPLATE, Side::kCreateText, secure);
        } else {
            // The endpoint exists but is not in the table yet. If it cannot be recorded it is
            // destroyed, since later lookups would miss it and the next assertion would make
            // another.
            try {
                const std::shared_ptr<GroupSlots> slots = slotsOfParticipant(participant, true);
                if (slots == nullptr) {
                    // Sends a missing record down the same path as a failed allocation.
                    throw std::bad_alloc();
                }
                // Unwinding releases this lock before the handler runs, so the endpoint is not
                // destroyed with the mutex held.
                std::lock_guard<std::mutex> lock(slots->mutex);
                Side::store(*slots, group, secure, endpoint);
                ok = true;
            } catch (const std::bad_alloc &) {
                Side::destroy(group, endpoint);
            }
        }
        Side::finalize(&qos);
    }
    return ok;
}

}  // namespace

// Can be called repeatedly: true means that the reader is there, whether it was just made or
// existed before.
bool DDS_Subscriber_assertInstanceStateReader(DDS_Subscriber *subscriber, bool secure, REDAWorker *worker) {
    return assertInternalEndpoint<ReaderSide>(subscriber, secure, worker);
}

bool DDS_Publisher_assertInstanceStateWriter(DDS_Publisher *publisher, bool secure, REDAWorker *worker) {
    return assertInternalEndpoint<WriterSide>(publisher, secure, worker);
}

// The mutex is released on return, so the caller has to make sure by other means that the reader
// is not deleted while it is in use.
DDS_DataReader *DDS_Subscriber_instanceStateReaderI(DDS_Subscriber *subscriber, bool secure) {
    const std::shared_ptr<GroupSlots> slots = slotsOfGroup(subscriber);
    if (slots == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(slots->mutex);
    const ReaderSlots *s = slotsOf(slots->readers, subscriber);
    return s != nullptr ? s->readers[secure] : nullptr;
}

// Not a pure lookup: a slot whose writer is gone is cleared on the way, and the result is then
// null.
DDS_DataWriter *DDS_Publisher_instanceStateWriterI(DDS_Publisher *publisher, bool secure) {
    return liveWriter(publisher, secure);
}

// To be called while the reader still exists, because it may block until filings with the reader
// are done. A thread that is itself inside such a filing must not call it, as it would wait for
// its own count to fall. Readers that are not in the table are ignored.
void DDS_InstanceStateEndpoints_unbindReaderI(DDS_DataReader *reader) {
    const std::shared_ptr<GroupSlots> slots = slotsOfParticipant(DDS_Builtin_participantOfReaderI(reader));
    if (slots == nullptr || reader == nullptr) {
        return;
    }
    std::vector<ReaderSlots> &readers = slots->readers;
    std::unique_lock<std::mutex> lock(slots->mutex);
    // Found anew after each wait: the table may grow meanwhile.
    const auto find = [&readers, reader] {
        return std::find_if(readers.begin(), readers.end(), [reader](const ReaderSlots &s) {
            return s.readers[0] == reader || s.readers[1] == reader;
        });
    };
    auto it = find();
    if (it == readers.end()) {
        return;
    }
    // Filings pick readers[0] only, so the secure reader can go without waiting.
    if (it->readers[0] == reader) {
        // Waiting releases the mutex, which lets filings finish. New ones may still choose this
        // reader until its slot is cleared, but that happens under the same hold of the mutex in
        // which busy was seen to be 0, so none can slip in between.
        slots->idle.wait(lock, [&] {
            it = find();
            return it == readers.end() || it->busy == 0;
        });
        // Another call may have unbound the reader during the wait, and then there is nothing left
        // to clear.
        if (it == readers.end()) {
            return;
        }
    }
    it->readers[it->readers[0] == reader ? 0 : 1] = nullptr;
    // An empty row must go, because mayGo judges by whether the table has rows. The iterator is
    // invalid after the erase.
    if (it->readers[0] == nullptr && it->readers[1] == nullptr) {
        readers.erase(it);
    }
}

// Finds the subscriber by its object id, pins its plain reader with busy, files the response
// without the mutex and then unpins the reader. False means that the filing failed.
bool DDS_InstanceStateEndpoints_fileResponseI(DDS_DomainParticipant *participant, std::uint32_t groupOid,
                                              const DDS_GUID_t *responder,
                                              const DDS_InstanceStateDataResponse *response, REDAWorker *worker) {
    const std::shared_ptr<GroupSlots> slots = slotsOfParticipant(participant);
    DDS_DataReader *reader = nullptr;
    if (slots != nullptr) {
        std::lock_guard<std::mutex> lock(slots->mutex);
        for (ReaderSlots &s : slots->readers) {
            // A row that has only a secure reader is passed over.
            if (s.groupOid == groupOid && s.readers[0] != nullptr) {
                reader = s.readers[0];
                // Raised under the same lock as the choice, so the reader cannot be unbound
                // between being found and being used.
                ++s.busy;
                break;
            }
        }
    }
    if (reader == nullptr) {
        return true;  // no reader of that subscriber recovers: nobody asked
    }
    const DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    // Runs without the mutex, as filing can lead into the reader's listener. Without a given
    // responder, the change is filed under the writer named in the response itself.
    const bool filed =
        DDS_DataReader_feed_remote_writer_queueI(reader, responder != nullptr ? responder : &response->writer_guid,
                                                 response, &params, PRES_PS_CHANGE_WRITE, worker);
    // slots cannot be null here, since reader would then be null and the function would have
    // returned above.
    std::lock_guard<std::mutex> lock(slots->mutex);
    // The row is searched again by reader: other rows may have been added or erased during the
    // filing, so a reference kept from the first loop could dangle.
    for (ReaderSlots &s : slots->readers) {
        if (s.readers[0] == reader) {
            OVX_ASSERT(s.busy > 0);
            --s.busy;
        }
    }
    // Wakes all waiters, because several unbinds may wait for different readers and each checks
    // its own row.
    slots->idle.notify_all();
    return filed;
}

// Sends a request in two layers: the instance state request is serialized and becomes the body of
// a service request, which is serialized in turn and written on the builtin channel. Success means
// that the request was written, not that an answer came.
DDS_ReturnCode_t DDS_DataReader_request_instance_statesI(DDS_DataReader *reader, const DDS_GUID_t *writer) {
    static const char *const METHOD_NAME = "DDS_DataReader_request_instance_statesI";
    if (reader == nullptr || writer == nullptr || reader->_subscriber == nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, reader == nullptr ? "self" : "writer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = reader->_subscriber->_entity._participant;
    // Both start zeroed, because the finalize calls at the end also run when an initialize failed
    // or was never reached.
    DDS_InstanceStateRequestData body{};
    DDS_ServiceRequest request{};
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
    if (DDS_InstanceStateRequestData_initialize(&body) && DDS_ServiceRequest_initialize(&request)) {
        body.writer_guid = *writer;
        // The number by which DDS_InstanceStateEndpoints_fileResponseI finds the subscriber when
        // the answer arrives.
        body.reader_group_oid = groupOidOf(DDS_Subscriber_as_entity(reader->_subscriber));
        request.service_id = DDS_INSTANCE_STATE_SERVICE_REQUEST_ID;
        request.instance_id = guidOf(DDS_DataReader_as_entity(reader));
        std::vector<unsigned char> cdr;
        REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
        // The order matters: from_array copies the serialized body into the request, and only then
        // is cdr reused for the request as a whole. A failing step skips the rest, and all of them
        // share one log line.
        if (worker != nullptr && toCdr(DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer, body, cdr) &&
            DDS_OctetSeq_from_array(&request.request_body, cdr.data(), static_cast<DDS_Long>(cdr.size())) &&
            toCdr(DDS_ServiceRequestPlugin_serialize_to_cdr_buffer, request, cdr) &&
            PRESParticipant_writeBuiltinChannelSample(DDS_ParticipantHead_of(participant)->core,
                                                      DDS_SERVICE_REQUEST_TOPIC_NAME, cdr.data(),
                                                      static_cast<std::uint32_t>(cdr.size()), nullptr, worker)) {
            rc = DDS_RETCODE_OK;
        } else {
            DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "send instance state request");
        }
    }
    DDS_ServiceRequest_finalize(&request);
    DDS_InstanceStateRequestData_finalize(&body);
    return rc;
}

void DDS_InstanceStateEndpoints_onWriterRegainedI(PRESPsReader *core, const MIGRtpsGuid *writer, REDAWorker *) {
    // The user object is an area whose first entry is a pointer to the DDS reader, hence the extra
    // dereference.
    void *area = core != nullptr ? PRESPsReader_getUserObject(core) : nullptr;
    DDS_DataReader *reader = area != nullptr ? *static_cast<DDS_DataReader **>(area) : nullptr;
    // The core can still report on a reader that is no longer usable, and such a report is dropped
    // without a log line.
    if (writer == nullptr || !DDS_DataReader_is_validI(reader, nullptr)) {
        return;
    }
    DDS_GUID_t guid{};
    OVXOsapiGuid_toOctets(writer, guid.value);
    // A failure is logged by the request; the next regain asks again.
    (void)DDS_DataReader_request_instance_statesI(reader, &guid);
}

namespace {

// The entries of one list of a response, in the core's form.
void addEntries(std::vector<PRESInstanceStateEntry> &out, const DDS_InstanceUpdateDataSeq *list,
                PRESPsChangeKind state) {
    // A missing list counts as an empty one.
    const DDS_Long n = list != nullptr ? DDS_InstanceUpdateDataSeq_get_length(list) : 0;
    for (DDS_Long i = 0; i < n; ++i) {
        const DDS_InstanceUpdateData *u = DDS_InstanceUpdateDataSeq_get_reference(list, i);
        if (u->key_hash == nullptr) {
            continue;  // an instance without its key cannot be told apart
        }
        PRESInstanceStateEntry e{};
        std::memcpy(e.keyHash, *u->key_hash, 16);
        // Entries do not carry their state in the response; it follows from the list they stand
        // in.
        e.state = state;
        e.timestamp = OVXNtpTime{u->last_update_timestamp.sec, u->last_update_timestamp.frac};
        e.sn = u->update_sequence_number;
        out.push_back(e);
    }
}

// Loaned samples need not lie next to each other, so their addresses are collected one by one.
// Samples without data are included, which keeps index i here in step with index i of the infos.
bool pointersOf(DDS_InstanceStateDataResponseSeq *samples, std::vector<void *> &out) {
    try {
        for (DDS_Long i = 0; i < DDS_InstanceStateDataResponseSeq_get_length(samples); ++i) {
            out.push_back(DDS_InstanceStateDataResponseSeq_get_reference(samples, i));
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool dispatchResponse(DDS_DomainParticipant *participant, const DDS_InstanceStateDataResponse &r, REDAWorker *worker) {
    std::vector<PRESInstanceStateEntry> entries;
    try {
        // The three lists become one array, told apart by state: 2 alive, 1 disposed and 0
        // unregistered instances give 3 entries, the disposed one last.
        addEntries(entries, r.alive_instances, PRES_PS_CHANGE_WRITE);
        addEntries(entries, r.disposed_instances, PRES_PS_CHANGE_DISPOSE);
        addEntries(entries, r.unregistered_instances, PRES_PS_CHANGE_UNREGISTER);
    } catch (const std::bad_alloc &) {
        return false;
    }
    PRESInstanceStateResponse core{};
    OVXOsapiGuid_fromOctets(r.writer_guid.value, &core.writer);
    core.completeSnapshot = r.complete_snapshot != DDS_BOOLEAN_FALSE;
    // Points into the local vector without copying, so entries must not change or go away before
    // the dispatch returns.
    core.entries = entries.data();
    core.count = entries.size();
    MIGRtpsGuid reader{};
    // The response names the reader that asked, and the core applies the entries to that one.
    OVXOsapiGuid_fromOctets(r.reader_guid.value, &reader);
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(participant);
    return PRESPsService_dispatchInstanceStateResponse(head->ps_service, head->domain_id, &core, &reader, worker);
}

}  // namespace

extern "C" {

DDS_C_API DDS_Boolean DDS_InstanceStateListener_addSamplesToUserReader(DDS_DataReader *reader,
                                                                       DDS_InstanceStateDataResponseSeq *samples,
                                                                       DDS_SampleInfoSeq *infos) {
    static const char *const METHOD_NAME = "DDS_InstanceStateListener_addSamplesToUserReader";
    DDS_Subscriber *subscriber = reader != nullptr ? reader->_subscriber : nullptr;
    DDS_Boolean ok = DDS_BOOLEAN_TRUE;
    // The callback runs for the user's reader of the topic in this same subscriber. It reports
    // failure through ok, since the return value only tells whether there was such a reader.
    const bool hasUser =
        subscriber != nullptr &&
        DDS_Builtin_withChannelReaderI(
            subscriber->_entity._participant, DDS_INSTANCE_STATE_TOPIC_NAME,
            [&](DDS_DataReader *user) {
                DDS_DataWriterQos qos;
                DDS_DataWriterQos_initialize(&qos);
                std::vector<void *> buffer;
                // With a null participant this needs neither a worker nor the participant's QoS;
                // the plain variant is used for every response.
                if (!DDS_Builtin_getInstanceStateDataWriterQos(&qos, nullptr, false, nullptr)) {
                    DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                                             "instance state datawriter qos");
                    ok = DDS_BOOLEAN_FALSE;
                } else if (!pointersOf(samples, buffer)) {
                    DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "discontiguous buffer");
                    ok = DDS_BOOLEAN_FALSE;
                } else if (!DDS_Builtin_addSamplesToUnkeyedUserReader(user, DDS_INSTANCE_STATE_TOPIC_NAME, infos,
                                                                      buffer.data(), &qos)) {
                    DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                             "samples to cache data reader for topic "
                                             "DDSInstanceStateDataResponse");
                    ok = DDS_BOOLEAN_FALSE;
                }
                DDS_DataWriterQos_finalize(&qos);
            },
            subscriber);
    // An application that has not created a reader for this topic is the normal case and counts as
    // success.
    return hasUser ? ok : DDS_BOOLEAN_TRUE;
}

DDS_C_API void DDS_InstanceStateListener_onDataAvailable(void *, DDS_DataReader *reader) {
    static const char *const METHOD_NAME = "DDS_InstanceStateListener_onDataAvailable";
    auto *typed = DDS_InstanceStateDataResponseDataReader_narrow(reader);
    DDS_Subscriber *subscriber = reader != nullptr ? reader->_subscriber : nullptr;
    if (typed == nullptr || subscriber == nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "narrowing instance state response reader");
        return;
    }
    DDS_DomainParticipant *participant = subscriber->_entity._participant;
    const auto dispatchBatch = [&](DDS_InstanceStateDataResponseSeq &samples, DDS_SampleInfoSeq &infos) {
        // The user's copy comes first, while the samples are on loan. Its failure is logged but
        // does not keep the core from getting the responses.
        if (!DDS_InstanceStateListener_addSamplesToUserReader(reader, &samples, &infos)) {
            DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "samples to user instance state DataReader");
        }
        bool failed = false;
        REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
        // The first failure ends this batch only; the outer loop still goes on to the next take.
        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos) && !failed; ++i) {
            // Samples without data hold no response to apply, although they were passed on with
            // the user's batch above.
            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                continue;
            }
            // A missing worker matters only once there is a response to dispatch, so a batch
            // without data does not report a failure.
            if (worker == nullptr) {
                failed = true;
            } else if (!dispatchResponse(participant, *DDS_InstanceStateDataResponseSeq_get_reference(&samples, i),
                                         worker)) {
                DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "instance state response");
                failed = true;
            }
        }
        if (failed) {
            DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "dispatching instance state responses");
        }
    };
    // Takes again until nothing is left, so responses that arrive during the dispatch are handled
    // in the same call.
    for (;;) {
        bool returned = true;
        const DDS_ReturnCode_t rc =
            DDS_Builtin_takeAllLoanedI<DDS_InstanceStateDataResponseDataReader, DDS_InstanceStateDataResponseSeq>(
                typed, &DDS_InstanceStateDataResponseDataReader_take,
                &DDS_InstanceStateDataResponseDataReader_return_loan, dispatchBatch, &returned);
        if (rc != DDS_RETCODE_OK) {
            if (rc != DDS_RETCODE_NO_DATA) {
                DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                                         "taking instance state response samples");
            }
            return;
        }
        // Ends the loop when a loan could not be given back, rather than taking more samples on
        // top of it.
        if (!returned) {
            DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "instance state response loan");
            return;
        }
    }
}

// Passes on the topic name and subscriber by which
// DDS_InstanceStateListener_addSamplesToUserReader finds its reader, so that both act on the same
// user reader.
DDS_C_API void DDS_InstanceStateListener_onSubscriptionMatched(void *, DDS_DataReader *reader,
                                                               const DDS_SubscriptionMatchedStatus *status) {
    DDS_Subscriber *subscriber = reader != nullptr ? reader->_subscriber : nullptr;
    DDS_Builtin_deleteQueueOfUnmatchedWriterI(subscriber != nullptr ? subscriber->_entity._participant : nullptr,
                                              status, DDS_INSTANCE_STATE_TOPIC_NAME, subscriber);
}

// Initialized by position, so the order must follow the fields of DDS_DataReaderListener. The two
// callbacks set here are those named in the mask in ReaderSide::create.
const DDS_DataReaderListener DDS_INSTANCE_STATE_READER_LISTENER_GLOBAL = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &DDS_InstanceStateListener_onDataAvailable,
    &DDS_InstanceStateListener_onSubscriptionMatched,
    nullptr};
// All callbacks are null, since the internal writers have no event to act on.
const DDS_DataWriterListener DDS_INSTANCE_STATE_WRITER_LISTENER_GLOBAL = {};

}  // extern "C"
