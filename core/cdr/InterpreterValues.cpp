// The value operations of the interpreter: samples initialized, finalized,
// copied and compared, objects made and deleted, sequences given room and
// unions switched, by walking their layouts.
#include <cstring>
#include <limits>
#include <new>

#include "core/cdr/InterpreterImpl.h"
#include "core/osapi/Heap.h"

namespace ddscdrinterp {

namespace {

// Stores the low bytes of v in the width of the discriminator's type, with 8 bytes for sizes other
// than 1, 2 and 4. The value isn't range-checked: 300 stored in one byte becomes 44. Going through
// memcpy avoids any demand on the type of the memory behind p.
void writeInteger(void *p, const Layout *l, std::int64_t v) {
    switch (l->size) {
        case 1: {
            const auto b = static_cast<std::uint8_t>(v);
            std::memcpy(p, &b, 1);
            break;
        }
        case 2: {
            const auto s = static_cast<std::uint16_t>(v);
            std::memcpy(p, &s, 2);
            break;
        }
        case 4: {
            const auto w = static_cast<std::uint32_t>(v);
            std::memcpy(p, &w, 4);
            break;
        }
        default:
            std::memcpy(p, &v, 8);
            break;
    }
}

// Assigned as a whole to make a sequence empty. It serves all element types, because sequences are
// handled through the DDS_ShortSeq structure.
const DDS_ShortSeq kEmptySequence = DDS_SEQUENCE_INITIALIZER;

// The bytes of a long double that hold its value: the 80-bit extended
// format leaves the rest of its slot as padding, which no store defines.
constexpr std::size_t kLongDoubleValueBytes =
    std::numeric_limits<DDS_LongDouble>::digits == 64 ? 10 : sizeof(DDS_LongDouble);

}  // namespace

// length leaves out the terminator; copy() writes length + 1 bytes into the result. Only the first
// character is set, which is enough to make the string empty.
char *newString(std::size_t length) {
    char *s = OVXOsapiHeap_allocateString(length);
    if (s != nullptr) {
        s[0] = '\0';
    }
    return s;
}

// units leaves out the terminator, for which one more unit is allocated. The whole array is
// cleared, so it reads as an empty wide string.
DDS_Wchar *newWstring(std::size_t units) {
    auto *s = OVXOsapiHeap_allocateArray<DDS_Wchar>(units + 1, "DDS_Wchar");
    if (s != nullptr) {
        std::memset(s, 0, (units + 1) * sizeof(DDS_Wchar));
    }
    return s;
}

// A new object of l, initialized; NULL when memory is short.
void *newObject(const Layout *l) {
    void *block = nullptr;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&block, l->size, OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0,
                                               "OVXOsapiHeap_allocateStructure", OVX_OSAPI_HEAP_KIND_STRUCTURE,
                                               "OVXXCdrSample")) {
        return nullptr;
    }
    // Clearing first makes the failure path below work: if initialize() stops halfway, finalize()
    // finds null pointers in the parts that were not reached.
    std::memset(block, 0, l->size);
    if (!initialize(l, block)) {
        finalize(l, block);
        OVXOsapiHeap_freeStructure(block);
        return nullptr;
    }
    return block;
}

// Counterpart of newObject(). The content has to be finalized before the block goes, as the
// pointers to it are stored in the block. NULL is accepted.
void deleteObject(const Layout *l, void *object) {
    if (object != nullptr) {
        finalize(l, object);
        OVXOsapiHeap_freeStructure(object);
    }
}

bool initializeMember(const LayoutMember &m, void *sample) {
    char *place = memberPlace(sample, m);
    if (!m.pointer) {
        return initialize(m.type, place);
    }
    *reinterpret_cast<void **>(place) = nullptr;
    // An optional member starts out absent, which is the NULL just stored.
    if (m.optional) {
        return true;
    }
    // A required pointer member gets its own object at once. If that fails the slot holds NULL, so
    // the holder can still be finalized.
    void *object = newObject(m.type);
    *reinterpret_cast<void **>(place) = object;
    return object != nullptr;
}

// Releases a member's content and, for a pointer member, the object itself. The slot is set to
// NULL afterwards, so finalizing the member again does nothing.
void finalizeMember(const LayoutMember &m, void *sample) {
    char *place = memberPlace(sample, m);
    if (!m.pointer) {
        finalize(m.type, place);
        return;
    }
    void **slot = reinterpret_cast<void **>(place);
    deleteObject(m.type, *slot);
    *slot = nullptr;
}

