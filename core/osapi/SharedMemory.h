// Shared-memory services of the platform.
#pragma once

// Whether the shared-memory mutexes of this platform are robust (survive
// the death of a holder): non-zero when they are.
int OVXOsapiSharedMemorySemMutex_useRobustMutex();
