// The core logging layer beyond the message templates: the instrumentation
// and submodule masks of every logging module, the category masks, the
// service bitmap, the print masks that lay a message out, the basic
// logger's message callback, and the advanced logger with its output
// devices.
//
// Routing of a message that passes its masks (core/log/Log.cpp): the test
// hook first; then, once the advanced logger is installed, every device it
// holds; before that, the message callback when one is registered, else the
// standard output.
#pragma once

#include <cstdint>
#include <atomic>
#include <cstdio>

#include "core/clock/Clock.h"
#include "core/log/Log.h"

// ---- Modules ------------------------------------------------------------------

// Every logging module of the core with its module identifier. DDSLog is
// this library's own module; its masks are DDSLog_g_instrumentationMask and
// DDSLog_g_submoduleMask.
#define OVX_LOG_MODULE_LIST(X)          \
    X(OVXOsapiLog, 0x20000)             \
    X(OVXClockLog, 0x30000)             \
    X(ADVLOGLog, 0x40000)               \
    X(OVXXCdrLog, 0x50000)              \
    X(OVXCdrLog, 0x60000)               \
    X(MIGLog, 0x70000)                  \
    X(KLUV_Transport_Log, 0x80000)      \
    X(OVXNetioLog, 0x90000)             \
    X(COMMENDLog, 0xA0000)              \
    X(OVXNetioCapLog, 0xB0000)          \
    X(METPLog, 0xC0000)                 \
    X(OVXEventLog, 0xD0000)             \
    X(REDALog, 0xE0000)                 \
    X(DLDRIVERLog, 0x100000)            \
    X(KLUV_WriterHistory_Log, 0x110000) \
    X(PRESLog, 0x130000)                \
    X(DISCLog, 0x140000)                \
    X(VERSLog, 0x150000)                \
    X(DDSLog, 0xF0000)                  \
    X(OVXXMLLog, 0x160000)              \
    X(PROPERTYLog, 0x170000)            \
    X(OVXJSONLog, 0x180000)             \
    X(OVX_Security_Log, 0x120000)       \
    X(SVC1Log, 0x200000)                \
    X(SVC2Log, 0x210000)                \
    X(SVC3Log, 0x220000)                \
    X(SVC4Log, 0x230000)                \
    X(SVC7Log, 0x240000)                \
    X(SVC8Log, 0x250000)                \
    X(SVC9Log, 0x260000)                \
    X(APPUTILSLog, 0x270000)            \
    X(OVXXMLUTILSLog, 0x280000)

enum OVXLogModuleIndex {
#define OVX_LOG_MODULE_INDEX(NAME, ID) OVX_LOG_MODULE_##NAME,
    OVX_LOG_MODULE_LIST(OVX_LOG_MODULE_INDEX)
#undef OVX_LOG_MODULE_INDEX
        OVX_LOG_MODULE_COUNT
};

void OVXLogModule_setBitmaps(OVXLogModuleIndex module, std::uint32_t submoduleMask, std::uint32_t instrumentationMask);
void OVXLogModule_getBitmaps(OVXLogModuleIndex module, std::uint32_t *submoduleMask,
                             std::uint32_t *instrumentationMask);
// Whether the module logs level for submodule (both masks have the bit).
bool OVXLogModule_isEnabled(OVXLogModuleIndex module, std::uint32_t submodule, std::uint32_t level);
int OVXLogModule_getId(OVXLogModuleIndex module);
// The name of the module with that identifier, or NULL.
const char *OVXLogModule_getNameById(int moduleId);

// <Module>_setBitmaps(submodules, instrumentation) and
// <Module>_getBitmaps(&submodules, &instrumentation) for every module.
#define OVX_LOG_MODULE_DECLARE(NAME, ID)                                                    \
    void NAME##_setBitmaps(std::uint32_t submoduleMask, std::uint32_t instrumentationMask); \
    void NAME##_getBitmaps(std::uint32_t *submoduleMask, std::uint32_t *instrumentationMask);
OVX_LOG_MODULE_LIST(OVX_LOG_MODULE_DECLARE)
#undef OVX_LOG_MODULE_DECLARE

