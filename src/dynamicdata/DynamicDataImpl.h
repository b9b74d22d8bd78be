// The dynamic-data object and what its parts share.
//
// Storage: an object's sample is laid out as the sample interpreter lays
// out the generated type of the same type code (core/cdr/Interpreter.h), so
// serialization, copy, equality and the key hash are the interpreter's own
// and a dynamic-data sample serializes to exactly the bytes of the same
// sample of a generated type. Members are reached through the interpreter's
// layout view.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/cdr/Interpreter.h"
#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_log.h"

#define DDS_DynamicDataLog_exception(METHOD, TEMPLATE, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, METHOD, TEMPLATE, __VA_ARGS__)
#define DDS_DynamicDataLog_text(METHOD, ...) \
    DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_DYNAMICDATA, METHOD, __VA_ARGS__)

// A type prepared for dynamic data: a private copy of the type code and its
// interpreter programs, shared (by reference count) by every object made
// from it, by copy or by binding.
struct DDS_DynamicDataPreparedType {
    DDS_TypeCode *type;
    OVXXCdrInterpreterPrograms programs;
    std::atomic<int> references;
};

// A new prepared type with one reference; NULL (logged) when the type code
// cannot be copied or holds what a sample cannot be made of.
DDS_DynamicDataPreparedType *DDS_DynamicDataPreparedType_newI(const DDS_TypeCode *type, const char *method);
void DDS_DynamicDataPreparedType_retainI(DDS_DynamicDataPreparedType *self);
void DDS_DynamicDataPreparedType_releaseI(DDS_DynamicDataPreparedType *self);
// The prepared type whose type code is type (the very pointer, as a
// dynamic-data type support hands it out), with one more reference; NULL
// when no prepared type in use has it.
DDS_DynamicDataPreparedType *DDS_DynamicDataPreparedType_findI(const DDS_TypeCode *type);

enum : DDS_UnsignedLong {
    DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER = 0x01,
    DDS_DYNAMICDATA2_FLAG_BOUND = 0x02,
    DDS_DYNAMICDATA2_FLAG_PERMANENT = 0x08,
    DDS_DYNAMICDATA2_FLAG_ONE_BASED = 0x10,
    // CDR form: the object holds a serialized sample (cdrBuffer) in place
    // of values; with USER_BUFFER as well the buffer is the caller's.
    DDS_DYNAMICDATA2_FLAG_USER_BUFFER = 0x20,
    DDS_DYNAMICDATA2_FLAG_CDR = 0x40,
    // A sample of a reader's pool, lent to the application by a read.
    DDS_DYNAMICDATA2_FLAG_READER_OWNED = 0x80,
};

struct DDS_DynamicData2MemberPlugin;

struct DDS_DynamicData2 {
    DDS_DynamicDataPreparedType *prepared;  // NULL without type
    const OVXXCdrLayout *layout;            // the object's type: the member's when bound
    void *values;                           // owned unless bound
    DDS_UnsignedLong flags;
    DDS_DynamicData2 *boundParent;
    DDS_DynamicData2 *boundChild;
    const DDS_DynamicData2MemberPlugin *plugin;
    DDS_Long stringEncodingKind;
    // CDR form: the buffer, encapsulation header first, and its length.
    const unsigned char *cdrBuffer;
    DDS_UnsignedLong cdrBufferLength;
    // The usable size of the caller's block given to set_buffer (0: none).
    DDS_UnsignedLong userBufferSize;
};

// A container seen by the member plug-ins: its layout and its storage.
struct DDS_DynamicData2View {
    const OVXXCdrLayout *layout;
    void *values;
};

// One member as a plug-in finds it.
struct DDS_DynamicData2MemberLocation {
    DDS_UnsignedLong index = 0;  // position in the container
    DDS_DynamicDataMemberId id = 0;
    const char *name = nullptr;
    const OVXXCdrLayout *type = nullptr;
    void *value = nullptr;  // the member's object; NULL when it holds no value
    void **slot = nullptr;  // members held by pointer: where the pointer lives
    bool key = false;
    bool optional = false;
    // The structure or union that declares the member (NULL for elements).
    const OVXXCdrLayout *container = nullptr;
};

// The member operations of one container kind (structure, union, sequence,
// array); every member operation of an object goes through its table.
struct DDS_DynamicData2MemberPlugin {
    // The member that a name and/or an id designate (either may be absent:
    // NULL, 0), from the type alone; value stays NULL.
    DDS_ReturnCode_t (*findMemberInType)(const DDS_DynamicData2View &view, const char *name, DDS_DynamicDataMemberId id,
                                         DDS_DynamicData2MemberLocation *out);
    // The member with its storage. With create, storage is made: an absent
    // optional member is created, a union switches to the case, a sequence
    // grows to the element.
    DDS_ReturnCode_t (*locateMember)(const DDS_DynamicData2View &view, const char *name, DDS_DynamicDataMemberId id,
                                     bool create, DDS_DynamicData2MemberLocation *out);
    // The index-th member that the container holds now.
    DDS_ReturnCode_t (*memberAt)(const DDS_DynamicData2View &view, DDS_UnsignedLong index,
                                 DDS_DynamicData2MemberLocation *out);
    DDS_UnsignedLong (*getMemberCount)(const DDS_DynamicData2View &view);
};

