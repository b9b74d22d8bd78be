// The reader's matched writers coming and going: liveliness changes and
// the not-alive instances a lost writer leaves, and the repair of instance
// states once a lost writer is heard from again. Apart from the accept path
// because these change instances no sample of the writer's brought.
#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "core/osapi/Guid.h"
#include "core/pres/PsBuiltinFeed.h"
#include "core/pres/endpoint/PsInstanceState.h"
#include "core/pres/endpoint/reader/PsReaderCache.h"
#include "core/reda/LockOrder.h"

using namespace prespsreader;

namespace {

bool recovers(const PRESPsReader *r) {
    return r->qos.reliability.instance_state_consistency_kind == PRES_RECOVER_INSTANCE_STATE_CONSISTENCY;
}

// Whether a state-only sample filed into the instance now would push out a
// sample the application has not read (KEEP_LAST at its depth): the
// unread sample then shows the new state instead, and no data is lost.
bool replacesUnread(const PRESPsReader *r, const PRESPsReaderInstance *inst) {
    const DDS_Long depth = r->qos.history.depth > 0 ? r->qos.history.depth : 1;
    return r->qos.history.kind != PRES_KEEP_ALL_HISTORY_QOS && inst->count >= depth && inst->head != nullptr &&
           !inst->head->read;
}

// The reader's mutex held: files the state-only sample that tells the
// application the instance lost its last writer, as the writer's own
// unregister would have: an application that took every sample still
// learns it. False when memory or the cache's limits refuse it.
bool fileNoWriters(PRESPsReader *r, PRESPsReaderInstance *inst, const MIGRtpsGuid &writer, std::uint32_t &raised) {
    OVX_ASSERT_HELD(r->mutex);
    auto *block = OVXOsapiHeap_allocateStructure<PRESPsChange>("PRESPsLostWriterChange");
    if (block == nullptr) {
        return false;
    }
    auto *c = new (block) PRESPsChange();
    c->refs.store(1, std::memory_order_relaxed);
    c->kind = PRES_PS_CHANGE_UNREGISTER;
    c->key = inst->key;
    c->writerGuid = writer;
    c->identityGuid = writer;
    const PRESPsNow now = PRESPsClock_now(r->service);
    const OVXNtpTime stamp = OVXEvent_ntpTimeFromNanosec(now.stampNs);
    // Never older than what the instance accepted, so that ordering by
    // source timestamp keeps it.
    const OVXNtpTime last = inst->lastSourceTimestamp();
    c->sourceTimestamp = before(stamp, last) ? last : stamp;
    PRESSampleRejectedStatus rejected{};
    std::uint32_t bits = 0;
    acceptLocked(r, c, false, now, bits, rejected);
    PRESPsChange_release(c);
    // Filed exactly when data became available; a refused one left the
    // instance as it was (alive, so still there).
    raised |= bits & PRES_STATUS_DATA_AVAILABLE;
    return (bits & PRES_STATUS_DATA_AVAILABLE) != 0;
}

// The reader's mutex held: the writer leaves every instance's live writers;
// an instance it was the last of has no writers any more, which a
// state-only sample tells. Returns the statuses to raise.
std::uint32_t loseWriterLocked(PRESPsReader *r, const MIGRtpsGuid &writer) {
    OVX_ASSERT_HELD(r->mutex);
    std::uint32_t raised = 0;
    for (PRESPsReaderInstance *inst = r->firstInstance; inst != nullptr;) {
        PRESPsReaderInstance *next = PRESPsReader_instanceAt(r, inst->nextInstance);
        if (hasWriter(inst, writer)) {
            removeWriter(inst, writer);
            if (recovers(r) && !lostWriter(inst, writer)) {
                try {
                    if (PRESPsReaderInstanceRare *rare = rareOf(inst)) {
                        rare->lostWriters.push_back(writer);
                    }
                } catch (const std::bad_alloc &) {
                    // Not recovered later; the loss itself stands.
                }
            }
            if (inst->liveWriters.empty() && inst->instanceState == PRES_ALIVE_INSTANCE_STATE) {
                // The sample's filing may free the instance: nothing of it
                // is read after.
                if (replacesUnread(r, inst) || !fileNoWriters(r, inst, writer, raised)) {
                    changeInstance(r, inst, [inst] { inst->instanceState = PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE; });
                    freeInstanceIfEmpty(r, inst);
                }
            } else {
                freeInstanceIfEmpty(r, inst);
            }
        }
        inst = next;
    }
    updateTriggers(r);
    return raised;
}

std::vector<PRESPsReader::WriterLiveliness>::iterator livelinessOf(PRESPsReader *r, const PRESPsWriter *w) {
    return std::find_if(r->writerLiveliness.begin(), r->writerLiveliness.end(),
                        [w](const PRESPsReader::WriterLiveliness &e) { return e.writer == w; });
}

// The reader's mutex held: its liveliness status now.
void livelinessStatusLocked(const PRESPsReader *r, PRESLivelinessChangedStatus *status) {
    OVX_ASSERT_HELD(r->mutex);
    *status = PRESLivelinessChangedStatus{};
    const auto notAlive = std::count_if(r->writerLiveliness.begin(), r->writerLiveliness.end(),
                                        [](const PRESPsReader::WriterLiveliness &e) { return !e.alive; });
    status->aliveCount = static_cast<DDS_Long>(r->writers.size()) + r->remoteWriters - static_cast<DDS_Long>(notAlive);
    status->aliveCountChange = status->aliveCount - r->reportedAliveCount;
    status->notAliveCount = r->notAliveCount;
    status->notAliveCountChange = r->notAliveCountChange;
    const MIGRtpsGuid *last = r->hasLivelinessWriter ? &r->livelinessWriter
                              : r->writers.empty()   ? nullptr
                                                     : &r->writers.back()->guid;
    if (last != nullptr) {
        OVXOsapiGuid_toOctets(last, status->lastPublicationHandle.key_hash.value);
        status->lastPublicationHandle.key_hash.length = 16;
        status->lastPublicationHandle.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    }
}

}  // namespace

