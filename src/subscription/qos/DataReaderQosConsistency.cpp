// The rules of a usable data reader QoS and of a change of an existing
// reader's QoS.
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/runtime/Arguments.h"

namespace {

using Qos = DDS_DataReaderQos;

// Every log line that the code of this file writes itself carries this submodule, except the two
// that name DDS_QOS_SUBMODULE: the detail line of instanceStateOrderRule and the
// enabled_transports line of a refused change.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
// The rules log under this one name, whichever rule function broke, so the policy name in the
// message is what tells them apart. DDS_DataReaderQos_check_changeI logs under kChangeMethod
// instead.
constexpr const char *kCheckMethod = "DDS_DataReaderQos_is_consistentI";
// 365 days of 86400 seconds. It is the upper bound for the filter separation and for the two
// sample purge delays.
constexpr DDS_Long kOneYearSec = 31536000;
// XCDR and XCDR2.
constexpr DDS_UnsignedLong kDefaultRepresentationMask = 0x5;
// Both bits have to be set in the participant's channel mask before reliabilityRule counts the
// service request channel as present.
constexpr DDS_UnsignedLong kServiceRequestChannels = 0x3;

// What a rule may look at. The members are references into the caller's objects, so an Input is
// good for one check and must not be kept. The participant behind check is known to be non-null by
// the time a rule runs, but check.topic and check.current may be null, and a rule that uses them
// has to test for that.
struct Input {
    const Qos &qos;
    const DDS_DataReaderQosCheckI &check;
    const DDS_DomainParticipantResourceLimitsQosPolicy &limits;
};

// Returns false so that a rule can end in "holds || inconsistent(...)": the line is logged just
// when the condition fails, and the failure becomes the rule's result.
bool inconsistent(const char *policy) {
    DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICY_s, policy);
    return false;
}

// The same pattern for a clash between two settings. Both names are logged because either one may
// be the value to change.
bool inconsistentPair(const char *first, const char *second) {
    DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICIES_ss, first, second);
    return false;
}

// A policy's own check (which logs its detail), then the reader's line.
bool policyRule(bool holds, const char *policy) { return holds || inconsistent(policy); }

// The policy is judged on its own here. How the period fits with the time-based filter is left to
// deadlineFilterRule, which comes next in kRules.
bool deadlineRule(const Input &in) {
    return policyRule(DDS_DeadlineQosPolicy_is_consistentI(&in.qos.deadline), "deadline");
}

// A reader that filters samples down to one per separation could not meet a shorter deadline. With
// a period of 1 s and a separation of 2 s the compare is negative and the rule fails; equal values
// pass.
bool deadlineFilterRule(const Input &in) {
    return DDS_Duration_compare(&in.qos.deadline.period, &in.qos.time_based_filter.minimum_separation) >= 0 ||
           inconsistentPair("deadline.period", "time_based_filter.minimum_separation");
}

bool livelinessRule(const Input &in) {
    return policyRule(DDS_LivelinessQosPolicy_is_consistentI(&in.qos.liveliness, DDS_BOOLEAN_FALSE), "liveliness");
}

// The reliability check depends on the participant as well as on the reader, because it is told
// whether the service request channel is enabled.
bool reliabilityRule(const Input &in) {
    const DDS_UnsignedLong channels = in.check.participant->discovery_config.enabled_builtin_channels;
    // Comparing with the whole mask demands both bits. A channel mask of 0x1 or 0x2 gives false,
    // while 0x3 or 0x7 gives true; a plain non-zero test would accept one bit alone.
    const DDS_Boolean serviceRequest =
        (channels & kServiceRequestChannels) == kServiceRequestChannels ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return policyRule(DDS_ReliabilityQosPolicy_is_consistentI(&in.qos.reliability, serviceRequest), "reliability");
}

// Three settings clash only in combination: recovery of instance states, ordering by source
// timestamp, and topic scope. Changing one of them is enough to pass, for example to instance
// scope, as the message advises.
bool instanceStateOrderRule(const Input &in) {
    const Qos &q = in.qos;
    if (q.reliability.instance_state_consistency_kind == DDS_RECOVER_INSTANCE_STATE_CONSISTENCY &&
        q.destination_order.kind == DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS &&
        q.destination_order.scope == DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS) {
        // The detail goes out first under the QoS submodule, and the line after it names the
        // policy under the reader's submodule. That is the same detail-then-policy order that
        // policyRule gives.
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, kCheckMethod,
                                  OVX_LOG_INCONSISTENT_FAILURE_TEMPLATE, "%s",
                                  "A DestinationOrder kind of BY_SOURCE_TIMESTAMP requires INSTANCE_SCOPE in order to "
                                  "be used alongside Instance State Consistency.");
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kCheckMethod,
                                  OVX_LOG_INCONSISTENT_FAILURE_TEMPLATE, "%s", "destination_order");
        return false;
    }
    return true;
}

