// Enabling a participant: the transport configurator, the participant
// index with its receive ports, the core participant and service,
// discovery, liveliness, and the announcement; and the participant's answer
// to network-interface changes, which redoes the locator part of it.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/event/Deferral.h"
#include "core/clock/Clock.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Library.h"
#include "core/osapi/Utility.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/Property.h"
#include "core/disc/RtpsDiscovery.h"
#include "core/pres/service/PsRemote.h"
#include "core/pres/qos/QosPolicyTransport.h"
#include "core/reda/LockGuard.h"
#include "core/reda/LockOrder.h"
#include "core/reda/StringConvert.h"
#include "src/domain/BuiltinService.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/DomainService.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/publication/PublisherImpl.h"

using ddsparticipant::kSubmodule;

namespace {

// Helpers below log under this name too, so a failed step shows in the log as part of the enable
// call and not under the helper's own name.
constexpr const char *kEnable = "DDS_DomainParticipant_enableI";

// Has no parameters, so it is logged with a plain 0 as argument. applyAutoThrottle uses it when
// the spin count is 0.
const OVXLogMessageTemplate kAutoThrottleNotAvailable = {
    0x020F00D5,
    "The auto throttle feature is not available for this participant because clock lacks required resolution\n"};

// Accepts exactly "1", or "true" and "yes" in upper or lower case; other text such as "on" reads
// as false. A null value also reads as false, so a caller that wants a missing property to mean
// true has to test for that itself.
bool readsTrue(const char *value) {
    return value != nullptr &&
           (std::strcmp(value, "1") == 0 || strcasecmp(value, "true") == 0 || strcasecmp(value, "yes") == 0);
}

// Busy-loop rounds per microsecond, counted over about a millisecond of
// the clock; 0 when the clock cannot show that much time passing.
std::uint64_t measureSpinPerMicrosecond(OVXClock *clock) {
    // The window is one millisecond in nanoseconds. The round limit ends the loop when the clock
    // stands still; it is tested after each block of 1000, so counting stops at 4294968000 rounds
    // at the latest.
    constexpr std::uint64_t kWindowNs = 1000000;
    constexpr std::uint64_t kMaxRounds = std::uint64_t{1} << 32;
    auto nanoseconds = [](const OVXNtpTime &t) { return static_cast<std::uint64_t>(OVXNtpTime_toNanosec(t)); };
    OVXNtpTime start{};
    OVXNtpTime now{};
    if (!OVXClock_getTime(clock, &start)) {
        return 0;
    }
    // Being volatile, the counter must really be read and written in each round; a plain variable
    // would let the compiler fold the loop into one addition and leave nothing to time.
    volatile std::uint64_t rounds = 0;
    std::uint64_t elapsed = 0;
    do {
        // The clock is read once per 1000 rounds, which keeps the cost of reading it small beside
        // the spinning that is being timed.
        for (int i = 0; i < 1000; ++i) {
            rounds = rounds + 1;
        }
        // The difference below is unsigned: a reading from an earlier second would wrap to a huge
        // elapsed time and pass for a finished window, so the measurement is given up instead.
        if (!OVXClock_getTime(clock, &now) || now.sec < start.sec) {
            return 0;
        }
        elapsed = nanoseconds(now) - nanoseconds(start);
    } while (elapsed < kWindowNs && rounds < kMaxRounds);
    // Here the round limit ended the loop, not the clock. Otherwise the division below gives the
    // rate: 250000 rounds in 1000000 ns are 250 per microsecond, while 1000 rounds in 2000000 ns
    // divide to 0 and are raised to 1. At the round limit the product is about 4.3e12, well within
    // 64 bits.
    if (elapsed < kWindowNs) {
        return 0;
    }
    // A slow or crowded machine may not manage one round per microsecond;
    // the clock still worked, so it gets the smallest spin count, not the
    // 0 that means it could not be measured.
    return std::max<std::uint64_t>(1, rounds * 1000 / elapsed);
}

// The spin count is measured once per process, under the factory's lock.
void applyAutoThrottle(DDS_DomainParticipant *self, const DDS_DomainParticipantQos &qos) {
    const DDS_Property_t *p =
        DDS_PropertyQosPolicyHelper_lookup_property(&qos.property, "dds.domain_participant.auto_throttle.enable");
    // The feature has to be asked for: a missing property or a value that does not read as true
    // leaves before the factory is locked or anything is measured.
    if (p == nullptr || !readsTrue(p->value)) {
        return;
    }
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_spin_per_usec";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    const bool locked = DDS_DomainParticipantFactory_lockI(factory) == DDS_RETCODE_OK;
    if (!locked) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "lock factory");
    }
    // The flag is cleared even when the measurement gave 0, so a clock that could not be measured
    // is not tried again; later participants that ask for the feature find the stored 0 and log
    // the same message.
    if (factory->spinMeasurementPending) {
        factory->spinPerMicrosecond = static_cast<DDS_LongLong>(
            measureSpinPerMicrosecond(DDS_DomainParticipantGlobals_get_high_resolution_clock()));
        factory->spinMeasurementPending = DDS_BOOLEAN_FALSE;
    }
    // Copied before the unlock, so that the rest of the function works on its own value and does
    // not read the factory's field again.
    const DDS_LongLong spins = factory->spinPerMicrosecond;
    if (locked && DDS_DomainParticipantFactory_unlockI(factory) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unlock factory");
    }
    // Zero means that no rate could be measured. The participant is still enabled, and the service
    // simply is not given a spin count.
    if (spins == 0) {
        DDSLog_exception(kSubmodule, kEnable, kAutoThrottleNotAvailable, 0);
        return;
    }
    PRESPsService_setSpinPerMicrosecond(self->ps_service, static_cast<std::uint64_t>(spins));
}

