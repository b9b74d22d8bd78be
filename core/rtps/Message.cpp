// The RTPS message codec. One field table per submessage kind describes its
// fixed part; the stream's field engine reads and writes those fields. What
// does not fit a table (the inline QoS and payload of DATA and DATA_FRAG,
// the locator lists of INFO_REPLY, the bodies passed through as they are)
// has one tail function per shape.
#include "core/rtps/Message.h"

#include <cstring>

#include "core/cdr/CdrFields.h"
#include "core/cdr/CdrStream.h"
#include "core/rtps/ParameterList.h"

namespace {

// ---- Streams -----------------------------------------------------------------

// A submessage body: fields at fixed offsets (no CDR alignment), in the
// byte order of flag E. A read past the end fails the stream for good, so
// callers check it once after a run of reads.
OVXCdrStream bodyReader(const std::uint8_t *body, std::size_t length, bool littleEndian) {
    OVXCdrStream s(body, length, OVXCdrEncodingVersion::XCDR1, littleEndian);
    s.setAlignment(OVXCdrAlignment::NONE);
    return s;
}

// Writes a submessage body into the builder's buffer; failing means "does
// not fit", and the builder then forgets what was written.
OVXCdrStream bodyWriter(std::uint8_t *body, std::size_t capacity, bool littleEndian) {
    OVXCdrStream s(body, capacity, OVXCdrEncodingVersion::XCDR1, littleEndian);
    s.setAlignment(OVXCdrAlignment::NONE);
    return s;
}

// decodeAs recognizes this failure by comparing the pointer, not the text, so a set that is too
// large must be reported with this very constant.
const char *const kSetTooLarge = "number set over 256 bits";

// ---- Fields ------------------------------------------------------------------

bool writeGuidPrefix(OVXCdrStream &out, const void *member) {
    MIGRtpsGuidPrefix prefix;
    // The field engine hands over an untyped member address, so the prefix is copied rather than
    // accessed through a cast pointer.
    std::memcpy(&prefix, member, sizeof prefix);
    return out.writeBigEndianU32(prefix.hostId) && out.writeBigEndianU32(prefix.appId) &&
           out.writeBigEndianU32(prefix.instanceId);
}

bool readGuidPrefix(OVXCdrStream &in, void *member) {
    // Read into a local first: when one of the words is missing, the record's prefix stays as it
    // was.
    MIGRtpsGuidPrefix prefix{};
    if (!in.readBigEndianU32(prefix.hostId) || !in.readBigEndianU32(prefix.appId) ||
        !in.readBigEndianU32(prefix.instanceId)) {
        return false;
    }
    std::memcpy(member, &prefix, sizeof prefix);
    return true;
}

// A set's numBits decides how many words follow: more than 256 bits cannot
// be a set, and its words cannot be delimited either.
template <bool SequenceNumbers>
bool readNumberSet(OVXCdrStream &in, void *member) {
    // The set is built here and copied to the record only when whole. Starting from zero also
    // leaves the bitmap words beyond numBits clear, which MIGRtpsNumberSet_add relies on when it
    // later extends the set.
    MIGRtpsNumberSet set{};
    if (SequenceNumbers) {
        std::int32_t high = 0;
        std::uint32_t low = 0;
        // These results need no check of their own: once a read fails, the read of numBits below
        // fails too.
        in.readI32(high);
        in.readU32(low);
        // The high word is signed and is shifted as unsigned, which keeps negative numbers
        // defined. High 0 and low 7 give 7; high -1 and low 0xffffffff give -1, which the semantic
        // checks then refuse.
        set.bitmapBase =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(high)) << 32 | low);
    } else {
        std::uint32_t base = 0;
        in.readU32(base);
        set.bitmapBase = base;
    }
    if (!in.readU32(set.numBits)) {
        return false;
    }
    // This must come before the loop, since numBits decides how many words are stored in the fixed
    // bitmap.
    if (set.numBits > MIG_RTPS_NUMBER_SET_MAX_BITS) {
        return in.fail(kSetTooLarge);
    }
    // Rounds up to whole words: 0 bits take no word, 1 to 32 bits take one, 33 take two and 256
    // take eight.
    for (std::uint32_t i = 0; i < (set.numBits + 31) / 32; ++i) {
        in.readU32(set.bitmap[i]);
    }
    if (in.failed()) {
        return false;
    }
    std::memcpy(member, &set, sizeof set);
    return true;
}

template <bool SequenceNumbers>
bool writeNumberSet(OVXCdrStream &out, const void *member) {
    MIGRtpsNumberSet set;
    std::memcpy(&set, member, sizeof set);
    // Keeps the loop below inside the bitmap. encodeAs has already refused such a record through
    // setsFit, so that it is reported as invalid and not as a lack of room.
    if (set.numBits > MIG_RTPS_NUMBER_SET_MAX_BITS) {
        return out.fail(kSetTooLarge);
    }
    // A sequence-number base takes two words, high first; a fragment-number base is a single word,
    // so only the low 32 bits of bitmapBase are sent.
    if (SequenceNumbers) {
        out.writeU32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(set.bitmapBase) >> 32));
    }
    out.writeU32(static_cast<std::uint32_t>(set.bitmapBase));
    out.writeU32(set.numBits);
    for (std::uint32_t w = 0; w < (set.numBits + 31) / 32; ++w) {
        out.writeU32(set.bitmap[w]);
    }
    return !out.failed();
}

// The record named in each entry is a member of the submessage union, so its offsets also hold
// from the address of the union, which is what decodeAs and encodeAs pass to the field engine.
#define MIG_FIELD(KIND, RECORD, MEMBER) OVX_CDR_FIELD(KIND, RECORD, MEMBER)
#define MIG_PREFIX(RECORD, MEMBER) OVX_CDR_CUSTOM_FIELD(RECORD, MEMBER, writeGuidPrefix, readGuidPrefix)
#define MIG_SN_SET(RECORD, MEMBER) OVX_CDR_CUSTOM_FIELD(RECORD, MEMBER, writeNumberSet<true>, readNumberSet<true>)
#define MIG_FN_SET(RECORD, MEMBER) OVX_CDR_CUSTOM_FIELD(RECORD, MEMBER, writeNumberSet<false>, readNumberSet<false>)

// Entity ids and vendor ids are octets, high first, whatever flag E says.
const OVXCdrField kDataFields[] = {
    MIG_FIELD(U16, MIGRtpsData, extraFlags),
    MIG_FIELD(U16, MIGRtpsData, octetsToInlineQos),
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsData, readerId),
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsData, writerId),
    MIG_FIELD(SEQUENCE_NUMBER, MIGRtpsData, writerSN),
    // DATA_FRAG only:
    MIG_FIELD(U32, MIGRtpsData, fragmentStartingNum),
    MIG_FIELD(U16, MIGRtpsData, fragmentsInSubmessage),
    MIG_FIELD(U16, MIGRtpsData, fragmentSize),
    MIG_FIELD(U32, MIGRtpsData, sampleSize),
};
// DATA uses the first five entries: 2 + 2 + 4 + 4 + 8 = 20 octets. DATA_FRAG uses all nine, adding
// 4 + 2 + 2 + 4 for 32 octets. encodeAs and the direct DATA functions repeat these sizes, so a
// change to the table must be made there too.
constexpr std::size_t kDataFieldCount = 5;
constexpr std::size_t kDataFragFieldCount = 9;

