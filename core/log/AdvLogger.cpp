// The log's configuration and the advanced logger. Masks are atomic words
// read on every message without a lock; devices are swapped under a
// shared mutex that writers of messages hold shared. The logger is one per
// process, as the log it writes to is.
#include "core/log/AdvLogger.h"

#include <atomic>
#include <cinttypes>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/Thread.h"

// ---- Modules ------------------------------------------------------------------

namespace {

// A message passes only when its submodule bit is in the first word and its level bit in the
// second (see OVXLogModule_isEnabled). The defaults let every submodule through, but only fatal
// and exception levels.
struct ModuleMasks {
    std::atomic<std::uint32_t> submodules{0xffffffffu};
    std::atomic<std::uint32_t> instrumentation{OVX_LOG_BIT_FATAL | OVX_LOG_BIT_EXCEPTION};
};

// Process-wide, as the log is: one setting governs every participant.
ModuleMasks g_modules[OVX_LOG_MODULE_COUNT];

struct ModuleInfo {
    const char *name;
    int id;
};

// Built from the module list, and OVXLogModule_getId indexes it by module index, so the list's
// order must stay the order of the OVXLogModuleIndex values.
constexpr ModuleInfo kModules[] = {
#define OVX_LOG_MODULE_INFO(NAME, ID) {#NAME, ID},
    OVX_LOG_MODULE_LIST(OVX_LOG_MODULE_INFO)
#undef OVX_LOG_MODULE_INFO
};

}  // namespace

// An index out of range is ignored, which keeps the array access in bounds. The two words are
// stored one after the other, so a concurrent reader may briefly pair the new submodule mask with
// the old instrumentation mask.
void OVXLogModule_setBitmaps(OVXLogModuleIndex module, std::uint32_t submoduleMask, std::uint32_t instrumentationMask) {
    if (module < 0 || module >= OVX_LOG_MODULE_COUNT) {
        return;
    }
    if (module == OVX_LOG_MODULE_DDSLog) {
        // This library's messages test these two words before formatting.
        DDSLog_setMask(DDSLog_g_submoduleMask, submoduleMask);
        DDSLog_setMask(DDSLog_g_instrumentationMask, instrumentationMask);
        return;
    }
    g_modules[module].submodules.store(submoduleMask, std::memory_order_relaxed);
    g_modules[module].instrumentation.store(instrumentationMask, std::memory_order_relaxed);
}

// An index out of range yields two zero masks, so OVXLogModule_isEnabled answers false for it.
// Either output pointer may be NULL.
void OVXLogModule_getBitmaps(OVXLogModuleIndex module, std::uint32_t *submoduleMask,
                             std::uint32_t *instrumentationMask) {
    std::uint32_t sub = 0;
    std::uint32_t instr = 0;
    if (module == OVX_LOG_MODULE_DDSLog) {
        sub = DDSLog_getMask(DDSLog_g_submoduleMask);
        instr = DDSLog_getMask(DDSLog_g_instrumentationMask);
    } else if (module >= 0 && module < OVX_LOG_MODULE_COUNT) {
        sub = g_modules[module].submodules.load(std::memory_order_relaxed);
        instr = g_modules[module].instrumentation.load(std::memory_order_relaxed);
    }
    if (submoduleMask != nullptr) {
        *submoduleMask = sub;
    }
    if (instrumentationMask != nullptr) {
        *instrumentationMask = instr;
    }
}

// With the default masks, a warning fails here: its bit is in neither OVX_LOG_BIT_FATAL nor
// OVX_LOG_BIT_EXCEPTION, whatever the submodule.
bool OVXLogModule_isEnabled(OVXLogModuleIndex module, std::uint32_t submodule, std::uint32_t level) {
    std::uint32_t sub = 0;
    std::uint32_t instr = 0;
    OVXLogModule_getBitmaps(module, &sub, &instr);
    return (sub & submodule) != 0 && (instr & level) != 0;
}

