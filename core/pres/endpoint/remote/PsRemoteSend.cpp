// A writer's changes to its remote readers: the writer engine's callbacks,
// the changes it retains until acknowledged, and the waits on them.
#include "core/pres/endpoint/remote/PsRemoteInternal.h"
#include "core/pres/FlowController.h"

using namespace prespsremote;

namespace {

// The links mutex held: the retained change numbered sn (NULL: none).
PRESPsChange *findRetained(PRESPsRemoteLinks *links, std::int64_t sn) {
    OVX_ASSERT_HELD(links->mutex);
    const std::size_t at = links->retained.lowerBound(sn);
    return at < links->retained.size() && snOf(links->retained[at]) == sn ? links->retained[at] : nullptr;
}

// The links mutex held: the changes the readers acknowledged all go; up to
// the engine's start, none was retained.
std::int64_t ackedUpTo(const PRESPsRemoteLinks *links) {
    OVX_ASSERT_HELD(links->mutex);
    return links->writerEngine != nullptr ? MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine)
                                          : links->lastWritten;
}

// The links mutex held: whether change sn, not retained, was let go when
// the history replaced it (see PRESPsRemote_forgetReplacedLocked). Every
// change past the readers' acknowledgment is retained until then (or,
// memory short, was never retained: lost all the same).
bool forgotten(const PRESPsRemoteLinks *links, std::int64_t sn) {
    OVX_ASSERT_HELD(links->mutex);
    return sn > ackedUpTo(links) && sn <= links->lastWritten;
}

}  // namespace

namespace prespsremote {

void releaseRetained(PRESPsRemoteLinks *links, std::int64_t upTo) {
    while (!links->retained.empty() && snOf(links->retained.front()) <= upTo) {
        PRESPsChange_release(links->retained.front());
        links->retained.popFront();
    }
    while (!links->coherentSets.empty() && links->coherentSets.front().last <= upTo) {
        links->coherentSets.pop_front();
    }
}

}  // namespace prespsremote

namespace {

// The links mutex held: a writer's send to locator went (or found it
// unreachable); reader is the remote reader it was for, NULL for all.
void noteReach(PRESPsRemoteLinks *links, const OVXNetioLocator &locator, OVXNetioSendOutcome outcome,
               const Link *reader) {
    OVX_ASSERT_HELD(links->mutex);
    if (!links->isWriter || outcome == OVX_NETIO_SEND_FAILED) {
        return;
    }
    auto known = std::find_if(links->unreachable.begin(), links->unreachable.end(),
                              [&](const OVXNetioLocator &u) { return sameLocator(u, locator); });
    if (outcome == OVX_NETIO_SEND_SENT) {
        if (known != links->unreachable.end()) {
            links->unreachable.erase(known);
        }
        return;
    }
    if (known != links->unreachable.end()) {
        return;
    }
    if (reader == nullptr) {
        for (const auto &l : links->links) {
            if (hasLocator(l->remote->locators, locator)) {
                reader = l.get();
                break;
            }
        }
    }
    PRESDestinationUnreachableEvent event{};
    event.locator = locator;
    if (reader != nullptr) {
        // In network order, as the reader's instance handle.
        OVXOsapiGuid_toOctets(&reader->remote->record->guid, event.readerHandle.key_hash.value);
        event.readerHandle.key_hash.length = 16;
        event.readerHandle.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    }
    try {
        links->unreachable.push_back(locator);
        links->unreachableToTell.push_back(event);
        runTimerByLocked(links, 0);  // told from the timer
    } catch (const std::bad_alloc &) {
        // Untold without memory; the next failing send tries again.
    }
}

}  // namespace

namespace prespsremote {}  // namespace prespsremote

namespace {

// One datagram of count buffers to the reader's locators (proxy NULL: to
// every reader's); whether it left for all of them.
bool sendBuffers(PRESPsRemoteLinks *links, void *proxy, const OVXNetioBuffer *buffers, DDS_Long count) {
    OVXNetioConfigurator *transports = links->table->transports.load(std::memory_order_acquire);
    if (transports == nullptr) {
        return true;  // going away: nothing to retry
    }
    bool sent = true;
    const auto *reader = static_cast<const Link *>(proxy);
    if (reader == nullptr) {
        links->refusedLast.clear();
        links->refusedUnknown = false;
    }
    for (const OVXNetioLocator &l : reader != nullptr ? reader->remote->locators : links->destinations) {
        const OVXNetioSendOutcome outcome = OVXNetioConfigurator_sendReporting(transports, &l, buffers, count, nullptr);
        noteReach(links, l, outcome, reader);
        sent = outcome == OVX_NETIO_SEND_SENT && sent;
        if (reader == nullptr && outcome != OVX_NETIO_SEND_SENT) {
            try {
                links->refusedLast.push_back(l);
            } catch (const std::bad_alloc &) {
                links->refusedUnknown = true;
            }
        }
    }
    return sent;
}

}  // namespace

namespace prespsremote {

bool sendDatagram(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length) {
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), datagram};
    return sendBuffers(static_cast<PRESPsRemoteLinks *>(param), proxy, &buffer, 1);
}

bool sendDatagramGathered(void *param, void *proxy, const MIGRtpsGatherPiece *pieces, std::size_t count) {
    // The engine gathers a few pieces at most: a head, a payload, padding.
    OVXNetioBuffer buffers[4];
    if (count > 4) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        buffers[i] = OVXNetioBuffer{static_cast<DDS_UnsignedLong>(pieces[i].length), pieces[i].octets};
    }
    return sendBuffers(static_cast<PRESPsRemoteLinks *>(param), proxy, buffers, static_cast<DDS_Long>(count));
}

