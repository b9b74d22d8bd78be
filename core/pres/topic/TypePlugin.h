// The type-plug-in table through which the presentation layer reaches a
// data type, and the default participant and endpoint data that plug-ins
// build on: per endpoint a pool of samples (and of key holders for keyed
// types), a key-hash stream sized for the largest key, a temporary sample
// and, for writers, a pool of serialization buffers.
//
// The builtin types (string, keyed string, octets, keyed octets) take their
// bounds from configuration records filled here: the participant's sizes
// per type, narrowed per endpoint.
//
// Locks: the sample, key and buffer pools each have their own mutex, held
// only to hand out or take back an entry; the creation and destruction
// callbacks run outside it. The key-hash stream and the temporary sample of
// an endpoint are used without a lock: the caller serializes key-hash
// computations of one endpoint.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cdr/CdrStream.h"
#include "dds_c/dds_c_typecode.h"

struct REDAFastBufferPool;

enum : int { PRES_TYPEPLUGIN_NO_KEY = 0, PRES_TYPEPLUGIN_USER_KEY = 2 };
enum : std::int32_t { PRES_TYPEPLUGIN_ENDPOINT_READER = 1, PRES_TYPEPLUGIN_ENDPOINT_WRITER = 2 };

// The tag of a table made by a hand-written (not dynamic-data) plug-in.
inline constexpr std::uint32_t PRES_TYPEPLUGIN_TAG_DEFAULT = 0x00561234u;
inline constexpr std::uint32_t PRES_TYPEPLUGIN_TAG_DYNAMIC_DATA = 0x0044594Eu;

// Unbounded alloc size, and the serialized size that stands for "no bound".
inline constexpr std::int32_t PRES_TYPEPLUGIN_UNBOUNDED = 2147483647;
inline constexpr std::uint32_t PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE = 2147482623u;

// Builtin type numbers: the index of a type's words in the configurations.
enum : int {
    PRES_BUILTIN_TYPE_STRING = 0,
    PRES_BUILTIN_TYPE_OCTETS = 1,
    PRES_BUILTIN_TYPE_KEYED_STRING = 2,
    PRES_BUILTIN_TYPE_KEYED_OCTETS = 3,
};

// The builtin types' sizes when nothing configures them: strings and
// octet values of up to 2048 bytes, keys of up to 1024 (terminators
// included).
inline constexpr std::int32_t PRES_BUILTIN_TYPE_DEFAULT_MAX_SIZE = 2048;
inline constexpr std::int32_t PRES_BUILTIN_TYPE_DEFAULT_MAX_KEY_SIZE = 1024;
// The size of a string sample made without a size.
inline constexpr std::int32_t PRES_TYPE_PLUGIN_BUILTIN_TYPE_INFO_STRING_ALLOC_SIZE = 1024;

struct PRESTypePluginKeyHash {
    unsigned char value[16];
    std::uint32_t length;
};

// What a participant tells its plug-ins. The builtin sizes come from the
// participant's properties; 0 leaves the default, PRES_TYPEPLUGIN_UNBOUNDED
// removes the bound.
struct PRESTypePluginParticipantInfo {
    std::int32_t builtinTypeMaxSize[4];     // per builtin type number
    std::int32_t builtinTypeMaxKeySize[4];  // per builtin type number (keyed ones used)
};

// What an endpoint tells its plug-in. The first word is the endpoint kind.
// Alloc sizes of 0 take the participant's size for the type. Pool counts:
// samples made at attach and the most the pool holds (-1: no limit).
struct PRESTypePluginEndpointInfo {
    std::int32_t endpointKind;
    std::int32_t builtinTypeAllocSize;
    std::int32_t builtinTypeAllocKeySize;
    std::int32_t initialSamples;
    std::int32_t maxSamples;
    std::int32_t forceMd5KeyHash;  // non-zero: key hashes are always digests
};