bool historyRule(const Input &in) {
    return policyRule(DDS_HistoryQosPolicy_is_consistentI(&in.qos.history), "history");
}

// The verdict of the joint check is returned as it is. No reader line is added, so a failure here
// does not log a policy name under kCheckMethod.
bool historyLimitsRule(const Input &in) {
    return DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(&in.qos.resource_limits, &in.qos.history) != 0;
}

bool resourceLimitsRule(const Input &in) {
    // Without topic information the reader is taken as keyed. With it, a key_kind of 0 means
    // unkeyed, and any other kind counts as keyed.
    const bool keyed = in.check.topic == nullptr || in.check.topic->key_kind != 0;
    return policyRule(DDS_ResourceLimitsQosPolicy_is_consistentI(&in.qos.resource_limits, keyed ? 1 : 0),
                      "resource_limits");
}

bool durabilityRule(const Input &in) {
    if (!DDS_DurabilityQosPolicy_isConsistent(&in.qos.durability)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kCheckMethod, OVX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                  "%s", "durability");
        return false;
    }
    return true;
}

// The participant's limit is inclusive: with a maximum of 256, a value of 256 octets passes and
// one of 257 is refused. The second name in the log points at the participant setting, since that
// may be the one to raise.
bool userDataRule(const Input &in) {
    return DDS_OctetSeq_get_length(&in.qos.user_data.value) <= in.limits.reader_user_data_max_length ||
           inconsistentPair("user_data.value.length",
                            "DDS_DomainParticipantQos.resource_limits.reader_user_data_max_length");
}

bool timeBasedFilterRule(const Input &in) {
    ddsqos::Checker c("DDS_TimeBasedFilterQosPolicy_is_consistentI");
    // The first argument of a Checker call is the broken condition, not the wanted one, hence the
    // negation. The wanted state is a separation within one year.
    c.policy(!ddsqos::durationWithin(in.qos.time_based_filter.minimum_separation, kOneYearSec), "minimum_separation");
    return policyRule(c.ok(), "time_based_filter");
}

bool lifecycleRule(const Input &in) {
    const DDS_ReaderDataLifecycleQosPolicy &l = in.qos.reader_data_lifecycle;
    ddsqos::Checker c("DDS_ReaderDataLifecycleQosPolicy_is_consistentI");
    // For the sample delays zero is not a way to say "at once": the smallest finite value is one
    // nanosecond. So {0, 0} fails, {0, 1} passes, and infinite passes without being held against
    // the one-year bound.
    const auto delayInRange = [](const DDS_Duration_t &d) {
        const DDS_Duration_t nanosecond = {0, 1};
        return ddsqos::isInfinite(d) ||
               (DDS_Duration_compare(&d, &nanosecond) >= 0 && ddsqos::durationWithin(d, kOneYearSec));
    };
    // The instance delays know two settings and nothing between them. {0, 0} and infinite pass,
    // while {0, 1} or {5, 0} fails, although both of those would be valid sample delays.
    const auto zeroOrInfinite = [](const DDS_Duration_t &d) {
        return ddsqos::isInfinite(d) || (d.sec == 0 && d.nanosec == 0);
    };
    // One pointer walks through the four delays so that the tested value and the printed seconds
    // and nanoseconds come from the same field. It has to be moved before the next c.message call.
    // The calls are not chained, so all four delays are examined even after one has failed.
    const DDS_Duration_t *d = &l.autopurge_nowriter_samples_delay;
    c.message(!delayInRange(*d), "autopurge_nowriter_samples_delay (%ds %uns) is outside of range [1 nanosec, 1 year].",
              d->sec, d->nanosec);
    d = &l.autopurge_disposed_samples_delay;
    c.message(!delayInRange(*d), "autopurge_disposed_samples_delay (%ds %uns) is outside of range [1 nanosec, 1 year].",
              d->sec, d->nanosec);
    d = &l.autopurge_disposed_instances_delay;
    c.message(!zeroOrInfinite(*d),
              "autopurge_disposed_instances_delay (%ds %uns) must be DDS_DURATION_ZERO or DDS_DURATION_INFINITE.",
              d->sec, d->nanosec);
    d = &l.autopurge_nowriter_instances_delay;
    c.message(!zeroOrInfinite(*d),
              "autopurge_nowriter_instances_delay (%ds %uns) must be DDS_DURATION_ZERO or DDS_DURATION_INFINITE.",
              d->sec, d->nanosec);
    return policyRule(c.ok(), "reader_data_lifecycle");
}

