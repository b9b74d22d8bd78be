// What every type plug-in shares: the pools of samples an endpoint
// serializes from and deserializes into, and the default endpoint data
// that holds them, so that a plug-in only says how its type is coded.
#include "core/pres/topic/TypePlugin.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/osapi/Heap.h"
#include "core/reda/FastBufferPool.h"

// A pool of samples made by the plug-in's callbacks. Every sample it ever
// made stays listed in all, so deletion frees those still out too.
struct PRESTypePluginSamplePool {
    // The last sample given back, taken first: a reader that takes one
    // sample at a time gets and returns it without the mutex. Filled and
    // emptied with atomic exchanges; NULL when empty.
    std::atomic<void *> spare{nullptr};
    // Guards the two lists. New samples are created before it is taken, so a slow creator does not
    // hold up other threads.
    std::mutex mutex;
    // Samples ready to be handed out, used as a stack: the last one returned here is the first one
    // taken.
    std::vector<void *> free;  // guarded by mutex
    std::vector<void *> all;   // guarded by mutex
    // Limit compared with the number of samples made, whether out or idle; a negative value means
    // no limit.
    int maximal = -1;
    // One of the two creators: samples report a status, keys do not.
    PRESTypePluginCreateSampleFunction createSample = nullptr;
    PRESTypePluginCreateKeyFunction create = nullptr;
    void *createParam = nullptr;
    // Takes the address of the sample pointer, and is used for every sample whichever creator made
    // it.
    void (*destroy)(void **slot, void *param) = nullptr;
    void *destroyParam = nullptr;
};

namespace {

// Key-hash streams are made for keys up to this many bytes; a longer key is
// serialized into a temporary buffer when its hash is computed.
constexpr std::uint32_t kKeyHashStreamMaxPrealloc = 4096;
// Writers of types whose samples may be larger than this take pool buffers
// of this size and heap blocks for larger samples.
constexpr std::uint32_t kWriterPoolMaxBufferSize = 65536 + 64;

// A configured 0 means "not set". Negative values pass through unchanged, for the callers to
// refuse.
std::int32_t orDefault(std::int32_t value, std::int32_t fallback) { return value == 0 ? fallback : value; }

// A new entry from the creator; its status says nothing the slot does not.
void *createOne(PRESTypePluginSamplePool *pool) {
    // Starts as NULL so that a creator that fails without writing the slot is seen as a failure.
    void *sample = nullptr;
    if (pool->createSample != nullptr) {
        (void)pool->createSample(&sample, pool->createParam);
    } else {
        pool->create(&sample, pool->createParam);
    }
    return sample;
}

// Makes a sample and records it in all, but does not put it in free: the caller owns it until it
// is returned. Returns NULL when the creator or the heap fails.
void *makeEntry(PRESTypePluginSamplePool *pool) {
    void *sample = createOne(pool);
    if (sample == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(pool->mutex);
    try {
        pool->all.push_back(sample);
        // Keeps room in free for every sample made, so that returning one cannot fail. The first
        // sample reserves 2 places, the third finds 3 above 2 and reserves 6, and the seventh
        // reserves 14.
        if (pool->free.capacity() < pool->all.size()) {
            pool->free.reserve(pool->all.size() * 2);
        }
    } catch (const std::bad_alloc &) {
        // Either allocation may have thrown. The sample is last in all only when its own insertion
        // succeeded and the reserve failed, and it must then leave the list before it is
        // destroyed.
        if (!pool->all.empty() && pool->all.back() == sample) {
            pool->all.pop_back();
        }
        pool->destroy(&sample, pool->destroyParam);
        return nullptr;
    }
    return sample;
}

// Takes no lock, so no other thread may still use the pool. Walking all also covers the spare and
// the idle samples, which must not be destroyed a second time from their own places.
void deletePool(PRESTypePluginSamplePool *pool) {
    if (pool == nullptr) {
        return;
    }
    for (void *sample : pool->all) {
        pool->destroy(&sample, pool->destroyParam);
    }
    OVXOsapiHeap_delete(pool);
}

// Exactly one of createSample and create is expected to be set. Without info the pool starts empty
// and has no limit.
PRESTypePluginSamplePool *newPool(PRESTypePluginCreateSampleFunction createSample,
                                  PRESTypePluginCreateKeyFunction create, void *createParam,
                                  void (*destroy)(void **, void *), void *destroyParam,
                                  const PRESTypePluginEndpointInfo *info) {
    auto *pool = OVXOsapiHeap_new<PRESTypePluginSamplePool>("PRESTypePluginSamplePool");
    if (pool == nullptr) {
        return nullptr;
    }
    pool->createSample = createSample;
    pool->create = create;
    pool->createParam = createParam;
    pool->destroy = destroy;
    pool->destroyParam = destroyParam;
    pool->maximal = info != nullptr ? info->maxSamples : -1;
    const int initial = info != nullptr ? info->initialSamples : 0;
    std::vector<void *> made;
    try {
        // Reserved up front so that adding to made in the loop below cannot throw.
        made.reserve(static_cast<std::size_t>(initial));
    } catch (const std::bad_alloc &) {
        deletePool(pool);
        return nullptr;
    }
    for (int i = 0; i < initial; ++i) {
        void *sample = makeEntry(pool);
        if (sample == nullptr) {
            // The samples made so far are already listed in all, so deleting the pool frees them
            // too.
            deletePool(pool);
            return nullptr;
        }
        made.push_back(sample);
    }
    // Does not allocate, because makeEntry has already given free a capacity of at least the
    // number of samples made.
    pool->free.assign(made.begin(), made.end());
    return pool;
}

// Tries the spare, then the idle list, then a new sample. NULL means there is no pool, the limit
// is reached or creation failed.
void *getEntry(PRESTypePluginSamplePool *pool) {
    if (pool == nullptr) {
        return nullptr;
    }
    // The exchange empties the slot in one step, so two threads cannot get the same sample. Its
    // acquire order pairs with the release in returnEntry, which makes the returning thread's
    // writes to the sample visible.
    if (void *sample = pool->spare.exchange(nullptr, std::memory_order_acquire)) {
        return sample;
    }
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        if (!pool->free.empty()) {
            void *sample = pool->free.back();
            pool->free.pop_back();
            return sample;
        }
        // With a maximal of 4 and four samples made, all of them out, the request gets NULL
        // instead of a fifth sample.
        if (pool->maximal >= 0 && pool->all.size() >= static_cast<std::size_t>(pool->maximal)) {
            return nullptr;
        }
    }
    return makeEntry(pool);
}

void returnEntry(PRESTypePluginSamplePool *pool, void *sample) {
    if (pool == nullptr || sample == nullptr) {
        return;
    }
    void *empty = nullptr;
    // Succeeds only when the slot is empty. Otherwise the spare already there stays, and this
    // sample goes to the locked list.
    if (pool->spare.compare_exchange_strong(empty, sample, std::memory_order_release, std::memory_order_relaxed)) {
        return;
    }
    std::lock_guard<std::mutex> lock(pool->mutex);
    // free's capacity covers every sample made, so this never allocates.
    pool->free.push_back(sample);
}

PRESTypePluginDefaultEndpointData *endpointOf(void *self) {
    return static_cast<PRESTypePluginDefaultEndpointData *>(self);
}

}  // namespace

