/*
 * Holds the default value of the participant factory QoS and the operations on such a value: set
 * up, reset, release, copy, compare, check and render as XML or text. A value has to be
 * initialized before it is reset or finalized, because both of those release what the profile,
 * logging and monitoring policies hold. Comparison goes through firstDifference, which serves
 * equals as well as save, so both judge a whole value by the same tests. The string and print
 * functions pass kRenderer, which carries save, to the shared rendering helpers.
 */
#include "src/domain/DomainParticipantFactoryQos.h"

#include "core/log/CommonTemplates.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/domain/QosRendering.h"
#include "src/infrastructure/qos/QosPolicy.h"

extern "C" {
// The arguments follow the placeholders: policy name, actual value, lower bound, upper bound. With
// max_objects_per_thread at 0 the message reads "max_objects_per_thread is 0, expected range: 1 to
// 261120".
const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_sddd = {
    0x020F0051, "inconsistent QoS policy: %s is %d, expected range: %d to %d\n"};
const OVXLogMessageTemplate DDS_LOG_BUFFER_TOO_SMALL_d = {0x020F0052, "buffer must be at least length %d\n"};

// The thread settings inside the monitoring default, written out so that
// the whole value is constant data.
#define DDS_FACTORY_QOS_THREAD_DEFAULT                                                                     \
    {DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT, DDS_THREAD_PRIORITY_DEFAULT, DDS_THREAD_STACK_SIZE_DEFAULT,  \
     DDS_SEQUENCE_INITIALIZER, DDS_THREAD_SETTINGS_CPU_NO_ROTATION, 0}

// The pointers here are null and the sequences use the empty initializer, so the value owns no
// memory. That is what lets initialize copy it by plain struct assignment. A filled string or
// sequence added here would be shared by the copies, and finalizing one of them would try to
// release constant data. The initializers are positional and must keep the order of the struct's
// fields.
const DDS_DomainParticipantFactoryQos DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT = {
    {DDS_BOOLEAN_TRUE},
    {261120, 1024},
    {DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE,
     DDS_SEQUENCE_INITIALIZER, DDS_BOOLEAN_FALSE},
    {3, 8, 0x3412, nullptr, nullptr, -1, -1},
    {DDS_BOOLEAN_FALSE,
     nullptr,
     {{DDS_BOOLEAN_TRUE, 2, nullptr, DDS_SEQUENCE_INITIALIZER},
      nullptr,
      {5, nullptr, DDS_FACTORY_QOS_THREAD_DEFAULT, {1, 0}},
      {nullptr, DDS_FACTORY_QOS_THREAD_DEFAULT, {5, 0}},
      {5, 128, nullptr, DDS_FACTORY_QOS_THREAD_DEFAULT, {1, 0}}},
     {DDS_SEQUENCE_INITIALIZER, {31, 31, 31, 31}}},
};
#undef DDS_FACTORY_QOS_THREAD_DEFAULT

// This is the address of the default itself, not a separate object. Code that compares a base
// pointer with it therefore sees no difference between this pointer and the address of the
// default.
const DDS_DomainParticipantFactoryQos *const DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL =
    &DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;
}

