// Internal operations of the transport and discovery policies: the
// consistency checks and comparisons that the entity QoS operations call,
// and the helpers that the locator conversions share.
#pragma once

#include "core/netio/Configurator.h"
#include "dds_c/dds_c_qos_discovery.h"
#include "dds_c/dds_c_qos_transport.h"

DDS_Boolean DDS_TransportSelectionQosPolicy_is_consistentI(const DDS_TransportSelectionQosPolicy *self);

DDS_Boolean DDS_TransportUnicastQosPolicy_is_consistentI(const DDS_TransportUnicastQosPolicy *self);
DDS_Boolean DDS_TransportUnicastQosPolicy_is_equalI(const DDS_TransportUnicastQosPolicy *left,
                                                    const DDS_TransportUnicastQosPolicy *right, DDS_Boolean report);

DDS_Boolean DDS_TransportMulticastQosPolicy_is_consistentI(const DDS_TransportMulticastQosPolicy *self);
DDS_Boolean DDS_TransportMulticastSettingsSeq_is_equalI(const DDS_TransportMulticastSettingsSeq *left,
                                                        const DDS_TransportMulticastSettingsSeq *right,
                                                        const char *caller_name, DDS_Boolean report);

DDS_Boolean DDS_TransportMulticastMappingQosPolicy_is_consistentI(const DDS_TransportMulticastMappingQosPolicy *self);
DDS_Boolean DDS_TransportMulticastMappingSeq_is_equalI(const DDS_TransportMulticastMappingQosPolicy *left,
                                                       const DDS_TransportMulticastMappingQosPolicy *right,
                                                       DDS_Boolean report);

DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_consistentI(const DDS_TransportEncapsulationQosPolicy *self);
DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_equalI(const DDS_TransportEncapsulationQosPolicy *left,
                                                          const DDS_TransportEncapsulationQosPolicy *right);

// Whether some installed transport can take a discovery peer or multicast
// receive address ("transport://address"; what names which). When none
// can, logs once that it is skipped (a builtin transport the participant did not install is a
// normal choice, so only an alias no transport has is a warning) and
// answers false.
bool DDS_DiscoveryPeer_is_reachableI(OVXNetioConfigurator *configurator, const char *locator, const char *what,
                                     const char *method);

// What an enabled participant lends the conversions that compute an
// endpoint's own locators.
struct DDS_EndpointTransportContextI {
    OVXNetioConfigurator *configurator;
    DDS_Long domain_id;
    DDS_Long participant_index;
    const DDS_RtpsWellKnownPorts_t *well_known_ports;
    REDAWorker *worker;
};

// An endpoint's own unicast locators, shared by writers and readers: when
// unicast names settings or selection names transports, locators receives
// them (at most max, on the endpoint's enabled_transports); once it holds
// any, *uses_participant is cleared. A failure logs
// "!determine unicast transport locators" under submodule and method.
DDS_ReturnCode_t DDS_TransportUnicastQosPolicy_to_endpoint_locatorsI(
    const DDS_TransportUnicastQosPolicy *unicast, const DDS_TransportSelectionQosPolicy *selection,
    PRESLocatorQosPolicy *locators, DDS_Long max, const char *enabled_transports,
    const DDS_EndpointTransportContextI &transports, DDS_Boolean meta_entity, DDS_Long *uses_participant,
    DDS_UnsignedLong submodule, const char *method);

DDS_Boolean DDS_WireProtocolQosPolicy_is_consistentI(const DDS_WireProtocolQosPolicy *self, DDS_Long domain_id);
DDS_Boolean DDS_DiscoveryQosPolicy_is_consistentI(const DDS_DiscoveryQosPolicy *self);

namespace ddstransport {

// The four port formulas, in 32-bit unsigned arithmetic.
DDS_UnsignedLong unicastPort(const DDS_RtpsWellKnownPorts_t &ports, DDS_Long domainId, DDS_Long participantIndex,
                             DDS_Long offset);
DDS_UnsignedLong multicastPort(const DDS_RtpsWellKnownPorts_t &ports, DDS_Long domainId, DDS_Long offset);

// The alias list of a string sequence, logging "!determine enabled
// transport plugins" under method on failure.
DDS_ReturnCode_t aliasList(char *list, const DDS_StringSeq *aliases, const char *method);

// What a conversion step reports after a configurator call: the call's
// result, the excess flag, the count before and after, and whether the
// step's own transports were empty. Logs under method with the unicast
// templates (address NULL) or the multicast ones.
enum class Step { Continue, Stop };
struct StepReport {
    const char *method;
    const char *address;     // multicast address, NULL for unicast
    const char *transports;  // the step's alias list
    const char *enabled;     // the entity's enabled transports
    DDS_Long max;
};
Step checkStep(int ok, int excess, DDS_Long before, DDS_Long after, bool transportsEmpty, const StepReport &report,
               DDS_ReturnCode_t *result);

// Both passes of the alias checks: every alias set, then every alias
// non-empty; the first failure logs nullText or emptyText under method.
bool aliasesConsistent(const DDS_StringSeq *aliases, const char *nullText, const char *emptyText, const char *method);

// Sets the maximum of seq to 0, logging "Sequence does not own element
// buffer" under method when that fails.
bool sequenceRelease(DDS_StringSeq *seq, const char *method);

}  // namespace ddstransport