// Fills the limits of all four built-in types whichever builtinType is given; that argument is
// only checked for range. After a false return the structure may be partly filled.
bool PRESTypePluginDefaultParticipantBuiltinTypeConfigData_initialize(
    PRESTypePluginDefaultParticipantBuiltinTypeConfigData *self, const PRESTypePluginParticipantInfo *info,
    int builtinType) {
    if (self == nullptr || builtinType < PRES_BUILTIN_TYPE_STRING || builtinType > PRES_BUILTIN_TYPE_KEYED_OCTETS) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        self->maxSize[i] =
            orDefault(info != nullptr ? info->builtinTypeMaxSize[i] : 0, PRES_BUILTIN_TYPE_DEFAULT_MAX_SIZE);
        self->maxKeySize[i] =
            orDefault(info != nullptr ? info->builtinTypeMaxKeySize[i] : 0, PRES_BUILTIN_TYPE_DEFAULT_MAX_KEY_SIZE);
        // A string needs a byte for its terminator: sizes below 1 are refused.
        if (self->maxSize[i] < 1 || self->maxKeySize[i] < 1) {
            return false;
        }
    }
    self->typeCode = nullptr;
    return true;
}

// Derives one endpoint's sizes from the participant's limits, with builtinType as the index into
// them. An allocation size left at 0 falls back to the participant's limit for that type, and
// types without a key get key sizes of 0.
bool PRESTypePluginDefaultEndpointBuiltinTypeConfigData_initialize(
    PRESTypePluginDefaultEndpointBuiltinTypeConfigData *self,
    const PRESTypePluginDefaultParticipantBuiltinTypeConfigData *participantConfig,
    const PRESTypePluginEndpointInfo *info, int builtinType) {
    if (self == nullptr || participantConfig == nullptr || builtinType < PRES_BUILTIN_TYPE_STRING ||
        builtinType > PRES_BUILTIN_TYPE_KEYED_OCTETS) {
        return false;
    }
    const bool keyed = builtinType == PRES_BUILTIN_TYPE_KEYED_STRING || builtinType == PRES_BUILTIN_TYPE_KEYED_OCTETS;
    self->maxSize = participantConfig->maxSize[builtinType];
    self->allocSize = orDefault(info != nullptr ? info->builtinTypeAllocSize : 0, self->maxSize);
    self->allocKeySize = keyed ? orDefault(info != nullptr ? info->builtinTypeAllocKeySize : 0,
                                           participantConfig->maxKeySize[builtinType])
                               : 0;
    // Negative settings pass through orDefault and are caught here. The key size is checked only
    // for keyed types, where 0 would be wrong.
    if (self->allocSize < 1 || (keyed && self->allocKeySize < 1)) {
        return false;
    }
    if (!keyed) {
        // The next test compares against the limit less 4 so that the sum in the last branch
        // cannot exceed the unbounded size. A key size of 100 gives 4 + 100 = 104.
        self->serializedKeyMaxSize = 0;
    } else if (self->allocKeySize == PRES_TYPEPLUGIN_UNBOUNDED ||
               static_cast<std::uint32_t>(self->allocKeySize) > PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE - 4) {
        self->serializedKeyMaxSize = static_cast<std::int32_t>(PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE);
    } else {
        // A count and the characters with their terminator.
        self->serializedKeyMaxSize = 4 + self->allocKeySize;
    }
    return true;
}

