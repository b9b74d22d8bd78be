// Transport unicast and multicast policies: where an entity receives, and
// their conversion into the core's locator lists.
#include <cstring>

#include "core/osapi/Utility.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/infrastructure/transport/SequencePolicy.h"

// The comma expression throws away the params argument and yields the result of the element call,
// so the macro still has a value wherever the sequence definition uses it as an expression.
#define DDS_UNICAST_SETTINGS_INITIALIZE(e_, params_) ((void)(params_), DDS_TransportUnicastSettings_t_initialize(e_))
#define DDS_UNICAST_SETTINGS_FINALIZE(e_, params_) ((void)(params_), DDS_TransportUnicastSettings_t_finalize(e_))
// Generates the sequence functions used below, such as get_length, get_reference and copy. The
// three hooks let it manage elements that hold their own string sequence, which a plain byte copy
// would leave shared between two settings.
DDS_SEQUENCE_DEFINE(DDS_TransportUnicastSettingsSeq, DDS_TransportUnicastSettings_t, DDS_C_API,
                    DDS_UNICAST_SETTINGS_INITIALIZE, DDS_UNICAST_SETTINGS_FINALIZE, DDS_TransportUnicastSettings_t_copy)

#define DDS_MULTICAST_SETTINGS_INITIALIZE(e_, params_) \
    ((void)(params_), DDS_TransportMulticastSettings_t_initialize(e_))
#define DDS_MULTICAST_SETTINGS_FINALIZE(e_, params_) ((void)(params_), DDS_TransportMulticastSettings_t_finalize(e_))
DDS_SEQUENCE_DEFINE(DDS_TransportMulticastSettingsSeq, DDS_TransportMulticastSettings_t, DDS_C_API,
                    DDS_MULTICAST_SETTINGS_INITIALIZE, DDS_MULTICAST_SETTINGS_FINALIZE,
                    DDS_TransportMulticastSettings_t_copy)

using namespace ddsqos;
using namespace ddstransport;

namespace {

DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// The length of a policy's sequence; a NULL policy counts as empty (the
// sequence's own query logs it).
template <typename Seq, typename Policy>
DDS_Long lengthOf(const Policy *policy, DDS_Long (*getLength)(const Seq *)) {
    // Passes a null pointer on instead of taking the address of a member of a null policy, so
    // callers can compare lengths before they check either policy.
    return getLength(policy != nullptr ? &policy->value : nullptr);
}

// Lets one comparison serve two uses: with report set it logs which part of the policy differs,
// and without it the comparison is silent.
void immutable(bool report, const char *method, const char *what) {
    if (report) {
        DDSLog_exception(DDS_QOS_SUBMODULE, method, DDS_LOG_IMMUTABLE_POLICY_s, what);
    }
}

// Both settings types open with the transports and close with the port.
template <typename Settings>
bool receivesEqual(const Settings *left, const Settings *right) {
    // Compares only the fields that both settings types have. The multicast receive_address is not
    // covered here, so DDS_TransportMulticastSettings_equals has to add it.
    return left->receive_port == right->receive_port && DDS_StringSeq_equals(&left->transports, &right->transports);
}

// The <transports> block of a setting: always present, even when empty.
template <typename Settings>
void saveSetting(const Settings &s, OVXXMLSaveContext *context, const char *address) {
    // Unicast and multicast settings share this writer. The address is passed separately because
    // the unicast type has no such field, and its caller hands in null.
    DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_OPEN_BLOCK, context);
    // Opening the block can itself set the error flag, in which case the fields are skipped. The
    // closing call is made either way.
    if (context->error == 0) {
        DDS_XMLHelper_save_string_seq("transports", &s.transports, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_string("receive_address", address, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_long("receive_port", s.receive_port, nullptr, DDS_BOOLEAN_FALSE, context);
    }
    DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_CLOSE_BLOCK, context);
}

// Each name is used both for the alias check and for the port message, so every failure of one
// consistency check is logged under the same method name.
constexpr const char *kUnicastCheck = "DDS_TransportUnicastQosPolicy_is_consistentI";
constexpr const char *kMulticastCheck = "DDS_TransportMulticastQosPolicy_is_consistentI";

}  // namespace

