// String utilities of the core layer. Strings are string-kind heap blocks.
#pragma once

#include <cstddef>
#include <cstdarg>
#include <cstring>

#include "dds_c/dds_c_types.h"

// A new string-kind block holding a copy of s; NULL for NULL s or when the
// heap refuses.
char *OVXOsapiUtility_strDuplicate(const char *s);

// Makes *slot a string-kind block holding the first n characters of s and a
// terminator (the block already there is resized and reused). Returns 1 on
// success; on failure *slot is unchanged and 0 is returned.
int OVXOsapiUtility_strReplaceSized(char **slot, const char *s, std::size_t n);

// Appends s to dst, where dst is a buffer that can hold bound characters
// plus a terminator. Returns 1 on success; when the result would not fit it
// writes nothing and returns 0.
int OVXOsapiUtility_strcat(char *dst, std::size_t bound, const char *s);

// Copies s into dst of capacity bound characters plus a terminator; 0 when it
// does not fit (dst unchanged).
int OVXOsapiUtility_strcpy(char *dst, std::size_t bound, const char *s);
int OVXOsapiUtility_strncpy(char *dst, std::size_t bound, const char *s, std::size_t n);

// snprintf that reports truncation: returns the number of characters that
// the full text needs (as vsnprintf), or -1 on an encoding error.
int OVXOsapiUtility_snprintf(char *dst, std::size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int OVXOsapiUtility_vsnprintf(char *dst, std::size_t size, const char *format, va_list ap);

// Text built in a fixed buffer, for paths that must not touch the heap or
// throw: what does not fit is cut, and the text then ends in "...".
template <std::size_t N>
class OVXOsapiFixedText {
public:
    static constexpr std::size_t kCapacity = N;
    static_assert(N >= 4, "room for the cut marker");

    void append(const char *s, std::size_t n) {
        const std::size_t room = N - length_;
        if (n > room) {
            n = room;
            truncated_ = true;
        }
        std::memcpy(data_ + length_, s, n);
        length_ += n;
    }
    void append(const char *s) { append(s, std::strlen(s)); }
    void appendChar(char c) { append(&c, 1); }
    void appendV(const char *format, va_list ap) {
        const std::size_t room = N - length_;
        const int n = OVXOsapiUtility_vsnprintf(data_ + length_, room + 1, format, ap);
        if (n < 0) {
            append(format);  // an encoding error: the format shows the call
        } else if (static_cast<std::size_t>(n) > room) {
            length_ = N;
            truncated_ = true;
        } else {
            length_ += static_cast<std::size_t>(n);
        }
    }
    void appendF(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, format);
        appendV(format, ap);
        va_end(ap);
    }
    bool empty() const { return length_ == 0; }
    std::size_t size() const { return length_; }
    bool truncated() const { return truncated_; }
    // The text, terminated; a cut text ends in "...". With endLine the text
    // ends in a newline, added when missing.
    const char *c_str(bool endLine = false) {
        if (truncated_ || (endLine && length_ == N && data_[N - 1] != '\n')) {
            const char *cut = endLine ? "...\n" : "...";
            const std::size_t n = std::strlen(cut);
            std::memcpy(data_ + N - n, cut, n);
            length_ = N;
        } else if (endLine && (length_ == 0 || data_[length_ - 1] != '\n')) {
            data_[length_++] = '\n';
        }
        data_[length_] = '\0';
        return data_;
    }

private:
    char data_[N + 1];
    std::size_t length_ = 0;
    bool truncated_ = false;
};
