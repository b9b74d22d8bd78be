// The reader's record around its cache: enabling, QoS changes, the content
// filter's lifetime, read and query conditions with their tallies, the
// reader's statuses, and the cache's end with the reader.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <new>
#include <utility>

#include "core/log/AdvLogger.h"
#include "core/pres/endpoint/PsStatus.h"
#include "core/pres/endpoint/reader/PsReaderCache.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/reda/LockOrder.h"

using namespace prespsreader;

namespace {

// What a live reader's cache and matching were built on.
bool sameFixedPolicies(const PRESPsReaderQos &a, const PRESPsReaderQos &b) {
    // The policies compared here are the ones setQos does not copy into an enabled reader, so a
    // policy added to one list must stay out of the other.
    return a.durability.kind == b.durability.kind && a.reliability.kind == b.reliability.kind &&
           a.history.kind == b.history.kind && a.history.depth == b.history.depth &&
           a.resource_limits.max_samples == b.resource_limits.max_samples &&
           a.resource_limits.max_instances == b.resource_limits.max_instances &&
           a.resource_limits.max_samples_per_instance == b.resource_limits.max_samples_per_instance &&
           a.ownership.kind == b.ownership.kind && a.destination_order.kind == b.destination_order.kind;
}

// Keeps filters from starting and waits for those still running.
void closeContentFilter(PRESPsReader *r) {
    // Closing comes before the count is read, while the accept path raises the count before it
    // looks at the flag. Whichever side comes second sees the other: the filter is skipped, or its
    // user is waited for here.
    r->filterClosed.store(true);
    // The wait returns once the count differs from the value passed, so it is read again until it
    // is zero. With two users, the first to leave takes it from 2 to 1 and wakes nobody; the
    // second takes it to 0, sees the flag and notifies.
    for (int users = r->filterUsers.load(); users != 0; users = r->filterUsers.load()) {
        r->filterUsers.wait(users);
    }
}

// Evaluates one query or index condition over the whole cache (a new
// condition or new parameters).
void recountQuery(PRESPsReader *r, PRESPsReaderCondition *q) {
    // Both callers hold the reader's mutex, which keeps the instance and sample lists still during
    // the walk. The tally restarts at zero because every cached sample is counted again.
    q->tally = PRESPsStateTally{};
    for (PRESPsReaderInstance *inst = r->firstInstance; inst != nullptr;
         inst = PRESPsReader_instanceAt(r, inst->nextInstance)) {
        for (PRESPsReaderSample *s = inst->head; s != nullptr; s = s->next) {
            // Cleared before the test, so that a sample that matched the old parameters loses the
            // bit when it fails the new ones. The bits of other conditions stay as they are.
            s->queryMatches &= ~q->queryBit;
            if (matchesOf(r, s->change, inst, q->queryBit) != 0) {
                s->queryMatches |= q->queryBit;
                // The first index is 0 for a read sample and 1 for an unread one, followed by the
                // view and instance states. These are the sample's states now, so a sample read
                // earlier is counted as read.
                q->tally.n[s->read ? 0 : 1][stateIndex(inst->viewState)][stateIndex(inst->instanceState)] += 1;
            }
        }
    }
}

// A new sample of the plug-in's with the instance's key and every other
// member at its default: what a query filter sees of a change without data.
// NULL when the key is not known as the key alone (the change is then kept
// by no filter) or the plug-in cannot make or read it. Released with
// destroySample.
void *keySampleOf(PRESPsReader *r, const PRESPsReaderInstance *inst) {
    const PRESTypePlugin &p = r->plugin;
    // A keyed reader needs the key stored alone and a plug-in that can read it back; a stored
    // whole sample will not do. A reader without keys needs just the pair that makes and destroys
    // samples.
    if (p.createSample == nullptr || p.destroySample == nullptr ||
        (r->keyed && (inst->serializedKey.empty() || inst->serializedKeyIsSample || p.deserializeKey == nullptr))) {
        return nullptr;
    }
    void *sample = p.createSample(r->endpointData);
    // Without keys the default sample is already complete. A failed creation leaves here too, as
    // the null the caller expects.
    if (sample == nullptr || !r->keyed) {
        return sample;
    }
    OVXCdrStream stream(inst->serializedKey.data(), inst->serializedKey.size(), OVXCdrEncodingVersion::XCDR1, true);
    int drop = 0;
    // The plug-in gets the address of a second pointer, so that sample still names what
    // createSample returned, for the return and for the release.
    void *holder = sample;
    if (p.deserializeKey(r->endpointData, &holder, &drop, &stream, 1, 1, nullptr) == 0) {
        // The caller sees null and has nothing to release, so the half-filled sample is destroyed
        // here.
        p.destroySample(r->endpointData, sample);
        return nullptr;
    }
    return sample;
}

}  // namespace

