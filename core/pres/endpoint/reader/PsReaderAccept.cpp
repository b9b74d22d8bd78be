// The reader's accept path: a writer's change through the content filter,
// lifespan, time-based filter, destination order, ownership, resource
// limits and history depth into the cache, and the statuses, conditions and
// listeners told once a delivery is in. Its own file because it is the one
// path writers drive, under their own locks.
#include <algorithm>
#include <new>
#include <utility>

#include "core/log/AdvLogger.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/endpoint/reader/PsReaderCache.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/reda/LockOrder.h"

using namespace prespsreader;

namespace {

PRESPsReaderInstance *findOrAddInstance(PRESPsReader *r, const PRESPsKey &key, bool *rejectedByLimit, bool *created) {
    if (PRESPsReaderInstance *inst = r->instances.find(key)) {
        return inst;
    }
    *created = true;
    const DDS_Long instances = static_cast<DDS_Long>(r->instances.size());
    if (PRESPsEndpoint_limitReached(instances, r->qos.resource_limits.max_instances)) {
        *rejectedByLimit = true;
        return nullptr;
    }
    const std::uint32_t index = r->instancePool.allocate();
    if (index == PRESPsReaderInstancePool::NONE) {
        return nullptr;
    }
    auto *inst = new (r->instancePool.storage(index)) PRESPsReaderInstance;
    inst->poolIndex = index;
    inst->key = key;
    inst->seq = r->nextInstanceSeq++;
    if (!r->instances.insert(inst)) {
        deleteInstance(r, inst);
        return nullptr;
    }
    if (r->lastInstance != nullptr) {
        inst->prevInstance = r->lastInstance->poolIndex;
        r->lastInstance->nextInstance = index;
    } else {
        r->firstInstance = inst;
    }
    r->lastInstance = inst;
    return inst;
}

void reject(PRESPsReader *r, const PRESPsKey &key, PRESSampleRejectedReason reason) {
    PRESPsStatus_addCount(1, r->rejected.totalCount, r->rejected.totalCountChange);
    r->rejected.lastReason = reason;
    std::memcpy(r->rejected.lastInstanceHandle.key_hash.value, key.value, 16);
    r->rejected.lastInstanceHandle.key_hash.length = 16;
    r->rejected.lastInstanceHandle.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    PRESPsEndpoint_raiseLocked(r, PRES_STATUS_SAMPLE_REJECTED);
}

// A reliable writer's change that finds no room goes back to its writer,
// which offers it again (at every retry of the protocol and after every
// take) until it fits. It counts as rejected once, at its first refusal:
// the count tells the samples turned away, not the attempts, and does not
// grow while a writer waits on a reader that never takes. A writer's
// changes come in order, so one entry per writer, its last refused change,
// is enough. Under the reader's mutex.
void rejectForRoom(PRESPsReader *r, const PRESPsChange *change, PRESSampleRejectedReason reason, std::uint32_t &raised,
                   PRESSampleRejectedStatus &rejected) {
    OVX_ASSERT_HELD(r->mutex);
    auto it = std::find_if(r->refusedForRoom.begin(), r->refusedForRoom.end(),
                           [change](const auto &e) { return OVXOsapiGuid_equals(e.writer, change->writerGuid); });
    if (it != r->refusedForRoom.end() && it->sn.high == change->sn.high && it->sn.low == change->sn.low) {
        return;
    }
    if (it != r->refusedForRoom.end()) {
        it->sn = change->sn;
    } else {
        // Writers that left while refused leave their entry: a bounded list
        // forgets the oldest, whose next refusal would merely count again.
        if (r->refusedForRoom.size() >= kPRESPsReaderRefusedWriters) {
            r->refusedForRoom.erase(r->refusedForRoom.begin());
        }
        try {
            r->refusedForRoom.push_back({change->writerGuid, change->sn});
        } catch (const std::bad_alloc &) {
            // Counted again at its next refusal.
        }
    }
    reject(r, change->key, reason);
    raised |= PRES_STATUS_SAMPLE_REJECTED;
    rejected = r->rejected;
}

// A change of the writer found room: its next refusal is a new sample.
void forgetRefusal(PRESPsReader *r, const MIGRtpsGuid &writer) {
    if (!r->refusedForRoom.empty()) {
        std::erase_if(r->refusedForRoom, [&writer](const auto &e) { return OVXOsapiGuid_equals(e.writer, writer); });
    }
}

// Content filter on the deserialized form; true keeps the change.
bool passesFilter(PRESPsReader *r, const PRESPsChange *c, PRESPsSampleFilterFunction filter, void *data) {
    if (filter == nullptr || c->kind != PRES_PS_CHANGE_WRITE) {
        return true;
    }
    void *sample = deserialize(r, c);
    if (sample == nullptr) {
        return false;
    }
    const PRESFilterSampleInfo info = PRESPsChange_filterInfo(c);
    const bool keep = filter(data, sample, &info);
    r->plugin.returnSample(r->endpointData, sample);
    return keep;
}

constexpr std::uint16_t kEncapsulationCdrLe = 0x0001;

// Keeps the instance's key from the first change that carries it: the key
// serialized alone when the plug-in can (or as a dispose or unregister
// brought it), else the whole serialized sample.
// Called with the reader's mutex; a failure leaves the key for a later write.
void keepKey(PRESPsReader *r, PRESPsReaderInstance *inst, const PRESPsChange *c) {
    OVX_ASSERT_HELD(r->mutex);
    if (!r->keyed || !inst->serializedKey.empty()) {
        return;
    }
    if (c->payloadLength == 0) {
        PRESPsReader_keepFedKeyI(r, inst, PRESPsChange_rareView(c).feedSample);
        return;
    }
    try {
        if (c->kind != PRES_PS_CHANGE_WRITE) {
            // A dispose or unregister that carries data carries the key.
            inst->serializedKey.assign(c->payload, c->payloadLength);
            inst->serializedKeyIsSample = false;
            return;
        }
        if (r->plugin.serializeKey != nullptr && r->plugin.deserializeKey != nullptr) {
            void *sample = deserialize(r, c);
            if (sample == nullptr) {
                return;
            }
            // The key members alone take no more than the whole sample but
            // for the padding their new places may need.
            std::vector<unsigned char> key(c->payloadLength + 64u);
            OVXCdrStream stream(key.data(), key.size(), OVXCdrEncodingVersion::XCDR1, true);
            const bool ok =
                r->plugin.serializeKey(r->endpointData, sample, &stream, 1, kEncapsulationCdrLe, 1, nullptr) != 0 &&
                !stream.failed();
            r->plugin.returnSample(r->endpointData, sample);
            if (ok) {
                // On an exhausted heap the key waits for a later write.
                inst->serializedKey.assign(key.data(), stream.position());
                inst->serializedKeyIsSample = false;
                return;
            }
        }
        inst->serializedKey.assign(c->payload, c->payloadLength);
        inst->serializedKeyIsSample = true;
    } catch (const std::bad_alloc &) {
        inst->serializedKey.clear();
    }
}

// Runs the reader's content filter on a write with no lock of the reader
// held (the filter is the application's code); true keeps the change.
bool keptByContentFilter(PRESPsReader *r, const PRESPsChange *change) {
    if (r->filter == nullptr || change->kind != PRES_PS_CHANGE_WRITE) {
        return true;
    }
    r->filterUsers.fetch_add(1);
    const bool keep = !r->filterClosed.load() && passesFilter(r, change, r->filter, r->filterData);
    OVX_ASSERT(r->filterUsers.load() > 0);
    if (r->filterUsers.fetch_sub(1) == 1 && r->filterClosed.load()) {
        r->filterUsers.notify_all();
    }
    return keep;
}

// The reader's status changes to its status condition, with its mutex held;
// the wake, if one is owed, goes to `wakes`.
void updateStatusConditionLocked(PRESPsReader *r, PRESConditionWakes *wakes) {
    OVX_ASSERT_HELD(r->mutex);
    if (PRESStatusCondition_storeStatusChangesI(r->statusCondition, r->statusChanges)) {
        PRESConditionWakes_add(wakes, r->statusCondition);
    }
}

// Whether a reliable KEEP_ALL reader has room for every write of a set now,
// and in *ever whether an empty cache would have: a set that can never fit
// is filed with rejections rather than waited for. Without room, *blocking
// is the write that does not fit and *reason the limit it meets. Under the
// reader's mutex.
bool roomForSet(const PRESPsReader *r, PRESPsChange *const *changes, std::size_t count, bool *ever,
                PRESPsChange **blocking, PRESSampleRejectedReason *reason) {
    const PRESEndpointResourceLimits &rl = r->qos.resource_limits;
    auto over = [](DDS_Long have, DDS_Long adding, DDS_Long limit) { return limit >= 0 && have + adding > limit; };
    DDS_Long writes = 0;
    bool room = true;
    *ever = true;
    *blocking = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        if (changes[i]->kind != PRES_PS_CHANGE_WRITE) {
            continue;
        }
        if (writes++ == 0) {
            *blocking = changes[i];
            *reason = PRES_REJECTED_BY_SAMPLES_LIMIT;
        }
        bool first = true;
        DDS_Long sameKey = 0;
        for (std::size_t j = 0; j < count; ++j) {
            if (changes[j]->kind == PRES_PS_CHANGE_WRITE && changes[j]->key == changes[i]->key) {
                first = first && j >= i;
                ++sameKey;
            }
        }
        if (!first) {
            continue;
        }
        const PRESPsReaderInstance *inst = r->instances.find(changes[i]->key);
        const DDS_Long have = inst != nullptr ? inst->count : 0;
        if (room && over(have, sameKey, rl.max_samples_per_instance)) {
            room = false;
            *blocking = changes[i];
            *reason = PRES_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT;
        }
        *ever = *ever && !over(0, sameKey, rl.max_samples_per_instance);
    }
    room = room && !over(r->sampleCount, writes, rl.max_samples);
    *ever = *ever && !over(0, writes, rl.max_samples);
    return room;
}

