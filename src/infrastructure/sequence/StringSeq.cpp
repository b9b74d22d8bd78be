// String-sequence operations: delimited texts, appends and sorted string
// sets.
#include "src/infrastructure/sequence/StringSeq.h"

#include <climits>
#include <cstring>

#include "core/osapi/Utility.h"
#include "core/reda/OrderedDataType.h"
#include "core/reda/String.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_string.h"

// Splits delimited text into a string sequence, joins a sequence back into text, appends and
// copies strings, and inserts into a sorted sequence by binary search. The splitter first sets the
// length from the token count and then hands over to the tokenizer, which expects the elements to
// exist already. Ownership decides how elements are written when splitting or copying an array:
// strings of an owned sequence are replaced, while those of a lent one are never freed here. The
// sorted operations need a sequence already in REDAString_strcmp order, which a plain append at
// the end can break.
#define STRINGSEQ_LOG(METHOD_, TEMPLATE_, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_, TEMPLATE_, __VA_ARGS__)
// Unlike STRINGSEQ_LOG, the first argument after TEMPLATE_ is itself a printf-style format,
// followed by its values, as in "%s sequence length to %d", source, count.
#define STRINGSEQ_LOG_FORMAT(METHOD_, TEMPLATE_, ...) \
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_, TEMPLATE_, __VA_ARGS__)

