// The writer protocol's operations: made and deleted with its writer,
// readers matched and unmatched, changes written, submessages received and
// the timer. Each hands its work to the send path or the reliability side.
#include "core/rtps/WriterProtocolRecord.h"

using namespace migwriter;

void MIGRtpsWriterProtocolProperty_initialize(MIGRtpsWriterProtocolProperty *p, const MIGRtpsGuid &guid) {
    *p = MIGRtpsWriterProtocolProperty{};
    p->guid = guid;
    p->vendorId = MIG_RTPS_VENDOR_ID;
    p->maxMessageSize = MIG_RTPS_MESSAGE_SIZE_DEFAULT;
    p->heartbeatPeriod = 200 * kNsPerMs;
    p->fastHeartbeatPeriod = 200 * kNsPerMs;
    p->lateJoinerHeartbeatPeriod = 200 * kNsPerMs;
    p->maxHeartbeatRetries = 150;
    p->heartbeatsPerMaxSamples = 8;
    p->maxSamples = -1;
    p->highWatermark = 1;
    p->lowWatermark = 0;
    p->minNackResponseDelay = 0;
    p->maxNackResponseDelay = 200 * kNsPerMs;
    p->maxBytesPerNackResponse = 131072;
    p->sendWindowUpdatePeriod = 3000 * kNsPerMs;
    p->sendWindowIncreaseFactor = 105;
    p->sendWindowDecreaseFactor = 70;
    p->firstSequenceNumber = 1;
}

MIGRtpsWriterProtocol *MIGRtpsWriterProtocol_new(const MIGRtpsWriterProtocolProperty &property,
                                                 const MIGRtpsWriterProtocolCallbacks &callbacks) {
    if (callbacks.send == nullptr || callbacks.getChange == nullptr || callbacks.firstAvailable == nullptr ||
        property.maxMessageSize < kSmallestMessageSize || property.heartbeatPeriod <= 0 ||
        property.fastHeartbeatPeriod <= 0 || property.lateJoinerHeartbeatPeriod <= 0 ||
        property.firstSequenceNumber < 1 || property.minNackResponseDelay < 0 || property.maxNackResponseDelay < 0) {
        OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, MIG_LOG_PROTOCOL_FAILURE_ss, "writer",
                             "unusable property");
        return nullptr;
    }
    Writer *w = OVXOsapiHeap_new<Writer>("MIGRtpsWriterProtocol");
    if (w == nullptr) {
        return nullptr;
    }
    w->property = property;
    w->callbacks = callbacks;
    w->prefix = MIGRtpsGuid_prefix(property.guid);
    w->endianFlag = MIGRtpsProtocol_hostIsLittleEndian() ? MIG_RTPS_FLAG_E : 0;
    w->lastSN = property.firstSequenceNumber - 1;
    w->window = std::max(property.sendWindowSamples, 0);
    if (adaptsWindow(property)) {
        w->nextWindowUpdate = 0;  // from the first call on
    }
    w->sentUpTo = w->lastSN;
    w->allAckedUpTo = w->lastSN;
    w->flowAckedUpTo = w->lastSN;
    w->reportedUpTo = w->lastSN;
    // Any odd seed will do; the GUID keeps writers of one process apart.
    w->random = (static_cast<std::uint64_t>(property.guid.instanceId) << 32 | property.guid.objectId) * 2 + 1 +
                property.guid.appId;
    if (w->random == 0) {
        w->random = 1;
    }
    if (!w->message.reserve(property.maxMessageSize)) {
        OVXOsapiHeap_delete(w);
        return nullptr;
    }
    w->groupMessageSize = property.maxMessageSize;
    w->largestMessageSize = property.maxMessageSize;
    return w;
}

void MIGRtpsWriterProtocol_delete(MIGRtpsWriterProtocol *writer) { OVXOsapiHeap_delete(writer); }