int OVXLogModule_getId(OVXLogModuleIndex module) {
    return module >= 0 && module < OVX_LOG_MODULE_COUNT ? kModules[module].id : 0;
}

// Searches by id, not by index; NULL for an unknown id, which OVXLog_formatLineI prints as "?".
const char *OVXLogModule_getNameById(int moduleId) {
    for (const ModuleInfo &m : kModules) {
        if (m.id == moduleId) {
            return m.name;
        }
    }
    return nullptr;
}

// Gives each module in the list its own pair of named functions, which only bind the module index
// and forward. A module added to the list gets them without further code.
#define OVX_LOG_MODULE_DEFINE(NAME, ID)                                                        \
    void NAME##_setBitmaps(std::uint32_t submoduleMask, std::uint32_t instrumentationMask) {   \
        OVXLogModule_setBitmaps(OVX_LOG_MODULE_##NAME, submoduleMask, instrumentationMask);    \
    }                                                                                          \
    void NAME##_getBitmaps(std::uint32_t *submoduleMask, std::uint32_t *instrumentationMask) { \
        OVXLogModule_getBitmaps(OVX_LOG_MODULE_##NAME, submoduleMask, instrumentationMask);    \
    }
OVX_LOG_MODULE_LIST(OVX_LOG_MODULE_DEFINE)
#undef OVX_LOG_MODULE_DEFINE

const std::uint32_t OVX_LOG_INSTRUMENT_BIT_FROM_LOG_LEVEL[6] = {OVX_LOG_BIT_FATAL,  OVX_LOG_BIT_EXCEPTION,
                                                                OVX_LOG_BIT_WARN,   OVX_LOG_BIT_LOCAL,
                                                                OVX_LOG_BIT_REMOTE, OVX_LOG_BIT_PERIODIC};

// The bit must match one table entry exactly: OVX_LOG_BIT_WARN gives 2, while zero or several bits
// together give 5. The result is thus a valid index into any per-level table of six.
int OVXLog_levelFromInstrumentBit(std::uint32_t bit) {
    for (int level = 0; level < 6; ++level) {
        if (OVX_LOG_INSTRUMENT_BIT_FROM_LOG_LEVEL[level] == bit) {
            return level;
        }
    }
    return 5;
}

// ---- Categories, security events, services -----------------------------------

// Like the modules, every category starts at the error verbosity.
std::atomic<std::uint32_t> OVXLog_g_categoryMask[6] = {7, 7, 0, 0, 0, 0};
std::atomic<std::uint32_t> OVXLog_g_securityEventInstrumentationMask{0};
bool OVXLog_g_enable_backtrace_upon_sigsegv = false;

namespace {
std::atomic<std::uint32_t> g_serviceBitmap{0};
}

// The caller's mask has one bit per level, but the storage has one word per level with one bit per
// category, so the call spreads the mask over the six words. With categoryBit 2 and mask 0x5, the
// starting words {7, 7, 0, 0, 0, 0} become {7, 5, 2, 0, 0, 0}: levels 0 and 2 are on for that
// category, the others off.
void OVXLogCategory_setCategoryBitmaps(std::uint32_t categoryBit, std::uint32_t mask) {
    for (int i = 0; i < 6; ++i) {
        if ((mask & (1u << i)) != 0) {
            // An atomic read-modify-write, because the word also holds the other categories' bits:
            // a separate load and store could undo a change another thread makes to them.
            OVXLog_g_categoryMask[i].fetch_or(categoryBit, std::memory_order_relaxed);
        } else {
            OVXLog_g_categoryMask[i].fetch_and(~categoryBit, std::memory_order_relaxed);
        }
    }
}