// ---- Unicast settings ------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_TransportUnicastSettings_t_initialize(DDS_TransportUnicastSettings_t *self) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportUnicastSettings_t_initialize", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The sequence has to be set up before a copy or finalize touches it, since both work on its
    // existing state.
    DDS_StringSeq_initialize(&self->transports);
    // Zero means that no port was chosen. The locator conversion then computes one from the
    // well-known ports, so 0 is a valid value and not an error.
    self->receive_port = 0;
    return DDS_BOOLEAN_TRUE;
}

// Releases the transports sequence and leaves receive_port as it was. A null argument makes the
// call do nothing further.
extern "C" DDS_C_API void DDS_TransportUnicastSettings_t_finalize(DDS_TransportUnicastSettings_t *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportUnicastSettings_t_finalize", "self")) {
        sequenceRelease(&self->transports, "DDS_TransportUnicastSettings_t_finalize");
    }
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportUnicastSettings_t_copy(DDS_TransportUnicastSettings_t *self,
                                                                     const DDS_TransportUnicastSettings_t *from) {
    static const char *const METHOD_NAME = "DDS_TransportUnicastSettings_t_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(from, DDS_QOS_SUBMODULE, METHOD_NAME, "from")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The sequence copy is the step that can fail, so it runs first. When it does fail,
    // receive_port still holds its old value and the caller gets false.
    if (DDS_StringSeq_copy(&self->transports, &from->transports) == nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "transports");
        return DDS_BOOLEAN_FALSE;
    }
    self->receive_port = from->receive_port;
    return DDS_BOOLEAN_TRUE;
}

// Two null pointers are equal through the identity test, while a null and a real setting are not.
// After both tests the pointers can be dereferenced.
extern "C" DDS_C_API DDS_Boolean DDS_TransportUnicastSettings_t_equals(const DDS_TransportUnicastSettings_t *left,
                                                                       const DDS_TransportUnicastSettings_t *right) {
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return toBoolean(receivesEqual(left, right));
}

// ---- Unicast policy ----------------------------------------------------------

DDS_TRANSPORT_DEFINE_SEQUENCE_POLICY(DDS_TransportUnicastQosPolicy, DDS_TransportUnicastSettingsSeq)

