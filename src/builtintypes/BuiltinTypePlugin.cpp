// The builtin types' type plug-ins: one template over the types' traits
// fills the four tables and implements what the core calls: attach and
// detach, copy, serialization, sizes, keys and key hashes.
//
// Serialized form. An optional 4-byte encapsulation header (identifier and
// options, big endian), then for XCDR2 a DHEADER, then the members: the key
// string for keyed types, then the value (a string, or an octet count and
// the octets). A string is a 4-byte count of its bytes with the NUL, then
// those bytes. The builtin types are written as delimited XCDR2: the
// identifiers 6 and 7 go out as 8 and 9; a reader accepts 0 to 3 and 6 to
// 11 and lays out the parameter-list identifiers as the plain ones.
//
// Bounds come from the endpoint's configuration (alloc sizes, with
// 2147483647 for unbounded). Bounded members are read into the buffers the
// sample pool made at the alloc sizes; unbounded ones are reallocated only
// when the received member does not fit, so steady-state traffic allocates
// nothing.
//
// Locks: none. The key-hash stream and temporary sample of an endpoint are
// used by one key-hash computation at a time, as the core guarantees.
#include <climits>
#include <cstring>

#include "core/cdr/Md5.h"
#include "core/log/CdrTemplates.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "src/builtintypes/BuiltinSampleImpl.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/runtime/Arguments.h"

namespace {

using Config = PRESTypePluginDefaultEndpointBuiltinTypeConfigData;
using ParticipantConfig = PRESTypePluginDefaultParticipantBuiltinTypeConfigData;
using EndpointData = PRESTypePluginDefaultEndpointData;

// Serves both as the answer for a type without a bound and as the cap at which size() saturates.
constexpr std::uint32_t kMaxSize = PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE;
// As the largest 32-bit signed value it needs no special case in the length checks: a received
// count that passes the comparison with it also fits an int32, which the allocation calls rely on.
constexpr std::int32_t kUnbounded = PRES_TYPEPLUGIN_UNBOUNDED;
// Keys whose serialized form fits are hashed without a heap block.
constexpr std::size_t kKeyHashStackBytes = 256;
// What an endpoint without configuration serializes with.
constexpr Config kUnboundedConfig = {kUnbounded, kUnbounded, kUnbounded, static_cast<std::int32_t>(kMaxSize)};

// The result is a reference to the endpoint's settings or to the static unbounded ones, so callers
// need no null check. The CDR-buffer functions pass a null endpoint on purpose to get the
// unbounded settings.
const Config &configOf(const void *endpointData) {
    const auto *ed = static_cast<const EndpointData *>(endpointData);
    if (ed == nullptr || ed->userData == nullptr) {
        return kUnboundedConfig;
    }
    return *static_cast<const Config *>(ed->userData);
}

// One unsigned comparison covers the range 6 to 11. Identifier 8 gives 2 and passes; identifier 1
// wraps round to 65531 and fails.
bool isXcdr2(std::uint16_t id) { return static_cast<std::uint16_t>(id - 6u) <= 5u; }

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. It works in 64 bits so that offsets
// close to the 32-bit limit do not wrap to a small value.
std::uint64_t align4(std::uint64_t p) { return (p + 3u) & ~std::uint64_t{3}; }

// ---------------------------------------------------- encapsulation header

[[gnu::cold, gnu::noinline]] bool headerRefused(const char *method) {
    // Returning false lets a caller log and fail in one expression. It is kept out of line so that
    // the inlined writeHeader carries no logging code.
    DDS_BuiltinTypesLog_exception(method, OVX_CDR_LOG_SERIALIZE_FAILURE_s, "cdr encapsulation");
    return false;
}

// Inline in each serializer: every sample written passes here.
[[gnu::always_inline]] inline bool writeHeader(OVXCdrStream &s, std::uint16_t id, const char *method) {
    // Only this function's copy of the identifier changes. serializeAs goes on testing the
    // caller's value, which gives the same answer because isXcdr2 holds for 6 and 7 as well as for
    // 8 and 9.
    if (id == OVX_CDR_ENCAPSULATION_CDR2_BE) {
        id = OVX_CDR_ENCAPSULATION_D_CDR2_BE;
    } else if (id == OVX_CDR_ENCAPSULATION_CDR2_LE) {
        id = OVX_CDR_ENCAPSULATION_D_CDR2_LE;
    }
    // Identifier 9 is binary 1001 and leaves 1, little endian; 10 is 1010 and leaves 0, big
    // endian. Identifiers 4 and 12 keep the bit of value 4 and are refused. What passes is 0 to 3
    // and 8 to 11, with 6 and 7 already turned into 8 and 9 above.
    const unsigned order = id & ~0x000Au;  // every bit but the parameter-list and XCDR2 ones
    if (order > 1u) {
        return headerRefused(method);
    }
    // This sets the version and byte order of the body words that follow. The header itself is big
    // endian whatever is chosen here.
    s.setEncoding(isXcdr2(id) ? OVXCdrEncodingVersion::XCDR2 : OVXCdrEncodingVersion::XCDR1, order == 1u);
    return s.writeEncapsulation(id) || headerRefused(method);
}

bool readHeader(OVXCdrStream &s, const char *method) {
    std::uint16_t id = 0;
    // A header that is cut short and one with an unknown identifier end in the same report. In
    // both cases the stream's encoding is left as it was.
    if (!s.readEncapsulation(id) || !OVXCdrEncapsulation_isKnown(id)) {
        DDS_BuiltinTypesLog_exception(method, OVX_CDR_LOG_DESERIALIZE_FAILURE_s, "cdr encapsulation");
        return false;
    }
    // The body is read in the sender's byte order and version, whatever the stream was constructed
    // with.
    s.setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
    return true;
}

// ------------------------------------------------------------- members

bool writeString(OVXCdrStream &s, const char *str, std::int32_t allocSize, const char *method, const char *tooLong) {
    // The string must not be null; checkSample and checkKey see to that before the members are
    // written.
    const std::size_t length = std::strlen(str);
    // The alloc size counts the terminator, so a length equal to it is already too long: an alloc
    // size of 10 takes at most 9 characters. The written count includes the NUL as well, so "abc"
    // goes out as 4 followed by four bytes.
    if (length >= static_cast<std::uint32_t>(allocSize)) {
        DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_s, tooLong);
        return false;
    }
    return s.writeU32(static_cast<std::uint32_t>(length + 1)) && s.writeBytes(str, length + 1);
}

// Reads a string into dst, which is replaced when it cannot hold it: by a
// buffer of the alloc size when bounded (so it holds every later string
// too), else of exactly the received size.
bool readString(OVXCdrStream &s, char *&dst, std::int32_t allocSize, const char *method, const char *what) {
    // The order of these tests matters. A count of 0 has to be refused before the look at the last
    // byte, whose index would otherwise fall before the string, and the count has to be within the
    // remaining bytes before that byte may be read at all. The terminator is checked here because
    // the string is used as a C string afterwards.
    std::uint32_t count = 0;
    bool ok = s.readU32(count) && count >= 1 && count <= static_cast<std::uint32_t>(allocSize) &&
              count <= s.remaining() && s.buffer()[s.position() + count - 1] == '\0';
    if (ok && DDS_BuiltinTypes_capacityI(dst) < count) {
        // With an alloc size of 256 a string of 10 bytes gets a 256-byte buffer; unbounded, it
        // gets 10 bytes and a later string of 11 replaces it again.
        char *fresh =
            DDS_BuiltinTypes_allocStringI(allocSize == kUnbounded ? static_cast<std::int32_t>(count) : allocSize);
        if (fresh == nullptr) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s,
                                          std::strcmp(what, "key") == 0 ? "sample key" : "sample value");
            return false;
        }
        // The old string goes only after its replacement exists, so running out of memory leaves
        // dst as it was.
        DDS_String_free(dst);
        dst = fresh;
    }
    // A failed check skips the read through the short circuit, so dst keeps its content when the
    // count or the terminator is refused.
    if (!ok || !s.readBytes(dst, count)) {
        DDS_BuiltinTypesLog_exception(method, OVX_CDR_LOG_DESERIALIZE_FAILURE_s, what);
        return false;
    }
    return true;
}

bool writeOctets(OVXCdrStream &s, DDS_Long length, const DDS_Octet *octets) {
    // A length of 0 writes the count alone. The octets may be null then, so they must not be
    // handed to writeBytes. The cast relies on checkSample having refused negative lengths.
    return s.writeU32(static_cast<std::uint32_t>(length)) &&
           (length == 0 || s.writeBytes(octets, static_cast<std::size_t>(length)));
}