// The inverse of OVXLogCategory_setCategoryBitmaps: gathers one bit from each level's word, so the
// words {7, 5, 2, 0, 0, 0} read for categoryBit 2 give 0x5. If categoryBit holds several bits, a
// level counts as on when any of them is set.
void OVXLogCategory_getCategoryInstrumentation(std::uint32_t *mask, std::uint32_t categoryBit) {
    std::uint32_t out = 0;
    for (int i = 0; i < 6; ++i) {
        if ((OVXLog_g_categoryMask[i].load(std::memory_order_relaxed) & categoryBit) != 0) {
            out |= 1u << i;
        }
    }
    if (mask != nullptr) {
        *mask = out;
    }
}

void OVXLog_setServiceBitmap(std::uint32_t mask) { g_serviceBitmap.store(mask, std::memory_order_relaxed); }

std::uint32_t OVXLog_getServiceBitmap() { return g_serviceBitmap.load(std::memory_order_relaxed); }

// ---- Print masks ---------------------------------------------------------------

namespace {

// One set of print masks: the general one and one per level.
struct PrintMasks {
    std::atomic<std::uint32_t> general{OVX_LOG_PRINT_MASK_DEFAULT};
    std::atomic<std::uint32_t> byLevel[6] = {OVX_LOG_PRINT_MASK_DEFAULT, OVX_LOG_PRINT_MASK_DEFAULT,
                                             OVX_LOG_PRINT_MASK_DEFAULT, OVX_LOG_PRINT_MASK_DEFAULT,
                                             OVX_LOG_PRINT_MASK_DEFAULT, OVX_LOG_PRINT_MASK_DEFAULT};
    // Whether a mask was ever set explicitly. Kept apart from the masks; the OVXLog getters report
    // it as OVX_LOG_PRINT_MASK_SET.
    std::atomic<bool> set{false};

    // Overwrites the per-level masks too, so a level's own mask must be set after the general one
    // to last.
    void setAll(std::uint32_t mask) {
        // A caller may pass back what OVXLog_getPrintMask returned, flag included; the flag must
        // not end up among the layout bits.
        mask &= ~OVX_LOG_PRINT_MASK_SET;
        general.store(mask, std::memory_order_relaxed);
        for (auto &m : byLevel) {
            m.store(mask, std::memory_order_relaxed);
        }
        set.store(true, std::memory_order_relaxed);
    }
    // Leaves the general mask as it is. A level out of range changes nothing, not even the set
    // flag.
    void setLevel(std::uint32_t mask, int level) {
        if (level >= 0 && level < 6) {
            byLevel[level].store(mask & ~OVX_LOG_PRINT_MASK_SET, std::memory_order_relaxed);
            set.store(true, std::memory_order_relaxed);
        }
    }
    std::uint32_t level(int l) const {
        return l >= 0 && l < 6 ? byLevel[l].load(std::memory_order_relaxed) : general.load(std::memory_order_relaxed);
    }
};

// Process-wide, as the output they lay out is.
PrintMasks g_basicMasks;
// OVXLog_formatLineI lays a line out by this set while the advanced logger is installed, and by
// g_basicMasks otherwise.
PrintMasks g_advancedMasks;
std::atomic<OVXLogOnMessageFunction> g_onMessage{nullptr};

}  // namespace

void OVXLog_setPrintMask(std::uint32_t mask) { g_basicMasks.setAll(mask); }

std::uint32_t OVXLog_getPrintMask() {
    const std::uint32_t mask = g_basicMasks.general.load(std::memory_order_relaxed);
    return g_basicMasks.set.load(std::memory_order_relaxed) ? mask | OVX_LOG_PRINT_MASK_SET : mask;
}

void OVXLog_setPrintMaskByLogLevel(std::uint32_t mask, int level) { g_basicMasks.setLevel(mask, level); }

std::uint32_t OVXLog_getPrintMaskByLogLevel(int level) {
    const std::uint32_t mask = g_basicMasks.level(level);
    return g_basicMasks.set.load(std::memory_order_relaxed) ? mask | OVX_LOG_PRINT_MASK_SET : mask;
}

