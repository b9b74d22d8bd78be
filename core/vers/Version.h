// The core layer's own version and build identification.
#pragma once

// Holds the version numbers as compile-time constants for the record below; the release is the
// character '0', not the number zero.
inline constexpr int VERS_CORE_MAJOR = 7;
inline constexpr int VERS_CORE_MINOR = 6;
inline constexpr char VERS_CORE_RELEASE = '0';
inline constexpr int VERS_CORE_BUILD = 0;

struct VERSLibraryVersion {
    int major;
    int minor;
    char release;
    int build;
};

const VERSLibraryVersion *VERSLibraryVersion_getCoreVersion();
const char *VERSLibraryVersion_getBuildNumberString();
