// Timing, reliability, ordering and ownership policies.
#include <cstdint>

#include "core/clock/NtpTime.h"
#include "core/log/CommonTemplates.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

namespace {

// Holds the defaults, field tables, consistency checks and core conversions of the policies about
// time, reliability, order and ownership. Each policy is a default constant plus a field table,
// and the generated equality and save functions work from that table. Consistency checks look at
// the values of one policy and log what is wrong. The conversion functions translate between these
// structs and the PRES structs of the core, turning durations into NTP time and refusing unknown
// kinds; several write the other fields before they refuse, so a failed conversion can leave its
// target partly filled.
constexpr DDS_Duration_t kInfinite = {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};
// 365 days of 86400 seconds, the longest finite period that the checks below accept.
constexpr DDS_Long kOneYear = 31536000;

DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

}  // namespace

const DDS_DeadlineQosPolicy DDS_DEADLINE_QOS_POLICY_DEFAULT = {kInfinite};
const DDS_LatencyBudgetQosPolicy DDS_LATENCY_BUDGET_QOS_POLICY_DEFAULT = {{0, 0}};
// An infinite lease with three assertions. The consistency check demands at least two assertions
// per lease, and skips its rate test when the lease is infinite.
const DDS_LivelinessQosPolicy DDS_LIVELINESS_QOS_POLICY_DEFAULT = {DDS_AUTOMATIC_LIVELINESS_QOS, kInfinite, 3};
const DDS_LifespanQosPolicy DDS_LIFESPAN_QOS_POLICY_DEFAULT = {kInfinite};
const DDS_TimeBasedFilterQosPolicy DDS_TIME_BASED_FILTER_QOS_POLICY_DEFAULT = {{0, 0}};
// The writer's default differs from the general one below only in its kind, reliable here and best
// effort there. Both allow 100 ms (100000000 ns) of blocking, so a change to a shared value has to
// be made twice.
const DDS_ReliabilityQosPolicy DDS_RELIABILITY_QOS_POLICY_WRITER_DEFAULT = {DDS_RELIABLE_RELIABILITY_QOS,
                                                                            {0, 100000000},
                                                                            DDS_PROTOCOL_ACKNOWLEDGMENT_MODE,
                                                                            DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY};
const DDS_ReliabilityQosPolicy DDS_RELIABILITY_QOS_POLICY_DEFAULT = {DDS_BEST_EFFORT_RELIABILITY_QOS,
                                                                     {0, 100000000},
                                                                     DDS_PROTOCOL_ACKNOWLEDGMENT_MODE,
                                                                     DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY};
// Writers tolerate 100 ms of difference in source timestamps, the general default below 30 s; kind
// and scope are the same in both.
const DDS_DestinationOrderQosPolicy DDS_DESTINATION_ORDER_QOS_POLICY_WRITER_DEFAULT = {
    DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, {0, 100000000}};
const DDS_DestinationOrderQosPolicy DDS_DESTINATION_ORDER_QOS_POLICY_DEFAULT = {
    DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, {30, 0}};
const DDS_OwnershipQosPolicy DDS_OWNERSHIP_QOS_POLICY_DEFAULT = {DDS_SHARED_OWNERSHIP_QOS};
const DDS_OwnershipStrengthQosPolicy DDS_OWNERSHIP_STRENGTH_QOS_POLICY_DEFAULT = {0};
const DDS_PresentationQosPolicy DDS_PRESENTATION_QOS_POLICY_DEFAULT = {DDS_INSTANCE_PRESENTATION_QOS, DDS_BOOLEAN_FALSE,
                                                                       DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE};

