// Remote writers' changes to local readers: the pool they are received
// into, the reader engine's callbacks and the receiver's, and topic-query
// replies.
#include "core/pres/endpoint/remote/PsRemoteInternal.h"

#include "core/osapi/thread/Futex.h"

using namespace prespsremote;

namespace {

// A received change and its payload share one block, sized to the payload,
// when the payload fits, else the payload has a heap block the pool keeps
// for reuse (PsChangePool.h): a steady stream allocates nothing.

void poolRelease(PRESPsRemoteChangePool *pool) {
    OVX_ASSERT(pool->refs.load(std::memory_order_relaxed) > 0);
    if (pool->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    PRESPsChangePool_delete(pool->changes);
    OVXOsapiHeap_delete(pool);
}

void poolTakeBack(PRESPsChangeOwner *owner, PRESPsChange *change) {
    auto *pool = static_cast<PRESPsRemoteChangePool *>(owner);
    PRESPsChangePool_put(pool->changes, change);
    poolRelease(pool);
}

}  // namespace

PRESPsRemoteChangePool *PRESPsRemoteChangePool_new() {
    auto *pool = OVXOsapiHeap_new<PRESPsRemoteChangePool>("PRESPsRemoteChangePool");
    if (pool == nullptr) {
        return nullptr;
    }
    pool->release = poolTakeBack;
    pool->changes = PRESPsChangePool_new(1, "PRESPsRemoteChange");
    if (pool->changes == nullptr) {
        OVXOsapiHeap_delete(pool);
        return nullptr;
    }
    return pool;
}

void PRESPsRemoteChangePool_release(PRESPsRemoteChangePool *pool) {
    if (pool != nullptr) {
        poolRelease(pool);
    }
}

PRESPsChange *PRESPsRemoteChangePool_get(PRESPsRemoteChangePool *pool, std::size_t payloadLength) {
    if (payloadLength > UINT32_MAX) {
        return nullptr;
    }
    PRESPsChange *c = PRESPsChangePool_get(pool->changes, static_cast<std::uint32_t>(payloadLength));
    if (c == nullptr) {
        return nullptr;
    }
    c->owner = pool;
    c->refs.store(1, std::memory_order_relaxed);
    pool->refs.fetch_add(1, std::memory_order_relaxed);
    c->payloadLength = static_cast<std::uint32_t>(payloadLength);
    return c;
}

namespace {

// Changes filed at once at most: what a datagram of small samples carries.
constexpr std::size_t kGatherMax = 512;

}  // namespace

namespace prespsremote {

// Whether the reader takes every change a datagram brings whatever its
// count: a reliable KEEP_ALL reader with limits may refuse one for want of
// room, and the engine must then hold it, so its changes go one by one.
bool gathers(const PRESPsReader *r) {
    const PRESEndpointResourceLimits &rl = r->qos.resource_limits;
    return r->qos.reliability.kind != PRES_RELIABLE_RELIABILITY_QOS ||
           r->qos.history.kind != PRES_KEEP_ALL_HISTORY_QOS || (rl.max_samples < 0 && rl.max_samples_per_instance < 0);
}

void releaseGathered(PRESPsRemoteLinks *links) {
    links->gathering = false;
    for (PRESPsChange *c : links->gathered) {
        PRESPsChange_release(c);
    }
    links->gathered.clear();
}

void fileGatheredLocked(PRESPsRemoteLinks *links, bool file) {
    OVX_ASSERT_HELD(links->mutex);
    if (file && !links->gathered.empty()) {
        // Nothing in the set can be refused (see gathers): no room to wait
        // for, so the set need not be weighed as a whole first.
        std::uint64_t unused = 0;
        PRESPsReader_deliverSet(static_cast<PRESPsReader *>(links->endpoint), links->gathered.data(),
                                links->gathered.size(), false, &unused, nullptr, links->table->worker());
    }
    releaseGathered(links);
}

void wakeIfAllAckedRoseLocked(PRESPsRemoteLinks *links, MIGRtpsSequenceNumber before) {
    OVX_ASSERT_HELD(links->mutex);
    // A late joiner that caught up with the history, or went inactive
    // before it did, brings the acknowledgment of all readers back where it
    // was: nothing is released (which wakes the waits), but a wait for
    // acknowledgments may end.
    if (MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine) > before) {
        links->acked.notify_all();
    }
}

void dropGatheredLocked(PRESPsRemoteLinks *links, const MIGRtpsGuid &writer) {
    OVX_ASSERT_HELD(links->mutex);
    std::erase_if(links->gathered, [&writer](PRESPsChange *c) {
        if (!OVXOsapiGuid_equals(c->writerGuid, writer)) {
            return false;
        }
        PRESPsChange_release(c);
        return true;
    });
}

void onDatagramEnd(void *param) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    // The listeners are told once the links mutex is left (and, on a
    // receive thread, once the datagram's dispatch is over).
    const OVXEventDeferralScope deferrals;
    {
        REDALeafLock lock(links->mutex);
        fileGatheredLocked(links, true);
        // GAPs may have carried the engine past a set's end.
        settleCoherentSetsLocked(links);
    }
    // A reader waiting for its historical data looks again.
    links->acked.notify_all();
}