namespace prespsreader {

// Tests the change against the conditions named in bits and returns the subset that keeps it. The
// index record and the deserialized sample are each made at most once, when a condition first
// needs them, and then shared by the rest.
std::uint32_t matchesOf(PRESPsReader *r, const PRESPsChange *c, const PRESPsReaderInstance *inst, std::uint32_t bits) {
    const bool hasData = c->kind == PRES_PS_CHANGE_WRITE;
    std::uint32_t kept = 0;
    void *sample = nullptr;
    bool deserialized = false;
    DDS_SampleInfo record;
    bool recorded = false;
    // Each round drops the lowest set bit. With bits 0b1010 the slots visited are 1 and then 3,
    // after which rest is zero.
    for (std::uint32_t rest = bits; rest != 0; rest &= rest - 1) {
        // A bit passed in must have its condition in the table: the slot is used without a null
        // test. Adding and removing a condition therefore change slot and bit together under the
        // mutex.
        const PRESPsReaderCondition *q = (*r->queryConditions)[std::countr_zero(rest)];
        // An index condition compares the change's record with its key and needs no sample, so it
        // can match even when the data cannot be deserialized.
        if (q->index != nullptr) {
            if (!recorded) {
                record = DDS_SampleInfo{};
                PRESPsChange_fillRecord(&record, c);
                recorded = true;
            }
            if (q->index->compare(&record, &q->indexKey) == 0) {
                kept |= q->queryBit;
            }
            continue;
        }
        // The flag is kept apart from the pointer so that a failed attempt, which leaves sample
        // null, is not repeated for every further condition.
        if (!deserialized) {
            sample = hasData ? deserialize(r, c) : keySampleOf(r, inst);
            deserialized = true;
        }
        // No sample means that this filter does not match, but the loop goes on because a later
        // bit may belong to an index condition.
        if (sample == nullptr) {
            continue;
        }
        const PRESFilterSampleInfo info = PRESPsChange_filterInfo(c);
        if (q->filter(q->filterData, sample, &info)) {
            kept |= q->queryBit;
        }
    }
    // The release follows the sample's origin: one from deserialize goes back through
    // returnSample, one from keySampleOf through destroySample.
    if (sample != nullptr) {
        (hasData ? r->plugin.returnSample : r->plugin.destroySample)(r->endpointData, sample);
    }
    return kept;
}

}  // namespace prespsreader

// The endpoint's enabling gets two steps from the reader: prepareLocked, which sets up pools and
// tables and can fail with a reason, and the start of the deadline and purge work, which reports
// nothing.
bool PRESPsReader_enable(PRESPsReader *self, std::uint32_t *failReason, REDAWorker *worker) {
    const auto prepareLocked = [self, failReason] {
        const PRESEndpointResourceLimits &rl = self->qos.resource_limits;
        // The record pools grow in bounded steps that fill the heap's
        // blocks: a large cache does not double what it holds idle. Their
        // first chunks hold the initial counts, made with the first sample
        // and instance: a reader that receives nothing holds none.
        self->samplePool.plan(static_cast<std::size_t>(rl.initial_samples > 0 ? rl.initial_samples : 1));
        // An initial count of zero or less is planned as one, so the pool is never planned for
        // nothing.
        self->instancePool.plan(static_cast<std::size_t>(rl.initial_instances > 0 ? rl.initial_instances : 1));
        if (!self->instances.reserve(static_cast<std::size_t>(rl.initial_instances > 0 ? rl.initial_instances : 1))) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
        try {
            // These are starting capacities, not limits. They report an exhausted heap by
            // throwing, while the instance table above returns false; the caller gets the same
            // reason for both.
            self->writers.reserve(8);
            self->loans.reserve(4);
            self->freeLoans.reserve(4);
        } catch (const std::bad_alloc &) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
        return true;
    };
    return PRESPsEndpoint_enable(
        self, failReason, prepareLocked,
        [self] {
            PRESPsReader_startDeadline(self);
            PRESPsReader_startPurges(self);
        },
        worker);
}