// The length changes only when the octets were read.
bool readOctets(OVXCdrStream &s, DDS_Long &length, DDS_Octet *&octets, std::int32_t allocSize, const char *method) {
    std::uint32_t count = 0;
    if (!s.readU32(count)) {
        DDS_BuiltinTypesLog_exception(method, OVX_CDR_LOG_DESERIALIZE_FAILURE_s, "length");
        return false;
    }
    // Octets have no terminator, so the bound is inclusive, unlike that of strings: an alloc size
    // of 10 takes 10 octets.
    if (count > static_cast<std::uint32_t>(allocSize)) {
        DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_s, "value length is greater than alloc size");
        return false;
    }
    // A count of 0 leaves the buffer in place, whatever it is, and sets just the length, so the
    // buffer serves again for the next sample.
    if (count > 0) {
        // Tested before the allocation, so that a count of a million with 20 bytes left in the
        // stream fails without asking for the memory.
        if (count > s.remaining()) {
            DDS_BuiltinTypesLog_exception(method, OVX_CDR_LOG_DESERIALIZE_FAILURE_s, "value");
            return false;
        }
        if (DDS_BuiltinTypes_capacityI(octets) < count) {
            DDS_Octet *fresh =
                DDS_BuiltinTypes_allocOctetsI(allocSize == kUnbounded ? static_cast<std::int32_t>(count) : allocSize);
            if (fresh == nullptr) {
                DDS_BuiltinTypesLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
                return false;
            }
            // Freed after the new buffer is in hand, so a failed allocation leaves the sample with
            // its old octets and length.
            DDS_BuiltinTypes_freeOctetsI(octets);
            octets = fresh;
        }
        if (!s.readBytes(octets, count)) {
            DDS_BuiltinTypesLog_exception(method, OVX_CDR_LOG_DESERIALIZE_FAILURE_s, "value");
            return false;
        }
    }
    length = static_cast<DDS_Long>(count);
    return true;
}

// A DHEADER reserved for its length, filled once the body is written.
bool beginDHeader(OVXCdrStream &s, std::size_t &at) {
    if (!s.writeU32(0)) {
        return false;
    }
    // Taken from the position after the write and not before it, because writeU32 may put padding
    // in front of the word.
    at = s.position() - 4;
    return true;
}

bool endDHeader(OVXCdrStream &s, std::size_t at) {
    // The length leaves out the DHEADER's own 4 bytes. For the key "ab" and the value "c" after an
    // encapsulation header, the DHEADER is at 4 and the body ends at 22, so 22 - 4 - 4 = 14 is
    // stored: 7 bytes of key, 1 of padding and 6 of value.
    return s.patchU32(at, static_cast<std::uint32_t>(s.position() - at - 4));
}

bool readDHeader(OVXCdrStream &s, std::size_t &end) {
    std::uint32_t length = 0;
    // A body that claims more than the stream holds is refused here, so the end handed back lies
    // within the stream. It is an absolute position, to be compared with s.position() by
    // skipToEnd.
    if (!s.readU32(length) || length > s.remaining()) {
        return false;
    }
    end = s.position() + length;
    return true;
}

// Moves past the DHEADER body, skipping members this reader does not know;
// a body shorter than its known members fails.
bool skipToEnd(OVXCdrStream &s, std::size_t end) { return s.position() <= end && s.seek(end); }

// Copies a key into dst: replaced when unbounded and too small, allocated
// at the alloc size when missing and allocateMissing.
bool copyKey(const Config &c, char *&dst, const char *src, bool allocateMissing, const char *method) {
    const bool unbounded = c.allocKeySize == kUnbounded;
    // The terminator counts towards the alloc size, so an alloc key size of 16 takes up to 15
    // characters. A null source ends in the same report.
    if (src == nullptr || std::strlen(src) + 1 > static_cast<std::uint32_t>(c.allocKeySize)) {
        DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_FAILURE_s, "coping key");
        return false;
    }
    const std::size_t need = std::strlen(src) + 1;
    // An unbounded key that is too small is replaced by one of the exact size. A bounded key is
    // allocated only where there is none and the caller allows it; one that exists is kept, and
    // the copy below decides whether the key goes into it.
    if (DDS_BuiltinTypes_capacityI(dst) < need && (unbounded || (dst == nullptr && allocateMissing))) {
        char *fresh = DDS_BuiltinTypes_allocStringI(unbounded ? static_cast<std::int32_t>(need) : c.allocKeySize);
        if (fresh == nullptr) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "key");
            return false;
        }
        // The old key is released only now, so a failed allocation leaves dst usable.
        DDS_String_free(dst);
        dst = fresh;
    }
    if (!DDS_BuiltinTypes_copyStringIntoI(dst, src)) {
        DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_FAILURE_s, "coping key");
        return false;
    }
    return true;
}

// Selects what size() counts for each member: the configured bound, the smallest form (an empty
// string or no octets), or what the given sample holds.
enum class SizeKind { MAX, MIN, ACTUAL };

// ------------------------------------------------------------ the template

template <class Tr>
struct Plugin {
    using Sample = typename Tr::Sample;
    // Chosen at compile time. The branches that do not apply are discarded, so the traits of a
    // string type need no length or octets and those of an octets type need no string value.
    static constexpr bool stringPayload = Tr::payload == DDS_BuiltinPayload::STRING;

    static const Sample *sampleOf(const void *p) { return static_cast<const Sample *>(p); }

