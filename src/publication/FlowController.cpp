// The DDS flow controller over its core controller.
#include "src/publication/FlowController.h"

#include <cstring>

#include "core/clock/NtpTime.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "core/log/CommonTemplates.h"
#include "core/reda/Result.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/runtime/Arguments.h"

namespace {

// Translates DDS flow controller properties to the core's form and back, and builds each DDS
// controller object inside memory that its core controller sets aside for it. A new property
// passes through the consistency rules, then the conversion, then the core;
// DDS_FlowController_createI starts at the conversion, so its caller must have run the rules
// first. Reading goes the other way: the values come from the core, while the vendor flag comes
// from the object. The other public calls check self, then forward to the core controller or
// answer from the object.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
// In seconds, 365 * 86400. It is the longest finite period
// DDS_FlowControllerProperty_is_consistentI accepts, the bound itself included.
constexpr DDS_Long kOneYear = 31536000;

// A policy that the core does not know answers -1.
DDS_Long corePolicyOf(DDS_Long policy) {
    switch (policy) {
        case DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY:
            return PRES_FLOW_CONTROLLER_SCHED_POLICY_EDF;
        case DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY:
            return PRES_FLOW_CONTROLLER_SCHED_POLICY_HPF;
        case DDS_RR_FLOW_CONTROLLER_SCHED_POLICY:
            return PRES_FLOW_CONTROLLER_SCHED_POLICY_RR;
        default:
            // The caller detects this answer with policy < 0, so the core's own policy values must
            // stay non-negative for the test to hold.
            return -1;
    }
}

// The inverse of corePolicyOf, but with no failure answer: EDF and any core value without a case
// of its own both come back as EDF. A policy added to one switch needs its case in the other, or
// it would be reported as EDF.
DDS_FlowControllerSchedulingPolicy ddsPolicyOf(DDS_Long core) {
    switch (core) {
        case PRES_FLOW_CONTROLLER_SCHED_POLICY_HPF:
            return DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY;
        case PRES_FLOW_CONTROLLER_SCHED_POLICY_RR:
            return DDS_RR_FLOW_CONTROLLER_SCHED_POLICY;
        default:
            return DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY;
    }
}

// The policy word as the application wrote it: a C caller may store any
// number there, which is no value of the enumeration in C++.
DDS_Long policyWordOf(const DDS_FlowControllerProperty_t &p) {
    // The memcpy below reads sizeof(DDS_Long) bytes out of the enumeration member, so a build
    // where the two sizes differ has to stop here.
    static_assert(sizeof(p.scheduling_policy) == sizeof(DDS_Long), "policy word");
    DDS_Long word = 0;
    std::memcpy(&word, &p.scheduling_policy, sizeof word);
    return word;
}

// Folds every negative count into the single value -1: -5 becomes -1, while 0 and 1024 pass
// unchanged. Zero is not treated as unlimited.
DDS_Long unlimitedIfNegative(DDS_Long v) { return v < 0 ? -1 : v; }

// Gives the smallest multiple of alignment that is not below v. roundUp(40, 64) is 103 / 64 * 64 =
// 64, and roundUp(40, 8) is 47 / 8 * 8 = 40. The alignment need not be a power of two, but it must
// not be 0, as it is the divisor.
std::size_t roundUp(std::size_t v, std::size_t alignment) { return (v + alignment - 1) / alignment * alignment; }

}  // namespace

// The values are EDF, no limit on tokens, no leak, a period of one second and no limit on bytes
// per token. The address matters as well: DDS_FlowController_set_property recognises this very
// object and takes the participant's default in its place, so a copy of it is treated as an
// ordinary property.
extern "C" DDS_C_API const DDS_FlowControllerProperty_t DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT = {
    DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, {-1, -1, 0, {1, 0}, -1}, DDS_BOOLEAN_FALSE};

