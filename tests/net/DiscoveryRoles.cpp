#include "net/DiscoveryRoles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    DDS_DomainId_t domain = 0;
    std::string mode;
    int count = 0;
    bool incompatible = false;
    int leaseMs = 0;
    std::string readerMulticast;  // the reader's own multicast address ("": none)
    int writerPort = 0;           // the writer's own unicast port (0: none)
    bool late = false;            // the endpoints come before the participant is enabled
    int readers = 1;              // the readers of the disc-reader, which the disc-writer waits for
    std::string messageSize;      // UDPv4's largest message ("": its default)
    bool big = false;             // the writer's values take several datagrams of 1400 octets
    bool history = false;         // the writer writes before it matches; the reader waits for that history
    bool hasPeers = false;        // the initial peers are peers (comma-separated; none when empty)
    std::string peers;
};

using nettest::say;

// The discovery configuration of the mode: every one of them keeps to
// loopback and shared memory. A mode may end in "+tag=NAME": the domain tag.
bool configure(DDS_DomainParticipantQos *qos, const Options &o) {
    bool ok = true;
    std::string mode = o.mode;
    if (const std::size_t plus = mode.find("+index="); plus != std::string::npos) {
        qos->wire_protocol.participant_id = std::atoi(mode.c_str() + plus + 7);
        mode.resize(plus);
    }
    if (const std::size_t plus = mode.find("+tag="); plus != std::string::npos) {
        ok = DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.domain_participant.domain_tag",
                                                      mode.c_str() + plus + 5, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
        mode.resize(plus);
    }
    if (mode == "env") {
        // The initial peers are the default ones: KLUV_DISCOVERY_PEERS.
        qos->transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    } else if (mode == "multicast") {
        qos->transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        ok = setStringList(&qos->discovery.initial_peers, "builtin.udpv4://239.255.0.1") &&
             setStringList(&qos->discovery.multicast_receive_addresses, "builtin.udpv4://239.255.0.1");
    } else if (mode == "unicast") {
        ok = discoverOnlyOver(qos, Kind::UDPV4);
    } else if (mode == "loopback") {
        ok = DDS_PropertyQosPolicyHelper_add_property(&qos->property,
                                                      "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                      "127.0.0.1", DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
             discoverOnlyOver(qos, Kind::UDPV4);
    } else if (mode == "strict") {
        qos->transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        qos->discovery.accept_unknown_peers = DDS_BOOLEAN_FALSE;
        ok = setStringList(&qos->discovery.initial_peers, "") &&
             setStringList(&qos->discovery.multicast_receive_addresses, "");
    } else if (mode == "shmemdefault") {
        // Shared memory only, with the default peers and multicast group.
        qos->transport_builtin.mask = DDS_TRANSPORTBUILTIN_SHMEM;
    } else if (mode == "shmem") {
        ok = discoverOnlyOver(qos, Kind::SHMEM);
    } else if (mode != "default") {
        return false;
    }
    if (o.hasPeers) {
        ok = ok && setStringList(&qos->discovery.initial_peers, o.peers.c_str());
    }
    if (!o.messageSize.empty()) {
        ok = ok && DDS_PropertyQosPolicyHelper_add_property(&qos->property,
                                                            "dds.transport.UDPv4.builtin.parent.message_size_max",
                                                            o.messageSize.c_str(), DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
    }
    if (o.leaseMs > 0) {
        setParticipantLease(qos, o.leaseMs);
    }
    return ok;
}

struct Side;
void closeSide(Side *side);

// A role's participant and topic, deleted when the role ends.
struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    Side() = default;
    Side(const Side &) = delete;
    Side &operator=(const Side &) = delete;
    ~Side() { closeSide(this); }
};

bool openSide(const Options &o, Side *side) {
    std::optional<ddstest::FactoryAutoenableOff> off;
    if (o.late) {
        off.emplace();
    }
    side->participant = openParticipant(o.domain, [&](DDS_DomainParticipantQos &qos) {
        // A name to find in the peer's discovered data.
        qos.participant_name.name = DDS_String_dup("disc-peer");
        return configure(&qos, o);
    });
    side->topic = keyedStringTopic(side->participant, "DiscoveredFruit");
    return side->topic != nullptr;
}

// A late side's participant is enabled once its endpoints exist: they are
// enabled with it.
bool enableLate(const Options &o, const Side &side) {
    return !o.late || DDS_Entity_enable(DDS_DomainParticipant_as_entity(side.participant)) == DDS_RETCODE_OK;
}

// A reader of the side's topic: reliable and keeping all, or of the
// default QoS; with a multicast address, it receives there.
DDS_DataReader *createReader(const Side &side, bool reliableKeepAll, const std::string &multicast = "",
                             bool durable = false) {
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    if (subscriber == nullptr) {
        return nullptr;
    }
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
    if (reliableKeepAll) {
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    }
    if (durable) {
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    }
    if (!multicast.empty() && DDS_TransportMulticastSettingsSeq_ensure_length(&qos.multicast.value, 1, 1)) {
        DDS_TransportMulticastSettings_t *m = DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 0);
        DDS_String_free(m->receive_address);
        m->receive_address = DDS_String_dup(multicast.c_str());
    }
    DDS_DataReader *dr =
        DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(side.topic), &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    return dr;
}

