// The endpoint protocol engines alone, without sockets or caches: what the
// writer spends per sample to build and hand over its datagram (64 B, 4 KiB,
// and 64 KiB, which goes in fragments), what the reader spends per in-order
// sample, and what acknowledgments cost the writer with 1, 8 or 64 reliable
// readers.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"

namespace {

// The same identity builds the writers, registers the writer with the reader engine, and fills the
// source prefix and writerId of the messages fed to that reader, so the messages match the
// registered writer.
constexpr MIGRtpsGuid WRITER = {0x01020304u, 5, 6, 0x00000102u};

// Each index gives a distinct GUID. The acknowledgment benchmark calls this both when adding a
// reader and when sending its ACKNACK, so the two must agree for every i.
MIGRtpsGuid reader(int i) { return MIGRtpsGuid{0x0a0b0c0du, 7, static_cast<std::uint32_t>(i), 0x00000107u}; }

struct Sink {
    std::size_t bytes = 0;
    std::size_t datagrams = 0;
};

// Only counts, so no socket cost enters the timings. param is the Sink that was set as cb.param.
void send(void *param, void *, const std::uint8_t *, std::size_t length) {
    auto *sink = static_cast<Sink *>(param);
    sink->bytes += length;
    ++sink->datagrams;
}

// Every benchmark assigns this before taking its data pointer, because assign may move the buffer.
// The changes point into it, so it must not be resized while an engine is in use.
std::vector<std::uint8_t> g_payload;

// Answers any sequence number with the current payload, so the engine never finds a sample missing
// from the history.
MIGRtpsChangeAvailability getChange(void *, void *, MIGRtpsSequenceNumber, MIGRtpsWriterChange *change) {
    *change = MIGRtpsWriterChange{};
    change->payload = g_payload.data();
    change->payloadLength = g_payload.size();
    return MIG_RTPS_CHANGE_AVAILABLE;
}

MIGRtpsSequenceNumber firstAvailable(void *) { return 1; }

// The engine keeps the address of sink, which must therefore outlive it. The caller deletes the
// writer.
MIGRtpsWriterProtocol *makeWriter(Sink *sink) {
    MIGRtpsWriterProtocolProperty p;
    MIGRtpsWriterProtocolProperty_initialize(&p, WRITER);
    p.maxSamples = 1024;
    MIGRtpsWriterProtocolCallbacks cb{};
    cb.param = sink;
    cb.send = send;
    cb.getChange = getChange;
    cb.firstAvailable = firstAvailable;
    return MIGRtpsWriterProtocol_new(p, cb);
}

void BM_WriterSendPerSample(benchmark::State &state) {
    g_payload.assign(static_cast<std::size_t>(state.range(0)), 0x5a);
    Sink sink;
    MIGRtpsWriterProtocol *w = makeWriter(&sink);
    // The values are not read here; the addresses only give each reader its own user pointer.
    static int proxies[2];
    MIGRtpsWriterProtocol_addReader(w, reader(0), &proxies[0], true, false, 0);
    MIGRtpsWriterProtocol_addReader(w, reader(1), &proxies[1], false, false, 0);
    MIGRtpsWriterChange change{};
    change.payload = g_payload.data();
    change.payloadLength = g_payload.size();
    change.hasKeyHash = true;
    change.hasSourceTimestamp = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MIGRtpsWriterProtocol_write(w, change, 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    // Counts everything sent through the sink, so a fragmented sample raises the figure above 1.
    // The max keeps the divisor from being zero.
    state.counters["datagrams/sample"] =
        static_cast<double>(sink.datagrams) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    MIGRtpsWriterProtocol_delete(w);
}
BENCHMARK(BM_WriterSendPerSample)->Arg(64)->Arg(4096)->Arg(65536);

bool deliver(void *, void *, const MIGRtpsReceivedChange &c) {
    benchmark::DoNotOptimize(c.payload);
    return true;
}

void BM_ReaderInOrderPerSample(benchmark::State &state) {
    g_payload.assign(static_cast<std::size_t>(state.range(0)), 0x5a);
    Sink sink;
    MIGRtpsReaderProtocolProperty p;
    MIGRtpsReaderProtocolProperty_initialize(&p, reader(0));
    MIGRtpsReaderProtocolCallbacks cb{};
    cb.param = &sink;
    cb.send = send;
    cb.deliver = deliver;
    MIGRtpsReaderProtocol *r = MIGRtpsReaderProtocol_new(p, cb);
    static int proxy;
    MIGRtpsReaderProtocol_addWriter(r, WRITER, &proxy, true, 0);
    MIGRtpsReceiveContext context{};
    context.sourceGuidPrefix = MIGRtpsGuid_prefix(WRITER);
    // First 1 and last 0 announce a writer that holds nothing yet, which makes 1 the next number
    // expected. The final flag asks for no acknowledgment in return.
    MIGRtpsSubmessage hb{};
    hb.id = MIG_RTPS_HEARTBEAT;
    hb.flags = MIG_RTPS_HEARTBEAT_FLAG_F;
    hb.u.heartbeat = {MIG_RTPS_ENTITYID_UNKNOWN, WRITER.objectId, 1, 0, 1};
    MIGRtpsReaderProtocol_receive(r, context, hb, 0);
    MIGRtpsSubmessage data{};
    data.id = MIG_RTPS_DATA;
    data.flags = MIG_RTPS_DATA_FLAG_D;
    data.u.data.writerId = WRITER.objectId;
    data.u.data.payload = g_payload.data();
    data.u.data.payloadLength = g_payload.size();
    // Incremented before use, so the first DATA carries 1 and each later one the next number. A
    // gap or a repeat would measure a path other than in-order delivery.
    MIGRtpsSequenceNumber sn = 0;
    for (auto _ : state) {
        data.u.data.writerSN = ++sn;
        benchmark::DoNotOptimize(MIGRtpsReaderProtocol_receive(r, context, data, 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    MIGRtpsReaderProtocol_delete(r);
}
BENCHMARK(BM_ReaderInOrderPerSample)->Arg(64)->Arg(4096);

// One write, then every reader acknowledges it.
void BM_WriterAckPerSample(benchmark::State &state) {
    g_payload.assign(64, 0x5a);
    Sink sink;
    MIGRtpsWriterProtocol *w = makeWriter(&sink);
    const int readers = static_cast<int>(state.range(0));
    // Sized once before the loop, so the element addresses given to the writer stay valid.
    std::vector<int> proxies(static_cast<std::size_t>(readers));
    for (int i = 0; i < readers; ++i) {
        MIGRtpsWriterProtocol_addReader(w, reader(i), &proxies[static_cast<std::size_t>(i)], true, false, 0);
    }
    MIGRtpsWriterChange change{};
    change.payload = g_payload.data();
    change.payloadLength = g_payload.size();
    MIGRtpsSubmessage ack{};
    ack.id = MIG_RTPS_ACKNACK;
    ack.flags = MIG_RTPS_ACKNACK_FLAG_F;
    ack.u.ackNack.writerId = WRITER.objectId;
    // Grows with every write, since RTPS lets a receiver ignore an ACKNACK whose count is not
    // newer than the last one from that reader.
    std::uint32_t count = 0;
    for (auto _ : state) {
        const MIGRtpsSequenceNumber sn = MIGRtpsWriterProtocol_write(w, change, 0);
        // The base acknowledges everything below it: after sample 5 it is 6, which covers 1 to 5.
        // The bitmap stays empty, so no repair is requested.
        ack.u.ackNack.readerSNState.bitmapBase = sn + 1;
        ack.u.ackNack.count = ++count;
        for (int i = 0; i < readers; ++i) {
            ack.u.ackNack.readerId = reader(i).objectId;
            MIGRtpsWriterProtocol_receive(w, MIGRtpsGuid_prefix(reader(i)), ack, 0);
        }
    }
    // If the writer had ignored the acknowledgments, the loop would have timed their rejection, so
    // the run reports an error instead of a figure.
    if (MIGRtpsWriterProtocol_allAckedUpTo(w) != MIGRtpsWriterProtocol_lastSequenceNumber(w)) {
        state.SkipWithError("acknowledgments were not taken");
    }
    MIGRtpsWriterProtocol_delete(w);
}
BENCHMARK(BM_WriterAckPerSample)->Arg(1)->Arg(8)->Arg(64);

}  // namespace