bool MIGRtpsWriterProtocol_addReader(MIGRtpsWriterProtocol *w, const MIGRtpsGuid &reader, void *proxy, bool reliable,
                                     bool fromHistoryStart, MIGRtpsNanoseconds now) {
    w->clock = now;
    if (proxy == nullptr || findByCookie(w, proxy) != nullptr || findByGuid(w, reader) != nullptr) {
        return false;
    }
    if (!MIGRtpsProtocol_roomForOneMore(w->proxies, w->proxyCount, w->proxyCapacity, "MIGRtpsReaderProxy*")) {
        return false;
    }
    ReaderProxy *p = OVXOsapiHeap_new<ReaderProxy>("MIGRtpsReaderProxy");
    if (p == nullptr) {
        return false;
    }
    p->guid = reader;
    p->cookie = proxy;
    p->reliable = reliable;
    p->messageSize = w->property.maxMessageSize;
    // A volatile reader gets what the window still holds: written before it
    // came, but not sent yet.
    p->startSN = reliable && fromHistoryStart ? firstAvailable(w) : w->sentUpTo + 1;
    p->ackedBelow = p->startSN;
    p->lateJoinerUntil = w->lastSN;
    p->progressAt = now;
    w->proxies[w->proxyCount++] = p;
    sizeGroup(w);
    if (reliable) {
        // Tell the reader at once where the writer stands, so it asks for
        // what it misses without waiting for the period.
        Packer packer(w, p);
        addHeartbeat(w, packer, p, false, false);
        updateAcknowledgment(w);
        scheduleHeartbeat(w, now);
    }
    return true;
}

bool MIGRtpsWriterProtocol_removeReader(MIGRtpsWriterProtocol *w, void *proxy) {
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (w->proxies[i]->cookie == proxy) {
            OVXOsapiHeap_delete(w->proxies[i]);
            w->proxies[i] = w->proxies[--w->proxyCount];
            sizeGroup(w);
            updateAcknowledgment(w);
            if (w->proxyCount == 0) {
                w->sentUpTo = w->lastSN;  // nobody to send the held ones to
            }
            sendHeld(w);
            return true;
        }
    }
    return false;
}

MIGRtpsSequenceNumber MIGRtpsWriterProtocol_write(MIGRtpsWriterProtocol *w, const MIGRtpsWriterChange &change,
                                                  MIGRtpsNanoseconds now) {
    w->clock = now;
    const std::size_t qosLength = buildInlineQos(w, change);
    if (needsFragments(w, w->property.maxMessageSize, qosLength, change.payloadLength) &&
        (fragmentSize(w->property.maxMessageSize, qosLength) == 0 || change.payloadLength > MIG_RTPS_MAX_SAMPLE_SIZE)) {
        OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, MIG_LOG_PROTOCOL_FAILURE_ss, "writer",
                             "sample too large for the message size");
        return 0;
    }
    const MIGRtpsSequenceNumber sn = ++w->lastSN;
    // A heartbeat riding along must not tell the readers the change is
    // gone before it is stored.
    struct Writing {
        Writer *w;
        ~Writing() { w->writing = 0; }
    } writing{w};
    w->writing = sn;
    if (w->proxyCount == 0) {
        w->sentUpTo = sn;
        updateAcknowledgment(w);
        return sn;
    }
    if (w->sentUpTo < sn - 1 || windowFull(w, change.payloadLength) || ahead(w)) {
        // Held: it goes as acknowledgments make room. The readers hear at
        // once how far they should acknowledge, unless the last change
        // sent told them.
        if (w->sentUpTo == sn - 1 && w->announcedUpTo < w->sentUpTo) {
            Packer packer(w, nullptr);
            addHeartbeat(w, packer, nullptr, false, false);
        }
        // Enough held to fill a datagram goes now, as far as the window
        // lets it, rather than wait for the acknowledgment's round trip.
        // Not this change: the history has it only once write() returns.
        if (sn - 1 - w->sentUpTo >= heldBatch(w)) {
            sendHeld(w, sn - 1);
        }
        armStall(w);
        // A reader that stopped answering stops pacing with the time, and a
        // writer no longer ahead, with room in the window, has nothing to
        // gather: what was held goes to the others now, not at their next
        // acknowledgment, which none of them may owe.
        const MIGRtpsSequenceNumber flow = w->flowAckedUpTo;
        updateAcknowledgment(w);
        if (w->flowAckedUpTo > flow || (!ahead(w) && !windowFull(w, change.payloadLength))) {
            sendHeld(w, sn - 1);
        }
        scheduleHeartbeat(w, now);
        return sn;
    }
    // A heartbeat rides along every so many changes sent, and at every
    // quarter of the send window, so that acknowledgments make room before
    // the window fills (none when piggy-backing is off: the readers then
    // hear of the writes when the window holds one back, and at the
    // period). A held change counts when its release sends it.
    bool heartbeat = piggybackDue(w, change.payloadLength);
    // The change that makes the writer ahead asks for the acknowledgment
    // that will release the writes it holds from now on.
    if (!heartbeat && hasReliableReader(w) && sn - w->allAckedUpTo >= aheadLimit(w) &&
        unacknowledged(w, sn) >= aheadLimit(w)) {
        heartbeat = true;
        w->writesSinceHeartbeat = 0;
    }
    sendLive(w, sn, &change, heartbeat);
    updateAcknowledgment(w);
    scheduleHeartbeat(w, now);
    return sn;
}

