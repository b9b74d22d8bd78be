// The interpreter's public face: programs made from a type code and the
// sample operations, each a thin call into the program walkers (layout,
// values, encoder, decoder, sizer), which live in files of their own.
#include "core/cdr/Interpreter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/cdr/InterpreterImpl.h"
#include "core/cdr/Md5.h"
#include "core/cdr/typecode/TypeCode.h"
#include "core/osapi/Heap.h"

using namespace ddscdrinterp;

// --------------------------------------------------------------- programs

void OVXXCdrInterpreterProgramsGenProperty_setDefault(OVXXCdrInterpreterProgramsGenProperty *self) {
    if (self == nullptr) {
        return;
    }
    // The whole array is zeroed first so that the bytes not set below have a fixed value; compare
    // looks at all 32, and two default properties must come out equal.
    std::memset(self->bytes, 0, sizeof(self->bytes));
    std::memset(self->bytes, 1, 10);
    const std::uint16_t alignment = 8;
    // memcpy stores the value in the host's byte order and needs no alignment of the byte array.
    std::memcpy(self->bytes + 14, &alignment, 2);
    const std::uint32_t limit = 0x7FFFFFFFu;
    std::memcpy(self->bytes + 24, &limit, 4);
}

// Gives a total order usable for lookups: a null property sorts before a non-null one, two nulls
// are equal, and otherwise the raw bytes decide. Only the sign of the result has meaning.
int OVXXCdrInterpreterProgramsGenProperty_compare(const OVXXCdrInterpreterProgramsGenProperty *left,
                                                  const OVXXCdrInterpreterProgramsGenProperty *right) {
    if (left == right) {
        return 0;
    }
    if (left == nullptr || right == nullptr) {
        return left == nullptr ? -1 : 1;
    }
    return std::memcmp(left->bytes, right->bytes, sizeof(left->bytes));
}

// Builds the layouts for tc and publishes them in self only once they are complete, so layouts
// stays null on every failure. The record is overwritten without being released: one that already
// holds layouts must go through finalize first. The type code is kept by pointer and must outlive
// the programs.
bool OVXXCdrInterpreterPrograms_initialize(OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                           const OVXXCdrInterpreterProgramsGenProperty *property, std::uint32_t kinds) {
    if (self == nullptr) {
        return false;
    }
    std::memset(self, 0, sizeof(*self));
    if (tc == nullptr) {
        return false;
    }
    if (property != nullptr) {
        self->property = *property;
    } else {
        OVXXCdrInterpreterProgramsGenProperty_setDefault(&self->property);
    }
    OVXXCdrTypeLayoutSet *set = nullptr;
    try {
        set = OVXOsapiHeap_new<OVXXCdrTypeLayoutSet>("OVXXCdrTypeLayoutSet");
        if (set == nullptr) {
            return false;
        }
        set->root = buildLayouts(*set, tc);
        if (set->root != nullptr && set->root->complete && set->root->keyed) {
            // The choice between plain key and digest rests on the largest key the type can have,
            // not on a given sample, so that all samples of a type get the same form of hash. The
            // mode must be the one computeKeyHash encodes with. A maximum of 16 bytes still fits
            // the hash; 17, or an unbounded key, sets the flag.
            const Extent key = measureValue(true, true, Mode{true, true}, 0, set->root);
            set->keyHashIsDigest = key.overflow || key.position > 16;
        }
    } catch (const std::bad_alloc &) {
        if (set != nullptr) {
            // Dropping the root sends a half-built set down the same failure path as an incomplete
            // layout, where it is deleted.
            set->root = nullptr;
        }
    }
    if (set == nullptr || set->root == nullptr || !set->root->complete) {
        OVXOsapiHeap_delete(set);
        return false;
    }
    self->topLevelTypeCode = tc;
    self->typeCode = tc;
    self->kinds = kinds;
    self->layouts = set;
    return true;
}