// The reader's limits are judged together with the instance state consistency kind from the
// reliability policy, so changing that kind alone can alter the outcome of this rule.
bool readerLimitsRule(const Input &in) {
    return policyRule(DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(
                          &in.qos.reader_resource_limits, in.qos.reliability.instance_state_consistency_kind),
                      "reader_resource_limits");
}

// One writer's share may not exceed what the whole reader can hold. With max_samples 100 a share
// of 200 fails and one of 100 passes. If either side is unlimited there is nothing to compare, and
// the sentinel must be ruled out before the numeric test.
bool samplesPerWriterRule(const Input &in) {
    const DDS_Long maxSamples = in.qos.resource_limits.max_samples;
    const DDS_Long perWriter = in.qos.reader_resource_limits.max_samples_per_remote_writer;
    return maxSamples == DDS_LENGTH_UNLIMITED || perWriter == DDS_LENGTH_UNLIMITED || maxSamples >= perWriter ||
           inconsistentPair("reader_resource_limits.max_samples_per_remote_writer", "resource_limits.max_samples");
}

// A total of zero or less sets no bound here, which covers the negative unlimited value. A
// positive total has to cover max_instances: with a total of 100, max_instances of 50 or 100
// passes, while 200 or unlimited fails. Unlimited needs its own test because, being negative, it
// would otherwise look smaller than the total.
bool totalInstancesRule(const Input &in) {
    const DDS_Long total = in.qos.reader_resource_limits.max_total_instances;
    const DDS_Long maxInstances = in.qos.resource_limits.max_instances;
    return total <= 0 || (maxInstances != DDS_LENGTH_UNLIMITED && maxInstances <= total) ||
           inconsistentPair("reader_resource_limits.max_total_instances", "resource_limits.max_instances");
}

// Of the protocol policy, this rule examines the reliable reader settings. The object id and the
// entity flags are compared in DDS_DataReaderQos_check_changeI when a reader's QoS changes.
bool protocolRule(const Input &in) {
    ddsqos::Checker c("DDS_DataReaderProtocolQosPolicy_is_consistentI");
    c.nestedCheck([&] { return DDS_RtpsReliableReaderProtocol_is_consistentI(&in.qos.protocol.rtps_reliable_reader); },
                  "rtps_reliable_reader");
    return policyRule(c.ok(), "protocol");
}

bool transportSelectionRule(const Input &in) {
    return policyRule(DDS_TransportSelectionQosPolicy_is_consistentI(&in.qos.transport_selection),
                      "transport_selection");
}

bool unicastRule(const Input &in) {
    return policyRule(DDS_TransportUnicastQosPolicy_is_consistentI(&in.qos.unicast), "unicast");
}

// A missing receive address is allowed: the conversion treats it as an
// empty one (the participant's multicast mapping decides).
bool multicastRule(const Input &in) {
    const DDS_TransportMulticastQosPolicy &m = in.qos.multicast;
    ddsqos::Checker c("DDS_TransportMulticastQosPolicy_is_consistentI");
    // An empty list skips the loop, so only the kind matters then. Unicast only together with a
    // non-empty list is a contradiction and stops the loop before its first pass.
    const DDS_Long count = DDS_TransportMulticastSettingsSeq_get_length(&m.value);
    c.message(m.kind == DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS && count > 0, "%s",
              "kind ==  DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS but value has elements");
    // The condition on c.ok() ends the walk at the first bad setting, so the index in the message
    // is that of the first offender.
    for (DDS_Long i = 0; i < count && c.ok(); ++i) {
        const DDS_TransportMulticastSettings_t *s = DDS_TransportMulticastSettingsSeq_get_reference(&m.value, i);
        const DDS_Long aliases = DDS_StringSeq_get_length(&s->transports);
        for (DDS_Long j = 0; j < aliases && c.ok(); ++j) {
            const char *alias = DDS_StringSeq_get(&s->transports, j);
            c.message(alias == nullptr, "value[%d].transports (null string)", static_cast<int>(i));
            // The null test is repeated because the call above does not leave the loop body: a
            // null alias still reaches this line, and alias[0] would dereference it.
            c.message(alias != nullptr && alias[0] == '\0', "value[%d].transports (empty string)", static_cast<int>(i));
        }
        // Zero is accepted as a port and only negative values are refused. This line also runs for
        // a setting whose alias has just failed.
        c.message(s->receive_port < 0, "value[%d].receive_port<0", static_cast<int>(i));
    }
    return policyRule(c.ok(), "multicast");
}

