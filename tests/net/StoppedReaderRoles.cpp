/*
 * Plays the child processes of the stopped-reader tests: a role name picks a paced writer, a
 * flooding writer or a reader, and each reports its progress in lines the parent waits for. Both
 * writers set up through WriterSide, which holds them at the first SIGUSR1; later SIGUSR1s move
 * them on or let them end. The reader takes no signal: it polls until the writer is no longer
 * matched and nothing is left to take. A nonzero result tells which step failed.
 */
#include "net/StoppedReaderRoles.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "net/OctetsSamples.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

constexpr const char *kTopic = "StoppedReader";

// The participant of a role's DOMAIN argument: "udp:N" is domain N over
// UDPv4 alone.
DDS_DomainParticipant *participantOf(const char *domain) {
    // "udp:7" skips four characters and gives domain 7 over UDPv4; a plain "7" is read from its
    // start and keeps the transports as they were.
    const bool udp = std::strncmp(domain, "udp:", 4) == 0;
    return openParticipant(std::atoi(domain + (udp ? 4 : 0)), [udp](DDS_DomainParticipantQos &qos) {
        if (udp) {
            qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        }
        return true;
    });
}

// Waits up to seconds for SIGUSR1 (blocked by the role before anything
// else); whether it came.
bool awaitGo(const sigset_t &go, int seconds) {
    // The signal must already be blocked: unblocked, SIGUSR1 would by default kill the process.
    // Blocked, one sent early stays pending and is taken at once, but two sent before a take count
    // as one. A timeout gives -1, hence false.
    const timespec within{seconds, 0};
    return sigtimedwait(&go, nullptr, &within) == SIGUSR1;
}

// What the writers' roles share: SIGUSR1 blocked for awaitGo, the
// participant, the topic and a writer tuned by tweak, matched to readers
// readers; "MATCHED" said and the first SIGUSR1 taken. The reason to end
// (not 0) when any of it failed. The participant closes with it.
struct WriterSide {
    sigset_t go{};
    DDS_DomainParticipant *participant = nullptr;
    DDS_OctetsDataWriter *writer = nullptr;

    // Runs at every return of a role, so the writer stays matched through the role's last awaitGo.
    ~WriterSide() { closeParticipant(participant); }

    // Gives 2 without a topic, 3 without a writer or its matches, 4 when no signal came within 20
    // s. The mask is set before the participant exists because threads inherit it from their
    // creator; a thread with SIGUSR1 unblocked could receive the signal and end the process.
    int open(const char *domain, int readers, const std::function<void(DDS_DataWriterQos &)> &tweak) {
        sigemptyset(&go);
        sigaddset(&go, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &go, nullptr);
        participant = participantOf(domain);
        DDS_Topic *topic = octetsTopic(participant, kTopic);
        if (topic == nullptr) {
            return 2;
        }
        DDS_DataWriter *dw = nullptr;
        writer = octetsWriter(participant, topic, tweak, &dw);
        if (writer == nullptr || !awaitMatched(dw, readers)) {
            return 3;
        }
        say("MATCHED");
        return awaitGo(go, 20) ? 0 : 4;
    }
};

int writerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    const std::size_t size = std::strtoul(argv[2], nullptr, 10);
    const int rate = std::max(1, std::atoi(argv[3]));
    const int seconds = std::atoi(argv[4]);
    const int depth = argc > 5 ? std::max(1, std::atoi(argv[5])) : 4;
    const int heartbeatMs = argc > 6 ? std::atoi(argv[6]) : 0;
    const int readers = argc > 7 ? std::max(1, std::atoi(argv[7])) : 2;
    // Each payload starts with a four-octet index, which the memcpy below would write past a
    // smaller buffer.
    if (size < 4) {
        return 2;
    }
    WriterSide side;
    const int failed = side.open(argv[1], readers, [depth, heartbeatMs](DDS_DataWriterQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = depth;
        if (heartbeatMs > 0) {
            // Whole seconds and the rest in nanoseconds: 1500 ms becomes {1, 500000000}.
            const DDS_Duration_t period{heartbeatMs / 1000,
                                        static_cast<DDS_UnsignedLong>(heartbeatMs % 1000) * 1000000u};
            DDS_RtpsReliableWriterProtocol_t &rw = qos.protocol.rtps_reliable_writer;
            // All three periods are set, as the fast or late-joiner one would otherwise still send
            // heartbeats more often than asked.
            rw.heartbeat_period = rw.fast_heartbeat_period = rw.late_joiner_heartbeat_period = period;
        }
    });
    if (failed != 0) {
        return failed;
    }
    std::vector<DDS_Octet> payload(size, 0x5a);
    const int count = rate * seconds;
    const auto start = std::chrono::steady_clock::now();
    long long ok = 0, settled = -1, peak = 0;
    for (int i = 0; i < count; ++i) {
        // Due times count from the start, not from the previous write, so a slow write does not
        // shift the later ones: at 20 a second, write 30 is due at 1500 ms.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(1000LL * i / rate));
        std::memcpy(payload.data(), &i, sizeof i);
        DDS_Octets sample{static_cast<DDS_Long>(payload.size()), payload.data()};
        ok += DDS_OctetsDataWriter_write(side.writer, &sample, &DDS_HANDLE_NIL) == DDS_RETCODE_OK ? 1 : 0;
        const long long rss = residentKib();
        // At 20 a second for 8 seconds the baseline is the reading after write 20, one second in;
        // a one-second run uses its last write, 19. The peak takes in that same reading, so the
        // growth is not negative.
        if (i == std::min(rate, count - 1)) {
            settled = rss;
        }
        peak = std::max(peak, rss);
    }
    say("WROTE OK " + std::to_string(ok) + " RSS_GROWTH " + std::to_string(peak - settled));
    awaitGo(side.go, 60);
    return 0;
}

