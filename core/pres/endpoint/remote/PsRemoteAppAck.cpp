// Application acknowledgment between processes. A reader sends what it
// acknowledged to a writer of another process (of our vendor, asking for
// it) as APP_ACK, at once and again every app_ack_period until the writer
// confirms it with APP_ACK_CONF. Each acknowledgment carries an id, one
// after another per pair, so that the writer takes each once and confirms
// all of them below the next it expects.
#include "core/pres/endpoint/writer/PsAppAck.h"
#include "core/pres/endpoint/remote/PsRemoteInternal.h"

using namespace prespsremote;

namespace {

// An APP_ACK holds what fits here, at least one acknowledgment.
constexpr std::size_t kAppAckBudget = 16 * 1024;
// Acknowledgments a reader keeps for one writer that has not confirmed
// them: past this, a writer that never answers costs no more memory.
constexpr std::size_t kMaxUnconfirmed = 4096;
constexpr std::size_t kEntryFixed = 24;

std::size_t entrySize(const AppAckSent &a) { return kEntryFixed + ((a.response.size() + 3) & ~std::size_t{3}); }

// One datagram from the local endpoint to the remote one of l: INFO_DST
// and the submessage; whether it was built (and handed to the transports).
bool sendToLocked(PRESPsRemoteLinks *links, Link *l, const MIGRtpsSubmessage &sub, std::vector<std::uint8_t> &buffer) {
    OVX_ASSERT_HELD(links->mutex);
    const MIGRtpsGuid &remote = l->remote->record->guid;
    MIGRtpsMessageBuilder builder(buffer.data(), buffer.size());
    MIGRtpsSubmessage dst{};
    dst.id = MIG_RTPS_INFO_DST;
    dst.flags = MIG_RTPS_FLAG_E;
    dst.u.infoDestination.guidPrefix = MIGRtpsGuid_prefix(remote);
    if (builder.begin(MIGRtpsHeader{MIG_RTPS_PROTOCOL_MAJOR, MIG_RTPS_PROTOCOL_MINOR, MIG_RTPS_VENDOR_ID,
                                    MIGRtpsGuid_prefix(links->endpoint->guid)}) != MIG_RTPS_BUILD_OK ||
        builder.add(dst) != MIG_RTPS_BUILD_OK || builder.addOwn(sub) != MIG_RTPS_BUILD_OK) {
        return false;
    }
    sendDatagramOnce(links, l, builder.buffer(), builder.length());
    return true;
}

// The links mutex held: the reader's unconfirmed acknowledgments to the
// writer of l from the one at index from on, as many as one message holds.
// From the oldest, they go again every period from then on.
void sendUnconfirmedLocked(PRESPsRemoteLinks *links, Link *l, std::size_t from, std::int64_t now) {
    OVX_ASSERT_HELD(links->mutex);
    if (from >= l->appAcks.size()) {
        return;
    }
    std::vector<MIGRtpsAppAckEntry> entries;
    std::vector<std::uint8_t> buffer;
    try {
        std::size_t size = 0;
        for (auto it = l->appAcks.begin() + static_cast<std::ptrdiff_t>(from); it != l->appAcks.end(); ++it) {
            const AppAckSent &a = *it;
            if (!entries.empty() && size + entrySize(a) > kAppAckBudget) {
                break;
            }
            size += entrySize(a);
            entries.push_back(MIGRtpsAppAckEntry{a.id, a.first, a.last, a.hasResponse, a.response.data(),
                                                 static_cast<std::uint32_t>(a.response.size())});
        }
        buffer.resize(size + 64);
    } catch (const std::bad_alloc &) {
        return;  // the timer tries again
    }
    MIGRtpsSubmessage sub{};
    sub.id = MIG_RTPS_APP_ACK;
    sub.flags = MIG_RTPS_FLAG_E;
    sub.u.appAck.readerId = links->endpoint->guid.objectId;
    sub.u.appAck.writerId = l->remote->record->guid.objectId;
    sub.u.appAck.oldestId = l->appAcks.front().id;
    sub.u.appAck.count = static_cast<std::uint32_t>(entries.size());
    sub.u.appAck.entries = entries.data();
    sendToLocked(links, l, sub, buffer);
    if (from == 0) {
        l->appAckSentNs = now;
    }
}

std::int64_t periodNs(const PRESPsReader *r) {
    const OVXNtpTime &p = r->qos.reliable_reader.app_ack_period;
    return PRESPsDuration_isInfinite(p) ? INT64_MAX : std::max<std::int64_t>(OVXEvent_ntpTimeToNanosec(&p), 1);
}

}  // namespace

