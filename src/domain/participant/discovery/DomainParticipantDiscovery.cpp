// Discovery of a participant: the core plug-in manager with the simple
// participant and endpoint discovery plug-ins made from the QoS, the peers
// the participant announces itself to, liveliness, the remote participants
// discovery has found, and ignoring them.
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockOrder.h"
#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_string.h"
#include "core/osapi/Guid.h"
#include "src/builtin/BuiltinTopicKey.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/infrastructure/value/Duration.h"
#include "src/publication/FlowController.h"
#include "src/publication/PublisherImpl.h"

using ddsparticipant::aliasListOf;
using ddsparticipant::baseOf;
using ddsparticipant::guidFromHandle;
using ddsparticipant::handleFromGuid;
using ddsparticipant::kSubmodule;

namespace ddsparticipant {

// Writes the aliases into out as one comma-separated string. The buffer must have room for
// PRES_ALIAS_LIST_MAX_LENGTH + 1 characters. It is terminated before anything else happens, and a
// failed conversion clears it again, so the caller finds either the whole list or an empty string,
// never a part of one.
void aliasListOf(char *out, const DDS_StringSeq *aliases) {
    out[0] = '\0';
    if (DDS_StringSeq_get_length(aliases) > 0 &&
        DDS_StringSeq_to_delimited_string(aliases, out, PRES_ALIAS_LIST_MAX_LENGTH + 1, ',') != DDS_RETCODE_OK) {
        out[0] = '\0';
    }
}

// The SPDP plug-in's base comes first when both plug-ins exist, because creation hands that same
// base to the second plug-in's constructor. Shutdown therefore goes through this single base. The
// result is null when neither plug-in was made.
DISCSimpleParticipantDiscoveryBasePlugin *baseOf(const DDS_DomainParticipantDiscovery *d) {
    if (d->spdp_plugin != nullptr) {
        return d->spdp_plugin->base;
    }
    return d->spdp2_plugin != nullptr ? d->spdp2_plugin->base : nullptr;
}

}  // namespace ddsparticipant

namespace {

constexpr const char *kInitialize = "DDS_DomainParticipantDiscovery_initialize";

// Returns false in every case, so that a step can be written as "result || discoveryFail(name)":
// the failure is logged and the whole expression becomes the new value of ok.
bool discoveryFail(const char *what) {
    DDSLog_exception(kSubmodule, kInitialize, OVX_LOG_CREATION_FAILURE_s, what);
    return false;
}

// A builtin writer of the discovery plug-ins from its policies (a NULL
// lifecycle keeps the property's).
// An asynchronous builtin writer publishes through the participant's flow
// controller of that name (created before discovery); a synchronous one
// through none.
void toBuiltinWriter(DISCBuiltinWriterProperty *w, const DDS_DomainParticipantQos *qos,
                     const DDS_RtpsReliableWriterProtocol_t &protocol, const DDS_LatencyBudgetQosPolicy &latency,
                     const DDS_WriterDataLifecycleQosPolicy *lifecycle, const DDS_AllocationSettings_t &pool,
                     const DDS_PublishModeQosPolicy &mode, const DDS_FlowControllerLookupI &flowControllers) {
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&protocol, &w->protocol);
    // Cleared first so that a synchronous writer is left without a flow controller. Only the
    // asynchronous branch below looks one up by name through flowControllers.
    w->publishMode.flow_controller = nullptr;
    if (mode.kind == DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
        DDS_PublishModeQosPolicy_to_presentation_qos_policy(&mode, &w->publishMode, &flowControllers);
    }
    w->transportPriority = qos->discovery.metatraffic_transport_priority;
    ddsparticipant::aliasListOf(w->aliasList, &qos->discovery.enabled_transports);
    DDS_Duration_to_ntp_time(&latency.duration, &w->latencyBudget);
    // Without a lifecycle policy the three lifecycle fields keep what the property's initializer
    // gave them. The SPDP participant state writer is the one caller that passes none.
    if (lifecycle != nullptr) {
        w->dataLifecycle.autodisposeUnregisteredInstances = lifecycle->autodispose_unregistered_instances;
        DDS_Duration_to_ntp_time(&lifecycle->autopurge_unregistered_instances_delay,
                                 &w->dataLifecycle.autopurgeUnregisteredInstancesDelay);
        DDS_Duration_to_ntp_time(&lifecycle->autopurge_disposed_instances_delay,
                                 &w->dataLifecycle.autopurgeDisposedInstancesDelay);
    }
    // The third value is the growth step. It is fixed at 1 here and the policy's incremental_count
    // is not used, unlike the tables of the plug-in manager, which take it over.
    w->pool = PRESAllocationSettings{pool.initial_count, pool.max_count, 1};
}

// A template because the policies passed in need only share these six field names, not a type. The
// initializer is positional, so the order of the values must follow the order of the fields in
// DISCFragmentationSettings.
template <typename Limits>
void toFragmentation(DISCFragmentationSettings *f, const Limits &l) {
    *f = DISCFragmentationSettings{l.disable_fragmentation_support, l.initial_fragmented_samples,
                                   l.max_fragmented_samples,        l.max_fragmented_samples_per_remote_writer,
                                   l.max_fragments_per_sample,      l.dynamically_allocate_fragmented_samples};
}

