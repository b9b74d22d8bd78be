// The transport encapsulation policy: which encapsulations each transport
// of an endpoint carries, and its conversions into the core's encapsulation
// properties (writers) and locator encapsulations (readers).
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/netio/Address.h"
#include "core/osapi/Heap.h"
#include "core/pres/qos/QosPolicyTransport.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/infrastructure/transport/SequencePolicy.h"

// Turns lists of transport aliases and encapsulation ids into the form the core works with. A
// policy is a sequence of settings, and one conversion resolves each alias through the
// configurator, asserting a property per alias or a default property for a setting without
// aliases. The locator conversion runs that step first on a temporary policy, then matches the
// resulting properties against the unicast and multicast locators and adds the ids to the locators
// that fit. Comparison, consistency check and XML saving work on the settings alone and need no
// configurator. No state is kept between calls, so the resolution is repeated on each conversion.
#define DDS_ENCAPSULATION_SETTINGS_INITIALIZE(e_, params_) \
    ((void)(params_), DDS_TransportEncapsulationSettings_t_initialize(e_))
// The element parameters are evaluated and dropped, because finalizing these settings depends on
// nothing but the element itself.
#define DDS_ENCAPSULATION_SETTINGS_FINALIZE(e_, params_) \
    ((void)(params_), DDS_TransportEncapsulationSettings_t_finalize(e_))
// The sequence manages its elements through these initialize, finalize and copy operations, so a
// field added to the settings that owns memory has to be handled in all three.
DDS_SEQUENCE_DEFINE(DDS_TransportEncapsulationSettingsSeq, DDS_TransportEncapsulationSettings_t, DDS_C_API,
                    DDS_ENCAPSULATION_SETTINGS_INITIALIZE, DDS_ENCAPSULATION_SETTINGS_FINALIZE,
                    DDS_TransportEncapsulationSettings_t_copy)

using namespace ddsqos;
using namespace ddstransport;

namespace {

DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

using Settings = DDS_TransportEncapsulationSettings_t;
using SettingsSeq = DDS_TransportEncapsulationSettingsSeq;

constexpr const char *kCheck = "DDS_TransportEncapsulationQosPolicy_is_consistentI";
// Longest alias the conversion accepts, leaving two characters of the alias list size unused. The
// test is strictly greater, so an alias of exactly this length still passes.
constexpr std::size_t kMaxAlias = DDS_TRANSPORT_ALIAS_LIST_SIZE - 2;

// Compares position by position, so order counts: ids 0, 1 and ids 1, 0 are different. The lengths
// are compared first, which keeps the index within both sequences in the loop.
bool idsEqual(const DDS_EncapsulationIdSeq &left, const DDS_EncapsulationIdSeq &right) {
    const DDS_Long length = DDS_EncapsulationIdSeq_get_length(&left);
    if (length != DDS_EncapsulationIdSeq_get_length(&right)) {
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (*DDS_EncapsulationIdSeq_get_reference(&left, i) != *DDS_EncapsulationIdSeq_get_reference(&right, i)) {
            return false;
        }
    }
    return true;
}

// The policy comparison; reportLength logs a length difference.
bool policiesEqual(const DDS_TransportEncapsulationQosPolicy *left, const DDS_TransportEncapsulationQosPolicy *right,
                   bool reportLength) {
    // A null policy is handed on as a null sequence instead of being dereferenced, so the length
    // call decides how it compares with an empty policy.
    const SettingsSeq *l = left != nullptr ? &left->value : nullptr;
    const SettingsSeq *r = right != nullptr ? &right->value : nullptr;
    const DDS_Long length = DDS_TransportEncapsulationSettingsSeq_get_length(l);
    if (length != DDS_TransportEncapsulationSettingsSeq_get_length(r)) {
        if (reportLength) {
            DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_TransportEncapsulationQosPolicy_is_equalI",
                             DDS_LOG_IMMUTABLE_POLICY_s, "sequence length");
        }
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        // Settings are paired by index, so the same settings in another order make the policies
        // unequal. The element comparison does its own logging, on which reportLength has no
        // influence: a difference in transports is logged for both callers, a difference in ids
        // for neither.
        if (!DDS_TransportEncapsulationSettings_is_equal(DDS_TransportEncapsulationSettingsSeq_get_reference(l, i),
                                                         DDS_TransportEncapsulationSettingsSeq_get_reference(r, i))) {
            return false;
        }
    }
    return true;
}