void sendDatagramOnce(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length) {
    sendDatagram(param, proxy, datagram, length);
}

}  // namespace prespsremote

namespace {

// The links mutex held: the marks of the coherent set change sn belongs to
// (NULL: none).
const MIGRtpsCoherentMark *coherentSetOf(const PRESPsRemoteLinks *links, std::int64_t sn) {
    OVX_ASSERT_HELD(links->mutex);
    const auto it = std::lower_bound(links->coherentSets.begin(), links->coherentSets.end(), sn,
                                     [](const MIGRtpsCoherentMark &m, std::int64_t n) { return m.last < n; });
    return it != links->coherentSets.end() && it->first <= sn ? &*it : nullptr;
}

void fillWriterChange(const PRESPsRemoteLinks *links, const PRESPsWriter *w, const PRESPsChange *c,
                      MIGRtpsWriterChange *out) {
    *out = MIGRtpsWriterChange{};
    out->coherent = links->coherentSets.empty() ? nullptr : coherentSetOf(links, snOf(c));
    out->statusInfo = c->kind == PRES_PS_CHANGE_DISPOSE      ? MIG_RTPS_STATUS_INFO_DISPOSED
                      : c->kind == PRES_PS_CHANGE_UNREGISTER ? MIG_RTPS_STATUS_INFO_UNREGISTERED
                                                             : 0u;
    if (c->unregisters) {
        out->statusInfo |= MIG_RTPS_STATUS_INFO_UNREGISTERED;
    }
    out->hasKeyHash = w->keyed;
    std::memcpy(out->keyHash, c->key.value, 16);
    // A dispose or unregister's payload, when it has one, is the key
    // (serialize_key_with_dispose): it goes with flag K.
    out->payloadIsKey = c->kind != PRES_PS_CHANGE_WRITE;
    out->payload = c->payloadLength > 0 ? c->payload : nullptr;
    out->payloadLength = c->payloadLength;
    // A secure participant's payloads leave transformed; the engine copies
    // each change into its datagram before it asks for the next.
    thread_local std::vector<std::uint8_t> transformed;
    switch (PRESSecurityHooks_encodePayload(PRESPsService_getParticipant(w->service), w->guid, out->payload,
                                            out->payloadLength, &transformed)) {
        case PRES_SECURITY_PAYLOAD_TRANSFORMED:
            out->payload = transformed.data();
            out->payloadLength = transformed.size();
            break;
        case PRES_SECURITY_PAYLOAD_FAILED:  // never in the clear: the readers count it dropped
        case PRES_SECURITY_PAYLOAD_NOT_YET:
            out->payload = nullptr;
            out->payloadLength = 0;
            break;
        case PRES_SECURITY_PAYLOAD_PLAIN:
            break;
    }
    out->hasSourceTimestamp = true;
    out->sourceTimestamp = {static_cast<std::int32_t>(c->sourceTimestamp.sec), c->sourceTimestamp.frac};
}

}  // namespace

namespace prespsremote {

MIGRtpsChangeAvailability getChange(void *param, void *proxy, MIGRtpsSequenceNumber sn, MIGRtpsWriterChange *change) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    const PRESPsChange *c = findRetained(links, sn);
    if (c == nullptr) {
        return forgotten(links, sn) ? MIG_RTPS_CHANGE_REPLACED : MIG_RTPS_CHANGE_IRRELEVANT;
    }
    // What the history replaced (KEEP_LAST) or what outlived its lifespan
    // is no more for any reader: it gets a GAP. A reader that was meant to
    // have a replaced change counts it lost; an expired one was never
    // owed.
    if (c->replaced.load(std::memory_order_acquire)) {
        return MIG_RTPS_CHANGE_REPLACED;
    }
    if (c->expiresAt != INT64_MAX && c->expiresAt < OVXOsapi_monotonicNs()) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    // Nor is a change the reader's filter rejected.
    const Link *link = static_cast<const Link *>(proxy);
    if (link != nullptr && link->filterSlot >= 0 && c->remoteFilterEpoch == links->filterEpoch &&
        (c->remoteRejected >> link->filterSlot & 1u) != 0) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    fillWriterChange(links, static_cast<PRESPsWriter *>(links->endpoint), c, change);
    return MIG_RTPS_CHANGE_AVAILABLE;
}

bool isReplaced(void *param, MIGRtpsSequenceNumber sn) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    const PRESPsChange *c = findRetained(links, sn);
    return c != nullptr ? c->replaced.load(std::memory_order_acquire) : forgotten(links, sn);
}

bool refusedBy(void *param, void *proxy) {
    const auto *links = static_cast<const PRESPsRemoteLinks *>(param);
    const auto *reader = static_cast<const Link *>(proxy);
    return links->refusedUnknown ||
           std::any_of(reader->remote->locators.begin(), reader->remote->locators.end(),
                       [links](const OVXNetioLocator &l) { return hasLocator(links->refusedLast, l); });
}

MIGRtpsSequenceNumber firstAvailable(void *param) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    // The replaced changes let go before the first retained one are still
    // the readers' to hear of, as lost.
    const std::int64_t first = links->retained.empty() ? links->lastWritten + 1 : snOf(links->retained.front());
    return std::min(first, ackedUpTo(links) + 1);
}