// Builds a layout set of its own for tc; only the property and the top-level type code come from
// the other record. self and from must be distinct, since initialize zeroes self before it reads
// the property passed to it.
bool OVXXCdrInterpreterPrograms_initializeFromPrograms(OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                                       const OVXXCdrInterpreterPrograms *from, std::uint32_t kinds) {
    if (from == nullptr || !OVXXCdrInterpreterPrograms_initialize(self, tc, &from->property, kinds)) {
        return false;
    }
    self->topLevelTypeCode = from->topLevelTypeCode;
    return true;
}

bool OVXXCdrInterpreterPrograms_assertPrograms(OVXXCdrInterpreterPrograms *self, std::uint32_t kinds) {
    // The layouts serve every kind: adding kinds costs nothing more.
    if (self == nullptr || self->layouts == nullptr) {
        return false;
    }
    self->kinds |= kinds;
    return true;
}

void OVXXCdrInterpreterPrograms_finalize(OVXXCdrInterpreterPrograms *self) {
    if (self == nullptr) {
        return;
    }
    OVXOsapiHeap_delete(self->layouts);
    // Clearing the record leaves layouts null, so that later calls such as assertPrograms and
    // getTypeSize return false instead of following a freed pointer.
    std::memset(self, 0, sizeof(*self));
}

std::size_t OVXXCdrInterpreterPrograms_getSampleSize(const OVXXCdrInterpreterPrograms *self) {
    const Layout *l = rootOf(self);
    // Zero stands for "no programs", so callers should test for it before allocating.
    return l == nullptr ? 0 : l->size;
}

std::size_t OVXXCdrInterpreterPrograms_getSampleAlignment(const OVXXCdrInterpreterPrograms *self) {
    const Layout *l = rootOf(self);
    return l == nullptr ? 0 : l->align;
}

bool OVXXCdrInterpreterPrograms_isKeyed(const OVXXCdrInterpreterPrograms *self) {
    const Layout *l = rootOf(self);
    // False covers both an unkeyed type and a record without programs.
    return l != nullptr && l->keyed;
}

namespace {

// Finds the layout of any type reached from the root. An entry that is null or not complete counts
// as absent, so callers need only a null check.
const Layout *layoutOf(const OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc) {
    if (self == nullptr || self->layouts == nullptr || tc == nullptr) {
        return nullptr;
    }
    const auto found = self->layouts->byTypeCode.find(tc);
    return found == self->layouts->byTypeCode.end() || found->second == nullptr || !found->second->complete
               ? nullptr
               : found->second;
}

}  // namespace

bool OVXXCdrInterpreterPrograms_getTypeSize(const OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                            std::size_t *size) {
    const Layout *l = layoutOf(self, tc);
    if (l == nullptr || size == nullptr) {
        return false;
    }
    *size = l->size;
    return true;
}

bool OVXXCdrInterpreterPrograms_getMemberPlace(const OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                               DDS_UnsignedLong index, std::uint32_t *offset, bool *pointer) {
    const Layout *l = layoutOf(self, tc);
    DDS_UnsignedLong own = 0;
    // The member count is asked of the layout's own type code rather than of tc, which may be an
    // alias. The last test keeps the unsigned subtraction below from wrapping.
    if (l == nullptr || offset == nullptr || pointer == nullptr ||
        (l->kind != LayoutKind::Struct && l->kind != LayoutKind::Union) ||
        !OVXCdrTypeCode_get_member_countFunc(l->tc, &own) || index >= own || own > l->members.size()) {
        return false;
    }
    // The members of a base come first in the list, so a type's own members are its last entries.
    // With 5 entries of which 2 are its own, index 0 gives members[3] and index 1 gives
    // members[4].
    const LayoutMember &m = l->members[l->members.size() - own + index];
    *offset = m.offset;
    *pointer = m.pointer;
    return true;
}

// ---------------------------------------------------------------- samples

bool OVXXCdrSample_initialize(const OVXXCdrInterpreterPrograms *programs, void *sample) {
    const Layout *l = rootOf(programs);
    if (l == nullptr || sample == nullptr) {
        return false;
    }
    // The storage is zeroed before the walk so that, if initialize stops midway, finalize finds
    // null pointers in the fields not yet reached. Whatever the storage held before is
    // overwritten, not released.
    std::memset(sample, 0, l->size);
    if (!initialize(l, sample)) {
        finalize(l, sample);
        return false;
    }
    return true;
}