// Memory for every change of a set that goes in whole, taken ahead: a
// record for each (left among the reader's spares, which filing uses
// first) and storage for each instance the reader lacks, so that no change
// meets an exhausted heap once the first of the set is filed. False when
// the heap has no room; what was taken stays spare. Under the reader's
// mutex.
bool reserveForSet(PRESPsReader *r, PRESPsChange *const *changes, std::size_t count) {
    std::size_t newKeys = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bool seen = r->instances.find(changes[i]->key) != nullptr;
        for (std::size_t j = 0; j < i && !seen; ++j) {
            seen = changes[j]->key == changes[i]->key;
        }
        newKeys += seen ? 0 : 1;
    }
    const std::size_t instances = r->instances.size() + newKeys;
    if (newKeys > 0 && (!r->instances.reserve(instances) || !r->instancePool.reserve(instances))) {
        return false;
    }
    PRESPsReaderSample *taken = nullptr;
    std::size_t have = 0;
    for (; have < count; ++have) {
        void *block = newSampleBlock(r);
        if (block == nullptr) {
            break;
        }
        auto *spare = new (block) PRESPsReaderSample();
        spare->next = taken;
        taken = spare;
    }
    while (taken != nullptr) {
        PRESPsReaderSample *next = taken->next;
        taken->next = r->spareSamples;
        r->spareSamples = taken;
        taken = next;
    }
    return have == count;
}

