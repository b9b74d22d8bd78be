// The object id of an endpoint whose protocol QoS fixes it: the builtin
// channel endpoints have the ids the builtin protocols know them by.
#pragma once

#include "dds_c/dds_c_types.h"

// The RTPS entity kind of an endpoint: its key bits (writer 0x02 keyed,
// 0x03 unkeyed; reader 0x07, 0x04) under the two top bits its protocol QoS
// asks for: none for a user endpoint, 0xC0 for a builtin (meta) one, 0x40
// for a vendor-specific one and 0x80 for a vendor-specific meta one.
inline DDS_UnsignedLong DDS_Builtin_entityKindI(DDS_UnsignedLong keyBits, DDS_Boolean vendorSpecific,
                                                DDS_Boolean metaEntity) {
    const DDS_UnsignedLong top = vendorSpecific ? (metaEntity ? 0x80u : 0x40u) : (metaEntity ? 0xC0u : 0u);
    return keyBits | top;
}

// 0 when the QoS leaves the entity key to the library; else the key with
// the entity kind. Only the library's own (vendor-specific or meta)
// endpoints fix their key: a user endpoint's key always comes from the
// library's counter, which a key of the application's could collide with.
inline DDS_UnsignedLong DDS_Builtin_fixedObjectIdI(DDS_UnsignedLong rtpsObjectId, DDS_Boolean vendorSpecific,
                                                   DDS_Boolean metaEntity, DDS_UnsignedLong keyBits) {
    if (rtpsObjectId == 0 || (!vendorSpecific && !metaEntity)) {
        return 0;
    }
    return (rtpsObjectId << 8) | DDS_Builtin_entityKindI(keyBits, vendorSpecific, metaEntity);
}