DDS_Boolean DDS_TransportUnicastQosPolicy_is_equalI(const DDS_TransportUnicastQosPolicy *left,
                                                    const DDS_TransportUnicastQosPolicy *right, DDS_Boolean report) {
    static const char *const METHOD_NAME = "DDS_TransportUnicastQosPolicy_is_equalI";
    // A null policy has length 0 here, so it equals an empty policy and also another null one. In
    // those cases the loop never runs, which is why the body can use left and right without a null
    // check.
    const DDS_Long length = lengthOf(left, DDS_TransportUnicastSettingsSeq_get_length);
    if (length != lengthOf(right, DDS_TransportUnicastSettingsSeq_get_length)) {
        immutable(report, METHOD_NAME, "sequence length");
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const auto *l = DDS_TransportUnicastSettingsSeq_get_reference(&left->value, i);
        const auto *r = DDS_TransportUnicastSettingsSeq_get_reference(&right->value, i);
        // Also true when both references are null, so the dereferences below are reached only with
        // two real elements.
        if (l == r) {
            continue;
        }
        if (l == nullptr || r == nullptr) {
            immutable(report, METHOD_NAME, "default_unicast value");
            return DDS_BOOLEAN_FALSE;
        }
        // The fields are tested one by one instead of through receivesEqual, so that the log can
        // name the one that differs. A field added to the settings type needs its own test here as
        // well as in the equals function.
        if (l->receive_port != r->receive_port) {
            immutable(report, METHOD_NAME, "default_unicast value.receive_port");
            return DDS_BOOLEAN_FALSE;
        }
        if (!DDS_StringSeq_equals(&l->transports, &r->transports)) {
            immutable(report, METHOD_NAME, "default_unicast value.transports");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// The silent form of the comparison: a difference is an ordinary answer here and is not logged.
extern "C" DDS_C_API DDS_Boolean DDS_TransportUnicastQosPolicy_equals(const DDS_TransportUnicastQosPolicy *left,
                                                                      const DDS_TransportUnicastQosPolicy *right) {
    return DDS_TransportUnicastQosPolicy_is_equalI(left, right, DDS_BOOLEAN_FALSE);
}

// Expects a non-null self. Checks every setting in order and stops at the first bad one, so only
// that one is reported. An empty policy is consistent.
DDS_Boolean DDS_TransportUnicastQosPolicy_is_consistentI(const DDS_TransportUnicastQosPolicy *self) {
    const DDS_Long length = DDS_TransportUnicastSettingsSeq_get_length(&self->value);
    for (DDS_Long i = 0; i < length; ++i) {
        const auto *s = DDS_TransportUnicastSettingsSeq_get_reference(&self->value, i);
        // A null alias and an empty alias are separate errors with separate texts. An empty list
        // of transports is a different matter: the locator conversion accepts it and passes that
        // fact to checkStep.
        if (!aliasesConsistent(&s->transports, "value[i].transports (null string)",
                               "value[i].transports (empty string)", kUnicastCheck)) {
            return DDS_BOOLEAN_FALSE;
        }
        // The field is signed, but the locator conversion casts it to an unsigned type. A value of
        // -1 would turn into 4294967295 there, so negatives are refused here, while 0 passes as
        // the request for a computed port.
        if (s->receive_port < 0) {
            DDSLog_exception(DDS_QOS_SUBMODULE, kUnicastCheck, DDS_LOG_INCONSISTENT_POLICY_s,
                             "value[i].receive_port<0");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_TransportUnicastQosPolicy_save(const char *tag, const DDS_TransportUnicastQosPolicy *self,
                                                             const DDS_TransportUnicastQosPolicy *base,
                                                             OVXXMLSaveContext *context) {
    // The order matters: context is tested before its error flag is read, and the comparison with
    // base comes last because it needs a valid self. Without a base the policy is written in full,
    // and a policy equal to its base writes nothing.
    if (context == nullptr || context->error || self == nullptr || tag == nullptr ||
        (base != nullptr && DDS_TransportUnicastQosPolicy_is_equalI(self, base, DDS_BOOLEAN_FALSE))) {
        return;
    }
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_OPEN_BLOCK, context);
    DDS_XMLHelper_save_tag("value", DDS_XMLHELPER_OPEN_BLOCK, context);
    // Once the policy differs from its base, all its settings are written and not just the changed
    // ones. With two settings in the base and a third added in self, the output holds three
    // elements.
    const DDS_Long length = DDS_TransportUnicastSettingsSeq_get_length(&self->value);
    for (DDS_Long i = 0; i < length; ++i) {
        saveSetting(*DDS_TransportUnicastSettingsSeq_get_reference(&self->value, i), context, nullptr);
    }
    DDS_XMLHelper_save_tag("value", DDS_XMLHELPER_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_CLOSE_BLOCK, context);
}

// Turns the policy into locators in one of two ways. An empty policy makes a single request with
// no alias restriction, and a filled one makes a request per setting, all adding to the same
// locator array. A result other than OK can leave locators partly filled.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_TransportUnicastQosPolicy_to_default_locators(
    const DDS_TransportUnicastQosPolicy *self, PRESLocatorQosPolicy *locators, DDS_Long max_locators,
    DDS_Long domain_id, DDS_Long participant_index, const DDS_RtpsWellKnownPorts_t *well_known_ports,
    const char *enabled_transports, OVXNetioConfigurator *configurator, DDS_Boolean meta_entity, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_TransportUnicastQosPolicy_to_default_locators";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(locators, DDS_QOS_SUBMODULE, METHOD_NAME, "locators") ||
        DDS_Argument_isMissingI(well_known_ports, DDS_QOS_SUBMODULE, METHOD_NAME, "well_known_ports")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The index goes into the computed port, so it must already be assigned. The test applies even
    // if every setting names its own port, and it returns before the locator count is reset.
    if (participant_index < 0) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_PRECONDITION_NOT_MET, "");
        return DDS_RETCODE_ERROR;
    }
    const char *enabled = enabled_transports != nullptr ? enabled_transports : "";
    // The count is the running total for the whole conversion and is handed to each populate call
    // by address. Resetting it drops whatever an earlier conversion left in locators.
    locators->count = 0;
    const DDS_Long length = DDS_TransportUnicastSettingsSeq_get_length(&self->value);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    int excess = 0;
    if (length == 0) {
        // Builtin and user entities listen on different well-known ports, so meta_entity picks the
        // offset that goes into the computed port.
        const DDS_Long offset =
            meta_entity ? well_known_ports->builtin_unicast_port_offset : well_known_ports->user_unicast_port_offset;
        const int ok = OVXNetioConfigurator_populateUnicastLocators(
            configurator, &excess, &locators->count, locators->locators, max_locators, "",
            unicastPort(*well_known_ports, domain_id, participant_index, offset), enabled, worker);
        // With no settings there is no next step to stop or continue, so the returned Step is
        // ignored and only the result it fills in matters.
        checkStep(ok, excess, 0, 0, true, {METHOD_NAME, nullptr, "", enabled, max_locators}, &result);
        return result;
    }
    // Failures inside the loop are logged under this name, which tells them apart from failures of
    // the empty-policy branch above.
    const char *stepMethod = "DDS_TransportUnicastQosPolicy_to_locators_without_default";
    for (DDS_Long i = 0; i < length; ++i) {
        const auto *s = DDS_TransportUnicastSettingsSeq_get_reference(&self->value, i);
        DDS_TransportSelectionQosPolicy_AliasList list;
        // Joins the setting's transports into the single alias string that the configurator takes.
        // The fixed-size list is local to the iteration, so nothing carries over from one setting
        // to the next.
        result = aliasList(list, &s->transports, stepMethod);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
        // An explicit port is used unchanged, so 7500 stays 7500. Only 0 falls back to the port
        // computed from the domain, the participant index and the user unicast offset.
        const DDS_UnsignedLong port = s->receive_port != 0
                                          ? static_cast<DDS_UnsignedLong>(s->receive_port)
                                          : unicastPort(*well_known_ports, domain_id, participant_index,
                                                        well_known_ports->user_unicast_port_offset);
        // Comparing the count before and after shows whether this setting produced a locator. If
        // it goes from 2 to 2, the setting added none, and checkStep also learns whether the
        // setting named any transports at all.
        const DDS_Long before = locators->count;
        const int ok = OVXNetioConfigurator_populateUnicastLocators(
            configurator, &excess, &locators->count, locators->locators, max_locators, list, port, enabled, worker);
        // The result is OK on entry, because a failed aliasList has already returned. On Stop it
        // holds the code to hand back, and otherwise the loop moves on to the next setting.
        if (checkStep(ok, excess, before, locators->count, DDS_StringSeq_get_length(&s->transports) == 0,
                      {stepMethod, nullptr, list, enabled, max_locators}, &result) == Step::Stop) {
            return result;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TransportUnicastQosPolicy_to_endpoint_locatorsI(
    const DDS_TransportUnicastQosPolicy *unicast, const DDS_TransportSelectionQosPolicy *selection,
    PRESLocatorQosPolicy *locators, DDS_Long max, const char *enabled_transports,
    const DDS_EndpointTransportContextI &transports, DDS_Boolean meta_entity, DDS_Long *uses_participant,
    DDS_UnsignedLong submodule, const char *method) {
    // Either a unicast setting or a list of enabled transports is enough to need locators of the
    // endpoint's own. If only the transports are listed, the conversion takes its empty-policy
    // branch. If both are empty, locators is left as the caller passed it.
    if (DDS_TransportUnicastSettingsSeq_get_length(&unicast->value) > 0 ||
        DDS_StringSeq_get_length(&selection->enabled_transports) > 0) {
        const DDS_ReturnCode_t rc = DDS_TransportUnicastQosPolicy_to_default_locators(
            unicast, locators, max, transports.domain_id, transports.participant_index, transports.well_known_ports,
            enabled_transports, transports.configurator, meta_entity, transports.worker);
        // A failed conversion returns before uses_participant is touched, so the caller's value
        // stands in that case.
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(submodule, method, DDS_LOG_UNICAST_TRANSPORT_LOCATORS, 0);
            return rc;
        }
    }
    // Any locator means the endpoint no longer relies on those of its participant. The flag is
    // only ever cleared here, so the caller must set both it and the locator count beforehand: a
    // flag of 1 with three locators becomes 0, and with none it stays 1.
    if (locators->count > 0) {
        *uses_participant = 0;
    }
    return DDS_RETCODE_OK;
}

// ---- Multicast settings ----------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_TransportMulticastSettings_t_initialize(DDS_TransportMulticastSettings_t *self) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportMulticastSettings_t_initialize", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_StringSeq_initialize(&self->transports);
    // The pointer must start as null, because copy replaces and finalize frees whatever it holds.
    // An unset value would be taken for an owned string.
    self->receive_address = nullptr;
    self->receive_port = 0;
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_TransportMulticastSettings_t_finalize(DDS_TransportMulticastSettings_t *self) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportMulticastSettings_t_finalize", "self")) {
        return;
    }
    // The setting owns both its transports and its address string, so both are released. The port
    // goes back to 0, the same value that initialize gives it.
    sequenceRelease(&self->transports, "DDS_TransportMulticastSettings_t_finalize");
    freeString(&self->receive_address);
    self->receive_port = 0;
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportMulticastSettings_t_copy(DDS_TransportMulticastSettings_t *self,
                                                                       const DDS_TransportMulticastSettings_t *src) {
    static const char *const METHOD_NAME = "DDS_TransportMulticastSettings_t_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(src, DDS_QOS_SUBMODULE, METHOD_NAME, "src")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The copy is made in steps and is not undone on failure. If the address cannot be replaced,
    // self already has the new transports but still the old port, so after false its contents
    // should not be relied on as either setting.
    if (DDS_StringSeq_copy(&self->transports, &src->transports) == nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "transports");
        return DDS_BOOLEAN_FALSE;
    }
    // Goes through replaceString because self may already own an address, which a plain pointer
    // assignment would leak. It would also leave two settings owning one string.
    if (!replaceString(&self->receive_address, src->receive_address)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "receive_address");
        return DDS_BOOLEAN_FALSE;
    }
    self->receive_port = src->receive_port;
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportMulticastSettings_equals(const DDS_TransportMulticastSettings_t *left,
                                                                       const DDS_TransportMulticastSettings_t *right) {
    // Covers two null pointers as well as a setting compared with itself, so the next test only
    // has to reject the case where one side is null.
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The address counts as part of the identity: two settings with equal transports and port but
    // different groups are different.
    return toBoolean(receivesEqual(left, right) && stringEquals(left->receive_address, right->receive_address));
}

// ---- Multicast settings sequence -----------------------------------------

DDS_Boolean DDS_TransportMulticastSettingsSeq_is_equalI(const DDS_TransportMulticastSettingsSeq *left,
                                                        const DDS_TransportMulticastSettingsSeq *right,
                                                        const char *caller_name, DDS_Boolean report) {
    // Elements are matched by position, so the same settings in another order compare as
    // different.
    const DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(left);
    if (length != DDS_TransportMulticastSettingsSeq_get_length(right)) {
        immutable(report, caller_name, "sequence length");
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        // Only a length difference is logged under caller_name. A differing element just gives
        // false, whatever report says.
        if (!DDS_TransportMulticastSettings_equals(DDS_TransportMulticastSettingsSeq_get_reference(left, i),
                                                   DDS_TransportMulticastSettingsSeq_get_reference(right, i))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_TransportMulticastSettingsSeq_save(const char *tag,
                                                                 const DDS_TransportMulticastSettingsSeq *self,
                                                                 const DDS_TransportMulticastSettingsSeq *base,
                                                                 OVXXMLSaveContext *context) {
    // Follows the same rule as the unicast save: nothing is written after an earlier error or when
    // the sequence equals its base. The empty caller name is never used, as reporting is off.
    if (context == nullptr || context->error || self == nullptr || tag == nullptr ||
        (base != nullptr && DDS_TransportMulticastSettingsSeq_is_equalI(self, base, "", DDS_BOOLEAN_FALSE))) {
        return;
    }
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_OPEN_BLOCK, context);
    const DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(self);
    for (DDS_Long i = 0; i < length; ++i) {
        const auto *s = DDS_TransportMulticastSettingsSeq_get_reference(self, i);
        saveSetting(*s, context, s->receive_address);
    }
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_CLOSE_BLOCK, context);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_TransportMulticastSettingsSeq_to_locators(
    const DDS_TransportMulticastSettingsSeq *self, PRESLocatorQosPolicy *locators, DDS_Long max_locators,
    DDS_Long domain_id, const DDS_RtpsWellKnownPorts_t *well_known_ports, const char *enabled_transports,
    OVXNetioConfigurator *configurator, DDS_Boolean is_reader, REDAWorker *worker, const char *caller_name) {
    // Lets a caller that wraps this conversion have failures logged under its own name.
    const char *method = caller_name != nullptr ? caller_name : "DDS_TransportMulticastSettingsSeq_to_locators";
    if (DDS_Argument_isMissingI(locators, DDS_QOS_SUBMODULE, method, "locators") ||
        DDS_Argument_isMissingI(well_known_ports, DDS_QOS_SUBMODULE, method, "well_known_ports")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Must come before the test of self, because a null self returns OK and the caller will then
    // read the count. It gets an empty list, whereas null locators or ports are a bad parameter.
    locators->count = 0;
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, method, "self")) {
        return DDS_RETCODE_OK;
    }
    const char *enabled = enabled_transports != nullptr ? enabled_transports : "";
    // The values are matched to the option fields by position, so a change to that struct's order
    // would silently change their meaning. Only the third depends on the caller: it is 1 for a
    // reader and 0 otherwise.
    const OVXNetioLocatorOptions options{1, 0, is_reader ? 1 : 0, 0};
    const DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(self);
    for (DDS_Long i = 0; i < length; ++i) {
        const auto *s = DDS_TransportMulticastSettingsSeq_get_reference(self, i);
        DDS_TransportSelectionQosPolicy_AliasList list;
        DDS_ReturnCode_t result = aliasList(list, &s->transports, method);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
        // A setting that names no address asks for nothing in particular.
        const char *address = s->receive_address != nullptr ? s->receive_address : "";
        // As for unicast, a port of 0 asks for a computed one. This one takes no participant
        // index, since participants of a domain must share the port to receive the same multicast
        // traffic.
        const DDS_UnsignedLong port =
            s->receive_port != 0
                ? static_cast<DDS_UnsignedLong>(s->receive_port)
                : multicastPort(*well_known_ports, domain_id, well_known_ports->user_multicast_port_offset);
        const DDS_Long before = locators->count;
        // Starts at 0 for each setting, so that what the configurator reports for one does not
        // affect the check of the next.
        int excess = 0;
        const int ok = OVXNetioConfigurator_populateLocatorsFromAddressString(configurator, &excess, &locators->count,
                                                                              locators->locators, max_locators, address,
                                                                              port, list, enabled, &options, worker);
        // Uses the same check as the unicast loop but also passes the address, which is empty for
        // a setting that names none. Stop ends the conversion with the code in result, and
        // locators keeps what earlier settings added.
        if (checkStep(ok, excess, before, locators->count, DDS_StringSeq_get_length(&s->transports) == 0,
                      {method, address, list, enabled, max_locators}, &result) == Step::Stop) {
            return result;
        }
    }
    return DDS_RETCODE_OK;
}

// ---- Multicast policy --------------------------------------------------------

extern "C" DDS_C_API void DDS_TransportMulticastQosPolicy_initialize(DDS_TransportMulticastQosPolicy *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportMulticastQosPolicy_initialize", "self")) {
        DDS_TransportMulticastSettingsSeq_initialize(&self->value);
        // An empty sequence with the automatic kind is the default, and it passes the consistency
        // check.
        self->kind = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS;
    }
}

extern "C" DDS_C_API void DDS_TransportMulticastQosPolicy_finalize(DDS_TransportMulticastQosPolicy *self) {
    static const char *const METHOD_NAME = "DDS_TransportMulticastQosPolicy_finalize";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self")) {
        return;
    }
    // Setting the maximum to 0 is how the elements and their buffer are released. It can be
    // refused, for example for a buffer that the sequence does not own. That is only logged, and
    // the kind is reset regardless.
    if (!DDS_TransportMulticastSettingsSeq_set_maximum(&self->value, 0)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SEQUENCE_NOT_OWNER, "");
    }
    self->kind = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS;
}

