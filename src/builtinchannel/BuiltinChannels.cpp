// The channel forwarder through which the core reads the service requests
// that reach a participant, and the enabling of a participant's channels.
#include "src/builtinchannel/BuiltinChannels.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "core/log/CdrTemplates.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "src/builtinchannel/ChannelFamily.h"
#include "src/builtinchannel/ChannelReaders.h"
#include "src/builtinchannel/ServiceRequestChannel.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/subscription/TopicQueryImpl.h"
#include "src/topic/ContentFilterRegistry.h"

namespace {

// What a topic-query request holds while the core dispatches it.
struct TopicQueryHold {
    DDS_TopicQueryData data;
    PRESTopicQuerySelection selection;
};

void releaseHold(TopicQueryHold *hold) {
    PRESTopicQuerySelection_finalize(&hold->selection);
    DDS_TopicQueryData_finalize(&hold->data);
    delete hold;
}

bool transformToPres(void *, const char *, DDS_Long id, const void *sample, PRESServiceRequest *out) {
    const char *const method = "DDS_BuiltinChannelForwarder_transform_sample_to_pres";
    const auto *request = static_cast<const DDS_ServiceRequest *>(sample);
    if (id != DDS_TOPIC_QUERY_SERVICE_REQUEST_ID || request->service_id != id) {
        char text[48];
        std::snprintf(text, sizeof text, "Unexpected service ID (%d).", static_cast<int>(id));
        DDS_ChannelLog_exception(method, OVX_LOG_ANY_s, text);
        return false;
    }
    auto *hold = new (std::nothrow) TopicQueryHold{};
    const bool ok = hold != nullptr && DDS_TopicQueryData_initialize(&hold->data) &&
                    PRESTopicQuerySelection_initialize(&hold->selection) &&
                    DDS_TopicQueryHelper_topic_query_data_from_service_request(&hold->data, request) &&
                    DDS_TopicQuerySelection_to_pres(&hold->data.topic_query_selection, &hold->selection);
    if (!ok) {
        if (hold != nullptr) {
            releaseHold(hold);
        }
        return false;
    }
    out->serviceId = request->service_id;
    std::memcpy(out->instanceId, request->instance_id.value, 16);
    std::memcpy(out->topicQuery.guid, request->instance_id.value, 16);
    OVXOsapiGuid_fromOctets(hold->data.original_related_reader_guid.value, &out->topicQuery.reader);
    out->topicQuery.topicName = hold->data.topic_name;
    out->topicQuery.selection = &hold->selection;
    out->forwarderData = hold;
    return true;
}

void returnPresSample(void *, const char *, PRESServiceRequest *request) {
    if (request != nullptr && request->forwarderData != nullptr) {
        releaseHold(static_cast<TopicQueryHold *>(request->forwarderData));
        request->forwarderData = nullptr;
    }
}

}  // namespace

bool DDS_Builtin_enableChannelsI(DDS_DomainParticipant *participant) {
    static std::once_flag once;
    std::call_once(once, [] {
        const PRESBuiltinChannelForwarder forwarder{&transformToPres, &returnPresSample, nullptr,
                                                    &DDS_BuiltinChannel_deliverI};
        PRESParticipant_setBuiltinChannelForwarder(&forwarder);
    });
    if (!PRESParticipant_enableBuiltinChannels(participant->presentation.participant, participant->ps_service,
                                               DDS_DomainParticipant_get_contentfilter_typesI(participant),
                                               participant->domain_id, participant->enabled_builtin_channels,
                                               participant)) {
        DDS_ChannelLog_exception("DDS_Builtin_enableI", OVX_LOG_ENABLE_FAILURE_s, "builtin channels");
        return false;
    }
    return true;
}

void DDS_Builtin_createChannelEndpointsI(DDS_DomainParticipant *participant) {
    const std::uint32_t sr = PRES_BUILTIN_CHANNEL_SERVICE_REQUEST;
    if ((participant->enabled_builtin_channels & sr) == sr) {
        (void)DDS_ServiceRequestChannel_createEndpointsI(participant);
    }
}

void DDS_Builtin_disableChannelsI(PRESParticipant *participant) {
    if (participant != nullptr) {
        PRESParticipant_disableBuiltinChannels(participant);
    }
}
