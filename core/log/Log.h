// Core logging: the masks and printers are declared in dds_c/dds_c_log.h;
// this adds the message hook through which tests (and later the logger
// configuration) see every message that is written, and the fixed buffer
// that messages are built in.
#pragma once

#include "core/osapi/Utility.h"
#include "dds_c/dds_c_log.h"

struct OVXLogRecord {
    int level;
    int module;
    const char *file;
    int line;
    const char *method;  // may be NULL
    DDS_Long code;       // template code, 0 for plain text
    const char *text;    // the formatted message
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
// that the heap is exhausted), so text is built on the stack; what does not
// fit is cut, and the text then ends in "...".
using OVXLogText = OVXOsapiFixedText<1024>;

// While one lives on a thread (and was made active), what that thread logs
// is dropped: for a caller that reports a recurring failure itself, at a
// pace of its own.
class OVXLogMuteScope {
public:
    explicit OVXLogMuteScope(bool active);
    ~OVXLogMuteScope();
    OVXLogMuteScope(const OVXLogMuteScope &) = delete;
    OVXLogMuteScope &operator=(const OVXLogMuteScope &) = delete;

private:
    bool active_;
};
