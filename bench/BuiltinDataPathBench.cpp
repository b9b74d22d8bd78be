// DDS::Octets through the typed writer and reader between two participants
// of one domain, for payloads of 64 B, 1 KiB and 64 KiB: one write then one
// take on one thread, 100 writes then one take of them all, and a round trip
// between two threads over two topics with a wait-set. Every figure carries
// the time of one memcpy of the same payload, measured in the same run, as
// its floor (memcpy_ns, and the ratio x_memcpy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"

namespace {

constexpr DDS_DomainId_t kDomain = 77;
constexpr int kBatch = 100;

using Clock = std::chrono::steady_clock;

double nanosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// One memcpy of size bytes, in nanoseconds, averaged over many.
double memcpyNanos(std::size_t size) {
    std::vector<unsigned char> from(size, 0x5a), to(size);
    const int rounds = size >= 65536 ? 20000 : 2000000;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        from[0] = static_cast<unsigned char>(i);
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return nanosSince(start) / rounds;
}

// Participants register the builtin types when they are made, unbounded
// unless a "dds.builtin_type.*" property bounds them: registering DDS::Octets
// again through its type support counts one more registration of the same
// plug-in. (A plug-in table of the benchmark's own under that name would be
// refused: the name is taken.)
void registerOctets(DDS_DomainParticipant *participant) {
    DDS_OctetsTypeSupport_register_type(participant, DDS_OctetsTypeSupport_get_type_name());
}

// Two participants of the domain with DDS::Octets registered, and a
// writer in the first and a reader in the second for each topic asked.
class Domain {
public:
    Domain() {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        for (DDS_DomainParticipant *&p : participants_) {
            p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                nullptr, 0);
            registerOctets(p);
        }
    }
    ~Domain() {
        for (DDS_DomainParticipant *p : participants_) {
            DDS_DomainParticipant_delete_contained_entities(p);
            DDS_DomainParticipantFactory_delete_participant(factory_, p);
        }
    }

    // A writer in participant `from` and a reader in the other, on topic,
    // both keeping the last `depth` samples.
    bool open(const char *topic, int from, DDS_OctetsDataWriter **writer, DDS_OctetsDataReader **reader,
              DDS_Long depth = kBatch) {
        DDS_DomainParticipant *pub = participants_[from];
        DDS_DomainParticipant *sub = participants_[1 - from];
        DDS_Topic *pubTopic = DDS_DomainParticipant_create_topic(pub, topic, DDS_OctetsTypeSupport_get_type_name(),
                                                                 &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *subTopic = DDS_DomainParticipant_create_topic(sub, topic, DDS_OctetsTypeSupport_get_type_name(),
                                                                 &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(pub, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(sub, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        if (pubTopic == nullptr || subTopic == nullptr || publisher == nullptr || subscriber == nullptr) {
            return false;
        }
        DDS_DataWriterQos wqos;
        DDS_DataReaderQos rqos;
        DDS_DataWriterQos_initialize(&wqos);
        DDS_DataReaderQos_initialize(&rqos);
        DDS_Publisher_get_default_datawriter_qos(publisher, &wqos);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &rqos);
        wqos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        wqos.history.depth = depth;
        rqos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        rqos.history.depth = depth;
        rqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        *reader = DDS_OctetsDataReader_narrow(
            DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(subTopic), &rqos, nullptr, 0));
        *writer = DDS_OctetsDataWriter_narrow(DDS_Publisher_create_datawriter(publisher, pubTopic, &wqos, nullptr, 0));
        DDS_DataWriterQos_finalize(&wqos);
        DDS_DataReaderQos_finalize(&rqos);
        return *writer != nullptr && *reader != nullptr;
    }

private:
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participants_[2] = {};
};

// Takes every sample on loan and gives the loan back; the count taken.
DDS_Long takeAll(DDS_OctetsDataReader *reader, DDS_OctetsSeq &data, DDS_SampleInfoSeq &infos) {
    if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                  DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    const DDS_Long n = DDS_OctetsSeq_get_length(&data);
    if (n > 0) {
        benchmark::DoNotOptimize(DDS_OctetsSeq_get_reference(&data, n - 1)->value);
    }
    DDS_OctetsDataReader_return_loan(reader, &data, &infos);
    return n;
}

void setFloor(benchmark::State &state, std::size_t size, double nanosPerSample) {
    const double floor = memcpyNanos(size);
    state.counters["memcpy_ns"] = floor;
    state.counters["x_memcpy"] = nanosPerSample / floor;
}

// batch writes then one take of them all, per iteration; the time per
// sample beside the memcpy floor. The histories hold one iteration's
// samples, as an application that takes all it writes would keep: a deeper
// writer history would have each write fill a block last touched that many
// writes before, out of the caches for large samples.
void writeThenTake(benchmark::State &state, const char *topic, int batch) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Domain domain;
    DDS_OctetsDataWriter *writer = nullptr;
    DDS_OctetsDataReader *reader = nullptr;
    if (!domain.open(topic, 0, &writer, &reader, batch)) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<DDS_Octet> payload(size, 0x5a);
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        bool ok = true;
        for (int i = 0; i < batch && ok; ++i) {
            ++payload[0];
            ok = DDS_OctetsDataWriter_write_octets(writer, payload.data(), static_cast<DDS_Long>(size),
                                                   &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
        }
        if (!ok || takeAll(reader, data, infos) != batch) {
            state.SkipWithError("write or take failed");
            break;
        }
    }
    const double samples = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1)) * batch;
    const double perSample = nanosSince(start) / samples;
    setFloor(state, size, perSample);
    if (batch > 1) {
        state.counters["ns_per_sample"] = perSample;
        state.SetItemsProcessed(state.iterations() * batch);
    } else {
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    }
}

