// A participant's discovery snapshot: who it is (GUID, domain, tag, name,
// role, partitions) and the remote participants its discovery has matched.
#include <cstdio>
#include <string>
#include <vector>

#include "core/disc/PluginManager.h"
#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/infrastructure/entity/EndpointSnapshot.h"

using ddsparticipant::kSubmodule;

namespace {

// Key looked up in the participant's property QoS when the snapshot text is built. The tag has no
// QoS field of its own here.
const char *const kDomainTagProperty = "dds.domain_participant.domain_tag";

// Keeps the three prefix words and forces the participant entity id, so the printed GUID names the
// participant whatever entity id the given one carried.
MIGRtpsGuid participantGuid(const MIGRtpsGuid &guid) {
    return {guid.hostId, guid.appId, guid.instanceId, MIG_RTPS_ENTITYID_PARTICIPANT};
}

// One line per remote participant, in GUID order.
void appendRemotes(DDS_DomainParticipant *self, std::string *t) {
    // Without a plugin manager nothing is appended, and the matched section keeps just its
    // heading.
    DISCPluginManager *manager = self->discovery.plugin_manager;
    if (manager == nullptr) {
        return;
    }
    for (const MIGRtpsGuid &guid : DDS_DomainParticipantDiscovery_remoteParticipantGuidsI(manager)) {
        DISCParticipantRecordRef ref{};
        if (!DISCPluginManager_getRemoteParticipant(manager, &guid, &ref)) {
            continue;  // lost meanwhile
        }
        // p points into the record that ref holds, so it may be read only until the release below.
        // The strings built from it are copies.
        const DISCParticipantParameter &p = *ref.record->parameter;
        std::string line = "Participant guid=\"" + DDS_Snapshot_guidTextI(participantGuid(guid)) + "\" ";
        line += "domain_id=" + std::to_string(p.domainId) + " ";
        if (p.entityName.name != nullptr) {
            line += "name=\"" + std::string(p.entityName.name) + "\" ";
        }
        DISCParticipantRecordRef_release(&ref);
        *t += line + "\n";
    }
}

// Callback handed to both snapshot helpers, so object must be a DDS_DomainParticipant. It builds
// the text in a local string and assigns *out only at the end. A failed QoS read is logged and
// returns false, leaving *out untouched. Exceptions pass on to the caller.
bool participantText(void *object, std::string *out, const char *method) {
    auto *self = static_cast<DDS_DomainParticipant *>(object);
    DDS_DomainParticipantQos qos;
    // Must come before get_qos, since the failure path finalizes qos as well.
    DDS_DomainParticipantQos_initialize(&qos);
    if (DDS_DomainParticipant_get_qos(self, &qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "DomainParticipantQos");
        DDS_DomainParticipantQos_finalize(&qos);
        return false;
    }
    const std::string rule(76, '-');
    std::string t;
    try {
        t = "\n" + rule + "\nParticipant ";
        t += "guid=\"" + DDS_Snapshot_guidTextI(participantGuid(self->guid)) + "\" ";
        t += "domain_id=" + std::to_string(DDS_DomainParticipant_get_domain_id(self)) + " ";
        const DDS_Property_t *tag = DDS_PropertyQosPolicyHelper_lookup_property(&qos.property, kDomainTagProperty);
        // An absent property prints nothing, while one with a null value prints domain_tag="".
        if (tag != nullptr) {
            t += "domain_tag=\"" + std::string(tag->value != nullptr ? tag->value : "") + "\" ";
        }
        if (qos.participant_name.name != nullptr) {
            t += "name=\"" + std::string(qos.participant_name.name) + "\" ";
        }
        if (qos.participant_name.role_name != nullptr) {
            t += "role=\"" + std::string(qos.participant_name.role_name) + "\" ";
        }
        const DDS_Long partitions = DDS_StringSeq_get_length(&qos.partition.name);
        // Names are joined by commas: "A" and "B" give participant_partitions="A,B". A null entry
        // adds no text but keeps its comma. With no partitions the whole field is left out.
        if (partitions > 0) {
            t += "participant_partitions=\"";
            for (DDS_Long i = 0; i < partitions; ++i) {
                const char *name = *DDS_StringSeq_get_reference(&qos.partition.name, i);
                if (i > 0) {
                    t += ',';
                }
                t += name != nullptr ? name : "";
            }
            t += "\" ";
        }
        t += "\n" + rule + "\nMatched Participants:\n" + rule + "\n";
        appendRemotes(self, &t);
        t += "\n";
    } catch (...) {
        // The QoS is a C structure without a destructor, so it has to be finalized by hand before
        // the exception travels on.
        DDS_DomainParticipantQos_finalize(&qos);
        throw;
    }
    DDS_DomainParticipantQos_finalize(&qos);
    *out = std::move(t);
    return true;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovery_snapshot_as_string(
    DDS_DomainParticipant *self, char *buffer, DDS_UnsignedLongLong *size) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_discovery_snapshot_as_string";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (size == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The helper works on a std::uint64_t, so the caller's size goes through a local copy instead
    // of a pointer cast.
    std::uint64_t wide = *size;
    const DDS_ReturnCode_t result =
        DDS_Snapshot_toStringI(self, participantText, buffer, &wide, kSubmodule, METHOD_NAME);
    // The size is handed back just for a successful call without a buffer, which is how a caller
    // asks for the length. In every other case *size keeps the value the caller passed.
    if (result == DDS_RETCODE_OK && buffer == nullptr) {
        *size = wide;
    }
    return result;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_take_discovery_snapshot(DDS_DomainParticipant *self,
                                                                                    const char *file_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_take_discovery_snapshot";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Uses the same text callback as the string version, so both give the same content. file_name
    // is passed on unchecked here.
    return DDS_Snapshot_takeI(self, participantText, file_name, "DomainParticipant", kSubmodule, METHOD_NAME);
}
