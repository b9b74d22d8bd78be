// The discovery snapshot of a data writer or data reader: its header, the
// endpoints it matched and those of its topic it did not. One body serves
// both kinds; each gathers what its text shows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/pres/PsService.h"
#include "dds_c/dds_c_infrastructure.h"

// What the text of one endpoint shows.
struct DDS_EndpointSnapshotSource {
    bool isWriter;
    MIGRtpsGuid guid;
    std::string topicName;
    std::string typeName;
    const char *name;              // NULL: none
    std::vector<std::string> partitions;  // its group's
    std::vector<MIGRtpsGuid> matched;
    // With the policy that kept each apart.
    std::vector<std::pair<MIGRtpsGuid, DDS_Long>> unmatched;
};

// Whether the RTPS entity kind of objectId is that of a keyed writer or
// reader, whatever its builtin or vendor-specific bits.
bool DDS_EndpointSnapshot_isKeyedKindI(DDS_UnsignedLong objectId);

// Appends the names of a group's partition QoS to out. Throws std::bad_alloc.
void DDS_EndpointSnapshot_addPartitionsI(const DDS_StringSeq *names, std::vector<std::string> *out);

// Gathers a source (false when it cannot: logged); used by the two below.
typedef bool (*DDS_EndpointSnapshotGather)(void *endpoint, DDS_EndpointSnapshotSource *source, const char *method);

// With a NULL buffer *size grows by the text's length and its terminator;
// else the text goes into buffer, whose capacity is *size
// (DDS_RETCODE_OUT_OF_RESOURCES when it does not fit).
DDS_ReturnCode_t DDS_EndpointSnapshot_toStringI(void *endpoint, DDS_EndpointSnapshotGather gather, char *buffer,
                                                DDS_UnsignedLong *size, DDS_UnsignedLong submodule,
                                                const char *method);
// Appends the text to file_name, or prints it through the logger when it
// is NULL, sizing it again when the discovery state grew meanwhile;
// entityName ("DataWriter", "DataReader") names it in the failure message.
DDS_ReturnCode_t DDS_EndpointSnapshot_takeI(void *endpoint, DDS_EndpointSnapshotGather gather, const char *file_name,
                                            const char *entityName, DDS_UnsignedLong submodule, const char *method);