void closeSide(Side *side) {
    closeParticipant(side->participant);
    side->participant = nullptr;
}

DDS_Long discoveredParticipants(DDS_DomainParticipant *participant, DDS_InstanceHandle_t *first) {
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    DDS_Long n = 0;
    if (DDS_DomainParticipant_get_discovered_participants(participant, &handles) == DDS_RETCODE_OK) {
        n = DDS_InstanceHandleSeq_get_length(&handles);
        if (n > 0 && first != nullptr) {
            *first = *DDS_InstanceHandleSeq_get_reference(&handles, 0);
        }
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    return n;
}

// What the reader's first matched writer announced, as the participant's
// discovered data gives it: topic, type, reliability and durability kinds,
// user data.
// Whether the type a discovered writer announced is the one registered
// here: "local", "other" or "none" (no type object).
std::string typeOf(DDS_DomainParticipant *participant, const DDS_PublicationBuiltinTopicData &data) {
    if (data.type_object == nullptr) {
        return "none";
    }
    DDS_TypeObject *local =
        DDS_TypeObject_create_from_typecode(DDS_DomainParticipant_get_typecode(participant, data.type_name));
    const bool same = local != nullptr && DDS_TypeObject_equal(data.type_object, local) && data.type_code != nullptr;
    if (local != nullptr) {
        DDS_TypeObject_delete(local);
    }
    return same ? "local" : "other";
}

// Runs use on what the reader's first matched writer announced, as the
// participant's discovered data gives it; false when there is none.
template <typename Use>
bool withMatchedWriter(DDS_DomainParticipant *participant, DDS_DataReader *reader, Use use) {
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    DDS_PublicationBuiltinTopicData data;
    DDS_PublicationBuiltinTopicData_initialize(&data);
    const bool found = DDS_DataReader_get_matched_publications(reader, &handles) == DDS_RETCODE_OK &&
                       DDS_InstanceHandleSeq_get_length(&handles) > 0 &&
                       DDS_DomainParticipant_get_publication_data(
                           participant, &data, DDS_InstanceHandleSeq_get_reference(&handles, 0)) == DDS_RETCODE_OK;
    if (found) {
        use(data);
    }
    DDS_PublicationBuiltinTopicData_finalize(&data);
    DDS_InstanceHandleSeq_finalize(&handles);
    return found;
}

std::string describeWriter(DDS_DomainParticipant *participant, DDS_DataReader *reader) {
    std::string out = "-";
    withMatchedWriter(participant, reader, [&](const DDS_PublicationBuiltinTopicData &data) {
        std::string userData;
        for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(&data.user_data.value); ++i) {
            userData += static_cast<char>(*DDS_OctetSeq_get_reference(&data.user_data.value, i));
        }
        out = std::string(data.topic_name) + " " + data.type_name + " " + std::to_string(data.reliability.kind) + " " +
              std::to_string(data.durability.kind) + " " + userData + " " + typeOf(participant, data);
    });
    return out;
}

// The ports of the unicast locators the reader's first matched writer
// announced, each after a space ("": it is reached on its participant's).
std::string writerPorts(DDS_DomainParticipant *participant, DDS_DataReader *reader) {
    std::string out;
    withMatchedWriter(participant, reader, [&](const DDS_PublicationBuiltinTopicData &data) {
        for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(&data.unicast_locators); ++i) {
            out += " " + std::to_string(DDS_LocatorSeq_get_reference(&data.unicast_locators, i)->port);
        }
    });
    return out;
}