// The order of the entries is the order on the wire here and in the other tables; moving one
// changes the format. The number of entries is repeated in kKinds.
const OVXCdrField kHeartbeatFields[] = {
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsHeartbeat, readerId),
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsHeartbeat, writerId),
    MIG_FIELD(SEQUENCE_NUMBER, MIGRtpsHeartbeat, firstSN),
    MIG_FIELD(SEQUENCE_NUMBER, MIGRtpsHeartbeat, lastSN),
    MIG_FIELD(U32, MIGRtpsHeartbeat, count),
};
// The set has a variable length, so the position of count depends on numBits: with 40 bits, two
// bitmap words come before it.
const OVXCdrField kAckNackFields[] = {
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsAckNack, readerId),
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsAckNack, writerId),
    MIG_SN_SET(MIGRtpsAckNack, readerSNState),
    MIG_FIELD(U32, MIGRtpsAckNack, count),
};
const OVXCdrField kGapFields[] = {
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsGap, readerId),
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsGap, writerId),
    MIG_FIELD(SEQUENCE_NUMBER, MIGRtpsGap, gapStart),
    MIG_SN_SET(MIGRtpsGap, gapList),
};
const OVXCdrField kNackFragFields[] = {
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsNackFrag, readerId),
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsNackFrag, writerId),
    MIG_FIELD(SEQUENCE_NUMBER, MIGRtpsNackFrag, writerSN),
    MIG_FN_SET(MIGRtpsNackFrag, fragmentNumberState),
    MIG_FIELD(U32, MIGRtpsNackFrag, count),
};
const OVXCdrField kHeartbeatFragFields[] = {
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsHeartbeatFrag, readerId),
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsHeartbeatFrag, writerId),
    MIG_FIELD(SEQUENCE_NUMBER, MIGRtpsHeartbeatFrag, writerSN),
    MIG_FIELD(U32, MIGRtpsHeartbeatFrag, lastFragmentNum),
    MIG_FIELD(U32, MIGRtpsHeartbeatFrag, count),
};
// decodeAs and encodeAs handle this kind through readFixedDirect and encodeDirect, which must keep
// to the same layout.
const OVXCdrField kInfoTimestampFields[] = {MIG_FIELD(TIME, MIGRtpsInfoTimestamp, timestamp)};
const OVXCdrField kInfoDestinationFields[] = {MIG_PREFIX(MIGRtpsInfoDestination, guidPrefix)};
const OVXCdrField kInfoSourceFields[] = {
    MIG_FIELD(U32, MIGRtpsInfoSource, unused),      MIG_FIELD(U8, MIGRtpsInfoSource, versionMajor),
    MIG_FIELD(U8, MIGRtpsInfoSource, versionMinor), MIG_FIELD(BIG_ENDIAN_U16, MIGRtpsInfoSource, vendorId),
    MIG_PREFIX(MIGRtpsInfoSource, guidPrefix),
};
const OVXCdrField kAppAckFields[] = {
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsAppAck, readerId),
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsAppAck, writerId),
    MIG_FIELD(U32, MIGRtpsAppAck, oldestId),
    MIG_FIELD(U32, MIGRtpsAppAck, count),
};
const OVXCdrField kAppAckConfFields[] = {
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsAppAckConf, readerId),
    MIG_FIELD(BIG_ENDIAN_U32, MIGRtpsAppAckConf, writerId),
    MIG_FIELD(U32, MIGRtpsAppAckConf, nextId),
};

#undef MIG_FIELD
#undef MIG_PREFIX
#undef MIG_SN_SET
#undef MIG_FN_SET

// Whether every set of the record can be sent: checked before anything is
// written, so an impossible record is told apart from one that does not fit.
bool setsFit(const OVXCdrField *fields, std::size_t count, const void *record) {
    for (std::size_t i = 0; i < count; ++i) {
        // A set field is recognized by its write function. A further kind of set would need its
        // function named here, or its oversized records would be reported as lacking room.
        if (fields[i].write == writeNumberSet<true> || fields[i].write == writeNumberSet<false>) {
            MIGRtpsNumberSet set;
            std::memcpy(&set, static_cast<const std::uint8_t *>(record) + fields[i].offset, sizeof set);
            if (set.numBits > MIG_RTPS_NUMBER_SET_MAX_BITS) {
                return false;
            }
        }
    }
    return true;
}

// ---- Semantic checks -----------------------------------------------------------

// Each returns the reason the record is refused, or NULL.
typedef const char *(*CheckFunction)(std::uint8_t flags, const MIGRtpsSubmessage &s);

constexpr const char *kBeyondLargest = "sequence number beyond the largest taken";

// below when sn is below 1, the common reason when it lies beyond the
// largest taken, NULL when it is one a writer can send.
const char *snReason(MIGRtpsSequenceNumber sn, const char *below) {
    // Zero and negative numbers give the caller's text, MIG_RTPS_SEQUENCE_NUMBER_MAX itself is
    // accepted, and one more gives the common reason.
    return sn < 1 ? below : sn > MIG_RTPS_SEQUENCE_NUMBER_MAX ? kBeyondLargest : nullptr;
}

const char *checkHeartbeat(std::uint8_t, const MIGRtpsSubmessage &s) {
    const MIGRtpsHeartbeat &h = s.u.heartbeat;
    // A last number one below the first announces that the writer has nothing to offer: first 1
    // with last 0, or first 5 with last 4, is valid, while first 5 with last 3 is not. Testing
    // firstSN first keeps the subtraction from overflowing.
    if (h.firstSN < 1 || h.lastSN < 0 || h.lastSN < h.firstSN - 1) {
        return "heartbeat sequence numbers out of order";
    }
    return h.lastSN > MIG_RTPS_SEQUENCE_NUMBER_MAX ? kBeyondLargest : nullptr;
}

const char *checkAckNack(std::uint8_t, const MIGRtpsSubmessage &s) {
    // Only the base is judged. A set with no bits is accepted, and numBits was limited when the
    // set was read.
    return snReason(s.u.ackNack.readerSNState.bitmapBase, "sequence-number set base below 1");
}

const char *checkGap(std::uint8_t, const MIGRtpsSubmessage &s) {
    // Both the start of the gap and the base of its list must be numbers a writer can send; the
    // start's reason is reported first.
    const char *reason = snReason(s.u.gap.gapStart, "gap sequence number below 1");
    return reason != nullptr ? reason : snReason(s.u.gap.gapList.bitmapBase, "gap sequence number below 1");
}

const char *checkNackFrag(std::uint8_t, const MIGRtpsSubmessage &s) {
    if (const char *reason = snReason(s.u.nackFrag.writerSN, "writer sequence number below 1")) {
        return reason;
    }
    // A decoded fragment base comes from an unsigned 32-bit word, so 0 is the only decoded value
    // this refuses.
    return s.u.nackFrag.fragmentNumberState.bitmapBase < 1 ? "fragment number 0" : nullptr;
}

const char *checkHeartbeatFrag(std::uint8_t, const MIGRtpsSubmessage &s) {
    if (const char *reason = snReason(s.u.heartbeatFrag.writerSN, "writer sequence number below 1")) {
        return reason;
    }
    return s.u.heartbeatFrag.lastFragmentNum < 1 ? "fragment number 0" : nullptr;
}

// ---- Tails ---------------------------------------------------------------------

// What follows the fixed fields: decode reads it from the cursor into the
// record (reason on refusal), encode writes it (false: impossible record).
typedef const char *(*DecodeTail)(OVXCdrStream &c, std::uint8_t id, std::uint8_t flags, MIGRtpsSubmessage &s);
// False stands only for a record that can never be sent. A lack of room stays in the stream as its
// failure, and encodeAs looks at that separately.
typedef bool (*EncodeTail)(OVXCdrStream &c, const MIGRtpsSubmessage &s);