bool fileChange(void *param, void *proxy, const MIGRtpsReceivedChange &received) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    auto *r = static_cast<PRESPsReader *>(links->endpoint);
    auto *link = static_cast<Link *>(proxy);
    // A secure writer's payload is restored before anything reads it.
    MIGRtpsReceivedChange rc = received;
    thread_local std::vector<std::uint8_t> restored;
    switch (PRESSecurityHooks_decodePayload(PRESPsService_getParticipant(r->service), rc.writer, r->guid, rc.payload,
                                            rc.payloadLength, &restored)) {
        case PRES_SECURITY_PAYLOAD_TRANSFORMED:
            rc.payload = restored.data();
            rc.payloadLength = restored.size();
            break;
        case PRES_SECURITY_PAYLOAD_FAILED:
            ++link->counts.dropped;
            return true;
        case PRES_SECURITY_PAYLOAD_NOT_YET:
            // Held by the engine (acknowledgment stops there) and tried again
            // on the next tick, until the writer's keys for the pair have come.
            retryRefusedLocked(links);
            return false;
        case PRES_SECURITY_PAYLOAD_PLAIN:
            break;
    }
    const bool hasBytes = rc.payload != nullptr && rc.payloadLength > 0;
    PRESPsKey key{};
    bool keyOk = !r->keyed;
    bool keyRead = false;
    if (r->keyed) {
        if (hasBytes) {
            keyOk = keyRead =
                PRESPsRemote_keyOfSerialized(r, rc.writer, rc.payload, rc.payloadLength, rc.payloadIsKey, &key);
        }
        // No key data came, or a key in a form the plug-in cannot read: the
        // hash still names the instance.
        if (!keyOk && rc.hasKeyHash && (!hasBytes || rc.payloadIsKey)) {
            std::memcpy(key.value, rc.keyHash, 16);
            keyOk = true;
        }
    }
    const bool hasData = !rc.payloadIsKey && hasBytes;
    const PRESPsChangeKind kind = (rc.statusInfo & MIG_RTPS_STATUS_INFO_DISPOSED) != 0       ? PRES_PS_CHANGE_DISPOSE
                                  : (rc.statusInfo & MIG_RTPS_STATUS_INFO_UNREGISTERED) != 0 ? PRES_PS_CHANGE_UNREGISTER
                                                                                             : PRES_PS_CHANGE_WRITE;
    if (!keyOk || (kind == PRES_PS_CHANGE_WRITE && !hasData)) {
        ++link->counts.dropped;  // nothing a read could give
        return true;
    }
    // Data the reader's type cannot read goes no further in a KEEP_LAST
    // history, however it came (a DATA, fragments put together, a repair):
    // filed, it would push a good sample out. A KEEP_ALL history loses
    // nothing to it, and read/take drops it there as lost, so that reader
    // is spared deserializing every sample twice (a quarter of the small
    // samples' throughput).
    if (kind == PRES_PS_CHANGE_WRITE && r->qos.history.kind != PRES_KEEP_ALL_HISTORY_QOS &&
        !PRESPsReader_decodes(r, rc.writer, rc.payload, rc.payloadLength)) {
        ++link->counts.dropped;
        PRESPsReader_tellLost(r, 1, PRES_LOST_BY_UNDECODABLE_DATA, links->table->worker());
        return true;
    }
    // A dispose or unregister keeps the serialized key that came with it,
    // so that the reader knows the instance's key without a sample of it;
    // a key the plug-in could not read is not kept (the hash named it).
    const bool keepBytes = kind == PRES_PS_CHANGE_WRITE ? hasData : rc.payloadIsKey && keyRead;
    PRESPsChange *c = PRESPsRemoteChangePool_get(link->remote->pool, keepBytes ? rc.payloadLength : 0);
    if (c == nullptr) {
        return false;  // held by the engine until memory comes back
    }
    if (keepBytes) {
        std::memcpy(c->payload, rc.payload, rc.payloadLength);
    }
    c->kind = kind;
    // A dispose that unregisters too (the writer disposes what it
    // unregisters).
    c->unregisters = kind == PRES_PS_CHANGE_DISPOSE && (rc.statusInfo & MIG_RTPS_STATUS_INFO_UNREGISTERED) != 0;
    c->sn = {static_cast<DDS_Long>(rc.sn >> 32), static_cast<DDS_UnsignedLong>(rc.sn)};
    c->key = key;
    c->sourceTimestamp = rc.hasSourceTimestamp ? OVXNtpTime{rc.sourceTimestamp.seconds, rc.sourceTimestamp.fraction}
                                               : OVXEvent_ntpTimeFromNanosec(PRESPsClock_stampNanos(r->service));
    c->expiresAt = PRESPsRemote_expiryOnArrival(*link->remote->record);
    c->writerGuid = rc.writer;
    c->identityGuid = rc.writer;
    c->identitySn = c->sn;
    c->ownershipStrength = link->remote->record->ownershipStrength;
    if ((rc.inlineQos != nullptr || !links->pendingSets.empty()) && wantsCoherentSets(links)) {
        const CoherentOutcome held = holdCoherentLocked(links, link, rc, c);
        if (held != CoherentOutcome::NOT_IN_SET) {
            PRESPsChange_release(c);
            if (held == CoherentOutcome::HELD) {
                ++link->counts.received;
            }
            return held == CoherentOutcome::HELD;
        }
    }
    if (links->gathering && gathers(r)) {
        try {
            if (links->gathered.capacity() == 0) {
                links->gathered.reserve(kGatherMax);
            }
            if (links->gathered.size() == kGatherMax) {
                fileGatheredLocked(links, true);
                links->gathering = true;
            }
            links->gathered.push_back(c);
            ++link->counts.received;
            return true;
        } catch (const std::bad_alloc &) {
            // Filed on its own.
        }
    }
    std::uint64_t roomEpoch = 0;
    // A reliable writer's change that finds a KEEP_ALL cache full is held
    // by the engine (acknowledgment stops there) and tried again once a
    // take made room; the receive thread never waits.
    const bool accepted =
        PRESPsReader_deliver(r, c, link->remote->record->reliability.kind == PRES_RELIABLE_RELIABILITY_QOS, &roomEpoch,
                             nullptr, links->table->worker());
    PRESPsChange_release(c);
    if (accepted) {
        ++link->counts.received;
    } else {
        retryRefusedLocked(links);
    }
    return accepted;
}

