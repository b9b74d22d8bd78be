// What a participant learns of a participant in another process through its
// builtin readers, by discovery on the wire alone: the participant, its
// writer and reader with their QoS (and not the peer's own builtin
// readers), its topic, a QoS change as a new sample of the same instance,
// and the disposal of what the peer deletes. Then a participant the test
// plays itself: its repeated announcements keep it, its lease loses it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/osapi/Guid.h"
#include "core/rtps/ParameterList.h"
#include "dds_c/dds_c.h"
#include "builtin/BuiltinSamples.h"
#include "net/BuiltinTopicsNet.h"
#include "net/ForgedPeer.h"
#include "net/NetTestSupport.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kTopic = "BuiltinNetShapes";

std::string octets(const DDS_OctetSeq &seq) {
    return std::string(reinterpret_cast<const char *>(DDS_OctetSeq_get_contiguous_buffer(&seq)),
                       static_cast<std::size_t>(DDS_OctetSeq_get_length(&seq)));
}

void setOctets(DDS_OctetSeq *seq, const char *text) {
    DDS_OctetSeq_from_array(seq, reinterpret_cast<const DDS_Octet *>(text), static_cast<DDS_Long>(std::strlen(text)));
}

// Over UDP on loopback only, the peer named, no multicast: both sides.
DDS_DomainParticipant *makeParticipant(DDS_DomainId_t domain, const char *name, const char *userData) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    DDS_DomainParticipant *p = nullptr;
    if (DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',') ==
            DDS_RETCODE_OK &&
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0)) {
        qos.participant_name.name = DDS_String_dup(name);
        if (userData != nullptr) {
            setOctets(&qos.user_data.value, userData);
        }
        p = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return p;
}

void deleteParticipant(DDS_DomainParticipant *p) {
    if (p != nullptr) {
        DDS_DomainParticipant_delete_contained_entities(p);
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p);
    }
}

// ---- The peer ---------------------------------------------------------------------

void say(const char *line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The next SIGUSR1, blocked in every thread of the process (the mask is set
// before the participant starts its threads).
bool nextStep() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    const timespec limit{30, 0};
    return sigtimedwait(&set, nullptr, &limit) == SIGUSR1;
}

int peer(DDS_DomainId_t domain) {
    DDS_DomainParticipant *p = makeParticipant(domain, "PeerB", "peer user data");
    if (p == nullptr ||
        DDS_KeyedStringTypeSupport_register_type(p, DDS_KeyedStringTypeSupport_get_type_name()) != DDS_RETCODE_OK) {
        deleteParticipant(p);
        return 2;
    }
    // Its own builtin readers come first: were they announced, the test
    // would see them before the reader and writer below (discovery
    // delivers a peer's announcements in order).
    DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(p);
    for (const char *name : {DDS_PARTICIPANT_TOPIC_NAME, DDS_PUBLICATION_TOPIC_NAME, DDS_SUBSCRIPTION_TOPIC_NAME}) {
        if (builtin == nullptr || DDS_Subscriber_lookup_datareader(builtin, name) == nullptr) {
            deleteParticipant(p);
            return 2;
        }
    }
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, kTopic, DDS_KeyedStringTypeSupport_get_type_name(),
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_PublisherQos pq;
    DDS_PublisherQos_initialize(&pq);
    DDS_DomainParticipant_get_default_publisher_qos(p, &pq);
    DDS_StringSeq_from_delimited_string(&pq.partition.name, "P1", ',');
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(p, &pq, nullptr, 0);
    DDS_PublisherQos_finalize(&pq);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (topic != nullptr && publisher != nullptr && subscriber != nullptr) {
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        setOctets(&wq.user_data.value, "first");
        writer = DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
        rq.subscription_name.name = DDS_String_dup("peer reader");
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &rq, nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
    }
    if (writer == nullptr || reader == nullptr) {
        deleteParticipant(p);
        return 3;
    }
    say("READY");
    int status = 1;
    if (nextStep()) {
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_DataWriter_get_qos(writer, &wq);
        setOctets(&wq.user_data.value, "second");
        wq.deadline.period = DDS_Duration_t{5, 0};
        const bool changed = DDS_DataWriter_set_qos(writer, &wq) == DDS_RETCODE_OK;
        DDS_DataWriterQos_finalize(&wq);
        if (changed) {
            say("CHANGED");
        }
        if (changed && nextStep() && DDS_Publisher_delete_datawriter(publisher, writer) == DDS_RETCODE_OK) {
            say("WRITER_GONE");
            status = nextStep() ? 0 : 1;
        }
    }
    deleteParticipant(p);
    DDS_DomainParticipantFactory_finalize_instance();
    say("GONE");
    return status;
}

}  // namespace