// The body from octetsToInlineQos on: inline QoS, then the payload.
const char *decodeDataTail(OVXCdrStream &c, std::uint8_t id, std::uint8_t flags, MIGRtpsSubmessage &s) {
    MIGRtpsData &d = s.u.data;
    const bool frag = id == MIG_RTPS_DATA_FRAG;
    // The inline QoS flag is a different constant in each kind, so every later test must use q.
    const std::uint8_t q = frag ? MIG_RTPS_DATA_FRAG_FLAG_Q : MIG_RTPS_DATA_FLAG_Q;
    if (!frag && (flags & MIG_RTPS_DATA_FLAG_D) != 0 && (flags & MIG_RTPS_DATA_FLAG_K) != 0) {
        return "DATA with both data and key flags";
    }
    // DATA and DATA_FRAG have no check function in kKinds; their sequence number is judged here,
    // and by MIGRtpsSubmessage_checkNumbers for records that were not decoded.
    if (const char *reason = snReason(d.writerSN, "writer sequence number below 1")) {
        return reason;
    }
    if (frag) {
        // A zero fragment size must be refused before the division below.
        if (d.fragmentSize == 0 || d.sampleSize == 0 || d.sampleSize > MIG_RTPS_MAX_SAMPLE_SIZE ||
            d.fragmentSize > d.sampleSize) {
            return "absurd sample or fragment size";
        }
        // The number of fragments, rounded up: a sample of 1000 octets in fragments of 300 gives
        // 1299 / 300 = 4.
        const std::uint64_t total = (static_cast<std::uint64_t>(d.sampleSize) + d.fragmentSize - 1) / d.fragmentSize;
        // Computed in 64 bits so that a start near the 32-bit limit cannot wrap back into range.
        // Start 3 with 2 fragments ends at 4, which fits the sample of 4; start 4 with 2 ends at 5
        // and is refused. If start and count are both 0 this wraps, but the zero tests below come
        // first.
        const std::uint64_t last = static_cast<std::uint64_t>(d.fragmentStartingNum) + d.fragmentsInSubmessage - 1;
        if (d.fragmentStartingNum == 0 || d.fragmentsInSubmessage == 0 || last > total) {
            return "fragment number 0 or past the sample";
        }
    }
    // octetsToInlineQos counts from the end of its own field (body octet 4).
    const std::size_t fixed = c.position() - 4;
    // The cursor stands after the fixed fields, so the least offset is 20 - 4 = 16 for DATA and 32
    // - 4 = 28 for DATA_FRAG. A larger one is accepted and the octets between are skipped, which
    // lets a sender add fields there.
    if (d.octetsToInlineQos < fixed) {
        return "octetsToInlineQos inside the fixed fields";
    }
    if (!c.skip(d.octetsToInlineQos - fixed)) {
        return "octetsToInlineQos past the end";
    }
    // Cleared because the record is not reset between submessages: without flag Q it could still
    // hold the list of an earlier one.
    d.inlineQos = nullptr;
    d.inlineQosLength = 0;
    if ((flags & q) != 0) {
        const std::uint8_t *list = c.buffer() + c.position();
        // Walked without a visitor, only to check the list and learn its length; the payload
        // starts where the list ends, so a broken list makes the whole submessage unreadable.
        const MIGRtpsParameterListResult r =
            MIGRtpsParameterList_walk(list, c.remaining(), c.littleEndian(), false, nullptr, nullptr);
        if (r.status != MIG_RTPS_PARAMETER_LIST_OK) {
            return MIGRtpsParameterListStatus_reason(r.status);
        }
        // The record keeps a pointer into the message and not a copy, so the message buffer must
        // outlive the record. The same holds for the payload, locators, acknowledgments and opaque
        // bodies.
        c.readView(r.length, &d.inlineQos);
        d.inlineQosLength = r.length;
    }
    // A fragment carries payload whatever its flags say; a DATA does so only with the data or the
    // key flag. Without either, remaining octets are ignored.
    const bool hasPayload = frag || (flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) != 0;
    // The payload is everything left in the body, so it may include the padding that aligned the
    // next submessage.
    d.payloadLength = hasPayload ? c.remaining() : 0;
    d.payload = nullptr;
    if (hasPayload) {
        c.readView(d.payloadLength, &d.payload);
    }
    if (frag) {
        // The fragments announced must be here; the last may be short, and
        // padding may follow.
        const std::uint64_t before = static_cast<std::uint64_t>(d.fragmentStartingNum - 1) * d.fragmentSize;
        // With a sample of 1000 and fragments of 300, fragment 4 starts after 900 octets. It
        // announces 300 but only 100 are left, so 100 octets of payload are enough.
        const std::uint64_t announced = static_cast<std::uint64_t>(d.fragmentsInSubmessage) * d.fragmentSize;
        // Cannot go below zero: the start was checked to be within the sample's fragments, so at
        // least one octet lies after the earlier ones.
        const std::uint64_t left = d.sampleSize - before;
        if (d.payloadLength < (announced < left ? announced : left)) {
            return "fragments shorter than announced";
        }
    }
    return nullptr;
}

bool encodeDataTail(OVXCdrStream &c, const MIGRtpsSubmessage &s) {
    const MIGRtpsData &d = s.u.data;
    const bool frag = s.id == MIG_RTPS_DATA_FRAG;
    const std::uint8_t q = frag ? MIG_RTPS_DATA_FRAG_FLAG_Q : MIG_RTPS_DATA_FLAG_Q;
    if (!frag && (s.flags & MIG_RTPS_DATA_FLAG_D) != 0 && (s.flags & MIG_RTPS_DATA_FLAG_K) != 0) {
        return false;
    }
    if ((s.flags & q) != 0) {
        // A list holds at least one parameter header of four octets, the one that ends it. Its
        // contents are not walked again here, so the caller must supply a complete list.
        if (d.inlineQos == nullptr || d.inlineQosLength < 4) {
            return false;
        }
        c.writeBytes(d.inlineQos, d.inlineQosLength);
    }
    if (frag || (s.flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) != 0) {
        // A null payload with length 0 is accepted; addWithoutPayload depends on this.
        if (d.payload == nullptr && d.payloadLength != 0) {
            return false;
        }
        c.writeBytes(d.payload, d.payloadLength);
    }
    return true;
}

const char *decodeLocatorList(OVXCdrStream &c, MIGRtpsLocatorList &list) {
    // A null locators pointer marks the list as the octet form, which MIGRtpsLocatorList_get then
    // reads in the byte order kept beside it.
    list.locators = nullptr;
    list.littleEndian = c.littleEndian();
    list.count = 0;
    // Dividing what is left, rather than multiplying the count, keeps a huge count from
    // overflowing and passing the test.
    if (!c.readU32(list.count) || list.count > c.remaining() / MIG_RTPS_LOCATOR_LENGTH) {
        return "locator count past the end";
    }
    c.readView(static_cast<std::size_t>(list.count) * MIG_RTPS_LOCATOR_LENGTH, &list.octets);
    return nullptr;
}

const char *decodeInfoReplyTail(OVXCdrStream &c, std::uint8_t, std::uint8_t flags, MIGRtpsSubmessage &s) {
    // Set to an empty list first, so that without flag M the record does not keep a list from
    // earlier use.
    s.u.infoReply.multicast = MIGRtpsLocatorList{nullptr, nullptr, 0, c.littleEndian()};
    if (const char *reason = decodeLocatorList(c, s.u.infoReply.unicast)) {
        return reason;
    }
    if ((flags & MIG_RTPS_INFO_REPLY_FLAG_M) != 0) {
        return decodeLocatorList(c, s.u.infoReply.multicast);
    }
    return nullptr;
}

void encodeLocatorList(OVXCdrStream &c, const MIGRtpsLocatorList &list) {
    c.writeU32(list.count);
    // Stops at the first failure, so a large count does not run on after the buffer is full.
    for (std::uint32_t i = 0; i < list.count && !c.failed(); ++i) {
        OVXNetioLocator locator;
        // Each locator is taken from whichever form the list has and stored in this submessage's
        // byte order, so a list received in one order can be forwarded in the other.
        MIGRtpsLocatorList_get(list, i, &locator);
        if (std::uint8_t *at = c.writeView(MIG_RTPS_LOCATOR_LENGTH)) {
            MIGRtpsLocator_write(locator, c.littleEndian(), at);
        }
    }
}