    // The checks made before a sample is written; false after logging.
    static bool checkSample(const Sample *x, const Config &c, const char *method) {
        // The first problem found decides the one message that is logged. String lengths are not
        // looked at here, since writeString has to measure the strings anyway and checks them
        // then.
        const char *problem = nullptr;
        // For the plain string type the sample is just a wrapper around the string, so a missing
        // wrapper and a missing string are reported alike.
        if constexpr (!Tr::keyed && stringPayload) {
            if (x == nullptr || Tr::value(*x) == nullptr) {
                problem = "string cannot be NULL";
            }
        } else if (x == nullptr) {
            // With no sample at all, the message names the member whose absence would be refused:
            // the key for keyed types, the value for plain octets.
            problem = Tr::keyed ? "key cannot be NULL" : "value can be NULL only when length is zero";
        } else if constexpr (stringPayload) {
            if (Tr::value(*x) == nullptr) {
                problem = "value cannot be NULL";
            } else if (Tr::key(*x) == nullptr) {
                problem = "key cannot be NULL";
            }
        } else {
            // The sign is tested first, so the cast in the last comparison meets no negative
            // length; -1 would turn into 4294967295 there and be reported as too long.
            if (Tr::length(*x) < 0) {
                problem = "length cannot be smaller than zero";
            } else if (Tr::octets(*x) == nullptr && Tr::length(*x) != 0) {
                // Null octets with length 0 are a valid empty value. The writers rely on this
                // pairing and skip the copy when the count is 0.
                problem = "value can be NULL only when length is zero";
            } else if (keyMissing(*x)) {
                problem = "key cannot be NULL";
            } else if (static_cast<std::uint32_t>(Tr::length(*x)) > static_cast<std::uint32_t>(c.allocSize)) {
                problem = "value length cannot be greater than alloc size";
            }
        }
        if (problem != nullptr) {
            DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_s, problem);
            return false;
        }
        return true;
    }

    // Lets code shared by all four types ask about the key without a compile-time branch of its
    // own; for unkeyed types the answer is a constant false.
    static bool keyMissing(const Sample &x) {
        if constexpr (Tr::keyed) {
            return Tr::key(x) == nullptr;
        } else {
            (void)x;
            return false;
        }
    }

    // The members (the key alone with keyOnly) without a DHEADER.
    template <bool keyOnly>
    static bool writeMembers(OVXCdrStream &s, const Sample &x, const Config &c, const char *method) {
        // The key goes first because that is its place in the serialized form, and readMembers
        // takes the members in the same order. The two functions have to change together.
        if constexpr (Tr::keyed) {
            if (!writeString(s, Tr::key(x), c.allocKeySize, method,
                             "key length cannot be greater or equal than alloc key size")) {
                return false;
            }
        }
        if constexpr (keyOnly) {
            // An unkeyed type has no key form, so asking for one fails instead of producing an
            // empty body.
            return Tr::keyed;
        } else if constexpr (stringPayload) {
            return writeString(s, Tr::value(x), c.allocSize, method,
                               Tr::keyed ? "value length cannot be greater or equal than alloc size"
                                         : "string length cannot be greater or equal than alloc size");
        } else {
            return writeOctets(s, Tr::length(x), Tr::octets(x));
        }
    }

    // Reads in the order in which writeMembers writes. The key is stored before the value is read,
    // so after a failure in the value the sample may already hold the new key.
    template <bool keyOnly>
    static bool readMembers(OVXCdrStream &s, Sample &x, const Config &c, const char *method) {
        if constexpr (Tr::keyed) {
            if (!readString(s, Tr::key(x), c.allocKeySize, method, "key")) {
                return false;
            }
        }
        if constexpr (keyOnly) {
            // With keyOnly the value member of the sample is left untouched. For XCDR2, readBody
            // then steps over the value by means of the DHEADER.
            return Tr::keyed;
        } else if constexpr (stringPayload) {
            return readString(s, Tr::value(x), c.allocSize, method, "value");
        } else {
            return readOctets(s, Tr::length(x), Tr::octets(x), c.allocSize, method);
        }
    }

    // ------------------------------------ slots 10, 11, 25 and 26

    // A sample, or with keyOnly its key: checked first, then the header when
    // asked for, then the body (in a DHEADER for XCDR2).
    template <bool keyOnly>
    static int serializeAs(void *ed, const void *sample, OVXCdrStream *stream, int serializeEncapsulation,
                           std::uint16_t id, int serializeBody, const char *method) {
        // A null endpoint gives the unbounded settings, which is how toCdrBuffer comes through
        // here.
        const Config &c = configOf(ed);
        if (stream == nullptr) {
            return 0;
        }
        // The check comes before the header, so a sample refused by it leaves the stream
        // untouched. When the body is not asked for, the sample is not looked at and may be null.
        if (serializeBody &&
            !(keyOnly ? checkKey(sampleOf(sample), c, method) : checkSample(sampleOf(sample), c, method))) {
            return 0;
        }
        if (serializeEncapsulation && !writeHeader(*stream, id, method)) {
            return 0;
        }
        if (!serializeBody) {
            return 1;
        }
        const bool xcdr2 = isXcdr2(id);
        if constexpr (!keyOnly && !Tr::keyed && !stringPayload) {
            // Tried only when the header was written just above, since the in-place form needs the
            // body to start at the alignment origin. If it declines, the general path below writes
            // the same bytes.
            if (serializeEncapsulation && writeOctetsInPlace(*stream, *sampleOf(sample), xcdr2)) {
                return 1;
            }
        }
        std::size_t at = 0;
        // The DHEADER is reserved before the members because their length is not known yet. A
        // failure from here on, such as a string over its alloc size, leaves the bytes written so
        // far in the stream.
        if ((xcdr2 && !beginDHeader(*stream, at)) || !writeMembers<keyOnly>(*stream, *sampleOf(sample), c, method)) {
            return 0;
        }
        // The length can be filled in only once the last member is written; for XCDR1 there is
        // nothing left to do.
        return xcdr2 ? endDHeader(*stream, at) : 1;
    }

    // The body of a checked unkeyed octets sample right after its header
    // (aligned at the origin), stored in place: the DHEADER for XCDR2, the
    // count, the octets, as writeMembers would write them. False, with the
    // stream untouched, when the stream has no buffer with room for it all.
    static bool writeOctetsInPlace(OVXCdrStream &s, const Sample &x, bool xcdr2) {
        const auto count = static_cast<std::uint32_t>(Tr::length(x));
        // Five octets need 13 bytes with a DHEADER and 9 without. The sum is made in size_t, so a
        // large count does not wrap.
        const std::size_t body = (xcdr2 ? 8u : 4u) + std::size_t{count};
        // Being at the origin means that the words need no padding, so the fixed offsets used
        // below are right. Everything is tested before the stream is changed, which lets the
        // caller fall back to the general path.
        if (s.failed() || s.buffer() == nullptr || s.position() != s.origin() || s.remaining() < body) {
            return false;
        }
        const bool little = s.littleEndian();
        // Takes the room for the whole body in one step, so the words and octets can be stored
        // straight into the buffer without further checks.
        unsigned char *at = s.writeView(body);
        if (xcdr2) {
            // The DHEADER covers the count word and the octets but not itself: 9 for five octets.
            OVXCdr_store32(at, count + 4u, little);
            at += 4;
        }
        OVXCdr_store32(at, count, little);
        // The octets may be null when the count is 0, and memcpy must not be given a null pointer
        // even for no bytes.
        if (count > 0) {
            std::memcpy(at + 4, Tr::octets(x), count);
        }
        return true;
    }

    // Reads the body into x: for XCDR2 the DHEADER, the members (the key
    // alone with keyOnly) and a skip to the body's end.
    template <bool keyOnly>
    static bool readBody(OVXCdrStream &stream, Sample &x, const Config &c, const char *method) {
        // A refusal leaves the stream where it was, so the general path below starts again from
        // the same position and makes the report.
        if constexpr (!keyOnly && !Tr::keyed && !stringPayload) {
            if (readOctetsInPlace(stream, x, c)) {
                return true;
            }
        }
        // Set by readDHeader for XCDR2 only; every use below is behind the same xcdr2 test.
        std::size_t end = 0;
        const bool xcdr2 = stream.isXcdr2();
        if (xcdr2 && !readDHeader(stream, end)) {
            return false;
        }
        if constexpr (!keyOnly && !stringPayload) {
            // Octets that overran their DHEADER were read but are refused:
            // the sample keeps the length it had.
            const DDS_Long before = Tr::length(x);
            if (readMembers<keyOnly>(stream, x, c, method) && (!xcdr2 || skipToEnd(stream, end))) {
                return true;
            }
            // Only the length is put back. The key and the octet buffer may have been replaced or
            // overwritten by then, so a failed sample is not the one that was passed in.
            Tr::length(x) = before;
            return false;
        } else {
            return readMembers<keyOnly>(stream, x, c, method) && (!xcdr2 || skipToEnd(stream, end));
        }
    }

    // readHeader for a known header, without the call; false, with the
    // stream untouched, leaves the rest (and the report) to readHeader.
    static bool readHeaderInPlace(OVXCdrStream &s) {
        // Four bytes are the whole header, identifier and options, though just the identifier is
        // looked at here.
        if (s.failed() || s.buffer() == nullptr || s.remaining() < 4) {
            return false;
        }
        const unsigned char *at = s.buffer() + s.position();
        // The identifier is big endian whatever the host's order is: the bytes 0 and 9 give 9.
        const auto id = static_cast<std::uint16_t>((at[0] << 8) | at[1]);
        if (!OVXCdrEncapsulation_isKnown(id)) {
            return false;
        }
        // The identifier was looked at without moving the stream. Only now, when it is known to be
        // accepted, is the header consumed; the value read is the same and is not needed again.
        std::uint16_t read = 0;
        s.readEncapsulation(read);
        s.setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
        return true;
    }

    // The steady case of an unkeyed octets body: readBody's checks made on
    // the bytes in place, then one copy. False, with the stream untouched,
    // whenever readBody has to decide instead (a fault to report, a buffer
    // to grow), so refusals keep their single path and report.
    static bool readOctetsInPlace(OVXCdrStream &s, Sample &x, const Config &c) {
        // Words read at a multiple of 4 from the origin need no padding
        // whatever the alignment rule.
        if (s.failed() || s.buffer() == nullptr || ((s.position() - s.origin()) & 3u) != 0) {
            return false;
        }
        // The address and the remaining count are local copies that advance together. The stream
        // itself moves only in the seek at the end, so each return of false before it leaves the
        // stream untouched.
        const bool little = s.littleEndian();
        const unsigned char *at = s.buffer() + s.position();
        std::size_t left = s.remaining();
        std::size_t end = SIZE_MAX;  // the DHEADER body's end, from the buffer's start
        if (s.isXcdr2()) {
            if (left < 4) {
                return false;
            }
            const std::uint32_t length = OVXCdr_load32(at, little);
            at += 4;
            left -= 4;
            // The same test as in readDHeader; the report is left to the general path.
            if (length > left) {
                return false;
            }
            // Counted from the buffer's start. With the body at position 4 and a DHEADER of 9, the
            // end is 4 + 4 + 9 = 17.
            end = s.position() + 4 + length;
        }
        if (left < 4) {
            return false;
        }
        const std::uint32_t count = OVXCdr_load32(at, little);
        at += 4;
        left -= 4;
        // Both limits have to hold before anything is copied: the first keeps the count within the
        // endpoint's bound and thereby within an int32, the second keeps the copy within the
        // stream.
        if (count > static_cast<std::uint32_t>(c.allocSize) || count > left) {
            return false;
        }
        DDS_Octet *&octets = Tr::octets(x);
        // Growing a buffer is left to readOctets. An empty value needs no buffer, so the sample
        // may have none in that case.
        if (count > 0 && DDS_BuiltinTypes_capacityI(octets) < count) {
            return false;
        }
        // The position just behind the octets. In the example above, five octets start at 12 and
        // end at 17, equal to the end, and pass; a sixth would overrun the DHEADER and be refused
        // before the sample is touched.
        const std::size_t after = static_cast<std::size_t>(at - s.buffer()) + count;
        if (end != SIZE_MAX && after > end) {
            return false;
        }
        if (count > 0) {
            std::memcpy(octets, at, count);
        }
        Tr::length(x) = static_cast<DDS_Long>(count);
        // For XCDR2 the stream goes to the end of the body and not just past the octets, so
        // members added by a newer sender are skipped: with a DHEADER of 12 in place of 9, the
        // last 3 bytes are passed over.
        return s.seek(end != SIZE_MAX ? end : after);
    }

    // Header and body are independent requests: either may be left out, and the stream must then
    // stand at the part that is asked for. Without the header, the body is read with the encoding
    // the stream already has.
    template <bool keyOnly>
    static int deserializeAs(void *ed, void **sample, OVXCdrStream *stream, int deserializeEncapsulation,
                             int deserializeBody, const char *method) {
        if constexpr (!keyOnly && !Tr::keyed && !stringPayload) {
            // The arguments are all tested before readHeaderInPlace, because that consumes the
            // header on success. Control must then go straight to readBody; the general path below
            // would read the first body bytes as a second header.
            if (stream != nullptr && deserializeEncapsulation && deserializeBody && sample != nullptr &&
                *sample != nullptr && readHeaderInPlace(*stream)) {
                return readBody<false>(*stream, *static_cast<Sample *>(*sample), configOf(ed), method);
            }
        }
        if (stream == nullptr || (deserializeEncapsulation && !readHeader(*stream, method))) {
            return 0;
        }
        // Comes before the check of the sample, so a caller that wants the header alone may pass
        // no sample.
        if (!deserializeBody) {
            return 1;
        }
        if (sample == nullptr || *sample == nullptr) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "sample");
            return 0;
        }
        return readBody<keyOnly>(*stream, *static_cast<Sample *>(*sample), configOf(ed), method);
    }

    static int serialize(void *ed, const void *sample, OVXCdrStream *stream, int serializeEncapsulation,
                         std::uint16_t id, int serializeSample, void *) {
        return serializeAs<false>(ed, sample, stream, serializeEncapsulation, id, serializeSample,
                                  "DDS_BuiltinTypePlugin_serialize");
    }

    // The sample pointer is not replaced: the body is read into the sample it already points to,
    // whose members may get new buffers. The unnamed arguments are not used.
    static int deserialize(void *ed, void **sample, int *, OVXCdrStream *stream, int deserializeEncapsulation,
                           int deserializeSample, void *) {
        return deserializeAs<false>(ed, sample, stream, deserializeEncapsulation, deserializeSample,
                                    "DDS_BuiltinTypePlugin_deserialize");
    }

    // The key alone, in the same framing as a sample. It is checked by checkKey, so the value of
    // the sample may be missing here.
    static int serializeKey(void *ed, const void *sample, OVXCdrStream *stream, int serializeEncapsulation,
                            std::uint16_t id, int serializeKey, void *) {
        return serializeAs<true>(ed, sample, stream, serializeEncapsulation, id, serializeKey,
                                 "DDS_BuiltinTypePlugin_serialize_key");
    }

    // Stores just the key; the value that the sample held before stays in place.
    static int deserializeKey(void *ed, void **sample, int *, OVXCdrStream *stream, int deserializeEncapsulation,
                              int deserializeKey, void *) {
        return deserializeAs<true>(ed, sample, stream, deserializeEncapsulation, deserializeKey,
                                   "DDS_BuiltinTypePlugin_deserialize_key");
    }

    // ---------------------------------------------------- slots 15 to 17

    // The sizes of every form through one walk over the members. Sums are
    // made in 64 bits and saturate at the unbounded serialized size; an
    // unknown identifier gives 0, which no serialized sample has.
    static std::uint32_t size(SizeKind kind, const Config &c, int includeEncapsulation, std::uint16_t id,
                              std::uint32_t alignment, const Sample *x, bool keyOnly) {
        const char *const method = "DDS_BuiltinTypePlugin_get_serialized_sample_size";
        // One unbounded member makes the whole size unbounded. The value bound does not matter
        // when just the key is asked for, nor the key bound for an unkeyed type.
        if (kind == SizeKind::MAX &&
            ((!keyOnly && c.allocSize == kUnbounded) || (Tr::keyed && c.allocKeySize == kUnbounded))) {
            return kMaxSize;
        }
        std::uint64_t header = 0;
        // p is a running offset that starts at the caller's alignment, so that padding comes out
        // as it will when the sample is written at that offset.
        std::uint64_t p = alignment;
        if (includeEncapsulation) {
            if (!OVXCdrEncapsulation_isKnown(id)) {
                DDS_BuiltinTypesLog_exception(method, OVX_CDR_LOG_INVALID_ENCAPSULATION_ID_d, static_cast<int>(id));
                return 0;
            }
            // The header is aligned to 2 and the padding before it is counted with it: an
            // alignment of 0 gives 4, an alignment of 3 gives 4 + 4 - 3 = 5. Above 4294967290 the
            // count stops at the top of the 32-bit range, where the rounded sum would wrap.
            header = alignment > 4294967290u ? 4294967295u - alignment : ((alignment + 1u) & ~1u) + 4u - alignment;
            // Alignment starts afresh after a header, so the body is measured from offset 0.
            p = 0;
        }
        // Only what lies beyond this offset is counted, so the alignment passed in is not itself
        // part of the size.
        const std::uint64_t begin = p;
        // Without the header the identifier is not vetted, but it still decides whether a DHEADER
        // is counted.
        if (isXcdr2(id)) {
            p = align4(p) + 4;
        }
        auto addString = [&](const char *str, std::int32_t allocSize) {
            // The padding depends on where the previous member ended, so members have to be added
            // in the order in which they are written. The key "ab" ends at 7 from a start at 0, so
            // the value's count needs 1 byte of padding.
            const std::uint64_t pad = align4(p) - p;
            switch (kind) {
                case SizeKind::ACTUAL:
                    // A missing string counts as its length word alone. "ab" at offset 0 counts 4
                    // + 3 = 7.
                    p += pad + 4 + (str != nullptr ? std::strlen(str) + 1 : 0);
                    break;
                case SizeKind::MIN:
                    // The length word and the terminator of an empty string, which is the shortest
                    // that readString accepts.
                    p += pad + 5;
                    break;
                case SizeKind::MAX:
                    // The alloc size already includes the terminator, so a bound of 10 at offset 0
                    // counts 14. A bound too large for the sum adds the cap itself, which the test
                    // on the total then keeps at the cap.
                    p += static_cast<std::uint64_t>(allocSize) > 2147482619u - pad ? kMaxSize : pad + 4 + allocSize;
                    break;
            }
        };
        if constexpr (Tr::keyed) {
            // For MAX and MIN there is no sample, and the string argument is not used.
            addString(x != nullptr ? Tr::key(*x) : nullptr, c.allocKeySize);
        }
        if (!keyOnly) {
            if constexpr (stringPayload) {
                addString(x != nullptr ? Tr::value(*x) : nullptr, c.allocSize);
            } else {
                const std::uint64_t pad = align4(p) - p;
                // A negative length counts as 0, so that it does not turn into a huge unsigned
                // size.
                const DDS_Long length = x != nullptr ? Tr::length(*x) : 0;
                p += pad + 4 +
                     (kind == SizeKind::MAX                    ? static_cast<std::uint64_t>(c.allocSize)
                      : kind == SizeKind::ACTUAL && length > 0 ? static_cast<std::uint64_t>(length)
                                                               : 0);
            }
        }
        // With the header and XCDR2, the key "ab" and the value "c" give 4 + 4 + 7 + 1 + 6 = 22,
        // the position at which the serializer ends.
        const std::uint64_t total = header + (p - begin);
        return total > kMaxSize ? kMaxSize : static_cast<std::uint32_t>(total);
    }

    // Handed to the writer pool as well as set in the table, with the endpoint data as its first
    // argument; the endpoint's configuration must therefore be in place before it is called.
    static std::uint32_t maxSize(void *ed, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment) {
        return size(SizeKind::MAX, configOf(ed), includeEncapsulation, id, alignment, nullptr, false);
    }

    static std::uint32_t minSize(void *ed, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment) {
        return size(SizeKind::MIN, configOf(ed), includeEncapsulation, id, alignment, nullptr, false);
    }

    // A result of 0 means failure, since the smallest sample already has a length word.
    // toCdrBuffer relies on that to tell an error from a size.
    static std::uint32_t sampleSize(void *ed, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment,
                                    const void *sample) {
        const char *const method = "DDS_BuiltinTypePlugin_get_serialized_sample_size";
        const Sample *x = sampleOf(sample);
        if (x == nullptr) {
            return 0;
        }
        if (keyMissing(*x)) {
            DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_s, "key cannot be NULL");
            return 0;
        }
        if constexpr (!Tr::keyed && stringPayload) {
            if (Tr::value(*x) == nullptr) {
                DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_s, "value cannot be NULL");
                return 0;
            }
        }
        if constexpr (!Tr::keyed && !stringPayload) {
            // A whole unkeyed octets sample from the start: the header, the
            // DHEADER for XCDR2, the count and the octets, as size() sums them.
            const std::uint16_t family = id & ~1u;
            // The shortcut covers the identifiers 0, 1, 6 and 7, the plain forms in either byte
            // order. The others, and a start at a nonzero alignment, take the walk in size().
            if (includeEncapsulation && alignment == 0 &&
                (family == OVX_CDR_ENCAPSULATION_CDR_BE || family == OVX_CDR_ENCAPSULATION_CDR2_BE)) {
                // Five octets give 8 + 5 = 13 for XCDR1 and 12 + 5 = 17 for XCDR2. Any change to
                // the layout in size() has to be made in these two constants too.
                const std::uint64_t total = (family == OVX_CDR_ENCAPSULATION_CDR2_BE ? 12u : 8u) +
                                            static_cast<std::uint64_t>(Tr::length(*x) > 0 ? Tr::length(*x) : 0);
                return total > kMaxSize ? kMaxSize : static_cast<std::uint32_t>(total);
            }
        }
        return size(SizeKind::ACTUAL, configOf(ed), includeEncapsulation, id, alignment, x, false);
    }

    // ------------------------------- CDR buffers and text without an endpoint

    // The identifier a data representation is written with, in the host's
    // byte order: plain CDR for XCDR and automatic, CDR2 for XCDR2.
    static bool nativeEncapsulation(DDS_DataRepresentationId_t representation, std::uint16_t &id, const char *method) {
        // The little-endian identifier of each pair is the big-endian one with its lowest bit set,
        // so the order can be combined with an or: 6 becomes 7. writeHeader later sends that as 9.
        const std::uint16_t order = OVXCdrStream_hostIsLittleEndian() ? 1u : 0u;
        // The automatic representation is settled before the policy check, whose mask names just
        // XCDR and XCDR2.
        if (representation == DDS_AUTO_DATA_REPRESENTATION) {
            id = static_cast<std::uint16_t>(OVX_CDR_ENCAPSULATION_CDR_BE | order);
            return true;
        }
        if (!DDS_DataRepresentationQosPolicy_is_representation_allowed(
                representation, DDS_DATA_REPRESENTATION_MASK_XCDR | DDS_DATA_REPRESENTATION_MASK_XCDR2, nullptr,
                Tr::typeName, 2)) {
            return false;
        }
        if (representation == DDS_XCDR_DATA_REPRESENTATION) {
            id = static_cast<std::uint16_t>(OVX_CDR_ENCAPSULATION_CDR_BE | order);
        } else if (representation == DDS_XCDR2_DATA_REPRESENTATION) {
            id = static_cast<std::uint16_t>(OVX_CDR_ENCAPSULATION_CDR2_BE | order);
        } else {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_BAD_PARAMETER_s,
                                          "representation_id: unsupported value. Must be AUTO, XCDR, or XCDR2");
            return false;
        }
        return true;
    }

    // buffer NULL: *length receives the size needed. Otherwise *length is
    // the capacity in and the bytes written out, also after a failure.
    static DDS_Boolean toCdrBuffer(char *buffer, DDS_UnsignedLong *length, const Sample *x,
                                   DDS_DataRepresentationId_t representation, const char *method) {
        // The length is needed in both modes, as the result when measuring and as the capacity
        // when writing, so it is checked before the buffer.
        if (DDS_Argument_isMissingI(length, DDS_SUBMODULE_MASK_BUILTINTYPES, method, "length")) {
            return DDS_BOOLEAN_FALSE;
        }
        std::uint16_t id = 0;
        if (!nativeEncapsulation(representation, id, method)) {
            return DDS_BOOLEAN_FALSE;
        }
        if (buffer == nullptr) {
            if (x == nullptr) {
                DDS_BuiltinTypesLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "sample");
                *length = 0;
                return DDS_BOOLEAN_FALSE;
            }
            *length = sampleSize(nullptr, 1, id, 0, x);
            // The usual sequence is two calls: the first with a null buffer to learn the size, the
            // second with a buffer of that size. Both have to name the same representation, as
            // XCDR2 adds a DHEADER.
            return *length != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
        // The encoding given here is a starting value; writeHeader sets the one that belongs to
        // the identifier before the body is written.
        OVXCdrStream stream(reinterpret_cast<unsigned char *>(buffer), *length, OVXCdrEncodingVersion::XCDR1,
                            OVXCdrStream_hostIsLittleEndian());
        // With a null endpoint no alloc size limits the sample short of 2147483647; what limits it
        // in practice is the capacity of the buffer.
        const int ok = serializeAs<false>(nullptr, x, &stream, 1, id, 1, method);
        *length = static_cast<DDS_UnsignedLong>(stream.position());
        return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }

    // Reads a whole buffer (header first, either family and byte order)
    // into x, whose strings and octets are replaced when they do not fit.
    static DDS_Boolean fromCdrBuffer(Sample *x, const char *buffer, DDS_UnsignedLong length, const char *method) {
        // The sample must own its strings and octets: those that are too small for the received
        // data are freed and replaced. On failure some members may already have been replaced.
        if (DDS_Argument_isMissingI(x, DDS_SUBMODULE_MASK_BUILTINTYPES, method, "sample") ||
            DDS_Argument_isMissingI(buffer, DDS_SUBMODULE_MASK_BUILTINTYPES, method, "buffer")) {
            return DDS_BOOLEAN_FALSE;
        }
        // The encoding named here does not decide how the body is read; readHeader sets it from
        // the buffer's own header.
        OVXCdrStream stream(reinterpret_cast<const unsigned char *>(buffer), length, OVXCdrEncodingVersion::XCDR1,
                            OVXCdrStream_hostIsLittleEndian());
        // The header must be read first, as it fixes the byte order and tells whether a DHEADER
        // follows. Without an endpoint the unbounded settings apply, so members grow to the exact
        // size received.
        return readHeader(stream, method) && readBody<false>(stream, *x, kUnboundedConfig, method) ? DDS_BOOLEAN_TRUE
                                                                                                   : DDS_BOOLEAN_FALSE;
    }

    // The text of a sample: its XCDR buffer loaded into a dynamic-data
    // object of the type and rendered in the format the property selects.
    static DDS_ReturnCode_t dataToString(const Sample *x, char *str, DDS_UnsignedLong *strSize,
                                         const DDS_PrintFormatProperty *property, const char *method) {
        DDS_UnsignedLong length = 0;
        // Finds the size and also vets the sample, so that a missing sample fails before anything
        // is allocated.
        if (!toCdrBuffer(nullptr, &length, x, DDS_XCDR_DATA_REPRESENTATION, method)) {
            return DDS_RETCODE_ERROR;
        }
        char *cdr = OVXOsapiHeap_allocateArray<char>(length, "char");
        if (cdr == nullptr) {
            return DDS_RETCODE_ERROR;
        }
        DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
        DDS_DynamicData *data = nullptr;
        // length goes in as the capacity of the block and comes back as the bytes written, which
        // is what the dynamic data is then given.
        if (toCdrBuffer(cdr, &length, x, DDS_XCDR_DATA_REPRESENTATION, method) &&
            (data = DDS_DynamicData_new(&staticTypeCode(), &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT)) != nullptr) {
            // From here on the result is that of the step that failed, while a failure before this
            // point is reported as the general error set above.
            rc = DDS_DynamicData_from_cdr_buffer(data, cdr, length);
            DDS_PrintFormat format;
            if (rc == DDS_RETCODE_OK) {
                rc = DDS_PrintFormatProperty_to_print_format(property, &format) == DDS_RETCODE_OK
                         ? DDS_DynamicDataFormatter_to_string_w_format(data, str, strSize, &format)
                         : DDS_RETCODE_ERROR;
            }
        }
        // The one exit for success and failure after the allocation. The data is still null here
        // if serializing or creating it failed. The object goes before the buffer it was loaded
        // from.
        DDS_DynamicData_delete(data);
        OVXOsapiHeap_freeArray(cdr);
        return rc;
    }

    // ---------------------------------------------------------- slot 4

    // Bounded members get buffers of their alloc size when missing (so the
    // destination then holds any sample of the endpoint); unbounded ones
    // grow to the source.
    static int copy(void *ed, void *dst, const void *src) {
        const char *const method = "DDS_BuiltinTypePlugin_copy";
        const Config &c = configOf(ed);
        auto *d = static_cast<Sample *>(dst);
        const Sample *s = sampleOf(src);
        // The source must be whole before the destination is touched. Octets need no test here,
        // because a null value with length 0 is a valid sample.
        bool complete = d != nullptr && s != nullptr && !keyMissing(*s);
        if constexpr (stringPayload) {
            complete = complete && Tr::value(*s) != nullptr;
        }
        if (!complete) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_COPY_FAILURE_s, "sample");
            return 0;
        }
        if constexpr (Tr::keyed) {
            // Allocated at the full alloc size rather than at the size of this key, so a pooled
            // sample does not have to grow later. An unbounded key is left for the copy below to
            // size.
            if (Tr::key(*d) == nullptr && c.allocKeySize != kUnbounded &&
                (Tr::key(*d) = DDS_BuiltinTypes_allocStringI(c.allocKeySize)) == nullptr) {
                DDS_BuiltinTypesLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "sample key");
                return 0;
            }
        }
        if constexpr (stringPayload) {
            // A buffer allocated here or for the key above stays in the destination if a later
            // step fails. The destination owns it, so it must not be freed on the way out.
            if (Tr::value(*d) == nullptr && c.allocSize != kUnbounded &&
                (Tr::value(*d) = DDS_BuiltinTypes_allocStringI(c.allocSize)) == nullptr) {
                DDS_BuiltinTypesLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
                return 0;
            }
        } else if (Tr::octets(*d) == nullptr && c.allocSize != kUnbounded && Tr::length(*s) > 0 &&
                   (Tr::octets(*d) = DDS_BuiltinTypes_allocOctetsI(c.allocSize)) == nullptr) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
            return 0;
        }
        // Copies the members, and makes or replaces whatever buffers are still needed, as for a
        // sequence element.
        if (!DDS_BuiltinSample<Tr>::copy(*d, *s, DDS_BuiltinCopyMode::ELEMENT)) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_COPY_FAILURE_s, "sample");
            return 0;
        }
        return 1;
    }

    static int getKeyKind() { return Tr::keyed ? PRES_TYPEPLUGIN_USER_KEY : PRES_TYPEPLUGIN_NO_KEY; }

    // ----------------------------------------------- slots 22 to 26, keys

    // length, when given, receives the key's length.
    static bool checkKey(const Sample *x, const Config &c, const char *method, std::size_t *length = nullptr) {
        // For an unkeyed type there is nothing to check: the result is true and length is not
        // written, so a caller has to initialize it.
        if constexpr (Tr::keyed) {
            if (x == nullptr || Tr::key(*x) == nullptr) {
                DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_s, "key cannot be NULL");
                return false;
            }
            // The length is handed back so that instanceToKeyHash does not have to scan the key a
            // second time.
            const std::size_t n = std::strlen(Tr::key(*x));
            if (length != nullptr) {
                *length = n;
            }
            // The same limit as in writeString, tested ahead of it so that a key that is too long
            // is refused before the header is written.
            if (n >= static_cast<std::uint32_t>(c.allocKeySize)) {
                DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_s,
                                              "key length cannot be greater or equal than alloc key size");
                return false;
            }
        }
        return true;
    }

    static std::uint32_t keyMaxSize(void *ed, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment) {
        // Passes keyOnly, so an unbounded value does not make the size of the key unbounded.
        return size(SizeKind::MAX, configOf(ed), includeEncapsulation, id, alignment, nullptr, true);
    }

    static int instanceToKey(void *ed, void *dstKey, const void *srcInstance) {
        const char *const method = "DDS_BuiltinTypePlugin_instance_to_key";
        if constexpr (Tr::keyed) {
            const Sample *s = sampleOf(srcInstance);
            if (dstKey == nullptr || s == nullptr) {
                DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_FAILURE_s, "coping key");
                return 0;
            }
            // A missing bounded key in the destination is not allocated here, in contrast to
            // keyToInstance, so the destination should come with its key buffer.
            return copyKey(configOf(ed), Tr::key(*static_cast<Sample *>(dstKey)), Tr::key(*s), false, method);
        }
        return 0;
    }

    static int keyToInstance(void *ed, void *dstInstance, const void *srcKey) {
        const char *const method = "DDS_BuiltinTypePlugin_key_to_instance";
        if constexpr (Tr::keyed) {
            if (dstInstance == nullptr) {
                DDS_BuiltinTypesLog_exception(method, DDS_LOG_COPY_FAILURE_s, "key");
                return 0;
            }
            const Sample *s = sampleOf(srcKey);
            // A source that is missing is passed on as a null key, which copyKey refuses and
            // reports. A bounded key that the instance lacks is allocated at the alloc size. The
            // value of the instance is left alone.
            return copyKey(configOf(ed), Tr::key(*static_cast<Sample *>(dstInstance)),
                           s != nullptr ? Tr::key(*s) : nullptr, true, method);
        }
        return 0;
    }

    // -------------------------------------------------- slots 8 and 9

    // The key serialized as XCDR1 big endian (its length with the NUL, then
    // its characters) into a buffer on the stack (the heap for a long one),
    // then zero-padded to 16 bytes, or digested when the serialized key may
    // exceed 16 bytes. Nothing of the endpoint's but its settings is used, so
    // that writes of several threads need no lock around it (the table says
    // so to the core).
    static int instanceToKeyHash(void *endpointData, PRESTypePluginKeyHash *keyHash, const void *instance) {
        const char *const method = "DDS_BuiltinTypePlugin_instance_to_keyhash";
        auto *ed = static_cast<EndpointData *>(endpointData);
        const Sample *x = sampleOf(instance);
        // Unlike the serializers, this needs a real endpoint and not just its settings, because
        // forceMd5 is read from the endpoint data below.
        if (ed == nullptr || keyHash == nullptr) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "endpoint data");
            return 0;
        }
        const Config &c = configOf(ed);
        std::size_t length = 0;
        if (!checkKey(x, c, method, &length)) {
            return 0;
        }
        if constexpr (Tr::keyed) {
            // The length word, the characters and the NUL: the key "ab" takes 4 + 2 + 1 = 7 bytes.
            const std::size_t size = 4 + length + 1;
            unsigned char small[kKeyHashStackBytes];
            unsigned char *image = small;
            // A key of 251 characters fills the 256 bytes exactly and stays on the stack; one of
            // 252 goes to the heap.
            if (size > sizeof small) {
                image = OVXOsapiHeap_allocateArray<unsigned char>(size, "unsigned char");
                if (image == nullptr) {
                    DDS_BuiltinTypesLog_exception(method, OVX_CDR_LOG_SERIALIZE_FAILURE_s, "key");
                    return 0;
                }
            }
            // checkKey bounds the length by the alloc key size, an int.
            const auto count = static_cast<std::uint32_t>(length + 1);
            // Stored byte by byte, most significant first, so that hosts of either byte order
            // arrive at the same hash for the same key. "ab" begins with 0, 0, 0, 3.
            image[0] = static_cast<unsigned char>(count >> 24);
            image[1] = static_cast<unsigned char>(count >> 16);
            image[2] = static_cast<unsigned char>(count >> 8);
            image[3] = static_cast<unsigned char>(count);
            std::memcpy(image + 4, Tr::key(*x), count);
            bool ok = true;
            // The form is chosen by the largest key the type allows and not just by this one, so a
            // short key is digested too when longer ones are possible. A bounded key of 11
            // characters takes 16 bytes and still fits as it is; 12 characters take 17 and are
            // digested.
            if (c.serializedKeyMaxSize > 16 || ed->forceMd5 || size > 16) {
                ok = OVXCdrStream_computeMd5(image, size, keyHash->value);
            } else {
                // The hash is cleared first, so that the bytes after a short key are zero and
                // equal keys give equal hashes: "ab" fills 7 bytes and leaves 9 zeros.
                std::memset(keyHash->value, 0, sizeof keyHash->value);
                std::memcpy(keyHash->value, image, size);
            }
            // Both forms fill all 16 bytes, so the length does not depend on the key.
            keyHash->length = 16;
            // The image is still needed by the digest and the copy above, so it is released only
            // here, on success and failure alike.
            if (image != small) {
                OVXOsapiHeap_freeArray(image);
            }
            return ok;
        }
        return 0;
    }

    static int serializedSampleToKeyHash(void *endpointData, OVXCdrStream *stream, PRESTypePluginKeyHash *keyHash,
                                         int deserializeEncapsulation, void *) {
        const char *const method = "DDS_BuiltinTypePlugin_serialized_sample_to_keyhash";
        auto *ed = static_cast<EndpointData *>(endpointData);
        // Without the header, the stream's encoding must already be that of the sample, as the
        // body is read with it.
        if (stream == nullptr || (deserializeEncapsulation && !readHeader(*stream, method))) {
            return 0;
        }
        if (ed == nullptr || ed->tempSample == nullptr) {
            DDS_BuiltinTypesLog_exception(method, OVX_LOG_GET_FAILURE_s, "sample");
            return 0;
        }
        if constexpr (Tr::keyed) {
            auto *temp = static_cast<Sample *>(ed->tempSample);
            // Only the key is read into the temporary sample, whose key buffer is used again from
            // one call to the next. That is enough for a whole sample as well, because the key
            // comes first.
            if (!readBody<true>(*stream, *temp, configOf(ed), method)) {
                return 0;
            }
            // Going through instanceToKeyHash gives the same hash as the writer's side, whatever
            // byte order or version the key arrived in.
            if (!instanceToKeyHash(ed, keyHash, temp)) {
                DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_FAILURE_s, "instance to keyhash");
                return 0;
            }
            return 1;
        }
        return 0;
    }

    // ----------------------------------------------------- slots 0 to 3

    // The registration data, when there is one, is the registering
    // participant's builtin-type bounds: writers and readers of the type
    // then agree on them whatever the core passes as information.
    static void *onParticipantAttached(void *registrationData, const PRESTypePluginParticipantInfo *info, int, void *,
                                       const DDS_TypeCode *typeCode) {
        const char *const method = "DDS_BuiltinTypePlugin_on_participant_attached";
        if (registrationData != nullptr) {
            info = static_cast<const PRESTypePluginParticipantInfo *>(registrationData);
        }
        auto *config =
            OVXOsapiHeap_allocateStructure<ParticipantConfig>("PRESTypePluginDefaultParticipantBuiltinTypeConfigData");
        if (config == nullptr) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "participant data");
            return nullptr;
        }
        DDS_TypeCodeFactory *factory = nullptr;
        // The order is needed: cloneWithBounds reads the bounds that the initialization has just
        // stored. The clone is the last step, so on failure here there is no type code to delete
        // and freeing the configuration is enough.
        if (!PRESTypePluginDefaultParticipantBuiltinTypeConfigData_initialize(config, info, Tr::builtinType) ||
            (factory = DDS_TypeCodeFactory_get_instance()) == nullptr ||
            (config->typeCode = cloneWithBounds(factory, typeCode, *config)) == nullptr) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_INITIALIZE_FAILURE_s, "participant data");
            OVXOsapiHeap_freeStructure(config);
            return nullptr;
        }
        PRESTypePluginDefaultParticipantData *pd = PRESTypePluginDefaultParticipantData_new(info);
        if (pd == nullptr) {
            DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
            // At this point the cloned type code exists too and has to be deleted before the
            // configuration that holds the pointer to it.
            DDS_TypeCodeFactory_delete_tc(factory, config->typeCode, &ex);
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_CREATE_FAILURE_s, "participant data");
            OVXOsapiHeap_freeStructure(config);
            return nullptr;
        }
        // The participant data now owns the configuration and, through it, the cloned type code.
        // onParticipantDetached releases all three.
        pd->userData = config;
        return pd;
    }

    // A clone of the type code whose member types carry the participant's
    // bounds: the value's, and the key's for keyed types. The static member
    // types are shared by a plain clone, so each bounded member type is
    // cloned on its own.
    static DDS_TypeCode *cloneWithBounds(DDS_TypeCodeFactory *factory, const DDS_TypeCode *typeCode,
                                         const ParticipantConfig &config) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        // The type code passed in takes precedence; without one, the static one is used, completed
        // by its getter.
        DDS_TypeCode *clone =
            DDS_TypeCodeFactory_clone_tc(factory, typeCode != nullptr ? typeCode : &staticTypeCode(), &ex);
        if (clone == nullptr || ex != DDS_TC_EXCEPTION_NONE) {
            return nullptr;
        }
        for (DDS_UnsignedLong i = 0; i < clone->member_count; ++i) {
            DDS_TypeCode_Member &member = clone->members[i];
            DDS_TypeCode *bounded =
                member.type == nullptr ? nullptr : DDS_TypeCodeFactory_clone_tc(factory, member.type, &ex);
            if (bounded == nullptr || ex != DDS_TC_EXCEPTION_NONE) {
                // The clone goes as a whole, together with any member types already replaced, so
                // the caller gets either a finished type code or null.
                DDS_TypeCodeFactory_delete_tc(factory, clone, &ex);
                return nullptr;
            }
            // Relies on the key being the first member of the keyed types, as the static member
            // tables lay it down. In an unkeyed type, member 0 is the value.
            const bool isKey = Tr::keyed && i == 0;
            bounded->length = static_cast<DDS_UnsignedLong>(isKey ? config.maxKeySize[Tr::builtinType]
                                                                  : config.maxSize[Tr::builtinType]);
            // The old member type is released after its bounded copy has been made. Where it is
            // one of the shared static records, deleting it leaves the record alone.
            DDS_TypeCodeFactory_delete_tc(factory, member.type, &ex);
            member.type = bounded;
        }
        return clone;
    }

    // Specialized for each type further down, because each has its own getter, which also
    // completes the static record.
    static DDS_TypeCode &staticTypeCode();

    static void onParticipantDetached(void *participantData) {
        auto *pd = static_cast<PRESTypePluginDefaultParticipantData *>(participantData);
        if (pd == nullptr) {
            return;
        }
        auto *config = static_cast<ParticipantConfig *>(pd->userData);
        // Released from the inside out: the type code is reached through the configuration and the
        // configuration through the participant data, so each pointer is used before its holder
        // goes.
        if (config != nullptr) {
            DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
            if (config->typeCode != nullptr && factory != nullptr) {
                DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
                DDS_TypeCodeFactory_delete_tc(factory, config->typeCode, &ex);
            }
            OVXOsapiHeap_freeStructure(config);
        }
        PRESTypePluginDefaultParticipantData_delete(pd);
    }

    static void *onEndpointAttached(void *participantData, const PRESTypePluginEndpointInfo *info, int, void *,
                                    void *) {
        const char *const method = "DDS_BuiltinTypePlugin_on_endpoint_attached";
        auto *pd = static_cast<PRESTypePluginDefaultParticipantData *>(participantData);
        auto *config = OVXOsapiHeap_allocateStructure<Config>("PRESTypePluginDefaultEndpointBuiltinTypeConfigData");
        if (config == nullptr) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "endpoint data");
            return nullptr;
        }
        // The test for missing participant data comes first, so that its userData is not read
        // through a null pointer.
        if (pd == nullptr || !PRESTypePluginDefaultEndpointBuiltinTypeConfigData_initialize(
                                 config, static_cast<const ParticipantConfig *>(pd->userData), info, Tr::builtinType)) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_INITIALIZE_FAILURE_s, "endpoint data");
            OVXOsapiHeap_freeStructure(config);
            return nullptr;
        }
        // The configuration is also handed over as the argument for creating samples and keys, so
        // it has to stay at this address as long as the endpoint creates any.
        EndpointData *ed = newEndpointData(pd, info, config);
        if (ed == nullptr) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_CREATE_FAILURE_s, "endpoint data");
            OVXOsapiHeap_freeStructure(config);
            return nullptr;
        }
        // Must come before the pool is made: maxSize and sampleSize find their bounds through
        // userData and would otherwise use the unbounded settings.
        ed->userData = config;
        bool ok = true;
        if constexpr (Tr::keyed) {
            const auto keySize = static_cast<std::uint32_t>(config->allocKeySize);
            // The stream holds a serialized key, that is the alloc key size, NUL included, and the
            // 4-byte count: 256 gives 260. A key size too large for that sum gives the unbounded
            // serialized size.
            ok = PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(
                ed, info, keySize <= 0x7ffffbfbu ? keySize + 4 : kMaxSize, 0);
        }
        // Readers get no writer pool and are complete once the key stream, if any, exists.
        if (ok && info != nullptr && info->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_WRITER) {
            if constexpr (Tr::keyed) {
                // The size without the encapsulation header, in plain CDR from offset 0.
                ed->maxSizeSerializedSample = maxSize(ed, 0, OVX_CDR_ENCAPSULATION_CDR_BE, 0);
            }
            // The pool is given the same two size functions as the table, with this endpoint as
            // their argument, so that its buffers and the serializer go by the same bounds.
            ok = PRESTypePluginDefaultEndpointData_createWriterPool(ed, info, &maxSize, ed, &sampleSize, ed);
        }
        if (!ok) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_CREATE_FAILURE_s, "endpoint data");
            // The configuration belongs to this function until it returns. userData is cleared
            // before the delete so that the endpoint data does not point to the freed block.
            OVXOsapiHeap_freeStructure(config);
            ed->userData = nullptr;
            PRESTypePluginDefaultEndpointData_delete(ed);
            return nullptr;
        }
        return ed;
    }

    // Specialized for each type, since the functions that create and destroy samples and keys
    // differ.
    static EndpointData *newEndpointData(PRESTypePluginDefaultParticipantData *pd,
                                         const PRESTypePluginEndpointInfo *info, Config *config);

    static void onEndpointDetached(void *endpointData) {
        auto *ed = static_cast<EndpointData *>(endpointData);
        if (ed == nullptr) {
            return;
        }
        // The default endpoint data does not free the configuration, so it is freed here first and
        // the pointer cleared before the rest is deleted.
        OVXOsapiHeap_freeStructure(static_cast<Config *>(ed->userData));
        ed->userData = nullptr;
        PRESTypePluginDefaultEndpointData_delete(ed);
    }

    // -------------------------------------------------------- the table

    static PRESTypePlugin *newTable(DDS_TypeCode *typeCode) {
        auto *t = OVXOsapiHeap_allocateStructure<PRESTypePlugin>("PRESTypePlugin");
        if (t == nullptr) {
            return nullptr;
        }
        // Slots that are not set below have to read as null. For an unkeyed type that includes the
        // key functions, which are filled in only for keyed types.
        std::memset(static_cast<void *>(t), 0, sizeof *t);
        t->onParticipantAttached = &onParticipantAttached;
        t->onParticipantDetached = &onParticipantDetached;
        t->onEndpointAttached = &onEndpointAttached;
        t->onEndpointDetached = &onEndpointDetached;
        t->copySample = &copy;
        // Samples come from the default endpoint data, which uses the create and destroy functions
        // given to it in newEndpointData.
        t->createSample = &PRESTypePluginDefaultEndpointData_createSample;
        t->destroySample = &PRESTypePluginDefaultEndpointData_deleteSample;
        t->serialize = &serialize;
        t->deserialize = &deserialize;
        t->getSample = &PRESTypePluginDefaultEndpointData_getSample;
        t->returnSample = &PRESTypePluginDefaultEndpointData_returnSample;
        t->getSerializedSampleMaxSize = &maxSize;
        t->getSerializedSampleMinSize = &minSize;
        t->getSerializedSampleSize = &sampleSize;
        t->getKeyKind = &getKeyKind;
        if constexpr (Tr::keyed) {
            t->instanceToKeyHash = &instanceToKeyHash;
            // Holds as long as instanceToKeyHash works in its own stack or heap buffer. If it were
            // to use the endpoint's stream or temporary sample, this would have to be taken back.
            t->keyHashThreadSafe = 1;
            t->serializedSampleToKeyHash = &serializedSampleToKeyHash;
            t->getKey = &PRESTypePluginDefaultEndpointData_getKey;
            t->returnKey = &PRESTypePluginDefaultEndpointData_returnKey;
            t->getSerializedKeyMaxSize = &keyMaxSize;
            t->instanceToKey = &instanceToKey;
            t->keyToInstance = &keyToInstance;
            t->serializeKey = &serializeKey;
            t->deserializeKey = &deserializeKey;
        }
        // The table points to the static type code and does not own it; the bounded clone belongs
        // to each participant's data instead.
        t->typeCode = typeCode;
        t->typePluginVersion.tag = PRES_TYPEPLUGIN_TAG_DEFAULT;
        t->typePluginVersion.version = 2;
        t->getBuffer = &PRESTypePluginDefaultEndpointData_getBuffer;
        t->returnBuffer = &PRESTypePluginDefaultEndpointData_returnBuffer;
        t->endpointTypeName = Tr::typeName;
        return t;
    }
};

