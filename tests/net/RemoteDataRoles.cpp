/*
 * Plays the writer or the reader process of the remote data tests and prints what happened as
 * lines for the test to read. remoteDataRole turns the arguments into Options, and each role then
 * opens a participant, creates its endpoint and swaps GUID and locators with the other side
 * through files in a shared directory. assertPeer hands the other side's endpoint to the core in
 * place of discovery. The order of the files matters: the writer publishes itself first, the
 * reader publishes itself only after it has asserted the writer, and the writer stays open until
 * "reader.done" appears or its wait runs out.
 */
#include "net/RemoteDataRoles.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/osapi/Guid.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsRemote.h"
#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "support/HeadAccess.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

// Both processes are started with the same arguments, because each side derives from them not only
// its own QoS but also the record it asserts for the other.
struct Options {
    std::string dir;
    DDS_DomainId_t domain = 0;
    DDS_Long locatorKind = 0;
    bool reliable = false;
    bool durable = false;
    int count = 0;
    int leaseMs = 0;   // 0: infinite
    int bigBytes = 0;  // a last sample of key "big" with a value this long
    DDS_LivelinessQosPolicyKind liveliness = DDS_AUTOMATIC_LIVELINESS_QOS;
    int padBytes = 0;    // each written value padded to at least this long
    std::string filter;  // the reader's content filter (empty: none)
};

// The text depends on the length alone, so the reader can rebuild it and compare. It steps by 7
// letters (a, h, o, v, c, ...) and repeats after 26, so pieces that arrive shifted by anything but
// a multiple of 26 show up as a difference.
std::string bigValue(int length) {
    std::string v(static_cast<std::size_t>(length), 'a');
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    return v;
}

// The content filter of the filtered runs, in both processes: passes the
// samples whose key is not "k2". Its writer side filters for every reader
// compiled with it (the writer answers with their cookies).
constexpr const char *FILTER_CLASS = "KeyIsNotK2";

// One object serves as the filter's data for the whole process. readers keeps the cookie octets of
// each reader compiled on the writer side; cookies and passed are rebuilt for each sample and lend
// out that memory, so readers must not change between writerEvaluate and writerReturnLoan.
struct KeyIsNotK2 {
    std::vector<std::array<DDS_Octet, 16>> readers;
    std::vector<DDS_Cookie_t> cookies;
    DDS_CookieSeq passed = DDS_SEQUENCE_INITIALIZER;

