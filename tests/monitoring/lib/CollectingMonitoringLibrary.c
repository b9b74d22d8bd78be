/* TEST CODE ONLY: see CollectingMonitoringLibrary.h. */
#include "CollectingMonitoringLibrary.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/* Implements a monitoring class whose callbacks write down what the host asks of them, so that
   tests can check it afterwards. OVX_Monitoring_initialize publishes createClass, and the class
   built there appends resources to g_resources and pushes to g_pushes and tallies calls in
   g_counters. Both arrays fill from the front, and deleting a resource only sets a flag, so its
   record can still be read. Collecting_configure has to come before the class is created where a
   flag decides which callbacks the class gets. Collecting_collectAll works the other way round,
   pulling metric groups out of the host through each resource's forwarder. */
static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
static CollectingResource g_resources[COLLECTING_MAX_RESOURCES];
static int g_resourceCount;
static CollectingCounters g_counters;
/* Positional, in the field order of CollectingBehaviour; Collecting_reset repeats the same values,
   so the two must change together. */
static CollectingBehaviour g_behaviour = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, 0, DDS_BOOLEAN_TRUE};
/* Only the address matters: it is the default parent given to the host. It is not a
   CollectingResource, so a walk up the parents must stop here before reading a parent field. */
static int g_root;
static CollectingPush g_pushes[COLLECTING_MAX_PUSHES];
static int g_pushCount;

static DDS_Boolean preFinalize(OVX_MonitoringClass *self) {
    (void)self;
    pthread_mutex_lock(&g_mutex);
    ++g_counters.preFinalizeCalls;
    const DDS_Boolean result = g_behaviour.preFinalizeResult;
    pthread_mutex_unlock(&g_mutex);
    return result;
}

static void finalize(OVX_MonitoringClass *self) {
    pthread_mutex_lock(&g_mutex);
    ++g_counters.classesFinalized;
    /* Resources are not tied to a class, so finalizing one marks every record as deleted, while
       the records stay readable. */
    for (int i = 0; i < g_resourceCount; ++i) {
        g_resources[i].deleted = 1;
    }
    pthread_mutex_unlock(&g_mutex);
    /* Matches the calloc in createClass; the host must not use the class after this call. */
    free(self);
}

static DDS_Boolean isShared(void) { return g_behaviour.isShared; }

static void *assertResource(OVX_MonitoringClass *self, DDS_UnsignedLong *index, const DDS_GUID_t *guid,
                            DDS_UnsignedLong kind, const char *name, void *user, void *parent,
                            const OVX_MonitoringResourceHandleSeq *related,
                            const OVX_MonitoringResourceForwarder *forwarder) {
    (void)self;
    (void)guid;
    pthread_mutex_lock(&g_mutex);
    CollectingResource *r = NULL;
    /* When the array is full the result is NULL and *index is left unwritten. */
    if (g_resourceCount < COLLECTING_MAX_RESOURCES) {
        r = &g_resources[g_resourceCount++];
        /* Collecting_reset only sets the count back, so a reused slot still holds its former
           record; clearing it also drops old deleted and paused flags. */
        memset(r, 0, sizeof *r);
        r->kind = kind;
        /* Copies at most 255 characters; the last byte keeps the zero from the memset, so a longer
           name is cut but still terminated. */
        strncpy(r->name, name, sizeof r->name - 1);
        r->userResource = user;
        r->parent = parent;
        /* Copied by value, so collecting later does not depend on the caller's struct staying
           alive. */
        r->forwarder = *forwarder;
        /* -1 tells a missing sequence from an empty one, which gives 0. */
        r->relatedCount = related != NULL ? OVX_MonitoringResourceHandleSeq_get_length(related) : -1;
        *index = g_behaviour.concurrencyIndex;
    }
    pthread_mutex_unlock(&g_mutex);
    return r;
}

static void deleteResource(OVX_MonitoringClass *self, void *resource) {
    (void)self;
    pthread_mutex_lock(&g_mutex);
    ((CollectingResource *)resource)->deleted = 1;
    pthread_mutex_unlock(&g_mutex);
}

/* Marks the descendants of a resource as deleted, at any depth, except those whose own kind is in
   keep. The resource itself stays, because each walk starts at a record's parent. Keeping a kind
   does not shield what lies below it: with A over B (kind 5) over C (kind 7) and keep holding 5, B
   stays, but C's walk goes through B to A and marks C. */