// Gives a sequence room for count initialized elements; the old elements
// are released when the buffer is remade. Lent buffers are never resized.
// Makes room for count elements. With keep, the elements the sequence holds
// move to the new buffer (they hold no pointers into themselves, so they
// move as bytes); without, they are released and every element starts
// fresh.
bool sequenceReserve(const Layout *l, DDS_ShortSeq *seq, std::uint32_t count, bool keep) {
    // A sequence without the marker was not initialized, so its fields mean nothing and it is
    // replaced by an empty one.
    if (seq->init_marker != DDS_SEQUENCE_MAGIC_NUMBER) {
        *seq = kEmptySequence;
    }
    if (l->bound != kUnbounded && count > l->bound) {
        return false;
    }
    // Enough room is already there: nothing is shrunk and the existing elements stay as they are,
    // even without keep.
    if (static_cast<std::uint32_t>(seq->maximum) >= count) {
        return true;
    }
    if (!seq->owned || seq->discontiguous_buffer != nullptr) {
        return false;
    }
    const Layout *e = l->element;
    // Computed in 64 bits, so the product of two 32-bit numbers can't wrap before it is compared
    // with the limit.
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * e->size;
    if (bytes > kMaxObjectSize) {
        return false;
    }
    auto *buffer = OVXOsapiHeap_allocateArray<unsigned char>(static_cast<std::size_t>(bytes), "unsigned char");
    if (buffer == nullptr) {
        return false;
    }
    // Cleared for the same reason as in newObject(): an element whose initialization fails halfway
    // must still be fit for finalize().
    std::memset(buffer, 0, static_cast<std::size_t>(bytes));
    // Counts up to maximum and not length, because the elements beyond length are initialized too
    // and may own memory. With maximum 3 and count 5, elements 0 to 2 move over and only 3 and 4
    // are initialized.
    const std::uint32_t kept = keep ? static_cast<std::uint32_t>(seq->maximum) : 0;
    bool ok = true;
    std::uint32_t made = kept;
    for (; made < count && ok; ++made) {
        ok = initialize(e, buffer + static_cast<std::size_t>(made) * e->size);
    }
    if (!ok) {
        // made has already stepped past the element that failed, so that one is cleaned up as
        // well: with kept 2 and a failure at element 4, made is 5 and elements 2, 3 and 4 are
        // finalized. The old buffer has not been touched at this point.
        for (std::uint32_t i = kept; i < made; ++i) {
            finalize(e, buffer + static_cast<std::size_t>(i) * e->size);
        }
        OVXOsapiHeap_freeArray(buffer);
        return false;
    }
    if (kept > 0) {
        // The new buffer takes over the strings and buffers that the old elements point to, so the
        // old elements must not be finalized.
        std::memcpy(buffer, seq->contiguous_buffer, static_cast<std::size_t>(kept) * e->size);
    } else {
        // Nothing kept: every element the sequence held is released.
        for (DDS_Long i = 0; i < seq->maximum; ++i) {
            finalize(e, sequenceElement(seq, e, static_cast<std::size_t>(i)));
        }
    }
    // Frees just the block; what its elements owned was either moved or released above.
    OVXOsapiHeap_freeArray(seq->contiguous_buffer);
    seq->contiguous_buffer = reinterpret_cast<DDS_Short *>(buffer);
    // Only maximum changes here. The length is left to the caller, as copy() shows by setting it
    // after the elements are in place.
    seq->maximum = static_cast<DDS_Long>(count);
    return true;
}

// Switches a union to the case of disc: the old case is released and the
// new one initialized when they differ.
bool unionSelect(const Layout *u, void *p, std::int64_t disc) {
    // Reads the discriminator stored in p, so p must be an initialized union; a stray value here
    // would release the wrong case.
    const DDS_Long previous = selectedCase(u, readInteger(p, u->discriminator.type));
    const DDS_Long next = selectedCase(u, disc);
    writeInteger(p, u->discriminator.type, disc);
    // Several labels can belong to one case. Going from label 1 to label 2 of the same case
    // changes the discriminator but keeps the content.
    if (previous == next) {
        return true;
    }
    if (previous >= 0) {
        finalizeMember(u->members[static_cast<std::size_t>(previous)], p);
    }
    if (!u->members.empty()) {
        // The cases share one offset, so clearing from there to the end of the union wipes the old
        // content, and the pointers of the new case start as NULL.
        std::memset(static_cast<char *>(p) + u->members[0].offset, 0, u->size - u->members[0].offset);
    }
    // A discriminator that selects no case is valid and leaves the body cleared. If the
    // initialization fails, the discriminator already names the new case, so finalize() releases
    // the right one.
    return next < 0 || initializeMember(u->members[static_cast<std::size_t>(next)], p);
}

