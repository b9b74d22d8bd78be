/* Identifiers: GUIDs (16 octets, most significant first), instance handles,
 * builtin topic keys (the core's four host-order words), sequence numbers
 * and sample identities. The GUID of an entity, the key hash of its handle
 * and its builtin topic key hold the same identifier. */
#ifndef dds_c_guid_h
#define dds_c_guid_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_xml_helper.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"

DDS_C_BEGIN_DECLS

/* ---- Records ---------------------------------------------------------- */

typedef struct DDS_GUID_t {
    DDS_Octet value[16];
} DDS_GUID_t;

/* The core's GUID: four words in host byte order. */
typedef struct MIGRtpsGuid {
    DDS_UnsignedLong hostId;
    DDS_UnsignedLong appId;
    DDS_UnsignedLong instanceId;
    DDS_UnsignedLong objectId;
} MIGRtpsGuid;
typedef MIGRtpsGuid PRESGuid;

/* The core's octet form of a GUID, laid out like DDS_GUID_t. */
typedef struct PRESOctetGuid {
    DDS_Octet value[16];
} PRESOctetGuid;

#define DDS_KEYHASH_LENGTH_16 16
typedef DDS_Octet DDS_KeyHashValue[DDS_KEYHASH_LENGTH_16];

typedef struct DDS_KeyHash_t {
    DDS_KeyHashValue value;
    DDS_UnsignedLong length; /* meaningful octets of value */
} DDS_KeyHash_t;

/* kind: 0 nil, 1 "xcdr", 2 "xcdr" secure, 3 "xcdr2", 4 "xcdr2" secure. */
typedef struct DDS_InstanceHandle_t {
    DDS_KeyHash_t key_hash;
    DDS_Long kind;
} DDS_InstanceHandle_t;

#define DDS_INSTANCE_HANDLE_KIND_NIL 0
#define DDS_INSTANCE_HANDLE_KIND_XCDR 1
#define DDS_INSTANCE_HANDLE_KIND_XCDR_SECURE 2
#define DDS_INSTANCE_HANDLE_KIND_XCDR2 3
#define DDS_INSTANCE_HANDLE_KIND_XCDR2_SECURE 4

/* The core's GUID words, held by value: host id, app id, instance id,
 * object id. */
typedef struct DDS_BuiltinTopicKey_t {
    DDS_UnsignedLong value[4];
} DDS_BuiltinTopicKey_t;

typedef struct DDS_SequenceNumber_t {
    DDS_Long high;
    DDS_UnsignedLong low;
} DDS_SequenceNumber_t;

typedef struct DDS_SampleIdentity_t {
    DDS_GUID_t writer_guid;
    DDS_SequenceNumber_t sequence_number;
} DDS_SampleIdentity_t;

/* A sample's hash; octet 33 carries the "valid" flag in bit 0. */
typedef struct DDS_SampleHash {
    DDS_Octet value[32];
    DDS_Octet length;
    DDS_Octet flags;
    DDS_Octet reserved[2];
} DDS_SampleHash;

/* ---- Constants -------------------------------------------------------- */

extern DDS_C_API const DDS_GUID_t DDS_GUID_AUTO;
extern DDS_C_API const DDS_GUID_t DDS_GUID_UNKNOWN;
extern DDS_C_API const DDS_GUID_t DDS_GUID_ZERO;
extern DDS_C_API const DDS_InstanceHandle_t DDS_HANDLE_NIL;
extern DDS_C_API const DDS_BuiltinTopicKey_t DDS_BUILTIN_TOPIC_KEY_UNKNOWN;
extern DDS_C_API const DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_UNKNOWN;
extern DDS_C_API const DDS_SequenceNumber_t DDS_AUTO_SEQUENCE_NUMBER;
extern DDS_C_API const DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_ZERO;
extern DDS_C_API const DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_MAX;
extern DDS_C_API const DDS_SampleIdentity_t DDS_UNKNOWN_SAMPLE_IDENTITY;
extern DDS_C_API const DDS_SampleIdentity_t DDS_AUTO_SAMPLE_IDENTITY;

/* Static initializers with the constants' values. */
#define DDS_GUID_INITIALIZER \
    {                        \
        { 0 }                \
    }
#define DDS_HANDLE_NIL_INITIALIZER \
    { {{0}, 16}, 0 }
#define DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER \
    { -1, 0xffffffffu }
#define DDS_UNKNOWN_SAMPLE_IDENTITY_INITIALIZER \
    {                                           \
        {{0}}, { -1, 0xffffffffu }              \
    }

/* ---- GUIDs ------------------------------------------------------------ */

