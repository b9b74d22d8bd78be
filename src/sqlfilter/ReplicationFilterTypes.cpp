// The replication-filter data types of module DDS::Filter: sample
// initialization, finalization, copy, creation and destruction, their type
// codes, their sequences and their CDR form (encapsulation header, then
// XCDR version 1 little-endian when written; XCDR1 and XCDR2 in either byte
// order when read).
//
// One template serves the four types; each type gives its traits (how a
// sample is set up, released and copied) and the table of its fields,
// which both directions of the CDR form walk.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "core/osapi/Once.h"

#include "dds_c/dds_c_sqlfilter.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "core/osapi/Heap.h"
#include "core/cdr/Interpreter.h"
#include "core/cdr/Print.h"
#include "core/cdr/CdrFields.h"
#include "core/cdr/CdrStream.h"
#include "core/cdr/SampleAccessInfo.h"
#include "dds_c/dds_c_dynamicdata.h"

namespace {

// ------------------------------------------------------------------ CDR

// Strings keep their terminator; none can be empty of it or hold a NUL.
bool writeUserFilter(OVXCdrStream &out, const void *member) {
    // member is the address of the char pointer inside the sample, not the text itself. A null
    // string is written like an empty one, so a reader gets an empty string back and cannot tell
    // the two apart.
    const char *s = *static_cast<char *const *>(member);
    const char *text = s == nullptr ? "" : s;
    return out.writeString(text, std::strlen(text));
}
bool readUserFilter(OVXCdrStream &in, void *member) {
    const char *chars = nullptr;
    std::uint32_t length = 0;
    // The view points into the stream's buffer, so it has to be copied before that buffer goes
    // away. When the read fails, the member keeps its old value.
    if (!in.readStringView(&chars, &length)) {
        return false;
    }
    // The view is followed by its terminator in the buffer.
    return DDS_String_replace(static_cast<char **>(member), chars) != nullptr || in.fail(OVX_CDR_NO_ROOM);
}

// Each type is an appendable struct, so each table is read and written
// framed: in XCDR2 a DHEADER, and what a newer writer appended after the
// members known here is passed over.
constexpr OVXCdrField kGuidFields[] = {OVX_CDR_FIELD(OCTETS, DDS_Filter_Guid, value)};
// The order of the entries is the order on the wire, and it has to agree with the members given to
// makeStruct in typeCodes, because dataToString has the written form read back by type code. The
// same holds for the other tables.
constexpr OVXCdrField kSnFields[] = {
    OVX_CDR_FIELD(I32, DDS_Filter_SeqNumber, high),
    OVX_CDR_FIELD(U32, DDS_Filter_SeqNumber, low),
};
// Reuses the tables of the nested types, so a change to the GUID or sequence number form reaches
// this one as well. In XCDR1 one component takes 16 + 16 + 8 = 40 octets.
constexpr OVXCdrField kComponentFields[] = {
    OVX_CDR_RECORD_FIELD(DDS_Filter_SourceComponent, source_virtual_guid, kGuidFields, true),
    OVX_CDR_RECORD_FIELD(DDS_Filter_SourceComponent, selected_remote_provider, kGuidFields, true),
    OVX_CDR_RECORD_FIELD(DDS_Filter_SourceComponent, last_published_virtual_sn, kSnFields, true),
};

// The largest count of source components the octets left can hold (each
// takes at least its two GUIDs and sequence number).
constexpr std::size_t kComponentMinSize = 16 + 16 + 8;

// A sequence of structs: framed as a whole in XCDR2 as well.
bool writeComponents(OVXCdrStream &out, const void *member) {
    const auto *seq = static_cast<const DDS_Filter_SourceComponentSeq *>(member);
    const DDS_Long n = DDS_Filter_SourceComponentSeq_get_length(seq);
    // The frame's length is not known until the elements are written, so its place is remembered
    // here and handed to endFramed. An early return leaves the frame open, which is acceptable
    // because the whole write then fails.
    const std::size_t at = out.beginFramed();
    if (!out.writeU32(static_cast<std::uint32_t>(n))) {
        return false;
    }
    for (DDS_Long i = 0; i < n; ++i) {
        // Elements are fetched by reference one by one, so the walk does not depend on how the
        // sequence stores them. Each element gets a frame of its own inside that of the sequence.
        if (!OVXCdr_writeFramedFields(out, kComponentFields, DDS_Filter_SourceComponentSeq_get_reference(seq, i))) {
            return false;
        }
    }
    return out.endFramed(at);
}
bool readComponents(OVXCdrStream &in, void *member) {
    auto *seq = static_cast<DDS_Filter_SourceComponentSeq *>(member);
    OVXCdrBlock block;
    std::uint32_t n = 0;
    // The count comes from the input, so it is held against the octets left before any memory is
    // reserved for it: 80 octets can carry at most two components of 40.
    if (!in.enterFramed(block) || !in.readCount(n, kComponentMinSize)) {
        return false;
    }
    // Sequence lengths are signed, so a count above INT32_MAX would turn negative in the cast. The
    // length is set before the loop because get_reference needs the elements to exist.
    if (n > static_cast<std::uint32_t>(INT32_MAX) ||
        !DDS_Filter_SourceComponentSeq_ensure_length(seq, static_cast<DDS_Long>(n), static_cast<DDS_Long>(n))) {
        return in.fail(OVX_CDR_NO_ROOM);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        // Fills the elements in place. A failure here leaves the sequence at its new length with
        // the later elements not yet read, so the caller must not use the sample after a false
        // result.
        if (!OVXCdr_readFramedFields(in, kComponentFields,
                                     DDS_Filter_SourceComponentSeq_get_reference(seq, static_cast<DDS_Long>(i)))) {
            return false;
        }
    }
    // Moves to the end of the frame, so that whatever follows the last known element is passed
    // over and the next member starts at the right place.
    return in.leaveFramed(block);
}

// The two variable-length members go through the custom functions above; they are what makes this
// type unbounded for maxSize.
constexpr OVXCdrField kFilterFields[] = {
    OVX_CDR_CUSTOM_FIELD(DDS_Filter_ReplicationFilter, user_filter, writeUserFilter, readUserFilter),
    OVX_CDR_RECORD_FIELD(DDS_Filter_ReplicationFilter, self_guid, kGuidFields, true),
    OVX_CDR_CUSTOM_FIELD(DDS_Filter_ReplicationFilter, source_components, writeComponents, readComponents),
};

// ---------------------------------------------------------------- print

// A "desc:" line that heads a struct's members.
void printHeader(const char *desc, int indent) { OVXCdrType_printArray(nullptr, 0, 0, nullptr, desc, indent); }

// Shares its signature with the other print functions, so that it can serve a member, a whole
// sample through Traits, or an array element. Members are printed one indent deeper than the
// heading.
void printGuid(const void *value, const char *desc, int indent) {
    printHeader(desc, indent);
    OVXCdrType_printArray(static_cast<const DDS_Filter_Guid *>(value)->value, 16, 1, OVXCdrType_printOctet, "value",
                          indent + 1);
}

void printSn(const void *value, const char *desc, int indent) {
    const auto *sn = static_cast<const DDS_Filter_SeqNumber *>(value);
    // Both halves are widened to 64 bits to share one print function. low is unsigned, so
    // 0xFFFFFFFF prints as 4294967295 and not as -1.
    const DDS_LongLong high = sn->high;
    const DDS_LongLong low = sn->low;
    printHeader(desc, indent);
    OVXCdrType_printLongLong(&high, "high", indent + 1);
    OVXCdrType_printLongLong(&low, "low", indent + 1);
}

void printComponent(const void *value, const char *desc, int indent) {
    const auto *c = static_cast<const DDS_Filter_SourceComponent *>(value);
    printHeader(desc, indent);
    printGuid(&c->source_virtual_guid, "source_virtual_guid", indent + 1);
    printGuid(&c->selected_remote_provider, "selected_remote_provider", indent + 1);
    printSn(&c->last_published_virtual_sn, "last_published_virtual_sn", indent + 1);
}

void printFilter(const void *value, const char *desc, int indent) {
    const auto *f = static_cast<const DDS_Filter_ReplicationFilter *>(value);
    printHeader(desc, indent);
    OVXCdrType_printString(f->user_filter, "user_filter", indent + 1);
    printGuid(&f->self_guid, "self_guid", indent + 1);
    // printComponent is passed as the element printer and sizeof as the step between elements, so
    // the buffer has to be one contiguous run of components.
    OVXCdrType_printArray(
        DDS_Filter_SourceComponentSeq_get_contiguous_buffer(&f->source_components),
        static_cast<DDS_UnsignedLong>(DDS_Filter_SourceComponentSeq_get_length(&f->source_components)),
        sizeof(DDS_Filter_SourceComponent), printComponent, "source_components", indent + 1);
}

// Builds a struct type code from name and type pairs, in list order. The invalid member id leaves
// the numbering to the factory. The result belongs to the caller, and null stands for failure.
DDS_TypeCode *makeStruct(const char *name,
                         std::initializer_list<std::pair<const char *, const DDS_TypeCode *>> members) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(factory, name, nullptr, &ex);
    for (const auto &m : members) {
        if (tc != nullptr && m.second != nullptr) {
            DDS_TypeCode_add_member(tc, m.first, DDS_TYPECODE_MEMBER_ID_INVALID, m.second, DDS_TYPECODE_MEMBER_REQUIRED,
                                    &ex);
        }
    }
    return ex == DDS_TC_EXCEPTION_NONE ? tc : nullptr;
}