// The release store pairs with the acquire load in OVXLog_getOnMessageMethod, so data the
// registering thread prepared beforehand is visible to the callback on other threads. NULL removes
// the callback and sends messages to the standard output again.
void OVXLog_registerOnMessageMethod(OVXLogOnMessageFunction function) {
    g_onMessage.store(function, std::memory_order_release);
}

OVXLogOnMessageFunction OVXLog_getOnMessageMethod() { return g_onMessage.load(std::memory_order_acquire); }

// ---- The advanced logger -------------------------------------------------------

namespace {

// ADVLOGLogger_init must come before ADVLOGLogger_install, and only the installed flag redirects
// messages to the devices. Uninstalling leaves the devices in their slots, so a later install uses
// them again; ADVLOGLogger_finalize empties the slots and resets the rest.
struct AdvancedLogger {
    // Guards the device slots: writers of messages hold it shared.
    std::shared_mutex lock;
    // One slot per device kind; NULL means no output of that kind. A device taken out of its slot
    // is closed through its own close function.
    ADVLOGLoggerDevice *devices[ADVLOG_DEVICE_KIND_MAX] = {};
    std::atomic<bool> preinitialized{false};
    std::atomic<bool> initialized{false};
    std::atomic<bool> installed{false};
    std::atomic<OVXClock *> clock{nullptr};
    ADVLOGWorkerFunctions workerFunctions{};
};

// One advanced logger for the process: its devices are the process's outputs.
AdvancedLogger g_advanced;

// The built-in devices write the printed line to a stream.
struct BuiltinStreamDevice {
    // Must stay the first member: builtinWrite and builtinClose cast the head's address back to
    // the whole structure.
    ADVLOGLoggerDevice head;
    std::FILE *stream;  // NULL: the standard output at the time of writing
    // Limit for a single message, not for the stream's total; zero or less means no limit.
    int maxBytes;
};

// With maxBytes 10, a text of 25 bytes is cut to its first 10. Runs under the shared lock, so
// several threads may be here at once; the text goes out in a single fwrite, which keeps messages
// from mixing within the line.
void builtinWrite(ADVLOGLoggerDevice *device, const ADVLOGLogMessage *message) {
    auto *self = reinterpret_cast<BuiltinStreamDevice *>(device);
    std::FILE *out = self->stream != nullptr ? self->stream : stdout;
    const std::size_t length = std::strlen(message->text);
    const std::size_t n = self->maxBytes > 0 && length > static_cast<std::size_t>(self->maxBytes)
                              ? static_cast<std::size_t>(self->maxBytes)
                              : length;
    std::fwrite(message->text, 1, n, out);
    // Flushed at every message so that the last lines before a crash are not left in the stream's
    // buffer.
    std::fflush(out);
}

// Frees the device only; the stream stays open and remains its provider's to close.
void builtinClose(ADVLOGLoggerDevice *device) {
    OVXOsapiHeap_freeStructure(reinterpret_cast<BuiltinStreamDevice *>(device));
}

ADVLOGLoggerDevice *newBuiltinDevice(std::FILE *stream, int maxBytes) {
    auto *device = OVXOsapiHeap_allocateStructure<BuiltinStreamDevice>("ADVLOGLoggerBuiltinDevice");
    if (device == nullptr) {
        return nullptr;
    }
    *device = BuiltinStreamDevice{{ADVLOG_LOGGER_DEVICE_VERSION, builtinWrite, builtinClose}, stream, maxBytes};
    return &device->head;
}

bool validKind(int kind) { return kind >= 0 && kind < ADVLOG_DEVICE_KIND_MAX; }

// Replaces the device of a kind; the old one is closed under the write lock
// so that no message is being written into it.
bool replaceDevice(int kind, ADVLOGLoggerDevice *device) {
    if (!validKind(kind)) {
        return false;
    }
    ADVLOGLoggerDevice *old = nullptr;
    {
        // Waits until every thread writing a message has let go of the shared lock. The close
        // function below runs with the lock held exclusively, so it must not log through the
        // installed logger or change a device: the mutex is not recursive.
        std::unique_lock<std::shared_mutex> lock(g_advanced.lock);
        old = g_advanced.devices[kind];
        g_advanced.devices[kind] = device;
        // Setting the device that is already in the slot must not close it, as it stays in use.
        if (old != nullptr && old != device && old->close != nullptr) {
            old->close(old);
        }
    }
    return true;
}

}  // namespace