bool encapsulationRule(const Input &in) {
    return policyRule(DDS_TransportEncapsulationQosPolicy_is_consistentI(&in.qos.encapsulation), "encapsulation");
}

// Meta entities skip this check, including the participant's limits on the number and the length
// of properties. Their property names still go through propertyNamesRule.
bool propertyRule(const Input &in) {
    return in.qos.protocol.meta_entity ||
           policyRule(DDS_PropertyQosPolicy_is_consistentI(&in.qos.property, DDS_PROPERTY_ENTITY_KIND_DATA_READER,
                                                           in.limits.reader_property_list_max_length,
                                                           in.limits.reader_property_string_max_length),
                      "property");
}

bool propertyNamesRule(const Input &in) {
    // The action starts as EXCEPTION, the starting value for a participant that says nothing about
    // validation. A failure to parse the participant's setting is logged but does not break the
    // rule by itself; the check goes on with the action as the parser left it.
    DDS_Long action = DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION;
    if (!DDS_PropertyQosPolicy_parse_property_validation_action(&action, &in.check.participant->property)) {
        DDSLog_exception(kSubmodule, kCheckMethod, OVX_LOG_PARSER_FAILURE_s,
                         "dds.participant.property_validation_action");
    }
    // SKIP is tested first so that the names are not looked at in that case. Otherwise the action
    // is handed to the validator, which decides with it whether the names pass.
    if (action == DDS_PROPERTY_VALIDATION_ACTION_SKIP ||
        DDS_PropertyQosPolicy_validate_property_names_per_entity(&in.qos.property, DDS_PROPERTY_ENTITY_KIND_DATA_READER,
                                                                 action)) {
        return true;
    }
    DDSLog_exception(kSubmodule, kCheckMethod, OVX_LOG_ANY_s, "inconsistent QoS property\n");
    return false;
}

bool dataTagsRule(const Input &in) {
    return policyRule(DDS_DataTagQosPolicy_is_consistent(&in.qos.data_tags, DDS_PROPERTY_ENTITY_KIND_DATA_READER,
                                                         in.limits.reader_data_tag_list_max_length,
                                                         in.limits.reader_data_tag_string_max_length),
                      "data tags");
}

bool availabilityRule(const Input &in) {
    return policyRule(
        DDS_AvailabilityQosPolicy_is_consistentI(&in.qos.availability, DDS_BOOLEAN_FALSE, in.limits.max_endpoint_groups,
                                                 in.limits.max_endpoint_group_cumulative_characters),
        "availability");
}

// Holds always; warns that such a reader will not receive historical data.
bool subscriptionNameRule(const Input &in) {
    // A refused name is the one thing that makes this rule fail. The durability and reliability
    // test further down only warns and leaves the result true.
    if (!DDS_EntityNameQosPolicy_is_consistentI(&in.qos.subscription_name)) {
        return inconsistent("subscription_name");
    }
    // The range test relies on the order of the durability kinds, with TRANSIENT_LOCAL, TRANSIENT
    // and PERSISTENT next to one another and VOLATILE below them. The warning concerns a
    // best-effort reader that asks for one of these three.
    if (in.qos.durability.kind >= DDS_TRANSIENT_LOCAL_DURABILITY_QOS &&
        in.qos.durability.kind <= DDS_PERSISTENT_DURABILITY_QOS &&
        in.qos.reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
        DDSLog_warn(kSubmodule, kCheckMethod, OVX_LOG_ANY_s,
                    "DataReader with best effort reliability and durability set to TRANSIENT_LOCAL or TRANSIENT or "
                    "PERSISTENT will not receive historical data");
    }
    return true;
}

bool typeConsistencyRule(const Input &in) {
    ddsqos::Checker c("DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI");
    // The cast lets one comparison guard both ends. A negative kind such as -1 becomes 4294967295
    // and is caught as too large.
    c.policy(static_cast<DDS_UnsignedLong>(in.qos.type_consistency.kind) > DDS_AUTO_TYPE_COERCION, "kind");
    return policyRule(c.ok(), "type_consistency");
}

