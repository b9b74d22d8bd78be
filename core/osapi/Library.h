// Loading shared libraries and finding their symbols.
#pragma once

#include <cstdio>

#include "core/osapi/Once.h"

struct OVXOsapiLibrary;

// The modes of OVXOsapiLibrary_open: every symbol resolved when the library
// is opened, or each on its first call. Any mode other than "now" is lazy.
inline constexpr int kOVXOsapiLibraryOpenLazy = 0;
inline constexpr int kOVXOsapiLibraryOpenNow = 2;

// Opens the shared library name in a mode above (with the process's spare
// descriptor when no other is free, see Process.h). NULL when it cannot be
// loaded.
OVXOsapiLibrary *OVXOsapiLibrary_open(const char *name, int mode);
// The address of symbol in library, or NULL.
void *OVXOsapiLibrary_getSymbolAddress(OVXOsapiLibrary *library, const char *symbol);
// Closes the library; false when the loader refuses.
bool OVXOsapiLibrary_close(OVXOsapiLibrary *library);
// The loader's text of its last failure ("" when none).
const char *OVXOsapiLibrary_lastError();
// Whether this code runs from a shared library rather than from the
// program itself.
bool OVXOsapiLibrary_isSharedLibrary();

// symbol's address in library as the caller's pointer type (a function's,
// or a variable's address); false when the library lacks it.
template <typename Pointer>
bool OVXOsapiLibrary_bindSymbol(OVXOsapiLibrary *library, const char *symbol, Pointer *slot) {
    *slot = reinterpret_cast<Pointer>(OVXOsapiLibrary_getSymbolAddress(library, symbol));
    return *slot != nullptr;
}

// Inside a table's struct: one pointer per symbol of an X-macro list (of
// the symbol's declared type, a variable's address for a variable) and the
// bind that fills them.
#define OVX_OSAPI_LIBRARY_SLOT_(symbol) decltype(&::symbol) symbol = nullptr;
#define OVX_OSAPI_LIBRARY_BIND_(symbol) &&OVXOsapiLibrary_bindSymbol(library, #symbol, &symbol)
#define OVX_OSAPI_LIBRARY_SYMBOLS(LIST) \
    LIST(OVX_OSAPI_LIBRARY_SLOT_)       \
    bool bind(OVXOsapiLibrary *library) { return true LIST(OVX_OSAPI_LIBRARY_BIND_); }

// A library that only some processes need (XML, digests) is loaded the
// first time one asks for it rather than with the program: loading maps
// and relocates it, which costs every process that never uses it memory
// and start-up time. Table names the library (static constexpr const char
// *kName) and fills its pointers (bool bind(OVXOsapiLibrary *), which
// OVX_OSAPI_LIBRARY_SYMBOLS writes from a list of symbols). A loaded
// library stays loaded for the life of the process; a load that failed
// (no descriptor free, the loader out of memory, the library missing) is
// tried again by the next call, so that a passing shortage does not fail
// the caller for ever. NULL when it cannot be loaded or lacks a symbol,
// with the loader's reason for this thread's attempt in *why when why is
// given.
template <typename Table>
const Table *OVXOsapiLibrary_loadOnce(const char **why = nullptr) {
    static Table table{};
    static OVXOsapiOnce once;
    thread_local char reason[256] = "";
    const bool loaded = once.run([] {
        OVXOsapiLibrary *library = OVXOsapiLibrary_open(Table::kName, kOVXOsapiLibraryOpenLazy);
        if (library != nullptr && table.bind(library)) {
            return true;
        }
        std::snprintf(reason, sizeof reason, "cannot load %s: %s", Table::kName,
                      library != nullptr ? "a symbol is missing" : OVXOsapiLibrary_lastError());
        if (library != nullptr) {
            OVXOsapiLibrary_close(library);
        }
        table = Table{};
        return false;
    });
    if (!loaded && reason[0] == '\0') {
        std::snprintf(reason, sizeof reason, "cannot load %s", Table::kName);  // another thread's attempt failed
    }
    if (why != nullptr) {
        *why = loaded ? "" : reason;
    }
    return loaded ? &table : nullptr;
}
