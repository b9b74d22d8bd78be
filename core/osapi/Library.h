// Loading shared libraries and finding their symbols.
#pragma once

#include <cstdio>

struct OVXOsapiLibrary;

// The modes of OVXOsapiLibrary_open: every symbol resolved when the library
// is opened, or each on its first call. Any mode other than "now" is lazy.
inline constexpr int kOVXOsapiLibraryOpenLazy = 0;
inline constexpr int kOVXOsapiLibraryOpenNow = 2;

// Opens the shared library name in a mode above. NULL when it cannot be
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
// OVX_OSAPI_LIBRARY_SYMBOLS writes from a list of symbols). The first
// outcome holds for the life of the process; a loaded library stays
// loaded. NULL when it cannot be loaded or lacks a symbol, with the
// loader's reason in *why when why is given.
template <typename Table>
const Table *OVXOsapiLibrary_loadOnce(const char **why = nullptr) {
    struct Loaded {
        Table table{};
        bool ok = false;
        char reason[256] = "";
    };
    static const Loaded loaded = [] {
        Loaded l;
        OVXOsapiLibrary *library = OVXOsapiLibrary_open(Table::kName, kOVXOsapiLibraryOpenLazy);
        l.ok = library != nullptr && l.table.bind(library);
        if (!l.ok) {
            std::snprintf(l.reason, sizeof l.reason, "cannot load %s: %s", Table::kName,
                          library != nullptr ? "a symbol is missing" : OVXOsapiLibrary_lastError());
            if (library != nullptr) {
                OVXOsapiLibrary_close(library);
            }
        }
        return l;
    }();
    if (why != nullptr) {
        *why = loaded.reason;
    }
    return loaded.ok ? &loaded.table : nullptr;
}
