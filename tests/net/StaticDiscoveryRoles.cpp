/*
 * Runs one side of a static endpoint discovery test between two processes that share a directory.
 * Each side creates its participant and endpoint, leaves the endpoint's key in a file, reads the
 * peer's key from the other file and asserts that peer through the recording plug-in once its
 * participant has been discovered. After the match the writer sends numbered samples and the
 * reader takes them, then creates a "done" file that releases the writer. The steps depend on each
 * other in this order, and the return code names the one that failed.
 */
#include "net/StaticDiscoveryRoles.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "ext/RecordingDiscoveryPlugin.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;
using testplugin::RecordingEndpointPlugin;

constexpr const char *kTopic = "StaticFruit";

struct Options {
    DDS_DomainId_t domain = 0;
    std::string dir;
    int count = 0;
    bool writer = false;
};

using nettest::say;

// Written under a temporary name and then renamed, because readKey polls for the final name and
// must not find it half written. The inner block closes the stream, and so flushes it, before the
// rename.
void writeKey(const std::string &path, const DDS_BuiltinTopicKey_t &key) {
    {
        std::ofstream out(path + ".tmp");
        out << key.value[0] << ' ' << key.value[1] << ' ' << key.value[2] << ' ' << key.value[3] << '\n';
    }
    std::rename((path + ".tmp").c_str(), path.c_str());
}

// Fails when the file does not appear within 20 s or does not hold four numbers.
bool readKey(const std::string &path, DDS_BuiltinTopicKey_t *key) {
    if (!ddstest::waitFor([&] { return access(path.c_str(), F_OK) == 0; }, std::chrono::seconds(20))) {
        return false;
    }
    std::ifstream in(path);
    return static_cast<bool>(in >> key->value[0] >> key->value[1] >> key->value[2] >> key->value[3]);
}

// Compares the first three words only; the fourth differs between the entities of one participant.
// An endpoint key {1, 2, 3, 8} therefore matches the participant key {1, 2, 3, 0x1c1}.
bool sameParticipant(const DDS_BuiltinTopicKey_t &a, const DDS_BuiltinTopicKey_t &b) {
    return a.value[0] == b.value[0] && a.value[1] == b.value[1] && a.value[2] == b.value[2];
}

// Static endpoint discovery: participants discovered on the wire over
// loopback UDP, endpoints only from the test's plug-in, which asserts them.
DDS_DomainParticipant *createParticipant(const Options &o, RecordingEndpointPlugin *plugin) {
    // Created disabled: the plug-in is registered before the participant is enabled.
    ddstest::FactoryAutoenableOff off;
    DDS_DomainParticipantFactory *factory = off.factory();
    DDS_DomainParticipant *p = openParticipant(o.domain, [&](DDS_DomainParticipantQos &qos) {
        qos.discovery_config.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_DPSE;
        qos.participant_name.name = DDS_String_dup(o.writer ? "static-writer" : "static-reader");
        return discoverOnlyOver(&qos, Kind::UDPV4);
    });
    if (p == nullptr) {
        return nullptr;
    }
    // The order matters and the chain stops at the first failure: the plug-in is registered, then
    // the participant is enabled by hand since autoenable is off, then the type is registered for
    // the topic that run creates. After a failure the participant is deleted here, so the caller
    // gets either a usable one or null.
    if (KLUV_Discovery_Support_register_endpoint_plugin(p, &plugin->record) != DDS_RETCODE_OK ||
        DDS_Entity_enable(DDS_DomainParticipant_as_entity(p)) != DDS_RETCODE_OK ||
        DDS_KeyedStringTypeSupport_register_type(p, DDS_KeyedStringTypeSupport_get_type_name()) != DDS_RETCODE_OK) {
        DDS_DomainParticipantFactory_delete_participant(factory, p);
        return nullptr;
    }
    return p;
}

// A reliable endpoint of the test's topic, asserted through the plug-in.
template <typename Sample>
DDS_ReturnCode_t assertSample(RecordingEndpointPlugin *plugin, const DDS_BuiltinTopicKey_t &key,
                              const DDS_BuiltinTopicKey_t &participant, DDS_Boolean (*initialize)(Sample *),
                              void (*finalize)(Sample *),
                              DDS_ReturnCode_t (*assertIt)(KLUV_Discovery_PluginHandle, const Sample *,
                                                           const KLUV_Discovery_ChangeInfo *,
                                                           KLUV_Discovery_CookieHandle)) {
    Sample s;
    initialize(&s);
    s.key = key;
    s.participant_key = participant;
    std::strcpy(s.topic_name, kTopic);
    std::strcpy(s.type_name, DDS_KeyedStringTypeSupport_get_type_name());
    // Has to agree with the reliable QoS that run sets on the real endpoints, since this sample is
    // what the local side is told about the peer.
    s.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    const KLUV_Discovery_ChangeInfo change = testplugin::aChange();
    // The result is kept rather than returned at once, so the sample is finalized on failure too.
    const DDS_ReturnCode_t rc = assertIt(plugin->handle, &s, &change, nullptr);
    finalize(&s);
    return rc;
}