void PRESPsReader_noteLivelinessLocked(PRESPsReader *r, const MIGRtpsGuid &writer) {
    OVX_ASSERT_HELD(r->mutex);
    r->livelinessWriter = writer;
    r->hasLivelinessWriter = true;
    PRESPsEndpoint_raiseLocked(r, PRES_STATUS_LIVELINESS_CHANGED);
}

void PRESPsReader_tellLiveliness(PRESPsReader *r, REDAWorker *worker) {
    PRESLivelinessChangedStatus status{};
    PRESPsEndpointListener own{};
    {
        REDALeafLock lock(r->mutex);
        if (r->deleted) {
            return;
        }
        PRESPsEndpoint_updateConditionLocked(r, worker);
        livelinessStatusLocked(r, &status);
        own = r->listener;
    }
    PRESPsEndpoint_callListener(r, own, PRES_STATUS_LIVELINESS_CHANGED,
                                PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER, &status, worker);
}

bool PRESPsReader_loseWriter(PRESPsReader *r, const MIGRtpsGuid *writer, REDAWorker *worker) {
    REDALeafLock lock(r->mutex);
    if (r->deleted) {
        return false;
    }
    const std::uint32_t raised = loseWriterLocked(r, *writer);
    if (raised == 0) {
        return false;
    }
    PRESPsEndpoint_raiseLocked(r, raised);
    PRESPsEndpoint_updateConditionLocked(r, worker);
    return true;
}

void PRESPsReader_noteWriterStrength(PRESPsReader *r, const MIGRtpsGuid &writer, DDS_Long strength) {
    REDALeafLock lock(r->mutex);
    if (r->deleted || r->qos.ownership.kind != PRES_EXCLUSIVE_OWNERSHIP_QOS) {
        return;
    }
    for (PRESPsReaderInstance *inst = r->firstInstance; inst != nullptr;
         inst = PRESPsReader_instanceAt(r, inst->nextInstance)) {
        if (inst->rare != nullptr && OVXOsapiGuid_equals(inst->rare->owner, writer)) {
            inst->rare->ownerStrength = strength;
        }
    }
}

