// Platform answers about shared memory.
#include "core/osapi/SharedMemory.h"

int OVXOsapiSharedMemorySemMutex_useRobustMutex() {
#if defined(__linux__)
    return 1;  // process-shared robust mutexes are part of the C library here
#else
    return 0;
#endif
}
