// Work a thread puts off until it holds nothing another thread may wait
// for: a receive thread's dispatch of a datagram, an event thread's run of
// an event. Deleting an entity waits for both (its receiver registration
// and its timers) while it holds the entity's area; a listener that ran
// inside them and entered that area would wait for the deletion in turn.
// Such calls are queued while a scope is open and run, in their order, as
// the thread's outermost scope closes.
#pragma once

class OVXEventDeferralScope {
public:
    OVXEventDeferralScope();
    ~OVXEventDeferralScope();
    OVXEventDeferralScope(const OVXEventDeferralScope &) = delete;
    OVXEventDeferralScope &operator=(const OVXEventDeferralScope &) = delete;
};

// Whether the calling thread is inside a scope (calls are put off).
bool OVXEventDeferral_isActive();
// Inside a scope: run(arg) is called once the outermost scope closes. False,
// with nothing queued, outside a scope or when memory runs out: the caller
// then does the work at once.
bool OVXEventDeferral_push(void (*run)(void *), void *arg);