bool encodeInfoReplyTail(OVXCdrStream &c, const MIGRtpsSubmessage &s) {
    encodeLocatorList(c, s.u.infoReply.unicast);
    if ((s.flags & MIG_RTPS_INFO_REPLY_FLAG_M) != 0) {
        encodeLocatorList(c, s.u.infoReply.multicast);
    }
    return true;
}

const char *decodeOpaqueTail(OVXCdrStream &c, std::uint8_t, std::uint8_t, MIGRtpsSubmessage &s) {
    // The whole body is kept, including any padding, since nothing here knows its layout.
    s.u.opaque.length = c.remaining();
    s.u.opaque.body = nullptr;
    c.readView(s.u.opaque.length, &s.u.opaque.body);
    return nullptr;
}

bool encodeOpaqueTail(OVXCdrStream &c, const MIGRtpsSubmessage &s) {
    // An empty body may have a null pointer; only missing octets make the record impossible.
    if (s.u.opaque.body == nullptr && s.u.opaque.length != 0) {
        return false;
    }
    c.writeBytes(s.u.opaque.body, s.u.opaque.length);
    return true;
}

// An acknowledgment: id, first and last sequence numbers, the response's
// length and octets, padded to four.
constexpr std::size_t kAppAckEntryFixed = 24;
// Tells an absent response from an empty one, which has length 0. As a length it is far above
// MIG_RTPS_APP_ACK_RESPONSE_MAX.
constexpr std::uint32_t kNoResponse = 0xffffffffu;

bool readAppAckEntry(OVXCdrStream &c, MIGRtpsAppAckEntry *e) {
    std::int32_t high = 0;
    std::uint32_t low = 0;
    // The results of these reads are not looked at one by one: a failure lasts, so the read of
    // responseLength reports it.
    c.readU32(e->id);
    c.readI32(high);
    c.readU32(low);
    e->first = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(high)) << 32 | low);
    c.readI32(high);
    c.readU32(low);
    e->last = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(high)) << 32 | low);
    e->response = nullptr;
    if (!c.readU32(e->responseLength)) {
        return false;
    }
    e->hasResponse = e->responseLength != kNoResponse;
    // The marker is turned into length 0, so the view and the padding below work the same with and
    // without a response.
    if (!e->hasResponse) {
        e->responseLength = 0;
    } else if (e->responseLength > c.remaining()) {
        return false;
    }
    c.readView(e->responseLength, &e->response);
    // The padding follows from the response's length alone: 5 octets take 3 more, 8 take none. The
    // outer mask turns the 4 of an exact multiple into 0. The padding must be present even after
    // the last entry.
    return c.skip((4 - (e->responseLength & 3u)) & 3u) && !c.failed();
}

// Every acknowledgment is checked here, so that MIGRtpsAppAck_next reads a
// body known to be whole.
const char *decodeAppAckTail(OVXCdrStream &c, std::uint8_t, std::uint8_t, MIGRtpsSubmessage &s) {
    MIGRtpsAppAck &a = s.u.appAck;
    a.entries = nullptr;
    a.littleEndian = c.littleEndian();
    // Each entry takes at least 24 octets, so 60 remaining octets allow at most 2. This bounds the
    // loop before it starts.
    if (a.count == 0 || a.count > c.remaining() / kAppAckEntryFixed) {
        return "acknowledgment count 0 or past the end";
    }
    const std::size_t start = c.position();
    std::uint32_t expectedId = 0;
    for (std::uint32_t i = 0; i < a.count; ++i) {
        MIGRtpsAppAckEntry e{};
        if (!readAppAckEntry(c, &e)) {
            return "acknowledgment past the end";
        }
        if (e.first < 1 || e.last < e.first) {
            return "acknowledged sequence numbers out of order";
        }
        if (e.last > MIG_RTPS_SEQUENCE_NUMBER_MAX) {
            return kBeyondLargest;
        }
        if (e.responseLength > MIG_RTPS_APP_ACK_RESPONSE_MAX) {
            return "acknowledgment response too long";
        }
        // The first id may lie at or after oldestId, compared by signed distance so that it works
        // across the wrap: oldestId 0xffffffff and id 0 are 1 apart and accepted, while oldestId
        // 10 and id 9 give -1. Each later id must be the one before plus 1.
        if (i == 0 ? static_cast<std::int32_t>(e.id - a.oldestId) < 0 : e.id != expectedId) {
            return "acknowledgment ids not consecutive";
        }
        // Wraps from 0xffffffff to 0 along with the ids.
        expectedId = e.id + 1;
    }
    // Covers exactly the entries counted, with their padding. Octets after the last entry are not
    // part of it, so MIGRtpsAppAck_next ends where the count does.
    a.octetsLength = c.position() - start;
    a.octets = c.buffer() + start;
    return nullptr;
}

// Writes the acknowledgments from either form of the record (a decoded
// one forwards its octets' entries).
bool encodeAppAckTail(OVXCdrStream &c, const MIGRtpsSubmessage &s) {
    const MIGRtpsAppAck &a = s.u.appAck;
    if (a.count == 0 || (a.entries == nullptr && a.octets == nullptr)) {
        return false;
    }
    std::size_t offset = 0;
    MIGRtpsAppAckEntry previous{};
    for (std::uint32_t i = 0; i < a.count; ++i) {
        MIGRtpsAppAckEntry e{};
        // When both forms are present the entries win. For octets, offset carries the place of the
        // next entry from one turn to the next.
        if (a.entries != nullptr) {
            e = a.entries[i];
        } else if (!MIGRtpsAppAck_next(a, &offset, &e)) {
            return false;
        }
        // Refuses broken ranges, overlong or missing responses and gaps between ids, using the
        // same signed distance for the first id as decodeAppAckTail.
        if (e.first < 1 || e.last < e.first || (e.hasResponse && e.responseLength > MIG_RTPS_APP_ACK_RESPONSE_MAX) ||
            (e.hasResponse && e.response == nullptr && e.responseLength != 0) ||
            (i == 0 ? static_cast<std::int32_t>(e.id - a.oldestId) < 0 : e.id != previous.id + 1)) {
            return false;
        }
        previous = e;
        c.writeU32(e.id);
        for (const std::int64_t sn : {e.first, e.last}) {
            c.writeU32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(sn) >> 32));
            c.writeU32(static_cast<std::uint32_t>(sn));
        }
        if (!e.hasResponse) {
            // An absent response has neither octets nor padding, so the next entry starts right
            // after the marker.
            c.writeU32(kNoResponse);
            continue;
        }
        c.writeU32(e.responseLength);
        c.writeBytes(e.response, e.responseLength);
        // Must match the padding that readAppAckEntry skips, or each following entry would be read
        // from the wrong place.
        for (std::uint32_t pad = (4 - (e.responseLength & 3u)) & 3u; pad != 0; --pad) {
            c.writeU8(0);
        }
    }
    return true;
}

// ---- Kinds ---------------------------------------------------------------------

struct Kind {
    std::uint8_t id;
    const char *name;
    // Null with a count of 0 when the whole body belongs to the tail functions.
    const OVXCdrField *fields;
    std::uint8_t fieldCount;
    // The fixed fields are absent when this flag is set (INFO_TS with I).
    std::uint8_t noFieldsFlag;
    // Runs after the fixed fields and before the tail. It may be called on a record that was never
    // decoded, so it must look at the record alone.
    CheckFunction check;
    // Null when the fixed fields are all there is to read; octets after them are then left unread
    // and do not make the submessage invalid.
    DecodeTail decodeTail;
    EncodeTail encodeTail;
};

