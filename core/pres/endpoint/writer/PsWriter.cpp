// The writer: its history keyed by instance, writes and instance
// operations, and delivery to the matched readers.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>

#include "core/event/Deferral.h"
#include "core/clock/NtpTime.h"
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Md5.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/pres/endpoint/PsChangePool.h"
#include "core/pres/endpoint/writer/PsWriterInternal.h"
#include "core/reda/LockOrder.h"

using namespace prespswriter;

namespace {

// A stream for the writer's payloads (their encapsulation) over buffer.
OVXCdrStream payloadStream(std::uint16_t encapsulation, unsigned char *buffer, std::size_t capacity) {
    return OVXCdrStream(buffer, capacity, OVXCdrEncapsulation_version(encapsulation), true);
}

bool keepAll(const PRESPsWriter *w) { return w->qos.history.kind == PRES_KEEP_ALL_HISTORY_QOS; }
bool durable(const PRESPsWriter *w) { return w->qos.durability.kind >= 1; }
// A volatile KEEP_ALL writer's readers have every change at once: it keeps
// nothing after delivery, unless it answers topic queries from its history.
bool keepsHistory(const PRESPsWriter *w) {
    return !keepAll(w) || durable(w) || w->qos.topic_query_dispatch.enable != 0;
}

// The sample's key hash as the plug-in computes it; false when it cannot.
bool hashOf(PRESPsWriter *w, const void *sample, PRESPsKey *key) {
    PRESTypePluginKeyHash hash{};
    if (!PRESPsEndpoint_keyHashOf(w, sample, &hash)) {
        return false;
    }
    std::memcpy(key->value, hash.value, sizeof key->value);
    // The instance is looked up under the lock once the sample is
    // serialized: its bucket can be on its way meanwhile.
    w->instances.prefetch(*key);
    return true;
}

// Why a sample's key could not be hashed: the machine's limits when the
// digest library cannot be loaded (no descriptor or no memory for the
// loader; the next write tries again), else the sample.
std::uint32_t hashFailure() {
    const char *why = nullptr;
    if (OVXOsapiMd5_isAvailable(&why)) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsWriter_writeInternal", OVX_LOG_ANY_s, why);
    return PRES_RETCODE_OUT_OF_RESOURCES;
}

// The instance a write, dispose or unregister names: its handle when it
// gives one, else the sample's key. A handle of another instance than the
// sample's is refused (PRESPsWriter_writeInternal's reasons), so that no
// change is filed under an instance whose key it does not carry.
std::uint32_t keyOf(PRESPsWriter *w, const void *sample, const PRESWriteParams *params, PRESPsKey *key) {
    std::memset(key->value, 0, sizeof key->value);
    if (!w->keyed) {
        return PRES_RETCODE_OK;
    }
    const bool handleGiven =
        params != nullptr && params->handle != nullptr && params->handle->kind != DDS_INSTANCE_HANDLE_KIND_NIL;
    if (!handleGiven) {
        return hashOf(w, sample, key) ? PRES_RETCODE_OK : hashFailure();
    }
    std::memcpy(key->value, params->handle->key_hash.value, sizeof key->value);
    PRESPsKey sampleKey{};
    if (hashOf(w, sample, &sampleKey) && !(sampleKey == *key)) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsWriter_writeInternal", OVX_LOG_ANY_s,
                             "instance handle does not match the sample's key");
        return PRES_RETCODE_PRECONDITION_NOT_MET;
    }
    return PRES_RETCODE_OK;
}

// The key a new instance keeps: ready once it was made (empty when the
// plug-in cannot serialize keys; such an instance gives no key back).
struct PendingKey {
    std::vector<unsigned char> bytes;
    bool ready = false;
};

// The key of a sample as the plug-in serializes it, encapsulation first.
// Runs outside the writer's lock: it allocates, once per new instance.
// False when the plug-in fails on the sample.
bool serializedKeyOf(PRESPsWriter *w, const void *sample, PendingKey *key) {
    key->ready = true;
    key->bytes.clear();
    if (w->plugin.serializeKey == nullptr || sample == nullptr) {
        return true;
    }
    std::vector<unsigned char> *out = &key->bytes;
    std::uint32_t bound = w->plugin.getSerializedKeyMaxSize != nullptr
                              ? w->plugin.getSerializedKeyMaxSize(w->endpointData, 1, encapsulationOf(w), 0)
                              : 0;
    if (bound == 0 || bound >= PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE) {
        // An unbounded key is never longer than its whole sample.
        bound = w->plugin.getSerializedSampleSize != nullptr
                    ? w->plugin.getSerializedSampleSize(w->endpointData, 1, encapsulationOf(w), 0, sample)
                    : 0;
    }
    if (bound == 0 || bound >= PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE) {
        return true;
    }
    try {
        out->assign(bound, 0);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsWriter_writeInternal",
                             OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "serialized key");
        return false;
    }
    OVXCdrStream stream = payloadStream(encapsulationOf(w), out->data(), out->size());
    REDALeafLock lock(w->keyHashMutex);
    if (!w->plugin.serializeKey(w->endpointData, sample, &stream, 1, encapsulationOf(w), 1, nullptr) ||
        stream.failed()) {
        return false;
    }
    out->resize(stream.position());
    return true;
}

// Whether a dispose or unregister carries the instance's serialized key: when
// the writer is asked to, and always when the type's key hash is an MD5
// digest, which no receiver can turn back into a key (a reader that never
// had a sample of the instance could not name it otherwise).
bool sendsKey(const PRESPsWriter *w) { return w->qos.protocol.serialize_key_with_dispose != 0 || w->keyHashIsDigest; }

