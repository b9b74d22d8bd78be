// Transport selection, the builtin transports and transport priority; the
// alias list through which every transport policy names its transports,
// and the helpers that the locator conversions share.
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/netio/TransportAlias.h"
#include "core/osapi/Utility.h"
#include "core/reda/String.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"

// Holds the log templates and alias names of the transport policies, the policies for selecting
// transports, for the builtin transport mask and for transport priority, and helpers for locator
// conversion. Alias sequences are checked for null and empty entries, joined into a bounded
// comma-separated string, or turned into a bit mask through the alias table. The port and step
// helpers support code that gathers locators transport by transport, with checkStep deciding after
// each step whether to go on. The save functions write a policy only when it differs from the
// given base.
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_IMMUTABLE_POLICY_s = {
    0x0f0401, "ERROR: Trying to change immutable policy %s\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_ENABLED_TRANSPORT_ALIASES = {
    0x0f0402, "!determine enabled transport plugins\n"};
// The suffix of a template name gives its arguments in order, here a number and then a string. A
// call has to pass them in exactly that order and type, as the text is a printf-style format.
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_EXCEEDED_ALIAS_LIST_CAPACITY_ds = {
    0x0f0403, "exceeded internal alias list capacity of %d characters; using \"%s\" ignoring the rest\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_UNICAST_TRANSPORT_LOCATORS = {
    0x0f0404, "!determine unicast transport locators\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_UNICAST_TRANSPORT_LOCATORS_ss = {
    0x0f0405, "!determine unicast transport locators, transports = \"%s\", enabled_transports = \"%s\"\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_EXCESS_UNICAST_TRANSPORT_LOCATORS_dss = {
    0x0f0406,
    "too many (> %d) unicast transport locators, ignoring some; transports = \"%s\", enabled_transports = "
    "\"%s\"\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_NO_UNICAST_TRANSPORT_LOCATORS_ss = {
    0x0f0407, "no unicast locators for: transports = \"%s\", enabled_transports = \"%s\"\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_MULTICAST_TRANSPORT_LOCATORS_sss = {
    0x0f0408,
    "!determine multicast transport locators, multicast address = \"%s\", transports = \"%s\", "
    "enabled_transports = \"%s\"\n"};
// Takes the limit first, then address, transports and enabled transports, which is the order
// checkStep uses. The unicast counterpart has no address.
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_EXCESS_MULTICAST_TRANSPORT_LOCATORS_dsss = {
    0x0f0409,
    "too many (> %d) multicast transport locators, ignoring some; multicast address = \"%s\", transports = "
    "\"%s\", enabled_transports = \"%s\"\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_NO_MULTICAST_TRANSPORT_LOCATORS_sss = {
    0x0f040a,
    "no multicast locators for: multicast address = \"%s\", transports = \"%s\", enabled_transports = \"%s\"\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_EXCEEDED_ENCAPSULATION_SEQUENCE_CAPACITY_d = {
    0x0f040b, "exceeded internal encapsulation sequence capacity of %d encapsulation; ignoring extra encapsulations\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_PRECONDITION_NOT_MET = {
    0x0f040c, "INTERNAL ERROR: precondition not met\n"};

extern "C" DDS_C_API const char *const DDS_TRANSPORTBUILTIN_UDPv4_ALIAS = "builtin.udpv4";
extern "C" DDS_C_API const char *const DDS_TRANSPORTBUILTIN_SHMEM_ALIAS = "builtin.shmem";
extern "C" DDS_C_API const char *const DDS_TRANSPORTBUILTIN_INTRA_ALIAS = "builtin.intra";
extern "C" DDS_C_API const char *const DDS_TRANSPORTBUILTIN_UDPv6_ALIAS = "builtin.udpv6";
extern "C" DDS_C_API const char *const DDS_TRANSPORTBUILTIN_UDPv4_WAN_ALIAS = "builtin.udpv4_wan";

using namespace ddsqos;

namespace {

// The consistency check reports under this name when it logs a problem.
constexpr const char *kSelectionCheck = "DDS_TransportSelectionQosPolicy_is_consistentI";

DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

}  // namespace

