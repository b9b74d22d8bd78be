// A writer group's coherent sets and suspension: the changes they hold back
// wait in the group, in write order, and go out together when both are
// closed.
//
// Locks: the group's mutex guards the depths and the held changes; a
// release takes the held changes out under it and delivers with no lock
// held, so a reader's listener never runs under the group's mutex.
#include <algorithm>
#include <chrono>
#include <optional>

#include "core/event/ActiveDatabase.h"
#include "core/pres/endpoint/PsAppAck.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/PsRemoteImpl.h"
#include "core/reda/LockOrder.h"

namespace {

// Whether the reader sees the group's coherent sets whole: its subscriber
// asks for coherent access beyond one instance, and the publisher offers
// it (matching made sure of the scope).
bool wantsCoherence(const PRESPsWriterGroup *g, const PRESPsReader *r) {
    const PRESPresentationQosPolicy &offered = g->qos.presentation;
    const PRESPresentationQosPolicy &requested = r->group->qos.presentation;
    return offered.coherent_access != 0 && requested.coherent_access != 0 && requested.access_scope >= 1;
}

bool checkGroup(PRESPsWriterGroup *g, std::uint32_t *failReason) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (g == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    return true;
}

// One reader's part of a release: the held changes it receives, in write
// order, and the writer whose blocking time bounds a wait for its room.
struct ReaderSet {
    PRESPsReader *reader;  // holds a reference
    PRESPsWriter *writer;
    std::vector<PRESPsChange *> changes;
};

// Sorts the held changes by the readers that receive them now (matched to
// their writer, and waiting for them); false when the heap gives out.
bool sortByReader(PRESPsWriterGroup *g, const std::vector<PRESPsHeldChange> &held, std::vector<ReaderSet> &sets) {
    try {
        for (const PRESPsHeldChange &h : held) {
            PRESPsWriter *w = h.change->writer;
            REDALeafLock lock(w->mutex);
            for (PRESPsReader *r : w->readers) {
                if (!h.allReaders && !wantsCoherence(g, r)) {
                    continue;
                }
                auto it = std::find_if(sets.begin(), sets.end(), [r](const ReaderSet &s) { return s.reader == r; });
                if (it == sets.end()) {
                    sets.push_back({r, w, {}});
                    r->refs.fetch_add(1, std::memory_order_relaxed);
                    it = sets.end() - 1;
                }
                it->changes.push_back(h.change);
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Gives each reader its part of the released changes as one set, so that a
// take sees all of it or none. A reader that stays without room for its
// set past the writer's blocking time does not receive it.
void deliverSets(std::vector<ReaderSet> &sets, REDAWorker *worker) {
    for (ReaderSet &s : sets) {
        const bool reliable = s.writer->qos.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        std::uint64_t roomEpoch = 0;
        while (!PRESPsReader_deliverSet(s.reader, s.changes.data(), s.changes.size(), reliable, &roomEpoch, 0,
                                        worker)) {
            if (!deadline) {
                deadline = PRESPsWriter_blockingDeadline(s.writer);
            }
            if (!PRESPsReader_waitForRoom(s.reader, roomEpoch, *deadline)) {
                break;
            }
        }
        PRESPsEndpoint_release(s.reader, false);
    }
}

// Delivers the held changes once neither a set nor a suspension is open.
void release(PRESPsWriterGroup *g, std::vector<PRESPsHeldChange> &held, REDAWorker *worker) {
    std::vector<ReaderSet> sets;
    if (sortByReader(g, held, sets)) {
        deliverSets(sets, worker);
    } else {
        for (ReaderSet &s : sets) {
            PRESPsEndpoint_release(s.reader, false);
        }
        // Without the heap for the sets, change by change rather than lost.
        for (const PRESPsHeldChange &h : held) {
            PRESPsWriter *w = h.change->writer;
            PRESPsReaderSnapshot readers;
            {
                REDALeafLock lock(w->mutex);
                for (PRESPsReader *r : w->readers) {
                    readers.add(r);
                }
            }
            for (std::size_t i = 0; i < readers.count; ++i) {
                readers.at(i).skip = !h.allReaders && !wantsCoherence(g, readers.at(i).reader);
            }
            PRESPsWriter_deliverToReaders(w, h.change, &readers, 0, worker);
        }
    }
    for (const PRESPsHeldChange &h : held) {
        PRESPsChange_release(h.change);
    }
    held.clear();
    {
        REDALeafLock lock(g->mutex);
        g->released.notify_all();
    }
}

// Opens (+1) or closes (-1) a coherent set or a suspension; the outermost
// close of the last one releases the held changes.
bool changeDepth(PRESPsWriterGroup *g, DDS_Long PRESPsWriterGroup::*depth, int step, std::uint32_t *failReason,
                 REDAWorker *worker) {
    if (!checkGroup(g, failReason)) {
        return false;
    }
    std::vector<PRESPsHeldChange> held;
    {
        REDALeafLock lock(g->mutex);
        if (step < 0 && g->*depth == 0) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
        g->*depth += step;
        const bool holding = g->coherentDepth > 0 || g->suspendDepth > 0;
        g->holding.store(holding, std::memory_order_release);
        g->holdsRemote.store(g->suspendDepth > 0 || (g->coherentDepth > 0 && g->qos.presentation.coherent_access != 0),
                             std::memory_order_release);
        if (!holding) {
            held.swap(g->held);
        }
    }
    if (!held.empty()) {
        std::vector<PRESPsWriter *> writers;
        for (const PRESPsHeldChange &h : held) {
            if (std::find(writers.begin(), writers.end(), h.change->writer) == writers.end()) {
                h.change->writer->refs.fetch_add(1, std::memory_order_relaxed);
                writers.push_back(h.change->writer);
            }
        }
        release(g, held, worker);
        // The remote readers get the set after the local ones.
        for (PRESPsWriter *w : writers) {
            PRESPsRemote_releaseHeld(w);
            PRESPsEndpoint_release(w, true);
        }
    }
    return true;
}

// The group's mutex held: whether a held change passes pred.
template <typename Pred>
bool anyHeld(const PRESPsWriterGroup *g, Pred pred) {
    for (const PRESPsHeldChange &h : g->held) {
        if (pred(h)) {
            return true;
        }
    }
    return false;
}

// Waits on the group until none of its held changes passes pred; false
// when maxWait passed first.
template <typename Pred>
bool waitUntilNoneHeld(PRESPsWriterGroup *g, const OVXNtpTime *maxWait, Pred pred) {
    const std::int64_t ns = maxWait != nullptr ? OVXEvent_ntpTimeToNanosec(maxWait) : 0;
    std::unique_lock<std::mutex> lock(g->mutex);
    if (ns < 0) {
        g->released.wait(lock, [&] { return !anyHeld(g, pred); });
        return true;
    }
    return g->released.wait_for(lock, std::chrono::nanoseconds(ns), [&] { return !anyHeld(g, pred); });
}

}  // namespace

void PRESPsWriterGroup_holdBack(PRESPsWriter *w, PRESPsChange *change, PRESPsReaderSnapshot *readers) {
    PRESPsWriterGroup *g = w->group;
    REDALeafLock lock(g->mutex);
    if (g->coherentDepth == 0 && g->suspendDepth == 0) {
        return;
    }
    const bool allReaders = g->suspendDepth > 0;
    if (!allReaders && g->qos.presentation.coherent_access == 0) {
        return;  // the publisher offers no coherent sets
    }
    // Held also when no reader waits for it now: one may match before the
    // release.
    for (std::size_t i = 0; i < readers->count; ++i) {
        PRESPsReaderSnapshot::Entry &e = readers->at(i);
        e.skip = e.skip || allReaders || wantsCoherence(g, e.reader);
    }
    try {
        g->held.push_back({change, allReaders});
    } catch (const std::bad_alloc &) {
        // Delivered now rather than lost.
        for (std::size_t i = 0; i < readers->count; ++i) {
            readers->at(i).skip = false;
        }
        return;
    }
    PRESPsChange_addRef(change);
}

void PRESPsWriterGroup_dropHeld(PRESPsWriter *w) {
    PRESPsWriterGroup *g = w->group;
    std::vector<PRESPsChange *> dropped;
    {
        REDALeafLock lock(g->mutex);
        auto keep = g->held.begin();
        for (PRESPsHeldChange &h : g->held) {
            if (h.change->writer == w) {
                dropped.push_back(h.change);
            } else {
                *keep++ = h;
            }
        }
        g->held.erase(keep, g->held.end());
        g->released.notify_all();
    }
    for (PRESPsChange *c : dropped) {
        PRESPsChange_release(c);
    }
}

bool PRESPsWriterGroup_beginCoherentChanges(PRESPsWriterGroup *self, std::uint32_t *failReason, REDAWorker *worker) {
    return changeDepth(self, &PRESPsWriterGroup::coherentDepth, 1, failReason, worker);
}

bool PRESPsWriterGroup_endCoherentChanges(PRESPsWriterGroup *self, std::uint32_t *failReason, REDAWorker *worker) {
    return changeDepth(self, &PRESPsWriterGroup::coherentDepth, -1, failReason, worker);
}

bool PRESPsWriterGroup_suspendPublications(PRESPsWriterGroup *self, std::uint32_t *failReason, REDAWorker *worker) {
    return changeDepth(self, &PRESPsWriterGroup::suspendDepth, 1, failReason, worker);
}

bool PRESPsWriterGroup_resumePublications(PRESPsWriterGroup *self, std::uint32_t *failReason, REDAWorker *worker) {
    return changeDepth(self, &PRESPsWriterGroup::suspendDepth, -1, failReason, worker);
}

std::uint32_t PRESPsWriterGroup_waitForAcknowledgments(PRESPsWriterGroup *self, const OVXNtpTime *maxWait,
                                                       REDAWorker *) {
    if (self == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    return waitUntilNoneHeld(self, maxWait, [](const PRESPsHeldChange &) { return true; }) ? PRES_RETCODE_OK
                                                                                           : PRES_RETCODE_TIMEOUT;
}

std::uint32_t PRESPsWriterGroup_waitForAsynchPub(PRESPsWriterGroup *self, const OVXNtpTime *, REDAWorker *) {
    return self == nullptr ? PRES_RETCODE_BAD_PARAMETER : PRES_RETCODE_OK;
}

bool PRESPsWriter_waitForAcknowledgments(PRESPsWriter *self, std::uint32_t *failReason, const OVXNtpTime *maxWait,
                                         REDAWorker *) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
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
    }
    // The wait's phases share its one deadline: each gets what is left.
    const std::int64_t total = maxWait != nullptr ? OVXEvent_ntpTimeToNanosec(maxWait) : 0;
    const auto start = std::chrono::steady_clock::now();
    OVXNtpTime left{};
    const auto rest = [&]() -> const OVXNtpTime * {
        if (total < 0) {
            return maxWait;  // infinite
        }
        const std::int64_t spent =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        left = OVXEvent_ntpTimeFromNanosec(std::max<std::int64_t>(0, total - spent));
        return &left;
    };
    if (!waitUntilNoneHeld(self->group, maxWait, [self](const PRESPsHeldChange &h) { return h.change->writer == self; }) ||
        !PRESPsRemote_waitForAcknowledgments(self, rest()) || !PRESPsWriter_waitForRemoteAppAcks(self, rest())) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_TIMEOUT);
        return false;
    }
    return true;
}