// The counts must match the tables above, as nothing else ties them together. The two DATA kinds
// share one table and one pair of tails and differ in how many entries they use.
constexpr Kind kKinds[] = {
    {MIG_RTPS_PAD, "PAD", nullptr, 0, 0, nullptr, decodeOpaqueTail, encodeOpaqueTail},
    {MIG_RTPS_ACKNACK, "ACKNACK", kAckNackFields, 4, 0, checkAckNack, nullptr, nullptr},
    {MIG_RTPS_HEARTBEAT, "HEARTBEAT", kHeartbeatFields, 5, 0, checkHeartbeat, nullptr, nullptr},
    {MIG_RTPS_GAP, "GAP", kGapFields, 4, 0, checkGap, nullptr, nullptr},
    {MIG_RTPS_INFO_TS, "INFO_TS", kInfoTimestampFields, 1, MIG_RTPS_INFO_TS_FLAG_I, nullptr, nullptr, nullptr},
    {MIG_RTPS_INFO_SRC, "INFO_SRC", kInfoSourceFields, 5, 0, nullptr, nullptr, nullptr},
    {MIG_RTPS_INFO_DST, "INFO_DST", kInfoDestinationFields, 1, 0, nullptr, nullptr, nullptr},
    {MIG_RTPS_INFO_REPLY, "INFO_REPLY", nullptr, 0, 0, nullptr, decodeInfoReplyTail, encodeInfoReplyTail},
    {MIG_RTPS_NACK_FRAG, "NACK_FRAG", kNackFragFields, 5, 0, checkNackFrag, nullptr, nullptr},
    {MIG_RTPS_HEARTBEAT_FRAG, "HEARTBEAT_FRAG", kHeartbeatFragFields, 5, 0, checkHeartbeatFrag, nullptr, nullptr},
    {MIG_RTPS_DATA, "DATA", kDataFields, kDataFieldCount, 0, nullptr, decodeDataTail, encodeDataTail},
    {MIG_RTPS_DATA_FRAG, "DATA_FRAG", kDataFields, kDataFragFieldCount, 0, nullptr, decodeDataTail, encodeDataTail},
    // Ours: decoded only through MIGRtpsSubmessage_decodeOwn.
    {MIG_RTPS_APP_ACK, "APP_ACK", kAppAckFields, 4, 0, nullptr, decodeAppAckTail, encodeAppAckTail},
    {MIG_RTPS_APP_ACK_CONF, "APP_ACK_CONF", kAppAckConfFields, 3, 0, nullptr, nullptr, nullptr},
};

// Submessages we do not interpret (secure, unknown, vendor-specific) keep
// their body as it is.
constexpr Kind kOpaqueKind = {0, nullptr, nullptr, 0, 0, nullptr, decodeOpaqueTail, encodeOpaqueTail};

// The result is a reference to a constant that lives as long as the program. An unlisted id gets
// kOpaqueKind, whose null name sends MIGRtpsSubmessage_name to its general answers.
const Kind &kindOf(std::uint8_t id) {
    for (const Kind &k : kKinds) {
        if (k.id == id) {
            return k;
        }
    }
    return kOpaqueKind;
}

}  // namespace

// ---- Number sets -------------------------------------------------------------------

namespace {

// The bit of number in the set's window, or -1 outside it. The distance is
// taken unsigned: a caller's base and number may be any two values.
std::int64_t bitIndex(const MIGRtpsNumberSet &set, std::int64_t number) {
    if (number < set.bitmapBase) {
        return -1;
    }
    // The number is not below the base here, so the unsigned difference is the true distance even
    // between the two ends of the signed range. With base 10, number 10 gives 0, 265 gives 255 and
    // 266 is outside.
    const std::uint64_t i = static_cast<std::uint64_t>(number) - static_cast<std::uint64_t>(set.bitmapBase);
    return i < MIG_RTPS_NUMBER_SET_MAX_BITS ? static_cast<std::int64_t>(i) : -1;
}

}  // namespace

bool MIGRtpsNumberSet_isSet(const MIGRtpsNumberSet &set, std::int64_t number) {
    const std::int64_t i = bitIndex(set, number);
    // Bits at or past numBits count as not set, whatever the bitmap words hold there.
    if (i < 0 || i >= static_cast<std::int64_t>(set.numBits)) {
        return false;
    }
    // Bit 0 is the highest bit of the first word. With base 10, number 43 has index 33: word 1,
    // mask 0x40000000.
    return (set.bitmap[i / 32] & (0x80000000u >> (i % 32))) != 0;
}

bool MIGRtpsNumberSet_add(MIGRtpsNumberSet &set, std::int64_t number) {
    const std::int64_t i = bitIndex(set, number);
    // The base never moves, so a number below it or 256 and more above it is refused and the set
    // stays as it was. The caller then has to start another set.
    if (i < 0) {
        return false;
    }
    set.bitmap[i / 32] |= 0x80000000u >> (i % 32);
    // numBits grows to reach the new number and never shrinks: adding 12 to an empty set with base
    // 10 makes it 3. The bits in between become part of the set as they are, so the bitmap must
    // start out as zeros.
    if (set.numBits < i + 1) {
        set.numBits = static_cast<std::uint32_t>(i + 1);
    }
    return true;
}

// ---- Kinds -----------------------------------------------------------------------

const char *MIGRtpsSubmessage_checkNumbers(const MIGRtpsSubmessage &s) {
    // These kinds have no check function because decodeDataTail judges their number while
    // decoding; a record built by hand gets the same test here.
    if (s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG) {
        return snReason(s.u.data.writerSN, "writer sequence number below 1");
    }
    // Kinds without a check function carry no numbers tested here and give NULL.
    const Kind &kind = kindOf(s.id);
    return kind.check != nullptr ? kind.check(s.flags, s) : nullptr;
}

bool MIGRtpsSubmessage_isEntitySubmessage(std::uint8_t id) {
    switch (id) {
        case MIG_RTPS_DATA:
        case MIG_RTPS_DATA_FRAG:
        case MIG_RTPS_HEARTBEAT:
        case MIG_RTPS_ACKNACK:
        case MIG_RTPS_GAP:
        case MIG_RTPS_NACK_FRAG:
        case MIG_RTPS_HEARTBEAT_FRAG:
            return true;
        default:
            return false;
    }
}

bool MIGRtpsSubmessage_isOwnEntitySubmessage(std::uint8_t id) {
    // Kept apart from MIGRtpsSubmessage_isEntitySubmessage because a vendor-specific id has this
    // meaning only when the sender is known to be of our vendor.
    return id == MIG_RTPS_APP_ACK || id == MIG_RTPS_APP_ACK_CONF;
}

bool MIGRtpsSubmessage_isToReader(std::uint8_t id) {
    // ACKNACK and NACK_FRAG travel from reader to writer, as does APP_ACK, whose confirmation
    // comes back to the reader.
    return (MIGRtpsSubmessage_isEntitySubmessage(id) && id != MIG_RTPS_ACKNACK && id != MIG_RTPS_NACK_FRAG) ||
           id == MIG_RTPS_APP_ACK_CONF;
}

bool MIGRtpsAppAck_next(const MIGRtpsAppAck &ack, std::size_t *offset, MIGRtpsAppAckEntry *entry) {
    // Start with an offset of 0 and call until this returns false. A record in the entries form
    // has no octets and yields nothing here.
    if (ack.octets == nullptr || *offset >= ack.octetsLength) {
        return false;
    }
    // A new stream for each entry works because fields are not aligned and every entry ends with
    // its own padding.
    OVXCdrStream c = bodyReader(ack.octets + *offset, ack.octetsLength - *offset, ack.littleEndian);
    if (!readAppAckEntry(c, entry)) {
        return false;
    }
    *offset += c.position();
    return true;
}

const char *MIGRtpsSubmessage_name(std::uint8_t id) {
    if (const char *name = kindOf(id).name) {
        return name;
    }
    // Reached only for ids without an entry in kKinds. Our own two ids have names there, even
    // though normal decoding leaves their bodies opaque.
    if (id >= MIG_RTPS_SECURE_FIRST && id <= MIG_RTPS_SECURE_LAST) {
        return "secure";
    }
    return id >= MIG_RTPS_VENDOR_SPECIFIC_FIRST ? "vendor-specific" : "unknown";
}

