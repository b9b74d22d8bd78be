/*
 * Turns a command line into one end of a keyed-string exchange and reports progress as lines that
 * a parent process can wait for and parse. The entry point picks the writer or the reader, and
 * both apply the same setup list to their participant QoS through a callback given to
 * openParticipant. Both ends use the same topic name and the same QoS helper, so that they match.
 * The writer sends consecutive numbers as text, which lets the reader check order against its own
 * running count. The return values tell failures apart: 2 for bad arguments or entities not
 * created, 3 for no match in time, 4 for a failed write.
 */
#include "net/NetworkChangeRoles.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

// The participant QoS of a SETUP list (NetworkChangeRoles.h); *eager
// (when given) tells whether the writer writes without waiting for a
// reader.
bool configure(DDS_DomainParticipantQos &qos, const std::string &setup, bool *eager = nullptr) {
    std::istringstream items(setup == "-" ? "" : setup);
    bool ok = true;
    // Items apply in order, so a later one overwrites what an earlier one set, and the first
    // failure ends the loop. "lease=3000" splits into "lease" and "3000"; "eager" has no '=' and
    // gets an empty value.
    for (std::string item; ok && std::getline(items, item, ',');) {
        const std::size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (name == "peer") {
            qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
            ok = setStringList(&qos.discovery.initial_peers, ("builtin.udpv4://" + value).c_str()) &&
                 setStringList(&qos.discovery.multicast_receive_addresses, "");
        } else if (name == "peers") {
            // The comma already separates setup items, so the list arrives with ';': "a;b" becomes
            // "a,b" here.
            std::string list = value;
            std::replace(list.begin(), list.end(), ';', ',');
            ok = setStringList(&qos.discovery.initial_peers, list.c_str());
        } else if (name == "eager" && eager != nullptr) {
            *eager = true;
        } else if (name == "allow") {
            ok = DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                          "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                          value.c_str(), DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
        } else if (name == "lease") {
            setParticipantLease(&qos, std::atoi(value.c_str()));
        } else if (name == "announce") {
            qos.discovery_config.participant_liveliness_assert_period = {std::atoi(value.c_str()), 0};
        } else if (name == "log") {
            logAsLines(std::atoi(value.c_str()));
        } else {
            // The reader passes no eager pointer, so "eager" in its setup ends up here too and is
            // refused like an unknown name.
            ok = false;
        }
    }
    return ok;
}

// Writer and reader share these settings: samples written before a reader matches are kept and
// still delivered to it, which an eager writer relies on for value 0 to arrive first.
template <typename Qos>
void durableKeepAll(Qos &qos) {
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
}

int writerRole(DDS_DomainId_t domain, const std::string &setup, int count, int periodMs) {
    bool eager = false;
    DDS_DomainParticipant *participant =
        openParticipant(domain, [&](DDS_DomainParticipantQos &qos) { return configure(qos, setup, &eager); });
    const Closing closing{participant};
    DDS_Topic *topic = keyedStringTopic(participant, "ChangingNetwork");
    DDS_Publisher *publisher =
        topic != nullptr ? DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0)
                         : nullptr;
    DDS_DataWriter *dw = newWriter(publisher, topic, durableKeepAll<DDS_DataWriterQos>);
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (writer == nullptr) {
        return 2;
    }
    if (eager) {
        say("WRITING");
    } else if (!awaitMatched(dw)) {
        return 3;
    } else {
        say("MATCHED");
    }
    for (int i = 0; i < count; ++i) {
        const std::string value = std::to_string(i);
        if (DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", value.c_str(), &DDS_HANDLE_NIL) !=
            DDS_RETCODE_OK) {
            return 4;
        }
        // The pause spreads the writes out: 80 samples at 100 ms take at least 8 s, time in which
        // the network can change.
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    }
    say("SENT " + std::to_string(count));
    const DDS_Duration_t patience{60, 0};
    // The return code is printed rather than acted on: 0 means everything was acknowledged, and a
    // timeout shows as another number while the role still returns 0.
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &patience)));
    // Leaving now would end the writer's liveliness while the reader may still be about to count
    // the writers alive.
    lingerUntilReleased(std::chrono::minutes(2));
    return 0;
}

int readerRole(DDS_DomainId_t domain, const std::string &setup, int count, int patienceMs) {
    DDS_DomainParticipant *participant =
        openParticipant(domain, [&](DDS_DomainParticipantQos &qos) { return configure(qos, setup); });
    const Closing closing{participant};
    DDS_Topic *topic = keyedStringTopic(participant, "ChangingNetwork");
    DDS_Subscriber *subscriber =
        topic != nullptr ? DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0)
                         : nullptr;
    DDS_DataReader *dr = newReader(subscriber, topic, durableKeepAll<DDS_DataReaderQos>);
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    if (reader == nullptr) {
        return 2;
    }
    // The deadline is set before matching, so both phases share it: with 45000, a match after 5 s
    // leaves 40 s for samples.
    const auto until = Clock::now() + std::chrono::milliseconds(patienceMs);
    if (!awaitMatched(dr, 1, std::chrono::seconds(patienceMs / 1000))) {
        return 3;
    }
    say("MATCHED");
    int got = 0;
    int firstBad = -1;
    while (got < count && Clock::now() < until) {
        takeKeyedStrings(reader, [&](const DDS_KeyedString &s, const DDS_SampleInfo &) {
            // The value must equal the number of samples taken so far. For 0, 1, 3 the third
            // sample finds got at 2 and sets firstBad to 2; a repeated 1 there does the same.
            // Later mismatches leave it unchanged.
            if (firstBad < 0 && std::atoi(s.value) != got) {
                firstBad = got;
            }
            ++got;
            say(std::string("GOT ") + s.value);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DDS_SubscriptionMatchedStatus matched;
    DDS_DataReader_get_subscription_matched_status(dr, &matched);
    DDS_LivelinessChangedStatus liveliness;
    DDS_DataReader_get_liveliness_changed_status(dr, &liveliness);
    say("DONE " + std::to_string(got) + " " + std::to_string(firstBad) + " " + std::to_string(matched.total_count) +
        " " + std::to_string(liveliness.alive_count));
    return 0;
}

}  // namespace

int networkChangeRole(const std::string &role, int argc, char **argv) {
    if (role != "nc-writer" && role != "nc-reader") {
        return -1;
    }
    // argv[4] is the last argument read, hence five entries counting argv[0].
    if (argc < 5) {
        return 2;
    }
    const DDS_DomainId_t domain = std::atoi(argv[1]);
    const int count = std::atoi(argv[3]);
    const int last = std::atoi(argv[4]);
    return role == "nc-writer" ? writerRole(domain, argv[2], count, last) : readerRole(domain, argv[2], count, last);
}

}  // namespace nettest