// Takes a filter until the reader is enabled. The accept path reads filter and filterData without
// this mutex, so they must not be replaced once changes arrive.
bool PRESPsReader_setContentFilter(PRESPsReader *self, PRESPsSampleFilterFunction filter, void *data) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (self->enabled || self->deleted) {
        return false;
    }
    self->filter = filter;
    self->filterData = data;
    return true;
}

bool PRESPsReader_setQos(PRESPsReader *self, std::uint32_t *failReason, const PRESPsReaderQos *qos,
                         REDAWorker *worker) {
    const bool changed = PRESPsEndpoint_changeQos(
        self, failReason, qos, sameFixedPolicies,
        [&](bool enabled) {
            // Before enabling, nothing has been built on the policies and the whole record is
            // taken. Afterwards just the listed policies are: a new initial_samples, for example,
            // is neither compared by sameFixedPolicies nor copied here.
            if (!enabled) {
                self->qos = *qos;
            } else {
                self->qos.deadline = qos->deadline;
                self->qos.latency_budget = qos->latency_budget;
                self->qos.liveliness = qos->liveliness;
                self->qos.time_based_filter = qos->time_based_filter;
                self->qos.autopurge_nowriter_samples_delay = qos->autopurge_nowriter_samples_delay;
                self->qos.autopurge_disposed_samples_delay = qos->autopurge_disposed_samples_delay;
                self->qos.autopurge_disposed_instances_delay = qos->autopurge_disposed_instances_delay;
                self->qos.autopurge_nowriter_instances_delay = qos->autopurge_nowriter_instances_delay;
                self->qos.user_data = qos->user_data;
            }
            // The record's lists belong to the caller: the reader keeps copies.
            PRESPsReader_ownQosLists(self, &self->qos);
        },
        PRESPsReader_restartDeadline, worker);
    if (changed) {
        // A lifecycle delay made finite purges the instances that end from
        // then on.
        PRESPsReader_startPurges(self);
    }
    return changed;
}

bool PRESPsReader_hasSamples(PRESPsReader *self, std::uint32_t sampleMask, std::uint32_t viewMask,
                             std::uint32_t instanceMask) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // Answered from the counts kept by sample, view and instance state, so the cache is not walked
    // however many samples it holds.
    return tallyMatches(self->tally, sampleMask, viewMask, instanceMask);
}

namespace {

// Under the reader's mutex: whether it holds samples not read yet, with its
// listener and its status condition told.
bool unreadListener(PRESPsReader *self, PRESPsEndpointListener *own, REDAWorker *worker) {
    // The caller's listener copy is filled only when the result is true; otherwise it stays as the
    // caller set it up.
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // A reader that is deleted or not yet enabled tells nothing, even if samples are counted in
    // its tally.
    if (self->deleted || !self->enabled ||
        !tallyMatches(self->tally, PRES_NOT_READ_SAMPLE_STATE, PRES_ANY_STATE, PRES_ANY_STATE)) {
        return false;
    }
    PRESPsEndpoint_updateConditionLocked(self, worker);
    *own = self->listener;
    return true;
}

}  // namespace

void PRESPsReader_notifyDataAvailable(PRESPsReader *self, REDAWorker *worker) {
    PRESPsEndpointListener own{};
    // The listener was copied under the mutex, which is given back by now, so application code
    // runs without it and may call into the reader.
    if (unreadListener(self, &own, worker)) {
        PRESPsEndpoint_callListener(self, own, PRES_STATUS_DATA_AVAILABLE, PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE,
                                    nullptr, worker);
    }
}

// Makes the same check as notifyDataAvailable but goes through PRESPsEndpoint_tellData, as a
// delivery does, which lets a subscriber listening for data on readers take the call instead.
void PRESPsReader_tellData(PRESPsReader *self, REDAWorker *worker) {
    PRESPsEndpointListener own{};
    if (unreadListener(self, &own, worker)) {
        PRESPsEndpoint_tellData(self, own, worker);
    }
}

