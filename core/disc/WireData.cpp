// The discovery parameter lists. One table per announcement kind lists
// every parameter with its encoder and its decoder, so that what is written
// and what is read cannot drift apart; the value codecs below are shared by
// every table.
#include "core/disc/WireData.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "core/cdr/CdrStream.h"
#include "core/cdr/CdrParameters.h"
#include "core/pres/endpoint/PsParticipantMessage.h"
#include "core/rtps/ParameterList.h"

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

const char *const TRUNCATED = "parameter shorter than its value";
const char *const NO_TERMINATOR = "string without its terminator";
const char *const EMBEDDED_NUL = "string with a terminator inside";
const char *const STRING_TOO_LONG = "string longer than its bound";
const char *const SEQUENCE_TOO_LONG = "sequence longer than its bound";
const char *const NEGATIVE_DURATION = "negative duration";
const char *const TOO_MANY_LOCATORS = "more locators than the list holds";
const char *const BAD_ENUM = "enumeration value out of range";
const char *const OUT_OF_MEMORY = "out of memory";
const char *const VALUE_TOO_LONG = "value longer than a parameter holds";

// The longest value a parameter holds.
constexpr std::size_t PARAMETER_VALUE_MAX_LENGTH = 0xfffc;

DISCWireDataResult success() { return {true, 0, ""}; }
DISCWireDataResult failure(std::uint16_t id, const char *reason) { return {false, id, reason}; }

// ---- Durations ------------------------------------------------------------------------------
// The wire's Duration_t is {int32 seconds, uint32 fraction}; infinity is
// {0x7fffffff, 0xffffffff}, the core's is OVX_NTP_TIME_INFINITE.

constexpr std::int32_t WIRE_INFINITE_SEC = 0x7fffffff;

void durationToWire(const OVXNtpTime &t, std::int32_t *sec, std::uint32_t *frac) {
    if (t.sec >= WIRE_INFINITE_SEC) {
        *sec = WIRE_INFINITE_SEC;
        *frac = 0xffffffffu;
        return;
    }
    *sec = static_cast<std::int32_t>(t.sec < INT32_MIN ? INT32_MIN : t.sec);
    *frac = t.frac;
}

// ---- Reading one value ------------------------------------------------------------------------

// This file's name for each failure the stream reports: a value cut short
// is a parameter shorter than its value, the rest keep the stream's words.
const char *reasonOf(const char *streamReason) {
    if (streamReason == OVX_CDR_TRUNCATED || streamReason == OVX_CDR_FAILED) {
        return TRUNCATED;
    }
    return streamReason == OVX_CDR_NO_MEMORY ? OUT_OF_MEMORY : streamReason;
}

// What discovery data tolerates: peers send empty strings without their
// terminator and cut the padding at the end of a value.
OVXCdrStream valueStream(const std::uint8_t *value, std::size_t length, bool littleEndian) {
    OVXCdrStream s(value, length, OVXCdrEncodingVersion::XCDR1, littleEndian);
    OVXCdrLimits limits;
    limits.emptyStringWithoutTerminator = true;
    limits.endCountsAligned = true;
    s.setLimits(limits);
    return s;
}

// One parameter's value (or a CDR body) read through a stream whose origin
// is its start, with the bounds given as the limits' signed lengths (a
// negative bound is none) and failures given as this file's reasons.
class ValueReader {
public:
    explicit ValueReader(const OVXCdrStream &s) : s_(s) {}
    explicit ValueReader(const MIGRtpsParameter &p) : s_(valueStream(p.value, p.length, p.littleEndian)) {}

    bool littleEndian() const { return s_.littleEndian(); }
    std::size_t remaining() const { return s_.remaining(); }

    const char *u8(std::uint8_t *v) { return check(s_.readU8(*v)); }
    const char *u16(std::uint16_t *v) { return check(s_.readU16(*v)); }
    const char *u32(std::uint32_t *v) { return check(s_.readU32(*v)); }
    const char *i64(std::int64_t *v) { return check(s_.readI64(*v)); }
    // A 32-bit word into a core field of any signedness (the bits stay).
    template <typename T>
    const char *i32(T *v) {
        std::int32_t w = 0;
        const char *e = check(s_.readI32(w));
        if (e == nullptr) {
            *v = static_cast<T>(w);
        }
        return e;
    }
    template <typename T>
    const char *boolean(T *v) {
        bool b = false;
        const char *e = check(s_.readBool(b));
        if (e == nullptr) {
            *v = static_cast<T>(b ? 1 : 0);
        }
        return e;
    }
    // A 32-bit enumeration that must lie in [low, high].
    const char *enumeration(DDS_Long *v, std::uint32_t low, std::uint32_t high) {
        std::uint32_t w = 0;
        if (const char *e = u32(&w)) {
            return e;
        }
        if (w < low || w > high) {
            return BAD_ENUM;
        }
        *v = static_cast<DDS_Long>(w);
        return nullptr;
    }
    const char *raw(std::uint8_t *out, std::size_t count) { return check(s_.readBytes(out, count)); }
    const char *guid(MIGRtpsGuid *g) {
        std::uint8_t o[16];
        if (const char *e = raw(o, sizeof o)) {
            return e;
        }
        OVXOsapiGuid_fromOctets(o, g);
        return nullptr;
    }
    const char *duration(OVXNtpTime *t) {
        std::int32_t sec = 0;
        std::uint32_t frac = 0;
        if (const char *e = check(s_.readI32(sec) && s_.readU32(frac))) {
            return e;
        }
        if (sec == WIRE_INFINITE_SEC) {
            *t = OVX_NTP_TIME_INFINITE;
        } else if (sec < 0) {
            return NEGATIVE_DURATION;
        } else {
            *t = OVXNtpTime{sec, frac};
        }
        return nullptr;
    }
    const char *string(std::string *s, DDS_Long max) { return check(s_.readString(*s, bound(max))); }
    const char *count(std::uint32_t *c, DDS_Long max, std::size_t minElement) {
        return check(s_.readCount(*c, minElement, bound(max)));
    }
    const char *octets(std::vector<DDS_Octet> *v, DDS_Long max) { return check(s_.readOctetSequence(*v, bound(max))); }
    const char *strings(std::vector<std::string> *v, DDS_Long maxCount, DDS_Long maxLength) {
        std::uint32_t c = 0;
        if (const char *e = count(&c, maxCount, 4)) {
            return e;
        }
        v->assign(c, std::string());
        for (std::string &s : *v) {
            if (const char *e = string(&s, maxLength)) {
                return e;
            }
        }
        return nullptr;
    }
    const char *pairs(std::vector<std::pair<std::string, std::string>> *v, DDS_Long maxCount, DDS_Long maxLength) {
        std::uint32_t c = 0;
        if (const char *e = count(&c, maxCount, 8)) {
            return e;
        }
        v->assign(c, {});
        for (auto &p : *v) {
            if (const char *e = string(&p.first, maxLength)) {
                return e;
            }
            if (const char *e = string(&p.second, maxLength)) {
                return e;
            }
        }
        return nullptr;
    }

private:
    static std::uint32_t bound(DDS_Long max) { return static_cast<std::uint32_t>(max); }
    const char *check(bool ok) const { return ok ? nullptr : reasonOf(s_.failure()); }

    OVXCdrStream s_;
};

// ---- Writing one value --------------------------------------------------------------------------

// A value written into a stream whose origin is its start; failures (no
// memory, a value too long) stay in the stream.
class ValueWriter {
public:
    explicit ValueWriter(OVXCdrStream &s) : s_(s) {}

