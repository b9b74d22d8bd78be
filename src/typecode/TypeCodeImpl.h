// Internal operations of the type-code area, shared by its files.
#pragma once

#include "core/cdr/typecode/TypeCode.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_typecode.h"

// Logging under the type-code submodule.
#define DDS_TypeCodeLog_exception(METHOD, TEMPLATE, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, METHOD, TEMPLATE, __VA_ARGS__)
#define DDS_TypeCodeLog_warn(METHOD, TEMPLATE, ...) \
    DDSLog_warn(DDS_SUBMODULE_MASK_TYPECODE, METHOD, TEMPLATE, __VA_ARGS__)
#define DDS_TypeCodeLog_exceptionParam(METHOD, TEMPLATE, ...) \
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, METHOD, TEMPLATE, __VA_ARGS__)

// Exception codes: an optional out-argument.
inline void DDS_TypeCodeException_set(DDS_TypeCodeExceptionCode *ex, DDS_TypeCodeExceptionCode code) {
    if (ex != nullptr) {
        *ex = code;
    }
}

// Collects the code of a nested call whose caller passed no pointer.
struct DDS_TypeCodeExceptionSlot {
    DDS_TypeCodeExceptionCode local = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCodeExceptionCode *target;
    explicit DDS_TypeCodeExceptionSlot(DDS_TypeCodeExceptionCode *ex) : target(ex != nullptr ? ex : &local) {}
    DDS_TypeCodeExceptionCode *ptr() { return target; }
    bool failed() const { return *target != DDS_TC_EXCEPTION_NONE; }
};

// The kind of a type code in either form (false when it cannot be read).
bool DDS_TypeCode_get_kindI(const DDS_TypeCode *tc, DDS_UnsignedLong *kind);
// The entry of most operations: clears the code, refuses a NULL type code
// (logged as "self" under method when logNull, reported as nullCode) and
// reads the kind (5 when it cannot be read).
bool DDS_TypeCode_enterI(const char *method, const DDS_TypeCode *tc, DDS_TypeCodeExceptionCode *ex, bool logNull,
                         DDS_UnsignedLong *kind, DDS_TypeCodeExceptionCode nullCode = DDS_TC_EXCEPTION_BAD_PARAM);
// Whether a nested type code is shared by pointer rather than owned.
bool DDS_TypeCode_is_sharedI(const DDS_TypeCode *tc);

// Internal setters used by generated code and the factory.
void DDS_TypeCode_set_extensibility_kindI(DDS_TypeCode *tc, DDS_Long kind);
// An extensibility argument as the kind it asks for: final and mutable are
// themselves, every other value asks for extensible.
inline DDS_Long DDS_ExtensibilityKind_normalizeI(DDS_Long kind) {
    return kind == DDS_FINAL_EXTENSIBILITY || kind == DDS_MUTABLE_EXTENSIBILITY ? kind : DDS_EXTENSIBLE_EXTENSIBILITY;
}
void DDS_TypeCode_set_is_copyableI(DDS_TypeCode *tc, DDS_Boolean flag);
void DDS_TypeCode_set_sample_access_infoI(DDS_TypeCode *tc, struct OVXXCdrSampleAccessInfo *info);
void DDS_TypeCode_set_type_pluginI(DDS_TypeCode *tc, struct OVXXCdrTypePlugin *plugin);
// Members held as sequences reach them through the shared sequence record.
void DDS_TypeCode_set_sequence_saiI(DDS_TypeCode *tc);

DDS_Long DDS_TypeCode_find_member_by_idI(const DDS_TypeCode *tc, DDS_UnsignedLong id, DDS_TypeCodeExceptionCode *ex);
DDS_Boolean DDS_TypeCode_is_unbounded_w_node(const DDS_TypeCode *tc, DDS_Boolean keyOnly,
                                             const OVXXCdrTypeCodeVisitNode *node, DDS_TypeCodeExceptionCode *ex);

// Factory internals.
DDS_TypeCode *DDS_TypeCodeFactory_create_typecodeI(DDS_UnsignedLong kind);
void DDS_TypeCodeFactory_initialize_tc_recordI(DDS_TypeCode *tc, DDS_UnsignedLong kindWord);
DDS_TypeCode *DDS_TypeCodeFactory_move_tc(DDS_TypeCode *tc);
void DDS_TypeCodeFactory_initialize_memberI(DDS_TypeCode_Member *member);
DDS_Boolean DDS_TypeCodeFactory_copy_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *result, const DDS_TypeCode *tc,
                                         DDS_TypeCodeExceptionCode *ex);
DDS_Boolean DDS_TypeCodeMember_copyI(DDS_TypeCodeFactory *self, DDS_TypeCode_Member *dst,
                                     const DDS_TypeCode_Member *src, DDS_TypeCodeExceptionCode *ex);
void DDS_TypeCodeMember_finalizeI(DDS_TypeCodeFactory *self, DDS_TypeCode_Member *member);
void DDS_TypeCodeFactory_finalize_tc_with_nodeI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                const OVXXCdrTypeCodeVisitNode *node, DDS_Boolean freeRecord,
                                                DDS_TypeCodeExceptionCode *ex);