// Defines the two members that differ by type name and not by traits. The specializations must
// stand before the family macros below, whose use of newTable would otherwise instantiate the
// members first. The key functions get the configuration as their argument only for keyed types.
#define BUILTIN_PLUGIN_POOLS(TRAITS_, T_, KEY_CREATE_, KEY_DESTROY_)                                                   \
    template <>                                                                                                        \
    EndpointData *Plugin<TRAITS_>::newEndpointData(PRESTypePluginDefaultParticipantData *pd,                           \
                                                   const PRESTypePluginEndpointInfo *info, Config *config) {           \
        return PRESTypePluginDefaultEndpointData_newWithNotification(                                                  \
            pd, info, &T_##PluginSupport_create_dataI, config, &T_##PluginSupport_destroy_dataI, nullptr, KEY_CREATE_, \
            TRAITS_::keyed ? config : nullptr, KEY_DESTROY_, nullptr);                                                 \
    }                                                                                                                  \
    template <>                                                                                                        \
    DDS_TypeCode &Plugin<TRAITS_>::staticTypeCode() {                                                                  \
        return *T_##_get_typecode();                                                                                   \
    }

// The unkeyed types have no key samples to create, hence the null pair.
BUILTIN_PLUGIN_POOLS(DDS_StringTraits, DDS_String, nullptr, nullptr)
BUILTIN_PLUGIN_POOLS(DDS_OctetsTraits, DDS_Octets, nullptr, nullptr)
BUILTIN_PLUGIN_POOLS(DDS_KeyedStringTraits, DDS_KeyedString, &DDS_KeyedStringPluginSupport_create_keyI,
                     &DDS_KeyedStringPluginSupport_destroy_keyI)
