// The RTPS message codec: the message header, the submessages as plain
// records, and a builder that appends them to a caller's buffer.
//
// Decoding never trusts a length read from the wire: every field is read
// through a bounded cursor, and a submessage whose declared length runs past
// the datagram, or whose content contradicts itself, is refused with a
// reason. Decoded DATA and DATA_FRAG records point into the datagram (inline
// QoS, serialized payload): nothing is copied, so they live as long as the
// datagram's bytes.
//
// Encoding allocates nothing: MIGRtpsMessageBuilder writes into the buffer it
// is given and answers MIG_RTPS_BUILD_NO_SPACE, leaving the message as it
// was, when a submessage does not fit.
//
// The submessages that share a shape (entity-id pairs, sequence numbers,
// number sets, counts) are described by one field table each and read and
// written by one engine (Message.cpp).
//
// Identities: the core keeps GUIDs as host-order words (MIGRtpsGuid); the
// wire carries every part big-endian. Entity ids and GUID prefixes here are
// those host-order words, converted at the codec.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/netio/Locator.h"
#include "core/osapi/Guid.h"
#include "core/rtps/WireIds.h"

// ---- Constants ----------------------------------------------------------------

inline constexpr std::size_t MIG_RTPS_HEADER_LENGTH = 20;
inline constexpr std::size_t MIG_RTPS_SUBMESSAGE_HEADER_LENGTH = 4;
inline constexpr std::size_t MIG_RTPS_LOCATOR_LENGTH = 24;

enum : std::uint8_t {
    MIG_RTPS_PAD = 0x01,
    MIG_RTPS_ACKNACK = 0x06,
    MIG_RTPS_HEARTBEAT = 0x07,
    MIG_RTPS_GAP = 0x08,
    MIG_RTPS_INFO_TS = 0x09,
    MIG_RTPS_INFO_SRC = 0x0c,
    MIG_RTPS_INFO_REPLY_IP4 = 0x0d,
    MIG_RTPS_INFO_DST = 0x0e,
    MIG_RTPS_INFO_REPLY = 0x0f,
    MIG_RTPS_NACK_FRAG = 0x12,
    MIG_RTPS_HEARTBEAT_FRAG = 0x13,
    MIG_RTPS_DATA = 0x15,
    MIG_RTPS_DATA_FRAG = 0x16,
    MIG_RTPS_SECURE_FIRST = 0x30,
    MIG_RTPS_SEC_BODY = 0x30,
    MIG_RTPS_SEC_PREFIX = 0x31,
    MIG_RTPS_SEC_POSTFIX = 0x32,
    MIG_RTPS_SRTPS_PREFIX = 0x33,
    MIG_RTPS_SRTPS_POSTFIX = 0x34,
    MIG_RTPS_SECURE_LAST = 0x34,
    MIG_RTPS_VENDOR_SPECIFIC_FIRST = 0x80,
    // Ours, read only from a message of our vendor id (other vendors give
    // these ids their own meanings): a reader's application
    // acknowledgments to a writer, and the writer's confirmation of them.
    MIG_RTPS_APP_ACK = 0x80,
    MIG_RTPS_APP_ACK_CONF = 0x81,
};

// Submessage flags. E (byte order) is common to every submessage.
enum : std::uint8_t {
    MIG_RTPS_FLAG_E = 0x01,
    MIG_RTPS_DATA_FLAG_Q = 0x02,
    MIG_RTPS_DATA_FLAG_D = 0x04,
    MIG_RTPS_DATA_FLAG_K = 0x08,
    MIG_RTPS_DATA_FLAG_N = 0x10,
    MIG_RTPS_DATA_FRAG_FLAG_Q = 0x02,
    MIG_RTPS_DATA_FRAG_FLAG_K = 0x04,
    MIG_RTPS_DATA_FRAG_FLAG_N = 0x08,
    MIG_RTPS_HEARTBEAT_FLAG_F = 0x02,
    MIG_RTPS_HEARTBEAT_FLAG_L = 0x04,
    MIG_RTPS_ACKNACK_FLAG_F = 0x02,
    MIG_RTPS_INFO_TS_FLAG_I = 0x02,
    MIG_RTPS_INFO_REPLY_FLAG_M = 0x02,
    // Ours (a bit the standard leaves free, ignored by other vendors'
    // readers, read only from our own writers): the changes the GAP skips
    // were meant for the reader, but the writer replaced them (KEEP_LAST)
    // before the reader had them. The reader counts them lost.
    MIG_RTPS_GAP_FLAG_LOST = 0x80,
};