namespace ddstransport {

// Computes port_base + domain_id_gain * domainId + participant_id_gain * participantIndex +
// offset. With base 7400, gains 250 and 2, domain 1, participant 2 and offset 10 this is 7400 +
// 250 + 4 + 10 = 7664.
DDS_UnsignedLong unicastPort(const DDS_RtpsWellKnownPorts_t &p, DDS_Long domainId, DDS_Long participantIndex,
                             DDS_Long offset) {
    // Each operand is converted before the arithmetic, so large values wrap as unsigned numbers
    // instead of causing signed overflow. The result is not checked against the range of valid
    // ports; that is left to the caller.
    return static_cast<DDS_UnsignedLong>(p.port_base) +
           static_cast<DDS_UnsignedLong>(p.domain_id_gain) * static_cast<DDS_UnsignedLong>(domainId) +
           static_cast<DDS_UnsignedLong>(p.participant_id_gain) * static_cast<DDS_UnsignedLong>(participantIndex) +
           static_cast<DDS_UnsignedLong>(offset);
}

DDS_UnsignedLong multicastPort(const DDS_RtpsWellKnownPorts_t &p, DDS_Long domainId, DDS_Long offset) {
    // Participant index 0 removes the participant term, so all participants of a domain get the
    // same port. With the numbers above and offset 0 it is 7400 + 250 = 7650.
    return unicastPort(p, domainId, 0, offset);
}

// The list buffer must have room for DDS_TRANSPORT_ALIAS_LIST_SIZE characters, since the
// conversion below takes that size for granted. A failure is logged again under the caller's
// method name and its code is passed on.
DDS_ReturnCode_t aliasList(char *list, const DDS_StringSeq *aliases, const char *method) {
    const DDS_ReturnCode_t rc = DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(list, aliases);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_QOS_SUBMODULE, method, DDS_LOG_ENABLED_TRANSPORT_ALIASES, "");
    }
    return rc;
}

// Judges one step of collecting locators, where before and after are the locator counts around it.
// The tests run from worst to mildest: a failed step, then too many locators, then none added. The
// result code is set on every path, and Stop does not always mean an error.
Step checkStep(int ok, int excess, DDS_Long before, DDS_Long after, bool transportsEmpty, const StepReport &r,
               DDS_ReturnCode_t *result) {
    // A report without an address stands for unicast, and this alone selects which set of messages
    // is used.
    const bool multicast = r.address != nullptr;
    if (!ok) {
        if (multicast) {
            DDSLog_exception(DDS_QOS_SUBMODULE, r.method, DDS_LOG_MULTICAST_TRANSPORT_LOCATORS_sss, r.address,
                             r.transports, r.enabled);
        } else {
            DDSLog_exception(DDS_QOS_SUBMODULE, r.method, DDS_LOG_UNICAST_TRANSPORT_LOCATORS_ss, r.transports,
                             r.enabled);
        }
        *result = DDS_RETCODE_ERROR;
        return Step::Stop;
    }
    // Reaching the limit ends the collection but is no failure: the locators gathered so far are
    // kept, a warning is logged and the result is OK. A caller must therefore look at the result
    // code as well as at Stop.
    if (excess) {
        if (multicast) {
            DDSLog_warn(DDS_QOS_SUBMODULE, r.method, DDS_LOG_EXCESS_MULTICAST_TRANSPORT_LOCATORS_dsss, r.max, r.address,
                        r.transports, r.enabled);
        } else {
            DDSLog_warn(DDS_QOS_SUBMODULE, r.method, DDS_LOG_EXCESS_UNICAST_TRANSPORT_LOCATORS_dss, r.max, r.transports,
                        r.enabled);
        }
        *result = DDS_RETCODE_OK;
        return Step::Stop;
    }
    // An unchanged count is an error only if transports were named. With before and after both 3,
    // a non-empty transport list stops with an error, while an empty one continues.
    if (after == before && !transportsEmpty) {
        if (multicast) {
            DDSLog_exception(DDS_QOS_SUBMODULE, r.method, DDS_LOG_NO_MULTICAST_TRANSPORT_LOCATORS_sss, r.address,
                             r.transports, r.enabled);
        } else {
            DDSLog_exception(DDS_QOS_SUBMODULE, r.method, DDS_LOG_NO_UNICAST_TRANSPORT_LOCATORS_ss, r.transports,
                             r.enabled);
        }
        *result = DDS_RETCODE_ERROR;
        return Step::Stop;
    }
    *result = DDS_RETCODE_OK;
    return Step::Continue;
}

bool sequenceRelease(DDS_StringSeq *seq, const char *method) {
    // Setting the maximum to zero frees the strings and the buffer of an owned sequence. A refusal
    // is reported as missing ownership, and the caller learns of it through the false result.
    if (!DDS_StringSeq_set_maximum(seq, 0)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, method, DDS_LOG_SEQUENCE_NOT_OWNER, "");
        return false;
    }
    return true;
}

}  // namespace ddstransport

// ---- Transport selection ---------------------------------------------------

extern "C" DDS_C_API void DDS_TransportSelectionQosPolicy_initialize(DDS_TransportSelectionQosPolicy *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportSelectionQosPolicy_initialize", "self")) {
        DDS_StringSeq_initialize(&self->enabled_transports);
    }
}

