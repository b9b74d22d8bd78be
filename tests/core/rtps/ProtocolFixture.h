// A writer engine and reader engines joined by an in-memory channel that
// drops, duplicates and reorders datagrams by a fixed pattern, on a
// simulated clock. The writer's history is a plain map the test fills.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"

namespace rtps_protocol_test {

// What the channel does to the n-th datagram of a direction.
struct LossPattern {
    const char *name;
    int dropEvery;  // drop datagram n when n % dropEvery == dropPhase (0: never)
    int dropPhase;
    int duplicateEvery;  // send twice (0: never)
    int reorderEvery;    // hold back and deliver after the next one (0: never)
    // Drop this share of the datagrams, chosen by a fixed pseudo-random
    // sequence (periodic drops can fall in step with the protocol).
    int randomDropPercent = 0;
};

inline constexpr MIGRtpsGuid WRITER_GUID = {0x01020304u, 0x05060708u, 0x090a0b0cu, 0x00000102u};

inline MIGRtpsGuid readerGuid(int i) {
    return MIGRtpsGuid{0x11110000u + static_cast<std::uint32_t>(i), 0x22220000u, 0x33330000u, 0x00000107u};
}

struct Datagram {
    std::vector<std::uint8_t> bytes;
    int to;  // -1: the writer; otherwise the reader's index
};

class ProtocolNet;

struct ReaderSide {
    ProtocolNet *net = nullptr;
    int index = 0;
    MIGRtpsReaderProtocol *engine = nullptr;
    std::vector<MIGRtpsSequenceNumber> delivered;
    std::vector<std::vector<std::uint8_t>> payloads;
    // What else came with each delivered change.
    struct Meta {
        std::uint32_t statusInfo;
        bool hasKeyHash;
        std::uint8_t keyHash[16];
        bool payloadIsKey;
        bool hasSourceTimestamp;
        MIGRtpsTime sourceTimestamp;
    };
    std::vector<Meta> metas;
    std::uint64_t lost = 0;
    std::vector<MIGRtpsSampleLostReason> lostReasons;
    bool refuse = false;  // a full cache
    bool deaf = false;    // takes nothing of the writer (its process stopped)
    int livelinessAsserted = 0;
    // The largest datagram its destination takes (0: the writer's
    // maxMessageSize), what it got, and the changes it got fragments of.
    std::size_t messageSize = 0;
    std::size_t largestDatagram = 0;
    std::set<MIGRtpsSequenceNumber> fragmented;
};

class ProtocolNet {
public:
    // History of the writer: sn -> change (an absent sn is irrelevant).
    struct Stored {
        std::vector<std::uint8_t> payload;
        MIGRtpsWriterChange change;
    };
    std::map<MIGRtpsSequenceNumber, Stored> history;
    // Changes the history replaced (KEEP_LAST) rather than left out.
    std::set<MIGRtpsSequenceNumber> replaced;
    // The readers' receiving queues have no room: the writer's sends are
    // refused (counted).
    bool receiversFull = false;
    int refusedSends = 0;
    MIGRtpsSequenceNumber releasedUpTo = 0;
    bool releaseOnAck = true;
    // The history hands every payload (and write() its change's) in one
    // buffer that the next change reuses, as a history that transforms
    // payloads on the way out does; it answers isReplaced.
    bool oneBuffer = false;
    std::vector<std::uint8_t> buffer;
    MIGRtpsWriterProtocol *writer = nullptr;
    std::vector<std::unique_ptr<ReaderSide>> readers;
    std::deque<Datagram> wire;
    LossPattern toReaders{"none", 0, 0, 0, 0, 0};
    LossPattern toWriter{"none", 0, 0, 0, 0, 0};
    // Datagrams so far per destination (the writer is -1), so a pattern
    // applies to each reader's stream on its own.
    std::map<int, std::uint64_t> sent;
    std::uint64_t random = 0x2545f4914f6cdd1dull;
    bool heldBack[2] = {false, false};
    Datagram held[2];
    MIGRtpsNanoseconds now = 1000000000;
    // The largest datagram the writer sent.
    std::size_t largestFromWriter = 0;
    MIGRtpsWriterProtocolProperty writerProperty{};
    MIGRtpsReaderProtocolProperty readerProperty{};

