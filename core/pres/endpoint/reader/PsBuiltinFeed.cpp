// Changes fed to a reader by the library rather than written by a writer:
// the builtin-topic readers' discovery samples and the remote-writer
// queues. Each fed change carries its sample, copied out at every read, and
// goes through the reader's ordinary accept path.
#include "core/pres/PsBuiltinFeed.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/event/ActiveDatabase.h"
#include "core/osapi/Heap.h"
#include "core/pres/Hooks.h"
#include "core/pres/endpoint/PsEndpointImpl.h"

namespace {

// Fed changes of every reader are numbered from one counter, so that a
// source's changes keep their order in every reader.
std::atomic<std::int64_t> nextFedSn{1};

PRESPsChange *newFedChange(const PRESPsReader *reader, PRESPsChangeKind kind, const unsigned char key[16],
                           const MIGRtpsGuid *source, const PRESPsFeedInfo *info) {
    auto *block = OVXOsapiHeap_allocateStructure<PRESPsChange>("PRESPsFedChange");
    if (block == nullptr) {
        return nullptr;
    }
    auto *c = new (block) PRESPsChange();
    // Every fed change carries its sample or its source's identities there.
    PRESPsChangeRare *rare = PRESPsChange_rare(c);
    if (rare == nullptr) {
        c->~PRESPsChange();
        OVXOsapiHeap_freeStructure(c);
        return nullptr;
    }
    c->refs.store(1, std::memory_order_relaxed);
    c->kind = kind;
    std::memcpy(c->key.value, key, 16);
    const std::int64_t sn = nextFedSn.fetch_add(1, std::memory_order_relaxed);
    c->sn = {static_cast<DDS_Long>(sn >> 32), static_cast<DDS_UnsignedLong>(sn)};
    c->sourceTimestamp = OVXEvent_ntpTimeFromNanosec(PRESPsClock_stampNanos(reader->service));
    c->writerGuid = *source;
    c->identityGuid = *source;
    c->identitySn = c->sn;
    if (info != nullptr) {
        if (info->hasSourceTimestamp) {
            c->sourceTimestamp = info->sourceTimestamp;
        }
        if (info->hasIdentity) {
            c->identityGuid = info->identityGuid;
            c->identitySn = info->identitySn;
        }
        rare->relatedGuid = info->relatedGuid;
        rare->relatedSn = info->relatedSn;
        rare->relatedSourceGuid = info->relatedSourceGuid;
        rare->topicQueryReply = info->topicQueryReply;
        std::memcpy(rare->topicQueryGuid, info->topicQueryGuid, 16);
    }
    return c;
}

bool deliver(PRESPsReader *reader, PRESPsChange *change, REDAWorker *worker) {
    std::uint64_t epoch = 0;
    // Not as a reliable writer: a full KEEP_ALL cache rejects rather than
    // making discovery wait for the application.
    const bool kept = PRESPsReader_deliver(reader, change, false, &epoch, nullptr, worker);
    PRESPsChange_release(change);
    return kept;
}

std::shared_ptr<const PRESPsRemoteEndpointRecord> announcementOf(PRESPsEndpointBase *endpoint) {
    std::shared_ptr<const PRESPsRemoteEndpointRecord> record;
    // The announcement is replaced under the bus's mutex: read it there.
    PRESEndpointBus_forEach(endpoint->busEntry.domainId, endpoint->busEntry.isWriter, [&](void *e) {
        if (e != endpoint) {
            return true;
        }
        record = endpoint->announcement;
        return false;
    });
    return record;
}

}  // namespace

void *PRESPsChange_copyFedSample(PRESPsReader *reader, const PRESPsChange *change, void *sample) {
    if (reader->plugin.copySample == nullptr ||
        !reader->plugin.copySample(reader->endpointData, sample, PRESPsChange_rareView(change).feedSample)) {
        reader->plugin.returnSample(reader->endpointData, sample);
        return nullptr;
    }
    return sample;
}

void PRESPsChange_freeFed(PRESPsChange *change) {
    const PRESPsChangeRare &rare = PRESPsChange_rareView(change);
    if (rare.feedSample != nullptr && rare.feedRelease != nullptr) {
        rare.feedRelease(rare.feedSample);
    }
    change->~PRESPsChange();
    OVXOsapiHeap_freeStructure(change);
}

bool PRESPsReader_feedChange(PRESPsReader *reader, PRESPsChangeKind kind, const unsigned char key[16],
                             const MIGRtpsGuid *source, void *sample, void (*release)(void *sample),
                             const PRESPsFeedInfo *info, REDAWorker *worker) {
    const auto drop = [&] {
        if (sample != nullptr && release != nullptr) {
            release(sample);
        }
        return false;
    };
    if (reader == nullptr || key == nullptr || source == nullptr ||
        (kind == PRES_PS_CHANGE_WRITE) != (sample != nullptr)) {
        return drop();
    }
    PRESPsChange *change = newFedChange(reader, kind, key, source, info);
    if (change == nullptr) {
        return drop();
    }
    change->rare->feedSample = sample;
    change->rare->feedRelease = release;
    // deliver gives back the one reference the change was made with.
    return deliver(reader, change, worker);
}

