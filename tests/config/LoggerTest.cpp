// The logger configuration: verbosity by category, facility and service,
// print formats, and where messages go (stream, file, rotating file set,
// application device), before and after the advanced logger is installed.
// The tests run in this order: the first one needs a process in which no
// print format has been set yet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_domain.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/config/Logger.h"
#include "support/LogCapture.h"
#include "tests/config/LoggerSupport.h"

namespace {

// Reads the whole file, newlines included. A path that cannot be opened gives an empty string, so
// a comparison with expected text also fails when the file was not created.
std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A message written straight to the outputs, whatever the masks say.
void emit(const std::string &text, int level = OVX_LOG_BIT_EXCEPTION) {
    // The text is passed as the argument of "%s", so a percent sign in it is printed and not read
    // as a conversion. The file name, the 42 and the method name are fixed because the print
    // format tests look for them in the output.
    OVXLogParamString_printWithParams(-1, level, DDS_LOG_MODULE_ID, "file.cpp", 42, "KLUV_Test_emit", "%s",
                                      text.c_str());
}

// Owns a fresh directory for one test and removes it with its contents. A TempDir local to a test
// body goes away before the fixture's TearDown runs, so an output still set then may have a file
// open in a directory that is already deleted.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kluv-logger-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Takes no fixture, so no set-up code touches the logger first. Outputs::SetUp sets a print
// format, and after that these fallbacks can no longer be seen in the same process.
TEST(LoggerStart, PrintFormatFallbacksBeforeAnyIsSet) {
    KLUV_Config_Logger *logger = KLUV_Config_Logger_get_instance();
    ASSERT_NE(logger, nullptr);
    // The two flags answer different questions in spite of their names. This one is false until
    // the participant factory has supplied a worker, while the adv flag is already true here.
    ASSERT_FALSE(KLUV_Config_Logger_is_initialized());
    EXPECT_TRUE(KLUV_Config_Logger_is_adv_initialized());
    // With nothing set, the answer depends on the level: level 0 falls back to DEBUG, level 2 to
    // DEFAULT. The reading without a level is DEFAULT as well.
    EXPECT_EQ(KLUV_Config_Logger_get_print_format_by_log_level(logger, 0), KLUV_CONFIG_LOG_PRINT_FORMAT_DEBUG);
    EXPECT_EQ(KLUV_Config_Logger_get_print_format_by_log_level(logger, 2), KLUV_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
    EXPECT_EQ(KLUV_Config_Logger_get_print_format(logger), KLUV_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
}

using Verbosity = LoggingMasksTest;

// Any number may be set, but the reading is a named verbosity. The rows fit one rule: the result
// is the largest of 0, 3, 7, 15, 31 and 63 that does not exceed the value set. So 14 (binary 1110)
// reads as 7, although its lowest bit was not set, and 64 reads as 63.
TEST_F(Verbosity, ValuesReadBackRoundedToANamedVerbosity) {
    struct Row {
        KLUV_Config_LogVerbosity set;
        KLUV_Config_LogVerbosity read;
    };
    for (const Row &row : {Row{5, 3}, Row{3, 3}, Row{14, 7}, Row{16, 15}, Row{31, 31}, Row{64, 63}, Row{0, 0}}) {
        KLUV_Config_Logger_set_verbosity_by_category(logger_, KLUV_CONFIG_LOG_CATEGORY_DATABASE, row.set);
        EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_category(logger_, KLUV_CONFIG_LOG_CATEGORY_DATABASE), row.read)
            << row.set;
    }
}

TEST_F(Verbosity, CategoriesReachTheirModulesAndMasks) {
    // A category setting ends up in the masks of the modules that belong to it. The API category
    // is checked through the global mask of the DDS module, which has to hold the verbosity
    // itself, with all submodule bits on.
    KLUV_Config_Logger_set_verbosity_by_category(logger_, KLUV_CONFIG_LOG_CATEGORY_API,
                                                 KLUV_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    EXPECT_EQ(DDSLog_g_instrumentationMask, KLUV_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);  // this library's messages
    EXPECT_EQ(DDSLog_g_submoduleMask, 0xffffffffu);
    KLUV_Config_Logger_set_verbosity(logger_, KLUV_CONFIG_LOG_VERBOSITY_WARNING);
    OVXLog_setServiceBitmap(0);
    // The loop relies on the category values being consecutive from PLATFORM up to the one before
    // ALL. It also shows that the API category, set to STATUS_LOCAL above, was overwritten by the
    // general setting.
    for (KLUV_Config_LogCategory c = KLUV_CONFIG_LOG_CATEGORY_PLATFORM; c < KLUV_CONFIG_LOG_CATEGORY_ALL; ++c) {
        EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_category(logger_, c), KLUV_CONFIG_LOG_VERBOSITY_WARNING) << c;
    }
    // Every category, the user category and the security events included,
    // but not the service bitmap.
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_facility(logger_, KLUV_CONFIG_LOG_FACILITY_SECURITY_EVENT),
              KLUV_CONFIG_LOG_VERBOSITY_WARNING);
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_facility(logger_, KLUV_CONFIG_LOG_FACILITY_SERVICE), 0u);
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity(logger_), KLUV_CONFIG_LOG_VERBOSITY_WARNING);
    LogCapture log;
    // ALL is the end marker of the categories and cannot be read. The 0 returned is also a legal
    // reading (see the row {0, 0} above), so only the logged message tells a refusal from silence.
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_category(logger_, KLUV_CONFIG_LOG_CATEGORY_ALL), 0u);
    EXPECT_TRUE(log.contains("Bad parameter: category"));
}