// Unlinks and releases the instance's oldest change; irrelevant when it is
// no more for any reader (replaced or expired), rather than only out of the
// history (an unregistered instance's changes still reach remote readers).
void dropOldest(PRESPsWriter *w, PRESPsWriterInstance &inst, bool irrelevant) {
    PRESPsChange *c = inst.oldest;
    if (irrelevant) {
        // What the remote readers were still to be sent of it goes first.
        PRESPsRemote_forgetReplacedLocked(w, c);
        c->replaced.store(true, std::memory_order_release);
    }
    inst.oldest = c->instanceNext;
    if (inst.oldest == nullptr) {
        inst.newest = nullptr;
    }
    --inst.count;
    OVX_ASSERT(w->historyCount > 0);
    --w->historyCount;
    if (c->rare != nullptr && !c->rare->cookie.empty()) {
        try {
            w->removedCookies.push_back(std::move(c->rare->cookie));
            PRESPsEndpoint_raiseLocked(w, PRES_STATUS_DATA_WRITER_SAMPLE_REMOVED);
        } catch (const std::bad_alloc &) {
            // Without memory the removal goes untold; the history is right.
        }
    }
    PRESPsChange_release(c);
}

// Hands the listener the cookies of the changes the history let go; the
// caller holds none of the writer's locks.
void tellRemoved(PRESPsWriter *w, REDAWorker *worker) {
    std::vector<std::vector<unsigned char>> cookies;
    {
        REDALeafLock lock(w->mutex);
        cookies.swap(w->removedCookies);
    }
    for (std::vector<unsigned char> &cookie : cookies) {
        const DDS_Long length = static_cast<DDS_Long>(cookie.size());
        const PRESCookieBuffer buffer{length, length, cookie.data()};
        PRESPsEndpoint_notify(w, PRES_STATUS_DATA_WRITER_SAMPLE_REMOVED, PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REMOVED,
                              &buffer, worker);
    }
}

// Lifespan: the instance's changes are in write order, so the expired
// ones are its oldest.
void dropExpired(PRESPsWriter *w, PRESPsWriterInstance &inst, std::int64_t now) {
    while (inst.oldest != nullptr && inst.oldest->expiresAt < now) {
        dropOldest(w, inst, true);
    }
}

// A volatile writer owes late joiners nothing: a change every matched
// reader has (local readers at once, remote reliable ones once they
// acknowledged it) leaves its history, unless the writer answers topic
// queries or instance-state requests from it, or waits for the
// applications' acknowledgments.
bool releasesAcknowledged(const PRESPsWriter *w) {
    return !durable(w) && w->qos.topic_query_dispatch.enable == 0 &&
           w->qos.reliability.acknowledgment_kind == PRES_PROTOCOL_ACKNOWLEDGMENT_MODE &&
           w->qos.reliability.instance_state_consistency_kind != PRES_RECOVER_INSTANCE_STATE_CONSISTENCY;
}

void dropAcknowledged(PRESPsWriter *w, PRESPsWriterInstance &inst) {
    if (inst.oldest == nullptr) {
        return;
    }
    const std::int64_t acked = PRESPsRemote_acknowledgedUpTo(w);
    const auto snOf = [](const PRESPsChange *c) { return (std::int64_t{c->sn.high} << 32) | c->sn.low; };
    while (inst.oldest != nullptr && snOf(inst.oldest) <= acked) {
        dropOldest(w, inst, false);
    }
}

void dropInstanceHistory(PRESPsWriter *w, PRESPsWriterInstance &inst) {
    while (inst.oldest != nullptr) {
        dropOldest(w, inst, false);
    }
}

// A dispose or unregister carries the instance's serialized key as its
// payload (its readers, here and in other processes, learn the key from it
// even when no sample of the instance reached them). Without memory, or
// without a key the plug-in could serialize, the key hash alone names it.
void attachKey(PRESPsChange *c, const REDAShortBytes &key) {
    if (key.empty() || c->payload != nullptr || key.size() > UINT32_MAX) {
        return;
    }
    std::uint32_t room = 0;
    c->payload = PRESPsChangePool_room(c, &room);
    if (key.size() > room) {
        c->payload = OVXOsapiHeap_allocateArray<unsigned char>(key.size(), "PRESPsPayload");
        c->payloadOnHeap = c->payload != nullptr;
        if (c->payload == nullptr) {
            return;
        }
    }
    std::memcpy(c->payload, key.data(), key.size());
    c->payloadLength = static_cast<std::uint32_t>(key.size());
}

// A change from the pool with its payload serialized; NULL when the plug-in
// or memory fails. A dispose or unregister gets keyRoom bytes of room in
// its block for the key attachKey may give it (none when too large).
PRESPsChange *newChange(PRESPsWriter *w, const void *sample, PRESPsChangeKind kind, std::uint32_t keyRoom) {
    // Read once: the plug-in calls in between keep the compiler from doing it.
    const std::uint16_t encapsulation = w->payloadEncapsulation;
    std::uint32_t size = 0;
    if (kind == PRES_PS_CHANGE_WRITE && sample != nullptr) {
        size = w->plugin.getSerializedSampleSize != nullptr
                   ? w->plugin.getSerializedSampleSize(w->endpointData, 1, encapsulation, 0, sample)
                   : w->sampleBound;  // without a sizer: the type's bound, when it has one
        if (size == 0) {
            return nullptr;  // the plug-in refused the sample: no empty change stands in for it
        }
    }
    // Nothing of the block needs zeros: the serializer writes every payload
    // byte it uses, padding included.
    PRESPsChange *c = PRESPsChangePool_get(w->changePool, size != 0                                     ? size
                                                          : keyRoom <= PRES_PS_CHANGE_POOL_LARGEST_ROOM ? keyRoom
                                                                                                        : 0);
    if (c == nullptr) {
        return nullptr;
    }
    c->writer = w;
    c->kind = kind;
    c->refs.store(1, std::memory_order_relaxed);
    w->refs.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) {
        c->payload = nullptr;  // the room, if any, waits for a key
        return c;
    }
    OVXCdrStream stream = payloadStream(encapsulation, c->payload, size);
    if (!w->plugin.serialize(w->endpointData, sample, &stream, 1, encapsulation, 1, nullptr) || stream.failed()) {
        PRESPsChange_release(c);
        return nullptr;
    }
    c->payloadLength = static_cast<std::uint32_t>(stream.position());
    return c;
}