void MIGRtpsWriterProtocol_sendBeforeReplacing(MIGRtpsWriterProtocol *w, MIGRtpsSequenceNumber sn,
                                               MIGRtpsNanoseconds now) {
    if (w->proxyCount == 0 || sn <= w->sentUpTo || sn > w->lastSN) {
        return;
    }
    w->clock = now;
    sendHeld(w, sn);
}

// Whether a change may send fragments ahead of its write: the next to go
// live, to every reader at once in the same fragments.
static bool mayGoAhead(Writer *w, const MIGRtpsWriterChange &change) {
    const std::size_t qosLength = buildInlineQos(w, change);
    return w->proxyCount > 0 && w->sentUpTo == w->lastSN && !w->property.filterPerReader &&
           !goesApartToSome(w, &change) && !formsDiffer(w, &change) &&
           needsFragments(w, w->groupMessageSize, qosLength, change.payloadLength) &&
           !windowFull(w, change.payloadLength) && !ahead(w);
}

bool MIGRtpsWriterProtocol_sendAhead(MIGRtpsWriterProtocol *w, const MIGRtpsWriterChange &change, std::size_t paidBytes,
                                     MIGRtpsNanoseconds now) {
    w->clock = now;
    auto &a = w->sentAhead;
    const MIGRtpsSequenceNumber sn = w->lastSN + 1;
    if (a.sn != sn || a.payload != change.payload || a.payloadLength != change.payloadLength) {
        a = {};
    }
    if (change.payloadLength > MIG_RTPS_MAX_SAMPLE_SIZE || !mayGoAhead(w, change)) {
        return false;
    }
    Packer packer(w, nullptr);
    const std::size_t qosLength = buildInlineQos(w, change);
    const std::size_t size = fragmentSize(w, packer.limit(), qosLength, change.payloadLength);
    if (size == 0 || (a.sn != 0 && a.fragmentSize != size)) {
        return false;
    }
    a.sn = sn;
    a.payload = change.payload;
    a.payloadLength = change.payloadLength;
    a.fragmentSize = size;
    // Never the last fragment: the write sends it, with what tells the
    // readers the change is complete.
    const std::size_t fragments = (change.payloadLength + size - 1) / size;
    const auto covered = static_cast<std::uint32_t>(std::min(paidBytes / size, fragments - 1));
    // A datagram each: what one payment sends is all a datagram carries.
    for (; a.sent < covered; ++a.sent) {
        addChange(w, packer, nullptr, sn, change, nullptr, nullptr, a.sent + 1, a.sent + 1);
        packer.flush();
    }
    return true;
}

bool MIGRtpsWriterProtocol_setReaderMessageSize(MIGRtpsWriterProtocol *w, void *proxy, std::size_t size) {
    ReaderProxy *p = findByCookie(w, proxy);
    if (p == nullptr) {
        return false;
    }
    // 0: what the writer was made for. Never below what a fragment with its
    // heartbeat needs. The buffer grows once a datagram this large is built
    // (a packer for the reader).
    if (size == 0) {
        size = w->property.maxMessageSize;
    }
    p->messageSize = std::max(size, kSmallestMessageSize);
    sizeGroup(w);
    return true;
}

bool MIGRtpsWriterProtocol_setReaderKeyHashOnly(MIGRtpsWriterProtocol *w, void *proxy, bool keyHashOnly) {
    ReaderProxy *p = findByCookie(w, proxy);
    if (p == nullptr) {
        return false;
    }
    p->keyHashOnly = keyHashOnly;
    return true;
}

void MIGRtpsWriterProtocol_setTrySendGathered(MIGRtpsWriterProtocol *w,
                                              MIGRtpsTrySendGatheredFunction trySendGathered) {
    w->trySendGathered = trySendGathered;
}

void MIGRtpsWriterProtocol_setSendWindowBytes(MIGRtpsWriterProtocol *w, std::size_t bytes) {
    w->property.sendWindowBytes = bytes;
}

void MIGRtpsWriterProtocol_setTrySend(MIGRtpsWriterProtocol *w, MIGRtpsTrySendFunction trySend) {
    w->trySend = trySend;
}

void MIGRtpsWriterProtocol_setRepairGate(MIGRtpsWriterProtocol *w, MIGRtpsRepairGateFunction gate) {
    w->repairGate = gate;
}