// Gives raw memory its initial value without releasing anything it held. After a false result the
// sample may be partly built; callers here finalize it, which depends on the memory having been
// cleared beforehand.
bool initialize(const Layout *l, void *p) {
    switch (l->kind) {
        case LayoutKind::Primitive:
            std::memset(p, 0, l->size);
            return true;
        case LayoutKind::Enum:
            std::memcpy(p, &l->enumDefault, 4);
            return true;
        case LayoutKind::String: {
            // A bounded string gets room for its full bound at once, so that copy() can reuse the
            // buffer later. An unbounded one starts with room for no characters and is replaced
            // when copied into.
            char *s = newString(l->bound == kUnbounded ? 0 : l->bound);
            *static_cast<char **>(p) = s;
            return s != nullptr;
        }
        case LayoutKind::Wstring: {
            DDS_Wchar *s = newWstring(l->bound == kUnbounded ? 0 : l->bound);
            *static_cast<DDS_Wchar **>(p) = s;
            return s != nullptr;
        }
        case LayoutKind::Sequence: {
            DDS_ShortSeq *seq = asSequence(p);
            *seq = kEmptySequence;
            if (l->bound != kUnbounded) {
                // No buffer is allocated yet; the bound is merely recorded, and sequenceReserve()
                // makes the room when it is needed.
                seq->absolute_maximum = static_cast<DDS_Long>(l->bound);
            }
            return true;
        }
        case LayoutKind::Array:
            for (std::uint32_t i = 0; i < l->count; ++i) {
                if (!initialize(l->element, static_cast<char *>(p) + static_cast<std::size_t>(i) * l->element->size)) {
                    return false;
                }
            }
            return true;
        case LayoutKind::Struct:
            // Clears the padding too and makes pointers NULL before the first member is built, so
            // a struct that fails midway can be finalized.
            std::memset(p, 0, l->size);
            for (const auto &m : l->members) {
                if (!initializeMember(m, p)) {
                    return false;
                }
            }
            return true;
        case LayoutKind::Union: {
            std::memset(p, 0, l->size);
            // The first case with a label is the initial one.
            std::int64_t disc = 0;
            // With a first case labelled 3 and 4, the union starts with discriminator 3. If no
            // case has a label, the discriminator starts at 0.
            for (const auto &m : l->members) {
                if (!m.labels.empty()) {
                    disc = m.labels[0];
                    break;
                }
            }
            // For a union without cases there is no label to take, so an enum discriminator gets
            // the default of its enum.
            if (l->discriminator.type->kind == LayoutKind::Enum && l->members.empty()) {
                disc = l->discriminator.type->enumDefault;
            }
            writeInteger(p, l->discriminator.type, disc);
            const DDS_Long selected = selectedCase(l, disc);
            return selected < 0 || initializeMember(l->members[static_cast<std::size_t>(selected)], p);
        }
    }
    return false;
}

// Releases what the sample owns but not the sample's own memory. Strings, pointer members and
// owned sequence buffers are set to NULL, so a second call finds nothing left to free in them.
void finalize(const Layout *l, void *p) {
    switch (l->kind) {
        case LayoutKind::Primitive:
        case LayoutKind::Enum:
            return;
        case LayoutKind::String: {
            char **s = static_cast<char **>(p);
            OVXOsapiHeap_freeString(*s);
            *s = nullptr;
            return;
        }
        case LayoutKind::Wstring: {
            DDS_Wchar **s = static_cast<DDS_Wchar **>(p);
            OVXOsapiHeap_freeArray(*s);
            *s = nullptr;
            return;
        }
        case LayoutKind::Sequence: {
            DDS_ShortSeq *seq = asSequence(p);
            if (seq->init_marker != DDS_SEQUENCE_MAGIC_NUMBER || !seq->owned || seq->discontiguous_buffer != nullptr) {
                return;  // never initialized, or lent: nothing of ours to release
            }
            // Runs to maximum and not length: elements past the current length were initialized
            // when the room was made and own memory as well.
            for (DDS_Long i = 0; i < seq->maximum; ++i) {
                finalize(l->element, sequenceElement(seq, l->element, static_cast<std::size_t>(i)));
            }
            OVXOsapiHeap_freeArray(seq->contiguous_buffer);
            seq->contiguous_buffer = nullptr;
            seq->maximum = 0;
            seq->length = 0;
            return;
        }
        case LayoutKind::Array:
            for (std::uint32_t i = 0; i < l->count; ++i) {
                finalize(l->element, static_cast<char *>(p) + static_cast<std::size_t>(i) * l->element->size);
            }
            return;
        case LayoutKind::Struct:
            for (const auto &m : l->members) {
                finalizeMember(m, p);
            }
            return;
        case LayoutKind::Union: {
            // The stored discriminator decides which case is released, so it must still match the
            // content; change it through unionSelect() and not by a plain store.
            const DDS_Long selected = selectedCase(l, readInteger(p, l->discriminator.type));
            if (selected >= 0) {
                finalizeMember(l->members[static_cast<std::size_t>(selected)], p);
            }
            return;
        }
    }
}

