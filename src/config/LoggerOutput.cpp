// Where the logger's messages go: the output file, the rotating file set,
// the user's device, and the advanced logger's devices that reach them.
#include <cerrno>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Process.h"
#include "core/osapi/Utility.h"
#include "core/reda/LockGuard.h"
#include "src/config/Logger.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/runtime/Arguments.h"

namespace {

// Messages reach an output in one of two ways. Before the advanced logger is installed,
// KLUV_Config_Logger_print is the message callback and writes to the demultiplexer's devices or,
// without one, to the recorded stream. Afterwards the advanced logger calls its own devices, and
// each application device or file set sits behind a wrapper that converts the message.
// KLUV_Config_Logger_installOutputsI is the step between the two. The setters therefore test the
// installed flag and the demultiplexer first, and they change what the callback reads only under
// the advanced logger's write lock.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// These two kinds tag the demultiplexer's slots and also name the device to the advanced logger,
// so a slot's kind can be passed on unchanged at installation.
constexpr DDS_Long kKindFileSet = ADVLOG_DEVICE_KIND_FILE_SET;
constexpr DDS_Long kKindUser = ADVLOG_DEVICE_KIND_USER;

// The acquire load makes whatever was written before a matching release store of the flag visible
// to the caller.
bool installed(const KLUV_Config_Logger *self) {
    return (self->flags.load(std::memory_order_acquire) & KLUV_CONFIG_LOGGER_FLAG_INSTALLED) != 0;
}

bool checkSelf(const KLUV_Config_Logger *self, const char *method) {
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self")) {
        return false;
    }
    return true;
}

// The caller passes the errno value in, because library calls made while the message is built may
// change errno itself.
void reportFileError(const char *method, const OVXLogMessageTemplate &tmpl, const char *name, int error) {
    char text[128];
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method, tmpl, "file '%s': %s", name,
                              OVXOsapiUtility_getErrorString(error, text, sizeof text));
}

// Sets a field that the message callback reads, under the write lock.
template <typename T>
void publish(T *field, T value) {
    ADVLOGLogger_takeLockForWriting();
    *field = value;
    ADVLOGLogger_giveLockForWriting();
}

// With the advanced logger installed: a stream goes to the built-in file
// device in place of the standard output; NULL brings the standard output
// back in place of the file device.
bool routeToStreamOrStdio(std::FILE *stream, const char *method) {
    if (stream != nullptr) {
        if (!ADVLOGLogger_setDeviceBuiltinFile(stream, 0x7fffffff, nullptr, 0)) {
            return false;
        }
        // The old device goes only after the new one is in place. If this removal fails it is just
        // logged and the call still succeeds, since the requested output already works.
        if (!ADVLOGLogger_setDevice(ADVLOG_DEVICE_KIND_BUILTIN_STDIO, nullptr, nullptr, 0)) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_SET_FAILURE_s, "Stdio device to NULL\n");
        }
        return true;
    }
    if (!ADVLOGLogger_setDeviceBuiltinStdio(nullptr, 0)) {
        return false;
    }
    if (!ADVLOGLogger_setDevice(ADVLOG_DEVICE_KIND_BUILTIN_FILE, nullptr, nullptr, 0)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_SET_FAILURE_s, "File device to NULL\n");
    }
    return true;
}

// Kind 0 marks an empty slot, so a search for 0 returns the first free one. The result is null
// when no slot has that kind.
KLUV_Config_DemuxSlot *findSlot(KLUV_Config_DemuxLoggerDevice *demux, DDS_Long kind) {
    for (KLUV_Config_DemuxSlot &slot : demux->slots) {
        if (slot.kind == kind) {
            return &slot;
        }
    }
    return nullptr;
}

DDS_Duration_t messageTime(const OVXNtpTime &ntp) {
    DDS_Duration_t out{0, 0};
    DDS_Duration_from_ntp_time(&out, &ntp);
    return out;
}

// ---- The demultiplexer -----------------------------------------------------------------