void PRESPsReader_freeCache(PRESPsReader *r) {
    // Done before the mutex is taken: a filter still running is application code, and if it called
    // into the reader while this thread waited with the mutex held, neither could go on.
    closeContentFilter(r);
    REDALeafLock lock(r->mutex);
    for (PRESPsReaderInstance *inst = r->firstInstance; inst != nullptr;) {
        // Looked up before the instance is deleted, since the link to its successor goes with it.
        PRESPsReaderInstance *next = PRESPsReader_instanceAt(r, inst->nextInstance);
        while (inst->head != nullptr) {
            PRESPsReaderSample *s = inst->head;
            // Unlinking must come before freeing: it takes the sample off the instance's list, and
            // the loop ends when head becomes null.
            unlinkSample(r, s);
            freeSample(r, s);
        }
        deleteInstance(r, inst);
        inst = next;
    }
    r->firstInstance = r->lastInstance = nullptr;
    r->instances.clear();
    r->holding.clear();
    r->holdingByHandle.clear();
    r->unread.clear();
    // Writers waiting for room compare the epoch with the one they noted. A notify without the new
    // epoch would wake them only to wait again, unless the reader is already marked deleted.
    ++r->roomEpoch;
    r->room.notify_all();
    for (PRESPsReaderLoan *l : r->freeLoans) {
        OVXOsapiHeap_delete(l);
    }
    r->freeLoans.clear();
    r->remoteWriterQueues.clear();
    // The exchange empties the field first, so a second call finds null and does not return the
    // same spare twice.
    if (void *spare = std::exchange(r->spareSample, nullptr)) {
        r->plugin.returnSample(r->endpointData, spare);
    }
}

void PRESPsReader_tellLost(PRESPsReader *reader, std::uint64_t count, DDS_Long reason, REDAWorker *worker) {
    PRESSampleLostStatus status{};
    PRESPsEndpointListener own{};
    {
        REDALeafLock lock(reader->mutex);
        // Once the reader is deleted the loss is neither counted nor told.
        if (reader->deleted) {
            return;
        }
        PRESPsStatus_addCount(count, reader->lost.totalCount, reader->lost.totalCountChange);
        reader->lost.lastReason = reason;
        // Raised before the condition is updated, so that the update takes in the new status.
        PRESPsEndpoint_raiseLocked(reader, PRES_STATUS_SAMPLE_LOST);
        PRESPsEndpoint_updateConditionLocked(reader, nullptr);
        // Status and listener are copied together under the mutex. The callback then runs without
        // it and sees the counts of this loss even if another follows meanwhile.
        status = reader->lost;
        own = reader->listener;
    }
    PRESPsEndpoint_callListener(reader, own, PRES_STATUS_SAMPLE_LOST, PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST, &status,
                                worker);
}

bool PRESPsReader_getSampleRejectedStatus(PRESPsReader *self, PRESSampleRejectedStatus *status, bool clearChange,
                                          REDAWorker *) {
    if (self == nullptr || status == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    *status = self->rejected;
    // Only the change since the last clearing read is reset; the total and the last reason stay.
    // After 3 rejections, a clearing read and 2 more, the status tells a total of 5 and a change
    // of 2.
    if (clearChange) {
        self->rejected.totalCountChange = 0;
        // The status bit goes with the count, and the condition is updated after it; otherwise the
        // condition would still show a status that has just been read.
        self->statusChanges &= ~PRES_STATUS_SAMPLE_REJECTED;
        PRESPsEndpoint_updateConditionLocked(self, nullptr);
    }
    return true;
}

bool PRESPsReader_getSampleLostStatus(PRESPsReader *self, PRESSampleLostStatus *status, bool clearChange,
                                      REDAWorker *) {
    return PRESPsEndpoint_readStatus(self, &PRESPsReader::lost, status, clearChange, PRES_STATUS_SAMPLE_LOST);
}

bool PRESPsReader_waitForHistoricalData(PRESPsReader *self, std::uint32_t *failReason, const OVXNtpTime *maxWait,
                                        REDAWorker *) {
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    {
        // The mutex is held for these checks only. A delivery needs it to file its changes, so
        // waiting below with it held would keep out the very history being waited for.
        REDALeafLock lock(self->mutex);
        if (!self->enabled) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_NOT_ENABLED);
            return false;
        }
        // A volatile reader is sent no history; the writers of this
        // process hand theirs over as they match.
        if (self->qos.durability.kind < 1) {
            return true;
        }
    }
    if (!PRESPsRemote_waitForHistoricalData(self, maxWait)) {
        // Whatever made the wait return false, the caller is told of a timeout.
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_TIMEOUT);
        return false;
    }
    return true;
}

