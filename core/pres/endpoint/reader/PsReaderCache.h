// What the reader's sources share: the bookkeeping of the cache's samples
// and instances (their links, states and tallies), which the accept path,
// read and take, and the writers' comings and goings all change. Inline,
// as it was when one file held them: the data path makes these calls per
// sample. Every function here is called with the reader's mutex held.
#pragma once

#include <algorithm>
#include <bit>
#include <new>
#include <vector>

#include "core/clock/NtpTime.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/pres/endpoint/PsEndpointImpl.h"

namespace prespsreader {

inline bool before(const OVXNtpTime &a, const OVXNtpTime &b) {
    return a.sec < b.sec || (a.sec == b.sec && a.frac < b.frac);
}

inline int stateIndex(std::uint32_t stateBit) { return stateBit == 0x1u ? 0 : stateBit == 0x2u ? 1 : 2; }

// Counts a linked sample in (delta 1) or out (-1) of the tallies of the
// reader and of the query conditions that keep it.
inline void tallySample(PRESPsReader *r, const PRESPsReaderSample *s, DDS_Long delta) {
    const PRESPsReaderInstance *inst = s->instance;
    const int a = s->read ? 0 : 1;
    const int b = stateIndex(inst->viewState);
    const int c = stateIndex(inst->instanceState);
    r->tally.n[a][b][c] += delta;
    for (std::uint32_t bits = s->queryMatches; bits != 0; bits &= bits - 1) {
        (*r->queryConditions)[std::countr_zero(bits)]->tally.n[a][b][c] += delta;
    }
}

// The reader's mutex held: the instance has just become not alive (disposed
// or without writers); the reader's lifecycle purges it after the delay of
// that state, when the delay is finite (PsReaderPurge.cpp).
void schedulePurgeLocked(PRESPsReader *r, const PRESPsReaderInstance *inst);

// Changes an instance's states with its samples counted again under the new
// ones.
template <typename Change>
inline void changeInstance(PRESPsReader *r, PRESPsReaderInstance *inst, Change change) {
    for (PRESPsReaderSample *s = inst->head; s != nullptr; s = s->next) {
        tallySample(r, s, -1);
    }
    const std::uint8_t was = inst->instanceState;
    change();
    for (PRESPsReaderSample *s = inst->head; s != nullptr; s = s->next) {
        tallySample(r, s, 1);
    }
    if (inst->instanceState != was && inst->instanceState != PRES_ALIVE_INSTANCE_STATE) {
        schedulePurgeLocked(r, inst);
    }
}

// A not-alive instance lives again: a new generation, seen as new.
inline void revive(PRESPsReader *r, PRESPsReaderInstance *inst) {
    changeInstance(r, inst, [inst] {
        if (inst->instanceState == PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
            ++inst->disposedGeneration;
        } else {
            ++inst->noWritersGeneration;
        }
        inst->viewState = PRES_NEW_VIEW_STATE;
        inst->instanceState = PRES_ALIVE_INSTANCE_STATE;
    });
    if (inst->accepted) {
        PRESPsEndpoint_watchDeadlineLocked(r, *inst);
    }
}

inline bool tallyMatches(const PRESPsStateTally &t, std::uint32_t sampleMask, std::uint32_t viewMask,
                         std::uint32_t instanceMask) {
    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            for (int c = 0; c < 3; ++c) {
                if (t.n[a][b][c] > 0 && ((sampleMask >> a) & 1u) != 0 && ((viewMask >> b) & 1u) != 0 &&
                    ((instanceMask >> c) & 1u) != 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Sets the conditions whose trigger changed. Called with the reader's mutex
// after every change of the cache: the tallies make this a few additions
// per condition, whatever the cache holds. With `wakes`, a condition that
// rose is woken only once the caller gave the mutex back, so that the
// thread it wakes does not meet the mutex still held.
inline void updateTriggers(PRESPsReader *r, PRESConditionWakes *wakes = nullptr) {
    OVX_ASSERT_HELD(r->mutex);
    for (PRESPsReaderCondition *c : r->conditions) {
        const bool trigger =
            tallyMatches(c->queryBit != 0 ? c->tally : r->tally, c->sampleMask, c->viewMask, c->instanceMask);
        if (trigger != c->trigger) {
            c->trigger = trigger;
            // A fall wakes nobody and is stored without the condition's
            // mutex: a take would otherwise wait on it while a filing
            // thread still wakes that condition's wait-sets.
            if (wakes == nullptr && trigger) {
                PRESCondition_setTriggerValueI(c->condition, true);
            } else if (PRESCondition_storeTriggerValueI(c->condition, trigger)) {
                PRESConditionWakes_add(wakes, c->condition);
            }
        }
    }
}

// The instance's first unread sample at or after from.
inline void findUnread(PRESPsReaderInstance *inst, PRESPsReaderSample *from) {
    while (from != nullptr && from->read) {
        from = from->next;
    }
    inst->firstUnread = from;
}

// One unread sample of the instance less (read or gone).
inline void dropUnread(PRESPsReader *r, PRESPsReaderSample *s) {
    PRESPsReaderInstance *inst = s->instance;
    OVX_ASSERT(inst->unreadCount > 0);
    if (--inst->unreadCount == 0) {
        r->unread.erase(inst);
    }
    if (inst->firstUnread == s) {
        findUnread(inst, s->next);
    }
}

// Appends a new (unread) sample to its instance.
inline void linkSample(PRESPsReader *r, PRESPsReaderSample *s) {
    PRESPsReaderInstance *inst = s->instance;
    s->prev = inst->tail;
    (inst->tail != nullptr ? inst->tail->next : inst->head) = s;
    inst->tail = s;
    if (inst->count++ == 0) {
        r->holding.insert(inst);
        r->holdingByHandle.insert(inst);
    }
    if (inst->unreadCount++ == 0) {
        r->unread.insert(inst);
    }
    if (inst->firstUnread == nullptr) {
        inst->firstUnread = s;
    }
    ++r->sampleCount;
}

inline void markRead(PRESPsReader *r, PRESPsReaderSample *s) {
    tallySample(r, s, -1);
    s->read = true;
    dropUnread(r, s);
    tallySample(r, s, 1);
}

inline void unlinkSample(PRESPsReader *r, PRESPsReaderSample *s) {
    tallySample(r, s, -1);
    if (!s->read) {
        dropUnread(r, s);
    }
    PRESPsReaderInstance *inst = s->instance;
    (s->prev != nullptr ? s->prev->next : inst->head) = s->next;
    (s->next != nullptr ? s->next->prev : inst->tail) = s->prev;
    s->next = s->prev = nullptr;
    if (--inst->count == 0) {
        r->holding.erase(inst);
        r->holdingByHandle.erase(inst);
    }
    OVX_ASSERT(r->sampleCount > 0);
    --r->sampleCount;
}

// Called with the reader's mutex, like newSampleBlock: the record goes to
// the reader's spares.
inline void freeSample(PRESPsReader *r, PRESPsReaderSample *s) {
    OVX_ASSERT_HELD(r->mutex);
    PRESPsChange_release(s->change);
    s->~PRESPsReaderSample();
    auto *spare = new (s) PRESPsReaderSample();
    spare->next = r->spareSamples;
    r->spareSamples = spare;
}

inline void *newSampleBlock(PRESPsReader *r) {
    if (PRESPsReaderSample *s = r->spareSamples) {
        r->spareSamples = s->next;
        s->~PRESPsReaderSample();
        return s;
    }
    const std::uint32_t i = r->samplePool.allocate();
    return i != REDAIndexedPool<PRESPsReaderSample>::NONE ? r->samplePool.storage(i) : nullptr;
}

inline bool contains(const std::vector<MIGRtpsGuid> &writers, const MIGRtpsGuid &g) {
    return std::any_of(writers.begin(), writers.end(),
                       [&g](const MIGRtpsGuid &x) { return OVXOsapiGuid_equals(x, g); });
}

inline bool hasWriter(const PRESPsReaderInstance *inst, const MIGRtpsGuid &g) { return inst->liveWriters.contains(g); }

inline void erase(std::vector<MIGRtpsGuid> &writers, const MIGRtpsGuid &g) {
    std::erase_if(writers, [&g](const MIGRtpsGuid &x) { return OVXOsapiGuid_equals(x, g); });
}

inline void removeWriter(PRESPsReaderInstance *inst, const MIGRtpsGuid &g) { inst->liveWriters.remove(g); }

// The instance's rare state, made on first need; NULL when the heap is
// exhausted.
inline PRESPsReaderInstanceRare *rareOf(PRESPsReaderInstance *inst) {
    if (inst->rare == nullptr) {
        inst->rare = OVXOsapiHeap_new<PRESPsReaderInstanceRare>("PRESPsReaderInstanceRare");
    }
    return inst->rare;
}

inline bool lostWriter(const PRESPsReaderInstance *inst, const MIGRtpsGuid &g) {
    return inst->rare != nullptr && contains(inst->rare->lostWriters, g);
}

inline void forgetLostWriter(PRESPsReaderInstance *inst, const MIGRtpsGuid &g) {
    if (inst->rare != nullptr) {
        erase(inst->rare->lostWriters, g);
    }
}

inline bool instanceInMasks(const PRESPsReaderInstance *inst, std::uint32_t viewMask, std::uint32_t instanceMask) {
    return (inst->viewState & viewMask) != 0 && (inst->instanceState & instanceMask) != 0;
}

inline bool sampleInMask(const PRESPsReaderSample *s, std::uint32_t sampleMask) {
    return ((s->read ? PRES_READ_SAMPLE_STATE : PRES_NOT_READ_SAMPLE_STATE) & sampleMask) != 0;
}

inline void deleteInstance(PRESPsReader *r, PRESPsReaderInstance *inst) {
    const std::uint32_t index = inst->poolIndex;
    inst->~PRESPsReaderInstance();
    r->instancePool.release(index);
}

inline void freeInstanceIfEmpty(PRESPsReader *r, PRESPsReaderInstance *inst) {
    if (inst->count > 0 || inst->loaned > 0 || !inst->liveWriters.empty() ||
        inst->instanceState == PRES_ALIVE_INSTANCE_STATE) {
        return;
    }
    // A not-alive instance without samples or writers is forgotten; its
    // handle may come back as a new instance.
    PRESPsReaderInstance *prev = PRESPsReader_instanceAt(r, inst->prevInstance);
    PRESPsReaderInstance *next = PRESPsReader_instanceAt(r, inst->nextInstance);
    if (prev != nullptr) {
        prev->nextInstance = inst->nextInstance;
    } else {
        r->firstInstance = next;
    }
    if (next != nullptr) {
        next->prevInstance = inst->prevInstance;
    } else {
        r->lastInstance = prev;
    }
    r->instances.erase(inst);
    deleteInstance(r, inst);
}

// ---- Defined with the paths that own them

// The change deserialized into sample, one of the plug-in's (NULL when
// there is none or the plug-in refuses: the sample is then given back).
void *deserializeInto(PRESPsReader *r, const PRESPsChange *c, void *sample);

// The deserialized sample of a change (NULL when the plug-in refuses).
void *deserialize(PRESPsReader *r, const PRESPsChange *c);

// A writer's serialized sample into sample, one of the plug-in's; NULL
// (sample given back) when the plug-in refuses it.
void *deserializeBytes(PRESPsReader *r, const MIGRtpsGuid &writer, const void *payload, std::size_t length,
                       void *sample);

// The query and index conditions among bits that keep a change of inst. A
// filter sees the sample deserialized once; a change without data (dispose,
// unregister) it sees as the instance's key alone, the other members at
// their defaults; an index compares the change's sample record with its key.
std::uint32_t matchesOf(PRESPsReader *r, const PRESPsChange *c, const PRESPsReaderInstance *inst, std::uint32_t bits);

// Logs, once its scope is left (after the reader's mutex, which is taken
// inside it), that the heap refused this thread memory while it lived (or
// ranOut): what ran out is told with no lock held.
struct ShortageOnLeaving {
    const char *what;
    std::size_t before = OVXOsapiHeap_getThreadFailureCount();
    bool ranOut = false;  // set for a shortage outside the heap (operator new)
    ~ShortageOnLeaving();
};

// Files one change into the cache, in the order PRESPsReader_deliver gives; the
// caller holds the reader's mutex and says what to raise afterwards. False
// when a reliable KEEP_ALL reader has no room for a reliable writer's
// change: the writer is to wait for a take (the change counts rejected).
// now times the lifespan, filter and deadline and stamps the reception.
bool acceptLocked(PRESPsReader *r, PRESPsChange *change, bool reliableWriter, const PRESPsNow &now,
                  std::uint32_t &raised, PRESSampleRejectedStatus &rejected, bool *adopted = nullptr);

inline std::uint32_t queryMatchesOf(PRESPsReader *r, const PRESPsChange *c, const PRESPsReaderInstance *inst) {
    return r->queryBits != 0 ? matchesOf(r, c, inst, r->queryBits) : 0u;
}

}  // namespace prespsreader
