/* The handle by which an entity or a registered type is known to the
 * loadable monitoring library. */
#ifndef dds_c_monitoring_handle_h
#define dds_c_monitoring_handle_h

#include "dds_c/dds_c_types.h"

/* All zero (NIL) while the entity is not registered. epoch is the host's
 * enable count at registration: a handle of an earlier enable is stale. */
typedef struct PRESMonitoringResourceHandle {
    void *resource;
    DDS_UnsignedLong concurrencyIndex;
    DDS_UnsignedLongLong epoch;
} PRESMonitoringResourceHandle;

#endif