void onReaderActivity(void *param, void *proxy, bool active) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    links->activityMoved += active ? 1 : -1;
    links->lastActivityReader = static_cast<const Link *>(proxy)->remote->record->guid;
    runTimerByLocked(links, 0);  // told from the timer
}

void publishUnacknowledged(PRESPsRemoteLinks *links) {
    links->unacknowledged.store(links->writerEngine != nullptr
                                    ? links->lastWritten - MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine)
                                    : 0,
                                std::memory_order_release);
}

namespace {

// The paced bound (PRESPsRemote_aheadOfReaders): what the readers
// acknowledge in kPacedSpanNs, so that a writer ahead of them keeps a
// tenth of a second of their stream, which an acknowledgment's round trip
// never drains, and not more; at least kPacedLeast changes, so that a
// burst of that many never waits, and at most kPacedMostBytes of payload
// (at least kPacedLeastChanges changes) however large the samples.
constexpr std::int64_t kPacedSpanNs = 100000000;
constexpr std::int64_t kPacedLeast = 16384;
constexpr std::int64_t kPacedMostBytes = 64LL << 20;
constexpr std::int64_t kPacedLeastChanges = 16;
// The pace is measured over spans at least this long.
constexpr std::int64_t kPaceMeasureNs = 50000000;

void publishPacedBound(PRESPsRemoteLinks *links) {
    std::int64_t bound = std::max(kPacedLeast, static_cast<std::int64_t>(links->ackedPerSecond * (kPacedSpanNs / 1e9)));
    if (links->averagePayload > 0) {
        bound = std::min(bound, std::max(kPacedLeastChanges, kPacedMostBytes / links->averagePayload));
    }
    links->pacedBound.store(bound, std::memory_order_release);
}

}  // namespace

void notePace(PRESPsRemoteLinks *links, std::int64_t upTo, std::int64_t now) {
    if (links->paceFromNs == 0 || upTo < links->paceFromSn) {
        links->paceFromNs = now;
        links->paceFromSn = upTo;
        return;
    }
    if (now - links->paceFromNs < kPaceMeasureNs) {
        return;
    }
    const double rate =
        static_cast<double>(upTo - links->paceFromSn) * 1e9 / static_cast<double>(now - links->paceFromNs);
    links->ackedPerSecond = links->ackedPerSecond == 0 ? rate : (3 * links->ackedPerSecond + rate) / 4;
    links->paceFromNs = now;
    links->paceFromSn = upTo;
    publishPacedBound(links);
}

void onAllAcknowledged(void *param, MIGRtpsSequenceNumber upTo) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    // The engine has moved its own count already.
    links->unacknowledged.store(links->lastWritten - upTo, std::memory_order_release);
    notePace(links, upTo, OVXOsapi_monotonicNs());
    if (std::vector<PRESPsChange *> *later = links->releaseLater) {
        try {
            while (!links->retained.empty() && snOf(links->retained.front()) <= upTo) {
                later->push_back(links->retained.front());
                links->retained.popFront();
            }
        } catch (const std::bad_alloc &) {
            // Without room to put them aside they go back now.
        }
    }
    releaseRetained(links, upTo);
    links->acked.notify_all();
    links->ackMoved = true;  // a KEEP_ALL write may go on
}

void wakeAckWaiters(PRESPsRemoteLinks *links, bool moved) {
    if (!moved || !links->isWriter) {
        return;
    }
    auto *w = static_cast<PRESPsWriter *>(links->endpoint);
    // Pairs with the waiter's fence (waitForSpace): the acknowledgment is
    // published, so a write that counts itself from now on sees it. The
    // writing thread holds the mutex for every write; taking it for no
    // waiter would make the two threads wait on each other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (w->spaceWaiters.load(std::memory_order_relaxed) == 0) {
        return;
    }
    { std::lock_guard<std::mutex> sync(w->mutex); }
    w->space.notify_all();
}

}  // namespace prespsremote

namespace {

// What an acknowledgment releases at once: an eighth of a default
// shared-memory queue, so that the releases of a few writers to one reader,
// which never wait for room, still find it.
constexpr std::size_t kReleaseBurstBytes = 128 * 1024;

// What a datagram takes of a receiving socket's buffer beyond its payload
// (the kernel's bookkeeping of a small datagram is about that much): 512
// KiB of 64-byte samples would otherwise be 8,000 datagrams, more than a
// 2 MiB socket holds.
constexpr std::size_t kDatagramCost = 1024;

// A QoS duration in nanoseconds; an infinite or unusable one keeps the
// engine's own value.
void takeDuration(const OVXNtpTime &t, bool zeroAllowed, MIGRtpsNanoseconds *out) {
    const std::int64_t ns = OVXEvent_ntpTimeToNanosec(&t);
    if (ns > 0 || (ns == 0 && zeroAllowed)) {
        *out = ns;
    }
}

}  // namespace