namespace {

// The names stand for the values 0 to 2, the same range that the liveliness conversions pass to
// mapKind. A new kind needs an entry here and a higher bound there, or the conversions will refuse
// it.
const NamedValue kLivelinessKinds[] = {
    {DDS_AUTOMATIC_LIVELINESS_QOS, "AUTOMATIC_LIVELINESS_QOS"},
    {DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, "MANUAL_BY_PARTICIPANT_LIVELINESS_QOS"},
    {DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, "MANUAL_BY_TOPIC_LIVELINESS_QOS"},
};
const NamedValue kReliabilityKinds[] = {
    {DDS_BEST_EFFORT_RELIABILITY_QOS, "BEST_EFFORT_RELIABILITY_QOS"},
    {DDS_RELIABLE_RELIABILITY_QOS, "RELIABLE_RELIABILITY_QOS"},
};
// Four kinds, matching the upper bound of 3 in both reliability conversions. Every kind but the
// first also requires reliable delivery in the consistency check.
const NamedValue kAcknowledgmentKinds[] = {
    {DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, "PROTOCOL_ACKNOWLEDGMENT_MODE"},
    {DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE, "APPLICATION_AUTO_ACKNOWLEDGMENT_MODE"},
    {DDS_APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE, "APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE"},
    {DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, "APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE"},
};
const NamedValue kInstanceStateConsistencyKinds[] = {
    {DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY, "NO_RECOVER_INSTANCE_STATE_CONSISTENCY"},
    {DDS_RECOVER_INSTANCE_STATE_CONSISTENCY, "RECOVER_INSTANCE_STATE_CONSISTENCY"},
};
const NamedValue kDestinationOrderKinds[] = {
    {DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, "BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS"},
    {DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS, "BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS"},
};
const NamedValue kDestinationOrderScopes[] = {
    {DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, "INSTANCE_SCOPE_DESTINATIONORDER_QOS"},
    {DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS, "TOPIC_SCOPE_DESTINATIONORDER_QOS"},
};
const NamedValue kOwnershipKinds[] = {
    {DDS_SHARED_OWNERSHIP_QOS, "SHARED_OWNERSHIP_QOS"},
    {DDS_EXCLUSIVE_OWNERSHIP_QOS, "EXCLUSIVE_OWNERSHIP_QOS"},
};
// All four scopes pass the conversions, whose upper bound is 3.
const NamedValue kAccessScopes[] = {
    {DDS_INSTANCE_PRESENTATION_QOS, "INSTANCE_PRESENTATION_QOS"},
    {DDS_TOPIC_PRESENTATION_QOS, "TOPIC_PRESENTATION_QOS"},
    {DDS_GROUP_PRESENTATION_QOS, "GROUP_PRESENTATION_QOS"},
    {DDS_HIGHEST_OFFERED_PRESENTATION_QOS, "HIGHEST_OFFERED_PRESENTATION_QOS"},
};

const Field kDeadlineFields[] = {duration(QOS_FIELD(DDS_DeadlineQosPolicy, period))};
// The only duration in these tables that is marked kRawDuration; the others use the default
// treatment.
const Field kLatencyBudgetFields[] = {duration(QOS_FIELD(DDS_LatencyBudgetQosPolicy, duration), kRawDuration)};
const Field kLivelinessFields[] = {
    enumeration(QOS_FIELD(DDS_LivelinessQosPolicy, kind), kLivelinessKinds),
    duration(QOS_FIELD(DDS_LivelinessQosPolicy, lease_duration)),
    number(QOS_FIELD(DDS_LivelinessQosPolicy, assertions_per_lease_duration)),
};
const Field kLifespanFields[] = {duration(QOS_FIELD(DDS_LifespanQosPolicy, duration))};
const Field kTimeBasedFilterFields[] = {duration(QOS_FIELD(DDS_TimeBasedFilterQosPolicy, minimum_separation))};
const Field kReliabilityFields[] = {
    enumeration(QOS_FIELD(DDS_ReliabilityQosPolicy, kind), kReliabilityKinds),
    duration(QOS_FIELD(DDS_ReliabilityQosPolicy, max_blocking_time)),
    enumeration(QOS_FIELD(DDS_ReliabilityQosPolicy, acknowledgment_kind), kAcknowledgmentKinds),
    // Hidden from the public XML (but not commented): written when asked
    // for or when it recovers instance states, whatever the base holds.
    enumeration(QOS_FIELD(DDS_ReliabilityQosPolicy, instance_state_consistency_kind), kInstanceStateConsistencyKinds,
                kHidden | kIgnoreBase),
};
const Field kDestinationOrderFields[] = {
    enumeration(QOS_FIELD(DDS_DestinationOrderQosPolicy, kind), kDestinationOrderKinds),
    enumeration(QOS_FIELD(DDS_DestinationOrderQosPolicy, scope), kDestinationOrderScopes),
    duration(QOS_FIELD(DDS_DestinationOrderQosPolicy, source_timestamp_tolerance)),
};
const Field kOwnershipFields[] = {enumeration(QOS_FIELD(DDS_OwnershipQosPolicy, kind), kOwnershipKinds)};
const Field kOwnershipStrengthFields[] = {number(QOS_FIELD(DDS_OwnershipStrengthQosPolicy, value))};
const Field kPresentationFields[] = {
    enumeration(QOS_FIELD(DDS_PresentationQosPolicy, access_scope), kAccessScopes),
    boolean(QOS_FIELD(DDS_PresentationQosPolicy, coherent_access)),
    boolean(QOS_FIELD(DDS_PresentationQosPolicy, ordered_access)),
    boolean(QOS_FIELD(DDS_PresentationQosPolicy, drop_incomplete_coherent_set)),
};

// Each of these lines joins an XML name, a struct type, its field list and its default into one
// table under the given name. The field lists and defaults must therefore be defined above.
DDS_QOS_POLICY(kDeadline, "deadline", DDS_DeadlineQosPolicy, kDeadlineFields, DDS_DEADLINE_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kLatencyBudget, "latency_budget", DDS_LatencyBudgetQosPolicy, kLatencyBudgetFields,
               DDS_LATENCY_BUDGET_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kLiveliness, "liveliness", DDS_LivelinessQosPolicy, kLivelinessFields,
               DDS_LIVELINESS_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kLifespan, "lifespan", DDS_LifespanQosPolicy, kLifespanFields, DDS_LIFESPAN_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kTimeBasedFilter, "time_based_filter", DDS_TimeBasedFilterQosPolicy, kTimeBasedFilterFields,
               DDS_TIME_BASED_FILTER_QOS_POLICY_DEFAULT);
// Refers to the general best-effort default, not to the writer's one, so a writer that is to start
// out reliable has to be given the writer constant explicitly.
DDS_QOS_POLICY(kReliability, "reliability", DDS_ReliabilityQosPolicy, kReliabilityFields,
               DDS_RELIABILITY_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kDestinationOrder, "destination_order", DDS_DestinationOrderQosPolicy, kDestinationOrderFields,
               DDS_DESTINATION_ORDER_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kOwnership, "ownership", DDS_OwnershipQosPolicy, kOwnershipFields, DDS_OWNERSHIP_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kOwnershipStrength, "ownership_strength", DDS_OwnershipStrengthQosPolicy, kOwnershipStrengthFields,
               DDS_OWNERSHIP_STRENGTH_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kPresentation, "presentation", DDS_PresentationQosPolicy, kPresentationFields,
               DDS_PRESENTATION_QOS_POLICY_DEFAULT);

// A period that must be infinite, or above zero and within one year.
bool infiniteOrPositiveWithinYear(const DDS_Duration_t &d) {
    // Infinity is tested on its own because its seconds value lies far beyond one year and would
    // fail the second test. A zero period is refused, while one nanosecond and exactly finite
    // periods up to the limit go through the second test.
    return isInfinite(d) || durationPositiveWithin(d, kOneYear);
}

}  // namespace