bool PRESPsReader_feedSample(PRESPsReader *reader, const unsigned char key[16], const MIGRtpsGuid *source, void *sample,
                             void (*release)(void *sample), REDAWorker *worker) {
    if (sample == nullptr) {
        return false;
    }
    return PRESPsReader_feedChange(reader, PRES_PS_CHANGE_WRITE, key, source, sample, release, nullptr, worker);
}

bool PRESPsReader_feedDispose(PRESPsReader *reader, const unsigned char key[16], const MIGRtpsGuid *source,
                              REDAWorker *worker) {
    for (PRESPsChangeKind kind : {PRES_PS_CHANGE_DISPOSE, PRES_PS_CHANGE_UNREGISTER}) {
        if (!PRESPsReader_feedChange(reader, kind, key, source, nullptr, nullptr, nullptr, worker)) {
            return false;
        }
    }
    return true;
}

void PRESPsEndpoint_tellDiscovery(PRESPsEndpointBase *endpoint, bool announce, REDAWorker *worker) {
    if (endpoint == nullptr) {
        return;
    }
    std::shared_ptr<const PRESPsRemoteEndpointRecord> record;
    if (announce) {
        record = announcementOf(endpoint);
        if (record == nullptr) {
            return;  // not announced (no heap for its record): nobody saw it
        }
    }
    PRESDiscoveryHooks_setLocalEndpoint(&endpoint->guid, endpoint->busEntry.isWriter, std::move(record), worker);
}

void PRESPsEndpoint_tellDiscoveryChanged(PRESPsEndpointBase *endpoint, const void *group, REDAWorker *worker) {
    struct Changed {
        MIGRtpsGuid guid;
        bool isWriter;
        std::shared_ptr<const PRESPsRemoteEndpointRecord> record;
    };
    std::vector<Changed> changed;
    try {
        if (endpoint != nullptr) {
            if (auto record = announcementOf(endpoint)) {
                changed.push_back({endpoint->guid, endpoint->busEntry.isWriter, std::move(record)});
            }
        }
        if (group != nullptr) {
            const DDS_Long domainId = PRESParticipant_getDomainId(
                PRESPsService_getParticipant(static_cast<const PRESPsGroupBase *>(group)->service));
            for (bool writers : {true, false}) {
                PRESEndpointBus_forEach(domainId, writers, [&](void *e) {
                    auto *base = static_cast<PRESPsEndpointBase *>(e);
                    if (base->busEntry.owner == group && base != endpoint && base->announcement != nullptr) {
                        changed.push_back({base->guid, writers, base->announcement});
                    }
                    return true;
                });
            }
        }
    } catch (const std::bad_alloc &) {
        // What could not be listed keeps its last announcement in discovery.
    }
    for (Changed &c : changed) {
        PRESDiscoveryHooks_setLocalEndpoint(&c.guid, c.isWriter, std::move(c.record), worker);
    }
}

// A fed change carries no serialized payload for the reader to keep the key
// from: the instance keeps the key the plug-in serializes from the fed
// sample. It is kept as the sample is accepted, under the reader's mutex, so
// that get_key_value answers as soon as a reader can see the instance.
void PRESPsReader_keepFedKeyI(PRESPsReader *reader, PRESPsReaderInstance *inst, const void *sample) {
    if (sample == nullptr || !inst->serializedKey.empty() || reader->plugin.serializeKey == nullptr ||
        reader->plugin.getSerializedKeyMaxSize == nullptr) {
        return;
    }
    try {
        // The maximum of an unbounded key is about 2 GB: the buffer grows
        // from a small one until the key fits.
        const std::size_t max = reader->plugin.getSerializedKeyMaxSize(reader->endpointData, 1, 0x0001, 0);
        for (std::size_t size = std::min<std::size_t>(max, 256);; size = std::min(max, size * 16)) {
            std::vector<unsigned char> serialized(size);
            OVXCdrStream stream(serialized.data(), serialized.size(), OVXCdrEncodingVersion::XCDR1, true);
            if (reader->plugin.serializeKey(reader->endpointData, sample, &stream, 1, 0x0001, 1, nullptr) != 0 &&
                !stream.failed()) {
                inst->serializedKey.assign(serialized.data(), stream.position());
                inst->serializedKeyIsSample = false;
                return;
            }
            if (size >= max) {
                return;
            }
        }
    } catch (const std::bad_alloc &) {
        // The key stays unknown: get_key_value reports it.
    }
}