bool copyMember(const LayoutMember &m, void *dst, const void *src) {
    const void *from = memberObject(src, m);
    if (!m.pointer) {
        return copy(m.type, memberPlace(dst, m), from);
    }
    void **slot = reinterpret_cast<void **>(memberPlace(dst, m));
    // An absent source member makes the destination absent too, so the object held there is
    // deleted.
    if (from == nullptr) {
        deleteObject(m.type, *slot);
        *slot = nullptr;
        return true;
    }
    // An object already in the destination is reused and copied into; a new one is made only for
    // an empty slot.
    if (*slot == nullptr && (*slot = newObject(m.type)) == nullptr) {
        return false;
    }
    return copy(m.type, *slot, from);
}

// Copies deeply, so that dst shares no strings, buffers or member objects with src. dst must be
// initialized. A false result can leave dst partly overwritten.
bool copy(const Layout *l, void *dst, const void *src) {
    switch (l->kind) {
        case LayoutKind::Primitive:
        case LayoutKind::Enum:
            std::memcpy(dst, src, l->size);
            return true;
        case LayoutKind::String: {
            const char *from = *static_cast<char *const *>(src);
            char **to = static_cast<char **>(dst);
            const std::size_t length = from == nullptr ? 0 : std::strlen(from);
            // A string longer than the bound fails the copy instead of being cut short.
            if (l->bound != kUnbounded && length > l->bound) {
                return false;
            }
            // A bounded destination already has room for the bound and is written in place. An
            // unbounded one gets a buffer of exactly the length needed, allocated before the old
            // one is freed, so a failed allocation leaves the old string in place.
            if (*to == nullptr || l->bound == kUnbounded) {
                char *fresh = newString(l->bound == kUnbounded ? length : l->bound);
                if (fresh == nullptr) {
                    return false;
                }
                OVXOsapiHeap_freeString(*to);
                *to = fresh;
            }
            // The extra byte is the terminator.
            std::memcpy(*to, from == nullptr ? "" : from, length + 1);
            return true;
        }
        case LayoutKind::Wstring: {
            const DDS_Wchar *from = *static_cast<DDS_Wchar *const *>(src);
            DDS_Wchar **to = static_cast<DDS_Wchar **>(dst);
            const std::size_t units = from == nullptr ? 0 : wstringUnits(from);
            if (l->bound != kUnbounded && units > l->bound) {
                return false;
            }
            if (*to == nullptr || l->bound == kUnbounded) {
                DDS_Wchar *fresh = newWstring(l->bound == kUnbounded ? units : l->bound);
                if (fresh == nullptr) {
                    return false;
                }
                OVXOsapiHeap_freeArray(*to);
                *to = fresh;
            }
            if (from != nullptr) {
                // Copies the units without the terminator, which is written separately below, so a
                // NULL source also ends up as an empty wide string.
                std::memcpy(*to, from, units * sizeof(DDS_Wchar));
            }
            (*to)[units] = 0;
            return true;
        }
        case LayoutKind::Sequence: {
            const DDS_ShortSeq *from = asSequence(src);
            DDS_ShortSeq *to = asSequence(dst);
            // A negative length is treated as 0, before the conversion to unsigned could turn it
            // into a huge count.
            const auto length = static_cast<std::uint32_t>(from->length < 0 ? 0 : from->length);
            // Called without keep, since the first length elements are overwritten below anyway.
            // It fails when the bound is exceeded or when a lent buffer is too small.
            if (!sequenceReserve(l, to, length)) {
                return false;
            }
            for (std::uint32_t i = 0; i < length; ++i) {
                if (!copy(l->element, sequenceElement(to, l->element, i), sequenceElement(from, l->element, i))) {
                    return false;
                }
            }
            // Set after the elements have been copied, so a failure on the way leaves the old
            // length in place.
            to->length = static_cast<DDS_Long>(length);
            return true;
        }
        case LayoutKind::Array:
            for (std::uint32_t i = 0; i < l->count; ++i) {
                const std::size_t at = static_cast<std::size_t>(i) * l->element->size;
                if (!copy(l->element, static_cast<char *>(dst) + at, static_cast<const char *>(src) + at)) {
                    return false;
                }
            }
            return true;
        case LayoutKind::Struct:
            for (const auto &m : l->members) {
                if (!copyMember(m, dst, src)) {
                    return false;
                }
            }
            return true;
        case LayoutKind::Union: {
            const std::int64_t disc = readInteger(src, l->discriminator.type);
            // The destination is switched first, so that copyMember() finds an initialized case of
            // the same type to copy into.
            if (!unionSelect(l, dst, disc)) {
                return false;
            }
            const DDS_Long selected = selectedCase(l, disc);
            return selected < 0 || copyMember(l->members[static_cast<std::size_t>(selected)], dst, src);
        }
    }
    return false;
}

