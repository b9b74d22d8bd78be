// The heap and the C-interface guard cannot print: they report to the
// logger, which must still print each fault as the osapi module's, at the
// place it was seen.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Report.h"
#include "dds_c/dds_c_log.h"
#include "support/LogCapture.h"

namespace {

// Holds copies of a record's strings, so they can be compared after the hook has returned.
struct Seen {
    int level;
    int module;
    std::string file;
    std::string method;
    std::string text;
};

// Records the whole log record, location included, while alive (inside a
// LogCapture, which enables the levels).
class RecordCapture {
public:
    // Keeps the hook it displaces together with that hook's parameter, because the destructor must
    // put both back. Captures therefore have to end in the reverse order of their creation.
    RecordCapture() { previous_ = OVXLog_setMessageHook(&RecordCapture::hook, this, &previousParam_); }
    ~RecordCapture() { OVXLog_setMessageHook(previous_, previousParam_, nullptr); }
    RecordCapture(const RecordCapture &) = delete;
    RecordCapture &operator=(const RecordCapture &) = delete;

    // Returns a copy made under the lock, so the caller can read it while the hook goes on adding
    // records.
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    // A static function has no object of its own; the capture comes back through the parameter
    // given at registration. Null strings are stored as empty ones, since a std::string cannot be
    // built from null.
    static int hook(const OVXLogRecord *r, void *param) {
        auto *self = static_cast<RecordCapture *>(param);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->seen_.push_back({r->level, r->module, r->file != nullptr ? r->file : "",
                               r->method != nullptr ? r->method : "", r->text != nullptr ? r->text : ""});
        return 1;
    }

    std::mutex mutex_;
    std::vector<Seen> seen_;
    OVXLogMessageHook previous_ = nullptr;
    void *previousParam_ = nullptr;
};

// An alignment of 3 is refused, so no block comes into being and there is nothing to free.
void badAlignment() {
    void *p = nullptr;
    EXPECT_FALSE(OVXOsapiHeap_reallocateMemoryInternal(&p, 8, 3, 0, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, "T"));
}

void freeTwice() {
    void *p = nullptr;
    ASSERT_TRUE(OVXOsapiHeap_reallocateMemoryInternal(&p, 8, -1, 0, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, "T"));
    OVXOsapiHeap_freeMemoryInternal(p, 0, "twice", OVX_OSAPI_HEAP_KIND_ARRAY, -1);
    // The pointer still holds the old address. This second free is the fault wanted, and "twice"
    // is the method name the report must carry.
    OVXOsapiHeap_freeMemoryInternal(p, 0, "twice", OVX_OSAPI_HEAP_KIND_ARRAY, -1);
}

// The guard turns the exception into the fallback value, here -1, and reports it under the name it
// was given.
void throwBadAlloc() {
    EXPECT_EQ(OVXOsapi_guardedCall("noMemory", -1, []() -> int { throw std::bad_alloc(); }), -1);
}

void throwRuntimeError() {
    EXPECT_EQ(OVXOsapi_guardedCall("broken", -1, []() -> int { throw std::runtime_error("gears"); }), -1);
}

// Compares only the end, as the path before core/osapi may differ between builds. The size check
// comes first because the unsigned subtraction would wrap for a tail longer than the string.
bool endsWith(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(OsapiReport, EachFaultIsPrintedAsTheOsapiModuleWhereItWasSeen) {
    struct Case {
        const char *name;
        std::function<void()> raise;
        const char *file;
        const char *method;
        const char *text;  // a fragment of the printed text
    } cases[] = {
        {"alignment", badAlignment, "core/osapi/Heap.cpp", "OVXOsapiHeap_reallocateMemoryInternal",
         "Heap alignment 3 is not a power of two"},
        {"not live", freeTwice, "core/osapi/Heap.cpp", "twice", ": freed already"},
        {"bad_alloc", throwBadAlloc, "core/osapi/Boundary.cpp", "noMemory", "Out of resources: noMemory"},
        {"exception", throwRuntimeError, "core/osapi/Boundary.cpp", "broken", "exception at the C interface: gears"},
    };
    for (const Case &c : cases) {
        // Both captures are made anew for each case, so exactly one record is expected each time.
        // The order matters: the record capture is declared second and destroyed first, which
        // hands the hook back while the log capture is still alive.
        LogCapture enable;
        RecordCapture capture;
        c.raise();
        const std::vector<Seen> seen = capture.seen();
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].level, OVX_LOG_BIT_EXCEPTION) << c.name;
        EXPECT_EQ(seen[0].module, OVXLogModule_getId(OVX_LOG_MODULE_OVXOsapiLog)) << c.name;
        EXPECT_TRUE(endsWith(seen[0].file, c.file)) << c.name << ": " << seen[0].file;
        EXPECT_EQ(seen[0].method, c.method) << c.name;
        EXPECT_NE(seen[0].text.find(c.text), std::string::npos) << c.name << ": " << seen[0].text;
    }
}

TEST(OsapiReport, NothingIsSaidWithoutAPrinterAndTheLoggerRegistersAgain) {
    LogCapture log;
    // Without a report function the second free is still made, but nothing reaches the log.
    OVXOsapi_setReportFunction(nullptr);
    freeTwice();
    EXPECT_EQ(log.count(), 0u) << log.all();
    // The report function is shared by the whole process, so without this call later tests would
    // see no reports. The second double free shows that the logger is connected again.
    ADVLOGLogger_registerOsapiReports();
    freeTwice();
    EXPECT_EQ(log.count("freed already"), 1u) << log.all();
}
