// The discovery parameter lists. One table per announcement kind lists
// every parameter with its encoder and its decoder, so that what is written
// and what is read cannot drift apart; the value codecs below are shared by
// every table.
#include "core/disc/WireData.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "core/cdr/CdrFields.h"
#include "core/cdr/CdrParameters.h"
#include "core/cdr/CdrStream.h"
#include "core/cdr/TypeObject.h"
#include "core/disc/WireRowIndex.h"
#include "core/pres/endpoint/PsParticipantMessage.h"
#include "core/rtps/ParameterList.h"

// Used by a decode whose caller passes no limits. The values are matched by position, so a new
// member needs its value at the same place here. They bound what is accepted from a peer and not
// what is sent: the encoders take no limits.
const DISCWireDataLimits DISC_WIRE_DATA_LIMITS_DEFAULT = {
    255,    // nameMaxLength
    1023,   // typeNameMaxLength
    255,    // domainTagMaxLength
    16384,  // octetSequenceMaxLength
    64,     // propertyListMaxLength
    4096,   // propertyStringMaxLength
    64,     // partitionMaxCount
    255,    // partitionNameMaxLength
    4096,   // filterExpressionMaxLength
    100,    // filterParameterMaxCount
    255,    // filterParameterMaxLength
    16384,  // typeInformationMaxLength
    16,     // transportInfoMaxLength
};

