// The writer's record around its history: enabling, QoS changes, loans of
// samples, manual liveliness, and what the writer reports of itself. Apart
// from the write path, which is the one part every write runs through.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "core/clock/NtpTime.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/endpoint/PsChangePool.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/pres/endpoint/writer/PsWriterInternal.h"
#include "core/reda/LockOrder.h"

using namespace prespswriter;

namespace {

// Whether the key hash of the writer's type is a digest: its key may take
// more than the 16 bytes a hash holds. Measured as the plug-in serializes
// the key in XCDR2 big endian without a header, which is at least the key
// hash's image (DHEADERs of non-final types only add to it), so that a key
// that might not fit always travels with its hash.
bool keyHashIsDigest(PRESPsWriter *w) {
    // A type without keys, or a plug-in that cannot tell its key size, counts as fitting: the
    // answer is false and no size is asked for.
    if (!w->keyed || w->plugin.getSerializedKeyMaxSize == nullptr) {
        return false;
    }
    // The comparison is strict because a key of exactly 16 bytes still fits. A key of two 8-byte
    // integers measures 16 and gives false; one more byte makes it 17 and gives true.
    return w->plugin.getSerializedKeyMaxSize(w->endpointData, 0, OVX_CDR_ENCAPSULATION_CDR2_BE, 0) > 16;
}

// What a live writer's history, its write path and its liveliness were
// built on; the write path reads lifespan without the mutex. The ownership
// strength may change: the write path reads it as an atomic.
bool sameFixedPolicies(const PRESPsWriterQos &a, const PRESPsWriterQos &b) {
    // PRESPsWriter_setQos passes this test to PRESPsEndpoint_changeQos. The policies compared here
    // are among those its callback stores only while the writer is not enabled, so a policy made
    // changeable has to be moved in both places.
    return a.durability.kind == b.durability.kind && a.reliability.kind == b.reliability.kind &&
           a.history.kind == b.history.kind && a.history.depth == b.history.depth &&
           a.resource_limits.max_samples == b.resource_limits.max_samples &&
           a.resource_limits.max_instances == b.resource_limits.max_instances &&
           a.resource_limits.max_samples_per_instance == b.resource_limits.max_samples_per_instance &&
           a.ownership.kind == b.ownership.kind && a.destination_order.kind == b.destination_order.kind &&
           a.liveliness.kind == b.liveliness.kind &&
           OVXNtpTime_equal(a.liveliness.lease_duration, b.liveliness.lease_duration) &&
           OVXNtpTime_equal(a.lifespan, b.lifespan);
}

}  // namespace

// The result is an absolute time on the monotonic clock, not a duration, so it can only be
// compared with other readings of that clock.
std::int64_t PRESPsWriter_blockingDeadline(const PRESPsWriter *w) {
    // An infinite blocking time waits a year: a deadline the clock's
    // nanoseconds still hold.
    constexpr std::int64_t kUnboundedNs = std::int64_t(365) * 24 * 3600 * 1000000000LL;
    const OVXNtpTime &t = w->qos.reliability.max_blocking_time;
    // A blocking time of 100 ms adds 100,000,000 ns to the present time, and zero gives a deadline
    // that is already now. The year used for an infinite time is about 3.2e16 ns, far below the
    // 9.2e18 a signed 64-bit count holds.
    const std::int64_t ns = PRESPsDuration_isInfinite(t) ? kUnboundedNs : OVXNtpTime_toNanosec(t);
    return OVXOsapi_monotonicNs() + ns;
}

// With either pointer null the handle is left as it was, and the caller is not told.
void PRESPsInstanceHandle_fromKeyHash(DDS_InstanceHandle_t *handle, const PRESTypePluginKeyHash *keyHash) {
    if (handle == nullptr || keyHash == nullptr) {
        return;
    }
    std::memcpy(handle->key_hash.value, keyHash->value, 16);
    handle->key_hash.length = 16;
    handle->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
}

