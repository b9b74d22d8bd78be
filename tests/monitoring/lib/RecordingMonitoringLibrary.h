/* TEST CODE ONLY: a per-participant monitoring library used by the
 * monitoring tests. It records the event codes it is told of; the tests
 * load it by name like a real one and read the record through these
 * functions. It is not part of the library and is never installed. */
#ifndef RecordingMonitoringLibrary_h
#define RecordingMonitoringLibrary_h

#include "dds_c/dds_c_monitoring.h"

/* The create function ("ovx.monitor.create_function"). */
DDS_MonitoringClass *RecordingMonitoring_create(DDS_Long *status, DDS_DomainParticipantFactory *factory,
                                                DDS_ProductVersion_t version);

typedef struct RecordingMonitoring_Counters {
    int createCalls;
    int deleteClassCalls;
    int createInstanceCalls;
    int deleteInstanceCalls;
    int deleteInstanceWithNull;
    int liveInstances;
    DDS_ProductVersion_t version;
} RecordingMonitoring_Counters;

/* What the next calls answer: the create function's status, whether it
 * returns a class, and the statuses of create_instance and delete_instance. */
void RecordingMonitoring_configure(DDS_Long createStatus, int returnClass, DDS_Long instanceStatus,
                                   DDS_Long deleteStatus);
void RecordingMonitoring_reset(void);
RecordingMonitoring_Counters RecordingMonitoring_counters(void);
int RecordingMonitoring_eventCount(void);
DDS_UnsignedLong RecordingMonitoring_eventCode(int i);
void *RecordingMonitoring_eventEntity(int i);
void *RecordingMonitoring_eventInstance(int i);

#endif