// Whether the kind octet names a reader (with or without key, user,
// builtin or vendor-specific) or a writer.
constexpr bool MIGRtpsEntityId_isReader(MIGRtpsEntityId id) {
    const unsigned kind = id & 0x3fu;
    return kind == 0x04u || kind == 0x07u;
}
constexpr bool MIGRtpsEntityId_isWriter(MIGRtpsEntityId id) {
    const unsigned kind = id & 0x3fu;
    return kind == 0x02u || kind == 0x03u;
}

// A GUID prefix: the first three host-order words of a MIGRtpsGuid.
struct MIGRtpsGuidPrefix {
    std::uint32_t hostId;
    std::uint32_t appId;
    std::uint32_t instanceId;
};
constexpr bool operator==(const MIGRtpsGuidPrefix &a, const MIGRtpsGuidPrefix &b) {
    return a.hostId == b.hostId && a.appId == b.appId && a.instanceId == b.instanceId;
}
constexpr bool MIGRtpsGuidPrefix_isUnknown(const MIGRtpsGuidPrefix &p) {
    return p.hostId == 0 && p.appId == 0 && p.instanceId == 0;
}
constexpr MIGRtpsGuid MIGRtpsGuid_make(const MIGRtpsGuidPrefix &prefix, MIGRtpsEntityId entityId) {
    return MIGRtpsGuid{prefix.hostId, prefix.appId, prefix.instanceId, entityId};
}
constexpr MIGRtpsGuidPrefix MIGRtpsGuid_prefix(const MIGRtpsGuid &guid) {
    return MIGRtpsGuidPrefix{guid.hostId, guid.appId, guid.instanceId};
}

// Sequence numbers travel as {int32 high, uint32 low}; here they are one
// signed 64-bit value.
typedef std::int64_t MIGRtpsSequenceNumber;
inline constexpr MIGRtpsSequenceNumber MIG_RTPS_SEQUENCE_NUMBER_UNKNOWN = -(INT64_C(1) << 32);
// The largest sequence number taken from the wire. No writer gets near it,
// and a number above it is refused where it is read: any sum of one with a
// window, a count or a set's bits then fits in 64 bits.
inline constexpr MIGRtpsSequenceNumber MIG_RTPS_SEQUENCE_NUMBER_MAX = INT64_MAX - (INT64_C(1) << 32);

struct MIGRtpsTime {
    std::int32_t seconds;
    std::uint32_t fraction;  // units of 2^-32 s
};

inline constexpr std::uint32_t MIG_RTPS_NUMBER_SET_MAX_BITS = 256;

// A sequence-number set or fragment-number set: bits from bitmapBase, bit i
// (0 = bitmapBase) at word i / 32, mask 0x80000000 >> (i % 32).
struct MIGRtpsNumberSet {
    std::int64_t bitmapBase;
    std::uint32_t numBits;
    std::uint32_t bitmap[MIG_RTPS_NUMBER_SET_MAX_BITS / 32];
};
bool MIGRtpsNumberSet_isSet(const MIGRtpsNumberSet &set, std::int64_t number);
// Adds number to the set; false when it lies outside [bitmapBase,
// bitmapBase + 255]. numBits grows to include it.
bool MIGRtpsNumberSet_add(MIGRtpsNumberSet &set, std::int64_t number);

// ---- Records ----------------------------------------------------------------

struct MIGRtpsHeader {
    std::uint8_t versionMajor;
    std::uint8_t versionMinor;
    std::uint16_t vendorId;
    MIGRtpsGuidPrefix guidPrefix;
};

// The leading members of every submessage record that names endpoints.
struct MIGRtpsEntityPair {
    MIGRtpsEntityId readerId;
    MIGRtpsEntityId writerId;
};

// DATA and DATA_FRAG (the fragment fields are zero for DATA). inlineQos
// (with Q) is the parameter list up to and including its sentinel, in the
// submessage's byte order; payload is the serialized payload (DATA with D
// or K) or the fragments (DATA_FRAG). Both point into the datagram.
struct MIGRtpsData {
    MIGRtpsEntityId readerId;
    MIGRtpsEntityId writerId;
    std::uint16_t extraFlags;
    std::uint16_t octetsToInlineQos;
    MIGRtpsSequenceNumber writerSN;
    std::uint32_t fragmentStartingNum;
    std::uint16_t fragmentsInSubmessage;
    std::uint16_t fragmentSize;
    std::uint32_t sampleSize;
    const std::uint8_t *inlineQos;
    std::size_t inlineQosLength;
    const std::uint8_t *payload;
    std::size_t payloadLength;
};