bool equals(const Layout *l, const void *a, const void *b);

bool memberEquals(const LayoutMember &m, const void *a, const void *b) {
    const void *x = memberObject(a, m);
    const void *y = memberObject(b, m);
    // Two absent members are equal, and an absent one differs from a present one.
    if (x == nullptr || y == nullptr) {
        return x == y;
    }
    return equals(m.type, x, y);
}

bool equals(const Layout *l, const void *a, const void *b) {
    switch (l->kind) {
        case LayoutKind::Primitive:
            if (l->primitive == DDS_TK_BOOLEAN) {
                // Any non-zero byte counts as true, so 1 and 255 are equal here though their bytes
                // differ.
                return (*static_cast<const DDS_Boolean *>(a) != 0) == (*static_cast<const DDS_Boolean *>(b) != 0);
            }
            // Floating-point values too compare by their bytes: a NaN or an
            // unnormal equals itself, and the two zeros stay apart.
            return std::memcmp(a, b, l->primitive == DDS_TK_LONGDOUBLE ? kLongDoubleValueBytes : l->size) == 0;
        case LayoutKind::Enum:
            return std::memcmp(a, b, 4) == 0;
        case LayoutKind::String: {
            const char *x = *static_cast<char *const *>(a);
            const char *y = *static_cast<char *const *>(b);
            return std::strcmp(x == nullptr ? "" : x, y == nullptr ? "" : y) == 0;
        }
        case LayoutKind::Wstring: {
            static const DDS_Wchar empty[1] = {0};
            const DDS_Wchar *x = *static_cast<DDS_Wchar *const *>(a);
            const DDS_Wchar *y = *static_cast<DDS_Wchar *const *>(b);
            // A NULL pointer compares equal to an empty wide string.
            x = x == nullptr ? empty : x;
            y = y == nullptr ? empty : y;
            const std::size_t n = wstringUnits(x);
            // The lengths are compared first, so memcmp() doesn't read past the end of the shorter
            // string.
            return n == wstringUnits(y) && std::memcmp(x, y, n * sizeof(DDS_Wchar)) == 0;
        }
        case LayoutKind::Sequence: {
            const DDS_ShortSeq *x = asSequence(a);
            const DDS_ShortSeq *y = asSequence(b);
            // Only the elements in use count: sequences with different maximum but the same length
            // and content are equal.
            if (x->length != y->length) {
                return false;
            }
            for (DDS_Long i = 0; i < x->length; ++i) {
                if (!equals(l->element, sequenceElement(x, l->element, static_cast<std::size_t>(i)),
                            sequenceElement(y, l->element, static_cast<std::size_t>(i)))) {
                    return false;
                }
            }
            return true;
        }
        case LayoutKind::Array:
            for (std::uint32_t i = 0; i < l->count; ++i) {
                const std::size_t at = static_cast<std::size_t>(i) * l->element->size;
                if (!equals(l->element, static_cast<const char *>(a) + at, static_cast<const char *>(b) + at)) {
                    return false;
                }
            }
            return true;
        case LayoutKind::Struct:
            // Going member by member keeps padding bytes out of the comparison and follows
            // pointers to what they hold.
            for (const auto &m : l->members) {
                if (!memberEquals(m, a, b)) {
                    return false;
                }
            }
            return true;
        case LayoutKind::Union: {
            const std::int64_t disc = readInteger(a, l->discriminator.type);
            // The discriminators themselves must match: unions with labels 1 and 2 of the same
            // case differ, even with equal content.
            if (disc != readInteger(b, l->discriminator.type)) {
                return false;
            }
            const DDS_Long selected = selectedCase(l, disc);
            // When the shared discriminator selects no case, there is no content to compare and
            // the unions are equal.
            return selected < 0 || memberEquals(l->members[static_cast<std::size_t>(selected)], a, b);
        }
    }
    return false;
}

}  // namespace ddscdrinterp
