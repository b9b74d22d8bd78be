// The core's write-parameter record (176 octets), and the octet-buffer form
// in which it receives a cookie. The library fills it before a write with
// parameters; the core writes the identity it gave the sample back into it.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_time.h"

struct PRESSequenceNumber {
    DDS_Long high;
    DDS_UnsignedLong low;
};

// Octets the core reads in place.
struct PRESCookieBuffer {
    DDS_Long maximum;
    DDS_Long length;
    DDS_Octet *pointer;
};

struct PRESWriteParams {
    OVXNtpTime *timestamp;  // NULL: no source timestamp given
    PRESCookieBuffer *cookie;
    const DDS_InstanceHandle_t *handle;  // read in place
    DDS_Long priority;
    DDS_Long coreOption;
    MIGRtpsGuid identityGuid;       // written by the core
    PRESSequenceNumber identitySn;  // written by the core
    MIGRtpsGuid relatedIdentityGuid;
    PRESSequenceNumber relatedIdentitySn;
    DDS_Long flag;
    MIGRtpsGuid relatedReaderGuid;
    MIGRtpsGuid sourceGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid auxiliaryGuid;
    DDS_Long remoteProductVersion;  // -1 until the writer fills it
    DDS_Octet reserved1[8];
    DDS_UnsignedLong auxiliaryFirst;
    DDS_UnsignedLong auxiliarySecond;
    DDS_Octet reserved2[8];
};

static_assert(offsetof(PRESWriteParams, cookie) == 8);
static_assert(offsetof(PRESWriteParams, handle) == 16);
static_assert(offsetof(PRESWriteParams, priority) == 24);
static_assert(offsetof(PRESWriteParams, coreOption) == 28);
static_assert(offsetof(PRESWriteParams, identityGuid) == 32);
static_assert(offsetof(PRESWriteParams, identitySn) == 48);
static_assert(offsetof(PRESWriteParams, relatedIdentityGuid) == 56);
static_assert(offsetof(PRESWriteParams, relatedIdentitySn) == 72);
static_assert(offsetof(PRESWriteParams, flag) == 80);
static_assert(offsetof(PRESWriteParams, relatedReaderGuid) == 84);
static_assert(offsetof(PRESWriteParams, sourceGuid) == 100);
static_assert(offsetof(PRESWriteParams, relatedSourceGuid) == 116);
static_assert(offsetof(PRESWriteParams, auxiliaryGuid) == 132);
static_assert(offsetof(PRESWriteParams, remoteProductVersion) == 148);
static_assert(offsetof(PRESWriteParams, auxiliaryFirst) == 160);
static_assert(offsetof(PRESWriteParams, auxiliarySecond) == 164);
static_assert(sizeof(PRESWriteParams) == 176);