    static KeyIsNotK2 *of(void *data) { return static_cast<KeyIsNotK2 *>(data); }
    // The cast holds only for samples of the keyed string type, so the filter must not be used on
    // a topic of another type.
    static bool passes(const void *sample) {
        return std::strcmp(static_cast<const DDS_KeyedString *>(sample)->key, "k2") != 0;
    }
    // The expression is not parsed: whatever its text, the filter passes all keys but "k2".
    // Nothing is allocated, which is why finalize is empty.
    static DDS_ReturnCode_t compile(void *, void **compiled, const char *, const DDS_StringSeq *, const DDS_TypeCode *,
                                    const char *, void *) {
        *compiled = nullptr;
        return DDS_RETCODE_OK;
    }
    static DDS_Boolean evaluate(void *, void *, const void *sample, const DDS_FilterSampleInfo *) {
        return passes(sample) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    static void finalize(void *, void *) {}
    static DDS_ReturnCode_t attach(void *data, void **state, void *) {
        *state = data;
        return DDS_RETCODE_OK;
    }
    static void detach(void *, void *) {}
    static DDS_ReturnCode_t writerCompile(void *data, void *, DDS_ExpressionProperty *property, const char *,
                                          const DDS_StringSeq *, const DDS_TypeCode *, const char *,
                                          const DDS_Cookie_t *cookie) {
        // Takes its own copy of the cookie's octets, since they are needed for later samples,
        // after this call has returned. The cookie must hold at least 16 of them.
        std::array<DDS_Octet, 16> key{};
        for (int i = 0; i < 16; ++i) {
            key[static_cast<std::size_t>(i)] = *DDS_OctetSeq_get_reference(&cookie->value, i);
        }
        of(data)->readers.push_back(key);
        property->writer_side_filter_optimization = DDS_BOOLEAN_TRUE;
        return DDS_RETCODE_OK;
    }
    static void writerFinalize(void *, void *, const DDS_Cookie_t *) {}
    static DDS_CookieSeq *writerEvaluate(void *data, void *, const void *sample, const DDS_FilterSampleInfo *) {
        KeyIsNotK2 *c = of(data);
        // The test is the same for all readers, so the answer names all of them or none: with two
        // readers, a sample of "k0" gives two cookies and one of "k2" an empty list.
        c->cookies.assign(passes(sample) ? c->readers.size() : 0, DDS_Cookie_t{});
        for (std::size_t i = 0; i < c->cookies.size(); ++i) {
            DDS_Cookie_t_initialize(&c->cookies[i]);
            // The cookie borrows the stored octets instead of copying them, with length and
            // maximum both 16.
            DDS_OctetSeq_loan_contiguous(&c->cookies[i].value, c->readers[i].data(), 16, 16);
        }
        const auto n = static_cast<DDS_Long>(c->cookies.size());
        DDS_CookieSeq_loan_contiguous(&c->passed, c->cookies.data(), n, n);
        return &c->passed;
    }
    // Undoes both loans of writerEvaluate, the outer sequence first and then each cookie's value.
    // The memory stays with the vectors, and passed is free to take the next sample's loan.
    static void writerReturnLoan(void *data, void *, DDS_CookieSeq *seq) {
        DDS_CookieSeq_unloan(seq);
        for (DDS_Cookie_t &cookie : of(data)->cookies) {
            DDS_OctetSeq_unloan(&cookie.value);
        }
    }
};

bool registerFilter(DDS_DomainParticipant *participant) {
    // Static, because the registered filter keeps a pointer to it that must stay valid until the
    // participant is closed.
    static KeyIsNotK2 state;
    const DDS_ContentFilter f{KeyIsNotK2::compile,          KeyIsNotK2::writerCompile,
                              KeyIsNotK2::evaluate,         KeyIsNotK2::writerEvaluate,
                              KeyIsNotK2::finalize,         KeyIsNotK2::writerFinalize,
                              KeyIsNotK2::attach,           KeyIsNotK2::detach,
                              KeyIsNotK2::writerReturnLoan, &state};
    return DDS_DomainParticipant_register_contentfilter(participant, FILTER_CLASS, &f) == DDS_RETCODE_OK;
}

// What one side tells the other: its endpoint's GUID and locators.
struct Peer {
    MIGRtpsGuid guid{};
    std::vector<OVXNetioLocator> locators;
};

void writeFileAtomically(const std::string &path, const std::string &text) {
    const std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream, and so flushes the text, before the rename. The other
        // process polls for the final name and reads as soon as it exists, so the name may appear
        // only with the whole content behind it.
        std::ofstream out(tmp);
        out << text;
    }
    std::rename(tmp.c_str(), path.c_str());
}

// Writes one line with the four numbers of the GUID, then a line for each locator with its kind,
// port and address octets, all separated by blanks. readPeer reads them in this order, so the two
// must change together.
void publishSelf(const Options &o, const char *name, DDS_DomainParticipant *participant,
                 const DDS_InstanceHandle_t &handle) {
    MIGRtpsGuid guid{};
    // The key hash of an endpoint's instance handle holds the octets of its GUID.
    OVXOsapiGuid_fromOctets(handle.key_hash.value, &guid);
    PRESLocatorQosPolicy unicast{}, metaUnicast{}, metaMulticast{};
    PRESParticipant_getLocators(ddstest::headOf(participant)->core, &unicast, &metaUnicast, &metaMulticast);
    std::ostringstream text;
    text << guid.hostId << ' ' << guid.appId << ' ' << guid.instanceId << ' ' << guid.objectId << '\n';
    for (DDS_Long i = 0; i < unicast.count; ++i) {
        const OVXNetioLocator &l = unicast.locators[i];
        // Only locators of the transport under test are passed on, so that a run meant for one
        // transport is not carried by the other.
        if (l.kind != o.locatorKind) {
            continue;
        }
        text << l.kind << ' ' << l.port;
        for (DDS_Octet a : l.address) {
            // The octet is widened because a stream would write it as a character: 49 would come
            // out as "1".
            text << ' ' << static_cast<unsigned>(a);
        }
        text << '\n';
    }
    writeFileAtomically(o.dir + "/" + name, text.str());
}

