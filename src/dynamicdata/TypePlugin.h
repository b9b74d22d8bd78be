// The dynamic-data type plug-in and type support: what a type registered
// through DDS_DynamicDataTypeSupport shares with the plug-in tables made
// from it and with every endpoint of the type.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/pres/topic/TypePlugin.h"
#include "src/dynamicdata/DynamicDataImpl.h"

// The registration data of a type: owned by its type support, handed to
// every participant that registers the type and to every endpoint of it.
// Read-only after creation except maxSerializedSizeXcdr2, which every
// endpoint attach rewrites with the same value.
struct DDS_DynamicData2PluginSupport {
    DDS_Long extensibilityKind;
    DDS_DynamicDataPreparedType *prepared;
    DDS_Long zeroCopySupported;  // always 0: no zero-copy transport here
    std::atomic<std::uint32_t> maxSerializedSizeXcdr2;
    bool sampleUnbounded;
    bool keyed;
    bool keyUnbounded;
    DDS_DynamicDataTypeSupportProperty typeProperty;
};

struct DDS_DynamicDataTypeSupportImpl {
    void *reserved;
    DDS_DynamicData2PluginSupport *pluginSupport;
};

// The table of a type, transient: the registering participant copies it.
PRESTypePlugin *DDS_DynamicData2TypePlugin_newI(DDS_DynamicData2PluginSupport *support);

// A sample of the type (a new handle and object); NULL (logged) on failure.
DDS_DynamicData *DDS_DynamicData2TypePlugin_newSampleI(const DDS_DynamicData2PluginSupport *support,
                                                       const char *method);

// A copy of src's type and sample into dst in either form: a sample in CDR
// form is copied as its bytes. FALSE (logged) on failure.
bool DDS_DynamicData2_copyAnyFormI(DDS_DynamicData *dst, const DDS_DynamicData *src, const char *method);
