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

// Kept with its capacity: a steady stream of datagrams allocates nothing.
thread_local std::vector<Queued> t_queue;

}  // namespace

[[gnu::tls_model("initial-exec")]] constinit thread_local int OVXEventDeferral_depth = 0;
[[gnu::tls_model("initial-exec")]] constinit thread_local bool OVXEventDeferral_queued = false;

void OVXEventDeferral_drain() {
    OVX_ASSERT(OVXEventDeferral_depth == 0);
    // The calls are taken out before they run: a call that opens and closes
    // a scope of its own (a listener that writes) drains what that scope put
    // off at once, nested in it, as a write made outside any scope would
    // tell its readers before it returns. Appending them to this pass
    // instead would run them after the call that caused them returned, and
    // a listener that writes whenever it is not nested would never stop.
    std::vector<Queued> batch;
    while (!t_queue.empty()) {
        batch.swap(t_queue);
        OVXEventDeferral_queued = false;
        for (const Queued &q : batch) {
            q.run(q.arg);
        }
        batch.clear();
    }
    // Hand the capacity back when nothing was put off meanwhile.
    if (t_queue.capacity() < batch.capacity()) {
        t_queue.swap(batch);
    }
    OVXEventDeferral_queued = false;
}

bool OVXEventDeferral_push(void (*run)(void *), void *arg) {
    if (OVXEventDeferral_depth == 0 || run == nullptr) {
        return false;
    }
    try {
        t_queue.push_back(Queued{run, arg});
    } catch (const std::bad_alloc &) {
        return false;
    }
    OVXEventDeferral_queued = true;
    return true;
}
