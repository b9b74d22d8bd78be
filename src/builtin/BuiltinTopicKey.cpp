// The builtin topic key: the four words of an entity's GUID, converted to
// and from GUIDs and instance handles, and set word by word.
#include "src/builtin/BuiltinTopicKey.h"
#include "src/builtin/BuiltinValue.h"

#include "core/osapi/Guid.h"
#include "dds_c/dds_c_log.h"

// Four words of four bytes without padding, the size of a GUID's sixteen octets.
static_assert(sizeof(DDS_BuiltinTopicKey_t) == 16, "DDS_BuiltinTopicKey_t layout");

namespace {

// Indexes into value. The object id is the last word, 3; reordering the names would redirect the
// setters below.
enum Word { kHostId, kAppId, kInstanceId, kObjectId };

// Does not test key; callers check it with conversionArgumentsGiven first.
MIGRtpsGuid toGuid(const DDS_BuiltinTopicKey_t *key) {
    MIGRtpsGuid guid;
    DDS_BuiltinTopicKey_to_mig_rtps_guidI(key, &guid);
    return guid;
}

void fromGuid(DDS_BuiltinTopicKey_t *key, const MIGRtpsGuid &guid) {
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(key, &guid);
}

// Logs which of the two arguments of a key conversion is missing.
bool conversionArgumentsGiven(const void *key, const void *other, const char *otherProblem, const char *method) {
    // The key is tested first, so when both pointers are NULL only the key is reported.
    const char *problem = key == nullptr ? "BuiltinTopicKey is NULL" : (other == nullptr ? otherProblem : nullptr);
    if (problem != nullptr) {
        // The problem text is passed as an argument of "%s", not as the format itself.
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_BUILTIN, method,
                                  OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s", problem);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

const DDS_BuiltinTopicKey_t DDS_BUILTIN_TOPIC_KEY_UNKNOWN = {{0, 0, 0, 0}};

// A failed argument test also gives DDS_BOOLEAN_FALSE, so the result alone does not tell it from
// differing keys.
DDS_C_API DDS_Boolean DDS_BuiltinTopicKey_equals(const DDS_BuiltinTopicKey_t *self,
                                                 const DDS_BuiltinTopicKey_t *other) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", other, "other", "DDS_BuiltinTopicKey_equals")) {
        return DDS_BOOLEAN_FALSE;
    }
    for (int i = 0; i < 4; ++i) {
        if (self->value[i] != other->value[i]) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// If the argument test fails, dst keeps its value and the caller gets no sign of it.
DDS_C_API void DDS_BuiltinTopicKey_copy(DDS_BuiltinTopicKey_t *dst, const DDS_BuiltinTopicKey_t *src) {
    if (DDS_Builtin_argumentsGivenI(dst, "dst", src, "src", "DDS_BuiltinTopicKey_copy")) {
        *dst = *src;
    }
}

// Goes from octets to GUID words to key; a missing argument leaves self unchanged.
DDS_C_API void DDS_BuiltinTopicKey_from_guid(DDS_BuiltinTopicKey_t *self, const DDS_GUID_t *guid) {
    if (conversionArgumentsGiven(self, guid, "GUID is NULL", "DDS_BuiltinTopicKey_from_guid")) {
        MIGRtpsGuid words;
        OVXOsapiGuid_fromOctets(guid->value, &words);
        fromGuid(self, words);
    }
}

DDS_C_API void DDS_BuiltinTopicKey_to_guid(const DDS_BuiltinTopicKey_t *self, DDS_GUID_t *guid) {
    if (conversionArgumentsGiven(self, guid, "GUID is NULL", "DDS_BuiltinTopicKey_to_guid")) {
        const MIGRtpsGuid words = toGuid(self);
        OVXOsapiGuid_toOctets(&words, guid->value);
    }
}

// Only the hash octets are read, not the handle's length or kind, so the caller must know that
// they hold a GUID.
DDS_C_API DDS_Boolean DDS_BuiltinTopicKey_from_instance_handle(DDS_BuiltinTopicKey_t *self,
                                                               const DDS_InstanceHandle_t *handle) {
    if (!conversionArgumentsGiven(self, handle, "InstanceHandle is NULL", "DDS_BuiltinTopicKey_from_instance_handle")) {
        return DDS_BOOLEAN_FALSE;
    }
    MIGRtpsGuid words;
    OVXOsapiGuid_fromOctets(handle->key_hash.value, &words);
    fromGuid(self, words);
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_BuiltinTopicKey_to_instance_handle(const DDS_BuiltinTopicKey_t *self,
                                                             DDS_InstanceHandle_t *handle) {
    if (!conversionArgumentsGiven(self, handle, "InstanceHandle is NULL", "DDS_BuiltinTopicKey_to_instance_handle")) {
        return DDS_BOOLEAN_FALSE;
    }
    const MIGRtpsGuid words = toGuid(self);
    OVXOsapiGuid_toOctets(&words, handle->key_hash.value);
    // Length and kind are set along with the octets, so the handle need not be initialized
    // beforehand.
    handle->key_hash.length = DDS_KEYHASH_LENGTH_16;
    handle->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    return DDS_BOOLEAN_TRUE;
}

// Like the accessors below, this does not test self, which must not be NULL.
DDS_C_API DDS_UnsignedLong DDS_BuiltinTopicKey_get_object_idI(const DDS_BuiltinTopicKey_t *self) {
    return self->value[kObjectId];
}

// Drops the entity kind in the low byte: object id 0x12C2 gives key 0x12.
DDS_C_API DDS_UnsignedLong DDS_BuiltinTopicKey_get_mig_rtps_object_keyI(const DDS_BuiltinTopicKey_t *self) {
    return self->value[kObjectId] >> 8;
}

// Each setter changes one word and keeps the others, so a new key needs all four calls.
DDS_C_API void DDS_BuiltinTopicKey_set_host_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value) {
    self->value[kHostId] = value;
}

DDS_C_API void DDS_BuiltinTopicKey_set_app_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value) {
    self->value[kAppId] = value;
}

DDS_C_API void DDS_BuiltinTopicKey_set_instance_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value) {
    self->value[kInstanceId] = value;
}

// Takes the whole object id including the kind byte, not the shifted key: passing 0x12 would store
// kind 0x12 with key 0.
DDS_C_API void DDS_BuiltinTopicKey_set_object_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value) {
    self->value[kObjectId] = value;
}

}  // extern "C"