    ProtocolNet() {
        MIGRtpsWriterProtocolProperty_initialize(&writerProperty, WRITER_GUID);
        // Repairs at once unless a test asks for a delay (the spread of the
        // delay has its own test).
        writerProperty.maxNackResponseDelay = 0;
        MIGRtpsReaderProtocolProperty_initialize(&readerProperty, readerGuid(0));
    }
    ~ProtocolNet() {
        for (auto &r : readers) {
            MIGRtpsReaderProtocol_delete(r->engine);
        }
        MIGRtpsWriterProtocol_delete(writer);
    }

    void makeWriter() {
        MIGRtpsWriterProtocolCallbacks cb{};
        cb.param = this;
        cb.send = &ProtocolNet::writerSend;
        cb.getChange = &ProtocolNet::getChange;
        cb.firstAvailable = &ProtocolNet::firstAvailable;
        cb.onAllAcknowledged = &ProtocolNet::onAllAcknowledged;
        if (oneBuffer) {
            cb.isReplaced = [](void *param, MIGRtpsSequenceNumber sn) {
                return static_cast<ProtocolNet *>(param)->replaced.count(sn) != 0;
            };
        }
        writer = MIGRtpsWriterProtocol_new(writerProperty, cb);
        ASSERT_NE(writer, nullptr);
        MIGRtpsWriterProtocol_setTrySend(writer, &ProtocolNet::writerTrySend);
        MIGRtpsWriterProtocol_setTrySendGathered(writer, &ProtocolNet::writerTrySendGathered);
    }

    // A reader engine, matched both ways (readerMatches false: only the
    // writer knows of it yet; matchWriter completes the match later).
    ReaderSide *addReader(bool reliable, bool transientLocal, bool readerMatches = true) {
        auto side = std::make_unique<ReaderSide>();
        side->net = this;
        side->index = static_cast<int>(readers.size());
        MIGRtpsReaderProtocolProperty property = readerProperty;
        property.guid = readerGuid(side->index);
        MIGRtpsReaderProtocolCallbacks cb{};
        cb.param = side.get();
        cb.send = &ProtocolNet::readerSend;
        cb.deliver = &ProtocolNet::deliver;
        cb.onSampleLost = &ProtocolNet::onLost;
        cb.onWriterLiveliness = [](void *param, void *) { ++static_cast<ReaderSide *>(param)->livelinessAsserted; };
        side->engine = MIGRtpsReaderProtocol_new(property, cb);
        EXPECT_NE(side->engine, nullptr);
        ReaderSide *raw = side.get();
        readers.push_back(std::move(side));
        if (readerMatches) {
            matchWriter(raw, reliable);
        }
        EXPECT_TRUE(MIGRtpsWriterProtocol_addReader(writer, property.guid, raw, reliable, transientLocal, now));
        return raw;
    }
    void matchWriter(ReaderSide *r, bool reliable) {
        EXPECT_TRUE(MIGRtpsReaderProtocol_addWriter(r->engine, WRITER_GUID, this, reliable, now));
    }

    // The reader's destination takes datagrams of up to size octets.
    void setMessageSize(ReaderSide *r, std::size_t size) {
        r->messageSize = size;
        EXPECT_TRUE(MIGRtpsWriterProtocol_setReaderMessageSize(writer, r, size));
    }

    std::size_t messageSizeOf(const ReaderSide &r) const {
        return r.messageSize != 0 ? r.messageSize : writerProperty.maxMessageSize;
    }

    MIGRtpsSequenceNumber write(std::vector<std::uint8_t> payload) {
        MIGRtpsWriterChange change{};
        change.hasSourceTimestamp = true;
        change.sourceTimestamp = MIGRtpsTime{static_cast<std::int32_t>(now / 1000000000), 0};
        return writeChange(change, std::move(payload));
    }
    // change's payload pointer is replaced by the stored copy of payload.
    MIGRtpsSequenceNumber writeChange(MIGRtpsWriterChange change, std::vector<std::uint8_t> payload) {
        if (oneBuffer) {
            buffer = payload;
        }
        change.payload = oneBuffer ? buffer.data() : payload.data();
        change.payloadLength = payload.size();
        const MIGRtpsSequenceNumber sn = MIGRtpsWriterProtocol_write(writer, change, now);
        if (sn > 0) {
            Stored &stored = history[sn];
            stored.payload = std::move(payload);
            stored.change = change;
            stored.change.payload = stored.payload.data();
        }
        return sn;
    }