bool PRESPsReader_getMatchedWriters(PRESPsReader *self, MIGRtpsGuid *guids, DDS_Long capacity, DDS_Long *count,
                                    REDAWorker *) {
    // A capacity of zero allows a null array, which lets a caller ask for the count alone.
    if (self == nullptr || count == nullptr || (capacity > 0 && guids == nullptr)) {
        return false;
    }
    {
        // The mutex covers the writers of this process. Those of other processes are asked for
        // after it is given back, so the two parts are not one snapshot.
        REDALeafLock lock(self->mutex);
        *count = static_cast<DDS_Long>(self->writers.size());
        // The count tells all matches, not the entries written. With 3 local writers and capacity
        // 4, the remote ones get the one slot from guids + 3; with capacity 2, two local entries
        // are written and the remote ones get no slot.
        for (DDS_Long i = 0; i < capacity && i < *count; ++i) {
            guids[i] = self->writers[static_cast<std::size_t>(i)]->guid;
        }
    }
    // Then the writers of other processes.
    const DDS_Long local = *count;
    *count +=
        PRESPsRemote_copyMatched(self, guids + std::min(local, capacity), std::max<DDS_Long>(capacity - local, 0));
    return true;
}

// Makes all three kinds of condition: a plain one from the masks, a query with a filter, and an
// index condition with a name and key. It returns null with nothing left behind when any step
// fails.
PRESPsReaderCondition *PRESPsReader_addConditionI(PRESPsReader *self, std::uint32_t sampleMask, std::uint32_t viewMask,
                                                  std::uint32_t instanceMask, PRESPsSampleFilterFunction filter,
                                                  void *filterData, const char *indexName,
                                                  const DDS_SampleInfo *indexKey, REDAWorker *worker) {
    if (self == nullptr || (indexName != nullptr && indexKey == nullptr)) {
        return nullptr;
    }
    auto *c = OVXOsapiHeap_new<PRESPsReaderCondition>("PRESPsReaderCondition");
    if (c == nullptr) {
        return nullptr;
    }
    c->reader = self;
    c->sampleMask = sampleMask;
    c->viewMask = viewMask;
    c->instanceMask = instanceMask;
    c->filter = filter;
    c->filterData = filterData;
    if (indexKey != nullptr) {
        // The key record is copied by assignment, so the condition compares with its own record
        // rather than through the caller's pointer.
        c->indexKey = *indexKey;
    }
    // Only filter and index conditions need a slot, a bit and a tally. Plain ones depend on states
    // alone and do not count against the table's limit.
    const bool counted = filter != nullptr || indexName != nullptr;
    c->condition = PRESPsReadCondition_new(nullptr, self->ea, indexName != nullptr,
                                           static_cast<std::int32_t>(sampleMask), static_cast<std::int32_t>(viewMask),
                                           static_cast<std::int32_t>(instanceMask), -1, worker);
    bool added = false;
    if (c->condition != nullptr) {
        REDALeafLock lock(self->mutex);
        if (indexName != nullptr) {
            auto it = std::find_if(self->indexes.begin(), self->indexes.end(),
                                   [indexName](const PRESPsReaderIndex &i) { return i.name == indexName; });
            // This points into the reader's own list of indexes, so the entry must stay where it
            // is while conditions refer to it; the count raised below tells how many do.
            c->index = it != self->indexes.end() ? &*it : nullptr;
        }
        int slot = 0;
        try {
            // The table is made with the first counted condition and starts with all slots null,
            // which is what marks a slot as free.
            if (counted && self->queryConditions == nullptr) {
                self->queryConditions =
                    std::make_unique<std::array<PRESPsReaderCondition *, kPRESPsReaderMaxQueryConditions>>();
            }
            // Takes the lowest free slot, so one left by a removed condition is used again. A
            // plain condition skips the loop, keeps slot 0 and passes the limit test below without
            // occupying it.
            while (counted && slot < kPRESPsReaderMaxQueryConditions && (*self->queryConditions)[slot] != nullptr) {
                ++slot;
            }
            // Refused when all slots are taken or when the named index does not exist on this
            // reader.
            if (slot < kPRESPsReaderMaxQueryConditions && (indexName == nullptr || c->index != nullptr)) {
                // The last step that can throw. Slot, bit and index count are set only after it,
                // so a failure leaves nothing in the reader to undo.
                self->conditions.push_back(c);
                added = true;
            }
        } catch (const std::bad_alloc &) {
            added = false;
        }
        if (added && counted) {
            // Slot 2, for example, gives bit 4, and countr_zero leads from the bit back to the
            // slot.
            c->queryBit = 1u << slot;
            (*self->queryConditions)[slot] = c;
            self->queryBits |= c->queryBit;
            // Samples already cached must count for the new condition too. The slot has to be
            // filled first, because matchesOf finds the condition through it.
            recountQuery(self, c);
        }
        if (added) {
            if (c->index != nullptr) {
                ++c->index->conditions;
            }
            // The new condition may hold from the start, so triggers are brought up to date before
            // the mutex is given back.
            updateTriggers(self);
        }
    }
    if (!added) {
        PRESPsReadCondition_delete(c->condition, worker);
        OVXOsapiHeap_delete(c);
        return nullptr;
    }
    return c;
}

