// The flow controllers' token buckets and the table that names them. A
// controller collects what its tokens pay for under its mutex and hands it
// over with the mutex given back, so that a flow's release function may
// write; its periods run on the table's event thread and park while they
// would change nothing.
#include "core/pres/FlowController.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/event/ActiveDatabase.h"
#include "core/osapi/Assert.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/FailReason.h"
#include "core/reda/LockOrder.h"
#include "core/reda/Result.h"

namespace {

constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMaxCatchUp = 1000;  // periods credited in one tick

struct Pending {
    void *sample;
    DDS_Long bytes;
    std::int64_t deadline;  // nanoseconds; kUnlimited: none
    std::uint64_t seq;
    DDS_Long priority;  // its own, else its flow's
    // Tokens already paid for a sample dearer than a full bucket.
    std::int64_t paid;
    // A first part of the sample the flow's next one completes.
    bool continued;
};

struct Release {
    PRESFlowController_ReleaseFunction release;
    void *flowData;
    void *sample;
};

bool policyKnown(DDS_Long policy) {
    return policy == PRES_FLOW_CONTROLLER_SCHED_POLICY_EDF || policy == PRES_FLOW_CONTROLLER_SCHED_POLICY_HPF ||
           policy == PRES_FLOW_CONTROLLER_SCHED_POLICY_RR;
}

}  // namespace

struct PRESFlowControllerFlow {
    PRESFlowController *owner;
    DDS_Long priority;
    PRESFlowController_ReleaseFunction release;
    void *flowData;
    std::deque<Pending> pending;
};

struct PRESFlowController {
    PRESFlowControllerTable *table = nullptr;
    std::string name;
    bool vendorSpecific = false;
    void *block = nullptr;
    void *userObject = nullptr;
    // Guards tick; not a leaf lock: cancelling waits on the event thread.
    std::mutex periodMutex;
    OVXEventHandle tick = 0;

    mutable std::mutex mutex;
    // Guarded by mutex.
    PRESFlowControllerProperty property{};
    std::int64_t tokens = 0;
    std::vector<std::unique_ptr<PRESFlowControllerFlow>> flows;
    std::size_t nextRoundRobin = 0;
    std::uint64_t nextSeq = 0;
    DDS_Long pendingCount = 0;
    // Release rounds handing samples over with the mutex released; a flow
    // leaves only once none runs, so that its data outlives every call.
    int handing = 0;
    std::condition_variable handed;
    // When the periods started (monotonic clock) and how many were credited.
    std::int64_t periodOrigin = 0;
    std::int64_t periodsRun = 0;
    // The periods' event (a copy of tick readable under mutex), parked
    // while periods would change nothing: an idle controller wakes no one.
    OVXEventHandle tickEvent = 0;
    bool parked = false;
};

struct PRESFlowControllerTable {
    OVXEvent *event = nullptr;
    std::size_t userObjectSize = 0;
    std::size_t userObjectAlignment = alignof(void *);
    PRESFlowController_FinalizeFunction finalize = nullptr;
    void *finalizeData = nullptr;
    std::mutex mutex;
    // Guarded by mutex, in creation order.
    std::vector<PRESFlowController *> controllers;
};