void PRESPsReader_linkWriterLivelinessLocked(PRESPsReader *r, PRESPsWriter *w, bool alive, std::uint64_t epoch) {
    OVX_ASSERT_HELD(r->mutex);
    if (epoch == 0) {
        return;  // never changed: alive
    }
    try {
        r->writerLiveliness.push_back({w, epoch, alive});
    } catch (const std::bad_alloc &) {
        return;  // counted alive until it next changes
    }
    if (!alive) {
        ++r->notAliveCount;
        ++r->notAliveCountChange;
    }
}

void PRESPsReader_unlinkWriterLivelinessLocked(PRESPsReader *r, PRESPsWriter *w) {
    OVX_ASSERT_HELD(r->mutex);
    const auto it = livelinessOf(r, w);
    if (it == r->writerLiveliness.end()) {
        return;
    }
    if (!it->alive) {
        --r->notAliveCount;
        --r->notAliveCountChange;
    }
    r->writerLiveliness.erase(it);
}

bool PRESPsReader_writerAliveLocked(PRESPsReader *r, const PRESPsWriter *w) {
    OVX_ASSERT_HELD(r->mutex);
    const auto it = livelinessOf(r, w);
    return it == r->writerLiveliness.end() || it->alive;
}

void PRESPsReader_noteWriterLiveliness(PRESPsReader *r, PRESPsWriter *w, bool alive, std::uint64_t epoch,
                                       REDAWorker *worker) {
    PRESLivelinessChangedStatus status{};
    PRESPsEndpointListener own{};
    bool dataAvailable = false;
    {
        REDALeafLock lock(r->mutex);
        if (r->deleted || std::find(r->writers.begin(), r->writers.end(), w) == r->writers.end()) {
            return;
        }
        auto it = livelinessOf(r, w);
        if (it != r->writerLiveliness.end() && it->epoch >= epoch) {
            return;  // a later change was told first
        }
        const bool wasAlive = it == r->writerLiveliness.end() || it->alive;
        if (it == r->writerLiveliness.end()) {
            // Listed even when alive, so that an older change told late is
            // known to be stale.
            try {
                it = r->writerLiveliness.insert(r->writerLiveliness.end(), {w, epoch, alive});
            } catch (const std::bad_alloc &) {
                return;
            }
        }
        it->epoch = epoch;
        it->alive = alive;
        if (wasAlive == alive) {
            return;
        }
        r->notAliveCount += alive ? -1 : 1;
        r->notAliveCountChange += alive ? -1 : 1;
        r->livelinessWriter = w->guid;
        r->hasLivelinessWriter = true;
        if (!alive) {
            dataAvailable = loseWriterLocked(r, w->guid) != 0;
        }
        PRESPsEndpoint_raiseLocked(r,
                                   PRES_STATUS_LIVELINESS_CHANGED | (dataAvailable ? PRES_STATUS_DATA_AVAILABLE : 0u));
        PRESPsEndpoint_updateConditionLocked(r, worker);
        livelinessStatusLocked(r, &status);
        own = r->listener;
    }
    PRESPsEndpoint_callListener(r, own, PRES_STATUS_LIVELINESS_CHANGED,
                                PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER, &status, worker);
    if (dataAvailable) {
        PRESPsReader_tellData(r, worker);
    }
}

