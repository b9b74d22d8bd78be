// Messages of the security steps that the common set lacks.
#pragma once

#include "core/log/CommonTemplates.h"

// Declares the message templates, each a number and a format taking one string, so that several
// sources can log with them while the definitions exist just once.
extern const OVXLogMessageTemplate OVX_LOG_FAILED_TO_UNREGISTER_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_FAILED_TO_PREPROCESS_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_FAILED_TO_POPULATE_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_PRECONDITION_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_VALIDATE_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_CREATE_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_INITIALIZE_TEMPLATE;