    static std::vector<std::uint8_t> sample(MIGRtpsSequenceNumber sn, std::size_t size = 16) {
        std::vector<std::uint8_t> bytes(size);
        bytes[0] = 0;
        if (size > 1)
            bytes[1] = 1;  // CDR_LE
        for (std::size_t i = 4; i < size; ++i) {
            bytes[i] = static_cast<std::uint8_t>((sn * 31 + i * 7) & 0xff);
        }
        return bytes;
    }

    // Runs the wire and the timers until nothing is left or maxTime passed.
    void run(MIGRtpsNanoseconds maxTime = 60ll * 1000000000) {
        const MIGRtpsNanoseconds end = now + maxTime;
        for (int steps = 0; steps < 2000000; ++steps) {
            if (!wire.empty()) {
                Datagram d = std::move(wire.front());
                wire.pop_front();
                dispatch(d);
                continue;
            }
            if (heldBack[0] || heldBack[1]) {
                for (int i = 0; i < 2; ++i) {
                    if (heldBack[i]) {
                        heldBack[i] = false;
                        wire.push_back(std::move(held[i]));
                    }
                }
                continue;
            }
            MIGRtpsNanoseconds next = MIGRtpsWriterProtocol_nextDeadline(writer);
            for (auto &r : readers) {
                next = std::min(next, MIGRtpsReaderProtocol_nextDeadline(r->engine));
            }
            if (next == MIG_RTPS_NEVER || next > end) {
                return;
            }
            now = std::max(now, next);
            MIGRtpsWriterProtocol_onTimer(writer, now);
            for (auto &r : readers) {
                MIGRtpsReaderProtocol_onTimer(r->engine, now);
            }
        }
        ADD_FAILURE() << "the simulation did not settle";
    }

    void dispatch(const Datagram &d) {
        MIGRtpsHeader header{};
        ASSERT_EQ(MIGRtpsHeader_decode(d.bytes.data(), d.bytes.size(), &header).status, MIG_RTPS_DECODE_OK);
        MIGRtpsReceiveContext context{};
        context.sourceGuidPrefix = header.guidPrefix;
        context.sourceVendorId = header.vendorId;
        if (d.to >= 0) {
            readers[d.to]->largestDatagram = std::max(readers[d.to]->largestDatagram, d.bytes.size());
        }
        MIGRtpsSubmessageIterator it(d.bytes.data(), d.bytes.size());
        while (it.hasNext()) {
            MIGRtpsSubmessage s{};
            ASSERT_EQ(it.next(&s).status, MIG_RTPS_DECODE_OK) << MIGRtpsSubmessage_name(s.id);
            if (s.id == MIG_RTPS_DATA_FRAG && d.to >= 0) {
                readers[d.to]->fragmented.insert(s.u.data.writerSN);
            }
            if (s.id == MIG_RTPS_INFO_TS) {
                context.haveTimestamp = (s.flags & MIG_RTPS_INFO_TS_FLAG_I) == 0;
                context.timestamp = s.u.infoTimestamp.timestamp;
            } else if (s.id == MIG_RTPS_INFO_DST) {
                context.destGuidPrefix = s.u.infoDestination.guidPrefix;
            } else if (MIGRtpsSubmessage_isEntitySubmessage(s.id)) {
                if (d.to < 0) {
                    MIGRtpsWriterProtocol_receive(writer, header.guidPrefix, s, now);
                } else {
                    MIGRtpsReaderProtocol_receive(readers[d.to]->engine, context, s, now);
                }
            }
        }
    }

    void transmit(const LossPattern &pattern, std::uint64_t &counter, int lane, const std::uint8_t *bytes,
                  std::size_t length, int to) {
        const std::uint64_t n = counter++;
        if (pattern.dropEvery > 0 && static_cast<int>(n % pattern.dropEvery) == pattern.dropPhase) {
            return;
        }
        if (pattern.randomDropPercent > 0) {
            random = random * 6364136223846793005ull + 1442695040888963407ull;
            if (static_cast<int>((random >> 33) % 100) < pattern.randomDropPercent) {
                return;
            }
        }
        Datagram d{std::vector<std::uint8_t>(bytes, bytes + length), to};
        if (pattern.duplicateEvery > 0 && n % pattern.duplicateEvery == 0) {
            wire.push_back(d);
        }
        if (pattern.reorderEvery > 0 && n % pattern.reorderEvery == 1 && !heldBack[lane]) {
            heldBack[lane] = true;
            held[lane] = std::move(d);
            return;
        }
        wire.push_back(std::move(d));
        if (heldBack[lane] && pattern.reorderEvery > 0 && n % pattern.reorderEvery != 1) {
            heldBack[lane] = false;
            wire.push_back(std::move(held[lane]));
        }
    }