// Exclusive ownership: the strongest live writer owns the instance, and
// only its changes go in. A weaker one still writes or disposes it: it
// stays one of its live writers, so that the owner's leaving leaves the
// instance with a writer. True when the change is the owner's.
bool ownsInstance(PRESPsReaderInstance *inst, const PRESPsChange *change) {
    PRESPsReaderInstanceRare *own = rareOf(inst);
    if (own == nullptr) {
        return false;  // no room to remember who owns it
    }
    if (OVXOsapiGuid_equals(own->owner, change->writerGuid)) {
        own->ownerStrength = change->ownershipStrength;  // it may have changed since it took over
        return true;
    }
    if (own->ownerStrength < 0 || change->ownershipStrength > own->ownerStrength || !hasWriter(inst, own->owner)) {
        own->owner = change->writerGuid;
        own->ownerStrength = change->ownershipStrength;
        return true;
    }
    if (!hasWriter(inst, change->writerGuid)) {
        // On an exhausted heap, counted when it next writes.
        inst->liveWriters.add(change->writerGuid);
    }
    return false;
}

// KEEP_LAST at the instance's depth: its oldest sample makes room for its
// next. True when one went.
bool replaceAtDepth(PRESPsReader *r, PRESPsReaderInstance *inst) {
    const DDS_Long depth = r->qos.history.depth > 0 ? r->qos.history.depth : 1;
    if (r->qos.history.kind == PRES_KEEP_ALL_HISTORY_QOS || inst->count < depth || inst->head == nullptr) {
        return false;
    }
    PRESPsReaderSample *old = inst->head;
    unlinkSample(r, old);
    freeSample(r, old);
    return true;
}