bool MIGRtpsWriterProtocol_capFragmentSize(MIGRtpsWriterProtocol *w, std::size_t size) {
    if (w->fragmentCap != 0 || size == 0 || w->counters.fragmentsSent > 0) {
        return false;
    }
    w->fragmentCap = std::max(kMinFragmentSize, size & ~static_cast<std::size_t>(3));
    return true;
}

void MIGRtpsWriterProtocol_setFilterPerReader(MIGRtpsWriterProtocol *w, bool perReader) {
    w->property.filterPerReader = perReader;
}

std::int32_t MIGRtpsWriterProtocol_sendWindowSamples(const MIGRtpsWriterProtocol *w) { return w->window; }

MIGRtpsSequenceNumber MIGRtpsWriterProtocol_lastSentSequenceNumber(const MIGRtpsWriterProtocol *w) {
    return w->sentUpTo;
}

MIGRtpsSequenceNumber MIGRtpsWriterProtocol_lastSequenceNumber(const MIGRtpsWriterProtocol *w) { return w->lastSN; }

void MIGRtpsWriterProtocol_assertLiveliness(MIGRtpsWriterProtocol *w, MIGRtpsNanoseconds now) {
    w->clock = now;
    if (w->proxyCount == 0) {
        return;
    }
    Packer packer(w, nullptr);
    addHeartbeat(w, packer, nullptr, true, true);
}

bool MIGRtpsWriterProtocol_receive(MIGRtpsWriterProtocol *w, const MIGRtpsGuidPrefix &sourcePrefix,
                                   const MIGRtpsSubmessage &s, MIGRtpsNanoseconds now) {
    w->clock = now;
    if (s.id != MIG_RTPS_ACKNACK && s.id != MIG_RTPS_NACK_FRAG) {
        return false;
    }
    if (s.u.entity.writerId != w->property.guid.objectId) {
        refuse(w, s, "names another writer");
        return false;
    }
    ReaderProxy *p = findByGuid(w, MIGRtpsGuid_make(sourcePrefix, s.u.entity.readerId));
    // A reader that learned of this writer before this writer learned of
    // it acknowledges early: a normal race at every start, not a fault.
    if (p == nullptr) {
        refuse(w, s, "from a reader that is not matched (yet)", OVX_LOG_BIT_LOCAL);
        return false;
    }
    if (!p->reliable) {
        refuse(w, s, "from a reader that is matched best-effort");
        return false;
    }
    return s.id == MIG_RTPS_ACKNACK ? onAckNack(w, p, s, now) : onNackFrag(w, p, s, now);
}

MIGRtpsNanoseconds MIGRtpsWriterProtocol_nextDeadline(const MIGRtpsWriterProtocol *w) {
    return std::min({w->nextHeartbeat, w->nextWindowUpdate, w->stallDeadline, w->repairDue});
}

void MIGRtpsWriterProtocol_onTimer(MIGRtpsWriterProtocol *w, MIGRtpsNanoseconds now) {
    w->clock = now;
    // Found again from every proxy; what a proxy's turn sets for another
    // is noted as it is set.
    w->repairDue = MIG_RTPS_NEVER;
    for (std::size_t i = 0; i < w->proxyCount; ++i) {
        if (w->proxies[i]->repairDeadline <= now) {
            sendRepairs(w, w->proxies[i], now);
        }
        w->repairDue = std::min(w->repairDue, w->proxies[i]->repairDeadline);
    }
    if (w->nextWindowUpdate <= now) {
        const std::int32_t window = w->window;
        updateWindow(w, now);
        if (w->window > window) {
            sendHeld(w);
        }
    }
    if (w->stallDeadline <= now) {
        onStallDue(w, now);
    }
    if (w->nextHeartbeat <= now) {
        sendPeriodicHeartbeats(w, now);
    }
}

MIGRtpsSequenceNumber MIGRtpsWriterProtocol_allAckedUpTo(const MIGRtpsWriterProtocol *w) { return w->allAckedUpTo; }

bool MIGRtpsWriterProtocol_readerAckedUpTo(const MIGRtpsWriterProtocol *w, void *proxy,
                                           MIGRtpsSequenceNumber *ackedUpTo) {
    const ReaderProxy *p = findByCookie(w, proxy);
    if (p == nullptr) {
        return false;
    }
    *ackedUpTo = p->ackedBelow - 1;
    return true;
}

bool MIGRtpsWriterProtocol_isReaderActive(const MIGRtpsWriterProtocol *w, void *proxy) {
    const ReaderProxy *p = findByCookie(w, proxy);
    return p != nullptr && p->active;
}

MIGRtpsWriterProtocolCounters MIGRtpsWriterProtocol_getCounters(const MIGRtpsWriterProtocol *w) { return w->counters; }
