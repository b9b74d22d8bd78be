// A writer whose sends to a matched reader of another process find the
// reader's locator unreachable (a firewall of the namespace refuses it)
// tells its listener once per time the destination becomes unreachable,
// through the writer's own listener, its publisher's or its participant's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace {

using namespace nettest;

// The writer-event bit that selects the destination-unreachable callback.
constexpr DDS_StatusMask kServiceCallbacks = 0x40000000u;

struct Reported {
    DDS_DataWriter *writer;
    DDS_InstanceHandle_t handle;
    DDS_Long kind;
    DDS_UnsignedLong port;
    DDS_Octet address[DDS_LOCATOR_ADDRESS_LENGTH_MAX];
};

struct Recorder {
    std::mutex mutex;
    std::vector<Reported> events;

    static void onUnreachable(void *data, DDS_DataWriter *writer, const DDS_InstanceHandle_t *handle,
                              const DDS_Locator_t *locator) {
        auto *self = static_cast<Recorder *>(data);
        Reported r{writer, *handle, locator->kind, locator->port, {}};
        std::memcpy(r.address, locator->address, sizeof r.address);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->events.push_back(r);
    }
    std::size_t countFor(DDS_DataWriter *writer) {
        std::lock_guard<std::mutex> lock(mutex);
        std::size_t n = 0;
        for (const Reported &r : events) {
            n += r.writer == writer ? 1 : 0;
        }
        return n;
    }
    std::vector<Reported> copy() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

template <typename Listener>
Listener unreachableListener(Recorder *recorder) {
    Listener l{};
    l.listener_data = recorder;
    l.on_destination_unreachable = Recorder::onUnreachable;
    return l;
}

bool setList(DDS_StringSeq *seq, const char *text) {
    return text[0] == '\0' ? DDS_StringSeq_set_length(seq, 0) != DDS_BOOLEAN_FALSE
                           : DDS_StringSeq_from_delimited_string(seq, text, ',') == DDS_RETCODE_OK;
}

class DestinationUnreachable : public testing::Test {
protected:
    std::string domain() const { return std::to_string(1 + getpid() % 200); }

    void TearDown() override {
        stopDroppingUdpPackets();
        if (participant_ != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant_);
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant_);
        }
        DDS_DomainParticipantFactory_finalize_instance();
    }

    // The disc-reader's participant configuration ("unicast"), with the
    // participant's listener taking only the destination-unreachable event.
    DDS_Topic *openParticipant() {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        const bool configured = setList(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1") &&
                                setList(&qos.discovery.multicast_receive_addresses, "");
        DDS_DomainParticipantListener listener{};
        listener.publisher.listener_data = &participantEvents_;
        listener.publisher.on_destination_unreachable = Recorder::onUnreachable;
        if (configured) {
            participant_ = DDS_DomainParticipantFactory_create_participant(factory, std::stoi(domain()), &qos,
                                                                           &listener, kServiceCallbacks);
        }
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant_ == nullptr ||
            DDS_KeyedStringTypeSupport_register_type(participant_, DDS_KeyedStringTypeSupport_get_type_name()) !=
                DDS_RETCODE_OK) {
            return nullptr;
        }
        return DDS_DomainParticipant_create_topic(participant_, "DiscoveredFruit",
                                                  DDS_KeyedStringTypeSupport_get_type_name(), &DDS_TOPIC_QOS_DEFAULT,
                                                  nullptr, 0);
    }

    DDS_DataWriter *createWriter(DDS_Publisher *publisher, DDS_Topic *topic, const DDS_DataWriterListener *listener) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataWriter *w =
            DDS_Publisher_create_datawriter(publisher, topic, &qos, listener, listener ? kServiceCallbacks : 0);
        DDS_DataWriterQos_finalize(&qos);
        return w;
    }

    DDS_DomainParticipant *participant_ = nullptr;
    Recorder participantEvents_;
};

void writeSome(const std::vector<DDS_DataWriter *> &writers, int count) {
    for (DDS_DataWriter *w : writers) {
        for (int i = 0; i < count; ++i) {
            DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter_narrow(w), "k0",
                                                         std::to_string(i).c_str(), &DDS_HANDLE_NIL);
        }
    }
}

