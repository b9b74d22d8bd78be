/* Element records and lists of the type-object representation of a type:
 * members, annotations, bounds, bits, enumerated constants and the elements
 * of a type library. Every record is a plain value: the lists copy, move and
 * release whole records and never what a record refers to. */
#ifndef dds_c_typeobject_seq_h
#define dds_c_typeobject_seq_h

#include "dds_c/dds_c_types.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"

DDS_C_BEGIN_DECLS

/* A type identifier: a kind, then a 16-bit primitive kind for kinds 0 to 13
 * or a 64-bit identifier for every other kind. */
typedef struct DDS_TypeId {
    DDS_Short kind;
    union {
        DDS_Short primitive_kind;
        DDS_UnsignedLongLong id;
    } value;
} DDS_TypeId;

typedef struct DDS_Member {
    DDS_UnsignedLong member_id;
    DDS_UnsignedShort flags;
    DDS_TypeId type_id;
    const char *name;
} DDS_Member;

typedef struct DDS_TypeObjectUnionMember {
    DDS_UnsignedLong member_id;
    DDS_UnsignedShort flags;
    DDS_TypeId type_id;
    const char *name;
    const DDS_Long *labels;
    DDS_UnsignedLong label_count;
} DDS_TypeObjectUnionMember;

typedef struct DDS_AnnotationMember {
    DDS_TypeId type_id;
    const char *name;
    DDS_UnsignedLongLong default_value;
} DDS_AnnotationMember;

typedef struct DDS_AnnotationUsage {
    DDS_TypeId type_id;
    const void *members; /* the usage's member values, owned by its builder */
} DDS_AnnotationUsage;

typedef struct DDS_AnnotationUsageMember {
    DDS_UnsignedLong member_id;
    DDS_UnsignedLongLong value;
} DDS_AnnotationUsageMember;

typedef DDS_UnsignedLong DDS_Bound;

typedef struct DDS_Bit {
    DDS_UnsignedLong index;
    const char *name;
} DDS_Bit;

typedef struct DDS_EnumeratedConstant {
    DDS_Long value;
    const char *name;
} DDS_EnumeratedConstant;

struct DDS_TypeLibraryElementSeq;

/* Element kinds of a type library: 14 to 23 types, 24 a module. */
#define DDS_TYPE_LIBRARY_ELEMENT_FIRST_TYPE_KIND 14
#define DDS_TYPE_LIBRARY_ELEMENT_LAST_TYPE_KIND 23
#define DDS_TYPE_LIBRARY_ELEMENT_MODULE_KIND 24

typedef struct DDS_TypeLibraryElement {
    DDS_Long kind;
    union {
        struct {
            DDS_TypeId type_id;
            const char *name;
        } type;
        struct {
            const char *name;
            struct DDS_TypeLibraryElementSeq *library;
        } module;
    } value;
} DDS_TypeLibraryElement;

DDS_C_END_DECLS

DDS_SEQUENCE_DECLARE(DDS_MemberSeq, DDS_Member, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_TypeObjectUnionMemberSeq, DDS_TypeObjectUnionMember, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_AnnotationMemberSeq, DDS_AnnotationMember, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_AnnotationUsageSeq, DDS_AnnotationUsage, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_AnnotationUsageMemberSeq, DDS_AnnotationUsageMember, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_BoundSeq, DDS_Bound, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_BitSeq, DDS_Bit, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_EnumeratedConstantSeq, DDS_EnumeratedConstant, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_TypeLibraryElementSeq, DDS_TypeLibraryElement, DDS_C_API)

/* A type library is a list of library elements. */
typedef DDS_TypeLibraryElementSeq DDS_TypeObjectLibrary;

#endif
