/*
 * Builds a header from the entity name and role name and, if the local log level is on for the
 * entity's submodule, passes it with the QoS value to ddsqos::print.
 */
#include "src/publication/QosLog.h"

#include <cstdio>

namespace ddsqoslog {

DDS_ReturnCode_t logWithNames(const ddsqos::Entity &entity, const char *method, const void *self,
                              const DDS_EntityNameQosPolicy &names, void *scratch) {
    static const char *const TEXT = "Using the following QoS (only non-default values are shown):\n";
    char header[1024];
    int length = 0;
    if (names.name == nullptr && names.role_name == nullptr) {
        length = std::snprintf(header, sizeof header, "%s", TEXT);
    } else {
        length = std::snprintf(header, sizeof header, "Entity name: '%s', Role name: '%s', %s",
                               names.name != nullptr ? names.name : "<unset>",
                               names.role_name != nullptr ? names.role_name : "<unset>", TEXT);
    }
    // This test comes before the level check, so a formatting error is returned even when nothing
    // would be logged. Names too long for the buffer are cut at 1023 characters and still give a
    // positive length.
    if (length < 1) {
        DDSLog_exception(entity.submodule, method, DDS_LOG_OUT_OF_RESOURCES_s, method);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (!DDSLog_isEnabled(OVX_LOG_BIT_LOCAL, entity.submodule)) {
        return DDS_RETCODE_OK;
    }
    return ddsqos::print(entity, method, self, header, scratch);
}

}  // namespace ddsqoslog
