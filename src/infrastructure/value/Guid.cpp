// GUIDs, instance handles and sample identities as values: equality,
// order, copies and the conversions to the core's GUID and key hash. They
// share one file because a handle is a key hash and a GUID fills it.
#include "src/infrastructure/value/Guid.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/osapi/Guid.h"
#include "core/reda/OrderedDataType.h"
#include "dds_c/dds_c_log.h"
#include "core/cdr/Print.h"
#include "src/infrastructure/value/ValueXmlWriter.h"

// Compares, copies, prints and saves GUIDs, instance handles and sample identities, and moves
// GUIDs between their octet form, key hashes and the core's form of four host-order words. Copies
// between octet forms are plain 16-octet moves, while those to and from MIGRtpsGuid go through the
// OVXOsapiGuid helpers. A handle built from a GUID gets a full length and a fixed kind, on which
// handle equality and order then rely. The asserts pin the layouts these conversions build on.
static_assert(sizeof(DDS_GUID_t) == 16, "DDS_GUID_t layout");
static_assert(sizeof(DDS_KeyHash_t) == 20 && offsetof(DDS_KeyHash_t, length) == 16, "DDS_KeyHash_t layout");
static_assert(sizeof(DDS_InstanceHandle_t) == 24 && offsetof(DDS_InstanceHandle_t, kind) == 20,
              "DDS_InstanceHandle_t layout");
static_assert(sizeof(DDS_SampleIdentity_t) == 24 && offsetof(DDS_SampleIdentity_t, sequence_number) == 16,
              "DDS_SampleIdentity_t layout");
static_assert(offsetof(DDS_SampleHash, flags) == 33, "DDS_SampleHash flag octet");

namespace {

constexpr std::size_t kGuidLength = sizeof(DDS_GUID_t::value);

// Never past the 16 octets, whatever length a handle claims.
std::size_t meaningfulOctets(const DDS_KeyHash_t &k) { return std::min<std::size_t>(k.length, DDS_KEYHASH_LENGTH_16); }

// Compares with DDS_GUID_AUTO, which has the same initializer as DDS_GUID_UNKNOWN and
// DDS_GUID_ZERO, so it holds for all three.
bool isZero(const DDS_GUID_t *guid) { return OVXOsapiGuid_equalOctets(guid->value, DDS_GUID_AUTO.value); }

// Reads 16 octets from the source. Length and kind are set every time, so handles made from equal
// GUIDs compare equal whatever the target held before.
void makeHandle(const DDS_Octet *octets, DDS_InstanceHandle_t *handle) {
    std::memcpy(handle->key_hash.value, octets, DDS_KEYHASH_LENGTH_16);
    handle->key_hash.length = DDS_KEYHASH_LENGTH_16;
    handle->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
}

}  // namespace

