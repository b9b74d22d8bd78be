// Shared libraries through the system loader. The loader keeps its last
// failure per thread, and so does this file, so that a reason read after a
// failed call is that call's, whatever other threads load meanwhile.
#include "core/osapi/Library.h"

#include <dlfcn.h>
#include <link.h>

#include "core/osapi/Process.h"

namespace {
thread_local const char *t_lastError = "";
}

OVXOsapiLibrary *OVXOsapiLibrary_open(const char *name, int mode) {
    if (name == nullptr) {
        t_lastError = "no library name";
        return nullptr;
    }
    const int flags = mode == kOVXOsapiLibraryOpenNow ? RTLD_NOW : RTLD_LAZY;
    void *handle = nullptr;
    OVXOsapiProcess_withSpareDescriptor(OVX_OSAPI_SPARE_LOADER, [&] {
        handle = dlopen(name, flags);
        return handle != nullptr;
    });
    if (handle == nullptr) {
        const char *text = dlerror();
        t_lastError = text != nullptr ? text : "";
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
        t_lastError = text != nullptr ? text : "";
        return false;
    }
    return true;
}

const char *OVXOsapiLibrary_lastError() { return t_lastError; }

namespace {
int firstObjectBase(struct dl_phdr_info *info, size_t, void *data) {
    *static_cast<ElfW(Addr) *>(data) = info->dlpi_addr;
    return 1;  // the first object is the program itself
}
}  // namespace

bool OVXOsapiLibrary_isSharedLibrary() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&OVXOsapiLibrary_isSharedLibrary), &self) == 0) {
        return false;
    }
    ElfW(Addr) programBase = 0;
    dl_iterate_phdr(firstObjectBase, &programBase);
    return reinterpret_cast<ElfW(Addr)>(self.dli_fbase) != programBase;
}