namespace {

using Qos = DDS_DomainParticipantFactoryQos;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// The default sets max_objects_per_thread to this same number. If this limit were lowered without
// changing the default, the default would fail its own consistency check.
constexpr DDS_Long kMaxObjectsPerThread = 261120;

// Fixes the submodule for the shared argument check. A result of true means the argument was
// refused, and the callers answer it with DDS_RETCODE_BAD_PARAMETER.
bool badParameter(const void *argument, const char *method, const char *name) {
    return ddsqosrender::badParameter(argument, kSubmodule, method, name);
}

// The members in the order equals compares them, with the name a
// difference is reported under.
enum Member { kEntityFactory, kLogging, kProfile, kResourceLimits, kMonitoring, kMemberCount };
// Indexed by Member, so the names must stay in the order of the enum. A swapped pair would still
// compile but would report a difference under the wrong policy.
constexpr const char *kMemberTypeNames[kMemberCount] = {"DDS_EntityFactoryQosPolicy", "DDS_LoggingQosPolicy",
                                                        "DDS_ProfileQosPolicy", "DDS_SystemResourceLimitsQosPolicy",
                                                        "DDS_MonitoringQosPolicy"};

// Policies made of plain numbers are compared field by field, while those with strings or
// sequences go to their own equals function, since comparing pointers would not compare contents.
// The monitoring policy is handled by the default branch, so a Member added without its own case
// would silently be compared as monitoring.
bool memberEquals(Member m, const Qos *a, const Qos *b) {
    switch (m) {
    case kEntityFactory:
        return a->entity_factory.autoenable_created_entities == b->entity_factory.autoenable_created_entities;
    case kLogging:
        return DDS_LoggingQosPolicy_equals(&a->logging, &b->logging) != 0;
    case kProfile:
        return DDS_ProfileQosPolicy_equals(&a->profile, &b->profile) != 0;
    case kResourceLimits:
        return a->resource_limits.max_objects_per_thread == b->resource_limits.max_objects_per_thread &&
               a->resource_limits.initial_objects_per_thread == b->resource_limits.initial_objects_per_thread;
    default:
        return DDS_MonitoringQosPolicy_equals(&a->monitoring, &b->monitoring) != 0;
    }
}

// The type name of the first member that differs, or NULL.
const char *firstDifference(const Qos &a, const Qos &b) {
    // The search ends at the first mismatch. If logging and monitoring both differ, the result is
    // "DDS_LoggingQosPolicy", because kLogging comes before kMonitoring. The name is a string
    // constant, so the caller has nothing to free.
    for (int m = 0; m < kMemberCount; ++m) {
        if (!memberEquals(static_cast<Member>(m), &a, &b)) {
            return kMemberTypeNames[m];
        }
    }
    return nullptr;
}

// Two null pointers count as equal, but null and an empty string do not. The null tests come
// before strcmp, which must not be given a null pointer.
bool sameString(const char *a, const char *b) {
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// Checks the maximum first, because the second test uses it as its upper bound and the bound has
// to be valid by then.
bool resourceLimitsConsistent(const DDS_SystemResourceLimitsQosPolicy &limits) {
    static const char *const METHOD_NAME = "DDS_SystemResourceLimitsQosPolicy_is_consistentI";
    if (limits.max_objects_per_thread < 1 || limits.max_objects_per_thread > kMaxObjectsPerThread) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_sddd,
                         "max_objects_per_thread", limits.max_objects_per_thread, 1, kMaxObjectsPerThread);
        return false;
    }
    // The upper bound is the configured maximum, not the fixed limit. Lowering
    // max_objects_per_thread to 512 while leaving initial_objects_per_thread at 1024 fails here,
    // with a reported range of 1 to 512.
    if (limits.initial_objects_per_thread < 1 || limits.initial_objects_per_thread > limits.max_objects_per_thread) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_sddd,
                         "initial_objects_per_thread", limits.initial_objects_per_thread, 1,
                         limits.max_objects_per_thread);
        return false;
    }
    return true;
}

