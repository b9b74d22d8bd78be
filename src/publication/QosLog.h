// The log line of an entity QoS that carries an entity name: a header with
// the names, then what differs from the initial value, at the local-status
// level.
#pragma once

#include "dds_c/dds_c_qos_data.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

namespace ddsqoslog {

// scratch: entity.size bytes for the rendering.
DDS_ReturnCode_t logWithNames(const ddsqos::Entity &entity, const char *method, const void *self,
                              const DDS_EntityNameQosPolicy &names, void *scratch);

}  // namespace ddsqoslog
