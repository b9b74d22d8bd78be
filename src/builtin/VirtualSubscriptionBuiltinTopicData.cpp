// The sample of "DDSVirtualSubscription": one durable subscription that a
// participant announces. An ordinary keyed type: its plug-in serializes,
// sizes and keys samples with the sample interpreter, from a type code made
// once per process.
//
// The type code and its programs are made once (OVXOsapiOnce): every user
// (plug-in table, type support, endpoints) sees them complete, two threads
// asking first never fill them at once, and a build that failed is made
// again by the next user.
#include <cstring>
#include <mutex>
#include <utility>

#include "core/cdr/Interpreter.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "src/builtin/ChannelFamily.h"
#include "src/infrastructure/entity/ParticipantTypes.h"

namespace {

using Data = DDS_VirtualSubscriptionBuiltinTopicData;
// A topic name; a durable subscription's name, whose whole digest is the
// key, may be twice as long.
constexpr DDS_UnsignedLong kTopicNameMax = 256;
constexpr DDS_UnsignedLong kNameMax = 512;

// After build() the two pointers are either both set or both null: programs are made only from a
// finished type code, and a type code whose programs fail is deleted again.
struct TypeCodeAndPrograms {
    DDS_TypeCode *type = nullptr;
    // Made by the channel engine, which keeps its per-type data beside them.
    const OVXXCdrInterpreterPrograms *programs = nullptr;
    // Doubles as the result that typeOf() hands to the once guard, so a false value lets a later
    // caller try again.
    bool ready = false;
};

// Copies the members into a sequence, since the factory takes them in that form, and returns the
// new struct type code, or null when the sequence cannot grow or the factory fails. The caller
// owns the result.
DDS_TypeCode *makeStruct(DDS_TypeCodeFactory *f, const char *name, DDS_StructMember *members, DDS_Long count) {
    DDS_StructMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *tc = nullptr;
    if (DDS_StructMemberSeq_ensure_length(&seq, count, count)) {
        for (DDS_Long i = 0; i < count; ++i) {
            *DDS_StructMemberSeq_get_reference(&seq, i) = members[i];
        }
        // The exception code is not read afterwards; a null type code is what tells the caller of
        // a failure.
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        tc = DDS_TypeCodeFactory_create_struct_tc_ex(f, name, DDS_EXTENSIBLE_EXTENSIBILITY, &seq, &ex);
    }
    // The members' names and types are the caller's: only the buffer goes.
    for (DDS_Long i = 0; i < DDS_StructMemberSeq_get_length(&seq); ++i) {
        *DDS_StructMemberSeq_get_reference(&seq, i) = DDS_StructMember{};
    }
    // The elements were blanked first so that finalizing the sequence cannot release names and
    // type codes that belong to the caller.
    DDS_StructMemberSeq_finalize(&seq);
    return tc;
}

// Describes one member without copying anything: name and type stay borrowed, so they must outlive
// the makeStruct() call that uses the result. The casts are there because the struct's fields are
// not const.
DDS_StructMember member(const char *name, const DDS_TypeCode *type, DDS_Long id, bool key) {
    DDS_StructMember m{};
    m.name = const_cast<char *>(name);
    m.type = const_cast<DDS_TypeCode *>(type);
    m.id = id;
    m.is_key = key ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    m.is_optional = DDS_BOOLEAN_FALSE;
    // Marks an ordinary member; the zeroed struct alone would leave a bit-field width of 0 here.
    m.bits = DDS_TYPECODE_NOT_BITFIELD;
    return m;
}

// Builds from the inside out: the array, the key struct around it, the two bounded strings, then
// the sample type. Whichever step fails, the parts are released and t ends with ready false and no
// type code, ready for another attempt.
void build(TypeCodeAndPrograms &t) {
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // One dimension of length 4: four unsigned longs of 4 bytes make a 16-byte key.
    DDS_UnsignedLong four = 4;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_from_array(&dims, &four, 1);
    DDS_TypeCode *array =
        DDS_TypeCodeFactory_create_array_tc(f, &dims, DDS_TypeCodeFactory_get_primitive_tc(f, DDS_TK_ULONG), &ex);
    DDS_UnsignedLongSeq_finalize(&dims);
    // "value" is not marked as a key itself; the outer "key" member is. In a DDS type, a keyed
    // member whose struct marks no key of its own counts as key in full.
    DDS_StructMember keyMembers[] = {member("value", array, 0, false)};
    DDS_TypeCode *key = array != nullptr ? makeStruct(f, "DDS::BuiltinTopicKey_t", keyMembers, 1) : nullptr;
    DDS_TypeCode *bounded = DDS_TypeCodeFactory_create_string_tc(f, kTopicNameMax, &ex);
    DDS_TypeCode *named = DDS_TypeCodeFactory_create_string_tc(f, kNameMax, &ex);
    // The sample type needs all the parts; if one is missing, t.type stays null and the steps
    // below treat the build as failed.
    if (key != nullptr && bounded != nullptr && named != nullptr) {
        // Only "key" identifies the instance, so topic name, name and quorum can change between
        // samples of the same instance. The string bounds are the constants that the initializer
        // and copyString() use for their buffers; change them together.
        DDS_StructMember members[] = {member("key", key, 0, true), member("topic_name", bounded, 1, false),
                                      member("name", named, 2, false),
                                      member("quorum", DDS_TypeCodeFactory_get_primitive_tc(f, DDS_TK_LONG), 3, false)};
        t.type = makeStruct(f, "DDS::VirtualSubscriptionBuiltinTopicData", members, 4);
    }
    // Runs on success and failure alike, and only after the sample type has been made from these
    // parts. Null entries are the steps that failed or were skipped.
    for (DDS_TypeCode *tc : {array, key, bounded, named}) {
        if (tc != nullptr) {
            DDS_TypeCodeFactory_delete_tc(f, tc, &ex);
        }
    }
    // The channel engine's programs logs its own failure.
    t.programs = t.type != nullptr
                     ? DDS_ChannelPrograms_make(t.type, "DDS_VirtualSubscriptionBuiltinTopicData_get_typecode")
                     : nullptr;
    // Programs alone decide this, because they are never made without a type code.
    t.ready = t.programs != nullptr;
    // A type code without programs is of no use to the callers. Dropping it also keeps a later
    // attempt from overwriting, and so losing, the pointer.
    if (!t.ready && t.type != nullptr) {
        DDS_TypeCodeFactory_delete_tc(f, t.type, &ex);
        t.type = nullptr;
    }
}

// The process's type code and programs; NULL when they could not be made.
const TypeCodeAndPrograms *typeOf() {
    // Lives until the process ends, so the pointers handed out from it can be kept and must not be
    // deleted by callers.
    static TypeCodeAndPrograms t;
    static OVXOsapiOnce once;
    // The callback's result tells the guard whether the build counts as done. A false result gives
    // this caller null.
    return once.run([] {
        build(t);
        return t.ready;
    })
               ? &t
               : nullptr;
}

// Shortcut for callers that need no type code. It may trigger the build, and it gives null when
// the build fails, so the callbacks below test it before use.
const OVXXCdrInterpreterPrograms *programs() {
    const TypeCodeAndPrograms *t = typeOf();
    return t != nullptr ? t->programs : nullptr;
}

// ---- Plug-in callbacks ----

struct EndpointRecord {
    // What the plug-in calls endpoint data: onEndpointAttached() makes it, onEndpointDetached()
    // frees it, and the callbacks reach the default engine's data through it.
    PRESTypePluginDefaultEndpointData *defaultEndpointData;
};

// ed must be a record from onEndpointAttached(), or null, which gives null.
PRESTypePluginDefaultEndpointData *defaults(void *ed) {
    return ed != nullptr ? static_cast<EndpointRecord *>(ed)->defaultEndpointData : nullptr;
}

// Allocation callback for the default endpoint data. The result is nonzero on success; on failure
// the slot holds null.
int createSample(void **slot, void *) {
    *slot = DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data();
    return *slot != nullptr;
}

// Serves samples and key holders alike, since both are complete Data structures with the same
// strings to release. The slot is cleared so that it does not keep a dangling pointer.
void destroySample(void **slot, void *) {
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(static_cast<Data *>(*slot));
    *slot = nullptr;
}

// A key holder is a whole Data, not just its key field, so the interpreter can use the same
// programs on it as on a sample. There is no return value: a null slot reports the failure.
void createKey(void **slot, void *) {
    auto *key = OVXOsapiHeap_allocateStructure<Data>("DDS_VirtualSubscriptionBuiltinTopicDataKeyHolder");
    if (key != nullptr && !DDS_VirtualSubscriptionBuiltinTopicData_initialize(key)) {
        // Initialization may have stopped after the first string. It nulls both pointers before
        // allocating, so finalizing releases just what was made.
        DDS_VirtualSubscriptionBuiltinTopicData_finalize(key);
        OVXOsapiHeap_freeStructure(key);
        key = nullptr;
    }
    *slot = key;
}

// Making sure of the programs here refuses the participant at once when the type cannot be built,
// instead of failing later on each sample.
void *onParticipantAttached(void *, const PRESTypePluginParticipantInfo *info, int, void *, const DDS_TypeCode *) {
    return programs() != nullptr ? PRESTypePluginDefaultParticipantData_new(info) : nullptr;
}

void onParticipantDetached(void *participantData) {
    PRESTypePluginDefaultParticipantData_delete(static_cast<PRESTypePluginDefaultParticipantData *>(participantData));
}

// Returns null, with nothing left allocated, when the participant data is missing or either
// allocation fails.
void *onEndpointAttached(void *participantData, const PRESTypePluginEndpointInfo *info, int, void *, void *) {
    if (participantData == nullptr) {
        return nullptr;
    }
    auto *record = OVXOsapiHeap_allocateStructure<EndpointRecord>("DDS_VirtualSubscriptionBuiltinTopicDataEndpoint");
    if (record == nullptr) {
        return nullptr;
    }
    // Registers how samples and key holders are made and destroyed: createSample with
    // destroySample, then createKey with destroySample again. The null arguments are unused
    // contexts; the callbacks ignore their second parameter.
    record->defaultEndpointData = PRESTypePluginDefaultEndpointData_newWithNotification(
        static_cast<PRESTypePluginDefaultParticipantData *>(participantData), info, &createSample, nullptr,
        &destroySample, nullptr, &createKey, nullptr, &destroySample, nullptr);
    // The record is of no use without the default data, so it is freed before failure is reported.
    if (record->defaultEndpointData == nullptr) {
        OVXOsapiHeap_freeStructure(record);
        return nullptr;
    }
    return record;
}

void onEndpointDetached(void *ed) {
    if (ed != nullptr) {
        // Must come before the record is freed, because defaults() reads the pointer out of it.
        PRESTypePluginDefaultEndpointData_delete(defaults(ed));
        OVXOsapiHeap_freeStructure(static_cast<EndpointRecord *>(ed));
    }
}

// Deep copy. dst must be an initialized sample, since its string pointers are read to decide
// whether buffers already exist.
int copySample(void *, void *dst, const void *src) {
    return DDS_VirtualSubscriptionBuiltinTopicData_copy(static_cast<Data *>(dst), static_cast<const Data *>(src));
}

// This function and the five after it only unwrap the record and pass the call on. Give back what
// getSample() and getKey() return through returnSample() and returnKey() with the same ed.
void *create(void *ed) { return PRESTypePluginDefaultEndpointData_createSample(defaults(ed)); }
void destroy(void *ed, void *s) { PRESTypePluginDefaultEndpointData_deleteSample(defaults(ed), s); }
void *getSample(void *ed) { return PRESTypePluginDefaultEndpointData_getSample(defaults(ed)); }
void returnSample(void *ed, void *s) { PRESTypePluginDefaultEndpointData_returnSample(defaults(ed), s); }
void *getKey(void *ed) { return PRESTypePluginDefaultEndpointData_getKey(defaults(ed)); }
void returnKey(void *ed, void *k) { PRESTypePluginDefaultEndpointData_returnKey(defaults(ed), k); }

// Lets the interpreter compute the hash from the key member of a full sample or of a key holder.
// Returns 0 when the programs or an argument are missing or the computation fails.
int instanceToKeyHash(void *, PRESTypePluginKeyHash *keyHash, const void *instance) {
    const OVXXCdrInterpreterPrograms *p = programs();
    if (p == nullptr || keyHash == nullptr || instance == nullptr ||
        !OVXXCdrSample_computeKeyHash(p, instance, keyHash->value)) {
        return 0;
    }
    // Set only after the value has been filled, so a failed call leaves the old length untouched.
    keyHash->length = 16;
    return 1;
}

// Extensible: XCDR2 goes out delimited.
std::uint16_t delimited(std::uint16_t id) {
    // Example: plain CDR2 little-endian becomes delimited CDR2 little-endian, while an XCDR1
    // identifier passes through unchanged. The byte order is kept.
    if (id == OVX_CDR_ENCAPSULATION_CDR2_BE) {
        return static_cast<std::uint16_t>(OVX_CDR_ENCAPSULATION_D_CDR2_BE);
    }
    return id == OVX_CDR_ENCAPSULATION_CDR2_LE ? static_cast<std::uint16_t>(OVX_CDR_ENCAPSULATION_D_CDR2_LE) : id;
}

// Shared by serialize() and serializeKey(). Header and body are independent: a header-only call
// may pass a null sample. Without a header, id is ignored and the body is written in whatever
// encoding the stream already has.
int serializeAs(const void *sample, OVXCdrStream *stream, int withHeader, std::uint16_t id, int withBody,
                bool keyOnly) {
    const OVXXCdrInterpreterPrograms *p = programs();
    if (p == nullptr || stream == nullptr) {
        return 0;
    }
    if (withHeader) {
        id = delimited(id);
        // Checked before the stream is touched, so an unknown identifier changes neither its
        // encoding nor its contents.
        if (!OVXCdrEncapsulation_isKnown(id)) {
            return 0;
        }
        // The body must be written in the version and byte order that the header announces, so the
        // encoding is set before the interpreter runs.
        stream->setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
        if (!stream->writeEncapsulation(id)) {
            return 0;
        }
    }
    // The conditional applies to the whole "or" expression: with no body wanted the result is 1,
    // otherwise it is 1 only if there is a sample and it was written.
    return !withBody || (sample != nullptr && OVXXCdrSample_serializeToStream(p, sample, *stream, keyOnly)) ? 1 : 0;
}

// Mirror of serializeAs(). It fills an existing object: *sample must already point to an
// initialized one, as nothing is allocated for a null pointer here.
int deserializeAs(void **sample, OVXCdrStream *stream, int withHeader, int withBody, bool keyOnly) {
    const OVXXCdrInterpreterPrograms *p = programs();
    if (p == nullptr || stream == nullptr) {
        return 0;
    }
    if (withHeader) {
        std::uint16_t id = 0;
        // The identifier is not passed through delimited(): the encoding the sender announced is
        // the one to read, as long as it is known.
        if (!stream->readEncapsulation(id) || !OVXCdrEncapsulation_isKnown(id)) {
            return 0;
        }
        stream->setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
    }
    // A header-only call ends here, before sample is looked at, so sample may be null.
    if (!withBody) {
        return 1;
    }
    return sample != nullptr && *sample != nullptr && OVXXCdrSample_deserializeFromStream(p, *sample, *stream, keyOnly)
               ? 1
               : 0;
}

// Whole sample, as opposed to serializeKey() below, which differs only in the last flag. The
// endpoint and the final argument are not used.
int serialize(void *, const void *s, OVXCdrStream *st, int h, std::uint16_t id, int b, void *) {
    return serializeAs(s, st, h, id, b, false);
}
int deserialize(void *, void **s, int *, OVXCdrStream *st, int h, int b, void *) {
    return deserializeAs(s, st, h, b, false);
}
int serializeKey(void *, const void *s, OVXCdrStream *st, int h, std::uint16_t id, int b, void *) {
    return serializeAs(s, st, h, id, b, true);
}
// Reads only key fields, so the strings and quorum of the target are not to be relied on
// afterwards.
int deserializeKey(void *, void **s, int *, OVXCdrStream *st, int h, int b, void *) {
    return deserializeAs(s, st, h, b, true);
}

// Gets the hash of a sample still in serialized form: borrows a key holder from the endpoint,
// reads the key into it and hashes it like any instance.
int serializedSampleToKeyHash(void *ed, OVXCdrStream *stream, PRESTypePluginKeyHash *keyHash, int withHeader, void *) {
    void *holder = getKey(ed);
    if (holder == nullptr) {
        return 0;
    }
    // The hash is computed only if reading succeeded; otherwise the holder could still carry a key
    // from an earlier use.
    const int ok = deserializeAs(&holder, stream, withHeader, 1, true) && instanceToKeyHash(ed, keyHash, holder);
    // Reached on success and failure alike, so the borrowed holder always goes back.
    returnKey(ed, holder);
    return ok;
}

// Upper bound for a sample or its key. The identifier goes through delimited() as in
// serializeAs(), so the size is for the form that is sent. Without programs the size is 0.
std::uint32_t maxSize(bool keyOnly, int withHeader, std::uint16_t id, std::uint32_t alignment) {
    const OVXXCdrInterpreterPrograms *p = programs();
    bool overflow = false;
    const std::uint32_t size = p != nullptr ? OVXXCdrSample_getMaxSerializedSize(p, delimited(id), keyOnly,
                                                                                 withHeader != 0, alignment, &overflow)
                                            : 0;
    // A total that does not fit is reported as the largest permitted size instead of a wrapped,
    // too small number.
    return overflow ? OVXXCDR_MAX_SERIALIZED_SIZE : size;
}

std::uint32_t getMaxSize(void *, int h, std::uint16_t id, std::uint32_t a) { return maxSize(false, h, id, a); }
std::uint32_t getKeyMaxSize(void *, int h, std::uint16_t id, std::uint32_t a) { return maxSize(true, h, id, a); }
// Takes no overflow flag, unlike the maximum, and covers the whole sample only.
std::uint32_t getMinSize(void *, int h, std::uint16_t id, std::uint32_t a) {
    const OVXXCdrInterpreterPrograms *p = programs();
    return p != nullptr ? OVXXCdrSample_getMinSerializedSize(p, delimited(id), false, h != 0, a) : 0;
}
// Measures by serializing with no buffer and a capacity of 0, so that only the length comes back.
// A return of 0 means failure; the alignment argument is ignored.
std::uint32_t getSampleSize(void *, int h, std::uint16_t id, std::uint32_t, const void *sample) {
    const OVXXCdrInterpreterPrograms *p = programs();
    std::size_t length = 0;
    if (p == nullptr || sample == nullptr ||
        !OVXXCdrSample_serialize(p, sample, delimited(id), false, nullptr, 0, &length) || length < 4) {
        return 0;
    }
    // The sample starts its own alignment after the header.
    return static_cast<std::uint32_t>(h ? length : length - 4);
}

int getKeyKind() { return PRES_TYPEPLUGIN_USER_KEY; }

// Works in both directions, instance to key and key to instance, because a key holder has the same
// type as a sample. Only the key field is copied; strings and quorum in dst stay as they were.
int keyCopy(void *, void *dst, const void *src) {
    if (dst == nullptr || src == nullptr) {
        return 0;
    }
    static_cast<Data *>(dst)->key = static_cast<const Data *>(src)->key;
    return 1;
}

// src into *dst's buffer, which holds max characters (as initialize and
// the interpreter make it), made when missing.
bool copyString(char **dst, const char *src, DDS_UnsignedLong max) {
    // The bound is inclusive: for a topic name, 256 characters pass and 257 fail. A null source is
    // refused and not taken as an empty string, so *dst is left unchanged in both cases.
    if (src == nullptr || std::strlen(src) > max) {
        return false;
    }
    if (*dst == nullptr && (*dst = DDS_String_alloc(max)) == nullptr) {
        return false;
    }
    // Fits because the length was checked and DDS_String_alloc(max) reserves room for the
    // terminator as well.
    std::strcpy(*dst, src);
    return true;
}

}  // namespace

