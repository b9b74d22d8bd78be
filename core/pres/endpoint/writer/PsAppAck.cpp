// Application acknowledgment: what readers that acknowledge have
// acknowledged, recorded at their writers (those of other processes too,
// as the remote data path hands them over), and the writer's questions and
// waits about one sample.
//
// Only readers and writers whose reliability asks for application
// acknowledgment take part; the write path never touches the records.
// Locks: a reader's mutex is given back before any writer's is taken.
#include <algorithm>
#include <chrono>
#include <new>

#include "core/event/ActiveDatabase.h"
#include "core/osapi/Guid.h"
#include "core/pres/endpoint/writer/PsAppAck.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/PsStatus.h"

namespace {

enum class AckScope { Sample, UpThrough, All };

std::int64_t snOf(const DDS_SequenceNumber_t &sn) {
    return (static_cast<std::int64_t>(sn.high) << 32) | static_cast<std::int64_t>(sn.low);
}

bool acknowledgesExplicitly(DDS_Long kind) { return kind == PRES_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE; }

// Acknowledges each sample once the application has had it.
bool acknowledgesAutomatically(DDS_Long kind) { return kind == PRES_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE; }

// Whether a writer that asks for application acknowledgment waits for a
// reader of that kind.
bool acknowledgesAtAll(DDS_Long kind) { return acknowledgesExplicitly(kind) || acknowledgesAutomatically(kind); }

bool asksAppAck(const PRESPsWriter *w) { return PRESPsAppAck_writerAsks(w->qos.reliability.acknowledgment_kind); }

// A record grows by one range per acknowledgment that is not next to
// another: bounded, so that a reader (or a forged message) acknowledging
// every other sample cannot take the writer's memory.
constexpr std::size_t kMaxRanges = 65536;

// Adds first..last to s, folding what now follows upThrough into it; false
// when the record would grow past its bound.
bool addRange(PRESPsAppAckState &s, std::int64_t first, std::int64_t last) {
    if (last < first) {
        return true;  // nothing
    }
    auto &ranges = s.ranges;
    if (first <= s.upThrough + 1) {
        s.upThrough = std::max(s.upThrough, last);
    } else {
        // Merge with every range it touches.
        auto lo = std::lower_bound(ranges.begin(), ranges.end(), first - 1,
                                   [](const auto &r, std::int64_t v) { return r.second < v; });
        auto hi = lo;
        while (hi != ranges.end() && hi->first <= last + 1) {
            first = std::min(first, hi->first);
            last = std::max(last, hi->second);
            ++hi;
        }
        if (lo == hi && ranges.size() >= kMaxRanges) {
            return false;
        }
        lo = ranges.erase(lo, hi);
        ranges.insert(lo, {first, last});
    }
    auto it = ranges.begin();
    while (it != ranges.end() && it->first <= s.upThrough + 1) {
        s.upThrough = std::max(s.upThrough, it->second);
        ++it;
    }
    ranges.erase(ranges.begin(), it);
    return true;
}

bool covers(const PRESPsAppAckState &s, std::int64_t sn) {
    if (sn <= s.upThrough) {
        return true;
    }
    auto it = std::lower_bound(s.ranges.begin(), s.ranges.end(), sn,
                               [](const auto &r, std::int64_t v) { return r.second < v; });
    return it != s.ranges.end() && it->first <= sn;
}

// w's mutex held: the record of one reader (created for a local one).
PRESPsAppAckState *stateLocked(PRESPsWriter *w, const MIGRtpsGuid &reader, bool create) {
    OVX_ASSERT_HELD(w->mutex);
    auto it = std::find_if(w->appAcks.begin(), w->appAcks.end(),
                           [&](const PRESPsAppAckState &s) { return OVXOsapiGuid_equals(s.reader, reader); });
    if (it != w->appAcks.end()) {
        return &*it;
    }
    if (!create) {
        return nullptr;
    }
    // Local readers that have gone acknowledge nothing any more; remote
    // ones leave with their match.
    std::erase_if(w->appAcks, [w](const PRESPsAppAckState &s) {
        return !s.remote && std::none_of(w->readers.begin(), w->readers.end(),
                                         [&](const PRESPsReader *r) { return OVXOsapiGuid_equals(r->guid, s.reader); });
    });
    w->appAcks.push_back(PRESPsAppAckState{reader, 0, {}, false, false, 0});
    return &w->appAcks.back();
}

// Records one local reader's acknowledgment of first..last at w (last 0:
// all written so far) and gives the last sample it covers in *upTo; false
// when memory ran out.
bool record(PRESPsWriter *w, const MIGRtpsGuid &reader, std::int64_t first, std::int64_t last, std::int64_t *upTo) {
    std::lock_guard<std::mutex> lock(w->mutex);
    *upTo = last == 0 ? w->nextSn - 1 : last;
    try {
        if (!addRange(*stateLocked(w, reader, true), first, *upTo)) {
            return false;
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    w->appAcked.notify_all();
    return true;
}

// The writer's listener hears of the acknowledgment: the reader's handle,
// the last sample it covers and the reader's response (NULL: none).
void tellAcknowledged(PRESPsWriter *w, const MIGRtpsGuid &reader, std::int64_t sn, const DDS_Octet *response,
                      std::uint32_t responseLength, bool hasResponse, REDAWorker *worker) {
    PRESAcknowledgmentInfo info{};
    OVXOsapiGuid_toOctets(&reader, info.subscriptionHandle.key_hash.value);
    info.subscriptionHandle.key_hash.length = 16;
    info.subscriptionHandle.kind = 1;
    info.writerGuid = w->guid;
    info.sn = DDS_SequenceNumber_t{static_cast<DDS_Long>(sn >> 32), static_cast<DDS_UnsignedLong>(sn)};
    info.validResponseData = hasResponse ? 1 : 0;
    info.responseData = response;
    info.responseLength = static_cast<DDS_Long>(responseLength);
    {
        REDALeafLock lock(w->mutex);
        if (w->deleted) {
            return;
        }
        PRESPsEndpoint_raiseLocked(w, PRES_STATUS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT);
    }
    PRESPsEndpoint_notify(w, PRES_STATUS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT,
                          PRES_PS_SERVICE_LISTENER_ON_APPLICATION_ACKNOWLEDGMENT, &info, worker);
}

// The application's acknowledgment (automatic false: only a reader that
// acknowledges explicitly records it), or the reader's own for a sample
// the application has had (automatic true: only a reader that acknowledges
// automatically). Local writers record it at once; those of other
// processes are sent it.
bool acknowledge(PRESPsReader *self, std::uint32_t *failReason, AckScope scope, const MIGRtpsGuid *writer,
                 const DDS_SequenceNumber_t *sn, const PRESSequenceOctet *response, bool automatic,
                 REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || (scope != AckScope::All && (writer == nullptr || sn == nullptr)) ||
        (response != nullptr && (response->length < 0 || (response->length > 0 && response->buffer == nullptr)))) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    std::vector<PRESPsWriter *> targets;
    bool local = false;
    bool takesPart = false;
    {
        REDALeafLock lock(self->mutex);
        if (!self->enabled) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_NOT_ENABLED);
            return false;
        }
        // A response longer than the reader may send is refused whole
        // rather than cut.
        if (response != nullptr && response->length > self->qos.reader_resource_limits.max_app_ack_response_length) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
            return false;
        }
        local = std::any_of(self->writers.begin(), self->writers.end(), [&](const PRESPsWriter *w) {
            return writer == nullptr || OVXOsapiGuid_equals(w->guid, *writer);
        });
        const DDS_Long kind = self->qos.reliability.acknowledgment_kind;
        takesPart = automatic ? acknowledgesAutomatically(kind) : acknowledgesExplicitly(kind);
        if (!takesPart && (writer == nullptr || local)) {
            return true;
        }
        try {
            for (PRESPsWriter *w : self->writers) {
                if (takesPart && (writer == nullptr || OVXOsapiGuid_equals(w->guid, *writer)) && asksAppAck(w)) {
                    // Kept alive once the reader's mutex is given back.
                    w->refs.fetch_add(1, std::memory_order_relaxed);
                    targets.push_back(w);
                }
            }
        } catch (const std::bad_alloc &) {
            for (PRESPsWriter *w : targets) {
                OVX_ASSERT(w->refs.load(std::memory_order_relaxed) > 0);
                w->refs.fetch_sub(1, std::memory_order_relaxed);  // the reader's match still holds it
            }
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
    }
    const std::int64_t at = sn != nullptr ? snOf(*sn) : 0;
    const std::int64_t first = scope == AckScope::Sample ? at : 1;
    const std::int64_t last = scope == AckScope::All ? 0 : at;
    if (scope != AckScope::All && at < 1) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        for (PRESPsWriter *w : targets) {
            PRESPsEndpoint_release(w, true);
        }
        return false;
    }
    bool recorded = true;
    for (PRESPsWriter *w : targets) {
        std::int64_t upTo = 0;
        const bool done = record(w, self->guid, first, last, &upTo);
        // Acknowledging all of a writer that wrote nothing tells nothing.
        if (done && upTo >= first) {
            tellAcknowledged(w, self->guid, upTo, response != nullptr ? response->buffer : nullptr,
                             response != nullptr ? static_cast<std::uint32_t>(response->length) : 0,
                             response != nullptr, worker);
        }
        recorded = done && recorded;
        PRESPsEndpoint_release(w, true);
    }
    if (!recorded) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    if (local && writer != nullptr) {
        return true;
    }
    // A reader that takes no part still learns whether it matched the
    // writer it names.
    const std::uint32_t remote = PRESPsRemote_appAcknowledge(self, writer, first, last, response, takesPart);
    // Acknowledging all, a reader with no writer of another process has
    // nothing more to send.
    if (remote != PRES_RETCODE_OK && !(writer == nullptr && remote == PRES_RETCODE_PRECONDITION_NOT_MET)) {
        PRESPsEndpoint_setReason(failReason, remote);
        return false;
    }
    return true;
}

