/* TEST CODE ONLY: see RecordingMonitoringLibrary.h. */
#include "RecordingMonitoringLibrary.h"

#include <pthread.h>
#include <stdlib.h>

/* Implements a per-participant monitoring class that logs each notification as a code, entity and
   instance, and counts the calls that create and delete classes and instances.
   RecordingMonitoring_create builds the class, whose callbacks then write to the shared g_events
   and g_counters under g_mutex. The statuses they answer with come from
   RecordingMonitoring_configure, so tests can make each step fail. Tests read the record by index,
   up to the event count. */
#define MAX_EVENTS 1024

typedef struct Event {
    DDS_UnsignedLong code;
    void *entity;
    void *instance;
} Event;

static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
static Event g_events[MAX_EVENTS];
static int g_eventCount;
static RecordingMonitoring_Counters g_counters;
static DDS_Long g_createStatus = DDS_MONITORING_STATUS_OK;
/* Independent of g_createStatus, so a test can pair a class with an error status, or no class with
   an OK one. */
static int g_returnClass = 1;
static DDS_Long g_instanceStatus = DDS_MONITORING_STATUS_OK;
static DDS_Long g_deleteStatus = DDS_MONITORING_STATUS_OK;

static void deleteClass(DDS_MonitoringClass *self) {
    pthread_mutex_lock(&g_mutex);
    ++g_counters.deleteClassCalls;
    pthread_mutex_unlock(&g_mutex);
    free(self);
}

static void *createInstance(DDS_Long *status, DDS_MonitoringClass *self, DDS_DomainParticipant *participant) {
    (void)self;
    pthread_mutex_lock(&g_mutex);
    ++g_counters.createInstanceCalls;
    *status = g_instanceStatus;
    void *instance = NULL;
    if (g_instanceStatus == DDS_MONITORING_STATUS_OK) {
        ++g_counters.liveInstances;
        /* The participant serves as its own instance, so nothing is allocated and a test can
           compare an event's instance with the participant directly. */
        instance = participant;
    }
    pthread_mutex_unlock(&g_mutex);
    return instance;
}

static DDS_Long deleteInstance(void *instance) {
    pthread_mutex_lock(&g_mutex);
    ++g_counters.deleteInstanceCalls;
    /* A NULL instance is tallied apart and leaves liveInstances alone, though the configured
       status is still returned. */
    if (instance == NULL) {
        ++g_counters.deleteInstanceWithNull;
    } else if (g_deleteStatus == DDS_MONITORING_STATUS_OK) {
        --g_counters.liveInstances;
    }
    const DDS_Long status = g_deleteStatus;
    pthread_mutex_unlock(&g_mutex);
    return status;
}

static void notify(void *instance, DDS_UnsignedLong code, void *entity, void *arg) {
    (void)arg;
    pthread_mutex_lock(&g_mutex);
    /* Events past the first 1024 are dropped, so the oldest are the ones kept. */
    if (g_eventCount < MAX_EVENTS) {
        g_events[g_eventCount].code = code;
        g_events[g_eventCount].entity = entity;
        g_events[g_eventCount].instance = instance;
        ++g_eventCount;
    }
    pthread_mutex_unlock(&g_mutex);
}

DDS_MonitoringClass *RecordingMonitoring_create(DDS_Long *status, DDS_DomainParticipantFactory *factory,
                                                DDS_ProductVersion_t version) {
    (void)factory;
    pthread_mutex_lock(&g_mutex);
    ++g_counters.createCalls;
    g_counters.version = version;
    DDS_MonitoringClass *cls = NULL;
    if (g_returnClass) {
        /* Freed by deleteClass, which the caller reaches through the delete_class member. */
        cls = (DDS_MonitoringClass *)calloc(1, sizeof *cls);
        if (cls != NULL) {
            cls->delete_class = deleteClass;
            cls->create_instance = createInstance;
            cls->delete_instance = deleteInstance;
            cls->notify = notify;
        }
    }
    *status = g_createStatus;
    pthread_mutex_unlock(&g_mutex);
    return cls;
}

void RecordingMonitoring_configure(DDS_Long createStatus, int returnClass, DDS_Long instanceStatus,
                                   DDS_Long deleteStatus) {
    pthread_mutex_lock(&g_mutex);
    g_createStatus = createStatus;
    g_returnClass = returnClass;
    g_instanceStatus = instanceStatus;
    g_deleteStatus = deleteStatus;
    pthread_mutex_unlock(&g_mutex);
}

/* Restores the default answers and empties the record, but carries liveInstances over. */
void RecordingMonitoring_reset(void) {
    pthread_mutex_lock(&g_mutex);
    g_eventCount = 0;
    /* Instances created before the reset may be deleted after it: with 2 live, one later delete
       gives 1, where a zeroed counter would give -1. */
    const int live = g_counters.liveInstances;
    /* Positional: six int counters, then the four parts of the version, so a new field has to be
       added here in the same order. */
    RecordingMonitoring_Counters zero = {0, 0, 0, 0, 0, 0, {0, 0, 0, 0}};
    g_counters = zero;
    g_counters.liveInstances = live;
    g_createStatus = DDS_MONITORING_STATUS_OK;
    g_returnClass = 1;
    g_instanceStatus = DDS_MONITORING_STATUS_OK;
    g_deleteStatus = DDS_MONITORING_STATUS_OK;
    pthread_mutex_unlock(&g_mutex);
}

RecordingMonitoring_Counters RecordingMonitoring_counters(void) {
    pthread_mutex_lock(&g_mutex);
    RecordingMonitoring_Counters c = g_counters;
    pthread_mutex_unlock(&g_mutex);
    return c;
}

int RecordingMonitoring_eventCount(void) {
    pthread_mutex_lock(&g_mutex);
    const int n = g_eventCount;
    pthread_mutex_unlock(&g_mutex);
    return n;
}

/* The index must be below RecordingMonitoring_eventCount(); entries beyond it may still hold
   events from before a reset. The same goes for the two accessors below. */
DDS_UnsignedLong RecordingMonitoring_eventCode(int i) { return g_events[i].code; }
void *RecordingMonitoring_eventEntity(int i) { return g_events[i].entity; }
void *RecordingMonitoring_eventInstance(int i) { return g_events[i].instance; }