bool representationRule(const Input &in) {
    const DDS_ReaderTopicInfoI *topic = in.check.topic;
    // Without a topic the default mask applies. 0x5 sets bits 0 and 2, the two representations
    // named at the constant. The names are then passed as null and flat data as false.
    const DDS_UnsignedLong mask = topic != nullptr ? topic->allowed_representations : kDefaultRepresentationMask;
    return policyRule(DDS_DataRepresentationQosPolicy_is_consistentI(
                          &in.qos.representation, topic != nullptr ? topic->topic_name : nullptr,
                          topic != nullptr ? topic->type_name : nullptr, mask, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE,
                          topic != nullptr && topic->flat_data ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE),
                      "representation");
}

// An existing reader's properties change only as their mutability allows,
// unless the QoS turns the validation off.
bool propertyMutabilityRule(const Input &in) {
    // With no current QoS the reader is being created, and there is nothing to compare the
    // properties with.
    if (in.check.current == nullptr) {
        return true;
    }
    DDS_Boolean validate = DDS_BOOLEAN_TRUE;
    // The switch is read from the new QoS, so the same change that touches an immutable property
    // can also turn the validation off. If the lookup fails, validate is put back to true, so an
    // unreadable value cannot disable the check.
    if (DDS_PropertyQosPolicyHelper_lookup_boolean_property(&in.qos.property, &validate,
                                                            "dds.data_reader.validate_property_mutability",
                                                            DDS_BOOLEAN_TRUE) == DDS_RETCODE_ERROR) {
        validate = DDS_BOOLEAN_TRUE;
    }
    // Whether the reader is enabled is passed along because some properties may be changed until
    // then and are fixed afterwards.
    if (!validate ||
        DDS_PropertyQosPolicy_isMutabilityConsistent(&in.qos.property, &in.check.current->property,
                                                     in.check.enabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
        return true;
    }
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kCheckMethod, OVX_LOG_ANY_s,
                              "A property is immutable and cannot be modified: some properties can't be changed "
                              "after %s creation, some not after enablement\n",
                              "DataReader");
    return false;
}

// The rules in the order they are checked; the first broken one decides.
bool (*const kRules[])(const Input &) = {
    deadlineRule,           deadlineFilterRule,   livelinessRule,      reliabilityRule,
    instanceStateOrderRule, historyRule,          historyLimitsRule,   resourceLimitsRule,
    durabilityRule,         userDataRule,         timeBasedFilterRule, lifecycleRule,
    readerLimitsRule,       samplesPerWriterRule, totalInstancesRule,  protocolRule,
    transportSelectionRule, unicastRule,          multicastRule,       encapsulationRule,
    propertyRule,           propertyNamesRule,    dataTagsRule,        availabilityRule,
    subscriptionNameRule,   typeConsistencyRule,  representationRule,  propertyMutabilityRule,
};

// ---- Changes -----------------------------------------------------------------------

constexpr const char *kChangeMethod = "DDS_DataReader_set_qos";

// Logs the policy and hands back the code, so that a comparison in the change check can refuse
// with a single return.
DDS_ReturnCode_t immutable(const char *policy) {
    DDSLog_exception(kSubmodule, kChangeMethod, DDS_LOG_IMMUTABLE_POLICY_s, policy);
    return DDS_RETCODE_IMMUTABLE_POLICY;
}

// Both conditions are needed: a reader that is not a meta entity does not count, even with one of
// these object ids. DDS_DataReaderQos_to_presentation_qos uses an identical test of its own, and
// the two agree only while they list the same ids.
bool statelessEntity(const DDS_DataReaderProtocolQosPolicy &protocol) {
    return protocol.meta_entity && (protocol.rtps_object_id == 0x201 || protocol.rtps_object_id == 0x100);
}

}  // namespace

