// The object id of an endpoint whose protocol QoS fixes it: the builtin
// channel endpoints have the ids the builtin protocols know them by.
#pragma once

#include "dds_c/dds_c_types.h"

// 0 when the QoS leaves the id to the library (no rtps_object_id, or not a
// meta entity); else the id with kind's key bits (writer 0x02/0x03, reader
// 0x07/0x04) and the vendor-specific (0x40) or builtin (0xC0) bits.
inline DDS_UnsignedLong DDS_Builtin_fixedObjectIdI(DDS_UnsignedLong rtpsObjectId, DDS_Boolean vendorSpecific,
                                                   DDS_Boolean metaEntity, DDS_UnsignedLong kind) {
    if (rtpsObjectId == 0 || !metaEntity) {
        return 0;
    }
    return (rtpsObjectId << 8) | kind | (vendorSpecific ? 0x40u : 0xC0u);
}
