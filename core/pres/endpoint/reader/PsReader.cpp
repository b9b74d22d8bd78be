// The reader cache: accepting changes, instance states, read and take,
// loans and read conditions.
#include <algorithm>
#include <atomic>
#include <bit>
#include <new>
#include <utility>

#include "core/clock/NtpTime.h"
#include "core/log/AdvLogger.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/pres/PsBuiltinFeed.h"
#include "core/pres/endpoint/reader/PsDecodeFailures.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/PsInstanceState.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/pres/endpoint/PsTopicQuery.h"
#include "core/reda/LockOrder.h"

namespace {

bool limitReached(DDS_Long count, DDS_Long limit) { return limit >= 0 && count >= limit; }

std::int64_t toNanos(const OVXNtpTime &t) {
    return OVXNtpTime_toNanosec(t);
}

bool before(const OVXNtpTime &a, const OVXNtpTime &b) { return a.sec < b.sec || (a.sec == b.sec && a.frac < b.frac); }

DDS_Time_t toDdsTime(std::int64_t ns) {
    return DDS_Time_t{ns / 1000000000LL, static_cast<DDS_UnsignedLong>(ns % 1000000000LL)};
}
DDS_Time_t toDdsTime(const OVXNtpTime &t) { return toDdsTime(toNanos(t)); }

int stateIndex(std::uint32_t stateBit) { return stateBit == 0x1u ? 0 : stateBit == 0x2u ? 1 : 2; }

// Counts a linked sample in (delta 1) or out (-1) of the tallies of the
// reader and of the query conditions that keep it.
void tallySample(PRESPsReader *r, const PRESPsReaderSample *s, DDS_Long delta) {
    const PRESPsReaderInstance *inst = s->instance;
    const int a = s->read ? 0 : 1;
    const int b = stateIndex(inst->viewState);
    const int c = stateIndex(inst->instanceState);
    r->tally.n[a][b][c] += delta;
    for (std::uint32_t bits = s->queryMatches; bits != 0; bits &= bits - 1) {
        (*r->queryConditions)[std::countr_zero(bits)]->tally.n[a][b][c] += delta;
    }
}

// Changes an instance's states with its samples counted again under the new
// ones.
template <typename Change>
void changeInstance(PRESPsReader *r, PRESPsReaderInstance *inst, Change change) {
    for (PRESPsReaderSample *s = inst->head; s != nullptr; s = s->next) {
        tallySample(r, s, -1);
    }
    change();
    for (PRESPsReaderSample *s = inst->head; s != nullptr; s = s->next) {
        tallySample(r, s, 1);
    }
}

// A not-alive instance lives again: a new generation, seen as new.
void revive(PRESPsReader *r, PRESPsReaderInstance *inst) {
    changeInstance(r, inst, [inst] {
        if (inst->instanceState == PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
            ++inst->disposedGeneration;
        } else {
            ++inst->noWritersGeneration;
        }
        inst->viewState = PRES_NEW_VIEW_STATE;
        inst->instanceState = PRES_ALIVE_INSTANCE_STATE;
    });
}

bool tallyMatches(const PRESPsStateTally &t, std::uint32_t sampleMask, std::uint32_t viewMask,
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
void updateTriggers(PRESPsReader *r, PRESConditionWakes *wakes = nullptr) {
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

// The reader's status changes to its status condition, with its mutex held;
// the wake, if one is owed, goes to `wakes`.
void updateStatusConditionLocked(PRESPsReader *r, PRESConditionWakes *wakes) {
    if (PRESStatusCondition_storeStatusChangesI(r->statusCondition, r->statusChanges)) {
        PRESConditionWakes_add(wakes, r->statusCondition);
    }
}

// The instance's first unread sample at or after from.
void findUnread(PRESPsReaderInstance *inst, PRESPsReaderSample *from) {
    while (from != nullptr && from->read) {
        from = from->next;
    }
    inst->firstUnread = from;
}

// One unread sample of the instance less (read or gone).
void dropUnread(PRESPsReader *r, PRESPsReaderSample *s) {
    PRESPsReaderInstance *inst = s->instance;
    if (--inst->unreadCount == 0) {
        r->unread.erase(inst);
    }
    if (inst->firstUnread == s) {
        findUnread(inst, s->next);
    }
}

// Appends a new (unread) sample to its instance.
void linkSample(PRESPsReader *r, PRESPsReaderSample *s) {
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

void markRead(PRESPsReader *r, PRESPsReaderSample *s) {
    tallySample(r, s, -1);
    s->read = true;
    dropUnread(r, s);
    tallySample(r, s, 1);
}

void unlinkSample(PRESPsReader *r, PRESPsReaderSample *s) {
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
    --r->sampleCount;
}

// Called with the reader's mutex, like newSampleBlock: the record goes to
// the reader's spares.
void freeSample(PRESPsReader *r, PRESPsReaderSample *s) {
    PRESPsChange_release(s->change);
    s->~PRESPsReaderSample();
    auto *spare = new (s) PRESPsReaderSample();
    spare->next = r->spareSamples;
    r->spareSamples = spare;
}

void *newSampleBlock(PRESPsReader *r) {
    if (PRESPsReaderSample *s = r->spareSamples) {
        r->spareSamples = s->next;
        s->~PRESPsReaderSample();
        return s;
    }
    const std::uint32_t i = r->samplePool.allocate();
    return i != REDAIndexedPool<PRESPsReaderSample>::NONE ? r->samplePool.storage(i) : nullptr;
}

bool contains(const std::vector<MIGRtpsGuid> &writers, const MIGRtpsGuid &g) {
    return std::any_of(writers.begin(), writers.end(),
                       [&g](const MIGRtpsGuid &x) { return OVXOsapiGuid_equals(x, g); });
}

bool hasWriter(const PRESPsReaderInstance *inst, const MIGRtpsGuid &g) { return inst->liveWriters.contains(g); }

void erase(std::vector<MIGRtpsGuid> &writers, const MIGRtpsGuid &g) {
    std::erase_if(writers, [&g](const MIGRtpsGuid &x) { return OVXOsapiGuid_equals(x, g); });
}

void removeWriter(PRESPsReaderInstance *inst, const MIGRtpsGuid &g) { inst->liveWriters.remove(g); }

// The instance's rare state, made on first need; NULL when the heap is
// exhausted.
PRESPsReaderInstanceRare *rareOf(PRESPsReaderInstance *inst) {
    if (inst->rare == nullptr) {
        inst->rare = OVXOsapiHeap_new<PRESPsReaderInstanceRare>("PRESPsReaderInstanceRare");
    }
    return inst->rare;
}

bool lostWriter(const PRESPsReaderInstance *inst, const MIGRtpsGuid &g) {
    return inst->rare != nullptr && contains(inst->rare->lostWriters, g);
}

void forgetLostWriter(PRESPsReaderInstance *inst, const MIGRtpsGuid &g) {
    if (inst->rare != nullptr) {
        erase(inst->rare->lostWriters, g);
    }
}

bool recovers(const PRESPsReader *r) {
    return r->qos.reliability.instance_state_consistency_kind == PRES_RECOVER_INSTANCE_STATE_CONSISTENCY;
}

bool instanceInMasks(const PRESPsReaderInstance *inst, std::uint32_t viewMask, std::uint32_t instanceMask) {
    return (inst->viewState & viewMask) != 0 && (inst->instanceState & instanceMask) != 0;
}

bool sampleInMask(const PRESPsReaderSample *s, std::uint32_t sampleMask) {
    return ((s->read ? PRES_READ_SAMPLE_STATE : PRES_NOT_READ_SAMPLE_STATE) & sampleMask) != 0;
}

void deleteInstance(PRESPsReader *r, PRESPsReaderInstance *inst) {
    const std::uint32_t index = inst->poolIndex;
    inst->~PRESPsReaderInstance();
    r->instancePool.release(index);
}

PRESPsReaderInstance *findOrAddInstance(PRESPsReader *r, const PRESPsKey &key, bool *rejectedByLimit,
                                        bool *created) {
    if (PRESPsReaderInstance *inst = r->instances.find(key)) {
        return inst;
    }
    *created = true;
    if (limitReached(static_cast<DDS_Long>(r->instances.size()), r->qos.resource_limits.max_instances)) {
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
void rejectForRoom(PRESPsReader *r, const PRESPsChange *change, PRESSampleRejectedReason reason,
                   std::uint32_t &raised, PRESSampleRejectedStatus &rejected) {
    auto it = std::find_if(r->refusedForRoom.begin(), r->refusedForRoom.end(), [change](const auto &e) {
        return OVXOsapiGuid_equals(e.writer, change->writerGuid);
    });
    if (it != r->refusedForRoom.end() && it->sn.high == change->sn.high && it->sn.low == change->sn.low) {
        return;
    }
    if (it != r->refusedForRoom.end()) {
        it->sn = change->sn;
    } else {
        // Writers that left while refused leave their entry: a bounded list
        // forgets the oldest, whose next refusal would merely count again.
        if (r->refusedForRoom.size() >= PRES_PS_READER_REFUSED_WRITERS) {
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
        std::erase_if(r->refusedForRoom, [&writer](const auto &e) {
            return OVXOsapiGuid_equals(e.writer, writer);
        });
    }
}

// The change deserialized into sample, one of the plug-in's (NULL when
// there is none or the plug-in refuses: the sample is then given back).
void *deserializeInto(PRESPsReader *r, const PRESPsChange *c, void *sample) {
    if (sample == nullptr) {
        return nullptr;
    }
    if (c->rare != nullptr && c->rare->feedSample != nullptr) {
        return PRESPsChange_copyFedSample(r, c, sample);
    }
    if (c->payloadLength == 0) {
        return sample;
    }
    OVXCdrStream stream(static_cast<const unsigned char *>(c->payload), c->payloadLength,
                        OVXCdrEncodingVersion::XCDR1, true);
    int drop = 0;
    if (!PRESPsDecodeFailures_run(r->guid, c->writerGuid, [&] {
            return r->plugin.deserialize(r->endpointData, &sample, &drop, &stream, 1, 1, nullptr) != 0;
        })) {
        r->plugin.returnSample(r->endpointData, sample);
        return nullptr;
    }
    return sample;
}

// The deserialized sample of a change (NULL when the plug-in refuses).
void *deserialize(PRESPsReader *r, const PRESPsChange *c) {
    return deserializeInto(r, c, r->plugin.getSample != nullptr ? r->plugin.getSample(r->endpointData) : nullptr);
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

// The query and index conditions among bits that keep a change. A filter
// sees the sample deserialized once, and keeps every change without data;
// an index compares the change's sample record with its key.
std::uint32_t matchesOf(PRESPsReader *r, const PRESPsChange *c, std::uint32_t bits) {
    std::uint32_t kept = 0;
    void *sample = nullptr;
    bool deserialized = false;
    DDS_SampleInfo record;
    bool recorded = false;
    for (std::uint32_t rest = bits; rest != 0; rest &= rest - 1) {
        const PRESPsReaderCondition *q = (*r->queryConditions)[std::countr_zero(rest)];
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
        if (c->kind != PRES_PS_CHANGE_WRITE) {
            kept |= q->queryBit;
            continue;
        }
        if (!deserialized) {
            sample = deserialize(r, c);
            deserialized = true;
        }
        if (sample == nullptr) {
            continue;
        }
        const PRESFilterSampleInfo info = PRESPsChange_filterInfo(c);
        if (q->filter(q->filterData, sample, &info)) {
            kept |= q->queryBit;
        }
    }
    if (sample != nullptr) {
        r->plugin.returnSample(r->endpointData, sample);
    }
    return kept;
}

std::uint32_t queryMatchesOf(PRESPsReader *r, const PRESPsChange *c) {
    return r->queryBits != 0 ? matchesOf(r, c, r->queryBits) : 0u;
}

// Evaluates one query or index condition over the whole cache (a new
// condition or new parameters).
void recountQuery(PRESPsReader *r, PRESPsReaderCondition *q) {
    q->tally = PRESPsStateTally{};
    for (PRESPsReaderInstance *inst = r->firstInstance; inst != nullptr;
         inst = PRESPsReader_instanceAt(r, inst->nextInstance)) {
        for (PRESPsReaderSample *s = inst->head; s != nullptr; s = s->next) {
            s->queryMatches &= ~q->queryBit;
            if (matchesOf(r, s->change, q->queryBit) != 0) {
                s->queryMatches |= q->queryBit;
                q->tally.n[s->read ? 0 : 1][stateIndex(inst->viewState)][stateIndex(inst->instanceState)] += 1;
            }
        }
    }
}

struct Selection {
    std::uint32_t sampleMask = PRES_ANY_STATE;
    std::uint32_t viewMask = PRES_ANY_STATE;
    std::uint32_t instanceMask = PRES_ANY_STATE;
    const DDS_InstanceHandle_t *handle = nullptr;
    // A query condition's bit: only the samples its filter keeps.
    std::uint32_t queryBit = 0;
    // With next: the instance after handle (nil: the first) in the order of
    // key hashes that has samples in the masks.
    bool next = false;
};

Selection selectionOf(const PRESPsReadSelection &in) {
    Selection sel{in.sampleMask, in.viewMask, in.instanceMask, in.handle, 0, in.next};
    if (const PRESPsReaderCondition *c = in.condition) {
        sel.sampleMask = c->sampleMask;
        sel.viewMask = c->viewMask;
        sel.instanceMask = c->instanceMask;
        sel.queryBit = c->queryBit;
    }
    return sel;
}

bool selected(const PRESPsReaderSample *s, const Selection &sel) {
    return sampleInMask(s, sel.sampleMask) && (sel.queryBit == 0 || (s->queryMatches & sel.queryBit) != 0);
}

bool hasSelectable(const PRESPsReaderInstance *inst, const Selection &sel) {
    if (!instanceInMasks(inst, sel.viewMask, sel.instanceMask)) {
        return false;
    }
    for (const PRESPsReaderSample *s = inst->head; s != nullptr; s = s->next) {
        if (selected(s, sel)) {
            return true;
        }
    }
    return false;
}

PRESPsReaderInstance *nextInstance(PRESPsReader *r, const Selection &sel) {
    PRESPsReaderInstance *inst = r->holdingByHandle.first();
    if (sel.handle != nullptr && sel.handle->kind != DDS_INSTANCE_HANDLE_KIND_NIL) {
        PRESPsKey after{};
        std::memcpy(after.value, sel.handle->key_hash.value, 16);
        inst = r->holdingByHandle.after(after);
    }
    for (; inst != nullptr; inst = r->holdingByHandle.next(inst)) {
        if (hasSelectable(inst, sel)) {
            return inst;
        }
    }
    return nullptr;
}

PRESPsReaderLoan *takeLoanRecord(PRESPsReader *r) {
    if (!r->freeLoans.empty()) {
        PRESPsReaderLoan *l = r->freeLoans.back();
        r->freeLoans.pop_back();
        return l;
    }
    return OVXOsapiHeap_new<PRESPsReaderLoan>("PRESPsReaderLoan");
}

// Writes every field of the record but the reader's own (states,
// generations, ranks, reception time): what the change gives, and zeros
// where nothing does. A loan record is filled again at every take it
// serves: each field is written once, with no clear of the whole record
// first (a clear that size is a string instruction, slow to start).
static_assert(sizeof(DDS_SampleInfo) == 344, "a field added to DDS_SampleInfo is to be written here");
void fillChangeFields(DDS_SampleInfo *info, const PRESPsChange *c) {
    info->source_timestamp = toDdsTime(c->sourceTimestamp);
    std::memcpy(info->instance_handle.key_hash.value, c->key.value, 16);
    info->instance_handle.key_hash.length = 16;
    info->instance_handle.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    // GUIDs reach the application in network order, as the writer's own
    // instance handle does, so that samples can be told by their writer.
    OVXOsapiGuid_toOctets(&c->writerGuid, info->publication_handle.key_hash.value);
    info->publication_handle.key_hash.length = 16;
    info->publication_handle.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    info->valid_data = c->kind == PRES_PS_CHANGE_WRITE ? 1 : 0;
    info->core_sequence_numbers[0] = DDS_SequenceNumber_t{};
    info->core_sequence_numbers[1] = DDS_SequenceNumber_t{};
    info->core_guid = DDS_GUID_t{};
    info->core_sequence_number = c->sn;
    // The identities as the writer gave them, GUIDs in network order.
    info->sample_identity.sequence_number = c->identitySn;
    OVXOsapiGuid_toOctets(&c->identityGuid, info->sample_identity.writer_guid.value);
    info->source_guid = DDS_GUID_t{};
    info->related_reader_guid = DDS_GUID_t{};
    std::memset(info->reserved_core, 0, sizeof info->reserved_core);
    info->core_word = 0;
    std::memset(info->reserved_tail, 0, sizeof info->reserved_tail);
    info->auxiliary_first = 0;
    info->auxiliary_second = 0;
    std::memset(info->reserved_end, 0, sizeof info->reserved_end);
    const PRESPsChangeRare *rare = c->rare;
    if (rare == nullptr) {
        info->related_sample_identity.writer_guid = DDS_GUID_t{};
        info->related_sample_identity.sequence_number = PRESPsChange_rareView(c).relatedSn;
        info->flag = 0;
        info->related_source_guid = DDS_GUID_t{};
        info->auxiliary_guid = DDS_GUID_t{};
        return;
    }
    OVXOsapiGuid_toOctets(&rare->relatedGuid, info->related_sample_identity.writer_guid.value);
    info->related_sample_identity.sequence_number = rare->relatedSn;
    OVXOsapiGuid_toOctets(&rare->relatedSourceGuid, info->related_source_guid.value);
    OVXOsapiGuid_toOctets(&rare->sourceGuid, info->source_guid.value);
    OVXOsapiGuid_toOctets(&rare->relatedReaderGuid, info->related_reader_guid.value);
    if (rare->topicQueryReply) {
        info->flag = PRES_TOPIC_QUERY_REPLY_SAMPLE_FLAG;
        std::memcpy(info->auxiliary_guid.value, rare->topicQueryGuid, 16);
    } else {
        info->flag = 0;
        info->auxiliary_guid = DDS_GUID_t{};
    }
}

// The whole record of a sample handed out, its ranks given.
void fillInfo(DDS_SampleInfo *info, const PRESPsReaderSample *s, DDS_Long sampleRank, DDS_Long generationRank,
              DDS_Long absoluteGenerationRank) {
    const PRESPsReaderInstance *inst = s->instance;
    info->sample_state = s->read ? PRES_READ_SAMPLE_STATE : PRES_NOT_READ_SAMPLE_STATE;
    info->view_state = inst->viewState;
    info->instance_state = inst->instanceState;
    fillChangeFields(info, s->change);
    info->disposed_generation_count = s->disposedGeneration;
    info->no_writers_generation_count = s->noWritersGeneration;
    info->sample_rank = sampleRank;
    info->generation_rank = generationRank;
    info->absolute_generation_rank = absoluteGenerationRank;
    info->reception_timestamp = toDdsTime(s->receptionNs);
}

bool readOrTake(PRESPsReader *r, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                DDS_SampleInfo ***infos, DDS_Long maxSamples, const Selection &sel, bool take, REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (r == nullptr || receivedData == nullptr || count == nullptr || infos == nullptr ||
        (maxSamples < 0 && maxSamples != -1) || maxSamples == 0) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    *count = 0;
    *receivedData = nullptr;
    *infos = nullptr;
    {
        REDALeafLock lock(r->mutex);
        if (!r->enabled) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_NOT_ENABLED);
            return false;
        }
        PRESPsReaderInstance *only = nullptr;
        if (sel.next) {
            only = nextInstance(r, sel);
            if (only == nullptr) {
                return true;  // no instance after it
            }
        } else if (sel.handle != nullptr) {
            PRESPsKey key{};
            std::memcpy(key.value, sel.handle->key_hash.value, 16);
            only = r->instances.find(key);
            if (only == nullptr) {
                PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
                return false;
            }
        }
        PRESPsReaderLoan *loan = takeLoanRecord(r);
        if (loan == nullptr) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
        loan->samples.clear();
        loan->took = take;
        // The clock is read for the first sample that has a lifespan.
        std::int64_t now = INT64_MIN;
        const std::size_t limit = maxSamples < 0 ? SIZE_MAX : static_cast<std::size_t>(maxSamples);
        // Only the instances that hold samples the mask can select are
        // visited, and for NOT_READ samples alone, from the first unread.
        const bool unreadOnly = (sel.sampleMask & PRES_READ_SAMPLE_STATE) == 0;
        // The next instance is known before the visit, which may drop the
        // instance visited (expired samples) but no other.
        PRESPsReaderInstance *following =
            only != nullptr ? only : unreadOnly ? r->unread.first() : r->holding.first();
        // Counted here: the vector's size is read again after every store.
        std::size_t n = 0;
        while (following != nullptr && n < limit) {
            PRESPsReaderInstance *inst = following;
            following = only != nullptr      ? nullptr
                        : unreadOnly ? r->unread.next(inst)
                                     : r->holding.next(inst);
            if (!instanceInMasks(inst, sel.viewMask, sel.instanceMask)) {
                continue;
            }
            for (PRESPsReaderSample *s = unreadOnly ? inst->firstUnread : inst->head, *next = nullptr;
                 s != nullptr && n < limit; s = next) {
                next = s->next;
                const std::int64_t expiresAt = s->change->expiresAt;
                if (expiresAt != INT64_MAX && now == INT64_MIN) {
                    now = PRESPsClock_nowNanos();
                }
                if (expiresAt < now) {
                    unlinkSample(r, s);
                    freeSample(r, s);
                    continue;
                }
                if (!selected(s, sel)) {
                    continue;
                }
                loan->samples.push_back(s);
                ++n;
            }
        }
        if (n == 0) {
            r->freeLoans.push_back(loan);
            updateTriggers(r);  // expired samples may have gone
            return true;
        }
        // A record taken again for as many samples keeps its arrays and
        // the pointers to its infos; a new size points them again.
        if (loan->infoStore.size() != n) {
            loan->data.resize(n);
            loan->infoStore.resize(n);
            loan->infos.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                loan->infos[i] = &loan->infoStore[i];
            }
        }
        // Ranks count the samples of the same instance that follow in the
        // returned collection, at the time of the read. The collection holds
        // each instance's samples next to each other, so one pass from the
        // end knows the last sample of the instance being walked.
        PRESPsReaderSample *mostRecent = nullptr;
        std::size_t lastOfInstance = n;
        for (std::size_t i = n; i-- > 0;) {
            PRESPsReaderSample *s = loan->samples[i];
            if (mostRecent == nullptr || mostRecent->instance != s->instance) {
                mostRecent = s;
                lastOfInstance = i;
            }
            const DDS_Long gen = s->disposedGeneration + s->noWritersGeneration;
            fillInfo(&loan->infoStore[i], s, static_cast<DDS_Long>(lastOfInstance - i),
                     mostRecent->disposedGeneration + mostRecent->noWritersGeneration - gen,
                     s->instance->disposedGeneration + s->instance->noWritersGeneration - gen);
            if (s->change->kind != PRES_PS_CHANGE_WRITE) {
                loan->data[i] = nullptr;
            } else if (void *spare = std::exchange(r->spareSample, nullptr)) {
                loan->data[i] = deserializeInto(r, s->change, spare);
            } else {
                loan->data[i] = deserialize(r, s->change);
            }
        }
        for (PRESPsReaderSample *s : loan->samples) {
            PRESPsReaderInstance *inst = s->instance;
            if (inst->viewState != PRES_NOT_NEW_VIEW_STATE) {
                changeInstance(r, inst, [inst] { inst->viewState = PRES_NOT_NEW_VIEW_STATE; });
            }
            if (take) {
                // Leaving the cache counts it out under the state it had:
                // marking it read first would count it twice more.
                unlinkSample(r, s);
                s->read = true;
                s->taken = true;
                ++inst->loaned;
            } else if (!s->read) {
                markRead(r, s);
            }
        }
        r->loans.push_back(loan);
        *receivedData = loan->data.data();
        *infos = loan->infos.data();
        *count = static_cast<DDS_Long>(n);
        // Reading answers the data-available status: a status condition that
        // kept it would wake every wait at once from now on.
        r->statusChanges &= ~PRES_STATUS_DATA_AVAILABLE;
        PRESPsEndpoint_updateConditionLocked(r, worker);
        if (!r->conditions.empty()) {
            updateTriggers(r);
        }
    }
    return true;
}

void freeInstanceIfEmpty(PRESPsReader *r, PRESPsReaderInstance *inst) {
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

}  // namespace

bool PRESPsReader_enable(PRESPsReader *self, std::uint32_t *failReason, REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        if (self->enabled) {
            return true;
        }
        const PRESEndpointResourceLimits &rl = self->qos.resource_limits;
        // The record pools grow in bounded steps that fill the heap's
        // blocks: a large cache does not double what it holds idle. Their
        // first chunks hold the initial counts, made with the first sample
        // and instance: a reader that receives nothing holds none.
        self->samplePool.plan(static_cast<std::size_t>(rl.initial_samples > 0 ? rl.initial_samples : 1));
        self->instancePool.plan(static_cast<std::size_t>(rl.initial_instances > 0 ? rl.initial_instances : 1));
        if (!self->instances.reserve(static_cast<std::size_t>(rl.initial_instances > 0 ? rl.initial_instances : 1))) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
        try {
            self->writers.reserve(8);
            self->loans.reserve(4);
            self->freeLoans.reserve(4);
        } catch (const std::bad_alloc &) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
        self->enabled = true;
    }
    PRESPsReader_startDeadline(self);
    PRESPsEndpoint_announce(self, true, worker);
    return true;
}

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

namespace {

// What a live reader's cache and matching were built on.
bool sameFixedPolicies(const PRESPsReaderQos &a, const PRESPsReaderQos &b) {
    return a.durability.kind == b.durability.kind && a.reliability.kind == b.reliability.kind &&
           a.history.kind == b.history.kind && a.history.depth == b.history.depth &&
           a.resource_limits.max_samples == b.resource_limits.max_samples &&
           a.resource_limits.max_instances == b.resource_limits.max_instances &&
           a.resource_limits.max_samples_per_instance == b.resource_limits.max_samples_per_instance &&
           a.ownership.kind == b.ownership.kind && a.destination_order.kind == b.destination_order.kind;
}

}  // namespace

bool PRESPsReader_setQos(PRESPsReader *self, std::uint32_t *failReason, const PRESPsReaderQos *qos,
                         REDAWorker *worker) {
    return PRESPsEndpoint_changeQos(
        self, failReason, qos, sameFixedPolicies,
        [&](bool enabled) {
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
        PRESPsReader_startDeadline, worker);
}

bool PRESPsReader_hasSamples(PRESPsReader *self, std::uint32_t sampleMask, std::uint32_t viewMask,
                             std::uint32_t instanceMask) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return tallyMatches(self->tally, sampleMask, viewMask, instanceMask);
}

void PRESPsReader_notifyDataAvailable(PRESPsReader *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    bool unread = false;
    {
        REDALeafLock lock(self->mutex);
        if (self->deleted || !self->enabled) {
            return;
        }
        unread = tallyMatches(self->tally, PRES_NOT_READ_SAMPLE_STATE, PRES_ANY_STATE, PRES_ANY_STATE);
    }
    if (unread) {
        PRESPsEndpoint_notify(self, PRES_STATUS_DATA_AVAILABLE, PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE, nullptr,
                              worker);
    }
}

namespace {

// Runs the reader's content filter on a write with no lock of the reader
// held (the filter is the application's code); true keeps the change.
bool keptByContentFilter(PRESPsReader *r, const PRESPsChange *change) {
    if (r->filter == nullptr || change->kind != PRES_PS_CHANGE_WRITE) {
        return true;
    }
    r->filterUsers.fetch_add(1);
    const bool keep = !r->filterClosed.load() && passesFilter(r, change, r->filter, r->filterData);
    if (r->filterUsers.fetch_sub(1) == 1 && r->filterClosed.load()) {
        r->filterUsers.notify_all();
    }
    return keep;
}

// Keeps filters from starting and waits for those still running.
void closeContentFilter(PRESPsReader *r) {
    r->filterClosed.store(true);
    for (int users = r->filterUsers.load(); users != 0; users = r->filterUsers.load()) {
        r->filterUsers.wait(users);
    }
}

}  // namespace

namespace {

// Files one change into the cache, in the order the header gives; the
// caller holds the reader's mutex and says what to raise afterwards. False
// when a reliable KEEP_ALL reader has no room for a reliable writer's
// change: the writer is to wait for a take (the change counts rejected).
bool acceptLocked(PRESPsReader *r, PRESPsChange *change, bool reliableWriter, std::int64_t nowNs,
                  std::uint32_t &raised, PRESSampleRejectedStatus &rejected, bool *adopted = nullptr) {
    bool byLimit = false;
    bool created = false;
    bool waitsForRoom = false;
    PRESPsReaderInstance *inst = findOrAddInstance(r, change->key, &byLimit, &created);
    if (inst == nullptr) {
        if (byLimit) {
            reject(r, change->key, PRES_REJECTED_BY_INSTANCES_LIMIT);
            raised |= PRES_STATUS_SAMPLE_REJECTED;
            rejected = r->rejected;
        }
    } else {
        const bool isWrite = change->kind == PRES_PS_CHANGE_WRITE;
        bool accept = change->expiresAt >= nowNs;
        // Time-based filter: at most one write per period and instance.
        const std::int64_t period = toNanos(r->qos.time_based_filter);
        if (isWrite && period > 0 && inst->accepted && nowNs - inst->lastAcceptedNs < period) {
            accept = false;
        }
        // Destination order by source timestamp: older than the newest
        // accepted is dropped.
        if (accept && r->qos.destination_order.kind == PRES_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS &&
            inst->accepted && before(change->sourceTimestamp, inst->lastSourceTimestamp())) {
            accept = false;
        }
        // Exclusive ownership: the strongest live writer owns the instance.
        // A weaker one still writes it: it stays one of its live writers,
        // so that the owner's loss leaves the instance with a writer.
        if (accept && r->qos.ownership.kind == PRES_EXCLUSIVE_OWNERSHIP_QOS) {
            PRESPsReaderInstanceRare *own = rareOf(inst);
            if (own == nullptr) {
                accept = false;  // no room to remember who owns it
            } else if (!OVXOsapiGuid_equals(own->owner, change->writerGuid)) {
                if (own->ownerStrength < 0 || change->ownershipStrength > own->ownerStrength ||
                    !hasWriter(inst, own->owner)) {
                    own->owner = change->writerGuid;
                    own->ownerStrength = change->ownershipStrength;
                } else {
                    accept = false;
                    if (isWrite && !hasWriter(inst, change->writerGuid)) {
                        // On an exhausted heap, counted when it next writes.
                        inst->liveWriters.add(change->writerGuid);
                    }
                }
            }
        }
        const bool keepAll = r->qos.history.kind == PRES_KEEP_ALL_HISTORY_QOS;
        const DDS_Long depth = r->qos.history.depth > 0 ? r->qos.history.depth : 1;
        const PRESEndpointResourceLimits &rl = r->qos.resource_limits;
        if (accept && isWrite && keepAll) {
            const PRESSampleRejectedReason reason =
                limitReached(inst->count, rl.max_samples_per_instance) ? PRES_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT
                : limitReached(r->sampleCount, rl.max_samples)         ? PRES_REJECTED_BY_SAMPLES_LIMIT
                                                                       : PRES_NOT_REJECTED;
            if (reason != PRES_NOT_REJECTED) {
                accept = false;
                // A reliable pair loses nothing: the writer waits for room.
                waitsForRoom = reliableWriter && r->qos.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS;
                if (waitsForRoom) {
                    rejectForRoom(r, change, reason, raised, rejected);
                } else {
                    reject(r, change->key, reason);
                    raised |= PRES_STATUS_SAMPLE_REJECTED;
                    rejected = r->rejected;
                }
            }
        }
        if (accept && !keepAll && (inst->count >= depth || limitReached(r->sampleCount, rl.max_samples))) {
            if (inst->head != nullptr) {
                PRESPsReaderSample *old = inst->head;
                unlinkSample(r, old);
                freeSample(r, old);
            }
            if (limitReached(r->sampleCount, rl.max_samples)) {
                reject(r, change->key, PRES_REJECTED_BY_SAMPLES_LIMIT);
                raised |= PRES_STATUS_SAMPLE_REJECTED;
                rejected = r->rejected;
                accept = false;
            }
        }
        void *block = accept ? newSampleBlock(r) : nullptr;
        if (block != nullptr) {
            // Instance state first: a write revives, dispose and
            // unregister end the instance's life.
            if (inst->instanceState != PRES_ALIVE_INSTANCE_STATE && isWrite) {
                revive(r, inst);
            }
            if (isWrite && !hasWriter(inst, change->writerGuid)) {
                // On an exhausted heap the writer is counted when it next
                // writes.
                inst->liveWriters.add(change->writerGuid);
                forgetLostWriter(inst, change->writerGuid);
            }
            if (change->kind == PRES_PS_CHANGE_DISPOSE) {
                changeInstance(r, inst, [inst] { inst->instanceState = PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE; });
            } else if (change->kind == PRES_PS_CHANGE_UNREGISTER) {
                removeWriter(inst, change->writerGuid);
                if (inst->liveWriters.empty() && inst->instanceState == PRES_ALIVE_INSTANCE_STATE) {
                    changeInstance(r, inst,
                                   [inst] { inst->instanceState = PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE; });
                }
            }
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
            s->receptionNs = nowNs;
            s->disposedGeneration = inst->disposedGeneration;
            s->noWritersGeneration = inst->noWritersGeneration;
            linkSample(r, s);
            PRESPsReader_noteSampleCountLocked(r);
            s->queryMatches = queryMatchesOf(r, change);
            tallySample(r, s, 1);
            if (isWrite) {
                inst->accepted = true;
                inst->lastAcceptedNs = nowNs;
                inst->lastWriteNs = nowNs;
                inst->setLastSourceTimestamp(change->sourceTimestamp);
            }
            raised |= PRES_STATUS_DATA_AVAILABLE;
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

// Whether a listener of the reader (own, the copy of its table), its group
// or the service may take data on readers or data available. Most readers
// have none: this test costs less than looking for one, and the look-ups
// would call nothing either (neither status has anything to record).
bool dataListened(const PRESPsReader *r, const PRESPsEndpointListener &own) {
    constexpr std::uint32_t bits = PRES_STATUS_DATA_ON_READERS | PRES_STATUS_DATA_AVAILABLE;
    return (own.mask & PRES_STATUS_DATA_AVAILABLE) != 0 ||
           (r->groupBase->listenerMask.load(std::memory_order_acquire) & bits) != 0 ||
           (PRESPsService_getListenerMask(r->service) & bits) != 0;
}

}  // namespace

bool PRESPsReader_deliver(PRESPsReader *r, PRESPsChange *change, bool reliableWriter, std::uint64_t *roomEpoch,
                          std::int64_t nowNs, REDAWorker *worker, bool *adopted) {
    return PRESPsReader_deliverSet(r, &change, 1, reliableWriter, roomEpoch, nowNs, worker, adopted);
}

bool PRESPsReader_deliverSet(PRESPsReader *r, PRESPsChange **changes, std::size_t count, bool reliableWriter,
                             std::uint64_t *roomEpoch, std::int64_t givenNowNs, REDAWorker *worker,
                             bool *adopted) {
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
    static const PRESPsEndpointListener noListener{};
    PRESPsEndpointListener ownCopy;
    const PRESPsEndpointListener *own = &noListener;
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
        const bool waitsForRoom = reliableWriter && r->qos.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS &&
                                  r->qos.history.kind == PRES_KEEP_ALL_HISTORY_QOS;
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
        // One clock read (or the writer's) serves the reception stamp,
        // lifespan and deadline.
        const std::int64_t nowNs = givenNowNs != 0 ? givenNowNs : PRESPsClock_nowNanos();
        // A refusal can only be the first change's: a set that may wait was
        // checked whole above.
        for (std::size_t i = 0; i < kept && !refused; ++i) {
            refused = !acceptLocked(r, changes[i], reliableWriter, nowNs, raised, rejected, adopted);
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
    if ((raised & PRES_STATUS_DATA_AVAILABLE) != 0 && dataListened(r, *own)) {
        PRESPsEndpoint_tellData(r, *own, worker);
    }
    return !refused;
}

bool PRESPsReader_waitForRoom(PRESPsReader *r, std::uint64_t roomEpoch, std::int64_t deadlineNs) {
    std::unique_lock<std::mutex> lock(r->mutex);
    ++r->roomWaiters;
    const bool room =
        r->room.wait_until(lock, PRESPsClock_steadyAt(deadlineNs),
                           [r, roomEpoch] { return r->deleted || r->roomEpoch != roomEpoch; });
    --r->roomWaiters;
    return room;
}

namespace {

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
    const std::int64_t nowNs = PRESPsClock_nowNanos();
    const OVXNtpTime now = OVXEvent_ntpTimeFromNanosec(nowNs);
    // Never older than what the instance accepted, so that ordering by
    // source timestamp keeps it.
    const OVXNtpTime last = inst->lastSourceTimestamp();
    c->sourceTimestamp = before(now, last) ? last : now;
    PRESSampleRejectedStatus rejected{};
    std::uint32_t bits = 0;
    acceptLocked(r, c, false, nowNs, bits, rejected);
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
                    changeInstance(r, inst,
                                   [inst] { inst->instanceState = PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE; });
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
    *status = PRESLivelinessChangedStatus{};
    const auto notAlive = std::count_if(r->writerLiveliness.begin(), r->writerLiveliness.end(),
                                        [](const PRESPsReader::WriterLiveliness &e) { return !e.alive; });
    status->aliveCount =
        static_cast<DDS_Long>(r->writers.size()) + r->remoteWriters - static_cast<DDS_Long>(notAlive);
    status->aliveCountChange = status->aliveCount - r->reportedAliveCount;
    status->notAliveCount = r->notAliveCount;
    status->notAliveCountChange = r->notAliveCountChange;
    const MIGRtpsGuid *last = r->hasLivelinessWriter ? &r->livelinessWriter
                              : r->writers.empty()    ? nullptr
                                                      : &r->writers.back()->guid;
    if (last != nullptr) {
        OVXOsapiGuid_toOctets(last, status->lastPublicationHandle.key_hash.value);
        status->lastPublicationHandle.key_hash.length = 16;
        status->lastPublicationHandle.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    }
}

}  // namespace

void PRESPsReader_noteLivelinessLocked(PRESPsReader *r, const MIGRtpsGuid &writer) {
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

void PRESPsReader_linkWriterLivelinessLocked(PRESPsReader *r, PRESPsWriter *w, bool alive, std::uint64_t epoch) {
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
        PRESPsEndpoint_raiseLocked(r, PRES_STATUS_LIVELINESS_CHANGED | (dataAvailable ? PRES_STATUS_DATA_AVAILABLE : 0u));
        PRESPsEndpoint_updateConditionLocked(r, worker);
        livelinessStatusLocked(r, &status);
        own = r->listener;
    }
    PRESPsEndpoint_callListener(r, own, PRES_STATUS_LIVELINESS_CHANGED,
                                PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER, &status, worker);
    if (dataAvailable) {
        PRESPsReader_notifyDataAvailable(r, worker);
    }
}

void PRESPsReader_freeCache(PRESPsReader *r) {
    closeContentFilter(r);
    REDALeafLock lock(r->mutex);
    for (PRESPsReaderInstance *inst = r->firstInstance; inst != nullptr;) {
        PRESPsReaderInstance *next = PRESPsReader_instanceAt(r, inst->nextInstance);
        while (inst->head != nullptr) {
            PRESPsReaderSample *s = inst->head;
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
    ++r->roomEpoch;
    r->room.notify_all();
    for (PRESPsReaderLoan *l : r->freeLoans) {
        OVXOsapiHeap_delete(l);
    }
    r->freeLoans.clear();
    r->remoteWriterQueues.clear();
    if (void *spare = std::exchange(r->spareSample, nullptr)) {
        r->plugin.returnSample(r->endpointData, spare);
    }
}

void PRESPsChange_fillRecord(DDS_SampleInfo *info, const PRESPsChange *c) { fillChangeFields(info, c); }

bool PRESPsReader_readOrTake(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                             DDS_SampleInfo ***infos, DDS_Long maxSamples, const PRESPsReadSelection *selection,
                             bool take, REDAWorker *worker) {
    if (selection == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    if (selection->condition != nullptr && selection->condition->reader != self) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    return readOrTake(self, failReason, receivedData, count, infos, maxSamples, selectionOf(*selection), take, worker);
}

bool PRESPsReader_read(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                       DDS_SampleInfo ***infos, DDS_Long maxSamples, std::uint32_t sampleMask,
                       std::uint32_t viewMask, std::uint32_t instanceMask, REDAWorker *worker) {
    const PRESPsReadSelection sel{sampleMask, viewMask, instanceMask};
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, false, worker);
}

bool PRESPsReader_take(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                       DDS_SampleInfo ***infos, DDS_Long maxSamples, std::uint32_t sampleMask,
                       std::uint32_t viewMask, std::uint32_t instanceMask, REDAWorker *worker) {
    const PRESPsReadSelection sel{sampleMask, viewMask, instanceMask};
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, true, worker);
}

bool PRESPsReader_readInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                               DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *handle,
                               std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask,
                               REDAWorker *worker) {
    if (handle == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    const PRESPsReadSelection sel{sampleMask, viewMask, instanceMask, handle};
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, false, worker);
}

bool PRESPsReader_takeInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                               DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *handle,
                               std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask,
                               REDAWorker *worker) {
    if (handle == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    const PRESPsReadSelection sel{sampleMask, viewMask, instanceMask, handle};
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, true, worker);
}

bool PRESPsReader_readWCondition(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData,
                                 DDS_Long *count, DDS_SampleInfo ***infos, DDS_Long maxSamples,
                                 PRESPsReaderCondition *c, REDAWorker *worker) {
    if (c == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    PRESPsReadSelection sel{};
    sel.condition = c;
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, false, worker);
}

bool PRESPsReader_takeWCondition(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData,
                                 DDS_Long *count, DDS_SampleInfo ***infos, DDS_Long maxSamples,
                                 PRESPsReaderCondition *c, REDAWorker *worker) {
    if (c == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    PRESPsReadSelection sel{};
    sel.condition = c;
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, true, worker);
}

bool PRESPsReader_copyToSampleArray(PRESPsReader *self, void *array, DDS_UnsignedLong elementSize,
                                    void *const *receivedData, DDS_Long count) {
    if (self == nullptr || array == nullptr || (receivedData == nullptr && count > 0) ||
        self->plugin.copySample == nullptr) {
        return false;
    }
    bool all = true;
    for (DDS_Long i = 0; i < count; ++i) {
        if (receivedData[i] != nullptr &&
            !self->plugin.copySample(self->endpointData,
                                     static_cast<char *>(array) + static_cast<std::size_t>(i) * elementSize,
                                     receivedData[i])) {
            all = false;
        }
    }
    return all;
}

bool PRESPsReader_finish(PRESPsReader *self, void **receivedData, DDS_SampleInfo **, DDS_Long, bool, REDAWorker *) {
    if (self == nullptr || receivedData == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    auto it = std::find_if(self->loans.begin(), self->loans.end(),
                           [receivedData](const PRESPsReaderLoan *l) { return l->data.data() == receivedData; });
    if (it == self->loans.end()) {
        return false;
    }
    PRESPsReaderLoan *loan = *it;
    self->loans.erase(it);
    const std::size_t n = loan->samples.size();
    for (std::size_t i = 0; i < n; ++i) {
        // One sample stays for the next take; the others go back.
        if (void *sample = loan->data[i]; sample != nullptr) {
            if (self->spareSample == nullptr) {
                self->spareSample = sample;
            } else {
                self->plugin.returnSample(self->endpointData, sample);
            }
        }
        PRESPsReaderSample *s = loan->samples[i];
        if (loan->took) {
            PRESPsReaderInstance *inst = s->instance;
            --inst->loaned;
            freeSample(self, s);
            freeInstanceIfEmpty(self, inst);
        }
    }
    if (loan->took) {
        ++self->roomEpoch;
        if (self->roomWaiters > 0) {
            self->room.notify_all();
        }
    }
    loan->samples.clear();
    self->freeLoans.push_back(loan);
    return true;
}

DDS_Long PRESPsReader_getOutstandingLoanCount(const PRESPsReader *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return static_cast<DDS_Long>(self->loans.size());
}

DDS_Long PRESPsReader_getSampleCount(const PRESPsReader *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->sampleCount;
}

DDS_Long PRESPsReader_getInstanceCount(const PRESPsReader *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return static_cast<DDS_Long>(self->instances.size());
}

bool PRESPsReader_getSampleRejectedStatus(PRESPsReader *self, PRESSampleRejectedStatus *status, bool clearChange,
                                          REDAWorker *) {
    if (self == nullptr || status == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    *status = self->rejected;
    if (clearChange) {
        self->rejected.totalCountChange = 0;
        self->statusChanges &= ~PRES_STATUS_SAMPLE_REJECTED;
        PRESPsEndpoint_updateConditionLocked(self, nullptr);
    }
    return true;
}

PRESPsReaderCondition *PRESPsReader_addConditionI(PRESPsReader *self, std::uint32_t sampleMask,
                                                  std::uint32_t viewMask, std::uint32_t instanceMask,
                                                  PRESPsSampleFilterFunction filter, void *filterData,
                                                  const char *indexName, const DDS_SampleInfo *indexKey,
                                                  REDAWorker *worker) {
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
        c->indexKey = *indexKey;
    }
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
            c->index = it != self->indexes.end() ? &*it : nullptr;
        }
        int slot = 0;
        try {
            if (counted && self->queryConditions == nullptr) {
                self->queryConditions = std::make_unique<
                    std::array<PRESPsReaderCondition *, PRES_PS_READER_MAX_QUERY_CONDITIONS>>();
            }
            while (counted && slot < PRES_PS_READER_MAX_QUERY_CONDITIONS && (*self->queryConditions)[slot] != nullptr) {
                ++slot;
            }
            if (slot < PRES_PS_READER_MAX_QUERY_CONDITIONS && (indexName == nullptr || c->index != nullptr)) {
                self->conditions.push_back(c);
                added = true;
            }
        } catch (const std::bad_alloc &) {
            added = false;
        }
        if (added && counted) {
            c->queryBit = 1u << slot;
            (*self->queryConditions)[slot] = c;
            self->queryBits |= c->queryBit;
            recountQuery(self, c);
        }
        if (added) {
            if (c->index != nullptr) {
                ++c->index->conditions;
            }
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
    return PRESPsReader_addConditionI(self, sampleMask, viewMask, instanceMask, filter, filterData, nullptr, nullptr,
                                      worker);
}

bool PRESPsReader_removeConditionI(PRESPsReader *self, PRESPsReaderCondition *condition, bool index,
                                   REDAWorker *worker) {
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
    PRESPsReadCondition_delete(condition->condition, worker);
    OVXOsapiHeap_delete(condition);
    return true;
}

bool PRESPsReader_deleteReadCondition(PRESPsReader *self, PRESPsReaderCondition *condition, REDAWorker *worker) {
    return PRESPsReader_removeConditionI(self, condition, false, worker);
}

void *PRESPsReaderCondition_replaceFilterData(PRESPsReaderCondition *self, void *filterData, REDAWorker *) {
    if (self == nullptr) {
        return nullptr;
    }
    PRESPsReader *r = self->reader;
    REDALeafLock lock(r->mutex);
    void *old = self->filterData;
    self->filterData = filterData;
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
    for (DDS_Long i = 0; i < capacity && i < *count; ++i) {
        conditions[i] = self->conditions[static_cast<std::size_t>(i)];
    }
    return true;
}

bool PRESPsReaderCondition_getTriggerValue(const PRESPsReaderCondition *self) {
    return self != nullptr && self->condition->triggerValue.load();
}

PRESCondition *PRESPsReaderCondition_getCondition(PRESPsReaderCondition *self) {
    return self != nullptr ? self->condition : nullptr;
}

bool PRESPsReader_readNextInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData,
                                   DDS_Long *count, DDS_SampleInfo ***infos, DDS_Long maxSamples,
                                   const DDS_InstanceHandle_t *previous, std::uint32_t sampleMask,
                                   std::uint32_t viewMask, std::uint32_t instanceMask, REDAWorker *worker) {
    const PRESPsReadSelection sel{sampleMask, viewMask, instanceMask, previous, true};
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, false, worker);
}

bool PRESPsReader_takeNextInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData,
                                   DDS_Long *count, DDS_SampleInfo ***infos, DDS_Long maxSamples,
                                   const DDS_InstanceHandle_t *previous, std::uint32_t sampleMask,
                                   std::uint32_t viewMask, std::uint32_t instanceMask, REDAWorker *worker) {
    const PRESPsReadSelection sel{sampleMask, viewMask, instanceMask, previous, true};
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, true, worker);
}

bool PRESPsReader_readOrTakeNextSample(PRESPsReader *self, std::uint32_t *failReason, DDS_Long *count, void *sample,
                                       DDS_SampleInfo *info, bool take, REDAWorker *worker) {
    if (count == nullptr || sample == nullptr || info == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    const PRESPsReadSelection sel{PRES_NOT_READ_SAMPLE_STATE};
    void **data = nullptr;
    DDS_SampleInfo **infos = nullptr;
    if (!PRESPsReader_readOrTake(self, failReason, &data, count, &infos, 1, &sel, take, worker)) {
        return false;
    }
    if (*count == 0) {
        return true;
    }
    *info = *infos[0];
    // A sample without data (dispose, unregister) has nothing to copy.
    const bool copied = data[0] == nullptr || PRESPsReader_copyToSampleArray(self, sample, 0, data, 1);
    PRESPsReader_finish(self, data, infos, *count, true, worker);
    if (!copied) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_ERROR);
    }
    return copied;
}

void *PRESPsReader_getEndpointData(PRESPsReader *self, REDAWorker *) {
    return self != nullptr ? self->endpointData : nullptr;
}

bool PRESPsReader_lookupInstance(PRESPsReader *self, DDS_InstanceHandle_t *handle, const void *sample, REDAWorker *) {
    if (self == nullptr || handle == nullptr || (self->keyed && sample == nullptr)) {
        return false;
    }
    PRESPsKey key{};
    if (self->keyed) {
        PRESTypePluginKeyHash hash{};
        if (!PRESPsEndpoint_keyHashOf(self, sample, &hash)) {
            return false;
        }
        std::memcpy(key.value, hash.value, 16);
    }
    REDALeafLock lock(self->mutex);
    *handle = DDS_InstanceHandle_t{};
    if (self->instances.find(key) != nullptr) {
        std::memcpy(handle->key_hash.value, key.value, 16);
        handle->key_hash.length = 16;
        handle->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    }
    return true;
}

bool PRESPsReader_getKey(PRESPsReader *self, std::uint32_t *failReason, void *keyHolder,
                         const DDS_InstanceHandle_t *handle, REDAWorker *) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || keyHolder == nullptr || handle == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    PRESPsKey key{};
    std::memcpy(key.value, handle->key_hash.value, 16);
    REDALeafLock lock(self->mutex);
    const PRESPsReaderInstance *inst = self->instances.find(key);
    if (inst == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    if (inst->serializedKey.empty()) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_NOT_FOUND);
        return false;
    }
    OVXCdrStream stream(inst->serializedKey.data(), inst->serializedKey.size(), OVXCdrEncodingVersion::XCDR1, true);
    int drop = 0;
    void *holder = keyHolder;
    const PRESTypePluginDeserializeFunction read =
        inst->serializedKeyIsSample ? self->plugin.deserialize : self->plugin.deserializeKey;
    if (read == nullptr || !read(self->endpointData, &holder, &drop, &stream, 1, 1, nullptr)) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_ERROR);
        return false;
    }
    return true;
}