BUILTIN_PLUGIN_POOLS(DDS_KeyedOctetsTraits, DDS_KeyedOctets, &DDS_KeyedOctetsPluginSupport_create_keyI,
                     &DDS_KeyedOctetsPluginSupport_destroy_keyI)

}  // namespace

// Deleting a plug-in frees just the table that newTable allocated, as the type code and the type
// name in it are static.
#define BUILTIN_PLUGIN_FAMILY(T_, TRAITS_)                                                                           \
    DDS_C_API struct PRESTypePlugin *T_##Plugin_new(void) { return Plugin<TRAITS_>::newTable(T_##_get_typecode()); } \
    DDS_C_API void T_##Plugin_delete(struct PRESTypePlugin *self) { OVXOsapiHeap_freeStructure(self); }              \
    DDS_C_API int T_##Plugin_get_key_kind(void) { return Plugin<TRAITS_>::getKeyKind(); }

// The CDR-buffer and text operations of the three structure types; the
// string type's, whose sample is the char * itself, follow.
#define BUILTIN_PLUGIN_CDR_FAMILY(T_, TRAITS_)                                                                    \
    DDS_C_API DDS_Boolean T_##Plugin_serialize_to_cdr_buffer_ex(                                                  \
        char *buffer, DDS_UnsignedLong *length, const T_ *sample, DDS_DataRepresentationId_t representation) {    \
        return Plugin<TRAITS_>::toCdrBuffer(buffer, length, sample, representation,                               \
                                            #T_ "Plugin_serialize_to_cdr_buffer_ex");                             \
    }                                                                                                             \
    DDS_C_API DDS_Boolean T_##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,              \
                                                             const T_ *sample) {                                  \
        return T_##Plugin_serialize_to_cdr_buffer_ex(buffer, length, sample, DDS_XCDR_DATA_REPRESENTATION);       \
    }                                                                                                             \
    DDS_C_API DDS_Boolean T_##Plugin_deserialize_from_cdr_buffer(T_ *sample, const char *buffer,                  \
                                                                 DDS_UnsignedLong length) {                       \
        return Plugin<TRAITS_>::fromCdrBuffer(sample, buffer, length, #T_ "Plugin_deserialize_from_cdr_buffer");  \
    }                                                                                                             \
    DDS_C_API DDS_ReturnCode_t T_##Plugin_data_to_string(const T_ *sample, char *str, DDS_UnsignedLong *str_size, \
                                                         const DDS_PrintFormatProperty *property) {               \
        return Plugin<TRAITS_>::dataToString(sample, str, str_size, property, #T_ "Plugin_data_to_string");       \
    }

extern "C" {

BUILTIN_PLUGIN_FAMILY(DDS_String, DDS_StringTraits)
BUILTIN_PLUGIN_FAMILY(DDS_KeyedString, DDS_KeyedStringTraits)
BUILTIN_PLUGIN_FAMILY(DDS_Octets, DDS_OctetsTraits)
BUILTIN_PLUGIN_FAMILY(DDS_KeyedOctets, DDS_KeyedOctetsTraits)
BUILTIN_PLUGIN_CDR_FAMILY(DDS_KeyedString, DDS_KeyedStringTraits)
BUILTIN_PLUGIN_CDR_FAMILY(DDS_Octets, DDS_OctetsTraits)
BUILTIN_PLUGIN_CDR_FAMILY(DDS_KeyedOctets, DDS_KeyedOctetsTraits)

DDS_C_API DDS_Boolean DDS_StringPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                  const char *sample,
                                                                  DDS_DataRepresentationId_t representation) {
    // The cast is sound because the wrapper is only read from here on. A null string becomes a
    // wrapper with a null value, which is refused both when measuring and when writing.
    const DDS_StringWrapper wrapper = {const_cast<char *>(sample)};
    return Plugin<DDS_StringTraits>::toCdrBuffer(buffer, length, &wrapper, representation,
                                                 "DDS_StringPlugin_serialize_to_cdr_buffer_ex");
}

DDS_C_API DDS_Boolean DDS_StringPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                               const char *sample) {
    return DDS_StringPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample, DDS_XCDR_DATA_REPRESENTATION);
}