// When a blocked write gives up: max_blocking_time after the write first
// had to wait. Read from the clock on that first wait only, so that writes
// that never wait read no clock for it.
class BlockingDeadline {
public:
    explicit BlockingDeadline(const PRESPsWriter *w) : w_(w) {}
    // Whether the write has had to wait.
    bool started() const { return known_; }
    std::int64_t get() {
        if (!known_) {
            at_ = PRESPsWriter_blockingDeadline(w_);
            known_ = true;
        }
        return at_;
    }

private:
    const PRESPsWriter *w_;
    bool known_ = false;
    std::int64_t at_ = 0;
};

// Waits, the writer's mutex held, while full() says there is no room; the
// status of the wait, no_timeout when it did not wait. The remote data path
// wakes only writers counted in spaceWaiters: it looks at the count after it
// published an acknowledgment, a waiter at the acknowledgment after it
// counted itself, so one of the two sees the other.
template <typename Full>
std::cv_status waitForSpace(PRESPsWriter *w, std::unique_lock<std::mutex> &lock, BlockingDeadline &deadline,
                            Full full) {
    w->spaceWaiters.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const std::cv_status status =
        full() ? w->space.wait_until(lock, PRESPsClock_steadyAt(deadline.get())) : std::cv_status::no_timeout;
    OVX_ASSERT(w->spaceWaiters.load(std::memory_order_relaxed) > 0);
    w->spaceWaiters.fetch_sub(1, std::memory_order_relaxed);
    return status;
}

// Storage for an instance record, its mutex held: a spare one first;
// NULL when the heap is exhausted. The pool's first chunk holds the
// initial instances.
void *takeInstanceBlock(PRESPsWriter *w) {
    OVX_ASSERT_HELD(w->mutex);
    if (void *spare = w->spareInstances) {
        std::memcpy(&w->spareInstances, spare, sizeof spare);
        return spare;
    }
    const DDS_Long initial = w->qos.resource_limits.initial_instances;
    if (!w->instancePool.reserve(static_cast<std::size_t>(initial > 0 ? initial : 1))) {
        return nullptr;
    }
    const std::uint32_t i = w->instancePool.allocate();
    return i != REDAIndexedPool<PRESPsWriterInstance>::NONE ? w->instancePool.storage(i) : nullptr;
}

// Destroys the record and keeps its storage among the spares, its mutex
// held.
void giveBackInstance(PRESPsWriter *w, PRESPsWriterInstance *inst) {
    inst->~PRESPsWriterInstance();
    void *block = inst;
    std::memcpy(block, &w->spareInstances, sizeof block);
    w->spareInstances = block;
}

// A new instance record of the writer, its mutex held, taking the key's
// bytes; NULL when the heap is exhausted.
PRESPsWriterInstance *addInstance(PRESPsWriter *w, const PRESPsKey &key,
                                  const std::vector<unsigned char> &serializedKey) {
    OVX_ASSERT_HELD(w->mutex);
    void *block = takeInstanceBlock(w);
    if (block == nullptr) {
        return nullptr;
    }
    auto *inst = new (block) PRESPsWriterInstance;
    inst->key = key;
    if (!inst->serializedKey.assign(serializedKey.data(), serializedKey.size()) || !w->instances.insert(inst)) {
        giveBackInstance(w, inst);
        return nullptr;
    }
    PRESPsEndpoint_watchDeadlineLocked(w, *inst);
    return inst;
}

// Forgets the instance (its history already let go), its mutex held.
void deleteInstance(PRESPsWriter *w, PRESPsWriterInstance *inst) {
    OVX_ASSERT_HELD(w->mutex);
    w->instances.erase(inst);
    giveBackInstance(w, inst);
}

// With max_instances reached, an instance makes room for a new one as the
// writer's instance_replacement says: an unregistered instance first, then
// alive or disposed ones in the order of the kind; the least recently
// written of the first group that has one. Its history goes with it, and
// *replaced names it. False when the kind allows none.
bool replaceInstanceLocked(PRESPsWriter *w, DDS_InstanceHandle_t *replaced) {
    OVX_ASSERT_HELD(w->mutex);
    enum Group { UNREGISTERED, ALIVE, DISPOSED };
    static constexpr int kOrders[6][3] = {
        {UNREGISTERED, -1, -1},           // unregistered
        {UNREGISTERED, ALIVE, -1},        // alive
        {UNREGISTERED, DISPOSED, -1},     // disposed
        {UNREGISTERED, ALIVE, DISPOSED},  // alive then disposed
        {UNREGISTERED, DISPOSED, ALIVE},  // disposed then alive
        {UNREGISTERED, -2, -1},           // alive or disposed, whichever is oldest
    };
    const DDS_Long kind = w->qos.writer_resource_limits.instance_replacement;
    if (kind < 0 || kind > 5) {
        return false;
    }
    auto groupOf = [](const PRESPsWriterInstance &i) {
        return !i.registered ? UNREGISTERED : i.disposed ? DISPOSED : ALIVE;
    };
    for (const int group : kOrders[kind]) {
        if (group == -1) {
            break;
        }
        PRESPsWriterInstance *victim = nullptr;
        for (PRESPsWriterInstance *i : w->instances) {
            const int g = groupOf(*i);
            const bool candidate = group == -2 ? g != UNREGISTERED : g == group;
            if (candidate && (victim == nullptr || i->lastWriteNs < victim->lastWriteNs)) {
                victim = i;
            }
        }
        if (victim == nullptr) {
            continue;
        }
        std::memcpy(replaced->key_hash.value, victim->key.value, 16);
        replaced->key_hash.length = 16;
        replaced->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
        dropInstanceHistory(w, *victim);
        deleteInstance(w, victim);
        PRESPsEndpoint_raiseLocked(w, PRES_STATUS_DATA_WRITER_INSTANCE_REPLACED);
        return true;
    }
    return false;
}

// Tells the writer's listener which instance made room for a new one.
void tellReplaced(PRESPsWriter *w, const DDS_InstanceHandle_t &replaced, REDAWorker *worker) {
    PRESPsEndpoint_notify(w, PRES_STATUS_DATA_WRITER_INSTANCE_REPLACED, PRES_PS_SERVICE_LISTENER_ON_INSTANCE_REPLACED,
                          &replaced, worker);
}