// The four type codes, built together once and kept for the process; a
// build that fails leaves none of them, and the next use builds again.
struct TypeCodes {
    // Null until built. Once set, these are shared by every caller of the get_typecode functions
    // and must not be deleted by them.
    DDS_TypeCode *guid = nullptr, *sn = nullptr, *component = nullptr, *filter = nullptr;
};

// The build runs inside the once object, so threads asking at the same time do not build twice.
// Callers get a reference to static storage and can keep the pointers they read from it.
const TypeCodes &typeCodes() {
    static OVXOsapiOnce once;
    static TypeCodes codes;
    static const TypeCodes none;
    // The result tells whether the codes stand. A false return from the function leaves the once
    // object open for another attempt.
    const bool built = once.run([] {
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLong sixteen = 16;
        // Lends the local variable to the sequence as its one element, which gives the dimension
        // list {16} without an allocation. The loan must be returned before the two go out of
        // scope.
        DDS_UnsignedLongSeq_loan_contiguous(&dims, &sixteen, 1, 1);
        DDS_TypeCode *octets = DDS_TypeCodeFactory_create_array_tc(factory, &dims, &DDS_g_tc_octet, &ex);
        DDS_UnsignedLongSeq_unloan(&dims);
        // The order matters: the component is made from the GUID and sequence number codes, and
        // the filter from the component, so an inner type has to exist before the type that uses
        // it.
        codes.guid = makeStruct("DDS::Filter::Guid", {{"value", octets}});
        codes.sn = makeStruct("DDS::Filter::SeqNumber", {{"high", &DDS_g_tc_long}, {"low", &DDS_g_tc_ulong}});
        codes.component = makeStruct("DDS::Filter::SourceComponent", {{"source_virtual_guid", codes.guid},
                                                                      {"selected_remote_provider", codes.guid},
                                                                      {"last_published_virtual_sn", codes.sn}});
        DDS_TypeCode *string = DDS_TypeCodeFactory_create_string_tc(factory, 2147483647u, &ex);
        DDS_TypeCode *components = codes.component == nullptr ? nullptr
                                                              : DDS_TypeCodeFactory_create_sequence_tc(
                                                                    factory, 2147483647u, codes.component, &ex);
        codes.filter =
            makeStruct("DDS::Filter::ReplicationFilter",
                       {{"user_filter", string}, {"self_guid", codes.guid}, {"source_components", components}});
        // These three are only building material: the array, string and sequence types are not
        // reachable through codes, so nothing could release them later.
        for (DDS_TypeCode *tc : {octets, string, components}) {
            if (tc != nullptr) {
                DDS_TypeCodeFactory_delete_tc(factory, tc, &ex);
            }
        }
        if (codes.filter != nullptr) {
            return true;
        }
        // Reached when the filter code could not be made. The inner codes are deleted here because
        // the next attempt makes new ones and would overwrite the pointers.
        for (DDS_TypeCode *tc : {codes.guid, codes.sn, codes.component}) {
            if (tc != nullptr) {
                DDS_TypeCodeFactory_delete_tc(factory, tc, &ex);
            }
        }
        // Clears the pointers to the codes just deleted, so that the next attempt starts from
        // nulls.
        codes = TypeCodes{};
        return false;
    });
    // On failure callers see the constant set of nulls instead of codes, which another thread may
    // already be filling in a new attempt.
    return built ? codes : none;
}

