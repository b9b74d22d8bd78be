// The RTPS message codec. One field table per submessage kind describes its
// fixed part; one engine reads and writes those fields. What does not fit a
// table (the inline QoS and payload of DATA and DATA_FRAG, the locator lists
// of INFO_REPLY, the bodies passed through as they are) has one tail
// function per shape.
#include "core/rtps/Message.h"

#include <cstring>

#include "core/rtps/Octets.h"
#include "core/rtps/ParameterList.h"

namespace {

// ---- Cursors -----------------------------------------------------------------

// Reads a submessage body; a read past the end fails the cursor for good and
// yields zeros, so callers check ok() once after a run of reads.
class ReadCursor {
public:
    ReadCursor(const std::uint8_t *p, std::size_t length, bool littleEndian)
        : p_(p), length_(length), littleEndian_(littleEndian) {}
    bool ok() const { return ok_; }
    bool littleEndian() const { return littleEndian_; }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return length_ - position_; }
    const std::uint8_t *take(std::size_t n) {
        if (!ok_ || length_ - position_ < n) {
            ok_ = false;
            return nullptr;
        }
        const std::uint8_t *at = p_ + position_;
        position_ += n;
        return at;
    }
    std::uint8_t u8() {
        const std::uint8_t *at = take(1);
        return at != nullptr ? at[0] : 0;
    }
    std::uint16_t u16() {
        const std::uint8_t *at = take(2);
        return at != nullptr ? MIGRtpsOctets_load16(at, littleEndian_) : 0;
    }
    std::uint32_t u32() {
        const std::uint8_t *at = take(4);
        return at != nullptr ? MIGRtpsOctets_load32(at, littleEndian_) : 0;
    }
    std::uint32_t bigEndian32() {
        const std::uint8_t *at = take(4);
        return at != nullptr ? OVXOsapiGuid_readWordBigEndian(at) : 0;
    }

private:
    const std::uint8_t *p_;
    std::size_t length_;
    std::size_t position_ = 0;
    bool littleEndian_;
    bool ok_ = true;
};

// Writes a submessage body into the builder's buffer; failing means "does
// not fit", and the builder then forgets what was written.
class WriteCursor {
public:
    WriteCursor(std::uint8_t *p, std::size_t capacity, bool littleEndian)
        : p_(p), capacity_(capacity), littleEndian_(littleEndian) {}
    bool ok() const { return ok_; }
    bool littleEndian() const { return littleEndian_; }
    std::size_t position() const { return position_; }
    std::uint8_t *reserve(std::size_t n) {
        if (!ok_ || capacity_ - position_ < n) {
            ok_ = false;
            return nullptr;
        }
        std::uint8_t *at = p_ + position_;
        position_ += n;
        return at;
    }
    void octets(const void *data, std::size_t n) {
        std::uint8_t *at = reserve(n);
        if (at != nullptr && n != 0) {
            std::memcpy(at, data, n);
        }
    }
    void u8(std::uint8_t v) { octets(&v, 1); }
    void u16(std::uint16_t v) {
        if (std::uint8_t *at = reserve(2)) {
            MIGRtpsOctets_store16(at, v, littleEndian_);
        }
    }
    void u32(std::uint32_t v) {
        if (std::uint8_t *at = reserve(4)) {
            MIGRtpsOctets_store32(at, v, littleEndian_);
        }
    }
    void bigEndian32(std::uint32_t v) {
        if (std::uint8_t *at = reserve(4)) {
            OVXOsapiGuid_writeWordBigEndian(v, at);
        }
    }

private:
    std::uint8_t *p_;
    std::size_t capacity_;
    std::size_t position_ = 0;
    bool littleEndian_;
    bool ok_ = true;
};

// ---- Fields ------------------------------------------------------------------

enum class FieldKind : std::uint8_t {
    Octet,
    U16,
    U32,
    VendorId,           // two octets, big-endian whatever flag E says
    EntityId,           // four octets, big-endian
    GuidPrefix,         // twelve octets, big-endian
    SequenceNumber,     // int32 high, uint32 low
    Time,               // int32 seconds, uint32 fraction
    SequenceNumberSet,  // base sequence number, numBits, words
    FragmentNumberSet,  // base uint32, numBits, words
};