void demuxWrite(KLUV_Config_LoggerDevice *device, const KLUV_Config_LogMessage *message) {
    // The cast is valid because head is the first member, so a pointer to it is also a pointer to
    // the whole structure. The other device callbacks here rely on the same layout.
    auto *demux = reinterpret_cast<KLUV_Config_DemuxLoggerDevice *>(device);
    for (KLUV_Config_DemuxSlot &slot : demux->slots) {
        if (slot.device != nullptr && slot.device->write != nullptr) {
            slot.device->write(slot.device, message);
        }
    }
}

// Closes whatever devices are still in the slots and then frees the demultiplexer itself. A device
// that has moved elsewhere must be taken out of its slot first, or it is closed here as well.
void demuxClose(KLUV_Config_LoggerDevice *device) {
    auto *demux = reinterpret_cast<KLUV_Config_DemuxLoggerDevice *>(device);
    for (KLUV_Config_DemuxSlot &slot : demux->slots) {
        if (slot.device != nullptr && slot.device->close != nullptr) {
            slot.device->close(slot.device);
        }
    }
    OVXOsapiHeap_freeStructure(demux);
}

// ---- The file set -------------------------------------------------------------------------

void fileSetWrite(KLUV_Config_LoggerDevice *device, const KLUV_Config_LogMessage *message) {
    auto *self = reinterpret_cast<KLUV_Config_FileSetLoggerDevice *>(device);
    constexpr std::int64_t kTenSeconds = 10000000000LL;
    REDALockGuard lock(self->mutex, kTenSeconds);
    // Without the mutex the message is dropped, because the file and the byte count may be in use
    // by another thread.
    if (!lock.held()) {
        return;
    }
    const std::size_t length = std::strlen(message->text);
    // A capacity of zero or less means no limit. With a capacity of 100 and 90 bytes written, a
    // message of 20 bytes gives 110 and does not fit, so it goes whole into the next file. The sum
    // is made in 64 bits so that it cannot overflow.
    const bool fits =
        self->max_capacity <= 0 ||
        static_cast<std::int64_t>(self->bytesWritten) + static_cast<std::int64_t>(length) <= self->max_capacity;
    bool ready = self->file != nullptr && fits;
    // A missing file is handled like a full one, so after a failed open each later message tries
    // again. A message longer than the capacity is still written in full, alone at the start of
    // its new file.
    if (!fits || self->file == nullptr) {
        ready = KLUV_Config_FileSetLoggerDevice_openNextFile(self) != 0;
        if (!ready) {
            // Reported directly on standard output, not through the logger that is making this
            // call.
            std::fputs("KLUV_Config_FileSetLoggerDevice_write: failed to create log file", stdout);
        }
    }
    if (ready) {
        std::fwrite(message->text, 1, length, self->file);
        // Flushing after each message keeps the file current even if the process later ends
        // abruptly.
        std::fflush(self->file);
        self->bytesWritten += static_cast<DDS_Long>(length);
    }
}

// Also serves as the clean-up for a set whose construction failed part way, which is why the file
// may still be null here.
void fileSetClose(KLUV_Config_LoggerDevice *device) {
    auto *self = reinterpret_cast<KLUV_Config_FileSetLoggerDevice *>(device);
    if (self->file != nullptr) {
        std::fclose(self->file);
        self->file = nullptr;
    }
    OVXOsapiSemaphore_delete(self->mutex);
    self->mutex = nullptr;
    OVXOsapiHeap_freeString(self->file_preffix);
    OVXOsapiHeap_freeString(self->file_suffix);
    self->file_preffix = nullptr;
    self->file_suffix = nullptr;
    // A set made by KLUV_Config_Logger_set_output_file_set is owned by the logger, so its memory
    // goes too and the pointer must not be used after this call.
    if (self->ownedByLogger) {
        OVXOsapiHeap_freeStructure(self);
    }
}

// ---- The advanced logger's wrapper --------------------------------------------------------

void wrapperWrite(ADVLOGLoggerDevice *device, const ADVLOGLogMessage *message) {
    auto *self = reinterpret_cast<KLUV_Config_Logger_ADVLOGLoggerDevice_impl *>(device);
    if (self->device == nullptr || self->device->write == nullptr) {
        return;
    }
    // Builds the application's form of the message on the stack. The text is handed over as a
    // pointer, so a device that wants to keep it beyond the call has to copy it.
    const KLUV_Config_LogMessage out{
        message->text,
        message->level,
        KLUV_Config_Logger_isSecurityMessageI(message->moduleId, message->facility, message->text),
        static_cast<DDS_UnsignedLong>(message->messageId),
        messageTime(message->timestamp),
        message->facility};
    self->device->write(self->device, &out);
}