// The value of max_bytes_per_file selects the rules. A positive value needs an output file and a
// usable max_files, -1 needs the related settings to be left unset, and other values, such as 0 or
// -5, are refused at the end.
bool loggingConsistent(const DDS_LoggingQosPolicy &logging) {
    static const char *const METHOD_NAME = "DDS_LoggingQosPolicy_is_consistent";
    // Both lambdas log and then return false, so a failed rule can be reported and returned in one
    // statement. This one is for two settings that contradict each other, the next for one setting
    // that is wrong by itself.
    const auto pair = [](const char *a, const char *b) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICIES_ss, a, b);
        return false;
    };
    const auto single = [](const char *a) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_s, a);
        return false;
    };
    if (logging.max_bytes_per_file > 0) {
        if (logging.output_file == nullptr || logging.output_file[0] == '\0') {
            return pair("logging.max_bytes_per_file", "logging.output_file");
        }
        // With a size limit in force, max_files may be -1 or a positive count. For example, -1 and
        // 3 pass, while 0 and -2 are refused.
        if (logging.max_files != -1 && logging.max_files <= 0) {
            return single("logging.max_files");
        }
        return true;
    }
    // Without a size limit, a file count or a file name suffix contradicts the setting. The output
    // file is not looked at here, so logging to a single file passes. A null suffix and an empty
    // one both count as unset.
    if (logging.max_bytes_per_file == -1) {
        if (logging.max_files != -1) {
            return pair("logging.max_bytes_per_file", "logging.max_files");
        }
        if (logging.output_file_suffix != nullptr && logging.output_file_suffix[0] != '\0') {
            return pair("logging.max_bytes_per_file", "logging.output_file_suffix");
        }
        return true;
    }
    return single("logging.max_bytes_per_file");
}

// Checks the distribution settings, then walks the selected metrics. The check ends at the first
// problem, so later entries with faults of their own are not logged until the earlier one is
// corrected.
bool monitoringConsistent(const DDS_MonitoringQosPolicy &monitoring) {
    static const char *const METHOD_NAME = "DDS_MonitoringQosPolicy_is_consistent";
    constexpr DDS_UnsignedLong kSub = DDS_SUBMODULE_MASK_INFRASTRUCTURE;
    if (!DDS_MonitoringDistributionSettings_is_consistent(&monitoring.distribution_settings)) {
        DDSLog_exception(kSub, METHOD_NAME, OVX_LOG_INCONSISTENT_QOS_TEMPLATE, "distribution_settings");
        return false;
    }
    const DDS_MonitoringMetricSelectionSeq &metrics = monitoring.telemetry_data.metrics;
    for (DDS_Long i = 0; i < DDS_MonitoringMetricSelectionSeq_get_length(&metrics); ++i) {
        const DDS_MonitoringMetricSelection *s = DDS_MonitoringMetricSelectionSeq_get_reference(&metrics, i);
        // Tests run from left to right and the first that applies names the problem. The text
        // doubles as a format string, and its %d is filled with the index of the entry when it is
        // logged.
        const char *problem = s->resource_selection == nullptr ? "resource_selection at index %d is NULL"
                              : DDS_StringSeq_contains_null_strings(&s->enabled_metrics_selection)
                                  ? "enabled_metrics_selection at index %d contains NULL strings"
                              : DDS_StringSeq_contains_null_strings(&s->disabled_metrics_selection)
                                  ? "disabled_metrics_selection at index %d contains NULL strings"
                                  : nullptr;
        if (problem != nullptr) {
            // Two messages are logged on purpose: this one gives the entry and the reason, the
            // next gives the policy field. The caller then adds a third that names the monitoring
            // policy as a whole.
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSub, "DDS_MonitoringTelemetryData_is_consistent",
                                      OVX_LOG_INCONSISTENT_QOS_TEMPLATE, problem, static_cast<int>(i));
            DDSLog_exception(kSub, METHOD_NAME, OVX_LOG_INCONSISTENT_QOS_TEMPLATE, "telemetry_data");
            return false;
        }
    }
    return true;
}

// Shared by both string functions and by printI, so a change to save or to the default reaches
// these three together. The entries are positional and must match the fields of the Renderer
// template.
const ddsqosrender::Renderer<Qos> kRenderer = {
    "DDS_DomainParticipantFactoryQos",
    "<participant_factory_qos>\n</participant_factory_qos>\n",
    &DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT,
    DDS_DomainParticipantFactoryQos_initialize,
    DDS_DomainParticipantFactoryQos_finalize,
    DDS_DomainParticipantFactoryQos_save,
    kSubmodule,
};

}  // namespace

