// Asynchronous publication across processes, inside the private network
// namespace: this program writes, a peer (this program again, "--peer")
// reads everything reliably over the default transports.
// - PacedRate: a reliable asynchronous writer of 64-octet samples through
//   a controller adding one token per period (arg: the period in
//   microseconds) to a bucket of one; achieved_per_s (timed by the reader,
//   first to last arrival of each round) against configured_per_s, and
//   their ratio (1 is exact pacing).
// - Write: the cost of one write of 64 octets to the remote reader,
//   synchronous (arg 0) or asynchronous through the default controller
//   (arg 1), whose tokens never run out.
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
    DDS_Topic *topic = p != nullptr ? DDS_DomainParticipant_create_topic(p, kTopic,
                                                                         DDS_OctetsTypeSupport_get_type_name(),
                                                                         &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)
                                    : nullptr;
    DDS_Subscriber *subscriber =
        p != nullptr ? DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0) : nullptr;
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *dr = topic != nullptr && subscriber != nullptr
                             ? DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &rq,
                                                                nullptr, 0)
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
        if (select(STDIN_FILENO + 1, &in, nullptr, nullptr, &none) > 0 && read(STDIN_FILENO, ignored, sizeof ignored) <= 0) {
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
        if (participant == nullptr ||
            (property != nullptr &&
             DDS_DomainParticipant_create_flowcontroller(participant, controller, property) == nullptr)) {
            return false;
        }
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, kTopic, DDS_OctetsTypeSupport_get_type_name(),
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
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

    // The peer's next "BLOCK first last": the nanoseconds between the
    // block's first and last arrival (-1: none within a minute).
    std::int64_t nextBlockNs() {
        std::string line;
        char c = 0;
        pollfd in{peer.fromPeer, POLLIN, 0};
        while (poll(&in, 1, 60000) > 0 && read(peer.fromPeer, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        long long first = 0, last = 0;
        return std::sscanf(line.c_str(), "BLOCK %lld %lld", &first, &last) == 2 ? last - first : -1;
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

// Arg: the period in microseconds; one token per period, a bucket of one.
void PacedRate(benchmark::State &state) {
    const auto periodUs = static_cast<std::uint32_t>(state.range(0));
    DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    property.token_bucket = {1, 1, -1, DDS_Duration_t{0, periodUs * 1000u}, -1};
    // Enough samples per round that the period's jitter averages out; the
    // peer times each round's arrivals, first to last.
    constexpr int kPerRound = 201;
    Writer w;
    std::vector<DDS_Octet> payload(64, 0x5a);
    if (!w.open("paced", &property, kPerRound)) {
        state.SkipWithError("set-up failed");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPerRound; ++i) {
            if (!w.write(payload)) {
                state.SkipWithError("write failed");
                return;
            }
        }
        const std::int64_t ns = w.nextBlockNs();
        if (ns < 0 || !w.acknowledged()) {
            state.SkipWithError("not received");
            return;
        }
        seconds += static_cast<double>(ns) / 1e9;
    }
    const double configured = 1e6 / periodUs;
    // A round's first sample goes on the token left from before.
    const double achieved = static_cast<double>(state.iterations()) * (kPerRound - 1) / seconds;
    state.counters["configured_per_s"] = configured;
    state.counters["achieved_per_s"] = achieved;
    state.counters["ratio"] = achieved / configured;
}
BENCHMARK(PacedRate)->Arg(1000)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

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