// Whether a KEEP_LAST instance has room for the change: at its depth the
// change replaces the instance's oldest sample; below it, a write that
// meets max_samples is rejected (counted) and the samples held stay. A
// change without data is never turned away: it tells a state change.
bool roomKeepingLast(PRESPsReader *r, PRESPsReaderInstance *inst, const PRESPsChange *change, std::uint32_t &raised,
                     PRESSampleRejectedStatus &rejected) {
    if (replaceAtDepth(r, inst)) {
        return true;
    }
    if (change->kind == PRES_PS_CHANGE_WRITE &&
        PRESPsEndpoint_limitReached(r->sampleCount, r->qos.resource_limits.max_samples)) {
        reject(r, change->key, PRES_REJECTED_BY_SAMPLES_LIMIT);
        raised |= PRES_STATUS_SAMPLE_REJECTED;
        rejected = r->rejected;
        return false;
    }
    return true;
}

// Files the change into block (newSampleBlock) as the instance's newest
// sample, its states already applied.
void fileSample(PRESPsReader *r, PRESPsReaderInstance *inst, PRESPsChange *change, void *block,
                std::int64_t receptionNs, bool *adopted) {
    keepKey(r, inst, change);
    forgetRefusal(r, change->writerGuid);
    auto *s = new (block) PRESPsReaderSample();
    if (adopted != nullptr && !*adopted) {
        *adopted = true;  // the caller's reference is the sample's now
    } else {
        PRESPsChange_addRef(change);
    }
    s->change = change;
    s->instance = inst;
    s->receptionNs = receptionNs;
    s->disposedGeneration = inst->disposedGeneration;
    s->noWritersGeneration = inst->noWritersGeneration;
    linkSample(r, s);
    PRESPsReader_noteSampleCountLocked(r);
    s->queryMatches = queryMatchesOf(r, change, inst);
    tallySample(r, s, 1);
}