// Enabling is handed to PRESPsEndpoint_enable as two steps: prepareLocked fills in what the writer
// derives from its plug-in and QoS and may fail with a reason, while started sets the timed work
// going and cannot fail.
bool PRESPsWriter_enable(PRESPsWriter *self, std::uint32_t *failReason, REDAWorker *worker) {
    const auto prepareLocked = [self, failReason] {
        std::uint32_t bound =
            self->plugin.getSerializedSampleMaxSize != nullptr
                ? self->plugin.getSerializedSampleMaxSize(self->endpointData, 1, encapsulationOf(self), 0)
                : 0;
        // Zero stands for "no usable bound", whether the plug-in has no size function or reports
        // the unbounded value or more. Code reading sampleBound must not take zero for an empty
        // sample.
        self->sampleBound = bound < PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE ? bound : 0;
        self->keyHashIsDigest = keyHashIsDigest(self);
        self->payloadEncapsulation = encapsulationOf(self);
        self->participantManualNs = PRESParticipant_manualLivelinessWord(PRESPsService_getParticipant(self->service));
        const PRESEndpointResourceLimits &rl = self->qos.resource_limits;
        self->changePool = PRESPsChangePool_new(rl.initial_samples, "PRESPsChange");
        if (self->changePool == nullptr) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
        try {
            // A count of zero or less reserves one place. Without that test, -1 would turn into a
            // huge size, and reserve would throw std::length_error, which the handler for
            // bad_alloc below does not catch.
            self->instances.reserve(static_cast<std::size_t>(rl.initial_instances > 0 ? rl.initial_instances : 1));
            self->readers.reserve(8);
        } catch (const std::bad_alloc &) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
        return true;
    };
    const auto started = [self] {
        PRESPsWriter_startDeadline(self);
        PRESPsWriter_startLiveliness(self);
        // PRESPsWriter_startPurge takes the writer's mutex itself, so this step must run without
        // it held.
        PRESPsWriter_startPurge(self);
    };
    return PRESPsEndpoint_enable(self, failReason, prepareLocked, started, worker);
}

// The assertion is recorded under the mutex, and the readers are told after it is released. A
// writer that is not enabled fails with the reason set by enabledLocked.
bool PRESPsWriter_assertLiveliness(PRESPsWriter *self, std::uint32_t *failReason, REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    PRESPsReaderSnapshot readers;
    // Zero means that the assertion revived nothing; the snapshot then stays empty and both the
    // telling and the release loop do nothing.
    std::uint64_t revivedEpoch = 0;
    {
        REDALeafLock lock(self->mutex);
        if (!enabledLocked(self, failReason)) {
            return false;
        }
        revivedEpoch = PRESPsWriter_assertedLocked(self, OVXOsapi_monotonicNs());
        if (revivedEpoch != 0) {
            // The list may change once the mutex is released, so the readers are collected here
            // while it is held. Each one added is given back by PRESPsEndpoint_release below; a
            // return placed in between would skip that.
            for (PRESPsReader *r : self->readers) {
                readers.add(r);
            }
        }
    }
    if (revivedEpoch != 0) {
        PRESPsWriter_tellLiveliness(self, &readers, true, revivedEpoch, worker);
    }
    for (std::size_t i = 0; i < readers.count; ++i) {
        PRESPsEndpoint_release(readers.at(i).reader, false);
    }
    // The kind can be read without the mutex because PRESPsWriter_setQos stores liveliness only
    // while the writer is not enabled, and this point is reached only by an enabled one.
    if (self->qos.liveliness.kind == DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS) {
        PRESPsRemote_assertWriterLiveliness(self);
    }
    return true;
}

PRESStatusCondition *PRESPsWriter_getStatusCondition(PRESPsWriter *self) {
    return self != nullptr ? self->statusCondition : nullptr;
}

// Unlike the getters around it, this does not accept a null writer.
void PRESPsWriter_refreshStatusCondition(PRESPsWriter *self, REDAWorker *worker) {
    REDALeafLock lock(self->mutex);
    PRESPsEndpoint_updateConditionLocked(self, worker);
}