// A default property fits whatever locator it is given. Otherwise the locator must have the class
// id of the property's plugin and an address inside the property's network, measured with that
// plugin's address bit count. The null test on the plugin has to stay ahead of the two tests that
// read through it.
bool locatorInNetwork(const PRESTransportEncapsulationProperty &p, const OVXNetioLocator &locator) {
    return p.isDefault != 0 || (p.plugin != nullptr && locator.kind == p.plugin->property.classId &&
                                DDS_TransportEncapsulationSettings_is_network_address_equal(
                                    p.networkAddress, p.plugin->property.addressBitCount, &locator));
}

}  // namespace

// ---- Settings -------------------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_TransportEncapsulationSettings_t_initialize(Settings *self) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportEncapsulationSettings_t_initialize", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    // Gives both sequences a defined state. Copy and finalize operate on these sequences, so this
    // has to run before either of them.
    DDS_StringSeq_initialize(&self->transports);
    DDS_EncapsulationIdSeq_initialize(&self->encapsulations);
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_TransportEncapsulationSettings_t_finalize(Settings *self) {
    static const char *const METHOD_NAME = "DDS_TransportEncapsulationSettings_t_finalize";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self")) {
        return;
    }
    // The result is ignored on purpose of order: a failure here is logged by the helper, and the
    // encapsulation ids below are still released.
    sequenceRelease(&self->transports, METHOD_NAME);
    if (!DDS_EncapsulationIdSeq_set_maximum(&self->encapsulations, 0)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SEQUENCE_NOT_OWNER, "");
    }
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportEncapsulationSettings_t_copy(Settings *self, const Settings *from) {
    static const char *const METHOD_NAME = "DDS_TransportEncapsulationSettings_t_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(from, DDS_QOS_SUBMODULE, METHOD_NAME, "from")) {
        return DDS_BOOLEAN_FALSE;
    }
    // Replaces the content of self one sequence at a time with no rollback. If the ids fail to
    // copy after the transports succeeded, self holds the new transports, so after a failure its
    // content belongs to neither the old nor the new settings.
    if (DDS_StringSeq_copy(&self->transports, &from->transports) == nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "transports");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_EncapsulationIdSeq_copy(&self->encapsulations, &from->encapsulations) == nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "encapsulations");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportEncapsulationSettings_is_equal(const Settings *left,
                                                                             const Settings *right) {
    static const char *const METHOD_NAME = "DDS_TransportEncapsulationSettings_is_equal";
    // Covers two null pointers as well as one object compared with itself, so the next test is
    // reached with a null only when exactly one side is null.
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_IMMUTABLE_POLICY_s, "default_encapsulation value");
        return DDS_BOOLEAN_FALSE;
    }
    // A difference in transports is logged here, while a difference in ids only shows in the
    // returned value.
    if (!DDS_StringSeq_equals(&left->transports, &right->transports)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_IMMUTABLE_POLICY_s, "encapsulation value.transports");
        return DDS_BOOLEAN_FALSE;
    }
    return toBoolean(idsEqual(left->encapsulations, right->encapsulations));
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportEncapsulationSettings_is_network_address_equal(
    const DDS_Octet *network_address, DDS_Long address_bit_count, const void *locator) {
    // Either pointer being null means "not in the network" and is not logged. The locator arrives
    // untyped and is cast without a check, so callers must pass an OVXNetioLocator.
    if (network_address == nullptr || locator == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return toBoolean(KLUV_Transport_Address_isInNetwork(network_address, address_bit_count,
                                                        static_cast<const OVXNetioLocator *>(locator)->address));
}

// ---- Policy ------------------------------------------------------------------

DDS_TRANSPORT_DEFINE_SEQUENCE_POLICY(DDS_TransportEncapsulationQosPolicy, DDS_TransportEncapsulationSettingsSeq)

extern "C" DDS_C_API DDS_Boolean DDS_TransportEncapsulationQosPolicy_equals(
    const DDS_TransportEncapsulationQosPolicy *left, const DDS_TransportEncapsulationQosPolicy *right) {
    // Leaves a length difference unlogged, unlike the internal comparison below, which gives the
    // same answer but reports it as a change to an immutable policy.
    return toBoolean(policiesEqual(left, right, false));
}

DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_equalI(const DDS_TransportEncapsulationQosPolicy *left,
                                                          const DDS_TransportEncapsulationQosPolicy *right) {
    return toBoolean(policiesEqual(left, right, true));
}

// Looks at the aliases only and stops at the first setting that fails. Whether an alias names an
// installed transport is found out later, in the conversion, which has a configurator to ask. The
// "value[i]" in the messages is literal text, so the log does not tell which setting failed. An
// empty policy is consistent.
DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_consistentI(const DDS_TransportEncapsulationQosPolicy *self) {
    const DDS_Long length = DDS_TransportEncapsulationSettingsSeq_get_length(&self->value);
    for (DDS_Long i = 0; i < length; ++i) {
        if (!aliasesConsistent(&DDS_TransportEncapsulationSettingsSeq_get_reference(&self->value, i)->transports,
                               "value[i].transports (null string)", "value[i].transports (empty string)", kCheck)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_TransportEncapsulationQosPolicy_save(const DDS_TransportEncapsulationQosPolicy *self,
                                                                   const DDS_TransportEncapsulationQosPolicy *base,
                                                                   OVXXMLSaveContext *context) {
    // With a base policy only a difference is worth writing, so an equal policy produces no output
    // at all; without a base the policy is written even when it is empty. An error already
    // recorded in the context also stops the output here.
    if (context == nullptr || context->error || self == nullptr ||
        (base != nullptr && policiesEqual(self, base, false))) {
        return;
    }
    // Written as the XML reader reads it: a "value" list of settings
    // "element"s.
    DDS_XMLHelper_save_tag("encapsulation", DDS_XMLHELPER_OPEN_BLOCK, context);
    DDS_XMLHelper_save_tag("value", DDS_XMLHELPER_OPEN_BLOCK, context);
    const DDS_Long length = DDS_TransportEncapsulationSettingsSeq_get_length(&self->value);
    for (DDS_Long i = 0; i < length; ++i) {
        const Settings *s = DDS_TransportEncapsulationSettingsSeq_get_reference(&self->value, i);
        // The tag "element" is used at two depths. One setting with ids 0 and 1 gives an outer
        // "element" holding its transports and an "encapsulations" block, and inside that block
        // two inner "element" entries with the values 0 and 1.
        DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_OPEN_BLOCK, context);
        DDS_XMLHelper_save_string_seq("transports", &s->transports, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_tag("encapsulations", DDS_XMLHELPER_OPEN_BLOCK, context);
        for (DDS_Long j = 0; j < DDS_EncapsulationIdSeq_get_length(&s->encapsulations); ++j) {
            DDS_XMLHelper_save_unsigned_long("element", *DDS_EncapsulationIdSeq_get_reference(&s->encapsulations, j),
                                             nullptr, context);
        }
        DDS_XMLHelper_save_tag("encapsulations", DDS_XMLHELPER_CLOSE_BLOCK, context);
        DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag("value", DDS_XMLHELPER_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_tag("encapsulation", DDS_XMLHELPER_CLOSE_BLOCK, context);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
    const DDS_TransportEncapsulationQosPolicy *self, PRESTransportEncapsulationQosPolicy *core_policy,
    DDS_Boolean writer_side, OVXNetioConfigurator *configurator, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(core_policy, DDS_QOS_SUBMODULE, METHOD_NAME, "core_policy") ||
        DDS_Argument_isMissingI(configurator, DDS_QOS_SUBMODULE, METHOD_NAME, "configuratorIn") ||
        DDS_Argument_isMissingI(worker, DDS_QOS_SUBMODULE, METHOD_NAME, "worker")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Cleared before the early return below, so an empty policy leaves a reused core_policy
    // without properties rather than with those of an earlier conversion.
    core_policy->count = 0;
    const DDS_Long length = DDS_TransportEncapsulationSettingsSeq_get_length(&self->value);
    // Counts the properties to make room for: one per alias, and one default property for a
    // setting without aliases. Settings with 2, 0 and 1 aliases need 2 + 1 + 1 = 4.
    DDS_Long needed = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Long aliases =
            DDS_StringSeq_get_length(&DDS_TransportEncapsulationSettingsSeq_get_reference(&self->value, i)->transports);
        needed += aliases > 0 ? aliases : 1;
    }
    if (needed == 0) {
        return DDS_RETCODE_OK;
    }
    // An array that is large enough is reused; otherwise the old one is given up before a new one
    // is allocated. The maximum is raised only after the allocation succeeded, so it does not
    // promise room that is not there. The array stays with core_policy, and whoever holds that
    // must finalize it.
    if (core_policy->maximum < needed || core_policy->properties == nullptr) {
        PRESTransportEncapsulationQosPolicy_finalize(core_policy);
        core_policy->properties = OVXOsapiHeap_allocateArray<PRESTransportEncapsulationProperty>(
            static_cast<std::size_t>(needed), "struct PRESTransportEncapsulationProperty");
        if (core_policy->properties == nullptr) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "allocation failure");
            return DDS_RETCODE_ERROR;
        }
        core_policy->maximum = needed;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const Settings *s = DDS_TransportEncapsulationSettingsSeq_get_reference(&self->value, i);
        const DDS_Long ids = DDS_EncapsulationIdSeq_get_length(&s->encapsulations);
        // The ids are passed on as a plain array with a length, and they are the same for all
        // aliases of this setting, so they are fetched once outside the alias loop.
        const DDS_UnsignedShort *buffer = DDS_EncapsulationIdSeq_get_contiguous_bufferI(&s->encapsulations);
        const DDS_Long aliases = DDS_StringSeq_get_length(&s->transports);
        PRESTransportEncapsulationProperty property;
        int index = 0;
        // No aliases means the setting applies to all transports. It needs no plugin lookup, and
        // locatorInNetwork later accepts it for any locator because of isDefault.
        if (aliases == 0) {
            PRESTransportEncapsulationQosPolicy_reset_property(&property);
            property.isDefault = 1;
            PRESTransportEncapsulationQosPolicy_assert_property(core_policy, &property, ids, buffer, writer_side,
                                                                &index);
            continue;
        }
        for (DDS_Long a = 0; a < aliases; ++a) {
            const char *alias = DDS_StringSeq_get(&s->transports, a);
            // The same local property serves all aliases of the setting, so it is reset each time
            // to keep the plugin and network address of the previous alias out of this one.
            PRESTransportEncapsulationQosPolicy_reset_property(&property);
            // An alias too long for the configurator's alias lists would be
            // cut to another transport's name: refuse it instead.
            if (alias != nullptr && std::strlen(alias) > kMaxAlias) {
                DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss,
                                 "transport alias too long: ", alias);
                return DDS_RETCODE_ERROR;
            }
            // The lookup delivers two results: the plugin as return value and the network address
            // through the second argument. Both are needed later to tell which locators belong to
            // this alias.
            property.plugin =
                OVXNetioConfigurator_getTransportPluginFromAlias(configurator, property.networkAddress, alias, worker);
            // One unknown alias fails the whole conversion. Properties asserted for earlier
            // aliases are not taken back, so the caller still has an array to finalize after an
            // error.
            if (property.plugin == nullptr) {
                DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                 "transport with specified alias not found");
                return DDS_RETCODE_ERROR;
            }
            PRESTransportEncapsulationQosPolicy_assert_property(core_policy, &property, ids, buffer, writer_side,
                                                                &index);
        }
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
    const DDS_TransportEncapsulationQosPolicy *self, PRESLocatorQosPolicy *unicast_locators,
    DDS_Long max_unicast_locators, PRESLocatorQosPolicy *multicast_locators, DDS_Long domain_id,
    DDS_Long participant_index, const DDS_RtpsWellKnownPorts_t *well_known_ports, const char *enabled_transports,
    OVXNetioConfigurator *configurator, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_TransportEncapsulationQosPolicy_to_presentation_locators";
    // enabled_transports is left out of these tests because null is accepted for it and replaced
    // by an empty list further down.
    if (DDS_Argument_isMissingI(configurator, DDS_QOS_SUBMODULE, METHOD_NAME, "configuratorIn") ||
        DDS_Argument_isMissingI(worker, DDS_QOS_SUBMODULE, METHOD_NAME, "worker") ||
        DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(unicast_locators, DDS_QOS_SUBMODULE, METHOD_NAME, "unicast_locators") ||
        DDS_Argument_isMissingI(multicast_locators, DDS_QOS_SUBMODULE, METHOD_NAME, "multicast_locators") ||
        DDS_Argument_isMissingI(well_known_ports, DDS_QOS_SUBMODULE, METHOD_NAME, "well_known_ports")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Starts with no array, so the conversion below allocates one if the policy has settings. From
    // here on each return has to finalize it, including the one after a failed conversion, which
    // may have allocated already.
    PRESTransportEncapsulationQosPolicy temporary{0, 0, nullptr};
    const DDS_ReturnCode_t rc = DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
        self, &temporary, DDS_BOOLEAN_FALSE, configurator, worker);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "convert to presentation qos policy");
        PRESTransportEncapsulationQosPolicy_finalize(&temporary);
        return rc;
    }
    const char *enabled = enabled_transports != nullptr ? enabled_transports : "";
    // Encapsulations can only be attached to locators that exist. If the caller has no unicast
    // locators yet, they are computed here from the enabled transports and the participant's user
    // unicast port; locators already present are kept as they are. Multicast locators are not
    // computed, so an empty multicast list stays empty.
    if (unicast_locators->count == 0) {
        int excess = 0;
        const int ok = OVXNetioConfigurator_populateUnicastLocators(
            configurator, &excess, &unicast_locators->count, unicast_locators->locators, max_unicast_locators, "",
            unicastPort(*well_known_ports, domain_id, participant_index, well_known_ports->user_unicast_port_offset),
            enabled, worker);
        if (!ok) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_UNICAST_TRANSPORT_LOCATORS_ss, "", enabled);
            PRESTransportEncapsulationQosPolicy_finalize(&temporary);
            return DDS_RETCODE_ERROR;
        }
        // Running out of room is not an error: the conversion goes on with the locators that were
        // stored, and the warning names the limit.
        if (excess) {
            DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_EXCESS_UNICAST_TRANSPORT_LOCATORS_dss,
                        max_unicast_locators, "", enabled);
        }
    }
    PRESLocatorQosPolicy *lists[] = {unicast_locators, multicast_locators};
    // Properties are applied in policy order and do not exclude each other. With a default setting
    // for id 0 and an alias setting for id 1, a locator on that alias's transport is handed both
    // ids, while locators on other transports are handed only id 0.
    for (DDS_Long p = 0; p < temporary.count; ++p) {
        const PRESTransportEncapsulationProperty &property = temporary.properties[p];
        // Kept per property and across both lists, so a match in either the unicast or the
        // multicast list is enough to avoid the warning below.
        bool applied = false;
        for (PRESLocatorQosPolicy *list : lists) {
            for (DDS_Long i = 0; i < list->count; ++i) {
                OVXNetioLocator &locator = list->locators[i];
                if (!locatorInNetwork(property, locator)) {
                    continue;
                }
                applied = true;
                int excess = 0;
                OVXNetioLocator_addEncapsulations(&locator, property.encapsulationCount, property.encapsulations,
                                                  &excess);
                // The locator has a fixed capacity for encapsulations. Exceeding it is only warned
                // about, and the remaining locators are still processed.
                if (excess) {
                    DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_EXCEEDED_ENCAPSULATION_SEQUENCE_CAPACITY_d,
                                OVX_NETIO_LOCATOR_ENCAPSULATION_MAX);
                }
            }
        }
        // An alias can be known to the configurator and still have no locator here, for instance
        // when the endpoint does not enable that transport. The setting then has no effect, which
        // is reported without failing the conversion.
        if (!applied) {
            DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_s,
                        "did not find locators for specified transport-encapsulation pair");
        }
    }
    PRESTransportEncapsulationQosPolicy_finalize(&temporary);
    return DDS_RETCODE_OK;
}