static void deleteChildren(OVX_MonitoringClass *self, const DDS_UnsignedLongSeq *keep, void *resource) {
    (void)self;
    pthread_mutex_lock(&g_mutex);
    for (int i = 0; i < g_resourceCount; ++i) {
        CollectingResource *r = &g_resources[i];
        int kept = 0;
        /* A NULL keep skips this loop, so no kind is spared. */
        for (int k = 0; keep != NULL && k < DDS_UnsignedLongSeq_get_length(keep); ++k) {
            kept |= DDS_UnsignedLongSeq_get(keep, k) == r->kind;
        }
        /* Children and their children: follow the parents up. */
        for (void *p = r->parent; p != NULL && p != (void *)&g_root && !kept; p = ((CollectingResource *)p)->parent) {
            if (p == resource) {
                r->deleted = 1;
                break;
            }
        }
    }
    pthread_mutex_unlock(&g_mutex);
}

static DDS_Boolean pushEventMetric(OVX_MonitoringClass *self, const void *value, void *resource,
                                   DDS_UnsignedLong index) {
    (void)self;
    pthread_mutex_lock(&g_mutex);
    /* Counted even when the array is full: after 70 pushes pushedMetrics is 70, while
       Collecting_pushCount gives 64. */
    ++g_counters.pushedMetrics;
    g_counters.lastPushedIndex = index;
    if (g_pushCount < COLLECTING_MAX_PUSHES) {
        CollectingPush *p = &g_pushes[g_pushCount++];
        p->resource = resource;
        p->index = index;
        /* Reads six words whatever the metric's type, so value must point to at least that many. */
        memcpy(p->words, value, sizeof p->words);
    }
    pthread_mutex_unlock(&g_mutex);
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean notifyLogging(OVX_MonitoringClass *self) {
    (void)self;
    pthread_mutex_lock(&g_mutex);
    ++g_counters.loggingChanges;
    pthread_mutex_unlock(&g_mutex);
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean dispatchCommand(OVX_MonitoringClass *self, const void *request, const void *info) {
    (void)self;
    (void)request;
    (void)info;
    return DDS_BOOLEAN_TRUE;
}

/* Shared by pause and resume; the flag makes Collecting_collectAll pass over the resource. */
static DDS_Boolean setPaused(void *resource, int paused) {
    pthread_mutex_lock(&g_mutex);
    ((CollectingResource *)resource)->paused = paused;
    pthread_mutex_unlock(&g_mutex);
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean pause(OVX_MonitoringClass *self, void *resource) {
    (void)self;
    return setPaused(resource, 1);
}

static DDS_Boolean pauseChildren(OVX_MonitoringClass *self, void *resource) {
    (void)self;
    (void)resource;
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean resume(OVX_MonitoringClass *self, void *resource) {
    (void)self;
    return setPaused(resource, 0);
}

static DDS_Boolean postLogMessage(OVX_MonitoringClass *self, const char *message, DDS_UnsignedLong level,
                                  DDS_Long messageTemplate, const DDS_Duration_t *timestamp, DDS_UnsignedLong kind,
                                  DDS_UnsignedLongLong a, DDS_UnsignedLongLong b, DDS_UnsignedLong index) {
    (void)self;
    (void)level;
    (void)messageTemplate;
    (void)timestamp;
    (void)kind;
    (void)a;
    (void)b;
    pthread_mutex_lock(&g_mutex);
    ++g_counters.logLines;
    /* The final byte is never written and stays zero from static storage or the reset, so a line
       longer than 511 characters is cut but terminated. A NULL message is recorded as an empty
       line. */
    strncpy(g_counters.lastLogLine, message != NULL ? message : "", sizeof g_counters.lastLogLine - 1);
    g_counters.lastLogIndex = index;
    pthread_mutex_unlock(&g_mutex);
    return DDS_BOOLEAN_TRUE;
}

static OVX_MonitoringClass *createClass(DDS_DomainParticipantFactory *factory,
                                        const OVX_MonitoringProperty_t *property) {
    /* Zeroed memory leaves any member not assigned below as NULL. */
    OVX_MonitoringClass *cls = (OVX_MonitoringClass *)calloc(1, sizeof *cls);
    if (cls == NULL) {
        return NULL;
    }
    pthread_mutex_lock(&g_mutex);
    ++g_counters.classesCreated;
    g_counters.eventConcurrency = property->event.concurrency_level;
    cls->factory = factory;
    cls->defaultParentResource = &g_root;
    cls->preFinalize = preFinalize;
    cls->finalize = finalize;
    cls->isSharedLibrary = isShared;
    /* Decided once per class: configuring this flag later does not change an existing class. A
       NULL member lets tests present a class that lacks the callback; postLogMessage below works
       the same way. */
    cls->assertResource = g_behaviour.withAssertResource ? assertResource : NULL;
    cls->deleteResource = deleteResource;
    cls->deleteResourceChildren = deleteChildren;
    cls->pushEventMetric = pushEventMetric;
    cls->notifyLoggingCollectionChange = notifyLogging;
    cls->dispatchCommand = dispatchCommand;
    cls->pauseResourceMetrics = pause;
    cls->pauseResourceChildrenMetrics = pauseChildren;
    cls->resumeResourceMetrics = resume;
    cls->postLogMessage = g_behaviour.withPostLogMessage ? postLogMessage : NULL;
    pthread_mutex_unlock(&g_mutex);
    return cls;
}

/* Only stores the function pointer; no class exists, and classesCreated does not move, until
   createClass is called through it. */
void OVX_Monitoring_initialize(void) { *OVX_MonitoringGlobals_get_instance() = createClass; }

void Collecting_configure(CollectingBehaviour behaviour) {
    pthread_mutex_lock(&g_mutex);
    g_behaviour = behaviour;
    pthread_mutex_unlock(&g_mutex);
}

/* Forgets the records by setting the counts to zero, without clearing the arrays. Resource
   pointers handed out earlier then refer to slots that new resources will take over. */
void Collecting_reset(void) {
    pthread_mutex_lock(&g_mutex);
    g_resourceCount = 0;
    g_pushCount = 0;
    memset(&g_counters, 0, sizeof g_counters);
    CollectingBehaviour defaults = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, 0, DDS_BOOLEAN_TRUE};
    g_behaviour = defaults;
    pthread_mutex_unlock(&g_mutex);
}

CollectingCounters Collecting_counters(void) {
    pthread_mutex_lock(&g_mutex);
    CollectingCounters c = g_counters;
    pthread_mutex_unlock(&g_mutex);
    return c;
}

int Collecting_pushCount(void) {
    pthread_mutex_lock(&g_mutex);
    int n = g_pushCount;
    pthread_mutex_unlock(&g_mutex);
    return n;
}

/* The index must be from 0 to Collecting_pushCount() - 1; it is not checked here. */
CollectingPush Collecting_push(int i) {
    pthread_mutex_lock(&g_mutex);
    CollectingPush p = g_pushes[i];
    pthread_mutex_unlock(&g_mutex);
    return p;
}

int Collecting_resourceCount(void) { return g_resourceCount; }
const CollectingResource *Collecting_resource(int i) { return &g_resources[i]; }

int Collecting_collectAll(void) {
    int obtained = 0;
    for (int i = 0; i < g_resourceCount; ++i) {
        CollectingResource *r = &g_resources[i];
        /* Cleared before the skip below, so a deleted or paused resource shows no groups rather
           than those of an earlier collection. */
        memset(r->collected, 0, sizeof r->collected);
        if (r->deleted || r->paused) {
            continue;
        }
        void *data = NULL;
        /* The function is optional: without it data stays NULL and the groups are still asked for.
           If it fails, the resource is skipped and no data is given back. */
        if (r->forwarder.get_data_for_metric_group_collection_function != NULL &&
            !r->forwarder.get_data_for_metric_group_collection_function(&data, r->userResource)) {
            continue;
        }
        /* Tries every index, since a resource does not say which groups it has. The total runs
           over all resources: two live ones yielding 3 and 2 groups give 5. */
        for (DDS_UnsignedLong g = 0; g < COLLECTING_MAX_GROUPS; ++g) {
            void *value = NULL;
            if (r->forwarder.get_metric_group_function(&value, r->userResource, data, g) && value != NULL) {
                r->collected[g] = 1;
                ++obtained;
                /* Each value obtained is returned before the next group is asked for, and the
                   shared data only after the last group. */
                if (r->forwarder.return_metric_group_function != NULL) {
                    r->forwarder.return_metric_group_function(value, g);
                }
            }
        }
        if (r->forwarder.return_data_for_metric_group_collection_function != NULL) {
            r->forwarder.return_data_for_metric_group_collection_function(data);
        }
    }
    return obtained;
}