DDS_C_API void DDS_GUID_copy(DDS_GUID_t *self, const DDS_GUID_t *other);
/* NULL-aware: the same pointer (two NULLs included) is equal. */
DDS_C_API DDS_Boolean DDS_GUID_equals(const DDS_GUID_t *self, const DDS_GUID_t *other);
/* Octets compared unsigned from the first; negative, zero or positive. */
DDS_C_API int DDS_GUID_compare(const DDS_GUID_t *self, const DDS_GUID_t *other);
DDS_C_API void DDS_GUID_zero(DDS_GUID_t *self);
DDS_C_API void DDS_GUID_copy_to_pres_guid(const DDS_GUID_t *self, MIGRtpsGuid *pres_guid);
DDS_C_API void DDS_GUID_copy_from_pres_guid(DDS_GUID_t *self, const MIGRtpsGuid *pres_guid);
DDS_C_API void DDS_GUID_copy_from_pres_octet_guid(DDS_GUID_t *self, const PRESOctetGuid *pres_guid);
DDS_C_API void DDS_GUID_from_instance_handle(DDS_GUID_t *self, const DDS_InstanceHandle_t *handle);
DDS_C_API void DDS_GUID_to_instance_handle(const DDS_GUID_t *self, DDS_InstanceHandle_t *handle);
DDS_C_API void DDS_GUID_copy_from_key_hash(DDS_GUID_t *self, const DDS_KeyHash_t *key_hash);
DDS_C_API void DDS_GUID_copy_to_key_hash(const DDS_GUID_t *self, DDS_KeyHash_t *key_hash);
/* Prints the 16 octets to the log output. */
DDS_C_API void DDS_GUID_print(const DDS_GUID_t *self, const char *desc, int indent);
/* Writes an element named name holding "value": "GUID_AUTO" for a zero GUID,
 * else the 16 octets as comma-separated decimals. */
DDS_C_API void DDS_GUID_save(const char *name, const DDS_GUID_t *self, const DDS_GUID_t *base,
                             OVXXMLSaveContext *context);

/* ---- Instance handles ------------------------------------------------- */

/* Kind, then length, then the meaningful octets. */
DDS_C_API DDS_Boolean DDS_InstanceHandle_equals(const DDS_InstanceHandle_t *self, const DDS_InstanceHandle_t *other);
DDS_C_API int DDS_InstanceHandle_compare(const DDS_InstanceHandle_t *self, const DDS_InstanceHandle_t *other);
DDS_C_API void DDS_InstanceHandle_copy(DDS_InstanceHandle_t *self, const DDS_InstanceHandle_t *src);
DDS_C_API void DDS_InstanceHandle_to_pres_guid(const DDS_InstanceHandle_t *self, MIGRtpsGuid *pres_guid);

/* ---- Builtin topic keys ----------------------------------------------- */

DDS_C_API DDS_Boolean DDS_BuiltinTopicKey_equals(const DDS_BuiltinTopicKey_t *self, const DDS_BuiltinTopicKey_t *other);
DDS_C_API void DDS_BuiltinTopicKey_copy(DDS_BuiltinTopicKey_t *dst, const DDS_BuiltinTopicKey_t *src);
DDS_C_API void DDS_BuiltinTopicKey_from_guid(DDS_BuiltinTopicKey_t *self, const DDS_GUID_t *guid);
DDS_C_API void DDS_BuiltinTopicKey_to_guid(const DDS_BuiltinTopicKey_t *self, DDS_GUID_t *guid);
DDS_C_API DDS_Boolean DDS_BuiltinTopicKey_from_instance_handle(DDS_BuiltinTopicKey_t *self,
                                                               const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_Boolean DDS_BuiltinTopicKey_to_instance_handle(const DDS_BuiltinTopicKey_t *self,
                                                             DDS_InstanceHandle_t *handle);
DDS_C_API DDS_UnsignedLong DDS_BuiltinTopicKey_get_object_idI(const DDS_BuiltinTopicKey_t *self);
DDS_C_API DDS_UnsignedLong DDS_BuiltinTopicKey_get_mig_rtps_object_keyI(const DDS_BuiltinTopicKey_t *self);
DDS_C_API void DDS_BuiltinTopicKey_set_host_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value);
DDS_C_API void DDS_BuiltinTopicKey_set_app_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value);
DDS_C_API void DDS_BuiltinTopicKey_set_instance_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value);
DDS_C_API void DDS_BuiltinTopicKey_set_object_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value);

/* ---- Sample identities ------------------------------------------------ */

DDS_C_API void DDS_SampleIdentity_t_initialize(DDS_SampleIdentity_t *self);
DDS_C_API void DDS_SampleIdentity_t_copy(DDS_SampleIdentity_t *self, const DDS_SampleIdentity_t *src);
DDS_C_API void DDS_SampleIdentity_t_finalize(DDS_SampleIdentity_t *self);
DDS_C_API DDS_Boolean DDS_SampleIdentity_equals(const DDS_SampleIdentity_t *self, const DDS_SampleIdentity_t *other);

DDS_C_API DDS_Boolean DDS_SampleHash_is_valid(const DDS_SampleHash *self);

DDS_C_END_DECLS

/* ---- Sequences -------------------------------------------------------- */
/* Plain-value elements. DDS_GUIDSeq_equals compares pairs of elements as
 * DDS_GUID_compare does. */

DDS_SEQUENCE_DECLARE(DDS_GUIDSeq, DDS_GUID_t, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_GUIDSeq, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_InstanceHandleSeq, DDS_InstanceHandle_t, DDS_C_API)

#endif