TEST_F(Verbosity, FacilitiesSelectTheirPart) {
    // One common baseline comes first, so that a facility setting which spilled over into another
    // part would show up as a reading other than ERROR.
    KLUV_Config_Logger_set_verbosity(logger_, KLUV_CONFIG_LOG_VERBOSITY_ERROR);
    KLUV_Config_Logger_set_verbosity_by_facility(logger_, KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE,
                                                 KLUV_CONFIG_LOG_VERBOSITY_STATUS_REMOTE);
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_category(logger_, KLUV_CONFIG_LOG_CATEGORY_COMMUNICATION),
              KLUV_CONFIG_LOG_VERBOSITY_STATUS_REMOTE);
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_category(logger_, KLUV_CONFIG_LOG_CATEGORY_USER),
              KLUV_CONFIG_LOG_VERBOSITY_ERROR);
    EXPECT_EQ(OVXLog_g_securityEventInstrumentationMask, KLUV_CONFIG_LOG_VERBOSITY_ERROR);
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_facility(logger_, KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE),
              KLUV_CONFIG_LOG_VERBOSITY_STATUS_REMOTE);
    // The security-event mask is raw: not rounded.
    KLUV_Config_Logger_set_verbosity_by_facility(logger_, KLUV_CONFIG_LOG_FACILITY_SECURITY_EVENT, 5);
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_facility(logger_, KLUV_CONFIG_LOG_FACILITY_SECURITY_EVENT), 5u);
    KLUV_Config_Logger_set_verbosity_by_facility(logger_, KLUV_CONFIG_LOG_FACILITY_USER,
                                                 KLUV_CONFIG_LOG_VERBOSITY_STATUS_ALL);
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_category(logger_, KLUV_CONFIG_LOG_CATEGORY_USER),
              KLUV_CONFIG_LOG_VERBOSITY_STATUS_ALL);
    LogCapture log;
    // An unknown facility is reported and changes nothing. SILENT is passed on purpose: had it
    // been applied to the user category, the STATUS_ALL reading below would be lost.
    KLUV_Config_Logger_set_verbosity_by_facility(logger_, 99, KLUV_CONFIG_LOG_VERBOSITY_SILENT);
    EXPECT_TRUE(log.contains("Bad parameter: facility"));
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_category(logger_, KLUV_CONFIG_LOG_CATEGORY_USER),
              KLUV_CONFIG_LOG_VERBOSITY_STATUS_ALL);
}