bool PRESPsReader_getLivelinessChangedStatus(PRESPsReader *self, PRESLivelinessChangedStatus *status, bool clearChange,
                                             REDAWorker *) {
    if (self == nullptr || status == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    livelinessStatusLocked(self, status);
    if (clearChange) {
        self->reportedAliveCount = status->aliveCount;
        self->notAliveCountChange = 0;
        self->statusChanges &= ~PRES_STATUS_LIVELINESS_CHANGED;
        PRESPsEndpoint_updateConditionLocked(self, nullptr);
    }
    return true;
}

bool PRESPsReader_hasLostWriter(PRESPsReader *self, const MIGRtpsGuid *writer) {
    if (self == nullptr || writer == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->instances.findIf([&](const PRESPsReaderInstance *inst) { return lostWriter(inst, *writer); }) !=
           nullptr;
}

namespace {
// Set once by the library for every reader of the process.
std::atomic<PRESPsReaderRecoveryListener> g_recoveryListener{nullptr};
}  // namespace

void PRESPsReader_setRecoveryListener(PRESPsReaderRecoveryListener listener) {
    g_recoveryListener.store(listener, std::memory_order_release);
}

void PRESPsReader_onWriterRegained(PRESPsReader *reader, const MIGRtpsGuid *writer, REDAWorker *worker) {
    const PRESPsReaderRecoveryListener listener = g_recoveryListener.load(std::memory_order_acquire);
    if (listener != nullptr && PRESPsReader_hasLostWriter(reader, writer)) {
        listener(reader, writer, worker);
    }
}

bool PRESPsReader_applyInstanceStates(PRESPsReader *self, const PRESInstanceStateResponse *response,
                                      REDAWorker *worker) {
    if (self == nullptr || response == nullptr || (response->entries == nullptr && response->count != 0)) {
        return false;
    }
    struct Repair {
        PRESPsKey key;
        PRESPsChangeKind kind;
    };
    std::vector<Repair> repairs;
    bool revived = false;
    try {
        std::lock_guard<std::mutex> lock(self->mutex);
        for (PRESPsReaderInstance *inst = self->firstInstance; inst != nullptr;
             inst = PRESPsReader_instanceAt(self, inst->nextInstance)) {
            const PRESPsKey &key = inst->key;
            // An instance the writer kept alive when contact was lost ended
            // its life with the loss; only a dispose since is news to it.
            const bool lost = lostWriter(inst, response->writer);
            forgetLostWriter(inst, response->writer);
            const bool held = hasWriter(inst, response->writer);
            if (!lost && !held) {
                continue;  // nothing of this writer's is thought alive
            }
            const PRESInstanceStateEntry *end = response->entries + response->count;
            const PRESInstanceStateEntry *reported = std::find_if(
                response->entries, end,
                [&k = key](const PRESInstanceStateEntry &x) { return std::memcmp(x.keyHash, k.value, 16) == 0; });
            if (reported == end) {
                reported = nullptr;
            }
            if (!held) {
                // Lost: a dispose since is news, and so is an instance the
                // writer still keeps alive, which the loss left without
                // writers: its last update may be one the reader has, and
                // then nothing else would bring the writer back to it.
                if (reported != nullptr && reported->state == PRES_PS_CHANGE_DISPOSE &&
                    inst->instanceState != PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
                    repairs.push_back({key, PRES_PS_CHANGE_DISPOSE});
                } else if (reported != nullptr && reported->state == PRES_PS_CHANGE_WRITE &&
                           inst->instanceState == PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE &&
                           inst->liveWriters.add(response->writer)) {
                    revive(self, inst);
                    revived = true;
                }
            } else if (reported == nullptr) {
                if (response->completeSnapshot) {
                    repairs.push_back({key, PRES_PS_CHANGE_UNREGISTER});
                }
            } else if (reported->state == PRES_PS_CHANGE_UNREGISTER) {
                repairs.push_back({key, PRES_PS_CHANGE_UNREGISTER});
            } else if (reported->state == PRES_PS_CHANGE_DISPOSE &&
                       inst->instanceState != PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
                repairs.push_back({key, PRES_PS_CHANGE_DISPOSE});
            }
        }
        if (revived) {
            updateTriggers(self);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Filed without the reader's mutex: filing takes it and calls listeners.
    bool ok = true;
    for (const Repair &r : repairs) {
        ok = PRESPsReader_feedChange(self, r.kind, r.key.value, &response->writer, nullptr, nullptr, nullptr, worker) &&
             ok;
    }
    return ok;
}