// One write then one take of the sample, per iteration.
void WriteTake(benchmark::State &state) { writeThenTake(state, "WriteTake", 1); }
BENCHMARK(WriteTake)->Arg(64)->Arg(1024)->Arg(65536);

// 100 writes then one take of them all; time per sample.
void WriteBatchTake(benchmark::State &state) { writeThenTake(state, "WriteBatchTake", kBatch); }
BENCHMARK(WriteBatchTake)->Arg(64)->Arg(1024)->Arg(65536);

// A wait-set woken by the reader's data.
class DataWait {
public:
    explicit DataWait(DDS_OctetsDataReader *reader) : waitset_(DDS_WaitSet_new()) {
        condition_ = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader));
        DDS_StatusCondition_set_enabled_statuses(condition_, DDS_DATA_AVAILABLE_STATUS);
        DDS_WaitSet_attach_condition(waitset_, reinterpret_cast<DDS_Condition *>(condition_));
    }
    ~DataWait() {
        DDS_WaitSet_detach_condition(waitset_, reinterpret_cast<DDS_Condition *>(condition_));
        DDS_WaitSet_delete(waitset_);
        DDS_ConditionSeq_finalize(&active_);
    }
    bool wait() {
        const DDS_Duration_t timeout = {5, 0};
        return DDS_WaitSet_wait(waitset_, &active_, &timeout) == DDS_RETCODE_OK;
    }

private:
    DDS_WaitSet *waitset_;
    DDS_StatusCondition *condition_ = nullptr;
    DDS_ConditionSeq active_ = DDS_SEQUENCE_INITIALIZER;
};

// Writes the first sample it takes back on its own writer; an empty sample
// ends it.
void echo(DDS_OctetsDataReader *reader, DDS_OctetsDataWriter *writer, std::atomic<bool> *failed) {
    DataWait wait(reader);
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    for (;;) {
        if (!wait.wait()) {
            failed->store(true);
            return;
        }
        if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            continue;
        }
        bool stop = false;
        for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
            const DDS_Octets *s = DDS_OctetsSeq_get_reference(&data, i);
            stop = stop || s->length == 0;
            if (s->length > 0 && DDS_OctetsDataWriter_write(writer, s, &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
                failed->store(true);
            }
        }
        DDS_OctetsDataReader_return_loan(reader, &data, &infos);
        if (stop) {
            return;
        }
    }
}

// Write on "Ping", wait for the echo on "Pong", take it: median and 99th
// percentile of the round trip.
void RoundTrip(benchmark::State &state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Domain domain;
    DDS_OctetsDataWriter *ping = nullptr, *pong = nullptr;
    DDS_OctetsDataReader *pingReader = nullptr, *pongReader = nullptr;
    if (!domain.open("Ping", 0, &ping, &pingReader) || !domain.open("Pong", 1, &pong, &pongReader)) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::atomic<bool> failed{false};
    std::thread echoer(echo, pingReader, pong, &failed);
    DataWait wait(pongReader);
    std::vector<DDS_Octet> payload(size, 0x5a);
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    std::vector<double> trips;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ++payload[0];
        if (DDS_OctetsDataWriter_write_octets(ping, payload.data(), static_cast<DDS_Long>(size), &DDS_HANDLE_NIL) !=
            DDS_RETCODE_OK) {
            state.SkipWithError("write failed");
            break;
        }
        DDS_Long got = 0;
        while (got == 0 && !failed.load() && wait.wait()) {
            got = takeAll(pongReader, data, infos);
        }
        if (got == 0) {
            state.SkipWithError("no echo");
            break;
        }
        trips.push_back(nanosSince(start));
    }
    DDS_OctetsDataWriter_write_octets(ping, nullptr, 0, &DDS_HANDLE_NIL);
    echoer.join();
    if (!trips.empty()) {
        std::sort(trips.begin(), trips.end());
        const double median = trips[trips.size() / 2];
        state.counters["median_ns"] = median;
        state.counters["p99_ns"] = trips[std::min(trips.size() - 1, trips.size() * 99 / 100)];
        setFloor(state, size, median);
    }
}
BENCHMARK(RoundTrip)->Arg(64)->Arg(1024)->Arg(65536)->UseRealTime();

}  // namespace