// Logs a template message of a core module (OVXOsapiLog, REDALog, ...) for
// every submodule, only when its masks enable LEVEL; nothing is formatted
// otherwise.
#define OVXLog_moduleMessage(MODULE, LEVEL, METHOD, TEMPLATE, ...)                                            \
    do {                                                                                                      \
        if (OVXLogModule_isEnabled(OVX_LOG_MODULE_##MODULE, 0xffffffffu, (LEVEL))) {                          \
            OVXLogMessage_printWithParams(-1, (LEVEL), OVXLogModule_getId(OVX_LOG_MODULE_##MODULE), __FILE__, \
                                          __LINE__, (METHOD), &(TEMPLATE), __VA_ARGS__);                      \
        }                                                                                                     \
    } while (0)

// Instrumentation bit of each log level (0 fatal to 5 debug).
extern const std::uint32_t OVX_LOG_INSTRUMENT_BIT_FROM_LOG_LEVEL[6];
// The log level (0 to 5) of an instrumentation bit; 5 for anything else.
int OVXLog_levelFromInstrumentBit(std::uint32_t bit);

// ---- Categories, security events, services -----------------------------------

// Category bits: 1 discovery, 2 security, 4 user. Entry i holds the
// categories enabled at the level of instrumentation bit i.
// Atomic: every thread that logs a user message reads them.
extern std::atomic<std::uint32_t> OVXLog_g_categoryMask[6];
// Sets (or clears) categoryBit in every level entry after the
// instrumentation bits of mask.
void OVXLogCategory_setCategoryBitmaps(std::uint32_t categoryBit, std::uint32_t mask);
// The instrumentation bits whose entry holds categoryBit.
void OVXLogCategory_getCategoryInstrumentation(std::uint32_t *mask, std::uint32_t categoryBit);

extern std::atomic<std::uint32_t> OVXLog_g_securityEventInstrumentationMask;
void OVXLog_setServiceBitmap(std::uint32_t mask);
std::uint32_t OVXLog_getServiceBitmap();

// Whether a segmentation fault should print a back-trace.
extern bool OVXLog_g_enable_backtrace_upon_sigsegv;

// ---- Print masks ---------------------------------------------------------------

// Bits of a print mask: which parts precede the message text.
enum : std::uint32_t {
    OVX_LOG_PRINT_MESSAGE_ID = 0x0001,
    OVX_LOG_PRINT_METHOD = 0x0002,
    OVX_LOG_PRINT_THREAD = 0x0004,
    OVX_LOG_PRINT_LOCATION = 0x0008,
    OVX_LOG_PRINT_MODULE = 0x0020,
    OVX_LOG_PRINT_LEVEL = 0x0040,
    OVX_LOG_PRINT_TIMESTAMP = 0x0100,
    OVX_LOG_PRINT_ACTIVITY = 0x0200,
    // In the basic logger's mask: a mask has been set.
    OVX_LOG_PRINT_MASK_SET = 0x40000000,
};
inline constexpr std::uint32_t OVX_LOG_PRINT_MASK_DEFAULT = 0x3412;
inline constexpr std::uint32_t OVX_LOG_PRINT_MASK_DEBUG = 0x366F;

// The basic logger's masks: every level, or one level (0 to 5). Reading
// answers the mask with OVX_LOG_PRINT_MASK_SET once one has been set, the
// default without it before.
void OVXLog_setPrintMask(std::uint32_t mask);
std::uint32_t OVXLog_getPrintMask();
void OVXLog_setPrintMaskByLogLevel(std::uint32_t mask, int level);
std::uint32_t OVXLog_getPrintMaskByLogLevel(int level);

// The message callback of the basic logger: (unused, log level, module id,
// message id, facility, text) → characters written. NULL unregisters it.
typedef int (*OVXLogOnMessageFunction)(void *unused, int level, int moduleId, int messageId, int facility,
                                       const char *text);
void OVXLog_registerOnMessageMethod(OVXLogOnMessageFunction function);
OVXLogOnMessageFunction OVXLog_getOnMessageMethod();

// Facilities of messages.
enum : int {
    OVX_LOG_FACILITY_USER = 1,
    OVX_LOG_FACILITY_SECURITY_EVENT = 10,
    OVX_LOG_FACILITY_SERVICE = 22,
    OVX_LOG_FACILITY_MIDDLEWARE = 23,
};

// ---- The advanced logger -------------------------------------------------------

// A message as devices receive it.
struct ADVLOGLogMessage {
    const char *text;
    int level;
    int moduleId;
    int messageId;
    int facility;
    OVXNtpTime timestamp;
};

struct ADVLOGLoggerDevice;
typedef void (*ADVLOGLoggerDevice_WriteFunction)(ADVLOGLoggerDevice *device, const ADVLOGLogMessage *message);
typedef void (*ADVLOGLoggerDevice_CloseFunction)(ADVLOGLoggerDevice *device);

// The head of every device the advanced logger holds.
struct ADVLOGLoggerDevice {
    std::int32_t version;  // ADVLOG_LOGGER_DEVICE_VERSION
    ADVLOGLoggerDevice_WriteFunction write;
    ADVLOGLoggerDevice_CloseFunction close;
};
inline constexpr std::int32_t ADVLOG_LOGGER_DEVICE_VERSION = 101;

// Device kinds (slots of the advanced logger).
enum : int {
    ADVLOG_DEVICE_KIND_BUILTIN_FILE = 3,
    ADVLOG_DEVICE_KIND_BUILTIN_STDIO = 7,
    ADVLOG_DEVICE_KIND_FILE_SET = 8,
    ADVLOG_DEVICE_KIND_USER = 9,
    ADVLOG_DEVICE_KIND_MAX = 10,
};

// What the advanced logger calls to reach workers (it keeps the record).
struct ADVLOGWorkerFunctions {
    void *getWorker;
    void *createWorker;
    void *destroyWorker;
    void *associateWorker;
    void *param;
};

struct REDAWorkerFactory;
struct REDAWorker;
struct OVXOsapiThreadTssFactory;

// Preparation before the worker factory exists: non-zero on success.
int ADVLOGLogger_preinit();
void ADVLOGLogger_finalize_preinit(int unused);
// Makes the logger print what the heap and the C-interface guard report.
// Done at load time already; init does it again.
void ADVLOGLogger_registerOsapiReports();
bool ADVLOGLogger_init(REDAWorkerFactory *workerFactory, const ADVLOGWorkerFunctions *functions, OVXClock *clock,
                       OVXOsapiThreadTssFactory *tssFactory);
// From install on, messages go to the devices.
bool ADVLOGLogger_install(int heapTag, const char *deviceTypeName);
bool ADVLOGLogger_isInstalled();
void ADVLOGLogger_uninstall();
// Closes every device and forgets the configuration.
void ADVLOGLogger_finalize(REDAWorker *worker);
void ADVLOGLogger_disableFunctionHistorySupport();

// Installs device under kind, closing the device it replaces; NULL only
// removes (and closes) the current one.
bool ADVLOGLogger_setDevice(int kind, ADVLOGLoggerDevice *device, void *unused, int unused2);
ADVLOGLoggerDevice *ADVLOGLogger_getDevice(int kind);
// The built-in devices: a stream (not owned; bytes bound the text written
// per message) and the standard output.
bool ADVLOGLogger_setDeviceBuiltinFile(std::FILE *stream, int maxBytes, void *unused, int unused2);
bool ADVLOGLogger_setDeviceBuiltinStdio(void *unused, int unused2);
bool ADVLOGLogger_resetStdioAndFileDevice();

void ADVLOGLogger_setPrintMask(std::uint32_t mask, void *unused, int unused2);
std::uint32_t ADVLOGLogger_getPrintMask();
void ADVLOGLogger_setPrintMaskByLogLevel(std::uint32_t mask, int level, void *unused, int unused2);
std::uint32_t ADVLOGLogger_getPrintMaskByLogLevel(int level);

// The clock that stamps messages (NULL: the system time).
void ADVLOGLogger_setClock(OVXClock *clock);
OVXClock *ADVLOGLogger_getClock();

// The device lock: messages are written holding it for reading; devices
// and files are closed holding it for writing.
bool ADVLOGLogger_takeLockForReading();
bool ADVLOGLogger_giveLockForReading();
bool ADVLOGLogger_takeLockForWriting();
bool ADVLOGLogger_giveLockForWriting();

// ---- Used by core/log/Log.cpp ---------------------------------------------------

// Appends the line a message is printed as: the parts the print mask of its
// level asks for, then the text.
void OVXLog_formatLineI(const OVXLogRecord &record, OVXLogText &line);
// Writes a message that passed its masks and the hook to its outputs.
void OVXLog_writeI(const OVXLogRecord &record);
// The facility of a message by its module and template code.
int OVXLog_facilityOfI(int moduleId, DDS_Long code);