    void u8(std::uint8_t v) { s_.writeU8(v); }
    void u16(std::uint16_t v) { s_.writeU16(v); }
    void u32(std::uint32_t v) { s_.writeU32(v); }
    void i32(DDS_Long v) { s_.writeI32(v); }
    void i64(std::int64_t v) { s_.writeI64(v); }
    void boolean(bool v) { s_.writeBool(v); }
    void raw(const void *p, std::size_t n) { s_.writeBytes(p, n); }
    void guid(const MIGRtpsGuid &g) {
        DDS_Octet o[16];
        OVXOsapiGuid_toOctets(&g, o);
        raw(o, sizeof o);
    }
    void duration(const OVXNtpTime &t) {
        std::int32_t sec = 0;
        std::uint32_t frac = 0;
        durationToWire(t, &sec, &frac);
        s_.writeI32(sec);
        s_.writeU32(frac);
    }
    void string(const std::string &s) { s_.writeString(s); }
    void string(const char *s, std::size_t n) { s_.writeString(s, n); }
    void string(const char *s) { s_.writeString(s, std::strlen(s)); }
    void octets(const DDS_Octet *p, std::size_t n) { s_.writeOctetSequence(p, n); }
    void octets(const std::vector<DDS_Octet> &v) { s_.writeOctetSequence(v.data(), v.size()); }
    void strings(const std::vector<std::string> &v) {
        u32(static_cast<std::uint32_t>(v.size()));
        for (const std::string &s : v) {
            string(s);
        }
    }
    void pairs(const std::vector<std::pair<std::string, std::string>> &v) {
        u32(static_cast<std::uint32_t>(v.size()));
        for (const auto &p : v) {
            string(p.first);
            string(p.second);
        }
    }
    void locator(const OVXNetioLocator &l) {
        if (std::uint8_t *at = s_.writeView(MIG_RTPS_LOCATOR_LENGTH)) {
            MIGRtpsLocator_write(l, s_.littleEndian(), at);
        }
    }

private:
    OVXCdrStream &s_;
};

// The parameters of one PL_CDR payload, written in the order added: add
// closes the previous value and opens the next.
class Params {
public:
    explicit Params(bool littleEndian)
        : stream_(&bytes_, OVXCdrEncodingVersion::XCDR1, littleEndian), writer_(stream_, OVX_CDR_RTPS_PARAMETERS),
          value_(stream_) {
        stream_.writeEncapsulation(littleEndian ? OVX_CDR_ENCAPSULATION_PL_CDR_LE : OVX_CDR_ENCAPSULATION_PL_CDR_BE);
    }
    bool littleEndian() const { return stream_.littleEndian(); }

    // The value of a new parameter, written by the caller.
    ValueWriter &add(std::uint16_t id) {
        close();
        writer_.open(id);
        openId_ = id;
        open_ = true;
        return value_;
    }

    // The payload, untouched on failure.
    DISCWireDataResult assemble(std::vector<std::uint8_t> *payload) {
        close();
        writer_.finish();
        if (stream_.failed()) {
            return stream_.failure() == OVX_CDR_NO_MEMORY ? failure(0, OUT_OF_MEMORY)
                                                           : failure(failedId_, VALUE_TOO_LONG);
        }
        payload->swap(bytes_);
        return success();
    }

private:
    void close() {
        if (open_ && !writer_.close() && failedId_ == 0) {
            failedId_ = openId_;
        }
        open_ = false;
    }

    std::vector<std::uint8_t> bytes_;
    OVXCdrStream stream_;
    OVXCdrParameterWriter writer_;
    ValueWriter value_;
    std::uint16_t openId_ = 0;
    std::uint16_t failedId_ = 0;
    bool open_ = false;
};

// ---- What a decode knows besides the octets ---------------------------------------------------

struct Ctx {
    const DISCWireDataLimits &limits;
    const DISCWireDataSource &source;
    bool fromOurVendor;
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
    return ctx.fromOurVendor && kind >= 0x01000000;
}

const char *readLocator(ValueReader &in, PRESLocatorQosPolicy *list, DDS_Long capacity, const Ctx &ctx) {
    std::uint8_t o[MIG_RTPS_LOCATOR_LENGTH];
    if (const char *e = in.raw(o, sizeof o)) {
        return e;
    }
    OVXNetioLocator l;
    MIGRtpsLocator_read(o, in.littleEndian(), &l);
    if (!usableLocatorKind(l.kind, ctx)) {
        return nullptr;
    }
    if (list->count >= capacity) {
        return TOO_MANY_LOCATORS;
    }
    list->locators[list->count++] = l;
    return nullptr;
}

void writeLocators(Params &out, std::uint16_t id, const PRESLocatorQosPolicy &list, DDS_Long capacity) {
    const DDS_Long n = std::min<DDS_Long>(std::max<DDS_Long>(list.count, 0), capacity);
    for (DDS_Long i = 0; i < n; ++i) {
        out.add(id).locator(list.locators[i]);
    }
}

// Version and vendor: two octets, high octet first.
void writeTwoOctets(Params &out, std::uint16_t id, DDS_UnsignedShort v) {
    ValueWriter &o = out.add(id);
    o.u8(static_cast<std::uint8_t>(v >> 8));
    o.u8(static_cast<std::uint8_t>(v));
}

const char *readTwoOctets(ValueReader &in, DDS_UnsignedShort *v) {
    std::uint8_t o[2];
    if (const char *e = in.raw(o, 2)) {
        return e;
    }
    *v = static_cast<DDS_UnsignedShort>((o[0] << 8) | o[1]);
    return nullptr;
}

void writeProductVersion(Params &out, const PRESProductVersion &v) {
    const std::uint8_t o[4] = {v.major, v.minor, v.release, v.revision};
    out.add(DISC_WIRE_PID_PRODUCT_VERSION).raw(o, 4);
}

const char *readProductVersion(ValueReader &in, PRESProductVersion *v) {
    std::uint8_t o[4];
    if (const char *e = in.raw(o, 4)) {
        return e;
    }
    *v = PRESProductVersion{o[0], o[1], o[2], o[3]};
    return nullptr;
}

// ---- Security tokens and protection info --------------------------------------------------------

void writeToken(ValueWriter &o, const DISCWireToken &t) {
    o.string(t.classId);
    o.pairs(t.properties);
    o.u32(static_cast<std::uint32_t>(t.binaryProperties.size()));
    for (const auto &[name, value] : t.binaryProperties) {
        o.string(name);
        o.octets(value);
    }
}

const char *readToken(ValueReader &in, DISCWireToken *t, const DISCWireDataLimits &limits) {
    if (const char *e = in.string(&t->classId, limits.nameMaxLength)) {
        return e;
    }
    if (const char *e = in.pairs(&t->properties, limits.propertyListMaxLength, limits.propertyStringMaxLength)) {
        return e;
    }
    std::uint32_t c = 0;
    if (const char *e = in.count(&c, limits.propertyListMaxLength, 8)) {
        return e;
    }
    t->binaryProperties.assign(c, {});
    for (auto &[name, value] : t->binaryProperties) {
        if (const char *e = in.string(&name, limits.propertyStringMaxLength)) {
            return e;
        }
        if (const char *e = in.octets(&value, limits.octetSequenceMaxLength)) {
            return e;
        }
    }
    return nullptr;
}

void writeSecurityInfo(Params &out, std::uint16_t id, const DISCWireSecurityInfo &info) {
    ValueWriter &o = out.add(id);
    o.u32(info.attributes);
    o.u32(info.pluginAttributes);
}

const char *readSecurityInfo(ValueReader &in, DISCWireSecurityInfo *info) {
    if (const char *e = in.u32(&info->attributes)) {
        return e;
    }
    return in.u32(&info->pluginAttributes);
}

// ---- The tables ---------------------------------------------------------------------------------

// Which announcements a row belongs to.
enum : unsigned { WRITER = 1u, READER = 2u, ENDPOINT = WRITER | READER, PARTICIPANT = 4u };

// One parameter. encode adds it (or several, or none when there is nothing
// to say); decode reads one occurrence into the target.
template <typename Source, typename Target>
struct Row {
    std::uint16_t id;
    unsigned kinds;
    void (*encode)(Params &out, const Source &s);
    const char *(*decode)(ValueReader &in, Target &t, Ctx &ctx);
};

// The walk's visitor: dispatches each parameter to its row and keeps the
// first failure.
template <typename Source, typename Target>
struct Decoder {
    const Row<Source, Target> *rows;
    std::size_t rowCount;
    unsigned kind;
    Target *target;
    Ctx *ctx;
    std::uint16_t failedId = 0;
    const char *failedReason = nullptr;

    static bool visit(void *param, const MIGRtpsParameter &p) {
        auto *self = static_cast<Decoder *>(param);
        for (std::size_t i = 0; i < self->rowCount; ++i) {
            const Row<Source, Target> &row = self->rows[i];
            if (row.id != p.id || (row.kinds & self->kind) == 0) {
                continue;
            }
            if (self->failedReason != nullptr) {
                return true;
            }
            ValueReader in(p);
            const char *e = nullptr;
            try {
                e = row.decode(in, *self->target, *self->ctx);
            } catch (const std::bad_alloc &) {
                e = OUT_OF_MEMORY;
            }
            if (e != nullptr) {
                self->failedId = p.id;
                self->failedReason = e;
            }
            return true;
        }
        return false;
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
        for (const Row<Source, Target> &row : rows) {
            if ((row.kinds & kind) != 0 && row.encode != nullptr) {
                row.encode(out, s);
            }
        }
        return out.assemble(payload);
    } catch (const std::bad_alloc &) {
        return failure(0, OUT_OF_MEMORY);
    }
}