// The participant is as necessary as the QoS, since its limits, channels and properties are read
// without further tests by the rules. A missing argument gives false, just like a broken rule, so
// the caller can tell them apart only by the log.
DDS_Boolean DDS_DataReaderQos_is_consistentI(const Qos *qos, const DDS_DataReaderQosCheckI &check) {
    if (DDS_Argument_isMissingI(qos, kSubmodule, kCheckMethod, "qos") ||
        DDS_Argument_isMissingI(check.participant, kSubmodule, kCheckMethod, "participant")) {
        return DDS_BOOLEAN_FALSE;
    }
    const Input input{*qos, check, check.participant->resource_limits};
    // The loop stops at the first false, so one call reports one broken rule. A QoS with several
    // faults shows the next one after the first is corrected.
    for (bool (*rule)(const Input &) : kRules) {
        if (!rule(input)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Compares the fixed parts of two QoS values and returns at the first difference. The rules in
// kRules are not run here, and policies without a comparison, such as the deadline, may differ
// freely as far as this function is concerned.
DDS_ReturnCode_t DDS_DataReaderQos_check_changeI(const Qos *current, const Qos *next, DDS_Long key_kind,
                                                 DDS_UnsignedLong entity_key) {
    if (DDS_Argument_isMissingI(current, kSubmodule, kChangeMethod, "current") ||
        DDS_Argument_isMissingI(next, kSubmodule, kChangeMethod, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // An unkeyed topic has a single instance, so the limits per instance and the limits for the
    // whole reader describe the same writers. This part looks at the new QoS alone.
    if (key_kind == 0) {
        const DDS_DataReaderResourceLimitsQosPolicy &r = next->reader_resource_limits;
        const char *first = nullptr;
        const char *second = nullptr;
        // With max_remote_writers 10, a per-instance maximum of 10 or unlimited passes and 5 is
        // refused. The initial values have no such exception and must be equal. They are examined
        // only if the maximum pair agrees, so one pair is reported per call.
        if (r.max_remote_writers_per_instance != DDS_LENGTH_UNLIMITED &&
            r.max_remote_writers_per_instance != r.max_remote_writers) {
            first = "max_remote_writers";
            second = "max_remote_writers_per_instance";
        } else if (r.initial_remote_writers != r.initial_remote_writers_per_instance) {
            first = "initial_remote_writers";
            second = "initial_remote_writers_per_instance";
        }
        if (first != nullptr) {
            DDSLog_exception(kSubmodule, kChangeMethod, DDS_LOG_INCONSISTENT_POLICIES_ss, first, second);
            DDSLog_exception(kSubmodule, kChangeMethod, DDS_LOG_INCONSISTENT_QOS, 0);
            return DDS_RETCODE_INCONSISTENT_POLICY;
        }
    }
    // When both pointers lead to the same policy object the lists are equal by definition, and the
    // comparison is skipped.
    if (&current->transport_selection != &next->transport_selection &&
        !DDS_StringSeq_equals(&current->transport_selection.enabled_transports,
                              &next->transport_selection.enabled_transports)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, kChangeMethod, DDS_LOG_IMMUTABLE_POLICY_s, "enabled_transports");
        return immutable("selection");
    }
    if (!DDS_TransportUnicastQosPolicy_is_equalI(&current->unicast, &next->unicast, DDS_BOOLEAN_FALSE)) {
        return immutable("unicast");
    }
    // The kind is compared first because two equal lists of settings still mean different things
    // under different kinds.
    if (current->multicast.kind != next->multicast.kind ||
        !DDS_TransportMulticastSettingsSeq_is_equalI(&current->multicast.value, &next->multicast.value, kChangeMethod,
                                                     DDS_BOOLEAN_FALSE)) {
        return immutable("multicast");
    }
    if (!DDS_TransportEncapsulationQosPolicy_is_equalI(&current->encapsulation, &next->encapsulation)) {
        return immutable("encapsulation");
    }
    if (current->type_consistency.kind != next->type_consistency.kind) {
        return immutable("type consistency enforcement kind");
    }
    if (current->protocol.vendor_specific_entity != next->protocol.vendor_specific_entity) {
        return immutable("protocol.vendor_specific_entity");
    }
    if (current->protocol.meta_entity != next->protocol.meta_entity) {
        return immutable("protocol.meta_entity");
    }
    // The meta flag is known to be equal by now, so a difference here comes from the object id
    // alone. For a meta entity, going from 0x201 to 0 is refused here, although the next test
    // would let a 0 through.
    if (statelessEntity(current->protocol) != statelessEntity(next->protocol)) {
        return immutable("protocol.stateless_entity");
    }
    // A zero id means that the new QoS does not name one, which is accepted. Any other id must be
    // the one the reader already has.
    if (next->protocol.rtps_object_id != 0 && next->protocol.rtps_object_id != entity_key) {
        return immutable("protocol");
    }
    return DDS_RETCODE_OK;
}
