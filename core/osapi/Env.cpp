// Settings from the environment or a file named like it: the file is read
// only when the variable is not set.
#include "core/osapi/Env.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/osapi/Boundary.h"

namespace {

std::string trimmed(const std::string &line) {
    const char *space = " \t\r\n\f\v";
    const auto first = line.find_first_not_of(space);
    // Without this return, a line of nothing but whitespace would call substr with npos, which
    // throws std::out_of_range.
    if (first == std::string::npos) {
        return {};
    }
    // For "  ab " first is 2 and the last kept index is 3, so the length is 3 - 2 + 1 = 2.
    return line.substr(first, line.find_last_not_of(space) - first + 1);
}

char *store(char *buffer, std::size_t size, const std::string &text) {
    // The terminator counts: "abc" needs size 4. A text that does not fit leaves buffer untouched
    // rather than cut short.
    if (text.size() + 1 > size) {
        return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

}  // namespace

char *OVXOsapi_envVarOrFileGet(char *buffer, std::size_t size, const char *envName, const char *fileName,
                               char listSeparator, char commentCharacter) {
    if (buffer == nullptr || size == 0) {
        return nullptr;
    }
    // Reading the file builds strings, which may run out of memory.
    return OVXOsapi_guardedCall("OVXOsapi_envVarOrFileGet", static_cast<char *>(nullptr), [&]() -> char * {
        if (envName != nullptr) {
            // A variable set to an empty value still counts as set, so the result is "" and the
            // file is not read.
            if (const char *value = std::getenv(envName)) {
                return store(buffer, size, value);
            }
        }
        if (fileName == nullptr) {
            return nullptr;
        }
        std::ifstream file(fileName);
        if (!file) {
            return nullptr;
        }
        std::string joined;
        std::string line;
        while (std::getline(file, line)) {
            // Cutting before trimming also drops the blanks ahead of a comment and leaves a
            // comment-only line empty.
            const auto comment = line.find(commentCharacter);
            if (comment != std::string::npos) {
                line.erase(comment);
            }
            line = trimmed(line);
            if (line.empty()) {
                continue;
            }
            // Skipped lines never reach here, so no separator leads, trails or doubles on their
            // account.
            if (!joined.empty()) {
                joined += listSeparator;
            }
            joined += line;
        }
        // A file without entries gives "", not nullptr.
        return store(buffer, size, joined);
    });
}
