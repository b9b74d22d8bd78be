// Shared libraries through the system loader. The loader keeps its last
// failure per thread, and so does this file, so that a reason read after a
// failed call is that call's, whatever other threads load meanwhile.
#include "core/osapi/Library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <mutex>

namespace {
thread_local const char *t_lastError = "";

// A descriptor kept for the loader. A library loaded on first use (the
// digest of the first long key, the XML parser) must still load in a
// process whose every other descriptor is taken, or each keyed write would
// fail until one is freed: a load that fails is tried once more with this
// one given back to the system, and it is taken again after.
std::mutex g_spareMutex;
int g_spare = -1;

int openSpare() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }
}  // namespace

void OVXOsapiLibrary_keepSpareDescriptor() {
    std::lock_guard<std::mutex> lock(g_spareMutex);
    if (g_spare < 0) {
        g_spare = openSpare();
    }
}

void OVXOsapiLibrary_releaseSpareDescriptor() {
    std::lock_guard<std::mutex> lock(g_spareMutex);
    if (g_spare >= 0) {
        close(g_spare);
        g_spare = -1;
    }
}

OVXOsapiLibrary *OVXOsapiLibrary_open(const char *name, int mode) {
    if (name == nullptr) {
        t_lastError = "no library name";
        return nullptr;
    }
    const int flags = mode == kOVXOsapiLibraryOpenNow ? RTLD_NOW : RTLD_LAZY;
    void *handle = dlopen(name, flags);
    if (handle == nullptr) {
        std::lock_guard<std::mutex> lock(g_spareMutex);
        if (g_spare >= 0) {
            close(g_spare);
            handle = dlopen(name, flags);
            g_spare = openSpare();
        }
    }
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