// Three writers of one participant, whose events reach the writer's own
// listener, the publisher's and the participant's, all matched with one
// reader of another process. With the reader's unicast port refused, each
// is told once (however many datagrams fail) with the reader's handle and
// its locator; once the port is open again and the datagrams go, refusing it
// again tells each writer once more; open again, the reader gets the data.
TEST_F(DestinationUnreachable, EachListenerLevelIsToldOncePerTransitionWithTheReadersLocator) {
    DDS_Topic *topic = openParticipant();
    ASSERT_NE(topic, nullptr);
    Recorder writerEvents;
    Recorder publisherEvents;
    const DDS_PublisherListener pubListener = unreachableListener<DDS_PublisherListener>(&publisherEvents);
    const DDS_DataWriterListener ownListener = unreachableListener<DDS_DataWriterListener>(&writerEvents);
    DDS_Publisher *plain = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *listening = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                      &pubListener, kServiceCallbacks);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(listening, nullptr);
    DDS_DataWriter *own = createWriter(plain, topic, &ownListener);
    DDS_DataWriter *viaPublisher = createWriter(listening, topic, nullptr);
    DDS_DataWriter *viaParticipant = createWriter(plain, topic, nullptr);
    ASSERT_TRUE(own != nullptr && viaPublisher != nullptr && viaParticipant != nullptr);
    const std::vector<DDS_DataWriter *> writers{own, viaPublisher, viaParticipant};

    // The reader stays for more samples than are written; it is killed at
    // the end.
    Child reader = spawnChild("disc-reader", {domain(), "unicast", "100000", "0", "0"});
    ASSERT_TRUE(ddstest::waitFor(
        [&] {
            for (DDS_DataWriter *w : writers) {
                DDS_PublicationMatchedStatus m;
                if (DDS_DataWriter_get_publication_matched_status(w, &m) != DDS_RETCODE_OK || m.current_count < 1) {
                    return false;
                }
            }
            return true;
        },
        std::chrono::seconds(20)));

    // The reader's handle, and its participant's unicast locator (the one
    // its reader announced for itself, as it names none of its own).
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_matched_subscriptions(own, &handles), DDS_RETCODE_OK);
    const DDS_Long matchedCount = DDS_InstanceHandleSeq_get_length(&handles);
    const DDS_InstanceHandle_t readerHandle =
        matchedCount > 0 ? *DDS_InstanceHandleSeq_get_reference(&handles, 0) : DDS_HANDLE_NIL;
    DDS_InstanceHandleSeq_finalize(&handles);
    ASSERT_EQ(matchedCount, 1);
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participants(participant_, &handles), DDS_RETCODE_OK);
    const DDS_InstanceHandle_t peer = DDS_InstanceHandleSeq_get_length(&handles) > 0
                                          ? *DDS_InstanceHandleSeq_get_reference(&handles, 0)
                                          : DDS_HANDLE_NIL;
    DDS_InstanceHandleSeq_finalize(&handles);
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    DDS_Locator_t readerLocator = DDS_LOCATOR_INVALID;
    if (DDS_DomainParticipant_get_discovered_participant_data(participant_, &data, &peer) == DDS_RETCODE_OK &&
        DDS_LocatorSeq_get_length(&data.default_unicast_locators) > 0) {
        const DDS_Locator_t *first = DDS_LocatorSeq_get_reference(&data.default_unicast_locators, 0);
        readerLocator.kind = first->kind;
        readerLocator.port = first->port;
        std::memcpy(readerLocator.address, first->address, sizeof readerLocator.address);
    }
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    ASSERT_EQ(readerLocator.kind, DDS_LOCATOR_KIND_UDPv4);
    const DDS_UnsignedLong readerPort = readerLocator.port;

    if (!rejectUdpPackets(readerPort)) {
        GTEST_SKIP() << "nft is not available";
    }
    // A writer that has not been told yet writes again every 50 ms or so.
    auto everyWriterTold = [&](std::size_t times) {
        int polls = 0;
        return ddstest::waitFor(
            [&] {
                bool all = true;
                for (DDS_DataWriter *w : writers) {
                    Recorder &r = w == own ? writerEvents : w == viaPublisher ? publisherEvents : participantEvents_;
                    if (r.countFor(w) < times) {
                        all = false;
                        if (polls % 25 == 0) {
                            writeSome({w}, 1);
                        }
                    }
                }
                ++polls;
                return all;
            },
            std::chrono::seconds(10));
    };
    ASSERT_TRUE(everyWriterTold(1));
    // More failing datagrams (data, heartbeats, repairs) tell nothing new.
    writeSome(writers, 5);
    ddstest::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(writerEvents.countFor(own), 1u);
    EXPECT_EQ(publisherEvents.countFor(viaPublisher), 1u);
    EXPECT_EQ(participantEvents_.countFor(viaParticipant), 1u);
    std::vector<Reported> all = writerEvents.copy();
    for (const auto &more : {publisherEvents.copy(), participantEvents_.copy()}) {
        all.insert(all.end(), more.begin(), more.end());
    }
    for (const Reported &r : all) {
        EXPECT_EQ(r.kind, DDS_LOCATOR_KIND_UDPv4);
        EXPECT_EQ(r.port, readerPort);
        EXPECT_EQ(std::memcmp(r.address, readerLocator.address, sizeof r.address), 0);
        EXPECT_EQ(std::memcmp(r.handle.key_hash.value, readerHandle.key_hash.value, 16), 0);
    }

    // Reachable again (the writers' repairs go through), then refused again.
    stopDroppingUdpPackets();
    writeSome(writers, 1);
    ddstest::waitFor([] { return false; }, std::chrono::milliseconds(500));
    ASSERT_TRUE(rejectUdpPackets(readerPort));
    EXPECT_TRUE(everyWriterTold(2));
    // Reachable again: the samples held back reach the reader.
    stopDroppingUdpPackets();
    EXPECT_EQ(lineStarting(reader, "MATCHED", 20000), "MATCHED");
    EXPECT_NE(lineStarting(reader, "GOT", 20000), "");
}

}  // namespace