// Static endpoint discovery names its endpoint plug-in in the discovery
// properties, whatever they named before; on a failure the names asserted
// so far are taken out again.
DDS_ReturnCode_t assertStaticEndpointDiscovery(DDS_PropertyQosPolicy *properties) {
    // Each row is a property name and its value. The last row's value is the prefix of the first
    // two names, so the plug-in's library and create function are in place before the plug-in is
    // put on the load list.
    static const char *const kNames[3][2] = {
        {"dds.discovery.endpoint.lbediscovery.library", "ovxlbedisc"},
        {"dds.discovery.endpoint.lbediscovery.create_function", "DDS_LBEDiscoveryPlugin_create"},
        {"dds.discovery.endpoint.load_plugins", "dds.discovery.endpoint.lbediscovery"},
    };
    for (int k = 0; k < 3; ++k) {
        const DDS_ReturnCode_t result =
            DDS_PropertyQosPolicyHelper_assert_property(properties, kNames[k][0], kNames[k][1], DDS_BOOLEAN_FALSE);
        if (result == DDS_RETCODE_OK) {
            continue;
        }
        const std::string failed = std::string("LBED property ") + kNames[k][0];
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE, failed.c_str());
        // Only rows before the failed one were asserted: a failure at k = 2 removes rows 0 and 1,
        // a failure at k = 0 removes nothing. A removal that fails is only a warning, and the
        // caller still gets the code of the failed assertion.
        for (int i = 0; i < k; ++i) {
            if (DDS_PropertyQosPolicyHelper_remove_property(properties, kNames[i][0]) != DDS_RETCODE_OK) {
                const std::string removed = std::string("LBED property ") + kNames[i][0];
                DDSLog_messageParamString(OVX_LOG_BIT_WARN, kSubmodule, kEnable, OVX_LOG_ANY_FAILURE_s, "remove %s",
                                          removed.c_str());
            }
        }
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE, "LBED properties");
        return result;
    }
    return DDS_RETCODE_OK;
}

// What the participant was given to find its peers and where it listens,
// for whoever follows its start-up in the log; nothing here fails enabling.
void logPeersAndLocators(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantPresentation_log_peers_and_locators";
    // Tested first, so that no text is built when this log level is off.
    if (!DDSLog_isEnabled(OVX_LOG_BIT_LOCAL, kSubmodule)) {
        return;
    }
    // The joined peers and each locator text have to fit 1024 bytes with the terminating zero. A
    // single peer is cut to 210 characters, so one very long entry cannot crowd out the others.
    constexpr std::size_t kBufferSize = 1024;
    constexpr std::size_t kPeerMax = 210;
    std::string peers;
    const DDS_StringSeq &list = self->discovery.peers;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&list); ++i) {
        const char *peer = DDS_StringSeq_get(&list, i);
        if (peer == nullptr) {
            continue;
        }
        const std::string entry = std::string(peer, strnlen(peer, kPeerMax)) + ",";
        // An entry that does not fit is cut and ends the list. With 1000 characters collected and
        // an entry of 50, its first 23 are appended, which makes 1023 and leaves room for the
        // zero.
        if (peers.size() + entry.size() > kBufferSize - 1) {
            peers.append(entry, 0, kBufferSize - 1 - peers.size());
            break;
        }
        peers += entry;
    }
    // Every complete entry brought its own comma, so the last one is taken off here. A list that
    // was cut may end in the middle of a name and then keeps all its characters.
    if (!peers.empty() && peers.back() == ',') {
        peers.pop_back();
    }
    if (!peers.empty()) {
        DDSLog_paramString(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, "Participant with initial peers: %s.\n",
                           peers.c_str());
    }
    const DDS_DomainParticipantPresentation &pres = self->transports.presentation;
    const struct {
        const PRESLocatorQosPolicy *list;
        const char *format;
        const char *what;
    } kLists[] = {
        {&pres.metatraffic_unicast_locators, "Participant with metatraffic unicast locators %s.\n",
         "metatraffic unicast locators string"},
        {&pres.metatraffic_multicast_locators, "Participant with metatraffic multicast locators %s.\n",
         "metatraffic multicast locators string"},
        {&pres.default_unicast_locators, "Participant with default unicast locators %s.\n",
         "default unicast locators string"},
    };
    // A list that yields an empty text gets no log line. The first list that cannot be converted
    // ends the logging, since the function has no result to pass on.
    for (const auto &l : kLists) {
        char text[kBufferSize] = {};
        if (!PRESLocatorQosPolicy_toString(l.list, text, sizeof(text))) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, l.what);
            return;
        }
        if (text[0] != '\0') {
            DDSLog_paramString(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, l.format, text);
        }
    }
}

