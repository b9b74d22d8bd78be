// Read and take: the selection of samples by state, instance and
// condition, the loans that hand them out and their return, and the sample
// records filled for the application. Apart from the accept path: it is
// the application's side of the cache.
#include <algorithm>
#include <utility>

#include "core/osapi/Guid.h"
#include "core/pres/endpoint/PsTopicQuery.h"
#include "core/pres/endpoint/reader/PsDecodeFailures.h"
#include "core/event/Deferral.h"
#include "core/pres/endpoint/reader/PsReaderCache.h"
#include "core/reda/LockOrder.h"

using namespace prespsreader;

namespace {

DDS_Time_t toDdsTime(std::int64_t ns) {
    return DDS_Time_t{ns / 1000000000LL, static_cast<DDS_UnsignedLong>(ns % 1000000000LL)};
}

DDS_Time_t toDdsTime(const OVXNtpTime &t) { return toDdsTime(OVXNtpTime_toNanosec(t)); }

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
    std::uint64_t *loanSerial = nullptr;
};

Selection selectionOf(const PRESPsReadSelection &in) {
    Selection sel{in.sampleMask, in.viewMask, in.instanceMask, in.handle, 0, in.next, in.loanSerial};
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

// Gives the loan record back for the next read; one that cannot be kept
// (the list cannot grow) is freed.
void keepLoanRecord(PRESPsReader *r, PRESPsReaderLoan *loan) {
    loan->samples.clear();
    try {
        r->freeLoans.push_back(loan);
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_delete(loan);
    }
}

// Sizes the loan's arrays for n samples, its infos pointing at its records.
// Growing allocates (std::bad_alloc); shrinking does not.
void sizeLoan(PRESPsReaderLoan *loan, std::size_t n) {
    if (loan->infoStore.size() != n || loan->data.size() != n) {
        loan->data.resize(n);
        loan->infoStore.resize(n);
        loan->infos.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            loan->infos[i] = &loan->infoStore[i];
        }
    }
}

// Deserializes the writes of the loan's samples into its data, before
// anything is handed out: one the reader's type cannot read (from a writer
// of this process) leaves the cache and the loan as lost (counted in lost),
// never reaching the application as a valid sample that is not there. The
// samples the loan keeps; SIZE_MAX when the heap ran out on the way: the
// sample then stays in the cache, and the loan's data went back to the
// type. Under the reader's mutex.
std::size_t deserializeLoan(PRESPsReader *r, PRESPsReaderLoan *loan, std::uint64_t &lost) {
    const std::size_t n = loan->samples.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        PRESPsReaderSample *s = loan->samples[i];
        void *data = nullptr;
        if (s->change->kind == PRES_PS_CHANGE_WRITE) {
            void *sample = std::exchange(r->spareSample, nullptr);
            if (sample == nullptr && r->plugin.getSample != nullptr) {
                sample = r->plugin.getSample(r->endpointData);
            }
            // No sample from the type's pool is a shortage too.
            const bool noSample = sample == nullptr && r->plugin.getSample != nullptr;
            const std::size_t refused = OVXOsapiHeap_getThreadFailureCount();
            data = noSample ? nullptr : deserializeInto(r, s->change, sample);
            if (data == nullptr && (noSample || OVXOsapiHeap_getThreadFailureCount() != refused)) {
                for (std::size_t k = 0; k < kept; ++k) {
                    if (loan->data[k] != nullptr) {
                        r->plugin.returnSample(r->endpointData, loan->data[k]);
                    }
                }
                return SIZE_MAX;
            }
            if (data == nullptr) {
                PRESPsReaderInstance *inst = s->instance;
                unlinkSample(r, s);
                freeSample(r, s);
                freeInstanceIfEmpty(r, inst);
                ++lost;
                continue;
            }
        }
        loan->samples[kept] = s;
        loan->data[kept++] = data;
    }
    loan->samples.resize(kept);
    return kept;
}

