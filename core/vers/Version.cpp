// The core's version record and build string.
#include "core/vers/Version.h"

// Fills one static record from the header's constants and returns its address; the build string is
// a separate literal.
const VERSLibraryVersion *VERSLibraryVersion_getCoreVersion() {
    static const VERSLibraryVersion kVersion = {VERS_CORE_MAJOR, VERS_CORE_MINOR, VERS_CORE_RELEASE, VERS_CORE_BUILD};
    return &kVersion;
}

const char *VERSLibraryVersion_getBuildNumberString() { return "OVXCORE_BUILD_7.6.0.0_20250918T000000Z_OVX_REL"; }