// The transport configurator enabled with the "dds.transport." and
// "dds.discovery." properties of the participant's QoS (the caller keeps the
// two lists alive while the configurator may read them).
DDS_ReturnCode_t configureTransports(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos,
                                     DDS_PropertyQosPolicy *transportProperties,
                                     DDS_PropertyQosPolicy *discoveryProperties, REDAWorker *worker) {
    // The steps form one chain: the first failure leaves its code in result and the later steps
    // are skipped. The order matters, because the QoS must be filled before its properties are
    // picked out, and the discovery properties must be complete before the configurator gets them.
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (DDS_DomainParticipantPresentation_get_qos(&self->transports.presentation, self, qos, worker) != 0) {
        DDSLog_exception(kSubmodule, kEnable, DDS_LOG_GET_FAILURE_s, "participant QoS");
        // Whatever code the QoS query returned, the caller sees this one; the later steps of the
        // chain pass on their own codes.
        result = DDS_RETCODE_OUT_OF_RESOURCES;
    } else if ((result = DDS_PropertyQosPolicyHelper_get_properties(&qos->property, &transportProperties->value,
                                                                    "dds.transport.")) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_GET_FAILURE_s, "transport properties from property qos");
    } else if ((result = DDS_PropertyQosPolicyHelper_get_propertiesI(
                    &qos->property, &discoveryProperties->value, "dds.discovery.",
                    "DDS_PropertyQosPolicyHelper_get_properties", DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE,
                    DDS_BOOLEAN_FALSE)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_GET_FAILURE_s, "discovery-plugin properties from property qos");
    } else if ((self->discovery.discovery_config.builtin_discovery_plugins & DDS_DISCOVERYCONFIG_BUILTIN_DPSE) != 0 &&
               (result = assertStaticEndpointDiscovery(discoveryProperties)) != DDS_RETCODE_OK) {
        // Logged.
    } else if ((result = DDS_DomainParticipantConfigurator_enable(&self->transports.configurator, self,
                                                                  transportProperties, discoveryProperties, worker)) !=
               DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ANY_FAILURE_s, "enable transport configurator");
    }
    return result;
}

// The participant index and its receive ports; once they are held the
// transports stay (*undoTransports false).
DDS_ReturnCode_t reserveParticipantIndex(DDS_DomainParticipant *self, REDAWorker *worker, bool *undoTransports) {
    DDS_DomainParticipantPresentation &pres = self->transports.presentation;
    // A working copy: the reservation gets its address and may put another number in it. The
    // participant's own participant_id changes only at the end, after a reservation that counts as
    // a success.
    DDS_Long index = self->transports.participant_id;
    using enum DDS_PortReservation;
    DDS_PortReservation reserved =
        DDS_DomainParticipantPresentation_reserve_participant_index_entryports(&pres, &index, worker);
    // Starts as null so that the test below can tell an unusable shared memory plug-in from none
    // at all; without a plug-in to remove, a second try would meet the same transports and is not
    // made.
    OVXNetioTransportPlugin *shmem = nullptr;
    if (reserved == FAILED &&
        !OVXNetioConfiguratorUtil_isShmemPluginValid(self->transports.configurator.netio_configurator, &shmem,
                                                     worker) &&
        shmem != nullptr) {
        // A host without usable shared memory (a missing or read-only
        // segment file system, as in many containers) still has its
        // network: the participant goes on without that transport.
        DDS_DomainParticipantPresentation_release_all_entryportsI(&pres, true, worker);
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_EMPTY_TEMPLATE,
                         "Unusable shared memory transport. For a more in-depth explanation of the possible "
                         "problem and solution, please visit the shared-memory section of docs/participant.md\n");
        // The plug-in is taken out after the ports were given back and before the second try,
        // which would otherwise run into the same unusable transport again.
        DDS_DomainParticipantConfigurator_removeTransportI(&self->transports.configurator, shmem, worker);
        // The second try starts from the configured value again, because the first one may have
        // left a different number in index.
        index = self->transports.participant_id;
        reserved = DDS_DomainParticipantPresentation_reserve_participant_index_entryports(&pres, &index, worker);
    }
    // This warning comes with either kind of index. With a given index it is all that happens and
    // enabling goes on without a locator; with an automatic index the error below follows.
    if (reserved == NO_LOCATOR) {
        DDSLog_paramString(OVX_LOG_BIT_WARN, kSubmodule, kEnable,
                           "There are no valid locators for use by this participant. Please validate that a "
                           "valid transport is available for use by the participant and check your "
                           "DDS_TransportUnicastQosPolicy and DDS_TransportMulticastQosPolicy settings. \n");
    }
    // The two errors separate a given index, where the user has to choose another, from an
    // automatic one, where the configuration is to be checked. The note on changing interfaces is
    // added only when the automatic index failed for want of a locator.
    if (reserved == FAILED && pres.participant_id_given) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kEnable,
                           "Participant index %d is in use or led to an invalid port calculation. PLEASE SPECIFY "
                           "A DIFFERENT PARTICIPANT INDEX.\n",
                           static_cast<int>(index));
    } else if (reserved == FAILED || (reserved == NO_LOCATOR && !pres.participant_id_given)) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kEnable,
                           "Automatic participant index failed to initialize. PLEASE VERIFY CONSISTENT "
                           "TRANSPORT / DISCOVERY CONFIGURATION. %s\n",
                           reserved == NO_LOCATOR ? "\n  [NOTE: If the participant is running on a machine where the "
                                                    "network interfaces can change, you should manually set wire "
                                                    "protocol's participant id]"
                                                  : "");
    }
    // A given index may go on without locators: it is known even when no interface is up, and the
    // interface callback later uses it to update the locators. An automatic index that had no
    // locator fails here.
    if (reserved == FAILED || (reserved == NO_LOCATOR && !pres.participant_id_given)) {
        return DDS_RETCODE_ERROR;
    }
    // Stored for onNetworkInterfaceChanged, which passes this index on when it updates the
    // locators.
    self->transports.participant_id = index;
    *undoTransports = false;
    return DDS_RETCODE_OK;
}