namespace {

// ---- Failure reasons ----------------------------------------------------------------------------

const char *const kTruncated = "parameter shorter than its value";
const char *const kNoTerminator = "string without its terminator";
const char *const kEmbeddedNul = "string with a terminator inside";
const char *const kStringTooLong = "string longer than its bound";
const char *const kSequenceTooLong = "sequence longer than its bound";
const char *const kNegativeDuration = "negative duration";
const char *const kTooManyLocators = "more locators than the list holds";
const char *const kBadEnum = "enumeration value out of range";
const char *const kOutOfMemory = "out of memory";
const char *const kValueTooLong = "value longer than a parameter holds";

// The longest value a parameter holds.
constexpr std::size_t kParameterValueMaxLength = 0xfffc;

DISCWireDataResult success() { return {true, 0, ""}; }
// Id 0 is for a failure that no parameter can be blamed for, such as a missing target or a payload
// that is not a parameter list.
DISCWireDataResult failure(std::uint16_t id, const char *reason) { return {false, id, reason}; }

// ---- Durations ------------------------------------------------------------------------------
// The wire's Duration_t is {int32 seconds, uint32 fraction}; infinity is
// {0x7fffffff, 0xffffffff}, the core's is OVX_NTP_TIME_INFINITE.

constexpr std::int32_t kWireInfiniteSec = 0x7fffffff;

// Seconds the wire cannot hold are clamped instead of being cut to 32 bits: 0x7fffffff and more
// become infinity, whatever the fraction, and anything below INT32_MIN becomes INT32_MIN. A finite
// value keeps its fraction as it is, so {2, 0x80000000} goes out as 2 and 0x80000000.
void durationToWire(const OVXNtpTime &t, std::int32_t *sec, std::uint32_t *frac) {
    if (t.sec >= kWireInfiniteSec) {
        *sec = kWireInfiniteSec;
        *frac = 0xffffffffu;
        return;
    }
    *sec = static_cast<std::int32_t>(t.sec < INT32_MIN ? INT32_MIN : t.sec);
    *frac = t.frac;
}

// ---- Values ---------------------------------------------------------------------------------------

// This file's name for each failure a stream reports: a value cut short
// is a parameter shorter than its value, the rest keep the stream's words.
const char *reasonOfText(const char *reason) {
    // The reasons are compared by address, not by text, so a stream has to report these very
    // constants to be recognised. A null reason counts as a value cut short.
    if (reason == nullptr || reason == OVX_CDR_TRUNCATED || reason == OVX_CDR_FAILED) {
        return kTruncated;
    }
    return reason == OVX_CDR_NO_MEMORY ? kOutOfMemory : reason;
}
const char *reasonOf(const OVXCdrStream &s) { return reasonOfText(s.failure()); }

// What discovery data tolerates: peers send empty strings without their
// terminator and cut the padding at the end of a value. Each value (or CDR
// body) is aligned from its own start.
OVXCdrStream valueStream(const std::uint8_t *value, std::size_t length, bool littleEndian) {
    // The version is XCDR1 whatever the payload, so 64-bit values align to 8 octets and not to 4
    // as in XCDR2. The limits are set before the stream is handed out, so that the first read
    // already follows them.
    OVXCdrStream s(value, length, OVXCdrEncodingVersion::XCDR1, littleEndian);
    OVXCdrLimits limits;
    limits.emptyStringWithoutTerminator = true;
    limits.endCountsAligned = true;
    s.setLimits(limits);
    return s;
}

// The limits give bounds as signed lengths; a negative one is none.
std::uint32_t bound(DDS_Long max) { return static_cast<std::uint32_t>(max); }

// A GUID: four words, high octet first whatever the payload's order.
constexpr OVXCdrField kGuidFields[] = {
    OVX_CDR_FIELD(BIG_ENDIAN_U32, MIGRtpsGuid, hostId),
    OVX_CDR_FIELD(BIG_ENDIAN_U32, MIGRtpsGuid, appId),
    OVX_CDR_FIELD(BIG_ENDIAN_U32, MIGRtpsGuid, instanceId),
    OVX_CDR_FIELD(BIG_ENDIAN_U32, MIGRtpsGuid, objectId),
};
// Both directions walk the same table, so a GUID takes 16 octets with the high octet of each word
// first: a host id of 1 is 00 00 00 01 in a little-endian payload as well.
bool writeGuid(OVXCdrStream &out, const MIGRtpsGuid &g) { return OVXCdr_writeFields(out, kGuidFields, &g); }
bool readGuid(OVXCdrStream &in, MIGRtpsGuid &g) { return OVXCdr_readFields(in, kGuidFields, &g); }

// A Duration_t member (an OVXNtpTime); a negative one is refused.
bool writeDurationField(OVXCdrStream &out, const void *member) {
    // A field table passes a member as an untyped address. Copying it out, and back in when
    // reading, lets this pair serve a duration in whatever record holds one.
    OVXNtpTime t{};
    std::memcpy(&t, member, sizeof t);
    std::int32_t sec = 0;
    std::uint32_t frac = 0;
    durationToWire(t, &sec, &frac);
    return out.writeI32(sec) && out.writeU32(frac);
}
bool readDurationField(OVXCdrStream &in, void *member) {
    // Read into locals: the member is written in the last step, so a value that is cut short or
    // negative leaves it as it was.
    std::int32_t sec = 0;
    std::uint32_t frac = 0;
    if (!in.readI32(sec) || !in.readU32(frac)) {
        return false;
    }
    if (sec != kWireInfiniteSec && sec < 0) {
        return in.fail(kNegativeDuration);
    }
    // The seconds alone decide on infinity: {0x7fffffff, 0} is infinite as well as {0x7fffffff,
    // 0xffffffff}. A finite value keeps the fraction it came with.
    const OVXNtpTime t = sec == kWireInfiniteSec ? OVX_NTP_TIME_INFINITE : OVXNtpTime{sec, frac};
    std::memcpy(member, &t, sizeof t);
    return true;
}
bool writeDuration(OVXCdrStream &out, const OVXNtpTime &t) { return writeDurationField(out, &t); }
bool readDuration(OVXCdrStream &in, OVXNtpTime &t) { return readDurationField(in, &t); }

// Describes a duration member to a field table, with the pair above as its codec, so that a record
// such as liveliness can mix durations with plain fields.
#define WIRE_DURATION_FIELD(RECORD, MEMBER) OVX_CDR_CUSTOM_FIELD(RECORD, MEMBER, writeDurationField, readDurationField)

// A boolean into a core flag of any integer type.
template <typename T>
bool readFlag(OVXCdrStream &in, T &v) {
    // Read into a bool first, so that a failed read leaves the target alone and a good one stores
    // exactly 0 or 1.
    bool b = false;
    if (!in.readBool(b)) {
        return false;
    }
    v = static_cast<T>(b ? 1 : 0);
    return true;
}

bool writeStrings(OVXCdrStream &out, const std::vector<std::string> &v) {
    // Single writes go unchecked here and in writePairs and writeToken. The stream is relied on to
    // remember a failure, and failed asks for it once at the end.
    out.writeU32(static_cast<std::uint32_t>(v.size()));
    for (const std::string &s : v) {
        out.writeString(s);
    }
    return !out.failed();
}
bool readStrings(OVXCdrStream &in, std::vector<std::string> &v, DDS_Long maxCount, DDS_Long maxLength) {
    std::uint32_t c = 0;
    // 4 octets, a string's length word, is the least an element takes, so the count can be held
    // against the octets left before assign allocates for it: 20 octets cannot hold more than 5
    // strings. A maxCount of -1 becomes 0xffffffff in bound and so limits nothing.
    if (!in.readCount(c, 4, bound(maxCount))) {
        return false;
    }
    // Replaces what an earlier occurrence of the same parameter left, so a repeated list overrides
    // the first one and does not add to it.
    v.assign(c, std::string());
    for (std::string &s : v) {
        if (!in.readString(s, bound(maxLength))) {
            return false;
        }
    }
    return true;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

bool writePairs(OVXCdrStream &out, const Pairs &v) {
    out.writeU32(static_cast<std::uint32_t>(v.size()));
    for (const auto &p : v) {
        out.writeString(p.first);
        out.writeString(p.second);
    }
    return !out.failed();
}
bool readPairs(OVXCdrStream &in, Pairs &v, DDS_Long maxCount, DDS_Long maxLength) {
    std::uint32_t c = 0;
    // A pair takes at least 8 octets, the length words of its two strings. maxLength then applies
    // to the name and to the value separately.
    if (!in.readCount(c, 8, bound(maxCount))) {
        return false;
    }
    v.assign(c, {});
    for (auto &p : v) {
        if (!in.readString(p.first, bound(maxLength)) || !in.readString(p.second, bound(maxLength))) {
            return false;
        }
    }
    return true;
}

bool writeLocator(OVXCdrStream &out, const OVXNetioLocator &l) {
    // Reserves the locator's room in the stream and fills it in place. A null view means that the
    // stream could not grow; the return value then reports it.
    if (std::uint8_t *at = out.writeView(MIG_RTPS_LOCATOR_LENGTH)) {
        MIGRtpsLocator_write(l, out.littleEndian(), at);
    }
    return !out.failed();
}

// The parameters of one PL_CDR payload, written in the order added: add
// closes the previous value and opens the next.
class Params {
public:
    explicit Params(bool littleEndian)
        : stream_(&bytes_, OVXCdrEncodingVersion::XCDR1, littleEndian), writer_(stream_, OVX_CDR_RTPS_PARAMETERS) {
        // The header has to come before the first parameter, hence its place in the constructor.
        // Its id carries the byte order, which MIGRtpsParameterList_fromPayload hands back when
        // the payload is decoded.
        stream_.writeEncapsulation(littleEndian ? OVX_CDR_ENCAPSULATION_PL_CDR_LE : OVX_CDR_ENCAPSULATION_PL_CDR_BE);
    }

    // The stream the new parameter's value is written into.
    OVXCdrStream &add(std::uint16_t id) {
        // The stream returned below is the one shared by the whole payload: whatever is written to
        // it until the next add, or until assemble, counts as the value of this parameter.
        close();
        openId_ = id;
        open_ = true;
        return writer_.open(id);
    }

    // The payload, untouched on failure.
    DISCWireDataResult assemble(std::vector<std::uint8_t> *payload) {
        // The last parameter is still open here, since it is the next add that closes one. It has
        // to be closed before the list is finished.
        close();
        writer_.finish();
        if (stream_.failed()) {
            // Exhausted memory is blamed on no parameter. Otherwise the id is that of the first
            // value that would not close, so the caller learns which member was too long.
            return stream_.failure() == OVX_CDR_NO_MEMORY ? failure(0, kOutOfMemory)
                                                          : failure(failedId_, kValueTooLong);
        }
        // Announcements are kept for as long as their endpoint lives: they
        // keep the bytes they hold and not the room the stream grew to.
        if (bytes_.capacity() > bytes_.size()) {
            std::vector<std::uint8_t> exact(bytes_.begin(), bytes_.end());  // throws, unlike shrink_to_fit
            bytes_.swap(exact);
        }
        // Swapped in after the last step that can throw or fail, so that until then the caller's
        // vector keeps its old contents.
        payload->swap(bytes_);
        return success();
    }

private:
    void close() {
        // Also called with nothing open, by the first add and by an assemble without parameters,
        // which is why open_ is tested first. The first failing id is kept, because later values
        // may fail for no reason of their own once the stream has failed.
        if (open_ && !writer_.close() && failedId_ == 0) {
            failedId_ = openId_;
        }
        open_ = false;
    }

    // The order of these three members matters: the stream is built on the address of bytes_ and
    // the writer on stream_, so each must exist before the next. A copy of this object would have
    // a stream that still refers to the old vector.
    std::vector<std::uint8_t> bytes_;
    OVXCdrStream stream_;
    OVXCdrParameterWriter writer_;
    std::uint16_t openId_ = 0;
    // The first parameter whose value could not be closed, 0 while there is none.
    std::uint16_t failedId_ = 0;
    bool open_ = false;
};

// ---- What a decode knows besides the octets ---------------------------------------------------

struct Ctx {
    // A reference to the caller's limits or to the defaults, so whichever it is has to outlive the
    // decode.
    const DISCWireDataLimits &limits;
    const DISCWireDataSource &source;
    bool fromOurVendor;
    // This flag and the two below are raised by the row of the parameter, before its value is
    // read. They are looked at after a decode without failure, so by then a raised flag also means
    // that the value was read.
    bool seenGuid = false;
    bool seenTopicName = false;
    bool seenTypeName = false;
};

// Locators: standard kinds from anyone, ours only from our vendor; the
// others mean nothing here and are left out, not refused.
bool usableLocatorKind(DDS_Long kind, const Ctx &ctx) {
    if (kind == 1 || kind == 2) {
        return true;
    }
    // The same kind may be kept or dropped depending on the sender: 0x01000000 passes from our
    // vendor and is left out from another. The kind is signed, so a value with its top bit set is
    // negative and is left out too.
    return ctx.fromOurVendor && kind >= 0x01000000;
}

template <typename List>
bool readLocator(OVXCdrStream &in, List *list, DDS_Long capacity, const Ctx &ctx) {
    const std::uint8_t *at = nullptr;
    // A parameter holds one locator, so this runs once for each occurrence and the list grows by
    // at most one entry at a time.
    if (!in.readView(MIG_RTPS_LOCATOR_LENGTH, &at)) {
        return false;
    }
    OVXNetioLocator l;
    MIGRtpsLocator_read(at, in.littleEndian(), &l);
    // Leaving a locator out still counts as success: a false here would refuse the whole
    // announcement because of one address that cannot be used.
    if (!usableLocatorKind(l.kind, ctx)) {
        return true;
    }
    // A full list, unlike an unknown kind, fails the decode: with a capacity of 4 the fifth usable
    // locator is refused. Locators left out above take no place.
    return PRESLocators_append(list, l, capacity) || in.fail(kTooManyLocators);
}

void writeLocators(Params &out, std::uint16_t id, std::span<const OVXNetioLocator> list, DDS_Long capacity) {
    // Each locator becomes a parameter of its own under the same id, and an empty list adds none.
    // Those beyond the capacity are dropped, so that 6 locators with a capacity of 4 go out as the
    // first 4 and a reader with the same capacity does not refuse them.
    for (const OVXNetioLocator &l : list.first(std::min<std::size_t>(list.size(), capacity))) {
        writeLocator(out.add(id), l);
    }
}
void writeLocators(Params &out, std::uint16_t id, const PRESLocatorQosPolicy &list, DDS_Long capacity) {
    writeLocators(out, id, PRESLocatorQosPolicy_span(list), capacity);
}

// The fixed records, one table each for both directions.
constexpr OVXCdrField kProductVersionFields[] = {
    OVX_CDR_FIELD(U8, PRESProductVersion, major),
    OVX_CDR_FIELD(U8, PRESProductVersion, minor),
    OVX_CDR_FIELD(U8, PRESProductVersion, release),
    OVX_CDR_FIELD(U8, PRESProductVersion, revision),
};
constexpr OVXCdrField kSecurityInfoFields[] = {
    OVX_CDR_FIELD(U32, DISCWireSecurityInfo, attributes),
    OVX_CDR_FIELD(U32, DISCWireSecurityInfo, pluginAttributes),
};
// One entry is two 32-bit words, 8 octets, which is the least size the transport info row gives to
// readCount. A field added here changes that figure too.
constexpr OVXCdrField kTransportInfoFields[] = {
    OVX_CDR_FIELD(I32, PRESTransportInfo, classId),
    OVX_CDR_FIELD(I32, PRESTransportInfo, messageSizeMax),
};

// ---- Security tokens ------------------------------------------------------------------------------

bool writeToken(OVXCdrStream &o, const DISCWireToken &t) {
    // The class id comes first, then the string properties, then the binary ones, each list led by
    // its count. readToken takes them in this order, and the two have to change together.
    o.writeString(t.classId);
    writePairs(o, t.properties);
    o.writeU32(static_cast<std::uint32_t>(t.binaryProperties.size()));
    for (const auto &[name, value] : t.binaryProperties) {
        o.writeString(name);
        o.writeOctetSequence(value.data(), value.size());
    }
    return !o.failed();
}

bool readToken(OVXCdrStream &in, DISCWireToken *t, const DISCWireDataLimits &limits) {
    std::uint32_t c = 0;
    // The count of the binary properties is read in the same condition, so it is not used unless
    // all before it was good. Its 8 octets are the length words of a name and of an octet
    // sequence. propertyListMaxLength bounds each list by itself: with 64, a token may hold 64 of
    // both kinds.
    if (!in.readString(t->classId, bound(limits.nameMaxLength)) ||
        !readPairs(in, t->properties, limits.propertyListMaxLength, limits.propertyStringMaxLength) ||
        !in.readCount(c, 8, bound(limits.propertyListMaxLength))) {
        return false;
    }
    t->binaryProperties.assign(c, {});
    for (auto &[name, value] : t->binaryProperties) {
        if (!in.readString(name, bound(limits.propertyStringMaxLength)) ||
            !in.readOctetSequence(value, bound(limits.octetSequenceMaxLength))) {
            return false;
        }
    }
    return true;
}

// ---- The tables ---------------------------------------------------------------------------------

// Which announcements a row belongs to.
enum : unsigned { WRITER = 1u, READER = 2u, ENDPOINT = WRITER | READER, PARTICIPANT = 4u };

// One parameter. encode adds it (or several, or none when there is nothing
// to say); decode reads one occurrence into the target.
template <typename Source, typename Target>
struct Row {
    // Decoding finds a row by this id, while encode passes an id of its own to add. The two must
    // agree, or what one row writes is read by another row or by none.
    std::uint16_t id;
    // A set of bits: ENDPOINT is 1 | 2 = 3, so such a row serves writers and readers alike, while
    // a row marked READER is passed over for a writer.
    unsigned kinds;
    // Both are plain function pointers, so the lambdas in the tables cannot capture anything and
    // work from their arguments alone.
    void (*encode)(Params &out, const Source &s);
    bool (*decode)(OVXCdrStream &in, Target &t, Ctx &ctx);
};

// The walk's visitor: dispatches each parameter to its row and keeps the
// first failure.
template <typename Source, typename Target>
struct Decoder {
    const DISCWireRowIndex<Row<Source, Target>> &index;
    // One kind bit, not a set of them: an announcement is decoded as that of a writer, of a reader
    // or of a participant.
    unsigned kind;
    Target *target;
    Ctx *ctx;
    // Set together with failedReason. A null reason is what marks a decode without failure so far,
    // not an id of 0.
    std::uint16_t failedId = 0;
    const char *failedReason = nullptr;

    static bool visit(void *param, const MIGRtpsParameter &p) {
        auto *self = static_cast<Decoder *>(param);
        const Row<Source, Target> *row = self->index.find(p.id, self->kind);
        // Tells the walk that nothing here knows this id. The walk decides what follows from that:
        // a parameter marked must-understand makes it report that the list was not understood.
        if (row == nullptr) {
            return false;
        }
        // After a failure the remaining parameters are not decoded any more, but the known ones
        // are still reported as known, so that the walk does not complain about them.
        if (self->failedReason != nullptr) {
            return true;
        }
        // A new stream for each parameter: a decoder cannot read on into the next one, and
        // alignment starts again at the value's first octet.
        OVXCdrStream in = valueStream(p.value, p.length, p.littleEndian);
        const char *e = nullptr;
        // Caught here and not further out, so that the failure carries the id of its parameter and
        // nothing is thrown through the walk.
        try {
            // A decoder need not use up the value: octets left over after a good read are ignored,
            // so a value with more fields than are known here still passes.
            e = row->decode(in, *self->target, *self->ctx) ? nullptr : reasonOf(in);
        } catch (const std::bad_alloc &) {
            e = kOutOfMemory;
        }
        if (e != nullptr) {
            self->failedId = p.id;
            self->failedReason = e;
        }
        return true;
    }
};

template <typename Source, typename Target, std::size_t N>
DISCWireDataResult encodeRows(const Row<Source, Target> (&rows)[N], unsigned kind, const Source &s, bool littleEndian,
                              std::vector<std::uint8_t> *payload) {
    if (payload == nullptr) {
        return failure(0, "no payload to write");
    }
    try {
        Params out(littleEndian);
        // The rows are walked from the top, so a table's order is the order of the parameters on
        // the wire. A null encode makes a row that is read but not written.
        for (const Row<Source, Target> &row : rows) {
            if ((row.kinds & kind) != 0 && row.encode != nullptr) {
                row.encode(out, s);
            }
        }
        return out.assemble(payload);
    } catch (const std::bad_alloc &) {
        // Thrown by a row that builds strings or lists, or by the exact copy in assemble. The
        // payload has not been swapped by then.
        return failure(0, kOutOfMemory);
    }
}

template <typename Source, typename Target, std::size_t N>
DISCWireDataResult decodeRows(const Row<Source, Target> (&rows)[N], unsigned kind, const std::uint8_t *payload,
                              std::size_t length, Ctx &ctx, Target &target) {
    const std::uint8_t *list = nullptr;
    std::size_t listLength = 0;
    bool littleEndian = false;
    // Takes the encapsulation header off and learns the byte order from it. The lengths inside the
    // list can be read only once that is known.
    if (!MIGRtpsParameterList_fromPayload(payload, length, &list, &listLength, &littleEndian)) {
        return failure(0, "not a parameter-list payload");
    }
    // One index serves the whole table. The kind given here keeps a parameter from a row of
    // another kind, such as a lifespan in a reader's announcement.
    Decoder<Source, Target> d{DISCWireRowIndex_of(rows), kind, &target, &ctx};
    const MIGRtpsParameterListResult r = MIGRtpsParameterList_walk(list, listLength, littleEndian, ctx.fromOurVendor,
                                                                   Decoder<Source, Target>::visit, &d);
    // A value's failure goes before the status of the walk, which runs on after it and may meet
    // trouble of its own further down. Either way the target may already hold what earlier
    // parameters said.
    if (d.failedReason != nullptr) {
        return failure(d.failedId, d.failedReason);
    }
    if (r.status != MIG_RTPS_PARAMETER_LIST_OK) {
        return failure(r.failedId, MIGRtpsParameterListStatus_reason(r.status));
    }
    return success();
}

Ctx makeCtx(const DISCWireDataSource &source, const DISCWireDataLimits *limits) {
    // The vendor is taken from the source the caller describes and not from the vendor id
    // parameter, which may follow the locators or be absent. The answer therefore does not depend
    // on the order of the parameters.
    return Ctx{limits != nullptr ? *limits : DISC_WIRE_DATA_LIMITS_DEFAULT, source,
               source.vendorId == MIG_RTPS_VENDOR_ID};
}

}  // namespace

// ---- Participants ---------------------------------------------------------------------------------

struct ParticipantSource {
    // These members are borrowed for a single encode: nothing is copied, so what they refer to has
    // to live until encodeRows returns.
    const MIGRtpsGuid &guid;
    const DISCParticipantParameter &p;
    const PRESLocatorQosPolicy *defaultMulticast;
    bool expectsInlineQos;
    const DISCWireParticipantSecurity *security;  // NULL: not secure
};

// The holder's storage is private; its rows live here.
struct DISCWireParticipantAccess {
    using PRow = Row<ParticipantSource, DISCWireParticipantData>;
    using D = DISCWireParticipantData;
    static const PRow kRows[];

