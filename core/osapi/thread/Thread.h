// Threads and thread-specific storage of the core layer.
//
// Thread-specific storage: a TSS factory creates keys; each key holds one
// pointer per thread. Key numbers are never reused, so a value stored under
// a deleted key is never seen through a later key. A key may carry a
// destructor that runs for a thread's non-NULL value when the thread exits
// (while TSS destructors are enabled, the default).
#pragma once

#include <cstdint>

typedef std::uint32_t OVXOsapiThreadTssKey;
typedef void (*OVXOsapiThreadTssDestructor)(void *value);

inline constexpr OVXOsapiThreadTssKey OVX_OSAPI_THREAD_TSS_KEY_INVALID = 0xffffffffu;

struct OVXOsapiThreadTssFactory;

OVXOsapiThreadTssKey OVXOsapiThread_getInvalidTssKey();

OVXOsapiThreadTssFactory *OVXOsapiThread_createTssFactory();
// Deletes the factory and every key it still has.
void OVXOsapiThread_deleteTssFactory(OVXOsapiThreadTssFactory *factory);

bool OVXOsapiThread_createKey(OVXOsapiThreadTssKey *key, OVXOsapiThreadTssFactory *factory);
bool OVXOsapiThread_createKeyWithDtor(OVXOsapiThreadTssKey *key, OVXOsapiThreadTssFactory *factory,
                                      OVXOsapiThreadTssDestructor destructor);
bool OVXOsapiThread_deleteKey(OVXOsapiThreadTssKey key, OVXOsapiThreadTssFactory *factory);

// The calling thread's value (NULL when never set or for an invalid key).
void *OVXOsapiThread_getTss(OVXOsapiThreadTssKey key);
bool OVXOsapiThread_setTss(OVXOsapiThreadTssKey key, void *value);

void OVXOsapiThread_enableTssDestructors(bool enable);
bool OVXOsapiThread_tssDestructorsAreEnabled();

// Threads.
struct OVXOsapiThread;
typedef void *(*OVXOsapiThreadRoutine)(void *arg);

// Starts routine(arg) on a new thread; NULL when it cannot be started.
OVXOsapiThread *OVXOsapiThread_create(const char *name, OVXOsapiThreadRoutine routine, void *arg);
// Waits for the thread to end and frees the handle; the routine's result
// goes to *result when given. False for NULL or for the thread itself.
bool OVXOsapiThread_join(OVXOsapiThread *thread, void **result);
const char *OVXOsapiThread_getName(const OVXOsapiThread *thread);

// An identifier of the calling thread, unique among live threads.
std::uint64_t OVXOsapiThread_getCurrentThreadId();
