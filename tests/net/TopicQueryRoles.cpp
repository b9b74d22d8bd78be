/*
 * Plays one process of a topic-query exchange for each call, chosen by role name, and returns the
 * process's exit code. The writer fills its history before it can meet anyone; the reader then
 * matches it and asks for that history with queries, counting what comes back per reader; the
 * plain role counts what reaches a reader without a query. Processes take turns through marker
 * files in a shared directory, so the order in which a role prints, touches and waits is part of
 * the protocol. The participant held by a role's ChannelSide has to outlive its waits, since peers
 * still depend on it until the done file appears.
 */
#include "net/TopicQueryRoles.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/pres/channel/BuiltinChannel.h"
#include "dds_c/dds_c.h"
#include "dds_c/dds_c_topic_query.h"
#include "net/InstanceStateRoles.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"
#include "support/KeyedStringTally.h"

namespace nettest {

namespace {

const char *const kTopic = "QueriedSquares";

// Any stat failure reads as absent, so a polling caller simply keeps waiting until its own
// timeout.
bool exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The file's existence is the whole signal and its content stays empty. A failed open is silent
// here; a peer waiting for the marker would notice it only by timing out.
void touch(const std::string &path) {
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        std::fclose(f);
    }
}

// The participant index of the participant without channels.
constexpr DDS_Long kPlainIndex = 4;

// Keep-all history matters because up to 100 samples fall on ten instances: a keep-last depth
// could replace some before they are taken, and the totals would come out short.
DDS_DataReader *makeReader(DDS_Subscriber *subscriber, DDS_Topic *topic) {
    DDS_DataReader *reader = newReader(subscriber, topic, [&](DDS_DataReaderQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    });
    return reader;
}

// Reading this status resets its change counters but not current_count, so polling it repeatedly
// is fine.
DDS_Long matchedWriters(DDS_DataReader *reader) {
    DDS_SubscriptionMatchedStatus status;
    DDS_DataReader_get_subscription_matched_status(reader, &status);
    return status.current_count;
}

using Tally = KeyedStringTally;

// The requests that reached reader: "n zero", the number of samples with
// data filed under another participant's service-request writer, and of
// those filed under no writer at all.
std::string requestSenders(DDS_DataReader *reader) {
    DDS_ServiceRequestDataReader *r = DDS_ServiceRequestDataReader_narrow(reader);
    DDS_ServiceRequestSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    int fromWriter = 0;
    int zero = 0;
    if (DDS_ServiceRequestDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                          DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        // A handle's key hash is a 16-byte GUID: a 12-byte participant prefix, then the 4-byte
        // entity id. The shifts lay the id out most significant byte first whatever the host's
        // byte order, so 0x01020304 would become 01 02 03 04.
        constexpr std::uint32_t id = MIG_RTPS_ENTITYID_SERVICE_REQUEST_WRITER;
        static const unsigned char kWriterEntity[4] = {
            static_cast<unsigned char>(id >> 24), static_cast<unsigned char>(id >> 16),
            static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id)};
        static const unsigned char kZero[12] = {};
        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            const unsigned char *guid = info->publication_handle.key_hash.value;
            if (!info->valid_data) {
                continue;
            }
            // Tested first and on the prefix alone, so a zero prefix counts as zero even when the
            // last four bytes are the service-request writer's.
            if (std::memcmp(guid, kZero, 12) == 0) {
                ++zero;
            } else if (std::memcmp(guid + 12, kWriterEntity, 4) == 0) {
                ++fromWriter;
            }
        }
        // The loan goes back before the sequences are finalized, and only after a successful take;
        // otherwise both counts stay 0 and there is no loan to return.
        DDS_ServiceRequestDataReader_return_loan(r, &data, &infos);
    }
    DDS_ServiceRequestSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
    return std::to_string(fromWriter) + " " + std::to_string(zero);
}

