// The sample interpreter's access record of a type: how large one object of
// the type is and the callbacks through which members whose storage is found
// or made at run time (sequences, optional arrays) are reached. Plain C
// layout: generated code defines these records statically.
#pragma once

#include "dds_c/dds_c_types.h"

struct OVXCdrTypeCodeMember;

// A callback slot whose signature belongs to the type system; cast to the
// slot's own function type before calling.
typedef void (*OVXXCdrSampleAccessFunction)(void);

// Releases the member at sample + memberOffset (member may be NULL).
typedef void (*OVXXCdrFinalizeMemberFunction)(void *sample, DDS_UnsignedLong memberOffset,
                                              const struct OVXCdrTypeCodeMember *member);

struct OVXXCdrSampleAccessInfo {
    DDS_UnsignedLong version;   // 1 in the records of generated types
    DDS_UnsignedLong typeSize;  // size in memory of one object of the type
    DDS_UnsignedLong reserved[3];
    DDS_UnsignedLong flags;
    OVXXCdrSampleAccessFunction getMemberValuePointer;
    OVXXCdrSampleAccessFunction setMemberElementCount;
    OVXXCdrSampleAccessFunction reservedCallback;
    OVXXCdrFinalizeMemberFunction finalizeMember;
    const void *memberAccessInfos;  // generated types only
};

static_assert(sizeof(OVXXCdrSampleAccessInfo) == 64, "the access record is 64 bytes");

// The per-type callbacks a type offers the core beside its access record.
// Generated types fill only the slots they have; an empty slot is NULL.
struct OVXXCdrTypePluginInfo {
    OVXXCdrSampleAccessFunction initializeEx;        // (sample, allocate pointers, allocate memory) -> Boolean
    OVXXCdrSampleAccessFunction finalizeWithReturn;  // (sample) -> Boolean
    OVXXCdrSampleAccessFunction reserved[6];
};