extern "C" {

const DDS_GUID_t DDS_GUID_AUTO = DDS_GUID_INITIALIZER;
const DDS_GUID_t DDS_GUID_UNKNOWN = DDS_GUID_INITIALIZER;
const DDS_GUID_t DDS_GUID_ZERO = DDS_GUID_INITIALIZER;
const DDS_InstanceHandle_t DDS_HANDLE_NIL = DDS_HANDLE_NIL_INITIALIZER;
const DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_UNKNOWN = DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER;
// Same initializer as the unknown number: the two cannot be told apart by value.
const DDS_SequenceNumber_t DDS_AUTO_SEQUENCE_NUMBER = DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER;
const DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_ZERO = {0, 0};
// The halves together make 0x7fffffffffffffff, the largest positive signed 64-bit number.
const DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_MAX = {0x7fffffff, 0xffffffffu};
const DDS_SampleIdentity_t DDS_UNKNOWN_SAMPLE_IDENTITY = DDS_UNKNOWN_SAMPLE_IDENTITY_INITIALIZER;
const DDS_SampleIdentity_t DDS_AUTO_SAMPLE_IDENTITY = DDS_UNKNOWN_SAMPLE_IDENTITY_INITIALIZER;

// ---- GUIDs ---------------------------------------------------------------

DDS_C_API void DDS_GUID_copy(DDS_GUID_t *self, const DDS_GUID_t *other) {
    // When both are null only self is reported. A null source leaves the target untouched.
    const char *problem = self == nullptr ? "self is NULL" : (other == nullptr ? "other is NULL" : nullptr);
    if (problem != nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INFRASTRUCTURE, "DDS_GUID_copy",
                                  OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s", problem);
        return;
    }
    *self = *other;
}

DDS_C_API DDS_Boolean DDS_GUID_equals(const DDS_GUID_t *self, const DDS_GUID_t *other) {
    // Also makes two null pointers equal, so past the next test both are known to be set.
    if (self == other) {
        return DDS_BOOLEAN_TRUE;
    }
    if (self == nullptr || other == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return OVXOsapiGuid_equalOctets(self->value, other->value);
}

// Octets are compared as unsigned values from the first on, so only the sign of the result has a
// meaning. Zero agrees with DDS_GUID_equals, two null pointers included.
DDS_C_API int DDS_GUID_compare(const DDS_GUID_t *self, const DDS_GUID_t *other) {
    if (self == other) {
        return 0;
    }
    if (self == nullptr || other == nullptr) {
        return REDAOrderedDataType_comparePointerNullness(self, other);
    }
    return std::memcmp(self->value, other->value, kGuidLength);
}

DDS_C_API void DDS_GUID_zero(DDS_GUID_t *self) { std::memset(self->value, 0, kGuidLength); }

DDS_C_API void DDS_GUID_copy_to_pres_guid(const DDS_GUID_t *self, MIGRtpsGuid *pres_guid) {
    OVXOsapiGuid_fromOctets(self->value, pres_guid);
}

DDS_C_API void DDS_GUID_copy_from_pres_guid(DDS_GUID_t *self, const MIGRtpsGuid *pres_guid) {
    OVXOsapiGuid_toOctets(pres_guid, self->value);
}

// The source already holds octets, so no change of word order is needed, unlike for MIGRtpsGuid.
DDS_C_API void DDS_GUID_copy_from_pres_octet_guid(DDS_GUID_t *self, const PRESOctetGuid *pres_guid) {
    std::memcpy(self->value, pres_guid->value, kGuidLength);
}

// Takes all 16 octets without consulting the handle's length or kind.
DDS_C_API void DDS_GUID_from_instance_handle(DDS_GUID_t *self, const DDS_InstanceHandle_t *handle) {
    std::memcpy(self->value, handle->key_hash.value, kGuidLength);
}

DDS_C_API void DDS_GUID_to_instance_handle(const DDS_GUID_t *self, DDS_InstanceHandle_t *handle) {
    makeHandle(self->value, handle);
}

DDS_C_API void DDS_GUID_copy_from_key_hash(DDS_GUID_t *self, const DDS_KeyHash_t *key_hash) {
    std::memcpy(self->value, key_hash->value, kGuidLength);
}

DDS_C_API void DDS_GUID_copy_to_key_hash(const DDS_GUID_t *self, DDS_KeyHash_t *key_hash) {
    std::memcpy(key_hash->value, self->value, kGuidLength);
    // The length has to go with the octets, because handle comparison looks at no more octets than
    // it states.
    key_hash->length = DDS_KEYHASH_LENGTH_16;
}

DDS_C_API void DDS_GUID_print(const DDS_GUID_t *self, const char *desc, int indent) {
    OVXCdrType_printArray(self->value, kGuidLength, 1, OVXCdrType_printOctet, desc, indent);
}

DDS_C_API void DDS_GUID_save(const char *name, const DDS_GUID_t *self, const DDS_GUID_t *base,
                             OVXXMLSaveContext *context) {
    if (context->error) {
        return;
    }
    if (base != nullptr && DDS_GUID_equals(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_OPEN_BLOCK, context);
    // The address test is a shortcut for the constant itself. Any GUID with the same octets is
    // written as GUID_AUTO too.
    if (self == &DDS_GUID_AUTO || isZero(self)) {
        DDS_XMLHelper_save_string("value", "GUID_AUTO", nullptr, DDS_BOOLEAN_FALSE, context);
    } else {
        DDS_XMLHelper_save_octet_array("value", self->value, static_cast<int>(kGuidLength), nullptr, 0, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_CLOSE_BLOCK, context);
}

// ---- Instance handles ------------------------------------------------------

DDS_C_API DDS_Boolean DDS_InstanceHandle_equals(const DDS_InstanceHandle_t *self, const DDS_InstanceHandle_t *other) {
    // Once the lengths are known to match, the bound taken from self serves both sides. Octets
    // past the length are ignored: two handles of length 0 and the same kind are equal whatever
    // their value holds.
    if (REDAOrderedDataType_compareInt(&self->kind, &other->kind) != 0 ||
        self->key_hash.length != other->key_hash.length) {
        return DDS_BOOLEAN_FALSE;
    }
    return std::memcmp(self->key_hash.value, other->key_hash.value, meaningfulOctets(self->key_hash)) == 0;
}

// Orders by kind, then length, then octets, so a shorter key precedes a longer one of the same
// kind even if its octets are larger. The result is 0 exactly when DDS_InstanceHandle_equals is
// true.
DDS_C_API int DDS_InstanceHandle_compare(const DDS_InstanceHandle_t *self, const DDS_InstanceHandle_t *other) {
    const int byKind = REDAOrderedDataType_compareInt(&self->kind, &other->kind);
    if (byKind != 0) {
        return byKind;
    }
    if (self->key_hash.length != other->key_hash.length) {
        return self->key_hash.length < other->key_hash.length ? -1 : 1;
    }
    return std::memcmp(self->key_hash.value, other->key_hash.value, meaningfulOctets(self->key_hash));
}

DDS_C_API void DDS_InstanceHandle_copy(DDS_InstanceHandle_t *self, const DDS_InstanceHandle_t *src) { *self = *src; }

DDS_C_API void DDS_InstanceHandle_to_pres_guid(const DDS_InstanceHandle_t *self, MIGRtpsGuid *pres_guid) {
    OVXOsapiGuid_fromOctets(self->key_hash.value, pres_guid);
}

// ---- Sample identities -----------------------------------------------------

DDS_C_API void DDS_SampleIdentity_t_initialize(DDS_SampleIdentity_t *self) { *self = DDS_UNKNOWN_SAMPLE_IDENTITY; }

DDS_C_API void DDS_SampleIdentity_t_copy(DDS_SampleIdentity_t *self, const DDS_SampleIdentity_t *src) { *self = *src; }

// Nothing to release: an identity is copied by plain assignment and holds no allocation.
DDS_C_API void DDS_SampleIdentity_t_finalize(DDS_SampleIdentity_t *) {}

DDS_C_API DDS_Boolean DDS_SampleIdentity_equals(const DDS_SampleIdentity_t *self, const DDS_SampleIdentity_t *other) {
    // Both halves of the number must match before the GUIDs are looked at.
    if (self->sequence_number.high != other->sequence_number.high ||
        self->sequence_number.low != other->sequence_number.low) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_GUID_equals(&self->writer_guid, &other->writer_guid);
}

// Only the lowest bit counts: flags of 3 are valid, flags of 2 are not.
DDS_C_API DDS_Boolean DDS_SampleHash_is_valid(const DDS_SampleHash *self) { return (self->flags & 0x1) != 0; }

}  // extern "C"

// A builtin topic key holds the four GUID words in host order, in the
// order the GUID declares them.
void DDS_BuiltinTopicKey_from_mig_rtps_guidI(DDS_BuiltinTopicKey_t *self, const MIGRtpsGuid *guid) {
    self->value[0] = guid->hostId;
    self->value[1] = guid->appId;
    self->value[2] = guid->instanceId;
    self->value[3] = guid->objectId;
}

// Fills the GUID by position, so it undoes the function above only while MIGRtpsGuid declares
// hostId, appId, instanceId and objectId in that order.
void DDS_BuiltinTopicKey_to_mig_rtps_guidI(const DDS_BuiltinTopicKey_t *self, MIGRtpsGuid *guid) {
    *guid = {self->value[0], self->value[1], self->value[2], self->value[3]};
}