DDS_Long PRESPsWriter_getHistoryCount(const PRESPsWriter *self) {
    if (self == nullptr) {
        return 0;
    }
    // The count is exact only while the mutex is held; writes may have changed it by the time the
    // caller looks at it.
    REDALeafLock lock(self->mutex);
    return self->historyCount;
}

// An empty list is a success with count 0 and a null array, while a failed allocation returns
// false with the same outputs. Callers must therefore test the result, not the array. A returned
// array belongs to the caller, who frees it with PRESPsWriter_freeOriginalWriterInfoArray.
bool PRESPsWriter_getOriginalWriterInfoArray(PRESPsWriter *self, REDAWorker *, DDS_Long *count,
                                             PRESPsOriginalWriterInfo **array) {
    if (self == nullptr || count == nullptr || array == nullptr) {
        return false;
    }
    *count = 0;
    *array = nullptr;
    REDALeafLock lock(self->mutex);
    if (self->originalWriters.empty()) {
        return true;
    }
    // Allocated with the mutex held, so that the list cannot grow or shrink between sizing the
    // array and filling it.
    auto *out =
        OVXOsapiHeap_allocateArray<PRESPsOriginalWriterInfo>(self->originalWriters.size(), "PRESPsOriginalWriterInfo");
    if (out == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < self->originalWriters.size(); ++i) {
        const auto &[guid, sn] = self->originalWriters[i];
        out[i] = {{guid.hostId, guid.appId, guid.instanceId, guid.objectId}, sn.high, sn.low};
    }
    *count = static_cast<DDS_Long>(self->originalWriters.size());
    *array = out;
    return true;
}

// Null is accepted, so the result for an empty list can be passed here without a test.
void PRESPsWriter_freeOriginalWriterInfoArray(PRESPsOriginalWriterInfo *array) {
    if (array != nullptr) {
        OVXOsapiHeap_freeArray(array);
    }
}

void *PRESPsWriter_getEndpointData(PRESPsWriter *self, REDAWorker *) {
    return self != nullptr ? self->endpointData : nullptr;
}

bool PRESPsWriter_getRelatedReaderGuid(PRESPsWriter *self, MIGRtpsGuid *guid, REDAWorker *) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    // The GUID is copied whole under the mutex, so that a concurrent
    // PRESPsWriter_setRelatedReaderGuid cannot leave the caller with parts of two GUIDs.
    REDALeafLock lock(self->mutex);
    *guid = self->relatedReader;
    return true;
}

bool PRESPsWriter_setRelatedReaderGuid(PRESPsWriter *self, const MIGRtpsGuid *guid, REDAWorker *) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->relatedReader = *guid;
    return true;
}

// A returned sample is reused if there is one; otherwise the mutex is released while the plug-in
// makes a new one, then taken again to record it. On failure the sample pointer, if given, is
// null.
bool PRESPsWriter_getLoan(PRESPsWriter *self, std::uint32_t *failReason, void **sample, REDAWorker *) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || sample == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    *sample = nullptr;
    const DDS_Long limit = self->qos.writer_resource_limits.loaned_sample_max_count;
    {
        REDALeafLock lock(self->mutex);
        if (!enabledLocked(self, failReason)) {
            return false;
        }
        // Only samples out on loan count against the limit; those waiting in freeLoans do not.
        if (PRESPsEndpoint_limitReached(static_cast<DDS_Long>(self->loans.size()), limit)) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
        try {
            // Room for every sample in both lists, so that returning one
            // never allocates.
            self->loans.reserve(self->loans.size() + self->freeLoans.size() + 1);
            // With 3 samples on loan and 2 free, both lists get room for 6: the five that exist
            // and the one that may be made below.
            self->freeLoans.reserve(self->loans.size() + self->freeLoans.size() + 1);
        } catch (const std::bad_alloc &) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
        // The sample returned last goes out first, moving from one list to the other without a
        // call to the plug-in.
        if (!self->freeLoans.empty()) {
            *sample = self->freeLoans.back();
            self->freeLoans.pop_back();
            self->loans.push_back(*sample);
            return true;
        }
    }
    // A new sample: made by the plug-in outside the lock.
    void *made = self->plugin.createSample != nullptr ? self->plugin.createSample(self->endpointData) : nullptr;
    if (made == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    REDALeafLock lock(self->mutex);
    // Both conditions are tested again because the mutex was free during createSample. With a
    // limit of 4 and 3 on loan, two threads can pass the first test; the one that gets here second
    // finds 4 and destroys its sample.
    if (PRESPsEndpoint_limitReached(static_cast<DDS_Long>(self->loans.size()), limit) || self->deleted) {
        if (self->plugin.destroySample != nullptr) {
            self->plugin.destroySample(self->endpointData, made);
        }
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    self->loans.push_back(made);  // reserved above
    *sample = made;
    return true;
}

bool PRESPsWriter_discardLoan(PRESPsWriter *self, std::uint32_t *failReason, void *sample, REDAWorker *) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || sample == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    // A pointer that returnLoan does not accept is reported as a bad parameter.
    if (!returnLoan(self, sample)) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    return true;
}