// A builtin reader; samples are the remote endpoints of one kind (NULL: the
// property's own pools).
void toBuiltinReader(DISCBuiltinReaderProperty *r, const DDS_DomainParticipantQos *qos,
                     const DDS_RtpsReliableReaderProtocol_t &protocol, const DDS_AllocationSettings_t *samples) {
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&protocol, &r->protocol);
    r->transportPriority = qos->discovery.metatraffic_transport_priority;
    ddsparticipant::aliasListOf(r->aliasList, &qos->discovery.enabled_transports);
    // The participant-level readers pass no sample allocation and stop here with the pool sizes of
    // their property. Only the publication and subscription readers of endpoint discovery go on to
    // be sized from the resource limits.
    if (samples == nullptr) {
        return;
    }
    const DDS_AllocationSettings_t &remote = qos->resource_limits.remote_participant_allocation;
    r->remoteParticipantPool = PRESAllocationSettings{remote.initial_count, remote.max_count, 1};
    // Room for two samples per remote endpoint. A negative maximum means unlimited and stays -1,
    // and so does one whose double would not fit in 32 bits: 100 gives 200, 1073741823 gives
    // 2147483646, and 1073741824 gives -1.
    const DDS_Long doubled = samples->max_count < 0 || samples->max_count > INT32_MAX / 2 ? -1 : samples->max_count * 2;
    r->samplePool = PRESAllocationSettings{samples->initial_count, doubled, 1};
    // Shares the pool among the remote participants, rounding up so that the shares together cover
    // it. With 200 samples and at most 64 participants this is (200 + 63) / 64 = 4. An unlimited
    // or zero pool gives -1, and without a positive participant limit one participant may take the
    // whole pool.
    r->maxSamplesPerRemoteParticipant = doubled < 1            ? -1
                                        : remote.max_count > 0 ? (doubled + remote.max_count - 1) / remote.max_count
                                                               : doubled;
}

// Fills the part of the property that both participant discovery plug-ins have in common. On false
// the property is only partly filled and must not be used; the reason is already logged here, and
// the caller adds which plug-in it was for.
bool toBaseProperty(DISCSimpleParticipantDiscoveryBasePluginProperty *b, const DDS_DomainParticipantQos *qos) {
    const DDS_DiscoveryConfigQosPolicy &c = qos->discovery_config;
    b->metatrafficTransportPriority = qos->discovery.metatraffic_transport_priority;
    aliasListOf(b->enabledTransports, &qos->discovery.enabled_transports);
    b->acceptUnknownPeers = qos->discovery.accept_unknown_peers;
    // One policy value feeds both this count and the one used on enable, so the two cannot be set
    // apart through the QoS.
    b->initialAnnouncements = c.initial_participant_announcements;
    b->announcementsOnEnable = c.initial_participant_announcements;
    b->newRemoteParticipantAnnouncements = c.new_remote_participant_announcements;
    const bool spdp2 = (c.builtin_discovery_plugins & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2) != 0;
    // The separate announcement period counts only when the SPDP2 bit is set and the value is not
    // the marker of -1 seconds and 0 nanoseconds; otherwise the liveliness assert period is used.
    // With SPDP2, an announcement period of 10 s and an assert period of 30 s, the result is 10 s;
    // with the marker it is 30 s. The choice depends on the mask and not on the plug-in being
    // built, so when both plug-ins are enabled they get the same period.
    const DDS_Duration_t &period =
        spdp2 && !(c.participant_announcement_period.sec == -1 && c.participant_announcement_period.nanosec == 0)
            ? c.participant_announcement_period
            : c.participant_liveliness_assert_period;
    DDS_Duration_to_ntp_time(&period, &b->announcementPeriod);
    DDS_Duration_to_ntp_time(&c.min_initial_participant_announcement_period, &b->minInitialAnnouncementPeriod);
    DDS_Duration_to_ntp_time(&c.max_initial_participant_announcement_period, &b->maxInitialAnnouncementPeriod);
    // An infinite period is passed on as zero instead of being converted. This is the only period
    // in the property treated this way.
    if (DDS_Duration_is_infiniteI(&c.default_domain_announcement_period)) {
        b->defaultDomainAnnouncementPeriod = OVXNtpTime{0, 0};
    } else {
        DDS_Duration_to_ntp_time(&c.default_domain_announcement_period, &b->defaultDomainAnnouncementPeriod);
    }
    DDS_Duration_to_ntp_time(&c.participant_liveliness_assert_period, &b->participantLivelinessAssertPeriod);
    DDS_Duration_to_ntp_time(&c.participant_liveliness_lease_duration, &b->participantLivelinessLeaseDuration);
    DDS_Duration_to_ntp_time(&c.dns_tracker_polling_period, &b->dnsTrackerPollingPeriod);
    const DDS_DomainParticipantResourceLimitsQosPolicy &r = qos->resource_limits;
    b->participantPropertyListMaxLength = r.participant_property_list_max_length;
    b->participantPropertyStringMaxLength = r.participant_property_string_max_length;
    b->transportInfoListMaxLength = r.transport_info_list_max_length;
    const DDS_AllocationSettings_t &remote = r.remote_participant_allocation;
    b->remoteParticipantPool = PRESAllocationSettings{remote.initial_count, remote.max_count, 1};
    // Only the maximum is doubled; the initial count stays as it is. A negative maximum is passed
    // on as -1, since doubling it would give -2: a limit of 32 becomes 64, and -1 remains -1.
    b->remoteParticipantDoublePool =
        PRESAllocationSettings{remote.initial_count, remote.max_count < 0 ? -1 : remote.max_count * 2, 1};
    if (DDS_DomainParticipantResourceLimitsQosPolicy_to_sdp_property(&r, &b->limits) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kInitialize, OVX_LOG_ANY_FAILURE_s, "resource limits QoS");
        return false;
    }
    const DDS_Long padding = static_cast<DDS_Long>(qos->type_support.cdr_padding_kind);
    // The kind is passed on as a plain integer, so anything outside 0 to 2 is refused here and
    // fails the creation of the participant's discovery.
    if (padding < 0 || padding > 2) {
        DDSLog_exception(kSubmodule, kInitialize, OVX_LOG_INVALID_s, "cdr_padding_kind (unknown kind)");
        return false;
    }
    b->cdrPaddingKind = padding;
    DDS_Boolean optimization = DDS_BOOLEAN_FALSE;
    // The optimization is on only when the lookup succeeds and yields true. The && makes sure the
    // lookup has written the variable before it is read, and a lookup that fails counts as off.
    b->rtpsDiscoveryOptimization =
        DDS_PropertyQosPolicyHelper_lookup_boolean_property(
            &qos->property, &optimization, "dds.participant.discovery_config.enable_rtps_discovery_optimization",
            DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
        optimization;
    return true;
}

