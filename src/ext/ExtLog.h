// The message templates of the extension operations that the rest of the
// library has no use for.
#pragma once

#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_log.h"

namespace ddsext {

inline constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

inline const OVXLogMessageTemplate kParticipantEnabled = {0x0f0e01, "ERROR: participant has already been enabled\n"};
inline const OVXLogMessageTemplate kDebug = {0x0f0e02, "%s\n"};
inline const OVXLogMessageTemplate kNotInitialized = {
    0x0f0e03, "ERROR: Properties for transport '%s' not correctly initialized\n"};
inline const OVXLogMessageTemplate kInstallTransport = {0x0f0e04, "!install transport plugin aliases = %s\n"};
inline const OVXLogMessageTemplate kSendRoute = {0x0f0e05, "!add send route\n"};
inline const OVXLogMessageTemplate kPreconditionNotMet = {0x0f0e06, "INTERNAL ERROR: precondition not met: %s\n"};
inline const OVXLogMessageTemplate kInstallHistoryPlugin = {0x0f0e07, "!install history plugin name = %s\n"};

}  // namespace ddsext
