// The one place a broken contract is reported: written to stderr with the
// condition and where it stands, then the process aborts so that the
// sanitizers and core dumps show the stack that broke it.
#include "core/osapi/Assert.h"

#include <cstdio>
#include <cstdlib>

#if defined(DDS_C_DEBUG_CHECKS)

void OVXOsapi_assertFailed(const char *condition, const char *file, int line, const char *function) {
    std::fprintf(stderr, "%s:%d: %s: assertion \"%s\" failed\n", file, line, function, condition);
    std::fflush(stderr);
    std::abort();
}

#endif