// What the templates below need from a type: its name for the heap, whether its size is bounded,
// print, type code, init, fini and copy, and its field table. The primary template has no
// definition, so using a type without traits fails to compile.
template <typename T>
struct Traits;

// The GUID is a flat array of octets. With no memory of its own, assignment is a full copy and
// there is nothing to release.
template <>
struct Traits<DDS_Filter_Guid> {
    static constexpr const char *kName = "DDS_Filter_Guid";
    static constexpr bool kBounded = true;
    static void print(const void *value, const char *desc, int indent) { printGuid(value, desc, indent); }
    static DDS_TypeCode *typeCode() { return typeCodes().guid; }
    // The allocation parameters play no part for a flat type: reset and first-time setup are the
    // same zeroing.
    static bool init(DDS_Filter_Guid *s, const DDS_TypeAllocationParams_t &) {
        std::memset(s, 0, sizeof(*s));
        return true;
    }
    static void fini(DDS_Filter_Guid *, const DDS_TypeDeallocationParams_t &) {}
    static bool copy(DDS_Filter_Guid *d, const DDS_Filter_Guid *s) {
        *d = *s;
        return true;
    }
    static constexpr const auto &kFields = kGuidFields;
};

// Two integers held in place, so it is handled like the GUID; a fresh sample has both halves at
// zero.
template <>
struct Traits<DDS_Filter_SeqNumber> {
    static constexpr const char *kName = "DDS_Filter_SeqNumber";
    static constexpr bool kBounded = true;
    static void print(const void *value, const char *desc, int indent) { printSn(value, desc, indent); }
    static DDS_TypeCode *typeCode() { return typeCodes().sn; }
    static bool init(DDS_Filter_SeqNumber *s, const DDS_TypeAllocationParams_t &) {
        std::memset(s, 0, sizeof(*s));
        return true;
    }
    static void fini(DDS_Filter_SeqNumber *, const DDS_TypeDeallocationParams_t &) {}
    static bool copy(DDS_Filter_SeqNumber *d, const DDS_Filter_SeqNumber *s) {
        *d = *s;
        return true;
    }
    static constexpr const auto &kFields = kSnFields;
};

// The members are flat structs themselves, which makes the whole component flat. Adding a string
// or sequence to it would call for real init, fini and copy functions, a false kBounded, and
// element hooks for its sequence instead of the plain ones.
template <>
struct Traits<DDS_Filter_SourceComponent> {
    static constexpr const char *kName = "DDS_Filter_SourceComponent";
    static constexpr bool kBounded = true;
    static void print(const void *value, const char *desc, int indent) { printComponent(value, desc, indent); }
    static DDS_TypeCode *typeCode() { return typeCodes().component; }
    static bool init(DDS_Filter_SourceComponent *s, const DDS_TypeAllocationParams_t &) {
        std::memset(s, 0, sizeof(*s));
        return true;
    }
    static void fini(DDS_Filter_SourceComponent *, const DDS_TypeDeallocationParams_t &) {}
    static bool copy(DDS_Filter_SourceComponent *d, const DDS_Filter_SourceComponent *s) {
        *d = *s;
        return true;
    }
    static constexpr const auto &kFields = kComponentFields;
};

