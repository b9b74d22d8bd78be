#include "net/SecureRoles.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "dds_c/dds_c_string.h"
#include "security/plugin/TestSecurityPlugin.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kTopic = "SecureFruit";

struct Options {
    DDS_DomainId_t domain = 0;
    int count = 0;
    int waitMs = 0;
    std::string library;
    std::string deny;
    std::string fail;
    // "-", or the topic whose endpoints protect their submessages (the
    // participants then leave their messages unprotected).
    std::string protect = "-";
    // The writer offers only best-effort reliability, which the reliable
    // reader does not accept.
    bool bestEffortWriter = false;
    // The writer's participant renews its keys halfway through its writes.
    bool revise = false;
};

using nettest::say;

// The suite's control block: the same library the participant loads by
// name, so the same instance.
TestSecurityPluginControl *controlOf(const Options &o, void **library) {
    *library = dlopen(o.library.c_str(), RTLD_NOW);
    if (*library == nullptr) {
        return nullptr;
    }
    auto control = reinterpret_cast<TestSecurityPluginControl *(*)()>(dlsym(*library, "TestSecurityPlugin_control"));
    auto reset = reinterpret_cast<void (*)()>(dlsym(*library, "TestSecurityPlugin_reset"));
    if (control == nullptr || reset == nullptr) {
        return nullptr;
    }
    TestSecurityPluginControl *c = control();
    c->string_dup = DDS_String_dup;
    c->string_free = DDS_String_free;
    reset();
    // The peers protect their messages: their participant crypto tokens
    // cross the volatile secure channel.
    DDS_ParticipantTrustAttributes attributes = TestSecurityPlugin_attributes();
    attributes.is_rtps_protected = o.protect == "-" ? 1 : 0;
    if (o.protect != "-") {
        std::snprintf(c->protect_submessages_topic, sizeof c->protect_submessages_topic, "%s", o.protect.c_str());
    }
    c->attributes = attributes;
    c->attributes_set = 1;
    if (o.deny != "-") {
        std::snprintf(c->deny_remote_topic, sizeof c->deny_remote_topic, "%s", o.deny.c_str());
    }
    if (o.fail != "-") {
        std::string list = o.fail;
        for (char &ch : list) {
            ch = ch == ',' ? ' ' : ch;
        }
        std::snprintf(c->fail, sizeof c->fail, "%s", list.c_str());
    }
    return c;
}

struct Side {
    void *library = nullptr;
    int (*countCalls)(const char *) = nullptr;
    int (*countRegistrations)(const char *) = nullptr;
    TestSecurityPluginControl *control = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
};

bool openSide(const Options &o, Side *side) {
    side->control = controlOf(o, &side->library);
    if (side->control == nullptr) {
        return false;
    }
    side->countCalls = reinterpret_cast<int (*)(const char *)>(dlsym(side->library, "TestSecurityPlugin_callCount"));
    side->countRegistrations =
        reinterpret_cast<int (*)(const char *)>(dlsym(side->library, "TestSecurityPlugin_registrationCount"));
    side->participant = openParticipant(o.domain, [&](DDS_DomainParticipantQos &qos) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.ovx.serv.load_plugin", "com.ovx.serv.test",
                                                 DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.ovx.serv.test.library", o.library.c_str(),
                                                 DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.ovx.serv.test.create_function",
                                                 "TestSecurityPlugin_create", DDS_BOOLEAN_FALSE);
        if (o.revise) {
            DDS_PropertyQosPolicyHelper_add_property(
                &qos.property, "dds.participant.trust_plugins.key_revision_max_history_depth", "1", DDS_BOOLEAN_FALSE);
        }
        return discoverOnlyOver(&qos, Kind::UDPV4);
    });
    side->topic = keyedStringTopic(side->participant, kTopic);
    return side->topic != nullptr;
}