// Waits for the endpoint's incompatible-QoS status and prints its count;
// then stays a while, so that the peer hears of this endpoint too.
template <typename Entity, typename Status>
void reportIncompatible(Entity *entity, DDS_ReturnCode_t (*get)(Entity *, Status *),
                        DDS_ReturnCode_t (*initialize)(Status *), DDS_ReturnCode_t (*finalize)(Status *)) {
    Status status;
    initialize(&status);
    ddstest::waitFor(
        [&] {
            get(entity, &status);
            return status.total_count > 0;
        },
        std::chrono::seconds(20));
    say("INCOMPATIBLE " + std::to_string(status.total_count));
    finalize(&status);
    nettest::lingerUntilReleased(std::chrono::seconds(2));
}

int writerRole(const Options &o) {
    Side side;
    if (!openSide(o, &side)) {
        return 2;
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.reliability.kind = o.incompatible ? DDS_BEST_EFFORT_RELIABILITY_QOS : DDS_RELIABLE_RELIABILITY_QOS;
    // Values to find in the reader's discovered data.
    const DDS_Octet ripe[4] = {'r', 'i', 'p', 'e'};
    DDS_OctetSeq_from_array(&qos.user_data.value, ripe, 4);
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    if (o.writerPort != 0 && DDS_TransportUnicastSettingsSeq_ensure_length(&qos.unicast.value, 1, 1)) {
        DDS_TransportUnicastSettingsSeq_get_reference(&qos.unicast.value, 0)->receive_port = o.writerPort;
    }
    DDS_DataWriter *dw = DDS_Publisher_create_datawriter(publisher, side.topic, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (writer == nullptr || !enableLate(o, side)) {
        return 3;
    }
    if (o.incompatible) {
        reportIncompatible(dw, DDS_DataWriter_get_offered_incompatible_qos_status,
                           DDS_OfferedIncompatibleQosStatus_initialize, DDS_OfferedIncompatibleQosStatus_finalize);
        return 0;
    }
    if (o.mode == "strict") {
        // Without peers it neither announces nor takes the announcements of
        // participants it does not know; a peer added now changes both.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        say("PARTICIPANTS " + std::to_string(discoveredParticipants(side.participant, nullptr)));
        if (DDS_DomainParticipant_add_peer(side.participant, "builtin.udpv4://127.0.0.1") != DDS_RETCODE_OK) {
            return 5;
        }
    }
    int perKey[3] = {0, 0, 0};
    const auto writeAll = [&] {
        for (int i = 0; i < o.count; ++i) {
            const int k = i % 3;
            const std::string key = "k" + std::to_string(k);
            const std::string value = std::to_string(perKey[k]++) + (o.big ? std::string(4000, '.') : "");
            DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), value.c_str(), &DDS_HANDLE_NIL);
        }
    };
    if (o.history) {
        writeAll();
        say("WRITTEN");
    }
    const bool found = awaitMatched(dw, o.readers);
    if (!found) {
        return 4;
    }
    say("MATCHED");
    if (o.readers > 1) {
        // The readers learn of the writer too before it writes: nothing
        // is sent to them again for want of it.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (!o.history) {
        writeAll();
    }
    awaitUnmatched(dw, std::chrono::seconds(o.leaseMs > 0 ? 60 : 20));
    say("UNMATCHED");
    return 0;
}