// Room for the change in the history, waiting when KEEP_ALL says so. The
// lock is the writer's; nowNs the time of the write (lifespan); false with
// the reason set. A new instance of a keyed writer takes *keyBytes; when
// there are none (the instance went away since the caller looked), false
// with *needKey set and nothing done. True with the instance in *room.
bool makeRoom(PRESPsWriter *w, std::unique_lock<std::mutex> &lock, const PRESPsKey &key, std::int64_t nowNs,
              BlockingDeadline &deadline, PendingKey *newKey, bool *needKey, bool *didReplace,
              DDS_InstanceHandle_t *replaced, std::uint32_t *failReason, PRESPsWriterInstance **room) {
    const PRESEndpointResourceLimits &rl = w->qos.resource_limits;
    for (;;) {
        if (w->deleted || !w->enabled) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_NOT_ENABLED);
            return false;
        }
        PRESPsWriterInstance *found = w->instances.find(key);
        if (found == nullptr) {
            if (w->keyed && !newKey->ready) {
                *needKey = true;
                return false;
            }
            if (PRESPsEndpoint_limitReached(static_cast<DDS_Long>(w->instances.size()), rl.max_instances)) {
                if (!replaceInstanceLocked(w, replaced)) {
                    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
                    return false;
                }
                *didReplace = true;
            }
            found = addInstance(w, key, newKey->bytes);
            if (found == nullptr) {
                PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
                return false;
            }
        }
        PRESPsWriterInstance &inst = *found;
        dropExpired(w, inst, nowNs);
        if (!keepsHistory(w)) {
            // KEEP_ALL counts the changes remote reliable readers have not
            // acknowledged yet: a full count waits for acknowledgments.
            // What local readers refused and are owed counts as not
            // acknowledged. Without a max_samples the count is bounded all
            // the same, by the readers' pace (PRESPsRemote_aheadOfReaders):
            // the writer never keeps without limit what they have not
            // acknowledged.
            const auto unacknowledgedFull = [&] {
                return rl.max_samples < 0
                           ? PRESPsRemote_aheadOfReaders(w)
                           : PRESPsEndpoint_limitReached(
                                 PRESPsRemote_unacknowledgedCount(w) + w->owedCount.load(std::memory_order_acquire),
                                 rl.max_samples);
            };
            if (!keepAll(w) || !unacknowledgedFull()) {
                *room = &inst;
                return true;
            }
            // An acknowledgment that frees room wakes it (the remote data
            // path takes this mutex before it notifies), and so does an owed
            // change delivered.
            if (waitForSpace(w, lock, deadline, unacknowledgedFull) == std::cv_status::timeout &&
                unacknowledgedFull()) {
                PRESPsEndpoint_setReason(failReason, PRES_RETCODE_TIMEOUT);
                return false;
            }
            continue;
        }
        if (!keepAll(w)) {
            const DDS_Long depth = w->qos.history.depth > 0 ? w->qos.history.depth : 1;
            if (inst.count >= depth ||
                (PRESPsEndpoint_limitReached(inst.count, rl.max_samples_per_instance) && inst.count > 0) ||
                (PRESPsEndpoint_limitReached(w->historyCount, rl.max_samples) && inst.count > 0)) {
                dropOldest(w, inst, true);
                ++w->reliableQueue.replacedCount;
            }
            if (PRESPsEndpoint_limitReached(w->historyCount, rl.max_samples)) {
                PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
                return false;
            }
            *room = &inst;
            return true;
        }
        if (!PRESPsEndpoint_limitReached(w->historyCount, rl.max_samples) &&
            !PRESPsEndpoint_limitReached(inst.count, rl.max_samples_per_instance)) {
            *room = &inst;
            return true;
        }
        if (waitForSpace(w, lock, deadline, [] { return true; }) == std::cv_status::timeout) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_TIMEOUT);
            return false;
        }
        nowNs = OVXOsapi_monotonicNs();  // lifespans went on while it waited
    }
}

// The writer's mutex held: remembers the original writer a write named
// (not the writer itself), within max_virtual_writers.
void noteOriginalWriter(PRESPsWriter *w, const MIGRtpsGuid &guid, const DDS_SequenceNumber_t &sn) {
    OVX_ASSERT_HELD(w->mutex);
    if (OVXOsapiGuid_equals(guid, w->guid)) {
        return;
    }
    for (auto &entry : w->originalWriters) {
        if (OVXOsapiGuid_equals(entry.first, guid)) {
            entry.second = sn;
            return;
        }
    }
    if (PRESPsEndpoint_limitReached(static_cast<DDS_Long>(w->originalWriters.size()),
                                    w->qos.writer_resource_limits.max_virtual_writers)) {
        return;
    }
    try {
        w->originalWriters.emplace_back(guid, sn);
    } catch (const std::bad_alloc &) {
        // Not remembered: the write itself stands.
    }
}

// Gives the change the related identity and source the write names. Most
// writes name none (no parameters, or unknown GUIDs and the unknown
// sequence number): the flag a fresh change carries says so without the
// rare part or a call.
bool relate(PRESPsChange *c, const PRESWriteParams *p) {
    static constexpr MIGRtpsGuid kUnknown{};
    const auto isUnknown = [](const MIGRtpsGuid &g) { return OVXOsapiGuid_equals(g, kUnknown); };
    const bool namesSource =
        p != nullptr && (p->priority != 0 || !isUnknown(p->sourceGuid) || !isUnknown(p->relatedReaderGuid));
    if (p == nullptr || (c->rare == nullptr && !namesSource && p->relatedIdentitySn.high == -1 &&
                         p->relatedIdentitySn.low == 0xffffffffu && isUnknown(p->relatedIdentityGuid) &&
                         isUnknown(p->relatedSourceGuid))) {
        c->relatedSnUnknown = true;
        return true;
    }
    if (!PRESPsChange_setRelated(c, p->relatedIdentityGuid, {p->relatedIdentitySn.high, p->relatedIdentitySn.low},
                                 p->relatedSourceGuid)) {
        return false;
    }
    if (!namesSource && c->rare == nullptr) {
        return true;
    }
    PRESPsChangeRare *rare = PRESPsChange_rare(c);
    if (rare == nullptr) {
        return false;
    }
    rare->sourceGuid = p->sourceGuid;
    rare->relatedReaderGuid = p->relatedReaderGuid;
    rare->priority = p->priority;
    return true;
}