// Closes the wrapped device first and then frees the wrapper. Freeing the wrapper alone, as the
// failure paths do, leaves the device open for its current owner.
void wrapperClose(ADVLOGLoggerDevice *device) {
    auto *self = reinterpret_cast<KLUV_Config_Logger_ADVLOGLoggerDevice_impl *>(device);
    if (self->device != nullptr && self->device->close != nullptr) {
        self->device->close(self->device);
    }
    OVXOsapiHeap_freeStructure(self);
}

}  // namespace

// The module or the facility alone is enough. Otherwise the text must hold one of the two TLS
// markers and also one of the words below: a text with "OVXTLS_" and "certificate" counts, one
// with "OVXTLS_" and "timeout" does not. A null text is decided by module and facility only.
DDS_Boolean KLUV_Config_Logger_isSecurityMessageI(int moduleId, int facility, const char *text) {
    if (moduleId == OVXLogModule_getId(OVX_LOG_MODULE_OVX_Security_Log) ||
        facility == KLUV_CONFIG_LOG_FACILITY_SECURITY_EVENT) {
        return DDS_BOOLEAN_TRUE;
    }
    if (text == nullptr ||
        (std::strstr(text, "KLUV_Transport_TLS_") == nullptr && std::strstr(text, "OVXTLS_") == nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    static const char *const kWords[] = {"OpenSSL",     "engine",      "Engine",    "key",      "Key",
                                         "certificate", "Certificate", "authority", "Authority"};
    // The match is on substrings and respects case, so "Key" and "keys" are found but "KEY" is
    // not.
    for (const char *word : kWords) {
        if (std::strstr(text, word) != nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Returns null when memory runs out. The wrapper takes charge of the device only once the advanced
// logger accepts it; until then the caller can free the wrapper and keep the device.
KLUV_Config_Logger_ADVLOGLoggerDevice_impl *KLUV_Config_Logger_createADVLOGLoggerDevice(
    KLUV_Config_LoggerDevice *device) {
    auto *wrapper = OVXOsapiHeap_allocateStructure<KLUV_Config_Logger_ADVLOGLoggerDevice_impl>(
        "struct KLUV_Config_Logger_ADVLOGLoggerDevice_impl");
    if (wrapper != nullptr) {
        *wrapper = KLUV_Config_Logger_ADVLOGLoggerDevice_impl{
            {ADVLOG_LOGGER_DEVICE_VERSION, wrapperWrite, wrapperClose}, device};
    }
    return wrapper;
}

// Closes the current file before opening the next, so on failure the set has no open file. Callers
// must hold the set's mutex or be the only user of the set, as during construction.
DDS_Boolean KLUV_Config_FileSetLoggerDevice_openNextFile(KLUV_Config_FileSetLoggerDevice *device) {
    if (device->file != nullptr) {
        std::fclose(device->file);
        device->file = nullptr;
    }
    // Numbers start at 1 because fileNumber begins at 0. With max_files 3 the sequence is 1, 2, 3,
    // 1, and so on; with a negative max_files it keeps counting up.
    const DDS_UnsignedLong next =
        device->max_files > 0 && device->fileNumber == static_cast<DDS_UnsignedLong>(device->max_files)
            ? 1
            : device->fileNumber + 1;
    char name[1024];
    // Prefix "app", number 2 and suffix ".log" give "app2.log".
    OVXOsapiUtility_snprintf(name, sizeof name, "%s%u%s", device->file_preffix, static_cast<unsigned>(next),
                             device->file_suffix);
    // Mode "w" empties an existing file, so when the numbers wrap round the oldest file of the set
    // is overwritten.
    device->file = std::fopen(name, "w");
    if (device->file == nullptr) {
        // Saved at once, before the calls below can change errno.
        const int error = errno;
        char text[128];
        std::printf("KLUV_Config_FileSetLoggerDevice_openNextFile: failed to open '%s' with error code %d (%s)\n", name,
                    error, OVXOsapiUtility_getErrorString(error, text, sizeof text));
        return DDS_BOOLEAN_FALSE;
    }
    // The number and the byte count move on only after a successful open, so a retry after a
    // failure uses the same number.
    device->fileNumber = next;
    device->bytesWritten = 0;
    return DDS_BOOLEAN_TRUE;
}

// Holds the read lock for the whole write, so a setter cannot close a stream or device while a
// message is going into it. Returns the length written, or 0 when nothing was.
int KLUV_Config_Logger_print(void *, int level, int moduleId, int messageId, int facility, const char *text) {
    KLUV_Config_Logger *self = KLUV_Config_Logger_get_instance();
    if (self == nullptr || text == nullptr || !ADVLOGLogger_takeLockForReading()) {
        return 0;
    }
    int written = 0;
    // Configured devices take precedence: while there is a demultiplexer, the recorded stream or
    // file receives nothing.
    if (self->demux != nullptr) {
        OVXNtpTime now{0, 0};
        OVXClock *clock = DDS_DomainParticipantGlobals_get_system_clock();
        // Having no clock is accepted and gives the message a zero time, but a clock that fails to
        // read causes the message to be dropped.
        if (clock == nullptr || OVXClock_getTime(clock, &now)) {
            const KLUV_Config_LogMessage message{text,
                                                 level,
                                                 KLUV_Config_Logger_isSecurityMessageI(moduleId, facility, text),
                                                 static_cast<DDS_UnsignedLong>(messageId),
                                                 clock != nullptr ? messageTime(now) : DDS_Duration_t{0, 0},
                                                 facility};
            self->demux->head.write(&self->demux->head, &message);
            written = static_cast<int>(std::strlen(text));
        }
    } else {
        // At most one of the two is set once a setter has finished: the caller's own stream or a
        // file opened by name.
        std::FILE *out = self->outputFile != nullptr ? self->outputFile : self->openedOutputFile;
        if (out != nullptr) {
            // The text goes through "%s" because it may itself contain percent signs.
            written = std::fprintf(out, "%s", text);
            std::fflush(out);
        }
    }
    ADVLOGLogger_giveLockForReading();
    return written;
}

// Each device moves from its slot to a wrapper held by the advanced logger, and the empty
// demultiplexer is then discarded. Without a demultiplexer, one built-in device is set up instead.
bool KLUV_Config_Logger_installOutputsI(KLUV_Config_Logger *self) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_init";
    if (self->demux != nullptr) {
        for (KLUV_Config_DemuxSlot &slot : self->demux->slots) {
            if (slot.device == nullptr) {
                continue;
            }
            KLUV_Config_Logger_ADVLOGLoggerDevice_impl *wrapper =
                KLUV_Config_Logger_createADVLOGLoggerDevice(slot.device);
            if (wrapper == nullptr || !ADVLOGLogger_setDevice(slot.kind, &wrapper->head, nullptr, 0)) {
                // Only the wrapper is freed. The device stays in its slot and so still belongs to
                // the demultiplexer, as do those not yet reached.
                OVXOsapiHeap_freeStructure(wrapper);
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ADD_TEMPLATE,
                                 "ADVLogger external devices\n");
                return false;
            }
            ADVLOGLogger_takeLockForWriting();
            // The wrapper now has charge of the device. Leaving it in the slot would let the close
            // below close a device that is in use.
            slot = KLUV_Config_DemuxSlot{nullptr, 0};
            ADVLOGLogger_giveLockForWriting();
        }
        ADVLOGLogger_takeLockForWriting();
        KLUV_Config_DemuxLoggerDevice *demux = self->demux;
        // Cleared before the structure is freed, and under the same lock, so the callback never
        // sees a dangling pointer. By now the slots are empty, so the close frees only the
        // demultiplexer.
        self->demux = nullptr;
        demux->head.close(&demux->head);
        ADVLOGLogger_giveLockForWriting();
        return true;
    }
    std::FILE *stream = self->outputFile != nullptr ? self->outputFile : self->openedOutputFile;
    if (stream != nullptr) {
        if (!ADVLOGLogger_setDeviceBuiltinFile(stream, 0x7fffffff, nullptr, 0)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_SET_FAILURE_s, "built-in file logger device");
            return false;
        }
    } else if (!ADVLOGLogger_setDeviceBuiltinStdio(nullptr, 0)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_SET_FAILURE_s, "built-in STDIO logger device");
        return false;
    }
    return true;
}

// The stream stays the caller's and is not closed here. With a demultiplexer present it is merely
// recorded, to be used once the devices are gone.
extern "C" DDS_C_API DDS_Boolean KLUV_Config_Logger_set_output_file(KLUV_Config_Logger *self, FILE *out) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_set_output_file";
    if (!checkSelf(self, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->demux == nullptr) {
        if (installed(self)) {
            if (!routeToStreamOrStdio(out, METHOD_NAME)) {
                return DDS_BOOLEAN_FALSE;
            }
        } else {
            // Before installation the basic logger needs the callback to reach the stream; a null
            // stream removes the callback.
            OVXLog_registerOnMessageMethod(out != nullptr ? KLUV_Config_Logger_print : nullptr);
        }
    }
    // The file opened by an earlier call with a file name belongs to the logger, so it is closed
    // when a stream replaces it. Routing has already moved to the new stream by this point.
    if (self->openedOutputFile != nullptr) {
        if (!ADVLOGLogger_takeLockForWriting()) {
            return DDS_BOOLEAN_FALSE;
        }
        std::fclose(self->openedOutputFile);
        self->openedOutputFile = nullptr;
        if (!ADVLOGLogger_giveLockForWriting()) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    publish(&self->outputFile, out);
    return DDS_BOOLEAN_TRUE;
}

// Reports only a stream given to KLUV_Config_Logger_set_output_file. After a file was set by name
// the result is null.
extern "C" DDS_C_API FILE *KLUV_Config_Logger_get_output_file(KLUV_Config_Logger *self) {
    if (!checkSelf(self, "KLUV_Config_Logger_get_output_file")) {
        return nullptr;
    }
    return self->outputFile;
}

// A null name drops the file. The new file is opened before anything else changes, so a name that
// cannot be opened leaves the current output as it was.
extern "C" DDS_C_API DDS_Boolean KLUV_Config_Logger_set_output_file_name(KLUV_Config_Logger *self,
                                                                         const char *file_name) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_set_output_file_name";
    if (!checkSelf(self, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::FILE *file = nullptr;
    if (file_name != nullptr) {
        // Append mode keeps the messages of earlier runs.
        file = std::fopen(file_name, "a");
        if (file == nullptr) {
            reportFileError(METHOD_NAME, OVX_LOG_FAILED_TO_OPEN_TEMPLATE, file_name, errno);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (self->demux == nullptr) {
        if (installed(self)) {
            if (!routeToStreamOrStdio(file, METHOD_NAME)) {
                // The file is not recorded yet, so nothing else would close it.
                if (file != nullptr && std::fclose(file) != 0) {
                    reportFileError(METHOD_NAME, OVX_LOG_FAILED_TO_CLOSE_TEMPLATE, file_name, errno);
                }
                return DDS_BOOLEAN_FALSE;
            }
        } else {
            OVXLog_registerOnMessageMethod(file != nullptr ? KLUV_Config_Logger_print : nullptr);
        }
    }
    // The previous file may be in use by a message being written.
    ADVLOGLogger_takeLockForWriting();
    if (self->openedOutputFile != nullptr) {
        std::fclose(self->openedOutputFile);
    }
    // Both fields change under one lock, so the callback cannot see the new file together with the
    // old stream.
    self->openedOutputFile = file;
    self->outputFile = nullptr;
    ADVLOGLogger_giveLockForWriting();
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_Boolean KLUV_Config_Logger_set_output_file_set(KLUV_Config_Logger *self,
                                                                        const char *file_preffix,
                                                                        const char *file_suffix, DDS_Long max_capacity,
                                                                        DDS_Long max_files) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_set_output_file_set";
    if (!checkSelf(self, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    // All four arguments empty is the request to remove the file set; a partly empty set of
    // arguments is an error.
    if (file_preffix == nullptr && file_suffix == nullptr && max_capacity == 0 && max_files == 0) {
        return KLUV_Config_Logger_set_output_deviceI(self, kKindFileSet, nullptr);
    }
    // Names the first bad argument in order. Only zero is refused for the two limits, so -1 is
    // accepted and means unlimited.
    const char *bad = file_preffix == nullptr  ? "file_preffix"
                      : file_suffix == nullptr ? "file_suffix"
                      : max_capacity == 0      ? "max_capacity"
                      : max_files == 0         ? "max_files"
                                               : nullptr;
    if (bad != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_BOOLEAN_FALSE;
    }
    auto *device =
        OVXOsapiHeap_allocateStructure<KLUV_Config_FileSetLoggerDevice>("struct KLUV_Config_FileSetLoggerDevice");
    if (device == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "file set device");
        return DDS_BOOLEAN_FALSE;
    }
    *device = KLUV_Config_FileSetLoggerDevice{{nullptr, fileSetWrite, fileSetClose},
                                              nullptr,
                                              nullptr,
                                              max_capacity,
                                              max_files,
                                              0,
                                              0,
                                              nullptr,
                                              DDS_BOOLEAN_TRUE,
                                              nullptr};
    device->head.device_data = device;
    device->mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    device->file_preffix = OVXOsapiUtility_strDuplicate(file_preffix);
    device->file_suffix = OVXOsapiUtility_strDuplicate(file_suffix);
    // Opening the first file here makes a bad path fail this call instead of the first message.
    if (device->mutex == nullptr || device->file_preffix == nullptr || device->file_suffix == nullptr ||
        !KLUV_Config_FileSetLoggerDevice_openNextFile(device)) {
        fileSetClose(&device->head);
        return DDS_BOOLEAN_FALSE;
    }
    // A false result means the device was not stored anywhere, so it is still this function's to
    // close.
    if (!KLUV_Config_Logger_set_output_deviceI(self, kKindFileSet, &device->head)) {
        ADVLOGLogger_takeLockForWriting();
        fileSetClose(&device->head);
        ADVLOGLogger_giveLockForWriting();
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Three cases follow: the advanced logger is installed, a device is added before that, or a device
// is removed before that. On failure a non-null device remains the caller's.
DDS_Boolean KLUV_Config_Logger_set_output_deviceI(KLUV_Config_Logger *self, DDS_Long kind,
                                                  KLUV_Config_LoggerDevice *device) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_set_output_deviceI";
    if (!checkSelf(self, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (installed(self)) {
        if (device != nullptr) {
            KLUV_Config_Logger_ADVLOGLoggerDevice_impl *wrapper = KLUV_Config_Logger_createADVLOGLoggerDevice(device);
            if (wrapper == nullptr) {
                return DDS_BOOLEAN_FALSE;
            }
            if (!ADVLOGLogger_setDevice(kind, &wrapper->head, nullptr, 0)) {
                // Frees the wrapper without closing the device, which the caller still owns.
                OVXOsapiHeap_freeStructure(wrapper);
                return DDS_BOOLEAN_FALSE;
            }
            ADVLOGLogger_resetStdioAndFileDevice();
            return DDS_BOOLEAN_TRUE;
        }
        // When a device is removed, a built-in output is set up first, so messages have somewhere
        // to go before the device leaves. A recorded stream or file is preferred to standard
        // output.
        std::FILE *stream = self->outputFile != nullptr ? self->outputFile : self->openedOutputFile;
        const bool builtin = stream != nullptr ? ADVLOGLogger_setDeviceBuiltinFile(stream, 0x7fffffff, nullptr, 0)
                                               : ADVLOGLogger_setDeviceBuiltinStdio(nullptr, 0);
        if (!builtin) {
            return DDS_BOOLEAN_FALSE;
        }
        return ADVLOGLogger_setDevice(kind, nullptr, nullptr, 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (device != nullptr) {
        if (self->demux == nullptr) {
            auto *demux =
                OVXOsapiHeap_allocateStructure<KLUV_Config_DemuxLoggerDevice>("struct KLUV_Config_DemuxLoggerDevice");
            if (demux == nullptr) {
                OVXLog_registerOnMessageMethod(nullptr);
                return DDS_BOOLEAN_FALSE;
            }
            *demux = KLUV_Config_DemuxLoggerDevice{{nullptr, demuxWrite, demuxClose}, {{nullptr, 0}, {nullptr, 0}}};
            demux->head.device_data = demux;
            publish(&self->demux, demux);
        }
        KLUV_Config_DemuxSlot *slot = findSlot(self->demux, kind);
        if (slot != nullptr) {
            if (slot->device != nullptr) {
                // The old device is closed under the write lock, so no message can be inside its
                // write function. The slot keeps its kind meanwhile and is still the right one for
                // the new device.
                if (!ADVLOGLogger_takeLockForWriting()) {
                    return DDS_BOOLEAN_FALSE;
                }
                KLUV_Config_LoggerDevice *old = slot->device;
                slot->device = nullptr;
                if (old->close != nullptr) {
                    old->close(old);
                }
                if (!ADVLOGLogger_giveLockForWriting()) {
                    return DDS_BOOLEAN_FALSE;
                }
            }
            publish(&slot->device, device);
        } else if ((slot = findSlot(self->demux, 0)) != nullptr) {
            ADVLOGLogger_takeLockForWriting();
            *slot = KLUV_Config_DemuxSlot{device, kind};
            ADVLOGLogger_giveLockForWriting();
        }
        // Registered after the slot is filled, so the first message through the callback finds the
        // device.
        OVXLog_registerOnMessageMethod(KLUV_Config_Logger_print);
        return DDS_BOOLEAN_TRUE;
    }
    if (self->demux == nullptr) {
        OVXLog_registerOnMessageMethod(nullptr);
        return DDS_BOOLEAN_TRUE;
    }
    KLUV_Config_DemuxSlot *slot = findSlot(self->demux, kind);
    if (slot != nullptr) {
        if (!ADVLOGLogger_takeLockForWriting()) {
            return DDS_BOOLEAN_FALSE;
        }
        KLUV_Config_LoggerDevice *old = slot->device;
        *slot = KLUV_Config_DemuxSlot{nullptr, 0};
        if (old != nullptr && old->close != nullptr) {
            old->close(old);
        }
        ADVLOGLogger_giveLockForWriting();
    }
    // The other kind of device is still in use, so the demultiplexer and the callback stay.
    if (self->demux->slots[0].kind != 0 || self->demux->slots[1].kind != 0) {
        return DDS_BOOLEAN_TRUE;
    }
    OVXLog_registerOnMessageMethod(nullptr);
    if (!ADVLOGLogger_takeLockForWriting()) {
        return DDS_BOOLEAN_FALSE;
    }
    // Both slots are empty here, so the close frees the structure without closing any device.
    KLUV_Config_DemuxLoggerDevice *demux = self->demux;
    self->demux = nullptr;
    demux->head.close(&demux->head);
    return ADVLOGLogger_giveLockForWriting() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_Boolean KLUV_Config_Logger_set_output_device(KLUV_Config_Logger *self,
                                                                      KLUV_Config_LoggerDevice *device) {
    return KLUV_Config_Logger_set_output_deviceI(self, kKindUser, device);
}

// Gives back the device the application passed in, from its slot before installation or from
// inside the wrapper afterwards. A file set is not reported.
extern "C" DDS_C_API KLUV_Config_LoggerDevice *KLUV_Config_Logger_get_output_device(KLUV_Config_Logger *self) {
    if (!checkSelf(self, "KLUV_Config_Logger_get_output_device")) {
        return nullptr;
    }
    if (self->demux != nullptr) {
        KLUV_Config_DemuxSlot *slot = findSlot(self->demux, kKindUser);
        return slot != nullptr ? slot->device : nullptr;
    }
    if (installed(self)) {
        auto *wrapper =
            reinterpret_cast<KLUV_Config_Logger_ADVLOGLoggerDevice_impl *>(ADVLOGLogger_getDevice(kKindUser));
        return wrapper != nullptr ? wrapper->device : nullptr;
    }
    return nullptr;
}