// Returns false when the file does not appear in time, and also when it holds no locator, as
// happens if the peer had none of the chosen kind.
bool readPeer(const Options &o, const char *name, Peer *peer) {
    const std::string path = o.dir + "/" + name;
    if (!ddstest::waitFor([&] { return access(path.c_str(), F_OK) == 0; })) {
        return false;
    }
    std::ifstream in(path);
    in >> peer->guid.hostId >> peer->guid.appId >> peer->guid.instanceId >> peer->guid.objectId;
    for (;;) {
        OVXNetioLocator l{};
        unsigned port = 0;
        // The end of the file shows itself as a failed read of the next kind and port, which ends
        // the loop.
        if (!(in >> l.kind >> port)) {
            break;
        }
        l.port = port;
        for (DDS_Octet &a : l.address) {
            unsigned v = 0;
            in >> v;
            // Read as a number first, for the same reason publishSelf widens it: extracting
            // straight into an octet would take a single character.
            a = static_cast<DDS_Octet>(v);
        }
        peer->locators.push_back(l);
    }
    return !peer->locators.empty();
}

// Seconds and a fraction in units of 2^-32 s. For 500 ms that is 0 s and (500 << 32) / 1000 =
// 2147483648, half of the range. The shift is done in 64 bits, since it would overflow 32.
OVXNtpTime leaseOf(const Options &o) {
    return {o.leaseMs / 1000,
            static_cast<DDS_UnsignedLong>((static_cast<std::uint64_t>(o.leaseMs % 1000) << 32) / 1000)};
}

// The announcement of the peer endpoint: the defaults of its kind, with the
// reliability and durability of the test.
bool assertPeer(const Options &o, DDS_DomainParticipant *participant, const Peer &peer, bool peerIsWriter) {
    const OVXNtpTime infinite{0x7fffffff, 0xffffffffu};
    PRESPsRemoteEndpointRecord record;
    // Nothing here is learned from the peer but its GUID and locators, so these fields have to
    // agree with the QoS that writerRole and readerRole set, or the match would rest on settings
    // the peer does not have.
    record.isWriter = peerIsWriter;
    record.guid = peer.guid;
    record.topicName = "RemoteFruit";
    record.typeName = DDS_KeyedStringTypeSupport_get_type_name();
    record.durability.kind = o.durable ? 1 : 0;
    record.deadline = infinite;
    record.liveliness.lease_duration = o.leaseMs > 0 ? leaseOf(o) : infinite;
    // Automatic is the weakest kind a reader can request, so a writer with a manual kind still
    // matches it.
    record.liveliness.kind = peerIsWriter ? o.liveliness : DDS_AUTOMATIC_LIVELINESS_QOS;
    record.reliability.kind = o.reliable ? PRES_RELIABLE_RELIABILITY_QOS : PRES_BEST_EFFORT_RELIABILITY_QOS;
    record.reliability.max_blocking_time = {0, 429496730u};
    if (!peerIsWriter && !o.filter.empty()) {
        // As discovery announces a reader of a content-filtered topic.
        record.hasContentFilter = true;
        record.contentFilterTopicName = "FilteredFruit";
        record.filterClassName = FILTER_CLASS;
        record.filterExpression = o.filter;
    }
    std::uint32_t reason = 0;
    return PRESPsService_assertRemoteEndpoint(ddstest::headOf(participant)->ps_service, &reason, &record,
                                              peer.locators.data(), static_cast<DDS_Long>(peer.locators.size()),
                                              nullptr);
}

struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
};

// On failure side->participant may already be set, so the callers close it on that path too.
bool openSide(const Options &o, Side *side) {
    // No peers and no multicast: the two sides meet only through the hook,
    // never by discovery on the wire.
    side->participant = openParticipant(o.domain, [](DDS_DomainParticipantQos &qos) {
        return setStringList(&qos.discovery.initial_peers, "") &&
               setStringList(&qos.discovery.multicast_receive_addresses, "");
    });
    side->topic = keyedStringTopic(side->participant, "RemoteFruit");
    return side->topic != nullptr;
}