struct MIGRtpsHeartbeat {
    MIGRtpsEntityId readerId;
    MIGRtpsEntityId writerId;
    MIGRtpsSequenceNumber firstSN;
    MIGRtpsSequenceNumber lastSN;
    std::uint32_t count;
};

struct MIGRtpsAckNack {
    MIGRtpsEntityId readerId;
    MIGRtpsEntityId writerId;
    MIGRtpsNumberSet readerSNState;
    std::uint32_t count;
};

struct MIGRtpsGap {
    MIGRtpsEntityId readerId;
    MIGRtpsEntityId writerId;
    MIGRtpsSequenceNumber gapStart;
    MIGRtpsNumberSet gapList;
};

struct MIGRtpsNackFrag {
    MIGRtpsEntityId readerId;
    MIGRtpsEntityId writerId;
    MIGRtpsSequenceNumber writerSN;
    MIGRtpsNumberSet fragmentNumberState;
    std::uint32_t count;
};

struct MIGRtpsHeartbeatFrag {
    MIGRtpsEntityId readerId;
    MIGRtpsEntityId writerId;
    MIGRtpsSequenceNumber writerSN;
    std::uint32_t lastFragmentNum;
    std::uint32_t count;
};

// INFO_TS: the time, unless flag I says there is none.
struct MIGRtpsInfoTimestamp {
    MIGRtpsTime timestamp;
};

struct MIGRtpsInfoDestination {
    MIGRtpsGuidPrefix guidPrefix;
};

struct MIGRtpsInfoSource {
    std::uint32_t unused;
    std::uint8_t versionMajor;
    std::uint8_t versionMinor;
    std::uint16_t vendorId;
    MIGRtpsGuidPrefix guidPrefix;
};

// A list of locators either in wire form inside a datagram (octets, count
// locators of 24 octets in the given byte order) or, to encode, as core
// locators.
struct MIGRtpsLocatorList {
    const std::uint8_t *octets;
    const OVXNetioLocator *locators;
    std::uint32_t count;
    bool littleEndian;
};
// The i-th locator (i < count).
void MIGRtpsLocatorList_get(const MIGRtpsLocatorList &list, std::uint32_t i, OVXNetioLocator *locator);

// INFO_REPLY: the multicast list is present with flag M.
struct MIGRtpsInfoReply {
    MIGRtpsLocatorList unicast;
    MIGRtpsLocatorList multicast;
};

// One application acknowledgment of a reader: the writer's samples first
// through last, and the reader's response, when it gave one
// (responseLength octets, which may be none; on the wire a length of
// 0xffffffff says there is no response). Ids number a reader's
// acknowledgments to one writer, one after another, so that a writer takes
// each once however often it comes.
struct MIGRtpsAppAckEntry {
    std::uint32_t id;
    MIGRtpsSequenceNumber first;
    MIGRtpsSequenceNumber last;
    bool hasResponse;
    const std::uint8_t *response;
    std::uint32_t responseLength;
};
inline constexpr std::uint32_t MIG_RTPS_APP_ACK_RESPONSE_MAX = 32768;

// APP_ACK: count acknowledgments with consecutive ids, either in wire form
// inside the datagram (octets, octetsLength of them, in the submessage's
// byte order; read with MIGRtpsAppAck_next) or, to encode, as records;
// oldestId is the id of the reader's oldest acknowledgment the writer has
// not confirmed (the first entry's, or one before it).
struct MIGRtpsAppAck {
    MIGRtpsEntityId readerId;
    MIGRtpsEntityId writerId;
    std::uint32_t oldestId;
    std::uint32_t count;
    const std::uint8_t *octets;
    std::size_t octetsLength;
    const MIGRtpsAppAckEntry *entries;
    bool littleEndian;
};
// Reads the acknowledgment at *offset of a decoded APP_ACK (0 for the first)
// and moves *offset past it; false past the last.
bool MIGRtpsAppAck_next(const MIGRtpsAppAck &ack, std::size_t *offset, MIGRtpsAppAckEntry *entry);

// APP_ACK_CONF: the writer has taken every acknowledgment of the reader
// with an id below nextId.
struct MIGRtpsAppAckConf {
    MIGRtpsEntityId readerId;
    MIGRtpsEntityId writerId;
    std::uint32_t nextId;
};

// PAD, secure submessages, unknown and vendor-specific ones: the body.
struct MIGRtpsOpaque {
    const std::uint8_t *body;
    std::size_t length;
};