// An unregister: its writer leaves the instance, whatever the ownership,
// the order of source timestamps or the resource limits, so that the
// instance ends without writers once its last one left. Only that change
// of state makes a sample (without data); an instance the reader does not
// hold is left unknown.
void acceptUnregister(PRESPsReader *r, PRESPsChange *change, std::int64_t receptionNs, std::uint32_t &raised,
                      bool *adopted) {
    PRESPsReaderInstance *inst = r->instances.find(change->key);
    if (inst == nullptr) {
        return;
    }
    removeWriter(inst, change->writerGuid);
    if (inst->rare != nullptr && OVXOsapiGuid_equals(inst->rare->owner, change->writerGuid)) {
        // The owner left: the next writer to write takes the instance over.
        inst->rare->owner = MIGRtpsGuid{};
        inst->rare->ownerStrength = -1;
    }
    if (inst->liveWriters.empty() && inst->instanceState == PRES_ALIVE_INSTANCE_STATE) {
        replaceAtDepth(r, inst);
        // On an exhausted heap the instance stays as it is (a lost writer's
        // caller ends it without a sample).
        if (void *block = newSampleBlock(r)) {
            changeInstance(r, inst, [inst] { inst->instanceState = PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE; });
            fileSample(r, inst, change, block, receptionNs, adopted);
            raised |= PRES_STATUS_DATA_AVAILABLE;
        }
    }
    freeInstanceIfEmpty(r, inst);
}

}  // namespace

namespace prespsreader {

bool acceptLocked(PRESPsReader *r, PRESPsChange *change, bool reliableWriter, const PRESPsNow &now,
                  std::uint32_t &raised, PRESSampleRejectedStatus &rejected, bool *adopted) {
    OVX_ASSERT_HELD(r->mutex);
    const std::int64_t nowNs = now.monotonicNs;
    if (change->kind == PRES_PS_CHANGE_UNREGISTER) {
        acceptUnregister(r, change, now.stampNs, raised, adopted);
        return true;
    }
    bool byLimit = false;
    bool created = false;
    bool waitsForRoom = false;
    bool accept = change->expiresAt >= nowNs;
    // A reliable pair loses nothing: the writer waits for room (or for the
    // memory a full heap did not have) and offers the change again.
    const auto refuse = [&](PRESSampleRejectedReason reason, bool mayWait) {
        accept = false;
        waitsForRoom = mayWait && reliableWriter && r->qos.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS;
        if (waitsForRoom) {
            rejectForRoom(r, change, reason, raised, rejected);
        } else {
            reject(r, change->key, reason);
            raised |= PRES_STATUS_SAMPLE_REJECTED;
            rejected = r->rejected;
        }
    };
    PRESPsReaderInstance *inst = findOrAddInstance(r, change->key, &byLimit, &created);
    if (inst == nullptr) {
        refuse(PRES_REJECTED_BY_INSTANCES_LIMIT, !byLimit);
    } else {
        const bool isWrite = change->kind == PRES_PS_CHANGE_WRITE;
        // Time-based filter: at most one write per period and instance.
        const std::int64_t period = OVXNtpTime_toNanosec(r->qos.time_based_filter);
        if (isWrite && period > 0 && inst->accepted && nowNs - inst->lastAcceptedNs < period) {
            accept = false;
        }
        // Destination order by source timestamp: older than the newest
        // write or dispose accepted is dropped, so that a write older than
        // a dispose brings nothing back to life.
        if (accept && r->qos.destination_order.kind == PRES_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS &&
            before(change->sourceTimestamp, inst->lastSourceTimestamp())) {
            accept = false;
        }
        if (accept && r->qos.ownership.kind == PRES_EXCLUSIVE_OWNERSHIP_QOS) {
            accept = ownsInstance(inst, change);
        }
        const bool keepAll = r->qos.history.kind == PRES_KEEP_ALL_HISTORY_QOS;
        const PRESEndpointResourceLimits &rl = r->qos.resource_limits;
        if (accept && isWrite && keepAll) {
            const PRESSampleRejectedReason reason =
                PRESPsEndpoint_limitReached(inst->count, rl.max_samples_per_instance)
                    ? PRES_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT
                : PRESPsEndpoint_limitReached(r->sampleCount, rl.max_samples) ? PRES_REJECTED_BY_SAMPLES_LIMIT
                                                                              : PRES_NOT_REJECTED;
            if (reason != PRES_NOT_REJECTED) {
                refuse(reason, true);
            }
        }
        if (accept && !keepAll) {
            accept = roomKeepingLast(r, inst, change, raised, rejected);
        }
        void *block = accept ? newSampleBlock(r) : nullptr;
        if (accept && block == nullptr) {
            // No memory for the sample: refused as by a full cache, never
            // dropped unsaid (PRESPsReader_deliverSet logs it).
            refuse(PRES_REJECTED_BY_SAMPLES_LIMIT, true);
        }
        if (block != nullptr) {
            // Instance state first: a write revives, a dispose ends the
            // instance's life; either registers its writer with it.
            if (inst->instanceState != PRES_ALIVE_INSTANCE_STATE && isWrite) {
                revive(r, inst);
            }
            if (!hasWriter(inst, change->writerGuid)) {
                // On an exhausted heap the writer is counted when it next
                // writes.
                inst->liveWriters.add(change->writerGuid);
                forgetLostWriter(inst, change->writerGuid);
            }
            if (change->kind == PRES_PS_CHANGE_DISPOSE) {
                changeInstance(r, inst, [inst] { inst->instanceState = PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE; });
                if (change->unregisters) {
                    // A writer that disposes what it unregisters leaves the
                    // instance with the same change.
                    removeWriter(inst, change->writerGuid);
                }
            }
            inst->setLastSourceTimestamp(change->sourceTimestamp);
            fileSample(r, inst, change, block, now.stampNs, adopted);
            raised |= PRES_STATUS_DATA_AVAILABLE;
            if (isWrite) {
                inst->accepted = true;
                inst->lastAcceptedNs = nowNs;
                inst->lastWriteNs = nowNs;
                PRESPsEndpoint_watchDeadlineLocked(r, *inst);
            }
        }
        if (created && inst->count == 0) {
            // Nothing of the new instance was kept: it was never there.
            inst->liveWriters.clear();
            inst->instanceState = PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
        }
        freeInstanceIfEmpty(r, inst);
    }
    return !waitsForRoom;
}

ShortageOnLeaving::~ShortageOnLeaving() {
    if (ranOut || OVXOsapiHeap_getThreadFailureCount() != before) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsReader", OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, what);
    }
}

}  // namespace prespsreader