// The core participant enabled on the locators the transports gave; the
// enable-contained flag goes to *enableContained.
DDS_ReturnCode_t enableCoreParticipant(DDS_DomainParticipant *self, DDS_Long *enableContained, REDAWorker *worker) {
    DDS_DomainParticipantPresentation &pres = self->transports.presentation;
    // Only warned: the participant still works with what it has.
    if (pres.default_unicast_locators.count == 0) {
        DDSLog_warn(kSubmodule, kEnable, OVX_LOG_ANY_s, "no default unicast locators\n");
    }
    // Either kind of metatraffic locator is enough to stay silent; the warning needs both lists to
    // be empty.
    if (pres.metatraffic_unicast_locators.count == 0 && pres.metatraffic_multicast_locators.count == 0) {
        DDSLog_warn(kSubmodule, kEnable, OVX_LOG_ANY_s, "no locators for discovery\n");
    }
    // Both arrays below have this size, and it is also passed to the query as the maximum, so the
    // query and the arrays have to change together.
    constexpr DDS_Long kTransportInfoMax = 16;
    DDS_Long count = 0;
    OVXNetioTransportInfo infos[kTransportInfoMax];
    // In place: enabling allocates nothing it could not answer for.
    PRESTransportInfo transportInfo[kTransportInfoMax];
    DDS_Long kept = 0;
    // A limit of 0 or less skips the query, and a failed query is not an error: in both cases kept
    // stays 0 and the core is given a null list.
    if (self->limits.transport_info_list_max_length > 0 &&
        OVXNetioConfigurator_getTransportInfo(pres.netio_configurator, infos, &count, kTransportInfoMax, worker)) {
        // Bounded by what was found and by the configured limit: with three transports and a limit
        // of 2, the first two are kept.
        for (DDS_Long i = 0; i < count && i < self->limits.transport_info_list_max_length; ++i) {
            transportInfo[kept++] = PRESTransportInfo{infos[i].classId, infos[i].messageSizeMax};
        }
    }
    if (!PRESParticipant_enable(pres.participant, enableContained, &pres.default_unicast_locators,
                                &pres.metatraffic_unicast_locators, &pres.metatraffic_multicast_locators, kept,
                                kept > 0 ? transportInfo : nullptr, worker)) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ENABLE_FAILURE_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    logPeersAndLocators(self);
    return DDS_RETCODE_OK;
}

