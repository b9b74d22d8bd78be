// Our side of the interoperability runs: a writer or a reader written
// against our public C API only (types from the type-code factory, samples
// as dynamic data). It takes the same key=value arguments, prints the same
// lines and waits for its go the same way as the peer's program
// (tests/interop/peer/InteropPeer.c).
#include "interop/OursRoles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "interop/GoSignal.h"
#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "core/osapi/Heap.h"

namespace interop {

namespace {

using Clock = std::chrono::steady_clock;
using nettest::say;

// Holds the key=value arguments as text. A value is converted only when it is asked for, so an
// unknown key stays in the map unnoticed, and each call site gives its own fallback.
struct Options {
    std::map<std::string, std::string> values;
    std::string text(const char *key, const char *fallback) const {
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    // The fallback stands in for a missing key only. A key that is there with empty or non-numeric
    // text goes through atoi and gives 0, so "go=yes" reads as off, not as on.
    int number(const char *key, int fallback) const {
        const auto it = values.find(key);
        return it == values.end() ? fallback : std::atoi(it->second.c_str());
    }
};

// Splits each argument at its first '=', so "key=a=b" gives the value "a=b". Arguments without '='
// are dropped, and when a key is repeated the last one wins.
Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (const auto eq = a.find('='); eq != std::string::npos) {
            o.values[a.substr(0, eq)] = a.substr(eq + 1);
        }
    }
    return o;
}

// Upper limit for topics=, which run applies by clamping: topics=100 makes 64 endpoints, topics=0
// makes one.
constexpr int kMaxTopics = 64;

// The shapes members under the extensibility of the type's name; the blob
// of the fragmented runs. Member ids are the sequential ones of IDL.
// The rich and evolved types come from XML.
DDS_TypeCode *makeType(const std::string &type) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // These type names take the early return below, before the member sequence is set up, so there
    // is nothing to release on that path. A null result is left for run to notice.
    static const std::pair<const char *, const char *> fromXml[] = {
        {"rich", "RichShape"}, {"grow", "GrowShape"}, {"evolved", "EvolvedShape"}};
    for (const auto &[key, name] : fromXml) {
        if (type == key) {
            return DDS_TypeCodeFactory_create_tc_from_xml_file(
                factory, DDS_C_INTEROP_TYPES_XML, name, nullptr, static_cast<DDS_Long>(DDS_TYPECODE_LENGTH_UNBOUNDED),
                static_cast<DDS_Long>(DDS_TYPECODE_LENGTH_UNBOUNDED), &ex);
        }
    }
    DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *made = nullptr;
    // Fills slot i of the sequence, and i serves as the member id too. The sequence must already
    // have been grown past i by ensure_length, as the reference points straight into it.
    auto member = [&](DDS_Long i, const char *name, DDS_TypeCode *t, bool key) {
        DDS_StructMember *m = DDS_StructMemberSeq_get_reference(&members, i);
        m->name = const_cast<char *>(name);
        m->type = t;
        m->is_key = key ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        m->id = i;
    };
    if (type == "blob") {
        DDS_TypeCode *octets =
            DDS_TypeCodeFactory_create_sequence_tc(factory, DDS_TYPECODE_LENGTH_UNBOUNDED, &DDS_g_tc_octet, &ex);
        DDS_StructMemberSeq_ensure_length(&members, 2, 2);
        member(0, "id", &DDS_g_tc_long, true);
        member(1, "data", octets, false);
        made = DDS_TypeCodeFactory_create_struct_tc_ex(factory, "Blob", DDS_FINAL_EXTENSIBILITY, &members, &ex);
        // The struct type code is returned and used after this, so it must not depend on the
        // member type codes: they are ours and are deleted as soon as the struct is made.
        DDS_TypeCodeFactory_delete_tc(factory, octets, &ex);
    } else {
        struct Kind {
            const char *type, *name;
            DDS_ExtensibilityKind extensibility;
        };
        static const Kind kinds[] = {{"shape", "ShapeType", DDS_FINAL_EXTENSIBILITY},
                                     {"final", "FinalShape", DDS_FINAL_EXTENSIBILITY},
                                     {"appendable", "AppendableShape", DDS_EXTENSIBLE_EXTENSIBILITY},
                                     {"mutable", "MutableShape", DDS_MUTABLE_EXTENSIBILITY},
                                     {"app", "App", DDS_EXTENSIBLE_EXTENSIBILITY}};
        // A type name that is not in the table is no error: it ends up as the plain ShapeType.
        const Kind *kind = &kinds[0];
        for (const Kind &k : kinds) {
            if (type == k.type) {
                kind = &k;
            }
        }
        // The bound of 128 is what the second lifecycle key is cut to fit: at most 126 characters
        // of the key plus "_B".
        DDS_TypeCode *color = DDS_TypeCodeFactory_create_string_tc(factory, 128, &ex);
        // App: the peer's type of that name but for shapesize, a string.
        DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(factory, 64, &ex);
        DDS_StructMemberSeq_ensure_length(&members, 4, 4);
        member(0, "color", color, true);
        member(1, "x", &DDS_g_tc_long, false);
        member(2, "y", &DDS_g_tc_long, false);
        member(3, "shapesize", type == "app" ? text : &DDS_g_tc_long, false);
        made = DDS_TypeCodeFactory_create_struct_tc_ex(factory, kind->name, kind->extensibility, &members, &ex);
        DDS_TypeCodeFactory_delete_tc(factory, text, &ex);
        DDS_TypeCodeFactory_delete_tc(factory, color, &ex);
    }
    DDS_StructMemberSeq_finalize(&members);
    return made;
}

// Octet i of blob id, computed by the writer when it fills a sample and again by the reader when
// it checks one, so no reference data travels with it. For id 3 and i 10: 310 + 3 = 313, and the
// low eight bits give 57. The id shifts the whole pattern, so octets of another sample show up as
// bad. The peer's program must use the same formula.
DDS_Octet blobOctet(DDS_Long id, DDS_UnsignedLong i) {
    return static_cast<DDS_Octet>((i * 31u + static_cast<DDS_UnsignedLong>(id)) & 0xffu);
}

// Splits milliseconds into seconds and nanoseconds: 1500 becomes 1 s and 500000000 ns. The value
// must not be negative, because the remainder is cast to an unsigned type; callers check for > 0
// or clamp to 0 first.
DDS_Duration_t millis(int ms) { return {ms / 1000, static_cast<DDS_UnsignedLong>(ms % 1000) * 1000000u}; }

