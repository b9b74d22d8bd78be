// Internal side of the logger configuration: the singleton record, its
// life cycle with the core's advanced logger, and the output plumbing that
// the verbosity and output operations share.
#pragma once

#include <atomic>
#include <cstdio>

#include "core/log/AdvLogger.h"
#include "core/osapi/thread/Semaphore.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_kluv_config.h"

// A device slot of the demultiplexer (kind 0: empty).
struct KLUV_Config_DemuxSlot {
    KLUV_Config_LoggerDevice *device;
    DDS_Long kind;
};

// Holds the devices configured before the advanced logger is installed.
struct KLUV_Config_DemuxLoggerDevice {
    KLUV_Config_LoggerDevice head;
    KLUV_Config_DemuxSlot slots[2];
};

// The rotating file set.
struct KLUV_Config_FileSetLoggerDevice {
    KLUV_Config_LoggerDevice head;
    char *file_preffix;
    char *file_suffix;
    DDS_Long max_capacity;
    DDS_Long max_files;
    DDS_Long bytesWritten;
    DDS_UnsignedLong fileNumber;
    std::FILE *file;
    DDS_Boolean ownedByLogger;
    OVXOsapiSemaphore *mutex;
};

// A device in the advanced logger's form, wrapping an application device
// or the file set.
struct KLUV_Config_Logger_ADVLOGLoggerDevice_impl {
    ADVLOGLoggerDevice head;
    KLUV_Config_LoggerDevice *device;
};

enum : DDS_UnsignedLong {
    KLUV_CONFIG_LOGGER_FLAG_INSTALLED = 0x1,
    KLUV_CONFIG_LOGGER_FLAG_PRINT_FORMAT_SET = 0x2,
};

struct KLUV_Config_LoggerImpl {
    std::atomic<DDS_UnsignedLong> flags{0};
    // Written under the advanced logger's write lock, read under its read
    // lock by the message callback.
    std::FILE *outputFile = nullptr;
    std::FILE *openedOutputFile = nullptr;
    KLUV_Config_DemuxLoggerDevice *demux = nullptr;
    OVXOsapiSemaphore *mutex = nullptr;
};

// Registers the logger's hooks with the participant globals: the advanced
// logger is installed when the worker factory is built, and the logger's
// state is released when the globals go. Runs once per process; the
// participant factory calls it when created, and so does the first
// preparation of the logger.
bool KLUV_Config_Logger_attachI();
// The singleton's address, with no preparation.
KLUV_Config_Logger *KLUV_Config_Logger_get_instanceI();
DDS_Boolean KLUV_Config_Logger_preinit();
void KLUV_Config_Logger_finalize_preinit();
// Installs the advanced logger (a hook run when the worker factory is
// built).
void KLUV_Config_Logger_init(REDAWorkerFactory *workerFactory, const ADVLOGWorkerFunctions *functions, OVXClock *clock,
                             OVXOsapiThreadTssFactory *tssFactory);
// Tears the configuration down (through the hook run when the participant
// globals go).
void KLUV_Config_Logger_finalize(REDAWorker *worker);
// What is left to do when no worker factory was ever made.
void KLUV_Config_Logger_Globals_finalize();

void KLUV_Config_Logger_set_verbosity_by_facilityI(KLUV_Config_Logger *self, KLUV_Config_LogFacility facility,
                                                   KLUV_Config_LogVerbosity verbosity, DDS_Boolean notify);
// A verbosity mask rounded down to a named verbosity.
KLUV_Config_LogVerbosity KLUV_Config_Logger_roundVerbosityI(DDS_UnsignedLong mask);

// The common body of set_output_device and the file set: kind 8 (file set)
// or 9 (application device).
DDS_Boolean KLUV_Config_Logger_set_output_deviceI(KLUV_Config_Logger *self, DDS_Long kind,
                                                  KLUV_Config_LoggerDevice *device);
// Hands the demultiplexer's devices to the advanced logger, or the
// recorded stream or file to its built-in file device, or the standard
// output; false when the advanced logger refuses.
bool KLUV_Config_Logger_installOutputsI(KLUV_Config_Logger *self);
KLUV_Config_Logger_ADVLOGLoggerDevice_impl *KLUV_Config_Logger_createADVLOGLoggerDevice(
    KLUV_Config_LoggerDevice *device);
// The basic logger's message callback.
int KLUV_Config_Logger_print(void *unused, int level, int moduleId, int messageId, int facility, const char *text);
// Whether a message counts as a security message.
DDS_Boolean KLUV_Config_Logger_isSecurityMessageI(int moduleId, int facility, const char *text);
// Opens the next file of a file set.
DDS_Boolean KLUV_Config_FileSetLoggerDevice_openNextFile(KLUV_Config_FileSetLoggerDevice *device);

// User messages: the common body, and the forms that name the factory
// whose worker is used (NULL: the process's factory).
void KLUV_Config_Logger_log(KLUV_Config_Logger *self, DDS_DomainParticipantFactory *factory, const char *message,
                            KLUV_Config_SyslogLevel level);
// The syslog levels of the user entry points.
#define KLUV_CONFIG_LOGGER_LEVELS(X)                         \
    X(emergency, KLUV_CONFIG_SYSLOG_LEVEL_EMERGENCY)         \
    X(alert, KLUV_CONFIG_SYSLOG_LEVEL_ALERT)                 \
    X(critical, KLUV_CONFIG_SYSLOG_LEVEL_CRITICAL)           \
    X(error, KLUV_CONFIG_SYSLOG_LEVEL_ERROR)                 \
    X(warning, KLUV_CONFIG_SYSLOG_LEVEL_WARNING)             \
    X(notice, KLUV_CONFIG_SYSLOG_LEVEL_NOTICE)               \
    X(informational, KLUV_CONFIG_SYSLOG_LEVEL_INFORMATIONAL) \
    X(debug, KLUV_CONFIG_SYSLOG_LEVEL_DEBUG)
#define KLUV_CONFIG_LOGGER_DECLARE_LEVEL(NAME, LEVEL)                                                  \
    void KLUV_Config_Logger_##NAME##I(KLUV_Config_Logger *self, DDS_DomainParticipantFactory *factory, \
                                      const char *message);
KLUV_CONFIG_LOGGER_LEVELS(KLUV_CONFIG_LOGGER_DECLARE_LEVEL)
#undef KLUV_CONFIG_LOGGER_DECLARE_LEVEL

// The version text's storage, filled on first use.
char *KLUV_Config_Version_textI();