extern "C" DDS_C_API DDS_TransportMulticastQosPolicy *DDS_TransportMulticastQosPolicy_copy(
    DDS_TransportMulticastQosPolicy *self, const DDS_TransportMulticastQosPolicy *src) {
    static const char *const METHOD_NAME = "DDS_TransportMulticastQosPolicy_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(src, DDS_QOS_SUBMODULE, METHOD_NAME, "src")) {
        return nullptr;
    }
    // The kind is assigned only after the settings were copied, so a null return means self still
    // has its old kind.
    if (DDS_TransportMulticastSettingsSeq_copy(&self->value, &src->value) == nullptr) {
        return nullptr;
    }
    self->kind = src->kind;
    return self;
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportMulticastQosPolicy_equals(const DDS_TransportMulticastQosPolicy *left,
                                                                        const DDS_TransportMulticastQosPolicy *right) {
    // Null equals only null here. This differs from the unicast policy, where a null policy also
    // equals an empty one.
    if (left == nullptr || right == nullptr) {
        return toBoolean(left == right);
    }
    // The kinds are compared first, so policies of different kinds are told apart without looking
    // at their settings. With equal kinds, a difference in sequence length is logged.
    return toBoolean(left->kind == right->kind &&
                     DDS_TransportMulticastSettingsSeq_is_equalI(
                         &left->value, &right->value, "DDS_TransportMulticastQosPolicy_is_equalI", DDS_BOOLEAN_TRUE));
}