// The peer endpoint, told by hand once its participant was discovered.
bool assertPeer(RecordingEndpointPlugin *plugin, const DDS_BuiltinTopicKey_t &peer, bool peerIsWriter) {
    // The peer's key file may be there before its participant has been discovered, so the
    // plug-in's list is polled for up to 20 s. The mutex is held for one scan at a time and
    // released between polls.
    const bool known = ddstest::waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(plugin->mutex);
            for (const DDS_BuiltinTopicKey_t &k : plugin->remoteParticipants) {
                if (sameParticipant(k, peer)) {
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(20));
    if (!known) {
        return false;
    }
    // The participant's key is derived from the endpoint's by replacing the fourth word: {1, 2, 3,
    // 8} becomes {1, 2, 3, 0x1c1}.
    DDS_BuiltinTopicKey_t participant = peer;
    participant.value[3] = 0x1c1;
    const DDS_ReturnCode_t rc = peerIsWriter
                                    ? assertSample<DDS_PublicationBuiltinTopicData>(
                                          plugin, peer, participant, DDS_PublicationBuiltinTopicData_initialize,
                                          DDS_PublicationBuiltinTopicData_finalize,
                                          KLUV_Discovery_EndpointPluginSupport_assert_remote_datawriter)
                                    : assertSample<DDS_SubscriptionBuiltinTopicData>(
                                          plugin, peer, participant, DDS_SubscriptionBuiltinTopicData_initialize,
                                          DDS_SubscriptionBuiltinTopicData_finalize,
                                          KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader);
    return rc == DDS_RETCODE_OK;
}

// Returns 0 on success, 2 without a participant, 3 when the own endpoint was not created or
// recorded, 4 when the peer's key or its assertion failed, 5 without a match and 6 when the reader
// got too few samples.
int run(const Options &o) {
    // Declared before the participant, which is given a pointer to its record, and still alive
    // when the participant is closed at the end.
    RecordingEndpointPlugin plugin;
    DDS_DomainParticipant *participant = createParticipant(o, &plugin);
    if (participant == nullptr) {
        return 2;
    }
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(
        participant, kTopic, DDS_KeyedStringTypeSupport_get_type_name(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *dw = nullptr;
    DDS_DataReader *dr = nullptr;
    if (o.writer) {
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        dw = newWriter(publisher, topic, [&](DDS_DataWriterQos &qos) {
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        });
    } else {
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        dr = newReader(subscriber, topic, [&](DDS_DataReaderQos &qos) {
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        });
    }
    int result = 0;
    const std::string own = o.writer ? "writer+ " : "reader+ ";
    DDS_BuiltinTopicKey_t peer{};
    if (topic == nullptr || (dw == nullptr && dr == nullptr) || !plugin.waitFor(own + kTopic)) {
        result = 3;
    } else {
        say("LOCAL " + own + kTopic);
        // The own key goes out before the peer's is awaited. The other way round, both processes
        // would wait for each other until their 20 s ran out. The key is read only after the
        // plug-in has recorded the own endpoint.
        writeKey(o.dir + (o.writer ? "/writer" : "/reader"), plugin.lastLocalKey);
        if (!readKey(o.dir + (o.writer ? "/reader" : "/writer"), &peer) || !assertPeer(&plugin, peer, !o.writer)) {
            result = 4;
        }
    }
    if (result == 0 && o.writer) {
        if (!awaitMatched(dw)) {
            result = 5;
        } else {
            say("MATCHED");
            auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
            for (int i = 0; i < o.count; ++i) {
                // Spreads the samples over three instances: sample 4 has key "k1" and value "4".
                const std::string key = "k" + std::to_string(i % 3);
                DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), std::to_string(i).c_str(),
                                                             &DDS_HANDLE_NIL);
            }
            // Stays until the reader has everything.
            ddstest::waitFor([&] { return access((o.dir + "/done").c_str(), F_OK) == 0; }, std::chrono::seconds(20));
        }
    } else if (result == 0) {
        if (!awaitMatched(dr)) {
            result = 5;
        } else {
            say("MATCHED");
            auto *reader = DDS_KeyedStringDataReader_narrow(dr);
            int received = 0;
            ddstest::waitFor(
                [&] {
                    received += nettest::takeAndPrintKeyedStrings(reader);
                    return received >= o.count;
                },
                std::chrono::seconds(20));
            // Written even when samples are short, so the writer need not sit out its 20 s. The
            // writer tests only that the file exists, not what it holds.
            std::ofstream(o.dir + "/done") << "done\n";
            result = received >= o.count ? 0 : 6;
        }
    }
    // Reached after every failure but the missing participant, so the participant is closed before
    // the plug-in goes out of scope.
    closeParticipant(participant);
    say("END");
    return result;
}

}  // namespace

int staticDiscoveryRole(const std::string &role, int argc, char **argv) {
    // An unknown role gives -1, which run does not return, so it can be told apart from a role
    // that failed.
    if (role != "static-writer" && role != "static-reader") {
        return -1;
    }
    if (argc < 4) {
        return 2;
    }
    Options o;
    o.domain = std::atoi(argv[1]);
    o.dir = argv[2];
    // With a count of 0 the writer sends nothing and the reader succeeds at its first poll.
    o.count = std::atoi(argv[3]);
    o.writer = role == "static-writer";
    return run(o);
}

}  // namespace nettest
