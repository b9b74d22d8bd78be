// The factory record and its process-wide state.
#pragma once

#include <atomic>

#include "core/osapi/thread/Semaphore.h"
#include "src/typecode/TypeCodeImpl.h"

struct DDS_TypeCodeFactoryGlobalList;    // the ordered global type-code list
struct DDS_TypeCodeFactoryProgramsList;  // the interpreter-programs cache

struct DDS_TypeCodeFactory {
    OVXOsapiSemaphore *mutex;  // guards both lists
    DDS_TypeCodeFactoryGlobalList *tcList;
    DDS_TypeCodeFactoryProgramsList *tcProgramsList;
};

// Serializes the creation and the teardown of the factory.
extern OVXOsapiGlobalLock OVX_TypeCodeFactory_g_lock;
// Non-zero once the factory record is fully built (release/acquire).
extern std::atomic<int> DDS_TypeCodeFactory_g_initialized;

// The global list's own life, called by the factory's start-up and teardown.
DDS_TypeCodeFactoryGlobalList *DDS_TypeCodeFactoryGlobalList_new();
// Finalizes every entry (its destroy callback runs) and frees the list.
void DDS_TypeCodeFactoryGlobalList_delete(DDS_TypeCodeFactoryGlobalList *list);

DDS_TypeCodeFactoryProgramsList *DDS_TypeCodeFactoryProgramsList_new();
// Finalizes and frees every entry, referenced or not, and the list.
void DDS_TypeCodeFactoryProgramsList_delete(DDS_TypeCodeFactoryProgramsList *list);

// Tears the factory down (under OVX_TypeCodeFactory_g_lock): entries, list,
// mutex; a later DDS_TypeCodeFactory_get_instance builds it again.
void DDS_TypeCodeFactory_teardownI();