PRESTypePluginDefaultParticipantData *PRESTypePluginDefaultParticipantData_new(
    const PRESTypePluginParticipantInfo *info) {
    auto *self =
        OVXOsapiHeap_allocateStructure<PRESTypePluginDefaultParticipantData>("PRESTypePluginDefaultParticipantData");
    if (self == nullptr) {
        return nullptr;
    }
    std::memset(self, 0, sizeof(*self));
    // The structure is copied, so the caller's info need not outlive the call; without one all
    // settings stay zero.
    if (info != nullptr) {
        self->info = *info;
    }
    return self;
}

void PRESTypePluginDefaultParticipantData_delete(PRESTypePluginDefaultParticipantData *self) {
    OVXOsapiHeap_freeStructure(self);
}

// Builds the sample pool, the key pool when the type has key callbacks, and one temporary sample.
// The key-hash stream and the writer pool come from separate calls. Any failure returns NULL after
// releasing what was built.
PRESTypePluginDefaultEndpointData *PRESTypePluginDefaultEndpointData_newWithNotification(
    PRESTypePluginDefaultParticipantData *participantData, const PRESTypePluginEndpointInfo *info,
    PRESTypePluginCreateSampleFunction createSample, void *createSampleParam,
    PRESTypePluginDestroySampleFunction destroySample, void *destroySampleParam,
    PRESTypePluginCreateKeyFunction createKey, void *createKeyParam, PRESTypePluginDestroyKeyFunction destroyKey,
    void *destroyKeyParam) {
    // The key callbacks come as a pair: both for a keyed type, neither for one without a key.
    if (createSample == nullptr || destroySample == nullptr || (createKey == nullptr) != (destroyKey == nullptr)) {
        return nullptr;
    }
    // A maxSamples of -1 means no limit and 0 is refused. An initialSamples of 8 with a maxSamples
    // of 4 is refused as well, but is accepted with -1.
    if (info != nullptr && (info->initialSamples < 0 || info->maxSamples == 0 || info->maxSamples < -1 ||
                            (info->maxSamples > 0 && info->initialSamples > info->maxSamples))) {
        return nullptr;
    }
    auto *self = OVXOsapiHeap_allocateStructure<PRESTypePluginDefaultEndpointData>("PRESTypePluginDefaultEndpointData");
    if (self == nullptr) {
        return nullptr;
    }
    // The zero fill lets the delete function below run on a half-built object, since members not
    // yet made read as NULL.
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    self->participantData = participantData;
    self->forceMd5 = info != nullptr && info->forceMd5KeyHash != 0;
    self->samplePool = newPool(createSample, nullptr, createSampleParam, destroySample, destroySampleParam, info);
    if (self->samplePool == nullptr) {
        PRESTypePluginDefaultEndpointData_delete(self);
        return nullptr;
    }
    if (createKey != nullptr) {
        self->keyPool = newPool(nullptr, createKey, createKeyParam, destroyKey, destroyKeyParam, info);
        if (self->keyPool == nullptr) {
            PRESTypePluginDefaultEndpointData_delete(self);
            return nullptr;
        }
    }
    // Made directly by the callback and not through the pool, so it does not count towards
    // maxSamples and is destroyed separately.
    createSample(&self->tempSample, createSampleParam);
    if (self->tempSample == nullptr) {
        PRESTypePluginDefaultEndpointData_delete(self);
        return nullptr;
    }
    return self;
}

