// A pointer written as text (as "%p" or any C integer form writes it).
#pragma once

// False (out untouched) when text is not a whole number that fits a pointer.
bool OVXOsapiUtility_strtoptr(const char *text, void **out);