// The domain tag from the property list, or null when it is absent or empty, so that both cases
// mean no tag. The pointer leads into the QoS and is valid only as long as that property is left
// unchanged.
const char *domainTagOf(const DDS_DomainParticipantQos *qos) {
    const DDS_Property_t *tag =
        DDS_PropertyQosPolicyHelper_lookup_property(&qos->property, "dds.domain_participant.domain_tag");
    return tag != nullptr && tag->value != nullptr && tag->value[0] != '\0' ? tag->value : nullptr;
}

}  // namespace

// Builds the record in the order of its dependencies: peers and copied policies, then the plug-in
// manager, then the participant plug-ins, and endpoint discovery last, since each plug-in is given
// the manager. Every step runs only while ok holds. After a failure everything built so far is
// taken down again and the record is back to its empty state, so the caller has nothing to clean
// up.
bool DDS_DomainParticipantDiscovery_initialize(DDS_DomainParticipantDiscovery *self, DDS_DomainId_t domainId,
                                               DDS_DomainParticipant *participant, const DDS_DomainParticipantQos *qos,
                                               PRESParticipant *core, REDAExclusiveArea *tableEA, OVXEvent *event,
                                               REDAWorker *worker) {
    const DDS_FlowControllerLookupI flowControllers = DDS_DomainParticipant_get_flowcontroller_lookupI(participant);
    *self = DDS_DomainParticipantDiscovery{};
    // The policy and the sequence are initialized before the first step that can fail, because the
    // failure path at the end finalizes both whatever was reached.
    DDS_DiscoveryConfigQosPolicy_initialize(&self->discovery_config);
    DDS_StringSeq_initialize(&self->peers);
    self->peer_state = DDS_DomainParticipantPeers_new();
    const DDS_UnsignedLong mask = qos->discovery_config.builtin_discovery_plugins;
    // Either of two bits, 0 or 3, turns this on: a mask of 0x8 is enough, while 0x2 is not.
    self->spdp_enabled = (mask & 0x9u) != 0;
    self->spdp2_enabled = (mask & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2) != 0;
    self->sedp_enabled = (mask & DDS_DISCOVERYCONFIG_BUILTIN_SEDP) != 0;
    self->pa_client_enabled = (mask & DDS_DISCOVERYCONFIG_BUILTIN_EDS) != 0;
    // From here on ok carries the outcome. The && skips each later step once one has failed, so a
    // later failure cannot hide the first.
    bool ok = self->peer_state != nullptr || discoveryFail("peers");
    ok = ok && (DDS_DiscoveryConfigQosPolicy_copy(&self->discovery_config, &qos->discovery_config) != nullptr ||
                discoveryFail("DiscoveryConfigQosPolicy_copy"));
    if (ok && DDS_StringSeq_copy(&self->peers, &qos->discovery.initial_peers) == nullptr) {
        ok = discoveryFail("initial peers");
    }
    if (ok) {
        // The core is told whether any initial peer is an RTPS one before the manager and the
        // plug-ins are created. Reading the peers needs the highest participant index, which is
        // worked out from the well-known ports.
        PRESParticipant_setHasRtpsInitialPeer(
            core, DDS_DiscoveryQosPolicy_initialPeersContainsRtpsPeer(
                      &qos->discovery, DDS_DomainParticipantPresentation_get_max_participant_indexI(
                                           &qos->wire_protocol.rtps_well_known_ports)) != DDS_BOOLEAN_FALSE);
        const DDS_DomainParticipantResourceLimitsQosPolicy &r = qos->resource_limits;
        // Turns an allocation policy and a bucket count into a table size. Here the policy's own
        // incremental_count is kept.
        auto table = [](const DDS_AllocationSettings_t &a, DDS_Long buckets) {
            return PRESTableSizing{a.initial_count, a.max_count, a.incremental_count, buckets};
        };
        DISCPluginManagerProperty property = DISC_PLUGIN_MANAGER_PROPERTY_DEFAULT;
        // The three ids are read from the core participant, here and for the participant plug-ins
        // below, so that all of them speak for the same RTPS participant.
        property.hostId = PRESParticipant_getHostId(core);
        property.appId = PRESParticipant_getAppId(core);
        property.instanceId = PRESParticipant_getInstanceId(core);
        property.domainId = domainId;
        // This points into qos and is not a copy made here, so qos has to stay alive and unchanged
        // at least through the creation call below.
        property.domainTag = domainTagOf(qos);
        property.endpointPluginRedundancyLevel = qos->discovery_config.endpoint_plugin_redundancy_level;
        property.pluginInfoParameterMaxLength = r.plugin_info_parameter_max_length;
        property.remoteParticipantTable = table(r.remote_participant_allocation, r.remote_participant_hash_buckets);
        property.remoteWriterTable = table(r.remote_writer_allocation, r.remote_writer_hash_buckets);
        property.remoteReaderTable = table(r.remote_reader_allocation, r.remote_reader_hash_buckets);
        property.ignoreDefaultDomainAnnouncements = qos->discovery_config.ignore_default_domain_announcements;
        property.endpointDiscoveryEnabled = qos->discovery.enable_endpoint_discovery;
        // The one table area is passed for both area arguments, as it is for every plug-in below.
        // The manager must exist before the plug-ins, which receive it, and is deleted after them.
        self->plugin_manager = DISCPluginManager_new(core, event, tableEA, tableEA, &property, worker);
        ok = self->plugin_manager != nullptr || discoveryFail("plug-in manager");
    }
    // The pa_client bit brings in this plug-in even when neither of the SPDP bits is set. The
    // spdp_enabled flag therefore does not tell whether spdp_plugin exists; only the pointer does.
    if (ok && (self->spdp_enabled || self->pa_client_enabled)) {
        DISCSimpleParticipantDiscoveryPluginProperty spdp;
        DISCSimpleParticipantDiscoveryPluginProperty_initialize(&spdp);
        ok = toBaseProperty(&spdp.base, qos) || discoveryFail("SPDP Property");
        if (ok) {
            spdp.announcesParticipantState = 1;
            spdp.hostId = PRESParticipant_getHostId(core);
            spdp.appId = PRESParticipant_getAppId(core);
            spdp.instanceId = PRESParticipant_getInstanceId(core);
            const DDS_DiscoveryConfigQosPolicy &c = qos->discovery_config;
            // The null lifecycle keeps the property's lifecycle values. The writer's pool is sized
            // by the number of remote participants.
            toBuiltinWriter(&spdp.participantStateWriter, qos, c.participant_state_writer,
                            c.participant_state_writer_latency_budget, nullptr,
                            qos->resource_limits.remote_participant_allocation, c.participant_state_writer_publish_mode,
                            flowControllers);
            // No sample allocation is given, so the pools set by the property's initializer stay
            // in force. Only protocol, priority, transports and fragmentation come from the QoS.
            toBuiltinReader(&spdp.participantProxyReader, qos, c.participant_proxy_reader, nullptr);
            toFragmentation(&spdp.participantProxyReader.fragmentation,
                            c.participant_proxy_reader_fragmentation_resource_limits);
            self->spdp_plugin = DISCSimpleParticipantDiscoveryPlugin_new(nullptr, core, self->plugin_manager, 0, 0,
                                                                         tableEA, tableEA, &spdp, worker);
            ok = self->spdp_plugin != nullptr || discoveryFail("simple participant discovery plugin");
        }
    }
    // Must come after the SPDP block, because the constructor below takes the base of that plug-in
    // when there is one.
    if (ok && self->spdp2_enabled) {
        DISCSimpleParticipantDiscoveryPlugin2Property spdp2;
        DISCSimpleParticipantDiscoveryPlugin2Property_initialize(&spdp2);
        ok = toBaseProperty(&spdp2.base, qos) || discoveryFail("SPDP2 Property");
        if (ok) {
            const DDS_DiscoveryConfigQosPolicy &c = qos->discovery_config;
            // No latency budget policy is used for the configuration writer, so a zero budget is
            // passed to the common helper.
            const DDS_LatencyBudgetQosPolicy noLatency{{0, 0}};
            toBuiltinWriter(&spdp2.participantConfigurationWriter, qos, c.participant_configuration_writer, noLatency,
                            &c.participant_configuration_writer_data_lifecycle,
                            qos->resource_limits.remote_participant_allocation,
                            c.participant_configuration_writer_publish_mode, flowControllers);
            toBuiltinReader(&spdp2.participantConfigurationReader, qos, c.participant_configuration_reader, nullptr);
            toFragmentation(&spdp2.participantConfigurationReader.fragmentation,
                            c.participant_configuration_reader_resource_limits);
            spdp2.hostId = PRESParticipant_getHostId(core);
            spdp2.appId = PRESParticipant_getAppId(core);
            spdp2.instanceId = PRESParticipant_getInstanceId(core);
            // With both plug-ins enabled the second is given the first one's base; alone it gets
            // null. This is why finalization deletes the second plug-in before the first.
            self->spdp2_plugin = DISCSimpleParticipantDiscoveryPlugin2_new(
                self->spdp_plugin != nullptr ? self->spdp_plugin->base : nullptr, core, self->plugin_manager, 0, 0,
                tableEA, tableEA, &spdp2, worker);
            ok = self->spdp2_plugin != nullptr || discoveryFail("simple participant discovery plugin 2.0");
        }
    }
    // As with SPDP, the pa_client bit alone is enough to create endpoint discovery, so sedp_plugin
    // can exist while sedp_enabled is false.
    if (ok && (self->sedp_enabled || self->pa_client_enabled)) {
        DISCSimpleEndpointDiscoveryPluginProperty sedp = DISC_SIMPLE_ENDPOINT_DISCOVERY_PLUGIN_PROPERTY_DEFAULT;
        sedp.hostId = PRESParticipant_getHostId(core);
        sedp.appId = PRESParticipant_getAppId(core);
        const DDS_DiscoveryConfigQosPolicy &c = qos->discovery_config;
        const DDS_DomainParticipantResourceLimitsQosPolicy &r = qos->resource_limits;
        // The readers receive what other participants announce, so they are sized by remote
        // endpoints: publications by the remote writer limit, subscriptions by the remote reader
        // limit. The writers below announce this participant's own endpoints and are sized by the
        // local limits.
        toBuiltinReader(&sedp.publicationReader, qos, c.publication_reader, &r.remote_writer_allocation);
        toFragmentation(&sedp.publicationReader.fragmentation, c.publication_reader_resource_limits);
        toBuiltinReader(&sedp.subscriptionReader, qos, c.subscription_reader, &r.remote_reader_allocation);
        toFragmentation(&sedp.subscriptionReader.fragmentation, c.subscription_reader_resource_limits);
        toBuiltinWriter(&sedp.publicationWriter, qos, c.publication_writer, c.publication_writer_latency_budget,
                        &c.publication_writer_data_lifecycle, r.local_writer_allocation,
                        c.publication_writer_publish_mode, flowControllers);
        toBuiltinWriter(&sedp.subscriptionWriter, qos, c.subscription_writer, c.subscription_writer_latency_budget,
                        &c.subscription_writer_data_lifecycle, r.local_reader_allocation,
                        c.subscription_writer_publish_mode, flowControllers);
        // A failure here does not leave the block. The rest of the property is still filled in,
        // and the test of ok before the constructor keeps the plug-in from being made.
        if (DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(
                &c.asynchronous_publisher, &sedp.asynchronousPublisher) != DDS_RETCODE_OK) {
            ok = discoveryFail("discovery QoS to SEDP property");
        }
        // The property replaces the policy's threshold when it reads as an
        // integer.
        DDS_Long threshold = c.endpoint_type_object_lb_serialization_threshold;
        // Starts from the policy's value, and is taken over only when the lookup both succeeds and
        // reports the property as present. In any other case the policy's threshold stands.
        DDS_Long fromProperty = threshold;
        bool present = false;
        if (ddsparticipant::longProperty(
                &qos->property, "dds.participant.discovery_config.endpoint_type_object_lb_serialization_threshold",
                &fromProperty, &present) &&
            present) {
            threshold = fromProperty;
        }
        sedp.relyOnSpdpOnly = qos->discovery_config.sedp_rely_on_spdp_only;
        sedp.typeObjectLbSerializationThreshold = threshold;
        // The writer's property list gets a floor of 19: a limit of 10 is raised to 19, while 32
        // is kept. The reader's list below is passed on without a floor.
        sedp.writerPropertyListMaxLength = qos->resource_limits.writer_property_list_max_length < 19
                                               ? 19
                                               : qos->resource_limits.writer_property_list_max_length;
        sedp.readerPropertyListMaxLength = qos->resource_limits.reader_property_list_max_length;
        if (ok) {
            self->sedp_plugin =
                DISCSimpleEndpointDiscoveryPlugin_new(core, tableEA, tableEA, &sedp, self->plugin_manager, worker);
            ok = self->sedp_plugin != nullptr || discoveryFail("SEDP initialize");
        }
    }
    // Teardown works on a half-built record because the reset at the top left every plug-in
    // pointer null, and both functions skip null plug-ins. Shutdown has to run before
    // finalization, as it does for a complete record.
    if (!ok) {
        DDS_DomainParticipantDiscovery_shutdownI(self, worker);
        DDS_DomainParticipantDiscovery_finalizeI(self, worker);
    }
    return ok;
}