// Deals the samples out over k0, k1 and k2 in turn, each key counting from 0: i = 7 writes value 2
// of k1, and a count of 60 gives each key 0 to 19. The tests check order and completeness by these
// numbers.
void writeAll(const Options &o, DDS_KeyedStringDataWriter *writer) {
    int perKey[3] = {0, 0, 0};
    for (int i = 0; i < o.count; ++i) {
        const int k = i % 3;
        const std::string key = "k" + std::to_string(k);
        std::string value = std::to_string(perKey[k]++);
        if (o.padBytes > 0) {
            value += ' ';
            // The blank marks where the number ends, and the rest is filled with 'p'. With
            // padBytes 65536, value 5 becomes "5 " and 65534 times 'p'. The max keeps resize from
            // cutting the number when padBytes is smaller than the text.
            value.resize(std::max<std::size_t>(value.size(), static_cast<std::size_t>(o.padBytes)), 'p');
        }
        DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), value.c_str(), &DDS_HANDLE_NIL);
        // Paced, so that without reliability no receive queue overflows
        // (a shared-memory queue holds 64 messages).
        std::this_thread::sleep_for(std::chrono::microseconds(o.reliable ? 0 : 1000));
    }
    if (o.bigBytes > 0) {
        DDS_KeyedStringDataWriter_write_string_w_key(writer, "big", bigValue(o.bigBytes).c_str(), &DDS_HANDLE_NIL);
    }
    // An instance the reader never saw a sample of: only the serialized key
    // the dispose carries names it.
    DDS_KeyedStringDataWriter_register_instance_w_key(writer, "k9");
    // The reader stops once it has seen the dispose of k0 and an unregister, so k9 is disposed
    // before them; sent last, it could come after the reader had stopped taking.
    DDS_KeyedStringDataWriter_dispose_w_key(writer, "k9", &DDS_HANDLE_NIL);
    DDS_KeyedStringDataWriter_dispose_w_key(writer, "k0", &DDS_HANDLE_NIL);
    DDS_KeyedStringDataWriter_unregister_instance_w_key(writer, "k1", &DDS_HANDLE_NIL);
}

// Ends with 2 when the participant or topic fails, 3 when the filter or writer does, and 4 when
// the reader is not found or not accepted.
int writerRole(const Options &o) {
    Side side;
    if (!openSide(o, &side)) {
        closeParticipant(side.participant);
        return 2;
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
    // Keeps every sample, where a limited history would let later values of a key replace earlier
    // ones before a slow or late reader got them.
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.reliability.kind = o.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos.durability.kind = o.durable ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
    qos.protocol.serialize_key_with_dispose = DDS_BOOLEAN_TRUE;
    if (o.leaseMs > 0) {
        // The public API counts the rest in nanoseconds, unlike the fraction in leaseOf: 500 ms is
        // 0 s and 500000000 ns.
        qos.liveliness.lease_duration = {o.leaseMs / 1000, static_cast<DDS_UnsignedLong>(o.leaseMs % 1000) * 1000000u};
        qos.liveliness.kind = o.liveliness;
    }
    // The class has to be known to this participant before the reader is asserted, since the
    // reader's record names it.
    if (!o.filter.empty() && !registerFilter(side.participant)) {
        closeParticipant(side.participant);
        return 3;
    }
    DDS_DataWriter *dw = DDS_Publisher_create_datawriter(publisher, side.topic, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (writer == nullptr) {
        closeParticipant(side.participant);
        return 3;
    }
    // Must come before the wait for the reader's file: the reader publishes itself only once it
    // has read this one, so the other order would leave both sides waiting until they time out.
    publishSelf(o, "writer", side.participant, DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(dw)));
    if (o.durable) {
        writeAll(o, writer);  // before any reader exists
    }
    Peer reader;
    if (!readPeer(o, "reader", &reader) || !assertPeer(o, side.participant, reader, false)) {
        closeParticipant(side.participant);
        return 4;
    }
    DDS_PublicationMatchedStatus matched;
    DDS_DataWriter_get_publication_matched_status(dw, &matched);
    std::printf("MATCHED %d\n", static_cast<int>(matched.current_count));
    std::fflush(stdout);
    if (!o.durable) {
        // A volatile writer does not deliver what was written before a reader matched, so here the
        // writes wait for the reader. That side has asserted this writer before its file appears,
        // so it is ready for the first sample.
        writeAll(o, writer);
    }
    // Asserts twelve times, a quarter of a lease apart: with 500 ms that is every 125 ms for 1.5
    // s, or three leases. The writer would thus be lost well before the end if the assertions did
    // not count.
    if (o.leaseMs > 0 && o.liveliness != DDS_AUTOMATIC_LIVELINESS_QOS) {
        for (int i = 0; i < 12; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(o.leaseMs / 4));
            if (o.liveliness == DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS) {
                DDS_DomainParticipant_assert_liveliness(side.participant);
            } else {
                DDS_DataWriter_assert_liveliness(dw);
            }
        }
    }
    // The test starts its clock at this line, right after the last assertion of a manual writer.
    // Flushed at once, because buffered output would reach the test late.
    std::printf("STOPPED\n");
    std::fflush(stdout);
    // The writer stays open so that lost data can still be repaired, and so that a manual writer
    // loses its liveliness while its process is running.
    ddstest::waitFor([&] { return access((o.dir + "/reader.done").c_str(), F_OK) == 0; }, std::chrono::seconds(30));
    closeParticipant(side.participant);
    return 0;
}