// What runs on the enabled core participant: the publish/subscribe
// service, liveliness (unless a property keeps it off), the locator ping,
// the builtin channels, and the core's own last step.
DDS_ReturnCode_t enableServices(DDS_DomainParticipant *self, const DDS_DomainParticipantQos &qos, REDAWorker *worker) {
    // Filled in by the service when enabling it does not succeed. A false answer alone does not
    // fail the step: the reason is translated first, and one that translates to OK lets enabling
    // go on.
    std::uint32_t reason = 0;
    if (!PRESPsService_enable(self->ps_service, &reason, worker) &&
        ddsparticipant::coreReason(reason) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ENABLE_FAILURE_s, "service");
        return ddsparticipant::coreReason(reason);
    }
    // Liveliness is on by default, the opposite of auto throttle: a missing property enables it,
    // and a value that does not read as true, "0" for example, keeps it off.
    const DDS_Property_t *liveliness =
        DDS_PropertyQosPolicyHelper_lookup_property(&qos.property, "dds.domain_participant.auto_enable_liveliness");
    if ((liveliness == nullptr || readsTrue(liveliness->value)) &&
        !PRESInterParticipant_enable(self->discovery.liveliness.inter_participant, worker)) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ENABLE_FAILURE_s, "liveliness");
        return DDS_RETCODE_ERROR;
    }
    // The channel is optional; a participant that has none passes this step.
    if (self->discovery.locator_ping_channel != nullptr &&
        !PRESLocatorPingChannel_enable(self->discovery.locator_ping_channel, worker)) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ENABLE_FAILURE_s, "locator ping");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_BuiltinService_getI()->enableChannels(self)) {
        return DDS_RETCODE_ERROR;
    }
    // Comes after the service, liveliness, the ping and the builtin channels; if one of them
    // fails, the function has returned and this step is not reached.
    if (!PRESParticipant_postEnable(self->transports.presentation.participant, worker)) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ANY_FAILURE_s, "PRESParticipant_postEnable");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The steps under the entity lock; the enable-contained flag goes to
// *enableContained.
DDS_ReturnCode_t enableSteps(DDS_DomainParticipant *self, REDAWorker *worker, DDS_Long *enableContained,
                             bool *undoTransports) {
    DDS_DomainParticipantQos *qos =
        OVXOsapiHeap_allocateStructure<DDS_DomainParticipantQos>("struct DDS_DomainParticipantQos");
    // Nothing has been touched yet, so the direct return leaves *undoTransports as the caller set
    // it, false, and the transports are not disabled. After this point there is a single exit,
    // which the cleanup at the end depends on.
    if (qos == nullptr) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_CREATION_FAILURE_s, "participant qos");
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantQos_initialize(qos);
    // Both lists are initialized before the first step that can fail, so they can be finalized at
    // the end however far configureTransports got.
    DDS_PropertyQosPolicy transportProperties;
    DDS_PropertyQosPolicy_initialize(&transportProperties);
    DDS_PropertyQosPolicy discoveryProperties;
    DDS_PropertyQosPolicy_initialize(&discoveryProperties);
    *undoTransports = true;
    // From here each step runs only while result is OK. The undo flag was raised just before,
    // because a failure in this step can leave transports partly enabled; reserveParticipantIndex
    // lowers it once the index is held.
    DDS_ReturnCode_t result = configureTransports(self, qos, &transportProperties, &discoveryProperties, worker);
    if (result == DDS_RETCODE_OK) {
        result = reserveParticipantIndex(self, worker, undoTransports);
    }
    if (result == DDS_RETCODE_OK) {
        // Needs the QoS that configureTransports filled and the service that takes the spin count.
        // It returns nothing: trouble with the throttle is logged and does not stop enabling.
        applyAutoThrottle(self, *qos);
    }
    if (result == DDS_RETCODE_OK && !DDS_DomainParticipantDiscovery_enableI(self, worker)) {
        result = DDS_RETCODE_ERROR;
    }
    if (result == DDS_RETCODE_OK) {
        result = enableCoreParticipant(self, enableContained, worker);
    }
    if (result == DDS_RETCODE_OK) {
        result = enableServices(self, *qos, worker);
    }
    // The core keeps the receive ports it opened at enable; the index's
    // unicast claim is given back on every path.
    if (result != DDS_RETCODE_OK && *undoTransports) {
        // Reached when configuring the transports or reserving the index failed. After a
        // successful reservation the flag is down, and a later failure does not come through here.
        DDS_DomainParticipantPresentation_release_all_entryportsI(&self->transports.presentation, true, worker);
    }
    DDS_PropertyQosPolicy_finalize(&transportProperties);
    DDS_PropertyQosPolicy_finalize(&discoveryProperties);
    DDS_DomainParticipantQos_finalize(qos);
    OVXOsapiHeap_freeStructure(qos);
    *undoTransports = *undoTransports && result != DDS_RETCODE_OK;
    // The caller reads the flag after it has left the exclusive area and then disables the
    // configurator, so the flag is true only for a failure before the index was held.
    return result;
}

// The context here is the receiver itself, while the thread functions below get the participant;
// enableI puts both pointers into the same listener record.
void receiveDatagram(void *context, const DDS_Octet *data, DDS_Long length, const OVXNetioLocator *source,
                     DDS_UnsignedLong) {
    // Empty datagrams are dropped. The test also keeps a negative length from becoming a huge size
    // in the cast below.
    if (length > 0) {
        // The datagram's listener calls run once its dispatch is over.
        const OVXEventDeferralScope deferrals;
        MIGRtpsMessageReceiver_receive(static_cast<MIGRtpsMessageReceiver *>(context), data,
                                       static_cast<std::size_t>(length), source);
    }
}