// ---- Identities and locators ---------------------------------------------------------

void MIGRtpsGuidPrefix_read(const std::uint8_t *octets, MIGRtpsGuidPrefix *prefix) {
    prefix->hostId = OVXOsapiGuid_readWordBigEndian(octets);
    prefix->appId = OVXOsapiGuid_readWordBigEndian(octets + 4);
    prefix->instanceId = OVXOsapiGuid_readWordBigEndian(octets + 8);
}

void MIGRtpsGuidPrefix_write(const MIGRtpsGuidPrefix &prefix, std::uint8_t *octets) {
    OVXOsapiGuid_writeWordBigEndian(prefix.hostId, octets);
    OVXOsapiGuid_writeWordBigEndian(prefix.appId, octets + 4);
    OVXOsapiGuid_writeWordBigEndian(prefix.instanceId, octets + 8);
}

void MIGRtpsLocator_read(const std::uint8_t *octets, bool littleEndian, OVXNetioLocator *locator) {
    // Clears whatever parts of the locator the wire form does not fill, so no earlier contents
    // stay behind.
    std::memset(locator, 0, sizeof *locator);
    locator->kind = static_cast<DDS_Long>(OVXCdr_load32(octets, littleEndian));
    locator->port = OVXCdr_load32(octets + 4, littleEndian);
    std::memcpy(locator->address, octets + 8, OVX_NETIO_ADDRESS_LENGTH);
}

void MIGRtpsLocator_write(const OVXNetioLocator &locator, bool littleEndian, std::uint8_t *octets) {
    OVXCdr_store32(octets, static_cast<std::uint32_t>(locator.kind), littleEndian);
    OVXCdr_store32(octets + 4, locator.port, littleEndian);
    std::memcpy(octets + 8, locator.address, OVX_NETIO_ADDRESS_LENGTH);
}

void MIGRtpsLocatorList_get(const MIGRtpsLocatorList &list, std::uint32_t i, OVXNetioLocator *locator) {
    // The caller keeps i below the list's count. The octets need no alignment, as they are loaded
    // through the octet-wise functions.
    if (list.locators != nullptr) {
        *locator = list.locators[i];
    } else {
        MIGRtpsLocator_read(list.octets + static_cast<std::size_t>(i) * MIG_RTPS_LOCATOR_LENGTH, list.littleEndian,
                            locator);
    }
}

// A length of 0 is ambiguous: for these two kinds it means an empty body, so they can never be
// written or read as running to the end.
bool MIGRtpsSubmessage_mayRunToTheEnd(std::uint8_t id) { return id != MIG_RTPS_PAD && id != MIG_RTPS_INFO_TS; }

// ---- Decoding --------------------------------------------------------------------------

MIGRtpsDecodeResult MIGRtpsHeader_decode(const std::uint8_t *data, std::size_t length, MIGRtpsHeader *header) {
    if (data == nullptr || length < MIG_RTPS_HEADER_LENGTH) {
        return {MIG_RTPS_DECODE_TRUNCATED, "shorter than the RTPS header"};
    }
    if (std::memcmp(data, "RTPS", 4) != 0) {
        return {MIG_RTPS_DECODE_INVALID, "not an RTPS message"};
    }
    // The major version must match exactly; any minor version is accepted and kept in the header
    // for the caller. Nothing is written to header before these tests have passed.
    if (data[4] != MIG_RTPS_PROTOCOL_MAJOR) {
        return {MIG_RTPS_DECODE_INVALID, "unsupported protocol major version"};
    }
    header->versionMajor = data[4];
    header->versionMinor = data[5];
    header->vendorId = OVXCdr_load16(data + 6, false);
    MIGRtpsGuidPrefix_read(data + 8, &header->guidPrefix);
    return {MIG_RTPS_DECODE_OK, nullptr};
}

namespace {

// The fixed fields of a DATA or INFO_TS, what a stream receives per
// sample, loaded directly: the values the field tables read.
bool readFixedDirect(OVXCdrStream &c, std::uint8_t id, const std::uint8_t *body, MIGRtpsSubmessage *s) {
    const bool littleEndian = c.littleEndian();
    if (id == MIG_RTPS_INFO_TS) {
        // The skip both proves that the octets are there and leaves the cursor after the
        // timestamp; the loads then use the body pointer.
        if (!c.skip(8)) {
            return false;
        }
        s->u.infoTimestamp.timestamp.seconds = static_cast<std::int32_t>(OVXCdr_load32(body, littleEndian));
        s->u.infoTimestamp.timestamp.fraction = OVXCdr_load32(body + 4, littleEndian);
        return true;
    }
    // As above, the length is tested before any load. decodeDataTail depends on the cursor being
    // at 20 afterwards, because it derives the offset of the inline QoS from it.
    if (!c.skip(20)) {
        return false;
    }
    MIGRtpsData &d = s->u.data;
    d.extraFlags = OVXCdr_load16(body, littleEndian);
    d.octetsToInlineQos = OVXCdr_load16(body + 2, littleEndian);
    d.readerId = OVXCdr_load32(body + 4, false);
    d.writerId = OVXCdr_load32(body + 8, false);
    d.writerSN =
        static_cast<MIGRtpsSequenceNumber>(static_cast<std::uint64_t>(OVXCdr_load32(body + 12, littleEndian)) << 32 |
                                           OVXCdr_load32(body + 16, littleEndian));
    return true;
}

}  // namespace

namespace {

MIGRtpsDecodeResult decodeAs(const Kind &kind, std::uint8_t id, std::uint8_t flags, const std::uint8_t *body,
                             std::size_t length, MIGRtpsSubmessage *s) {
    OVXCdrStream c = bodyReader(body, length, (flags & MIG_RTPS_FLAG_E) != 0);
    s->id = id;
    s->flags = flags;
    // With noFieldsFlag set, as in an INFO_TS that invalidates the timestamp, nothing is read and
    // the record's timestamp keeps its old value. Callers must look at the flags before using it.
    if (kind.fieldCount != 0 && (flags & kind.noFieldsFlag) == 0 &&
        !(id == MIG_RTPS_DATA || id == MIG_RTPS_INFO_TS ? readFixedDirect(c, id, body, s)
                                                        : OVXCdr_readFields(c, kind.fields, kind.fieldCount, &s->u))) {
        return {MIG_RTPS_DECODE_INVALID,
                c.failure() == kSetTooLarge ? kSetTooLarge : "submessage shorter than its fields"};
    }
    // Comes before the tail, so that a tail works only on fixed fields that passed.
    if (kind.check != nullptr) {
        if (const char *reason = kind.check(flags, *s)) {
            return {MIG_RTPS_DECODE_INVALID, reason};
        }
    }
    if (kind.decodeTail != nullptr) {
        if (const char *reason = kind.decodeTail(c, id, flags, *s)) {
            return {MIG_RTPS_DECODE_INVALID, reason};
        }
    }
    return {MIG_RTPS_DECODE_OK, nullptr};
}

}  // namespace

MIGRtpsDecodeResult MIGRtpsSubmessage_decodeBody(std::uint8_t id, std::uint8_t flags, const std::uint8_t *body,
                                                 std::size_t length, MIGRtpsSubmessage *s) {
    // Another vendor may use one of our ids for something else, so all vendor-specific ids stay
    // opaque here. Once the sender's vendor is known, MIGRtpsSubmessage_decodeOwn reads the body.
    return decodeAs(id >= MIG_RTPS_VENDOR_SPECIFIC_FIRST ? kOpaqueKind : kindOf(id), id, flags, body, length, s);
}