std::uint32_t PRESPsRemote_appAcknowledge(PRESPsReader *r, const MIGRtpsGuid *writer, std::int64_t first,
                                          std::int64_t last, const PRESSequenceOctet *response, bool send) {
    PRESPsRemoteLinks *links = r->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return PRES_RETCODE_PRECONDITION_NOT_MET;
    }
    const std::int64_t now = OVXOsapi_monotonicNs();
    REDALeafLock lock(links->mutex);
    bool found = false;
    for (const auto &link : links->links) {
        Link *l = link.get();
        const Record &rec = *l->remote->record;
        if (writer != nullptr && !OVXOsapiGuid_equals(rec.guid, *writer)) {
            continue;
        }
        found = true;
        if (!send || !PRESPsAppAck_writerAsks(rec.reliability.acknowledgment_kind)) {
            continue;
        }
        std::int64_t from = first;
        std::int64_t to = last;
        if (writer == nullptr) {
            // Everything it has had of the writer.
            MIGRtpsSequenceNumber next = 0;
            if (links->readerEngine == nullptr || !MIGRtpsReaderProtocol_nextExpected(links->readerEngine, l, &next) ||
                next <= 1) {
                continue;
            }
            from = 1;
            to = next - 1;
        }
        if (l->appAcks.size() >= kMaxUnconfirmed) {
            return PRES_RETCODE_OUT_OF_RESOURCES;
        }
        if (l->appAcks.empty() && l->appAckNextId == 0) {
            // A pair matched again (a new link) starts from the clock, in
            // microseconds: ahead of the ids it sent before, one per
            // acknowledgment, so that a writer that kept its record does
            // not take the new ones for repeats.
            l->appAckNextId = static_cast<std::uint32_t>(now / 1000) | 1u;
        }
        try {
            AppAckSent a;
            a.id = l->appAckNextId;
            a.first = from;
            a.last = to;
            a.hasResponse = response != nullptr;
            if (response != nullptr && response->length > 0) {
                a.response.assign(response->buffer, response->buffer + response->length);
            }
            l->appAcks.push_back(std::move(a));
        } catch (const std::bad_alloc &) {
            return PRES_RETCODE_OUT_OF_RESOURCES;
        }
        ++l->appAckNextId;
        // The new one alone: those before it are on their way, or go again
        // with the period.
        sendUnconfirmedLocked(links, l, l->appAcks.size() - 1, now);
        // The links' timer runs only when something is due.
        runTimerByLocked(links, l->appAckSentNs + periodNs(static_cast<PRESPsReader *>(links->endpoint)));
    }
    return found ? PRES_RETCODE_OK : PRES_RETCODE_PRECONDITION_NOT_MET;
}

namespace prespsremote {

void onAppAckSubmessage(PRESPsRemoteLinks *links, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &sub) {
    if (links->isWriter && sub.id == MIG_RTPS_APP_ACK) {
        const MIGRtpsGuid reader = MIGRtpsGuid_make(context.sourceGuidPrefix, sub.u.appAck.readerId);
        auto *w = static_cast<PRESPsWriter *>(links->endpoint);
        std::uint32_t nextId = 0;
        if (!PRESPsWriter_takeRemoteAppAcks(w, reader, sub.u.appAck, &nextId, links->table->worker())) {
            return;
        }
        MIGRtpsSubmessage conf{};
        conf.id = MIG_RTPS_APP_ACK_CONF;
        conf.flags = MIG_RTPS_FLAG_E;
        conf.u.appAckConf = MIGRtpsAppAckConf{reader.objectId, w->guid.objectId, nextId};
        REDALeafLock lock(links->mutex);
        if (Link *l = findLink(links, reader)) {
            try {
                std::vector<std::uint8_t> buffer(64);
                sendToLocked(links, l, conf, buffer);
            } catch (const std::bad_alloc &) {
                // Unconfirmed, the reader sends them again.
            }
        }
        return;
    }
    if (!links->isWriter && sub.id == MIG_RTPS_APP_ACK_CONF) {
        const MIGRtpsGuid writer = MIGRtpsGuid_make(context.sourceGuidPrefix, sub.u.appAckConf.writerId);
        REDALeafLock lock(links->mutex);
        if (Link *l = findLink(links, writer)) {
            // Serial order: ids wrap.
            const std::uint32_t next = sub.u.appAckConf.nextId;
            while (!l->appAcks.empty() && static_cast<std::int32_t>(l->appAcks.front().id - next) < 0) {
                l->appAcks.pop_front();
            }
            // The writer waits for the oldest, which was lost: it goes
            // again now, once for each such answer.
            if (!l->appAcks.empty() && l->appAcks.front().id == next && l->appAckAskedId != next &&
                l->appAcks.size() > 1) {
                l->appAckAskedId = next;
                sendUnconfirmedLocked(links, l, 0, OVXOsapi_monotonicNs());
            }
        }
    }
}

std::int64_t resendAppAcksLocked(PRESPsRemoteLinks *links, std::int64_t now) {
    OVX_ASSERT_HELD(links->mutex);
    std::int64_t next = INT64_MAX;
    if (links->isWriter) {
        return next;
    }
    const std::int64_t period = periodNs(static_cast<PRESPsReader *>(links->endpoint));
    for (const auto &l : links->links) {
        if (l->appAcks.empty()) {
            continue;
        }
        if (now - l->appAckSentNs >= period) {
            sendUnconfirmedLocked(links, l.get(), 0, now);
        }
        next = std::min(next, l->appAckSentNs + period);
    }
    return next;
}

}  // namespace prespsremote
