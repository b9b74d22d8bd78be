// Discovery snapshots: texts of what a participant, data writer or data
// reader has discovered, returned in a caller's buffer (measured first) or
// appended to a file or the log. One body sizes, writes and takes every
// kind; each kind makes its text. An endpoint's shows its header, the
// endpoints it matched and those of its topic it did not.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/pres/service/PsService.h"
#include "dds_c/dds_c_infrastructure.h"
#include "dds_c/dds_c_log.h"
#include "src/infrastructure/value/HandleGuid.h"

// What the text of one endpoint shows.
struct DDS_EndpointSnapshotSource {
    bool isWriter;
    MIGRtpsGuid guid;
    std::string topicName;
    std::string typeName;
    const char *name;                     // NULL: none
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

// Fills what every endpoint's source shares: its group's partitions (the
// group's QoS record, of type GroupQos, set up by init, read by getQos and
// released by fini) and the peers its core endpoint matched and did not.
// False when the group's QoS (groupQosName) or the peers (peersName) cannot
// be read: logged under method. Throws std::bad_alloc.
template <typename GroupQos, typename Group, typename Core, typename Init, typename GetQos, typename Fini,
          typename Matched, typename Unmatched>
bool DDS_EndpointSnapshot_gatherSharedT(DDS_EndpointSnapshotSource *source, Group *group, Init init, GetQos getQos,
                                        Fini fini, const char *groupQosName, Core *core, Matched matched,
                                        Unmatched unmatched, const char *peersName, DDS_UnsignedLong submodule,
                                        const char *method) {
    GroupQos groupQos;
    init(&groupQos);
    bool ok = getQos(group, &groupQos) == DDS_RETCODE_OK;
    if (!ok) {
        DDSLog_exception(submodule, method, DDS_LOG_GET_FAILURE_s, groupQosName);
    } else {
        try {
            DDS_EndpointSnapshot_addPartitionsI(&groupQos.partition.name, &source->partitions);
        } catch (...) {
            fini(&groupQos);
            throw;
        }
    }
    fini(&groupQos);
    std::vector<DDS_Long> policies(8);
    std::vector<MIGRtpsGuid> peers(8);
    DDS_Long count = 0;
    ok = ok && ddsparticipant::listGuids(matched, core, nullptr, &source->matched);
    while (
        ok &&
        (ok = unmatched(core, peers.data(), policies.data(), static_cast<DDS_Long>(peers.size()), &count, nullptr)) &&
        count > static_cast<DDS_Long>(peers.size())) {
        peers.resize(static_cast<std::size_t>(count));
        policies.resize(static_cast<std::size_t>(count));
    }
    for (DDS_Long i = 0; ok && i < count; ++i) {
        source->unmatched.emplace_back(peers[static_cast<std::size_t>(i)], policies[static_cast<std::size_t>(i)]);
    }
    if (!ok) {
        DDSLog_exception(submodule, method, DDS_LOG_GET_FAILURE_s, peersName);
    }
    return ok;
}

// ---- Any snapshot text (a participant's or an endpoint's) ----

// Makes the text of object; false when it cannot (logged). May throw
// std::bad_alloc.
typedef bool (*DDS_SnapshotTextFunction)(void *object, std::string *text, const char *method);
// With a NULL buffer *size grows by the text's length and its terminator;
// else the text goes into buffer, whose capacity is *size
// (DDS_RETCODE_OUT_OF_RESOURCES when it does not fit).
DDS_ReturnCode_t DDS_Snapshot_toStringI(void *object, DDS_SnapshotTextFunction makeText, char *buffer,
                                        std::uint64_t *size, DDS_UnsignedLong submodule, const char *method);
// Appends the text to file_name, or prints it through the logger when it
// is NULL, sizing it again when the discovery state grew meanwhile;
// entityName names it in the failure message.
DDS_ReturnCode_t DDS_Snapshot_takeI(void *object, DDS_SnapshotTextFunction makeText, const char *file_name,
                                    const char *entityName, DDS_UnsignedLong submodule, const char *method);
// "0x%08X,0x%08X,0x%08X:0x%08X" of the GUID's four words.
std::string DDS_Snapshot_guidTextI(const MIGRtpsGuid &guid);

// ---- Endpoints ----

// Gathers a source (false when it cannot: logged); used by the two below.
typedef bool (*DDS_EndpointSnapshotGather)(void *endpoint, DDS_EndpointSnapshotSource *source, const char *method);

// With a NULL buffer *size grows by the text's length and its terminator;
// else the text goes into buffer, whose capacity is *size
// (DDS_RETCODE_OUT_OF_RESOURCES when it does not fit).
DDS_ReturnCode_t DDS_EndpointSnapshot_toStringI(void *endpoint, DDS_EndpointSnapshotGather gather, char *buffer,
                                                DDS_UnsignedLong *size, DDS_UnsignedLong submodule, const char *method);
// Appends the text to file_name, or prints it through the logger when it
// is NULL, sizing it again when the discovery state grew meanwhile;
// entityName ("DataWriter", "DataReader") names it in the failure message.
DDS_ReturnCode_t DDS_EndpointSnapshot_takeI(void *endpoint, DDS_EndpointSnapshotGather gather, const char *file_name,
                                            const char *entityName, DDS_UnsignedLong submodule, const char *method);
