// The member-description sequences of the one-call create operations: the
// sequence template with the element rules of each description record.
#include "dds_c/dds_c_typecode.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

namespace {

// Struct and value members refer to their name and type without owning them:
// initialize and finalize write the defaults, copy is field by field.
template <typename M>
DDS_Boolean resetMember(M *m, const void *) {
    *m = M{};
    // Zero would be a usable id and a number of bits, so the zeroed record gets the explicit
    // "none" values afterwards.
    m->bits = DDS_TYPECODE_NOT_BITFIELD;
    m->id = static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_INVALID);
    // Decided at compile time: the field is set for a record type that has it, and the same
    // template still compiles for one that does not.
    if constexpr (requires { m->visibility; }) {
        m->visibility = DDS_PUBLIC_MEMBER;
    }
    return DDS_BOOLEAN_TRUE;
}

// The copy shares the name and type pointers with its source, so what they point to must outlive
// both.
template <typename M>
DDS_Boolean assignMember(M *dst, const M *src) {
    *dst = *src;
    return DDS_BOOLEAN_TRUE;
}

// Serves as initializer and finalizer alike, as the name is not owned and there is nothing to
// free.
DDS_Boolean resetEnumMember(DDS_EnumMember *m, const void *) {
    m->name = nullptr;
    m->ordinal = 0;
    return DDS_BOOLEAN_TRUE;
}

// A union member owns its label list.
DDS_Boolean initializeUnionMember(DDS_UnionMember *m, const DDS_TypeAllocationParams_t *) {
    m->name = nullptr;
    m->is_pointer = DDS_BOOLEAN_FALSE;
    m->type = nullptr;
    // The list must be initialized before its maximum can be set. Failure of either call makes the
    // element's initialization fail.
    return DDS_LongSeq_initialize(&m->labels) && DDS_LongSeq_set_maximum(&m->labels, 0);
}

void finalizeUnionMember(DDS_UnionMember *m, const DDS_TypeDeallocationParams_t *) {
    m->name = nullptr;
    m->is_pointer = DDS_BOOLEAN_FALSE;
    m->type = nullptr;
    // A maximum of 0 gives up the label storage, the one resource the element owns.
    DDS_LongSeq_set_maximum(&m->labels, 0);
}

// The labels are copied element by element into the list of dst, which must already be
// initialized; name and type stay shared. If the label copy fails, the other fields have already
// been overwritten.
DDS_Boolean copyUnionMember(DDS_UnionMember *dst, const DDS_UnionMember *src) {
    dst->name = src->name;
    dst->is_pointer = src->is_pointer;
    dst->type = src->type;
    return DDS_LongSeq_copy(&dst->labels, &src->labels) != nullptr;
}

}  // namespace

#define DDS_MEMBER_RESET(e_, params_) resetMember((e_), (params_))
// The finalizer has no result to report, hence the cast to void around the shared reset function.
#define DDS_MEMBER_FINALIZE(e_, params_) ((void)resetMember((e_), (params_)))
#define DDS_MEMBER_COPY(dst_, src_) assignMember((dst_), (src_))

DDS_SEQUENCE_DEFINE(DDS_StructMemberSeq, DDS_StructMember, DDS_C_API, DDS_MEMBER_RESET, DDS_MEMBER_FINALIZE,
                    DDS_MEMBER_COPY)
DDS_SEQUENCE_DEFINE(DDS_ValueMemberSeq, DDS_ValueMember, DDS_C_API, DDS_MEMBER_RESET, DDS_MEMBER_FINALIZE,
                    DDS_MEMBER_COPY)

#define DDS_ENUM_MEMBER_RESET(e_, params_) resetEnumMember((e_), (params_))
#define DDS_ENUM_MEMBER_FINALIZE(e_, params_) ((void)resetEnumMember((e_), (params_)))
DDS_SEQUENCE_DEFINE(DDS_EnumMemberSeq, DDS_EnumMember, DDS_C_API, DDS_ENUM_MEMBER_RESET, DDS_ENUM_MEMBER_FINALIZE,
                    DDS_MEMBER_COPY)

#define DDS_UNION_MEMBER_INITIALIZE(e_, params_) initializeUnionMember((e_), (params_))
#define DDS_UNION_MEMBER_FINALIZE(e_, params_) finalizeUnionMember((e_), (params_))
#define DDS_UNION_MEMBER_COPY(dst_, src_) copyUnionMember((dst_), (src_))
DDS_SEQUENCE_DEFINE(DDS_UnionMemberSeq, DDS_UnionMember, DDS_C_API, DDS_UNION_MEMBER_INITIALIZE,
                    DDS_UNION_MEMBER_FINALIZE, DDS_UNION_MEMBER_COPY)