extern "C" DDS_C_API void DDS_TransportSelectionQosPolicy_finalize(DDS_TransportSelectionQosPolicy *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportSelectionQosPolicy_finalize", "self")) {
        // The result is not passed on, because finalize returns nothing; a sequence that cannot be
        // released shows up only in the log.
        ddstransport::sequenceRelease(&self->enabled_transports, "DDS_TransportSelectionQosPolicy_finalize");
    }
}

extern "C" DDS_C_API DDS_TransportSelectionQosPolicy *DDS_TransportSelectionQosPolicy_copy(
    DDS_TransportSelectionQosPolicy *self, const DDS_TransportSelectionQosPolicy *from) {
    static const char *const METHOD_NAME = "DDS_TransportSelectionQosPolicy_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(from, DDS_QOS_SUBMODULE, METHOD_NAME, "from")) {
        return nullptr;
    }
    // The sequence copy decides the outcome: self is returned on success, null otherwise, so the
    // call can be tested or chained like the other policy copies.
    return DDS_StringSeq_copy(&self->enabled_transports, &from->enabled_transports) != nullptr ? self : nullptr;
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportSelectionQosPolicy_equals(const DDS_TransportSelectionQosPolicy *left,
                                                                        const DDS_TransportSelectionQosPolicy *right) {
    // The identity test also settles the case of two null pointers, so after it a single null can
    // only mean unequal.
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_StringSeq_equals(&left->enabled_transports, &right->enabled_transports);
}

namespace ddstransport {
// The caller supplies the texts that name its own field, which lets different policies share the
// check. Null entries are looked for first, and the first kind of problem found ends the check, so
// at most one message is logged. An empty sequence passes if neither search finds anything.
bool aliasesConsistent(const DDS_StringSeq *aliases, const char *nullText, const char *emptyText, const char *method) {
    if (DDS_StringSeq_contains_null_strings(aliases)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, method, DDS_LOG_INCONSISTENT_POLICY_s, nullText);
        return false;
    }
    if (DDS_StringSeq_contains_empty_strings(aliases)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, method, DDS_LOG_INCONSISTENT_POLICY_s, emptyText);
        return false;
    }
    return true;
}
}  // namespace ddstransport

// self is used without a null check, so the caller must pass a valid policy.
DDS_Boolean DDS_TransportSelectionQosPolicy_is_consistentI(const DDS_TransportSelectionQosPolicy *self) {
    return toBoolean(ddstransport::aliasesConsistent(&self->enabled_transports, "enabled_transports (null string)",
                                                     "enabled_transports (empty string)", kSelectionCheck));
}