int readerRole(const Options &o) {
    Side side;
    if (!openSide(o, &side)) {
        closeParticipant(side.participant);
        return 2;
    }
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
    // The test counts each value, so none may be replaced by a newer one of its key before it is
    // taken.
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.reliability.kind = o.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos.durability.kind = o.durable ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(side.topic);
    if (!o.filter.empty()) {
        DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ContentFilteredTopic *filtered =
            registerFilter(side.participant)
                ? DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                      side.participant, "FilteredFruit", side.topic, o.filter.c_str(), &none, FILTER_CLASS)
                : nullptr;
        // A filter that cannot be set up leaves the description null; then no reader is created,
        // and the common check below ends the role with 3.
        description = filtered != nullptr ? DDS_ContentFilteredTopic_as_topicdescription(filtered) : nullptr;
    }
    DDS_DataReader *dr =
        description != nullptr ? DDS_Subscriber_create_datareader(subscriber, description, &qos, nullptr, 0) : nullptr;
    DDS_DataReaderQos_finalize(&qos);
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    Peer writer;
    if (reader == nullptr || !readPeer(o, "writer", &writer) || !assertPeer(o, side.participant, writer, true)) {
        closeParticipant(side.participant);
        return 3;
    }
    DDS_SubscriptionMatchedStatus matched;
    DDS_DataReader_get_subscription_matched_status(dr, &matched);
    std::printf("MATCHED %d\n", static_cast<int>(matched.current_count));
    std::fflush(stdout);
    // Only now may the writer learn of this reader, because it starts writing at the sight of this
    // file. Any earlier, and best-effort samples could arrive before the writer was asserted here
    // and be lost.
    publishSelf(o, "reader", side.participant, DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(dr)));
    bool disposed = false;
    bool unregistered = false;
    // Ends with the dispose and the unregister, or (when those were lost)
    // once nothing more came for a while.
    const auto until = Clock::now() + std::chrono::seconds(20);
    // The zero time means that nothing has arrived yet. The limit of 2 s without data applies only
    // after a first arrival, so a writer that is slow to start has the full 20 s.
    auto lastArrival = Clock::time_point{};
    while (!(disposed && unregistered) && Clock::now() < until &&
           (lastArrival == Clock::time_point{} || Clock::now() - lastArrival < std::chrono::seconds(2))) {
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        lastArrival = Clock::now();
        for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            const DDS_KeyedString *sample = DDS_KeyedStringSeq_get_reference(&data, i);
            if (info->valid_data && std::strcmp(sample->key, "big") == 0) {
                // The comparison is by content, as one side is a std::string.
                std::printf("BIG %d\n", sample->value == bigValue(o.bigBytes) ? 1 : 0);
                continue;
            }
            if (info->valid_data) {
                // A padded value shows its number, and whether the padding
                // came whole.
                const char *space = std::strchr(sample->value, ' ');
                // A value without a blank was written without padding and counts as whole.
                // Otherwise the text must have its full length and hold nothing but 'p' after the
                // blank.
                const bool intact =
                    space == nullptr || (std::strlen(sample->value) >= static_cast<std::size_t>(o.padBytes) &&
                                         std::strspn(space + 1, "p") == std::strlen(space + 1));
                // The precision cuts the output at the blank, so "5 ppp" of k2 prints as "GOT k2
                // 5", with " TORN" added if the padding is damaged.
                std::printf("GOT %s %.*s%s\n", sample->key,
                            static_cast<int>(space != nullptr ? space - sample->value : std::strlen(sample->value)),
                            sample->value, intact ? "" : " TORN");
                continue;
            }
            // A sample without valid data reports only a change of state, so its key is looked up
            // by the instance handle.
            char *key = DDS_String_alloc(16);
            DDS_KeyedStringDataReader_get_key_value_w_key(reader, key, &info->instance_handle);
            if (info->instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
                // Only the dispose of k0 counts towards the end; that of k9 comes earlier and is
                // just printed.
                disposed = disposed || std::strcmp(key, "k0") == 0;
                std::printf("DISPOSED %s\n", key);
            } else if (info->instance_state == DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
                unregistered = true;
                std::printf("UNREGISTERED %s\n", key);
            }
            DDS_String_free(key);
        }
        // Comes after the loop because sample and info point into the loaned buffers.
        DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
        std::fflush(stdout);
    }
    if (o.leaseMs > 0) {
        // Then the writer's liveliness: alive until its lease runs out, as
        // the status counts it and as the matched publication tells it.
        const auto publicationAlive = [&] {
            DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
            DDS_Boolean alive = DDS_BOOLEAN_FALSE;
            const bool told = DDS_DataReader_get_matched_publications(dr, &handles) == DDS_RETCODE_OK &&
                              DDS_InstanceHandleSeq_get_length(&handles) == 1 &&
                              DDS_DataReader_is_matched_publication_alive(
                                  dr, &alive, DDS_InstanceHandleSeq_get_reference(&handles, 0)) == DDS_RETCODE_OK;
            DDS_InstanceHandleSeq_finalize(&handles);
            return told ? (alive ? "alive" : "lost") : "unknown";
        };
        DDS_LivelinessChangedStatus liveliness;
        DDS_DataReader_get_liveliness_changed_status(dr, &liveliness);
        std::printf("ALIVE %d %s\n", static_cast<int>(liveliness.alive_count), publicationAlive());
        std::fflush(stdout);
        // The result of the wait is not needed, since the line below prints the counts as they
        // are: a writer that never lost its liveliness shows up as "NOT_ALIVE 1 0 alive".
        ddstest::waitFor(
            [&] {
                DDS_DataReader_get_liveliness_changed_status(dr, &liveliness);
                return liveliness.alive_count <= 0;
            },
            std::chrono::seconds(10));
        std::printf("NOT_ALIVE %d %d %s\n", static_cast<int>(liveliness.alive_count),
                    static_cast<int>(liveliness.not_alive_count), publicationAlive());
    }
    // What came from the writer at all: with a filter, only the changes
    // that passed it when the writer filters.
    PRESPsRemoteWriterCounts counts{};
    // Looked up by the GUID from the writer's file. Disposes and unregisters count as changes too,
    // so the number can exceed that of the samples.
    PRESPsReader_getRemoteWriterCounts(dr->_reader, &writer.guid, &counts);
    std::printf("RECEIVED %llu\n", static_cast<unsigned long long>(counts.received));
    DDS_SampleLostStatus lost;
    DDS_DataReader_get_sample_lost_status(dr, &lost);
    std::printf("LOST %d\nEND\n", static_cast<int>(lost.total_count));
    std::fflush(stdout);
    // Written after the results are out and before this side closes, since it lets the writer
    // process end; until then the writer has to be there for the liveliness check.
    writeFileAtomically(o.dir + "/reader.done", "done\n");
    closeParticipant(side.participant);
    return 0;
}

}  // namespace