// Taken from the steady clock, so deadlines built on it do not move when the wall clock is set.
// The value only means something compared with another nowMs of the same process; source
// timestamps come from the participant's clock instead.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The word after INCOMPATIBLE in the output. Policies without a case of their own come out as
// OTHER, so a run that tests a new policy needs a case here to tell it apart.
const char *policyName(DDS_QosPolicyId_t id) {
    switch (id) {
        case DDS_DURABILITY_QOS_POLICY_ID:
            return "DURABILITY";
        case DDS_DEADLINE_QOS_POLICY_ID:
            return "DEADLINE";
        case DDS_LIVELINESS_QOS_POLICY_ID:
            return "LIVELINESS";
        case DDS_PARTITION_QOS_POLICY_ID:
            return "PARTITION";
        case DDS_RELIABILITY_QOS_POLICY_ID:
            return "RELIABILITY";
        case DDS_OWNERSHIP_QOS_POLICY_ID:
            return "OWNERSHIP";
        case DDS_DESTINATIONORDER_QOS_POLICY_ID:
            return "DESTINATION_ORDER";
        case DDS_LIFESPAN_QOS_POLICY_ID:
            return "LIFESPAN";
        case DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID:
            return "TYPE_CONSISTENCY";
        case DDS_DATA_REPRESENTATION_QOS_POLICY_ID:
            return "DATA_REPRESENTATION";
        default:
            return "OTHER";
    }
}

// What one run owns and remembers: the entities that run creates, and what pollSide and
// printSample have already reported, so that they print changes and not states. It cannot be
// copied, because the destructor deletes what the pointers refer to.
struct Side {
    Options o;
    bool writer = false;
    DDS_DomainParticipant *participant = nullptr;
    DDS_TypeCode *type = nullptr;
    // Creates and deletes the dynamic samples as well as registering the type, so it has to
    // outlive each sample made from it.
    DDS_DynamicDataTypeSupport *support = nullptr;
    // One writer for each topic, in topic order. Slot 0 is the one whose statuses are polled;
    // after delete=1 it holds the weaker writer, or null if there is none, so pollSide checks it
    // before use.
    std::vector<DDS_DataWriter *> writers;
    // With exclusive=1, the weaker writer that takes over once the first
    // writer is gone (delete=1).
    DDS_DataWriter *weaker = nullptr;
    // In topic order too: the position in this vector is the index that tagtopic=1 prints.
    std::vector<DDS_DataReader *> readers;
    // Stays null unless builtin= or a reader's lookup= asked for it, and printBuiltin then does
    // nothing. It belongs to the participant's builtin subscriber and shows the opposite side's
    // kind of endpoint.
    DDS_DataReader *builtin = nullptr;
    // MATCHED is printed once in a run. UNMATCHED can be printed again, and its flag is what lets
    // a reader with unmatch=1 finish.
    bool saidMatched = false, saidUnmatched = false;
    DDS_Long lastMatched = 0;
    // The highest incompatible-QoS total reported so far. The middleware's count only grows, so a
    // larger total means something new to print.
    DDS_Long incompatible = 0;
    // Pairs of printed key and end state already told. The state is part of the pair, so a key
    // that is first without writers and later disposed gives two STATE lines.
    std::set<std::pair<std::string, DDS_InstanceStateKind>> ended;
    // When the next MEMORY line is due. Starting at 0 makes the first poll print one at once, as a
    // baseline.
    long long memoryDueMs = 0;

    Side() = default;
    Side(const Side &) = delete;
    Side &operator=(const Side &) = delete;
    ~Side() {
        // The order matters. A participant cannot be deleted while it still contains entities, and
        // the type support and the type code are in use by those entities until they are gone.
        // Since run keeps its Side on the stack, each early return passes through here, with
        // whatever had been made by then.
        if (participant != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
        }
        if (support != nullptr) {
            DDS_DynamicDataTypeSupport_delete(support);
        }
        if (type != nullptr) {
            DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), type, &ex);
        }
        // Comes last, since the factory instance is needed for deleting the participant and can
        // only be finalized once no participant is left.
        DDS_DomainParticipantFactory_finalize_instance();
    }
};

bool setList(DDS_StringSeq *seq, const char *text) {
    return DDS_StringSeq_from_delimited_string(seq, text, ',') == DDS_RETCODE_OK;
}

// UDPv4 with the standard multicast group for discovery and the loopback
// address as a unicast peer, or with the two hosts the other host's address
// (peer=); which interfaces to use is the library's own choice.
bool makeParticipant(Side &s) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    // Must be a string from the DDS allocator, because finalizing the QoS below frees it. A
    // literal here would be freed as heap memory.
    qos.participant_name.name = DDS_String_dup("interop");
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    const std::string peers = "builtin.udpv4://239.255.0.1,builtin.udpv4://" + s.o.text("peer", "127.0.0.1");
    bool ok = setList(&qos.discovery.initial_peers, peers.c_str()) &&
              setList(&qos.discovery.multicast_receive_addresses, "builtin.udpv4://239.255.0.1");
    // lookup=1: both sides run the type-lookup service; typelookup=1: ours
    // runs it, as a user turns it on, and keeps its own types.
    if (s.o.number("lookup", 0) != 0 || s.o.number("typelookup", 0) != 0) {
        // Adds the channel to those enabled by default, which have to stay on for ordinary
        // discovery.
        qos.discovery_config.enabled_builtin_channels |= DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL;
    }
    if (const int lease = s.o.number("lease", 0); lease > 0) {
        qos.discovery_config.participant_liveliness_lease_duration = millis(lease);
        // Asserting four times in a lease leaves room for lost announcements: lease=1000 asserts
        // every 250 ms, so a participant is not declared gone because of one missing packet.
        qos.discovery_config.participant_liveliness_assert_period = millis(lease / 4);
    }
    if (ok) {
        // The domain is fixed at 0, so the other program has to join domain 0 as well. If the peer
        // list could not be parsed, no participant is made and the null pointer reports it.
        s.participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, 0);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return s.participant != nullptr;
}

// Registers the type under the name in its own type code. run creates its topics with that same
// name, so the two must stay in step. The support is stored in the Side even if registering fails,
// and is released there.
bool registerType(Side &s, DDS_TypeCode *type) {
    DDS_DynamicDataTypeSupportProperty property = DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT;
    property.serialization.max_size_serialized = -1;  // the fragmented runs' samples have no bound
    s.support = DDS_DynamicDataTypeSupport_new(type, &property);
    return s.support != nullptr && DDS_DynamicDataTypeSupport_register_type(
                                       s.support, s.participant, DDS_TypeCode_name(type, nullptr)) == DDS_RETCODE_OK;
}

