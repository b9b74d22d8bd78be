// The segmentation-fault handler that prints a back-trace. Whether it is
// enabled is one flag for the process, as the signal handler is.
#include "core/osapi/thread/Backtrace.h"

#include <atomic>
#include <csignal>
#include <execinfo.h>
#include <unistd.h>

namespace {

// One flag for the process, as the signal handler is.
std::atomic<bool> g_enabled{false};

void onSigsegv(int signal) {
    if (g_enabled.load(std::memory_order_relaxed)) {
        void *frames[64];
        const int n = backtrace(frames, 64);
        static const char kHeader[] = "Segmentation fault; back-trace:\n";
        (void)!write(STDERR_FILENO, kHeader, sizeof kHeader - 1);
        backtrace_symbols_fd(frames, n, STDERR_FILENO);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

bool OVXOsapiThread_enableBacktraceSupport(OVXOsapiThreadTssFactory *tssFactory) {
    if (tssFactory == nullptr) {
        return false;
    }
    // The first call loads the unwinder, which must not happen inside the
    // handler.
    void *frame = nullptr;
    backtrace(&frame, 1);
    g_enabled.store(true, std::memory_order_relaxed);
    return true;
}

void OVXOsapiThread_disableBacktraceSupport() { g_enabled.store(false, std::memory_order_relaxed); }

bool OVXOsapiThread_installSigsegvHandler() {
    struct sigaction action {};
    action.sa_handler = onSigsegv;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    return sigaction(SIGSEGV, &action, nullptr) == 0;
}

void OVXOsapiThread_finalizeCachedBacktrace() {}
