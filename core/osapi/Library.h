// Loading shared libraries and finding their symbols.
#pragma once

struct OVXOsapiLibrary;

// Opens the shared library name; mode 2 resolves every symbol at once, any
// other mode lazily. NULL when it cannot be loaded.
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