extern "C" DDS_C_API void DDS_TransportSelectionQosPolicy_save(const DDS_TransportSelectionQosPolicy *self,
                                                               const DDS_TransportSelectionQosPolicy *base,
                                                               OVXXMLSaveContext *context) {
    // Context and self are tested before the comparison with base, and an earlier error in the
    // context suppresses further output. Without a base the policy is written in any case.
    if (context == nullptr || context->error || self == nullptr ||
        (base != nullptr && DDS_TransportSelectionQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("transport_selection", DDS_XMLHELPER_OPEN_BLOCK, context);
    // The matching sequence of base is handed down, or null when there is no base, so the pointer
    // is never formed from a null policy.
    DDS_XMLHelper_save_string_seq("enabled_transports", &self->enabled_transports,
                                  base != nullptr ? &base->enabled_transports : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("transport_selection", DDS_XMLHELPER_CLOSE_BLOCK, context);
}

// Joins the aliases with commas into a caller's buffer of DDS_TRANSPORT_ALIAS_LIST_SIZE
// characters, terminator included. The aliases builtin.udpv4 and builtin.shmem need 13 + 1 + 13
// characters plus the terminator, 28 bytes in total.
extern "C" DDS_C_API DDS_ReturnCode_t
DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(char *alias_list, const DDS_StringSeq *aliases) {
    static const char *const METHOD_NAME = "DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq";
    if (DDS_Argument_isMissingI(alias_list, DDS_QOS_SUBMODULE, METHOD_NAME, "alias_list")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t rc =
        DDS_StringSeq_to_delimited_string(aliases, alias_list, DDS_TRANSPORT_ALIAS_LIST_SIZE, ',');
    if (rc != DDS_RETCODE_OK) {
        // Whatever the join left in the buffer is discarded, so after a failure the caller holds a
        // valid empty string and not a list cut off in the middle of an alias.
        alias_list[0] = '\0';
        DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_EXCEEDED_ALIAS_LIST_CAPACITY_ds,
                    DDS_TRANSPORT_ALIAS_LIST_SIZE - 1, alias_list);
    }
    return rc;
}

// ---- Transport builtin -------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_TransportBuiltinQosPolicy_equals(const DDS_TransportBuiltinQosPolicy *left,
                                                                      const DDS_TransportBuiltinQosPolicy *right) {
    // Handles null on either side before the masks are read: two nulls are equal, one null is not.
    if (left == nullptr || right == nullptr) {
        return toBoolean(left == right);
    }
    return toBoolean(left->mask == right->mask);
}

extern "C" DDS_C_API void DDS_TransportBuiltinQosPolicy_save(const DDS_TransportBuiltinQosPolicy *self,
                                                             const DDS_TransportBuiltinQosPolicy *base,
                                                             OVXXMLSaveContext *context) {
    if (context == nullptr || context->error || self == nullptr || (base != nullptr && base->mask == self->mask)) {
        return;
    }
    // Maps mask bits to the names used in the XML. A bit without a row here has no name to be
    // written with, so a new builtin transport needs an entry.
    static const NamedValue kBits[] = {
        {static_cast<DDS_Long>(DDS_TRANSPORTBUILTIN_UDPv4), "UDPv4"},
        {static_cast<DDS_Long>(DDS_TRANSPORTBUILTIN_UDPv4_WAN), "UDPv4_WAN"},
        {static_cast<DDS_Long>(DDS_TRANSPORTBUILTIN_SHMEM), "SHMEM"},
        {static_cast<DDS_Long>(DDS_TRANSPORTBUILTIN_UDPv6), "UDPv6"},
    };
    OVXOsapiFixedText<512> text;
    REDAString_appendBitNames(text, self->mask, kBits, " | ");
    DDS_XMLHelper_save_tag("transport_builtin", DDS_XMLHELPER_OPEN_BLOCK, context);
    // The mask goes out as free-form text and not through a save helper, so the indentation has to
    // be written separately beforehand.
    OVXXMLSaveContext_indent(context);
    // If no name was appended, MASK_NONE is written, which keeps a cleared mask distinct from an
    // empty element.
    OVXXMLSaveContext_freeform(context, "<mask>%s</mask>\n", text.empty() ? "MASK_NONE" : text.c_str());
    DDS_XMLHelper_save_tag("transport_builtin", DDS_XMLHELPER_CLOSE_BLOCK, context);
}

// Builds the mask by looking up each alias and combining the bits of the rows found. Repeated
// aliases change nothing, since the bits are combined with OR, and an empty sequence gives a mask
// of 0.
extern "C" DDS_C_API DDS_Boolean DDS_TransportBuiltinQosPolicy_fromStringSeq(DDS_TransportBuiltinKindMask *mask,
                                                                             const DDS_StringSeq *aliases) {
    static const char *const METHOD_NAME = "DDS_TransportBuiltinQosPolicy_fromStringSeq";
    if (DDS_Argument_isMissingI(mask, DDS_QOS_SUBMODULE, METHOD_NAME, "mask")) {
        return DDS_BOOLEAN_FALSE;
    }
    *mask = 0;
    const DDS_Long length = DDS_StringSeq_get_length(aliases);
    for (DDS_Long i = 0; i < length; ++i) {
        const char *alias = DDS_StringSeq_get(aliases, i);
        const OVXNetioTransportAlias *row = OVXNetioTransportAlias_lookup(alias);
        // An unknown alias ends the conversion at once. The mask then keeps the bits of the
        // aliases before it, so it should be used only when the function returns true.
        if (row == nullptr) {
            // A null alias is replaced by a printable text, because passing null to a %s format is
            // undefined.
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_ss,
                             "Unknown built-in transport alias: ", alias != nullptr ? alias : "(null)");
            return DDS_BOOLEAN_FALSE;
        }
        *mask |= row->mask;
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Transport priority ----------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_TransportPriorityQosPolicy_equals(const DDS_TransportPriorityQosPolicy *left,
                                                                       const DDS_TransportPriorityQosPolicy *right) {
    // Same null convention as the builtin policy: equal only if both are missing.
    if (left == nullptr || right == nullptr) {
        return toBoolean(left == right);
    }
    return toBoolean(left->value == right->value);
}

extern "C" DDS_C_API void DDS_TransportPriorityQosPolicy_save(const DDS_TransportPriorityQosPolicy *self,
                                                              const DDS_TransportPriorityQosPolicy *base,
                                                              OVXXMLSaveContext *context) {
    // The single field is compared directly, which spares a call to the equals function.
    if (context == nullptr || context->error || self == nullptr || (base != nullptr && base->value == self->value)) {
        return;
    }
    DDS_XMLHelper_save_tag("transport_priority", DDS_XMLHELPER_OPEN_BLOCK, context);
    // No base is passed, as the difference from it has already been established and the value must
    // appear inside the block.
    DDS_XMLHelper_save_long("value", self->value, nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("transport_priority", DDS_XMLHELPER_CLOSE_BLOCK, context);
}