// Services 3 and 4 overlap in the modules they set, but not in what they read. After 3 is set to
// SILENT and 4 to STATUS_LOCAL, service 3 reads STATUS_LOCAL, because its reading comes from the
// shared part that was set last.
TEST_F(Verbosity, ServicesShareTheirUtilityModules) {
    KLUV_Config_Logger_set_verbosity_by_service(logger_, 3, KLUV_CONFIG_LOG_VERBOSITY_SILENT);
    KLUV_Config_Logger_set_verbosity_by_service(logger_, 4, KLUV_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    // Setting 4 also set the shared modules, but 4 reads only its own.
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_service(logger_, 3), KLUV_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    // The reverse order gives a different picture: service 4 still reads STATUS_LOCAL, as its
    // reading leaves the shared modules out. A service's reading is therefore no full account of
    // the modules its setter touches.
    KLUV_Config_Logger_set_verbosity_by_service(logger_, 3, KLUV_CONFIG_LOG_VERBOSITY_SILENT);
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_service(logger_, 4), KLUV_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    // Service 10 is kept in the service bitmap, so the value can be read back there directly.
    KLUV_Config_Logger_set_verbosity_by_service(logger_, 10, KLUV_CONFIG_LOG_VERBOSITY_WARNING);
    EXPECT_EQ(OVXLog_getServiceBitmap(), KLUV_CONFIG_LOG_VERBOSITY_WARNING);
    // The refused numbers are the neighbours of the accepted range, 0 and 11, and the gap inside
    // it, 5 and 6. The capture is created anew in each round so that its count starts from zero.
    for (DDS_Long invalid : {0, 5, 6, 11}) {
        LogCapture log;
        KLUV_Config_Logger_set_verbosity_by_service(logger_, invalid, KLUV_CONFIG_LOG_VERBOSITY_STATUS_ALL);
        EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_service(logger_, invalid), 0u);
        // One message comes from the setter and one from the getter, which makes two for each
        // number.
        EXPECT_EQ(log.count("Bad parameter: service"), 2u) << invalid;
    }
    LogCapture log;
    KLUV_Config_Logger_set_verbosity(nullptr, KLUV_CONFIG_LOG_VERBOSITY_SILENT);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
}

TEST_F(Verbosity, SecurityMasksAreRaw) {
    // These masks take any bit pattern. 0x9 comes back as 0x9, where a category verbosity would
    // have been rounded down to 7.
    KLUV_Config_Logger_set_security_instrumentation_mask(0x9);
    EXPECT_EQ(KLUV_Config_Logger_get_security_instrumentation_mask(), 0x9u);
    KLUV_Config_Logger_set_security_category_instrumentation_mask(0x2);
    EXPECT_EQ(KLUV_Config_Logger_get_security_category_instrumentation_mask(), 0x2u);
    // The instrumentation reading covers the category bits too: 0x9 (1001) combined with 0x2
    // (0010) gives 0xB (1011). Setting the category mask must leave the bits set before it in
    // place.
    EXPECT_EQ(KLUV_Config_Logger_get_security_instrumentation_mask(), 0xBu);  // events kept
}

