// Small helpers every builtin topic data type's operations share: string
// members compared and replaced alike, and the argument check of their
// copy and equals.
#include "src/builtin/BuiltinValue.h"

#include <cstring>

bool DDS_BuiltinString_equalsI(const char *left, const char *right) {
    if (left == right) {
        return true;
    }
    return left != nullptr && right != nullptr && std::strcmp(left, right) == 0;
}

bool DDS_BuiltinString_replaceI(char **dst, const char *src) {
    DDS_String_free(*dst);
    *dst = nullptr;
    if (src == nullptr) {
        return true;
    }
    *dst = DDS_String_dup(src);
    return *dst != nullptr;
}

bool DDS_Builtin_argumentsGivenI(const void *first, const char *firstName, const void *second, const char *secondName,
                                 const char *method) {
    const char *missing =
        first == nullptr ? firstName : (secondName != nullptr && second == nullptr ? secondName : nullptr);
    if (missing != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, method, DDS_LOG_BAD_PARAMETER_s, missing);
        return false;
    }
    return true;
}
