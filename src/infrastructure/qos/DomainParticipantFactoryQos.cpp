// The participant factory QoS value: its defaults and its policy rows for
// the table engine; a value of its own because the factory is no entity.
#include "src/infrastructure/qos/DomainParticipantFactoryQos.h"

#include "core/log/CommonTemplates.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

extern "C" {
// The thread settings inside the monitoring default, written out so that
// the whole value is constant data.
#define DDS_FACTORY_QOS_THREAD_DEFAULT                                                                     \
    {                                                                                                      \
        DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT, DDS_THREAD_PRIORITY_DEFAULT, DDS_THREAD_STACK_SIZE_DEFAULT, \
            DDS_SEQUENCE_INITIALIZER, DDS_THREAD_SETTINGS_CPU_NO_ROTATION, 0                               \
    }

// The initializers are positional, so each brace must stay in the member order of the struct. The
// constant is also the default that kEntity is built on, which means a value changed here must
// still pass the checks in DDS_DomainParticipantFactoryQos_is_consistentI.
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

// This is the address of the default constant itself. A caller's copy of the defaults holds equal
// values but has another address, so it cannot stand in for this pointer where the sentinel is
// compared by address.
const DDS_DomainParticipantFactoryQos *const DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL =
    &DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;
}

namespace {

using Qos = DDS_DomainParticipantFactoryQos;
using ddsqos::entityPolicy;
using ddsqos::SaveFlag;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Inclusive upper bound for max_objects_per_thread. The same number stands in the resource limits
// of the default, so lowering the bound here alone would make the default value fail
// resourceLimitsConsistent.
constexpr DDS_Long kMaxObjectsPerThread = 261120;

// The metric selections are copied too.
DDS_MonitoringQosPolicy *copyMonitoring(DDS_MonitoringQosPolicy *self, const DDS_MonitoringQosPolicy *from) {
    // The policy's copy takes a third argument, so this wrapper fixes it and gives the table row a
    // two-argument function to name in withOwnership.
    return DDS_MonitoringQosPolicy_copyI(self, from, DDS_BOOLEAN_TRUE);
}

// The factory's policies in XML order, each with its place in the order
// equals compares and copy copies. The resource limits and the profile are
// written as comments.
constexpr ddsqos::EntityPolicy kPolicies[] = {
    QOS_PLAIN_POLICY_ROW(Qos, entity_factory, EntityFactory, 1, 1)(),
    QOS_PLAIN_POLICY_ROW(Qos, resource_limits, SystemResourceLimits, 4, 2)(SaveFlag::True),
    QOS_POLICY_ROW(Qos, profile, Profile, 3, 3)(SaveFlag::True),
    entityPolicy<DDS_LoggingQosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, logging), "DDS_LoggingQosPolicy", 2, 4)
        .withOwnership<DDS_LoggingQosPolicy_initialize, DDS_LoggingQosPolicy_finalize, DDS_LoggingQosPolicy_copy>()
        .withSave<DDS_LoggingQoSPolicy_save>(),
    entityPolicy<DDS_MonitoringQosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, monitoring), "DDS_MonitoringQosPolicy", 5, 5)
        .withOwnership<DDS_MonitoringQosPolicy_initialize, DDS_MonitoringQosPolicy_finalize, copyMonitoring>()
        .withSave<DDS_MonitoringQosPolicy_save>(SaveFlag::PrintPrivate),
};

DDS_QOS_ENTITY(kEntity, DDS_DomainParticipantFactoryQos, "participant_factory_qos", kPolicies,
               DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT, kSubmodule);

// The maximum is checked first because it then serves as the upper bound for the initial count.
// With a maximum of 1000 and an initial count of 1024, the first test passes and the second fails,
// logging the range 1 to 1000.
bool resourceLimitsConsistent(const DDS_SystemResourceLimitsQosPolicy &limits) {
    static const char *const METHOD_NAME = "DDS_SystemResourceLimitsQosPolicy_is_consistentI";
    // Both ends of the range are allowed. There is no special value for "unlimited": -1 is below 1
    // and is refused like 0.
    if (limits.max_objects_per_thread < 1 || limits.max_objects_per_thread > kMaxObjectsPerThread) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_sddd,
                         "max_objects_per_thread", limits.max_objects_per_thread, 1, kMaxObjectsPerThread);
        return false;
    }
    // Equal values pass, so a thread may start with its full allowance.
    if (limits.initial_objects_per_thread < 1 || limits.initial_objects_per_thread > limits.max_objects_per_thread) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_sddd,
                         "initial_objects_per_thread", limits.initial_objects_per_thread, 1,
                         limits.max_objects_per_thread);
        return false;
    }
    return true;
}

// Whether a mapping table of the logging policy names the value: the tables
// hold every verbosity, category and print format the logger defines, and
// a value without a name could not be saved either.
bool named(const DDS_LoggingQosPolicyStringMapping *table, DDS_Long value) {
    // The tables carry no length; an entry with a null name ends them. A table without that last
    // entry would send the loop past its end.
    for (; table->name != nullptr; ++table) {
        if (table->value == value) {
            return true;
        }
    }
    return false;
}