// Stops discovery without freeing anything; the plug-ins stay allocated until finalization. It
// goes against the order of creation, endpoint discovery first and the manager last. The flag is
// set before the work starts, so a repeated call does nothing and returns true, even if the first
// one reported a failure.
bool DDS_DomainParticipantDiscovery_shutdownI(DDS_DomainParticipantDiscovery *self, REDAWorker *worker) {
    if (self->shut_down) {
        return true;
    }
    self->shut_down = DDS_BOOLEAN_TRUE;
    // The tracker's callback reaches the participant: it goes first.
    DDS_DomainParticipantPeers_stopTracker(self->peer_state);
    bool ok = true;
    if (self->sedp_plugin != nullptr) {
        // The call stands to the left of && so that it is made whatever ok holds. In this way a
        // failure in one part does not keep the later parts from being shut down, and the result
        // still ends up false.
        ok = DISCSimpleEndpointDiscoveryPlugin_shutdown(self->sedp_plugin, worker) && ok;
    }
    // One shutdown covers participant discovery: baseOf picks the SPDP base, or the SPDP2 base
    // when there is no SPDP plug-in.
    if (DISCSimpleParticipantDiscoveryBasePlugin *base = baseOf(self)) {
        ok = DISCSimpleParticipantDiscoveryBasePlugin_shutdown(base, worker, 0) && ok;
    }
    if (self->plugin_manager != nullptr) {
        ok = DISCPluginManager_shutdown(self->plugin_manager, worker) && ok;
    }
    return ok;
}

