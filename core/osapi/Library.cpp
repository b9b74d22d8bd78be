#include "core/osapi/Library.h"

#include <dlfcn.h>

namespace {
thread_local const char *g_lastError = "";
}

OVXOsapiLibrary *OVXOsapiLibrary_open(const char *name, int mode) {
    if (name == nullptr) {
        g_lastError = "no library name";
        return nullptr;
    }
    void *handle = dlopen(name, mode == 2 ? RTLD_NOW : RTLD_LAZY);
    if (handle == nullptr) {
        const char *text = dlerror();
        g_lastError = text != nullptr ? text : "";
    }
    return static_cast<OVXOsapiLibrary *>(handle);
}

void *OVXOsapiLibrary_getSymbolAddress(OVXOsapiLibrary *library, const char *symbol) {
    if (library == nullptr || symbol == nullptr) {
        return nullptr;
    }
    return dlsym(library, symbol);
}

bool OVXOsapiLibrary_close(OVXOsapiLibrary *library) {
    if (library == nullptr || dlclose(library) != 0) {
        const char *text = dlerror();
        g_lastError = text != nullptr ? text : "";
        return false;
    }
    return true;
}

const char *OVXOsapiLibrary_lastError() { return g_lastError; }