// Participant words 0 to 3: value sizes of String, Octets, KeyedString,
// KeyedOctets; words 4 to 7 the key sizes in the same order (6 and 7 used).
// typeCode is owned by whoever stores it.
struct PRESTypePluginDefaultParticipantBuiltinTypeConfigData {
    std::int32_t maxSize[4];
    std::int32_t maxKeySize[4];
    DDS_TypeCode *typeCode;
};

// Endpoint words: 0 the alloc size of the value, 1 the alloc key size, 2 the
// participant's value size for the type, 3 the serialized key's maximum
// size (which decides between a copied and a digested key hash).
struct PRESTypePluginDefaultEndpointBuiltinTypeConfigData {
    std::int32_t allocSize;
    std::int32_t allocKeySize;
    std::int32_t maxSize;
    std::int32_t serializedKeyMaxSize;
};

struct PRESTypePluginDefaultParticipantData {
    PRESTypePluginParticipantInfo info;
    void *userData;
};

// Pool callbacks. Create stores a new sample (or NULL) into *slot.
typedef int (*PRESTypePluginCreateSampleFunction)(void **slot, void *param);
typedef void (*PRESTypePluginDestroySampleFunction)(void **slot, void *param);
typedef void (*PRESTypePluginCreateKeyFunction)(void **slot, void *param);
typedef void (*PRESTypePluginDestroyKeyFunction)(void **slot, void *param);

typedef std::uint32_t (*PRESTypePluginGetSizeFunction)(void *endpointData, int includeEncapsulation,
                                                       std::uint16_t encapsulationId, std::uint32_t currentAlignment);
typedef std::uint32_t (*PRESTypePluginGetSampleSizeFunction)(void *endpointData, int includeEncapsulation,
                                                             std::uint16_t encapsulationId,
                                                             std::uint32_t currentAlignment, const void *sample);

struct PRESTypePluginSamplePool;

struct PRESTypePluginDefaultEndpointData {
    PRESTypePluginDefaultParticipantData *participantData;
    void *userData;
    PRESTypePluginSamplePool *samplePool;
    PRESTypePluginSamplePool *keyPool;  // NULL for an unkeyed type
    // Key hashes: a big-endian XCDR1 stream over keyHashBuffer.
    OVXCdrStream *keyHashStream;
    unsigned char *keyHashBuffer;
    std::uint32_t maxSizeSerializedSample;
    int forceMd5;
    void *tempSample;  // from the sample pool's callback, held aside
    // Writers: buffers of the serialized sample maximum; larger requests
    // (unbounded types) come from the heap.
    REDAFastBufferPool *writerPool;
    PRESTypePluginGetSampleSizeFunction getSerializedSampleSize;
    void *getSerializedSampleSizeParam;
};

// A serialization buffer handed out by getBuffer.
struct PRESTypePluginBuffer {
    unsigned char *pointer;
    std::uint32_t length;
    bool fromPool;
};

bool PRESTypePluginDefaultParticipantBuiltinTypeConfigData_initialize(
    PRESTypePluginDefaultParticipantBuiltinTypeConfigData *self, const PRESTypePluginParticipantInfo *info,
    int builtinType);
bool PRESTypePluginDefaultEndpointBuiltinTypeConfigData_initialize(
    PRESTypePluginDefaultEndpointBuiltinTypeConfigData *self,
    const PRESTypePluginDefaultParticipantBuiltinTypeConfigData *participantConfig,
    const PRESTypePluginEndpointInfo *info, int builtinType);

PRESTypePluginDefaultParticipantData *PRESTypePluginDefaultParticipantData_new(
    const PRESTypePluginParticipantInfo *info);
void PRESTypePluginDefaultParticipantData_delete(PRESTypePluginDefaultParticipantData *self);