template <typename Qos>
void applyCommon(const Options &o, Qos &qos) {
    // Set explicitly both ways, because the DDS defaults differ: a writer is reliable by default
    // and a reader best effort. Without reliable=1 both ends are then best effort.
    qos.reliability.kind = o.number("reliable", 0) ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    // How long a reliable write may block when there is no room for the sample, which mostly
    // concerns keepall=1 with a reader that takes slowly.
    qos.reliability.max_blocking_time = millis(10000);
    if (o.number("appack", 0)) {
        qos.reliability.acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
    }
    qos.durability.kind = o.number("durable", 0) ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
    qos.history.kind = o.number("keepall", 0) ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
    // Only KEEP_LAST uses the depth, and it counts samples per instance. All samples of a shape
    // run share one key, or two with lifecycle=1, so a count above the depth can push out samples
    // that were not taken yet.
    qos.history.depth = o.number("depth", 100);
    // The same lease= also sets the participant's lease in makeParticipant, so both the endpoint's
    // and the participant's liveliness follow one argument.
    if (const int lease = o.number("lease", 0); lease > 0) {
        qos.liveliness.lease_duration = millis(lease);
    }
    if (o.number("exclusive", 0)) {
        qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    }
    if (o.number("bysource", 0)) {
        qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    }
    // Durations below a second, the same on both sides: equal must match.
    if (const int ms = o.number("deadline", 0); ms > 0) {
        qos.deadline.period = millis(ms);
    }
    if (const int ms = o.number("latency", 0); ms > 0) {
        qos.latency_budget.duration = millis(ms);
    }
    // Lifespan is a writer policy and the reader QoS has no such member. The compile-time test
    // drops this block when the template is instantiated for a reader, where it would not compile.
    if constexpr (std::is_same_v<Qos, DDS_DataWriterQos>) {
        if (const int ms = o.number("lifespan", 0); ms > 0) {
            qos.lifespan.duration = millis(ms);
        }
    }
    if (const int xcdr = o.number("xcdr", 0); xcdr != 0) {
        // Exactly one representation is listed, so the run cannot fall back on another. xcdr=2
        // selects XCDR2, any other non-zero value XCDR1, and 0 leaves the library's default list
        // alone.
        DDS_DataRepresentationIdSeq_ensure_length(&qos.representation.value, 1, 1);
        *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) =
            xcdr == 2 ? DDS_XCDR2_DATA_REPRESENTATION : DDS_XCDR_DATA_REPRESENTATION;
    }
}

template <typename Qos>
void applyPartition(const std::string &partition, Qos &qos) {
    // An empty name gives an empty list, which is the default partition. The function also serves
    // QoS read back from a live entity, so a list that already holds names is cut to one or none.
    DDS_StringSeq_ensure_length(&qos.partition.name, partition.empty() ? 0 : 1, 1);
    if (!partition.empty()) {
        // The slot may already own a string, from ensure_length or from the earlier partition, so
        // it is freed before it is replaced. The new one is duplicated because the QoS frees it
        // when finalized.
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.partition.name, 0));
        *DDS_StringSeq_get_reference(&qos.partition.name, 0) = DDS_String_dup(partition.c_str());
    }
}

// coherent=N: the writer writes sets of N samples, which the reader takes
// whole or not at all.
template <typename Qos>
void applyCoherent(const Options &o, Qos &qos) {
    // Put on the publisher and the subscriber alike: presentation is a requested/offered policy,
    // and a subscriber asking for coherent access does not match a publisher that does not offer
    // it.
    if (o.number("coherent", 0) > 0) {
        qos.presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
        qos.presentation.coherent_access = DDS_BOOLEAN_TRUE;
    }
}

// A single topic keeps its bare name; several get an index, so topics=3 gives Square_0, Square_1
// and Square_2. The other side must build the same names or nothing matches.
std::string topicName(const Options &o, int i) {
    const std::string topic = o.text("topic", "Square");
    return o.number("topics", 1) > 1 ? topic + "_" + std::to_string(i) : topic;
}

// Gives each writer a publisher of its own, so the partition of one can later be changed without
// moving the others. Returns null if either entity could not be made; what exists by then is
// deleted along with the participant.
DDS_DataWriter *makeWriter(Side &s, DDS_Topic *topic, DDS_Long strength) {
    DDS_PublisherQos pq;
    DDS_PublisherQos_initialize(&pq);
    DDS_DomainParticipant_get_default_publisher_qos(s.participant, &pq);
    applyPartition(s.o.text("partition", ""), pq);
    applyCoherent(s.o, pq);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(s.participant, &pq, nullptr, 0);
    DDS_PublisherQos_finalize(&pq);
    if (publisher == nullptr) {
        return nullptr;
    }
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
    applyCommon(s.o, qos);
    // Has an effect only under exclusive ownership, where the reader takes an instance from its
    // strongest live writer. run passes 10 for the main writers and 1 for the weaker one.
    qos.ownership_strength.value = strength;
    // An unregistered instance has no writers; it is not disposed, unless
    // autodispose=1 asks for that.
    qos.writer_data_lifecycle.autodispose_unregistered_instances =
        s.o.number("autodispose", 0) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    return w;
}

// Takes a topic description and not a topic, so the same code serves a plain topic and a
// content-filtered one. As with the writers, each reader has a subscriber of its own.
bool makeReader(Side &s, DDS_TopicDescription *description) {
    DDS_SubscriberQos sq;
    DDS_SubscriberQos_initialize(&sq);
    DDS_DomainParticipant_get_default_subscriber_qos(s.participant, &sq);
    applyPartition(s.o.text("partition", ""), sq);
    applyCoherent(s.o, sq);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(s.participant, &sq, nullptr, 0);
    DDS_SubscriberQos_finalize(&sq);
    if (subscriber == nullptr) {
        return false;
    }
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
    applyCommon(s.o, qos);
    if (const int purge = s.o.number("purge", 0); purge > 0) {
        // Both delays get the same value, so the wait in runReader covers an instance that was
        // disposed as well as one that lost its writers.
        qos.reader_data_lifecycle.autopurge_nowriter_samples_delay = millis(purge);
        qos.reader_data_lifecycle.autopurge_disposed_samples_delay = millis(purge);
    }
    DDS_DataReader *r = DDS_Subscriber_create_datareader(subscriber, description, &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    // Pushed before the null check. A null reader makes run stop with code 4, so the loops over
    // the readers do not come to see it.
    s.readers.push_back(r);
    return r != nullptr;
}

template <typename Data>
void printEndpoint(const char *word, const Data &d) {
    // Works for publication and subscription data, which share these member names. Only two words
    // exist for each policy: a durability other than TRANSIENT_LOCAL is printed as VOLATILE.
    say(std::string(word) + " " + d.topic_name + " " + d.type_name + " " +
        (d.reliability.kind == DDS_RELIABLE_RELIABILITY_QOS ? "RELIABLE" : "BEST_EFFORT") + " " +
        (d.durability.kind == DDS_TRANSIENT_LOCAL_DURABILITY_QOS ? "TRANSIENT_LOCAL" : "VOLATILE"));
}

// The other side's endpoints as our builtin topics show them; a publication's
// type code goes to *type when asked for (the type-lookup runs).
void printBuiltin(Side &s, DDS_TypeCode **type = nullptr) {
    if (s.builtin == nullptr) {
        return;
    }
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Must agree with run, which looks up the subscription reader for a writer and the publication
    // reader for a reader; the narrow has to fit the reader's real type.
    if (s.writer) {
        auto *r = DDS_SubscriptionBuiltinTopicDataDataReader_narrow(s.builtin);
        DDS_SubscriptionBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
        if (DDS_SubscriptionBuiltinTopicDataDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                            DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                            DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_SubscriptionBuiltinTopicDataSeq_get_length(&data); ++i) {
                // An endpoint that went away also arrives as a sample, but without valid data, so
                // there are no names to print for it.
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    printEndpoint("SUB", *DDS_SubscriptionBuiltinTopicDataSeq_get_reference(&data, i));
                }
            }
            // Needed after each successful take, since the sequences are on loan from the reader.
            // Taking, not reading, is why an announcement is printed once and not at each poll.
            DDS_SubscriptionBuiltinTopicDataDataReader_return_loan(r, &data, &infos);
        }
        return;
    }
    auto *r = DDS_PublicationBuiltinTopicDataDataReader_narrow(s.builtin);
    DDS_PublicationBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    if (DDS_PublicationBuiltinTopicDataDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_PublicationBuiltinTopicDataSeq_get_length(&data); ++i) {
            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                continue;
            }
            const DDS_PublicationBuiltinTopicData &d = *DDS_PublicationBuiltinTopicDataSeq_get_reference(&data, i);
            printEndpoint("PUB", d);
            // The first publication of the wanted topic that carries a type code wins. Later ones
            // are still printed, but must not overwrite the pointer, or the earlier clone would
            // leak.
            if (type != nullptr && *type == nullptr && d.type_code != nullptr &&
                s.o.text("topic", "Square") == d.topic_name) {
                // Cloned because the type code belongs to the loaned sample and is gone after
                // return_loan. The clone is the caller's to delete.
                DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
                *type = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), d.type_code, &ex);
            }
        }
        DDS_PublicationBuiltinTopicDataDataReader_return_loan(r, &data, &infos);
    }
}