// Puts the samples the selection takes into the loan, up to limit, from
// one instance (only) or all; drops the expired ones met on the way.
void collectSamples(PRESPsReader *r, PRESPsReaderLoan *loan, PRESPsReaderInstance *only, const Selection &sel,
                    std::size_t limit) {
    // The clock is read for the first sample that has a lifespan.
    std::int64_t now = INT64_MIN;
    // Only the instances that hold samples the mask can select are
    // visited, and for NOT_READ samples alone, from the first unread.
    const bool unreadOnly = (sel.sampleMask & PRES_READ_SAMPLE_STATE) == 0;
    // The next instance is known before the visit, which may drop the
    // instance visited (expired samples) but no other.
    PRESPsReaderInstance *following = only != nullptr ? only : unreadOnly ? r->unread.first() : r->holding.first();
    // Counted here: the vector's size is read again after every store.
    std::size_t n = 0;
    while (following != nullptr && n < limit) {
        PRESPsReaderInstance *inst = following;
        following = only != nullptr ? nullptr : unreadOnly ? r->unread.next(inst) : r->holding.next(inst);
        if (!instanceInMasks(inst, sel.viewMask, sel.instanceMask)) {
            continue;
        }
        for (PRESPsReaderSample *s = unreadOnly ? inst->firstUnread : inst->head, *next = nullptr;
             s != nullptr && n < limit; s = next) {
            next = s->next;
            const std::int64_t expiresAt = s->change->expiresAt;
            if (expiresAt != INT64_MAX && now == INT64_MIN) {
                now = OVXOsapi_monotonicNs();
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
    // A sample dropped here (expired, undecodable) may hold the last
    // reference of a deleted writer, freed once the mutex is left.
    OVXEventDeferralScope freeWritersOutsideTheMutex;
    // Told once the reader's mutex is left.
    struct LostOnLeaving {
        PRESPsReader *r;
        REDAWorker *worker;
        std::uint64_t count = 0;
        ~LostOnLeaving() {
            if (count != 0) {
                PRESPsReader_tellLost(r, count, PRES_LOST_BY_UNDECODABLE_DATA, worker);
            }
        }
    } undecoded{r, worker};
    ShortageOnLeaving shortageLog{"samples read"};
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
        // Every sample stays where it was, for the next read (shortageLog
        // tells of it).
        const auto shortage = [failReason] {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        };
        PRESPsReaderLoan *loan = takeLoanRecord(r);
        if (loan == nullptr) {
            return shortage();
        }
        loan->samples.clear();
        loan->took = take;
        // The reader's bound on one read holds whatever the caller asks
        // (0, a record left zero-filled: none).
        const DDS_Long perRead = r->qos.reader_resource_limits.max_samples_per_read;
        if (perRead > 0 && (maxSamples < 0 || maxSamples > perRead)) {
            maxSamples = perRead;
        }
        const std::size_t limit = maxSamples < 0 ? SIZE_MAX : static_cast<std::size_t>(maxSamples);
        // What may run out of memory runs before the cache changes (but for
        // expired samples dropped).
        std::size_t n = 0;
        try {
            collectSamples(r, loan, only, sel, limit);
            // A record taken again for as many samples keeps its arrays and
            // the pointers to its infos; a new size points them again.
            sizeLoan(loan, std::max(loan->samples.size(), loan->infoStore.size()));
            n = deserializeLoan(r, loan, undecoded.count);
        } catch (const std::bad_alloc &) {
            n = SIZE_MAX;
        }
        if (n == SIZE_MAX) {
            shortageLog.ranOut = true;
            keepLoanRecord(r, loan);
            return shortage();
        }
        if (n == 0) {
            keepLoanRecord(r, loan);
            updateTriggers(r);  // expired or undecodable samples may have gone
            return true;
        }
        sizeLoan(loan, n);  // fewer (lost ones dropped): allocates nothing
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
        loan->serial = ++r->lastLoanSerial;
        if (sel.loanSerial != nullptr) {
            *sel.loanSerial = loan->serial;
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

}  // namespace

namespace prespsreader {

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
    return deserializeBytes(r, c->writerGuid, c->payload, c->payloadLength, sample);
}

void *deserializeBytes(PRESPsReader *r, const MIGRtpsGuid &writer, const void *payload, std::size_t length,
                       void *sample) {
    OVXCdrStream stream(static_cast<const unsigned char *>(payload), length, OVXCdrEncodingVersion::XCDR1, true);
    int drop = 0;
    // A plug-in may clear the pointer it refuses: the pool's sample is the
    // one given back.
    void *target = sample;
    if (!PRESPsDecodeFailures_run(r->guid, writer, [&] {
            return r->plugin.deserialize(r->endpointData, &target, &drop, &stream, 1, 1, nullptr) != 0 &&
                   target != nullptr;
        })) {
        r->plugin.returnSample(r->endpointData, sample);
        return nullptr;
    }
    return target;
}

void *deserialize(PRESPsReader *r, const PRESPsChange *c) {
    return deserializeInto(r, c, r->plugin.getSample != nullptr ? r->plugin.getSample(r->endpointData) : nullptr);
}

}  // namespace prespsreader

bool PRESPsReader_decodes(PRESPsReader *reader, const MIGRtpsGuid &writer, const void *payload, std::size_t length) {
    void *sample = reader->plugin.getSample != nullptr ? reader->plugin.getSample(reader->endpointData) : nullptr;
    if (sample == nullptr) {
        return true;
    }
    sample = deserializeBytes(reader, writer, payload, length, sample);
    if (sample == nullptr) {
        return false;
    }
    reader->plugin.returnSample(reader->endpointData, sample);
    return true;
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
                       DDS_SampleInfo ***infos, DDS_Long maxSamples, std::uint32_t sampleMask, std::uint32_t viewMask,
                       std::uint32_t instanceMask, REDAWorker *worker) {
    const PRESPsReadSelection sel{sampleMask, viewMask, instanceMask};
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, false, worker);
}

bool PRESPsReader_take(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                       DDS_SampleInfo ***infos, DDS_Long maxSamples, std::uint32_t sampleMask, std::uint32_t viewMask,
                       std::uint32_t instanceMask, REDAWorker *worker) {
    const PRESPsReadSelection sel{sampleMask, viewMask, instanceMask};
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, true, worker);
}

namespace {

// Read or take of one instance; a missing handle is a bad parameter.
bool readOrTakeInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                        DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *handle,
                        std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask, bool take,
                        REDAWorker *worker) {
    if (handle == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    const PRESPsReadSelection sel{sampleMask, viewMask, instanceMask, handle};
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, take, worker);
}

// Read or take through a condition; a missing one fails the precondition.
bool readOrTakeWCondition(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                          DDS_SampleInfo ***infos, DDS_Long maxSamples, PRESPsReaderCondition *c, bool take,
                          REDAWorker *worker) {
    if (c == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    PRESPsReadSelection sel{};
    sel.condition = c;
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, take, worker);
}

}  // namespace