// The engine delivers a writer's changes in order: one at or below the
// last filed comes again from a writer matched anew, and the reader has it.
bool deliverChange(void *param, void *proxy, const MIGRtpsReceivedChange &received) {
    auto *link = static_cast<Link *>(proxy);
    const auto sn = static_cast<std::int64_t>(received.sn);
    if (sn <= link->filedUpTo) {
        ++link->counts.dropped;
        return true;
    }
    const bool taken = fileChange(param, proxy, received);
    if (taken) {
        link->filedUpTo = sn;
    }
    return taken;
}

void onSampleLost(void *param, void *proxy, std::uint64_t count, MIGRtpsSampleLostReason reason) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    static_cast<Link *>(proxy)->counts.lost += count;
    // Called by the engine under the links mutex: every caller of the
    // engine holds a deferral scope, so the listener runs after it.
    PRESPsReader_tellLost(static_cast<PRESPsReader *>(links->endpoint), count, reason, links->table->worker());
}

void onWriterLiveliness(void *, void *proxy) { static_cast<Link *>(proxy)->heardNs = OVXOsapi_monotonicNs(); }

}  // namespace prespsremote

bool PRESPsRemote_waitForHistoricalData(PRESPsReader *self, const OVXNtpTime *maxWait) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return true;
    }
    std::unique_lock<std::mutex> lock(links->mutex);
    auto done = [links] {
        return links->readerEngine == nullptr ||
               std::all_of(links->links.begin(), links->links.end(), [links](const std::unique_ptr<Link> &l) {
                   return !l->reliable || l->remote->record->durability.kind < 1 ||
                          MIGRtpsReaderProtocol_hasHistory(links->readerEngine, l.get());
               });
    };
    if (maxWait == nullptr || PRESPsDuration_isInfinite(*maxWait)) {
        links->acked.wait(lock, done);
        return true;
    }
    return links->acked.wait_for(lock, std::chrono::nanoseconds(OVXEvent_ntpTimeToNanosec(maxWait)), done);
}