struct Field {
    FieldKind kind;
    std::uint16_t offset;  // within the record (the union member)
};

template <typename T>
void store(std::uint8_t *record, std::uint16_t offset, const T &value) {
    std::memcpy(record + offset, &value, sizeof value);
}
template <typename T>
T load(const std::uint8_t *record, std::uint16_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// A set's numBits decides how many words follow: more than 256 bits cannot
// be a set, and its words cannot be delimited either.
bool readNumberSet(ReadCursor &c, bool sequenceNumbers, MIGRtpsNumberSet &set) {
    if (sequenceNumbers) {
        const std::int32_t high = static_cast<std::int32_t>(c.u32());
        const std::uint32_t low = c.u32();
        set.bitmapBase = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(high)) << 32 |
                                                   low);
    } else {
        set.bitmapBase = c.u32();
    }
    set.numBits = c.u32();
    if (!c.ok() || set.numBits > MIG_RTPS_NUMBER_SET_MAX_BITS) {
        return false;
    }
    std::memset(set.bitmap, 0, sizeof set.bitmap);
    for (std::uint32_t i = 0; i < (set.numBits + 31) / 32; ++i) {
        set.bitmap[i] = c.u32();
    }
    return c.ok();
}

void writeSequenceNumber(WriteCursor &c, std::int64_t sn) {
    c.u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(sn) >> 32));
    c.u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(sn)));
}