namespace {

int compareStringsI(const void *key, const void *element) {
    return REDAString_strcmp(static_cast<const char *>(key), static_cast<const char *>(element));
}

// On a miss the insertion code still uses *index, as the place where the string belongs, so the
// search has to set it in both outcomes. It is meaningful only if the first length elements are
// sorted by compareStringsI.
DDS_Boolean searchSortedI(const DDS_StringSeq *self, DDS_Long length, const char *string, DDS_Long *index) {
    return REDAOrderedDataType_binarySearch(index, string, self, length, nullptr, DDS_StringSeq_getElementFromStringSeq,
                                            compareStringsI)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// One more element, at index n (the current length).
bool growByOneI(DDS_StringSeq *self, DDS_Long n, const char *method) {
    // Tested before n + 1 is computed, since that sum would overflow a signed DDS_Long. The
    // caller's method name is passed in so that the log names the public operation.
    if (n == INT_MAX) {
        STRINGSEQ_LOG_FORMAT(method, OVX_LOG_FAILED_TO_SET_TEMPLATE,
                             "string sequence length: already at maximum capacity");
        return false;
    }
    if (!DDS_StringSeq_ensure_length(self, n + 1, n + 1)) {
        STRINGSEQ_LOG_FORMAT(method, OVX_LOG_OUT_OF_RESOURCES_FAILURE_TEMPLATE, "ensure string sequence length");
        return false;
    }
    return true;
}

// A lent buffer's strings belong to the lender and are written in place:
// each token must fit in the string its element already holds.
bool lentElementsHoldTokensI(const DDS_StringSeq *self, const char *source, char delimiter, DDS_Long count) {
    const char *position = source;
    // Stops where the writing loop of the tokenizer stops, at count elements or after the last
    // token, so exactly the elements about to be written are checked.
    for (DDS_Long i = 0; i < count && position != nullptr; ++i) {
        std::size_t length = 0;
        const char *next = REDAString_getToken(&length, position, delimiter);
        char **element = DDS_StringSeq_get_reference(self, i);
        // The length of the string now held stands for the room available, as no other size is
        // known. An element holding "abcd" takes a token of up to 4 characters, and the new
        // terminator then falls on or before the old one. An element without a string has no place
        // to write to.
        if (element == nullptr || *element == nullptr || std::strlen(*element) < length) {
            return false;
        }
        position = next;
    }
    return true;
}

}  // namespace

// Callback through which the binary search reads an element; it sees the sequence only as an
// untyped pointer. The unnamed parameter is not used, and searchSortedI passes nullptr for the
// search's own parameter.
const void *DDS_StringSeq_getElementFromStringSeq(const void *sequence, const void *, DDS_Long index) {
    return DDS_StringSeq_get(static_cast<const DDS_StringSeq *>(sequence), index);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_StringSeq_from_delimited_string(DDS_StringSeq *self, const char *source,
                                                                          char delimiter) {
    static const char *const METHOD_NAME = "DDS_StringSeq_from_delimited_string";
    const std::size_t tokens = REDAString_getTokenCount(source, delimiter);
    if (tokens == 0) {
        DDS_StringSeq_set_length(self, 0);
        return DDS_RETCODE_OK;
    }
    // A source that ends in the delimiter gets one element more than its token count. Reading the
    // last character needs a source that is not empty, so the return for zero tokens has to come
    // first.
    const std::size_t total = tokens + (source[std::strlen(source) - 1] == delimiter ? 1 : 0);
    // A total that does not fit a DDS_Long becomes -1, which the next test turns into the
    // out-of-resources result instead of a truncated length.
    const DDS_Long count = total > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<DDS_Long>(total);
    if (count < 0 || !DDS_StringSeq_ensure_length(self, count, count)) {
        STRINGSEQ_LOG_FORMAT(METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "%s sequence length to %d", source, count);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_StringSeq_tokenize_source_string(self, source, delimiter, count);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_StringSeq_tokenize_source_string(DDS_StringSeq *self, const char *source,
                                                                           char delimiter, DDS_Long count) {
    static const char *const METHOD_NAME = "DDS_StringSeq_tokenize_source_string";
    // The sequence must already have at least count elements, because this function never changes
    // its length. Elements from index count on are left alone.
    if (source == nullptr || count < 0 || DDS_StringSeq_get_length(self) < count) {
        STRINGSEQ_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, source == nullptr ? "source" : "count");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const bool owned = DDS_StringSeq_has_ownership(self);
    // All tokens are checked before the first write, so a token too long for its element is
    // refused with every lent string still unchanged.
    if (!owned && !lentElementsHoldTokensI(self, source, delimiter, count)) {
        STRINGSEQ_LOG_FORMAT(METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "string sequence element");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const char *position = source;
    for (DDS_Long i = 0; i < count; ++i) {
        std::size_t length = 0;
        char **element = DDS_StringSeq_get_reference(self, i);
        const char *next = REDAString_getToken(&length, position, delimiter);
        if (owned) {
            // The token is not terminated at its end, as it points into source, so its length is
            // passed along. The element's address is passed because the replacement may be a
            // different allocation.
            if (!OVXOsapiUtility_strReplaceSized(element, position, length)) {
                STRINGSEQ_LOG_FORMAT(METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "string sequence element");
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
        } else {
            std::memcpy(*element, position, length);
            (*element)[length] = '\0';
        }
        // No token follows this one. If count is larger than the number of tokens, the remaining
        // elements keep what they held.
        if (next == nullptr) {
            break;
        }
        position = next;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_StringSeq_to_delimited_string(const DDS_StringSeq *self, char *buffer,
                                                                        size_t buffer_size, char delimiter) {
    static const char *const METHOD_NAME = "DDS_StringSeq_to_delimited_string";
    // A size of 0 is refused because buffer[0] is written even for an empty sequence.
    if (buffer == nullptr || buffer_size == 0) {
        STRINGSEQ_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_Long n = DDS_StringSeq_get_length(self);
    buffer[0] = '\0';
    if (n == 0) {
        return DDS_RETCODE_OK;
    }
    std::size_t position = 0;
    for (DDS_Long i = 0; i < n; ++i) {
        const char *element = DDS_StringSeq_get(self, i);
        if (element == nullptr) {
            STRINGSEQ_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "NULL string");
            // Elements before this one may already have been copied, so the buffer is cut back to
            // an empty string and the caller sees no partial text. The same is done when space
            // runs out.
            buffer[0] = '\0';
            return DDS_RETCODE_BAD_PARAMETER;
        }
        const std::size_t length = std::strlen(element);
        // room for the element, its delimiter and one more byte
        if (length > buffer_size || position + length + 2 > buffer_size) {
            const std::size_t needed = position + length + 1;
            // Both sizes are limited to INT_MAX because they are logged as int values.
            STRINGSEQ_LOG(METHOD_NAME, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd,
                          buffer_size > INT_MAX ? INT_MAX : static_cast<int>(buffer_size),
                          needed > INT_MAX ? INT_MAX : static_cast<int>(needed));
            buffer[0] = '\0';
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        std::memcpy(buffer + position, element, length);
        buffer[position + length] = delimiter;
        position += length + 1;
    }
    // Each element was written with a delimiter after it, so the last one has to be overwritten.
    // For "ab" and "c" with a comma, the loop leaves "ab,c," and position 5; index 5 and then
    // index 4 are set to zero, giving "ab,c". The space test in the loop keeps index 5 inside the
    // buffer, and position is at least 1 because the empty sequence returned earlier.
    buffer[position] = '\0';
    buffer[position - 1] = '\0';
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_Boolean DDS_StringSeq_contains_null_strings(const DDS_StringSeq *self) {
    const DDS_Long n = DDS_StringSeq_get_length(self);
    for (DDS_Long i = 0; i < n; ++i) {
        if (DDS_StringSeq_get(self, i) == nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// A NULL element does not count as empty: a sequence holding only NULL gives false here and true
// in DDS_StringSeq_contains_null_strings. An empty sequence gives false in both.
extern "C" DDS_C_API DDS_Boolean DDS_StringSeq_contains_empty_strings(const DDS_StringSeq *self) {
    const DDS_Long n = DDS_StringSeq_get_length(self);
    for (DDS_Long i = 0; i < n; ++i) {
        const char *element = DDS_StringSeq_get(self, i);
        if (element != nullptr && element[0] == '\0') {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// A NULL string is refused before the sequence grows.
extern "C" DDS_C_API DDS_Boolean DDS_StringSeq_addElement(DDS_StringSeq *self, const char *string) {
    static const char *const METHOD_NAME = "DDS_StringSeq_addElement";
    if (string == nullptr) {
        STRINGSEQ_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "string");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long n = DDS_StringSeq_get_length(self);
    if (!growByOneI(self, n, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    char **element = DDS_StringSeq_get_reference(self, n);
    if (element == nullptr) {
        STRINGSEQ_LOG_FORMAT(METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "reference to string from sequence");
        return DDS_BOOLEAN_FALSE;
    }
    // The added slot may still hold a string from a time when the sequence was longer, so its
    // content is replaced rather than overwritten with a new pointer.
    if (DDS_String_replace(element, string) == nullptr) {
        STRINGSEQ_LOG_FORMAT(METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_FAILURE_TEMPLATE, "duplicating string of length %zu",
                             std::strlen(string));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// An owned sequence's elements are replaced in place, so the strings they
// held are reused or released, never leaked.
extern "C" DDS_C_API DDS_Boolean DDS_StringSeq_from_string_array(DDS_StringSeq *self, const char **array,
                                                                 DDS_Long count) {
    static const char *const METHOD_NAME = "DDS_StringSeq_from_string_array";
    // A count of 0 succeeds before array is looked at, so array may be NULL then. The sequence
    // keeps its length and elements; it is not emptied.
    if (count == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    if (array == nullptr) {
        STRINGSEQ_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "array");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_StringSeq_ensure_length(self, count, count)) {
        STRINGSEQ_LOG(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "resize string sequence");
        return DDS_BOOLEAN_FALSE;
    }
    const bool owned = DDS_StringSeq_has_ownership(self);
    for (DDS_Long i = 0; i < count; ++i) {
        char **element = DDS_StringSeq_get_reference(self, i);
        // A NULL entry is stored as a NULL element, not refused as in DDS_StringSeq_addElement.
        // DDS_StringSeq_to_delimited_string later rejects a sequence holding one.
        if (array[i] == nullptr) {
            if (owned) {
                DDS_String_free(*element);
            }
            *element = nullptr;
            continue;
        }
        // For a lent buffer the slot gets a fresh copy and the lender's string is neither freed
        // nor written to.
        char *copy = owned ? DDS_String_replace(element, array[i]) : DDS_String_dup(array[i]);
        if (copy == nullptr) {
            STRINGSEQ_LOG(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "copy string");
            return DDS_BOOLEAN_FALSE;
        }
        *element = copy;
    }
    return DDS_BOOLEAN_TRUE;
}

// Returns true both when the string was already present and when it was inserted, so the result
// does not tell the two apart. Inserting "b" into "a", "c" finds index 1 and grows the length to
// 3; slot 1 takes "b" and gives up "c", slot 2 takes "c", and what slot 2 held before is left in
// held.
extern "C" DDS_C_API DDS_Boolean DDS_StringSeq_assertStringToSortedSeq(DDS_StringSeq *self, const char *string) {
    static const char *const METHOD_NAME = "DDS_StringSeq_assertStringToSortedSeq";
    if (self == nullptr || string == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long n = DDS_StringSeq_get_length(self);
    DDS_Long index = 0;
    // An empty sequence skips the search and inserts at index 0.
    if (n > 0 && searchSortedI(self, n, string, &index)) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!growByOneI(self, n, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    char *held = DDS_String_dup(string);
    if (held == nullptr) {
        STRINGSEQ_LOG_FORMAT(METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_FAILURE_TEMPLATE, "duplicating string of length %zu",
                             std::strlen(string));
        return DDS_BOOLEAN_FALSE;
    }
    // Shift the elements from index on one place up, carrying each in held.
    for (DDS_Long i = index; i <= n; ++i) {
        char **element = DDS_StringSeq_get_reference(self, i);
        if (element == nullptr) {
            STRINGSEQ_LOG_FORMAT(METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "reference to string from sequence");
            DDS_String_free(held);
            return DDS_BOOLEAN_FALSE;
        }
        char *displaced = *element;
        *element = held;
        held = displaced;
    }
    // What the added slot held before: a stale string of an earlier, longer
    // value of an owned sequence (released here), or a lender's string.
    if (DDS_StringSeq_has_ownership(self)) {
        DDS_String_free(held);
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_Boolean DDS_StringSeq_lookupStringInSortedSeq(const DDS_StringSeq *self, DDS_Long *index,
                                                                       const char *string) {
    DDS_Long position = 0;
    DDS_Boolean found = DDS_BOOLEAN_FALSE;
    const DDS_Long n = DDS_StringSeq_get_length(self);
    if (n > 0) {
        found = searchSortedI(self, n, string, &position);
    }
    // The position is also stored on a miss, where it is the index at which
    // DDS_StringSeq_assertStringToSortedSeq would insert; for an empty sequence it is 0. Callers
    // that need only the answer may pass NULL.
    if (index != nullptr) {
        *index = position;
    }
    return found;
}