template <typename Source, typename Target, std::size_t N>
DISCWireDataResult decodeRows(const Row<Source, Target> (&rows)[N], unsigned kind, const std::uint8_t *payload,
                              std::size_t length, Ctx &ctx, Target &target) {
    const std::uint8_t *list = nullptr;
    std::size_t listLength = 0;
    bool littleEndian = false;
    if (!MIGRtpsParameterList_fromPayload(payload, length, &list, &listLength, &littleEndian)) {
        return failure(0, "not a parameter-list payload");
    }
    Decoder<Source, Target> d{rows, N, kind, &target, &ctx};
    const MIGRtpsParameterListResult r = MIGRtpsParameterList_walk(list, listLength, littleEndian, ctx.fromOurVendor,
                                                                   Decoder<Source, Target>::visit, &d);
    if (d.failedReason != nullptr) {
        return failure(d.failedId, d.failedReason);
    }
    if (r.status != MIG_RTPS_PARAMETER_LIST_OK) {
        return failure(r.failedId, MIGRtpsParameterListStatus_reason(r.status));
    }
    return success();
}

Ctx makeCtx(const DISCWireDataSource &source, const DISCWireDataLimits *limits) {
    return Ctx{limits != nullptr ? *limits : DISC_WIRE_DATA_LIMITS_DEFAULT, source, source.vendorId == MIG_RTPS_VENDOR_ID};
}

}  // namespace

// ---- Participants ---------------------------------------------------------------------------------

struct ParticipantSource {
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
    static const PRow ROWS[];

    static void prepare(D &d, const DISCWireDataSource &source) {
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

constexpr DDS_Long METATRAFFIC_MULTICAST_CAPACITY = 4;
constexpr DDS_Long LOCATOR_CAPACITY = PRES_LOCATOR_LIST_MAX_LENGTH;

template <std::size_t N>
bool anyNonZero(const DDS_UnsignedLong (&words)[N]) {
    return std::any_of(words, words + N, [](DDS_UnsignedLong w) { return w != 0; });
}

template <std::size_t N>
void writeWords(Params &out, std::uint16_t id, const DDS_UnsignedLong (&words)[N]) {
    if (anyNonZero(words)) {
        ValueWriter &o = out.add(id);
        for (DDS_UnsignedLong w : words) {
            o.u32(w);
        }
    }
}

template <std::size_t N>
const char *readWords(ValueReader &in, DDS_UnsignedLong (&words)[N]) {
    for (DDS_UnsignedLong &w : words) {
        if (const char *e = in.i32(&w)) {
            return e;
        }
    }
    return nullptr;
}

// Only the propagated properties leave the participant.
void writeProperties(Params &out, const PRESSequenceProperty &properties) {
    std::vector<std::pair<std::string, std::string>> list;
    for (DDS_Long i = 0; properties.elements != nullptr && i < properties.length; ++i) {
        const PRESProperty &e = properties.elements[i];
        if (e.propagate != 0 && e.name != nullptr) {
            list.emplace_back(e.name, e.value != nullptr ? e.value : "");
        }
    }
    if (!list.empty()) {
        out.add(MIG_RTPS_PID_PROPERTY_LIST).pairs(list);
    }
}

void writeOptionalU32(Params &out, std::uint16_t id, DDS_UnsignedLong v) {
    if (v != 0) {
        out.add(id).u32(v);
    }
}

}  // namespace

#define P_ROW(id, enc, dec)                                                                          \
    {                                                                                                \
        id, PARTICIPANT, [](Params &out, const ParticipantSource &s) { enc; },                          \
            [](ValueReader &in, D &d, Ctx &ctx) -> const char * {                                             \
                (void)ctx;                                                                           \
                dec;                                                                                 \
            }                                                                                        \
    }

const DISCWireParticipantAccess::PRow DISCWireParticipantAccess::ROWS[] = {
    P_ROW(MIG_RTPS_PID_PARTICIPANT_GUID, out.add(MIG_RTPS_PID_PARTICIPANT_GUID).guid(s.guid), {
        ctx.seenGuid = true;
        return in.guid(&d.guid);
    }),
    P_ROW(MIG_RTPS_PID_PROTOCOL_VERSION, writeTwoOctets(out, MIG_RTPS_PID_PROTOCOL_VERSION, s.p.protocolVersion),
          return readTwoOctets(in, &d.parameter.protocolVersion)),
    P_ROW(MIG_RTPS_PID_VENDORID, writeTwoOctets(out, MIG_RTPS_PID_VENDORID, s.p.vendorId),
          return readTwoOctets(in, &d.parameter.vendorId)),
    P_ROW(MIG_RTPS_PID_DOMAIN_ID, out.add(MIG_RTPS_PID_DOMAIN_ID).i32(s.p.domainId),
          return in.i32(&d.parameter.domainId)),
    P_ROW(
        MIG_RTPS_PID_DOMAIN_TAG,
        if (s.p.domainTag != nullptr && s.p.domainTag[0] != '\0') { out.add(MIG_RTPS_PID_DOMAIN_TAG).string(s.p.domainTag); },
        {
            d.hasDomainTag_ = true;
            return in.string(&d.domainTag_, ctx.limits.domainTagMaxLength);
        }),
    P_ROW(MIG_RTPS_PID_BUILTIN_ENDPOINT_SET, out.add(MIG_RTPS_PID_BUILTIN_ENDPOINT_SET).u32(s.p.builtinEndpointMask), return in.i32(&d.parameter.builtinEndpointMask)),
    P_ROW(MIG_RTPS_PID_PARTICIPANT_LEASE_DURATION,
          out.add(MIG_RTPS_PID_PARTICIPANT_LEASE_DURATION).duration(s.p.leaseDuration),
          return in.duration(&d.parameter.leaseDuration)),
    P_ROW(MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR,
          writeLocators(out, MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR, s.p.metatrafficUnicastLocators,
                        LOCATOR_CAPACITY),
          return readLocator(in, &d.parameter.metatrafficUnicastLocators, LOCATOR_CAPACITY, ctx)),
    P_ROW(MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR,
          writeLocators(out, MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR, s.p.metatrafficMulticastLocators,
                        METATRAFFIC_MULTICAST_CAPACITY),
          return readLocator(in, &d.parameter.metatrafficMulticastLocators, METATRAFFIC_MULTICAST_CAPACITY, ctx)),
    P_ROW(MIG_RTPS_PID_DEFAULT_UNICAST_LOCATOR,
          writeLocators(out, MIG_RTPS_PID_DEFAULT_UNICAST_LOCATOR, s.p.defaultUnicastLocators, LOCATOR_CAPACITY),
          return readLocator(in, &d.parameter.defaultUnicastLocators, LOCATOR_CAPACITY, ctx)),
    P_ROW(
        MIG_RTPS_PID_DEFAULT_MULTICAST_LOCATOR,
        if (s.defaultMulticast != nullptr) {
            writeLocators(out, MIG_RTPS_PID_DEFAULT_MULTICAST_LOCATOR, *s.defaultMulticast, LOCATOR_CAPACITY);
        },
        return readLocator(in, &d.defaultMulticastLocators, LOCATOR_CAPACITY, ctx)),
    P_ROW(
        MIG_RTPS_PID_EXPECTS_INLINE_QOS, if (s.expectsInlineQos) { out.add(MIG_RTPS_PID_EXPECTS_INLINE_QOS).boolean(true); },
        return in.boolean(&d.expectsInlineQos)),
    P_ROW(
        MIG_RTPS_PID_USER_DATA,
        if (s.p.userData.buffer != nullptr && s.p.userData.length > 0) {
            out.add(MIG_RTPS_PID_USER_DATA).octets(s.p.userData.buffer, static_cast<std::size_t>(s.p.userData.length));
        },
        return in.octets(&d.userData_, ctx.limits.octetSequenceMaxLength)),
    P_ROW(MIG_RTPS_PID_PROPERTY_LIST, writeProperties(out, s.p.properties),
          return in.pairs(&d.properties_, ctx.limits.propertyListMaxLength, ctx.limits.propertyStringMaxLength)),
    P_ROW(
        MIG_RTPS_PID_ENTITY_NAME,
        if (s.p.entityName.name != nullptr) { out.add(MIG_RTPS_PID_ENTITY_NAME).string(s.p.entityName.name); },
        {
            d.hasName_ = true;
            return in.string(&d.name_, ctx.limits.nameMaxLength);
        }),
    // Ours.
    P_ROW(DISC_WIRE_PID_PRODUCT_VERSION, writeProductVersion(out, s.p.productVersion),
          return readProductVersion(in, &d.parameter.productVersion)),
    P_ROW(
        DISC_WIRE_PID_ROLE_NAME,
        if (s.p.entityName.role_name != nullptr) { out.add(DISC_WIRE_PID_ROLE_NAME).string(s.p.entityName.role_name); },
        {
            d.hasRoleName_ = true;
            return in.string(&d.roleName_, ctx.limits.nameMaxLength);
        }),
    P_ROW(
        DISC_WIRE_PID_SERVICE_KIND, if (s.p.serviceKind != 0) { out.add(DISC_WIRE_PID_SERVICE_KIND).i32(s.p.serviceKind); },
        return in.i32(&d.parameter.serviceKind)),
    P_ROW(
        DISC_WIRE_PID_TRANSPORT_INFO,
        if (s.p.transportInfo.buffer != nullptr && s.p.transportInfo.length > 0) {
            ValueWriter &o = out.add(DISC_WIRE_PID_TRANSPORT_INFO);
            o.u32(static_cast<std::uint32_t>(s.p.transportInfo.length));
            for (DDS_Long i = 0; i < s.p.transportInfo.length; ++i) {
                o.i32(s.p.transportInfo.buffer[i].classId);
                o.i32(s.p.transportInfo.buffer[i].messageSizeMax);
            }
        },
        {
            std::uint32_t c = 0;
            if (const char *e = in.count(&c, ctx.limits.transportInfoMaxLength, 8)) {
                return e;
            }
            d.transportInfo_.assign(c, PRESTransportInfo{});
            for (PRESTransportInfo &t : d.transportInfo_) {
                if (const char *e = in.i32(&t.classId)) {
                    return e;
                }
                if (const char *e = in.i32(&t.messageSizeMax)) {
                    return e;
                }
            }
            return nullptr;
        }),
    P_ROW(
        DISC_WIRE_PID_REACHABILITY_LEASE_DURATION,
        if (s.p.reachabilityLeaseDuration.sec != 0 || s.p.reachabilityLeaseDuration.frac != 0) {
            out.add(DISC_WIRE_PID_REACHABILITY_LEASE_DURATION).duration(s.p.reachabilityLeaseDuration);
        },
        return in.duration(&d.parameter.reachabilityLeaseDuration)),
    P_ROW(DISC_WIRE_PID_VENDOR_BUILTIN_ENDPOINT_SET,
          writeOptionalU32(out, DISC_WIRE_PID_VENDOR_BUILTIN_ENDPOINT_SET, s.p.vendorBuiltinEndpointMask), return in.i32(&d.parameter.vendorBuiltinEndpointMask)),
    P_ROW(DISC_WIRE_PID_EXTENDED_BUILTIN_ENDPOINT_SET,
          writeOptionalU32(out, DISC_WIRE_PID_EXTENDED_BUILTIN_ENDPOINT_SET, s.p.extendedBuiltinEndpointMask), return in.i32(&d.parameter.extendedBuiltinEndpointMask)),
    P_ROW(DISC_WIRE_PID_TRUST_PROTECTION_INFO,
          writeWords(out, DISC_WIRE_PID_TRUST_PROTECTION_INFO, s.p.trustProtectionInfo),
          return readWords(in, d.parameter.trustProtectionInfo)),
    P_ROW(DISC_WIRE_PID_TRUST_ALGORITHM_INFO, writeWords(out, DISC_WIRE_PID_TRUST_ALGORITHM_INFO, s.p.trustAlgorithmInfo),
          return readWords(in, d.parameter.trustAlgorithmInfo)),
    P_ROW(
        DISC_WIRE_PID_PARTICIPANT_PARTITION,
        if (s.p.partition.buffer != nullptr && s.p.partition.length > 0) {
            out.add(DISC_WIRE_PID_PARTICIPANT_PARTITION)
                .string(s.p.partition.buffer,
                        strnlen(s.p.partition.buffer, static_cast<std::size_t>(s.p.partition.length)));
        },
        return in.string(&d.partition_,
                         std::min<DDS_Long>(ctx.limits.partitionMaxCount * (ctx.limits.partitionNameMaxLength + 1),
                                            0xfff0))),
    // Secure participants.
    P_ROW(
        DISC_WIRE_PID_IDENTITY_TOKEN,
        if (s.security != nullptr && s.security->hasIdentityToken) {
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
            writeSecurityInfo(out, DISC_WIRE_PID_PARTICIPANT_SECURITY_INFO, s.security->info);
        },
        {
            d.security.hasInfo = true;
            return readSecurityInfo(in, &d.security.info);
        }),
};

DISCWireParticipantData::DISCWireParticipantData() { bind(); }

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
        bind();
    }
    return *this;
}

