// The per-thread activity stacks. They live in plain thread-local storage:
// a thread that never logs an activity costs nothing and leaves nothing to
// free.
#include "core/osapi/thread/ActivityContext.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

std::atomic<bool> OVXOsapiContextSupport_enabledFlag{false};
// Plain per-thread storage: nothing to free when a thread ends or when the
// support is turned off.
constinit thread_local OVXOsapiActivityContext OVXOsapiContextSupport_threadContext{};

namespace {

// Every attribute shown by default.
std::atomic<std::uint32_t> g_attributeMask{0xffffffffu};

}  // namespace

// The factory is only checked for NULL; the contexts are thread-local and take nothing from it.
bool OVXOsapiContextSupport_enable(OVXOsapiThreadTssFactory *tssFactory) {
    if (tssFactory == nullptr) {
        return false;
    }
    OVXOsapiContextSupport_enabledFlag.store(true, std::memory_order_release);
    return true;
}

// Entries stay on their stacks. A guard already open keeps its context pointer, so it still pops
// its entry after this.
void OVXOsapiContextSupport_disable() { OVXOsapiContextSupport_enabledFlag.store(false, std::memory_order_release); }

bool OVXOsapiContextSupport_isEnabled() { return OVXOsapiContextSupport_enabledFlag.load(std::memory_order_acquire); }

// Call this with no activity guard open on the thread: depth becomes 0 here, and the guard's
// destructor would still lower it.
void OVXOsapiContextSupport_finalizeContextTss() { OVXOsapiContextSupport_threadContext = OVXOsapiActivityContext{}; }

bool OVXOsapiActivityContext_push(OVXOsapiActivityContext *context, std::uint32_t kind, const char *format,
                                  const char *param0, const char *param1) {
    if (context == nullptr || context->depth >= OVX_OSAPI_ACTIVITY_CONTEXT_MAX_DEPTH) {
        return false;
    }
    // Only the pointers are stored, so format and parameters must outlive the entry.
    context->entries[context->depth++] = OVXOsapiActivityContextEntry{kind, format, {param0, param1}};
    return true;
}

void OVXOsapiActivityContext_pop(OVXOsapiActivityContext *context) {
    if (context != nullptr && context->depth > 0) {
        --context->depth;
    }
}

std::size_t OVXOsapiActivityContext_format(const OVXOsapiActivityContext *context, char *buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    std::size_t length = 0;
    buffer[0] = '\0';
    // Stops once only the terminator's byte is left, so the separator below fits with its
    // terminator.
    for (int i = 0; context != nullptr && i < context->depth && length + 1 < size; ++i) {
        const OVXOsapiActivityContextEntry &e = context->entries[i];
        if (e.format == nullptr || e.format[0] == '\0') {
            continue;
        }
        if (length > 0) {
            buffer[length++] = '|';
            buffer[length] = '\0';
        }
        // Both parameters are passed whatever the format uses, since printf ignores extra
        // arguments; NULL becomes "" because %s may not take it.
        const int n = std::snprintf(buffer + length, size - length, e.format, e.param[0] != nullptr ? e.param[0] : "",
                                    e.param[1] != nullptr ? e.param[1] : "");
        if (n > 0) {
            // snprintf returns the untruncated length, hence the clamp. With size 8, "abc" then
            // "defgh": 4 + 5 is cut to 7, leaving "abc|def".
            length = std::min(length + static_cast<std::size_t>(n), size - 1);
        }
    }
    return length;
}

// One mask serves all threads; no other data is published through it, so relaxed order is enough.
bool OVXOsapiActivityContext_setAttributeMask(std::uint32_t mask) {
    g_attributeMask.store(mask, std::memory_order_relaxed);
    return true;
}

std::uint32_t OVXOsapiActivityContext_getAttributeMask() { return g_attributeMask.load(std::memory_order_relaxed); }