namespace prespsremote {

void applyWriterProtocol(const PRESReliableWriterProperty &rw, DDS_Long maxSamples, MIGRtpsWriterProtocolProperty *p) {
    takeDuration(rw.heartbeat_period, false, &p->heartbeatPeriod);
    takeDuration(rw.fast_heartbeat_period, false, &p->fastHeartbeatPeriod);
    takeDuration(rw.late_joiner_heartbeat_period, false, &p->lateJoinerHeartbeatPeriod);
    takeDuration(rw.min_nack_response_delay, true, &p->minNackResponseDelay);
    takeDuration(rw.max_nack_response_delay, true, &p->maxNackResponseDelay);
    takeDuration(rw.nack_suppression_duration, true, &p->nackSuppressionDuration);
    takeDuration(rw.send_window_update_period, true, &p->sendWindowUpdatePeriod);
    p->maxHeartbeatRetries = rw.max_heartbeat_retries;
    p->inactivateNonprogressingReaders = rw.inactivate_nonprogressing_readers != 0;
    p->highWatermark = rw.high_watermark;
    p->lowWatermark = rw.low_watermark;
    p->maxBytesPerNackResponse = rw.max_bytes_per_nack_response;
    p->disableRepairPiggybackHeartbeat = rw.disable_repair_piggyback_heartbeat != 0;
    p->sendWindowSamples = rw.max_send_window_size > 0 ? rw.max_send_window_size : 0;
    p->minSendWindowSamples = rw.min_send_window_size > 0 ? rw.min_send_window_size : 0;
    p->sendWindowIncreaseFactor = rw.send_window_increase_factor;
    p->sendWindowDecreaseFactor = rw.send_window_decrease_factor;
    p->sendWindowBytes = kSendWindowBytes;
    p->releaseBurstBytes = kReleaseBurstBytes;
    p->datagramCost = kDatagramCost;
    // Heartbeats ride along the writes so that readers acknowledge as the
    // stream goes, not only at the period: heartbeats_per_max_samples of
    // them per max_samples, or per send window when the history is
    // unlimited.
    p->heartbeatsPerMaxSamples = rw.heartbeats_per_max_samples;
    p->maxSamples = maxSamples > 0 ? maxSamples : p->sendWindowSamples > 0 ? p->sendWindowSamples : 256;
}

void fitReaderToVendor(PRESPsRemoteLinks *links, Link *l) {
    // This vendor's implementation reads a key payload of a dispose or
    // unregister of at most 16 octets as the key hash and drops a longer
    // one: the instance would never change state there. It reads the key
    // hash in the inline QoS, which every dispose carries.
    constexpr DDS_UnsignedShort kKeyHashReaderVendor = 0x010f;
    if (links->writerEngine != nullptr) {
        MIGRtpsWriterProtocol_setReaderKeyHashOnly(links->writerEngine, l,
                                                   l->remote->record->vendorId == kKeyHashReaderVendor);
    }
}

}  // namespace prespsremote

namespace {

// The links mutex held: the fragments of c (as wc has it) that paid
// bytes of its payload fill go ahead of its write. Only a payload that
// leaves as it is stored: a transformed one is made anew at each call, and
// fragments of two transformations would not make one sample.
void sendAheadLocked(PRESPsRemoteLinks *links, const PRESPsChange *c, const MIGRtpsWriterChange &wc, std::size_t paid,
                     std::int64_t now) {
    OVX_ASSERT_HELD(links->mutex);
    if (wc.payload != nullptr && wc.payload == c->payload) {
        MIGRtpsWriterProtocol_sendAhead(links->writerEngine, wc, paid, now);
    }
}

// The links mutex held: the held changes up to upTo go to the engine, in
// order; a wait for an asynchronous writer's queue is woken once none is
// left.
void sendHeldLocked(PRESPsRemoteLinks *links, PRESPsWriter *w, std::int64_t upTo, std::int64_t now) {
    OVX_ASSERT_HELD(links->mutex);
    if (upTo < links->pendingFrom) {
        return;
    }
    const bool paced = w->flow.load(std::memory_order_relaxed) != nullptr;
    // By number: a write may release the front of the ring (nothing waits
    // for an acknowledgment), which moves every position.
    for (std::int64_t sn = links->pendingFrom; sn <= upTo; ++sn) {
        const std::size_t at = links->retained.lowerBound(sn);
        if (at == links->retained.size()) {
            break;
        }
        MIGRtpsWriterChange wc;
        fillWriterChange(links, w, links->retained[at], &wc);
        // A paced change's fragments its tokens did not send ahead yet go
        // a datagram each, as those did: a datagram carries no more than
        // a token's bytes however late the publisher's thread came.
        if (paced) {
            sendAheadLocked(links, links->retained[at], wc, wc.payloadLength, now);
        }
        MIGRtpsWriterProtocol_write(links->writerEngine, wc, now);
    }
    links->pendingFrom = upTo < links->lastWritten ? upTo + 1 : 0;
    releaseRetained(links, MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine));
    if (links->pendingFrom == 0 && w->flow.load(std::memory_order_relaxed) != nullptr) {
        links->acked.notify_all();
    }
}

}  // namespace

namespace prespsremote {

void flushPendingLocked(PRESPsRemoteLinks *links, std::int64_t now, bool unpaced) {
    OVX_ASSERT_HELD(links->mutex);
    if (links->pendingFrom == 0 || links->writerEngine == nullptr) {
        return;
    }
    auto *w = static_cast<PRESPsWriter *>(links->endpoint);
    // An asynchronous writer's changes go on its publisher's thread, as far
    // as its controller paid.
    if (!unpaced && w->flow.load(std::memory_order_acquire) != nullptr) {
        if (links->pacedUpTo >= links->pendingFrom) {
            PRESPsWriterGroup_scheduleAsync(w, links->pacedUpTo);
        }
        return;
    }
    sendHeldLocked(links, w, links->lastWritten, now);
}

}  // namespace prespsremote

