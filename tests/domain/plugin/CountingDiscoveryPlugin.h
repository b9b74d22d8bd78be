/* What the counting discovery plug-in (CountingDiscoveryPlugin.c, its own
 * shared library) records of the calls it receives; the tests find it
 * through the library's CountingDiscoveryPlugin_counts. */
#ifndef CountingDiscoveryPlugin_h
#define CountingDiscoveryPlugin_h

#include "dds_c/dds_c_guid.h"

typedef struct CountingDiscoveryPluginCounts {
    int created;
    int registered;
    int local_enabled;
    int local_deleted;
    int deleted;
    int saw_participant_ptr;
    int saw_validation_action;
    int saw_prefix;
    int saw_own_property;
    char participant_name[64];
    DDS_BuiltinTopicKey_t deleted_key;
} CountingDiscoveryPluginCounts;

#endif