std::int64_t readSequenceNumber(ReadCursor &c) {
    const std::uint32_t high = c.u32();
    const std::uint32_t low = c.u32();
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Reads the fields into record; false when the body is too short or a set
// is impossible.
bool readFields(ReadCursor &c, const Field *fields, std::size_t count, std::uint8_t *record) {
    for (std::size_t i = 0; i < count; ++i) {
        const Field &f = fields[i];
        switch (f.kind) {
        case FieldKind::Octet:
            store(record, f.offset, c.u8());
            break;
        case FieldKind::U16:
            store(record, f.offset, c.u16());
            break;
        case FieldKind::U32:
            store(record, f.offset, c.u32());
            break;
        case FieldKind::VendorId: {
            const std::uint8_t *at = c.take(2);
            store(record, f.offset, at != nullptr ? MIGRtpsOctets_load16(at, false) : std::uint16_t{0});
            break;
        }
        case FieldKind::EntityId:
            store(record, f.offset, c.bigEndian32());
            break;
        case FieldKind::GuidPrefix: {
            MIGRtpsGuidPrefix prefix{c.bigEndian32(), c.bigEndian32(), c.bigEndian32()};
            store(record, f.offset, prefix);
            break;
        }
        case FieldKind::SequenceNumber:
            store(record, f.offset, readSequenceNumber(c));
            break;
        case FieldKind::Time: {
            MIGRtpsTime t;
            t.seconds = static_cast<std::int32_t>(c.u32());
            t.fraction = c.u32();
            store(record, f.offset, t);
            break;
        }
        case FieldKind::SequenceNumberSet:
        case FieldKind::FragmentNumberSet: {
            MIGRtpsNumberSet set{};
            if (!readNumberSet(c, f.kind == FieldKind::SequenceNumberSet, set)) {
                return false;
            }
            store(record, f.offset, set);
            break;
        }
        }
    }
    return c.ok();
}

// Writes the fields of record; false when a set is impossible (the cursor
// reports what does not fit).
bool writeFields(WriteCursor &c, const Field *fields, std::size_t count, const std::uint8_t *record) {
    for (std::size_t i = 0; i < count; ++i) {
        const Field &f = fields[i];
        switch (f.kind) {
        case FieldKind::Octet:
            c.u8(load<std::uint8_t>(record, f.offset));
            break;
        case FieldKind::U16:
            c.u16(load<std::uint16_t>(record, f.offset));
            break;
        case FieldKind::U32:
            c.u32(load<std::uint32_t>(record, f.offset));
            break;
        case FieldKind::VendorId:
            if (std::uint8_t *at = c.reserve(2)) {
                MIGRtpsOctets_store16(at, load<std::uint16_t>(record, f.offset), false);
            }
            break;
        case FieldKind::EntityId:
            c.bigEndian32(load<std::uint32_t>(record, f.offset));
            break;
        case FieldKind::GuidPrefix: {
            const MIGRtpsGuidPrefix prefix = load<MIGRtpsGuidPrefix>(record, f.offset);
            c.bigEndian32(prefix.hostId);
            c.bigEndian32(prefix.appId);
            c.bigEndian32(prefix.instanceId);
            break;
        }
        case FieldKind::SequenceNumber:
            writeSequenceNumber(c, load<std::int64_t>(record, f.offset));
            break;
        case FieldKind::Time: {
            const MIGRtpsTime t = load<MIGRtpsTime>(record, f.offset);
            c.u32(static_cast<std::uint32_t>(t.seconds));
            c.u32(t.fraction);
            break;
        }
        case FieldKind::SequenceNumberSet:
        case FieldKind::FragmentNumberSet: {
            const MIGRtpsNumberSet set = load<MIGRtpsNumberSet>(record, f.offset);
            if (set.numBits > MIG_RTPS_NUMBER_SET_MAX_BITS) {
                return false;
            }
            if (f.kind == FieldKind::SequenceNumberSet) {
                writeSequenceNumber(c, set.bitmapBase);
            } else {
                c.u32(static_cast<std::uint32_t>(set.bitmapBase));
            }
            c.u32(set.numBits);
            for (std::uint32_t w = 0; w < (set.numBits + 31) / 32; ++w) {
                c.u32(set.bitmap[w]);
            }
            break;
        }
        }
    }
    return true;
}

#define MIG_FIELD(KIND, RECORD, MEMBER) {FieldKind::KIND, static_cast<std::uint16_t>(offsetof(RECORD, MEMBER))}

constexpr Field kDataFields[] = {
    MIG_FIELD(U16, MIGRtpsData, extraFlags),   MIG_FIELD(U16, MIGRtpsData, octetsToInlineQos),
    MIG_FIELD(EntityId, MIGRtpsData, readerId), MIG_FIELD(EntityId, MIGRtpsData, writerId),
    MIG_FIELD(SequenceNumber, MIGRtpsData, writerSN),
    // DATA_FRAG only:
    MIG_FIELD(U32, MIGRtpsData, fragmentStartingNum), MIG_FIELD(U16, MIGRtpsData, fragmentsInSubmessage),
    MIG_FIELD(U16, MIGRtpsData, fragmentSize), MIG_FIELD(U32, MIGRtpsData, sampleSize),
};
constexpr std::size_t kDataFieldCount = 5;
constexpr std::size_t kDataFragFieldCount = 9;

constexpr Field kHeartbeatFields[] = {
    MIG_FIELD(EntityId, MIGRtpsHeartbeat, readerId),      MIG_FIELD(EntityId, MIGRtpsHeartbeat, writerId),
    MIG_FIELD(SequenceNumber, MIGRtpsHeartbeat, firstSN), MIG_FIELD(SequenceNumber, MIGRtpsHeartbeat, lastSN),
    MIG_FIELD(U32, MIGRtpsHeartbeat, count),
};
constexpr Field kAckNackFields[] = {
    MIG_FIELD(EntityId, MIGRtpsAckNack, readerId),
    MIG_FIELD(EntityId, MIGRtpsAckNack, writerId),
    MIG_FIELD(SequenceNumberSet, MIGRtpsAckNack, readerSNState),
    MIG_FIELD(U32, MIGRtpsAckNack, count),
};
constexpr Field kGapFields[] = {
    MIG_FIELD(EntityId, MIGRtpsGap, readerId),
    MIG_FIELD(EntityId, MIGRtpsGap, writerId),
    MIG_FIELD(SequenceNumber, MIGRtpsGap, gapStart),
    MIG_FIELD(SequenceNumberSet, MIGRtpsGap, gapList),
};
constexpr Field kNackFragFields[] = {
    MIG_FIELD(EntityId, MIGRtpsNackFrag, readerId),
    MIG_FIELD(EntityId, MIGRtpsNackFrag, writerId),
    MIG_FIELD(SequenceNumber, MIGRtpsNackFrag, writerSN),
    MIG_FIELD(FragmentNumberSet, MIGRtpsNackFrag, fragmentNumberState),
    MIG_FIELD(U32, MIGRtpsNackFrag, count),
};
constexpr Field kHeartbeatFragFields[] = {
    MIG_FIELD(EntityId, MIGRtpsHeartbeatFrag, readerId),      MIG_FIELD(EntityId, MIGRtpsHeartbeatFrag, writerId),
    MIG_FIELD(SequenceNumber, MIGRtpsHeartbeatFrag, writerSN), MIG_FIELD(U32, MIGRtpsHeartbeatFrag, lastFragmentNum),
    MIG_FIELD(U32, MIGRtpsHeartbeatFrag, count),
};
constexpr Field kInfoTimestampFields[] = {MIG_FIELD(Time, MIGRtpsInfoTimestamp, timestamp)};
constexpr Field kInfoDestinationFields[] = {MIG_FIELD(GuidPrefix, MIGRtpsInfoDestination, guidPrefix)};
constexpr Field kInfoSourceFields[] = {
    MIG_FIELD(U32, MIGRtpsInfoSource, unused),         MIG_FIELD(Octet, MIGRtpsInfoSource, versionMajor),
    MIG_FIELD(Octet, MIGRtpsInfoSource, versionMinor), MIG_FIELD(VendorId, MIGRtpsInfoSource, vendorId),
    MIG_FIELD(GuidPrefix, MIGRtpsInfoSource, guidPrefix),
};

#undef MIG_FIELD

// ---- Semantic checks -----------------------------------------------------------

// Each returns the reason the record is refused, or NULL.
typedef const char *(*CheckFunction)(std::uint8_t flags, const MIGRtpsSubmessage &s);

const char *checkHeartbeat(std::uint8_t, const MIGRtpsSubmessage &s) {
    const MIGRtpsHeartbeat &h = s.u.heartbeat;
    if (h.firstSN < 1 || h.lastSN < 0 || h.lastSN < h.firstSN - 1) {
        return "heartbeat sequence numbers out of order";
    }
    return nullptr;
}

const char *checkAckNack(std::uint8_t, const MIGRtpsSubmessage &s) {
    return s.u.ackNack.readerSNState.bitmapBase < 1 ? "sequence-number set base below 1" : nullptr;
}

const char *checkGap(std::uint8_t, const MIGRtpsSubmessage &s) {
    if (s.u.gap.gapStart < 1 || s.u.gap.gapList.bitmapBase < 1) {
        return "gap sequence number below 1";
    }
    return nullptr;
}

const char *checkNackFrag(std::uint8_t, const MIGRtpsSubmessage &s) {
    if (s.u.nackFrag.writerSN < 1) {
        return "writer sequence number below 1";
    }
    return s.u.nackFrag.fragmentNumberState.bitmapBase < 1 ? "fragment number 0" : nullptr;
}

const char *checkHeartbeatFrag(std::uint8_t, const MIGRtpsSubmessage &s) {
    if (s.u.heartbeatFrag.writerSN < 1) {
        return "writer sequence number below 1";
    }
    return s.u.heartbeatFrag.lastFragmentNum < 1 ? "fragment number 0" : nullptr;
}

// ---- Tails ---------------------------------------------------------------------

// What follows the fixed fields: decode reads it from the cursor into the
// record (reason on refusal), encode writes it (false: impossible record).
typedef const char *(*DecodeTail)(ReadCursor &c, std::uint8_t id, std::uint8_t flags, MIGRtpsSubmessage &s);
typedef bool (*EncodeTail)(WriteCursor &c, const MIGRtpsSubmessage &s);

// The body from octetsToInlineQos on: inline QoS, then the payload.
const char *decodeDataTail(ReadCursor &c, std::uint8_t id, std::uint8_t flags, MIGRtpsSubmessage &s) {
    MIGRtpsData &d = s.u.data;
    const bool frag = id == MIG_RTPS_DATA_FRAG;
    const std::uint8_t q = frag ? MIG_RTPS_DATA_FRAG_FLAG_Q : MIG_RTPS_DATA_FLAG_Q;
    if (!frag && (flags & MIG_RTPS_DATA_FLAG_D) != 0 && (flags & MIG_RTPS_DATA_FLAG_K) != 0) {
        return "DATA with both data and key flags";
    }
    if (d.writerSN < 1) {
        return "writer sequence number below 1";
    }
    if (frag) {
        if (d.fragmentSize == 0 || d.sampleSize == 0 || d.sampleSize > MIG_RTPS_MAX_SAMPLE_SIZE ||
            d.fragmentSize > d.sampleSize) {
            return "absurd sample or fragment size";
        }
        const std::uint64_t total = (static_cast<std::uint64_t>(d.sampleSize) + d.fragmentSize - 1) / d.fragmentSize;
        const std::uint64_t last = static_cast<std::uint64_t>(d.fragmentStartingNum) + d.fragmentsInSubmessage - 1;
        if (d.fragmentStartingNum == 0 || d.fragmentsInSubmessage == 0 || last > total) {
            return "fragment number 0 or past the sample";
        }
    }
    // octetsToInlineQos counts from the end of its own field (body octet 4).
    const std::size_t fixed = c.position() - 4;
    if (d.octetsToInlineQos < fixed) {
        return "octetsToInlineQos inside the fixed fields";
    }
    if (c.take(d.octetsToInlineQos - fixed) == nullptr) {
        return "octetsToInlineQos past the end";
    }
    d.inlineQos = nullptr;
    d.inlineQosLength = 0;
    if ((flags & q) != 0) {
        const std::uint8_t *list = c.take(0);
        const MIGRtpsParameterListResult r =
            MIGRtpsParameterList_walk(list, c.remaining(), c.littleEndian(), false, nullptr, nullptr);
        if (r.status != MIG_RTPS_PARAMETER_LIST_OK) {
            return MIGRtpsParameterListStatus_reason(r.status);
        }
        d.inlineQos = c.take(r.length);
        d.inlineQosLength = r.length;
    }
    const bool hasPayload = frag || (flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) != 0;
    d.payloadLength = hasPayload ? c.remaining() : 0;
    d.payload = hasPayload ? c.take(d.payloadLength) : nullptr;
    if (frag) {
        // The fragments announced must be here; the last may be short, and
        // padding may follow.
        const std::uint64_t before = static_cast<std::uint64_t>(d.fragmentStartingNum - 1) * d.fragmentSize;
        const std::uint64_t announced = static_cast<std::uint64_t>(d.fragmentsInSubmessage) * d.fragmentSize;
        const std::uint64_t left = d.sampleSize - before;
        if (d.payloadLength < (announced < left ? announced : left)) {
            return "fragments shorter than announced";
        }
    }
    return nullptr;
}

bool encodeDataTail(WriteCursor &c, const MIGRtpsSubmessage &s) {
    const MIGRtpsData &d = s.u.data;
    const bool frag = s.id == MIG_RTPS_DATA_FRAG;
    const std::uint8_t q = frag ? MIG_RTPS_DATA_FRAG_FLAG_Q : MIG_RTPS_DATA_FLAG_Q;
    if (!frag && (s.flags & MIG_RTPS_DATA_FLAG_D) != 0 && (s.flags & MIG_RTPS_DATA_FLAG_K) != 0) {
        return false;
    }
    if ((s.flags & q) != 0) {
        if (d.inlineQos == nullptr || d.inlineQosLength < 4) {
            return false;
        }
        c.octets(d.inlineQos, d.inlineQosLength);
    }
    if (frag || (s.flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) != 0) {
        if (d.payload == nullptr && d.payloadLength != 0) {
            return false;
        }
        c.octets(d.payload, d.payloadLength);
    }
    return true;
}

const char *decodeLocatorList(ReadCursor &c, MIGRtpsLocatorList &list) {
    list.locators = nullptr;
    list.littleEndian = c.littleEndian();
    list.count = c.u32();
    if (!c.ok() || list.count > c.remaining() / MIG_RTPS_LOCATOR_LENGTH) {
        return "locator count past the end";
    }
    list.octets = c.take(static_cast<std::size_t>(list.count) * MIG_RTPS_LOCATOR_LENGTH);
    return nullptr;
}

const char *decodeInfoReplyTail(ReadCursor &c, std::uint8_t, std::uint8_t flags, MIGRtpsSubmessage &s) {
    s.u.infoReply.multicast = MIGRtpsLocatorList{nullptr, nullptr, 0, c.littleEndian()};
    if (const char *reason = decodeLocatorList(c, s.u.infoReply.unicast)) {
        return reason;
    }
    if ((flags & MIG_RTPS_INFO_REPLY_FLAG_M) != 0) {
        return decodeLocatorList(c, s.u.infoReply.multicast);
    }
    return nullptr;
}

void encodeLocatorList(WriteCursor &c, const MIGRtpsLocatorList &list) {
    c.u32(list.count);
    for (std::uint32_t i = 0; i < list.count && c.ok(); ++i) {
        OVXNetioLocator locator;
        MIGRtpsLocatorList_get(list, i, &locator);
        if (std::uint8_t *at = c.reserve(MIG_RTPS_LOCATOR_LENGTH)) {
            MIGRtpsLocator_write(locator, c.littleEndian(), at);
        }
    }
}

bool encodeInfoReplyTail(WriteCursor &c, const MIGRtpsSubmessage &s) {
    encodeLocatorList(c, s.u.infoReply.unicast);
    if ((s.flags & MIG_RTPS_INFO_REPLY_FLAG_M) != 0) {
        encodeLocatorList(c, s.u.infoReply.multicast);
    }
    return true;
}

const char *decodeOpaqueTail(ReadCursor &c, std::uint8_t, std::uint8_t, MIGRtpsSubmessage &s) {
    s.u.opaque.length = c.remaining();
    s.u.opaque.body = c.take(s.u.opaque.length);
    return nullptr;
}

bool encodeOpaqueTail(WriteCursor &c, const MIGRtpsSubmessage &s) {
    if (s.u.opaque.body == nullptr && s.u.opaque.length != 0) {
        return false;
    }
    c.octets(s.u.opaque.body, s.u.opaque.length);
    return true;
}

// ---- Kinds ---------------------------------------------------------------------

struct Kind {
    std::uint8_t id;
    const char *name;
    const Field *fields;
    std::uint8_t fieldCount;
    // The fixed fields are absent when this flag is set (INFO_TS with I).
    std::uint8_t noFieldsFlag;
    CheckFunction check;
    DecodeTail decodeTail;
    EncodeTail encodeTail;
};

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
};

