// The alternative forms of a topic name that ROS interoperability tries,
// and packed lists of names.
#include <cstdio>
#include <cstring>

#include "core/sec/Security.h"

// Steps through packed strings and builds the spellings under which a topic name is tried. Both
// functions are iterators whose position the caller keeps: the previous string for one, a state
// counter starting at 0 for the other. The caller repeats the call until it gets null or false.
const char *PRESSequenceString_getNextString(const PRESSequenceString *sequence, const char *previous) {
    if (sequence == nullptr || sequence->buffer == nullptr || sequence->length == 0) {
        return nullptr;
    }
    const char *end = sequence->buffer + sequence->length;
    const char *next = previous == nullptr ? sequence->buffer : previous + std::strlen(previous) + 1;
    // A tail without a NUL ends the walk, so a returned string has its terminator inside the
    // buffer.
    if (next >= end || std::memchr(next, '\0', static_cast<std::size_t>(end - next)) == nullptr) {
        return nullptr;
    }
    return next;
}

// For "rt/chat", states 0 to 4 give chat, rt/chat, rq/chat, rr/chat and rq/chatRequest.
bool PRESParticipant_getValidRosTopicName(char *buffer, int *state, int size, std::uint32_t, const char *topicName,
                                          REDAWorker *) {
    constexpr int kForms = 5;
    if (buffer == nullptr || state == nullptr || topicName == nullptr || size <= 0 || *state < 0 || *state >= kForms) {
        return false;
    }
    // A mangled name is tried without its ROS prefix first; a plain one
    // with each prefix.
    static const char *const kPrefixes[] = {"rt/", "rq/", "rr/"};
    const char *plain = topicName;
    for (const char *p : kPrefixes) {
        if (std::strncmp(topicName, p, 3) == 0) {
            plain = topicName + 3;
        }
    }
    int n = -1;
    switch (*state) {
        case 0:
            n = std::snprintf(buffer, static_cast<std::size_t>(size), "%s", plain != topicName ? plain : topicName);
            break;
        case 1:
        case 2:
        case 3:
            n = std::snprintf(buffer, static_cast<std::size_t>(size), "%s%s", kPrefixes[*state - 1], plain);
            break;
        default:
            n = std::snprintf(buffer, static_cast<std::size_t>(size), "rq/%sRequest", plain);
            break;
    }
    // snprintf returns the length it needed, so n equal to size already means a cut name; the
    // state then stays put.
    if (n < 0 || n >= size) {
        return false;
    }
    ++*state;
    return true;
}