namespace {

// A change of an asynchronous writer, as its flow controller holds it: its
// number, so that a change the writer let go meanwhile is simply skipped,
// and whether this is one of its first tokens (a sample larger than a
// token is queued a token at a time, so that its fragments go as each is
// paid) rather than its last.
void *pacedSample(std::int64_t sn, bool firstTokens = false) {
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(sn) << 1 | (firstTokens ? 1u : 0u));
}

// The bytes a token of the writer's controller carries (0: no bound, or a
// grant without bounds, which pays a sample at once).
std::size_t tokenBytes(const PRESPsWriter *w) {
    PRESFlowControllerProperty p{};
    if (!PRESFlowController_getProperty(w->qos.publish_mode.flow_controller, &p, nullptr) || p.bytesPerToken <= 0 ||
        (p.tokensAddedPerPeriod < 0 && p.maxTokens < 0)) {
        return 0;
    }
    return static_cast<std::size_t>(p.bytesPerToken);
}

// The flow controller paid for the writer's changes up to sample's (or
// for a further token of the next one): the publisher's thread sends them
// (the set's release, when one holds them).
void releasePaced(void *flowData, void *sample, REDAWorker *) {
    auto *w = static_cast<PRESPsWriter *>(flowData);
    const auto value = reinterpret_cast<std::uintptr_t>(sample);
    const auto sn = static_cast<std::int64_t>(value >> 1);
    const bool firstTokens = (value & 1u) != 0;
    if (!firstTokens) {
        // The readers of the other participants get it whole. Called under
        // the writer's mutex too (a bucket that pays as a write queues):
        // the count of what waits, not the queue, says whether to send.
        std::int64_t paid = w->pacedLocalPaid.load();
        while (paid < sn && !w->pacedLocalPaid.compare_exchange_weak(paid, sn)) {
        }
        if (w->pacedLocalWaiting.load() > 0) {
            PRESPsWriterGroup_scheduleAsync(w, sn);
        }
    }
    PRESPsRemoteLinks *links = w->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    // A controller changed since the token was queued pays its bytes now.
    const std::size_t token = firstTokens ? tokenBytes(w) : 0;
    REDALeafLock lock(links->mutex);
    if (firstTokens) {
        if (links->paidAheadSn != sn) {
            links->paidAheadSn = sn;
            links->paidAheadBytes = 0;
        }
        links->paidAheadBytes += token;
    } else {
        links->pacedUpTo = std::max(links->pacedUpTo, sn);
    }
    if (!w->group->holdsRemote.load(std::memory_order_acquire) && links->pendingFrom != 0 &&
        links->writerEngine != nullptr) {
        PRESPsWriterGroup_scheduleAsync(w, sn);
    }
}

bool sendOrHoldLocked(PRESPsRemoteLinks *links, PRESPsWriter *self, PRESPsChange *change, std::int64_t sn);

// What a change costs in its controller's tokens, and when it is due
// (earliest-deadline scheduling): now plus the writer's latency budget.
void enqueuePaced(PRESPsWriter *w, PRESFlowControllerFlow *flow, const PRESPsChange *change, std::int64_t sn) {
    const DDS_Long bytes = PRESFlowController_octets(change->payloadLength);
    const OVXNtpTime &budget = w->qos.latency_budget;
    OVXNtpTime due{};
    const bool hasDeadline = budget.sec >= 0 && !PRESPsDuration_isInfinite(budget);
    if (hasDeadline) {
        due = OVXEvent_ntpTimeFromNanosec(OVXOsapi_monotonicNs() + OVXNtpTime_toNanosec(budget));
    }
    const DDS_Long priority = change->rare != nullptr ? change->rare->priority : 0;
    PRESFlowController *controller = w->qos.publish_mode.flow_controller;
    // A sample dearer than a token is queued a token at a time (its
    // fragments then go as each is paid), its last token releasing it.
    const DDS_Long token = PRESFlowController_octets(tokenBytes(w));
    DDS_Long rest = bytes;
    for (; token > 0 && rest > token; rest -= token) {
        if (!PRESFlowController_enqueue(controller, flow, pacedSample(sn, true), token, hasDeadline ? &due : nullptr,
                                        nullptr, priority, true)) {
            break;  // memory short: the rest in one piece
        }
    }
    if (!PRESFlowController_enqueue(controller, flow, pacedSample(sn), rest, hasDeadline ? &due : nullptr, nullptr,
                                    priority)) {
        releasePaced(w, pacedSample(sn), nullptr);  // memory short: sent unpaced rather than never
    }
}

}  // namespace

namespace {

// An asynchronous writer's repairs take its controller's tokens too.
bool payRepair(void *param, std::size_t bytes, MIGRtpsNanoseconds *retryIn) {
    const auto *w = static_cast<const PRESPsWriter *>(static_cast<PRESPsRemoteLinks *>(param)->endpoint);
    return w->flow.load(std::memory_order_acquire) == nullptr ||
           PRESFlowController_payNow(w->qos.publish_mode.flow_controller, PRESFlowController_octets(bytes), retryIn);
}

}  // namespace