bool PRESPsReader_deliver(PRESPsReader *r, PRESPsChange *change, bool reliableWriter, std::uint64_t *roomEpoch,
                          const PRESPsNow *now, REDAWorker *worker, bool *adopted) {
    return PRESPsReader_deliverSet(r, &change, 1, reliableWriter, roomEpoch, now, worker, adopted);
}

bool PRESPsReader_deliverSet(PRESPsReader *r, PRESPsChange **changes, std::size_t count, bool reliableWriter,
                             std::uint64_t *roomEpoch, const PRESPsNow *givenNow, REDAWorker *worker, bool *adopted) {
    // The content filter (application code) runs before the mutex is
    // taken: the kept changes move to the front, in their order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (keptByContentFilter(r, changes[i])) {
            std::swap(changes[kept++], changes[i]);
        }
    }
    if (kept == 0) {
        return true;
    }
    // Their instances are looked up under the mutex: the buckets can be on
    // their way meanwhile.
    for (std::size_t i = 0; i < kept; ++i) {
        r->instances.prefetch(changes[i]->key);
    }
    std::uint32_t raised = 0;
    PRESSampleRejectedStatus rejected{};
    // The reader's listener table, copied only when it may be called (it is
    // large, and most deliveries call none of it): the empty one otherwise.
    static const PRESPsEndpointListener kNoListener{};
    PRESPsEndpointListener ownCopy;
    const PRESPsEndpointListener *own = &kNoListener;
    const ShortageOnLeaving shortage{"received samples"};
    // Declared before the mutex is taken: what it holds runs after it is
    // given back, on every way out.
    PRESConditionWakes wakes;
    // The set waits for room (it was refused back to its writer).
    bool refused = false;
    {
        REDALeafLock lock(r->mutex);
        if (r->deleted || !r->enabled) {
            return true;
        }
        const bool reliablePair = reliableWriter && r->qos.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS;
        const bool waitsForRoom = reliablePair && r->qos.history.kind == PRES_KEEP_ALL_HISTORY_QOS;
        if (kept > 1 && waitsForRoom) {
            // A set goes in whole or waits whole: refusing midway would show
            // its first part.
            bool ever = true;
            PRESPsChange *blocking = nullptr;
            PRESSampleRejectedReason reason = PRES_NOT_REJECTED;
            if (!roomForSet(r, changes, kept, &ever, &blocking, &reason) && ever) {
                rejectForRoom(r, blocking, reason, raised, rejected);
                refused = true;
            }
            reliableWriter = false;
        }
        if (kept > 1 && reliablePair && !refused && !reserveForSet(r, changes, kept)) {
            // Without memory for all of it the set waits whole, as for room.
            rejectForRoom(r, changes[0], PRES_REJECTED_BY_SAMPLES_LIMIT, raised, rejected);
            refused = true;
        }
        // One reading of the clocks (or the writer's) serves the reception
        // stamp, lifespan, filter and deadline.
        const PRESPsNow now = givenNow != nullptr ? *givenNow : PRESPsClock_now(r->service);
        // A refusal can only be the first change's: a set that may wait was
        // checked whole above.
        for (std::size_t i = 0; i < kept && !refused; ++i) {
            refused = !acceptLocked(r, changes[i], reliableWriter, now, raised, rejected, adopted);
        }
        if (refused) {
            *roomEpoch = r->roomEpoch;
            if (raised == 0) {
                return false;  // a retry of a change already counted
            }
        }
        PRESPsEndpoint_raiseLocked(r, raised);
        updateTriggers(r, &wakes);
        if (raised != 0) {
            updateStatusConditionLocked(r, &wakes);
            if ((r->listener.mask & raised) != 0) {
                ownCopy = r->listener;
                own = &ownCopy;
            }
        }
    }
    PRESConditionWakes_run(&wakes);
    // Statuses, conditions and listeners once the whole set is in.
    if (raised == 0) {
        return !refused;
    }
    if ((raised & PRES_STATUS_SAMPLE_REJECTED) != 0) {
        PRESPsEndpoint_callListener(r, *own, PRES_STATUS_SAMPLE_REJECTED, PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REJECTED,
                                    &rejected, worker);
    }
    // Data on readers, when the subscriber side listens for it, takes the
    // place of data available.
    if ((raised & PRES_STATUS_DATA_AVAILABLE) != 0) {
        PRESPsEndpoint_tellData(r, *own, worker);
    }
    return !refused;
}

bool PRESPsReader_waitForRoomUntil(PRESPsReader *r, std::int64_t deadlineNs) {
    constexpr std::int64_t kSliceNs = 5 * 1000000LL;
    const std::int64_t now = OVXOsapi_monotonicNs();
    if (now >= deadlineNs) {
        return false;
    }
    std::unique_lock<std::mutex> lock(r->mutex);
    const std::uint64_t epoch = r->roomEpoch;
    ++r->roomWaiters;
    r->room.wait_until(lock, PRESPsClock_steadyAt(std::min(deadlineNs, now + kSliceNs)),
                       [r, epoch] { return r->deleted || r->roomEpoch != epoch; });
    --r->roomWaiters;
    return true;
}

bool PRESPsReader_waitForRoom(PRESPsReader *r, std::uint64_t roomEpoch, std::int64_t deadlineNs) {
    std::unique_lock<std::mutex> lock(r->mutex);
    ++r->roomWaiters;
    const bool room = r->room.wait_until(lock, PRESPsClock_steadyAt(deadlineNs),
                                         [r, roomEpoch] { return r->deleted || r->roomEpoch != roomEpoch; });
    --r->roomWaiters;
    return room;
}