int ADVLOGLogger_preinit() {
    g_advanced.preinitialized.store(true, std::memory_order_release);
    return 1;
}

void ADVLOGLogger_finalize_preinit(int) { g_advanced.preinitialized.store(false, std::memory_order_release); }

// The clock may be NULL, unlike the other three arguments; a refused call changes nothing.
bool ADVLOGLogger_init(REDAWorkerFactory *workerFactory, const ADVLOGWorkerFunctions *functions, OVXClock *clock,
                       OVXOsapiThreadTssFactory *tssFactory) {
    if (workerFactory == nullptr || functions == nullptr || tssFactory == nullptr) {
        return false;
    }
    ADVLOGLogger_registerOsapiReports();
    g_advanced.workerFunctions = *functions;
    g_advanced.clock.store(clock, std::memory_order_release);
    // Stored last, with release: a thread that sees the flag in ADVLOGLogger_install also sees the
    // worker functions and the clock.
    g_advanced.initialized.store(true, std::memory_order_release);
    return true;
}

bool ADVLOGLogger_install(int, const char *) {
    if (!g_advanced.initialized.load(std::memory_order_acquire)) {
        return false;
    }
    g_advanced.installed.store(true, std::memory_order_release);
    return true;
}

bool ADVLOGLogger_isInstalled() { return g_advanced.installed.load(std::memory_order_acquire); }

void ADVLOGLogger_uninstall() { g_advanced.installed.store(false, std::memory_order_release); }

void ADVLOGLogger_finalize(REDAWorker *) {
    // Cleared first so that new messages take the basic route. A thread that tested the flag just
    // before finds each slot either still holding an open device or already NULL, since
    // replaceDevice swaps and closes under the exclusive lock.
    g_advanced.installed.store(false, std::memory_order_release);
    for (int kind = 0; kind < ADVLOG_DEVICE_KIND_MAX; ++kind) {
        replaceDevice(kind, nullptr);
    }
    g_advanced.clock.store(nullptr, std::memory_order_release);
    g_advanced.workerFunctions = ADVLOGWorkerFunctions{};
    g_advanced.initialized.store(false, std::memory_order_release);
    g_advanced.preinitialized.store(false, std::memory_order_release);
}

void ADVLOGLogger_disableFunctionHistorySupport() {}

// NULL empties the slot. On false the device was not taken and remains the caller's.
bool ADVLOGLogger_setDevice(int kind, ADVLOGLoggerDevice *device, void *, int) {
    if (device != nullptr && device->version != ADVLOG_LOGGER_DEVICE_VERSION) {
        return false;
    }
    return replaceDevice(kind, device);
}

// The lock covers only the reading of the slot; the pointer is good just until that kind is
// replaced or the logger finalized.
ADVLOGLoggerDevice *ADVLOGLogger_getDevice(int kind) {
    if (!validKind(kind)) {
        return nullptr;
    }
    std::shared_lock<std::shared_mutex> lock(g_advanced.lock);
    return g_advanced.devices[kind];
}

bool ADVLOGLogger_setDeviceBuiltinFile(std::FILE *stream, int maxBytes, void *, int) {
    // NULL is refused because in a built-in device it stands for the standard output.
    if (stream == nullptr) {
        return false;
    }
    ADVLOGLoggerDevice *device = newBuiltinDevice(stream, maxBytes);
    return device != nullptr && replaceDevice(ADVLOG_DEVICE_KIND_BUILTIN_FILE, device);
}