int writerRole(const std::string &dir, DDS_DomainId_t domain, const std::string &name, int readers) {
    ChannelSide side(domain, kTopic, true);
    if (side.topic == nullptr) {
        return 2;
    }
    // Being volatile, the writer does not send a late-matching reader the earlier samples by
    // ordinary delivery, so those that do arrive were asked for by a query.
    DDS_KeyedStringDataWriter *writer = side.makeWriter([](DDS_DataWriterQos &qos) {
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
    });
    if (writer == nullptr) {
        return 3;
    }
    // Looked up before add_peer, so the reader of requests is in place before a remote participant
    // can be discovered.
    DDS_DataReader *requests = DDS_Subscriber_lookup_datareader(
        DDS_DomainParticipant_get_builtin_subscriber(side.participant), DDS_SERVICE_REQUEST_TOPIC_NAME);
    if (requests == nullptr) {
        return 6;
    }
    for (int i = 0; i < 100; ++i) {
        // Ten samples per key: i = 13 writes "NAME-v13" under k3, as do 3, 23 and so on up to 93.
        // The reader role's thresholds of 10 and 100 rest on this split.
        const std::string key = "k" + std::to_string(i % 10);
        const std::string value = name + "-v" + std::to_string(i);
        if (DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), value.c_str(), &DDS_HANDLE_NIL) !=
            DDS_RETCODE_OK) {
            return 4;
        }
    }
    say("WRITTEN");
    if (DDS_DomainParticipant_add_peer(side.participant, "builtin.udpv4://127.0.0.1") != DDS_RETCODE_OK) {
        return 5;
    }
    // A timeout is reported as UNMATCHED but does not end the role: the marker is still made, so a
    // reader waiting for it goes on.
    const bool matched = ddstest::waitFor(
        [&] {
            DDS_PublicationMatchedStatus status;
            DDS_DataWriter_get_publication_matched_status(DDS_KeyedStringDataWriter_as_datawriter(writer), &status);
            return status.current_count >= readers;
        },
        std::chrono::seconds(30));
    say(matched ? "MATCHED" : "UNMATCHED");
    touch(dir + "/" + name + "-matched");
    // The writer has to stay alive here to answer queries. The requests are taken only after the
    // wait, so the count covers the whole exchange.
    ddstest::waitFor([&] { return exists(dir + "/done"); }, std::chrono::seconds(60));
    say("REQUESTS " + requestSenders(requests));
    return 0;
}