// The one type here that owns memory: the string and the component buffer. All its functions have
// to treat these two members, and a sample must be initialized before it is copied into or
// finalized.
template <>
struct Traits<DDS_Filter_ReplicationFilter> {
    static constexpr const char *kName = "DDS_Filter_ReplicationFilter";
    static constexpr bool kBounded = false;
    static void print(const void *value, const char *desc, int indent) { printFilter(value, desc, indent); }
    static DDS_TypeCode *typeCode() { return typeCodes().filter; }
    static bool init(DDS_Filter_ReplicationFilter *s, const DDS_TypeAllocationParams_t &p) {
        // With allocate_memory set, the members are created and their old values are not looked
        // at, so calling it on a sample already in use would lose its memory. Without it, an
        // initialized sample is reset for reuse.
        if (p.allocate_memory) {
            s->user_filter = DDS_String_dup("");
            if (s->user_filter == nullptr) {
                return false;
            }
            DDS_Filter_SourceComponentSeq_initialize(&s->source_components);
            // Components added later, for example while reading, are set up with the same
            // parameters as the sample itself. This has to come after the initialize call, which
            // would reset them.
            DDS_Filter_SourceComponentSeq_set_element_allocation_params(&s->source_components, &p);
            DDS_Filter_SourceComponentSeq_set_absolute_maximum(&s->source_components, 2147483647);
        } else {
            // The string is emptied in place and keeps its buffer. A null string stays null, since
            // this branch is not meant to allocate.
            if (s->user_filter != nullptr) {
                s->user_filter[0] = '\0';
            }
            // Length 0 drops the elements from view while the sequence keeps its storage for the
            // next use.
            DDS_Filter_SourceComponentSeq_set_length(&s->source_components, 0);
        }
        std::memset(&s->self_guid, 0, sizeof(s->self_guid));
        return true;
    }
    // Releases both members whatever the parameters say. The pointer is cleared so that finalizing
    // the same sample again does not free the string twice.
    static void fini(DDS_Filter_ReplicationFilter *s, const DDS_TypeDeallocationParams_t &) {
        DDS_String_free(s->user_filter);
        s->user_filter = nullptr;
        DDS_Filter_SourceComponentSeq_finalize(&s->source_components);
    }
    static bool copy(DDS_Filter_ReplicationFilter *d, const DDS_Filter_ReplicationFilter *s) {
        // Null is copied as null and not as an empty string, so the two stay distinct in memory,
        // unlike in the CDR form.
        if (s->user_filter == nullptr) {
            DDS_String_free(d->user_filter);
            d->user_filter = nullptr;
        } else if (DDS_String_replace(&d->user_filter, s->user_filter) == nullptr) {
            return false;
        }
        d->self_guid = s->self_guid;
        // A deep copy: afterwards the two samples share no memory. It can fail after the string
        // and GUID were already replaced, so a false result leaves the destination a mix of old
        // and new values, still fit to be finalized.
        return DDS_Filter_SourceComponentSeq_copy(&d->source_components, &s->source_components) != nullptr;
    }
    static constexpr const auto &kFields = kFilterFields;
};

// Starts from the defaults so that the fields without an argument here keep their standard values.
// The initialize_ex and create_data_ex functions come through this one.
DDS_TypeAllocationParams_t allocation(DDS_Boolean allocatePointers, DDS_Boolean allocateMemory) {
    DDS_TypeAllocationParams_t p = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    p.allocate_pointers = allocatePointers;
    p.allocate_memory = allocateMemory;
    return p;
}

// The counterpart of allocation for the finalize_ex and destroy_data_ex functions; fields other
// than delete_pointers keep their defaults.
DDS_TypeDeallocationParams_t deallocation(DDS_Boolean deletePointers) {
    DDS_TypeDeallocationParams_t p = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
    p.delete_pointers = deletePointers;
    return p;
}

// Allocates a sample and sets it up, or returns null with nothing left behind. The caller owns the
// result and gives it back through destroyData, which matches the heap call used here.
template <typename T>
T *createData(const DDS_TypeAllocationParams_t *params) {
    if (params == nullptr) {
        return nullptr;
    }
    // Without allocate_memory, init resets members that already exist, and a struct fresh from the
    // heap has none, so the request is refused and logged.
    if (!params->allocate_memory) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, "create_data_w_params", DDS_LOG_BAD_PARAMETER_s,
                         "alloc_params->allocate_memory false");
        return nullptr;
    }
    T *sample = OVXOsapiHeap_allocateStructure<T>(Traits<T>::kName);
    if (sample == nullptr) {
        return nullptr;
    }
    // Gives fini defined values to work on when init stops half way, for instance after the string
    // could not be allocated and before the sequence was initialized.
    std::memset(sample, 0, sizeof(*sample));
    if (!Traits<T>::init(sample, *params)) {
        Traits<T>::fini(sample, deallocation(params->allocate_pointers));
        OVXOsapiHeap_freeStructure(sample);
        return nullptr;
    }
    return sample;
}

// The counterpart of createData. The members are released first, while the struct that points to
// them still exists. A null sample is accepted and does nothing.
template <typename T>
void destroyData(T *sample, const DDS_TypeDeallocationParams_t *params) {
    if (sample == nullptr) {
        return;
    }
    if (params != nullptr) {
        Traits<T>::fini(sample, *params);
    }
    OVXOsapiHeap_freeStructure(sample);
}

