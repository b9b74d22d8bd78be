// Core logging: the masks and printers are declared in dds_c/dds_c_log.h;
// this adds the message hook through which tests (and later the logger
// configuration) see every message that is written, and the fixed buffer
// that messages are built in.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "dds_c/dds_c_log.h"

struct OVXLogRecord {
    int level;
    int module;
    const char *file;
    int line;
    const char *method;      // may be NULL
    DDS_Long code;           // template code, 0 for plain text
    const char *text;        // the formatted message
    // The message as printed: the parts its print mask asks for, then the
    // text, ending with a newline.
    const char *formatted;
    int facility;
};

// Called for every message written; returns non-zero when it has consumed
// the message, which is then not written to the output.
typedef int (*OVXLogMessageHook)(const OVXLogRecord *record, void *param);

// Installs a hook (NULL removes it) and returns the previous one.
OVXLogMessageHook OVXLog_setMessageHook(OVXLogMessageHook hook, void *param, void **previousParam);

// A message under construction. The log path touches no heap (it reports
// that the heap is exhausted), so text is built here, on the stack; what
// does not fit is cut, and the text then ends in "...".
class OVXLogText {
public:
    static constexpr std::size_t kCapacity = 1024;

    void append(const char *s, std::size_t n);
    void append(const char *s);
    void appendChar(char c) { append(&c, 1); }
    void appendV(const char *format, va_list ap);
    void appendF(const char *format, ...) __attribute__((format(printf, 2, 3)));
    bool empty() const { return length_ == 0; }
    bool truncated() const { return truncated_; }
    // The text, terminated; a cut text ends in "...". With endLine the text
    // ends in a newline, added when missing.
    const char *c_str(bool endLine = false);

private:
    char data_[kCapacity + 1];
    std::size_t length_ = 0;
    bool truncated_ = false;
};
