/*
 * Plays the writer or the reader process of the slow-reader tests, reporting each phase as a line
 * on standard output. The writer waits for two matches, then for the go signal, times every write
 * and sums the values that were accepted. The reader collects distinct values until its writer is
 * gone and prints their count and sum, so the parent can compare both sides by two numbers. Both
 * sides open the same topic through one helper, and their return codes tell which setup step
 * failed.
 */
#include "net/SlowReaderRoles.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/FlowControlRoles.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

DDS_Topic *slowTopic(DDS_DomainParticipant *participant) {
    return DDS_DomainParticipant_create_topic(participant, "Slow", DDS_KeyedStringTypeSupport_get_type_name(),
                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
}

long long elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

int writerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    const std::string kind = argv[3];
    const int count = std::atoi(argv[4]);
    // Only two names are tested: anything but "best-effort" is reliable, and anything but
    // "keep-all" gets KEEP_LAST, so an unknown kind runs as "keep-last".
    const bool reliable = kind != "best-effort";
    // The go signal is blocked in every thread (the participant's inherit
    // the mask) and taken here alone: it interrupts none of them.
    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &go, nullptr);
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), argv[2]);
    if (participant == nullptr) {
        return 2;
    }
    const Closing closing{participant};
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *topic = slowTopic(participant);
    DDS_DataWriter *dw = newWriter(publisher, topic, [&](DDS_DataWriterQos &qos) {
        qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = DDS_Duration_t{0, 300000000};
        qos.history.kind = kind == "keep-all" ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 10;
        // All samples belong to the one instance "k", so the per-instance limit has to equal the
        // total. With 115 writes and no acknowledgments from the stopped reader, 100 fill the
        // history and 15 time out after 300 ms each, about 4.5 s, which stays within the 8 s of
        // the write loop.
        if (kind == "keep-all") {
            qos.resource_limits.initial_samples = 100;
            qos.resource_limits.max_samples = 100;
            qos.resource_limits.max_samples_per_instance = 100;
        }
    });
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (writer == nullptr) {
        return 3;
    }
    if (!awaitMatched(dw, 2)) {
        return 4;
    }
    say("MATCHED");
    const timespec goWithin{20, 0};
    // A signal sent between the MATCHED line and this call is not lost: being blocked, it stays
    // pending until it is taken here.
    if (sigtimedwait(&go, nullptr, &goWithin) != SIGUSR1) {
        return 5;
    }
    long long ok = 0, sum = 0, timeouts = 0, other = 0, slowest = 0, timedOutAfter = 0;
    const auto start = std::chrono::steady_clock::now();
    // The time limit is checked before a write, so the last one may end after it.
    for (int i = 0; i < count && elapsedMs(start) < 8000; ++i) {
        const std::string value = std::to_string(i);
        const auto before = std::chrono::steady_clock::now();
        const DDS_ReturnCode_t rc =
            DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", value.c_str(), &DDS_HANDLE_NIL);
        const long long took = elapsedMs(before);
        slowest = std::max(slowest, took);
        if (rc == DDS_RETCODE_OK) {
            ++ok;
            // A value is used up even when its write fails. If 0, 1 and 3 are accepted and 2 times
            // out, the line reads OK 3 SUM 4, and a reader that got exactly those reports the
            // same.
            sum += i;
        } else if (rc == DDS_RETCODE_TIMEOUT) {
            // The first timeout sets the minimum, as the initial 0 would otherwise win. Timeouts
            // of 301, 300 and 305 ms give 301, 300, 300.
            timedOutAfter = timeouts++ == 0 ? took : std::min(timedOutAfter, took);
        } else {
            ++other;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The parent reads the six numbers in this order.
    say("WROTE OK " + std::to_string(ok) + " SUM " + std::to_string(sum) + " TIMEOUT " + std::to_string(timeouts) +
        " OTHER " + std::to_string(other) + " SLOWEST " + std::to_string(slowest) + " TIMEDOUT_AFTER " +
        std::to_string(timedOutAfter));
    if (reliable) {
        const DDS_Duration_t wait{20, 0};
        say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    }
    // What is on its way is taken before the readers see the writer go.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
}

int readerRole(int argc, char **argv) {
    if (argc < 4) {
        return 1;
    }
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), argv[2]);
    if (participant == nullptr) {
        return 2;
    }
    const Closing closing{participant};
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *topic = slowTopic(participant);
    DDS_DataReader *dr = newReader(subscriber, topic, [&](DDS_DataReaderQos &qos) {
        qos.reliability.kind = std::atoi(argv[3]) != 0 ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        // KEEP_ALL keeps samples that arrive between two takes from replacing each other.
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    });
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    if (reader == nullptr) {
        return 3;
    }
    if (!awaitMatched(dr)) {
        return 4;
    }
    say("READY");
    // A set, so a value taken twice counts once in both the count and the sum.
    std::set<long long> values;
    const auto take = [&] {
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
                // Samples without valid data report only a change of instance state and carry no
                // value to read.
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    values.insert(std::atoll(DDS_KeyedStringSeq_get_reference(&data, i)->value));
                }
            }
            DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
        }
    };
    // The outcome is not looked at: whether the writer went or 60 s passed, the reader reports
    // what it has. Samples arriving between the last take and the match check are picked up by the
    // take after the loop.
    ddstest::waitFor(
        [&] {
            take();
            return matchedCount(dr) == 0;
        },
        std::chrono::seconds(60));
    take();
    long long sum = 0;
    for (long long v : values) {
        sum += v;
    }
    say("RECEIVED COUNT " + std::to_string(values.size()) + " SUM " + std::to_string(sum));
    return 0;
}

}  // namespace

int slowReaderRole(const std::string &role, int argc, char **argv) {
    return runRole({{"sr-writer", writerRole}, {"sr-reader", readerRole}}, role, argc, argv);
}

}  // namespace nettest