// Reliability is given equality only, because its save function needs the extra switch for hidden
// fields and is generated further down. The latency budget is missing from this list since its two
// functions are written out by hand.
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_DeadlineQosPolicy, kDeadline)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_LivelinessQosPolicy, kLiveliness)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_LifespanQosPolicy, kLifespan)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_TimeBasedFilterQosPolicy, kTimeBasedFilter)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_DestinationOrderQosPolicy, kDestinationOrder)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_OwnershipQosPolicy, kOwnership)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_OwnershipStrengthQosPolicy, kOwnershipStrength)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_PresentationQosPolicy, kPresentation)
DDS_QOS_DEFINE_EQUALS(DDS_ReliabilityQosPolicy, kReliability)

extern "C" DDS_C_API DDS_Boolean DDS_LatencyBudgetQosPolicy_equalI(const DDS_LatencyBudgetQosPolicy *left,
                                                                   const DDS_LatencyBudgetQosPolicy *right) {
    // Written out because the exported name ends in equalI; the comparison itself is the same
    // table-driven one.
    return toBoolean(equals(kLatencyBudget, left, right));
}

extern "C" DDS_C_API void DDS_LatencyBudgetQosPolicy_save(const char *tag, const DDS_LatencyBudgetQosPolicy *self,
                                                          const DDS_LatencyBudgetQosPolicy *base, DDS_Boolean commented,
                                                          OVXXMLSaveContext *context) {
    SaveOptions options;
    // The flag arrives as a DDS_Boolean, and any nonzero value counts as set.
    options.commentWhole = commented != 0;
    save(kLatencyBudget, tag, self, base, options, context);
}

