// What runs a participant: its exclusive areas, its event database and the
// thread that drives it, and the adapter that makes its threads with the
// application's thread factory.
//
// Lock: none. Every field is fixed at creation and torn down after the
// participant's own storage is gone (the teardown record copies it out);
// the areas themselves are the participant's locks, in the order
// docs/locks.md gives.
#pragma once

#include "core/event/ActiveDatabase.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_domain.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/domain/ThreadFactory.h"

struct DDS_DomainParticipantConcurrency {
    // The same area as the head's table_ea; kept here for the teardown,
    // which deletes it after the participant is gone.
    REDAExclusiveArea *table_ea;
    REDAExclusiveArea *record_ea;
    REDAExclusiveArea *remote_ea;
    REDAExclusiveArea *blocking_ea;
    REDAExclusiveArea *database_ea;
    // table, table again, receiver.
    REDAExclusiveArea *netio_concurrency[3];
};

struct DDS_DomainParticipantDatabaseListener {
    OVXEventActiveDatabaseListener core;
    PRESParticipant *participant;
    DDS_DomainParticipantFactoryThreadListener *thread_listener;
    OVXOsapiSemaphore *semaphore;
};

struct DDS_DomainParticipantDatabase {
    OVXEventSmartTimer *timer;
    // Given once the database thread has stopped.
    OVXOsapiSemaphore *semaphore;
    OVXEventActiveDatabase *active_database;
    DDS_DomainParticipantFactoryThreadListener *thread_listener;
    DDS_DomainParticipantDatabaseListener *listener;
    DDS_Duration_t shutdown_timeout;
};

struct DDS_ParticipantThreads {
    DDS_DomainParticipantConcurrency concurrency;
    DDS_DomainParticipantDatabase database;
    DDS_ThreadFactoryAdapter *thread_factory_adapter;
};

bool DDS_DomainParticipantConcurrency_initialize(DDS_DomainParticipantConcurrency *self, REDAWorkerFactory *factory);
void DDS_DomainParticipantConcurrency_finalize(DDS_DomainParticipantConcurrency *self, REDAWorkerFactory *factory);
bool DDS_DomainParticipantDatabase_initialize(DDS_DomainParticipantDatabase *self, const DDS_DomainParticipantQos *qos,
                                              REDAWorkerFactory *workers, REDAExclusiveArea *databaseEA,
                                              const char *threadParticipantId,
                                              DDS_DomainParticipantFactoryThreadListener *threadListener,
                                              OVXOsapiThreadFactory *threadFactory, REDAWorker *worker);
void DDS_DomainParticipantDatabase_setParticipant(DDS_DomainParticipantDatabase *self, PRESParticipant *participant);
// Asks the thread to stop and waits (up to the shutdown timeout) for it.
bool DDS_DomainParticipantDatabase_prefinalize(DDS_DomainParticipantDatabase *self, REDAWorker *worker);
bool DDS_DomainParticipantDatabase_finalize(DDS_DomainParticipantDatabase *self, REDAWorker *worker);
