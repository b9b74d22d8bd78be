// The core layer's own version and build identification.
#pragma once

struct VERSLibraryVersion {
    int major;
    int minor;
    char release;
    int build;
};

const VERSLibraryVersion *VERSLibraryVersion_getCoreVersion();
const char *VERSLibraryVersion_getBuildNumberString();