// Overwrites the target without reading it, so raw storage is acceptable. A value that already
// owns strings or sequences should be finalized first or reset with get_defaultI, otherwise its
// pointers are lost.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_initialize(Qos *self) {
    if (badParameter(self, "DDS_DomainParticipantFactoryQos_initialize", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;
    return DDS_RETCODE_OK;
}

// Resets a value that is already initialized. It differs from initialize in that the old contents
// are released, so calling it on raw storage would release garbage pointers. A null argument can
// only be logged, as there is no return code.
void DDS_DomainParticipantFactoryQos_get_defaultI(Qos *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactoryQos_get_defaultI", DDS_LOG_BAD_PARAMETER_s,
                         "qos (NULL)");
        return;
    }
    self->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    self->resource_limits = DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT.resource_limits;
    // Finalize has to come before initialize for these three policies. In the opposite order the
    // pointers to the old strings and sequences would be overwritten before they could be
    // released.
    DDS_ProfileQosPolicy_finalize(&self->profile);
    DDS_ProfileQosPolicy_initialize(&self->profile);
    DDS_LoggingQosPolicy_finalize(&self->logging);
    DDS_LoggingQosPolicy_initialize(&self->logging);
    DDS_MonitoringQosPolicy_finalize(&self->monitoring);
    DDS_MonitoringQosPolicy_initialize(&self->monitoring);
}

// The entity factory and resource limits policies hold plain values, so they need no release and
// keep their contents.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_finalize(Qos *self) {
    if (badParameter(self, "DDS_DomainParticipantFactoryQos_finalize", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ProfileQosPolicy_finalize(&self->profile);
    DDS_LoggingQosPolicy_finalize(&self->logging);
    DDS_MonitoringQosPolicy_finalize(&self->monitoring);
    return DDS_RETCODE_OK;
}

// Plain policies are assigned directly, and the others go through their own copy functions so that
// the two values do not share memory. When both pointers are null, "out" is the one reported.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_copy(Qos *out, const Qos *in) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactoryQos_copyI";
    if (out == nullptr || in == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactoryQos_copy", OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         out == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Copying a value onto itself has nothing to change, and leaving early keeps the copy
    // functions from using one object as source and target.
    if (out == in) {
        return DDS_RETCODE_OK;
    }
    out->entity_factory = in->entity_factory;
    out->resource_limits = in->resource_limits;
    // The chain stops at the first copy that returns null and keeps the name of that policy.
    // Nothing is rolled back: if logging fails, the plain policies and the profile already have
    // their new contents, while monitoring has not been touched.
    const char *failed = DDS_ProfileQosPolicy_copy(&out->profile, &in->profile) == nullptr           ? "profile"
                         : DDS_LoggingQosPolicy_copy(&out->logging, &in->logging) == nullptr           ? "logging"
                         : DDS_MonitoringQosPolicy_copyI(&out->monitoring, &in->monitoring, DDS_BOOLEAN_TRUE) == nullptr
                             ? "monitoring"
                             : nullptr;
    return ddsqosrender::copyOutcome(failed, kSubmodule, METHOD_NAME);
}

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipantFactoryQos_equals(const Qos *left, const Qos *right) {
    return ddsqosrender::equals(left, right, firstDifference, "DDS_DomainParticipantFactoryQos_equals_w_params");
}

// The pointer is used without a null check, so the caller must pass a value. The first
// inconsistent policy ends the check, and its name is logged after the more detailed message from
// the helper. The entity factory and profile policies are not examined.
DDS_Boolean DDS_DomainParticipantFactoryQos_is_consistentI(const Qos *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactoryQos_is_consistentI";
    if (!resourceLimitsConsistent(self->resource_limits)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_s, "resource_limits");
        return DDS_BOOLEAN_FALSE;
    }
    if (!loggingConsistent(self->logging)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_s, "logging");
        return DDS_BOOLEAN_FALSE;
    }
    if (!monitoringConsistent(self->monitoring)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INCONSISTENT_QOS_TEMPLATE, "monitoring");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Writes the value as XML, limited to what differs from base when a base is given. A null base
