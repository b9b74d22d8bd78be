#include "net/StoppedReaderRoles.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

int writerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    const std::size_t size = std::strtoul(argv[2], nullptr, 10);
    const int rate = std::max(1, std::atoi(argv[3]));
    const int seconds = std::atoi(argv[4]);
    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &go, nullptr);
    DDS_DomainParticipant *participant = openParticipant(std::atoi(argv[1]));
    const Closing closing{participant};
    DDS_Topic *topic = octetsTopic(participant, kTopic);
    if (topic == nullptr || size < 4) {
        return 2;
    }
    DDS_DataWriter *dw = nullptr;
    DDS_OctetsDataWriter *writer = octetsWriter(
        participant, topic,
        [](DDS_DataWriterQos &qos) {
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = 4;
        },
        &dw);
    if (writer == nullptr || !awaitMatched(dw, 2)) {
        return 3;
    }
    say("MATCHED");
    const timespec goWithin{20, 0};
    if (sigtimedwait(&go, nullptr, &goWithin) != SIGUSR1) {
        return 4;
    }
    std::vector<DDS_Octet> payload(size, 0x5a);
    const int count = rate * seconds;
    const auto start = std::chrono::steady_clock::now();
    long long ok = 0, settled = -1, peak = 0;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(1000LL * i / rate));
        std::memcpy(payload.data(), &i, sizeof i);
        DDS_Octets sample{static_cast<DDS_Long>(payload.size()), payload.data()};
        ok += DDS_OctetsDataWriter_write(writer, &sample, &DDS_HANDLE_NIL) == DDS_RETCODE_OK ? 1 : 0;
        const long long rss = residentKib();
        if (i == rate) {
            settled = rss;
        }
        peak = std::max(peak, rss);
    }
    say("WROTE OK " + std::to_string(ok) + " RSS_GROWTH " + std::to_string(peak - settled));
    const timespec endWithin{60, 0};
    sigset_t end;
    sigemptyset(&end);
    sigaddset(&end, SIGUSR1);
    sigtimedwait(&end, nullptr, &endWithin);
    return 0;
}

int readerRole(int argc, char **argv) {
    if (argc < 2) {
        return 1;
    }
    DDS_DomainParticipant *participant = openParticipant(std::atoi(argv[1]));
    const Closing closing{participant};
    DDS_Topic *topic = octetsTopic(participant, kTopic);
    if (topic == nullptr) {
        return 2;
    }
    DDS_DataReader *dr = nullptr;
    DDS_OctetsDataReader *reader = octetsReader(
        participant, topic, [](DDS_DataReaderQos &qos) { reliableKeepAll(qos); }, &dr);
    if (reader == nullptr || !awaitMatched(dr)) {
        return 3;
    }
    say("READY");
    long long count = 0, longest = 0;
    auto last = std::chrono::steady_clock::time_point{};
    ddstest::waitFor(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            takeOctets(reader, [&](const DDS_Octets &) {
                if (count++ > 0) {
                    longest = std::max<long long>(
                        longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
                }
                last = now;
            });
            return matchedCount(dr) == 0;
        },
        std::chrono::seconds(60));
    say("RECEIVED COUNT " + std::to_string(count) + " LONGEST_WAIT " + std::to_string(longest));
    return 0;
}

}  // namespace

int stoppedReaderRole(const std::string &role, int argc, char **argv) {
    return runRole({{"ur-writer", writerRole}, {"ur-reader", readerRole}}, role, argc, argv);
}

}  // namespace nettest