bool PRESPsRemote_keyOfSerialized(PRESPsReader *r, const MIGRtpsGuid &writer, const std::uint8_t *payload,
                                  std::size_t length, bool isKey, PRESPsKey *key) {
    OVXCdrStream stream(payload, length, OVXCdrEncodingVersion::XCDR1, true);
    PRESTypePluginKeyHash hash{};
    bool ok = false;
    const PRESTypePlugin &p = r->plugin;
    REDALeafLock lock(r->keyHashMutex);
    if (!isKey && p.serializedSampleToKeyHash != nullptr) {
        ok = PRESPsDecodeFailures_run(r->guid, writer, [&] {
            return p.serializedSampleToKeyHash(r->endpointData, &stream, &hash, 1, nullptr) != 0;
        });
    } else if (p.instanceToKeyHash != nullptr && p.getSample != nullptr && p.returnSample != nullptr &&
               (isKey ? p.deserializeKey != nullptr : p.deserialize != nullptr)) {
        // A plug-in that cannot hash the serialized form: through a sample.
        void *sample = p.getSample(r->endpointData);
        int drop = 0;
        ok = sample != nullptr &&
             (isKey ? p.deserializeKey : p.deserialize)(r->endpointData, &sample, &drop, &stream, 1, 1, nullptr) != 0 &&
             p.instanceToKeyHash(r->endpointData, &hash, sample) != 0;
        if (sample != nullptr) {
            p.returnSample(r->endpointData, sample);
        }
    }
    if (ok) {
        std::memcpy(key->value, hash.value, 16);
    }
    return ok;
}

namespace prespsremote {

bool acceptsWriter(void *param, const MIGRtpsGuid *writer) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    REDALeafLock lock(links->mutex);
    return findLink(links, *writer) != nullptr;
}

void onSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                  const MIGRtpsGuid *) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    const OVXEventDeferralScope deferrals;
    // User data is a conversation: what answers it may come before the
    // receive thread would sleep.
    OVXOsapiSpinWindow_expectAnswer();
    if (MIGRtpsSubmessage_isOwnEntitySubmessage(submessage->id)) {
        onAppAckSubmessage(links, *context, *submessage);
        return;
    }
    const std::int64_t now = OVXOsapi_monotonicNs();
    if (links->isWriter) {
        // The changes an acknowledgment frees are given back after the
        // mutex, which the writing thread takes for every write. Kept per
        // thread with its capacity, so that a steady stream allocates
        // nothing; the writer cannot go meanwhile (its links wait for the
        // dispatch that runs this).
        thread_local std::vector<PRESPsChange *> acknowledged;
        bool moved = false;
        {
            REDALeafLock lock(links->mutex);
            if (links->writerEngine != nullptr) {
                links->releaseLater = &acknowledged;
                const MIGRtpsSequenceNumber ackedBefore = MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine);
                MIGRtpsWriterProtocol_receive(links->writerEngine, context->sourceGuidPrefix, *submessage, now);
                links->releaseLater = nullptr;
                moved = std::exchange(links->ackMoved, false);
                wakeIfAllAckedRoseLocked(links, ackedBefore);
            }
        }
        wakeAckWaiters(links, moved);
        for (PRESPsChange *c : acknowledged) {
            PRESPsChange_release(c);
        }
        acknowledged.clear();
        return;
    }
    REDALeafLock lock(links->mutex);
    if (listeningEngine(links) == nullptr) {
        return;
    }
    // Anything from a matched writer with automatic liveliness shows it
    // alive; a manual one only by its data and its liveliness heartbeats
    // (its periodic heartbeats go on when the application stopped).
    const MIGRtpsGuid writer = MIGRtpsGuid_make(context->sourceGuidPrefix, submessage->u.entity.writerId);
    if (Link *l = findLink(links, writer);
        l != nullptr && (l->remote->record->liveliness.kind == DDS_AUTOMATIC_LIVELINESS_QOS ||
                         submessage->id == MIG_RTPS_DATA || submessage->id == MIG_RTPS_DATA_FRAG)) {
        l->heardNs = now;
    }
    links->gathering = true;
    MIGRtpsReaderProtocol_receive(links->readerEngine, *context, *submessage, now);
}

}  // namespace prespsremote