void PRESTypePluginDefaultEndpointData_delete(PRESTypePluginDefaultEndpointData *self) {
    if (self == nullptr) {
        return;
    }
    // Must come before the sample pool is deleted, because the destroy callback and its parameter
    // are read from that pool. A temporary sample exists only if the sample pool does.
    if (self->tempSample != nullptr) {
        self->samplePool->destroy(&self->tempSample, self->samplePool->destroyParam);
    }
    deletePool(self->samplePool);
    deletePool(self->keyPool);
    // The stream goes before its buffer, because it was built over that memory.
    OVXOsapiHeap_delete(self->keyHashStream);
    OVXOsapiHeap_freeArray(self->keyHashBuffer);
    if (self->writerPool != nullptr) {
        REDAFastBufferPool_delete(self->writerPool);
    }
    OVXOsapiHeap_freeStructure(self);
}

// Makes the reusable stream for computing key hashes, once per endpoint: a second call returns
// false and keeps the first stream.
bool PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(PRESTypePluginDefaultEndpointData *self,
                                                               const PRESTypePluginEndpointInfo * /*info*/,
                                                               std::uint32_t keySize, int /*reserved*/) {
    if (self == nullptr || self->keyHashStream != nullptr) {
        return false;
    }
    // Clamps the buffer to between 16 and 4096 bytes: a key size of 8 gives 16, 100 stays 100, and
    // 5000 gives 4096.
    const std::uint32_t size = std::max<std::uint32_t>(std::min(keySize, kKeyHashStreamMaxPrealloc), 16);
    self->keyHashBuffer = OVXOsapiHeap_allocateArray<unsigned char>(size, "unsigned char");
    if (self->keyHashBuffer == nullptr) {
        return false;
    }
    self->keyHashStream = OVXOsapiHeap_new<OVXCdrStream>(
        "OVXCdrStream", self->keyHashBuffer, static_cast<std::size_t>(size), OVXCdrEncodingVersion::XCDR1, false);
    if (self->keyHashStream == nullptr) {
        OVXOsapiHeap_freeArray(self->keyHashBuffer);
        // Cleared so that deleting the endpoint data does not free the buffer again, and a later
        // call can start afresh.
        self->keyHashBuffer = nullptr;
        return false;
    }
    return true;
}

// Sizes the writer's buffer pool from the type's largest serialized sample and keeps the function
// that getBuffer uses to measure single samples. It works once per endpoint; a second call is
// refused.
bool PRESTypePluginDefaultEndpointData_createWriterPool(PRESTypePluginDefaultEndpointData *self,
                                                        const PRESTypePluginEndpointInfo *info,
                                                        PRESTypePluginGetSizeFunction maxSize, void *maxSizeParam,
                                                        PRESTypePluginGetSampleSizeFunction size, void *sizeParam) {
    if (self == nullptr || maxSize == nullptr || size == nullptr || self->writerPool != nullptr) {
        return false;
    }
    // The larger of the two encodings a writer may use.
    const std::uint32_t largest = std::max(maxSize(maxSizeParam, 1, 0x0001, 0), maxSize(maxSizeParam, 1, 0x0009, 0));
    // Keeps the size between 1 and 65600 bytes: a largest sample of 500 bytes gives buffers of
    // 500, one of 200000 gives 65600, and a reported 0 gives 1.
    const std::uint32_t bufferSize = std::max<std::uint32_t>(std::min(largest, kWriterPoolMaxBufferSize), 1);
    REDAFastBufferPoolGrowthProperty growth = REDA_FAST_BUFFER_POOL_GROWTH_PROPERTY_DEFAULT;
    // The pool grows within the same sample counts as the endpoint; without info the default
    // growth applies.
    if (info != nullptr) {
        growth.initial = info->initialSamples;
        growth.maximal = info->maxSamples;
    }
    self->writerPool = REDAFastBufferPool_newWithParams(bufferSize, 8, &growth, "PRESTypePluginBuffer");
    if (self->writerPool == nullptr) {
        return false;
    }
    // Stored only once the pool exists, so getBuffer can test writerPool alone before calling the
    // size function.
    self->getSerializedSampleSize = size;
    self->getSerializedSampleSizeParam = sizeParam;
    return true;
}

