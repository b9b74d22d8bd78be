// The asynchronous wait-sets' process-wide record: the participant factory
// that made it and the thread-specific-storage key under which every pool
// thread keeps its thread record, so that a thread can tell whether it is a
// pool thread and of which object.
//
// The participant factory creates the record when it is built and
// finalizes it when it is deleted (both under the process-wide lock); the
// factory refuses its deletion while an asynchronous wait-set exists, whose
// threads and thread factory depend on it. The key is made on the first
// get_instance, under the process-wide lock.
#pragma once

#include <atomic>

#include "core/osapi/thread/Thread.h"
#include "dds_c/dds_c_domain.h"

struct DDS_AsyncWaitSetGlobals {
    // Read-only while the record exists.
    DDS_DomainParticipantFactory *factory;
    OVXOsapiThreadTssFactory *tssFactory;
    OVXOsapiThreadTssKey threadKey;
    // Set (release) once threadKey is valid; threadKey is read-only then.
    std::atomic<DDS_UnsignedLong> keyCreated;
};

// DDS_RETCODE_OUT_OF_RESOURCES when the record cannot be allocated.
DDS_ReturnCode_t DDS_AsyncWaitSetGlobals_create_instance(DDS_DomainParticipantFactory *factory);
// The record with its key; NULL, logged, when it cannot be had.
DDS_AsyncWaitSetGlobals *DDS_AsyncWaitSetGlobals_get_instance();
DDS_ReturnCode_t DDS_AsyncWaitSetGlobals_finalize_instance();
// How many asynchronous wait-sets exist.
DDS_Long DDS_AsyncWaitSetGlobals_get_object_countI();
void DDS_AsyncWaitSetGlobals_add_objectI(DDS_Long delta);