namespace {

// ---- Token bucket (controller locked) ---------------------------------------------------

std::int64_t capacityOf(const PRESFlowControllerProperty &p) { return p.maxTokens < 0 ? kUnlimited : p.maxTokens; }

std::int64_t levelAfterPeriod(const PRESFlowControllerProperty &p, std::int64_t tokens) {
    const std::int64_t capacity = capacityOf(p);
    if (p.tokensLeakedPerPeriod < 0) {
        tokens = 0;
    } else if (tokens != kUnlimited) {
        tokens = std::max<std::int64_t>(0, tokens - p.tokensLeakedPerPeriod);
    }
    if (p.tokensAddedPerPeriod < 0) {
        tokens = capacity;
    } else if (tokens != kUnlimited) {
        tokens = std::min<std::int64_t>(capacity, tokens + p.tokensAddedPerPeriod);
    }
    return tokens;
}

void addPeriod(PRESFlowController *fc) { fc->tokens = levelAfterPeriod(fc->property, fc->tokens); }

std::int64_t costOf(const PRESFlowControllerProperty &p, DDS_Long bytes) {
    std::int64_t cost = 1;
    if (p.bytesPerToken > 0 && bytes > 0) {
        cost = (static_cast<std::int64_t>(bytes) + p.bytesPerToken - 1) / p.bytesPerToken;
    }
    return std::max<std::int64_t>(cost, 1);
}

// The highest priority pending in a flow: its front goes first, since a
// flow's samples leave in order, but carries the urgency of what waits
// behind it.
DDS_Long urgencyOf(const PRESFlowControllerFlow *flow) {
    DDS_Long urgency = flow->pending.front().priority;
    for (const Pending &s : flow->pending) {
        urgency = std::max(urgency, s.priority);
    }
    return urgency;
}

// An unlimited grant of a bucket that leaks pays for what is pending at
// its period only: kept, it would let every later sample through and pace
// nothing (an on-demand or fixed-rate controller).
std::int64_t levelAfterGrant(const PRESFlowControllerProperty &p, std::int64_t tokens) {
    return tokens == kUnlimited && p.tokensLeakedPerPeriod != 0 ? 0 : tokens;
}

void endUnlimitedGrant(PRESFlowController *fc) { fc->tokens = levelAfterGrant(fc->property, fc->tokens); }

// Whether a period would change nothing (controller locked): nothing
// waits and the bucket is at the level every further period leaves it at.
bool settled(const PRESFlowController *fc) {
    OVX_ASSERT_HELD(fc->mutex);
    const PRESFlowControllerProperty &p = fc->property;
    return fc->pendingCount == 0 && levelAfterGrant(p, levelAfterPeriod(p, fc->tokens)) == fc->tokens;
}

// The flow and position of the next sample the policy releases; false
// when nothing is pending.
bool pickNext(PRESFlowController *fc, std::size_t *flowIndex, std::size_t *position) {
    const auto &flows = fc->flows;
    bool found = false;
    switch (fc->property.schedPolicy) {
        case PRES_FLOW_CONTROLLER_SCHED_POLICY_EDF: {
            const Pending *best = nullptr;
            for (std::size_t f = 0; f < flows.size(); ++f) {
                const auto &queue = flows[f]->pending;
                for (std::size_t i = 0; i < queue.size(); ++i) {
                    const Pending &s = queue[i];
                    if (best == nullptr || s.deadline < best->deadline ||
                        (s.deadline == best->deadline && s.seq < best->seq)) {
                        best = &s;
                        *flowIndex = f;
                        *position = i;
                        found = true;
                    }
                }
            }
            break;
        }
        case PRES_FLOW_CONTROLLER_SCHED_POLICY_HPF: {
            const PRESFlowControllerFlow *best = nullptr;
            DDS_Long bestUrgency = 0;
            for (std::size_t f = 0; f < flows.size(); ++f) {
                const PRESFlowControllerFlow *flow = flows[f].get();
                if (flow->pending.empty()) {
                    continue;
                }
                const DDS_Long urgency = urgencyOf(flow);
                if (best == nullptr || urgency > bestUrgency ||
                    (urgency == bestUrgency && flow->pending.front().seq < best->pending.front().seq)) {
                    best = flow;
                    bestUrgency = urgency;
                    *flowIndex = f;
                    *position = 0;
                    found = true;
                }
            }
            break;
        }
        default:  // round robin
            for (std::size_t step = 0; step < flows.size() && !found; ++step) {
                const std::size_t f = (fc->nextRoundRobin + step) % flows.size();
                if (!flows[f]->pending.empty()) {
                    *flowIndex = f;
                    *position = 0;
                    found = true;
                }
            }
            break;
    }
    return found;
}

// Takes out what the tokens pay for, in scheduling order, after what out
// holds already.
void collectInto(PRESFlowController *fc, std::vector<Release> &out) {
    OVX_ASSERT_HELD(fc->mutex);
    std::size_t f = 0;
    std::size_t i = 0;
    while (pickNext(fc, &f, &i)) {
        OVX_ASSERT(f < fc->flows.size() && i < fc->flows[f]->pending.size());
        PRESFlowControllerFlow *flow = fc->flows[f].get();
        Pending &next = flow->pending[i];
        const std::int64_t cost = costOf(fc->property, next.bytes) - next.paid;
        if (fc->tokens != kUnlimited) {
            if (fc->tokens < cost) {
                // One dearer than a full bucket is paid over the periods
                // it takes: each token carries at most bytesPerToken.
                if (cost > capacityOf(fc->property)) {
                    next.paid += fc->tokens;
                    fc->tokens = 0;
                }
                break;
            }
            fc->tokens -= cost;
        }
        out.push_back(Release{flow->release, flow->flowData, flow->pending[i].sample});
        const bool continued = flow->pending[i].continued;
        flow->pending.erase(flow->pending.begin() + static_cast<std::ptrdiff_t>(i));
        --fc->pendingCount;
        // A sample's parts count as one sample: its turn lasts until its last.
        if (fc->property.schedPolicy == PRES_FLOW_CONTROLLER_SCHED_POLICY_RR) {
            fc->nextRoundRobin = continued ? f : (f + 1) % fc->flows.size();
        }
    }
    endUnlimitedGrant(fc);
}

// A release round: periods' tokens added one period at a time, each
// paying for what it can, then what the bucket holds pays. A round that
// releases something counts as handing until hand() is done.
std::vector<Release> collect(PRESFlowController *fc, std::int64_t periods = 0) {
    std::vector<Release> out;
    for (std::int64_t n = 0; n < periods; ++n) {
        addPeriod(fc);
        collectInto(fc, out);
    }
    if (periods == 0) {
        collectInto(fc, out);
    }
    if (!out.empty()) {
        ++fc->handing;
    }
    return out;
}

// Hands a round over, collect()'s counterpart.
void hand(PRESFlowController *fc, const std::vector<Release> &released, REDAWorker *worker) {
    if (released.empty()) {
        return;
    }
    for (const Release &r : released) {
        r.release(r.flowData, r.sample, worker);
    }
    std::lock_guard<std::mutex> lock(fc->mutex);
    OVX_ASSERT(fc->handing > 0);
    if (--fc->handing == 0) {
        fc->handed.notify_all();
    }
}

// periods periods: their tokens, then release.
void runPeriods(PRESFlowController *fc, std::int64_t periods, REDAWorker *worker) {
    std::vector<Release> released;
    {
        REDALeafLock lock(fc->mutex);
        released = collect(fc, periods);
    }
    hand(fc, released, worker);
}

// Parked periods start again once they would change something
// (controller locked), at the next boundary of their first phase: the
// periods that passed parked changed nothing and are not credited, or a
// bucket just emptied would be refilled at once.
void resumePeriods(PRESFlowController *fc) {
    OVX_ASSERT_HELD(fc->mutex);
    if (!fc->parked || settled(fc)) {
        return;
    }
    fc->parked = false;
    const std::int64_t periodNs = OVXNtpTime_toNanosec(fc->property.period);
    std::int64_t at = OVXOsapi_monotonicNs();
    if (periodNs > 0) {
        fc->periodsRun = (at - fc->periodOrigin) / periodNs;
        at = fc->periodOrigin + (fc->periodsRun + 1) * periodNs;
    }
    OVXEvent_runBy(fc->table->event, fc->tickEvent, at);
}

// The event thread may run a tick late, and then keeps the period from
// that run: every period elapsed since the start is credited here, so that
// the rate stays the configured one on a loaded machine.
bool onTick(void *data, void *, REDAWorker *worker) {
    auto *fc = static_cast<PRESFlowController *>(data);
    std::int64_t owed = 1;
    {
        REDALeafLock lock(fc->mutex);
        const std::int64_t periodNs = OVXNtpTime_toNanosec(fc->property.period);
        if (periodNs > 0) {
            const std::int64_t elapsed = (OVXOsapi_monotonicNs() - fc->periodOrigin) / periodNs;
            // After a long stall the bucket is at its level anyway: a
            // bounded catch-up.
            owed = std::clamp<std::int64_t>(elapsed - fc->periodsRun, 1, kMaxCatchUp);
            fc->periodsRun = std::max(fc->periodsRun + owed, elapsed - kMaxCatchUp);
        }
    }
    runPeriods(fc, owed, worker);
    REDALeafLock lock(fc->mutex);
    if (fc->tickEvent != 0 && settled(fc)) {
        fc->parked = OVXEvent_runBy(fc->table->event, fc->tickEvent, -1);
    }
    return true;
}

// Caller holds periodMutex.
void stopPeriodsLocked(PRESFlowController *fc) {
    OVX_ASSERT_HELD(fc->periodMutex);
    if (fc->tick == 0) {
        return;
    }
    {
        REDALeafLock fcLock(fc->mutex);
        fc->tickEvent = 0;
        fc->parked = false;
    }
    OVXEvent_cancel(fc->table->event, fc->tick);
    fc->tick = 0;
}

// Starts the periods of the property (none for an infinite one or
// without an event), stopping those running first. False when the event
// refuses.
bool restartPeriods(PRESFlowController *fc) {
    std::lock_guard<std::mutex> lock(fc->periodMutex);
    stopPeriodsLocked(fc);
    PRESFlowControllerProperty p{};
    {
        REDALeafLock fcLock(fc->mutex);
        p = fc->property;
    }
    if (p.isPeriodInfinite || fc->table->event == nullptr) {
        return true;
    }
    {
        REDALeafLock fcLock(fc->mutex);
        fc->periodOrigin = OVXOsapi_monotonicNs();
        fc->periodsRun = 0;
    }
    if (!OVXEvent_post(fc->table->event, &fc->tick, &p.period, &p.period, onTick, fc, nullptr)) {
        return false;
    }
    REDALeafLock fcLock(fc->mutex);
    fc->tickEvent = fc->tick;
    fc->parked = false;
    return true;
}

void stopPeriods(PRESFlowController *fc) {
    std::lock_guard<std::mutex> lock(fc->periodMutex);
    stopPeriodsLocked(fc);
}

void destroyController(PRESFlowController *fc, REDAWorker *worker) {
    stopPeriods(fc);
    PRESFlowControllerTable *table = fc->table;
    if (table->finalize != nullptr) {
        table->finalize(table->finalizeData, fc->userObject, worker);
    }
    if (fc->block != nullptr) {
        ::operator delete(fc->block, std::align_val_t(table->userObjectAlignment));
    }
    delete fc;
}

}  // namespace