// Makes a sample outside the pool's lists and limit. The caller owns it and gives it to
// deleteSample, not to returnSample.
void *PRESTypePluginDefaultEndpointData_createSample(void *self) {
    PRESTypePluginDefaultEndpointData *ed = endpointOf(self);
    if (ed == nullptr) {
        return nullptr;
    }
    return createOne(ed->samplePool);
}

// Only for samples from createSample. One taken with getSample is still listed in its pool and
// would be destroyed again when the pool is deleted.
void PRESTypePluginDefaultEndpointData_deleteSample(void *self, void *sample) {
    PRESTypePluginDefaultEndpointData *ed = endpointOf(self);
    if (ed != nullptr && sample != nullptr) {
        ed->samplePool->destroy(&sample, ed->samplePool->destroyParam);
    }
}

void *PRESTypePluginDefaultEndpointData_getSample(void *self) {
    return self == nullptr ? nullptr : getEntry(endpointOf(self)->samplePool);
}

void PRESTypePluginDefaultEndpointData_returnSample(void *self, void *sample) {
    if (self != nullptr) {
        returnEntry(endpointOf(self)->samplePool, sample);
    }
}

// Without key callbacks there is no key pool, so this returns NULL and returnKey does nothing.
void *PRESTypePluginDefaultEndpointData_getKey(void *self) {
    return self == nullptr ? nullptr : getEntry(endpointOf(self)->keyPool);
}

void PRESTypePluginDefaultEndpointData_returnKey(void *self, void *key) {
    if (self != nullptr) {
        returnEntry(endpointOf(self)->keyPool, key);
    }
}

// Lends memory for serializing this one sample and returns 1, or 0 on failure. Each success is
// matched by a returnBuffer call with the same structure.
int PRESTypePluginDefaultEndpointData_getBuffer(void *self, PRESTypePluginBuffer *buffer, const void *sample) {
    PRESTypePluginDefaultEndpointData *ed = endpointOf(self);
    if (ed == nullptr || buffer == nullptr || ed->writerPool == nullptr) {
        return 0;
    }
    // The larger of the two encodings, as the pool was sized.
    const std::uint32_t needed =
        std::max(ed->getSerializedSampleSize(ed->getSerializedSampleSizeParam, 1, 0x0001, 0, sample),
                 ed->getSerializedSampleSize(ed->getSerializedSampleSizeParam, 1, 0x0009, 0, sample));
    // A size of 0 counts as failure, and the buffer structure is left untouched.
    if (needed == 0) {
        return 0;
    }
    // With pool buffers of 65600 bytes, a sample needing 300 bytes takes one of them and a sample
    // needing 70000 gets its own heap block. The fromPool flag tells returnBuffer which way to
    // release it.
    if (needed <= REDAFastBufferPool_getBufferSize(ed->writerPool)) {
        buffer->pointer = static_cast<unsigned char *>(REDAFastBufferPool_getBufferWithSize(ed->writerPool, -1));
        buffer->fromPool = true;
    } else {
        buffer->pointer = OVXOsapiHeap_allocateArray<unsigned char>(needed, "unsigned char");
        buffer->fromPool = false;
    }
    // The length is the size this sample needs, which may be less than the pool buffer holds; it
    // is 0 when no memory was obtained.
    buffer->length = buffer->pointer == nullptr ? 0 : needed;
    return buffer->pointer != nullptr;
}

void PRESTypePluginDefaultEndpointData_returnBuffer(void *self, PRESTypePluginBuffer *buffer) {
    PRESTypePluginDefaultEndpointData *ed = endpointOf(self);
    if (ed == nullptr || buffer == nullptr || buffer->pointer == nullptr) {
        return;
    }
    if (buffer->fromPool) {
        REDAFastBufferPool_returnBuffer(ed->writerPool, buffer->pointer);
    } else {
        OVXOsapiHeap_freeArray(buffer->pointer);
    }
    // Clearing the pointer makes a second return of the same structure do nothing.
    buffer->pointer = nullptr;
    buffer->length = 0;
}