extern "C" {

// Also the name used for registering and unregistering when the caller passes none.
DDS_C_API const char *DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME = "DDS_VirtualSubscriptionBuiltinTopicData";

// With allocate_memory set, the string pointers are overwritten without being read or freed, so
// they must not own anything. Without it, they are read, so each must be null or point to a valid
// buffer, which is kept and emptied.
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(
    DDS_VirtualSubscriptionBuiltinTopicData *self, const DDS_TypeAllocationParams_t *params) {
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->key = DDS_BuiltinTopicKey_t{};
    self->quorum = 0;
    // Each string's buffer takes its bound: the interpreter reads a
    // bounded string into the buffer that is there.
    const std::pair<char **, DDS_UnsignedLong> strings[] = {{&self->topic_name, kTopicNameMax},
                                                            {&self->name, kNameMax}};
    for (const auto &[s, bound] : strings) {
        if (params->allocate_memory) {
            if ((*s = DDS_String_alloc(bound)) == nullptr) {
                // Buffers made in an earlier round stay in self. The caller releases them with
                // finalize, which requires that the pointers not yet reached were null beforehand.
                return DDS_BOOLEAN_FALSE;
            }
        } else if (*s != nullptr) {
            (*s)[0] = '\0';
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean
DDS_VirtualSubscriptionBuiltinTopicData_initialize(DDS_VirtualSubscriptionBuiltinTopicData *self) {
    // self may be raw memory. Nulling the pointers first lets a caller finalize it even if an
    // allocation fails halfway. A null self is passed on and refused by the next call.
    if (self != nullptr) {
        self->topic_name = nullptr;
        self->name = nullptr;
    }
    return DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(self, &DDS_TYPE_ALLOCATION_PARAMS_DEFAULT);
}

// Does not null the string pointers, unlike the plain initializer, so the rules of the call below
// apply to the pointers already in self. Of the two flags, only allocate_memory has an effect
// there.
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize_ex(
    DDS_VirtualSubscriptionBuiltinTopicData *self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory) {
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    params.allocate_pointers = allocate_pointers;
    params.allocate_memory = allocate_memory;
    return DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(self, &params);
}

// Releases the strings but not the structure itself. The pointers are nulled so that finalizing
// again does not free the same buffers twice, and so that a later copy into self makes new ones.
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicData_finalize(DDS_VirtualSubscriptionBuiltinTopicData *self) {
    if (self == nullptr) {
        return;
    }
    DDS_String_free(self->topic_name);
    self->topic_name = nullptr;
    DDS_String_free(self->name);
    self->name = nullptr;
}

// The flag is ignored: the strings are released whatever it says.
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicData_finalize_ex(DDS_VirtualSubscriptionBuiltinTopicData *self,
                                                                   DDS_Boolean) {
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(self);
}

// Null params means that nothing is released.
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_params(DDS_VirtualSubscriptionBuiltinTopicData *self,
                                                                         const DDS_TypeDeallocationParams_t *params) {
    if (params != nullptr) {
        DDS_VirtualSubscriptionBuiltinTopicData_finalize(self);
    }
}

// Deep copy into self's own buffers, which are made if missing. It is not all-or-nothing: with a
// name of 513 characters, key and topic name have already been replaced when it returns false,
// while the old name and quorum remain.
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_copy(DDS_VirtualSubscriptionBuiltinTopicData *self,
                                                                   const DDS_VirtualSubscriptionBuiltinTopicData *src) {
    if (self == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->key = src->key;
    if (!copyString(&self->topic_name, src->topic_name, kTopicNameMax) ||
        !copyString(&self->name, src->name, kNameMax)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->quorum = src->quorum;
    return DDS_BOOLEAN_TRUE;
}

// Returns a sample with zero key and quorum and empty-string buffers at full bound, or null.
// Release it with the matching destroy function, which frees strings and structure.
DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data(
    void) {
    auto *sample = OVXOsapiHeap_allocateStructure<Data>("DDS_VirtualSubscriptionBuiltinTopicData");
    if (sample != nullptr && !DDS_VirtualSubscriptionBuiltinTopicData_initialize(sample)) {
        DDS_VirtualSubscriptionBuiltinTopicData_finalize(sample);
        OVXOsapiHeap_freeStructure(sample);
        return nullptr;
    }
    return sample;
}

DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(
    DDS_VirtualSubscriptionBuiltinTopicData *sample) {
    // The strings must go first, while the structure that points to them still exists.
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(sample);
    OVXOsapiHeap_freeStructure(sample);
}

// The type code belongs to the process; callers must not delete it. The first call may build it,
// and null means that the build failed.
DDS_C_API const DDS_TypeCode *DDS_VirtualSubscriptionBuiltinTopicData_get_typecode(void) {
    const TypeCodeAndPrograms *t = typeOf();
    return t != nullptr ? t->type : nullptr;
}

DDS_C_API const DDS_TypeCode *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_typecode(void) {
    return DDS_VirtualSubscriptionBuiltinTopicData_get_typecode();
}

// Returns a table that the caller frees with the delete function below. It can come back with a
// null typeCode when the build failed, so check that field before using it, as the registration
// does.
DDS_C_API struct PRESTypePlugin *DDS_VirtualSubscriptionBuiltinTopicDataPlugin_new(void) {
    auto *t = OVXOsapiHeap_allocateStructure<PRESTypePlugin>("struct PRESTypePlugin");
    if (t == nullptr) {
        return nullptr;
    }
    // Slots that are not assigned below stay null.
    std::memset(static_cast<void *>(t), 0, sizeof *t);
    t->onParticipantAttached = &onParticipantAttached;
    t->onParticipantDetached = &onParticipantDetached;
    t->onEndpointAttached = &onEndpointAttached;
    t->onEndpointDetached = &onEndpointDetached;
    t->copySample = &copySample;
    // These are the endpoint-level functions, which take the endpoint data; createSample() and
    // destroySample() are the allocation callbacks behind them and have other signatures.
    t->createSample = &create;
    t->destroySample = &destroy;
    t->instanceToKeyHash = &instanceToKeyHash;
    t->serializedSampleToKeyHash = &serializedSampleToKeyHash;
    t->serialize = &serialize;
    t->deserialize = &deserialize;
    t->getSample = &getSample;
    t->returnSample = &returnSample;
    t->getSerializedSampleMaxSize = &getMaxSize;
    t->getSerializedSampleMinSize = &getMinSize;
    t->getSerializedSampleSize = &getSampleSize;
    t->getKeyKind = &getKeyKind;
    t->getKey = &getKey;
    t->returnKey = &returnKey;
    t->getSerializedKeyMaxSize = &getKeyMaxSize;
    t->instanceToKey = &keyCopy;
    t->keyToInstance = &keyCopy;
    t->serializeKey = &serializeKey;
    t->deserializeKey = &deserializeKey;
    t->typeCode = DDS_VirtualSubscriptionBuiltinTopicData_get_typecode();
    t->typePluginVersion.tag = 0x00561234u;
    t->typePluginVersion.version = 2;
    t->getBuffer = &PRESTypePluginDefaultEndpointData_getBuffer;
    t->returnBuffer = &PRESTypePluginDefaultEndpointData_returnBuffer;
    t->endpointTypeName = DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME;
    return t;
}

// Frees the table alone. Its type code is shared by the whole process and stays.
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete(struct PRESTypePlugin *self) {
    OVXOsapiHeap_freeStructure(self);
}

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_register_type(
    DDS_DomainParticipant *participant, const char *type_name) {
    if (participant == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    PRESTypePlugin *table = DDS_VirtualSubscriptionBuiltinTopicDataPlugin_new();
    // A table without a type code cannot describe the type, so it is not offered to the
    // participant. The delete call also receives null when the table itself could not be made.
    if (table == nullptr || table->typeCode == nullptr) {
        DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete(table);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_ParticipantHead_registerTypeI(
        participant, type_name != nullptr ? type_name : DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME, table,
        nullptr);
    // The table serves only for the call above and is released whatever the result was.
    DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete(table);
    return result;
}

DDS_C_API const char *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_type_name(void) {
    return DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME;
}

// A null name stands for the same default as in registration, so a type registered without a name
// can be unregistered without one.
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_unregister_type(
    DDS_DomainParticipant *participant, const char *type_name) {
    return participant == nullptr
               ? DDS_RETCODE_ERROR
               : DDS_ParticipantHead_unregisterTypeI(
                     participant, type_name != nullptr ? type_name : DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME);
}

// Reports true even for a null self, as finalizing has no failure to report.
DDS_C_API DDS_Boolean
DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_return(DDS_VirtualSubscriptionBuiltinTopicData *self) {
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(self);
    return DDS_BOOLEAN_TRUE;
}

// ---- CDR buffers and text: the shared interpreted-type engine over this
// type's programs (made once, so no call takes a program reference).

DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(
    char *buffer, DDS_UnsignedLong *length, const DDS_VirtualSubscriptionBuiltinTopicData *sample,
    DDS_DataRepresentationId_t representation) {
    return DDS_Channel_serialize(programs(), sample, representation, buffer, length) ? DDS_BOOLEAN_TRUE
                                                                                     : DDS_BOOLEAN_FALSE;
}

// Leaves the choice of data representation to the engine by passing the automatic one.
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer(
    char *buffer, DDS_UnsignedLong *length, const DDS_VirtualSubscriptionBuiltinTopicData *sample) {
    return DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample,
                                                                                    DDS_AUTO_DATA_REPRESENTATION);
}

DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_deserialize_from_cdr_buffer(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const char *buffer, DDS_UnsignedLong length) {
    // A null buffer is refused before the engine is called; the conditional covers the whole "and"
    // expression.
    return buffer != nullptr && DDS_Channel_deserialize(programs(), sample, buffer, length) ? DDS_BOOLEAN_TRUE
                                                                                            : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataPlugin_data_to_string(
    const DDS_VirtualSubscriptionBuiltinTopicData *sample, char *str, DDS_UnsignedLong *length,
    const DDS_PrintFormatProperty *property) {
    const TypeCodeAndPrograms *t = typeOf();
    // Checked before the type code result, so bad arguments are reported as such even when the
    // type could not be built. str is not checked here and goes to the engine as given, even when
    // null.
    if (sample == nullptr || length == nullptr || property == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return t == nullptr ? DDS_RETCODE_ERROR : DDS_Channel_toString(t->programs, t->type, sample, str, length, property);
}

DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_ex(
    DDS_Boolean) {
    return DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data();
}

// Null params are refused and not replaced by defaults. The caller's params decide whether the
// strings get buffers at once.
DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *
DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params) {
    if (params == nullptr) {
        return nullptr;
    }
    auto *sample = OVXOsapiHeap_allocateStructure<Data>("DDS_VirtualSubscriptionBuiltinTopicData");
    if (sample != nullptr) {
        // Needed before the initializer: without allocate_memory it reads these pointers, and
        // after a partial failure finalize frees them. With that flag off, the strings stay null
        // until something like a copy makes them.
        sample->topic_name = nullptr;
        sample->name = nullptr;
        if (!DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(sample, params)) {
            DDS_VirtualSubscriptionBuiltinTopicData_finalize(sample);
            OVXOsapiHeap_freeStructure(sample);
            return nullptr;
        }
    }
    return sample;
}

DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_ex(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, DDS_Boolean) {
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(sample);
}

DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_w_params(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *params) {
    if (sample != nullptr && params != nullptr) {
        DDS_VirtualSubscriptionBuiltinTopicData_finalize(sample);
    }
    OVXOsapiHeap_freeStructure(sample);
}

DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_copy_data(
    DDS_VirtualSubscriptionBuiltinTopicData *dst, const DDS_VirtualSubscriptionBuiltinTopicData *src) {
    return DDS_VirtualSubscriptionBuiltinTopicData_copy(dst, src);
}

DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_print_data(
    const DDS_VirtualSubscriptionBuiltinTopicData *sample, const char *description, DDS_UnsignedLong indent) {
    DDS_Channel_print(programs(), sample, description, indent);
}

DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_create_data(
    void) {
    return DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data();
}

DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_create_data_ex(
    DDS_Boolean) {
    return DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data();
}

DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *
DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params) {
    return DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_w_params(params);
}

// A null sample is accepted and also gives OK.
DDS_C_API DDS_ReturnCode_t
DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(DDS_VirtualSubscriptionBuiltinTopicData *sample) {
    if (sample != nullptr) {
        DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(sample);
    }
    return DDS_RETCODE_OK;
}

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data_w_params(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *params) {
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_w_params(sample, params);
    return DDS_RETCODE_OK;
}

// The flag is ignored; this always does the full default initialization, string buffers included.
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_initialize_data_ex(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, DDS_Boolean) {
    return DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_initialize_data(sample);
}

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_initialize_data_w_params(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const DDS_TypeAllocationParams_t *params) {
    return DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(sample, params) ? DDS_RETCODE_OK
                                                                                       : DDS_RETCODE_ERROR;
}

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_finalize_data_ex(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, DDS_Boolean) {
    return DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_finalize_data(sample);
}

// Gives OK even when params is null and nothing was released.
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_finalize_data_w_params(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *params) {
    DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_params(sample, params);
    return DDS_RETCODE_OK;
}

// Nothing to undo: the type code and programs are kept for the life of the process.
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_finalize(void) {}

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data_ex(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, DDS_Boolean) {
    return DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(sample);
}

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_copy_data(
    DDS_VirtualSubscriptionBuiltinTopicData *dst, const DDS_VirtualSubscriptionBuiltinTopicData *src) {
    return DDS_VirtualSubscriptionBuiltinTopicData_copy(dst, src) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

// Meant for a sample that owns no strings yet. Existing pointers are overwritten without being
// freed, so finalize a used sample first.
DDS_C_API DDS_ReturnCode_t
DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_initialize_data(DDS_VirtualSubscriptionBuiltinTopicData *sample) {
    return DDS_VirtualSubscriptionBuiltinTopicData_initialize(sample) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDS_C_API DDS_ReturnCode_t
DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_finalize_data(DDS_VirtualSubscriptionBuiltinTopicData *sample) {
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(sample);
    return DDS_RETCODE_OK;
}

DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_print_data(
    const DDS_VirtualSubscriptionBuiltinTopicData *sample) {
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_print_data(sample, nullptr, 0);
}

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_serialize_data_to_cdr_buffer_ex(
    char *buffer, DDS_UnsignedLong *length, const DDS_VirtualSubscriptionBuiltinTopicData *sample,
    DDS_DataRepresentationId_t representation) {
    return DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample,
                                                                                    representation)
               ? DDS_RETCODE_OK
               : DDS_RETCODE_ERROR;
}

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_serialize_data_to_cdr_buffer(
    char *buffer, DDS_UnsignedLong *length, const DDS_VirtualSubscriptionBuiltinTopicData *sample) {
    return DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_serialize_data_to_cdr_buffer_ex(
        buffer, length, sample, DDS_AUTO_DATA_REPRESENTATION);
}

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_deserialize_data_from_cdr_buffer(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const char *buffer, DDS_UnsignedLong length) {
    return DDS_VirtualSubscriptionBuiltinTopicDataPlugin_deserialize_from_cdr_buffer(sample, buffer, length)
               ? DDS_RETCODE_OK
               : DDS_RETCODE_ERROR;
}

// Passes the return code through, so callers can tell bad arguments from a failed conversion,
// unlike the buffer functions above, which reduce each failure to one error code.
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_data_to_string(
    const DDS_VirtualSubscriptionBuiltinTopicData *sample, char *str, DDS_UnsignedLong *length,
    const DDS_PrintFormatProperty *property) {
    return DDS_VirtualSubscriptionBuiltinTopicDataPlugin_data_to_string(sample, str, length, property);
}

}  // extern "C"

// Parameters for the sequence implementation included below. They come after all other code
// because a macro named T would replace that token wherever it appeared later.
#define T DDS_VirtualSubscriptionBuiltinTopicData
#define TSeq DDS_VirtualSubscriptionBuiltinTopicDataSeq
#define TSEQ_API DDS_C_API
// The params argument is dropped: each element gets the default initialization, so its strings
// have full-size buffers from the start.
#define TSEQ_ELEMENT_INITIALIZE(e, params) DDS_VirtualSubscriptionBuiltinTopicData_initialize(e)
#define TSEQ_ELEMENT_FINALIZE(e, params) DDS_VirtualSubscriptionBuiltinTopicData_finalize(e)
// Can fail for an element, for example when a source string is null or over its bound, since it
// uses the same checked copy as single samples.
#define TSEQ_ELEMENT_COPY(dst, src) DDS_VirtualSubscriptionBuiltinTopicData_copy(dst, src)
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