PRESPsReaderCondition *PRESPsReader_createReadCondition(PRESPsReader *self, std::uint32_t sampleMask,
                                                        std::uint32_t viewMask, std::uint32_t instanceMask,
                                                        PRESPsSampleFilterFunction filter, void *filterData,
                                                        REDAWorker *worker) {
    // With a null filter this is a plain read condition; with one it is a query condition that
    // takes a slot.
    return PRESPsReader_addConditionI(self, sampleMask, viewMask, instanceMask, filter, filterData, nullptr, nullptr,
                                      worker);
}

bool PRESPsReader_removeConditionI(PRESPsReader *self, PRESPsReaderCondition *condition, bool index,
                                   REDAWorker *worker) {
    // The condition must be a live record, since its fields are read before the list is searched.
    // The index flag must fit its kind, so an index condition cannot be removed as a read
    // condition or the reverse.
    if (self == nullptr || condition == nullptr || condition->reader != self ||
        (condition->index != nullptr) != index) {
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        auto it = std::find(self->conditions.begin(), self->conditions.end(), condition);
        if (it == self->conditions.end()) {
            return false;
        }
        self->conditions.erase(it);
        if (condition->queryBit != 0) {
            (*self->queryConditions)[std::countr_zero(condition->queryBit)] = nullptr;
            // The bit goes from the reader's set and from every cached sample, because the freed
            // slot and its bit can be given to the next condition.
            self->queryBits &= ~condition->queryBit;
            for (PRESPsReaderInstance *inst = self->firstInstance; inst != nullptr;
                 inst = PRESPsReader_instanceAt(self, inst->nextInstance)) {
                for (PRESPsReaderSample *s = inst->head; s != nullptr; s = s->next) {
                    s->queryMatches &= ~condition->queryBit;
                }
            }
        }
        if (condition->index != nullptr) {
            --condition->index->conditions;
        }
    }
    // No list, slot or bit of the reader names the condition any more, so it can be deleted with
    // the mutex given back.
    PRESPsReadCondition_delete(condition->condition, worker);
    OVXOsapiHeap_delete(condition);
    return true;
}

bool PRESPsReader_deleteReadCondition(PRESPsReader *self, PRESPsReaderCondition *condition, REDAWorker *worker) {
    return PRESPsReader_removeConditionI(self, condition, false, worker);
}

// Swaps a query's parameters and hands back the old ones, which the caller can then dispose of.
// Null can also mean that there were none before.
void *PRESPsReaderCondition_replaceFilterData(PRESPsReaderCondition *self, void *filterData, REDAWorker *) {
    if (self == nullptr) {
        return nullptr;
    }
    PRESPsReader *r = self->reader;
    // Filing a change holds this mutex too, so a change is judged with the old parameters or the
    // new ones, never with a swap halfway.
    REDALeafLock lock(r->mutex);
    void *old = self->filterData;
    self->filterData = filterData;
    // A plain read condition has no bit and its result does not depend on filterData, so nothing
    // is recounted for it.
    if (self->queryBit != 0) {
        recountQuery(r, self);
        updateTriggers(r);
    }
    return old;
}

bool PRESPsReader_getConditions(PRESPsReader *self, PRESPsReaderCondition **conditions, DDS_Long capacity,
                                DDS_Long *count) {
    if (self == nullptr || count == nullptr || (capacity > 0 && conditions == nullptr)) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    *count = static_cast<DDS_Long>(self->conditions.size());
    // The count is that of all conditions, even beyond the capacity: with 5 conditions and room
    // for 2, two are written and the caller is told 5.
    for (DDS_Long i = 0; i < capacity && i < *count; ++i) {
        conditions[i] = self->conditions[static_cast<std::size_t>(i)];
    }
    return true;
}

bool PRESPsReaderCondition_getTriggerValue(const PRESPsReaderCondition *self) {
    // The value is read atomically without the reader's mutex, so it may change as soon as it is
    // returned.
    return self != nullptr && self->condition->triggerValue.load();
}

PRESCondition *PRESPsReaderCondition_getCondition(PRESPsReaderCondition *self) {
    // The condition still belongs to the record and is deleted with it by removeConditionI, so the
    // pointer must not be used after that.
    return self != nullptr ? self->condition : nullptr;
}