void DISCWireParticipantData::bind() {
    parameter.domainTag = hasDomainTag_ ? domainTag_.c_str() : nullptr;
    const auto transportCount = static_cast<DDS_Long>(transportInfo_.size());
    parameter.transportInfo = {transportCount, transportCount, transportInfo_.empty() ? nullptr : transportInfo_.data()};
    const auto userDataLength = static_cast<DDS_Long>(userData_.size());
    parameter.userData = {userDataLength, userDataLength, userData_.empty() ? nullptr : userData_.data()};
    propertyElements_.clear();
    propertyElements_.reserve(properties_.size());
    for (auto &p : properties_) {
        propertyElements_.push_back({p.first.data(), p.second.data(), 1});
    }
    const auto propertyCount = static_cast<DDS_Long>(propertyElements_.size());
    parameter.properties = {propertyCount, propertyCount,
                            propertyElements_.empty() ? nullptr : propertyElements_.data(), nullptr, 0};
    parameter.entityName = {hasName_ ? name_.data() : nullptr, hasRoleName_ ? roleName_.data() : nullptr};
    parameter.partition = {static_cast<DDS_Long>(partition_.size() + 1), static_cast<DDS_Long>(partition_.size()),
                           partition_.data()};
}

DISCWireDataResult DISCWireData_encodeParticipant(const MIGRtpsGuid &guid, const DISCParticipantParameter &parameter,
                                                  const PRESLocatorQosPolicy *defaultMulticastLocators,
                                                  bool littleEndian, std::vector<std::uint8_t> *payload) {
    const ParticipantSource s{guid, parameter, defaultMulticastLocators, false, nullptr};
    return encodeRows(DISCWireParticipantAccess::ROWS, PARTICIPANT, s, littleEndian, payload);
}

DISCWireDataResult DISCWireData_encodeParticipantData(const DISCWireParticipantData &data, bool littleEndian,
                                                      std::vector<std::uint8_t> *payload) {
    const ParticipantSource s{data.guid, data.parameter, &data.defaultMulticastLocators, data.expectsInlineQos,
                              &data.security};
    return encodeRows(DISCWireParticipantAccess::ROWS, PARTICIPANT, s, littleEndian, payload);
}