// ---- Table ------------------------------------------------------------------------------

PRESFlowControllerTable *PRESFlowControllerTable_new(OVXEvent *event, DDS_Long userObjectSize,
                                                     DDS_Long userObjectAlignment,
                                                     PRESFlowController_FinalizeFunction finalize, void *finalizeData) {
    auto *self = new (std::nothrow) PRESFlowControllerTable;
    if (self == nullptr) {
        return nullptr;
    }
    self->event = event;
    self->userObjectSize = userObjectSize > 0 ? static_cast<std::size_t>(userObjectSize) : 0;
    std::size_t alignment = alignof(void *);
    while (userObjectAlignment > 0 && alignment < static_cast<std::size_t>(userObjectAlignment)) {
        alignment *= 2;
    }
    self->userObjectAlignment = alignment;
    self->finalize = finalize;
    self->finalizeData = finalizeData;
    return self;
}

void PRESFlowControllerTable_delete(PRESFlowControllerTable *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    std::vector<PRESFlowController *> left;
    {
        REDALeafLock lock(self->mutex);
        left.swap(self->controllers);
    }
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        destroyController(*it, worker);
    }
    delete self;
}

PRESFlowController *PRESFlowControllerTable_create(PRESFlowControllerTable *self, std::uint32_t *failReason,
                                                   const char *name, bool vendorSpecific,
                                                   const PRESFlowControllerProperty *property, REDAWorker *worker) {
    if (self == nullptr || name == nullptr || property == nullptr || !policyKnown(property->schedPolicy)) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    auto *fc = new (std::nothrow) PRESFlowController;
    if (fc == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    fc->table = self;
    fc->vendorSpecific = vendorSpecific;
    fc->property = *property;
    addPeriod(fc);
    endUnlimitedGrant(fc);
    // The user-object area follows a back pointer to the controller.
    const std::size_t header = self->userObjectAlignment;
    fc->block =
        ::operator new(header + self->userObjectSize, std::align_val_t(self->userObjectAlignment), std::nothrow);
    if (fc->block == nullptr) {
        delete fc;
        PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    std::memset(fc->block, 0, header + self->userObjectSize);
    fc->userObject = static_cast<char *>(fc->block) + header;
    static_cast<PRESFlowController **>(fc->userObject)[-1] = fc;
    bool unique = true;
    try {
        fc->name = name;
        REDALeafLock lock(self->mutex);
        for (PRESFlowController *other : self->controllers) {
            unique = unique && other->name != name;
        }
        if (unique) {
            self->controllers.push_back(fc);
        }
    } catch (const std::bad_alloc &) {
        ::operator delete(fc->block, std::align_val_t(self->userObjectAlignment));
        delete fc;
        PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    if (!unique) {
        ::operator delete(fc->block, std::align_val_t(self->userObjectAlignment));
        delete fc;
        PRESFailReason_set(failReason, PRES_RETCODE_NOT_UNIQUE);
        return nullptr;
    }
    if (!restartPeriods(fc)) {
        std::uint32_t ignored = 0;
        PRESFlowControllerTable_destroy(self, &ignored, fc, worker);
        PRESFailReason_set(failReason, PRES_RETCODE_ERROR);
        return nullptr;
    }
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    return fc;
}

bool PRESFlowControllerTable_destroy(PRESFlowControllerTable *self, std::uint32_t *failReason,
                                     PRESFlowController *controller, REDAWorker *worker) {
    if (self == nullptr || controller == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        auto it = std::find(self->controllers.begin(), self->controllers.end(), controller);
        if (it == self->controllers.end()) {
            PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
            return false;
        }
        {
            REDALeafLock fcLock(controller->mutex);
            if (!controller->flows.empty()) {
                PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
                return false;
            }
        }
        self->controllers.erase(it);
    }
    destroyController(controller, worker);
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    return true;
}

PRESFlowController *PRESFlowControllerTable_lookup(PRESFlowControllerTable *self, const char *name, REDAWorker *) {
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(self->mutex);
    for (PRESFlowController *fc : self->controllers) {
        if (fc->name == name) {
            return fc;
        }
    }
    return nullptr;
}

DDS_Long PRESFlowControllerTable_getCount(PRESFlowControllerTable *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return static_cast<DDS_Long>(self->controllers.size());
}

void PRESFlowControllerTable_forEach(PRESFlowControllerTable *self,
                                     bool (*visit)(void *data, PRESFlowController *controller), void *data) {
    if (self == nullptr || visit == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    for (PRESFlowController *fc : self->controllers) {
        if (!visit(data, fc)) {
            return;
        }
    }
}

// ---- Controller ---------------------------------------------------------------------------

const char *PRESFlowController_getName(const PRESFlowController *self) {
    return self != nullptr ? self->name.c_str() : nullptr;
}

void *PRESFlowController_getUserObject(const PRESFlowController *self) {
    return self != nullptr ? self->userObject : nullptr;
}

PRESFlowController *PRESFlowController_fromUserObject(const void *userObject) {
    return userObject != nullptr ? static_cast<PRESFlowController *const *>(userObject)[-1] : nullptr;
}

PRESFlowControllerTable *PRESFlowController_getTable(const PRESFlowController *self) {
    return self != nullptr ? self->table : nullptr;
}

bool PRESFlowController_isVendorSpecific(const PRESFlowController *self) {
    return self != nullptr && self->vendorSpecific;
}

bool PRESFlowController_getProperty(const PRESFlowController *self, PRESFlowControllerProperty *property,
                                    REDAWorker *) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    *property = self->property;
    return true;
}

std::size_t PRESFlowController_getFragmentCap(const PRESFlowController *self) {
    PRESFlowControllerProperty p{};
    if (!PRESFlowController_getProperty(self, &p, nullptr) || p.bytesPerToken <= 0 ||
        (p.tokensAddedPerPeriod < 0 && p.maxTokens < 0)) {
        return 0;
    }
    return static_cast<std::size_t>(p.bytesPerToken);
}

bool PRESFlowController_setProperty(PRESFlowController *self, const PRESFlowControllerProperty *property,
                                    REDAWorker *worker) {
    if (self == nullptr || property == nullptr || !policyKnown(property->schedPolicy)) {
        return false;
    }
    bool periodChanged = false;
    std::vector<Release> released;
    {
        REDALeafLock lock(self->mutex);
        const PRESFlowControllerProperty &old = self->property;
        periodChanged = old.isPeriodInfinite != property->isPeriodInfinite || old.period.sec != property->period.sec ||
                        old.period.frac != property->period.frac;
        self->property = *property;
        self->tokens = std::min(self->tokens, capacityOf(*property));
        released = collect(self);
        resumePeriods(self);
    }
    hand(self, released, worker);
    return periodChanged ? restartPeriods(self) : true;
}

bool PRESFlowController_triggerFlow(PRESFlowController *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    runPeriods(self, 1, worker);
    REDALeafLock lock(self->mutex);
    resumePeriods(self);
    return true;
}

bool PRESFlowController_payNow(PRESFlowController *self, DDS_Long bytes, std::int64_t *retryInNs) {
    if (self == nullptr) {
        return true;
    }
    REDALeafLock lock(self->mutex);
    const PRESFlowControllerProperty &p = self->property;
    // A grant without bounds pays for anything: it holds back nothing.
    if (self->tokens == kUnlimited || (p.tokensAddedPerPeriod < 0 && p.maxTokens < 0)) {
        return true;
    }
    const std::int64_t cost = std::min(costOf(p, bytes), capacityOf(p));
    if (self->tokens >= cost) {
        self->tokens -= cost;
        resumePeriods(self);
        return true;
    }
    if (retryInNs != nullptr) {
        constexpr std::int64_t kTriggeredRetryNs = 100000000;
        const std::int64_t periodNs = OVXNtpTime_toNanosec(p.period);
        *retryInNs = p.isPeriodInfinite || periodNs <= 0 ? kTriggeredRetryNs : periodNs;
    }
    return false;
}

DDS_Long PRESFlowController_getTokens(const PRESFlowController *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->tokens == kUnlimited ? -1 : static_cast<DDS_Long>(std::min<std::int64_t>(self->tokens, INT32_MAX));
}

DDS_Long PRESFlowController_getPendingCount(const PRESFlowController *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->pendingCount;
}

// ---- Flows ----------------------------------------------------------------------------------

PRESFlowControllerFlow *PRESFlowController_addFlow(PRESFlowController *self, DDS_Long priority,
                                                   PRESFlowController_ReleaseFunction release, void *flowData) {
    if (self == nullptr || release == nullptr) {
        return nullptr;
    }
    auto flow = std::unique_ptr<PRESFlowControllerFlow>(
        new (std::nothrow) PRESFlowControllerFlow{self, priority, release, flowData, {}});
    if (!flow) {
        return nullptr;
    }
    REDALeafLock lock(self->mutex);
    try {
        self->flows.push_back(std::move(flow));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return self->flows.back().get();
}

bool PRESFlowController_removeFlow(PRESFlowController *self, PRESFlowControllerFlow *flow) {
    if (self == nullptr || flow == nullptr) {
        return false;
    }
    std::unique_lock<std::mutex> lock(self->mutex);
    auto it = std::find_if(self->flows.begin(), self->flows.end(),
                           [flow](const std::unique_ptr<PRESFlowControllerFlow> &f) { return f.get() == flow; });
    if (it == self->flows.end()) {
        return false;
    }
    const auto index = static_cast<std::size_t>(it - self->flows.begin());
    self->pendingCount -= static_cast<DDS_Long>((*it)->pending.size());
    self->flows.erase(it);
    if (self->nextRoundRobin > index) {
        --self->nextRoundRobin;
    }
    if (self->nextRoundRobin >= self->flows.size()) {
        self->nextRoundRobin = 0;
    }
    // A round collected before may still be handing this flow's samples.
    self->handed.wait(lock, [self] { return self->handing == 0; });
    return true;
}

bool PRESFlowController_enqueue(PRESFlowController *self, PRESFlowControllerFlow *flow, void *sample, DDS_Long bytes,
                                const OVXNtpTime *deadline, REDAWorker *worker, DDS_Long priority, bool continued) {
    if (self == nullptr || flow == nullptr || flow->owner != self) {
        return false;
    }
    std::vector<Release> released;
    {
        REDALeafLock lock(self->mutex);
        std::int64_t due = kUnlimited;
        if (deadline != nullptr) {
            const std::int64_t ns = OVXEvent_ntpTimeToNanosec(deadline);
            due = ns < 0 ? kUnlimited : ns;
        }
        try {
            const bool ownPriority = priority != 0 && priority != -1;
            flow->pending.push_back(
                Pending{sample, bytes, due, self->nextSeq++, ownPriority ? priority : flow->priority, 0, continued});
        } catch (const std::bad_alloc &) {
            return false;
        }
        ++self->pendingCount;
        released = collect(self);
        resumePeriods(self);
    }
    hand(self, released, worker);
    return true;
}