// The table of a container layout; NULL for kinds that are no container.
const DDS_DynamicData2MemberPlugin *DDS_DynamicData2MemberPlugin_forLayoutI(const OVXXCdrLayout *layout);
bool DDS_DynamicData2_isContainerI(const OVXXCdrLayout *layout);
// The kind a member's layout reports (enumerations DDS_TK_ENUM).
DDS_TCKind DDS_DynamicData2_kindOfLayoutI(const OVXXCdrLayout *layout);
// OK when label is a value of the union's discriminator type; otherwise
// ERROR, logged with the range the type allows.
DDS_ReturnCode_t DDS_DynamicData2_checkDiscriminatorValueI(const OVXXCdrLayout *unionLayout, DDS_Long label);
// A discriminator value that selects case index (its first label; for the
// default case a value no label takes).
std::int64_t DDS_DynamicData2_discriminatorForCaseI(const OVXXCdrLayout *unionLayout, DDS_Long index);

// Inner object of a handle (NULL for a NULL handle).
inline DDS_DynamicData2 *DDS_DynamicData2_ofI(const DDS_DynamicData *handle) {
    return handle == nullptr ? nullptr : handle->_impl;
}
inline DDS_DynamicData2View DDS_DynamicData2_viewI(const DDS_DynamicData2 *self) {
    return DDS_DynamicData2View{self->layout, self->values};
}

inline bool DDS_DynamicData2_isCdrI(const DDS_DynamicData2 *self) {
    return self != nullptr && (self->flags & DDS_DYNAMICDATA2_FLAG_CDR) != 0;
}
// TRUE (logged) for an object in CDR form, which has no values to read or
// change.
bool DDS_DynamicData2_refuseCdrI(const DDS_DynamicData2 *self, const char *method);

// Checks shared by the operations: a typed object with values ("self"
// logged, BAD_PARAMETER; PRECONDITION_NOT_MET without type or in CDR
// form); for changes also no bound member.
DDS_ReturnCode_t DDS_DynamicData2_checkReadableI(const DDS_DynamicData2 *self, const char *method);
DDS_ReturnCode_t DDS_DynamicData2_checkWritableI(const DDS_DynamicData2 *self, const char *method);

// Finds the member that a name or path and an id designate, from self's
// type down; with create, storage on the way and of the member is made.
DDS_ReturnCode_t DDS_DynamicData2_resolveMemberI(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                                                 bool create, DDS_DynamicData2MemberLocation *out, const char *method);

enum DDS_DynamicData2ResolveMode {
    DDS_DYNAMICDATA2_RESOLVE_READ,    // storage as it is: value NULL when absent
    DDS_DYNAMICDATA2_RESOLVE_CREATE,  // storage made on the way
    DDS_DYNAMICDATA2_RESOLVE_TYPE,    // the type alone: value NULL
};
DDS_ReturnCode_t DDS_DynamicData2_resolveI(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                                           DDS_DynamicData2ResolveMode mode, DDS_DynamicData2MemberLocation *out,
                                           const char *method);

// Objects: the object behind a handle made (or remade) for a type.
DDS_DynamicData2 *DDS_DynamicData2_newI(const DDS_TypeCode *type, const DDS_DynamicDataObjectProperty *property,
                                        const char *method);
// An object of a type already prepared (shared, not copied).
DDS_DynamicData2 *DDS_DynamicData2_newPreparedI(DDS_DynamicDataPreparedType *prepared,
                                                const DDS_DynamicDataObjectProperty *property, const char *method);
// FALSE (logged) for a property whose sizes contradict each other.
bool DDS_DynamicData2_verifyPropertiesI(const DDS_DynamicDataObjectProperty *property, const char *method);
void DDS_DynamicData2_deleteI(DDS_DynamicData2 *self);
// Drops the object's type and sample (it must not be bound or have a bound member).
void DDS_DynamicData2_dropTypeI(DDS_DynamicData2 *self);
// Ends CDR form: frees the buffer the object owns, forgets a lent one.
void DDS_DynamicData2_leaveCdrFormI(DDS_DynamicData2 *self);
// Makes self (unbound) an object of prepared holding a fresh default sample.
DDS_ReturnCode_t DDS_DynamicData2_adoptTypeI(DDS_DynamicData2 *self, DDS_DynamicDataPreparedType *prepared,
                                             const OVXXCdrLayout *layout, const char *method);