// Frees what creation built. It does not shut anything down itself, so the caller must have called
// the shutdown function first, which also stopped the peers' DNS tracker. A null record is
// accepted.
void DDS_DomainParticipantDiscovery_finalizeI(DDS_DomainParticipantDiscovery *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    DDS_DomainParticipantPeers_delete(self->peer_state);
    if (self->sedp_plugin != nullptr) {
        DISCSimpleEndpointDiscoveryPlugin_delete(self->sedp_plugin, worker);
    }
    // Before the SPDP plug-in, whose base this one may have been given at creation. The manager
    // follows last because all the plug-ins were created with it.
    if (self->spdp2_plugin != nullptr) {
        DISCSimpleParticipantDiscoveryPlugin2_delete(self->spdp2_plugin, worker);
    }
    if (self->spdp_plugin != nullptr) {
        DISCSimpleParticipantDiscoveryPlugin_delete(self->spdp_plugin, worker);
    }
    if (self->plugin_manager != nullptr) {
        DISCPluginManager_delete(self->plugin_manager, worker);
    }
    // Policy and sequence release their memory before the record is overwritten, since the reset
    // drops the pointers to it. The reset also clears shut_down and the plug-in pointers, so
    // nothing stale is left to be used.
    DDS_DiscoveryConfigQosPolicy_finalize(&self->discovery_config);
    DDS_StringSeq_finalize(&self->peers);
    *self = DDS_DomainParticipantDiscovery{};
}

