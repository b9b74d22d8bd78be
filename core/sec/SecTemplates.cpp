// The log messages of the security steps, apart so that every file of
// security and the layers that report for it share one definition.
#include "core/sec/SecTemplates.h"

const OVXLogMessageTemplate OVX_LOG_FAILED_TO_UNREGISTER_TEMPLATE = {0x010a03, "Failed to unregister %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_PREPROCESS_TEMPLATE = {0x010a04, "Failed to preprocess %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_POPULATE_TEMPLATE = {0x010a05, "Failed to populate %s\n"};
const OVXLogMessageTemplate OVX_LOG_PRECONDITION_TEMPLATE = {0x010a09, "Precondition not met: %s\n"};
const OVXLogMessageTemplate OVX_LOG_VALIDATE_TEMPLATE = {0x010a0a, "Validated: %s\n"};
const OVXLogMessageTemplate OVX_LOG_CREATE_TEMPLATE = {0x010a0b, "Created %s\n"};
const OVXLogMessageTemplate OVX_LOG_INITIALIZE_TEMPLATE = {0x010a0d, "Initialized %s\n"};