struct MIGRtpsSubmessage {
    std::uint8_t id;
    std::uint8_t flags;
    // As read (0: to the end of the message); ignored when encoding.
    std::uint16_t octetsToNextHeader;
    union {
        MIGRtpsEntityPair entity;  // common initial members of the entity records
        MIGRtpsData data;          // DATA, DATA_FRAG
        MIGRtpsHeartbeat heartbeat;
        MIGRtpsAckNack ackNack;
        MIGRtpsGap gap;
        MIGRtpsNackFrag nackFrag;
        MIGRtpsHeartbeatFrag heartbeatFrag;
        MIGRtpsInfoTimestamp infoTimestamp;
        MIGRtpsInfoDestination infoDestination;
        MIGRtpsInfoSource infoSource;
        MIGRtpsInfoReply infoReply;
        MIGRtpsAppAck appAck;
        MIGRtpsAppAckConf appAckConf;
        MIGRtpsOpaque opaque;
    } u;
};

constexpr bool MIGRtpsSubmessage_isLittleEndian(const MIGRtpsSubmessage &s) { return (s.flags & MIG_RTPS_FLAG_E) != 0; }
// Whether the id is one of the entity submessages (DATA, DATA_FRAG,
// HEARTBEAT, ACKNACK, GAP, NACK_FRAG, HEARTBEAT_FRAG).
bool MIGRtpsSubmessage_isEntitySubmessage(std::uint8_t id);
// Whether the id is one of our vendor-specific submessages between a reader
// and a writer (APP_ACK, APP_ACK_CONF), which name both as the entity
// submessages do.
bool MIGRtpsSubmessage_isOwnEntitySubmessage(std::uint8_t id);
// Whether the submessage travels from a writer to a reader (its destination
// is readerId) rather than from a reader to a writer.
bool MIGRtpsSubmessage_isToReader(std::uint8_t id);
// A short name of the id ("DATA", "secure", "unknown", ...).
const char *MIGRtpsSubmessage_name(std::uint8_t id);
// Why the sequence and fragment numbers of an entity submessage (ACKNACK,
// HEARTBEAT, GAP, NACK_FRAG, HEARTBEAT_FRAG, DATA, DATA_FRAG) are none a
// peer can send, as decoding says, or NULL: for records not decoded here.
const char *MIGRtpsSubmessage_checkNumbers(const MIGRtpsSubmessage &s);

// ---- Decoding -------------------------------------------------------------------

// Largest sample a DATA_FRAG may announce (ours).
inline constexpr std::uint32_t MIG_RTPS_MAX_SAMPLE_SIZE = 0x40000000u;

enum MIGRtpsDecodeStatus {
    MIG_RTPS_DECODE_OK,
    // The submessage cannot be used, but its length lets the message go on.
    MIG_RTPS_DECODE_INVALID,
    // The rest of the message cannot be delimited.
    MIG_RTPS_DECODE_TRUNCATED,
};

struct MIGRtpsDecodeResult {
    MIGRtpsDecodeStatus status;
    const char *reason;  // static text for a refusal, NULL when OK
};

// Reads the 20-octet header. Accepts protocol major version 2 only.
MIGRtpsDecodeResult MIGRtpsHeader_decode(const std::uint8_t *data, std::size_t length, MIGRtpsHeader *header);

// Walks the submessages after the header of one datagram.
class MIGRtpsSubmessageIterator {
public:
    MIGRtpsSubmessageIterator(const std::uint8_t *message, std::size_t length)
        : message_(message), length_(length), position_(MIG_RTPS_HEADER_LENGTH) {}
    // Whether another submessage starts here.
    bool hasNext() const { return !stopped_ && position_ < length_; }
    // Decodes the next submessage. With OK or INVALID the iterator has moved
    // past it; with TRUNCATED it stops. submessage->id and flags are set
    // whenever its header could be read.
    MIGRtpsDecodeResult next(MIGRtpsSubmessage *submessage);

private:
    const std::uint8_t *message_;
    std::size_t length_;
    std::size_t position_;
    bool stopped_ = false;
};

// Decodes the one submessage that starts at data (header and body) as the
// iterator does; *consumed is the octets it spans, 0 when its header or its
// length runs past length (TRUNCATED).
MIGRtpsDecodeResult MIGRtpsSubmessage_decode(const std::uint8_t *data, std::size_t length, MIGRtpsSubmessage *s,
                                             std::size_t *consumed);