MIGRtpsDecodeResult MIGRtpsSubmessage_decodeOwn(const MIGRtpsSubmessage &opaque, MIGRtpsSubmessage *s) {
    if (!MIGRtpsSubmessage_isOwnEntitySubmessage(opaque.id)) {
        return {MIG_RTPS_DECODE_INVALID, "not a submessage of ours"};
    }
    // Copied before anything is written, because decoding overwrites the union; s may therefore be
    // the same record as opaque.
    const MIGRtpsOpaque body = opaque.u.opaque;
    s->octetsToNextHeader = opaque.octetsToNextHeader;
    return decodeAs(kindOf(opaque.id), opaque.id, opaque.flags, body.body, body.length, s);
}

MIGRtpsDecodeResult MIGRtpsSubmessage_decode(const std::uint8_t *data, std::size_t length, MIGRtpsSubmessage *s,
                                             std::size_t *consumed) {
    *consumed = 0;
    if (data == nullptr || length < MIG_RTPS_SUBMESSAGE_HEADER_LENGTH) {
        return {MIG_RTPS_DECODE_TRUNCATED, "truncated submessage header"};
    }
    s->id = data[0];
    s->flags = data[1];
    // The length has the byte order of flag E in the octet before it, so the flags must be looked
    // at first.
    s->octetsToNextHeader = OVXCdr_load16(data + 2, (data[1] & MIG_RTPS_FLAG_E) != 0);
    const std::size_t available = length - MIG_RTPS_SUBMESSAGE_HEADER_LENGTH;
    std::size_t bodyLength = s->octetsToNextHeader;
    // Zero means "to the end of the message", except for the two kinds
    // whose body may really be empty.
    if (bodyLength == 0 && MIGRtpsSubmessage_mayRunToTheEnd(s->id)) {
        bodyLength = available;
    }
    // consumed stays 0 on this path: without a believable length the start of the next submessage
    // is unknown.
    if (bodyLength > available) {
        return {MIG_RTPS_DECODE_TRUNCATED, "submessage length past the end"};
    }
    *consumed = MIG_RTPS_SUBMESSAGE_HEADER_LENGTH + bodyLength;
    // consumed is already set, so a caller can step over a submessage whose body turns out to be
    // invalid.
    return MIGRtpsSubmessage_decodeBody(s->id, s->flags, data + MIG_RTPS_SUBMESSAGE_HEADER_LENGTH, bodyLength, s);
}

MIGRtpsDecodeResult MIGRtpsSubmessageIterator::next(MIGRtpsSubmessage *s) {
    if (!hasNext()) {
        return {MIG_RTPS_DECODE_TRUNCATED, "no submessage left"};
    }
    // The position counts from the start of the message. A length that is not a multiple of 4 is
    // thus accepted for the last submessage, but nothing can be read after it.
    if ((position_ & 3u) != 0) {
        stopped_ = true;
        return {MIG_RTPS_DECODE_TRUNCATED, "submessage not 4-aligned"};
    }
    std::size_t consumed = 0;
    const MIGRtpsDecodeResult result =
        MIGRtpsSubmessage_decode(message_ + position_, length_ - position_, s, &consumed);
    // Nothing consumed means there is no place to go on from. An invalid body still consumes its
    // length, so the next call returns the submessage after it.
    if (consumed == 0) {
        stopped_ = true;
    }
    position_ += consumed;
    return result;
}

// ---- Encoding -----------------------------------------------------------------------

MIGRtpsBuildResult MIGRtpsMessageBuilder::begin(const MIGRtpsHeader &header) {
    // Reset before the tests, so that after a failed begin every append is refused as invalid.
    length_ = 0;
    if (buffer_ == nullptr || capacity_ < MIG_RTPS_HEADER_LENGTH) {
        return MIG_RTPS_BUILD_NO_SPACE;
    }
    std::memcpy(buffer_, "RTPS", 4);
    buffer_[4] = header.versionMajor;
    buffer_[5] = header.versionMinor;
    OVXCdr_store16(buffer_ + 6, header.vendorId, false);
    MIGRtpsGuidPrefix_write(header.guidPrefix, buffer_ + 8);
    length_ = MIG_RTPS_HEADER_LENGTH;
    // begin also reopens a builder that an earlier message had closed.
    closed_ = false;
    return MIG_RTPS_BUILD_OK;
}

namespace {

// A DATA or INFO_TS, the two submessages a stream sends per sample, stored
// directly: the same octets the field tables write, at a fraction of the
// cost. The body goes after the header; false when it does not fit.
MIGRtpsBuildResult encodeDirect(const MIGRtpsSubmessage &s, std::uint8_t *buffer, std::size_t capacity,
                                std::size_t *written, bool last) {
    const bool littleEndian = (s.flags & MIG_RTPS_FLAG_E) != 0;
    std::uint8_t *body = buffer + MIG_RTPS_SUBMESSAGE_HEADER_LENGTH;
    // encodeAs has checked that the header fits, so this cannot go below zero.
    const std::size_t room = capacity - MIG_RTPS_SUBMESSAGE_HEADER_LENGTH;
    std::size_t length = 0;
    if (s.id == MIG_RTPS_INFO_TS) {
        if ((s.flags & MIG_RTPS_INFO_TS_FLAG_I) == 0) {
            if (room < 8) {
                return MIG_RTPS_BUILD_NO_SPACE;
            }
            const MIGRtpsInfoTimestamp &t = s.u.infoTimestamp;
            OVXCdr_store32(body, static_cast<std::uint32_t>(t.timestamp.seconds), littleEndian);
            OVXCdr_store32(body + 4, t.timestamp.fraction, littleEndian);
            length = 8;
        }
    } else {
        const MIGRtpsData &d = s.u.data;
        const bool hasQos = (s.flags & MIG_RTPS_DATA_FLAG_Q) != 0;
        const bool hasPayload = (s.flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) != 0;
        // The same refusals as in encodeDataTail; the two must stay in step.
        if (((s.flags & MIG_RTPS_DATA_FLAG_D) != 0 && (s.flags & MIG_RTPS_DATA_FLAG_K) != 0) ||
            (hasQos && (d.inlineQos == nullptr || d.inlineQosLength < 4)) ||
            (hasPayload && d.payload == nullptr && d.payloadLength != 0)) {
            return MIG_RTPS_BUILD_INVALID;
        }
        constexpr std::size_t kFixed = 20;
        const std::size_t qosLength = hasQos ? d.inlineQosLength : 0;
        const std::size_t payloadLength = hasPayload ? d.payloadLength : 0;
        // Subtracting one part at a time avoids a sum that could overflow. With room for 100
        // octets, 80 are left after the fields; a QoS of 24 leaves 56 for the payload.
        if (room < kFixed || room - kFixed < qosLength || room - kFixed - qosLength < payloadLength) {
            return MIG_RTPS_BUILD_NO_SPACE;
        }
        OVXCdr_store16(body, d.extraFlags, littleEndian);
        OVXCdr_store16(body + 2, kFixed - 4, littleEndian);  // the standard offset, whatever the record holds
        OVXCdr_store32(body + 4, d.readerId, false);
        OVXCdr_store32(body + 8, d.writerId, false);
        const auto sn = static_cast<std::uint64_t>(d.writerSN);
        OVXCdr_store32(body + 12, static_cast<std::uint32_t>(sn >> 32), littleEndian);
        OVXCdr_store32(body + 16, static_cast<std::uint32_t>(sn), littleEndian);
        length = kFixed;
        if (qosLength != 0) {
            std::memcpy(body + length, d.inlineQos, qosLength);
            length += qosLength;
        }
        if (payloadLength != 0) {
            std::memcpy(body + length, d.payload, payloadLength);
            length += payloadLength;
        }
    }
    const std::size_t padding = (4 - (length & 3u)) & 3u;
    // Padding counts towards the room: a body of 21 octets needs 24.
    if (room - length < padding) {
        return MIG_RTPS_BUILD_NO_SPACE;
    }
    std::memset(body + length, 0, padding);
    length += padding;
    // Judged after padding: a body of 65533 octets becomes 65536, which the 16-bit length field
    // cannot hold.
    const bool toTheEnd = length > 0xffffu;
    if (toTheEnd && (!last || !MIGRtpsSubmessage_mayRunToTheEnd(s.id))) {
        return MIG_RTPS_BUILD_NO_SPACE;
    }
    // The header is stored last. When a test above fails, written keeps the 0 that encodeAs gave
    // it, so octets already stored in the body do not count.
    buffer[0] = s.id;
    buffer[1] = s.flags;
    OVXCdr_store16(buffer + 2, toTheEnd ? 0 : static_cast<std::uint16_t>(length), littleEndian);
    *written = MIG_RTPS_SUBMESSAGE_HEADER_LENGTH + length;
    return MIG_RTPS_BUILD_OK;
}

}  // namespace