// Submessages we do not interpret (secure, unknown, vendor-specific) keep
// their body as it is.
constexpr Kind kOpaqueKind = {0, nullptr, nullptr, 0, 0, nullptr, decodeOpaqueTail, encodeOpaqueTail};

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
    const std::uint64_t i = static_cast<std::uint64_t>(number) - static_cast<std::uint64_t>(set.bitmapBase);
    return i < MIG_RTPS_NUMBER_SET_MAX_BITS ? static_cast<std::int64_t>(i) : -1;
}

}  // namespace

bool MIGRtpsNumberSet_isSet(const MIGRtpsNumberSet &set, std::int64_t number) {
    const std::int64_t i = bitIndex(set, number);
    if (i < 0 || i >= static_cast<std::int64_t>(set.numBits)) {
        return false;
    }
    return (set.bitmap[i / 32] & (0x80000000u >> (i % 32))) != 0;
}

bool MIGRtpsNumberSet_add(MIGRtpsNumberSet &set, std::int64_t number) {
    const std::int64_t i = bitIndex(set, number);
    if (i < 0) {
        return false;
    }
    set.bitmap[i / 32] |= 0x80000000u >> (i % 32);
    if (set.numBits < i + 1) {
        set.numBits = static_cast<std::uint32_t>(i + 1);
    }
    return true;
}

