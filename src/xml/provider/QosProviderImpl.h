// The provider's record, shared by its two source files.
#pragma once

#include "dds_c/dds_c_qos_provider.h"

struct DDS_QosProvider {
    // The factory's profile policy, copied.
    DDS_ProfileQosPolicy policy;
    DDS_XMLParser *parser;
    // NULL while nothing is loaded.
    DDS_XMLObject *root;
    char *defaultLibrary;
    // Set and cleared together.
    char *defaultProfileLibrary;
    char *defaultProfile;
};

// Loads the documents unless they are loaded; false, logged under method
// (the public operation that needs them), when they cannot be.
bool DDS_QosProvider_ensureLoadedI(DDS_QosProvider *self, const char *method);
