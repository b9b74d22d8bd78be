// The type-object element lists: the sequence template with the element
// rules of plain values (nothing initialized, copied bitwise, nothing
// released).
#include "dds_c/dds_c_typeobject_seq.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

#define DDS_TYPEOBJECT_SEQUENCE(TSEQ_, T_)                                                                \
    DDS_SEQUENCE_DEFINE(TSEQ_, T_, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE, DDS_SEQUENCE_PLAIN_FINALIZE, \
                        DDS_SEQUENCE_PLAIN_COPY)

DDS_TYPEOBJECT_SEQUENCE(DDS_MemberSeq, DDS_Member)
DDS_TYPEOBJECT_SEQUENCE(DDS_TypeObjectUnionMemberSeq, DDS_TypeObjectUnionMember)
DDS_TYPEOBJECT_SEQUENCE(DDS_AnnotationMemberSeq, DDS_AnnotationMember)
DDS_TYPEOBJECT_SEQUENCE(DDS_AnnotationUsageSeq, DDS_AnnotationUsage)
DDS_TYPEOBJECT_SEQUENCE(DDS_AnnotationUsageMemberSeq, DDS_AnnotationUsageMember)
DDS_TYPEOBJECT_SEQUENCE(DDS_BoundSeq, DDS_Bound)
DDS_TYPEOBJECT_SEQUENCE(DDS_BitSeq, DDS_Bit)
DDS_TYPEOBJECT_SEQUENCE(DDS_EnumeratedConstantSeq, DDS_EnumeratedConstant)
DDS_TYPEOBJECT_SEQUENCE(DDS_TypeLibraryElementSeq, DDS_TypeLibraryElement)