int builtinTopicsRole(const std::string &role, int argc, char **argv) {
    if (role != "builtin-peer") {
        return -1;
    }
    if (argc < 2) {
        return 2;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return peer(static_cast<DDS_DomainId_t>(std::atoi(argv[1])));
}

namespace {

// ---- The test ---------------------------------------------------------------------

using namespace builtintest;

// A sample the test holds a copy of, finalized with it.
template <typename D>
struct Held {
    Taken<D> taken{};
    bool found = false;
    Held() { Typed<D>::initialize(&taken.data); }
    ~Held() { Typed<D>::finalize(&taken.data); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

// Takes from the reader until a sample satisfies wanted (or 20 s passed);
// the samples before it are dropped.
template <typename D>
void awaitSample(DDS_DataReader *reader, const std::function<bool(const Taken<D> &)> &wanted, Held<D> *out) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!out->found && Clock::now() < until) {
        std::vector<Taken<D>> all = takeAll<D>(reader);
        for (Taken<D> &t : all) {
            if (!out->found && wanted(t)) {
                std::swap(out->taken, t);
                out->found = true;
            }
        }
        release(all);
        if (!out->found) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

template <typename D>
bool disposed(const Taken<D> &t, const DDS_InstanceHandle_t &instance) {
    return t.info.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE &&
           DDS_InstanceHandle_equals(&t.info.instance_handle, &instance);
}

class BuiltinTopicsNet : public testing::Test {
protected:
    void TearDown() override {
        deleteParticipant(a_);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    DDS_DomainParticipant *a_ = nullptr;
};

TEST_F(BuiltinTopicsNet, APeerInAnotherProcessIsSeenChangedAndDisposed) {
    const DDS_DomainId_t domain = static_cast<DDS_DomainId_t>(1 + getpid() % 200);
    a_ = makeParticipant(domain, "PeerA", nullptr);
    ASSERT_NE(a_, nullptr);
    DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(a_);
    ASSERT_NE(builtin, nullptr);
    DDS_DataReader *participants = DDS_Subscriber_lookup_datareader(builtin, DDS_PARTICIPANT_TOPIC_NAME);
    DDS_DataReader *publications = DDS_Subscriber_lookup_datareader(builtin, DDS_PUBLICATION_TOPIC_NAME);
    DDS_DataReader *subscriptions = DDS_Subscriber_lookup_datareader(builtin, DDS_SUBSCRIPTION_TOPIC_NAME);
    ASSERT_TRUE(participants != nullptr && publications != nullptr && subscriptions != nullptr);

    Child b = spawnChild("builtin-peer", {std::to_string(domain)});
    ASSERT_GT(b.pid, 0);
    ASSERT_EQ(lineStarting(b, "READY", 20000), "READY");

    // The participant, with the values it was made with.
    Held<DDS_ParticipantBuiltinTopicData> peer;
    awaitSample<DDS_ParticipantBuiltinTopicData>(
        participants,
        [](const Taken<DDS_ParticipantBuiltinTopicData> &t) {
            return t.info.valid_data && t.data.participant_name.name != nullptr &&
                   std::strcmp(t.data.participant_name.name, "PeerB") == 0;
        },
        &peer);
    ASSERT_TRUE(peer.found);
    const DDS_ParticipantBuiltinTopicData &pd = peer.taken.data;
    EXPECT_EQ(octets(pd.user_data.value), "peer user data");
    EXPECT_EQ(pd.domain_id, domain);
    EXPECT_NE(pd.rtps_vendor_id.vendorId[0] | pd.rtps_vendor_id.vendorId[1], 0);
    EXPECT_NE(pd.product_version.major | pd.product_version.minor, 0);
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participants(a_, &handles), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    DDS_ParticipantBuiltinTopicData listed;
    DDS_ParticipantBuiltinTopicData_initialize(&listed);
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participant_data(a_, &listed,
                                                                    DDS_InstanceHandleSeq_get_reference(&handles, 0)),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_BuiltinTopicKey_equals(&listed.key, &pd.key), DDS_BOOLEAN_TRUE);
    EXPECT_EQ(octets(listed.user_data.value), "peer user data");
    DDS_ParticipantBuiltinTopicData_finalize(&listed);

    // Its writer and reader, with their topic, type, partition and QoS.
    Held<DDS_PublicationBuiltinTopicData> pub;
    awaitSample<DDS_PublicationBuiltinTopicData>(
        publications, [](const Taken<DDS_PublicationBuiltinTopicData> &t) { return t.info.valid_data; }, &pub);
    ASSERT_TRUE(pub.found);
    const DDS_PublicationBuiltinTopicData &w = pub.taken.data;
    EXPECT_STREQ(w.topic_name, kTopic);
    EXPECT_STREQ(w.type_name, DDS_KeyedStringTypeSupport_get_type_name());
    EXPECT_EQ(w.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(octets(w.user_data.value), "first");
    EXPECT_EQ(DDS_BuiltinTopicKey_equals(&w.participant_key, &pd.key), DDS_BOOLEAN_TRUE);
    ASSERT_EQ(DDS_StringSeq_get_length(&w.partition.name), 1);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&w.partition.name, 0), "P1");
    ASSERT_EQ(DDS_DomainParticipant_get_publications(a_, &handles, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);

    Held<DDS_SubscriptionBuiltinTopicData> sub;
    awaitSample<DDS_SubscriptionBuiltinTopicData>(
        subscriptions, [](const Taken<DDS_SubscriptionBuiltinTopicData> &t) { return t.info.valid_data; }, &sub);
    ASSERT_TRUE(sub.found);
    EXPECT_STREQ(sub.taken.data.topic_name, kTopic);
    ASSERT_NE(sub.taken.data.subscription_name.name, nullptr);
    EXPECT_STREQ(sub.taken.data.subscription_name.name, "peer reader");
    EXPECT_EQ(DDS_BuiltinTopicKey_equals(&sub.taken.data.participant_key, &pd.key), DDS_BOOLEAN_TRUE);
    ASSERT_EQ(DDS_DomainParticipant_get_subscriptions(a_, &handles, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);

    // The peer's topic, known through its endpoints.
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_topics(a_, &handles), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    DDS_InstanceHandleSeq_finalize(&handles);

    // A QoS change: a new sample of the same instance.
    ASSERT_EQ(kill(b.pid, SIGUSR1), 0);
    ASSERT_EQ(lineStarting(b, "CHANGED", 20000), "CHANGED");
    const DDS_InstanceHandle_t writerInstance = pub.taken.info.instance_handle;
    Held<DDS_PublicationBuiltinTopicData> changed;
    awaitSample<DDS_PublicationBuiltinTopicData>(
        publications,
        [](const Taken<DDS_PublicationBuiltinTopicData> &t) {
            return t.info.valid_data && octets(t.data.user_data.value) == "second";
        },
        &changed);
    ASSERT_TRUE(changed.found);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&changed.taken.info.instance_handle, &writerInstance));
    EXPECT_EQ(changed.taken.data.deadline.period.sec, 5);
    EXPECT_EQ(changed.taken.info.view_state, DDS_NOT_NEW_VIEW_STATE);

    // The writer deleted, then the participant: their instances are disposed.
    ASSERT_EQ(kill(b.pid, SIGUSR1), 0);
    ASSERT_EQ(lineStarting(b, "WRITER_GONE", 20000), "WRITER_GONE");
    Held<DDS_PublicationBuiltinTopicData> writerGone;
    awaitSample<DDS_PublicationBuiltinTopicData>(
        publications, [&](const Taken<DDS_PublicationBuiltinTopicData> &t) { return disposed(t, writerInstance); },
        &writerGone);
    EXPECT_TRUE(writerGone.found);

    ASSERT_EQ(kill(b.pid, SIGUSR1), 0);
    EXPECT_EQ(lineStarting(b, "GONE", 20000), "GONE");
    Held<DDS_ParticipantBuiltinTopicData> peerGone;
    awaitSample<DDS_ParticipantBuiltinTopicData>(
        participants,
        [&](const Taken<DDS_ParticipantBuiltinTopicData> &t) { return disposed(t, peer.taken.info.instance_handle); },
        &peerGone);
    EXPECT_TRUE(peerGone.found);
    Held<DDS_SubscriptionBuiltinTopicData> readerGone;
    awaitSample<DDS_SubscriptionBuiltinTopicData>(
        subscriptions,
        [&](const Taken<DDS_SubscriptionBuiltinTopicData> &t) { return disposed(t, sub.taken.info.instance_handle); },
        &readerGone);
    EXPECT_TRUE(readerGone.found);
    EXPECT_EQ(b.wait(20000), 0);
}

// What the participant reader told of one instance, sample by sample:
// "new one", "one" (a change) or "gone".
std::vector<std::string> history(DDS_DataReader *reader, std::vector<std::string> *seen) {
    std::vector<Taken<DDS_ParticipantBuiltinTopicData>> all = takeAll<DDS_ParticipantBuiltinTopicData>(reader);
    for (const auto &t : all) {
        if (t.info.instance_state != DDS_ALIVE_INSTANCE_STATE) {
            seen->push_back("gone");
        } else if (t.info.valid_data) {
            seen->push_back((t.info.view_state == DDS_NEW_VIEW_STATE ? "new " : "") + octets(t.data.user_data.value));
        }
    }
    release(all);
    return *seen;
}

// Where an announcement names its participant: in its payload, in a key
// hash alone, or nowhere.
enum class Naming { PAYLOAD, KEY_HASH, NONE };

// A participant played by the test on a socket of its own: participant
// discovery alone (so that it is never given up on for keeping silent on
// endpoint discovery), a lease of a second, announced with user data.
class ForgedAnnouncements : public BuiltinTopicsNet {
protected:
    void SetUp() override {
        domain_ = static_cast<DDS_DomainId_t>(1 + getpid() % 200);
        a_ = makeParticipant(domain_, "PeerA", nullptr);
        ASSERT_NE(a_, nullptr);
        participants_ = DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(a_),
                                                         DDS_PARTICIPANT_TOPIC_NAME);
        ASSERT_NE(participants_, nullptr);
        ASSERT_TRUE(socket_.bound());
    }

    bool announce(const char *userData, Naming naming = Naming::PAYLOAD) {
        DISCParticipantParameter p = loopbackParticipant(domain_, port_, kVendor, 1);
        p.builtinEndpointMask =
            DISC_BUILTIN_ENDPOINT_PARTICIPANT_ANNOUNCER | DISC_BUILTIN_ENDPOINT_PARTICIPANT_DETECTOR;
        const auto length = static_cast<DDS_Long>(std::strlen(userData));
        p.userData = {length, length, reinterpret_cast<DDS_Octet *>(const_cast<char *>(userData))};
        const MIGRtpsGuid guid = MIGRtpsGuid_make(prefix_, MIG_RTPS_ENTITYID_PARTICIPANT);
        std::vector<std::uint8_t> payload;
        if (!DISCWireData_encodeParticipant(guid, p, nullptr, true, &payload).ok) {
            return false;
        }
        std::vector<std::uint8_t> inlineQos;
        if (naming != Naming::PAYLOAD) {
            dropParameter(&payload, MIG_RTPS_PID_PARTICIPANT_GUID);
        }
        if (naming == Naming::KEY_HASH) {
            inlineQos = {static_cast<std::uint8_t>(MIG_RTPS_PID_KEY_HASH), 0, 16, 0};
            inlineQos.resize(20);
            OVXOsapiGuid_toOctets(&guid, inlineQos.data() + 4);
            inlineQos.insert(inlineQos.end(), {static_cast<std::uint8_t>(MIG_RTPS_PID_SENTINEL), 0, 0, 0});
        }
        MIGRtpsSubmessage data = dataSubmessage(
            MIG_RTPS_ENTITYID_UNKNOWN, MIG_RTPS_ENTITYID_SPDP_WRITER, 1,
            static_cast<std::uint8_t>(MIG_RTPS_DATA_FLAG_D | (inlineQos.empty() ? 0 : MIG_RTPS_DATA_FLAG_Q)), payload);
        data.u.data.inlineQos = inlineQos.empty() ? nullptr : inlineQos.data();
        data.u.data.inlineQosLength = inlineQos.size();
        return sendToParticipantsOf(socket_, domain_, rtpsMessage(prefix_, kVendor, {data}));
    }

    // Every 200 ms for three leases, taking what the reader got each time:
    // a loss shows, either as such or as a second discovery.
    void repeat(const char *userData, Naming naming = Naming::PAYLOAD) {
        for (int i = 0; i < 15; ++i) {
            ASSERT_TRUE(announce(userData, naming));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            history(participants_, &seen_);
        }
    }

    // The reader's history once it holds count samples (or 20 s passed).
    std::vector<std::string> historyOf(std::size_t count) {
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (history(participants_, &seen_).size() < count && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return seen_;
    }

    static constexpr std::uint16_t kVendor = 0x0110;
    DDS_DomainId_t domain_ = 0;
    DDS_DataReader *participants_ = nullptr;
    std::vector<std::string> seen_;
    const std::uint16_t port_ = static_cast<std::uint16_t>(freePort());
    LoopbackSocket socket_{port_};
    const MIGRtpsGuidPrefix prefix_{0x0f0e0d0bu, static_cast<std::uint32_t>(getpid()), 0x00ae7ea7u};

private:
    // Takes the parameter id out of a little-endian parameter list payload.
    static void dropParameter(std::vector<std::uint8_t> *payload, std::uint16_t id) {
        for (std::size_t at = 4; at + 4 <= payload->size();) {
            const std::size_t length = (*payload)[at + 2] | (*payload)[at + 3] << 8;
            if (((*payload)[at] | (*payload)[at + 1] << 8) == id) {
                payload->erase(payload->begin() + static_cast<std::ptrdiff_t>(at),
                               payload->begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
                return;
            }
            at += 4 + length;
        }
    }
};

// A participant heard on the wire that repeats its announcement, octet for
// octet, stays the one alive instance it was discovered as well past its
// lease; a changed announcement still comes as a change. Once silent it is
// lost with its lease, and the same announcement discovers it again.
TEST_F(ForgedAnnouncements, ARepeatedAnnouncementRenewsTheLeaseAndAChangedOneIsApplied) {
    repeat("one");
    EXPECT_EQ(seen_, (std::vector<std::string>{"new one"}));
    repeat("two");
    EXPECT_EQ(seen_, (std::vector<std::string>{"new one", "two"}));
    historyOf(3);
    ASSERT_TRUE(announce("two"));
    EXPECT_EQ(historyOf(4), (std::vector<std::string>{"new one", "two", "gone", "new two"}));
}

// An announcement whose payload does not name its participant is filed
// under its key hash; the same octets without it name nobody, and do not
// keep the participant of that key alive.
TEST_F(ForgedAnnouncements, AnAnnouncementNamedByItsKeyHashAloneRenewsOnlyWithIt) {
    repeat("one", Naming::KEY_HASH);
    EXPECT_EQ(seen_, (std::vector<std::string>{"new one"}));
    repeat("one", Naming::NONE);
    EXPECT_EQ(seen_, (std::vector<std::string>{"new one", "gone"}));
}

}  // namespace

}  // namespace nettest