    static void prepare(D &d, const DISCWireDataSource &source) {
        // Starts from an empty holder, so that nothing of an earlier decode survives. What follows
        // is what holds when the payload does not say otherwise: version, vendor and domain come
        // from the source, and a parameter found later overrides them.
        d = D();
        d.parameter.protocolVersion = source.protocolVersion;
        d.parameter.vendorId = source.vendorId;
        d.parameter.leaseDuration = DISC_WIRE_DEFAULT_LEASE_DURATION;
        d.parameter.domainId = source.domainId;
    }
    static void bind(D &d) { d.bind(); }
    static bool seenGuid(const Ctx &ctx) { return ctx.seenGuid; }
};

namespace {

// Used for writing and for reading alike, so that a participant does not announce more of these
// than the decoder here accepts.
constexpr DDS_Long kMetatrafficMulticastCapacity = 4;
constexpr DDS_Long kLocatorCapacity = PRES_LOCATOR_LIST_MAX_LENGTH;

template <std::size_t N>
bool anyNonZero(const DDS_UnsignedLong (&words)[N]) {
    return std::any_of(words, words + N, [](DDS_UnsignedLong w) { return w != 0; });
}

template <std::size_t N>
void writeWords(Params &out, std::uint16_t id, const DDS_UnsignedLong (&words)[N]) {
    // One word other than zero is enough for the whole array to go out, since the reader needs
    // every word to be there: {0, 5} is written as two words, {0, 0} not at all.
    if (anyNonZero(words)) {
        OVXCdrStream &o = out.add(id);
        for (DDS_UnsignedLong w : words) {
            o.writeU32(w);
        }
    }
}

template <std::size_t N>
bool readWords(OVXCdrStream &in, DDS_UnsignedLong (&words)[N]) {
    // All N words must be present. If the value ends early, the words before that point have
    // already been overwritten.
    for (DDS_UnsignedLong &w : words) {
        if (!in.readU32(w)) {
            return false;
        }
    }
    return true;
}

// Only the propagated properties leave the participant.
void writeProperties(Params &out, const PRESSequenceProperty &properties) {
    // The list is gathered first because its count goes out before its pairs: of three properties
    // with one propagated, the wire must say 1 and not 3.
    std::vector<std::pair<std::string, std::string>> list;
    for (DDS_Long i = 0; properties.elements != nullptr && i < properties.length; ++i) {
        const PRESProperty &e = properties.elements[i];
        // A property without a name cannot be sent and is passed over. One without a value is sent
        // with an empty string, because the wire has no null.
        if (e.propagate != 0 && e.name != nullptr) {
            list.emplace_back(e.name, e.value != nullptr ? e.value : "");
        }
    }
    // With nothing to propagate the parameter is left out altogether and no empty list is sent.
    if (!list.empty()) {
        writePairs(out.add(MIG_RTPS_PID_PROPERTY_LIST), list);
    }
}

void writeOptionalU32(Params &out, std::uint16_t id, DDS_UnsignedLong v) {
    if (v != 0) {
        out.add(id).writeU32(v);
    }
}

}  // namespace

// The arguments enc and dec are the bodies of two lambdas and may use out and s, or in, d and ctx.
// dec has to return a bool on each of its paths. A comma in an argument must stand inside
// parentheses, because braces do not keep the preprocessor from splitting there.
#define P_ROW(id, enc, dec)                                                    \
    {                                                                          \
        id, PARTICIPANT, [](Params &out, const ParticipantSource &s) { enc; }, \
            [](OVXCdrStream &in, D &d, Ctx &ctx) -> bool {                     \
                (void)ctx;                                                     \
                dec;                                                           \
            }                                                                  \
    }

// The order here is the order on the wire; reading does not depend on it. The decoder of an absent
// parameter does not run, so its member keeps what prepare gave it. For the domain tag and the two
// names a flag is raised beside the read, so that bind can tell an empty string from an absent
// one.
const DISCWireParticipantAccess::PRow DISCWireParticipantAccess::kRows[] = {
    P_ROW(MIG_RTPS_PID_PARTICIPANT_GUID, writeGuid(out.add(MIG_RTPS_PID_PARTICIPANT_GUID), s.guid), {
        ctx.seenGuid = true;
        return readGuid(in, d.guid);
    }),
    P_ROW(MIG_RTPS_PID_PROTOCOL_VERSION, out.add(MIG_RTPS_PID_PROTOCOL_VERSION).writeBigEndianU16(s.p.protocolVersion),
          return in.readBigEndianU16(d.parameter.protocolVersion)),
    P_ROW(MIG_RTPS_PID_VENDORID, out.add(MIG_RTPS_PID_VENDORID).writeBigEndianU16(s.p.vendorId),
          return in.readBigEndianU16(d.parameter.vendorId)),
    P_ROW(MIG_RTPS_PID_DOMAIN_ID, out.add(MIG_RTPS_PID_DOMAIN_ID).writeI32(s.p.domainId),
          return in.readI32(d.parameter.domainId)),
    P_ROW(
        MIG_RTPS_PID_DOMAIN_TAG,
        if (s.p.domainTag != nullptr && s.p.domainTag[0] != '\0') { out.add(MIG_RTPS_PID_DOMAIN_TAG).writeCString(s.p.domainTag); },
        {
            d.hasDomainTag_ = true;
            return in.readString(d.domainTag_, bound(ctx.limits.domainTagMaxLength));
        }),
    P_ROW(MIG_RTPS_PID_BUILTIN_ENDPOINT_SET, out.add(MIG_RTPS_PID_BUILTIN_ENDPOINT_SET).writeU32(s.p.builtinEndpointMask), return in.readU32(d.parameter.builtinEndpointMask)),
    P_ROW(MIG_RTPS_PID_PARTICIPANT_LEASE_DURATION,
          writeDuration(out.add(MIG_RTPS_PID_PARTICIPANT_LEASE_DURATION), s.p.leaseDuration),
          return readDuration(in, d.parameter.leaseDuration)),
    P_ROW(MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR,
          writeLocators(out, MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR, s.p.metatrafficUnicastLocators,
                        kLocatorCapacity),
          return readLocator(in, &d.parameter.metatrafficUnicastLocators, kLocatorCapacity, ctx)),
    P_ROW(MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR,
          writeLocators(out, MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR, s.p.metatrafficMulticastLocators,
                        kMetatrafficMulticastCapacity),
          return readLocator(in, &d.parameter.metatrafficMulticastLocators, kMetatrafficMulticastCapacity, ctx)),
    P_ROW(MIG_RTPS_PID_DEFAULT_UNICAST_LOCATOR,
          writeLocators(out, MIG_RTPS_PID_DEFAULT_UNICAST_LOCATOR, s.p.defaultUnicastLocators, kLocatorCapacity),
          return readLocator(in, &d.parameter.defaultUnicastLocators, kLocatorCapacity, ctx)),
    P_ROW(
        MIG_RTPS_PID_DEFAULT_MULTICAST_LOCATOR,
        if (s.defaultMulticast != nullptr) {
            // The pointer may be null, for an announcer that has no such list. Nothing is written
            // then, just as for an empty list.
            writeLocators(out, MIG_RTPS_PID_DEFAULT_MULTICAST_LOCATOR, *s.defaultMulticast, kLocatorCapacity);
        },
        return readLocator(in, &d.defaultMulticastLocators, kLocatorCapacity, ctx)),
    P_ROW(
        MIG_RTPS_PID_EXPECTS_INLINE_QOS, if (s.expectsInlineQos) { out.add(MIG_RTPS_PID_EXPECTS_INLINE_QOS).writeBool(true); },
        return readFlag(in, d.expectsInlineQos)),
    P_ROW(
        MIG_RTPS_PID_USER_DATA,
        if (s.p.userData.buffer != nullptr && s.p.userData.length > 0) {
            // The count and then the octets. Null or empty user data adds no parameter, and the
            // reader's vector stays empty.
            out.add(MIG_RTPS_PID_USER_DATA).writeOctetSequence(s.p.userData.buffer, static_cast<std::size_t>(s.p.userData.length));
        },
        return in.readOctetSequence(d.userData_, bound(ctx.limits.octetSequenceMaxLength))),
    P_ROW(MIG_RTPS_PID_PROPERTY_LIST, writeProperties(out, s.p.properties),
          return readPairs(in, d.properties_, ctx.limits.propertyListMaxLength, ctx.limits.propertyStringMaxLength)),
    P_ROW(
        MIG_RTPS_PID_ENTITY_NAME,
        if (s.p.entityName.name != nullptr) { out.add(MIG_RTPS_PID_ENTITY_NAME).writeCString(s.p.entityName.name); },
        {
            d.hasName_ = true;
            return in.readString(d.name_, bound(ctx.limits.nameMaxLength));
        }),
    // Ours.
    P_ROW(DISC_WIRE_PID_PRODUCT_VERSION, OVXCdr_writeFields(out.add(DISC_WIRE_PID_PRODUCT_VERSION), kProductVersionFields, &s.p.productVersion),
          return OVXCdr_readFields(in, kProductVersionFields, &d.parameter.productVersion)),
    P_ROW(
        DISC_WIRE_PID_ROLE_NAME,
        if (s.p.entityName.role_name != nullptr) { out.add(DISC_WIRE_PID_ROLE_NAME).writeCString(s.p.entityName.role_name); },
        {
            d.hasRoleName_ = true;
            return in.readString(d.roleName_, bound(ctx.limits.nameMaxLength));
        }),
    P_ROW(
        DISC_WIRE_PID_SERVICE_KIND, if (s.p.serviceKind != 0) { out.add(DISC_WIRE_PID_SERVICE_KIND).writeI32(s.p.serviceKind); },
        return in.readI32(d.parameter.serviceKind)),
    P_ROW(
        DISC_WIRE_PID_TRANSPORT_INFO,
        if (s.p.transportInfo.buffer != nullptr && s.p.transportInfo.length > 0) {
            // A count and then 8 octets for each transport: two transports make a value of 4 + 2 *
            // 8 = 20 octets.
            OVXCdrStream &o = out.add(DISC_WIRE_PID_TRANSPORT_INFO);
            o.writeU32(static_cast<std::uint32_t>(s.p.transportInfo.length));
            for (DDS_Long i = 0; i < s.p.transportInfo.length; ++i) {
                OVXCdr_writeFields(o, kTransportInfoFields, &s.p.transportInfo.buffer[i]);
            }
        },
        {
            std::uint32_t c = 0;
            if (!in.readCount(c, 8, bound(ctx.limits.transportInfoMaxLength))) {
                return false;
            }
            d.transportInfo_.assign(c, PRESTransportInfo{});
            for (PRESTransportInfo &t : d.transportInfo_) {
                if (!OVXCdr_readFields(in, kTransportInfoFields, &t)) {
                    return false;
                }
            }
            return true;
        }),
    P_ROW(
        DISC_WIRE_PID_REACHABILITY_LEASE_DURATION,
        if (s.p.reachabilityLeaseDuration.sec != 0 || s.p.reachabilityLeaseDuration.frac != 0) {
            // Either half other than zero is enough: {0, 1} is sent and {0, 0} is not.
            writeDuration(out.add(DISC_WIRE_PID_REACHABILITY_LEASE_DURATION), s.p.reachabilityLeaseDuration);
        },
        return readDuration(in, d.parameter.reachabilityLeaseDuration)),
    P_ROW(DISC_WIRE_PID_VENDOR_BUILTIN_ENDPOINT_SET,
          writeOptionalU32(out, DISC_WIRE_PID_VENDOR_BUILTIN_ENDPOINT_SET, s.p.vendorBuiltinEndpointMask), return in.readU32(d.parameter.vendorBuiltinEndpointMask)),
    P_ROW(DISC_WIRE_PID_EXTENDED_BUILTIN_ENDPOINT_SET,
          writeOptionalU32(out, DISC_WIRE_PID_EXTENDED_BUILTIN_ENDPOINT_SET, s.p.extendedBuiltinEndpointMask), return in.readU32(d.parameter.extendedBuiltinEndpointMask)),
    P_ROW(DISC_WIRE_PID_TRUST_PROTECTION_INFO,
          writeWords(out, DISC_WIRE_PID_TRUST_PROTECTION_INFO, s.p.trustProtectionInfo),
          return readWords(in, d.parameter.trustProtectionInfo)),
    P_ROW(DISC_WIRE_PID_TRUST_ALGORITHM_INFO, writeWords(out, DISC_WIRE_PID_TRUST_ALGORITHM_INFO, s.p.trustAlgorithmInfo),
          return readWords(in, d.parameter.trustAlgorithmInfo)),
    P_ROW(
        DISC_WIRE_PID_PARTICIPANT_PARTITION,
        if (s.p.partition.buffer != nullptr && s.p.partition.length > 0) {
            // The length may or may not include a terminator, so strnlen stops at the first one or
            // at the length: "ab" is written the same with a length of 2 or 3. The reader's bound
            // is 64 * (255 + 1) = 16384 with the default limits, well under the cap of 0xfff0.
            out.add(DISC_WIRE_PID_PARTICIPANT_PARTITION)
                .writeString(s.p.partition.buffer,
                        strnlen(s.p.partition.buffer, static_cast<std::size_t>(s.p.partition.length)));
        },
        return in.readString(d.partition_, bound(std::min<DDS_Long>(
                                               ctx.limits.partitionMaxCount * (ctx.limits.partitionNameMaxLength + 1),
                                               0xfff0)))),
    // Secure participants.
    P_ROW(
        DISC_WIRE_PID_IDENTITY_TOKEN,
        if (s.security != nullptr && s.security->hasIdentityToken) {
            // The pointer is null when DISCWireData_encodeParticipant is the caller, so the
            // security rows write something only for DISCWireData_encodeParticipantData.
            writeToken(out.add(DISC_WIRE_PID_IDENTITY_TOKEN), s.security->identityToken);
        },
        {
            d.security.hasIdentityToken = true;
            return readToken(in, &d.security.identityToken, ctx.limits);
        }),
    P_ROW(
        DISC_WIRE_PID_PERMISSIONS_TOKEN,
        if (s.security != nullptr && s.security->hasPermissionsToken) {
            writeToken(out.add(DISC_WIRE_PID_PERMISSIONS_TOKEN), s.security->permissionsToken);
        },
        {
            d.security.hasPermissionsToken = true;
            return readToken(in, &d.security.permissionsToken, ctx.limits);
        }),
    P_ROW(
        DISC_WIRE_PID_PARTICIPANT_SECURITY_INFO,
        if (s.security != nullptr && s.security->hasInfo) {
            OVXCdr_writeFields(out.add(DISC_WIRE_PID_PARTICIPANT_SECURITY_INFO), kSecurityInfoFields, &s.security->info);
        },
        {
            d.security.hasInfo = true;
            return OVXCdr_readFields(in, kSecurityInfoFields, &d.security.info);
        }),
};

// Even an empty holder has to be bound: its partition points at the string's own buffer, with a
// length of 0.
DISCWireParticipantData::DISCWireParticipantData() { bind(); }

// The copied parameter still points into the other object's strings and lists, so bind has to come
// last and turn it to this object's own. propertyElements_ is not copied because bind builds it
// anew. A member added to the class has to be added here and to the assignment.
DISCWireParticipantData::DISCWireParticipantData(const DISCWireParticipantData &other)
    : guid(other.guid),
      parameter(other.parameter),
      defaultMulticastLocators(other.defaultMulticastLocators),
      expectsInlineQos(other.expectsInlineQos),
      security(other.security),
      hasDomainTag_(other.hasDomainTag_),
      domainTag_(other.domainTag_),
      transportInfo_(other.transportInfo_),
      userData_(other.userData_),
      properties_(other.properties_),
      hasName_(other.hasName_),
      name_(other.name_),
      hasRoleName_(other.hasRoleName_),
      roleName_(other.roleName_),
      partition_(other.partition_) {
    bind();
}

DISCWireParticipantData &DISCWireParticipantData::operator=(const DISCWireParticipantData &other) {
    if (this != &other) {
        // The copy is made before anything changes here, so that running out of memory while the
        // strings and lists are duplicated leaves this object as it was.
        DISCWireParticipantData copy(other);
        guid = copy.guid;
        parameter = copy.parameter;
        defaultMulticastLocators = copy.defaultMulticastLocators;
        expectsInlineQos = copy.expectsInlineQos;
        security = std::move(copy.security);
        hasDomainTag_ = copy.hasDomainTag_;
        domainTag_.swap(copy.domainTag_);
        transportInfo_.swap(copy.transportInfo_);
        userData_.swap(copy.userData_);
        properties_.swap(copy.properties_);
        hasName_ = copy.hasName_;
        name_.swap(copy.name_);
        hasRoleName_ = copy.hasRoleName_;
        roleName_.swap(copy.roleName_);
        partition_.swap(copy.partition_);
        // Until this call parameter points into the local copy, which ends with this block. The
        // pointers could not be kept over the swaps either, since a short string holds its
        // characters in the object itself.
        bind();
    }
    return *this;
}

// Points the C members of parameter at the strings and vectors this object owns. It has to run
// again after any change to them, because a string or vector that grows may move its contents. The
// constructors, the assignment and the decode all end with it.
void DISCWireParticipantData::bind() {
    // Null means that no tag was given; a tag that was given but is empty stays an empty string.
    parameter.domainTag = hasDomainTag_ ? domainTag_.c_str() : nullptr;
    // The count stands for both size figures, as a vector's elements are all in use. An empty
    // vector gives a null buffer, which the encoding rows test for.
    const auto transportCount = static_cast<DDS_Long>(transportInfo_.size());
    parameter.transportInfo = {transportCount, transportCount,
                               transportInfo_.empty() ? nullptr : transportInfo_.data()};
    const auto userDataLength = static_cast<DDS_Long>(userData_.size());
    parameter.userData = {userDataLength, userDataLength, userData_.empty() ? nullptr : userData_.data()};
    propertyElements_.clear();
    propertyElements_.reserve(properties_.size());
    for (auto &p : properties_) {
        // The elements point at the strings in properties_ and own nothing. The 1 marks the
        // property as propagated, without which writeProperties would drop it when this data is
        // encoded again.
        propertyElements_.push_back({p.first.data(), p.second.data(), 1});
    }
    // Taken after the loop, when the vector has all its elements and its address no longer
    // changes.
    const auto propertyCount = static_cast<DDS_Long>(propertyElements_.size());
    parameter.properties = {propertyCount, propertyCount,
                            propertyElements_.empty() ? nullptr : propertyElements_.data(), nullptr, 0};
    parameter.entityName = {hasName_ ? name_.data() : nullptr, hasRoleName_ ? roleName_.data() : nullptr};
    // The first figure counts the terminator behind the string's text and the second does not:
    // "ab" gives 3 and 2, and an empty partition gives 1 and 0, which the encoder leaves out.
    parameter.partition = {static_cast<DDS_Long>(partition_.size() + 1), static_cast<DDS_Long>(partition_.size()),
                           partition_.data()};
}

DISCWireDataResult DISCWireData_encodeParticipant(const MIGRtpsGuid &guid, const DISCParticipantParameter &parameter,
                                                  const PRESLocatorQosPolicy *defaultMulticastLocators,
                                                  bool littleEndian, std::vector<std::uint8_t> *payload) {
    // This way in announces neither inline QoS nor anything about security; a caller that needs
    // them fills a DISCWireParticipantData.
    const ParticipantSource s{guid, parameter, defaultMulticastLocators, false, nullptr};
    return encodeRows(DISCWireParticipantAccess::kRows, PARTICIPANT, s, littleEndian, payload);
}

DISCWireDataResult DISCWireData_encodeParticipantData(const DISCWireParticipantData &data, bool littleEndian,
                                                      std::vector<std::uint8_t> *payload) {
    // The rows read the tag, the names and the lists through data.parameter and not from the
    // holder's private storage, so they send what its pointers show at this moment.
    const ParticipantSource s{data.guid, data.parameter, &data.defaultMulticastLocators, data.expectsInlineQos,
                              &data.security};
    return encodeRows(DISCWireParticipantAccess::kRows, PARTICIPANT, s, littleEndian, payload);
}

DISCWireDataResult DISCWireData_decodeParticipant(const std::uint8_t *payload, std::size_t length,
                                                  const DISCWireDataSource &source, const MIGRtpsGuid *keyHash,
                                                  const DISCWireDataLimits *limits, DISCWireParticipantData *data) {
    if (data == nullptr) {
        return failure(0, "no participant data to fill");
    }
    // Keeps a reference to the limits and reads the source's vendor now. The flags it holds are
    // looked at once more after the decode, for the GUID.
    Ctx ctx = makeCtx(source, limits);
    DISCWireDataResult r = success();
    try {
        // Inside the try because it builds a new holder. It has to run before the rows do, or its
        // defaults would wipe out what they have read.
        DISCWireParticipantAccess::prepare(*data, source);
        r = decodeRows(DISCWireParticipantAccess::kRows, PARTICIPANT, payload, length, ctx, *data);
        // Run even when the decode failed: the rows may have changed some strings and lists by
        // then, and the pointers in parameter have to follow them.
        DISCWireParticipantAccess::bind(*data);
    } catch (const std::bad_alloc &) {
        return failure(0, kOutOfMemory);
    }
    if (!r.ok) {
        return r;
    }
    // A GUID in the payload wins, and the key hash is not compared with it. The hash is used when
    // the payload names no GUID; with neither, the data belongs to nobody and is refused.
    if (!ctx.seenGuid) {
        if (keyHash == nullptr) {
            return failure(MIG_RTPS_PID_PARTICIPANT_GUID, "participant data without its GUID");
        }
        data->guid = *keyHash;
    }
    return success();
}

// ---- Endpoints ------------------------------------------------------------------------------------

namespace {

using Endpoint = DISCWireEndpointData;
using ERow = Row<Endpoint, Endpoint>;

// A tenth of a second in the fraction's unit of 2^-32 seconds, which is about 429.5 million.
constexpr OVXNtpTime kHundredMilliseconds = {0, OVXNtpTime_fractionFromNanosec(100000000u)};
constexpr std::uint32_t kTypeConsistencyAllow = 1;
constexpr DDS_Short kAutoRepresentation = -1;

// An endpoint, its group and its participant differ in the last word of the GUID alone, so the
// GUID of one can be made from that of another.
MIGRtpsGuid withObjectId(const MIGRtpsGuid &guid, std::uint32_t objectId) {
    return MIGRtpsGuid{guid.hostId, guid.appId, guid.instanceId, objectId};
}

// A GUID of zeros stands for one that was not given. The participant GUID is then derived from the
// endpoint's, and a virtual GUID is not sent.
bool isZero(const MIGRtpsGuid &g) { return g.hostId == 0 && g.appId == 0 && g.instanceId == 0 && g.objectId == 0; }

// Presence is asked for separately from the text, so a name that is set but empty is still sent
// and arrives as present.
void writeString(Params &out, std::uint16_t id, bool present, const std::string &value) {
    if (present) {
        out.add(id).writeString(value);
    }
}

void writeOctets(Params &out, std::uint16_t id, const std::vector<DDS_Octet> &value) {
    // Here being empty is the same as being absent, since the record has no flag that could tell
    // the two apart.
    if (!value.empty()) {
        out.add(id).writeOctetSequence(value.data(), value.size());
    }
}

// Liveliness and reliability: an enumeration, then a duration.
constexpr OVXCdrField kLivelinessFields[] = {
    OVX_CDR_ENUM_FIELD(PRESLivelinessQosPolicy, kind, 0, 2),
    WIRE_DURATION_FIELD(PRESLivelinessQosPolicy, lease_duration),
};
// 3 is how some older peers said reliable.
constexpr OVXCdrField kReliabilityFields[] = {
    OVX_CDR_ENUM_FIELD(PRESReliabilityQosPolicy, kind, 1, 3),
    WIRE_DURATION_FIELD(PRESReliabilityQosPolicy, max_blocking_time),
};

bool readReliability(OVXCdrStream &in, PRESReliabilityQosPolicy *r) {
    // The table covers the kind and the blocking time and nothing more. The acknowledgment kind of
    // the same policy travels in a parameter of its own and is not touched here.
    if (!OVXCdr_readFields(in, kReliabilityFields, r)) {
        return false;
    }
    // The table has let through 1 to 3. All that is not best effort is stored as the one reliable
    // constant, so that the 3 of an older peer does not get into the record.
    r->kind =
        r->kind == PRES_BEST_EFFORT_RELIABILITY_QOS ? PRES_BEST_EFFORT_RELIABILITY_QOS : PRES_RELIABLE_RELIABILITY_QOS;
    return true;
}

// A subscriber's "highest offered" scope is ours alone; it accepts every
// scope offered, which is what the weakest request (instance) says on the
// wire.
constexpr DDS_Long kHighestOfferedPresentation = 3;

// Scope 3 goes out as 0, while 0, 1 and 2 pass unchanged. The reading side accepts 0 to 2, so a 3
// on the wire would make a peer with this code refuse the whole announcement.
bool writeAccessScope(OVXCdrStream &out, const void *member) {
    DDS_Long scope = 0;
    std::memcpy(&scope, member, sizeof scope);
    return out.writeI32(scope == kHighestOfferedPresentation ? 0 : scope);
}

// The extra parentheses around the reader keep the comma between its template arguments from being
// taken for one between the macro's arguments.
constexpr OVXCdrField kPresentationFields[] = {
    OVX_CDR_CUSTOM_FIELD(PRESPresentationQosPolicy, access_scope, writeAccessScope, (OVXCdrEnumeration<0, 2>::read)),
    OVX_CDR_FIELD(BOOL, PRESPresentationQosPolicy, coherent_access),
    OVX_CDR_FIELD(BOOL, PRESPresentationQosPolicy, ordered_access),
};

constexpr OVXCdrField kHistoryFields[] = {
    OVX_CDR_ENUM_FIELD(PRESEndpointHistory, kind, 0, 1),
    OVX_CDR_FIELD(I32, PRESEndpointHistory, depth),
};
// Serves the resource limits parameter and, nested, the durability service, so a change here
// alters both on the wire.
constexpr OVXCdrField kResourceLimitsFields[] = {
    OVX_CDR_FIELD(I32, PRESResourceLimitsQosPolicy, max_samples),
    OVX_CDR_FIELD(I32, PRESResourceLimitsQosPolicy, max_instances),
    OVX_CDR_FIELD(I32, PRESResourceLimitsQosPolicy, max_samples_per_instance),
};
// The value takes 8 + 4 + 4 + 12 = 28 octets: the delay, the history kind and depth, and the three
// limits.
constexpr OVXCdrField kDurabilityServiceFields[] = {
    WIRE_DURATION_FIELD(PRESDurabilityServiceQosPolicy, service_cleanup_delay),
    OVX_CDR_ENUM_FIELD(PRESDurabilityServiceQosPolicy, history_kind, 0, 1),
    OVX_CDR_FIELD(I32, PRESDurabilityServiceQosPolicy, history_depth),
    OVX_CDR_RECORD_FIELD(PRESDurabilityServiceQosPolicy, resource_limits, kResourceLimitsFields, false),
};

void writeRepresentation(Params &out, const PRESDataRepresentationQosPolicy &r) {
    // Held to the room in the fixed array, so that a larger length does not take the loop past its
    // end. Zero and negative lengths leave through the test below.
    const DDS_Long n = std::min<DDS_Long>(r.length, PRES_DATA_REPRESENTATION_MAX_IDS);
    if (n <= 0) {
        return;  // XCDR only, which is what an absent parameter means
    }
    OVXCdrStream &o = out.add(MIG_RTPS_PID_DATA_REPRESENTATION);
    o.writeU32(static_cast<std::uint32_t>(n));
    // "Automatic" is ours alone: it stands for XCDR unless the type allows
    // XCDR2 only, which the caller resolves before announcing.
    for (DDS_Long i = 0; i < n; ++i) {
        // A list that holds just the automatic id thus goes out as a count of 1 and the id 0, the
        // same as a list that names XCDR.
        o.writeU16(static_cast<std::uint16_t>(r.value[i] == kAutoRepresentation ? 0 : r.value[i]));
    }
}

void setDefaultRepresentation(PRESDataRepresentationQosPolicy *r) {
    *r = PRESDataRepresentationQosPolicy{};
    // The maximum is the room in the array and the length the part in use. The default is written
    // out as a list of one id, 0, so that a record whose peer sent nothing looks like one whose
    // peer named XCDR.
    r->maximum = PRES_DATA_REPRESENTATION_MAX_IDS;
    r->length = 1;
    r->value[0] = 0;
}

bool readRepresentation(OVXCdrStream &in, PRESDataRepresentationQosPolicy *r) {
    std::uint32_t c = 0;
    // An id takes 2 octets. The bound is not a matter of policy here: value is a fixed array, and
    // a higher count would write past it.
    if (!in.readCount(c, 2, bound(PRES_DATA_REPRESENTATION_MAX_IDS))) {
        return false;
    }
    // A peer that sends an empty list is taken to mean the same as one that sends none.
    if (c == 0) {
        setDefaultRepresentation(r);
        return true;
    }
    // The maximum is left alone, as the defaults laid down before the decode have already set it.
    r->length = static_cast<DDS_Long>(c);
    for (std::uint32_t i = 0; i < c; ++i) {
        std::uint16_t v = 0;
        if (!in.readU16(v)) {
            return false;
        }
        r->value[i] = static_cast<DDS_Short>(v);
    }
    return true;
}

// The kind (16 bits) and the six flags; our local "automatic" kind goes out
// as "allow", the nearest the wire knows.
void writeTypeConsistency(Params &out, const PRESTypeConsistencyEnforcementQosPolicy &t) {
    OVXCdrStream &o = out.add(MIG_RTPS_PID_TYPE_CONSISTENCY);
    // The record's kind may have more values than the wire has: 0 stays 0, and whatever else it
    // holds is sent as 1.
    o.writeU16(static_cast<std::uint16_t>(t.kind == 0 ? 0 : kTypeConsistencyAllow));
    // This order is the order on the wire and has to match the list in readTypeConsistency. With
    // the 2 octets of the kind the value is 8 octets long.
    for (DDS_Boolean b : {t.ignore_sequence_bounds, t.ignore_string_bounds, t.ignore_member_names,
                          t.prevent_type_widening, t.force_type_validation, t.ignore_enum_literal_names}) {
        o.writeBool(b != 0);
    }
}

// Older peers send the kind alone as 32 bits; four octets may also be the
// 16-bit kind and two flags, which the 32-bit reading tells apart by an
// impossible kind. Newer peers may send fewer flags than we know: the rest
// keep their defaults.
bool readTypeConsistency(OVXCdrStream &in, PRESTypeConsistencyEnforcementQosPolicy *t) {
    if (in.remaining() == 4) {
        // Tried on a copy, so that in still stands at the first octet if the 32-bit reading turns
        // out wrong.
        OVXCdrStream whole = in;
        std::uint32_t kind = 0;
        // In little-endian order 01 00 00 00 is 1 and is taken as the kind alone, with the flags
        // left at their defaults. 01 00 01 00 is 0x00010001, which is no kind, so it is read below
        // as kind 1 followed by the flags 1 and 0.
        if (whole.readU32(kind) && kind <= kTypeConsistencyAllow) {
            t->kind = static_cast<DDS_Long>(kind);
            return true;
        }
    }
    std::uint16_t kind = 0;
    if (!in.readU16(kind)) {
        return false;
    }
    // Refused and not mapped to the nearest kind, because no other way of reading the value is
    // left.
    if (kind > kTypeConsistencyAllow) {
        return in.fail(kBadEnum);
    }
    t->kind = static_cast<DDS_Long>(kind);
    for (DDS_Boolean *b : {&t->ignore_sequence_bounds, &t->ignore_string_bounds, &t->ignore_member_names,
                           &t->prevent_type_widening, &t->force_type_validation, &t->ignore_enum_literal_names}) {
        // Flags may stop after any one of them: a value of 5 octets gives the kind and the first
        // three, and the other three keep what applyEndpointDefaults set.
        if (in.remaining() == 0) {
            break;
        }
        if (!readFlag(in, *b)) {
            return false;
        }
    }
    return true;
}

void writeContentFilter(Params &out, const PRESPsRemoteEndpointRecord &r) {
    if (!r.hasContentFilter) {
        return;
    }
    OVXCdrStream &o = out.add(MIG_RTPS_PID_CONTENT_FILTER_PROPERTY);
    // The second string is the topic the filtered topic is based on, which is the record's own
    // topicName. The order is that of readContentFilter.
    for (const std::string *s : {&r.contentFilterTopicName, &r.topicName, &r.filterClassName, &r.filterExpression}) {
        o.writeString(*s);
    }
    writeStrings(o, r.filterParameters);
}

bool readContentFilter(OVXCdrStream &in, PRESPsRemoteEndpointRecord *r, const DISCWireDataLimits &limits) {
    std::string related;
    // The related topic name has to be read to get past it, but it is dropped: the record takes
    // its topic name from the parameter made for it.
    for (std::string *s : {&r->contentFilterTopicName, &related, &r->filterClassName}) {
        if (!in.readString(*s, bound(limits.nameMaxLength))) {
            return false;
        }
    }
    if (!in.readString(r->filterExpression, bound(limits.filterExpressionMaxLength)) ||
        !readStrings(in, r->filterParameters, limits.filterParameterMaxCount, limits.filterParameterMaxLength)) {
        return false;
    }
    // Raised once everything has been read, so a filter that is cut short does not pass for a
    // complete one.
    r->hasContentFilter = true;
    return true;
}

}  // namespace

// Works as P_ROW does, with the kinds given row by row because writers and readers share most of
// the table. Source and target are the same type here, so a decoded endpoint can be encoded again
// as it is.
#define E_ROW(id, kinds, enc, dec)                                                                                    \
    {                                                                                                                 \
        id, kinds, [](Params &out, const Endpoint &s) { enc; }, [](OVXCdrStream &in, Endpoint &d, Ctx &ctx) -> bool { \
            (void)ctx;                                                                                                \
            dec;                                                                                                      \
        }                                                                                                             \
    }

namespace {

// Written from top to bottom and looked up by id and kind when read. No row carries isWriter: an
// encoder takes it from the record, and a decoder has to be told by its caller. A row without a
// condition in its encoder is sent even when its value is the default.
const ERow kEndpointRows[] = {
    E_ROW(MIG_RTPS_PID_ENDPOINT_GUID, ENDPOINT, writeGuid(out.add(MIG_RTPS_PID_ENDPOINT_GUID), s.record.guid), {
        ctx.seenGuid = true;
        return readGuid(in, d.record.guid);
    }),
    E_ROW(MIG_RTPS_PID_PARTICIPANT_GUID, ENDPOINT,
          writeGuid(out.add(MIG_RTPS_PID_PARTICIPANT_GUID), isZero(s.participantGuid) ? withObjectId(s.record.guid, MIG_RTPS_ENTITYID_PARTICIPANT)
                                              : s.participantGuid),
          return readGuid(in, d.participantGuid)),
    E_ROW(
        MIG_RTPS_PID_GROUP_GUID, ENDPOINT,
        if (s.record.groupObjectId != 0) {
            // The record keeps just the last word of the group's GUID and borrows the first three
            // from the endpoint. An object id of 0 means that there is no group to announce.
            writeGuid(out.add(MIG_RTPS_PID_GROUP_GUID), withObjectId(s.record.guid, s.record.groupObjectId));
        },
        {
            const bool ok = readGuid(in, d.groupGuid);
            d.record.groupObjectId = d.groupGuid.objectId;
            return ok;
        }),
    E_ROW(MIG_RTPS_PID_TOPIC_NAME, ENDPOINT, out.add(MIG_RTPS_PID_TOPIC_NAME).writeString(s.record.topicName), {
        ctx.seenTopicName = true;
        return in.readString(d.record.topicName, bound(ctx.limits.nameMaxLength));
    }),
    E_ROW(MIG_RTPS_PID_TYPE_NAME, ENDPOINT, out.add(MIG_RTPS_PID_TYPE_NAME).writeString(s.record.typeName), {
        ctx.seenTypeName = true;
        return in.readString(d.record.typeName, bound(ctx.limits.typeNameMaxLength));
    }),
    E_ROW(MIG_RTPS_PID_PROTOCOL_VERSION, ENDPOINT,
          out.add(MIG_RTPS_PID_PROTOCOL_VERSION).writeBigEndianU16(s.record.protocolVersion),
          return in.readBigEndianU16(d.record.protocolVersion)),
    E_ROW(MIG_RTPS_PID_VENDORID, ENDPOINT, out.add(MIG_RTPS_PID_VENDORID).writeBigEndianU16(s.record.vendorId),
          return in.readBigEndianU16(d.record.vendorId)),
    E_ROW(MIG_RTPS_PID_UNICAST_LOCATOR, ENDPOINT,
          writeLocators(out, MIG_RTPS_PID_UNICAST_LOCATOR, s.record.unicastLocators, kLocatorCapacity),
          return readLocator(in, &d.record.unicastLocators, kLocatorCapacity, ctx)),
    E_ROW(MIG_RTPS_PID_MULTICAST_LOCATOR, ENDPOINT,
          writeLocators(out, MIG_RTPS_PID_MULTICAST_LOCATOR, s.record.multicastLocators, kLocatorCapacity),
          return readLocator(in, &d.record.multicastLocators, kLocatorCapacity, ctx)),
    E_ROW(MIG_RTPS_PID_DURABILITY, ENDPOINT, out.add(MIG_RTPS_PID_DURABILITY).writeI32(s.record.durability.kind),
          return in.readEnum(d.record.durability.kind, 0, 3)),
    E_ROW(MIG_RTPS_PID_DEADLINE, ENDPOINT, writeDuration(out.add(MIG_RTPS_PID_DEADLINE), s.record.deadline),
          return readDuration(in, d.record.deadline)),
    E_ROW(MIG_RTPS_PID_LATENCY_BUDGET, ENDPOINT,
          writeDuration(out.add(MIG_RTPS_PID_LATENCY_BUDGET), s.record.latencyBudget),
          return readDuration(in, d.record.latencyBudget)),
    E_ROW(
        MIG_RTPS_PID_LIVELINESS, ENDPOINT,
        OVXCdr_writeFields(out.add(MIG_RTPS_PID_LIVELINESS), kLivelinessFields, &s.record.liveliness),
        return OVXCdr_readFields(in, kLivelinessFields, &d.record.liveliness)),
    E_ROW(
        MIG_RTPS_PID_RELIABILITY, ENDPOINT,
        OVXCdr_writeFields(out.add(MIG_RTPS_PID_RELIABILITY), kReliabilityFields, &s.record.reliability),
        return readReliability(in, &d.record.reliability)),
    E_ROW(MIG_RTPS_PID_OWNERSHIP, ENDPOINT, out.add(MIG_RTPS_PID_OWNERSHIP).writeI32(s.record.ownership.kind),
          return in.readEnum(d.record.ownership.kind, 0, 1)),
    E_ROW(MIG_RTPS_PID_DESTINATION_ORDER, ENDPOINT,
          out.add(MIG_RTPS_PID_DESTINATION_ORDER).writeI32(s.record.destinationOrder.kind),
          return in.readEnum(d.record.destinationOrder.kind, 0, 1)),
    E_ROW(MIG_RTPS_PID_PRESENTATION, ENDPOINT, 
          OVXCdr_writeFields(out.add(MIG_RTPS_PID_PRESENTATION), kPresentationFields, &s.record.presentation),
          return OVXCdr_readFields(in, kPresentationFields, &d.record.presentation)),
    E_ROW(
        MIG_RTPS_PID_PARTITION, ENDPOINT,
        if (!s.record.partitions.empty()) { writeStrings(out.add(MIG_RTPS_PID_PARTITION), s.record.partitions); },
        return readStrings(in, d.record.partitions, ctx.limits.partitionMaxCount, ctx.limits.partitionNameMaxLength)),
    E_ROW(MIG_RTPS_PID_USER_DATA, ENDPOINT, writeOctets(out, MIG_RTPS_PID_USER_DATA, s.record.userData),
          return in.readOctetSequence(d.record.userData, bound(ctx.limits.octetSequenceMaxLength))),
    E_ROW(MIG_RTPS_PID_TOPIC_DATA, ENDPOINT, writeOctets(out, MIG_RTPS_PID_TOPIC_DATA, s.record.topicData),
          return in.readOctetSequence(d.record.topicData, bound(ctx.limits.octetSequenceMaxLength))),
    E_ROW(MIG_RTPS_PID_GROUP_DATA, ENDPOINT, writeOctets(out, MIG_RTPS_PID_GROUP_DATA, s.record.groupData),
          return in.readOctetSequence(d.record.groupData, bound(ctx.limits.octetSequenceMaxLength))),
    E_ROW(MIG_RTPS_PID_DATA_REPRESENTATION, ENDPOINT, writeRepresentation(out, s.record.representation),
          return readRepresentation(in, &d.record.representation)),
    E_ROW(
        MIG_RTPS_PID_HISTORY, ENDPOINT,
        if (s.hasHistory) {
            // Sent when the flag says it was filled in. The decoder raises the same flag, so that
            // a history a peer announced can be told from the member's initial value.
            OVXCdr_writeFields(out.add(MIG_RTPS_PID_HISTORY), kHistoryFields, &s.history);
        },
        {
            d.hasHistory = true;
            return OVXCdr_readFields(in, kHistoryFields, &d.history);
        }),
    E_ROW(
        MIG_RTPS_PID_RESOURCE_LIMITS, ENDPOINT,
        if (s.hasResourceLimits) {
            OVXCdr_writeFields(out.add(MIG_RTPS_PID_RESOURCE_LIMITS), kResourceLimitsFields, &s.resourceLimits);
        },
        {
            d.hasResourceLimits = true;
            return OVXCdr_readFields(in, kResourceLimitsFields, &d.resourceLimits);
        }),
    E_ROW(
        MIG_RTPS_PID_TRANSPORT_PRIORITY, ENDPOINT,
        if (s.transportPriority != 0) { out.add(MIG_RTPS_PID_TRANSPORT_PRIORITY).writeI32(s.transportPriority); },
        return in.readI32(d.transportPriority)),
    E_ROW(
        MIG_RTPS_PID_TYPE_INFORMATION, ENDPOINT,
        if (!s.record.typeInformation.empty()) {
            // The octets go out as they are, with no count before them; the parameter's own length
            // has to say how many there are. The reader therefore takes all that remains of the
            // value.
            out.add(MIG_RTPS_PID_TYPE_INFORMATION).writeBytes(s.record.typeInformation.data(), s.record.typeInformation.size());
        },
        {
            if (in.remaining() > static_cast<std::size_t>(ctx.limits.typeInformationMaxLength)) {
                // There is no count that readCount could check, so the bound is tested by hand,
                // before the vector is resized. A negative limit turns into a huge size_t and
                // bounds nothing, as it does in bound.
                return in.fail(kSequenceTooLong);
            }
            d.record.typeInformation.resize(in.remaining());
            return in.readBytes(d.record.typeInformation.data(), d.record.typeInformation.size());
        }),
    E_ROW(MIG_RTPS_PID_ENTITY_NAME, ENDPOINT,
          writeString(out, MIG_RTPS_PID_ENTITY_NAME, s.record.hasName, s.record.name), {
              d.record.hasName = true;
              return in.readString(d.record.name, bound(ctx.limits.nameMaxLength));
          }),
    E_ROW(
        MIG_RTPS_PID_PROPERTY_LIST, ENDPOINT,
        if (!s.record.properties.empty()) { writePairs(out.add(MIG_RTPS_PID_PROPERTY_LIST), s.record.properties); },
        return readPairs(in, d.record.properties, ctx.limits.propertyListMaxLength, ctx.limits.propertyStringMaxLength)),
    // Writers.
    E_ROW(MIG_RTPS_PID_DURABILITY_SERVICE, WRITER, 
          OVXCdr_writeFields(out.add(MIG_RTPS_PID_DURABILITY_SERVICE), kDurabilityServiceFields,
                             &s.record.durabilityService),
          return OVXCdr_readFields(in, kDurabilityServiceFields, &d.record.durabilityService)),
    E_ROW(MIG_RTPS_PID_LIFESPAN, WRITER, writeDuration(out.add(MIG_RTPS_PID_LIFESPAN), s.record.lifespan),
          return readDuration(in, d.record.lifespan)),
    E_ROW(MIG_RTPS_PID_OWNERSHIP_STRENGTH, WRITER,
          out.add(MIG_RTPS_PID_OWNERSHIP_STRENGTH).writeI32(s.record.ownershipStrength),
          return in.readI32(d.record.ownershipStrength)),
    // Readers.
    E_ROW(MIG_RTPS_PID_TIME_BASED_FILTER, READER,
          writeDuration(out.add(MIG_RTPS_PID_TIME_BASED_FILTER), s.record.timeBasedFilter),
          return readDuration(in, d.record.timeBasedFilter)),
    E_ROW(MIG_RTPS_PID_TYPE_CONSISTENCY, READER, writeTypeConsistency(out, s.record.typeConsistency),
          return readTypeConsistency(in, &d.record.typeConsistency)),
    E_ROW(
        MIG_RTPS_PID_EXPECTS_INLINE_QOS, READER,
        if (s.record.expectsInlineQos) { out.add(MIG_RTPS_PID_EXPECTS_INLINE_QOS).writeBool(true); },
        return readFlag(in, d.record.expectsInlineQos)),
    E_ROW(MIG_RTPS_PID_CONTENT_FILTER_PROPERTY, READER, writeContentFilter(out, s.record),
          return readContentFilter(in, &d.record, ctx.limits)),
    // Ours.
    E_ROW(DISC_WIRE_PID_PRODUCT_VERSION, ENDPOINT, OVXCdr_writeFields(out.add(DISC_WIRE_PID_PRODUCT_VERSION), kProductVersionFields, &s.record.productVersion),
          return OVXCdr_readFields(in, kProductVersionFields, &d.record.productVersion)),
    E_ROW(DISC_WIRE_PID_ROLE_NAME, ENDPOINT,
          writeString(out, DISC_WIRE_PID_ROLE_NAME, s.record.hasRoleName, s.record.roleName), {
              d.record.hasRoleName = true;
              return in.readString(d.record.roleName, bound(ctx.limits.nameMaxLength));
          }),
    E_ROW(
        DISC_WIRE_PID_SERVICE_KIND, ENDPOINT,
        if (s.record.serviceKind != 0) { out.add(DISC_WIRE_PID_SERVICE_KIND).writeI32(s.record.serviceKind); },
        return in.readI32(d.record.serviceKind)),
    E_ROW(
        DISC_WIRE_PID_VIRTUAL_GUID, ENDPOINT,
        if (!isZero(s.record.virtualGuid)) { writeGuid(out.add(DISC_WIRE_PID_VIRTUAL_GUID), s.record.virtualGuid); },
        return readGuid(in, d.record.virtualGuid)),
    E_ROW(
        DISC_WIRE_PID_DISABLE_POSITIVE_ACKS, ENDPOINT,
        if (s.record.disablePositiveAcks) { out.add(DISC_WIRE_PID_DISABLE_POSITIVE_ACKS).writeBool(true); },
        return readFlag(in, d.record.disablePositiveAcks)),
    E_ROW(
        DISC_WIRE_PID_DATA_TAGS, ENDPOINT,
        if (!s.record.dataTags.empty()) { writePairs(out.add(DISC_WIRE_PID_DATA_TAGS), s.record.dataTags); },
        return readPairs(in, d.record.dataTags, ctx.limits.propertyListMaxLength, ctx.limits.propertyStringMaxLength)),
    E_ROW(
        DISC_WIRE_PID_ACKNOWLEDGMENT_KIND, ENDPOINT,
        if (s.record.reliability.acknowledgment_kind != PRES_PROTOCOL_ACKNOWLEDGMENT_MODE) {
            out.add(DISC_WIRE_PID_ACKNOWLEDGMENT_KIND).writeI32(s.record.reliability.acknowledgment_kind);
        },
        {
            DDS_Long kind = 0;
            if (!in.readI32(kind) || kind < PRES_PROTOCOL_ACKNOWLEDGMENT_MODE ||
                kind > PRES_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE) {
                // The kind was read into a local, so a value out of range does not reach the
                // record.
                return false;
            }
            d.record.reliability.acknowledgment_kind = kind;
            return true;
        }),
    E_ROW(DISC_WIRE_PID_MAX_SAMPLES_PER_REMOTE_WRITER, READER,
          out.add(DISC_WIRE_PID_MAX_SAMPLES_PER_REMOTE_WRITER).writeI32(s.record.maxSamplesPerRemoteWriter),
          return in.readI32(d.record.maxSamplesPerRemoteWriter)),
    // The full type, so that a peer of ours can weigh a type that is not
    // its own without asking; one too large for a parameter is left out.
    E_ROW(
        DISC_WIRE_PID_TYPE_OBJECT, ENDPOINT,
        if (!s.record.typeObject.empty() && s.record.typeObject.size() <= kParameterValueMaxLength) {
            // The bound is 0xfffc = 65532, the largest multiple of four that fits a parameter's
            // 16-bit length. An object of 65533 octets is left out and the rest of the
            // announcement still goes, whereas adding it would fail the whole encode.
            out.add(DISC_WIRE_PID_TYPE_OBJECT).writeBytes(s.record.typeObject.data(), s.record.typeObject.size());
        },
        {
            d.record.typeObject.resize(in.remaining());
            const bool read = in.readBytes(d.record.typeObject.data(), d.record.typeObject.size());
            // The parameter pads the object to four octets: the record holds it whole.
            d.record.typeObject.resize(OVXCdrTypeObject_unpaddedLength(d.record.typeObject));
            return read;
        }),
    E_ROW(
        DISC_WIRE_PID_ENDPOINT_SECURITY_INFO, ENDPOINT,
        if (s.hasSecurityInfo) { OVXCdr_writeFields(out.add(DISC_WIRE_PID_ENDPOINT_SECURITY_INFO), kSecurityInfoFields, &s.securityInfo); },
        {
            d.hasSecurityInfo = true;
            return OVXCdr_readFields(in, kSecurityInfoFields, &d.securityInfo);
        }),
};

}  // namespace

namespace {

// The defaults over a record that holds its members' initial values.
void applyEndpointDefaults(PRESPsRemoteEndpointRecord &r, bool isWriter) {
    // These are the values a peer means when it leaves a parameter out, so a decode lays them down
    // first and lets the rows write over them. They are not to be changed to suit local taste,
    // since the sender relies on them too.
    r.isWriter = isWriter;
    r.durability.kind = 0;  // volatile
    // No row carries this member, nor the source timestamp tolerance below, so after a decode they
    // still hold what is set here.
    r.durability.direct_communication = 1;
    r.deadline = OVX_NTP_TIME_INFINITE;
    r.latencyBudget = OVXNtpTime{0, 0};
    r.liveliness = PRESLivelinessQosPolicy{0, OVX_NTP_TIME_INFINITE, 3};
    // Here the two kinds differ: without the parameter a writer counts as reliable and a reader as
    // best effort. A wrong isWriter would therefore give the record a QoS its peer did not offer.
    r.reliability.kind = isWriter ? PRES_RELIABLE_RELIABILITY_QOS : PRES_BEST_EFFORT_RELIABILITY_QOS;
    r.reliability.max_blocking_time = kHundredMilliseconds;
    r.ownership.kind = 0;         // shared
    r.destinationOrder.kind = 0;  // by reception timestamp
    r.destinationOrder.source_timestamp_tolerance = isWriter ? kHundredMilliseconds : OVXNtpTime{30, 0};
    r.presentation = PRESPresentationQosPolicy{0, 0, 0, 1};
    setDefaultRepresentation(&r.representation);
    r.durabilityService.service_cleanup_delay = OVXNtpTime{0, 0};
    r.durabilityService.history_kind = 0;  // keep last
    r.durabilityService.history_depth = 1;
    // -1 is the DDS value for unlimited.
    r.durabilityService.resource_limits = PRESResourceLimitsQosPolicy{-1, -1, -1};
    r.lifespan = OVX_NTP_TIME_INFINITE;
    r.timeBasedFilter = OVXNtpTime{0, 0};
    // These are also the flags that remain in force when a peer's value ends before it has named
    // them all.
    r.typeConsistency = PRESTypeConsistencyEnforcementQosPolicy{kTypeConsistencyAllow, 1, 1, 0, 0, 0, 0};
}

}  // namespace

void DISCWireData_setEndpointDefaults(PRESPsRemoteEndpointRecord *record, bool isWriter) {
    // A null record is let pass without effect. Any other is emptied first, because the defaults
    // cover the QoS members and would leave old names, lists and locators in place.
    if (record == nullptr) {
        return;
    }
    *record = PRESPsRemoteEndpointRecord();
    applyEndpointDefaults(*record, isWriter);
}

DISCWireDataResult DISCWireData_encodeEndpoint(const DISCWireEndpointData &data, bool littleEndian,
                                               std::vector<std::uint8_t> *payload) {
    // The record's own isWriter picks the rows, so it has to be set before the call: a reader
    // marked as a writer would go out with a lifespan and without its content filter.
    return encodeRows(kEndpointRows, data.record.isWriter ? WRITER : READER, data, littleEndian, payload);
}

DISCWireDataResult DISCWireData_decodeEndpoint(const std::uint8_t *payload, std::size_t length, bool isWriter,
                                               const DISCWireDataSource &source, const MIGRtpsGuid *keyHash,
                                               const DISCWireDataLimits *limits, DISCWireEndpointData *data) {
    if (data == nullptr) {
        return failure(0, "no endpoint data to fill");
    }
    Ctx ctx = makeCtx(source, limits);
    DISCWireDataResult r = success();
    try {
        *data = DISCWireEndpointData();
        // Has to come after the reset and before the rows are decoded, which replace these values
        // one by one.
        applyEndpointDefaults(data->record, isWriter);
        // The sender's version and vendor, as the caller knows them, stand until the payload
        // states its own.
        data->record.protocolVersion = source.protocolVersion;
        data->record.vendorId = source.vendorId;
        r = decodeRows(kEndpointRows, isWriter ? WRITER : READER, payload, length, ctx, *data);
    } catch (const std::bad_alloc &) {
        return failure(0, kOutOfMemory);
    }
    // On this path data may be partly filled with what was read before the failure, and it is not
    // to be used.
    if (!r.ok) {
        return r;
    }
    // The key hash stands in for a missing GUID and is not compared with one that is there.
    if (!ctx.seenGuid) {
        if (keyHash == nullptr) {
            return failure(MIG_RTPS_PID_ENDPOINT_GUID, "endpoint data without its GUID");
        }
        data->record.guid = *keyHash;
    }
    // Unlike the GUID, the names have no other source, so data without them is refused. What
    // counts is that the parameter was there; a name that is empty passes.
    if (!ctx.seenTopicName) {
        return failure(MIG_RTPS_PID_TOPIC_NAME, "endpoint data without its topic name");
    }
    if (!ctx.seenTypeName) {
        return failure(MIG_RTPS_PID_TYPE_NAME, "endpoint data without its type name");
    }
    // An endpoint shares the first three words with its participant, so {1, 2, 3, x} gives {1, 2,
    // 3} and the participant's object id. This also covers a peer that sent the parameter with
    // nothing but zeros.
    if (isZero(data->participantGuid)) {
        data->participantGuid = withObjectId(data->record.guid, MIG_RTPS_ENTITYID_PARTICIPANT);
    }
    return success();
}

// ---- Keys ---------------------------------------------------------------------------------------

void DISCWireData_keyHash(const MIGRtpsGuid &guid, std::uint8_t hash[16]) { OVXOsapiGuid_toOctets(&guid, hash); }

// The inverse of DISCWireData_keyHash. A GUID is just as long as a key hash, 16 octets, so it is
// stored as it is and can be had back in full.
MIGRtpsGuid DISCWireData_guidFromKeyHash(const std::uint8_t hash[16]) {
    MIGRtpsGuid guid{};
    OVXOsapiGuid_fromOctets(hash, &guid);
    return guid;
}

DISCWireDataResult DISCWireData_encodeKey(const MIGRtpsGuid &guid, bool participant, bool littleEndian,
                                          std::vector<std::uint8_t> *payload) {
    if (payload == nullptr) {
        return failure(0, "no payload to write");
    }
    try {
        Params out(littleEndian);
        // A list with the GUID as its one parameter, under the id that the full announcement uses
        // for it, which is where DISCWireData_decodeKey looks.
        writeGuid(out.add(participant ? MIG_RTPS_PID_PARTICIPANT_GUID : MIG_RTPS_PID_ENDPOINT_GUID), guid);
        return out.assemble(payload);
    } catch (const std::bad_alloc &) {
        return failure(0, kOutOfMemory);
    }
}

namespace {

struct KeySearch {
    // Has to be set before the walk; visit compares each parameter with it.
    std::uint16_t id;
    bool found = false;
    // The hash is kept apart from the GUID so that the choice between them can wait until the
    // whole list has been seen.
    bool foundHash = false;
    MIGRtpsGuid guid{};
    MIGRtpsGuid hash{};