int readerRole(const Options &o) {
    Side side;
    if (!openSide(o, &side)) {
        return 2;
    }
    DDS_DataReader *dr = createReader(side, true, o.readerMulticast, o.history);
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    // The others share the first one's locators and count what they get.
    std::vector<DDS_KeyedStringDataReader *> others;
    for (int i = 1; i < o.readers; ++i) {
        others.push_back(DDS_KeyedStringDataReader_narrow(createReader(side, true, o.readerMulticast)));
        if (others.back() == nullptr) {
            return 3;
        }
    }
    if (reader == nullptr || !enableLate(o, side)) {
        return 3;
    }
    if (o.incompatible) {
        reportIncompatible(dr, DDS_DataReader_get_requested_incompatible_qos_status,
                           DDS_RequestedIncompatibleQosStatus_initialize, DDS_RequestedIncompatibleQosStatus_finalize);
        return 0;
    }
    DDS_SubscriptionMatchedStatus matched;
    const bool found = awaitMatched(dr);
    if (!found) {
        return 4;
    }
    say("MATCHED");
    if (o.history) {
        // Once the wait answers, everything the writer held is here.
        const DDS_Duration_t maxWait = {30, 0};
        say("HISTORY " + std::to_string(DDS_DataReader_wait_for_historical_data(dr, &maxWait)));
        int took = 0;
        for (int n = 1; n > 0; took += n) {
            n = nettest::takeAndPrintKeyedStrings(reader, false);
        }
        say("TOOK " + std::to_string(took));
        return 0;
    }
    DDS_InstanceHandle_t peer = DDS_HANDLE_NIL;
    if (discoveredParticipants(side.participant, &peer) > 0) {
        DDS_ParticipantBuiltinTopicData data;
        DDS_ParticipantBuiltinTopicData_initialize(&data);
        if (DDS_DomainParticipant_get_discovered_participant_data(side.participant, &data, &peer) == DDS_RETCODE_OK) {
            char vendor[16];
            std::snprintf(vendor, sizeof vendor, "%02x%02x", data.rtps_vendor_id.vendorId[0],
                          data.rtps_vendor_id.vendorId[1]);
            say(std::string("PEER ") + std::to_string(data.domain_id) + " " + vendor + " " +
                (data.participant_name.name != nullptr ? data.participant_name.name : "-"));
        }
        DDS_ParticipantBuiltinTopicData_finalize(&data);
    }
    say("WRITER " + describeWriter(side.participant, dr));
    say("LOCATORS" + writerPorts(side.participant, dr));
    int received = 0;
    ddstest::waitFor(
        [&] {
            received += nettest::takeAndPrintKeyedStrings(reader);
            return received >= o.count;
        },
        std::chrono::seconds(20));
    for (DDS_KeyedStringDataReader *other : others) {
        int got = 0;
        ddstest::waitFor(
            [&] {
                got += nettest::takeAndPrintKeyedStrings(other, false);
                return got >= o.count;
            },
            std::chrono::seconds(20));
        say("OTHER_GOT " + std::to_string(got));
    }
    if (o.leaseMs > 0) {
        say("WAITING");
        // The participant goes first; its writer follows as the loss is
        // delivered.
        ddstest::waitFor(
            [&] {
                DDS_DataReader_get_subscription_matched_status(dr, &matched);
                return discoveredParticipants(side.participant, nullptr) == 0 && matched.current_count == 0;
            },
            std::chrono::seconds(60));
        say("PEER_LOST " + std::to_string(matched.current_count));
    }
    return 0;
}

// The participants this one discovers in the time given.
int censusRole(const Options &o, int waitMs) {
    Side side;
    if (!openSide(o, &side)) {
        return 2;
    }
    // Told as soon as the peer is found: a loaded machine may start the
    // two censuses seconds apart.
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    DDS_Long found = discoveredParticipants(side.participant, nullptr);
    while (found == 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = discoveredParticipants(side.participant, nullptr);
    }
    say("PARTICIPANTS " + std::to_string(found));
    // A census that started later still finds this one.
    nettest::lingerUntilReleased(std::chrono::milliseconds(waitMs));
    return 0;
}