void PRESPsRemote_sendPaced(PRESPsWriter *self, std::int64_t upTo) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    REDALeafLock lock(links->mutex);
    if (links->pendingFrom == 0 || links->writerEngine == nullptr ||
        self->flow.load(std::memory_order_acquire) == nullptr ||
        self->group->holdsRemote.load(std::memory_order_acquire)) {
        return;
    }
    MIGRtpsWriterProtocol_setRepairGate(links->writerEngine, payRepair);
    // Taken at the writer's first paced send and kept (see
    // MIGRtpsWriterProtocol_capFragmentSize).
    if (const std::size_t cap = PRESFlowController_getFragmentCap(self->qos.publish_mode.flow_controller)) {
        MIGRtpsWriterProtocol_capFragmentSize(links->writerEngine, cap);
    }
    const std::int64_t now = OVXOsapi_monotonicNs();
    sendHeldLocked(links, self, std::min({upTo, links->pacedUpTo, links->lastWritten}), now);
    // The next change's fragments its first tokens paid for go ahead.
    if (links->pendingFrom != 0 && links->paidAheadSn == links->pendingFrom && links->paidAheadSn > links->pacedUpTo) {
        if (PRESPsChange *change = findRetained(links, links->paidAheadSn)) {
            MIGRtpsWriterChange wc;
            fillWriterChange(links, self, change, &wc);
            sendAheadLocked(links, change, wc, links->paidAheadBytes, now);
        }
    }
    publishUnacknowledged(links);
}

bool PRESPsRemote_waitForAsyncPublishing(PRESPsWriter *self, const OVXNtpTime *maxWait) {
    // The readers of the other participants first: their changes go on the
    // same thread before those of the remote readers.
    if (!PRESPsWriter_waitForPacedLocal(self, maxWait)) {
        return false;
    }
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return true;
    }
    std::unique_lock<std::mutex> lock(links->mutex);
    auto done = [links, self] {
        return links->pendingFrom == 0 || links->writerEngine == nullptr ||
               self->flow.load(std::memory_order_acquire) == nullptr;
    };
    if (maxWait == nullptr || PRESPsDuration_isInfinite(*maxWait)) {
        links->acked.wait(lock, done);
        return true;
    }
    return links->acked.wait_for(lock, std::chrono::nanoseconds(OVXEvent_ntpTimeToNanosec(maxWait)), done);
}

bool PRESPsWriter_joinFlow(PRESPsWriter *self) {
    PRESFlowController *controller = self->qos.publish_mode.flow_controller;
    if (controller == nullptr) {
        return true;
    }
    if (!PRESPsWriterGroup_joinAsync(self)) {
        return false;
    }
    PRESFlowControllerFlow *flow =
        PRESFlowController_addFlow(controller, self->qos.publish_mode.priority, releasePaced, self);
    self->flow.store(flow, std::memory_order_release);
    return flow != nullptr;
}

void PRESPsWriter_leaveFlow(PRESPsWriter *self) {
    PRESFlowControllerFlow *flow = nullptr;
    {
        // No write enqueues once the flow is gone from here.
        REDALeafLock lock(self->mutex);
        flow = self->flow.exchange(nullptr, std::memory_order_acq_rel);
    }
    // What was never paid for goes one change at a time, each let go
    // without the mutex: a deque to swap it into would take memory, and a
    // writer leaving must need none.
    for (;;) {
        PRESPsWriter::PacedLocalChange h{};
        {
            REDALeafLock lock(self->mutex);
            if (self->pacedLocal.empty()) {
                self->pacedLocalDelivered.notify_all();
                break;
            }
            h = std::move(self->pacedLocal.front());
            self->pacedLocal.pop_front();
            self->pacedLocalWaiting.fetch_sub(1);
        }
        for (PRESPsReader *r : h.readers) {
            PRESPsEndpoint_release(r, false);
        }
        PRESPsChange_release(h.change);
    }
    if (flow == nullptr) {
        PRESPsWriterGroup_leaveAsync(self);
        return;
    }
    // What waits for tokens or for the publisher's thread is dropped: once
    // the links mutex was taken after the flow went, no repair pays the
    // controller any more (it may go once the flow left it), and nothing
    // schedules the writer again nor sends its held changes.
    if (PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire)) {
        REDALeafLock lock(links->mutex);
        links->pendingFrom = 0;
        links->acked.notify_all();
    }
    PRESFlowController_removeFlow(self->qos.publish_mode.flow_controller, flow);
    PRESPsWriterGroup_leaveAsync(self);
}

bool PRESPsWriter_sendToRemoteReadersLocked(PRESPsWriter *self, PRESPsChange *change) {
    OVX_ASSERT_HELD(self->mutex);
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return false;
    }
    const std::int64_t sn = snOf(change);
    {
        REDALeafLock lock(links->mutex);
        if (links->writerEngine == nullptr) {
            return false;
        }
        if (!sendOrHoldLocked(links, self, change, sn)) {
            return false;
        }
    }
    // Outside the links mutex: a bucket that pays at once releases here.
    enqueuePaced(self, self->flow.load(std::memory_order_relaxed), change, sn);
    return true;
}