    static bool visit(void *param, const MIGRtpsParameter &p) {
        auto *self = static_cast<KeySearch *>(param);
        if (p.id != self->id && p.id != MIG_RTPS_PID_KEY_HASH) {
            // Tells the walk that the parameter is unknown. For one marked must-understand this
            // leads to the status that DISCWireData_decodeKey lets pass.
            return false;
        }
        OVXCdrStream in = valueStream(p.value, p.length, p.littleEndian);
        MIGRtpsGuid g{};
        // A key hash holds a GUID in the same 16 octets as the GUID parameter does, so one reader
        // serves both.
        if (!readGuid(in, g)) {
            return true;  // too short: as if absent
        }
        // Nothing ends the search early, so if the same id occurs twice, the later value stays.
        if (p.id == self->id) {
            self->found = true;
            self->guid = g;
        } else {
            self->foundHash = true;
            self->hash = g;
        }
        return true;
    }
};

}  // namespace

DISCWireDataResult DISCWireData_decodeKey(const std::uint8_t *payload, std::size_t length, bool participant,
                                          const DISCWireDataSource &source, MIGRtpsGuid *guid) {
    if (guid == nullptr) {
        return failure(0, "no GUID to fill");
    }
    const std::uint8_t *list = nullptr;
    std::size_t listLength = 0;
    bool littleEndian = false;
    if (!MIGRtpsParameterList_fromPayload(payload, length, &list, &listLength, &littleEndian)) {
        return failure(0, "not a parameter-list payload");
    }
    KeySearch search;
    search.id = participant ? MIG_RTPS_PID_PARTICIPANT_GUID : MIG_RTPS_PID_ENDPOINT_GUID;
    // Only the key matters here: a must-understand parameter we do not know
    // does not hide it.
    const MIGRtpsParameterListResult r = MIGRtpsParameterList_walk(
        list, listLength, littleEndian, source.vendorId == MIG_RTPS_VENDOR_ID, KeySearch::visit, &search);
    // Any other status fails the call even if a GUID had been found before the list went wrong.
    if (r.status != MIG_RTPS_PARAMETER_LIST_OK && r.status != MIG_RTPS_PARAMETER_LIST_NOT_UNDERSTOOD) {
        return failure(r.failedId, MIGRtpsParameterListStatus_reason(r.status));
    }
    // Either will do, and the GUID parameter is preferred below whichever of the two came first in
    // the list.
    if (!search.found && !search.foundHash) {
        return failure(search.id, "key without a GUID");
    }
    *guid = search.found ? search.guid : search.hash;
    return success();
}

// ---- CDR payloads ------------------------------------------------------------------------------

namespace {

// A CDR payload being written: the encapsulation header of the byte order,
// then the body aligned from its own start.
struct CdrPayload {
    // Has to stay ahead of out, which is built on its address. For the same reason a copy of this
    // object would have a stream that still refers to the old vector.
    std::vector<std::uint8_t> bytes;
    OVXCdrStream out;