    static void writerSend(void *param, void *proxy, const std::uint8_t *bytes, std::size_t length) {
        auto *net = static_cast<ProtocolNet *>(param);
        net->largestFromWriter = std::max(net->largestFromWriter, length);
        for (auto &r : net->readers) {
            if (proxy == nullptr || proxy == r.get()) {
                EXPECT_LE(length, net->messageSizeOf(*r));
            }
            if ((proxy == nullptr || proxy == r.get()) && !r->deaf) {
                net->transmit(net->toReaders, net->sent[r->index], 0, bytes, length, r->index);
            }
        }
    }
    static bool writerTrySend(void *param, void *proxy, const std::uint8_t *bytes, std::size_t length) {
        auto *net = static_cast<ProtocolNet *>(param);
        if (net->receiversFull) {
            ++net->refusedSends;
            return false;
        }
        writerSend(param, proxy, bytes, length);
        return true;
    }
    static bool writerTrySendGathered(void *param, void *proxy, const MIGRtpsGatherPiece *pieces, std::size_t count) {
        std::vector<std::uint8_t> datagram;
        for (std::size_t i = 0; i < count; ++i) {
            datagram.insert(datagram.end(), pieces[i].octets, pieces[i].octets + pieces[i].length);
        }
        return writerTrySend(param, proxy, datagram.data(), datagram.size());
    }
    static void readerSend(void *param, void *proxy, const std::uint8_t *bytes, std::size_t length) {
        auto *side = static_cast<ReaderSide *>(param);
        EXPECT_EQ(proxy, side->net);
        side->net->transmit(side->net->toWriter, side->net->sent[-1 - side->index], 1, bytes, length, -1);
    }
    static MIGRtpsChangeAvailability getChange(void *param, void *, MIGRtpsSequenceNumber sn,
                                               MIGRtpsWriterChange *change) {
        auto *net = static_cast<ProtocolNet *>(param);
        auto it = net->history.find(sn);
        if (it == net->history.end()) {
            return net->replaced.count(sn) != 0 ? MIG_RTPS_CHANGE_REPLACED : MIG_RTPS_CHANGE_IRRELEVANT;
        }
        *change = it->second.change;
        if (net->oneBuffer) {
            net->buffer = it->second.payload;
            change->payload = net->buffer.data();
        }
        return MIG_RTPS_CHANGE_AVAILABLE;
    }
    static MIGRtpsSequenceNumber firstAvailable(void *param) {
        auto *net = static_cast<ProtocolNet *>(param);
        return net->history.empty() ? MIGRtpsWriterProtocol_lastSequenceNumber(net->writer) + 1
                                    : net->history.begin()->first;
    }
    static void onAllAcknowledged(void *param, MIGRtpsSequenceNumber upTo) {
        auto *net = static_cast<ProtocolNet *>(param);
        EXPECT_GT(upTo, net->releasedUpTo);
        net->releasedUpTo = upTo;
        if (net->releaseOnAck) {
            net->history.erase(net->history.begin(), net->history.upper_bound(upTo));
        }
    }
    static bool deliver(void *param, void *, const MIGRtpsReceivedChange &change) {
        auto *side = static_cast<ReaderSide *>(param);
        if (side->refuse) {
            return false;
        }
        side->delivered.push_back(change.sn);
        side->payloads.emplace_back(change.payload, change.payload + change.payloadLength);
        ReaderSide::Meta meta{change.statusInfo,   change.hasKeyHash,         {},
                              change.payloadIsKey, change.hasSourceTimestamp, change.sourceTimestamp};
        std::memcpy(meta.keyHash, change.keyHash, 16);
        side->metas.push_back(meta);
        return true;
    }
    static void onLost(void *param, void *, std::uint64_t count, MIGRtpsSampleLostReason reason) {
        auto *side = static_cast<ReaderSide *>(param);
        side->lost += count;
        side->lostReasons.push_back(reason);
    }
};

inline std::vector<MIGRtpsSequenceNumber> range(MIGRtpsSequenceNumber first, MIGRtpsSequenceNumber last) {
    std::vector<MIGRtpsSequenceNumber> v;
    for (MIGRtpsSequenceNumber sn = first; sn <= last; ++sn) {
        v.push_back(sn);
    }
    return v;
}

}  // namespace rtps_protocol_test