void DDS_TypeCodeFactory_finalize_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TypeCodeExceptionCode *ex);
void DDS_TypeCodeFactory_delete_builtin_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TypeCodeExceptionCode *ex);
DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc,
                                                                DDS_Boolean level2,
                                                                const OVXXCdrTypeCodeVisitNode *node,
                                                                DDS_TypeCodeExceptionCode *ex);
DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_optimizedI(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc,
                                                      DDS_Boolean level2, DDS_TypeCodeExceptionCode *ex);

// Nested type codes taken by a new type code: shared, deep-copied or moved.
// Returns the type code to store, or NULL with *ex set.
DDS_TypeCode *DDS_TypeCodeFactory_take_nestedI(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, DDS_Boolean copy,
                                               DDS_TypeCodeExceptionCode *ex);
// Releases a nested type code that a record owns.
void DDS_TypeCodeFactory_release_nestedI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                         const OVXXCdrTypeCodeVisitNode *node);

DDS_Boolean DDS_TypeCodeFactory_initialize_struct_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                      DDS_Long extensibility, const DDS_StructMemberSeq *members,
                                                      DDS_TypeCodeExceptionCode *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_union_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     DDS_Long extensibility, const DDS_TypeCode *discriminator,
                                                     DDS_Long defaultIndex, const DDS_UnionMemberSeq *members,
                                                     DDS_TypeCodeExceptionCode *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_enum_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                    DDS_Long extensibility, const DDS_EnumMemberSeq *members,
                                                    DDS_TypeCodeExceptionCode *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_value_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     DDS_Long extensibility, DDS_Short typeModifier,
                                                     const DDS_TypeCode *base, const DDS_ValueMemberSeq *members,
                                                     DDS_Boolean copy, DDS_TypeCodeExceptionCode *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_alias_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     const DDS_TypeCode *original, DDS_Boolean isPointer,
                                                     DDS_TypeCodeExceptionCode *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_sequence_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                        DDS_UnsignedLong bound, const DDS_TypeCode *element,
                                                        DDS_Boolean copy, DDS_TypeCodeExceptionCode *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_array_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                     const DDS_UnsignedLongSeq *dimensions, const DDS_TypeCode *element,
                                                     DDS_Boolean copy, DDS_TypeCodeExceptionCode *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_string_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                      DDS_UnsignedLong kindWord, DDS_UnsignedLong bound,
                                                      DDS_TypeCodeExceptionCode *ex);

DDS_Long DDS_TypeCode_add_member_exI(DDS_TypeCode *tc, const char *name, DDS_UnsignedLong id, const DDS_TypeCode *type,
                                     DDS_Octet flags, DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits,
                                     DDS_Boolean copy, DDS_TypeCodeExceptionCode *ex);
DDS_Long DDS_TypeCode_add_member_to_union_exI(DDS_TypeCode *tc, const char *name, DDS_UnsignedLong id,
                                              const DDS_LongSeq *labels, const DDS_TypeCode *type,
                                              DDS_Boolean isPointer, DDS_Boolean copy, DDS_TypeCodeExceptionCode *ex);

// Refuses (code 3, logged under method as the role and its name) a member
// or base of type `type` that would hold the aggregated type `outer`, named
// outerName, by value: `type` is outer itself or an aggregation of the same
// name, or reaches one through aliases, arrays, members and base types.
// Sequences, pointer aliases and pointer or optional members hold their
// contents apart and are allowed. The caller decides whether the new member
// itself is held by value.
bool DDS_TypeCode_refuse_held_by_valueI(const char *method, const DDS_TypeCode *outer, const char *outerName,
                                        const char *role, const char *roleName, const DDS_TypeCode *type,
                                        DDS_TypeCodeExceptionCode *ex);

// Rebuilds the member index of an indexed record after a change.
void DDS_TypeCode_rebuild_indexI(DDS_TypeCode *tc, const char *method);
DDS_TypeCodeIndex *DDS_TypeCode_get_indexI(const DDS_TypeCode *tc);

// The print list of the complete printing mode.
struct DDS_TypeCodePrintListNode {
    struct DDS_TypeCodePrintList *list;
    DDS_TypeCodePrintListNode *next;
    DDS_TypeCodePrintListNode *prev;
    const DDS_TypeCode *tc;
};

struct DDS_TypeCodePrintList {
    DDS_TypeCodePrintListNode *head;
    DDS_TypeCodePrintListNode *tail;
    DDS_UnsignedLong count;
};

// Whether a sample of the programs' type can be made and read back
// (logged under method when not): it is finite (no type reaches itself
// through required members by pointer), and each union label, stored in
// its discriminator, selects its own case.
struct OVXXCdrInterpreterPrograms;
bool DDS_TypeCodeSupport_hasFiniteSampleI(const OVXXCdrInterpreterPrograms *programs, const char *method);

constexpr DDS_Long DDS_TYPECODE_DEFAULT_CASE_LABEL = OVX_CDR_TYPECODE_DEFAULT_CASE_LABEL;
// Whether a discriminator of the given type can hold the label (logged
// under method when not): a case no discriminator value selects would be
// read and printed as a branch that was never made.
bool DDS_TypeCode_label_fits_discriminatorI(const char *method, const DDS_TypeCode *discriminator, DDS_Long label,
                                            bool defaultCase);