// Whether the writer, its mutex held, has the instance registered.
bool registeredLocked(const PRESPsWriter *w, const PRESPsKey &key) {
    OVX_ASSERT_HELD(w->mutex);
    const PRESPsWriterInstance *inst = w->instances.find(key);
    return inst != nullptr && inst->registered;
}

}  // namespace

namespace {

// One write on its way: what its preparation found, what the history's
// fill left to tell once the lock is given back, and the readers it goes to.
struct WriteStep {
    WriteStep(PRESPsWriter *writer, PRESPsChangeKind changeKind, const void *data, PRESWriteParams *writeParams,
              std::uint32_t *reason)
        : self(writer), kind(changeKind), sample(data), params(writeParams), failReason(reason), deadline(writer) {}

    PRESPsWriter *self;
    PRESPsChangeKind kind;
    const void *sample;
    PRESWriteParams *params;
    std::uint32_t *failReason;
    PRESPsKey key{};
    // A new instance keeps its key; dispose and unregister name known ones.
    PendingKey newKey;
    PRESPsChange *change = nullptr;  // the write's own reference
    // When the write was made: its lifespan, deadline and liveliness count
    // from the monotonic reading, its source timestamp is the other.
    PRESPsNow now;
    bool identityGiven = false;
    PRESPsReaderSnapshot readers;
    BlockingDeadline deadline;
    // What the history's fill raised, and the status it reports.
    std::uint32_t queueBits = 0;
    PRESReliableQueueStatus queue{};
    std::uint64_t revivedEpoch = 0;
    bool didReplace = false;
    DDS_InstanceHandle_t replaced{};
    bool removedAny = false;     // cookies of let-go changes wait for the listener
    bool paidForRemote = false;  // queued in the flow controller for the remote readers
};

// The write's key, and whether the writer can take it: the room a dispose's
// or unregister's key needs in the change (0 when it carries none) in
// *keyRoom. False with the reason set.
bool prepareKey(WriteStep &w, std::uint32_t *keyRoom) {
    PRESPsWriter *self = w.self;
    if (const std::uint32_t keyReason = keyOf(self, w.sample, w.params, &w.key); keyReason != PRES_RETCODE_OK) {
        PRESPsEndpoint_setReason(w.failReason, keyReason);
        return false;
    }
    // An unkeyed writer has one instance, whose key is empty: it needs no
    // look-up, and the enabled flag (atomic) is all it checks before the
    // change is built. A write of a keyed writer takes the instance as known
    // too, so that it locks once: a new one sends it back from under the
    // lock for its key (needKey in commitWrite), once per instance.
    bool known = !self->keyed || w.kind == PRES_PS_CHANGE_WRITE;
    *keyRoom = 0;
    if (known) {
        if (!self->enabled.load(std::memory_order_acquire)) {
            PRESPsEndpoint_setReason(w.failReason, PRES_RETCODE_NOT_ENABLED);
            return false;
        }
    } else {
        REDALeafLock lock(self->mutex);
        if (!enabledLocked(self, w.failReason)) {
            return false;
        }
        const PRESPsWriterInstance *found = self->instances.find(w.key);
        known = found != nullptr;
        if (known && w.kind != PRES_PS_CHANGE_WRITE && sendsKey(self)) {
            *keyRoom = static_cast<std::uint32_t>(std::min<std::size_t>(found->serializedKey.size(), UINT32_MAX));
        }
    }
    if (!known && w.kind == PRES_PS_CHANGE_WRITE && !serializedKeyOf(self, w.sample, &w.newKey)) {
        PRESPsEndpoint_setReason(w.failReason, PRES_RETCODE_ERROR);
        return false;
    }
    return true;
}

// Keeps the write's cookie in the change, to be handed back as the change
// leaves the history; false when the heap is exhausted.
bool keepCookie(PRESPsChange *change, const PRESWriteParams *params) {
    if (params == nullptr || params->cookie == nullptr || params->cookie->pointer == nullptr ||
        params->cookie->length <= 0) {
        return true;
    }
    const unsigned char *octets = params->cookie->pointer;
    PRESPsChangeRare *rare = PRESPsChange_rare(change);
    if (rare == nullptr) {
        return false;
    }
    try {
        rare->cookie.assign(octets, octets + params->cookie->length);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Builds the write's change outside the lock (the payload is the caller's
// to build) and stamps what the write gives it. False with the reason set.
bool prepareChange(WriteStep &w, std::uint32_t keyRoom) {
    static const char *const METHOD_NAME = "PRESPsWriter_writeInternal";
    PRESPsWriter *self = w.self;
    PRESPsChange *change = newChange(self, w.sample, w.kind, keyRoom);
    if (change == nullptr) {
        PRESPsEndpoint_setReason(w.failReason, PRES_RETCODE_ERROR);
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "change");
        return false;
    }
    change->key = w.key;
    change->writerGuid = self->guid;
    change->ownershipStrength = std::atomic_ref<DDS_Long>(self->qos.ownership_strength)
                                    .load(std::memory_order_relaxed);  // set_qos may change it
    w.now = PRESPsClock_now(self->service);
    if (w.params != nullptr && w.params->timestamp != nullptr) {
        change->sourceTimestamp = *w.params->timestamp;
    } else {
        change->sourceTimestamp = OVXEvent_ntpTimeFromNanosec(w.now.stampNs);
    }
    const OVXNtpTime &lifespan = self->qos.lifespan;
    if (!PRESPsDuration_isInfinite(lifespan)) {
        change->expiresAt = w.now.monotonicNs + OVXNtpTime_toNanosec(lifespan);
    }
    if (!keepCookie(change, w.params) || !relate(change, w.params)) {
        PRESPsChange_release(change);
        PRESPsEndpoint_setReason(w.failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    const MIGRtpsGuid unknownGuid{};
    w.identityGiven = w.params != nullptr && !OVXOsapiGuid_equals(w.params->identityGuid, unknownGuid);
    if (w.kind == PRES_PS_CHANGE_WRITE && self->remoteFiltering.load(std::memory_order_acquire)) {
        PRESPsRemote_filterChange(self, w.sample, change, w.params);
    }
    w.change = change;
    return true;
}

// The writer's mutex held and room made in inst: the change takes its
// sequence number and identity, joins the history, goes to the remote
// readers' protocol, and the matched readers are noted for delivery.
void fileChangeLocked(WriteStep &w, PRESPsWriterInstance &inst, DDS_Long historyBefore) {
    PRESPsWriter *self = w.self;
    PRESPsChange *change = w.change;
    OVX_ASSERT_HELD(self->mutex);
    const std::int64_t sn = self->nextSn++;
    change->sn = {static_cast<DDS_Long>(sn >> 32), static_cast<DDS_UnsignedLong>(sn)};
    change->identityGuid = w.identityGiven ? w.params->identityGuid : self->guid;
    change->identitySn =
        w.identityGiven ? DDS_SequenceNumber_t{w.params->identitySn.high, w.params->identitySn.low} : change->sn;
    if (w.identityGiven) {
        noteOriginalWriter(self, change->identityGuid, change->identitySn);
    }
    if (w.kind != PRES_PS_CHANGE_WRITE && sendsKey(self)) {
        attachKey(change, inst.serializedKey);
    }
    // A writer that disposes the instances it unregisters says both in one
    // change (unless the instance is disposed already), so that a late
    // joiner of a durable writer learns both.
    const bool autodispose =
        w.kind == PRES_PS_CHANGE_UNREGISTER && self->qos.writer_data_lifecycle.autodispose_unregistered_instances != 0;
    if (autodispose && !inst.disposed) {
        change->kind = PRES_PS_CHANGE_DISPOSE;
        change->unregisters = true;
    }
    inst.registered = w.kind != PRES_PS_CHANGE_UNREGISTER;
    inst.lastWriteNs = w.now.monotonicNs;
    w.revivedEpoch = PRESPsWriter_assertedLocked(self, w.now.monotonicNs);  // a write asserts liveliness
    inst.disposed = w.kind == PRES_PS_CHANGE_DISPOSE || autodispose;
    if (inst.registered && !inst.disposed) {
        PRESPsEndpoint_watchDeadlineLocked(self, inst);
    }
    PRESPsWriter_notePurgeLocked(self, inst);
    // A change that no remote reader waits for would leave a releasing
    // writer's history as soon as it came in: it goes to the readers
    // alone (unless it has a cookie to hand back as it leaves).
    const bool passing = releasesAcknowledged(self) && self->remote.load(std::memory_order_acquire) == nullptr &&
                         (change->rare == nullptr || change->rare->cookie.empty());
    if (keepsHistory(self) && !passing) {
        // Nothing but this write holds the change before the history
        // does: its count needs no atomic add.
        change->refs.store(change->refs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (inst.newest != nullptr) {
            inst.newest->instanceNext = change;
        } else {
            inst.oldest = change;
        }
        inst.newest = change;
        ++inst.count;
        ++self->historyCount;
    }
    if (w.kind == PRES_PS_CHANGE_UNREGISTER && !durable(self)) {
        dropInstanceHistory(self, inst);
        deleteInstance(self, &inst);
        self->space.notify_all();
    }
    if (self->remote.load(std::memory_order_acquire) != nullptr) {
        // In the history's order: the remote readers' protocol numbers
        // changes as the history does.
        w.paidForRemote = PRESPsWriter_sendToRemoteReadersLocked(self, change);
    }
    // (A volatile writer's unregistered instance went with its history.)
    if (w.kind != PRES_PS_CHANGE_UNREGISTER && releasesAcknowledged(self)) {
        dropAcknowledged(self, inst);
    }
    w.queueBits = PRESPsWriter_noteHistoryLocked(self, historyBefore);
    if (w.queueBits != 0) {
        w.queue = self->reliableQueue;
        w.queue.sampleCount = self->historyCount;
    }
    for (PRESPsReader *r : self->readers) {
        w.readers.add(r);
    }
    if (!self->loans.empty()) {
        returnLoan(self, w.sample);
    }
    w.removedAny = !self->removedCookies.empty();
}

// What the history let go while the lock was held, told with no lock held.
void tellLetGo(WriteStep &w, REDAWorker *worker) {
    if (w.didReplace) {
        tellReplaced(w.self, w.replaced, worker);
        w.didReplace = false;
    }
    if (w.removedAny) {
        tellRemoved(w.self, worker);
        w.removedAny = false;
    }
}

// Takes the writer's lock and files the change once the history has room
// for it. False with the reason set (the change released) when it does
// not: an unregistered instance, no room in time, or a key the plug-in
// cannot serialize.
bool commitWrite(WriteStep &w, REDAWorker *worker) {
    PRESPsWriter *self = w.self;
    for (;;) {
        std::unique_lock<std::mutex> lock(self->mutex);
        const DDS_Long historyBefore = self->historyCount;
        // Dispose and unregister name a registered instance; a durable
        // writer keeps an unregistered one for late joiners, and it is no
        // more registered for that.
        if (w.kind != PRES_PS_CHANGE_WRITE && !registeredLocked(self, w.key)) {
            lock.unlock();
            PRESPsChange_release(w.change);
            PRESPsEndpoint_setReason(w.failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
        bool needKey = false;
        PRESPsWriterInstance *room = nullptr;
        if (makeRoom(self, lock, w.key, w.now.monotonicNs, w.deadline, &w.newKey, &needKey, &w.didReplace, &w.replaced,
                     w.failReason, &room)) {
            fileChangeLocked(w, *room, historyBefore);
            return true;
        }
        w.removedAny = !self->removedCookies.empty();
        lock.unlock();
        tellLetGo(w, worker);
        if (needKey && serializedKeyOf(self, w.sample, &w.newKey)) {
            continue;
        }
        PRESPsChange_release(w.change);
        if (needKey) {
            PRESPsEndpoint_setReason(w.failReason, PRES_RETCODE_ERROR);
        }
        return false;
    }
}

// With no lock held: what the fill let go, the writer's revival, the
// identity the write took, the readers' filters and the group's hold, then
// the change to the readers. False (reason TIMEOUT) when a reader stayed
// without room past the blocking time.
bool deliverWrite(WriteStep &w, REDAWorker *worker) {
    PRESPsWriter *self = w.self;
    PRESPsChange *change = w.change;
    tellLetGo(w, worker);
    if (w.revivedEpoch != 0) {
        // The readers see the writer alive again before its change.
        PRESPsWriter_tellLiveliness(self, &w.readers, true, w.revivedEpoch, worker);
    }
    if (w.params != nullptr) {
        w.params->identityGuid = change->identityGuid;
        w.params->identitySn = {change->identitySn.high, change->identitySn.low};
    }
    if (w.kind == PRES_PS_CHANGE_WRITE && PRESPsWriter_mayFilterReaders(self, &w.readers)) {
        PRESPsWriter_filterReaders(self, w.sample, change, w.params, &w.readers);
    }
    if (self->group->holding.load(std::memory_order_acquire)) {
        PRESPsWriterGroup_holdBack(self, change, &w.readers);
    }
    if (self->flow.load(std::memory_order_relaxed) != nullptr) {
        PRESPsWriter_holdForFlow(self, change, &w.readers, w.paidForRemote);
    }
    // Readers receive the change within this call: the write's clock reads
    // stamp their reception too, unless the write has had to wait.
    // The write's own reference goes to the last reader that keeps the
    // change: one reference count less to add and drop.
    bool adopted = false;
    const bool delivered = PRESPsWriter_deliverToReaders(self, change, &w.readers,
                                                         w.deadline.started() ? nullptr : &w.now, worker, &adopted);
    if (!adopted) {
        PRESPsChange_release(change);
    }
    if (w.queueBits != 0) {
        PRESPsEndpoint_notify(self, w.queueBits, PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_RELIABLE_QUEUE, &w.queue,
                              worker);
    }
    if (!delivered) {
        // Stored, and delivered to the readers that had room.
        PRESPsEndpoint_setReason(w.failReason, PRES_RETCODE_TIMEOUT);
        return false;
    }
    return true;
}

}  // namespace

bool PRESPsWriter_writeInternal(PRESPsWriter *self, std::uint32_t *failReason, PRESPsChangeKind kind,
                                const void *sample, PRESWriteParams *params, REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || (kind == PRES_PS_CHANGE_WRITE && sample == nullptr)) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    WriteStep w(self, kind, sample, params, failReason);
    std::uint32_t keyRoom = 0;
    return prepareKey(w, &keyRoom) && prepareChange(w, keyRoom) && commitWrite(w, worker) && deliverWrite(w, worker);
}

bool PRESPsWriter_deliverToReaders(PRESPsWriter *self, PRESPsChange *change, PRESPsReaderSnapshot *readers,
                                   const PRESPsNow *now, REDAWorker *worker, bool *adopted) {
    const bool reliable = self->qos.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS;
    BlockingDeadline deadline(self);
    bool timedOut = false;
    // A sample a reader's history lets go may hold the last reference of a
    // deleted writer, freed once the readers' mutexes are left
    // (PRESPsEndpoint_release): one scope for the whole delivery.
    OVXEventDeferralScope freeWritersOutsideTheMutexes;
    for (std::size_t i = 0; i < readers->count; ++i) {
        PRESPsReaderSnapshot::Entry &e = readers->at(i);
        std::uint64_t roomEpoch = 0;
        // Only the last reader may take the caller's reference: the others
        // still need the change alive.
        bool *adopt = i + 1 == readers->count ? adopted : nullptr;
        // What a reader refused before goes to it first: a change owed to it
        // is owed behind them.
        bool owes = !e.skip && reliable && self->owedCount.load(std::memory_order_acquire) > 0 &&
                    PRESPsWriter_offerOwed(self, e.reader, worker);
        // Behind them the write waits for room as it would for its own,
        // up to the blocking time.
        while (owes && !timedOut) {
            timedOut = !PRESPsReader_waitForRoomUntil(e.reader, deadline.get());
            owes = PRESPsWriter_offerOwed(self, e.reader, worker);
        }
        while (!owes && !e.skip && !PRESPsReader_deliver(e.reader, change, reliable, &roomEpoch, now, worker, adopt)) {
            // Past the blocking time (for this reader or one before it) the
            // change is owed to the reader, offered again once it has room.
            owes = timedOut || !PRESPsReader_waitForRoom(e.reader, roomEpoch, deadline.get());
            timedOut = timedOut || owes;
            now = nullptr;
        }
        if (owes) {
            PRESPsWriter_owe(self, e.reader, change);
        }
        PRESPsEndpoint_release(e.reader, false);
    }
    return !timedOut;
}

bool PRESPsWriter_registerInstance(PRESPsWriter *self, std::uint32_t *failReason, DDS_InstanceHandle_t *handle,
                                   const void *sample, REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    PRESPsKey key{};
    if (self == nullptr || handle == nullptr || keyOf(self, sample, nullptr, &key) != PRES_RETCODE_OK) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    PendingKey newKey;
    if (self->keyed && !serializedKeyOf(self, sample, &newKey)) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_ERROR);
        return false;
    }
    bool didReplace = false;
    DDS_InstanceHandle_t replaced{};
    {
        REDALeafLock lock(self->mutex);
        if (!enabledLocked(self, failReason)) {
            return false;
        }
        PRESPsWriterInstance *found = self->instances.find(key);
        if (found == nullptr) {
            const DDS_Long instances = static_cast<DDS_Long>(self->instances.size());
            if (PRESPsEndpoint_limitReached(instances, self->qos.resource_limits.max_instances)) {
                if (!replaceInstanceLocked(self, &replaced)) {
                    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
                    return false;
                }
                didReplace = true;
            }
            if (addInstance(self, key, newKey.bytes) == nullptr) {
                PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
                return false;
            }
        } else {
            found->registered = true;
            if (!found->disposed) {
                PRESPsEndpoint_watchDeadlineLocked(self, *found);
            }
            PRESPsWriter_notePurgeLocked(self, *found);
        }
    }
    std::memcpy(handle->key_hash.value, key.value, 16);
    handle->key_hash.length = 16;
    handle->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    if (didReplace) {
        tellReplaced(self, replaced, worker);
    }
    return true;
}

bool PRESPsWriter_lookupInstance(PRESPsWriter *self, DDS_InstanceHandle_t *handle, const void *sample, REDAWorker *) {
    PRESPsKey key{};
    if (self == nullptr || handle == nullptr || keyOf(self, sample, nullptr, &key) != PRES_RETCODE_OK) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (self->instances.find(key) == nullptr) {
        *handle = PRES_NIL_INSTANCE_HANDLE;  // not known
        return true;
    }
    *handle = DDS_InstanceHandle_t{};
    std::memcpy(handle->key_hash.value, key.value, 16);
    handle->key_hash.length = 16;
    handle->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    return true;
}

bool PRESPsWriter_getKey(PRESPsWriter *self, std::uint32_t *failReason, void *keyHolder,
                         const DDS_InstanceHandle_t *handle, REDAWorker *) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || keyHolder == nullptr || handle == nullptr || handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    PRESPsKey key{};
    std::memcpy(key.value, handle->key_hash.value, sizeof key.value);
    std::vector<unsigned char> bytes;
    {
        REDALeafLock lock(self->mutex);
        if (!enabledLocked(self, failReason)) {
            return false;
        }
        const PRESPsWriterInstance *inst = self->instances.find(key);
        if (inst == nullptr) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
            return false;
        }
        try {
            bytes.assign(inst->serializedKey.data(), inst->serializedKey.data() + inst->serializedKey.size());
        } catch (const std::bad_alloc &) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
    }
    OVXCdrStream stream(static_cast<const unsigned char *>(bytes.data()), bytes.size(), OVXCdrEncodingVersion::XCDR1,
                        true);
    void *holder = keyHolder;
    REDALeafLock lock(self->keyHashMutex);
    if (bytes.empty() || self->plugin.deserializeKey == nullptr ||
        !self->plugin.deserializeKey(self->endpointData, &holder, nullptr, &stream, 1, 1, nullptr)) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_ERROR);
        return false;
    }
    return true;
}