DISCWireDataResult DISCWireData_decodeParticipant(const std::uint8_t *payload, std::size_t length,
                                                  const DISCWireDataSource &source, const MIGRtpsGuid *keyHash,
                                                  const DISCWireDataLimits *limits, DISCWireParticipantData *data) {
    if (data == nullptr) {
        return failure(0, "no participant data to fill");
    }
    Ctx ctx = makeCtx(source, limits);
    DISCWireDataResult r = success();
    try {
        DISCWireParticipantAccess::prepare(*data, source);
        r = decodeRows(DISCWireParticipantAccess::ROWS, PARTICIPANT, payload, length, ctx, *data);
        DISCWireParticipantAccess::bind(*data);
    } catch (const std::bad_alloc &) {
        return failure(0, OUT_OF_MEMORY);
    }
    if (!r.ok) {
        return r;
    }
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

constexpr OVXNtpTime HUNDRED_MILLISECONDS = {0, OVXNtpTime_fractionFromNanosec(100000000u)};
constexpr std::uint32_t TYPE_CONSISTENCY_ALLOW = 1;
constexpr DDS_Short AUTO_REPRESENTATION = -1;

MIGRtpsGuid withObjectId(const MIGRtpsGuid &guid, std::uint32_t objectId) {
    return MIGRtpsGuid{guid.hostId, guid.appId, guid.instanceId, objectId};
}

bool isZero(const MIGRtpsGuid &g) { return g.hostId == 0 && g.appId == 0 && g.instanceId == 0 && g.objectId == 0; }

void writeString(Params &out, std::uint16_t id, bool present, const std::string &value) {
    if (present) {
        out.add(id).string(value);
    }
}

void writeOctets(Params &out, std::uint16_t id, const std::vector<DDS_Octet> &value) {
    if (!value.empty()) {
        out.add(id).octets(value);
    }
}

// Liveliness and reliability: an enumeration, then a duration.
void writeKindAndDuration(Params &out, std::uint16_t id, DDS_Long kind, const OVXNtpTime &t) {
    ValueWriter &o = out.add(id);
    o.i32(kind);
    o.duration(t);
}

const char *readKindAndDuration(ValueReader &in, DDS_Long *kind, std::uint32_t low, std::uint32_t high, OVXNtpTime *t) {
    if (const char *e = in.enumeration(kind, low, high)) {
        return e;
    }
    return in.duration(t);
}

const char *readReliability(ValueReader &in, PRESReliabilityQosPolicy *r) {
    // 3 is how some older peers said reliable.
    if (const char *e = readKindAndDuration(in, &r->kind, 1, 3, &r->max_blocking_time)) {
        return e;
    }
    r->kind = r->kind == PRES_BEST_EFFORT_RELIABILITY_QOS ? PRES_BEST_EFFORT_RELIABILITY_QOS
                                                          : PRES_RELIABLE_RELIABILITY_QOS;
    return nullptr;
}

// A subscriber's "highest offered" scope is ours alone; it accepts every
// scope offered, which is what the weakest request (instance) says on the
// wire.
constexpr DDS_Long HIGHEST_OFFERED_PRESENTATION = 3;

void writePresentation(Params &out, const PRESPresentationQosPolicy &p) {
    ValueWriter &o = out.add(MIG_RTPS_PID_PRESENTATION);
    o.i32(p.access_scope == HIGHEST_OFFERED_PRESENTATION ? 0 : p.access_scope);
    o.boolean(p.coherent_access != 0);
    o.boolean(p.ordered_access != 0);
}

const char *readPresentation(ValueReader &in, PRESPresentationQosPolicy *p) {
    if (const char *e = in.enumeration(&p->access_scope, 0, 2)) {
        return e;
    }
    if (const char *e = in.boolean(&p->coherent_access)) {
        return e;
    }
    return in.boolean(&p->ordered_access);
}

void writeRepresentation(Params &out, const PRESDataRepresentationQosPolicy &r) {
    const DDS_Long n = std::min<DDS_Long>(r.length, PRES_DATA_REPRESENTATION_MAX_IDS);
    if (n <= 0) {
        return;  // XCDR only, which is what an absent parameter means
    }
    ValueWriter &o = out.add(MIG_RTPS_PID_DATA_REPRESENTATION);
    o.u32(static_cast<std::uint32_t>(n));
    // "Automatic" is ours alone: it stands for XCDR unless the type allows
    // XCDR2 only, which the caller resolves before announcing.
    for (DDS_Long i = 0; i < n; ++i) {
        o.u16(static_cast<std::uint16_t>(r.value[i] == AUTO_REPRESENTATION ? 0 : r.value[i]));
    }
}

void setDefaultRepresentation(PRESDataRepresentationQosPolicy *r) {
    *r = PRESDataRepresentationQosPolicy{};
    r->maximum = PRES_DATA_REPRESENTATION_MAX_IDS;
    r->length = 1;
    r->value[0] = 0;
}

const char *readRepresentation(ValueReader &in, PRESDataRepresentationQosPolicy *r) {
    std::uint32_t c = 0;
    if (const char *e = in.count(&c, PRES_DATA_REPRESENTATION_MAX_IDS, 2)) {
        return e;
    }
    if (c == 0) {
        setDefaultRepresentation(r);
        return nullptr;
    }
    r->length = static_cast<DDS_Long>(c);
    for (std::uint32_t i = 0; i < c; ++i) {
        std::uint16_t v = 0;
        if (const char *e = in.u16(&v)) {
            return e;
        }
        r->value[i] = static_cast<DDS_Short>(v);
    }
    return nullptr;
}

// The kind (16 bits) and the six flags; our local "automatic" kind goes out
// as "allow", the nearest the wire knows.
void writeTypeConsistency(Params &out, const PRESTypeConsistencyEnforcementQosPolicy &t) {
    ValueWriter &o = out.add(MIG_RTPS_PID_TYPE_CONSISTENCY);
    o.u16(static_cast<std::uint16_t>(t.kind == 0 ? 0 : TYPE_CONSISTENCY_ALLOW));
    for (DDS_Boolean b : {t.ignore_sequence_bounds, t.ignore_string_bounds, t.ignore_member_names,
                          t.prevent_type_widening, t.force_type_validation, t.ignore_enum_literal_names}) {
        o.boolean(b != 0);
    }
}

// Older peers send the kind alone as 32 bits; four octets may also be the
// 16-bit kind and two flags, which the 32-bit reading tells apart by an
// impossible kind. Newer peers may send fewer flags than we know: the rest
// keep their defaults.
const char *readTypeConsistency(ValueReader &in, PRESTypeConsistencyEnforcementQosPolicy *t) {
    if (in.remaining() == 4) {
        ValueReader whole = in;
        std::uint32_t kind = 0;
        if (whole.u32(&kind) == nullptr && kind <= TYPE_CONSISTENCY_ALLOW) {
            t->kind = static_cast<DDS_Long>(kind);
            return nullptr;
        }
    }
    std::uint16_t kind = 0;
    if (const char *e = in.u16(&kind)) {
        return e;
    }
    if (kind > TYPE_CONSISTENCY_ALLOW) {
        return BAD_ENUM;
    }
    t->kind = static_cast<DDS_Long>(kind);
    for (DDS_Boolean *b : {&t->ignore_sequence_bounds, &t->ignore_string_bounds, &t->ignore_member_names,
                           &t->prevent_type_widening, &t->force_type_validation, &t->ignore_enum_literal_names}) {
        if (in.remaining() == 0) {
            break;
        }
        if (const char *e = in.boolean(b)) {
            return e;
        }
    }
    return nullptr;
}

void writeDurabilityService(Params &out, const PRESDurabilityServiceQosPolicy &d) {
    ValueWriter &o = out.add(MIG_RTPS_PID_DURABILITY_SERVICE);
    o.duration(d.service_cleanup_delay);
    o.i32(d.history_kind);
    o.i32(d.history_depth);
    o.i32(d.resource_limits.max_samples);
    o.i32(d.resource_limits.max_instances);
    o.i32(d.resource_limits.max_samples_per_instance);
}

const char *readResourceLimits(ValueReader &in, PRESResourceLimitsQosPolicy *r) {
    for (DDS_Long *v : {&r->max_samples, &r->max_instances, &r->max_samples_per_instance}) {
        if (const char *e = in.i32(v)) {
            return e;
        }
    }
    return nullptr;
}

const char *readDurabilityService(ValueReader &in, PRESDurabilityServiceQosPolicy *d) {
    if (const char *e = in.duration(&d->service_cleanup_delay)) {
        return e;
    }
    if (const char *e = in.enumeration(&d->history_kind, 0, 1)) {
        return e;
    }
    if (const char *e = in.i32(&d->history_depth)) {
        return e;
    }
    return readResourceLimits(in, &d->resource_limits);
}

void writeContentFilter(Params &out, const PRESPsRemoteEndpointRecord &r) {
    if (!r.hasContentFilter) {
        return;
    }
    ValueWriter &o = out.add(MIG_RTPS_PID_CONTENT_FILTER_PROPERTY);
    o.string(r.contentFilterTopicName);
    o.string(r.topicName);
    o.string(r.filterClassName);
    o.string(r.filterExpression);
    o.strings(r.filterParameters);
}

const char *readContentFilter(ValueReader &in, PRESPsRemoteEndpointRecord *r, const DISCWireDataLimits &limits) {
    std::string related;
    for (std::string *s : {&r->contentFilterTopicName, &related, &r->filterClassName}) {
        if (const char *e = in.string(s, limits.nameMaxLength)) {
            return e;
        }
    }
    if (const char *e = in.string(&r->filterExpression, limits.filterExpressionMaxLength)) {
        return e;
    }
    if (const char *e = in.strings(&r->filterParameters, limits.filterParameterMaxCount,
                                   limits.filterParameterMaxLength)) {
        return e;
    }
    r->hasContentFilter = true;
    return nullptr;
}

}  // namespace