std::size_t PRESPsRemote_deliverTopicQueryReplies(PRESPsService *service, const MIGRtpsGuid &reader,
                                                  const MIGRtpsGuid &writer, const unsigned char query[16],
                                                  const PRESTopicQueryWireReply *replies, std::size_t count,
                                                  REDAWorker *worker) {
    PRESPsReader *r = nullptr;
    PRESEndpointBus_forEach(PRESParticipant_getDomainId(PRESPsService_getParticipant(service)), false,
                            [&](void *endpoint) {
                                auto *e = static_cast<PRESPsReader *>(endpoint);
                                if (e->service == service && OVXOsapiGuid_equals(e->guid, reader)) {
                                    e->refs.fetch_add(1, std::memory_order_relaxed);
                                    r = e;
                                    return false;
                                }
                                return true;
                            });
    if (r == nullptr) {
        return 0;
    }
    // A deleted query gets no more replies. The changes come from the
    // writer's proxy; the writer answered because it matched the reader, and
    // the reply may overtake the reader's own match of it: a pool of their
    // own then.
    const bool asked = PRESPsReader_lookupTopicQueryByGuid(r, query, worker) != nullptr;
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    if (asked) {
        if (PRESPsRemoteLinks *links = r->remote.load(std::memory_order_acquire)) {
            REDALeafLock lock(links->mutex);
            if (Link *l = findLink(links, writer)) {
                remote = l->remote;
            }
        }
    }
    PRESPsRemoteChangePool *pool = remote != nullptr ? remote->pool : nullptr;
    PRESPsRemoteChangePool *own = asked && pool == nullptr ? PRESPsRemoteChangePool_new() : nullptr;
    if (own != nullptr) {
        pool = own;
    }
    std::vector<PRESPsChange *> changes;
    std::uint64_t undecodable = 0;
    if (pool != nullptr) {
        try {
            changes.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                const PRESTopicQueryWireReply &reply = replies[i];
                PRESPsKey key{};
                if (r->keyed && !PRESPsRemote_keyOfSerialized(r, writer, reply.payload, reply.length, false, &key)) {
                    std::memcpy(key.value, reply.keyHash, 16);
                }
                if (!PRESPsReader_decodes(r, writer, reply.payload, reply.length)) {
                    ++undecodable;
                    continue;
                }
                PRESPsChange *c = PRESPsRemoteChangePool_get(pool, reply.length);
                if (c == nullptr) {
                    continue;
                }
                std::memcpy(c->payload, reply.payload, reply.length);
                c->kind = PRES_PS_CHANGE_WRITE;
                c->sn = reply.sn;
                c->key = key;
                c->sourceTimestamp = reply.sourceTimestamp;
                c->writerGuid = writer;
                c->identityGuid = writer;
                c->identitySn = reply.sn;
                c->ownershipStrength = remote != nullptr ? remote->record->ownershipStrength : 0;
                if (remote != nullptr) {
                    c->expiresAt = PRESPsRemote_expiryOnArrival(*remote->record);
                }
                PRESPsChangeRare *rare = PRESPsChange_rare(c);
                if (rare == nullptr) {
                    PRESPsChange_release(c);
                    continue;
                }
                rare->topicQueryReply = true;
                std::memcpy(rare->topicQueryGuid, query, 16);
                changes.push_back(c);
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsRemote_deliverTopicQueryReplies",
                                 OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "topic query replies");
        }
    }
    if (undecodable != 0) {
        PRESPsReader_tellLost(r, undecodable, PRES_LOST_BY_UNDECODABLE_DATA, worker);
    }
    std::size_t filed = 0;
    if (!changes.empty()) {
        std::uint64_t unused = 0;
        PRESPsReader_deliverSet(r, changes.data(), changes.size(), false, &unused, nullptr, worker);
        filed = changes.size();
    }
    for (PRESPsChange *c : changes) {
        PRESPsChange_release(c);
    }
    PRESPsRemoteChangePool_release(own);  // its changes hold their own references
    PRESPsEndpoint_release(r, false);
    return filed;
}