void PRESPsWriter_holdForFlow(PRESPsWriter *self, PRESPsChange *change, PRESPsReaderSnapshot *readers,
                              bool paidForRemote) {
    PRESPsWriter::PacedLocalChange held{change, snOf(change), {}};
    try {
        for (std::size_t i = 0; i < readers->count; ++i) {
            const PRESPsReaderSnapshot::Entry &e = readers->at(i);
            if (!e.skip && e.reader->service != self->service) {
                held.readers.push_back(e.reader);
            }
        }
    } catch (const std::bad_alloc &) {
        return;  // delivered now rather than never
    }
    if (held.readers.empty()) {
        return;
    }
    for (PRESPsReader *r : held.readers) {
        r->refs.fetch_add(1, std::memory_order_relaxed);
    }
    PRESPsChange_addRef(change);
    bool kept = false;
    {
        REDALeafLock lock(self->mutex);
        // The flow is checked and paid under the mutex, as the remote
        // readers' send pays: the writer leaves it under the same mutex.
        PRESFlowControllerFlow *flow = self->flow.load(std::memory_order_relaxed);
        if (flow != nullptr) {
            try {
                // In number order, which concurrent writes may not keep.
                auto at = self->pacedLocal.end();
                while (at != self->pacedLocal.begin() && std::prev(at)->sn > held.sn) {
                    --at;
                }
                self->pacedLocal.insert(at, held);
                kept = true;
            } catch (const std::bad_alloc &) {
            }
        }
        if (kept) {
            self->pacedLocalWaiting.fetch_add(1);
            if (!paidForRemote) {
                enqueuePaced(self, flow, change, held.sn);
            }
        }
    }
    if (!kept) {
        for (PRESPsReader *r : held.readers) {
            PRESPsEndpoint_release(r, false);
        }
        PRESPsChange_release(change);
        return;
    }
    for (std::size_t i = 0; i < readers->count; ++i) {
        PRESPsReaderSnapshot::Entry &e = readers->at(i);
        e.skip = e.skip || e.reader->service != self->service;
    }
    // Paid before it was kept (by the remote readers' send).
    if (self->pacedLocalPaid.load() >= held.sn) {
        PRESPsWriterGroup_scheduleAsync(self, held.sn);
    }
}

void PRESPsWriter_deliverPaced(PRESPsWriter *self, REDAWorker *worker) {
    if (self->pacedLocalWaiting.load() == 0) {
        return;
    }
    std::vector<PRESPsWriter::PacedLocalChange> due;
    {
        REDALeafLock lock(self->mutex);
        const std::int64_t paid = self->pacedLocalPaid.load();
        try {
            while (!self->pacedLocal.empty() && self->pacedLocal.front().sn <= paid) {
                due.push_back(std::move(self->pacedLocal.front()));
                self->pacedLocal.pop_front();
            }
        } catch (const std::bad_alloc &) {
            // What was taken goes now; the rest at the writer's next turn.
        }
    }
    for (PRESPsWriter::PacedLocalChange &h : due) {
        // The readers' references go to the snapshot, which the delivery
        // gives back.
        PRESPsReaderSnapshot readers;
        for (PRESPsReader *r : h.readers) {
            readers.add(r);
            PRESPsEndpoint_release(r, false);
        }
        PRESPsWriter_deliverToReaders(self, h.change, &readers, nullptr, worker);
        PRESPsChange_release(h.change);
    }
    if (!due.empty()) {
        REDALeafLock lock(self->mutex);
        if (self->pacedLocalWaiting.fetch_sub(static_cast<int>(due.size())) == static_cast<int>(due.size())) {
            self->pacedLocalDelivered.notify_all();
        }
    }
}

bool PRESPsWriter_waitForPacedLocal(PRESPsWriter *self, const OVXNtpTime *maxWait) {
    std::unique_lock<std::mutex> lock(self->mutex);
    auto done = [self] { return self->pacedLocalWaiting.load() == 0; };
    if (maxWait == nullptr || PRESPsDuration_isInfinite(*maxWait)) {
        self->pacedLocalDelivered.wait(lock, done);
        return true;
    }
    return self->pacedLocalDelivered.wait_for(lock, std::chrono::nanoseconds(OVXEvent_ntpTimeToNanosec(maxWait)), done);
}

namespace {

// The links mutex held: false when the change went (or waits for its
// coherent set) as a synchronous writer's does; true when it waits for its
// flow controller, to which the caller gives it.
bool sendOrHoldLocked(PRESPsRemoteLinks *links, PRESPsWriter *self, PRESPsChange *change, std::int64_t sn) {
    OVX_ASSERT_HELD(links->mutex);
    const std::int64_t now = OVXOsapi_monotonicNs();
    PRESPsChange_addRef(change);
    const bool retained = links->retained.pushBack(change);
    if (!retained) {
        PRESPsChange_release(change);
    }
    links->lastWritten = sn;
    const std::int64_t payload = change->payloadLength;
    if (links->averagePayload == 0 || payload > 2 * links->averagePayload || 2 * payload < links->averagePayload) {
        // A size that changes by far is taken at once: the bound's bytes
        // follow the samples now written.
        links->averagePayload = std::max<std::int64_t>(payload, 1);
        publishPacedBound(links);
    } else {
        links->averagePayload = (7 * links->averagePayload + payload) / 8;
    }
    // A coherent set (or a suspension) goes to the remote readers whole, at
    // its release; an asynchronous writer's change goes when its controller
    // pays for it. The history's numbers are kept for them meanwhile. A
    // change that could not be retained goes now rather than never.
    const bool paced = retained && self->flow.load(std::memory_order_relaxed) != nullptr;
    if (retained && (paced || self->group->holdsRemote.load(std::memory_order_acquire))) {
        if (links->pendingFrom == 0) {
            links->pendingFrom = sn;
        }
        publishUnacknowledged(links);
        return paced;
    }
    if (retained && links->pendingFrom != 0) {
        flushPendingLocked(links, now);  // the held ones, then this one
        publishUnacknowledged(links);
        return false;
    }
    flushPendingLocked(links, now, true);
    MIGRtpsWriterChange wc;
    fillWriterChange(links, self, change, &wc);
    // The engine numbers as the history does (it started at the history's
    // next number).
    MIGRtpsWriterProtocol_write(links->writerEngine, wc, now);
    // Without reliable readers nothing waits for an acknowledgment.
    releaseRetained(links, MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine));
    publishUnacknowledged(links);
    return false;
}

}  // namespace