// ---- Kinds -----------------------------------------------------------------------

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

bool MIGRtpsSubmessage_isToReader(std::uint8_t id) {
    return MIGRtpsSubmessage_isEntitySubmessage(id) && id != MIG_RTPS_ACKNACK && id != MIG_RTPS_NACK_FRAG;
}

const char *MIGRtpsSubmessage_name(std::uint8_t id) {
    if (const char *name = kindOf(id).name) {
        return name;
    }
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
    std::memset(locator, 0, sizeof *locator);
    locator->kind = static_cast<DDS_Long>(MIGRtpsOctets_load32(octets, littleEndian));
    locator->port = MIGRtpsOctets_load32(octets + 4, littleEndian);
    std::memcpy(locator->address, octets + 8, OVX_NETIO_ADDRESS_LENGTH);
}

void MIGRtpsLocator_write(const OVXNetioLocator &locator, bool littleEndian, std::uint8_t *octets) {
    MIGRtpsOctets_store32(octets, static_cast<std::uint32_t>(locator.kind), littleEndian);
    MIGRtpsOctets_store32(octets + 4, locator.port, littleEndian);
    std::memcpy(octets + 8, locator.address, OVX_NETIO_ADDRESS_LENGTH);
}

void MIGRtpsLocatorList_get(const MIGRtpsLocatorList &list, std::uint32_t i, OVXNetioLocator *locator) {
    if (list.locators != nullptr) {
        *locator = list.locators[i];
    } else {
        MIGRtpsLocator_read(list.octets + static_cast<std::size_t>(i) * MIG_RTPS_LOCATOR_LENGTH, list.littleEndian,
                            locator);
    }
}

