// Settings that come from the environment, or from a file of the same kind
// in the working directory when the variable is not set.
#pragma once

#include <cstddef>

// Fills buffer (size bytes) with the value of the environment variable
// envName; when it is not set, with the entries of the file fileName joined
// by listSeparator. In the file every line holds entries separated by
// listSeparator; whitespace at either end of a line is dropped, a line that
// is then empty is skipped, and commentCharacter starts a comment that runs
// to the end of its line. Returns buffer, or NULL when neither the variable
// nor the file exists or when the text does not fit in buffer.
char *OVXOsapi_envVarOrFileGet(char *buffer, std::size_t size, const char *envName, const char *fileName,
                               char listSeparator, char commentCharacter);