void OVXXCdrSample_finalize(const OVXXCdrInterpreterPrograms *programs, void *sample) {
    const Layout *l = rootOf(programs);
    if (l != nullptr && sample != nullptr) {
        finalize(l, sample);
    }
}

bool OVXXCdrSample_copy(const OVXXCdrInterpreterPrograms *programs, void *dst, const void *src) {
    const Layout *l = rootOf(programs);
    // Copying a sample onto itself succeeds without running the walker.
    return l != nullptr && dst != nullptr && src != nullptr && (dst == src || copy(l, dst, src));
}

bool OVXXCdrSample_equals(const OVXXCdrInterpreterPrograms *programs, const void *left, const void *right) {
    const Layout *l = rootOf(programs);
    // A null sample equals nothing, not even another null.
    return l != nullptr && left != nullptr && right != nullptr && equals(l, left, right);
}

bool OVXXCdrSample_serializeToStream(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                                     OVXCdrStream &stream, bool keyOnly) {
    const Layout *l = rootOf(programs);
    if (l == nullptr || sample == nullptr) {
        return false;
    }
    try {
        // Both the walker's result and the stream's state must be good. After a failure the stream
        // is not rewound here, so its contents should be discarded.
        return encodeValue(stream, Mode{keyOnly, false}, l, sample) && !stream.failed();
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool OVXXCdrSample_deserializeFromStream(const OVXXCdrInterpreterPrograms *programs, void *sample, OVXCdrStream &stream,
                                         bool keyOnly) {
    const Layout *l = rootOf(programs);
    if (l == nullptr || sample == nullptr) {
        return false;
    }
    try {
        // A failure can come after some members were already decoded; the sample is not restored
        // here, but still has to be finalized by its owner.
        return decodeValue(stream, Mode{keyOnly, false}, l, sample) && !stream.failed();
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool OVXXCdrSample_serialize(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                             std::uint16_t encapsulationId, bool keyOnly, unsigned char *buffer, std::size_t capacity,
                             std::size_t *length) {
    // The identifier is checked first because the stream's encoding version and byte order are
    // both derived from it.
    if (!OVXCdrEncapsulation_isKnown(encapsulationId)) {
        return false;
    }
    OVXCdrStream stream(buffer, capacity, OVXCdrEncapsulation_version(encapsulationId),
                        OVXCdrEncapsulation_isLittleEndian(encapsulationId));
    if (!stream.writeEncapsulation(encapsulationId) ||
        !OVXXCdrSample_serializeToStream(programs, sample, stream, keyOnly)) {
        return false;
    }
    // The length is stored only on success; a failed call leaves the caller's value as it was.
    if (length != nullptr) {
        *length = stream.position();
    }
    return true;
}

bool OVXXCdrSample_deserialize(const OVXXCdrInterpreterPrograms *programs, void *sample, const unsigned char *buffer,
                               std::size_t length, bool keyOnly) {
    if (buffer == nullptr || length < 4) {
        return false;
    }
    // The identifier is read by hand, high byte first whatever the payload's byte order, because
    // the stream cannot be constructed without it. Bytes 0x00 0x01 give 0x0001.
    const std::uint16_t id = static_cast<std::uint16_t>((buffer[0] << 8) | buffer[1]);
    if (!OVXCdrEncapsulation_isKnown(id)) {
        return false;
    }
    const unsigned char *data = buffer;
    OVXCdrStream stream(data, length, OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
    std::uint16_t read = 0;
    // Reading the header again through the stream moves it past those 4 bytes to the sample; the
    // value read is not needed.
    return stream.readEncapsulation(read) && OVXXCdrSample_deserializeFromStream(programs, sample, stream, keyOnly);
}

namespace {

// Shared by the maximum and minimum sizes. It returns 0 when there are no programs, the
// encapsulation is unknown or memory runs out, and the size limit when the extent overflows; only
// the overflow flag tells that last case from a real size.
std::uint32_t measure(const OVXXCdrInterpreterPrograms *programs, std::uint16_t encapsulationId, bool keyOnly,
                      bool includeHeader, std::uint32_t currentAlignment, bool maximum, bool *overflow) {
    const Layout *l = rootOf(programs);
    if (overflow != nullptr) {
        *overflow = false;
    }
    if (l == nullptr || !OVXCdrEncapsulation_isKnown(encapsulationId)) {
        return 0;
    }
    const bool xcdr2 = OVXCdrEncapsulation_version(encapsulationId) == OVXCdrEncodingVersion::XCDR2;
    const std::uint64_t start = includeHeader ? 0 : currentAlignment;
    try {
        const Extent extent = measureValue(xcdr2, maximum, Mode{keyOnly, false}, start, l);
        if (extent.overflow) {
            if (overflow != nullptr) {
                *overflow = true;
            }
            return OVXXCDR_MAX_SERIALIZED_SIZE;
        }
        // The extent ends at an absolute position, so the start is taken off and any leading
        // padding stays counted. A 4-byte integer starting at 5 is aligned to 8 and ends at 12,
        // which gives 7; with the header it starts at 0 and gives 4 + 4 = 8.
        return static_cast<std::uint32_t>(extent.position - start + (includeHeader ? 4 : 0));
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

}  // namespace

std::uint32_t OVXXCdrSample_getMaxSerializedSize(const OVXXCdrInterpreterPrograms *programs,
                                                 std::uint16_t encapsulationId, bool keyOnly, bool includeHeader,
                                                 std::uint32_t currentAlignment, bool *overflow) {
    return measure(programs, encapsulationId, keyOnly, includeHeader, currentAlignment, true, overflow);
}

std::uint32_t OVXXCdrSample_getMinSerializedSize(const OVXXCdrInterpreterPrograms *programs,
                                                 std::uint16_t encapsulationId, bool keyOnly, bool includeHeader,
                                                 std::uint32_t currentAlignment) {
    // No overflow flag is passed on, so an overflow shows only as the limit value.
    return measure(programs, encapsulationId, keyOnly, includeHeader, currentAlignment, false, nullptr);
}

bool OVXXCdrSample_computeKeyHash(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                                  unsigned char hash[16], bool forceDigest) {
    const Layout *l = rootOf(programs);
    if (l == nullptr || sample == nullptr || hash == nullptr) {
        return false;
    }
    // Zeroing first supplies both the padding after a short key and the whole hash of an unkeyed
    // type.
    std::memset(hash, 0, 16);
    if (!l->keyed) {
        return true;
    }
    // Key members only, with the same second flag as the measurement in initialize, so that
    // keyHashIsDigest holds for the image made here.
    const Mode mode{true, true};
    const bool digest = forceDigest || programs->layouts->keyHashIsDigest;
    // Most keys fit a buffer on the stack; a longer one is measured and
    // serialized into the heap.
    unsigned char small[256];
    OVXCdrStream stream(small, sizeof small, OVXCdrEncodingVersion::XCDR2, false);
    if (encodeValue(stream, mode, l, sample) && !stream.failed()) {
        if (!digest) {
            // A key made of one 32-bit integer of value 1 gives 00 00 00 01 followed by twelve
            // zero bytes.
            std::memcpy(hash, small, std::min<std::size_t>(stream.position(), 16));
            return true;
        }
        return OVXCdrStream_computeMd5(small, stream.position(), hash);
    }
    try {
        // With no buffer the stream only counts. A first attempt that failed for a reason other
        // than space is expected to fail again here and ends the call.
        OVXCdrStream counter(static_cast<unsigned char *>(nullptr), 0, OVXCdrEncodingVersion::XCDR2, false);
        if (!encodeValue(counter, mode, l, sample)) {
            return false;
        }
        // The image has exactly the counted size, so the sample must not change between the two
        // passes.
        std::vector<unsigned char> image(counter.position());
        OVXCdrStream large(image.data(), image.size(), OVXCdrEncodingVersion::XCDR2, false);
        if (!encodeValue(large, mode, l, sample)) {
            return false;
        }
        if (!digest) {
            std::memcpy(hash, image.data(), std::min<std::size_t>(image.size(), 16));
            return true;
        }
        return OVXCdrStream_computeMd5(image.data(), image.size(), hash);
    } catch (const std::bad_alloc &) {
        return false;
    }
}