bool PRESPsReader_getSampleLostStatus(PRESPsReader *self, PRESSampleLostStatus *status, bool clearChange,
                                      REDAWorker *) {
    return PRESPsEndpoint_readStatus(self, &PRESPsReader::lost, status, clearChange, PRES_STATUS_SAMPLE_LOST);
}

bool PRESPsReader_getLivelinessChangedStatus(PRESPsReader *self, PRESLivelinessChangedStatus *status,
                                             bool clearChange, REDAWorker *) {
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

bool PRESPsReader_waitForHistoricalData(PRESPsReader *self, std::uint32_t *failReason, const OVXNtpTime *maxWait,
                                        REDAWorker *) {
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    {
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
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_TIMEOUT);
        return false;
    }
    return true;
}

bool PRESPsReader_getMatchedWriters(PRESPsReader *self, MIGRtpsGuid *guids, DDS_Long capacity, DDS_Long *count,
                                    REDAWorker *) {
    if (self == nullptr || count == nullptr || (capacity > 0 && guids == nullptr)) {
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        *count = static_cast<DDS_Long>(self->writers.size());
        for (DDS_Long i = 0; i < capacity && i < *count; ++i) {
            guids[i] = self->writers[static_cast<std::size_t>(i)]->guid;
        }
    }
    // Then the writers of other processes.
    const DDS_Long local = *count;
    *count += PRESPsRemote_copyMatched(self, guids + std::min(local, capacity), std::max<DDS_Long>(capacity - local, 0));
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
            const PRESInstanceStateEntry *reported =
                std::find_if(response->entries, end,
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
        ok = PRESPsReader_feedChange(self, r.kind, r.key.value, &response->writer, nullptr, nullptr, nullptr,
                                     worker) &&
             ok;
    }
    return ok;
}