// Gives the worker of the thread that calls it. The service and the wire discovery keep this
// function with the participant as its context, so the participant has to outlive both; teardown
// ends them before it finalizes the record.
REDAWorker *workerOfThread(void *participant) {
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(
        static_cast<DDS_DomainParticipant *>(participant)->globals);
}

// A receive thread's worker is made as it starts, not while its first
// datagram waits.
void startReceiveThread(void *participant) { workerOfThread(participant); }

// The receiver exists before the entry ports open, with the participant's
// own prefix, so that its first datagrams are already recognized as its own.
DDS_ReturnCode_t makeRtpsReceiver(DDS_DomainParticipant *self) {
    // A receiver can be left from an earlier enable that failed later on. It already carries this
    // participant's prefix, so it is used again and not registered twice.
    if (self->transports.rtps_receiver != nullptr) {
        return DDS_RETCODE_OK;
    }
    MIGRtpsMessageReceiver *receiver = MIGRtpsMessageReceiver_new();
    if (receiver == nullptr) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_CREATION_FAILURE_s, "RTPS message receiver");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const MIGRtpsGuidPrefix prefix = MIGRtpsGuid_prefix(self->guid);
    const std::uint32_t added = MIGRtpsMessageReceiver_addParticipant(receiver, &prefix);
    if (added != PRES_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ANY_FAILURE_s, "register participant with RTPS receiver");
        // The participant does not hold the receiver yet, so it is deleted here; a receiver that
        // could not be registered never gets into the participant's field.
        MIGRtpsMessageReceiver_delete(receiver);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // From here the participant owns the receiver. Destruction moves the pointer into its parts,
    // and teardown deletes it after the wire discovery that uses it.
    self->transports.rtps_receiver = receiver;
    return DDS_RETCODE_OK;
}

// Discovery with other processes starts once the receiver and the
// transports serve the participant; without participant discovery (or
// without transports) it stays within the process.
// False when discovery on the wire was due and could not start (logged).
bool startWireDiscovery(DDS_DomainParticipant *self, REDAWorker *worker) {
    DDS_DomainParticipantDiscovery &d = self->discovery;
    // The first participant discovery plug-in takes precedence over the second, and the choice
    // further down follows the same order. Without either, base is null and no wire discovery is
    // started.
    DISCSimpleParticipantDiscoveryBasePlugin *base = d.spdp_plugin != nullptr    ? d.spdp_plugin->base
                                                     : d.spdp2_plugin != nullptr ? d.spdp2_plugin->base
                                                                                 : nullptr;
    // These cases count as success: discovery already runs, for instance after an earlier enable
    // that failed later, or there is nothing to run it on. Only a creation that was tried and
    // failed gives false.
    if (d.wire != nullptr || base == nullptr || d.plugin_manager == nullptr ||
        OVXNetioConfigurator_getTransportCount(self->transports.configurator.netio_configurator) == 0) {
        return true;
    }
    DDS_Long messageSize = 0;
    if (!OVXNetioConfigurator_getMinMaxMessageSize(self->transports.configurator.netio_configurator, 0, &messageSize,
                                                   worker)) {
        messageSize = 0;
    }
    // Value-initialized, so a publish mode whose plug-in is absent or cannot be queried below
    // keeps its initial value.
    DISCRtpsDiscoveryProperty property{};
    property.participant = self->transports.presentation.participant;
    property.manager = d.plugin_manager;
    property.participantPlugin = base;
    property.endpointDiscovery = d.sedp_enabled != DDS_BOOLEAN_FALSE;
    property.service = self->ps_service;
    // The receiver and the transports are only lent to discovery, which is why teardown deletes
    // the discovery object before both.
    property.receiver = self->transports.rtps_receiver;
    property.transports = self->transports.configurator.netio_configurator;
    property.workerOfThread = workerOfThread;
    property.workerContext = self;
    // A failed query was set to 0 above and a value below 0 becomes 0 here, so the cast to an
    // unsigned size never yields a huge limit.
    property.maxMessageSize = messageSize > 0 ? static_cast<std::size_t>(messageSize) : 0;
    if (d.spdp_plugin != nullptr) {
        DISCSimpleParticipantDiscoveryPluginProperty spdp{};
        if (DISCSimpleParticipantDiscoveryPlugin_getProperty(d.spdp_plugin, &spdp)) {
            property.participantPublishMode = spdp.participantStateWriter.publishMode;
        }
    } else {
        // Reached only with a second plug-in: base was not null, and the first plug-in is.
        DISCSimpleParticipantDiscoveryPlugin2Property spdp2{};
        if (DISCSimpleParticipantDiscoveryPlugin2_getProperty(d.spdp2_plugin, &spdp2)) {
            property.participantPublishMode = spdp2.participantConfigurationWriter.publishMode;
        }
    }
    // Entry 0 of the announcer modes belongs to publications and entry 1 to subscriptions; both
    // are left alone when there is no endpoint discovery plug-in.
    DISCSimpleEndpointDiscoveryPluginProperty sedp{};
    if (d.sedp_plugin != nullptr && DISCSimpleEndpointDiscoveryPlugin_getProperty(d.sedp_plugin, &sedp)) {
        property.announcerPublishMode[0] = sedp.publicationWriter.publishMode;
        property.announcerPublishMode[1] = sedp.subscriptionWriter.publishMode;
    }
    // Kept in the participant's discovery record, where a later call finds it and returns early
    // and from where teardown deletes it.
    d.wire = DISCRtpsDiscovery_new(&property, worker);
    if (d.wire == nullptr) {
        DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ENABLE_FAILURE_s, "discovery with other processes");
    }
    return d.wire != nullptr;
}

}  // namespace