bool PRESPsWriter_setQos(PRESPsWriter *self, std::uint32_t *failReason, const PRESPsWriterQos *qos,
                         REDAWorker *worker) {
    // The record's lists belong to the caller: the writer keeps copies of
    // those it takes.
    bool strengthChanged = false;
    const bool changed = PRESPsEndpoint_changeQos(
        self, failReason, qos, sameFixedPolicies,
        [&](bool enabled) {
            // Compared before the store below, after which the two values would be equal and the
            // readers would never be told.
            strengthChanged = self->qos.ownership_strength != qos->ownership_strength;
            std::atomic_ref<DDS_Long>(self->qos.ownership_strength)
                .store(qos->ownership_strength, std::memory_order_relaxed);
            self->qos.user_data = qos->user_data;
            self->qos.deadline = qos->deadline;
            self->qos.latency_budget = qos->latency_budget;
            self->qos.transport_priority = qos->transport_priority;
            // Read under the mutex by each unregister and dispose, and by
            // the purge.
            self->qos.writer_data_lifecycle = qos->writer_data_lifecycle;
            // A writer not yet enabled has built nothing on these policies, so they may still be
            // replaced freely.
            if (!enabled) {
                self->qos.durability = qos->durability;
                self->qos.reliability = qos->reliability;
                self->qos.history = qos->history;
                self->qos.resource_limits = qos->resource_limits;
                self->qos.ownership = qos->ownership;
                self->qos.destination_order = qos->destination_order;
                self->qos.liveliness = qos->liveliness;
                self->qos.lifespan = qos->lifespan;
                self->qos.property = qos->property;
                self->qos.data_tags = qos->data_tags;
                self->qos.publication_name = qos->publication_name;
                self->qos.unicast_locators = qos->unicast_locators;
                self->qos.use_participant_unicast = qos->use_participant_unicast;
            }
            // This has to follow the assignments, which copy the caller's list references into the
            // record; run earlier, it would miss the new ones.
            PRESPsWriter_ownQosLists(self, &self->qos);
        },
        PRESPsWriter_restartDeadline, worker);
    if (changed) {
        // Calling this after every change does no harm: it returns at once when the purge event
        // exists already or when both delays are infinite.
        PRESPsWriter_startPurge(self);  // a delay made finite
    }
    if (changed && strengthChanged) {
        // The readers of this process that it owns instances of hold them
        // at the new strength (those of other processes learn it from the
        // announcement).
        PRESPsReaderSnapshot readers;
        {
            REDALeafLock lock(self->mutex);
            // As in PRESPsWriter_assertLiveliness, the readers are gathered under the mutex, then
            // told and released without it.
            for (PRESPsReader *r : self->readers) {
                readers.add(r);
            }
        }
        for (std::size_t i = 0; i < readers.count; ++i) {
            // The strength comes from the caller's record, which needs no lock, rather than from
            // the writer's own, which another call may be changing.
            PRESPsReader_noteWriterStrength(readers.at(i).reader, self->guid, qos->ownership_strength);
            PRESPsEndpoint_release(readers.at(i).reader, false);
        }
    }
    return changed;
}
