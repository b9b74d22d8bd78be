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
#include "src/builtin/ChannelFamily.h"
#include "src/builtinchannel/GenericMessageEndpoints.h"
#include "src/builtinchannel/ChannelForwarder.h"
#include "src/builtinchannel/ChannelReaders.h"
#include "src/builtinchannel/InstanceStateEndpoints.h"
#include "src/builtinchannel/ServiceRequestChannel.h"
#include "src/builtinchannel/TypeLookupResolver.h"
#include "src/builtinchannel/BuiltinSubscriber.h"
#include "src/domain/BuiltinService.h"
#include "src/domain/ParticipantAccess.h"
#include "src/subscription/topicquery/TopicQueryImpl.h"
#include "src/topic/ContentFilterRegistry.h"

namespace {

// Adapts the forwarder's callback shape to the transform function, whose out argument comes before
// the sample. The leading context pointer is ignored, and any nonzero result counts as success.
bool transformToPres(void *, const char *topicName, DDS_Long id, const void *sample, PRESServiceRequest *out) {
    return DDS_BuiltinChannelForwarder_transform_sample_to_pres(topicName, id, nullptr, out, sample) != 0;
}

// Counterpart of transformToPres. The service id is read from the request itself, so the request
// must still hold its serviceId when it comes back. A null request is ignored, and the result of
// the return is dropped because this callback has no way to report it.
void returnPresSample(void *, const char *topicName, PRESServiceRequest *request) {
    if (request != nullptr) {
        (void)DDS_BuiltinChannelForwarder_return_pres_sample_loan(topicName, request->serviceId, nullptr, request);
    }
}

}  // namespace

bool DDS_Builtin_enableChannelsI(DDS_DomainParticipant *participant) {
    // The hooks are installed once per process, not per participant. A second thread arriving here
    // waits in call_once until the first has finished, so neither goes on to enable channels
    // before the forwarder, the recovery listener and the type lookup asker are in place.
    static std::once_flag once;
    std::call_once(once, [] {
        const PRESBuiltinChannelForwarder forwarder{&transformToPres, &returnPresSample, nullptr,
                                                    &DDS_BuiltinChannel_deliverI,
                                                    &DDS_BuiltinChannel_serviceRequestWriterLeftI};
        PRESParticipant_setBuiltinChannelForwarder(&forwarder);
        PRESPsReader_setRecoveryListener(&DDS_InstanceStateEndpoints_onWriterRegainedI);
        DDS_TypeLookup_installAskerI();
    });
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(participant);
    if (!PRESParticipant_enableBuiltinChannels(head->core, head->ps_service,
                                               DDS_DomainParticipant_get_contentfilter_typesI(participant),
                                               head->domain_id, head->enabled_builtin_channels, participant)) {
        DDS_ChannelLog_exception("DDS_Builtin_enableI", OVX_LOG_ENABLE_FAILURE_s, "builtin channels");
        return false;
    }
    return true;
}

void DDS_Builtin_createChannelEndpointsI(DDS_DomainParticipant *participant) {
    const std::uint32_t sr = PRES_BUILTIN_CHANNEL_SERVICE_REQUEST;
    // Comparing with the whole mask, not just testing for nonzero, means every bit of the channel
    // constant must be enabled. The generic message endpoints below are created whatever the mask
    // says.
    if ((DDS_ParticipantHead_of(participant)->enabled_builtin_channels & sr) == sr) {
        (void)DDS_ServiceRequestChannel_createEndpointsI(participant);
    }
    (void)DDS_GenericMessageEndpoints_createI(participant);
}

void DDS_Builtin_disableChannelsI(PRESParticipant *participant) {
    if (participant != nullptr) {
        PRESParticipant_disableBuiltinChannels(participant);
    }
}

namespace {

// The table has static storage and is constant-initialized, so it is complete before the
// registration below runs and its address stays valid for the life of the program.
constexpr DDS_BuiltinService kBuiltinService = {
    .enableChannels = DDS_Builtin_enableChannelsI,
    .createChannelEndpoints = DDS_Builtin_createChannelEndpointsI,
    .disableChannels = DDS_Builtin_disableChannelsI,
    .lookupDiscoveryReader = DDS_Builtin_lookup_discovery_datareaderI,
    .lookupDiscoveryTopic = DDS_Builtin_lookup_discovery_topicI,
    .unbindReader = DDS_Builtin_unbind_datareaderI,
    .endUnbind = DDS_Builtin_end_unbindI,
    .deleteBuiltinEntities = DDS_DomainParticipant_delete_builtin_entitiesI,
    .builtinEntitiesDeletable = DDS_DomainParticipant_builtin_entities_deletableI,
    .releaseState = DDS_DomainParticipant_release_builtin_stateI,
    .groupCount = DDS_DomainParticipant_get_builtin_group_countI,
    .assertInstanceStateWriter = DDS_Publisher_assertInstanceStateWriter,
    .assertInstanceStateReader = DDS_Subscriber_assertInstanceStateReader,
};

// The variable exists for its initializer: the comma expression registers the table while static
// objects are being initialized, then yields true. Removing it as unused would leave the service
// unregistered.
[[maybe_unused]] const bool registered = (DDS_BuiltinService_registerI(&kBuiltinService), true);

}  // namespace