// NULL when the pools refuse their counts (initial above maximal, maximal 0)
// or cannot be made.
PRESTypePluginDefaultEndpointData *PRESTypePluginDefaultEndpointData_newWithNotification(
    PRESTypePluginDefaultParticipantData *participantData, const PRESTypePluginEndpointInfo *info,
    PRESTypePluginCreateSampleFunction createSample, void *createSampleParam,
    PRESTypePluginDestroySampleFunction destroySample, void *destroySampleParam,
    PRESTypePluginCreateKeyFunction createKey, void *createKeyParam, PRESTypePluginDestroyKeyFunction destroyKey,
    void *destroyKeyParam);
void PRESTypePluginDefaultEndpointData_delete(PRESTypePluginDefaultEndpointData *self);

bool PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(PRESTypePluginDefaultEndpointData *self,
                                                               const PRESTypePluginEndpointInfo *info,
                                                               std::uint32_t keySize, int reserved);
bool PRESTypePluginDefaultEndpointData_createWriterPool(PRESTypePluginDefaultEndpointData *self,
                                                        const PRESTypePluginEndpointInfo *info,
                                                        PRESTypePluginGetSizeFunction maxSize, void *maxSizeParam,
                                                        PRESTypePluginGetSampleSizeFunction size, void *sizeParam);

// Slots 5 and 6: a sample outside the pool, made and freed by the pool's
// callbacks.
void *PRESTypePluginDefaultEndpointData_createSample(void *self);
void PRESTypePluginDefaultEndpointData_deleteSample(void *self, void *sample);
// Slots 12, 13, 20, 21: pooled samples and key holders; NULL when the pool
// is at its maximum or a new entry cannot be made.
void *PRESTypePluginDefaultEndpointData_getSample(void *self);
void PRESTypePluginDefaultEndpointData_returnSample(void *self, void *sample);
void *PRESTypePluginDefaultEndpointData_getKey(void *self);
void PRESTypePluginDefaultEndpointData_returnKey(void *self, void *key);
// Slots 33 and 35: a buffer for the serialized sample (its size from the
// size callback given to createWriterPool).
int PRESTypePluginDefaultEndpointData_getBuffer(void *self, PRESTypePluginBuffer *buffer, const void *sample);
void PRESTypePluginDefaultEndpointData_returnBuffer(void *self, PRESTypePluginBuffer *buffer);

// Signatures of the table's operations. Endpoint and participant data are
// the plug-in's own (the default records above for the builtin types);
// samples are the plug-in's sample type.
typedef void *(*PRESTypePluginOnParticipantAttachedFunction)(void *registrationData,
                                                             const PRESTypePluginParticipantInfo *info,
                                                             int topLevelRegistration, void *containerContext,
                                                             const DDS_TypeCode *typeCode);
typedef void (*PRESTypePluginOnParticipantDetachedFunction)(void *participantData);
typedef void *(*PRESTypePluginOnEndpointAttachedFunction)(void *participantData, const PRESTypePluginEndpointInfo *info,
                                                          int topLevelRegistration, void *containerContext,
                                                          void *listener);
typedef void (*PRESTypePluginOnEndpointDetachedFunction)(void *endpointData);
typedef int (*PRESTypePluginCopySampleFunction)(void *endpointData, void *dst, const void *src);
typedef void *(*PRESTypePluginCreateFunction)(void *endpointData);
typedef void (*PRESTypePluginDestroyFunction)(void *endpointData, void *sample);
typedef int (*PRESTypePluginInstanceToKeyHashFunction)(void *endpointData, PRESTypePluginKeyHash *keyHash,
                                                       const void *instance);
typedef int (*PRESTypePluginSerializedSampleToKeyHashFunction)(void *endpointData, OVXCdrStream *stream,
                                                               PRESTypePluginKeyHash *keyHash,
                                                               int deserializeEncapsulation, void *endpointQos);
typedef int (*PRESTypePluginSerializeFunction)(void *endpointData, const void *sample, OVXCdrStream *stream,
                                               int serializeEncapsulation, std::uint16_t encapsulationId,
                                               int serializeSample, void *endpointQos);
