// What a writer sent before the reader matched it, kept in a few slots
// under a bound of octets and replayed when the match comes, so that a
// writer's first heartbeat or history is not lost to the race.
#include "core/rtps/ReaderProtocolRecord.h"

namespace migreader {

constexpr std::size_t kEarlyOctetsMax = 256u * 1024u;
// The least a kept change's buffer is charged, however short the change.
constexpr std::size_t kEarlyBufferMin = 256;

void freeEarly(Reader *r, EarlySubmessage &e) {
    OVX_ASSERT(r->earlyOctets >= e.octets.capacity());
    r->earlyOctets -= e.octets.capacity();
    e.octets.release();
    e.at = INT64_MIN;
}

// The slot of what came first, a free one before any (occupied: only
// those kept; NULL when none is).
EarlySubmessage *oldestEarly(Reader *r, bool occupied) {
    EarlySubmessage *oldest = nullptr;
    for (EarlySubmessage &e : r->early) {
        if (e.at == INT64_MIN) {
            if (!occupied) {
                return &e;
            }
        } else if (oldest == nullptr || e.order < oldest->order) {
            oldest = &e;
        }
    }
    return oldest;
}

// Keeps a consistent heartbeat or change of a writer not matched yet: a
// heartbeat in place of an earlier one of the same writer, a change in
// place of the same one, else in place of the oldest kept.
bool keepEarly(Reader *r, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now) {
    const bool heartbeat = s.id == MIG_RTPS_HEARTBEAT;
    std::size_t length = 0;
    if (heartbeat) {
        const MIGRtpsHeartbeat &h = s.u.heartbeat;
        if (h.firstSN < 1 || h.lastSN < h.firstSN - 1) {
            return false;
        }
    } else if (s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG) {
        length = s.u.data.inlineQosLength + s.u.data.payloadLength;
        if (s.u.data.writerSN < 1 || length > kEarlyOctetsMax / 2 - 1) {
            return false;
        }
    } else {
        return false;
    }
    const MIGRtpsGuid writer = MIGRtpsGuid_make(context.sourceGuidPrefix, s.u.entity.writerId);
    EarlySubmessage *slot = nullptr;
    for (EarlySubmessage &e : r->early) {
        if (e.at != INT64_MIN && e.submessage.id == s.id && OVXOsapiGuid_equals(e.writer, writer) &&
            (heartbeat || (e.submessage.u.data.writerSN == s.u.data.writerSN &&
                           e.submessage.u.data.fragmentStartingNum == s.u.data.fragmentStartingNum))) {
            slot = &e;
            break;
        }
    }
    if (slot == nullptr) {
        slot = oldestEarly(r, false);
    }
    if (slot->at != INT64_MIN) {
        freeEarly(r, *slot);
    }
    // The buffer may get up to twice the octets: room for that, the oldest
    // others giving theirs up.
    const std::size_t room = length == 0 ? 0 : std::max<std::size_t>(kEarlyBufferMin, 2 * length);
    while (r->earlyOctets + room > kEarlyOctetsMax) {
        EarlySubmessage *oldest = oldestEarly(r, true);
        if (oldest == nullptr) {
            break;
        }
        freeEarly(r, *oldest);
    }
    slot->submessage = s;
    if (length > 0) {
        if (!slot->octets.reserve(length)) {
            return false;
        }
        r->earlyOctets += slot->octets.capacity();
        MIGRtpsData &d = slot->submessage.u.data;
        std::uint8_t *octets = slot->octets.data();
        if (d.inlineQosLength > 0) {
            std::memcpy(octets, d.inlineQos, d.inlineQosLength);
        }
        if (d.payloadLength > 0) {
            std::memcpy(octets + d.inlineQosLength, d.payload, d.payloadLength);
        }
        d.inlineQos = d.inlineQosLength > 0 ? octets : nullptr;
        d.payload = d.payloadLength > 0 ? octets + d.inlineQosLength : nullptr;
    }
    slot->writer = writer;
    slot->context = context;
    slot->context.sourceLocator = nullptr;
    slot->context.unicastReplyLocators = MIGRtpsLocatorList{};
    slot->context.multicastReplyLocators = MIGRtpsLocatorList{};
    slot->order = ++r->earlyOrder;
    slot->at = now;
    return true;
}

// Replays what the writer sent before the match and is not older than
// MIG_RTPS_EARLY_KEPT_AT_LEAST or a nack period (older, it was said long
// before the pair matched, and the writer has said more since, which the
// reader asks for anyway): where it stands first, then its changes as they
// came.
void replayEarly(Reader *r, const MIGRtpsGuid &writer, MIGRtpsNanoseconds now) {
    const MIGRtpsNanoseconds keptFor = std::max(r->property.nackPeriod, MIG_RTPS_EARLY_KEPT_AT_LEAST);
    for (;;) {
        EarlySubmessage *next = nullptr;
        for (EarlySubmessage &e : r->early) {
            if (e.at == INT64_MIN || !OVXOsapiGuid_equals(e.writer, writer)) {
                continue;
            }
            if (now - e.at > keptFor) {
                freeEarly(r, e);
                continue;
            }
            const bool heartbeat = e.submessage.id == MIG_RTPS_HEARTBEAT;
            const bool nextIsHeartbeat = next != nullptr && next->submessage.id == MIG_RTPS_HEARTBEAT;
            if (next == nullptr || (heartbeat && !nextIsHeartbeat) ||
                (heartbeat == nextIsHeartbeat && e.order < next->order)) {
                next = &e;
            }
        }
        if (next == nullptr) {
            return;
        }
        MIGRtpsReaderProtocol_receive(r, next->context, next->submessage, now);
        freeEarly(r, *next);
    }
}

}  // namespace migreader