// The string may be replaced by a larger one; *sample always ends up
// holding the string the wrapper holds, never a freed one.
DDS_C_API DDS_Boolean DDS_StringPlugin_deserialize_from_cdr_buffer(char **sample, const char *buffer,
                                                                   DDS_UnsignedLong length) {
    const char *const method = "DDS_StringPlugin_deserialize_from_cdr_buffer";
    // Checked before the wrapper is built, since that reads through the pointer.
    if (DDS_Argument_isMissingI(sample, DDS_SUBMODULE_MASK_BUILTINTYPES, method, "sample")) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_StringWrapper wrapper = {*sample};
    // The caller's pointer has to be updated after a failure as well: the string may already have
    // been freed and replaced when a later check, such as the one on the DHEADER's end, refuses
    // the body.
    const DDS_Boolean ok = Plugin<DDS_StringTraits>::fromCdrBuffer(&wrapper, buffer, length, method);
    *sample = wrapper.value;
    return ok;
}

DDS_C_API DDS_ReturnCode_t DDS_StringPlugin_data_to_string(const char *sample, char *str, DDS_UnsignedLong *str_size,
                                                           const DDS_PrintFormatProperty *property) {
    // A null string fails in the measuring step of dataToString, so the result is the general
    // error and nothing is written to str.
    const DDS_StringWrapper wrapper = {const_cast<char *>(sample)};
    return Plugin<DDS_StringTraits>::dataToString(&wrapper, str, str_size, property, "DDS_StringPlugin_data_to_string");
}

}  // extern "C"