// ---- Liveliness and locator ping -------------------------------------------------------------------

bool DDS_DomainParticipantLiveliness_initialize(DDS_DomainParticipantLiveliness *self,
                                                const DDS_DomainParticipantQos *qos, PRESParticipant *core,
                                                REDAExclusiveArea *tableEA, REDAWorker *worker) {
    *self = DDS_DomainParticipantLiveliness{nullptr, qos->resource_limits.inter_participant_data_max_length};
    // Begins with the library's defaults, so any field not set below keeps its default value.
    PRESInterParticipantProperty property = PRES_INTER_PARTICIPANT_PROPERTY_DEFAULT;
    property.metatrafficTransportPriority = qos->discovery.metatraffic_transport_priority;
    aliasListOf(property.aliasList, &qos->discovery.enabled_transports);
    property.dataMaxLength = qos->resource_limits.inter_participant_data_max_length;
    // Only the reliable kind gives a reliable reader; any other value of the policy gives a
    // best-effort one.
    property.readerReliable =
        qos->discovery_config.participant_message_reader_reliability_kind == DDS_RELIABLE_RELIABILITY_QOS;
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&qos->discovery_config.participant_message_writer,
                                                        &property.writer);
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&qos->discovery_config.participant_message_reader,
                                                       &property.reader);
    self->inter_participant =
        PRESInterParticipant_new(core, PRESParticipant_getFacade(core), tableEA, tableEA, &property, worker);
    // On failure the record keeps a null inter_participant, though its data_max_length is already
    // set. The caller should go by the return value.
    if (self->inter_participant == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantLiveliness_initialize", OVX_LOG_CREATION_FAILURE_s,
                         "inter participant");
        return false;
    }
    return true;
}

// Checks both periods before it creates anything. When one of them is refused, *channel is not
// written; when the creation itself fails, it is null.
bool DDS_DomainParticipantLocatorPing_initialize(PRESLocatorPingChannel **channel, const DDS_DomainParticipantQos *qos,
                                                 PRESParticipant *core, REDAExclusiveArea *tableEA,
                                                 REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantLocatorPing_initialize";
    const DDS_DiscoveryConfigQosPolicy &c = qos->discovery_config;
    struct Period {
        const DDS_Duration_t *value;
        const char *name;
    };
    for (const Period &p :
         {Period{&c.locator_reachability_assert_period, "locator_reachability_assert_period"},
          Period{&c.locator_reachability_change_detection_period, "locator_reachability_change_detection_period"}}) {
        // Each period must be finite, above zero and at most 31536000 seconds, which is 365 days.
        // One nanosecond passes, and so does the limit exactly; the limit plus one nanosecond is
        // refused. The log names the policy field at fault.
        const DDS_Duration_t &d = *p.value;
        const bool positive = d.sec > 0 || (d.sec == 0 && d.nanosec > 0);
        const bool bounded = d.sec < 31536000 || (d.sec == 31536000 && d.nanosec == 0);
        if (DDS_Duration_is_infiniteI(&d) || !positive || !bounded) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_s, p.name);
            return false;
        }
    }
    PRESLocatorPingChannelProperty property{};
    DDS_Duration_to_ntp_time(&c.locator_reachability_assert_period, &property.assertPeriod);
    DDS_Duration_to_ntp_time(&c.locator_reachability_change_detection_period, &property.changeDetectionPeriod);
    const DDS_AllocationSettings_t &remote = qos->resource_limits.remote_participant_allocation;
    property.remoteParticipantAllocation =
        PRESAllocationSettings{remote.initial_count, remote.max_count, remote.incremental_count};
    // Remote locators get the same sizing as remote participants, as the QoS values read here hold
    // no separate limit for them.
    property.remoteLocatorAllocation = property.remoteParticipantAllocation;
    property.enabled = 1;
    property.transportPriority = qos->discovery.metatraffic_transport_priority;
    *channel = PRESLocatorPingChannel_new(core, PRESParticipant_getFacade(core), tableEA, tableEA, &property, worker);
    if (*channel == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "locator ping channel");
        return false;
    }
    return true;
}