    explicit CdrPayload(bool littleEndian) : out(&bytes, OVXCdrEncodingVersion::XCDR1, littleEndian) {
        out.writeEncapsulation(littleEndian ? OVX_CDR_ENCAPSULATION_CDR_LE : OVX_CDR_ENCAPSULATION_CDR_BE);
    }
    DISCWireDataResult finish(std::vector<std::uint8_t> *payload) {
        // The writes before this go unchecked and are accounted for here. The payload is swapped
        // in after the test, so on failure it keeps its contents.
        if (out.failed()) {
            return failure(0, reasonOf(out));
        }
        payload->swap(bytes);
        return success();
    }
};

// The body of a CDR payload, aligned from its own start like every CDR
// body; nothing when the encapsulation header is unknown (senders differ
// in the id they give these payloads: only the byte-order bit counts).
std::optional<OVXCdrStream> cdrBody(const std::uint8_t *payload, std::size_t length) {
    bool little = false;
    // Tests the header alone; its byte-order bit then tells how the body is read.
    if (!OVXCdrEncapsulation_readHeader(payload, length, &little)) {
        return std::nullopt;
    }
    // Relies on the header's four octets being there, since length - 4 would wrap for anything
    // shorter. The new stream starts behind them, so that alignment counts from the body.
    return valueStream(payload + 4, length - 4, little);
}

// The generic message up to its class id. The two sequence numbers are
// CDR long longs; each lies 8-aligned from the body's start (after a GUID,
// and after a GUID, a sequence number and a GUID).
constexpr OVXCdrField kGenericMessageFields[] = {
    OVX_CDR_RECORD_FIELD(DISCWireGenericMessage, sourceGuid, kGuidFields, false),
    OVX_CDR_FIELD(U64, DISCWireGenericMessage, sequenceNumber),
    OVX_CDR_RECORD_FIELD(DISCWireGenericMessage, relatedSourceGuid, kGuidFields, false),
    OVX_CDR_FIELD(U64, DISCWireGenericMessage, relatedSequenceNumber),
    OVX_CDR_RECORD_FIELD(DISCWireGenericMessage, destinationParticipant, kGuidFields, false),
    OVX_CDR_RECORD_FIELD(DISCWireGenericMessage, destinationEndpoint, kGuidFields, false),
    OVX_CDR_RECORD_FIELD(DISCWireGenericMessage, sourceEndpoint, kGuidFields, false),
};

}  // namespace

// ---- Participant messages -----------------------------------------------------------------------

DISCWireDataResult DISCWireData_encodeParticipantMessage(const DISCWireParticipantMessage &message, bool littleEndian,
                                                         std::vector<std::uint8_t> *payload) {
    if (payload == nullptr) {
        return failure(0, "no payload to write");
    }
    // Keeps the cast to 32 bits below exact and leaves some room in a 32-bit length for what goes
    // before the data.
    if (message.data.size() > 0xffff0000u) {
        return failure(0, kValueTooLong);
    }
    try {
        std::vector<std::uint8_t> bytes;
        OVXCdrStream out(&bytes, OVXCdrEncodingVersion::XCDR1, littleEndian);
        // Borrows the message's data, which is not copied until the record is written.
        const PRESPsParticipantMessageRecord record{message.prefix, message.kind, message.data.data(),
                                                    static_cast<std::uint32_t>(message.data.size())};
        // Unlike CdrPayload, nothing is written ahead of the record here. The header is left to
        // this call, as the decoder hands its counterpart the payload from the first octet.
        if (!PRESPsParticipantMessage_write(out, record)) {
            return failure(0, reasonOf(out));
        }
        payload->swap(bytes);
        return success();
    } catch (const std::bad_alloc &) {
        return failure(0, kOutOfMemory);
    }
}

DISCWireDataResult DISCWireData_decodeParticipantMessage(const std::uint8_t *payload, std::size_t length,
                                                         const DISCWireDataLimits *limits,
                                                         DISCWireParticipantMessage *message) {
    if (message == nullptr) {
        return failure(0, "no participant message to fill");
    }
    const DDS_Long max = (limits != nullptr ? *limits : DISC_WIRE_DATA_LIMITS_DEFAULT).octetSequenceMaxLength;
    PRESPsParticipantMessageRecord record;
    // Returns null when all is well and the reason otherwise. A negative limit becomes a very
    // large unsigned one in the cast and so bounds nothing.
    if (const char *e = PRESPsParticipantMessage_read(payload, length, static_cast<std::uint32_t>(max), &record)) {
        return failure(0, reasonOfText(e));
    }
    try {
        // The record borrows its data, so the octets are copied into a vector that the message
        // owns.
        message->data.assign(record.data, record.data + record.dataLength);
    } catch (const std::bad_alloc &) {
        return failure(0, kOutOfMemory);
    }
    // Set after the step that can run out of memory, so that a failure does not leave a new prefix
    // and kind beside the old data.
    message->prefix = record.prefix;
    message->kind = record.kind;
    return success();
}

// ---- Participant generic messages -------------------------------------------------------------

DISCWireDataResult DISCWireData_encodeGenericMessage(const DISCWireGenericMessage &message, bool littleEndian,
                                                     std::vector<std::uint8_t> *payload) {
    if (payload == nullptr) {
        return failure(0, "no payload to write");
    }
    try {
        CdrPayload p(littleEndian);
        OVXCdrStream &o = p.out;
        // The fixed head takes 16 + 8 + 16 + 8 + 3 * 16 = 96 octets. The sequence numbers lie at
        // 16 and 40, both multiples of 8, so there is no padding in it.
        OVXCdr_writeFields(o, kGenericMessageFields, &message);
        o.writeString(message.classId);
        // The tokens follow their count one after another, each beginning with the length of its
        // class id. The check for a failed write is left to finish.
        o.writeU32(static_cast<std::uint32_t>(message.data.size()));
        for (const DISCWireToken &t : message.data) {
            writeToken(o, t);
        }
        return p.finish(payload);
    } catch (const std::bad_alloc &) {
        return failure(0, kOutOfMemory);
    }
}

DISCWireDataResult DISCWireData_decodeGenericMessage(const std::uint8_t *payload, std::size_t length,
                                                     const DISCWireDataLimits *limits,
                                                     DISCWireGenericMessage *message) {
    if (message == nullptr) {
        return failure(0, "no generic message to fill");
    }
    std::optional<OVXCdrStream> body = cdrBody(payload, length);
    if (!body) {
        return failure(0, "not a CDR payload");
    }
    OVXCdrStream &in = *body;
    const DISCWireDataLimits &l = limits != nullptr ? *limits : DISC_WIRE_DATA_LIMITS_DEFAULT;
    // Decoded into a local that is moved out at the very end, so the caller's message stays as it
    // was on every failure.
    DISCWireGenericMessage m;
    bool ok = false;
    try {
        std::uint32_t count = 0;
        // A token takes at least its class id's length and two counts.
        ok = OVXCdr_readFields(in, kGenericMessageFields, &m) && in.readString(m.classId, bound(l.nameMaxLength)) &&
             in.readCount(count, 12, bound(l.propertyListMaxLength));
        if (ok) {
            // The limit for property lists bounds the number of tokens as well, 64 by default.
            // Each token then applies the same limit to its own two lists.
            m.data.resize(count);
            for (DISCWireToken &t : m.data) {
                // The assignment inside the condition is meant: it carries a token's failure out
                // of the loop to the test below.
                if (!(ok = readToken(in, &t, l))) {
                    break;
                }
            }
        }
    } catch (const std::bad_alloc &) {
        return failure(0, kOutOfMemory);
    }
    if (!ok) {
        // The reason comes from the stream, which is the same object the tokens were read from, so
        // it is that of the read that failed.
        return failure(0, reasonOf(in));
    }
    *message = std::move(m);
    return success();
}