// count participants of this process, each with a writer and a reader of
// the topic, among total in all: "CROWD" once every participant discovered
// the total - 1 others and every writer matched the total readers, else
// "CROWD_SHORT p w" (the fewest participants and matched readers seen)
// after waitMs. It stays until it is killed or waitMs passed.
int crowdRole(const Options &o, int count, int total, int waitMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_ptr<Side[]> sides(new Side[static_cast<std::size_t>(count)]);
    std::vector<DDS_DataWriter *> writers;
    for (int i = 0; i < count; ++i) {
        Side &side = sides[static_cast<std::size_t>(i)];
        if (!openSide(o, &side) || createReader(side, false) == nullptr) {
            return 2;
        }
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriter *dw = publisher != nullptr ? DDS_Publisher_create_datawriter(
                                                        publisher, side.topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0)
                                                  : nullptr;
        if (dw == nullptr) {
            return 3;
        }
        writers.push_back(dw);
    }
    DDS_Long fewestParticipants = 0;
    DDS_Long fewestReaders = 0;
    const bool complete = ddstest::waitFor(
        [&] {
            fewestParticipants = total;
            fewestReaders = total;
            for (int i = 0; i < count; ++i) {
                DDS_PublicationMatchedStatus matched;
                DDS_DataWriter_get_publication_matched_status(writers[static_cast<std::size_t>(i)], &matched);
                fewestReaders = std::min(fewestReaders, matched.current_count);
                fewestParticipants =
                    std::min(fewestParticipants,
                             discoveredParticipants(sides[static_cast<std::size_t>(i)].participant, nullptr));
            }
            return fewestParticipants == total - 1 && fewestReaders == total;
        },
        std::chrono::milliseconds(waitMs));
    say(complete ? std::string("CROWD")
                 : "CROWD_SHORT " + std::to_string(fewestParticipants) + " " + std::to_string(fewestReaders));
    nettest::lingerUntilReleased(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
    return 0;
}

// pairs writers and readers of a participant, topic i for pair i, among
// total such participants in every process: "MATCHED" once each of them
// matched the total of the other kind (its own included), else "SHORT w r"
// (the fewest matched) after waitMs. Then the deleter (go: the file whose
// creation tells it to go on, "-" for the others) deletes its first gone
// pairs, and each prints "UNMATCHED" once the endpoints it kept of those
// topics matched one fewer and the others as many as before, else
// "UNMATCHED_SHORT w r". It ends waitMs after that, or when it is killed.
int manyRole(const Options &o, int pairs, int total, int gone, const std::string &go, int waitMs) {
    const bool deleter = go != "-";
    Side side;
    if (!openSide(o, &side)) {
        return 2;
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    std::vector<DDS_DataWriter *> writers;
    std::vector<DDS_DataReader *> readers;
    for (int i = 0; i < pairs; ++i) {
        DDS_Topic *topic = keyedStringTopic(side.participant, ("Many" + std::to_string(i)).c_str());
        writers.push_back(newWriter(publisher, topic, [](DDS_DataWriterQos &) {}));
        readers.push_back(newReader(subscriber, topic, [](DDS_DataReaderQos &) {}));
        if (writers.back() == nullptr || readers.back() == nullptr) {
            return 3;
        }
    }
    // Whether every pair from first on matched as many as want(pair) says;
    // the fewest matched of each kind go to the line.
    DDS_Long fewestWriters = 0;
    DDS_Long fewestReaders = 0;
    const auto allMatched = [&](std::size_t first, const std::function<DDS_Long(std::size_t)> &want) {
        bool all = true;
        fewestWriters = total;
        fewestReaders = total;
        for (std::size_t i = first; i < writers.size(); ++i) {
            const DDS_Long w = matchedCount(writers[i]);
            const DDS_Long r = matchedCount(readers[i]);
            fewestWriters = std::min(fewestWriters, w);
            fewestReaders = std::min(fewestReaders, r);
            all = all && w == want(i) && r == want(i);
        }
        return all;
    };
    const auto shortOf = [&] { return std::to_string(fewestWriters) + " " + std::to_string(fewestReaders); };
    if (!ddstest::waitFor([&] { return allMatched(0, [&](std::size_t) { return total; }); },
                          std::chrono::milliseconds(waitMs))) {
        say("SHORT " + shortOf());
        return 0;
    }
    say("MATCHED");
    // The others may not have matched everything yet.
    if (deleter && !awaitFile(go.c_str())) {
        return 4;
    }
    const std::size_t lost = static_cast<std::size_t>(std::clamp(gone, 0, pairs));
    for (std::size_t i = 0; deleter && i < lost; ++i) {
        if (DDS_Publisher_delete_datawriter(publisher, writers[i]) != DDS_RETCODE_OK ||
            DDS_Subscriber_delete_datareader(subscriber, readers[i]) != DDS_RETCODE_OK) {
            return 4;
        }
    }
    // The pairs this process kept: those of the first topics lose the
    // deleter's endpoint.
    const bool unmatched = ddstest::waitFor(
        [&] { return allMatched(deleter ? lost : 0, [&](std::size_t i) { return i < lost ? total - 1 : total; }); },
        std::chrono::milliseconds(waitMs));
    say(unmatched ? std::string("UNMATCHED") : "UNMATCHED_SHORT " + shortOf());
    nettest::lingerUntilReleased(std::chrono::milliseconds(waitMs));
    return 0;
}

// A reader that ignores the matched writer's publication, its participant,
// or banishes that participant.
int ignorerRole(const Options &o, const std::string &what) {
    Side side;
    if (!openSide(o, &side)) {
        return 2;
    }
    DDS_DataReader *dr = createReader(side, false);
    DDS_SubscriptionMatchedStatus matched;
    const auto matchedNow = [&] {
        DDS_DataReader_get_subscription_matched_status(dr, &matched);
        return matched.current_count;
    };
    DDS_InstanceHandle_t peer = DDS_HANDLE_NIL;
    if (dr == nullptr || !ddstest::waitFor([&] { return matchedNow() > 0; }, std::chrono::seconds(20)) ||
        discoveredParticipants(side.participant, &peer) != 1) {
        return 4;
    }
    say("MATCHED");
    // The writer hears of this reader too before it is ignored (an ignored
    // participant is told nothing more).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    DDS_InstanceHandleSeq writers = DDS_SEQUENCE_INITIALIZER;
    DDS_ReturnCode_t rc = DDS_DataReader_get_matched_publications(dr, &writers);
    if (rc == DDS_RETCODE_OK && what == "publication") {
        rc = DDS_DomainParticipant_ignore_publication(side.participant,
                                                      DDS_InstanceHandleSeq_get_reference(&writers, 0));
    } else if (rc == DDS_RETCODE_OK && what == "participant") {
        rc = DDS_DomainParticipant_ignore_participant(side.participant, &peer);
    } else if (rc == DDS_RETCODE_OK) {
        rc = DDS_DomainParticipant_banish_participant(side.participant, &peer);
    }
    DDS_InstanceHandleSeq_finalize(&writers);
    if (rc != DDS_RETCODE_OK) {
        return 5;
    }
    say("AT_ONCE " + std::to_string(matchedNow()));
    const auto state = [&] {
        return std::to_string(matchedNow()) + " " + std::to_string(discoveredParticipants(side.participant, nullptr));
    };
    ddstest::waitFor([&] { return matchedNow() == 0; }, std::chrono::seconds(5));
    say("IGNORED " + state());
    // The writer's participant goes on announcing itself meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    say("STILL " + state());
    return 0;
}

}  // namespace

int discoveryRole(const std::string &role, int argc, char **argv) {
    if (role != "disc-writer" && role != "disc-reader" && role != "disc-census" && role != "disc-ignorer" &&
        role != "disc-crowd" && role != "disc-many") {
        return -1;
    }
    Options o;
    if (argc < 3) {
        return 2;
    }
    o.domain = std::atoi(argv[1]);
    o.mode = argv[2];
    // The role's own suffixes, in any order, each up to the next '+'.
    const auto take = [&o](const std::string &name, std::string *value) {
        const std::size_t plus = o.mode.find("+" + name);
        if (plus == std::string::npos) {
            return false;
        }
        const std::size_t end = o.mode.find('+', plus + 1);
        const std::size_t start = plus + 1 + name.size();
        *value = o.mode.substr(start, end == std::string::npos ? std::string::npos : end - start);
        o.mode.erase(plus, end == std::string::npos ? std::string::npos : end - plus);
        return true;
    };
    std::string value;
    if (take("readermc=", &value)) {
        o.readerMulticast = value;
    }
    if (take("writerport=", &value)) {
        o.writerPort = std::atoi(value.c_str());
    }
    o.late = take("late", &value);
    if (take("msgsize=", &value)) {
        o.messageSize = value;
    }
    o.big = take("big", &value);
    o.history = take("history", &value);
    o.hasPeers = take("peers=", &o.peers);
    if (take("log=", &value)) {
        logAsLines(std::atoi(value.c_str()));
    }
    if (take("readers=", &value)) {
        o.readers = std::max(1, std::atoi(value.c_str()));
    }
    if (role == "disc-many") {
        return argc < 8 ? 2
                        : manyRole(o, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6],
                                   std::atoi(argv[7]));
    }
    if (role == "disc-crowd") {
        return argc < 6 ? 2 : crowdRole(o, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (role == "disc-census" || role == "disc-ignorer") {
        if (argc < 4) {
            return 2;
        }
        return role == "disc-census" ? censusRole(o, std::atoi(argv[3])) : ignorerRole(o, argv[3]);
    }
    if (argc < 6) {
        return 2;
    }
    o.count = std::atoi(argv[3]);
    o.incompatible = std::atoi(argv[4]) != 0;
    o.leaseMs = std::atoi(argv[5]);
    return role == "disc-writer" ? writerRole(o) : readerRole(o);
}

}  // namespace nettest