// Whether sample sn of w is acknowledged by every matched reader that
// acknowledges at the application level (w's mutex held).
bool appAckedLocked(const PRESPsWriter *w, std::int64_t sn) {
    OVX_ASSERT_HELD(w->mutex);
    if (sn < 1 || sn >= w->nextSn) {
        return false;
    }
    const bool locals = std::all_of(w->readers.begin(), w->readers.end(), [&](const PRESPsReader *r) {
        if (!acknowledgesAtAll(r->qos.reliability.acknowledgment_kind)) {
            return true;
        }
        auto it = std::find_if(w->appAcks.begin(), w->appAcks.end(), [&](const PRESPsAppAckState &s) {
            return !s.remote && OVXOsapiGuid_equals(s.reader, r->guid);
        });
        return it != w->appAcks.end() && covers(*it, sn);
    });
    return locals && std::all_of(w->appAcks.begin(), w->appAcks.end(),
                                 [&](const PRESPsAppAckState &s) { return !s.remote || covers(s, sn); });
}

// The checks the writer's questions share (w's mutex held).
std::uint32_t checkLocked(const PRESPsWriter *w) {
    OVX_ASSERT_HELD(w->mutex);
    return w->enabled ? PRES_RETCODE_OK : PRES_RETCODE_NOT_ENABLED;
}

// Waits on w's acknowledgments (its mutex held by lock) until done; false
// when maxWait passed first.
template <typename Done>
bool waitAppAcked(PRESPsWriter *w, std::unique_lock<std::mutex> &lock, const OVXNtpTime *maxWait, Done done) {
    const std::int64_t ns =
        maxWait != nullptr && !PRESPsDuration_isInfinite(*maxWait) ? OVXEvent_ntpTimeToNanosec(maxWait) : -1;
    if (ns < 0) {
        w->appAcked.wait(lock, done);
        return true;
    }
    return w->appAcked.wait_for(lock, std::chrono::nanoseconds(ns), done);
}

}  // namespace

void PRESPsWriter_noteRemoteReaderLocked(PRESPsWriter *w, const PRESPsRemoteEndpointRecord &reader, bool up,
                                         std::int64_t notOwedUpTo) {
    OVX_ASSERT_HELD(w->mutex);
    std::erase_if(w->appAcks,
                  [&](const PRESPsAppAckState &s) { return s.remote && OVXOsapiGuid_equals(s.reader, reader.guid); });
    if (up && asksAppAck(w) && acknowledgesAtAll(reader.reliability.acknowledgment_kind)) {
        try {
            w->appAcks.push_back(
                PRESPsAppAckState{reader.guid, std::max<std::int64_t>(notOwedUpTo, 0), {}, true, false, 0});
        } catch (const std::bad_alloc &) {
            // Unrecorded, the reader holds up no wait: its acknowledgments
            // find no record and go unconfirmed.
        }
    }
    w->appAcked.notify_all();  // one reader more or fewer may complete a wait
}

bool PRESPsWriter_takeRemoteAppAcks(PRESPsWriter *w, const MIGRtpsGuid &reader, const MIGRtpsAppAck &ack,
                                    std::uint32_t *nextId, REDAWorker *worker) {
    struct Told {
        std::int64_t last;
        MIGRtpsAppAckEntry entry;
    };
    // The responses point into the datagram, which outlives this call.
    std::vector<Told> told;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        auto it = std::find_if(w->appAcks.begin(), w->appAcks.end(), [&](const PRESPsAppAckState &s) {
            return s.remote && OVXOsapiGuid_equals(s.reader, reader);
        });
        if (it == w->appAcks.end() || w->deleted) {
            return false;
        }
        PRESPsAppAckState &s = *it;
        // Ids run on from the last taken, in serial order. A reader whose
        // oldest unconfirmed one is past them (its first message, or a
        // link of its own made again) goes on from there.
        if (!s.idKnown || static_cast<std::int32_t>(ack.oldestId - s.nextId) > 0) {
            s.nextId = ack.oldestId;
            s.idKnown = true;
        }
        std::size_t offset = 0;
        MIGRtpsAppAckEntry e{};
        try {
            while (MIGRtpsAppAck_next(ack, &offset, &e)) {
                if (static_cast<std::int32_t>(e.id - s.nextId) < 0) {
                    continue;  // taken before
                }
                if (e.id != s.nextId) {
                    break;  // one before it was lost: both come again
                }
                // Nothing the writer has not written can be acknowledged.
                const std::int64_t last = std::min<std::int64_t>(e.last, w->nextSn - 1);
                if (e.first <= last && !addRange(s, e.first, last)) {
                    break;  // untaken: sent again, it may find room later
                }
                s.nextId = e.id + 1;
                if (e.first <= last) {
                    told.push_back(Told{last, e});
                }
            }
        } catch (const std::bad_alloc &) {
            // What was taken so far is confirmed; the rest comes again.
        }
        *nextId = s.nextId;
        w->appAcked.notify_all();
    }
    for (const Told &t : told) {
        tellAcknowledged(w, reader, t.last, t.entry.response, t.entry.responseLength, t.entry.hasResponse, worker);
    }
    return true;
}

bool PRESPsWriter_waitForRemoteAppAcks(PRESPsWriter *w, const OVXNtpTime *maxWait) {
    std::unique_lock<std::mutex> lock(w->mutex);
    if (!asksAppAck(w)) {
        return true;
    }
    const std::int64_t written = w->nextSn - 1;
    return waitAppAcked(w, lock, maxWait, [&] {
        return std::all_of(w->appAcks.begin(), w->appAcks.end(),
                           [&](const PRESPsAppAckState &s) { return !s.remote || s.upThrough >= written; });
    });
}

bool PRESPsReader_acknowledgeSample(PRESPsReader *self, std::uint32_t *failReason, const MIGRtpsGuid *writer,
                                    const DDS_SequenceNumber_t *sn, const PRESSequenceOctet *response,
                                    REDAWorker *worker) {
    return acknowledge(self, failReason, AckScope::Sample, writer, sn, response, false, worker);
}

bool PRESPsReader_acknowledgeUpThroughSample(PRESPsReader *self, std::uint32_t *failReason, const MIGRtpsGuid *writer,
                                             const DDS_SequenceNumber_t *sn, const PRESSequenceOctet *response,
                                             REDAWorker *worker) {
    return acknowledge(self, failReason, AckScope::UpThrough, writer, sn, response, false, worker);
}