void PRESPsWriter_forgetInstanceLocked(PRESPsWriter *w, PRESPsWriterInstance *inst) {
    dropInstanceHistory(w, *inst);
    deleteInstance(w, inst);
    w->space.notify_all();
}

void PRESPsWriter_tellRemoved(PRESPsWriter *w, REDAWorker *worker) { tellRemoved(w, worker); }

void PRESPsWriter_unregisterAll(PRESPsWriter *w, REDAWorker *worker) {
    std::vector<PRESPsKey> keys;
    {
        REDALeafLock lock(w->mutex);
        if (!w->enabled || !w->keyed || w->qos.writer_data_lifecycle.autodispose_unregistered_instances == 0) {
            return;
        }
        try {
            for (const PRESPsWriterInstance *inst : w->instances) {
                if (inst->registered) {
                    keys.push_back(inst->key);
                }
            }
        } catch (const std::bad_alloc &) {
            // The instances not listed go unregistered by their readers
            // when the writer leaves them.
        }
    }
    for (const PRESPsKey &key : keys) {
        DDS_InstanceHandle_t handle = PRES_NIL_INSTANCE_HANDLE;
        std::memcpy(handle.key_hash.value, key.value, sizeof key.value);
        handle.key_hash.length = 16;
        handle.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
        PRESWriteParams params{};
        params.handle = &handle;
        params.relatedIdentitySn = {-1, 0xffffffffu};  // relates to no sample
        params.remoteProductVersion = -1;
        std::uint32_t reason = PRES_RETCODE_OK;
        PRESPsWriter_writeInternal(w, &reason, PRES_PS_CHANGE_UNREGISTER, nullptr, &params, worker);
    }
    if (!keys.empty() && w->qos.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS) {
        // Readers of other processes take the disposes (up to the blocking
        // time) before they hear that the writer went: one that heard of it
        // first would end the instances without writers, and drop the
        // disposes of a writer it no longer knows.
        PRESPsRemote_waitForAcknowledgments(w, &w->qos.reliability.max_blocking_time);
    }
}

