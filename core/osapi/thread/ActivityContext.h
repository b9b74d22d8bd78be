// Activity contexts: each thread keeps a short stack of what it is doing
// (an operation and its entity), a set of log categories that messages
// logged in that activity belong to, and a word of flags. Log lines may show
// the stack, and user messages are printed only when the categories of the
// thread's context are enabled.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/osapi/Assert.h"
#include "core/osapi/thread/Thread.h"

inline constexpr int OVX_OSAPI_ACTIVITY_CONTEXT_MAX_DEPTH = 8;

struct OVXOsapiActivityContextEntry {
    std::uint32_t kind;
    // A printf format with at most two string parameters; NULL for none.
    const char *format;
    const char *param[2];
};

struct OVXOsapiActivityContext {
    std::uint32_t categories;
    std::uint32_t flags;
    int depth;
    OVXOsapiActivityContextEntry entries[OVX_OSAPI_ACTIVITY_CONTEXT_MAX_DEPTH];
};

// Turns the per-thread contexts on and off (the participant globals do it
// with their thread-specific-storage factory).
bool OVXOsapiContextSupport_enable(OVXOsapiThreadTssFactory *tssFactory);
void OVXOsapiContextSupport_disable();
bool OVXOsapiContextSupport_isEnabled();
// The calling thread's context; NULL while the support is off.
inline OVXOsapiActivityContext *OVXOsapiContextSupport_getContext();
// Forgets what the calling thread's context holds.
void OVXOsapiContextSupport_finalizeContextTss();

// Pushes an entry when there is room; false (nothing pushed) otherwise.
bool OVXOsapiActivityContext_push(OVXOsapiActivityContext *context, std::uint32_t kind, const char *format,
                                  const char *param0 = nullptr, const char *param1 = nullptr);
void OVXOsapiActivityContext_pop(OVXOsapiActivityContext *context);
// Writes the stack as text into buffer (size bytes, at least 1), outermost
// first, entries separated by '|'; what does not fit is cut. Returns the
// number of characters written.
std::size_t OVXOsapiActivityContext_format(const OVXOsapiActivityContext *context, char *buffer, std::size_t size);

// Which attributes of an entry are shown; answers whether the mask was
// accepted.
bool OVXOsapiActivityContext_setAttributeMask(std::uint32_t mask);
std::uint32_t OVXOsapiActivityContext_getAttributeMask();

// Whether the support is on, and the calling thread's context: seen here so
// that a guard, taken by every write and read, costs a few instructions
// rather than calls. Read them through the functions and the guard only.
extern std::atomic<bool> OVXOsapiContextSupport_enabledFlag;
extern constinit thread_local OVXOsapiActivityContext OVXOsapiContextSupport_threadContext;

inline OVXOsapiActivityContext *OVXOsapiContextSupport_getContext() {
    return OVXOsapiContextSupport_enabledFlag.load(std::memory_order_acquire) ? &OVXOsapiContextSupport_threadContext
                                                                              : nullptr;
}

// Pushes an activity on the calling thread's context for a scope.
class OVXOsapiActivityGuard {
public:
    OVXOsapiActivityGuard(std::uint32_t kind, const char *format, const char *param0 = nullptr,
                          const char *param1 = nullptr)
        : context_(OVXOsapiContextSupport_getContext()) {
        pushed_ = context_ != nullptr && context_->depth < OVX_OSAPI_ACTIVITY_CONTEXT_MAX_DEPTH;
        if (pushed_) {
            context_->entries[context_->depth++] = OVXOsapiActivityContextEntry{kind, format, {param0, param1}};
        }
    }
    ~OVXOsapiActivityGuard() {
        if (pushed_) {
            OVX_ASSERT(context_->depth > 0);
            --context_->depth;
        }
    }
    OVXOsapiActivityGuard(const OVXOsapiActivityGuard &) = delete;
    OVXOsapiActivityGuard &operator=(const OVXOsapiActivityGuard &) = delete;

private:
    OVXOsapiActivityContext *context_;
    bool pushed_;
};
