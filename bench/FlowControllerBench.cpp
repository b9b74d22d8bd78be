// Asynchronous publication across processes, inside the private network
// namespace: this program writes, a peer (this program again, "--peer")
// reads everything reliably over the default transports.
// - PacedRate: a reliable asynchronous writer of 64-octet samples through
//   a controller adding one token per period (arg: the period in
//   microseconds) to a bucket of one; achieved_per_s (each round timed from
//   its first write to the last arrival) against configured_per_s, and
//   their ratio (1 is exact pacing).
// - ByteRate: the same in bytes: 8000-octet samples (serialized) through a
//   controller of 2000 octets a token, a period (10 ms) of tokens and a
//   sample's in the bucket (arg: the configured MB/s, 10^6 octets);
//   achieved_MB_s against configured_MB_s and their ratio.
// - Write: the cost of one write of 64 octets to the remote reader,
//   synchronous (arg 0) or asynchronous through the default controller
//   (arg 1), whose tokens never run out.
// - WriteTakeLocal: one write of 64 octets and its take by a reader of the
//   same participant, synchronous (arg 0) or asynchronous (arg 1): what
//   the asynchronous path adds in process.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchFloor.h"
#include "bench/PeerProcess.h"
#include "dds_c/dds_c.h"

namespace {

constexpr DDS_DomainId_t kDomain = 0;
const char *const kTopic = "FlowBench";

DDS_DomainParticipant *openParticipant() {
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
        DDS_DomainParticipantFactory_get_instance(), kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    if (p != nullptr &&
        DDS_OctetsTypeSupport_register_type(p, DDS_OctetsTypeSupport_get_type_name()) != DDS_RETCODE_OK) {
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p);
        return nullptr;
    }
    return p;
}

void closeParticipant(DDS_DomainParticipant *p) {
    if (p != nullptr) {
        DDS_DomainParticipant_delete_contained_entities(p);
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p);
    }
    DDS_DomainParticipantFactory_finalize_instance();
}

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The peer: a reliable reader taking everything until its input ends; with
// block > 0, "BLOCK first last" (steady-clock nanoseconds, which the
// processes of the host share) each time block more samples arrived.
int peerMain(int block) {
    DDS_DomainParticipant *p = openParticipant();
    DDS_Topic *topic = p != nullptr
                           ? DDS_DomainParticipant_create_topic(p, kTopic, DDS_OctetsTypeSupport_get_type_name(),
                                                                &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)
                           : nullptr;
    DDS_Subscriber *subscriber =
        p != nullptr ? DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0) : nullptr;
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *dr =
        topic != nullptr && subscriber != nullptr
            ? DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &rq, nullptr, 0)
            : nullptr;
    DDS_DataReaderQos_finalize(&rq);
    DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(dr);
    std::printf(reader != nullptr ? "READY\n" : "FAILED\n");
    std::fflush(stdout);
    // The writer closes our input when it is done.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    char ignored[64];
    int inBlock = 0;
    std::int64_t first = 0;
    while (reader != nullptr && std::chrono::steady_clock::now() < until) {
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            const std::int64_t now = steadyNs();
            for (DDS_Long i = 0; block > 0 && i < DDS_OctetsSeq_get_length(&data); ++i) {
                first = inBlock == 0 ? now : first;
                if (++inBlock == block) {
                    std::printf("BLOCK %lld %lld\n", static_cast<long long>(first), static_cast<long long>(now));
                    std::fflush(stdout);
                    inBlock = 0;
                }
            }
            DDS_OctetsDataReader_return_loan(reader, &data, &infos);
        } else {
            usleep(200);
        }
        fd_set in;
        FD_ZERO(&in);
        FD_SET(STDIN_FILENO, &in);
        timeval none{0, 0};
        if (select(STDIN_FILENO + 1, &in, nullptr, nullptr, &none) > 0 &&
            read(STDIN_FILENO, ignored, sizeof ignored) <= 0) {
            break;
        }
    }
    closeParticipant(p);
    return 0;
}

// This side: a writer matched with the peer's reader.
struct Writer {
    benchpeer::Process peer;
    DDS_DomainParticipant *participant = nullptr;
    DDS_DataWriter *dw = nullptr;
    DDS_OctetsDataWriter *writer = nullptr;