DDS_SEQUENCE_DEFINE(DDS_FlowControllerSeq, DDS_FlowController *, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

extern "C" DDS_C_API DDS_ReturnCode_t DDS_FlowControllerProperty_copy(DDS_FlowControllerProperty_t *self,
                                                                      const DDS_FlowControllerProperty_t *other) {
    // Both pointers are tested before the plain assignment below. That assignment copies members
    // as they are, so a pointer member added to the property would end up shared by both
    // structures.
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_FlowControllerProperty_copy", DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = *other;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_FlowControllerProperty_is_period_infiniteI(const DDS_Duration_t *period) {
    // Either part alone makes the period infinite. The mask ignores the top bit of nanosec, so
    // 0x7fffffff and 0xffffffff both count, whatever sec holds.
    return period->sec == DDS_DURATION_INFINITE_SEC_VALUE || (period->nanosec & 0x7fffffffu) == 0x7fffffffu
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_FlowControllerProperty_is_consistentI(const DDS_FlowControllerProperty_t *property,
                                                      DDS_Long rtps_overhead) {
    static const char *const METHOD_NAME = "DDS_FlowControllerProperty_is_consistentI";
    // Logs the offending member's name and yields false, so a property with several bad members
    // reports just the first one in the order tested below.
    auto refuse = [](const char *label) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_s, label);
        return DDS_BOOLEAN_FALSE;
    };
    const DDS_FlowControllerTokenBucketProperty_t &b = property->token_bucket;
    // An infinite period skips the range test, which its marker values could not pass. A finite
    // one must be above zero and at most a year: 0 s with 1 ns passes, 0 s with 0 ns is refused,
    // and so are negative seconds and 31536000 s with 1 ns.
    if (!DDS_FlowControllerProperty_is_period_infiniteI(&b.period)) {
        const bool ok = (b.period.sec == 0 && b.period.nanosec != 0) ||
                        (b.period.sec >= 1 && b.period.sec < kOneYear) ||
                        (b.period.sec == kOneYear && b.period.nanosec == 0);
        if (!ok) {
            return refuse("period");
        }
    }
    if (b.bytes_per_token != -1) {
        // A token must be worth more bytes than the RTPS overhead, and equality is refused. With
        // an overhead of 512 the smallest accepted size is 513; with an unknown overhead of -1 it
        // is 1024. The one negative size accepted is -1, which skips this test.
        const DDS_Long floor = rtps_overhead >= 0 ? rtps_overhead : 1023;
        if (b.bytes_per_token <= floor) {
            return refuse("bytes_per_token");
        }
    }
    // Zero is the one refused value here and for tokens_added_per_period: a bucket that can hold
    // or gain no tokens could never let data through. Negative values pass and later become -1 in
    // the conversion.
    if (b.max_tokens == 0) {
        return refuse("max_tokens");
    }
    if (b.tokens_added_per_period == 0) {
        return refuse("tokens_added_per_period");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_FlowControllerProperty_to_presentation_qos(const DDS_FlowControllerProperty_t *property,
                                                                PRESFlowControllerProperty *core) {
    // The policy is settled before core is written, so an unknown one leaves the caller's
    // structure untouched.
    const DDS_Long policy = corePolicyOf(policyWordOf(*property));
    if (policy < 0) {
        DDSLog_exception(kSubmodule, "DDS_FlowControllerProperty_to_presentation_qos", DDS_LOG_SET_FAILURE_s,
                         "schedPolicy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_FlowControllerTokenBucketProperty_t &b = property->token_bucket;
    core->schedPolicy = policy;
    // Infinity travels as a flag beside the period.
    // DDS_FlowControllerProperty_from_presentation_qos goes by this flag alone, so it has to agree
    // with the period stored below.
    core->isPeriodInfinite = DDS_FlowControllerProperty_is_period_infiniteI(&b.period) ? 1 : 0;
    // Negative counts reach the core as -1, so a property set with max_tokens -7 reads back as -1.
    core->bytesPerToken = unlimitedIfNegative(b.bytes_per_token);
    core->maxTokens = unlimitedIfNegative(b.max_tokens);
    core->tokensAddedPerPeriod = unlimitedIfNegative(b.tokens_added_per_period);
    core->tokensLeakedPerPeriod = unlimitedIfNegative(b.tokens_leaked_per_period);
    if (core->isPeriodInfinite) {
        core->period = OVX_NTP_TIME_INFINITE;
    } else {
        DDS_Duration_to_ntp_time(&b.period, &core->period);
    }
    return DDS_RETCODE_OK;
}

void DDS_FlowControllerProperty_from_presentation_qos(DDS_FlowControllerProperty_t *property,
                                                      const PRESFlowControllerProperty *core,
                                                      DDS_Boolean is_vendor_specific) {
    property->scheduling_policy = ddsPolicyOf(core->schedPolicy);
    DDS_FlowControllerTokenBucketProperty_t &b = property->token_bucket;
    b.max_tokens = core->maxTokens;
    b.tokens_added_per_period = core->tokensAddedPerPeriod;
    b.tokens_leaked_per_period = core->tokensLeakedPerPeriod;
    b.bytes_per_token = core->bytesPerToken;
    // The flag decides, and core->period is not read when it is set. An infinite period therefore
    // comes back as the standard DDS constant, even if the application wrote another of the
    // accepted infinite forms.
    if (core->isPeriodInfinite) {
        b.period = DDS_DURATION_INFINITE;
    } else {
        std::uint32_t ns = OVXNtpTime_nanosecFromFraction(core->period.frac);
        DDS_LongLong sec = core->period.sec;
        // Turning the binary fraction into nanoseconds can round up to a whole second, which
        // nanosec may not hold. The surplus is carried: 2 s with 1000000000 ns becomes 3 s with 0
        // ns.
        if (ns >= OVX_NTP_TIME_NSEC_PER_SEC) {
            ns -= OVX_NTP_TIME_NSEC_PER_SEC;
            ++sec;
        }
        b.period.sec = static_cast<DDS_Long>(sec);
        b.period.nanosec = ns;
    }
    // The core property structure is not the source of this flag, so the caller has to supply it.
    property->is_vendor_specific = is_vendor_specific;
}

DDS_Long DDS_FlowController_get_user_object_alignmentI(const DDS_UserObjectSettings_t *settings) {
    // One block holds this object and the application's area, so it takes the stricter of the two
    // alignments. If the object needs 8, a request for 64 gives 64 and a request for 4 still gives
    // 8. Without an area the object's own alignment stands.
    const std::size_t own = alignof(DDS_FlowController);
    return static_cast<DDS_Long>(settings != nullptr && settings->size > 0 &&
                                         static_cast<std::size_t>(settings->alignment) > own
                                     ? static_cast<std::size_t>(settings->alignment)
                                     : own);
}

DDS_Long DDS_FlowController_get_user_object_sizeI(const DDS_UserObjectSettings_t *settings) {
    std::size_t size = sizeof(DDS_FlowController);
    if (settings != nullptr && settings->size > 0) {
        // The object is padded up to the area's alignment and the area's size added: an object of
        // 40 bytes with an area of 100 at alignment 64 needs 64 + 100 = 164. An alignment of 0 or
        // less counts as 1. DDS_FlowController_createI places the area with the same arithmetic,
        // so the two must change together.
        const std::size_t alignment = settings->alignment > 0 ? static_cast<std::size_t>(settings->alignment) : 1;
        size = roundUp(size, alignment) + static_cast<std::size_t>(settings->size);
    }
    return static_cast<DDS_Long>(size);
}

DDS_FlowController *DDS_FlowController_createI(DDS_DomainParticipant *participant, PRESFlowControllerTable *table,
                                               const char *name, DDS_Boolean vendor_specific,
                                               const DDS_FlowControllerProperty_t *property) {
    static const char *const METHOD_NAME = "DDS_FlowController_createI";
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    PRESFlowControllerProperty core{};
    if (DDS_FlowControllerProperty_to_presentation_qos(property, &core) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "FlowController property");
        return nullptr;
    }
    // Either source is enough to mark the controller in the core. This combined value goes to the
    // core table alone.
    const bool vendorSpecific = property->is_vendor_specific || vendor_specific;
    std::uint32_t reason = PRES_RETCODE_OK;
    // The core controller comes first because its user-object area is the memory of the DDS
    // object. A refused name is told apart from other failures through reason.
    PRESFlowController *fc = PRESFlowControllerTable_create(table, &reason, name, vendorSpecific, &core, worker);
    if (fc == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s,
                         reason == PRES_RETCODE_NOT_UNIQUE ? "name not unique" : "pres flow controller");
        return nullptr;
    }
    auto *self = static_cast<DDS_FlowController *>(PRESFlowController_getUserObject(fc));
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "flow controller");
        // The core controller already exists in the table, so it is taken out again; otherwise the
        // name would stay in use by a controller the caller never received.
        PRESFlowControllerTable_destroy(table, &reason, fc, worker);
        return nullptr;
    }
    // The area is raw storage as far as this function is concerned, so each member is assigned
    // here. The application's area stays hidden until DDS_FlowController_assert_user_objectI sets
    // this flag.
    self->user_object_asserted = 0;
    self->participant = participant;
    self->presentation = fc;
    // The object keeps the property's flag: a builtin controller is marked
    // in the core only.
    self->is_vendor_specific = property->is_vendor_specific ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    const DDS_UserObjectSettings_t &settings =
        DDS_ParticipantHead_of(participant)->user_object_qos.flow_controller_user_object;
    self->user_object = nullptr;
    // The area starts at the first aligned offset past the object, inside the same core block. It
    // has no allocation of its own and lives exactly as long as the core controller.
    if (settings.size > 0) {
        const std::size_t alignment = settings.alignment > 0 ? static_cast<std::size_t>(settings.alignment) : 1;
        self->user_object = reinterpret_cast<char *>(self) + roundUp(sizeof(DDS_FlowController), alignment);
    }
    return self;
}