void PRESPsRemote_forgetReplacedLocked(PRESPsWriter *self, PRESPsChange *change) {
    OVX_ASSERT_HELD(self->mutex);
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    REDALeafLock lock(links->mutex);
    const std::int64_t sn = snOf(change);
    // A change held back for a coherent set still goes to the engine,
    // which numbers the changes as they come.
    if (links->pendingFrom != 0 && sn >= links->pendingFrom) {
        return;
    }
    if (links->writerEngine != nullptr) {
        MIGRtpsWriterProtocol_sendBeforeReplacing(links->writerEngine, sn, OVXOsapi_monotonicNs());
    }
    // The send may have let the front of the ring go (acknowledged).
    const std::size_t at = links->retained.lowerBound(sn);
    if (at == links->retained.size() || links->retained[at] != change) {
        return;
    }
    // The ring has no erase: the changes before it move up one slot.
    for (std::size_t i = at; i > 0; --i) {
        links->retained[i] = links->retained[i - 1];
    }
    links->retained.popFront();
    PRESPsChange_release(change);
}

void PRESPsRemote_filterChange(PRESPsWriter *self, const void *sample, PRESPsChange *change,
                               const PRESWriteParams *params) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr || self->filterState == nullptr || !self->remoteFiltering.load(std::memory_order_acquire)) {
        return;
    }
    // Each write evaluates a handful of filters: a small array, no heap.
    constexpr std::size_t kInlineTargets = 8;
    PRESPsRemoteFilterTarget fixed[kInlineTargets];
    std::vector<PRESPsRemoteFilterTarget> more;
    PRESPsRemoteFilterTarget *targets = fixed;
    int slots[kFilterSlots];
    std::size_t count = 0;
    std::uint64_t epoch = 0;
    {
        REDALeafLock lock(links->mutex);
        if (links->filterSlotsUsed == 0) {
            return;
        }
        epoch = links->filterEpoch;
        const std::size_t filtered = static_cast<std::size_t>(__builtin_popcountll(links->filterSlotsUsed));
        if (filtered > kInlineTargets) {
            try {
                more.resize(filtered);
            } catch (const std::bad_alloc &) {
                return;  // unfiltered: the readers filter for themselves
            }
            targets = more.data();
        }
        for (const auto &l : links->links) {
            if (l->filterSlot >= 0 && count < filtered) {
                targets[count] =
                    PRESPsRemoteFilterTarget{l->remote->record->guid, l->filter, l->filterGeneration, false};
                slots[count++] = l->filterSlot;
            }
        }
    }
    PRESPsWriter_filterRemoteReaders(self, sample, change, params, targets, count);
    std::uint64_t rejected = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (targets[i].rejected) {
            rejected |= std::uint64_t{1} << slots[i];
        }
    }
    change->remoteRejected = rejected;
    change->remoteFilterEpoch = epoch;
}

void PRESPsRemote_releaseHeld(PRESPsWriter *self) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr || self->group->holdsRemote.load(std::memory_order_acquire)) {
        return;
    }
    REDALeafLock lock(links->mutex);
    flushPendingLocked(links, OVXOsapi_monotonicNs());
}

void PRESPsRemote_markCoherentSet(PRESPsWriter *self, const MIGRtpsCoherentMark &part) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    REDALeafLock lock(links->mutex);
    // In order: sets close one after another, and a writer's changes are
    // numbered as written.
    try {
        links->coherentSets.push_back(part);
    } catch (const std::bad_alloc &) {
        // Unmarked, the set's changes go as changes of their own.
    }
}

void PRESPsRemote_assertWriterLiveliness(PRESPsWriter *self) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    REDALeafLock lock(links->mutex);
    if (links->writerEngine != nullptr) {
        MIGRtpsWriterProtocol_assertLiveliness(links->writerEngine, OVXOsapi_monotonicNs());
    }
}

DDS_Long PRESPsRemote_unacknowledgedCount(PRESPsWriter *self) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    return links != nullptr ? static_cast<DDS_Long>(links->unacknowledged.load(std::memory_order_acquire)) : 0;
}

bool PRESPsRemote_aheadOfReaders(PRESPsWriter *self) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return false;
    }
    const std::int64_t bound = links->pacedBound.load(std::memory_order_acquire);
    return links->unacknowledged.load(std::memory_order_acquire) >= (bound > 0 ? bound : kPacedLeast);
}

std::int64_t PRESPsRemote_acknowledgedUpTo(PRESPsWriter *self) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return INT64_MAX;
    }
    REDALeafLock lock(links->mutex);
    return links->writerEngine != nullptr ? MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine) : INT64_MAX;
}

bool PRESPsRemote_waitForAcknowledgments(PRESPsWriter *self, const OVXNtpTime *maxWait) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return true;
    }
    std::unique_lock<std::mutex> lock(links->mutex);
    auto done = [links] {
        return links->writerEngine == nullptr ||
               MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine) >= links->lastWritten;
    };
    if (maxWait == nullptr || PRESPsDuration_isInfinite(*maxWait)) {
        links->acked.wait(lock, done);
        return true;
    }
    return links->acked.wait_for(lock, std::chrono::nanoseconds(OVXEvent_ntpTimeToNanosec(maxWait)), done);
}
