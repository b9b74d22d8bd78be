#include "core/vers/Version.h"

const VERSLibraryVersion *VERSLibraryVersion_getCoreVersion() {
    static const VERSLibraryVersion kVersion = {7, 6, '0', 0};
    return &kVersion;
}

const char *VERSLibraryVersion_getBuildNumberString() {
    return "OVXCORE_BUILD_7.6.0.0_20250918T000000Z_OVX_REL";
}
