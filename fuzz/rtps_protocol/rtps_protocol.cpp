// Fuzzes the endpoint protocol engines: every submessage of a datagram is
// handed, as the receiver would, to a reader engine (writer-to-reader kinds)
// and to a writer engine (reader-to-writer kinds) whose remote endpoints
// live at the datagram's source; then their timers run for a while. Both
// engines start with state worth attacking (a writer with a history, some
// of it fragmented, some irrelevant; a reader holding a change ahead of a
// missing one), and every datagram they send must decode cleanly.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"
#include "core/log/AdvLogger.h"

namespace {

constexpr MIGRtpsGuidPrefix LOCAL = {0x010f0001u, 2, 3};
constexpr std::int64_t MS = 1000000;

std::uint8_t g_small[64];
std::uint8_t g_large[5000];
volatile std::uint64_t g_sink;

// Our own datagrams must always be well formed.
void checkOutput(void *, void *, const std::uint8_t *bytes, std::size_t length) {
    MIGRtpsHeader header{};
    if (MIGRtpsHeader_decode(bytes, length, &header).status != MIG_RTPS_DECODE_OK) {
        std::abort();
    }
    MIGRtpsSubmessageIterator it(bytes, length);
    while (it.hasNext()) {
        MIGRtpsSubmessage s{};
        if (it.next(&s).status != MIG_RTPS_DECODE_OK) {
            std::abort();
        }
    }
}

MIGRtpsChangeAvailability getChange(void *, void *, MIGRtpsSequenceNumber sn, MIGRtpsWriterChange *change) {
    if (sn % 5 == 0) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    *change = MIGRtpsWriterChange{};
    change->hasKeyHash = sn % 2 == 0;
    change->statusInfo = sn % 3 == 0 ? static_cast<std::uint32_t>(MIG_RTPS_STATUS_INFO_DISPOSED) : 0u;
    change->payload = sn == 4 ? g_large : g_small;
    change->payloadLength = sn == 4 ? sizeof g_large : sizeof g_small;
    return MIG_RTPS_CHANGE_AVAILABLE;
}

MIGRtpsSequenceNumber firstAvailable(void *) { return 2; }

bool deliver(void *, void *, const MIGRtpsReceivedChange &c) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < c.payloadLength; ++i) {
        sum += c.payload[i];
    }
    g_sink = g_sink + sum + c.statusInfo;
    return c.sn % 7 != 3;  // now and then a full cache
}

void feed(MIGRtpsReaderProtocol *reader, MIGRtpsWriterProtocol *writer, const std::uint8_t *data, std::size_t size,
          MIGRtpsNanoseconds now) {
    MIGRtpsHeader header{};
    if (MIGRtpsHeader_decode(data, size, &header).status != MIG_RTPS_DECODE_OK) {
        return;
    }
    MIGRtpsReceiveContext context{};
    context.sourceGuidPrefix = header.guidPrefix;
    context.sourceVendorId = header.vendorId;
    MIGRtpsSubmessageIterator it(data, size);
    while (it.hasNext()) {
        MIGRtpsSubmessage s{};
        if (it.next(&s).status != MIG_RTPS_DECODE_OK) {
            continue;
        }
        if (s.id == MIG_RTPS_INFO_TS) {
            context.haveTimestamp = (s.flags & MIG_RTPS_INFO_TS_FLAG_I) == 0;
            context.timestamp = s.u.infoTimestamp.timestamp;
        } else if (MIGRtpsSubmessage_isEntitySubmessage(s.id)) {
            if (MIGRtpsSubmessage_isToReader(s.id)) {
                MIGRtpsReaderProtocol_receive(reader, context, s, now);
            } else {
                MIGRtpsWriterProtocol_receive(writer, context.sourceGuidPrefix, s, now);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Refusals are the expected answer to most inputs; their log lines
    // would only slow the run.
    static const bool quiet = [] {
        OVXLogModule_setBitmaps(OVX_LOG_MODULE_MIGLog, 0, 0);
        return true;
    }();
    (void)quiet;
    if (size < MIG_RTPS_HEADER_LENGTH) {
        return 0;
    }
    MIGRtpsHeader header{};
    if (MIGRtpsHeader_decode(data, size, &header).status != MIG_RTPS_DECODE_OK) {
        return 0;
    }
    const MIGRtpsGuidPrefix remote = header.guidPrefix;
    MIGRtpsNanoseconds now = 1000 * MS;

    MIGRtpsWriterProtocolProperty wp;
    MIGRtpsWriterProtocolProperty_initialize(&wp, MIGRtpsGuid_make(LOCAL, 0x00000102u));
    wp.maxMessageSize = 1400;
    wp.maxSamples = 16;
    wp.maxHeartbeatRetries = 3;
    MIGRtpsWriterProtocolCallbacks wc{};
    wc.send = checkOutput;
    wc.getChange = getChange;
    wc.firstAvailable = firstAvailable;
    MIGRtpsWriterProtocol *writer = MIGRtpsWriterProtocol_new(wp, wc);

    MIGRtpsReaderProtocolProperty rp;
    MIGRtpsReaderProtocolProperty_initialize(&rp, MIGRtpsGuid_make(LOCAL, 0x00000107u));
    rp.receiveWindowSize = 16;
    rp.maxSampleSize = 1u << 20;
    rp.maxFragmentedSamplesPerWriter = 2;
    MIGRtpsReaderProtocolCallbacks rc{};
    rc.send = checkOutput;
    rc.deliver = deliver;
    MIGRtpsReaderProtocol *reader = MIGRtpsReaderProtocol_new(rp, rc);
    if (writer == nullptr || reader == nullptr) {
        std::abort();
    }
    static int cookies[4];
    MIGRtpsWriterProtocol_addReader(writer, MIGRtpsGuid_make(remote, 0x00000107u), &cookies[0], true, true, now);
    MIGRtpsWriterProtocol_addReader(writer, MIGRtpsGuid_make(remote, 0x00000104u), &cookies[1], false, false, now);
    MIGRtpsReaderProtocol_addWriter(reader, MIGRtpsGuid_make(remote, 0x00000102u), &cookies[2], true, now);
    MIGRtpsReaderProtocol_addWriter(reader, MIGRtpsGuid_make(remote, 0x00000202u), &cookies[3], false, now);
    MIGRtpsWriterChange change{};
    for (int i = 0; i < 6; ++i) {
        getChange(nullptr, nullptr, i + 1, &change);
        MIGRtpsWriterProtocol_write(writer, change, now);
    }

    // The datagram twice (a duplicate, later), timers in between.
    for (int round = 0; round < 2; ++round) {
        feed(reader, writer, data, size, now);
        for (int tick = 0; tick < 4; ++tick) {
            now += 150 * MS;
            MIGRtpsWriterProtocol_onTimer(writer, now);
            MIGRtpsReaderProtocol_onTimer(reader, now);
        }
    }
    MIGRtpsReaderProtocol_resume(reader, nullptr, now);
    MIGRtpsReaderProtocol_delete(reader);
    MIGRtpsWriterProtocol_delete(writer);
    return 0;
}