// Decodes one submessage body (the octets after its 4-octet header) as id
// and flags describe. Used by the iterator; exposed for secure payloads
// that wrap a submessage. Vendor-specific ids stay opaque: what they mean
// depends on the message's vendor.
MIGRtpsDecodeResult MIGRtpsSubmessage_decodeBody(std::uint8_t id, std::uint8_t flags, const std::uint8_t *body,
                                                 std::size_t length, MIGRtpsSubmessage *submessage);
// Decodes one of our own vendor-specific submessages from the opaque form
// the iterator gives it; only for a message whose vendor id is ours. Any
// other id is INVALID.
MIGRtpsDecodeResult MIGRtpsSubmessage_decodeOwn(const MIGRtpsSubmessage &opaque, MIGRtpsSubmessage *submessage);

// ---- Encoding -------------------------------------------------------------------

enum MIGRtpsBuildResult {
    MIG_RTPS_BUILD_OK,
    MIG_RTPS_BUILD_NO_SPACE,  // nothing was added
    MIG_RTPS_BUILD_INVALID,   // the record cannot be sent as it is (e.g. DATA with D and K)
};

// Writes one submessage (header, body, padding to four octets) at buffer as
// the builder's add does, outside any message; *written is its length, 0
// unless OK. A body longer than the 16-bit length field is written with
// length 0 ("to the end of the message") when the caller ends the message
// with it (last), and refused (NO_SPACE) otherwise.
MIGRtpsBuildResult MIGRtpsSubmessage_encode(const MIGRtpsSubmessage &s, std::uint8_t *buffer, std::size_t capacity,
                                            std::size_t *written, bool last = false);

// Writes one of our own vendor-specific submessages (APP_ACK,
// APP_ACK_CONF) as encode does; encode itself, like decoding, takes every
// vendor-specific id for an opaque body. Only for a message of our vendor
// id. INVALID for any other id.
MIGRtpsBuildResult MIGRtpsSubmessage_encodeOwn(const MIGRtpsSubmessage &s, std::uint8_t *buffer, std::size_t capacity,
                                               std::size_t *written);

// Whether a submessage of this id with octetsToNextHeader 0 runs to the end
// of the message (every id but PAD and INFO_TS, whose body may be empty).
bool MIGRtpsSubmessage_mayRunToTheEnd(std::uint8_t id);

class MIGRtpsMessageBuilder {
public:
    MIGRtpsMessageBuilder(std::uint8_t *buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    // Starts the message (again) with its header.
    MIGRtpsBuildResult begin(const MIGRtpsHeader &header);
    // Appends a submessage in the byte order of its flag E. DATA and
    // DATA_FRAG are written with the standard octetsToInlineQos; inline QoS
    // (flag Q) must be a parameter list ending with its sentinel. A body too
    // long for the length field is written with length 0 and closes the
    // message: every later add answers NO_SPACE until begin.
    MIGRtpsBuildResult add(const MIGRtpsSubmessage &submessage);
    // Appends a DATA or DATA_FRAG as add does for one too long for the
    // length field, but without its payload: the message is closed, and
    // its payload (padded to four octets) follows the built octets on the
    // wire, sent from where it lies.
    MIGRtpsBuildResult addWithoutPayload(const MIGRtpsSubmessage &submessage);
    // Appends one of our own vendor-specific submessages (encodeOwn); the
    // message's header must carry our vendor id.
    MIGRtpsBuildResult addOwn(const MIGRtpsSubmessage &submessage);
    std::size_t length() const { return length_; }
    std::uint8_t *buffer() const { return buffer_; }
    std::size_t capacity() const { return capacity_; }
    // Goes on in buffer, of capacity octets, where the caller copied the
    // octets built so far.
    void moveTo(std::uint8_t *buffer, std::size_t capacity) {
        buffer_ = buffer;
        capacity_ = capacity;
    }
    // Whether the last submessage runs to the end of the message.
    bool closed() const { return closed_; }

private:
    MIGRtpsBuildResult append(const MIGRtpsSubmessage &submessage, bool own);

    std::uint8_t *buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool closed_ = false;
};

// ---- Identities and locators ----------------------------------------------------

void MIGRtpsGuidPrefix_read(const std::uint8_t *octets, MIGRtpsGuidPrefix *prefix);
void MIGRtpsGuidPrefix_write(const MIGRtpsGuidPrefix &prefix, std::uint8_t *octets);
// Locator_t: kind, port (in the given byte order), 16 address octets.
void MIGRtpsLocator_read(const std::uint8_t *octets, bool littleEndian, OVXNetioLocator *locator);
void MIGRtpsLocator_write(const OVXNetioLocator &locator, bool littleEndian, std::uint8_t *octets);