// A reader of several topics tells its match once each of its readers has
// one: a writer that waits for it (go=1) writes every topic at once.
bool everyReaderMatched(Side &s) {
    // Asks the current count, not the total, so a reader whose writer has left again does not
    // count as matched.
    for (DDS_DataReader *r : s.readers) {
        DDS_SubscriptionMatchedStatus m{};
        if (DDS_DataReader_get_subscription_matched_status(r, &m) != DDS_RETCODE_OK || m.current_count == 0) {
            return false;
        }
    }
    return true;
}

// Statuses looked at while waiting: the first match, a matched remote
// endpoint gone (UNMATCHED), an incompatible QoS.
void pollSide(Side &s) {
    // memory=MS: every MS a line "MEMORY inuse blocks rss_kib" (the bytes
    // the allocator holds, the core heap's live blocks, resident memory).
    if (const int every = s.o.number("memory", 0); every > 0 && nowMs() >= s.memoryDueMs) {
        // Counted from now and not from the previous due time, so a poll that comes late is
        // followed by one line and not by a burst to catch up.
        s.memoryDueMs = nowMs() + every;
        say("MEMORY " + std::to_string(nettest::allocatorInUseBytes()) + " " +
            std::to_string(OVXOsapiHeap_getLiveBlockCount()) + " " + std::to_string(nettest::residentKib()));
    }
    // Only the first endpoint is followed here. Slot 0 may be null after delete=1 without a weaker
    // writer; the count then stays 0 and the drop below is reported as UNMATCHED.
    DDS_Long current = 0;
    if (s.writer) {
        DDS_PublicationMatchedStatus m{};
        if (s.writers[0] != nullptr &&
            DDS_DataWriter_get_publication_matched_status(s.writers[0], &m) == DDS_RETCODE_OK) {
            current = m.current_count;
        }
    } else {
        DDS_SubscriptionMatchedStatus m{};
        if (DDS_DataReader_get_subscription_matched_status(s.readers[0], &m) == DDS_RETCODE_OK) {
            current = m.current_count;
        }
    }
    // A writer says MATCHED on its first topic alone and runWriter waits for the others itself. A
    // reader holds the line back until all its topics have a writer.
    if (!s.saidMatched && current > 0 && (s.writer || everyReaderMatched(s))) {
        s.saidMatched = true;
        say("MATCHED");
    }
    // Compares with the previous poll, so a fall from 2 to 1 is told as well as one from 1 to 0.
    if (current < s.lastMatched) {
        s.saidUnmatched = true;
        say("UNMATCHED");
    }
    s.lastMatched = current;
    DDS_Long total = 0;
    DDS_QosPolicyId_t id = 0;
    if (s.writer) {
        // This status holds a sequence of per-policy counts, so unlike the matched status it has
        // to be initialized and finalized around the call.
        DDS_OfferedIncompatibleQosStatus st;
        DDS_OfferedIncompatibleQosStatus_initialize(&st);
        if (s.writers[0] != nullptr &&
            DDS_DataWriter_get_offered_incompatible_qos_status(s.writers[0], &st) == DDS_RETCODE_OK) {
            total = st.total_count;
            id = st.last_policy_id;
        }
        DDS_OfferedIncompatibleQosStatus_finalize(&st);
    } else {
        DDS_RequestedIncompatibleQosStatus st;
        DDS_RequestedIncompatibleQosStatus_initialize(&st);
        if (DDS_DataReader_get_requested_incompatible_qos_status(s.readers[0], &st) == DDS_RETCODE_OK) {
            total = st.total_count;
            id = st.last_policy_id;
        }
        DDS_RequestedIncompatibleQosStatus_finalize(&st);
    }
    // Growth between two polls gives one line, naming the last policy that failed, even if several
    // endpoints were refused in that time.
    if (total > s.incompatible) {
        s.incompatible = total;
        say(std::string("INCOMPATIBLE ") + policyName(id));
    }
    printBuiltin(s);
}

// The partition of a publisher or subscriber changed at run time, through
// its kind's QoS functions.
template <typename Group, typename Qos, typename Init, typename Get, typename Set, typename Fini>
DDS_ReturnCode_t setPartition(Group *group, const std::string &partition, Init init, Get get, Set set, Fini fini) {
    // The C API has separate functions for publishers and subscribers, so they come in as
    // parameters. The current QoS is read first, which means set_qos sees no change but the
    // partition.
    Qos q;
    init(&q);
    DDS_ReturnCode_t rc = get(group, &q);
    applyPartition(partition, q);
    // Keeps the first error: if the QoS could not be read, it is not written back, and the code of
    // the failed read is returned. The QoS is finalized either way.
    rc = rc != DDS_RETCODE_OK ? rc : set(group, &q);
    fini(&q);
    return rc;
}