bool ADVLOGLogger_setDeviceBuiltinStdio(void *, int) {
    ADVLOGLoggerDevice *device = newBuiltinDevice(nullptr, 0x7fffffff);
    return device != nullptr && replaceDevice(ADVLOG_DEVICE_KIND_BUILTIN_STDIO, device);
}

bool ADVLOGLogger_resetStdioAndFileDevice() {
    return replaceDevice(ADVLOG_DEVICE_KIND_BUILTIN_STDIO, nullptr) &&
           replaceDevice(ADVLOG_DEVICE_KIND_BUILTIN_FILE, nullptr);
}

void ADVLOGLogger_setPrintMask(std::uint32_t mask, void *, int) { g_advancedMasks.setAll(mask); }

// Returns the bare mask, without the OVX_LOG_PRINT_MASK_SET flag that OVXLog_getPrintMask adds.
std::uint32_t ADVLOGLogger_getPrintMask() { return g_advancedMasks.general.load(std::memory_order_relaxed); }

void ADVLOGLogger_setPrintMaskByLogLevel(std::uint32_t mask, int level, void *, int) {
    g_advancedMasks.setLevel(mask, level);
}

std::uint32_t ADVLOGLogger_getPrintMaskByLogLevel(int level) { return g_advancedMasks.level(level); }

void ADVLOGLogger_setClock(OVXClock *clock) { g_advanced.clock.store(clock, std::memory_order_release); }

OVXClock *ADVLOGLogger_getClock() { return g_advanced.clock.load(std::memory_order_acquire); }

// While it is held no device can be replaced. The holder must release it on the same thread, and
// until then must not set a device or log through the installed logger, as both take this mutex
// again.
bool ADVLOGLogger_takeLockForReading() {
    g_advanced.lock.lock_shared();
    return true;
}

bool ADVLOGLogger_giveLockForReading() {
    g_advanced.lock.unlock_shared();
    return true;
}

// Holds back all device output until released; the same limits apply to the holder as for reading.
bool ADVLOGLogger_takeLockForWriting() {
    g_advanced.lock.lock();
    return true;
}

bool ADVLOGLogger_giveLockForWriting() {
    g_advanced.lock.unlock();
    return true;
}

// ---- Formatting and routing -----------------------------------------------------

namespace {

const char *levelName(int level) {
    static const char *const kNames[6] = {"FATAL", "ERROR", "WARNING", "LOCAL", "REMOTE", "DEBUG"};
    return level >= 0 && level < 6 ? kNames[level] : "DEBUG";
}

// The time a message is stamped with: the logger's clock, else the system
// time.
OVXNtpTime messageTime() {
    OVXNtpTime now{0, 0};
    if (!OVXClock_getTime(ADVLOGLogger_getClock(), &now)) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        now.sec = static_cast<DDS_LongLong>(ts.tv_sec);
        now.frac = OVXNtpTime_fractionFromNanosec(static_cast<std::uint32_t>(ts.tv_nsec));
    }
    return now;
}

}  // namespace