// Moves the participant from disabled through enabling to enabled, or back to disabled on failure.
// Index, ports, core and services are set up inside the table's exclusive area; the receive
// threads, wire discovery and interface listeners follow outside it, because installing them can
// wait for threads that need the area. Result carries the first failure past the remaining steps
// to the one place that sets the final state. The entity must be a participant, as the cast does
// not check it.
DDS_ReturnCode_t DDS_DomainParticipant_enableI(DDS_Entity *entity) {
    auto *self = reinterpret_cast<DDS_DomainParticipant *>(entity);
    REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(self->globals);
    OVXOsapiActivityGuard activity(0, "ENABLE");
    // Returning directly is possible only because the state has not been changed yet.
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, kEnable, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    {
        // A second caller waits for an enable under way to finish (the
        // leaf mutex is held only around the state, never across the wait's
        // sleep or an exclusive area).
        std::unique_lock<std::mutex> lock(*self->life.enable_mutex);
        // The predicate is tested again after each wake-up, so a spurious one does no harm. A
        // caller that waited for an enable which failed finds the state disabled and makes its own
        // attempt.
        self->life.enable_changed->wait(lock, [self] { return self->life._enabledStatus != DDS_PARTICIPANT_ENABLING; });
        if (self->life._enabledStatus == DDS_PARTICIPANT_ENABLED) {
            return DDS_RETCODE_OK;
        }
        // Set under the same lock as the test, so one thread at a time gets past this point. From
        // here on no path may return early: the state has to be settled below, or later callers
        // would wait for ever.
        self->life._enabledStatus = DDS_PARTICIPANT_ENABLING;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Asked before the exclusive area is entered, so that an illegal call, reported with its own
    // code, never tries to take it.
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->table_ea, nullptr, worker)) {
        DDSLog_exception(kSubmodule, kEnable, DDS_LOG_ILLEGAL_OPERATION, 0);
        result = DDS_RETCODE_ILLEGAL_OPERATION;
    } else {
        result = makeRtpsReceiver(self);
    }
    DDS_Long enableContained = 0;
    if (result == DDS_RETCODE_OK) {
        REDALockGuard table(worker, self->table_ea);
        if (!table.held()) {
            DDSLog_exception(kSubmodule, kEnable, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "DomainParticipant");
            result = DDS_RETCODE_ERROR;
        } else {
            // Starts as false, so that an enable that fails before it touches the transports does
            // not disable them.
            bool undoTransports = false;
            result = enableSteps(self, worker, &enableContained, &undoTransports);
            // Released by hand, because the guard would otherwise last until the end of this block
            // and the configurator would be disabled inside the area.
            table.release();
            if (undoTransports) {
                DDS_DomainParticipantConfigurator_disable(&self->transports.configurator, worker);
            }
        }
    }
    // Each step runs only if the one before it succeeded: receive threads, then the service's path
    // to other processes, then wire discovery, which is handed the same receiver and transports.
    if (result == DDS_RETCODE_OK) {
        // Outside the area too: installing waits for the receive threads.
        const OVXNetioReceiveListener receive{receiveDatagram, self->transports.rtps_receiver, startReceiveThread,
                                              self};
        // A participant some of whose threads could not start (the
        // machine's thread limit) would be deaf, or lose its peers, while
        // every call answers OK: it fails, and deletion stops what started.
        // The endpoints' data path to other processes uses the receiver and
        // the transports from here on.
        if (!DDS_DomainParticipant_set_receive_listenerI(self, &receive)) {
            DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ENABLE_FAILURE_s, "receive threads");
            result = DDS_RETCODE_OUT_OF_RESOURCES;
        } else if (!PRESPsService_attachRtps(self->ps_service, self->transports.rtps_receiver,
                                             self->transports.configurator.netio_configurator, workerOfThread, self) ||
                   !startWireDiscovery(self, worker)) {
            result = DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    if (result == DDS_RETCODE_OK) {
        // The interface listeners go on outside the area: their callback enters it.
        if (!DDS_DomainParticipantConfigurator_installListenersI(
                &self->transports.configurator, &self->transports.network_interface_listener, worker)) {
            DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ENABLE_FAILURE_s, "network interface tracking");
            result = DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    // Enabling can no longer fail: the secure channel and the contained entities are logged when
    // they go wrong, but result stays OK and the participant becomes enabled.
    if (result == DDS_RETCODE_OK) {
        // The outside discovery plug-ins hear of it holding nothing.
        DISCPluginManager_notifyLocalParticipantEnabled(self->discovery.plugin_manager, worker);
        // Peers authenticate before any endpoint of the participant is
        // announced.
        if (DDS_DomainParticipantSecurity_enableI(self, worker) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ENABLE_FAILURE_s, "secure channel");
        }
        // The flag was set by the core when it was enabled. This covers the core's entities; the
        // topics, subscribers and publishers of the DDS layer follow at the end, once the state is
        // enabled.
        if (enableContained &&
            !PRESParticipant_enableAllEntities(self->transports.presentation.participant, 0, worker)) {
            DDSLog_exception(kSubmodule, kEnable, OVX_LOG_ENABLE_FAILURE_s, "contained entities");
        }
        const MIGRtpsGuid &guid = self->guid;
        DDSLog_paramString(OVX_LOG_BIT_LOCAL, kSubmodule, kEnable,
                           "Local participant (GUID: 0x%08X,0x%08X,0x%08X:0x%08X).\n", guid.hostId, guid.appId,
                           guid.instanceId, guid.objectId);
    }
    {
        // Success and failure both pass through here. Going back to disabled lets a later call try
        // again, and what the failed attempt left, such as the receiver, is found and used then.
        REDALeafLock lock(*self->life.enable_mutex);
        self->life._enabledStatus = result == DDS_RETCODE_OK ? DDS_PARTICIPANT_ENABLED : DDS_PARTICIPANT_DISABLED;
    }
    // Several callers may be waiting, and all of them have to look at the new state. The lock is
    // already released, so a woken thread does not run straight into it.
    self->life.enable_changed->notify_all();
    // These run after the state has become enabled, and with neither the enable mutex nor the
    // exclusive area held by this function.
    if (result == DDS_RETCODE_OK) {
        DDS_BuiltinService_getI()->createChannelEndpoints(self);
        DDS_DomainService_participantEnabledI(self);
    }
    // Topics come first because readers and writers refer to them. Without the flag the contained
    // entities are left for the application to enable.
    if (result == DDS_RETCODE_OK && enableContained) {
        DDS_DomainParticipant_enable_topicsI(self);
        DDS_DomainParticipant_enable_subscribersI(self);
        DDS_DomainParticipant_enable_publishersI(self);
    }
    return result;
}