#define E_ROW(id, kinds, enc, dec)                                                                   \
    {                                                                                                \
        id, kinds, [](Params &out, const Endpoint &s) { enc; },                                      \
            [](ValueReader &in, Endpoint &d, Ctx &ctx) -> const char * {                                      \
                (void)ctx;                                                                           \
                dec;                                                                                 \
            }                                                                                        \
    }

namespace {

const ERow ENDPOINT_ROWS[] = {
    E_ROW(MIG_RTPS_PID_ENDPOINT_GUID, ENDPOINT, out.add(MIG_RTPS_PID_ENDPOINT_GUID).guid(s.record.guid), {
        ctx.seenGuid = true;
        return in.guid(&d.record.guid);
    }),
    E_ROW(MIG_RTPS_PID_PARTICIPANT_GUID, ENDPOINT,
          out.add(MIG_RTPS_PID_PARTICIPANT_GUID)
              .guid(isZero(s.participantGuid) ? withObjectId(s.record.guid, MIG_RTPS_ENTITYID_PARTICIPANT)
                                              : s.participantGuid),
          return in.guid(&d.participantGuid)),
    E_ROW(
        MIG_RTPS_PID_GROUP_GUID, ENDPOINT,
        if (s.record.groupObjectId != 0) {
            out.add(MIG_RTPS_PID_GROUP_GUID).guid(withObjectId(s.record.guid, s.record.groupObjectId));
        },
        {
            const char *e = in.guid(&d.groupGuid);
            d.record.groupObjectId = d.groupGuid.objectId;
            return e;
        }),
    E_ROW(MIG_RTPS_PID_TOPIC_NAME, ENDPOINT, out.add(MIG_RTPS_PID_TOPIC_NAME).string(s.record.topicName), {
        ctx.seenTopicName = true;
        return in.string(&d.record.topicName, ctx.limits.nameMaxLength);
    }),
    E_ROW(MIG_RTPS_PID_TYPE_NAME, ENDPOINT, out.add(MIG_RTPS_PID_TYPE_NAME).string(s.record.typeName), {
        ctx.seenTypeName = true;
        return in.string(&d.record.typeName, ctx.limits.typeNameMaxLength);
    }),
    E_ROW(MIG_RTPS_PID_PROTOCOL_VERSION, ENDPOINT,
          writeTwoOctets(out, MIG_RTPS_PID_PROTOCOL_VERSION, s.record.protocolVersion),
          return readTwoOctets(in, &d.record.protocolVersion)),
    E_ROW(MIG_RTPS_PID_VENDORID, ENDPOINT, writeTwoOctets(out, MIG_RTPS_PID_VENDORID, s.record.vendorId),
          return readTwoOctets(in, &d.record.vendorId)),
    E_ROW(MIG_RTPS_PID_UNICAST_LOCATOR, ENDPOINT,
          writeLocators(out, MIG_RTPS_PID_UNICAST_LOCATOR, s.record.unicastLocators, LOCATOR_CAPACITY),
          return readLocator(in, &d.record.unicastLocators, LOCATOR_CAPACITY, ctx)),
    E_ROW(MIG_RTPS_PID_MULTICAST_LOCATOR, ENDPOINT,
          writeLocators(out, MIG_RTPS_PID_MULTICAST_LOCATOR, s.record.multicastLocators, LOCATOR_CAPACITY),
          return readLocator(in, &d.record.multicastLocators, LOCATOR_CAPACITY, ctx)),
    E_ROW(MIG_RTPS_PID_DURABILITY, ENDPOINT, out.add(MIG_RTPS_PID_DURABILITY).i32(s.record.durability.kind),
          return in.enumeration(&d.record.durability.kind, 0, 3)),
    E_ROW(MIG_RTPS_PID_DEADLINE, ENDPOINT, out.add(MIG_RTPS_PID_DEADLINE).duration(s.record.deadline),
          return in.duration(&d.record.deadline)),
    E_ROW(MIG_RTPS_PID_LATENCY_BUDGET, ENDPOINT,
          out.add(MIG_RTPS_PID_LATENCY_BUDGET).duration(s.record.latencyBudget),
          return in.duration(&d.record.latencyBudget)),
    E_ROW(
        MIG_RTPS_PID_LIVELINESS, ENDPOINT,
        writeKindAndDuration(out, MIG_RTPS_PID_LIVELINESS, s.record.liveliness.kind,
                             s.record.liveliness.lease_duration),
        return readKindAndDuration(in, &d.record.liveliness.kind, 0, 2, &d.record.liveliness.lease_duration)),
    E_ROW(
        MIG_RTPS_PID_RELIABILITY, ENDPOINT,
        writeKindAndDuration(out, MIG_RTPS_PID_RELIABILITY, s.record.reliability.kind,
                             s.record.reliability.max_blocking_time),
        return readReliability(in, &d.record.reliability)),
    E_ROW(MIG_RTPS_PID_OWNERSHIP, ENDPOINT, out.add(MIG_RTPS_PID_OWNERSHIP).i32(s.record.ownership.kind),
          return in.enumeration(&d.record.ownership.kind, 0, 1)),
    E_ROW(MIG_RTPS_PID_DESTINATION_ORDER, ENDPOINT,
          out.add(MIG_RTPS_PID_DESTINATION_ORDER).i32(s.record.destinationOrder.kind),
          return in.enumeration(&d.record.destinationOrder.kind, 0, 1)),
    E_ROW(MIG_RTPS_PID_PRESENTATION, ENDPOINT, writePresentation(out, s.record.presentation),
          return readPresentation(in, &d.record.presentation)),
    E_ROW(
        MIG_RTPS_PID_PARTITION, ENDPOINT,
        if (!s.record.partitions.empty()) { out.add(MIG_RTPS_PID_PARTITION).strings(s.record.partitions); },
        return in.strings(&d.record.partitions, ctx.limits.partitionMaxCount, ctx.limits.partitionNameMaxLength)),
    E_ROW(MIG_RTPS_PID_USER_DATA, ENDPOINT, writeOctets(out, MIG_RTPS_PID_USER_DATA, s.record.userData),
          return in.octets(&d.record.userData, ctx.limits.octetSequenceMaxLength)),
    E_ROW(MIG_RTPS_PID_TOPIC_DATA, ENDPOINT, writeOctets(out, MIG_RTPS_PID_TOPIC_DATA, s.record.topicData),
          return in.octets(&d.record.topicData, ctx.limits.octetSequenceMaxLength)),
    E_ROW(MIG_RTPS_PID_GROUP_DATA, ENDPOINT, writeOctets(out, MIG_RTPS_PID_GROUP_DATA, s.record.groupData),
          return in.octets(&d.record.groupData, ctx.limits.octetSequenceMaxLength)),
    E_ROW(MIG_RTPS_PID_DATA_REPRESENTATION, ENDPOINT, writeRepresentation(out, s.record.representation),
          return readRepresentation(in, &d.record.representation)),
    E_ROW(
        MIG_RTPS_PID_HISTORY, ENDPOINT,
        if (s.hasHistory) {
            ValueWriter &o = out.add(MIG_RTPS_PID_HISTORY);
            o.i32(s.history.kind);
            o.i32(s.history.depth);
        },
        {
            d.hasHistory = true;
            if (const char *e = in.enumeration(&d.history.kind, 0, 1)) {
                return e;
            }
            return in.i32(&d.history.depth);
        }),
    E_ROW(
        MIG_RTPS_PID_RESOURCE_LIMITS, ENDPOINT,
        if (s.hasResourceLimits) {
            ValueWriter &o = out.add(MIG_RTPS_PID_RESOURCE_LIMITS);
            o.i32(s.resourceLimits.max_samples);
            o.i32(s.resourceLimits.max_instances);
            o.i32(s.resourceLimits.max_samples_per_instance);
        },
        {
            d.hasResourceLimits = true;
            return readResourceLimits(in, &d.resourceLimits);
        }),
    E_ROW(
        MIG_RTPS_PID_TRANSPORT_PRIORITY, ENDPOINT,
        if (s.transportPriority != 0) { out.add(MIG_RTPS_PID_TRANSPORT_PRIORITY).i32(s.transportPriority); },
        return in.i32(&d.transportPriority)),
    E_ROW(
        MIG_RTPS_PID_TYPE_INFORMATION, ENDPOINT,
        if (!s.record.typeInformation.empty()) {
            out.add(MIG_RTPS_PID_TYPE_INFORMATION).raw(s.record.typeInformation.data(), s.record.typeInformation.size());
        },
        {
            if (in.remaining() > static_cast<std::size_t>(ctx.limits.typeInformationMaxLength)) {
                return SEQUENCE_TOO_LONG;
            }
            d.record.typeInformation.resize(in.remaining());
            return in.raw(d.record.typeInformation.data(), d.record.typeInformation.size());
        }),
    E_ROW(MIG_RTPS_PID_ENTITY_NAME, ENDPOINT,
          writeString(out, MIG_RTPS_PID_ENTITY_NAME, s.record.hasName, s.record.name), {
              d.record.hasName = true;
              return in.string(&d.record.name, ctx.limits.nameMaxLength);
          }),
    E_ROW(
        MIG_RTPS_PID_PROPERTY_LIST, ENDPOINT,
        if (!s.record.properties.empty()) { out.add(MIG_RTPS_PID_PROPERTY_LIST).pairs(s.record.properties); },
        return in.pairs(&d.record.properties, ctx.limits.propertyListMaxLength, ctx.limits.propertyStringMaxLength)),
    // Writers.
    E_ROW(MIG_RTPS_PID_DURABILITY_SERVICE, WRITER, writeDurabilityService(out, s.record.durabilityService),
          return readDurabilityService(in, &d.record.durabilityService)),
    E_ROW(MIG_RTPS_PID_LIFESPAN, WRITER, out.add(MIG_RTPS_PID_LIFESPAN).duration(s.record.lifespan),
          return in.duration(&d.record.lifespan)),
    E_ROW(MIG_RTPS_PID_OWNERSHIP_STRENGTH, WRITER,
          out.add(MIG_RTPS_PID_OWNERSHIP_STRENGTH).i32(s.record.ownershipStrength),
          return in.i32(&d.record.ownershipStrength)),
    // Readers.
    E_ROW(MIG_RTPS_PID_TIME_BASED_FILTER, READER,
          out.add(MIG_RTPS_PID_TIME_BASED_FILTER).duration(s.record.timeBasedFilter),
          return in.duration(&d.record.timeBasedFilter)),
    E_ROW(MIG_RTPS_PID_TYPE_CONSISTENCY, READER, writeTypeConsistency(out, s.record.typeConsistency),
          return readTypeConsistency(in, &d.record.typeConsistency)),
    E_ROW(
        MIG_RTPS_PID_EXPECTS_INLINE_QOS, READER,
        if (s.record.expectsInlineQos) { out.add(MIG_RTPS_PID_EXPECTS_INLINE_QOS).boolean(true); },
        return in.boolean(&d.record.expectsInlineQos)),
    E_ROW(MIG_RTPS_PID_CONTENT_FILTER_PROPERTY, READER, writeContentFilter(out, s.record),
          return readContentFilter(in, &d.record, ctx.limits)),
    // Ours.
    E_ROW(DISC_WIRE_PID_PRODUCT_VERSION, ENDPOINT, writeProductVersion(out, s.record.productVersion),
          return readProductVersion(in, &d.record.productVersion)),
    E_ROW(DISC_WIRE_PID_ROLE_NAME, ENDPOINT,
          writeString(out, DISC_WIRE_PID_ROLE_NAME, s.record.hasRoleName, s.record.roleName), {
              d.record.hasRoleName = true;
              return in.string(&d.record.roleName, ctx.limits.nameMaxLength);
          }),
    E_ROW(
        DISC_WIRE_PID_SERVICE_KIND, ENDPOINT,
        if (s.record.serviceKind != 0) { out.add(DISC_WIRE_PID_SERVICE_KIND).i32(s.record.serviceKind); },
        return in.i32(&d.record.serviceKind)),
    E_ROW(
        DISC_WIRE_PID_VIRTUAL_GUID, ENDPOINT,
        if (!isZero(s.record.virtualGuid)) { out.add(DISC_WIRE_PID_VIRTUAL_GUID).guid(s.record.virtualGuid); },
        return in.guid(&d.record.virtualGuid)),
    E_ROW(
        DISC_WIRE_PID_DISABLE_POSITIVE_ACKS, ENDPOINT,
        if (s.record.disablePositiveAcks) { out.add(DISC_WIRE_PID_DISABLE_POSITIVE_ACKS).boolean(true); },
        return in.boolean(&d.record.disablePositiveAcks)),
    E_ROW(
        DISC_WIRE_PID_DATA_TAGS, ENDPOINT,
        if (!s.record.dataTags.empty()) { out.add(DISC_WIRE_PID_DATA_TAGS).pairs(s.record.dataTags); },
        return in.pairs(&d.record.dataTags, ctx.limits.propertyListMaxLength, ctx.limits.propertyStringMaxLength)),
    E_ROW(DISC_WIRE_PID_MAX_SAMPLES_PER_REMOTE_WRITER, READER,
          out.add(DISC_WIRE_PID_MAX_SAMPLES_PER_REMOTE_WRITER).i32(s.record.maxSamplesPerRemoteWriter),
          return in.i32(&d.record.maxSamplesPerRemoteWriter)),
    // The full type, so that a peer of ours can weigh a type that is not
    // its own without asking; one too large for a parameter is left out.
    E_ROW(
        DISC_WIRE_PID_TYPE_OBJECT, ENDPOINT,
        if (!s.record.typeObject.empty() && s.record.typeObject.size() <= PARAMETER_VALUE_MAX_LENGTH) {
            out.add(DISC_WIRE_PID_TYPE_OBJECT).raw(s.record.typeObject.data(), s.record.typeObject.size());
        },
        {
            d.record.typeObject.resize(in.remaining());
            return in.raw(d.record.typeObject.data(), d.record.typeObject.size());
        }),
    E_ROW(
        DISC_WIRE_PID_ENDPOINT_SECURITY_INFO, ENDPOINT,
        if (s.hasSecurityInfo) { writeSecurityInfo(out, DISC_WIRE_PID_ENDPOINT_SECURITY_INFO, s.securityInfo); },
        {
            d.hasSecurityInfo = true;
            return readSecurityInfo(in, &d.securityInfo);
        }),
};

}  // namespace

