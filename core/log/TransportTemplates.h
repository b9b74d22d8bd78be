// Core templates of the transport and discovery policies, the network
// configurator and the shared-library loader (the parser templates they
// share with the property code come from there).
#pragma once

#include "core/log/PropertyTemplates.h"
#include "dds_c/dds_c_log.h"

extern const OVXLogMessageTemplate OVX_LOG_ANY_ss;
extern const OVXLogMessageTemplate OVX_LOG_FAILED_TO_PARSE_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_IGNORE_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_FAILED_TO_LOAD_TEMPLATE;
extern const OVXLogMessageTemplate OVX_OSAPI_LIBRARY_LOG_FAILURE_CLOSE_LIBRARY;
