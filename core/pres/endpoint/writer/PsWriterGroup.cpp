// A writer group's coherent sets and suspension: the changes they hold back
// wait in the group, in write order, and go out together when both are
// closed. And the group's asynchronous publisher: the thread that sends
// what its asynchronous writers' flow controllers paid for, so that their
// writes return once the sample is in the history.
//
// Locks: the group's mutex guards the depths and the held changes; a
// release takes the held changes out under it and delivers with no lock
// held, so a reader's listener never runs under the group's mutex. The
// asynchronous publisher's mutex is a leaf taken under any other (a links
// mutex schedules under it); its thread holds nothing while it sends.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>

#include "core/osapi/MonotonicClock.h"
#include "core/osapi/thread/ThreadFactory.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsService.h"

#include "core/event/ActiveDatabase.h"
#include "core/log/AdvLogger.h"
#include "core/pres/endpoint/writer/PsAppAck.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/reda/LockOrder.h"
#include "core/reda/Worker.h"

namespace {

// Whether the reader sees the group's coherent sets whole: its subscriber
// asks for coherent access beyond one instance, and the publisher offers
// it (matching made sure of the scope).
bool wantsCoherence(const PRESPsWriterGroup *g, const PRESPsReader *r) {
    const PRESPresentationQosPolicy &offered = g->qos.presentation;
    const PRESPresentationQosPolicy &requested = r->group->qos.presentation;
    return offered.coherent_access != 0 && requested.coherent_access != 0 && requested.access_scope >= 1;
}

// Coherent sets are numbered across the process, so that a set's number
// names it among all of its participant's.
std::atomic<std::uint64_t> nextSetNumber{1};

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
        std::optional<std::int64_t> deadline;
        std::uint64_t roomEpoch = 0;
        while (!PRESPsReader_deliverSet(s.reader, s.changes.data(), s.changes.size(), reliable, &roomEpoch, nullptr,
                                        worker)) {
            if (!deadline) {
                deadline = PRESPsWriter_blockingDeadline(s.writer);
            }
            if (!PRESPsReader_waitForRoom(s.reader, roomEpoch, *deadline)) {
                // A refusal for want of memory moves no room epoch: one last
                // offer at the deadline.
                PRESPsReader_deliverSet(s.reader, s.changes.data(), s.changes.size(), reliable, &roomEpoch, nullptr,
                                        worker);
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
            PRESPsWriter_deliverToReaders(w, h.change, &readers, nullptr, worker);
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

// The group mutex held: whether what the writers write now waits for a
// release before it goes to remote readers.
bool holdsRemoteLocked(const PRESPsWriterGroup *g) {
    return g->suspendDepth > 0 || (g->coherentDepth > 0 && g->qos.presentation.coherent_access != 0);
}

// Tells each writer's remote side its part of the coherent sets among the
// released changes (in write order), so that the set's changes go with
// their marks: each writer's first and last change in the set and, for a
// publisher whose sets span its writers, every writer's part.
void markSets(const PRESPsWriterGroup *g, const std::vector<PRESPsHeldChange> &held) {
    const bool group = g->qos.presentation.access_scope >= 2;
    struct Part {
        PRESPsWriter *writer;
        MIGRtpsCoherentMark mark;
    };
    std::vector<Part> parts;
    try {
        parts.reserve(MIG_RTPS_COHERENT_SET_MEMBERS_MAX);
    } catch (const std::bad_alloc &) {
        return;  // without memory the sets go unmarked, as changes of their own
    }
    for (std::size_t from = 0; from < held.size();) {
        const std::uint64_t set = held[from].set;
        std::size_t to = from;
        while (to < held.size() && held[to].set == set) {
            ++to;
        }
        if (set == 0) {
            from = to;
            continue;
        }
        parts.clear();
        for (std::size_t i = from; i < to; ++i) {
            PRESPsChange *c = held[i].change;
            const std::int64_t sn = (static_cast<std::int64_t>(c->sn.high) << 32) | c->sn.low;
            auto it = std::find_if(parts.begin(), parts.end(), [c](const Part &p) { return p.writer == c->writer; });
            if (it == parts.end()) {
                try {
                    parts.push_back({c->writer, {}});
                } catch (const std::bad_alloc &) {
                    continue;  // this writer's part goes unmarked
                }
                it = parts.end() - 1;
                it->mark.first = sn;
            }
            it->mark.last = sn;
        }
        // A set of more writers than a change can name goes as each
        // writer's own.
        const bool named = group && parts.size() <= MIG_RTPS_COHERENT_SET_MEMBERS_MAX;
        for (Part &p : parts) {
            if (named) {
                p.mark.groupSet = set;
                for (const Part &q : parts) {
                    p.mark.members[p.mark.memberCount++] = {q.writer->guid.objectId, q.mark.last};
                }
            }
            PRESPsRemote_markCoherentSet(p.writer, p.mark);
        }
        from = to;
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
    bool marking = false;
    {
        REDALeafLock lock(g->mutex);
        if (step < 0 && g->*depth == 0) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
        g->*depth += step;
        if (depth == &PRESPsWriterGroup::coherentDepth) {
            if (g->coherentDepth == 0) {
                g->openSet = 0;
            } else if (step > 0 && g->coherentDepth == 1 && g->qos.presentation.coherent_access != 0) {
                g->openSet = nextSetNumber.fetch_add(1, std::memory_order_relaxed);
            }
        }
        const bool holding = g->coherentDepth > 0 || g->suspendDepth > 0;
        g->holding.store(holding, std::memory_order_release);
        if (!holding) {
            held.swap(g->held);
        }
        // The remote side keeps holding the sets until it knows their marks.
        marking = std::any_of(held.begin(), held.end(), [](const PRESPsHeldChange &h) { return h.set != 0; });
        if (!marking) {
            g->holdsRemote.store(holdsRemoteLocked(g), std::memory_order_release);
        }
    }
    if (marking) {
        markSets(g, held);
        REDALeafLock lock(g->mutex);
        g->holdsRemote.store(holdsRemoteLocked(g), std::memory_order_release);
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
        g->held.push_back({change, allReaders, g->coherentDepth > 0 ? g->openSet : 0});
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
    const std::int64_t start = OVXOsapi_monotonicNs();
    OVXNtpTime left{};
    const auto rest = [&]() -> const OVXNtpTime * {
        if (total < 0) {
            return maxWait;  // infinite
        }
        const std::int64_t spent = OVXOsapi_monotonicNs() - start;
        left = OVXEvent_ntpTimeFromNanosec(std::max<std::int64_t>(0, total - spent));
        return &left;
    };
    if (!waitUntilNoneHeld(self->group, maxWait,
                           [self](const PRESPsHeldChange &h) { return h.change->writer == self; }) ||
        !PRESPsWriter_waitForPacedLocal(self, rest()) || !PRESPsRemote_waitForAcknowledgments(self, rest()) ||
        !PRESPsWriter_waitForRemoteAppAcks(self, rest())) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_TIMEOUT);
        return false;
    }
    return true;
}

// ---- The asynchronous publisher -------------------------------------------------------------

struct PRESPsAsyncPublisher {
    OVXOsapiThreadFactory *factory = nullptr;
    void *thread = nullptr;
    // The thread's worker, for the listeners of the readers it delivers to.
    REDAWorkerFactory *workerFactory = nullptr;
    REDAWorker *worker = nullptr;
    std::mutex mutex;
    // Guarded by mutex: the asynchronous writers of the group, what their
    // controllers paid for in the order they paid (a writer and how far;
    // several releases of one writer in a row are one), the writer the
    // thread sends for now, and whether the thread is to end.
    struct Due {
        PRESPsWriter *writer;
        std::int64_t upTo;
    };
    std::vector<PRESPsWriter *> members;
    std::deque<Due> due;
    PRESPsWriter *sending = nullptr;
    bool stopping = false;
    std::condition_variable wake;  // something due, or stopping
    std::condition_variable sent;  // a writer's turn ended
};

namespace {

void *runAsyncPublisher(void *param) {
    auto *p = static_cast<PRESPsAsyncPublisher *>(param);
    std::unique_lock<std::mutex> lock(p->mutex);
    for (;;) {
        p->wake.wait(lock, [p] { return p->stopping || !p->due.empty(); });
        if (p->due.empty()) {
            return nullptr;  // stopping, nothing left: every writer left already
        }
        const PRESPsAsyncPublisher::Due next = p->due.front();
        p->due.pop_front();
        p->sending = next.writer;
        lock.unlock();
        PRESPsWriter_deliverPaced(next.writer, p->worker);
        PRESPsRemote_sendPaced(next.writer, next.upTo);
        lock.lock();
        p->sending = nullptr;
        p->sent.notify_all();
    }
}

// The thread's name: the participant's asynchronous thread suffix after
// the publisher's tag.
void asyncThreadName(const PRESPsWriterGroup *g, char (&name)[16]) {
    PRESParticipantProperty property{};
    const char *suffix = "#####";
    if (PRESParticipant *participant = PRESPsService_getParticipant(g->service)) {
        PRESParticipant_getProperty(participant, &property, nullptr);
        if (property.asynchronousThreadNameSuffix[0] != '\0') {
            suffix = property.asynchronousThreadNameSuffix;
        }
    }
    std::snprintf(name, sizeof name, "rAsyn%.*s", PRES_THREAD_NAME_SUFFIX_LENGTH - 1, suffix);
}

PRESPsAsyncPublisher *startAsyncPublisher(PRESPsWriterGroup *g) {
    auto p = std::make_unique<PRESPsAsyncPublisher>();
    p->factory = OVXOsapiThreadFactory_newDefault();
    if (p->factory == nullptr) {
        return nullptr;
    }
    const PRESThreadProperty &t = g->qos.asynchronous_publisher.thread;
    char name[16];
    asyncThreadName(g, name);
    if (PRESParticipant *participant = PRESPsService_getParticipant(g->service)) {
        p->workerFactory = PRESParticipant_getWorkerFactory(participant);
        p->worker = REDAWorkerFactory_createWorker(p->workerFactory, name);
    }
    p->thread = OVXOsapiThreadFactory_createThread(p->factory, name, t.priority, static_cast<int>(t.mask), t.stack_size,
                                                   &t.cpu_bitmap, runAsyncPublisher, p.get());
    if (p->thread == nullptr) {
        REDAWorkerFactory_destroyWorkerEx(p->workerFactory, p->worker, p->worker);
        OVXOsapiThreadFactory_delete(p->factory);
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsWriterGroup_joinAsync", OVX_LOG_CREATION_FAILURE_s,
                             "asynchronous publisher thread");
        return nullptr;
    }
    return p.release();
}

}  // namespace

void PRESPsWriterGroup::AsyncPublisherStop::operator()(PRESPsAsyncPublisher *p) const {
    {
        REDALeafLock lock(p->mutex);
        p->stopping = true;
        p->wake.notify_all();
    }
    OVXOsapiThreadFactory_destroyThread(p->factory, p->thread);
    OVXOsapiThreadFactory_delete(p->factory);
    REDAWorkerFactory_destroyWorkerEx(p->workerFactory, p->worker, p->worker);
    delete p;
}

bool PRESPsWriterGroup_joinAsync(PRESPsWriter *w) {
    PRESPsWriterGroup *g = w->group;
    REDALeafLock lock(g->mutex);
    if (!g->asyncPublisher) {
        g->asyncPublisher.reset(startAsyncPublisher(g));
        if (!g->asyncPublisher) {
            return false;
        }
    }
    PRESPsAsyncPublisher *p = g->asyncPublisher.get();
    REDALeafLock publisherLock(p->mutex);
    try {
        p->members.push_back(w);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void PRESPsWriterGroup_scheduleAsync(PRESPsWriter *w, std::int64_t upTo) {
    PRESPsAsyncPublisher *p = w->group->asyncPublisher.get();
    if (p == nullptr) {
        return;
    }
    REDALeafLock lock(p->mutex);
    // In the order the controllers paid, which their scheduling decided.
    if (!p->due.empty() && p->due.back().writer == w) {
        p->due.back().upTo = std::max(p->due.back().upTo, upTo);
        return;
    }
    try {
        p->due.push_back({w, upTo});
    } catch (const std::bad_alloc &) {
        return;  // the writer's timer schedules it again at its next tick
    }
    p->wake.notify_one();
}

void PRESPsWriterGroup_leaveAsync(PRESPsWriter *w) {
    PRESPsAsyncPublisher *p = w->group->asyncPublisher.get();
    if (p == nullptr) {
        return;
    }
    std::unique_lock<std::mutex> lock(p->mutex);
    p->members.erase(std::remove(p->members.begin(), p->members.end(), w), p->members.end());
    p->due.erase(
        std::remove_if(p->due.begin(), p->due.end(), [w](const PRESPsAsyncPublisher::Due &d) { return d.writer == w; }),
        p->due.end());
    p->sent.wait(lock, [p, w] { return p->sending != w; });
}

std::uint32_t PRESPsWriterGroup_waitForAsynchPub(PRESPsWriterGroup *self, const OVXNtpTime *maxWait, REDAWorker *) {
    if (self == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    // The asynchronous writers of now, each kept while it is waited for.
    std::vector<PRESPsWriter *> writers;
    {
        REDALeafLock lock(self->mutex);
        if (PRESPsAsyncPublisher *p = self->asyncPublisher.get()) {
            REDALeafLock publisherLock(p->mutex);
            try {
                writers = p->members;
            } catch (const std::bad_alloc &) {
                return PRES_RETCODE_OUT_OF_RESOURCES;
            }
            for (PRESPsWriter *w : writers) {
                w->refs.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
    const std::int64_t ns = maxWait != nullptr ? OVXEvent_ntpTimeToNanosec(maxWait) : -1;
    const std::int64_t deadline = OVXOsapi_monotonicNs() + std::max<std::int64_t>(ns, 0);
    bool done = true;
    for (PRESPsWriter *w : writers) {
        if (done) {
            OVXNtpTime left{};
            if (ns >= 0) {
                left = OVXEvent_ntpTimeFromNanosec(std::max<std::int64_t>(deadline - OVXOsapi_monotonicNs(), 0));
            }
            done = PRESPsRemote_waitForAsyncPublishing(w, ns >= 0 ? &left : nullptr);
        }
        PRESPsEndpoint_release(w, true);
    }
    return done ? PRES_RETCODE_OK : PRES_RETCODE_TIMEOUT;
}
