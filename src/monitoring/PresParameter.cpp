// The parameter records the monitoring host forwards, filled from the core
// records of a participant, writer or reader: the one place monitoring
// reads the core's participant, endpoint and discovery state.
#include "src/monitoring/PresParameter.h"

#include <cstring>

#include "core/cdr/CdrStream.h"
#include "core/disc/ParticipantRecord.h"
#include "core/disc/PluginManager.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/endpoint/PsEndpoint.h"
#include "dds_c/dds_c_topic.h"
#include "src/domain/ParticipantAccess.h"
#include "src/publication/PublisherImpl.h"
#include "src/subscription/reader/DataReaderImpl.h"

namespace {

// Fills the caller's parameter records from live entities. Each exported getter first checks that
// its arguments and the entity's core object exist, and logs and fails if they do not. A
// participant's record takes locators and transports from its core participant, then the announced
// words through fillAnnounced. Writers and readers share fillEndpoint, and a reader adds copies of
// its filter strings through fillContentFilter. No state is kept here between calls, but the
// reader's record owns its strings, so it must be initialized before its first use.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// The cast comes before the shift because shifting a 32-bit value by 32 is undefined. For example,
// high 1 and low 2 give 0x0000000100000002.
DDS_UnsignedLongLong pack(DDS_UnsignedLong high, DDS_UnsignedLong low) {
    return (static_cast<DDS_UnsignedLongLong>(high) << 32) | low;
}

// An endpoint is reached on its participant's default unicast locators;
// it announces no locators of its own.
void fillEndpoint(DDS_DomainParticipant *participant, DDS_PresEndpointParameter *out) {
    *out = DDS_PresEndpointParameter{};
    // The core call fills three lists at once. An endpoint keeps only the default unicast one, so
    // the two metatraffic lists are scratch.
    PRESLocatorQosPolicy metatrafficUnicast{};
    PRESLocatorQosPolicy metatrafficMulticast{};
    PRESParticipant_getLocators(DDS_ParticipantHead_of(participant)->core, &out->unicastLocators, &metatrafficUnicast,
                                &metatrafficMulticast);
}

// What discovery announces of the participant: the protocol and builtin
// endpoint words and the trust words. Zero before it is announced.
void fillAnnounced(DDS_DomainParticipant *self, DDS_PresParticipantParameter *out) {
    // The protocol word starts from the library's own version and vendor, so it is filled even
    // when discovery has no local record yet. The masks and trust words start at zero, which also
    // clears what an earlier call left in a reused record.
    out->protocolInfo = (static_cast<DDS_UnsignedLong>(MIG_RTPS_PROTOCOL_VERSION) << 16) | MIG_RTPS_VENDOR_ID;
    out->builtinEndpointMask = 0;
    out->vendorBuiltinEndpointMask = 0;
    out->extendedBuiltinEndpointMask = 0;
    std::memset(out->trust.words, 0, sizeof out->trust.words);
    DISCParticipantRecordRef ref{};
    DISCPluginManager *manager = DDS_ParticipantHead_of(self)->disc_manager;
    // Past this check the reference is held and must be released below. The early return holds
    // none.
    if (manager == nullptr || !DISCPluginManager_getLocalParticipant(manager, &ref)) {
        return;
    }
    // This refers into the discovery record, so every read through it must come before the
    // release.
    const DISCParticipantParameter &p = *ref.record->parameter;
    out->protocolInfo = (static_cast<DDS_UnsignedLong>(p.protocolVersion) << 16) | p.vendorId;
    out->builtinEndpointMask = p.builtinEndpointMask;
    out->vendorBuiltinEndpointMask = p.vendorBuiltinEndpointMask;
    out->extendedBuiltinEndpointMask = p.extendedBuiltinEndpointMask;
    out->trust.words[0] = pack(p.trustProtectionInfo[0], p.trustProtectionInfo[1]);
    // Eight algorithm words fold in pairs into trust words 1 to 4, after the protection pair in
    // word 0. For example, i = 2 packs entries 4 and 5 into words[3].
    for (int i = 0; i < 4; ++i) {
        out->trust.words[i + 1] = pack(p.trustAlgorithmInfo[2 * i], p.trustAlgorithmInfo[2 * i + 1]);
    }
    DISCParticipantRecordRef_release(&ref);
}

// The reader's content filter as its writers see it, with copies of its
// strings (the record owns them); empty for a reader of a plain topic.
bool fillContentFilter(DDS_DataReader *reader, DDS_ContentFilterProperty_t *out) {
    // Finalizing first frees the strings of an earlier call, so one record can be filled again and
    // again. It also means the record must arrive initialized.
    DDS_ContentFilterProperty_t_finalize(out);
    DDS_ContentFilterProperty_t_initialize(out);
    DDS_ContentFilteredTopic *cft = DDS_ContentFilteredTopic_narrow(reader->_topic);
    if (cft == nullptr) {
        return true;
    }
    DDS_Topic *related = DDS_ContentFilteredTopic_get_related_topic(cft);
    out->content_filter_topic_name = DDS_String_dup(DDS_TopicDescription_get_name(reader->_topic));
    out->related_topic_name =
        DDS_String_dup(related != nullptr ? DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(related)) : "");
    out->filter_class_name = DDS_String_dup(DDS_ContentFilteredTopic_get_filter_class_name(cft));
    out->filter_expression = DDS_String_dup(DDS_ContentFilteredTopic_get_filter_expression(cft));
    // A failed copy leaves the strings already made in the record. The next call or the caller's
    // finalize frees them.
    return out->content_filter_topic_name != nullptr && out->related_topic_name != nullptr &&
           out->filter_class_name != nullptr && out->filter_expression != nullptr &&
           DDS_ContentFilteredTopic_get_expression_parameters(cft, &out->expression_parameters) == DDS_RETCODE_OK;
}

}  // namespace

