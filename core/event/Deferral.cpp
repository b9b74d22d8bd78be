// The per-thread queue behind a deferral scope: calls made while a scope
// is open wait until the outermost scope closes, and run in their order.
#include "core/event/Deferral.h"
#include "core/osapi/Assert.h"

#include <new>
#include <utility>
#include <vector>

namespace {

struct Queued {
    void (*run)(void *);
    void *arg;
};

struct ThreadDeferrals {
    int depth = 0;
    bool draining = false;
    // Kept with its capacity: a steady stream of datagrams allocates
    // nothing.
    std::vector<Queued> queue;
};

thread_local ThreadDeferrals t_deferrals;

}  // namespace

OVXEventDeferralScope::OVXEventDeferralScope() { ++t_deferrals.depth; }

OVXEventDeferralScope::~OVXEventDeferralScope() {
    ThreadDeferrals &d = t_deferrals;
    OVX_ASSERT(d.depth > 0);
    if (--d.depth > 0 || d.draining) {
        return;
    }
    // What a queued call queues in a scope of its own runs in this pass.
    d.draining = true;
    for (std::size_t i = 0; i < d.queue.size(); ++i) {
        const Queued q = d.queue[i];
        q.run(q.arg);
    }
    d.queue.clear();
    d.draining = false;
}

bool OVXEventDeferral_isActive() { return t_deferrals.depth > 0; }

bool OVXEventDeferral_push(void (*run)(void *), void *arg) {
    ThreadDeferrals &d = t_deferrals;
    if (d.depth == 0 || run == nullptr) {
        return false;
    }
    try {
        d.queue.push_back(Queued{run, arg});
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
