// Back-traces on a segmentation fault: when enabled, the handler prints the
// faulting thread's call stack to the standard error before the process
// ends with the signal's default action.
#pragma once

#include "core/osapi/thread/Thread.h"

bool OVXOsapiThread_enableBacktraceSupport(OVXOsapiThreadTssFactory *tssFactory);
void OVXOsapiThread_disableBacktraceSupport();
bool OVXOsapiThread_installSigsegvHandler();
// Forgets the calling thread's cached back-trace (nothing is cached ahead of
// a fault: the handler walks the stack when it runs).
void OVXOsapiThread_finalizeCachedBacktrace();