// ---- Interface changes -----------------------------------------------------------------------------

void DDS_DomainParticipant_onNetworkInterfaceChanged(void *listenerData, OVXNetioTransportPlugin *,
                                                     const OVXNetioInterfaceEvent *event) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_onNetworkInterfaceChanged";
    auto *self = static_cast<DDS_DomainParticipant *>(listenerData);
    // A cheap first test without a lock, which spares an inactive participant the delay below. It
    // is repeated inside the exclusive area, since the state can change in between.
    if (self == nullptr || event == nullptr || !ddsparticipant::isEnabled(self)) {
        return;
    }
    char address[72];
    // An address that cannot be printed is logged as empty text; the text serves only the log, so
    // the change is still handled.
    if (!KLUV_Transport_Address_to_string(event->address, address, sizeof(address))) {
        address[0] = '\0';
    }
    DDSLog_paramString(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, "Network interface %s %s.\n", address,
                       event->kind == OVX_NETIO_INTERFACE_EVENT_ADDED ? "added" : "removed");
    // The wait comes before the exclusive area is taken, so other threads can use the participant
    // meanwhile; a delay of 0 or less goes straight on.
    if (self->transports.network_interface_event_notification_delay > 0) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(self->transports.network_interface_event_notification_delay));
    }
    REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(self->globals);
    // Destruction sets its flag inside this same area. So either this callback sees the flag and
    // does nothing, or destruction waits at that point until the update is finished.
    const REDALockGuard table(worker, self->table_ea);
    if (!table.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "DomainParticipant");
        return;
    }
    // Destruction may have begun while this callback waited for the area.
    if (!self->life.destroying && ddsparticipant::isEnabled(self) &&
        !DDS_DomainParticipantPresentation_update_participant_locatorsI(&self->transports.presentation, self,
                                                                        self->transports.participant_id, worker)) {
        // The update works from the participant's index and current transports and takes nothing
        // from the event, so added and removed interfaces go the same way. A failure is only
        // logged, as the callback has no result.
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "update participant locators");
    }
}