// Writes the header and the sample. *length goes in as the room in buffer and comes out as the
// octets used; on failure it keeps its value. Without a buffer it only comes out: a sequence
// number gives 4 + 8 = 12, a GUID 4 + 16 = 20.
template <typename T>
DDS_Boolean serialize(char *buffer, DDS_UnsignedLong *length, const T *sample, DDS_Short representation) {
    // XCDR version 1 is what the AUTO and XCDR representations give.
    if (length == nullptr || sample == nullptr || (representation != -1 && representation != 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    // No buffer: the same walk counts.
    OVXCdrStream out(reinterpret_cast<unsigned char *>(buffer), buffer == nullptr ? 0 : *length,
                     OVXCdrEncodingVersion::XCDR1, true);
    // The position is checked against 32 bits because *length cannot hold more; a larger size
    // would otherwise be cut to a small, plausible one.
    if (!out.writeEncapsulation(OVX_CDR_ENCAPSULATION_CDR_LE) ||
        !OVXCdr_writeFramedFields(out, Traits<T>::kFields, sample) || out.position() > 0xFFFFFFFFu) {
        return DDS_BOOLEAN_FALSE;
    }
    *length = static_cast<DDS_UnsignedLong>(out.position());
    return DDS_BOOLEAN_TRUE;
}

// Reads XCDR1 (CDR_BE 0x0000, CDR_LE 0x0001) and XCDR2 (CDR2 0x0006 and
// 0x0007, delimited CDR2 0x0008 and 0x0009); even identifiers are
// big-endian.
template <typename T>
DDS_Boolean deserialize(T *sample, const char *buffer, DDS_UnsignedLong length) {
    // There is no default sample to fall back on: sample must already be initialized, since
    // reading replaces its string and resizes its sequence.
    if (sample == nullptr || buffer == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The version and byte order given here are provisional. The header itself names the real
    // ones, and setEncoding switches the stream before the first field is read.
    OVXCdrStream in(reinterpret_cast<const unsigned char *>(buffer), length, OVXCdrEncodingVersion::XCDR1, true);
    std::uint16_t id = 0;
    // The accepted identifiers are 0, 1 and the unbroken range 6 to 9, which is why two
    // comparisons cover the second part. Anything else is refused before the sample is touched.
    if (!in.readEncapsulation(id) || (id != OVX_CDR_ENCAPSULATION_CDR_BE && id != OVX_CDR_ENCAPSULATION_CDR_LE &&
                                      (id < OVX_CDR_ENCAPSULATION_CDR2_BE || id > OVX_CDR_ENCAPSULATION_D_CDR2_LE))) {
        return DDS_BOOLEAN_FALSE;
    }
    in.setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
    // A failure part way leaves the fields read so far in the sample, which has to be treated as
    // undefined but can still be finalized or read into again.
    return OVXCdr_readFramedFields(in, Traits<T>::kFields, sample) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The largest serialized size of a type. A bounded type here has fixed-size members only, so the
// size of one zeroed sample is also the maximum.
template <typename T>
DDS_UnsignedLong maxSize(DDS_Boolean includeEncapsulation, DDS_UnsignedLong currentAlignment) {
    // Decided before the local sample is made, so the zeroed sample and the counting walk below
    // serve only types without a string or sequence.
    if (!Traits<T>::kBounded) {
        return 2147482623u;  // the string and the sequence are unbounded
    }
    T sample;
    std::memset(&sample, 0, sizeof(sample));
    // A counting walk, aligned as if it started at currentAlignment.
    OVXCdrStream count(static_cast<unsigned char *>(nullptr), 0, OVXCdrEncodingVersion::XCDR1, true);
    // With a header, the body's alignment starts anew after it and currentAlignment has no effect.
    // Without one, the skip puts the walk at the caller's offset so that the padding comes out
    // right.
    if (includeEncapsulation) {
        count.writeEncapsulation(OVX_CDR_ENCAPSULATION_CDR_LE);
    } else {
        count.skip(currentAlignment);
    }
    OVXCdr_writeFramedFields(count, Traits<T>::kFields, &sample);
    // The header counts toward the size, the skipped octets do not. A sequence number at alignment
    // 2 is padded to 4 and ends at 12, giving 12 - 2 = 10; with a header it gives 12.
    return static_cast<DDS_UnsignedLong>(includeEncapsulation ? count.position() : count.position() - currentAlignment);
}

// The interpreter's largest key of a type, from the programs the factory's
// cache holds for it; the unbounded size when it has no bound or the
// programs cannot be made.
DDS_UnsignedLong keyMaxSize(const DDS_TypeCode *tc, bool includeEncapsulation, DDS_UnsignedShort encapsulationId,
                            DDS_UnsignedLong currentAlignment) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    // Takes a hold on the cached programs, which the remove call below gives back. Any new exit
    // added between the two must release them as well.
    OVXXCdrInterpreterPrograms *programs =
        DDS_TypeCodeFactory_assert_programs_in_global_list(factory, tc, nullptr, OVXXCDR_PROGRAM_ALL);
    if (programs == nullptr) {
        return OVXXCDR_MAX_SERIALIZED_SIZE;
    }
    bool overflow = false;
    // Computed before the programs are released, since they are read during the call. The overflow
    // flag is separate from the returned number, which means nothing once the flag is set.
    const DDS_UnsignedLong size = OVXXCdrSample_getMaxSerializedSize(programs, encapsulationId, true,
                                                                     includeEncapsulation, currentAlignment, &overflow);
    DDS_TypeCodeFactory_remove_programs_from_global_list(factory, programs);
    return overflow ? OVXXCDR_MAX_SERIALIZED_SIZE : size;
}

// Through a dynamic-data object filled from the sample's serialized form.
template <typename T>
DDS_ReturnCode_t dataToString(const T *sample, char *str, DDS_UnsignedLong *strSize,
                              const DDS_PrintFormatProperty *property) {
    if (sample == nullptr || strSize == nullptr || property == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // First pass without a buffer to learn the exact size, second pass into a buffer of that size.
    // The sample must not change between the two.
    DDS_UnsignedLong length = 0;
    if (!serialize<T>(nullptr, &length, sample, -1)) {
        return DDS_RETCODE_ERROR;
    }
    char *cdr = OVXOsapiHeap_allocateArray<char>(length, "char");
    if (cdr == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Starts as an error so that a failed second pass or a failed creation of the dynamic-data
    // object needs no branch of its own; both fall through to the cleanup.
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
    DDS_DynamicData *data = nullptr;
    // The object interprets the octets by the type code alone, so the member order and types there
    // must match the field table that wrote them.
    if (serialize<T>(cdr, &length, sample, -1) &&
        (data = DDS_DynamicData_new(Traits<T>::typeCode(), &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT)) != nullptr) {
        rc = DDS_DynamicData_from_cdr_buffer(data, cdr, length);
        DDS_PrintFormat format;
        if (rc == DDS_RETCODE_OK) {
            if (DDS_PrintFormatProperty_to_print_format(property, &format) == DDS_RETCODE_OK) {
                // str and strSize are handed on unchanged, so the formatter's return code,
                // including one for too little room, is what the caller sees.
                rc = DDS_DynamicDataFormatter_to_string_w_format(data, str, strSize, &format);
            } else {
                DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, "data_to_string", DDS_LOG_INITIALIZE_FAILURE_s,
                                 "printFormat");
                rc = DDS_RETCODE_ERROR;
            }
        }
    }
    // The object goes before the buffer it was filled from, so the order holds whether or not it
    // still refers to those octets.
    if (data != nullptr) {
        DDS_DynamicData_delete(data);
    }
    OVXOsapiHeap_freeArray(cdr);
    return rc;
}

// Reads the sample where the stream stands, aligned from the stream's
// origin, and moves the stream past it.
template <typename T>
DDS_Boolean deserializeFromStream(T **sample, void *stream, bool withHeader, bool withSample) {
    auto *s = static_cast<OVXCdrStream *>(stream);
    // *sample must point to an initialized sample: this function fills it and does not create one.
    // A stream without a buffer only counts and has nothing to read.
    if (sample == nullptr || *sample == nullptr || s == nullptr || s->buffer() == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    std::uint16_t id = 0;
    if (withHeader) {
        if (!s->readEncapsulation(id)) {
            return DDS_BOOLEAN_FALSE;
        }
        // Set on the caller's stream and left there, so that fields read from it later, by this or
        // another call, use the encoding the header announced.
        s->setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
    }
    // A caller may want the header alone; the stream then stands at the first octet of the body,
    // and *sample is unchanged.
    if (!withSample) {
        return DDS_BOOLEAN_TRUE;
    }
    // Alignment is counted from the origin, so a position before it would give a negative offset
    // and wrong padding.
    if (s->origin() > s->position()) {
        return DDS_BOOLEAN_FALSE;
    }
    // Read on a copy: a sample that does not read leaves the caller's stream
    // where it stood.
    OVXCdrStream in = *s;
    // The copy carries the encoding and origin of the caller's stream, so padding is the same as
    // in place. The caller's stream moves only after the whole sample was read; the sample itself
    // may be partly overwritten on failure. A header read above stays consumed.
    if (!OVXCdr_readFramedFields(in, Traits<T>::kFields, *sample) || !s->seek(in.position())) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

template <typename T>
OVXXCdrSampleAccessInfo *sampleAccessInfo() {
    // One object for each type the template is used with, so repeated calls return the same
    // address and the caller must not free it. The second entry is the in-memory size of T, which
    // differs from its serialized size.
    static OVXXCdrSampleAccessInfo info = {
        1, static_cast<DDS_UnsignedLong>(sizeof(T)), {0, 0, 0}, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &info;
}

template <typename T>
void printData(const T *sample, const char *desc, DDS_UnsignedLong indent) {
    // A null sample still prints its heading, followed by the null string in place of members, so
    // the output shows that the sample was asked for and absent.
    if (sample == nullptr) {
        printHeader(desc, static_cast<int>(indent));
        OVXCdrType_printString(nullptr, nullptr, static_cast<int>(indent));
        return;
    }
    Traits<T>::print(sample, desc, static_cast<int>(indent));
}

// Sequence element hooks.
template <typename T>
DDS_Boolean seqInit(T *e, const DDS_TypeAllocationParams_t *params) {
    // New element storage may hold anything. Zeroing first matters most for init with
    // allocate_memory false, which looks at user_filter before writing through it.
    std::memset(e, 0, sizeof(*e));
    // A sequence may call without parameters; the defaults then apply, here and in seqFini, so
    // that setting up and releasing an element follow matching rules.
    return Traits<T>::init(e, params != nullptr ? *params : DDS_TYPE_ALLOCATION_PARAMS_DEFAULT);
}
template <typename T>
void seqFini(T *e, const DDS_TypeDeallocationParams_t *params) {
    Traits<T>::fini(e, params != nullptr ? *params : DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT);
}
template <typename T>
DDS_Boolean seqCopy(T *d, const T *s) {
    // Stops at what Traits reports: false when a string or nested sequence could not be copied,
    // which makes the copy of the whole sequence fail.
    return Traits<T>::copy(d, s) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The sequence macro takes plain function names, so these three bind the templates to the
// replication filter.
DDS_Boolean filterInitI(DDS_Filter_ReplicationFilter *e, const DDS_TypeAllocationParams_t *p) { return seqInit(e, p); }
void filterFiniI(DDS_Filter_ReplicationFilter *e, const DDS_TypeDeallocationParams_t *p) { seqFini(e, p); }
DDS_Boolean filterCopyI(DDS_Filter_ReplicationFilter *d, const DDS_Filter_ReplicationFilter *s) {
    return seqCopy(d, s);
}

}  // namespace

// The first three sequences use the plain hooks because their elements own no memory. The
// replication filter needs its own: plain copies would make two elements share one string and one
// component buffer, and both would then release them.
DDS_SEQUENCE_DEFINE(DDS_Filter_GuidSeq, DDS_Filter_Guid, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE(DDS_Filter_SeqNumberSeq, DDS_Filter_SeqNumber, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE(DDS_Filter_SourceComponentSeq, DDS_Filter_SourceComponent, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE(DDS_Filter_ReplicationFilterSeq, DDS_Filter_ReplicationFilter, DDS_C_API, filterInitI, filterFiniI,
                    filterCopyI)

#define DDS_FILTER_TYPE_DEFINE(T)                                                                                      \
    extern "C" {                                                                                                       \
    DDS_C_API DDS_TypeCode *T##_get_typecode(void) { return Traits<T>::typeCode(); }                                   \
    DDS_C_API DDS_Boolean T##_initialize(T *sample) { return T##_initialize_ex(sample, 1, 1); }                        \
    DDS_C_API DDS_Boolean T##_initialize_ex(T *sample, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory) {   \
        const DDS_TypeAllocationParams_t params = allocation(allocate_pointers, allocate_memory);                      \
        return T##_initialize_w_params(sample, &params);                                                               \
    }                                                                                                                  \
    DDS_C_API DDS_Boolean T##_initialize_w_params(T *sample, const DDS_TypeAllocationParams_t *params) {               \
        if (sample == nullptr || params == nullptr) {                                                                  \
            return DDS_BOOLEAN_FALSE;                                                                                  \
        }                                                                                                              \
        if (params->allocate_memory) {                                                                                 \
            std::memset(sample, 0, sizeof(*sample));                                                                   \
        }                                                                                                              \
        return Traits<T>::init(sample, *params) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;                                \
    }                                                                                                                  \
    DDS_C_API void T##_finalize(T *sample) { T##_finalize_ex(sample, 1); }                                             \
    DDS_C_API void T##_finalize_ex(T *sample, DDS_Boolean delete_pointers) {                                           \
        const DDS_TypeDeallocationParams_t params = deallocation(delete_pointers);                                     \
        T##_finalize_w_params(sample, &params);                                                                        \
    }                                                                                                                  \
    DDS_C_API void T##_finalize_w_params(T *sample, const DDS_TypeDeallocationParams_t *params) {                      \
        if (sample != nullptr && params != nullptr) {                                                                  \
            Traits<T>::fini(sample, *params);                                                                          \
        }                                                                                                              \
    }                                                                                                                  \
    DDS_C_API DDS_Boolean T##_finalize_w_return(T *sample) {                                                           \
        T##_finalize(sample);                                                                                          \
        return DDS_BOOLEAN_TRUE;                                                                                       \
    }                                                                                                                  \
    DDS_C_API void T##_finalize_optional_members(T *sample, DDS_Boolean delete_pointers) {                             \
        (void)sample;                                                                                                  \
        (void)delete_pointers;                                                                                         \
    }                                                                                                                  \
    DDS_C_API DDS_Boolean T##_copy(T *dst, const T *src) {                                                             \
        return dst != nullptr && src != nullptr && Traits<T>::copy(dst, src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;   \
    }                                                                                                                  \
    DDS_C_API DDS_Boolean T##PluginSupport_copy_data(T *dst, const T *src) { return T##_copy(dst, src); }              \
    DDS_C_API DDS_Boolean T##Plugin_copy_sample(void *endpoint_data, T *dst, const T *src) {                           \
        (void)endpoint_data;                                                                                           \
        return T##_copy(dst, src);                                                                                     \
    }                                                                                                                  \
    DDS_C_API T *T##PluginSupport_create_data(void) { return T##PluginSupport_create_data_ex(1); }                     \
    DDS_C_API T *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers) {                                      \
        const DDS_TypeAllocationParams_t params = allocation(allocate_pointers, 1);                                    \
        return createData<T>(&params);                                                                                 \
    }                                                                                                                  \
    DDS_C_API T *T##PluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params) {                     \
        return createData<T>(params);                                                                                  \
    }                                                                                                                  \
    DDS_C_API void T##PluginSupport_destroy_data(T *sample) { T##PluginSupport_destroy_data_ex(sample, 1); }           \
    DDS_C_API void T##PluginSupport_destroy_data_ex(T *sample, DDS_Boolean delete_pointers) {                          \
        const DDS_TypeDeallocationParams_t params = deallocation(delete_pointers);                                     \
        destroyData<T>(sample, &params);                                                                               \
    }                                                                                                                  \
    DDS_C_API void T##PluginSupport_destroy_data_w_params(T *sample, const DDS_TypeDeallocationParams_t *params) {     \
        destroyData<T>(sample, params);                                                                                \
    }                                                                                                                  \
    DDS_C_API DDS_Boolean T##Plugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,                 \
                                                               const T *sample, DDS_Short representation) {            \
        return serialize<T>(buffer, length, sample, representation);                                                   \
    }                                                                                                                  \
    DDS_C_API DDS_Boolean T##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, const T *sample) { \
        return serialize<T>(buffer, length, sample, -1);                                                               \
    }                                                                                                                  \
    DDS_C_API DDS_Boolean T##Plugin_deserialize_from_cdr_buffer(T *sample, const char *buffer,                         \
                                                                DDS_UnsignedLong length) {                             \
        return deserialize<T>(sample, buffer, length);                                                                 \
    }                                                                                                                  \
    DDS_C_API DDS_Long T##Plugin_get_key_kind(void) { return 0; }                                                      \
    DDS_C_API DDS_UnsignedLong T##Plugin_get_serialized_sample_max_size(void *endpoint_data,                           \
                                                                        DDS_Boolean include_encapsulation,             \
                                                                        DDS_UnsignedShort encapsulation_id,            \
                                                                        DDS_UnsignedLong current_alignment) {          \
        (void)endpoint_data;                                                                                           \
        (void)encapsulation_id;                                                                                        \
        return maxSize<T>(include_encapsulation, current_alignment);                                                   \
    }                                                                                                                  \
    DDS_C_API DDS_UnsignedLong T##Plugin_get_serialized_key_max_size(void *endpoint_data,                              \
                                                                     DDS_Boolean include_encapsulation,                \
                                                                     DDS_UnsignedShort encapsulation_id,               \
                                                                     DDS_UnsignedLong current_alignment) {             \
        (void)endpoint_data;                                                                                           \
        return keyMaxSize(T##_get_typecode(), include_encapsulation != 0, encapsulation_id, current_alignment);        \
    }                                                                                                                  \
    DDS_C_API DDS_UnsignedLong T##Plugin_get_serialized_key_max_size_for_keyhash(void *endpoint_data,                  \
                                                                                 DDS_UnsignedShort encapsulation_id,   \
                                                                                 DDS_UnsignedLong current_alignment) { \
        (void)endpoint_data;                                                                                           \
        return keyMaxSize(T##_get_typecode(), false, encapsulation_id, current_alignment);                             \
    }                                                                                                                  \
    DDS_C_API struct OVXXCdrInterpreterPrograms *T##Plugin_get_programs(void) {                                        \
        return DDS_TypeCodeFactory_assert_programs_in_global_list(DDS_TypeCodeFactory_get_instance(),                  \
                                                                  T##_get_typecode(), nullptr, OVXXCDR_PROGRAM_ALL);   \
    }                                                                                                                  \
    DDS_C_API void T##PluginSupport_print_data(const T *sample, const char *desc, DDS_UnsignedLong indent) {           \
        printData<T>(sample, desc, indent);                                                                            \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T##Plugin_data_to_string(const T *sample, char *str, DDS_UnsignedLong *str_size,        \
                                                        const DDS_PrintFormatProperty *property) {                     \
        return dataToString<T>(sample, str, str_size, property);                                                       \
    }                                                                                                                  \
    DDS_C_API DDS_Boolean T##Plugin_deserialize_key(void *endpoint_data, T **sample, DDS_Boolean *drop_sample,         \
                                                    void *stream, DDS_Boolean deserialize_encapsulation,               \
                                                    DDS_Boolean deserialize_key, void *endpoint_plugin_qos) {          \
        (void)endpoint_data;                                                                                           \
        (void)drop_sample;                                                                                             \
        (void)endpoint_plugin_qos;                                                                                     \
        return deserializeFromStream<T>(sample, stream, deserialize_encapsulation != 0, deserialize_key != 0);         \
    }                                                                                                                  \
    DDS_C_API struct OVXXCdrSampleAccessInfo *T##_get_sample_access_info(void) { return sampleAccessInfo<T>(); }       \
    DDS_C_API struct OVXXCdrTypePluginInfo *T##_get_type_plugin_info(void) {                                           \
        static OVXXCdrTypePluginInfo info{reinterpret_cast<OVXXCdrSampleAccessFunction>(T##_initialize_ex),            \
                                          reinterpret_cast<OVXXCdrSampleAccessFunction>(T##_finalize_w_return),        \
                                          {}};                                                                         \
        return &info;                                                                                                  \
    }                                                                                                                  \
    }

DDS_FILTER_TYPE_DEFINE(DDS_Filter_Guid)
DDS_FILTER_TYPE_DEFINE(DDS_Filter_SeqNumber)
DDS_FILTER_TYPE_DEFINE(DDS_Filter_SourceComponent)
DDS_FILTER_TYPE_DEFINE(DDS_Filter_ReplicationFilter)
