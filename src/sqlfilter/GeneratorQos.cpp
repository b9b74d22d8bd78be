// The SQL filter's compiler settings from a participant's properties.
#include <cstdio>
#include <strings.h>

#include "src/sqlfilter/SqlFilter.h"
#include "src/runtime/Arguments.h"
#include "core/log/CommonTemplates.h"

namespace {

// Fills the settings in layers: the library defaults, then fixed values for the buffer members,
// then whatever the participant's properties override. Each property goes through one lookup that
// gives null for a missing policy or property, and null leaves the earlier layer standing. The
// result is false only when a minimum buffer size is present but does not parse.
const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_sqlfilter_memory_magement_property";

const char *lookup(const DDS_PropertyQosPolicy *policy, const char *name) {
    if (DDS_Argument_isMissingI(policy, DDS_SUBMODULE_MASK_SQLFILTER, METHOD_NAME, "Provided policy does not exist.")) {
        return nullptr;
    }
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(policy, name);
    return p == nullptr ? nullptr : p->value;
}

}  // namespace

bool DDS_SqlFilterGeneratorQos_from_propertiesI(DDS_SqlFilterGeneratorQos *qos, const DDS_PropertyQosPolicy *policy) {
    static const char *const kMinBufferProperty = "dds.content_filter.sql.deserialized_sample.min_buffer_size";
    static const char *const kTrimProperty = "dds.content_filter.sql.deserialized_sample.trim_to_size";
    static const char *const kUnknownUnionProperty = "dds.sample_assignability.accept_unknown_union_discriminator";
    *qos = DDS_SQLFILTER_QOS_DEFAULT;
    qos->min_buffer_size = 32768;
    qos->trim_to_size = 0;
    if (const char *value = lookup(policy, kMinBufferProperty)) {
        int size = 0;
        // Text such as "abc" converts nothing and an empty value yields EOF, so both differ from 1
        // and end here.
        if (std::sscanf(value, "%d", &size) != 1) {
            DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss,
                             "Error reading property ", kMinBufferProperty);
            DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                             "SQL filter memory management property");
            return false;
        }
        qos->min_buffer_size = size;
    }
    if (const char *value = lookup(policy, kTrimProperty)) {
        // Letter case is ignored. Any other text, "on" or "2" for instance, gives 0 without an
        // error.
        qos->trim_to_size =
            strcasecmp(value, "1") == 0 || strcasecmp(value, "true") == 0 || strcasecmp(value, "yes") == 0;
    }
    // Must precede the union property below, which raises the second entry from 1 to 2.
    if (policy != nullptr) {
        qos->assignability[0] = 1;
        qos->assignability[1] = 1;
    }
    if (const char *value = lookup(policy, kUnknownUnionProperty)) {
        int mode = 0;
        // Unlike the buffer size, unreadable text or another number is ignored and entry 1 keeps
        // its value.
        if (std::sscanf(value, "%d", &mode) == 1 && mode == 2) {
            qos->assignability[1] = 2;
        }
    }
    return true;
}