// Replaces self's values by a new sample made elsewhere (an unbound self
// takes it; a bound self copies it into the member and deletes it).
DDS_ReturnCode_t DDS_DynamicData2_replaceValuesI(DDS_DynamicData2 *self, void *fresh, const char *method);

// Declared defaults: a new sample whose members (non-optional, also those
// of the structures it holds in place) hold the defaults their
// declarations name, NULL when the heap refuses; the same for an object
// already allocated; and one member's own default written into its value.
void *DDS_DynamicData2_newDefaultObjectI(const OVXXCdrLayout *layout);
bool DDS_DynamicData2_initializeDefaultI(const OVXXCdrLayout *layout, void *object);
bool DDS_DynamicData2_applyMemberDefaultI(const OVXXCdrLayout *container, const char *name, const OVXXCdrLayout *type,
                                          void *value);

// Whether two layouts describe samples of equal types.
bool DDS_DynamicData2_sameTypeI(const OVXXCdrLayout *left, const OVXXCdrLayout *right);

// The object's sample (or its key) written into stream at its position:
// with encapsulate the 4-byte header of encapsulationId first (the stream
// then takes that encoding), else the body alone in the stream's encoding.
// A CDR-form object with a header of the identifier's family is written as
// its stored bytes. A counting stream measures. FALSE (logged) on failure.
bool DDS_DynamicData2_serializeToStreamI(const DDS_DynamicData2 *self, OVXCdrStream &stream, bool encapsulate,
                                         std::uint16_t encapsulationId, bool keyOnly);
// Reads a 4-byte encapsulation header of a known identifier; the stream
// then takes its encoding. FALSE (logged) otherwise.
bool DDS_DynamicData2_readEncapsulationI(OVXCdrStream &stream, const char *method);
// Reads a sample (or a key, the other members back to their defaults) from
// stream into self (unbound, without bound member), the header first with
// decapsulate. keepSerialized (with decapsulate) keeps the header and the
// rest of the stream as the object's own CDR form instead. On failure the
// object holds a valid but unspecified sample.
bool DDS_DynamicData2_deserializeFromStreamI(DDS_DynamicData2 *self, OVXCdrStream &stream, bool decapsulate,
                                             bool keyOnly, bool keepSerialized);
// Makes self (unbound, without bound member) an object of source's type in
// CDR form, holding its own copy of the bytes source (in CDR form) holds.
DDS_ReturnCode_t DDS_DynamicData2_copyCdrFormI(DDS_DynamicData2 *self, const DDS_DynamicData2 *source,
                                               const char *method);
// The identifier a sample of layout is written with when id is asked for:
// the encoding version and byte order of id, the framing of the type's
// extensibility (OVXCdrTypeCode_wireEncapsulation).
std::uint16_t DDS_DynamicData2_wireEncapsulationI(const OVXXCdrLayout *layout, std::uint16_t id);
// Serialization of the object's sample (header included); buffer NULL
// measures. FALSE on failure (logged by the caller).
bool DDS_DynamicData2_serializeI(const DDS_DynamicData2 *self, std::uint16_t encapsulationId, bool keyOnly,
                                 unsigned char *buffer, std::size_t capacity, std::size_t *length);
// The key hash of the sample; BAD_PARAMETER for a NULL object or output.
DDS_ReturnCode_t DDS_DynamicData2_computeKeyHashI(const DDS_DynamicData2 *self, unsigned char hash[16],
                                                  bool forceDigest = false);

// Rendering into a save context with a format.
DDS_ReturnCode_t DDS_DynamicData2_printI(const DDS_DynamicData2 *self, struct OVXXMLSaveContext *context,
                                         const DDS_PrintFormat *format);

// Primitive conversions: copies the value at src of kind srcKind to dst as
// dstKind; FALSE (logged) for a pair the casting rules refuse.
bool DDS_TypeCodeSupport2_copyPrimitive(void *dst, const void *src, DDS_TCKind dstKind, DDS_TCKind srcKind);
const char *DDS_TypeCodeSupport2_stringifyTypeKind(DDS_TCKind kind);

extern const char *const DDS_DYNAMICDATA_NO_TYPE_MESSAGE;
extern const char *const DDS_DYNAMICDATA_CDR_FORM_MESSAGE;

// The formatter with the print format of a kind (0 DEFAULT, 1 XML, 2 JSON,
// any other value DEFAULT), starting at indent: into a string, as
// DDS_DynamicDataFormatter_to_string, and onto a stream.
DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format_kind(const DDS_DynamicData *self, char *str,
                                                                  DDS_UnsignedLong *str_size, DDS_Long indent,
                                                                  DDS_Long kind);
DDS_ReturnCode_t DDS_DynamicDataFormatter_print_w_format(const DDS_DynamicData *self, FILE *fp, DDS_Long indent,
                                                         DDS_Long kind);
