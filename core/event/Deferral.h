// Work a thread puts off until it holds nothing another thread may wait
// for: a receive thread's dispatch of a datagram, an event thread's run of
// an event. Deleting an entity waits for both (its receiver registration
// and its timers) while it holds the entity's area; a listener that ran
// inside them and entered that area would wait for the deletion in turn.
// Such calls are queued while a scope is open and run, in their order, as
// the thread's outermost scope closes; a queued call that opens and closes
// a scope of its own runs what that scope put off before it returns.
#pragma once

// The calling thread's open scopes, and whether calls wait in its queue.
// Plain words in the static thread-local block: a scope opens and closes
// on every take and every write's delivery, with no call when nothing was
// put off.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local int OVXEventDeferral_depth;
[[gnu::tls_model("initial-exec")]] extern constinit thread_local bool OVXEventDeferral_queued;

// Runs the calling thread's queued calls, in their order (the outermost
// scope closed).
void OVXEventDeferral_drain();

class OVXEventDeferralScope {
public:
    OVXEventDeferralScope() { ++OVXEventDeferral_depth; }
    ~OVXEventDeferralScope() {
        if (--OVXEventDeferral_depth == 0 && OVXEventDeferral_queued) {
            OVXEventDeferral_drain();
        }
    }
    OVXEventDeferralScope(const OVXEventDeferralScope &) = delete;
    OVXEventDeferralScope &operator=(const OVXEventDeferralScope &) = delete;
};

// Whether the calling thread is inside a scope (calls are put off).
inline bool OVXEventDeferral_isActive() { return OVXEventDeferral_depth > 0; }
// Inside a scope: run(arg) is called once the outermost scope closes. False,
// with nothing queued, outside a scope or when memory runs out: the caller
// then does the work at once.
bool OVXEventDeferral_push(void (*run)(void *), void *arg);
