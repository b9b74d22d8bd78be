// Helpers of the QoS policy tests: saving into a string.
#pragma once

#include <string>
#include <vector>

#include "dds_c/dds_c_qos.h"

// Runs save(context) on a context at level 0 and returns the text written.
template <typename F>
std::string saved(F &&save, bool failed = false) {
    std::vector<char> buffer(64 * 1024);
    OVXXMLSaveContext context;
    OVXXMLSaveContext_initialize(&context, buffer.data(), buffer.size());
    context.error = failed ? 1 : 0;
    save(&context);
    std::string text(buffer.data());
    OVXXMLSaveContext_finalize(&context);
    return text;
}

// Same, and reports whether the context failed.
template <typename F>
std::string savedWithError(F &&save, bool *error) {
    std::vector<char> buffer(64 * 1024);
    OVXXMLSaveContext context;
    OVXXMLSaveContext_initialize(&context, buffer.data(), buffer.size());
    save(&context);
    *error = context.error != 0;
    std::string text(buffer.data());
    OVXXMLSaveContext_finalize(&context);
    return text;
}
