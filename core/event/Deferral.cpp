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
    bool draining = false;
    // Kept with its capacity: a steady stream of datagrams allocates
    // nothing.
    std::vector<Queued> queue;
};

thread_local ThreadDeferrals t_deferrals;

}  // namespace

[[gnu::tls_model("initial-exec")]] constinit thread_local int OVXEventDeferral_depth = 0;
[[gnu::tls_model("initial-exec")]] constinit thread_local bool OVXEventDeferral_queued = false;

void OVXEventDeferral_drain() {
    ThreadDeferrals &d = t_deferrals;
    OVX_ASSERT(OVXEventDeferral_depth == 0);
    if (d.draining) {
        return;  // a scope a queued call opened closed: this pass runs what it queued
    }
    d.draining = true;
    for (std::size_t i = 0; i < d.queue.size(); ++i) {
        const Queued q = d.queue[i];
        q.run(q.arg);
    }
    d.queue.clear();
    OVXEventDeferral_queued = false;
    d.draining = false;
}

bool OVXEventDeferral_push(void (*run)(void *), void *arg) {
    if (OVXEventDeferral_depth == 0 || run == nullptr) {
        return false;
    }
    try {
        t_deferrals.queue.push_back(Queued{run, arg});
    } catch (const std::bad_alloc &) {
        return false;
    }
    OVXEventDeferral_queued = true;
    return true;
}