void PRESPsWriter_snapshotHistory(PRESPsWriter *w, std::vector<PRESPsChange *> *out) {
    REDALeafLock lock(w->mutex);
    const std::int64_t now = OVXOsapi_monotonicNs();
    for (PRESPsWriterInstance *inst : w->instances) {
        dropExpired(w, *inst, now);
        for (PRESPsChange *c = inst->oldest; c != nullptr; c = c->instanceNext) {
            PRESPsChange_addRef(c);
            out->push_back(c);
        }
    }
    std::sort(out->begin(), out->end(), [](const PRESPsChange *a, const PRESPsChange *b) {
        return a->sn.high != b->sn.high ? a->sn.high < b->sn.high : a->sn.low < b->sn.low;
    });
}

void PRESPsWriter_freeHistory(PRESPsWriter *w) {
    std::vector<void *> samples;
    {
        REDALeafLock lock(w->mutex);
        w->instances.clear([w](PRESPsWriterInstance *inst) {
            dropInstanceHistory(w, *inst);
            giveBackInstance(w, inst);
        });
        w->removedCookies.clear();  // the writer goes: no listener is told
        samples.swap(w->loans);
        samples.insert(samples.end(), w->freeLoans.begin(), w->freeLoans.end());
        w->freeLoans.clear();
    }
    for (void *s : samples) {
        if (w->plugin.destroySample != nullptr) {
            w->plugin.destroySample(w->endpointData, s);
        }
    }
}

namespace {}  // namespace