typedef int (*PRESTypePluginDeserializeFunction)(void *endpointData, void **sample, int *dropSample,
                                                 OVXCdrStream *stream, int deserializeEncapsulation,
                                                 int deserializeSample, void *endpointQos);
typedef int (*PRESTypePluginGetKeyKindFunction)(void);
typedef int (*PRESTypePluginKeyCopyFunction)(void *endpointData, void *dst, const void *src);
typedef int (*PRESTypePluginGetBufferFunction)(void *endpointData, PRESTypePluginBuffer *buffer, const void *sample);
typedef void (*PRESTypePluginReturnBufferFunction)(void *endpointData, PRESTypePluginBuffer *buffer);

// The type-plug-in table: 46 pointer-sized slots in a fixed order. Slots
// without a role for a plug-in stay NULL.
struct PRESTypePlugin {
    PRESTypePluginOnParticipantAttachedFunction onParticipantAttached;          // 0
    PRESTypePluginOnParticipantDetachedFunction onParticipantDetached;          // 1
    PRESTypePluginOnEndpointAttachedFunction onEndpointAttached;                // 2
    PRESTypePluginOnEndpointDetachedFunction onEndpointDetached;                // 3
    PRESTypePluginCopySampleFunction copySample;                                // 4
    PRESTypePluginCreateFunction createSample;                                  // 5
    PRESTypePluginDestroyFunction destroySample;                                // 6
    void *finalizeOptionalMembers;                                              // 7
    PRESTypePluginInstanceToKeyHashFunction instanceToKeyHash;                  // 8
    PRESTypePluginSerializedSampleToKeyHashFunction serializedSampleToKeyHash;  // 9
    PRESTypePluginSerializeFunction serialize;                                  // 10
    PRESTypePluginDeserializeFunction deserialize;                              // 11
    PRESTypePluginCreateFunction getSample;                                     // 12
    PRESTypePluginDestroyFunction returnSample;                                 // 13
    void *getSampleCdrBuffer;                                                   // 14
    PRESTypePluginGetSizeFunction getSerializedSampleMaxSize;                   // 15
    PRESTypePluginGetSizeFunction getSerializedSampleMinSize;                   // 16
    PRESTypePluginGetSampleSizeFunction getSerializedSampleSize;                // 17
    void *slot18;                                                               // 18
    PRESTypePluginGetKeyKindFunction getKeyKind;                                // 19
    PRESTypePluginCreateFunction getKey;                                        // 20
    PRESTypePluginDestroyFunction returnKey;                                    // 21
    PRESTypePluginGetSizeFunction getSerializedKeyMaxSize;                      // 22
    PRESTypePluginKeyCopyFunction instanceToKey;                                // 23
    PRESTypePluginKeyCopyFunction keyToInstance;                                // 24
    PRESTypePluginSerializeFunction serializeKey;                               // 25
    PRESTypePluginDeserializeFunction deserializeKey;                           // 26
    void *deserializeKeySample;                                                 // 27
    void *slot28;                                                               // 28
    const DDS_TypeCode *typeCode;                                               // 29
    const DDS_TypeCode *optimizedTypeCode;                                      // 30
    void *slot31;                                                               // 31
    struct {
        std::uint32_t tag;
        std::uint32_t version;
    } typePluginVersion;                              // 32
    PRESTypePluginGetBufferFunction getBuffer;        // 33
    void *slot34;                                     // 34
    PRESTypePluginReturnBufferFunction returnBuffer;  // 35
    void *slots36to41[6];                             // 36-41
    const char *endpointTypeName;                     // 42
    void *slot43;                                     // 43
    void *keepSerialized;                             // 44
    std::uint32_t zeroCopy;                           // 45
    // Non-zero when instanceToKeyHash keeps nothing in the endpoint data
    // between calls: the core then calls it without the endpoint's
    // key-hash lock. In slot 45's padding.
    std::uint32_t keyHashThreadSafe;
};
static_assert(sizeof(void *) != 8 || sizeof(PRESTypePlugin) == 46 * 8, "46 pointer-sized slots");