// Asserts the participant's own liveliness in the core, then that of its writers. The participant
// must be enabled, and the call must be legal in the current context; otherwise the code from that
// check is returned unchanged.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_assert_liveliness(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_assert_liveliness";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "ASSERT LIVELINESS");
    const DDS_ReturnCode_t check = ddsparticipant::checkEnabledAndLegal(self, worker, METHOD_NAME);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    if (!PRESParticipant_assertLiveliness(self->transports.presentation.participant, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "assert liveliness");
        return DDS_RETCODE_ERROR;
    }
    // Reached only when the participant's own assertion succeeded, so after an error the writers
    // have not been asserted by this call.
    DDS_DomainParticipant_assert_writers_livelinessI(self, worker);
    return DDS_RETCODE_OK;
}

// ---- Discovered participants -------------------------------------------------------------------------

namespace {

// The sample of a discovery record, owned by the caller: the builtin
// topic's transform fills a scratch sample with heap buffers of its own,
// which is then copied into the caller's.
bool fillParticipantData(DDS_ParticipantBuiltinTopicData *out, const DISCParticipantRecord &record) {
    DDS_ParticipantBuiltinTopicData scratch;
    if (!DDS_ParticipantBuiltinTopicData_initialize(&scratch)) {
        return false;
    }
    // The copy runs only if the transform succeeded, so out is left untouched when the transform
    // fails.
    const bool filled = DDS_ParticipantBuiltinTopicDataTransform_NoPool(&scratch, &record, nullptr) &&
                        DDS_ParticipantBuiltinTopicData_copy(out, &scratch);
    // Runs after success and failure alike, since the transform may have allocated some buffers
    // before it failed. These buffers are released on their own, before the scratch sample is
    // finalized.
    DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&scratch);
    DDS_ParticipantBuiltinTopicData_finalize(&scratch);
    return filled;
}

}  // namespace

std::vector<MIGRtpsGuid> DDS_DomainParticipantDiscovery_remoteParticipantGuidsI(DISCPluginManager *manager) {
    std::vector<MIGRtpsGuid> guids;
    // Without a manager the list is empty, so callers may pass the record's pointer without
    // testing it first.
    if (manager == nullptr) {
        return guids;
    }
    // The table may grow between the two calls: ask again until it fits.
    DDS_Long count = 0;
    // Each round offers four slots more than the count last reported, starting with four. With 10
    // participants the first round has 4 slots and learns 10, and the second has 14 and fits. The
    // spare slots leave room for a few that are found in between.
    do {
        guids.resize(static_cast<std::size_t>(count) + 4);
        DISCPluginManager_getRemoteParticipantGuids(manager, guids.data(), static_cast<DDS_Long>(guids.size()), &count);
    } while (static_cast<std::size_t>(count) > guids.size());
    // Cuts off the unused slots, which would otherwise look like participants with an empty GUID.
    guids.resize(static_cast<std::size_t>(count));
    return guids;
}

// The common body of the three lists: the fully discovered remote
// participants (partial false) or the partially discovered ones, all or
// only those of a subject name. Without security no remote participant
// carries a subject name.
DDS_ReturnCode_t DDS_DomainParticipant_getDiscoveredParticipantsWithParams(DDS_DomainParticipant *self,
                                                                           DDS_InstanceHandleSeq *participant_handles,
                                                                           DDS_Boolean fromSubjectName,
                                                                           const char *subjectName,
                                                                           DDS_Boolean partial) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_getDiscoveredParticipantsWithParams";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (participant_handles == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "participant_handles");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, fromSubjectName ? "GET DISCOVERED %s FROM SUBJECT NAME" : "GET DISCOVERED %s",
                                   "DP");
    const DDS_ReturnCode_t check = ddsparticipant::checkEnabledAndLegal(self, worker, METHOD_NAME);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    // Tested only after the enabled check, so a participant that is not enabled reports that
    // first, even if the subject name is missing too.
    if (fromSubjectName && subjectName == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "subject_name\n");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DISCPluginManager *manager = self->discovery.plugin_manager;
    // The GUIDs are a snapshot taken without holding any record. Each one is looked up again
    // below, and a participant that has left since then is skipped without an error.
    const std::vector<MIGRtpsGuid> guids = DDS_DomainParticipantDiscovery_remoteParticipantGuidsI(manager);
    std::vector<DDS_InstanceHandle_t> handles;
    for (const MIGRtpsGuid &guid : guids) {
        DISCParticipantRecordRef ref{};
        if (!DISCPluginManager_getRemoteParticipant(manager, &guid, &ref)) {
            continue;  // lost meanwhile
        }
        // The flag is copied out before the reference is released, because the record may not be
        // read after that.
        const bool isPartial = ref.record->partialConfiguration != 0;
        DISCParticipantRecordRef_release(&ref);
        // A participant is listed when its state is the one asked for. A query by subject name
        // matches none, so it succeeds with an empty sequence.
        if (isPartial == (partial != DDS_BOOLEAN_FALSE) && !fromSubjectName) {
            handles.push_back(handleFromGuid(guid));
        }
    }
    const DDS_Long found = static_cast<DDS_Long>(handles.size());
    const bool owned = DDS_InstanceHandleSeq_has_ownership(participant_handles);
    // Only a sequence that owns its memory is enlarged. One with loaned memory keeps the maximum
    // it came with, which may be too small for the result.
    if (owned && DDS_InstanceHandleSeq_get_maximum(participant_handles) < found &&
        !DDS_InstanceHandleSeq_set_maximum(participant_handles, found)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_ERROR;
    }
    const DDS_Long room = DDS_InstanceHandleSeq_get_maximum(participant_handles);
    // Stores as many as fit. With 5 found and a loaned sequence of 3, the first 3 handles are
    // stored, the length becomes 3 and the call returns DDS_RETCODE_OUT_OF_RESOURCES, so the
    // caller can use the part it got.
    const DDS_Long stored = found < room ? found : room;
    DDS_InstanceHandleSeq_set_length(participant_handles, stored);
    for (DDS_Long i = 0; i < stored; ++i) {
        *DDS_InstanceHandleSeq_get_reference(participant_handles, i) = handles[static_cast<std::size_t>(i)];
    }
    if (stored < found) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "sequence out of space");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participants(
    DDS_DomainParticipant *self, DDS_InstanceHandleSeq *participant_handles) {
    return DDS_DomainParticipant_getDiscoveredParticipantsWithParams(self, participant_handles, DDS_BOOLEAN_FALSE,
                                                                     nullptr, DDS_BOOLEAN_FALSE);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_partially_discovered_participants(
    DDS_DomainParticipant *self, DDS_InstanceHandleSeq *participant_handles) {
    return DDS_DomainParticipant_getDiscoveredParticipantsWithParams(self, participant_handles, DDS_BOOLEAN_FALSE,
                                                                     nullptr, DDS_BOOLEAN_TRUE);
}

// A null subject_name is refused by the common body. Any other name gives DDS_RETCODE_OK with no
// handles, whatever participants have been discovered.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participants_from_subject_name(
    DDS_DomainParticipant *self, DDS_InstanceHandleSeq *participant_handles, const char *subject_name) {
    return DDS_DomainParticipant_getDiscoveredParticipantsWithParams(self, participant_handles, DDS_BOOLEAN_TRUE,
                                                                     subject_name, DDS_BOOLEAN_FALSE);
}