// Appends each field its level's print mask asks for, in a fixed order. With only level and
// message id on, an exception with code 0x1A and text "x" becomes "[ERROR][0x0000001A] x".
void OVXLog_formatLineI(const OVXLogRecord &record, OVXLogText &line) {
    const int level = OVXLog_levelFromInstrumentBit(static_cast<std::uint32_t>(record.level));
    const std::uint32_t mask =
        ADVLOGLogger_isInstalled() ? ADVLOGLogger_getPrintMaskByLogLevel(level) : g_basicMasks.level(level);
    if ((mask & OVX_LOG_PRINT_TIMESTAMP) != 0) {
        const OVXNtpTime now = messageTime();
        // Six digits of microseconds, cut rather than rounded: 5000999 ns prints as ".005000".
        line.appendF("[%" PRId64 ".%06u]", static_cast<std::int64_t>(now.sec),
                     OVXNtpTime_nanosecFromFraction(now.frac) / 1000u);
    }
    if ((mask & OVX_LOG_PRINT_THREAD) != 0) {
        line.appendF("[T%" PRIx64 "]", OVXOsapiThread_getCurrentThreadId());
    }
    if ((mask & OVX_LOG_PRINT_ACTIVITY) != 0) {
        char activity[OVXLogText::kCapacity];
        if (OVXOsapiActivityContext_format(OVXOsapiContextSupport_getContext(), activity, sizeof activity) > 0) {
            line.appendF("[%s]", activity);
        }
    }
    if ((mask & OVX_LOG_PRINT_MODULE) != 0) {
        const char *name = OVXLogModule_getNameById(record.module);
        line.appendF("[%s]", name != nullptr ? name : "?");
    }
    if ((mask & OVX_LOG_PRINT_LEVEL) != 0) {
        line.appendF("[%s]", levelName(level));
    }
    // Code zero means the message has no id, so the field is left out even when the mask asks for
    // it.
    if ((mask & OVX_LOG_PRINT_MESSAGE_ID) != 0 && record.code != 0) {
        line.appendF("[0x%08X]", static_cast<unsigned>(record.code));
    }
    // The space parts the bracketed fields from what follows; without any such field the line
    // starts directly with the location, method or text.
    if (!line.empty()) {
        line.appendChar(' ');
    }
    if ((mask & OVX_LOG_PRINT_LOCATION) != 0 && record.file != nullptr) {
        line.appendF("%s:%d ", record.file, record.line);
    }
    if ((mask & OVX_LOG_PRINT_METHOD) != 0 && record.method != nullptr && record.method[0] != '\0') {
        line.append(record.method);
        line.appendChar(':');
    }
    line.append(record.text);
}

int OVXLog_facilityOfI(int moduleId, DDS_Long code) {
    // Tested before the module, so a user message counts as one whichever module it was logged
    // under.
    if (code == OVX_LOG_USER_TEMPLATE.code) {
        return OVX_LOG_FACILITY_USER;
    }
    return moduleId == OVXLogModule_getId(OVX_LOG_MODULE_OVX_Security_Log) ? OVX_LOG_FACILITY_SECURITY_EVENT
                                                                           : OVX_LOG_FACILITY_MIDDLEWARE;
}

// Sends a message to exactly one route: the devices when the advanced logger is installed, else
// the registered callback, else the standard output.
void OVXLog_writeI(const OVXLogRecord &record) {
    const char *line = record.formatted != nullptr ? record.formatted : record.text;
    const int level = OVXLog_levelFromInstrumentBit(static_cast<std::uint32_t>(record.level));
    if (ADVLOGLogger_isInstalled()) {
        // The time is read afresh here, so it may be slightly later than the one printed in the
        // line. The message only borrows the text, which lasts for the duration of the device
        // calls.
        const ADVLOGLogMessage message{
            line, level, record.module, static_cast<int>(record.code), record.facility, messageTime()};
        // Shared, so threads do not wait for each other, and a device's write function must
        // therefore cope with concurrent calls. It must not log through this logger either, which
        // would take the mutex a second time.
        std::shared_lock<std::shared_mutex> lock(g_advanced.lock);
        for (ADVLOGLoggerDevice *device : g_advanced.devices) {
            if (device != nullptr && device->write != nullptr) {
                device->write(device, &message);
            }
        }
        // Returns even if no device took the message: an installed logger with empty slots prints
        // nothing.
        return;
    }
    // Loaded once into a local, so that a callback removed between the test and the call cannot
    // turn into a call through NULL. It runs without the device lock.
    OVXLogOnMessageFunction callback = OVXLog_getOnMessageMethod();
    if (callback != nullptr) {
        callback(nullptr, level, record.module, static_cast<int>(record.code), record.facility, line);
        return;
    }
    // fputs adds no line end, so the line has to bring its own.
    std::fputs(line, stdout);
    std::fflush(stdout);
}