int readerRole(const std::string &dir, DDS_DomainId_t domain) {
    ChannelSide side(domain, kTopic, false);
    if (side.topic == nullptr) {
        return 2;
    }
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *k3 = makeReader(subscriber, side.topic);
    DDS_DataReader *all = makeReader(subscriber, side.topic);
    DDS_DataReader *none = makeReader(subscriber, side.topic);
    DDS_DataReader *gone = makeReader(subscriber, side.topic);
    if (k3 == nullptr || all == nullptr || none == nullptr || gone == nullptr) {
        return 3;
    }
    // Both directions are awaited: these readers see a writer, and the marker tells that the
    // writer finished its own wait for readers. The result is not checked, so after 30 s the
    // queries are made anyway.
    ddstest::waitFor(
        [&] {
            return matchedWriters(k3) > 0 && matchedWriters(all) > 0 && matchedWriters(none) > 0 &&
                   matchedWriters(gone) > 0 && exists(dir + "/first-matched");
        },
        std::chrono::seconds(30));
    DDS_TopicQuerySelection selection;
    DDS_TopicQuerySelection_initialize(&selection);
    // Replacing the string frees the old one, hence the initialize before it; finalize then
    // releases the new expression.
    DDS_String_replace(&selection.filter_expression, "key = 'k3'");
    DDS_TopicQuery *q3 = DDS_DataReader_create_topic_query(k3, &selection);
    DDS_TopicQuerySelection_finalize(&selection);
    DDS_TopicQuery *qAll = DDS_DataReader_create_topic_query(all, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    // Deleted before its replies can have come back.
    DDS_TopicQuery *qGone = DDS_DataReader_create_topic_query(gone, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    if (qGone == nullptr || DDS_DataReader_delete_topic_query(gone, qGone) != DDS_RETCODE_OK) {
        return 4;
    }
    DDS_GUID_t g3{}, gAll{};
    // The null checks come first so that get_guid is not called on a query that was not created.
    if (q3 == nullptr || qAll == nullptr || DDS_TopicQuery_get_guid(q3, &g3) != DDS_RETCODE_OK ||
        DDS_TopicQuery_get_guid(qAll, &gAll) != DDS_RETCODE_OK) {
        return 5;
    }
    say("QUERIED");
    Tally t3, tAll, tNone, tGone;
    // Captures the tallies by reference, so resetting them later starts a new count with this same
    // lambda. Only k3 and all have a live query whose GUID can identify replies.
    const auto takeAll = [&] {
        t3.take(k3, &g3);
        tAll.take(all, &gAll);
        tNone.take(none, nullptr);
        tGone.take(gone, nullptr);
    };
    // Until the replies came, then a second more for anything beyond them.
    ddstest::waitFor(
        [&] {
            takeAll();
            // One key's share and the whole history. The other two readers should stay empty,
            // which gives no condition to wait for; the extra second is what would expose stray
            // samples.
            return t3.total >= 10 && tAll.total >= 100;
        },
        std::chrono::seconds(15));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    takeAll();
    // With ten flagged replies, all of key k3, this prints "K3 10 10 1 k3".
    say("K3 " + std::to_string(t3.total) + " " + std::to_string(t3.flagged) + " " + std::to_string(t3.perKey.size()) +
        (t3.perKey.count("k3") != 0 ? " k3" : ""));
    say("ALL " + std::to_string(tAll.total) + " " + std::to_string(tAll.flagged) + " " +
        std::to_string(tAll.perKey.size()));
    say("NONE " + std::to_string(tNone.total));
    say("GONE " + std::to_string(tGone.total));

    // Deletion precedes the marker, so a process that starts its writer on seeing the file meets
    // only the query of all.
    if (DDS_DataReader_delete_topic_query(k3, q3) != DDS_RETCODE_OK) {
        return 6;
    }
    touch(dir + "/deleted");
    say("DELETED");
    // Nothing is taken between the last report and this reset, so samples arriving meanwhile stay
    // in the readers and count towards the late totals.
    t3 = tAll = tNone = tGone = Tally{};
    ddstest::waitFor(
        [&] {
            // current_count covers live matches, so exceeding 1 needs the first writer still
            // running beside the late one.
            return matchedWriters(k3) > 1 && matchedWriters(all) > 1 && matchedWriters(none) > 1 &&
                   matchedWriters(gone) > 1 && exists(dir + "/late-matched");
        },
        std::chrono::seconds(40));
    ddstest::waitFor(
        [&] {
            takeAll();
            // Only all still has a query, so it alone can signal that the late writer's replies
            // are complete.
            return tAll.total >= 100;
        },
        std::chrono::seconds(15));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    takeAll();
    say("LATE_K3 " + std::to_string(t3.total));
    say("LATE_ALL " + std::to_string(tAll.total) + " " + std::to_string(tAll.flagged));
    say("LATE_NONE " + std::to_string(tNone.total + tGone.total));
    ddstest::waitFor([&] { return exists(dir + "/done"); }, std::chrono::seconds(60));
    return 0;
}

int plainRole(const std::string &dir, DDS_DomainId_t domain) {
    ChannelSide side(domain, kTopic, false, true);
    if (side.topic == nullptr) {
        return 2;
    }
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = makeReader(subscriber, side.topic);
    if (reader == nullptr) {
        return 3;
    }
    Tally t;
    ddstest::waitFor(
        [&] {
            t.take(reader, nullptr);
            return exists(dir + "/done");
        },
        std::chrono::seconds(60));
    // Inside the wait, the take runs before the marker check; this last one picks up samples that
    // arrived between the two.
    t.take(reader, nullptr);
    say("PLAIN " + std::to_string(t.total));
    return 0;
}

}  // namespace

ChannelSide::ChannelSide(DDS_DomainId_t domain, const char *topicName, bool isolated, bool plain, int leaseMs) {
    participant = openParticipant(domain, [&](DDS_DomainParticipantQos &qos) {
        qos.discovery.accept_unknown_peers = isolated ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
        if (plain) {
            // By the default RTPS port rules the index sets the unicast discovery port, 7400 + 250
            // * domain + 10 + 2 * index: 7418 for index 4 in domain 0. Two such participants in
            // one domain on a host would collide.
            qos.wire_protocol.participant_id = kPlainIndex;
            qos.discovery_config.enabled_builtin_channels = DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE;
        }
        // Zero, the default argument, leaves the lease in the QoS untouched.
        if (leaseMs > 0) {
            setParticipantLease(&qos, leaseMs);
        }
        // Replaces the default mask, which includes shared memory, so that processes on one host
        // really talk over UDP.
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        return setStringList(&qos.discovery.initial_peers, isolated ? "" : "builtin.udpv4://127.0.0.1") &&
               setStringList(&qos.discovery.multicast_receive_addresses, "");
    });
    topic = keyedStringTopic(participant, topicName);
}

// Each call creates a new publisher, which is not deleted here but left to the participant's
// closing. tweak runs after reliability is set and can therefore override it.
DDS_KeyedStringDataWriter *ChannelSide::makeWriter(const std::function<void(DDS_DataWriterQos &)> &tweak) const {
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *writer = newWriter(publisher, topic, [&](DDS_DataWriterQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        tweak(qos);
    });
    return DDS_KeyedStringDataWriter_narrow(writer);
}

DDS_DataReader *ChannelSide::makeReader(const std::function<void(DDS_DataReaderQos &)> &tweak) const {
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = newReader(subscriber, topic, [&](DDS_DataReaderQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        tweak(qos);
    });
    return reader;
}

// Runs on the roles' early error returns too; copying is deleted, so a participant is not closed
// twice through copies.
ChannelSide::~ChannelSide() { closeParticipant(participant); }

int topicQueryRole(const std::string &role, int argc, char **argv) {
    // Indexes count from the role name's slot: DIR is 1, DOMAIN 2, NAME 3, READERS 4. The bounds
    // check keeps a short command line from reading past argv.
    auto arg = [&](int i) -> std::string { return i < argc ? argv[i] : ""; };
    const auto domain = static_cast<DDS_DomainId_t>(std::atoi(arg(2).c_str()));
    if (role == "tq-writer") {
        return writerRole(arg(1), domain, arg(3), std::atoi(arg(4).c_str()));
    }
    if (role == "tq-reader") {
        return readerRole(arg(1), domain);
    }
    if (role == "tq-plain") {
        return plainRole(arg(1), domain);
    }
    // The other roles of the builtin channels.
    return instanceStateRole(role, argc, argv);
}

}  // namespace nettest