// ---- Decoding --------------------------------------------------------------------------

MIGRtpsDecodeResult MIGRtpsHeader_decode(const std::uint8_t *data, std::size_t length, MIGRtpsHeader *header) {
    if (data == nullptr || length < MIG_RTPS_HEADER_LENGTH) {
        return {MIG_RTPS_DECODE_TRUNCATED, "shorter than the RTPS header"};
    }
    if (std::memcmp(data, "RTPS", 4) != 0) {
        return {MIG_RTPS_DECODE_INVALID, "not an RTPS message"};
    }
    if (data[4] != MIG_RTPS_PROTOCOL_MAJOR) {
        return {MIG_RTPS_DECODE_INVALID, "unsupported protocol major version"};
    }
    header->versionMajor = data[4];
    header->versionMinor = data[5];
    header->vendorId = MIGRtpsOctets_load16(data + 6, false);
    MIGRtpsGuidPrefix_read(data + 8, &header->guidPrefix);
    return {MIG_RTPS_DECODE_OK, nullptr};
}

MIGRtpsDecodeResult MIGRtpsSubmessage_decodeBody(std::uint8_t id, std::uint8_t flags, const std::uint8_t *body,
                                                 std::size_t length, MIGRtpsSubmessage *s) {
    const Kind &kind = kindOf(id);
    ReadCursor c(body, length, (flags & MIG_RTPS_FLAG_E) != 0);
    s->id = id;
    s->flags = flags;
    if (kind.fieldCount != 0 && (flags & kind.noFieldsFlag) == 0 &&
        !readFields(c, kind.fields, kind.fieldCount, reinterpret_cast<std::uint8_t *>(&s->u))) {
        return {MIG_RTPS_DECODE_INVALID, c.ok() ? "number set over 256 bits" : "submessage shorter than its fields"};
    }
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

MIGRtpsDecodeResult MIGRtpsSubmessage_decode(const std::uint8_t *data, std::size_t length, MIGRtpsSubmessage *s,
                                             std::size_t *consumed) {
    *consumed = 0;
    if (data == nullptr || length < MIG_RTPS_SUBMESSAGE_HEADER_LENGTH) {
        return {MIG_RTPS_DECODE_TRUNCATED, "truncated submessage header"};
    }
    s->id = data[0];
    s->flags = data[1];
    s->octetsToNextHeader = MIGRtpsOctets_load16(data + 2, (data[1] & MIG_RTPS_FLAG_E) != 0);
    const std::size_t available = length - MIG_RTPS_SUBMESSAGE_HEADER_LENGTH;
    std::size_t bodyLength = s->octetsToNextHeader;
    // Zero means "to the end of the message", except for the two kinds
    // whose body may really be empty.
    if (bodyLength == 0 && s->id != MIG_RTPS_PAD && s->id != MIG_RTPS_INFO_TS) {
        bodyLength = available;
    }
    if (bodyLength > available) {
        return {MIG_RTPS_DECODE_TRUNCATED, "submessage length past the end"};
    }
    *consumed = MIG_RTPS_SUBMESSAGE_HEADER_LENGTH + bodyLength;
    return MIGRtpsSubmessage_decodeBody(s->id, s->flags, data + MIG_RTPS_SUBMESSAGE_HEADER_LENGTH, bodyLength, s);
}

MIGRtpsDecodeResult MIGRtpsSubmessageIterator::next(MIGRtpsSubmessage *s) {
    if (!hasNext()) {
        return {MIG_RTPS_DECODE_TRUNCATED, "no submessage left"};
    }
    if ((position_ & 3u) != 0) {
        stopped_ = true;
        return {MIG_RTPS_DECODE_TRUNCATED, "submessage not 4-aligned"};
    }
    std::size_t consumed = 0;
    const MIGRtpsDecodeResult result = MIGRtpsSubmessage_decode(message_ + position_, length_ - position_, s, &consumed);
    if (consumed == 0) {
        stopped_ = true;
    }
    position_ += consumed;
    return result;
}

// ---- Encoding -----------------------------------------------------------------------

MIGRtpsBuildResult MIGRtpsMessageBuilder::begin(const MIGRtpsHeader &header) {
    length_ = 0;
    if (buffer_ == nullptr || capacity_ < MIG_RTPS_HEADER_LENGTH) {
        return MIG_RTPS_BUILD_NO_SPACE;
    }
    std::memcpy(buffer_, "RTPS", 4);
    buffer_[4] = header.versionMajor;
    buffer_[5] = header.versionMinor;
    MIGRtpsOctets_store16(buffer_ + 6, header.vendorId, false);
    MIGRtpsGuidPrefix_write(header.guidPrefix, buffer_ + 8);
    length_ = MIG_RTPS_HEADER_LENGTH;
    return MIG_RTPS_BUILD_OK;
}

MIGRtpsBuildResult MIGRtpsSubmessage_encode(const MIGRtpsSubmessage &s, std::uint8_t *buffer, std::size_t capacity,
                                            std::size_t *written) {
    *written = 0;
    if (buffer == nullptr || capacity < MIG_RTPS_SUBMESSAGE_HEADER_LENGTH) {
        return MIG_RTPS_BUILD_NO_SPACE;
    }
    const Kind &kind = kindOf(s.id);
    const bool littleEndian = (s.flags & MIG_RTPS_FLAG_E) != 0;
    WriteCursor c(buffer + MIG_RTPS_SUBMESSAGE_HEADER_LENGTH, capacity - MIG_RTPS_SUBMESSAGE_HEADER_LENGTH, littleEndian);
    const std::uint8_t *record = reinterpret_cast<const std::uint8_t *>(&s.u);
    if (kind.fieldCount != 0 && (s.flags & kind.noFieldsFlag) == 0) {
        if (s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG) {
            // The standard offset, whatever the record holds.
            MIGRtpsData data = s.u.data;
            data.octetsToInlineQos = static_cast<std::uint16_t>((kind.fieldCount == kDataFieldCount ? 20 : 32) - 4);
            if (!writeFields(c, kind.fields, kind.fieldCount, reinterpret_cast<const std::uint8_t *>(&data))) {
                return MIG_RTPS_BUILD_INVALID;
            }
        } else if (!writeFields(c, kind.fields, kind.fieldCount, record)) {
            return MIG_RTPS_BUILD_INVALID;
        }
    }
    if (kind.encodeTail != nullptr && !kind.encodeTail(c, s)) {
        return MIG_RTPS_BUILD_INVALID;
    }
    // Pad so that the next submessage starts 4-aligned.
    while (c.ok() && (c.position() & 3u) != 0) {
        c.u8(0);
    }
    if (!c.ok() || c.position() > 0xffffu) {
        return MIG_RTPS_BUILD_NO_SPACE;
    }
    buffer[0] = s.id;
    buffer[1] = s.flags;
    MIGRtpsOctets_store16(buffer + 2, static_cast<std::uint16_t>(c.position()), littleEndian);
    *written = MIG_RTPS_SUBMESSAGE_HEADER_LENGTH + c.position();
    return MIG_RTPS_BUILD_OK;
}

MIGRtpsBuildResult MIGRtpsMessageBuilder::add(const MIGRtpsSubmessage &s) {
    if (length_ < MIG_RTPS_HEADER_LENGTH || capacity_ - length_ < MIG_RTPS_SUBMESSAGE_HEADER_LENGTH) {
        return length_ < MIG_RTPS_HEADER_LENGTH ? MIG_RTPS_BUILD_INVALID : MIG_RTPS_BUILD_NO_SPACE;
    }
    std::size_t written = 0;
    const MIGRtpsBuildResult result = MIGRtpsSubmessage_encode(s, buffer_ + length_, capacity_ - length_, &written);
    length_ += written;
    return result;
}