int remoteDataRole(const std::string &role, int argc, char **argv) {
    if (role != "dds-writer" && role != "dds-reader") {
        return -1;
    }
    // The directory, domain, transport, two flags and count are required. The later arguments have
    // defaults, so a test can stop its list at the last one it needs.
    if (argc < 7) {
        return 2;
    }
    Options o;
    o.dir = argv[1];
    o.domain = std::atoi(argv[2]);
    o.locatorKind = std::strcmp(argv[3], "shmem") == 0 ? DDS_LOCATOR_KIND_SHMEM : DDS_LOCATOR_KIND_UDPv4;
    o.reliable = std::atoi(argv[4]) != 0;
    o.durable = std::atoi(argv[5]) != 0;
    o.count = std::atoi(argv[6]);
    o.leaseMs = argc > 7 ? std::atoi(argv[7]) : 0;
    o.bigBytes = argc > 8 ? std::atoi(argv[8]) : 0;
    const std::string liveliness = argc > 9 ? argv[9] : "automatic";
    o.liveliness = liveliness == "participant" ? DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS
                   : liveliness == "topic"     ? DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS
                                               : DDS_AUTOMATIC_LIVELINESS_QOS;
    o.padBytes = argc > 10 ? std::atoi(argv[10]) : 0;
    o.filter = argc > 11 ? argv[11] : "";
    return role == "dds-writer" ? writerRole(o) : readerRole(o);
}

}  // namespace nettest
