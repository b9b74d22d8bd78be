// The XML save context: text written into a caller's buffer or counted when
// there is none, so that one walk both measures and writes a document.
#include "core/xml/SaveContext.h"

#include <cstdio>
#include <cstring>

namespace {

// Appends text to a caller's buffer while counting its full length, whether or not it fits. Plain
// writes, indents and formatted writes all ask roomLeft how much may be stored, then pass the
// untruncated size to addLength. Initialization must come first, since it sets the buffer, the
// capacity and the count.
constexpr char kSpaces[] = "                                                                ";
constexpr std::size_t kSpacesLength = sizeof(kSpaces) - 1;

// Room left in the buffer for characters, the terminator excluded.
std::size_t roomLeft(const OVXXMLSaveContext *self) {
    if (self->buffer == nullptr || self->capacity == 0 || self->length >= self->capacity - 1) {
        return 0;
    }
    return self->capacity - 1 - self->length;
}

// A sum that would wrap sets error and leaves the length as it was.
void addLength(OVXXMLSaveContext *self, std::size_t n) {
    if (n > static_cast<std::size_t>(-1) - self->length) {
        self->error = 1;
        return;
    }
    self->length += n;
}

}  // namespace

extern "C" DDS_C_API int OVXXMLSaveContext_initialize(OVXXMLSaveContext *self, char *buffer, size_t capacity) {
    if (self == nullptr) {
        return 0;
    }
    self->buffer = buffer;
    // Without a buffer the capacity is zero, so every write only counts.
    self->capacity = buffer != nullptr ? capacity : 0;
    self->length = 0;
    self->depth = 0;
    self->error = 0;
    self->plain = 0;
    if (buffer != nullptr && capacity > 0) {
        buffer[0] = '\0';
    }
    return 1;
}

extern "C" DDS_C_API void OVXXMLSaveContext_finalize(OVXXMLSaveContext *self) {
    if (self != nullptr) {
        self->buffer = nullptr;
        self->capacity = 0;
    }
}

void OVXXMLSaveContext_write(OVXXMLSaveContext *self, std::string_view text) {
    const std::size_t room = roomLeft(self);
    if (room > 0) {
        // With capacity 10 and length 4, five characters fit; writing eight stores five,
        // terminates at index 9 and counts 12.
        const std::size_t n = text.size() < room ? text.size() : room;
        std::memcpy(self->buffer + self->length, text.data(), n);
        self->buffer[self->length + n] = '\0';
    }
    addLength(self, text.size());
}

std::string_view OVXXMLSaveContext_getText(const OVXXMLSaveContext *self) {
    // A length equal to the capacity means the terminator did not fit, so the text was cut.
    if (self->buffer == nullptr || self->length >= self->capacity) {
        return {};
    }
    return {self->buffer, self->length};
}

extern "C" DDS_C_API void OVXXMLSaveContext_indent(OVXXMLSaveContext *self) {
    if (self->depth <= 0) {
        return;
    }
    std::size_t n = static_cast<std::size_t>(self->depth) * OVX_XML_SAVE_CONTEXT_INDENT_WIDTH;
    while (n > 0) {
        // Deep indents go out in pieces, because kSpaces holds only kSpacesLength characters.
        const std::size_t chunk = n < kSpacesLength ? n : kSpacesLength;
        OVXXMLSaveContext_write(self, std::string_view(kSpaces, chunk));
        n -= chunk;
    }
}

extern "C" DDS_C_API void OVXXMLSaveContext_freeform_v(OVXXMLSaveContext *self, const char *format, va_list ap) {
    // The room excludes the terminator, which vsnprintf's size includes, hence the added one.
    const std::size_t room = roomLeft(self);
    int n;
    if (room > 0) {
        // vsnprintf stores what fits and terminates it, and tells the full
        // length, which is what the context counts.
        n = std::vsnprintf(self->buffer + self->length, room + 1, format, ap);
    } else {
        n = std::vsnprintf(nullptr, 0, format, ap);
    }
    if (n < 0) {
        self->error = 1;
        if (room > 0) {
            // A failed format may leave partial output, so the text is ended again at its old
            // length.
            self->buffer[self->length] = '\0';
        }
        return;
    }
    addLength(self, static_cast<std::size_t>(n));
}

extern "C" DDS_C_API void OVXXMLSaveContext_freeform(OVXXMLSaveContext *self, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    OVXXMLSaveContext_freeform_v(self, format, ap);
    va_end(ap);
}