// The partition of the side's publisher or subscriber changed at run time;
// prints REPARTITIONED, or REPARTITION_FAILED with the code.
void repartition(Side &s, const std::string &partition) {
    // Moves the group of the first endpoint only; the other topics' endpoints and the weaker
    // writer have groups of their own.
    const DDS_ReturnCode_t rc =
        s.writer ? setPartition<DDS_Publisher, DDS_PublisherQos>(DDS_DataWriter_get_publisher(s.writers[0]), partition,
                                                                 DDS_PublisherQos_initialize, DDS_Publisher_get_qos,
                                                                 DDS_Publisher_set_qos, DDS_PublisherQos_finalize)
                 : setPartition<DDS_Subscriber, DDS_SubscriberQos>(
                       DDS_DataReader_get_subscriber(s.readers[0]), partition, DDS_SubscriberQos_initialize,
                       DDS_Subscriber_get_qos, DDS_Subscriber_set_qos, DDS_SubscriberQos_finalize);
    say(rc == DDS_RETCODE_OK ? std::string("REPARTITIONED") : "REPARTITION_FAILED " + std::to_string(rc));
}

// repartition=NAME: once the other side had time to learn of this one
// (after=MS), the partition becomes NAME.
void repartitionAtStart(Side &s) {
    const std::string partition = s.o.text("repartition", "");
    if (partition.empty()) {
        return;
    }
    // Polls while it waits, so matches and incompatible policies from the old partition are still
    // printed in the order they happen.
    for (const long long until = nowMs() + s.o.number("after", 1500); nowMs() < until;) {
        pollSide(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    repartition(s, partition);
}

// The first writer's new ownership strength; prints RESTRENGTHENED or
// RESTRENGTH_FAILED with the code.
void restrength(Side &s, DDS_Long strength) {
    DDS_DataWriterQos q;
    DDS_DataWriterQos_initialize(&q);
    // Strength can be changed on an enabled writer. The other policies are written back as read,
    // because a change to an immutable one would make set_qos fail.
    DDS_ReturnCode_t rc = DDS_DataWriter_get_qos(s.writers[0], &q);
    q.ownership_strength.value = strength;
    rc = rc != DDS_RETCODE_OK ? rc : DDS_DataWriter_set_qos(s.writers[0], &q);
    DDS_DataWriterQos_finalize(&q);
    say(rc == DDS_RETCODE_OK ? std::string("RESTRENGTHENED") : "RESTRENGTH_FAILED " + std::to_string(rc));
}

// Decides which members fill and printSample touch: a blob has an id and data, the other types
// color, x, y and shapesize.
bool isBlob(const Side &s) { return s.o.text("type", "shape") == "blob"; }

// Sample x's size: size= is one size, or a comma-separated list the
// samples take in turn.
DDS_UnsignedLong blobSize(const Options &o, DDS_Long x) {
    // For size=100,2000 sample 0 has 100 octets, sample 1 has 2000 and sample 2 has 100 again. A
    // trailing comma adds no entry, and an empty list gives 0.
    std::vector<DDS_UnsignedLong> sizes;
    const std::string list = o.text("size", "0");
    for (std::size_t at = 0; at < list.size(); at = list.find(',', at) + 1) {
        sizes.push_back(std::strtoul(list.c_str() + at, nullptr, 10));
        // The last entry has to leave the loop here. In the loop's step, find would return npos,
        // and npos + 1 wraps to 0, which would start the list over without end.
        if (list.find(',', at) == std::string::npos) {
            break;
        }
    }
    return sizes.empty() ? 0 : sizes[static_cast<std::size_t>(x) % sizes.size()];
}

// Overwrites the one sample object that the caller reuses for each write. For a blob the key text
// is ignored: the id is the key, so each x is an instance of its own.
void fill(Side &s, DDS_DynamicData *d, const std::string &key, DDS_Long x) {
    if (isBlob(s)) {
        DDS_DynamicData_set_long(d, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, x);
        const DDS_UnsignedLong size = blobSize(s.o, x);
        std::vector<DDS_Octet> bytes(size);
        for (DDS_UnsignedLong i = 0; i < size; ++i) {
            bytes[i] = blobOctet(x, i);
        }
        DDS_OctetSeq seq = DDS_SEQUENCE_INITIALIZER;
        // Lends the vector's memory to the sequence instead of copying it. The loan must be given
        // back before the vector is destroyed on return, hence the unloan right after the set.
        DDS_OctetSeq_loan_contiguous(&seq, bytes.data(), static_cast<DDS_Long>(size), static_cast<DDS_Long>(size));
        DDS_DynamicData_set_octet_seq(d, "data", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, &seq);
        DDS_OctetSeq_unloan(&seq);
        return;
    }
    DDS_DynamicData_set_string(d, "color", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, key.c_str());
    DDS_DynamicData_set_long(d, "x", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, x);
    DDS_DynamicData_set_long(d, "y", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 2 * x);
    DDS_DynamicData_set_long(d, "shapesize", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 30);
}

int runWriter(Side &s) {
    const Options &o = s.o;
    const int wait = o.number("wait", 5000);
    // Done before startBy is computed, so the time spent on the change of partition is not taken
    // from the wait for a match.
    repartitionAtStart(s);
    const long long startBy = nowMs() + wait;
    if (o.number("match", 1)) {
        // Running out of time is not an error here: the writer goes on and writes unmatched,
        // unless go=1 makes it wait for the signal.
        while (!s.saidMatched && nowMs() < startBy) {
            pollSide(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A writer of several topics writes once each has its reader: a
        // volatile writer's sample reaches only the readers matched by then.
        for (std::size_t t = 1; t < s.writers.size() && nowMs() < startBy; ++t) {
            DDS_PublicationMatchedStatus m{};
            // All topics share the one deadline, so many unmatched topics do not multiply the
            // wait. Topic 0 is left out because the loop above has seen its match.
            while (nowMs() < startBy &&
                   (DDS_DataWriter_get_publication_matched_status(s.writers[t], &m) != DDS_RETCODE_OK ||
                    m.current_count == 0)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    // The statuses are polled during this wait too, as the MATCHED line may be what the go depends
    // on. Returning here needs no clean-up, since the sample object is not made yet.
    if (o.number("go", 0) && !interop::awaitGo(startBy, [&s] { pollSide(s); })) {
        say("NOGO");
        return 5;
    }
    const std::string key = o.text("key", "BLUE");
    // Cut to 126 characters so that the result keeps within the color bound of 128. The purge
    // check in runReader builds the same name, so the two must be changed together.
    const std::string second = key.substr(0, 126) + "_B";
    const bool lifecycle = o.number("lifecycle", 0) != 0;
    DDS_DynamicData *d = DDS_DynamicDataTypeSupport_create_data(s.support);
    int sent = 0;
    const int count = o.number("count", 1);
    const int coherent = o.number("coherent", 0);
    DDS_Publisher *publisher = DDS_DataWriter_get_publisher(s.writers[0]);
    for (int i = 0; i < count; ++i) {
        // With coherent=2 and count=5 the sets begin at i = 0, 2 and 4 and end at i = 1, 3 and 4.
        // The test for the last i closes the short final set; left open, it would not be complete
        // for the reader.
        if (coherent > 0 && i % coherent == 0) {
            DDS_Publisher_begin_coherent_changes(publisher);
        }
        for (DDS_DataWriter *w : s.writers) {
            auto *dw = DDS_DynamicDataWriter_narrow(w);
            fill(s, d, key, i);
            // With the nil handle the writer finds the instance from the key fields in the sample.
            DDS_DynamicDataWriter_write(dw, d, &DDS_HANDLE_NIL);
            if (lifecycle) {
                fill(s, d, second, i);
                DDS_DynamicDataWriter_write(dw, d, &DDS_HANDLE_NIL);
            }
        }
        if (coherent > 0 && (i % coherent == coherent - 1 || i == count - 1)) {
            DDS_Publisher_end_coherent_changes(publisher);
        }
        // Counts rounds, not writes: with three topics or lifecycle=1 a round writes more than one
        // sample, yet SENT grows by one.
        ++sent;
        pollSide(s);
        if (const int period = o.number("period", 0); period > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(period));
        }
    }
    // Ends the two keys in different ways, so that the reader sees DISPOSED for the first and,
    // unless autodispose=1, NO_WRITERS for the second. Only the key fields matter in these calls,
    // so x is simply 0.
    if (lifecycle) {
        auto *dw = DDS_DynamicDataWriter_narrow(s.writers[0]);
        fill(s, d, key, 0);
        DDS_DynamicDataWriter_dispose(dw, d, &DDS_HANDLE_NIL);
        fill(s, d, second, 0);
        DDS_DynamicDataWriter_unregister_instance(dw, d, &DDS_HANDLE_NIL);
    }
    // stale=1: the key disposed as of 2 s from now, then written as of 1 s
    // from now, after every write but before the dispose: by source
    // timestamp, that write must not bring the instance back.
    if (o.number("stale", 0) && !isBlob(s)) {
        auto *dw = DDS_DynamicDataWriter_narrow(s.writers[0]);
        DDS_Time_t now{};
        DDS_DomainParticipant_get_current_time(s.participant, &now);
        // If the clock reads 100 s, the dispose is stamped 102 and the write sent after it 101.
        // Arrival order and source order then disagree, which is the point of the run.
        const DDS_Time_t disposedAt{now.sec + 2, now.nanosec};
        const DDS_Time_t writtenAt{now.sec + 1, now.nanosec};
        fill(s, d, key, 0);
        DDS_DynamicDataWriter_dispose_w_timestamp(dw, d, &DDS_HANDLE_NIL, &disposedAt);
        // Uses x = count, which the main loop did not write (it stops at count - 1), so a GOT line
        // for this sample can be told from the earlier ones.
        fill(s, d, key, count);
        DDS_DynamicDataWriter_write_w_timestamp(dw, d, &DDS_HANDLE_NIL, &writtenAt);
    }
    // settle=MS: what was written has that long to expire before a late
    // reader starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(o.number("settle", 0)));
    say("SENT " + std::to_string(sent));
    if (o.number("reliable", 0)) {
        // Every topic's writer: one acknowledged says nothing of the others.
        const long long ackUntil = nowMs() + wait;
        for (DDS_DataWriter *writer : s.writers) {
            // The time left of one shared limit, so the writers together wait no longer than
            // wait=. It is clamped at 0 because millis cannot take a negative number.
            const DDS_Duration_t w = millis(static_cast<int>(std::max(0LL, ackUntil - nowMs())));
            DDS_DataWriter_wait_for_acknowledgments(writer, &w);
        }
    }
    // Fixed before the optional steps below, so these use up the holding time and do not extend
    // it. hold=1 stays for the full wait; otherwise linger= applies, 300 ms by default.
    const long long until = nowMs() + (o.number("hold", 0) ? wait : o.number("linger", 300));
    // leave=NAME: the writer moves to partition NAME and writes as many
    // again, which no reader of the old partition may get.
    if (const std::string leave = o.text("leave", ""); !leave.empty()) {
        repartition(s, leave);
        for (int i = 0; i < o.number("count", 1); ++i) {
            // x runs on from the samples already sent: with count=5 the old partition got 0 to 4
            // and the new one gets 5 to 9, so a sample that reached the wrong reader is known by
            // its number.
            fill(s, d, key, sent + i);
            DDS_DynamicDataWriter_write(DDS_DynamicDataWriter_narrow(s.writers[0]), d, &DDS_HANDLE_NIL);
            pollSide(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(o.number("period", 0), 20)));
        }
    }
    if (o.number("delete", 0) || o.number("demote", -1) >= 0) {
        // The first writer goes, or (demote=N) its strength becomes N; the
        // weaker one, if any, writes on while it stays.
        if (o.number("delete", 0)) {
            DDS_Publisher_delete_datawriter(DDS_DataWriter_get_publisher(s.writers[0]), s.writers[0]);
            // From here on pollSide follows the weaker writer. Without one this is null, which
            // keeps the deleted writer from being used again.
            s.writers[0] = s.weaker;
        } else {
            restrength(s, o.number("demote", 0));
        }
        // Without a weaker writer the loop does not run at all. Otherwise x goes on from sent, at
        // least 20 ms apart, until the holding time is over.
        for (int i = sent; s.weaker != nullptr && nowMs() < until; ++i) {
            fill(s, d, key, i);
            DDS_DynamicDataWriter_write(DDS_DynamicDataWriter_narrow(s.weaker), d, &DDS_HANDLE_NIL);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(o.number("period", 0), 20)));
        }
    }
    // After the last write, and before the Side is destroyed, which deletes the type support this
    // call needs.
    DDS_DynamicDataTypeSupport_delete_data(s.support, d);
    while (nowMs() < until) {
        pollSide(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Prints a sample taken of reader.
// tag follows the key in the lines (tagtopic=1: "@" and the topic's index).
void printSample(Side &s, DDS_DynamicDataReader *r, const DDS_SampleInfo &info, DDS_DynamicData *sample, int &valid,
                 int &invalid, const std::string &tag) {
    DDS_DynamicData *keyHolder = nullptr;
    if (!info.valid_data) {
        keyHolder = DDS_DynamicDataTypeSupport_create_data(s.support);
        // A sample without valid data has no readable members, so the key is recovered from the
        // instance handle into a sample of our own. The rest of the function then reads the key
        // the same way in both cases.
        DDS_DynamicDataReader_get_key_value(r, keyHolder, &info.instance_handle);
        sample = keyHolder;
    }
    // Remains in the output if the color cannot be read, so the line is still printed with its
    // usual number of fields.
    std::string key = "?";
    DDS_Long x = 0;
    int length = 0;
    bool ok = true;
    if (isBlob(s)) {
        DDS_DynamicData_get_long(sample, &x, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED);
        key = std::to_string(x);
        DDS_OctetSeq bytes = DDS_SEQUENCE_INITIALIZER;
        if (info.valid_data && DDS_DynamicData_get_octet_seq(
                                   sample, &bytes, "data", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED) == DDS_RETCODE_OK) {
            length = DDS_OctetSeq_get_length(&bytes);
            for (DDS_Long i = 0; i < length; ++i) {
                // One wrong octet makes the whole sample bad, since ok cannot become true again.
                // An empty blob compares nothing and is ok.
                ok = ok && *DDS_OctetSeq_get_reference(&bytes, i) == blobOctet(x, static_cast<DDS_UnsignedLong>(i));
            }
        }
        DDS_OctetSeq_finalize(&bytes);
    } else {
        char *color = nullptr;
        if (DDS_DynamicData_get_string(sample, &color, nullptr, "color", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED) ==
                DDS_RETCODE_OK &&
            color != nullptr) {
            key = color;
        }
        // Passing a null pointer made get_string allocate the text, so it is ours to free once it
        // has been copied into key.
        DDS_String_free(color);
        DDS_DynamicData_get_long(sample, &x, "x", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED);
    }
    // Added before the key goes into the set of ended instances, so with tagtopic=1 the same color
    // on two topics is told for each.
    key += tag;
    if (info.valid_data) {
        // For shapes the length is 0 and the check does not apply, so x = 3 gives "GOT BLUE 3 0
        // ok". A bad sample still counts as valid, as the count is about arrival.
        say("GOT " + key + " " + std::to_string(x) + " " + std::to_string(length) + (ok ? " ok" : " bad"));
        ++valid;
    } else {
        // Only our own key sample is deleted here. A valid sample belongs to the reader and goes
        // back with the loan in takeAndPrint.
        DDS_DynamicDataTypeSupport_delete_data(s.support, keyHolder);
    }
    // A valid sample may carry the instance's end as well as a sample
    // without data does: each key's end is told once.
    if (info.instance_state != DDS_ALIVE_INSTANCE_STATE && s.ended.insert({key, info.instance_state}).second) {
        say("STATE " + key + " " +
            (info.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE ? "DISPOSED" : "NO_WRITERS"));
        // Counts STATE lines, not samples without data; runReader compares it with states=.
        ++invalid;
    }
}

// Takes one sample of reader, or with coherent= all it holds (a TAKE line
// first), and prints them; whether there was one.
bool takeAndPrint(Side &s, DDS_DataReader *reader, int &valid, int &invalid) {
    auto *r = DDS_DynamicDataReader_narrow(reader);
    DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const bool coherent = s.o.number("coherent", 0) > 0;
    // One sample at a time lets slow= pace the reader. Coherent sets are taken in one call
    // instead, so that the number after TAKE shows whether a set arrived whole.
    if (DDS_DynamicDataReader_take(r, &data, &infos, coherent ? DDS_LENGTH_UNLIMITED : 1, DDS_ANY_SAMPLE_STATE,
                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        // Having no data is the usual reason to end up here. Nothing was loaned, so there is
        // nothing to return.
        return false;
    }
    const DDS_Long n = DDS_DynamicDataSeq_get_length(&data);
    if (coherent) {
        say("TAKE " + std::to_string(n));
    }
    std::string tag;
    if (s.o.number("tagtopic", 0) != 0) {
        // The index is found by searching for the reader's pointer, which works because the vector
        // was filled in topic order.
        tag = "@" + std::to_string(std::find(s.readers.begin(), s.readers.end(), reader) - s.readers.begin());
    }
    for (DDS_Long i = 0; i < n; ++i) {
        printSample(s, r, *DDS_SampleInfoSeq_get_reference(&infos, i), DDS_DynamicDataSeq_get_reference(&data, i),
                    valid, invalid, tag);
    }
    // Only after the printing, because the samples and infos passed to printSample are the
    // reader's own memory.
    DDS_DynamicDataReader_return_loan(r, &data, &infos);
    return true;
}

// The valid samples the reader holds, read and not taken.
int heldCount(DDS_DataReader *reader) {
    auto *r = DDS_DynamicDataReader_narrow(reader);
    DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Reading leaves the samples in place and marks them as read. The later take asks for any
    // sample state, so it still gets them.
    if (DDS_DynamicDataReader_read(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                   DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    int n = 0;
    for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
        n += DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data ? 1 : 0;
    }
    DDS_DynamicDataReader_return_loan(r, &data, &infos);
    return n;
}

// expire=MS: reads without taking until the reader holds expect samples
// ("HELD n", the most it held), then lets MS pass before it takes.
void holdThenWait(Side &s, int expect, long long until) {
    // The highest count is kept because samples may expire between two reads, and the last count
    // could then be lower than what had arrived.
    int most = 0;
    while (most < expect && nowMs() < until) {
        most = std::max(most, heldCount(s.readers[0]));
        pollSide(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    say("HELD " + std::to_string(most));
    // The samples are left untouched during this time, so those past their lifespan should be
    // missing from the take that follows.
    for (const long long takeFrom = nowMs() + s.o.number("expire", 0); nowMs() < takeFrom;) {
        pollSide(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int runReader(Side &s) {
    const Options &o = s.o;
    int valid = 0;
    int invalid = 0;
    const int expect = o.number("expect", 0);
    const int states = o.number("states", 0);
    const int slow = o.number("slow", 0);
    repartitionAtStart(s);
    // The delay and expire waits below run inside this limit, so a delay as long as wait= leaves
    // no time to take anything.
    const long long until = nowMs() + o.number("wait", 5000);
    // A reader that takes late sees how the instances ended on the samples
    // it still holds. It tells its match meanwhile: the writer may wait for
    // it.
    for (const long long takeFrom = nowMs() + o.number("delay", 0); nowMs() < takeFrom;) {
        pollSide(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (o.number("expire", 0) > 0) {
        holdThenWait(s, expect, until);
    }
    while (nowMs() < until) {
        bool took = false;
        for (DDS_DataReader *r : s.readers) {
            // The call stands to the left of || on purpose: the other way round, the first reader
            // with a sample would stop the others from being asked in that pass.
            took = takeAndPrint(s, r, valid, invalid) || took;
        }
        pollSide(s);
        // unmatch=1: not before a matched writer went.
        if (expect > 0 && valid >= expect && invalid >= states && !o.number("hold", 0) &&
            (s.saidUnmatched || !o.number("unmatch", 0))) {
            // Early end once enough samples and end states have come. With expect=0 or hold=1 this
            // is not reached and the reader stays for the whole wait, which suits runs that check
            // that nothing arrives.
            break;
        }
        // After a take the pause is slow=, 0 by default, so a backlog is drained quickly. With
        // nothing to take, 2 ms keeps the loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(took ? slow : 2));
    }
    // purge=MS: a second after the delay, whether the reader still knows
    // the key and the key with "_B" (HELD) or purged them (PURGED).
    if (const int purge = o.number("purge", 0); purge > 0 && !isBlob(s)) {
        // The delay itself plus one second of margin, as the purge is the middleware's own work
        // and need not happen on the exact millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(purge + 1000));
        auto *r = DDS_DynamicDataReader_narrow(s.readers[0]);
        DDS_DynamicData *d = DDS_DynamicDataTypeSupport_create_data(s.support);
        const std::string key = o.text("key", "BLUE");
        for (const std::string &k : {key, key.substr(0, 126) + "_B"}) {
            fill(s, d, k, 0);
            // A nil handle means the reader no longer knows the instance. Only the key in the
            // sample matters for the lookup, so the other values set by fill have no influence.
            const DDS_InstanceHandle_t h = DDS_DynamicDataReader_lookup_instance(r, d);
            say((h.kind == DDS_INSTANCE_HANDLE_KIND_NIL ? "PURGED " : "HELD ") + k);
        }
        DDS_DynamicDataTypeSupport_delete_data(s.support, d);
    }
    return 0;
}

// typewait=1: the warnings that a remote endpoint's type cannot be
// obtained, counted from the process's logger ("TYPEWAIT n" at the end).
std::atomic<int> g_typeWaits{0};

// Recognizes the warning by a piece of its text, so rewording that message in the library would
// silently turn the count to 0. The counter is atomic because log messages may come from the
// middleware's own threads.
void countTypeWaits(KLUV_Config_LoggerDevice *, const KLUV_Config_LogMessage *message) {
    if (message->text != nullptr && std::strstr(message->text, "type lookup is off") != nullptr) {
        g_typeWaits.fetch_add(1);
    }
}

// Lives at namespace scope because the logger keeps the pointer. It is still there when the Side's
// destructor shuts the participant down, which may log as well.
KLUV_Config_LoggerDevice g_typeWaitDevice{nullptr, countTypeWaits, nullptr};

// Sets up in a fixed order: participant, type, topics with their endpoints, then the role itself.
// The exit code tells how far it got: 2 no participant, 3 no type or topic, 4 no endpoint, 5 no go
// signal, 0 done. A stop during set-up prints no DONE.
int run(int argc, char **argv) {
    Side s;
    s.o = parse(argc, argv);
    const bool countTypeWaitLines = s.o.number("typewait", 0) != 0;
    if (countTypeWaitLines) {
        KLUV_Config_Logger *logger = KLUV_Config_Logger_get_instance();
        // Warnings have to be let through, or the device would not be handed the messages to
        // count. This happens before the participant exists so that its early warnings count too.
        KLUV_Config_Logger_set_verbosity(logger, KLUV_CONFIG_LOG_VERBOSITY_WARNING);
        KLUV_Config_Logger_set_output_device(logger, &g_typeWaitDevice);
    }
    s.writer = s.o.text("role", "reader") == "writer";
    // Only a reader can take its type from the other side. A writer with lookup=1 builds its own
    // type and just offers it through the service.
    const bool lookup = !s.writer && s.o.number("lookup", 0) != 0;
    if (!makeParticipant(s)) {
        return 2;
    }
    if (s.o.number("builtin", 0) || lookup) {
        s.builtin =
            DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(s.participant),
                                             s.writer ? DDS_SUBSCRIPTION_TOPIC_NAME : DDS_PUBLICATION_TOPIC_NAME);
    }
    if (lookup) {
        // The type is not ours: the one the publication's type information
        // names, as type lookup resolved it.
        const long long until = nowMs() + s.o.number("wait", 5000);
        // Discovery takes a while, so the builtin reader is polled until a publication with a
        // resolved type code turns up. The clone is stored in the Side and deleted there, like a
        // type we made.
        while (s.type == nullptr && nowMs() < until) {
            printBuiltin(s, &s.type);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (s.type == nullptr) {
            say("NOTYPE");
            return 3;
        }
    } else {
        s.type = makeType(s.o.text("type", "shape"));
    }
    if (s.type == nullptr || !registerType(s, s.type)) {
        return 3;
    }
    // Points into the type code, which the Side keeps until the end, so the name stays valid for
    // all the topics below.
    const char *typeName = DDS_TypeCode_name(s.type, nullptr);
    const int topics = std::min(std::max(s.o.number("topics", 1), 1), kMaxTopics);
    // The default is -1 because 0 is a real filter: filter=0 asks for x > 0 and so leaves out only
    // the sample with x = 0.
    const int filter = s.o.number("filter", -1);
    for (int t = 0; t < topics; ++t) {
        const std::string name = topicName(s.o, t);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(s.participant, name.c_str(), typeName,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr) {
            say("NOTOPIC");
            return 3;
        }
        bool ok = false;
        if (s.writer) {
            s.writers.push_back(makeWriter(s, topic, 10));
            ok = s.writers.back() != nullptr;
            // The weaker writer exists for the first topic only, since the delete and demote steps
            // act on that topic's writer.
            if (ok && t == 0 && s.o.number("exclusive", 0)) {
                s.weaker = makeWriter(s, topic, 1);
                ok = s.weaker != nullptr;
            }
        } else if (filter >= 0) {
            // With filter=5 the samples x = 0 to 5 are held back and x = 6 is the first to be
            // seen, so expect= has to be that much lower than the writer's count.
            const std::string expression = "x > " + std::to_string(filter);
            DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
            // The filtered topic needs a name of its own within the participant. The related topic
            // keeps the name that is matched with the other side, so the suffix does not hinder
            // discovery.
            DDS_ContentFilteredTopic *cft = DDS_DomainParticipant_create_contentfilteredtopic(
                s.participant, (name + "_filtered").c_str(), topic, expression.c_str(), &parameters);
            ok = cft != nullptr && makeReader(s, DDS_ContentFilteredTopic_as_topicdescription(cft));
        } else {
            ok = makeReader(s, DDS_Topic_as_topicdescription(topic));
        }
        if (!ok) {
            say("NOENDPOINT");
            return 4;
        }
    }
    // Printed once all endpoints exist, so whoever starts the two programs can wait for this line
    // before relying on this side.
    say("READY");
    const int rc = s.writer ? runWriter(s) : runReader(s);
    // Read after the role has finished, so it covers the whole exchange but not what is logged
    // while the entities are deleted.
    if (countTypeWaitLines) {
        say("TYPEWAIT " + std::to_string(g_typeWaits.load()));
    }
    say("DONE");
    return rc;
}

}  // namespace

// The one function visible outside; the rest is in the unnamed namespace. The Side is gone by the
// time this returns, so the DDS entities are already released when the exit code is handed on.
int oursRole(int argc, char **argv) { return run(argc, argv); }

}  // namespace interop