int floodRole(int argc, char **argv) {
    if (argc < 3) {
        return 1;
    }
    const long long count = std::atoll(argv[2]);
    WriterSide side;
    const int failed = side.open(argv[1], 1, [](DDS_DataWriterQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    });
    if (failed != 0) {
        return failed;
    }
    std::vector<DDS_Octet> payload(64, 0x5a);
    DDS_Octets sample{static_cast<DDS_Long>(payload.size()), payload.data()};
    // Read after matching, so that the cost of setting up is not counted as growth.
    const long long before = allocatorInUseBytes();
    long long ok = 0, timeouts = 0, peak = before;
    for (long long i = 0; i < count && timeouts == 0; ++i) {
        const DDS_ReturnCode_t rc = DDS_OctetsDataWriter_write(side.writer, &sample, &DDS_HANDLE_NIL);
        ok += rc == DDS_RETCODE_OK ? 1 : 0;
        timeouts += rc == DDS_RETCODE_TIMEOUT ? 1 : 0;
        // Any other answer ends the loop too, but the WROTE line still follows with the counts so
        // far.
        if (rc != DDS_RETCODE_OK && rc != DDS_RETCODE_TIMEOUT) {
            say("WRITE FAILED " + std::to_string(rc));
            break;
        }
        if (i % 1024 == 0) {
            peak = std::max(peak, allocatorInUseBytes());
        }
    }
    // Catches what was added since the last reading in the loop, up to 1023 writes ago.
    peak = std::max(peak, allocatorInUseBytes());
    say("WROTE OK " + std::to_string(ok) + " TIMEOUT " + std::to_string(timeouts) + " GROWTH " +
        std::to_string((peak - before) / 1024));
    if (!awaitGo(side.go, 60)) {
        return 5;
    }
    long long after = 0;
    for (int i = 0; i < 10; ++i) {
        after += DDS_OctetsDataWriter_write(side.writer, &sample, &DDS_HANDLE_NIL) == DDS_RETCODE_OK ? 1 : 0;
    }
    // Everything answered OK is the reader's before the writer goes.
    const DDS_Duration_t within{60, 0};
    if (DDS_DataWriter_wait_for_acknowledgments(DDS_OctetsDataWriter_as_datawriter(side.writer), &within) !=
        DDS_RETCODE_OK) {
        return 6;
    }
    say("AFTER OK " + std::to_string(after));
    awaitGo(side.go, 60);
    return 0;
}

int readerRole(int argc, char **argv) {
    if (argc < 2) {
        return 1;
    }
    // Without EXPECT this is -1, which the count never equals, so no GOT line is said.
    const long long expect = argc > 2 ? std::atoll(argv[2]) : -1;
    DDS_DomainParticipant *participant = participantOf(argv[1]);
    const Closing closing{participant};
    DDS_Topic *topic = octetsTopic(participant, kTopic);
    if (topic == nullptr) {
        return 2;
    }
    DDS_DataReader *dr = nullptr;
    DDS_OctetsDataReader *reader = octetsReader(
        participant, topic, [](DDS_DataReaderQos &qos) { reliableKeepAll(qos); }, &dr);
    // Matching first matters: the loop below takes zero matched writers to mean that the writer
    // has gone.
    if (reader == nullptr || !awaitMatched(dr)) {
        return 3;
    }
    say("READY");
    long long count = 0, longest = 0;
    auto last = std::chrono::steady_clock::time_point{};
    ddstest::waitFor(
        [&] {
            // Looked at before the take: what a writer sent before it went
            // is in the cache by then, and the takes from then on have it.
            const bool writerGone = matchedCount(dr) == 0;
            // One time serves a whole take, so samples taken together are 0 ms apart: takes of two
            // samples at 0 ms and three at 100 ms give a longest wait of 100.
            const auto now = std::chrono::steady_clock::now();
            const int taken = takeOctets(reader, [&](const DDS_Octets &) {
                if (count++ > 0) {
                    longest = std::max<long long>(
                        longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
                }
                last = now;
                if (count == expect) {
                    say("GOT " + std::to_string(count));
                }
            });
            // A take that still found samples after the writer went leads to another round; only
            // an empty one ends the loop.
            return writerGone && taken == 0;
        },
        std::chrono::seconds(60));
    say("RECEIVED COUNT " + std::to_string(count) + " LONGEST_WAIT " + std::to_string(longest));
    return 0;
}

}  // namespace

int stoppedReaderRole(const std::string &role, int argc, char **argv) {
    return runRole({{"ur-writer", writerRole}, {"ur-flood", floodRole}, {"ur-reader", readerRole}}, role, argc, argv);
}

}  // namespace nettest