    // controller: NULL for a synchronous writer; property: a controller
    // to make under that name (NULL: a builtin one).
    bool open(const char *controller, const DDS_FlowControllerProperty_t *property, int block = 0) {
        if (!peer.start({"--peer", std::to_string(block)})) {
            return false;
        }
        char line[16] = {};
        if (read(peer.fromPeer, line, sizeof line - 1) <= 0 || std::strncmp(line, "READY", 5) != 0) {
            return false;
        }
        participant = openParticipant();
        if (participant == nullptr || (property != nullptr && DDS_DomainParticipant_create_flowcontroller(
                                                                  participant, controller, property) == nullptr)) {
            return false;
        }
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(
            participant, kTopic, DDS_OctetsTypeSupport_get_type_name(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr || publisher == nullptr) {
            return false;
        }
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.reliability.max_blocking_time = {10, 0};
        wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        wq.resource_limits.max_samples = 4096;
        wq.resource_limits.max_samples_per_instance = 4096;
        if (controller != nullptr) {
            wq.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            DDS_PublishModeQosPolicy_free_name(&wq.publish_mode);
            wq.publish_mode.flow_controller_name = DDS_String_dup(controller);
        }
        dw = DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
        writer = DDS_OctetsDataWriter_narrow(dw);
        DDS_PublicationMatchedStatus matched;
        for (int i = 0; i < 2000 && dw != nullptr; ++i) {
            if (DDS_DataWriter_get_publication_matched_status(dw, &matched) == DDS_RETCODE_OK &&
                matched.current_count > 0) {
                return writer != nullptr;
            }
            usleep(10000);
        }
        return false;
    }

    bool write(std::vector<DDS_Octet> &payload) {
        ++payload[0];
        return DDS_OctetsDataWriter_write_octets(writer, payload.data(), static_cast<int>(payload.size()),
                                                 &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
    }

    // The peer's next "BLOCK first last": the steady clock's nanoseconds at
    // the block's last arrival (-1: none within a minute).
    std::int64_t nextBlockEnd() {
        std::string line;
        char c = 0;
        pollfd in{peer.fromPeer, POLLIN, 0};
        while (poll(&in, 1, 60000) > 0 && read(peer.fromPeer, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        long long first = 0, last = 0;
        return std::sscanf(line.c_str(), "BLOCK %lld %lld", &first, &last) == 2 ? last : -1;
    }

    bool acknowledged() {
        const DDS_Duration_t wait{60, 0};
        return DDS_DataWriter_wait_for_acknowledgments(dw, &wait) == DDS_RETCODE_OK;
    }

    ~Writer() {
        closeParticipant(participant);
        peer.stop(10);
    }
};

// Rounds of perRound samples of payloadSize octets through a controller of
// property, each timed from its first write to the peer's last arrival
// (the processes of the host share the steady clock): a peer that runs
// late on a loaded machine shortens nothing. The samples a round's first
// full bucket pays for (bucketSamples) go at once: the rate is what came
// after them. The seconds measured, or a negative value once the state
// says why.
double pacedRounds(benchmark::State &state, const DDS_FlowControllerProperty_t &property, int perRound,
                   std::size_t payloadSize, int bucketSamples, double *samplesPerSecond) {
    Writer w;
    std::vector<DDS_Octet> payload(payloadSize, 0x5a);
    if (!w.open("paced", &property, perRound)) {
        state.SkipWithError("set-up failed");
        return -1;
    }
    double seconds = 0;
    for (auto _ : state) {
        const std::int64_t start = steadyNs();
        for (int i = 0; i < perRound; ++i) {
            if (!w.write(payload)) {
                state.SkipWithError("write failed");
                return -1;
            }
        }
        const std::int64_t end = w.nextBlockEnd();
        if (end < 0 || !w.acknowledged()) {
            state.SkipWithError("not received");
            return -1;
        }
        seconds += static_cast<double>(end - start) / 1e9;
    }
    *samplesPerSecond = static_cast<double>(state.iterations()) * (perRound - bucketSamples) / seconds;
    return seconds;
}

// Arg: the period in microseconds; one token per period, a bucket of one.
void PacedRate(benchmark::State &state) {
    const auto periodUs = static_cast<std::uint32_t>(state.range(0));
    DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    property.token_bucket = {1, 1, -1, DDS_Duration_t{0, periodUs * 1000u}, -1};
    // Enough samples per round that the period's jitter averages out.
    double achieved = 0;
    if (pacedRounds(state, property, 201, 64, 1, &achieved) < 0) {
        return;
    }
    const double configured = 1e6 / periodUs;
    state.counters["configured_per_s"] = configured;
    state.counters["achieved_per_s"] = achieved;
    state.counters["ratio"] = achieved / configured;
}
BENCHMARK(PacedRate)->Arg(1000)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: MB/s (10^6 octets). 8000 octets a sample once serialized (the
// encapsulation and the sequence's length take 8), 2000 a token, a period
// of 10 ms; a round lasts about a second.
void ByteRate(benchmark::State &state) {
    constexpr int kSerialized = 8000;
    constexpr int kBytesPerToken = 2000;
    constexpr int kPeriodMs = 10;
    const auto megabytes = static_cast<int>(state.range(0));
    const int tokensPerPeriod = megabytes * 1000000 / kBytesPerToken / (1000 / kPeriodMs);
    // Room for a period's tokens beside what a sample left unspent: a
    // bucket of one period would shed the remainder each period.
    const int maxTokens = tokensPerPeriod + kSerialized / kBytesPerToken;
    DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    property.token_bucket = {maxTokens, tokensPerPeriod, 0, DDS_Duration_t{0, kPeriodMs * 1000000u}, kBytesPerToken};
    const int perRound = megabytes * 1000000 / kSerialized;
    double samplesPerSecond = 0;
    if (pacedRounds(state, property, perRound, kSerialized - 8, maxTokens * kBytesPerToken / kSerialized,
                    &samplesPerSecond) < 0) {
        return;
    }
    const double achieved = samplesPerSecond * kSerialized / 1e6;
    state.counters["configured_MB_s"] = megabytes;
    state.counters["achieved_MB_s"] = achieved;
    state.counters["ratio"] = achieved / megabytes;
}
BENCHMARK(ByteRate)->Arg(1)->Arg(10)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: 0 synchronous, 1 asynchronous through the default controller.
void Write(benchmark::State &state) {
    Writer w;
    std::vector<DDS_Octet> payload(64, 0x5a);
    if (!w.open(state.range(0) != 0 ? DDS_DEFAULT_FLOW_CONTROLLER_NAME : nullptr, nullptr)) {
        state.SkipWithError("set-up failed");
        return;
    }
    int sinceAck = 0;
    for (auto _ : state) {
        if (!w.write(payload)) {
            state.SkipWithError("write failed");
            return;
        }
        // Within the history's bound: the reader catches up off the clock.
        if (++sinceAck == 2048) {
            state.PauseTiming();
            w.acknowledged();
            sinceAck = 0;
            state.ResumeTiming();
        }
    }
    w.acknowledged();
}
BENCHMARK(Write)->Arg(0)->Arg(1);

// Arg: 0 synchronous, 1 asynchronous through the default controller; the
// reader is of the same participant.
void WriteTakeLocal(benchmark::State &state) {
    DDS_DomainParticipant *p = openParticipant();
    DDS_Topic *topic = p != nullptr
                           ? DDS_DomainParticipant_create_topic(p, kTopic, DDS_OctetsTypeSupport_get_type_name(),
                                                                &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)
                           : nullptr;
    DDS_Publisher *publisher =
        p != nullptr ? DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0) : nullptr;
    DDS_Subscriber *subscriber =
        p != nullptr ? DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0) : nullptr;
    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
    if (state.range(0) != 0) {
        wq.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    }
    DDS_DataWriter *dw =
        topic != nullptr ? DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, 0) : nullptr;
    DDS_DataWriterQos_finalize(&wq);
    DDS_DataReader *dr = topic != nullptr
                             ? DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0)
                             : nullptr;
    DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(dw);
    DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(dr);
    std::vector<DDS_Octet> payload(64, 0x5a);
    if (writer == nullptr || reader == nullptr) {
        state.SkipWithError("set-up failed");
        closeParticipant(p);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++payload[0];
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_OctetsDataWriter_write_octets(writer, payload.data(), static_cast<int>(payload.size()),
                                              &DDS_HANDLE_NIL) != DDS_RETCODE_OK ||
            DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            state.SkipWithError("write or take failed");
            break;
        }
        DDS_OctetsDataReader_return_loan(reader, &data, &infos);
    }
    benchFloor::report(state, payload.size(), benchFloor::nanosPerItem(state, start));
    closeParticipant(p);
}
BENCHMARK(WriteTakeLocal)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--peer") == 0) {
        return peerMain(argc >= 3 ? std::atoi(argv[2]) : 0);
    }
    if (benchpeer::enterNamespace(argc, argv) != 0) {
        return 1;
    }
    return benchFloor::runBenchmarks(argc, argv);
}