void DISCWireData_setEndpointDefaults(PRESPsRemoteEndpointRecord *record, bool isWriter) {
    if (record == nullptr) {
        return;
    }
    PRESPsRemoteEndpointRecord &r = *record;
    r = PRESPsRemoteEndpointRecord();
    r.isWriter = isWriter;
    r.durability.kind = 0;  // volatile
    r.durability.direct_communication = 1;
    r.deadline = OVX_NTP_TIME_INFINITE;
    r.latencyBudget = OVXNtpTime{0, 0};
    r.liveliness = PRESLivelinessQosPolicy{0, OVX_NTP_TIME_INFINITE, 3};
    r.reliability.kind = isWriter ? PRES_RELIABLE_RELIABILITY_QOS : PRES_BEST_EFFORT_RELIABILITY_QOS;
    r.reliability.max_blocking_time = HUNDRED_MILLISECONDS;
    r.ownership.kind = 0;  // shared
    r.destinationOrder.kind = 0;  // by reception timestamp
    r.destinationOrder.source_timestamp_tolerance = isWriter ? HUNDRED_MILLISECONDS : OVXNtpTime{30, 0};
    r.presentation = PRESPresentationQosPolicy{0, 0, 0, 1};
    setDefaultRepresentation(&r.representation);
    r.durabilityService.service_cleanup_delay = OVXNtpTime{0, 0};
    r.durabilityService.history_kind = 0;  // keep last
    r.durabilityService.history_depth = 1;
    r.durabilityService.resource_limits = PRESResourceLimitsQosPolicy{-1, -1, -1};
    r.lifespan = OVX_NTP_TIME_INFINITE;
    r.timeBasedFilter = OVXNtpTime{0, 0};
    r.typeConsistency = PRESTypeConsistencyEnforcementQosPolicy{TYPE_CONSISTENCY_ALLOW, 1, 1, 0, 0, 0, 0};
}