// The variant with a hidden-fields switch is needed for instance_state_consistency_kind, which the
// table marks as hidden.
DDS_QOS_DEFINE_SAVE_WITH_HIDDEN(DDS_ReliabilityQosPolicy, kReliability)

extern "C" DDS_C_API DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_instance_state_consistency_kind(
    DDS_InstanceStateConsistencyKind kind, DDS_Long *out) {
    // Accepts just the two known kinds and leaves the output untouched for anything else. It logs
    // nothing, and the reliability conversion that calls it passes the failure on without a
    // message too.
    if (kind != DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY && kind != DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *out = kind;
    return DDS_RETCODE_OK;
}

// ---- Consistency ------------------------------------------------------------------

DDS_Boolean DDS_DeadlineQosPolicy_is_consistentI(const DDS_DeadlineQosPolicy *self) {
    Checker c("DDS_DeadlineQosPolicy_is_consistentI");
    // The condition passed in is the failing one, hence the negation. policy returns the checker,
    // so the verdict can be read in the same expression.
    return toBoolean(c.policy(!infiniteOrPositiveWithinYear(self->period), "period").ok());
}

DDS_Boolean DDS_LifespanQosPolicy_is_consistentI(const DDS_LifespanQosPolicy *self) {
    Checker c("DDS_LifespanQosPolicy_is_consistentI");
    return toBoolean(c.policy(!infiniteOrPositiveWithinYear(self->duration), "duration").ok());
}

// The lease is checked in every call, the assertions only when check_assertions is set. With the
// flag off, a caller gets no verdict on assertions_per_lease_duration at all.
DDS_Boolean DDS_LivelinessQosPolicy_is_consistentI(const DDS_LivelinessQosPolicy *self, DDS_Boolean check_assertions) {
    Checker c("DDS_LivelinessQosPolicy_is_consistentI");
    const DDS_Duration_t &lease = self->lease_duration;
    c.policy(!durationInfiniteOrWithin(lease, kOneYear), "lease_duration");
    // Stops after a bad lease, so the unit arithmetic below works only with a lease that has
    // passed its check.
    if (!check_assertions || !c.ok()) {
        return toBoolean(c.ok());
    }
    const DDS_Long assertions = self->assertions_per_lease_duration;
    c.policy(!inRange(assertions, 2, 100000000), "assertions_per_lease_duration is not in the range [2, 100000000]");
    // Both conditions protect the division below: a passed range check means the divisor is at
    // least 2, and an infinite lease has no meaningful length to divide.
    if (c.ok() && !isInfinite(lease)) {
        // The lease in units of 1/65536 second.
        const std::uint64_t nanosec = lease.nanosec;
        // Whole seconds hidden in the nanoseconds are carried over first: {1, 2500000000} counts
        // as 3 s plus 500000000 ns. The shift keeps the upper 16 bits of the 32-bit fraction, so
        // half a second adds 32768 units. The sum is kept in 64 bits because a lease of one year
        // is about 2 * 10^12 units, too many for 32.
        const std::uint64_t units =
            65536u * (static_cast<std::uint64_t>(lease.sec) + nanosec / 1000000000u) +
            (OVXNtpTime_fractionFromNanosec(static_cast<std::uint32_t>(nanosec % 1000000000u)) >> 16);
        // Each assertion must get at least one whole unit of the lease. A lease of 1 s has 65536
        // units, so 65536 assertions leave 1 and pass, while 65537 leave 0 and fail. A zero lease
        // fails here for any count.
        c.policy(units / static_cast<std::uint64_t>(assertions) == 0,
                 "assertions_per_lease_duration is set to more than 1000000 assertions per second");
    }
    return toBoolean(c.ok());
}

// Checks the blocking time, then whether the acknowledgment kind fits the reliability kind, and
// last whether instance states can be recovered. Recovery needs the service request channel, which
// is what service_request_enabled tells; the caller has to supply it, because this policy does not
// hold it.
DDS_Boolean DDS_ReliabilityQosPolicy_is_consistentI(const DDS_ReliabilityQosPolicy *self,
                                                    DDS_Boolean service_request_enabled) {
    static const char *const METHOD_NAME = "DDS_ReliabilityQosPolicy_is_consistentI";
    Checker c(METHOD_NAME);
    c.policy(!durationInfiniteOrWithin(self->max_blocking_time, kOneYear), "max_blocking_time");
    if (!c.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    const bool reliable = self->kind == DDS_RELIABLE_RELIABILITY_QOS;
    if (self->acknowledgment_kind != DDS_PROTOCOL_ACKNOWLEDGMENT_MODE) {
        // Acknowledgment by the application only works with reliable delivery, so best effort
        // combined with any kind other than the protocol one is refused.
        c.policies(!reliable, "reliability.kind", "reliability.acknowledgmentKind");
        // With the channel enabled nothing is left to check: the kind is known to be reliable
        // here, so recovery of instance states is allowed.
        if (!c.ok() || service_request_enabled) {
            return toBoolean(c.ok());
        }
    } else if (service_request_enabled) {
        // Protocol acknowledgment says nothing about the reliability kind, so it is tested here.
        // Only best effort together with recovery goes on to the message below.
        if (reliable || self->instance_state_consistency_kind != DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) {
            return DDS_BOOLEAN_TRUE;
        }
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                                  OVX_LOG_INCOMPATIBLE_QOS_TEMPLATE, "%s",
                                  "reliability.instance_state_consistency_kind cannot be set to "
                                  "RECOVER_INSTANCE_STATE_CONSISTENCY when reliability.kind is set to "
                                  "DDS_BEST_EFFORT_RELIABILITY_QOS");
        return DDS_BOOLEAN_FALSE;
    }
    // Reached only when the service request channel is disabled, since both branches above return
    // when it is enabled. Recovery is then refused for reliable and best-effort settings alike.
    if (self->instance_state_consistency_kind == DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                                  OVX_LOG_INCOMPATIBLE_QOS_TEMPLATE, "%s",
                                  "reliability.instance_state_consistency_kind cannot be set to "
                                  "RECOVER_INSTANCE_STATE_CONSISTENCY when the service request channel has been "
                                  "disabled with the DiscoveryConfigQosPolicy.enabled_builtin_channels QoS.");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Conversions -------------------------------------------------------------------

namespace {

// Maps a kind in [0, last] unchanged; logs and refuses any other value.
bool mapKind(DDS_Long value, DDS_Long last, DDS_Long *out, const char *method, const OVXLogMessageTemplate &tmpl,
             const char *what) {
    // The number is passed on as it is, so a mapped kind must have the same value on both sides of
    // the conversion. On failure the output keeps its old value.
    if (!inRange(value, 0, last)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, method, tmpl, what);
        return false;
    }
    *out = value;
    return true;
}

// The same mapping for an output that is an enum. The value goes through a local DDS_Long and is
// cast only after the range check, so an unknown number never reaches the enum.
template <typename E>
bool mapKindTo(DDS_Long value, DDS_Long last, E *out, const char *method, const OVXLogMessageTemplate &tmpl,
               const char *what) {
    DDS_Long v = 0;
    if (!mapKind(value, last, &v, method, tmpl, what)) {
        return false;
    }
    *out = static_cast<E>(v);
    return true;
}

DDS_ReturnCode_t result(bool ok) { return ok ? DDS_RETCODE_OK : DDS_RETCODE_BAD_PARAMETER; }

}  // namespace

// The lease and the assertions are written before the kind is checked. An unknown kind returns a
// bad parameter code but leaves those two already changed in core, with the kind as it was.
DDS_ReturnCode_t DDS_LivelinessQosPolicy_to_presentation_qos_policy(const DDS_LivelinessQosPolicy *self,
                                                                    PRESLivelinessQosPolicy *core) {
    DDS_Duration_to_ntp_time(&self->lease_duration, &core->lease_duration);
    core->assertions_per_lease_duration = self->assertions_per_lease_duration;
    return result(mapKind(self->kind, 2, &core->kind, "DDS_LivelinessQosPolicy_to_presentation_qos_policy",
                          DDS_LOG_SET_FAILURE_s, "livliness (unknown kind)"));
}

// Mirrors the function above, with the same order and the same partial result on failure. The kind
// goes through mapKindTo because the target member is an enum.
DDS_ReturnCode_t DDS_LivelinessQosPolicy_from_presentation_qos_policy(DDS_LivelinessQosPolicy *self,
                                                                      const PRESLivelinessQosPolicy *core) {
    DDS_Duration_from_ntp_time(&self->lease_duration, &core->lease_duration);
    self->assertions_per_lease_duration = core->assertions_per_lease_duration;
    return result(mapKindTo(core->kind, 2, &self->kind, "DDS_LivelinessQosPolicy_from_presentation_qos_policy",
                            DDS_LOG_GET_FAILURE_s, "livliness (unknown kind)"));
}

// Converts in the order blocking time, acknowledgment kind, instance state kind and reliability
// kind, and returns at the first unknown value. What was converted before that point stays in
// core, so core is complete only when the result is OK.
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_qos_policy(const DDS_ReliabilityQosPolicy *self,
                                                                     PRESReliabilityQosPolicy *core) {
    static const char *const METHOD_NAME = "DDS_ReliabilityQosPolicy_to_presentation_qos_policy";
    DDS_Duration_to_ntp_time(&self->max_blocking_time, &core->max_blocking_time);
    if (!mapKind(self->acknowledgment_kind, 3, &core->acknowledgment_kind, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                 "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_ReliabilityQosPolicy_to_presentation_instance_state_consistency_kind(
            self->instance_state_consistency_kind, &core->instance_state_consistency_kind) != DDS_RETCODE_OK) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The reliability kind is translated by name and not through mapKind, so the DDS and PRES
    // constants need not share the same numbers.
    switch (self->kind) {
        case DDS_BEST_EFFORT_RELIABILITY_QOS:
            core->kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
            return DDS_RETCODE_OK;
        case DDS_RELIABLE_RELIABILITY_QOS:
            core->kind = PRES_RELIABLE_RELIABILITY_QOS;
            return DDS_RETCODE_OK;
        default:
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_RETCODE_BAD_PARAMETER;
    }
}

// The reverse conversion, with the same order of steps and the same early returns. A caller that
// sees a failure may find the blocking time and acknowledgment kind already replaced.
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_qos_policy(DDS_ReliabilityQosPolicy *self,
                                                                       const PRESReliabilityQosPolicy *core) {
    static const char *const METHOD_NAME = "DDS_ReliabilityQosPolicy_from_presentation_qos_policy";
    DDS_Duration_from_ntp_time(&self->max_blocking_time, &core->max_blocking_time);
    if (!mapKindTo(core->acknowledgment_kind, 3, &self->acknowledgment_kind, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                   "src")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Unlike the other unknown kinds in this function, a bad value here is refused without a log
    // entry. The cast below depends on this check having passed.
    if (!inRange(core->instance_state_consistency_kind, 0, 1)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->instance_state_consistency_kind =
        static_cast<DDS_InstanceStateConsistencyKind>(core->instance_state_consistency_kind);
    switch (core->kind) {
        case PRES_BEST_EFFORT_RELIABILITY_QOS:
            self->kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
            return DDS_RETCODE_OK;
        case PRES_RELIABLE_RELIABILITY_QOS:
            self->kind = DDS_RELIABLE_RELIABILITY_QOS;
            return DDS_RETCODE_OK;
        default:
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "src");
            return DDS_RETCODE_BAD_PARAMETER;
    }
}

DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(const DDS_DestinationOrderQosPolicy *self,
                                                                          PRESDestinationOrderQosPolicy *core) {
    static const char *const METHOD_NAME = "DDS_DestinationOrderQosPolicy_to_presentation_qos_policy";
    // Every field is converted; either unknown kind fails the whole.
    const bool kindOk =
        mapKind(self->kind, 1, &core->kind, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "destination order (unknown kind)");
    // The scope is mapped in a statement of its own. Joined directly to the kind's call with &&,
    // it would be skipped after an unknown kind, and a second wrong value would go unlogged.
    const bool scopeOk = mapKind(self->scope, 1, &core->scope, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                                 "destination order (unknown accesScope)");
    DDS_Duration_to_ntp_time(&self->source_timestamp_tolerance, &core->source_timestamp_tolerance);
    return result(kindOk && scopeOk);
}

DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(DDS_DestinationOrderQosPolicy *self,
                                                                            const PRESDestinationOrderQosPolicy *core) {
    static const char *const METHOD_NAME = "DDS_DestinationOrderQosPolicy_from_presentation_qos_policy";
    const bool kindOk =
        mapKindTo(core->kind, 1, &self->kind, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "destination order (unknown kind)");
    const bool scopeOk = mapKindTo(core->scope, 1, &self->scope, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                                   "destination order (unknown accesScope)");
    DDS_Duration_from_ntp_time(&self->source_timestamp_tolerance, &core->source_timestamp_tolerance);
    // The tolerance is already written when the two results are combined, so a failure does not
    // mean that self is unchanged.
    return result(kindOk && scopeOk);
}

DDS_ReturnCode_t DDS_OwnershipQosPolicy_to_presentation_qos_policy(const DDS_OwnershipQosPolicy *self,
                                                                   PRESOwnershipQosPolicy *core) {
    // Shared and exclusive are the values 0 and 1. The kind is the whole policy, so on failure
    // core is left unchanged.
    return result(mapKind(self->kind, 1, &core->kind, "DDS_OwnershipQosPolicy_to_presentation_qos_policy",
                          DDS_LOG_SET_FAILURE_s, "ownership (unknown kind)"));
}

DDS_ReturnCode_t DDS_OwnershipQosPolicy_from_presentation_qos_policy(DDS_OwnershipQosPolicy *self,
                                                                     const PRESOwnershipQosPolicy *core) {
    return result(mapKindTo(core->kind, 1, &self->kind, "DDS_OwnershipQosPolicy_from_presentation_qos_policy",
                            DDS_LOG_GET_FAILURE_s, "ownership (unknown kind)"));
}

DDS_ReturnCode_t DDS_PresentationQosPolicy_to_presentation_qos_policy(const DDS_PresentationQosPolicy *self,
                                                                      PRESPresentationQosPolicy *core) {
    core->coherent_access = self->coherent_access;
    core->ordered_access = self->ordered_access;
    core->drop_incomplete_coherent_set = self->drop_incomplete_coherent_set;
    // The three flags are already copied when the scope is checked. Bound 3 includes the
    // highest-offered scope, which passes here like the others.
    return result(mapKind(self->access_scope, 3, &core->access_scope,
                          "DDS_PresentationQosPolicy_to_presentation_qos_policy", DDS_LOG_SET_FAILURE_s,
                          "presentation (unknown kind)"));
}

DDS_ReturnCode_t DDS_PresentationQosPolicy_from_presentation_qos_policy(DDS_PresentationQosPolicy *self,
                                                                        const PRESPresentationQosPolicy *core) {
    // Narrows the flags of the core to the smaller boolean type by keeping the low byte: 0 and 1
    // come through unchanged.
    self->coherent_access = static_cast<DDS_Boolean>(core->coherent_access & 0xff);
    self->ordered_access = static_cast<DDS_Boolean>(core->ordered_access & 0xff);
    self->drop_incomplete_coherent_set = static_cast<DDS_Boolean>(core->drop_incomplete_coherent_set & 0xff);
    return result(mapKindTo(core->access_scope, 3, &self->access_scope,
                            "DDS_PresentationQosPolicy_from_presentation_qos_policy", DDS_LOG_GET_FAILURE_s,
                            "presentation (unknown kind)"));
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// Each table lives in an unnamed namespace, so these references are its only way out of this file.
// They refer to the table and do not copy it, so the XML reader and the functions above work on
// the same fields.
const ddsqos::Policy &ddsqos::tables::deadline = kDeadline;

const ddsqos::Policy &ddsqos::tables::latencyBudget = kLatencyBudget;

const ddsqos::Policy &ddsqos::tables::liveliness = kLiveliness;

const ddsqos::Policy &ddsqos::tables::lifespan = kLifespan;

const ddsqos::Policy &ddsqos::tables::timeBasedFilter = kTimeBasedFilter;

const ddsqos::Policy &ddsqos::tables::reliability = kReliability;

// Brings the general default with it, so the tolerance found through this table is 30 s and not
// the writer's 100 ms.
const ddsqos::Policy &ddsqos::tables::destinationOrder = kDestinationOrder;

const ddsqos::Policy &ddsqos::tables::ownership = kOwnership;

const ddsqos::Policy &ddsqos::tables::ownershipStrength = kOwnershipStrength;

const ddsqos::Policy &ddsqos::tables::presentation = kPresentation;