DDS_Long discoveredParticipants(DDS_DomainParticipant *participant) {
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    DDS_Long n = 0;
    if (DDS_DomainParticipant_get_discovered_participants(participant, &handles) == DDS_RETCODE_OK) {
        n = DDS_InstanceHandleSeq_get_length(&handles);
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    return n;
}

// The peer's crypto tokens may still be on their way (repaired after a
// loss) when the samples are through: a side that met its peer waits a
// bounded time for them before it reports. Participants that leave their
// messages plain exchange none, only their endpoints' tokens.
void awaitPeerTokens(const Side &side, const Options &o) {
    if (side.countCalls != nullptr && o.protect == "-") {
        ddstest::waitFor([&] { return side.countCalls("set_remote_participant_interceptor_state") > 0; },
                         std::chrono::seconds(10));
    } else if (side.countRegistrations != nullptr) {
        ddstest::waitFor(
            [&] {
                return side.countRegistrations("set_remote_datawriter_interceptor_state") +
                           side.countRegistrations("set_remote_datareader_interceptor_state") >
                       0;
            },
            std::chrono::seconds(10));
    }
}

// The report lines, the participant's deletion, and what the suite still
// has out once it is gone.
int closeSide(Side *side, int result) {
    if (side->participant != nullptr) {
        say("PARTICIPANTS " + std::to_string(discoveredParticipants(side->participant)));
    }
    // The suite is still in use (receive threads): its record is read
    // under its lock.
    if (side->countCalls != nullptr) {
        say("CALLS " + std::to_string(side->countCalls("begin_handshake_request")) + " " +
            std::to_string(side->countCalls("begin_handshake_reply")) + " " +
            std::to_string(side->countCalls("process_handshake")));
        say("TOKENS " + std::to_string(side->countCalls("set_remote_participant_interceptor_state")));
        say("REVISIONS " + std::to_string(side->countCalls("set_remote_key_revision_tokens")));
    }
    closeParticipant(side->participant);
    if (side->control != nullptr) {
        say("LEFT " + std::to_string(side->control->handles_out) + " " + std::to_string(side->control->tokens_out));
        // The crypto registrations of data writers and readers, local and
        // matched remote, in the order the suite saw them.
        // Then how many endpoint crypto tokens it made and took.
        std::string endpoints = "ENDPOINTS";
        int made = 0;
        int taken = 0;
        for (int i = 0; i < side->control->registration_count; ++i) {
            const std::string name = side->control->registrations[i];
            if (name.find("_data") == std::string::npos) {
                continue;
            }
            if (name.find("_interceptor_state") == std::string::npos) {
                endpoints += " " + name;
            } else {
                made += name.rfind("create_local_", 0) == 0 ? 1 : 0;
                taken += name.rfind("set_remote_", 0) == 0 ? 1 : 0;
            }
        }
        say(endpoints);
        say("ENDPOINT_TOKENS " + std::to_string(made) + " " + std::to_string(taken));
    }
    return result;
}

int writerRole(const Options &o) {
    Side side;
    if (!openSide(o, &side)) {
        return closeSide(&side, 2);
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.reliability.kind = o.bestEffortWriter ? DDS_BEST_EFFORT_RELIABILITY_QOS : DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataWriter *dw = DDS_Publisher_create_datawriter(publisher, side.topic, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (writer == nullptr) {
        return closeSide(&side, 3);
    }
    DDS_PublicationMatchedStatus matched;
    ddstest::waitFor(
        [&] {
            DDS_DataWriter_get_publication_matched_status(dw, &matched);
            return matched.current_count > 0;
        },
        std::chrono::milliseconds(o.waitMs));
    say("MATCHED " + std::to_string(matched.current_count));
    if (matched.current_count > 0) {
        for (int i = 0; i < o.count; ++i) {
            if (o.revise && i == o.count / 2) {
                // Banishing renews the keys even when no one is banished.
                say("REVISED " + std::to_string(DDS_DomainParticipant_banish_ignored_participants(side.participant)));
            }
            const std::string key = "k" + std::to_string(i % 3);
            const std::string value = "confidential-" + std::to_string(i);
            DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), value.c_str(), &DDS_HANDLE_NIL);
        }
        const DDS_Duration_t ackWait{20, 0};
        DDS_DataWriter_wait_for_acknowledgments(dw, &ackWait);
        awaitPeerTokens(side, o);
    }
    return closeSide(&side, 0);
}

int readerRole(const Options &o) {
    Side side;
    if (!openSide(o, &side)) {
        return closeSide(&side, 2);
    }
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReader *dr =
        DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(side.topic), &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    if (reader == nullptr) {
        return closeSide(&side, 3);
    }
    DDS_SubscriptionMatchedStatus matched;
    ddstest::waitFor(
        [&] {
            DDS_DataReader_get_subscription_matched_status(dr, &matched);
            return matched.current_count > 0;
        },
        std::chrono::milliseconds(o.waitMs));
    say("MATCHED " + std::to_string(matched.current_count));
    int received = 0;
    if (matched.current_count > 0) {
        ddstest::waitFor(
            [&] {
                received += nettest::takeAndPrintKeyedStrings(reader);
                return received >= o.count;
            },
            std::chrono::seconds(20));
        awaitPeerTokens(side, o);
        if (o.revise && side.countCalls != nullptr) {
            ddstest::waitFor([&] { return side.countCalls("set_remote_key_revision_tokens") > 0; },
                             std::chrono::seconds(10));
        }
        // The writer may still be waiting for this side's tokens (repaired
        // after a loss): this side stays until the writer has left.
        ddstest::waitFor(
            [&] {
                DDS_DataReader_get_subscription_matched_status(dr, &matched);
                return matched.current_count == 0;
            },
            std::chrono::seconds(20));
        // The writer's pair is given back once it was unmatched, before
        // this side leaves.
        if (matched.current_count == 0 && side.countRegistrations != nullptr) {
            ddstest::waitFor([&] { return side.countRegistrations("unregister_datawriter") > 0; },
                             std::chrono::seconds(5));
            say("UNMATCHED_UNREGISTERED " + std::to_string(side.countRegistrations("unregister_datawriter")));
        }
    }
    return closeSide(&side, 0);
}

}  // namespace

int secureRole(const std::string &role, int argc, char **argv) {
    if (role != "sec-writer" && role != "sec-reader") {
        return -1;
    }
    if (argc < 7) {
        return 2;
    }
    Options o;
    o.domain = std::atoi(argv[1]);
    o.count = std::atoi(argv[2]);
    o.waitMs = std::atoi(argv[3]);
    o.library = argv[4];
    o.deny = argv[5];
    o.fail = argv[6];
    if (argc > 7) {
        o.protect = argv[7];
    }
    o.bestEffortWriter = argc > 8 && std::string(argv[8]) == "best-effort";
    o.revise = argc > 9 && std::string(argv[9]) == "revise";
    return role == "sec-writer" ? writerRole(o) : readerRole(o);
}

}  // namespace nettest