// The print format decides what precedes the text, per level.
TEST_F(Verbosity, PrintFormatsChangeWhatIsPrinted) {
    // The capture spans all format changes, and each emit call yields one line, so the indexes
    // below follow the order of the calls: minimal, default, stamped, warning, error.
    LineCapture lines;
    ASSERT_TRUE(KLUV_Config_Logger_set_print_format(logger_, KLUV_CONFIG_LOG_PRINT_FORMAT_MINIMAL));
    emit("minimal\n");
    ASSERT_TRUE(KLUV_Config_Logger_set_print_format(logger_, KLUV_CONFIG_LOG_PRINT_FORMAT_DEFAULT));
    emit("default\n");
    ASSERT_TRUE(KLUV_Config_Logger_set_print_format(logger_, KLUV_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED));
    emit("stamped\n");
    // Overrides the format for level 2 alone, the level of messages sent with OVX_LOG_BIT_WARN.
    // The next two messages differ only in level and text, which shows that the error line keeps
    // the timestamped format.
    ASSERT_TRUE(KLUV_Config_Logger_set_print_format_by_log_level(logger_, KLUV_CONFIG_LOG_PRINT_FORMAT_DEBUG, 2));
    emit("warning\n", OVX_LOG_BIT_WARN);
    emit("error\n", OVX_LOG_BIT_EXCEPTION);
    const std::vector<LineCapture::Line> got = lines.lines();
    // An ASSERT, because the lines are indexed next and a short vector would be read past its end.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].formatted, "minimal\n");
    EXPECT_EQ(got[1].formatted, "KLUV_Test_emit:default\n");
    // The time itself changes from run to run, so only its brackets and what follows them are
    // compared.
    EXPECT_EQ(got[2].formatted.front(), '[');
    EXPECT_NE(got[2].formatted.find("] KLUV_Test_emit:stamped\n"), std::string::npos) << got[2].formatted;
    EXPECT_NE(got[3].formatted.find("[WARNING]"), std::string::npos) << got[3].formatted;
    EXPECT_NE(got[3].formatted.find("file.cpp:42 KLUV_Test_emit:warning\n"), std::string::npos) << got[3].formatted;
    EXPECT_EQ(got[4].formatted.find("file.cpp"), std::string::npos) << got[4].formatted;
    // Once set, the format reads back as set.
    EXPECT_EQ(KLUV_Config_Logger_get_print_format_by_log_level(logger_, 2), KLUV_CONFIG_LOG_PRINT_FORMAT_DEBUG);
    // The reading without a level ignores the override for level 2 and still gives the format set
    // for all levels.
    EXPECT_EQ(KLUV_Config_Logger_get_print_format(logger_), KLUV_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED);
    // The logger is one object for the process, so the format would otherwise carry over into the
    // tests that follow.
    KLUV_Config_Logger_set_print_format(logger_, KLUV_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
}

// ---- Outputs ------------------------------------------------------------------------

// A device that keeps what it is given.
struct RecordingDevice {
    // The C structure handed to the logger. It is value-initialised, so a callback that the
    // constructor does not assign is null and not garbage.
    KLUV_Config_LoggerDevice head{};
    std::vector<KLUV_Config_LogMessage> messages;
    // Copies of the texts owned by the device. The structures in messages are copied member by
    // member, so their text member should not be relied on after write returns.
    std::vector<std::string> texts;
    // Counts the calls of close, so that a missing close and a repeated one both fail the test.
    int closed = 0;

    RecordingDevice() {
        // The callbacks find their object through this pointer. The device must therefore stay at
        // the same address, uncopied, for as long as it is registered.
        head.device_data = this;
        // A lambda without captures converts to a plain function pointer, which the C structure
        // needs. That is why the object comes in through device_data and is not captured.
        head.write = [](KLUV_Config_LoggerDevice *d, const KLUV_Config_LogMessage *m) {
            auto *self = static_cast<RecordingDevice *>(d->device_data);
            self->messages.push_back(*m);
            self->texts.emplace_back(m->text);
        };
        head.close = [](KLUV_Config_LoggerDevice *d) { ++static_cast<RecordingDevice *>(d->device_data)->closed; };
    }
};

// Tests of where messages go. The minimal format makes the output equal to the message text, so
// whole files can be compared with plain strings.
class Outputs : public LoggingMasksTest {
protected:
    void SetUp() override {
        LoggingMasksTest::SetUp();
        KLUV_Config_Logger_set_print_format(logger_, KLUV_CONFIG_LOG_PRINT_FORMAT_MINIMAL);
    }
    void TearDown() override {
        // Passing null drops the output concerned. TearDown also runs when an ASSERT has ended the
        // test early, so a file set or named file does not stay in use for the next test. The base
        // class is torn down last, in reverse of SetUp.
        KLUV_Config_Logger_set_output_file_set(logger_, nullptr, nullptr, 0, 0);
        KLUV_Config_Logger_set_output_device(logger_, nullptr);
        KLUV_Config_Logger_set_output_file_name(logger_, nullptr);
        KLUV_Config_Logger_set_print_format(logger_, KLUV_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
        LoggingMasksTest::TearDown();
    }
    // Messages of 60 bytes into a set of three files of 100 bytes: each file
    // holds one message; the fourth message truncates file 1.
    void checkRotation(const TempDir &dir) {
        // File names are built as prefix, number from 1, suffix: log1.txt, log2.txt, log3.txt. The
        // limits are 100 bytes per file and three files. A failed ASSERT in this helper returns
        // from the helper only, and the calling test goes on.
        ASSERT_TRUE(KLUV_Config_Logger_set_output_file_set(logger_, (dir / "log").c_str(), ".txt", 100, 3));
        for (char c : {'a', 'b', 'c', 'd'}) {
            // The text has no newline and the logger adds one, which makes 59 + 1 = 60 bytes. A
            // second message in the same file would bring it to 120, over the limit of 100, so the
            // logger moves on to the next file.
            emit(std::string(59, c));
        }
        // Read while the set is still in use, so a message must have reached the file by the time
        // emit returns. File 1 holds only the fourth message: the wrap discards the old content
        // and does not append to it.
        EXPECT_EQ(readFile(dir / "log1.txt"), std::string(59, 'd') + "\n");
        EXPECT_EQ(readFile(dir / "log2.txt"), std::string(59, 'b') + "\n");
        EXPECT_EQ(readFile(dir / "log3.txt"), std::string(59, 'c') + "\n");
        EXPECT_FALSE(exists(dir / "log4.txt"));
        ASSERT_TRUE(KLUV_Config_Logger_set_output_file_set(logger_, nullptr, nullptr, 0, 0));
    }
    // An application device sees every message, with its classification.
    void checkDevice() {
        RecordingDevice device;
        // The device is a local object, so it has to be registered and removed again within this
        // helper.
        ASSERT_TRUE(KLUV_Config_Logger_set_output_device(logger_, &device.head));
        EXPECT_EQ(KLUV_Config_Logger_get_output_device(logger_), &device.head);
        // Sent through the security log module without file, line or method. The text does not
        // hint at security, so the flag checked below can come only from the module.
        OVXLogParamString_printWithParams(-1, OVX_LOG_BIT_WARN, OVXLogModule_getId(OVX_LOG_MODULE_OVX_Security_Log),
                                          nullptr, 0, nullptr, "%s", "secure\n");
        emit("plain\n");
        ASSERT_EQ(device.texts.size(), 2u);
        EXPECT_EQ(device.texts[0], "secure\n");
        EXPECT_TRUE(device.messages[0].is_security_message);
        EXPECT_EQ(device.messages[0].level, KLUV_CONFIG_LOG_LEVEL_WARNING);
        EXPECT_FALSE(device.messages[1].is_security_message);
        EXPECT_EQ(device.messages[1].facility, KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE);
        ASSERT_TRUE(KLUV_Config_Logger_set_output_device(logger_, nullptr));
        // Removing a device closes it exactly once, and the getter then reports that none is set.
        EXPECT_EQ(device.closed, 1);
        EXPECT_EQ(KLUV_Config_Logger_get_output_device(logger_), nullptr);
    }
};

TEST_F(Outputs, BeforeInstallationFileSetsRotateAndDevicesSeeMessages) {
    // This test covers the path without the advanced logger. It depends on no earlier test having
    // left the logger installed.
    ASSERT_FALSE(KLUV_Config_Logger_is_initialized());
    TempDir dir;
    checkRotation(dir);
    // Removing the last device leaves neither demultiplexer nor callback.
    EXPECT_EQ(KLUV_Config_Logger_get_instanceI()->demux, nullptr);
    EXPECT_EQ(OVXLog_getOnMessageMethod(), nullptr);
    checkDevice();
    EXPECT_EQ(KLUV_Config_Logger_get_instanceI()->demux, nullptr);
    EXPECT_EQ(OVXLog_getOnMessageMethod(), nullptr);
}

TEST_F(Outputs, FileSetsWithoutBoundsKeepOneFileOrNeverWrap) {
    TempDir dir;
    // A byte limit of -1 means no limit, so the first file is never full and the count of 3 has no
    // effect: two messages of 60 bytes give 120 bytes in flat1.txt.
    ASSERT_TRUE(KLUV_Config_Logger_set_output_file_set(logger_, (dir / "flat").c_str(), ".txt", -1, 3));
    emit(std::string(59, 'a'));
    emit(std::string(59, 'b'));
    EXPECT_EQ(readFile(dir / "flat1.txt").size(), 120u);
    // A file count of -1 means no wrapping. With one 60-byte message per 100-byte file, five
    // messages need the files grow1.txt to grow5.txt.
    ASSERT_TRUE(KLUV_Config_Logger_set_output_file_set(logger_, (dir / "grow").c_str(), ".txt", 100, -1));
    for (int i = 0; i < 5; ++i) {
        emit(std::string(59, 'x'));
    }
    EXPECT_TRUE(exists(dir / "grow5.txt"));
    LogCapture log;
    // A null prefix removes the set only when the file count is 0, as in TearDown. With a count of
    // 1 it is a mistake and is refused. The next call shows that a capacity of 0 is refused too,
    // unlike -1.
    EXPECT_FALSE(KLUV_Config_Logger_set_output_file_set(logger_, nullptr, nullptr, 0, 1));
    EXPECT_TRUE(log.contains("Bad parameter: file_preffix"));
    EXPECT_FALSE(KLUV_Config_Logger_set_output_file_set(logger_, "p", ".s", 0, 1));
    EXPECT_TRUE(log.contains("Bad parameter: max_capacity"));
}

TEST_F(Outputs, NamedFileAndStreamReceiveTheText) {
    TempDir dir;
    ASSERT_TRUE(KLUV_Config_Logger_set_output_file_name(logger_, (dir / "named.log").c_str()));
    emit("to the named file\n");
    std::FILE *stream = std::fopen((dir / "stream.log").c_str(), "w");
    // Setting a stream takes the output away from the named file, which is why named.log ends up
    // with the first message alone.
    ASSERT_TRUE(KLUV_Config_Logger_set_output_file(logger_, stream));
    EXPECT_EQ(KLUV_Config_Logger_get_output_file(logger_), stream);
    emit("to the stream\n");
    // The stream belongs to the test. It is detached before fclose so that the logger does not
    // write to a closed stream, and fclose flushes it before its file is read.
    ASSERT_TRUE(KLUV_Config_Logger_set_output_file(logger_, nullptr));
    std::fclose(stream);
    EXPECT_EQ(readFile(dir / "named.log"), "to the named file\n");
    EXPECT_EQ(readFile(dir / "stream.log"), "to the stream\n");
    LogCapture log;
    // The parent directory does not exist, so the file cannot be opened. The call fails and the
    // message names the path.
    EXPECT_FALSE(KLUV_Config_Logger_set_output_file_name(logger_, (dir / "missing/dir.log").c_str()));
    EXPECT_TRUE(log.contains("missing/dir.log"));
}

TEST_F(Outputs, QosPolicyChoosesTheOutput) {
    TempDir dir;
    const std::string prefix = dir / "qos";
    char suffix[] = ".log";
    // The policy points into prefix and suffix, so both must live as long as it is used. It starts
    // with a byte limit of 1000 but 0 files, which is refused. CATEGORY_ALL is accepted here,
    // although the verbosity getter refuses it.
    DDS_LoggingQosPolicy policy{KLUV_CONFIG_LOG_VERBOSITY_ERROR,
                                KLUV_CONFIG_LOG_CATEGORY_ALL,
                                KLUV_CONFIG_LOG_PRINT_FORMAT_MINIMAL,
                                const_cast<char *>(prefix.c_str()),
                                suffix,
                                1000,
                                0};
    {
        LogCapture log;
        EXPECT_FALSE(KLUV_Config_Logger_configure_from_qos_policy(&policy));
        EXPECT_TRUE(log.contains("Bad parameter: max_files"));
        // The file count is now valid, so the check reaches the next requirement: a limited file
        // set needs a suffix. Policy fields are changed one step at a time so that each refusal
        // has a single cause.
        policy.output_file_suffix = nullptr;
        policy.max_files = 2;
        EXPECT_FALSE(KLUV_Config_Logger_configure_from_qos_policy(&policy));
        EXPECT_TRUE(log.contains("Bad parameter: file_suffix"));
    }
    policy.output_file_suffix = suffix;
    ASSERT_TRUE(KLUV_Config_Logger_configure_from_qos_policy(&policy));
    emit("into the set\n");
    EXPECT_EQ(readFile(dir / "qos1.log"), "into the set\n");
    // No bound and no file: back to the standard output.
    policy.max_bytes_per_file = -1;
    // With no byte limit and no file name, the suffix and the count of 2 left in the policy have
    // no effect. The checks below show that the previous file set was taken down along with its
    // callback.
    policy.output_file = nullptr;
    ASSERT_TRUE(KLUV_Config_Logger_configure_from_qos_policy(&policy));
    EXPECT_EQ(KLUV_Config_Logger_get_instanceI()->demux, nullptr);
    EXPECT_EQ(OVXLog_getOnMessageMethod(), nullptr);
}

// The worker factory installs the advanced logger; the same outputs work
// through it, and the factory's teardown takes it down again.
TEST_F(Outputs, AfterInstallationTheAdvancedLoggerHoldsTheDevices) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    // The worker is requested for its side effect: once it exists, the logger reports itself as
    // initialized. The helpers then apply the same expectations as before installation.
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
    ASSERT_TRUE(KLUV_Config_Logger_is_initialized());
    TempDir dir;
    checkRotation(dir);
    checkDevice();
    EXPECT_NE(ADVLOGLogger_getDevice(ADVLOG_DEVICE_KIND_BUILTIN_STDIO), nullptr);  // came back
    ASSERT_TRUE(KLUV_Config_Logger_set_output_file_name(logger_, (dir / "named.log").c_str()));
    emit("through the file device\n");
    // A named file takes the place of the standard output device, which is missing for as long as
    // the file is set.
    EXPECT_EQ(ADVLOGLogger_getDevice(ADVLOG_DEVICE_KIND_BUILTIN_STDIO), nullptr);
    EXPECT_EQ(readFile(dir / "named.log"), "through the file device\n");
    ASSERT_TRUE(KLUV_Config_Logger_set_output_file_name(logger_, nullptr));
    // Finalizing the factory returns the logger to its state before installation, which other
    // tests take for granted.
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_FALSE(KLUV_Config_Logger_is_initialized());
    EXPECT_FALSE(ADVLOGLogger_isInstalled());
}

// Each row isolates one criterion. The module or the facility alone is enough, whatever the text.
// Otherwise the text decides: an OVXTLS_read message counts when it reports an OpenSSL failure but
// not for a connection reset, and the word certificate alone is not enough.
TEST(SecurityMessages, ClassificationTable) {
    const int security = OVXLogModule_getId(OVX_LOG_MODULE_OVX_Security_Log);
    struct Row {
        int module;
        int facility;
        const char *text;
        bool expected;
    };
    const Row rows[] = {
        {security, KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE, "anything", true},
        {DDS_LOG_MODULE_ID, KLUV_CONFIG_LOG_FACILITY_SECURITY_EVENT, "anything", true},
        {DDS_LOG_MODULE_ID, KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE, "KLUV_Transport_TLS_open: bad certificate", true},
        {DDS_LOG_MODULE_ID, KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE, "OVXTLS_read: OpenSSL failure", true},
        {DDS_LOG_MODULE_ID, KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE, "OVXTLS_read: connection reset", false},
        {DDS_LOG_MODULE_ID, KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE, "invalid certificate in file", false},
    };
    for (const Row &row : rows) {
        // The function returns an integer, so it is compared with 0 before being matched with the
        // expected bool.
        EXPECT_EQ(KLUV_Config_Logger_isSecurityMessageI(row.module, row.facility, row.text) != 0, row.expected)
            << row.text;
    }
}

// ---- User messages ----------------------------------------------------------------------

using UserMessages = LoggingMasksTest;

TEST_F(UserMessages, PrintAtTheirLogLevelInTheUserCategory) {
    ASSERT_NE(DDS_DomainParticipantFactory_get_instance(), nullptr);
    // Opens the user category fully. Otherwise the low-priority messages, debug above all, could
    // be filtered out before they reach the capture.
    KLUV_Config_Logger_set_verbosity_by_category(logger_, KLUV_CONFIG_LOG_CATEGORY_USER,
                                                 KLUV_CONFIG_LOG_VERBOSITY_STATUS_ALL);
    {
        LineCapture lines;
        KLUV_Config_Logger_notice(logger_, "notice");
        KLUV_Config_Logger_informational(logger_, "informational");
        KLUV_Config_Logger_debug(logger_, "debug");
        KLUV_Config_Logger_emergency(logger_, "emergency");
        const std::vector<LineCapture::Line> got = lines.lines();
        ASSERT_EQ(got.size(), 4u);
        // Several user levels share one internal level: notice and informational both arrive as
        // LOCAL. Debug arrives as PERIODIC and emergency as FATAL. The lines are in call order,
        // not sorted by severity.
        EXPECT_EQ(got[0].level, OVX_LOG_BIT_LOCAL);
        EXPECT_EQ(got[0].text, "notice");
        EXPECT_EQ(got[0].facility, KLUV_CONFIG_LOG_FACILITY_USER);
        EXPECT_EQ(got[1].level, OVX_LOG_BIT_LOCAL);
        EXPECT_EQ(got[2].level, OVX_LOG_BIT_PERIODIC);
        EXPECT_EQ(got[3].level, OVX_LOG_BIT_FATAL);
    }
    // At the error verbosity only errors and worse pass.
    KLUV_Config_Logger_set_verbosity_by_category(logger_, KLUV_CONFIG_LOG_CATEGORY_USER,
                                                 KLUV_CONFIG_LOG_VERBOSITY_ERROR);
    {
        // A second capture starts empty, so the single line found is the critical message and the
        // warning was held back.
        LineCapture lines;
        KLUV_Config_Logger_warning(logger_, "warning");
        KLUV_Config_Logger_critical(logger_, "critical");
        const std::vector<LineCapture::Line> got = lines.lines();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, "critical");
    }
    // The activity context is given back as it was.
    OVXOsapiActivityContext *context = OVXOsapiContextSupport_getContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->depth, 0);
    EXPECT_EQ(context->categories, 0u);
    LogCapture log;
    KLUV_Config_Logger_error(logger_, nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: message"));
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace
