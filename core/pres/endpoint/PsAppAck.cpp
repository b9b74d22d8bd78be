// Application acknowledgment: what readers that acknowledge explicitly
// have acknowledged, recorded at their writers, and the writer's questions
// and waits about one sample.
//
// Only readers and writers whose reliability asks for application
// acknowledgment take part; the write path never touches the records.
// Locks: a reader's mutex is given back before any writer's is taken.
#include <algorithm>
#include <chrono>
#include <new>

#include "core/event/ActiveDatabase.h"
#include "core/osapi/Guid.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/PsStatus.h"

namespace {

// Records, per writer and matched reader, which samples the application has acknowledged, and
// answers the writer's questions from those records. A reader's call picks its target writers
// under the reader's mutex, then updates each writer's record under that writer's mutex, wakes the
// threads waiting there and tells the writer's listener. A record is a mark, up to which
// everything counts as acknowledged, plus a sorted list of single samples above it. The writer's
// query and its wait evaluate the same predicate over these records, with the writer's mutex held.
enum class AckScope { Sample, UpThrough, All };

// The high half carries the sign and the low half is unsigned, so widening it sets no upper bits:
// high 1, low 2 gives 4294967298. High -1 with low 0xffffffff gives -1, which the range check in
// appAckedLocked turns down.
std::int64_t snOf(const DDS_SequenceNumber_t &sn) {
    return (static_cast<std::int64_t>(sn.high) << 32) | static_cast<std::int64_t>(sn.low);
}

bool sameGuid(const MIGRtpsGuid &a, const MIGRtpsGuid &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool acknowledgesExplicitly(const PRESPsReader *r) {
    return r->qos.reliability.acknowledgment_kind == PRES_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE;
}

// Acknowledges each sample once the application has had it.
bool acknowledgesAutomatically(const PRESPsReader *r) {
    return r->qos.reliability.acknowledgment_kind == PRES_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
}

// Whether a writer that asks for application acknowledgment waits for r's.
bool acknowledgesAtAll(const PRESPsReader *r) { return acknowledgesExplicitly(r) || acknowledgesAutomatically(r); }

// Any kind other than protocol acknowledgment counts, so a writer takes part whether its readers
// acknowledge automatically or explicitly.
bool asksAppAck(const PRESPsWriter *w) {
    return w->qos.reliability.acknowledgment_kind != PRES_PROTOCOL_ACKNOWLEDGMENT_MODE;
}

// Folds the singles that now follow upThrough into it.
void compact(PRESPsAppAckState &s) {
    auto it = s.singles.begin();
    // Relies on singles being sorted ascending. With upThrough 3 and singles 2, 4, 5, 7, the 2 is
    // already covered, 4 and 5 move the mark to 5, and the loop stops at 7 because 6 is missing;
    // only 7 stays listed.
    while (it != s.singles.end() && *it <= s.upThrough + 1) {
        s.upThrough = std::max(s.upThrough, *it);
        ++it;
    }
    s.singles.erase(s.singles.begin(), it);
}

// Records one reader's acknowledgment at w; false when memory ran out.
bool record(PRESPsWriter *w, const MIGRtpsGuid &reader, AckScope scope, std::int64_t sn) {
    std::lock_guard<std::mutex> lock(w->mutex);
    try {
        // Readers that have gone acknowledge nothing any more.
        std::erase_if(w->appAcks, [w](const PRESPsAppAckState &s) {
            return std::none_of(w->readers.begin(), w->readers.end(),
                                [&](const PRESPsReader *r) { return sameGuid(r->guid, s.reader); });
        });
        auto it = std::find_if(w->appAcks.begin(), w->appAcks.end(),
                               [&](const PRESPsAppAckState &s) { return sameGuid(s.reader, reader); });
        // A reader's first acknowledgment creates its record. The mark starts at 0, which covers
        // nothing, since sample numbers below 1 are never taken as acknowledged.
        if (it == w->appAcks.end()) {
            w->appAcks.push_back(PRESPsAppAckState{reader, 0, {}});
            it = std::prev(w->appAcks.end());
        }
        PRESPsAppAckState &s = *it;
        switch (scope) {
        case AckScope::All:
            // Covers what is written at this moment: with nextSn 6 the mark becomes 5, and a
            // sample written later needs an acknowledgment of its own. The maximum, here and
            // below, keeps a late or repeated call from moving the mark back.
            s.upThrough = std::max(s.upThrough, w->nextSn - 1);
            break;
        case AckScope::UpThrough:
            s.upThrough = std::max(s.upThrough, sn);
            break;
        case AckScope::Sample:
            // A sample at or below the mark is already covered. Others go in at their sorted place
            // and only once, because compact and the binary search in appAckedLocked both depend
            // on that order.
            if (sn > s.upThrough) {
                auto at = std::lower_bound(s.singles.begin(), s.singles.end(), sn);
                if (at == s.singles.end() || *at != sn) {
                    s.singles.insert(at, sn);
                }
            }
            break;
        }
        compact(s);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Wakes all waiters, not one: each may be waiting for a different sample, and each checks its
    // own condition again once it gets the mutex.
    w->appAcked.notify_all();
    return true;
}

std::int64_t lastWritten(PRESPsWriter *w) {
    std::lock_guard<std::mutex> lock(w->mutex);
    return w->nextSn - 1;
}

// The writer's listener hears of the acknowledgment: the reader's handle
// and the last sample it covers.
void tellAcknowledged(PRESPsWriter *w, const MIGRtpsGuid &reader, std::int64_t sn, REDAWorker *worker) {
    PRESAcknowledgmentInfo info{};
    // The reader's GUID serves as its handle: 16 octets in the key hash.
    // PRESPsReader_acknowledgeDelivered goes the other way, turning a publication handle back into
    // a writer's GUID.
    OVXOsapiGuid_toOctets(&reader, info.subscriptionHandle.key_hash.value);
    info.subscriptionHandle.key_hash.length = 16;
    info.subscriptionHandle.kind = 1;
    info.writerGuid = w->guid;
    info.sn = DDS_SequenceNumber_t{static_cast<DDS_Long>(sn >> 32), static_cast<DDS_UnsignedLong>(sn)};
    {
        // The status is raised under the mutex and only while the writer is not deleted. The block
        // ends before the notification, so the listener is not called with this lock held.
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
// automatically).
bool acknowledge(PRESPsReader *self, std::uint32_t *failReason, AckScope scope, const MIGRtpsGuid *writer,
                 const DDS_SequenceNumber_t *sn, bool automatic, REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || (scope != AckScope::All && (writer == nullptr || sn == nullptr))) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    std::vector<PRESPsWriter *> targets;
    {
        REDALeafLock lock(self->mutex);
        if (!self->enabled) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_NOT_ENABLED);
            return false;
        }
        // A NULL writer stands for all matched writers, so acknowledging everything succeeds even
        // when none is matched. A named writer that is not matched is a failed precondition.
        const bool any = std::any_of(self->writers.begin(), self->writers.end(), [&](const PRESPsWriter *w) {
            return writer == nullptr || sameGuid(w->guid, *writer);
        });
        if (writer != nullptr && !any) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
        // A reader of the wrong acknowledgment kind succeeds without recording anything. This
        // comes after the parameter, enabled and match checks, so those errors are reported
        // whatever the reader's kind.
        if (!(automatic ? acknowledgesAutomatically(self) : acknowledgesExplicitly(self))) {
            return true;
        }
        try {
            for (PRESPsWriter *w : self->writers) {
                if ((writer == nullptr || sameGuid(w->guid, *writer)) && asksAppAck(w)) {
                    // Kept alive once the reader's mutex is given back.
                    w->refs.fetch_add(1, std::memory_order_relaxed);
                    targets.push_back(w);
                }
            }
        } catch (const std::bad_alloc &) {
            for (PRESPsWriter *w : targets) {
                w->refs.fetch_sub(1, std::memory_order_relaxed);  // the reader's match still holds it
            }
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
    }
    bool recorded = true;
    const std::int64_t upTo = sn != nullptr ? snOf(*sn) : 0;
    // Runs without the reader's mutex; the references taken above keep the writers alive. One
    // writer's failure doesn't stop the others: their records stand, although the call as a whole
    // then reports that resources ran out.
    for (PRESPsWriter *w : targets) {
        const bool done = record(w, self->guid, scope, upTo);
        if (done) {
            tellAcknowledged(w, self->guid, scope == AckScope::All ? lastWritten(w) : upTo, worker);
        }
        recorded = done && recorded;
        // Gives back the reference taken under the reader's mutex, so w must not be used after
        // this line.
        PRESPsEndpoint_release(w, true);
    }
    if (!recorded) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
    }
    return recorded;
}

// Whether sample sn of w is acknowledged by every matched reader that
// acknowledges explicitly (w's mutex held).
bool appAckedLocked(const PRESPsWriter *w, std::int64_t sn) {
    // Only samples already written can be acknowledged: with nextSn 6, the numbers 1 to 5 qualify.
    // The check comes first because a mark may lie beyond the last sample, and because without
    // matched readers the test below is true for any number.
    if (sn < 1 || sn >= w->nextSn) {
        return false;
    }
    return std::all_of(w->readers.begin(), w->readers.end(), [&](const PRESPsReader *r) {
        // Readers that acknowledge in neither application mode hold nothing up. Those in either
        // mode count, the automatic ones too, and one without a record has acknowledged nothing
        // yet.
        if (!acknowledgesAtAll(r)) {
            return true;
        }
        auto it = std::find_if(w->appAcks.begin(), w->appAcks.end(),
                               [&](const PRESPsAppAckState &s) { return sameGuid(s.reader, r->guid); });
        return it != w->appAcks.end() &&
               (sn <= it->upThrough || std::binary_search(it->singles.begin(), it->singles.end(), sn));
    });
}

// The checks the writer's questions share (w's mutex held).
std::uint32_t checkLocked(const PRESPsWriter *w) {
    return w->enabled ? PRES_RETCODE_OK : PRES_RETCODE_NOT_ENABLED;
}

}  // namespace

bool PRESPsReader_acknowledgeSample(PRESPsReader *self, std::uint32_t *failReason, const MIGRtpsGuid *writer,
                                    const DDS_SequenceNumber_t *sn, REDAWorker *worker) {
    return acknowledge(self, failReason, AckScope::Sample, writer, sn, false, worker);
}

bool PRESPsReader_acknowledgeUpThroughSample(PRESPsReader *self, std::uint32_t *failReason,
                                             const MIGRtpsGuid *writer, const DDS_SequenceNumber_t *sn,
                                             REDAWorker *worker) {
    return acknowledge(self, failReason, AckScope::UpThrough, writer, sn, false, worker);
}

bool PRESPsReader_acknowledgeAll(PRESPsReader *self, std::uint32_t *failReason, REDAWorker *worker) {
    return acknowledge(self, failReason, AckScope::All, nullptr, nullptr, false, worker);
}

// Called with the infos of delivered samples. Each sample not read before is acknowledged singly
// at the writer its publication handle names, so gaps between delivered samples stay
// unacknowledged.
void PRESPsReader_acknowledgeDelivered(PRESPsReader *self, DDS_SampleInfo *const *infos, DDS_Long count,
                                       REDAWorker *worker) {
    if (self == nullptr || infos == nullptr || !acknowledgesAutomatically(self)) {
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
        acknowledge(self, &reason, AckScope::Sample, &writer, &info->core_sequence_number, true, worker);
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
    // A writer not enabled yields its error code with the answer false. A foreign GUID, or a
    // writer that asks for no application acknowledgment, is no error here: the result is OK and
    // the answer false.
    const std::uint32_t result = checkLocked(self);
    *acknowledged = result == PRES_RETCODE_OK && asksAppAck(self) && sameGuid(*writerGuid, self->guid) &&
                    appAckedLocked(self, snOf(*sn));
    return result;
}

std::uint32_t PRESPsWriter_waitForSampleAcknowledgment(PRESPsWriter *self, const MIGRtpsGuid *writerGuid,
                                                       const DDS_SequenceNumber_t *sn, const OVXNtpTime *maxWait,
                                                       REDAWorker *worker) {
    if (self == nullptr || writerGuid == nullptr || sn == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    // Without application acknowledgment the question falls back to the writer's general wait for
    // acknowledgments, where neither the GUID nor the sample number plays a part.
    if (!asksAppAck(self)) {
        std::uint32_t reason = PRES_RETCODE_OK;
        return PRESPsWriter_waitForAcknowledgments(self, &reason, maxWait, worker) ? PRES_RETCODE_OK : reason;
    }
    const std::int64_t wanted = snOf(*sn);
    std::unique_lock<std::mutex> lock(self->mutex);
    if (const std::uint32_t result = checkLocked(self); result != PRES_RETCODE_OK) {
        return result;
    }
    if (!sameGuid(*writerGuid, self->guid)) {
        return PRES_RETCODE_PRECONDITION_NOT_MET;
    }
    // Evaluated with the mutex held, before sleeping and after each wake-up. A sample not yet
    // written counts as unacknowledged, so the wait goes on until it is written and acknowledged
    // or the time is up.
    const auto done = [&] { return appAckedLocked(self, wanted); };
    // No time given becomes -1, and a negative value means waiting without limit. Zero checks the
    // condition and returns at once, with a timeout if the sample is not acknowledged.
    const std::int64_t ns = maxWait != nullptr ? OVXEvent_ntpTimeToNanosec(maxWait) : -1;
    if (ns < 0) {
        self->appAcked.wait(lock, done);
        return PRES_RETCODE_OK;
    }
    return self->appAcked.wait_for(lock, std::chrono::nanoseconds(ns), done) ? PRES_RETCODE_OK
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
    // The mutex is already released here, as the block above ends with the check; holding it while
    // blocking would shut out whoever else needs this writer's mutex.
    return PRESPsRemote_waitForAsyncPublishing(self, maxWait) ? PRES_RETCODE_OK : PRES_RETCODE_TIMEOUT;
}

std::uint32_t PRESWriter_getSessionSampleCount(PRESPsWriter *self, DDS_UnsignedLongLong *count,
                                               DDS_UnsignedLong selector, REDAWorker *) {
    if (self == nullptr || count == nullptr || selector != 0) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    // Sample numbers start at 1, so the last one given out is also the count: nextSn 6 means five
    // samples. Unlike the questions above, this one does not require an enabled writer.
    std::lock_guard<std::mutex> lock(self->mutex);
    *count = static_cast<DDS_UnsignedLongLong>(self->nextSn - 1);
    return PRES_RETCODE_OK;
}