// asks for the complete value. An error already recorded in the context makes the call do nothing.
extern "C" DDS_C_API void DDS_DomainParticipantFactoryQos_save(const Qos *self, const Qos *base, const char *name,
                                                               OVXXMLSaveContext *context,
                                                               const DDS_QosPrintFormat *format) {
    if (self == nullptr || context == nullptr || format == nullptr || context->error != 0) {
        return;
    }
    if (format->is_standalone) {
        ddsqosrender::openStandaloneFrame(context);
    }
    ddsqosrender::openElement("participant_factory_qos", name, context);
    // This test skips the contents when nothing differs, yet the opening and closing tags are
    // still written. A value equal to its base therefore yields an element with no policies in it.
    if (base == nullptr || firstDifference(*self, *base) != nullptr) {
        if (base == nullptr || !memberEquals(kEntityFactory, self, base)) {
            // The comparison with base is already done, so null is passed to have the policy
            // written. The next three policies receive their part of base instead.
            DDS_EntityFactoryQosPolicy_save(&self->entity_factory, nullptr, context);
        }
        DDS_SystemResourceLimitsQosPolicy_save(&self->resource_limits, base != nullptr ? &base->resource_limits : nullptr,
                                               DDS_BOOLEAN_TRUE, context);
        DDS_ProfileQosPolicy_save(&self->profile, base != nullptr ? &base->profile : nullptr, DDS_BOOLEAN_TRUE,
                                  context);
        DDS_LoggingQoSPolicy_save(&self->logging, base != nullptr ? &base->logging : nullptr, context);
        const DDS_MonitoringQosPolicy &m = self->monitoring;
        // The monitoring policy is compared field by field here, and sameString keeps two separate
        // copies of one application name from counting as a change. If just
        // autoenable_created_entities differs from base, this block is skipped.
        if (base == nullptr || m.enable != base->monitoring.enable ||
            !sameString(m.application_name, base->monitoring.application_name) ||
            !DDS_MonitoringDistributionSettings_equals(&m.distribution_settings,
                                                       &base->monitoring.distribution_settings) ||
            !DDS_MonitoringTelemetryData_equals(&m.telemetry_data, &base->monitoring.telemetry_data)) {
            DDS_MonitoringQosPolicy_save(&m, base != nullptr ? &base->monitoring : nullptr, format->print_private,
                                         context);
        }
    }
    DDS_XMLHelper_save_tag("participant_factory_qos", DDS_XMLHELPER_CLOSE_BLOCK, context);
    if (format->is_standalone) {
        ddsqosrender::closeStandaloneFrame(context);
    }
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_to_string_w_params(
    const Qos *self, char *string, DDS_UnsignedLong *string_size, const Qos *base, const DDS_QosPrintFormat *format) {
    return ddsqosrender::toStringWithParams(kRenderer, "DDS_DomainParticipantFactoryQos_to_string_w_params", self,
                                            string, string_size, base, format);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_to_string(const Qos *self, char *string,
                                                                                DDS_UnsignedLong *string_size) {
    return ddsqosrender::toString(kRenderer, "DDS_DomainParticipantFactoryQos_to_string", self, string, string_size);
}

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_printI(const Qos *self, const char *header) {
    return ddsqosrender::print(kRenderer, "DDS_DomainParticipantFactoryQos_printI", self, header);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_print(const Qos *self) {
    return DDS_DomainParticipantFactoryQos_printI(self, nullptr);
}

// Returns the pointer itself, since the sentinel is meant to be recognized by address.
const Qos *DDS_DomainParticipantFactoryQos_get_print_all_sentinelI() {
    return DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL;
}