namespace {

MIGRtpsBuildResult encodeAs(const Kind &kind, const MIGRtpsSubmessage &s, std::uint8_t *buffer, std::size_t capacity,
                            std::size_t *written, bool last) {
    *written = 0;
    if (buffer == nullptr || capacity < MIG_RTPS_SUBMESSAGE_HEADER_LENGTH) {
        return MIG_RTPS_BUILD_NO_SPACE;
    }
    // These two never reach the field tables below when encoding.
    if (s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_INFO_TS) {
        return encodeDirect(s, buffer, capacity, written, last);
    }
    const bool littleEndian = (s.flags & MIG_RTPS_FLAG_E) != 0;
    OVXCdrStream c = bodyWriter(buffer + MIG_RTPS_SUBMESSAGE_HEADER_LENGTH,
                                capacity - MIG_RTPS_SUBMESSAGE_HEADER_LENGTH, littleEndian);
    if (kind.fieldCount != 0 && (s.flags & kind.noFieldsFlag) == 0) {
        const void *record = &s.u;
        // The standard offset, whatever the record holds.
        MIGRtpsData data;
        if (s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG) {
            data = s.u.data;
            // For DATA_FRAG this is 32 - 4 = 28. The change is made in a copy, so the caller's
            // record keeps its own value, which may come from a message with a longer offset.
            data.octetsToInlineQos = static_cast<std::uint16_t>((kind.fieldCount == kDataFieldCount ? 20 : 32) - 4);
            record = &data;
        }
        // Must run before the write below, whose failure is taken as a lack of room.
        if (!setsFit(kind.fields, kind.fieldCount, record)) {
            return MIG_RTPS_BUILD_INVALID;
        }
        // A failure here is only one of room, reported below.
        OVXCdr_writeFields(c, kind.fields, kind.fieldCount, record);
    }
    // An impossible record is reported first, even when the stream has already run out of room.
    if (kind.encodeTail != nullptr && !kind.encodeTail(c, s)) {
        return MIG_RTPS_BUILD_INVALID;
    }
    // Pad so that the next submessage starts 4-aligned.
    while (!c.failed() && (c.position() & 3u) != 0) {
        c.writeU8(0);
    }
    // A body the length field cannot hold goes with length 0, "to the end",
    // which only the last submessage may be (and never one whose empty body
    // 0 describes).
    const bool toTheEnd = c.position() > 0xffffu;
    // An oversized body that may not run to the end is reported as a lack of space, not as an
    // invalid record.
    if (c.failed() || (toTheEnd && (!last || !MIGRtpsSubmessage_mayRunToTheEnd(s.id)))) {
        return MIG_RTPS_BUILD_NO_SPACE;
    }
    buffer[0] = s.id;
    buffer[1] = s.flags;
    OVXCdr_store16(buffer + 2, toTheEnd ? 0 : static_cast<std::uint16_t>(c.position()), littleEndian);
    *written = MIG_RTPS_SUBMESSAGE_HEADER_LENGTH + c.position();
    return MIG_RTPS_BUILD_OK;
}

}  // namespace

// Set last only when nothing will follow in the message: it allows a body over 65535 octets, which
// is then written with length 0.
MIGRtpsBuildResult MIGRtpsSubmessage_encode(const MIGRtpsSubmessage &s, std::uint8_t *buffer, std::size_t capacity,
                                            std::size_t *written, bool last) {
    // As decoding does, a vendor-specific id is an opaque body here.
    return encodeAs(s.id >= MIG_RTPS_VENDOR_SPECIFIC_FIRST ? kOpaqueKind : kindOf(s.id), s, buffer, capacity, written,
                    last);
}

MIGRtpsBuildResult MIGRtpsSubmessage_encodeOwn(const MIGRtpsSubmessage &s, std::uint8_t *buffer, std::size_t capacity,
                                               std::size_t *written) {
    if (!MIGRtpsSubmessage_isOwnEntitySubmessage(s.id)) {
        *written = 0;
        return MIG_RTPS_BUILD_INVALID;
    }
    // Not marked as last, so a body of ours over 65535 octets is refused instead of being written
    // to the end.
    return encodeAs(kindOf(s.id), s, buffer, capacity, written, false);
}

MIGRtpsBuildResult MIGRtpsMessageBuilder::addWithoutPayload(const MIGRtpsSubmessage &s) {
    if (s.id != MIG_RTPS_DATA && s.id != MIG_RTPS_DATA_FRAG) {
        return MIG_RTPS_BUILD_INVALID;
    }
    MIGRtpsSubmessage head = s;
    // Only the copy loses its payload. The flags still announce it, so the receiver expects it
    // after the fields.
    head.u.data.payload = nullptr;
    head.u.data.payloadLength = 0;
    const std::size_t at = length_;
    const MIGRtpsBuildResult result = add(head);
    if (result == MIG_RTPS_BUILD_OK) {
        // The fields and inline QoS keep four-octet alignment: no padding
        // went in, and the payload follows them directly.
        buffer_[at + 2] = 0;
        buffer_[at + 3] = 0;
        // The length of 0 makes the body run to the end of the message. The caller has to send the
        // payload directly after the built octets, and nothing can be added in between.
        closed_ = true;
    }
    return result;
}

MIGRtpsBuildResult MIGRtpsMessageBuilder::add(const MIGRtpsSubmessage &s) { return append(s, false); }

MIGRtpsBuildResult MIGRtpsMessageBuilder::addOwn(const MIGRtpsSubmessage &s) { return append(s, true); }

MIGRtpsBuildResult MIGRtpsMessageBuilder::append(const MIGRtpsSubmessage &s, bool own) {
    // The first test guards the subtraction, and it tells a builder without a header (invalid)
    // from one that is closed or full (no space).
    if (length_ < MIG_RTPS_HEADER_LENGTH || closed_ || capacity_ - length_ < MIG_RTPS_SUBMESSAGE_HEADER_LENGTH) {
        return length_ < MIG_RTPS_HEADER_LENGTH ? MIG_RTPS_BUILD_INVALID : MIG_RTPS_BUILD_NO_SPACE;
    }
    std::size_t written = 0;
    // Ordinary submessages are encoded as if last, so an oversized one is possible; the test below
    // then closes the message.
    const MIGRtpsBuildResult result =
        own ? MIGRtpsSubmessage_encodeOwn(s, buffer_ + length_, capacity_ - length_, &written)
            : MIGRtpsSubmessage_encode(s, buffer_ + length_, capacity_ - length_, &written, true);
    // An empty body also gives length 0, and for these kinds a reader takes that as "to the end"
    // too, so it closes the message as well.
    if (result == MIG_RTPS_BUILD_OK && MIGRtpsSubmessage_mayRunToTheEnd(s.id) &&
        (buffer_[length_ + 2] | buffer_[length_ + 3]) == 0) {
        // Written "to the end": whatever followed would be read as its body.
        closed_ = true;
    }
    // written is 0 after a failure, so the message keeps its length and the next submessage
    // overwrites the partial one.
    length_ += written;
    return result;
}
