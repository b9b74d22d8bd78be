// Reads a pointer back from its text form.
#include "core/osapi/StrToPtr.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

bool OVXOsapiUtility_strtoptr(const char *text, void **out) {
    // strtoull would accept "-1" and wrap it to the largest value, so a leading minus is refused
    // first.
    if (text == nullptr || out == nullptr || *text == '\0' || *text == '-') {
        return false;
    }
    char *end = nullptr;
    // A successful strtoull leaves errno alone, so a stale error would reject good text.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0' || errno != 0 || value > UINTPTR_MAX) {
        return false;
    }
    *out = reinterpret_cast<void *>(static_cast<std::uintptr_t>(value));
    return true;
}
