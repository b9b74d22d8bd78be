/*
 * Plays the far side of a listener test in a process of its own. listenerRole picks a function by
 * role name; that function opens a participant with a keyed-string topic, makes one reliable
 * writer or reader on it and reports progress in printed lines, READY only once the writer or
 * reader exists. Exit code 1 means too few arguments, 2 an entity that could not be made, 3 no
 * match.
 */
#include "net/ListenerRoles.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/FlowControlRoles.h"
#include "net/NetTestSupport.h"

namespace nettest {

namespace {

// The role's participant (DOMAIN, LEASE_MS) and its topic (TOPIC); NULL
// topic when either could not be made.
DDS_Topic *openPeer(char **argv, DDS_DomainParticipant **participant) {
    // The caller has to check argc first, since argv[4] is read here.
    const int leaseMs = std::atoi(argv[4]);
    *participant = openParticipant(std::atoi(argv[1]), [leaseMs](DDS_DomainParticipantQos &qos) {
        if (leaseMs > 0) {
            setParticipantLease(&qos, leaseMs);
        }
        return discoverOnlyOver(&qos, Kind::UDPV4);
    });
    // The participant is handed back even when the topic fails, because the caller closes it on
    // that path too.
    return *participant != nullptr ? keyedStringTopic(*participant, argv[2]) : nullptr;
}

int writerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = openPeer(argv, &participant);
    // Creation is judged once, at the narrowed writer below; without a topic no publisher is made.
    DDS_Publisher *publisher =
        topic != nullptr ? DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0)
                         : nullptr;
    DDS_DataWriter *dw = newWriter(publisher, topic,
                                   [](DDS_DataWriterQos &qos) { qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS; });
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (writer == nullptr) {
        closeParticipant(participant);
        return 2;
    }
    say("READY");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        // Three instances take turns while the value counts on: sample 4 goes to k1 with the value
        // 4.
        const std::string key = "k" + std::to_string(i % 3);
        DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), std::to_string(i).c_str(), &DDS_HANDLE_NIL);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    say("DONE");
    closeParticipant(participant);
    return 0;
}

int readerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = openPeer(argv, &participant);
    DDS_Subscriber *subscriber =
        topic != nullptr ? DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0)
                         : nullptr;
    DDS_DataReader *dr = newReader(subscriber, topic,
                                   [](DDS_DataReaderQos &qos) { qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS; });
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    if (reader == nullptr) {
        closeParticipant(participant);
        return 2;
    }
    say("READY");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
    while (std::chrono::steady_clock::now() < end) {
        // At the pace of ls-writer, about five samples gather between two takes.
        takeAndPrintKeyedStrings(reader, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    say("DONE");
    closeParticipant(participant);
    return 0;
}

int keysWriterRole(int argc, char **argv) {
    if (argc < 6) {
        return 1;
    }
    // openPeer does not fit here: argv[4] is the gap between keys, not a lease.
    DDS_DomainParticipant *participant = openParticipant(
        std::atoi(argv[1]), [](DDS_DomainParticipantQos &qos) { return discoverOnlyOver(&qos, Kind::UDPV4); });
    DDS_Topic *topic = participant != nullptr ? keyedStringTopic(participant, argv[2]) : nullptr;
    const int keys = std::atoi(argv[3]);
    const auto gap = std::chrono::milliseconds(std::atoi(argv[4]));
    const int deadlineMs = std::atoi(argv[5]);
    DDS_Publisher *publisher =
        topic != nullptr ? DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0)
                         : nullptr;
    DDS_DataWriter *dw = newWriter(publisher, topic, [deadlineMs](DDS_DataWriterQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // Milliseconds are split into seconds and nanoseconds: 1500 gives {1, 500000000}. The
        // remainder is at most 999, so the product fits in 32 bits.
        qos.deadline.period = {deadlineMs / 1000, static_cast<DDS_UnsignedLong>(deadlineMs % 1000) * 1000000u};
    });
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (writer == nullptr) {
        closeParticipant(participant);
        return 2;
    }
    say("READY");
    if (!awaitMatched(dw)) {
        closeParticipant(participant);
        return 3;
    }
    const auto matched = std::chrono::steady_clock::now();
    for (int i = 0; i < keys; ++i) {
        // Each write is timed from the match, not from the write before it, so delays do not add
        // up: with a gap of 200 ms, k3 is due at 600 ms.
        std::this_thread::sleep_until(matched + i * gap);
        DDS_KeyedStringDataWriter_write_string_w_key(writer, ("k" + std::to_string(i)).c_str(), "v", &DDS_HANDLE_NIL);
    }
    say("WROTE");
    // No key is written a second time, so a deadline shorter than this wait runs out on each
    // instance while the writer still exists.
    lingerUntilReleased(std::chrono::seconds(60));
    closeParticipant(participant);
    return 0;
}

}  // namespace

int listenerRole(const std::string &role, int argc, char **argv) {
    // A role must return zero or more: childMain reads a negative result as an unknown role and
    // asks the next family.
    return runRole({{"ls-writer", writerRole}, {"ls-reader", readerRole}, {"ls-keys-writer", keysWriterRole}}, role,
                   argc, argv);
}

}  // namespace nettest