DISCWireDataResult DISCWireData_encodeEndpoint(const DISCWireEndpointData &data, bool littleEndian,
                                               std::vector<std::uint8_t> *payload) {
    return encodeRows(ENDPOINT_ROWS, data.record.isWriter ? WRITER : READER, data, littleEndian, payload);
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
        DISCWireData_setEndpointDefaults(&data->record, isWriter);
        data->record.protocolVersion = source.protocolVersion;
        data->record.vendorId = source.vendorId;
        r = decodeRows(ENDPOINT_ROWS, isWriter ? WRITER : READER, payload, length, ctx, *data);
    } catch (const std::bad_alloc &) {
        return failure(0, OUT_OF_MEMORY);
    }
    if (!r.ok) {
        return r;
    }
    if (!ctx.seenGuid) {
        if (keyHash == nullptr) {
            return failure(MIG_RTPS_PID_ENDPOINT_GUID, "endpoint data without its GUID");
        }
        data->record.guid = *keyHash;
    }
    if (!ctx.seenTopicName) {
        return failure(MIG_RTPS_PID_TOPIC_NAME, "endpoint data without its topic name");
    }
    if (!ctx.seenTypeName) {
        return failure(MIG_RTPS_PID_TYPE_NAME, "endpoint data without its type name");
    }
    if (isZero(data->participantGuid)) {
        data->participantGuid = withObjectId(data->record.guid, MIG_RTPS_ENTITYID_PARTICIPANT);
    }
    return success();
}

// ---- Keys ---------------------------------------------------------------------------------------

void DISCWireData_keyHash(const MIGRtpsGuid &guid, std::uint8_t hash[16]) { OVXOsapiGuid_toOctets(&guid, hash); }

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
        out.add(participant ? MIG_RTPS_PID_PARTICIPANT_GUID : MIG_RTPS_PID_ENDPOINT_GUID).guid(guid);
        return out.assemble(payload);
    } catch (const std::bad_alloc &) {
        return failure(0, OUT_OF_MEMORY);
    }
}

namespace {

struct KeySearch {
    std::uint16_t id;
    bool found = false;
    bool foundHash = false;
    MIGRtpsGuid guid{};
    MIGRtpsGuid hash{};

    static bool visit(void *param, const MIGRtpsParameter &p) {
        auto *self = static_cast<KeySearch *>(param);
        if (p.id != self->id && p.id != MIG_RTPS_PID_KEY_HASH) {
            return false;
        }
        ValueReader in(p);
        MIGRtpsGuid g{};
        if (in.guid(&g) != nullptr) {
            return true;  // too short: as if absent
        }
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
    if (r.status != MIG_RTPS_PARAMETER_LIST_OK && r.status != MIG_RTPS_PARAMETER_LIST_NOT_UNDERSTOOD) {
        return failure(r.failedId, MIGRtpsParameterListStatus_reason(r.status));
    }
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
    std::vector<std::uint8_t> bytes;
    OVXCdrStream stream;
    ValueWriter out;

    explicit CdrPayload(bool littleEndian)
        : stream(&bytes, OVXCdrEncodingVersion::XCDR1, littleEndian), out(stream) {
        stream.writeEncapsulation(littleEndian ? OVX_CDR_ENCAPSULATION_CDR_LE : OVX_CDR_ENCAPSULATION_CDR_BE);
    }
    DISCWireDataResult finish(std::vector<std::uint8_t> *payload) {
        if (stream.failed()) {
            return failure(0, reasonOf(stream.failure()));
        }
        payload->swap(bytes);
        return success();
    }
};

// The body of a CDR payload, aligned from its own start like every CDR
// body; nothing when the encapsulation header is unknown (senders differ
// in the id they give these payloads: only the byte-order bit counts).
std::optional<ValueReader> cdrBody(const std::uint8_t *payload, std::size_t length) {
    bool little = false;
    if (!OVXCdrEncapsulation_readHeader(payload, length, &little)) {
        return std::nullopt;
    }
    return ValueReader(valueStream(payload + 4, length - 4, little));
}

}  // namespace

// ---- Participant messages -----------------------------------------------------------------------

DISCWireDataResult DISCWireData_encodeParticipantMessage(const DISCWireParticipantMessage &message,
                                                         bool littleEndian, std::vector<std::uint8_t> *payload) {
    if (payload == nullptr) {
        return failure(0, "no payload to write");
    }
    if (message.data.size() > 0xffff0000u) {
        return failure(0, VALUE_TOO_LONG);
    }
    try {
        std::vector<std::uint8_t> bytes;
        OVXCdrStream out(&bytes, OVXCdrEncodingVersion::XCDR1, littleEndian);
        const PRESPsParticipantMessageRecord record{message.prefix, message.kind, message.data.data(),
                                                    static_cast<std::uint32_t>(message.data.size())};
        if (!PRESPsParticipantMessage_write(out, record)) {
            return failure(0, reasonOf(out.failure()));
        }
        payload->swap(bytes);
        return success();
    } catch (const std::bad_alloc &) {
        return failure(0, OUT_OF_MEMORY);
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
    if (const char *e = PRESPsParticipantMessage_read(payload, length, static_cast<std::uint32_t>(max), &record)) {
        return failure(0, reasonOf(e));
    }
    try {
        message->data.assign(record.data, record.data + record.dataLength);
    } catch (const std::bad_alloc &) {
        return failure(0, OUT_OF_MEMORY);
    }
    message->prefix = record.prefix;
    message->kind = record.kind;
    return success();
}

// ---- Participant generic messages -------------------------------------------------------------

// The two sequence numbers are CDR long longs; each lies 8-aligned from the
// body's start (after a GUID, and after a GUID, a sequence number and a GUID).

DISCWireDataResult DISCWireData_encodeGenericMessage(const DISCWireGenericMessage &message, bool littleEndian,
                                                     std::vector<std::uint8_t> *payload) {
    if (payload == nullptr) {
        return failure(0, "no payload to write");
    }
    try {
        CdrPayload p(littleEndian);
        ValueWriter &o = p.out;
        o.guid(message.sourceGuid);
        o.i64(message.sequenceNumber);
        o.guid(message.relatedSourceGuid);
        o.i64(message.relatedSequenceNumber);
        o.guid(message.destinationParticipant);
        o.guid(message.destinationEndpoint);
        o.guid(message.sourceEndpoint);
        o.string(message.classId);
        o.u32(static_cast<std::uint32_t>(message.data.size()));
        for (const DISCWireToken &t : message.data) {
            writeToken(o, t);
        }
        return p.finish(payload);
    } catch (const std::bad_alloc &) {
        return failure(0, OUT_OF_MEMORY);
    }
}

DISCWireDataResult DISCWireData_decodeGenericMessage(const std::uint8_t *payload, std::size_t length,
                                                     const DISCWireDataLimits *limits,
                                                     DISCWireGenericMessage *message) {
    if (message == nullptr) {
        return failure(0, "no generic message to fill");
    }
    std::optional<ValueReader> body = cdrBody(payload, length);
    if (!body) {
        return failure(0, "not a CDR payload");
    }
    ValueReader &in = *body;
    const DISCWireDataLimits &l = limits != nullptr ? *limits : DISC_WIRE_DATA_LIMITS_DEFAULT;
    DISCWireGenericMessage m;
    const char *e = nullptr;
    try {
        e = in.guid(&m.sourceGuid);
        e = e != nullptr ? e : in.i64(&m.sequenceNumber);
        e = e != nullptr ? e : in.guid(&m.relatedSourceGuid);
        e = e != nullptr ? e : in.i64(&m.relatedSequenceNumber);
        e = e != nullptr ? e : in.guid(&m.destinationParticipant);
        e = e != nullptr ? e : in.guid(&m.destinationEndpoint);
        e = e != nullptr ? e : in.guid(&m.sourceEndpoint);
        e = e != nullptr ? e : in.string(&m.classId, l.nameMaxLength);
        std::uint32_t count = 0;
        // A token takes at least its class id's length and two counts.
        e = e != nullptr ? e : in.count(&count, l.propertyListMaxLength, 12);
        if (e == nullptr) {
            m.data.resize(count);
            for (DISCWireToken &t : m.data) {
                if ((e = readToken(in, &t, l)) != nullptr) {
                    break;
                }
            }
        }
    } catch (const std::bad_alloc &) {
        return failure(0, OUT_OF_MEMORY);
    }
    if (e != nullptr) {
        return failure(0, e);
    }
    *message = std::move(m);
    return success();
}