// The conditions handed to the checker describe violations, not rules: true means the named field
// is wrong. The verdict is read once at the end through ok().
bool loggingConsistent(const DDS_LoggingQosPolicy &logging) {
    ddsqos::Checker c("DDS_LoggingQosPolicy_is_consistent");
    c.policy(!named(DDS_LoggingQosPolicy_g_VerbosityStringMapping, logging.verbosity), "logging.verbosity")
        .policy(!named(DDS_LoggingQosPolicy_g_CategoryStringMapping, logging.category), "logging.category")
        .policy(!named(DDS_LoggingQosPolicy_g_PrintFormatStringMapping, logging.print_format), "logging.print_format");
    // A null pointer and a zero-length string both count as "not set", so the rules below need not
    // tell them apart.
    const auto empty = [](const char *text) { return text == nullptr || text[0] == '\0'; };
    // A positive size limit needs an output file to apply to, and max_files must then be -1 or at
    // least 1. With max_bytes_per_file at 1000 and a file name set, max_files of 0 is refused
    // while -1 and 5 pass.
    if (logging.max_bytes_per_file > 0) {
        c.policies(empty(logging.output_file), "logging.max_bytes_per_file", "logging.output_file")
            .policy(logging.max_files != -1 && logging.max_files <= 0, "logging.max_files");
    } else if (logging.max_bytes_per_file == -1) {
        // Without a size limit, a file count or a suffix is refused as contradicting it. The
        // default takes this branch and passes, since both its numbers are -1 and it has no
        // suffix.
        c.policies(logging.max_files != -1, "logging.max_bytes_per_file", "logging.max_files")
            .policies(!empty(logging.output_file_suffix), "logging.max_bytes_per_file", "logging.output_file_suffix");
    } else {
        // What is left is 0 and anything below -1, and neither is accepted: 0 or -2 fails here
        // whatever the other fields hold.
        c.policy(true, "logging.max_bytes_per_file");
    }
    return c.ok();
}

// The distribution settings are checked before the metric selections, and the first problem ends
// the check. An empty selection sequence passes, because the loop then never runs.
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
        // The tests run in this order and stop at the first hit, so a selection with several
        // faults reports one. Each text holds a single %d for the index, matching the one integer
        // passed to the log call below; a new text must keep to that.
        const char *problem = s->resource_selection == nullptr ? "resource_selection at index %d is NULL"
                              : DDS_StringSeq_contains_null_strings(&s->enabled_metrics_selection)
                                  ? "enabled_metrics_selection at index %d contains NULL strings"
                              : DDS_StringSeq_contains_null_strings(&s->disabled_metrics_selection)
                                  ? "disabled_metrics_selection at index %d contains NULL strings"
                                  : nullptr;
        // Two messages are written: the first gives the detail, such as "resource_selection at
        // index 2 is NULL" for i = 2, and the second names the policy member it belongs to.
        if (problem != nullptr) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSub, "DDS_MonitoringTelemetryData_is_consistent",
                                      OVX_LOG_INCONSISTENT_QOS_TEMPLATE, problem, static_cast<int>(i));
            DDSLog_exception(kSub, METHOD_NAME, OVX_LOG_INCONSISTENT_QOS_TEMPLATE, "telemetry_data");
            return false;
        }
    }
    return true;
}

}  // namespace

DDS_QOS_DEFINE_ENTITY_FAMILY(DDS_DomainParticipantFactoryQos, kEntity)

void DDS_DomainParticipantFactoryQos_get_defaultI(Qos *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactoryQos_get_defaultI", DDS_LOG_BAD_PARAMETER_s,
                         "qos (NULL)");
        return;
    }
    // Finalize comes first so that strings and sequences the value already owns are released
    // before initialize overwrites them. It reads those members, so self must have been
    // initialized before; raw memory may not be passed.
    ddsqos::finalize(kEntity, self);
    ddsqos::initialize(kEntity, self);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_copy(Qos *out, const Qos *in) {
    // When both pointers are null, the message names "out" only.
    if (out == nullptr || in == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactoryQos_copy", OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         out == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return ddsqos::copyReported(kEntity, out, in);
}

// Checks run in the order resource limits, logging, monitoring and stop at the first failure. The
// helper logs the broken field, then this function logs the policy it sits in. The pointer is
// dereferenced at once, so callers must not pass null.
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

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_printI(const Qos *self, const char *header) {
    // Room for one value of the concrete type. It is handed over without being initialized or
    // finalized here, so whatever it comes to hold is for ddsqos::print to manage.
    Qos scratch;
    return ddsqos::print(kEntity, "DDS_DomainParticipantFactoryQos_printI", self, header, &scratch);
}

const Qos *DDS_DomainParticipantFactoryQos_get_print_all_sentinelI() {
    return DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL;
}