bool PRESPsReader_readInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                               DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *handle,
                               std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask,
                               REDAWorker *worker) {
    return readOrTakeInstance(self, failReason, receivedData, count, infos, maxSamples, handle, sampleMask, viewMask,
                              instanceMask, false, worker);
}

bool PRESPsReader_takeInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                               DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *handle,
                               std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask,
                               REDAWorker *worker) {
    return readOrTakeInstance(self, failReason, receivedData, count, infos, maxSamples, handle, sampleMask, viewMask,
                              instanceMask, true, worker);
}

bool PRESPsReader_readWCondition(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                                 DDS_SampleInfo ***infos, DDS_Long maxSamples, PRESPsReaderCondition *c,
                                 REDAWorker *worker) {
    return readOrTakeWCondition(self, failReason, receivedData, count, infos, maxSamples, c, false, worker);
}

bool PRESPsReader_takeWCondition(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                                 DDS_SampleInfo ***infos, DDS_Long maxSamples, PRESPsReaderCondition *c,
                                 REDAWorker *worker) {
    return readOrTakeWCondition(self, failReason, receivedData, count, infos, maxSamples, c, true, worker);
}

bool PRESPsReader_readNextInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                                   DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *previous,
                                   std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask,
                                   REDAWorker *worker) {
    const PRESPsReadSelection sel{sampleMask, viewMask, instanceMask, previous, true};
    return PRESPsReader_readOrTake(self, failReason, receivedData, count, infos, maxSamples, &sel, false, worker);
}

bool PRESPsReader_takeNextInstance(PRESPsReader *self, std::uint32_t *failReason, void ***receivedData, DDS_Long *count,
                                   DDS_SampleInfo ***infos, DDS_Long maxSamples, const DDS_InstanceHandle_t *previous,
                                   std::uint32_t sampleMask, std::uint32_t viewMask, std::uint32_t instanceMask,
                                   REDAWorker *worker) {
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
    // A sample given back may hold the last reference of a deleted writer:
    // that writer is freed once the mutex is left (PRESPsEndpoint_release).
    OVXEventDeferralScope freeWritersOutsideTheMutex;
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
            OVX_ASSERT(inst->loaned > 0);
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

bool PRESPsReader_isLoanOutstanding(const PRESPsReader *self, std::uint64_t serial, void *const *receivedData,
                                    DDS_SampleInfo *const *infos, DDS_Long count) {
    if (self == nullptr || serial == 0 || count < 0) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return std::any_of(self->loans.begin(), self->loans.end(), [&](const PRESPsReaderLoan *l) {
        return l->serial == serial && l->data.data() == receivedData && l->infos.data() == infos &&
               l->samples.size() == static_cast<std::size_t>(count);
    });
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
    *handle = PRES_NIL_INSTANCE_HANDLE;  // an unknown key
    if (self->instances.find(key) != nullptr) {
        *handle = DDS_InstanceHandle_t{};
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
