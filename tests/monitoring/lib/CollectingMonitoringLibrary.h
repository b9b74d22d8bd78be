/* TEST CODE ONLY: a host-side monitoring library used by the monitoring
 * tests. Its entry installs a class that keeps every resource it is given,
 * collects every metric group of them on request and keeps the log lines
 * it receives. The tests load it by name like a real one and read its
 * record through these functions. It is not part of the library and is
 * never installed. */
#ifndef CollectingMonitoringLibrary_h
#define CollectingMonitoringLibrary_h

#include "dds_c/dds_c_monitoring.h"

#define COLLECTING_MAX_RESOURCES 256
#define COLLECTING_MAX_GROUPS 100

typedef struct CollectingResource {
    DDS_UnsignedLong kind;
    char name[256];
    void *userResource;
    void *parent;
    OVX_MonitoringResourceForwarder forwarder;
    int relatedCount;
    int deleted;
    int paused;
    /* The groups the last collection obtained, by index. */
    int collected[COLLECTING_MAX_GROUPS];
} CollectingResource;

typedef struct CollectingBehaviour {
    DDS_Boolean preFinalizeResult;
    DDS_Boolean isShared;
    DDS_Boolean withAssertResource;
    DDS_UnsignedLong concurrencyIndex; /* what assertResource assigns */
    DDS_Boolean withPostLogMessage;
} CollectingBehaviour;

typedef struct CollectingCounters {
    int classesCreated;
    int classesFinalized;
    int preFinalizeCalls;
    int pushedMetrics;
    DDS_UnsignedLong lastPushedIndex;
    int loggingChanges;
    int logLines;
    char lastLogLine[512];
    DDS_UnsignedLong lastLogIndex;
    DDS_UnsignedLong eventConcurrency;
} CollectingCounters;

/* One pushed event metric: the resource (a CollectingResource), the
 * index and the value's leading words (a value holds at least six). */
#define COLLECTING_MAX_PUSHES 64
typedef struct CollectingPush {
    const void *resource;
    DDS_UnsignedLong index;
    DDS_Long words[6];
} CollectingPush;

/* The entry the host calls (or the application, with a static core). */
void OVX_Monitoring_initialize(void);

void Collecting_configure(CollectingBehaviour behaviour);
void Collecting_reset(void);
CollectingCounters Collecting_counters(void);
int Collecting_resourceCount(void);
const CollectingResource *Collecting_resource(int i);
/* The pushes kept since the last reset (the first COLLECTING_MAX_PUSHES). */
int Collecting_pushCount(void);
CollectingPush Collecting_push(int i);
/* Collects every group of every live resource; the number obtained. */
int Collecting_collectAll(void);

#endif