// Has no successful outcome: valid arguments end in DDS_RETCODE_PRECONDITION_NOT_MET for an
// unknown participant and in DDS_RETCODE_UNSUPPORTED for a known one. Neither subject_name nor
// *subject_name_size is written.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participant_subject_name(
    DDS_DomainParticipant *self, char *subject_name, DDS_UnsignedLong *subject_name_size,
    const DDS_InstanceHandle_t *participant_handle) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_discovered_participant_subject_name";
    (void)subject_name;
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (participant_handle == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "discovered_participant_handle is NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "GET DISCOVERED %s SUBJECT NAME", "DP");
    const MIGRtpsGuid guid = guidFromHandle(*participant_handle);
    // Finds the first thing wrong with the arguments, in this order: a nil handle, a GUID whose
    // entity id is not that of a participant, a missing size. Only that one is logged.
    const char *bad =
        participant_handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL ? "discovered_participant_handle is NIL\n"
        : guid.objectId != MIG_RTPS_ENTITYID_PARTICIPANT ? "discovered_participant_handle does not correspond to a DP\n"
        : subject_name_size == nullptr                   ? "subject_name_size\n"
                                                         : nullptr;
    if (bad != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, bad);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t check = ddsparticipant::checkEnabledAndLegal(self, worker, METHOD_NAME);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    DISCParticipantRecordRef ref{};
    if (!DISCPluginManager_getRemoteParticipant(self->discovery.plugin_manager, &guid, &ref)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                         "Remote participant subject name because %s.\n", "the participant was not found");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The record was needed only to tell an unknown participant from a known one, so the reference
    // is given back at once.
    DISCParticipantRecordRef_release(&ref);
    // Subject names come from authentication, which needs the security plug-ins.
    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                     "Remote participant subject name because %s.\n",
                     "the Authentication Plugin does not support the operation");
    return DDS_RETCODE_UNSUPPORTED;
}

// Copies what discovery holds about one remote participant into the caller's sample. Arguments are
// checked before the enabled state, so a bad handle is reported even on a participant that is not
// enabled.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participant_data(
    DDS_DomainParticipant *self, DDS_ParticipantBuiltinTopicData *participant_data,
    const DDS_InstanceHandle_t *participant_handle) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_discovered_participant_data";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (participant_data == nullptr || participant_handle == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         participant_data == nullptr ? "participant_data" : "participant_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const MIGRtpsGuid guid = guidFromHandle(*participant_handle);
    // A handle of a writer or reader also converts to a GUID; comparing the entity id keeps it
    // from being looked up as a participant.
    if (participant_handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL || guid.objectId != MIG_RTPS_ENTITYID_PARTICIPANT) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "participant_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The worker itself is not used further; the call only makes sure that this thread can have
    // one.
    if (ddsparticipant::workerOf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "GET DISCOVERED %s DATA", "DP");
    if (!ddsparticipant::isEnabled(self)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    DISCParticipantRecordRef ref{};
    // A participant without a plug-in manager knows no others, so this case gives the same answer
    // as an unknown GUID.
    if (self->discovery.plugin_manager == nullptr ||
        !DISCPluginManager_getRemoteParticipant(self->discovery.plugin_manager, &guid, &ref)) {
        DDSLog_warn(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "discovered_participant_data");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The copy is made while the reference is held, because the record may go away once it is
    // released. The sample then belongs to the caller and does not depend on the record.
    const bool filled = fillParticipantData(participant_data, *ref.record);
    DISCParticipantRecordRef_release(&ref);
    // Every failure to fill the sample, whether in its setup, the transform or the copy, is
    // reported as DDS_RETCODE_OUT_OF_RESOURCES.
    if (!filled) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "participant data");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}