DDS_Boolean DDS_TransportMulticastQosPolicy_is_consistentI(const DDS_TransportMulticastQosPolicy *self) {
    const DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(&self->value);
    // Unicast only and a list of multicast settings contradict each other, so that kind requires
    // an empty sequence. The automatic kind is accepted with or without settings.
    if (self->kind == DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS && length > 0) {
        DDSLog_exception(DDS_QOS_SUBMODULE, kMulticastCheck, DDS_LOG_INCONSISTENT_POLICY_s,
                         "kind ==  DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS but value has elements");
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const auto *s = DDS_TransportMulticastSettingsSeq_get_reference(&self->value, i);
        if (!aliasesConsistent(&s->transports, "value[i].transports (null string)",
                               "value[i].transports (empty string)", kMulticastCheck)) {
            return DDS_BOOLEAN_FALSE;
        }
        // Refused for the same reason as in the unicast policy: the conversion casts the port to
        // an unsigned type, while 0 remains valid.
        if (s->receive_port < 0) {
            DDSLog_exception(DDS_QOS_SUBMODULE, kMulticastCheck, DDS_LOG_INCONSISTENT_POLICY_s,
                             "value[i].receive_port<0");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_TransportMulticastQosPolicy_save(const char *tag,
                                                               const DDS_TransportMulticastQosPolicy *self,
                                                               const DDS_TransportMulticastQosPolicy *base,
                                                               OVXXMLSaveContext *context) {
    if (context == nullptr || context->error || self == nullptr || tag == nullptr ||
        (base != nullptr && DDS_TransportMulticastQosPolicy_equals(self, base))) {
        return;
    }
    static const NamedValue kKinds[] = {
        {DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS, "AUTOMATIC_TRANSPORT_MULTICAST_QOS"},
        {DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS, "DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS"},
    };
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_OPEN_BLOCK, context);
    // The sequence is compared with its own base, so its block is left out when only the kind
    // changed. The comparison above has already returned for equal policies.
    DDS_TransportMulticastSettingsSeq_save("value", &self->value, base != nullptr ? &base->value : nullptr, context);
    // Written only without a base or when it differs from it. If just the settings changed, the
    // output has a value block and no kind.
    if (base == nullptr || base->kind != self->kind) {
        const char *name = nameOf(kKinds, self->kind);
        if (name == nullptr) {
            DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_TransportMulticastQosPolicy_save",
                             DDS_LOG_SAVE_INCONSISTENT_ENTITY_ss, tag, "kind");
            // A kind missing from the table has no text form. Setting the flag makes the later
            // save functions return at once, and the block is left without its closing tag because
            // the whole output counts as failed.
            context->error = 1;
            return;
        }
        DDS_XMLHelper_save_string("kind", name, nullptr, DDS_BOOLEAN_FALSE, context);
    }
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_CLOSE_BLOCK, context);
}