bool PRESPsReader_acknowledgeAll(PRESPsReader *self, std::uint32_t *failReason, const PRESSequenceOctet *response,
                                 REDAWorker *worker) {
    return acknowledge(self, failReason, AckScope::All, nullptr, nullptr, response, false, worker);
}

void PRESPsReader_acknowledgeDelivered(PRESPsReader *self, DDS_SampleInfo *const *infos, DDS_Long count,
                                       REDAWorker *worker) {
    if (self == nullptr || infos == nullptr || !acknowledgesAutomatically(self->qos.reliability.acknowledgment_kind)) {
        return;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = infos[i];
        // A sample read before was acknowledged then.
        if (info == nullptr || info->sample_state != PRES_NOT_READ_SAMPLE_STATE) {
            continue;
        }
        MIGRtpsGuid writer{};
        OVXOsapiGuid_fromOctets(info->publication_handle.key_hash.value, &writer);
        // A writer no longer matched waits for nothing: its failure is no
        // failure of the read.
        std::uint32_t reason = PRES_RETCODE_OK;
        acknowledge(self, &reason, AckScope::Sample, &writer, &info->core_sequence_number, nullptr, true, worker);
    }
}

std::uint32_t PRESWriter_isSampleAppAck(PRESPsWriter *self, bool *acknowledged, const MIGRtpsGuid *writerGuid,
                                        const DDS_SequenceNumber_t *sn, REDAWorker *) {
    if (acknowledged != nullptr) {
        *acknowledged = false;
    }
    if (self == nullptr || acknowledged == nullptr || writerGuid == nullptr || sn == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    const std::uint32_t result = checkLocked(self);
    *acknowledged = result == PRES_RETCODE_OK && asksAppAck(self) && OVXOsapiGuid_equals(*writerGuid, self->guid) &&
                    appAckedLocked(self, snOf(*sn));
    return result;
}

std::uint32_t PRESPsWriter_waitForSampleAcknowledgment(PRESPsWriter *self, const MIGRtpsGuid *writerGuid,
                                                       const DDS_SequenceNumber_t *sn, const OVXNtpTime *maxWait,
                                                       REDAWorker *worker) {
    if (self == nullptr || writerGuid == nullptr || sn == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    if (!asksAppAck(self)) {
        std::uint32_t reason = PRES_RETCODE_OK;
        return PRESPsWriter_waitForAcknowledgments(self, &reason, maxWait, worker) ? PRES_RETCODE_OK : reason;
    }
    const std::int64_t wanted = snOf(*sn);
    std::unique_lock<std::mutex> lock(self->mutex);
    if (const std::uint32_t result = checkLocked(self); result != PRES_RETCODE_OK) {
        return result;
    }
    if (!OVXOsapiGuid_equals(*writerGuid, self->guid)) {
        return PRES_RETCODE_PRECONDITION_NOT_MET;
    }
    return waitAppAcked(self, lock, maxWait, [&] { return appAckedLocked(self, wanted); }) ? PRES_RETCODE_OK
                                                                                           : PRES_RETCODE_TIMEOUT;
}

std::uint32_t PRESPsWriter_waitForAsynchPub(PRESPsWriter *self, const OVXNtpTime *maxWait, REDAWorker *) {
    if (self == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        const std::uint32_t checked = checkLocked(self);
        if (checked != PRES_RETCODE_OK) {
            return checked;
        }
    }
    return PRESPsRemote_waitForAsyncPublishing(self, maxWait) ? PRES_RETCODE_OK : PRES_RETCODE_TIMEOUT;
}

std::uint32_t PRESWriter_getSessionSampleCount(PRESPsWriter *self, DDS_UnsignedLongLong *count,
                                               DDS_UnsignedLong selector, REDAWorker *) {
    if (self == nullptr || count == nullptr || selector != 0) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    *count = static_cast<DDS_UnsignedLongLong>(self->nextSn - 1);
    return PRES_RETCODE_OK;
}