extern "C" int DDS_DomainParticipant_get_pres_parameter(DDS_DomainParticipant *self,
                                                        DDS_PresParticipantParameter *parameter) {
    if (self == nullptr || parameter == nullptr || DDS_ParticipantHead_of(self)->core == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_get_pres_parameter", DDS_LOG_GET_FAILURE_s,
                         "PRESParticipantProperty");
        return 1;
    }
    PRESParticipant *core = DDS_ParticipantHead_of(self)->core;
    PRESParticipant_getLocators(core, &parameter->defaultUnicastLocators, &parameter->metatrafficUnicastLocators,
                                &parameter->metatrafficMulticastLocators);
    PRESTransportInfoList &info = parameter->transportInfo;
    DDS_Long count = 0;
    // Without a buffer the capacity passed is 0, whatever maximum says.
    PRESParticipant_getTransportInfo(core, info.buffer, info.buffer != nullptr ? info.maximum : 0, &count);
    // With room for 2 entries and 5 transports the length becomes 5, so a reader of the buffer
    // must stop at the smaller of length and maximum.
    info.length = count;
    parameter->trust.localSecurityState = nullptr;
    fillAnnounced(self, parameter);
    return 0;
}

extern "C" DDS_ReturnCode_t DDS_DataWriter_get_pres_parameter(DDS_DataWriter *self,
                                                              DDS_PresPublicationParameter *parameter) {
    if (!DDS_DataWriter_is_validI(self) || parameter == nullptr || self->_writer == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DataWriter_get_pres_parameter", DDS_LOG_GET_FAILURE_s,
                         "PRESPsWriterProperty");
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipant *participant = self->_entity._participant;
    void *endpointData = PRESPsWriter_getEndpointData(
        self->_writer,
        DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_ParticipantHead_of(participant)->globals));
    const PRESTypePlugin *plugin = self->_plugin;
    // The size comes from the type plug-in, for little-endian CDR with the encapsulation included.
    // It is 0 when the plug-in, its size function or the endpoint data is absent.
    parameter->maxSerializedSampleSize =
        plugin != nullptr && plugin->getSerializedSampleMaxSize != nullptr && endpointData != nullptr
            ? plugin->getSerializedSampleMaxSize(endpointData, 1, OVX_CDR_ENCAPSULATION_CDR_LE, 0)
            : 0;
    fillEndpoint(participant, &parameter->endpoint);
    return DDS_RETCODE_OK;
}

extern "C" DDS_ReturnCode_t DDS_DataReader_get_pres_parameter(DDS_DataReader *self,
                                                              DDS_PresSubscriptionParameter *parameter) {
    if (!DDS_DataReader_is_validI(self, nullptr) || parameter == nullptr || self->_reader == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DataReader_get_pres_parameter", DDS_LOG_GET_FAILURE_s,
                         "PRESPsReaderProperty");
        return DDS_RETCODE_ERROR;
    }
    // The endpoint part is written before the filter, so a call that fails on the filter has
    // already changed the record.
    fillEndpoint(self->_entity._participant, &parameter->endpoint);
    if (!fillContentFilter(self, &parameter->contentFilter)) {
        DDSLog_exception(kSubmodule, "DDS_DataReader_get_pres_parameter", DDS_LOG_GET_FAILURE_s,
                         "PRESPsReaderProperty");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