void *DDS_FlowController_get_user_objectI(DDS_FlowController *self) {
    // Answers NULL until the area has been asserted, even when it was reserved at creation.
    return self != nullptr && self->user_object_asserted ? self->user_object : nullptr;
}

void *DDS_FlowController_assert_user_objectI(DDS_FlowController *self) {
    if (self == nullptr) {
        return nullptr;
    }
    // The flag is set even when no area was configured; the answer is then NULL here and from
    // DDS_FlowController_get_user_objectI.
    self->user_object_asserted = 1;
    return self->user_object;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_FlowController_get_property(DDS_FlowController *self,
                                                                      DDS_FlowControllerProperty_t *property) {
    static const char *const METHOD_NAME = "DDS_FlowController_get_property";
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    PRESFlowControllerProperty core{};
    // The values are read into a local structure, so a failed read leaves the caller's property as
    // it was.
    if (!PRESFlowController_getProperty(self->presentation, &core, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "property");
        return DDS_RETCODE_ERROR;
    }
    DDS_FlowControllerProperty_from_presentation_qos(property, &core, self->is_vendor_specific);
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_FlowController_set_property(DDS_FlowController *self,
                                                                      const DDS_FlowControllerProperty_t *property) {
    static const char *const METHOD_NAME = "DDS_FlowController_set_property";
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Works on a copy, because the property is const and may have to be replaced by the
    // participant's default.
    DDS_FlowControllerProperty_t wanted = *property;
    if (property == &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT) {
        DDS_ParticipantHead_of(self->participant)->ops->defaultFlowControllerProperty(self->participant, &wanted);
    }
    // A property that breaks both kinds of rule is reported as inconsistent, since this check
    // precedes the comparison with the current values.
    if (!DDS_FlowControllerProperty_is_consistentI(&wanted, DDS_ParticipantHead_of(self->participant)->rtps_overhead)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    DDS_FlowControllerProperty_t current{};
    if (DDS_FlowController_get_property(self, &current) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_IMMUTABLE_POLICY_s, "check");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const char *immutable = nullptr;
    // Compares raw words, so a number outside the enumeration is simply different from the current
    // policy and is refused as a change.
    if (policyWordOf(wanted) != policyWordOf(current)) {
        immutable = "scheduling_policy";
    } else if ((wanted.is_vendor_specific != 0) != (self->is_vendor_specific != 0)) {
        immutable = "is_vendor_specific";
    } else if (DDS_FlowControllerProperty_is_period_infiniteI(&wanted.token_bucket.period) !=
               DDS_FlowControllerProperty_is_period_infiniteI(&current.token_bucket.period)) {
        immutable = "token_bucket.period (infinite <-> finite)";
    }
    if (immutable != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_IMMUTABLE_POLICY_s, immutable);
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    // What is left to change is the token counts, the bytes per token and the length of a finite
    // period. A change from 1 s to 2 s gets here; one from 1 s to infinite does not.
    PRESFlowControllerProperty core{};
    const DDS_ReturnCode_t rc = DDS_FlowControllerProperty_to_presentation_qos(&wanted, &core);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "FlowController property");
        return rc;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self->participant, METHOD_NAME);
    if (!PRESFlowController_setProperty(self->presentation, &core, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "property");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_FlowController_trigger_flow(DDS_FlowController *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_FlowController_trigger_flow", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self->participant, "DDS_FlowController_trigger_flow");
    // The core reports success or failure only, so any refusal becomes DDS_RETCODE_ERROR.
    return PRESFlowController_triggerFlow(self->presentation, worker) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

extern "C" DDS_C_API const char *DDS_FlowController_get_name(DDS_FlowController *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_FlowController_get_name", "self")) {
        return nullptr;
    }
    // The name is kept by the core controller, not copied into this object.
    return PRESFlowController_getName(self->presentation);
}

extern "C" DDS_C_API DDS_DomainParticipant *DDS_FlowController_get_participant(DDS_FlowController *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_FlowController_get_participant", "self")) {
        return nullptr;
    }
    return self->participant;
}
