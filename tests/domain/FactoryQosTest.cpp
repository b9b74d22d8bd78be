// The factory QoS value and how the factory changes and reads it.
#include <gtest/gtest.h>

#include <string>

#include "dds_c/dds_c_kluv_config.h"
#include "dds_c/dds_c_string.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/infrastructure/qos/DomainParticipantFactoryQos.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "support/LogCapture.h"

namespace {

// A QoS value is set to its defaults before each test and finalized after it; the tests alter that
// value, or a copy of the constant default, and pass it to the consistency check, the comparison
// and the printing functions. A derived fixture adds a freshly built factory, so that the same
// value can go through set_qos and be compared with what the factory then stores. Refusals are
// judged twice over: by the return code or log text, and by the stored QoS or logger being
// unchanged. Log text is read through LogCapture, except in the test that must see the logger's
// own verbosity, which hooks the output itself.
class FactoryQos : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DDS_DomainParticipantFactoryQos_initialize(&qos_), DDS_RETCODE_OK); }
    void TearDown() override { DDS_DomainParticipantFactoryQos_finalize(&qos_); }
    // Printing takes two calls: with a null buffer the function only reports the needed size, and
    // the second call fills a buffer of that size. The base argument decides what is printed,
    // since only members that differ from it are written unless the print-all marker is passed.
    std::string text(const DDS_DomainParticipantFactoryQos *base, DDS_Boolean standalone = DDS_BOOLEAN_FALSE) {
        const DDS_QosPrintFormat format = {standalone, DDS_BOOLEAN_FALSE, 0};
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_DomainParticipantFactoryQos_to_string_w_params(&qos_, nullptr, &size, base, &format),
                  DDS_RETCODE_OK);
        std::string out(size, '\0');
        EXPECT_EQ(DDS_DomainParticipantFactoryQos_to_string_w_params(&qos_, out.data(), &size, base, &format),
                  DDS_RETCODE_OK);
        // The reported size counts the terminating null, which must not stay in the string or
        // comparisons with literals would fail.
        out.resize(size - 1);
        return out;
    }
    DDS_DomainParticipantFactoryQos qos_;
};

TEST_F(FactoryQos, DefaultsAreThePoliciesOwnInitialValues) {
    EXPECT_TRUE(qos_.entity_factory.autoenable_created_entities);
    EXPECT_EQ(qos_.resource_limits.max_objects_per_thread, 261120);
    EXPECT_EQ(qos_.resource_limits.initial_objects_per_thread, 1024);
    EXPECT_EQ(qos_.logging.verbosity, 3);
    EXPECT_EQ(qos_.logging.category, 8);
    EXPECT_EQ(qos_.logging.print_format, 0x3412);
    EXPECT_EQ(qos_.logging.max_bytes_per_file, -1);
    // The monitoring default is written out as constant data: it must stay
    // the policy's own.
    DDS_MonitoringQosPolicy monitoring;
    // The policy's own initializer is the reference here, so a change to it that is not repeated
    // in the constant data makes this comparison fail.
    DDS_MonitoringQosPolicy_initialize(&monitoring);
    EXPECT_TRUE(DDS_MonitoringQosPolicy_equals(&monitoring, &qos_.monitoring));
    DDS_MonitoringQosPolicy_finalize(&monitoring);
    // The value is overwritten in place while already initialized, and must then equal the
    // constant default as a whole.
    DDS_DomainParticipantFactoryQos_get_defaultI(&qos_);
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&qos_, &DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT));
}

// Each row applies one change to a fresh copy of the default, so a refusal can only come from that
// change. The message column is a fragment of the expected log text, and is null for rows that
// must pass.
TEST_F(FactoryQos, ConsistencyRules) {
    struct Row {
        const char *name;
        void (*change)(DDS_DomainParticipantFactoryQos &);
        bool consistent;
        const char *message;
    };
    // These arrays are static so that the row lambdas can use them without a capture; a capturing
    // lambda would not convert to the plain function pointer in Row.
    static char file[] = "out.log";
    static char suffix[] = ".log";
    const Row rows[] = {
        {"largest limits",
         [](auto &q) {
             // Both limits sit on the upper end of the range 1 to 261120, which also shows that
             // the initial count may equal the maximum. The next row goes one above, to 261121,
             // and is refused.
             q.resource_limits = {261120, 261120};
         },
         true, nullptr},
        {"max above the range", [](auto &q) { q.resource_limits.max_objects_per_thread = 261121; }, false,
         "max_objects_per_thread is 261121, expected range: 1 to 261120"},
        {"initial of 0", [](auto &q) { q.resource_limits.initial_objects_per_thread = 0; }, false,
         "initial_objects_per_thread is 0, expected range: 1 to 261120"},
        {"unlimited file with max_files", [](auto &q) { q.logging.max_files = 5; }, false,
         "inconsistent QoS policies: logging.max_bytes_per_file and logging.max_files"},
        {"unlimited file with a suffix", [](auto &q) { q.logging.output_file_suffix = suffix; }, false,
         "logging.max_bytes_per_file and logging.output_file_suffix"},
        {"file set without a file", [](auto &q) { q.logging.max_bytes_per_file = 1000; }, false,
         "logging.max_bytes_per_file and logging.output_file"},
        {"file set without a bound",
         [](auto &q) {
             // The default of -1 means a single unlimited file. A positive size such as 1000 turns
             // on the file set, which needs an output file but no max_files, as this row passes
             // without setting one.
             q.logging.max_bytes_per_file = 1000;
             q.logging.output_file = file;
         },
         true, nullptr},
        {"file set with max_files 0",
         [](auto &q) {
             // Same valid file set as above, but with an explicit max_files of 0. The refusal
             // therefore names max_files alone and not a pair of policies.
             q.logging.max_bytes_per_file = 1000;
             q.logging.output_file = file;
             q.logging.max_files = 0;
         },
         false, "inconsistent QoS policy: logging.max_files"},
        {"max_bytes_per_file 0", [](auto &q) { q.logging.max_bytes_per_file = 0; }, false,
         "inconsistent QoS policy: logging.max_bytes_per_file"},
        {"verbosity 12345", [](auto &q) { q.logging.verbosity = 12345; }, false,
         "inconsistent QoS policy: logging.verbosity"},
        {"verbosity -3", [](auto &q) { q.logging.verbosity = -3; }, false,
         "inconsistent QoS policy: logging.verbosity"},
        {"verbosity 1, between two levels", [](auto &q) { q.logging.verbosity = 1; }, false,
         "inconsistent QoS policy: logging.verbosity"},
        {"category 999", [](auto &q) { q.logging.category = 999; }, false, "inconsistent QoS policy: logging.category"},
        {"category -1", [](auto &q) { q.logging.category = -1; }, false, "inconsistent QoS policy: logging.category"},
        {"print format 0x1234", [](auto &q) { q.logging.print_format = 0x1234; }, false,
         "inconsistent QoS policy: logging.print_format"},
    };
    for (const Row &row : rows) {
        DDS_DomainParticipantFactoryQos q = DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;  // no owned memory
        // The copy is never finalized, so the static arrays that some rows store in it are never
        // handed to a function that would release them.
        row.change(q);
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactoryQos_is_consistentI(&q),
                  row.consistent ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)
            << row.name;
        // Rows that must pass carry no message, and for them only the return value is checked.
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << row.name << ": " << log.all();
        }
    }
}

// Every value the public header defines passes; the rows above show that
// others are refused.
TEST_F(FactoryQos, EveryDefinedLoggingValueIsConsistent) {
    // Together with the refused rows 12345, -3 and 1, this pins verbosity to a set of separate
    // values and not a range: 1 lies between two defined levels and is still refused.
    const DDS_Long verbosities[] = {KLUV_CONFIG_LOG_VERBOSITY_SILENT,        KLUV_CONFIG_LOG_VERBOSITY_ERROR,
                                    KLUV_CONFIG_LOG_VERBOSITY_WARNING,       KLUV_CONFIG_LOG_VERBOSITY_STATUS_LOCAL,
                                    KLUV_CONFIG_LOG_VERBOSITY_STATUS_REMOTE, KLUV_CONFIG_LOG_VERBOSITY_STATUS_ALL};
    const DDS_Long formats[] = {KLUV_CONFIG_LOG_PRINT_FORMAT_DEFAULT, KLUV_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED,
                                KLUV_CONFIG_LOG_PRINT_FORMAT_VERBOSE, KLUV_CONFIG_LOG_PRINT_FORMAT_VERBOSE_TIMESTAMPED,
                                KLUV_CONFIG_LOG_PRINT_FORMAT_DEBUG,   KLUV_CONFIG_LOG_PRINT_FORMAT_MINIMAL,
                                KLUV_CONFIG_LOG_PRINT_FORMAT_MAXIMAL};
    // One capture spans all three loops, so the count at the end proves that no accepted value
    // logged anything.
    LogCapture log;
    DDS_DomainParticipantFactoryQos q = DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;
    for (DDS_Long verbosity : verbosities) {
        q.logging.verbosity = verbosity;
        EXPECT_TRUE(DDS_DomainParticipantFactoryQos_is_consistentI(&q)) << verbosity;
    }
    // Walking from the first category to the last relies on the constants being consecutive
    // integers. The verbosity left by the previous loop stays in the value, which is harmless
    // because it was itself accepted.
    for (DDS_Long category = KLUV_CONFIG_LOG_CATEGORY_PLATFORM; category <= KLUV_CONFIG_LOG_CATEGORY_ALL; ++category) {
        q.logging.category = category;
        EXPECT_TRUE(DDS_DomainParticipantFactoryQos_is_consistentI(&q)) << category;
    }
    for (DDS_Long format : formats) {
        q.logging.print_format = format;
        EXPECT_TRUE(DDS_DomainParticipantFactoryQos_is_consistentI(&q)) << format;
    }
    EXPECT_EQ(log.count(), 0u) << log.all();
}

TEST_F(FactoryQos, MetricSelectionsAreCheckedByIndex) {
    // The sequence gets three elements but only indexes 0 and 1 are given a resource selection, so
    // the check has to reach index 2 before it finds the null one.
    ASSERT_TRUE(DDS_MonitoringMetricSelectionSeq_ensure_length(&qos_.monitoring.telemetry_data.metrics, 3, 3));
    for (int i = 0; i < 2; ++i) {
        // The strings are duplicated because the sequence belongs to the fixture's value, which
        // TearDown finalizes along with what it owns.
        DDS_MonitoringMetricSelectionSeq_get_reference(&qos_.monitoring.telemetry_data.metrics, i)->resource_selection =
            DDS_String_dup("*");
    }
    LogCapture log;
    EXPECT_FALSE(DDS_DomainParticipantFactoryQos_is_consistentI(&qos_));
    EXPECT_TRUE(log.contains("resource_selection at index 2 is NULL"));
    // The refusal is logged at two levels: one message gives the index of the bad element, another
    // the enclosing member.
    EXPECT_TRUE(log.contains("telemetry_data"));
}

TEST_F(FactoryQos, ToStringShowsWhatDiffersFromTheDefaults) {
    // The number 7 is the level that is printed as WARNING in the expected text below. It is the
    // only change, so every other member is left out of the output.
    qos_.logging.verbosity = 7;
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_DomainParticipantFactoryQos_to_string(&qos_, nullptr, &size), DDS_RETCODE_OK);
    std::string out(size, '\0');
    ASSERT_EQ(DDS_DomainParticipantFactoryQos_to_string(&qos_, out.data(), &size), DDS_RETCODE_OK);
    out.resize(size - 1);
    EXPECT_EQ(out,
              "<participant_factory_qos>\n"
              "    <logging>\n"
              "        <verbosity>WARNING</verbosity>\n"
              "    </logging>\n"
              "</participant_factory_qos>\n");
    // One character short: the needed size comes back.
    DDS_DomainParticipantFactoryQos base;
    DDS_DomainParticipantFactoryQos_initialize(&base);
    // The expected text has 121 characters, so size is 122 with the terminator. The call is told
    // 121, must refuse, and must write 122 back into shortSize so that a caller can retry with a
    // large enough buffer.
    DDS_UnsignedLong shortSize = size - 1;
    LogCapture log;
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    EXPECT_EQ(DDS_DomainParticipantFactoryQos_to_string_w_params(&qos_, out.data(), &shortSize, &base, &format),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(shortSize, size);
    EXPECT_TRUE(log.contains("buffer must be at least length 121"));
    DDS_DomainParticipantFactoryQos_finalize(&base);
}

TEST_F(FactoryQos, PrintAllWritesEveryMemberWithTwoAsComments) {
    // The base passed here is a marker asking for all members, not a value to compare with.
    // Resource limits and profile must then appear inside XML comments, which the searches check
    // by including the opening comment mark.
    const std::string all = text(DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL);
    EXPECT_NE(all.find("<entity_factory>"), std::string::npos) << all;
    EXPECT_NE(all.find("<!--\n    <resource_limits>"), std::string::npos) << all;
    EXPECT_NE(all.find("<!--\n    <profile>"), std::string::npos) << all;
    EXPECT_NE(all.find("<logging>"), std::string::npos) << all;
    EXPECT_NE(all.find("<monitoring>"), std::string::npos) << all;
    // The value equals its base, so no member is due, yet the standalone form must still write the
    // whole document frame around it.
    const std::string standalone = text(&DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT, DDS_BOOLEAN_TRUE);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the XML declaration.
    EXPECT_EQ(standalone.rfind("<?xml version=\"1.0\"?>\n", 0), 0u) << standalone;
    EXPECT_NE(standalone.find("<qos_profile name=\"QosProfile\">"), std::string::npos) << standalone;
    EXPECT_NE(standalone.find("</dds>\n"), std::string::npos) << standalone;
}

TEST_F(FactoryQos, DefaultValuePrintsNothingAndDifferenceIsReported) {
    LogCapture log;
    // Printing goes to the log, so a default value must leave the capture empty. This is checked
    // before the comparison below, which logs a message of its own.
    EXPECT_EQ(DDS_DomainParticipantFactoryQos_print(&qos_), DDS_RETCODE_OK);
    EXPECT_EQ(log.count(), 0u) << log.all();
    DDS_DomainParticipantFactoryQos other = DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;
    other.resource_limits.initial_objects_per_thread = 8;
    // An unequal comparison does more than return false: it logs the first policy found to differ,
    // here the resource limits with 8 in place of 1024.
    EXPECT_FALSE(DDS_DomainParticipantFactoryQos_equals(&qos_, &other));
    EXPECT_TRUE(
        log.contains("DDS_DomainParticipantFactoryQos_equals_w_params: DDS_SystemResourceLimitsQosPolicy unequal"));
}

// Adds a live factory to the QoS value. Any factory left by an earlier test is finalized first, so
// each test starts with a new one holding default QoS; TearDown removes it before the value is
// finalized, so that nothing set here reaches the next test.
class FactorySetQos : public FactoryQos {
protected:
    void SetUp() override {
        FactoryQos::SetUp();
        ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
        FactoryQos::TearDown();
    }
    DDS_DomainParticipantFactory *factory_ = nullptr;
};

TEST_F(FactorySetQos, InconsistentQosChangesNothing) {
    qos_.logging.max_files = 3;  // with an unlimited single file
    // This change is valid by itself. It rides along so that a set_qos which stored some members
    // before refusing would be noticed below.
    qos_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_INCONSISTENT_POLICY);
    EXPECT_TRUE(log.contains("ERROR: Inconsistent QoS\n"));
    EXPECT_TRUE(factory_->qos.entity_factory.autoenable_created_entities);
}

// What reaches the log output under the logger's verbosity as it stands
// (a LogCapture raises the verbosity and puts it back afterwards, which
// would hide a change).
class OutputCapture {
public:
    OutputCapture() {
        // The hook is a plain function pointer, so the object reaches it through the user
        // parameter. The object must therefore stay at its address until the destructor puts the
        // earlier hook and its parameter back.
        previous_ = OVXLog_setMessageHook(
            [](const OVXLogRecord *record, void *param) {
                static_cast<OutputCapture *>(param)->text_ += record->text;
                return 1;
            },
            this, &previousParam_);
    }
    ~OutputCapture() { OVXLog_setMessageHook(previous_, previousParam_, nullptr); }
    const std::string &text() const { return text_; }

private:
    std::string text_;
    OVXLogMessageHook previous_;
    // The initializer runs before the constructor body, so it cannot wipe the value that the hook
    // call stores there.
    void *previousParam_ = nullptr;
};

// Provokes a known error, a null factory, and looks for its text in the output. The result is
// false if the logger's present verbosity suppresses errors, which makes this a probe for an
// unwanted change of the logger.
bool errorsArePrinted() {
    OutputCapture output;
    DDS_DomainParticipantFactory_set_qos(nullptr, nullptr);
    return output.text().find("Bad parameter: self") != std::string::npos;
}

TEST_F(FactorySetQos, LoggingValuesOutsideTheirSetsAreRefused) {
    struct Row {
        const char *name;
        void (*change)(DDS_LoggingQosPolicy &);
    };
    const Row rows[] = {
        {"verbosity 12345", [](auto &l) { l.verbosity = 12345; }},
        {"verbosity -3", [](auto &l) { l.verbosity = -3; }},
        {"category 999", [](auto &l) { l.category = 999; }},
        {"print format 0x1234", [](auto &l) { l.print_format = 0x1234; }},
    };
    // Errors must be visible to begin with, or the same probe after each refused row would prove
    // nothing.
    ASSERT_TRUE(errorsArePrinted());
    DDS_DomainParticipantFactoryQos before;
    DDS_DomainParticipantFactoryQos_initialize(&before);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory_, &before), DDS_RETCODE_OK);
    for (const Row &row : rows) {
        DDS_DomainParticipantFactoryQos bad = DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;  // no owned memory
        // A valid change accompanies each bad logging value, so a partial store would make the
        // comparison with the earlier QoS fail.
        bad.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
        row.change(bad.logging);
        {
            // The block ends this capture, and so restores the previous hook, before the probe
            // below installs its own.
            OutputCapture output;
            EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &bad), DDS_RETCODE_INCONSISTENT_POLICY)
                << row.name;
            // The shared beginning of the message fits verbosity, category and print format alike,
            // so one search serves every row.
            EXPECT_NE(output.text().find("inconsistent QoS policy: logging"), std::string::npos)
                << row.name << ": " << output.text();
        }
        EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&factory_->qos, &before)) << row.name;
        EXPECT_TRUE(errorsArePrinted()) << row.name;
    }
    DDS_DomainParticipantFactoryQos_finalize(&before);
    // A rebuilt factory must also leave errors visible, which shows that no refused value outlived
    // the old one. The member has to be fetched again because finalizing ends the old instance.
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    factory_ = DDS_DomainParticipantFactory_get_instance();
    EXPECT_TRUE(errorsArePrinted());
}

// The limits follow 1024-object defaults to a maximum of 2048 while no worker exists, then 4096 is
// refused once one does, and 2048 with a different entity_factory is accepted again. Only a
// changed limit is refused, not a call that repeats the stored one.
TEST_F(FactorySetQos, ResourceLimitsAreFixedOnceTheWorkerFactoryExists) {
    qos_.resource_limits.max_objects_per_thread = 2048;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_OK);
    // Asking for a worker creates the worker factory, and from this point the resource limits are
    // fixed.
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory_), nullptr);
    qos_.resource_limits.max_objects_per_thread = 4096;
    qos_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_IMMUTABLE_POLICY);
        EXPECT_TRUE(log.contains("Trying to change immutable policy resource_limits.max_objects_per_thread"));
    }
    DDS_DomainParticipantFactoryQos stored;
    DDS_DomainParticipantFactoryQos_initialize(&stored);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory_, &stored), DDS_RETCODE_OK);
    EXPECT_EQ(stored.resource_limits.max_objects_per_thread, 2048);
    // The autoenable change sent with the refused limit must not have been stored either.
    EXPECT_TRUE(stored.entity_factory.autoenable_created_entities);
    // Other members may still change.
    qos_.resource_limits.max_objects_per_thread = 2048;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory_, &stored), DDS_RETCODE_OK);
    EXPECT_FALSE(stored.entity_factory.autoenable_created_entities);
    DDS_DomainParticipantFactoryQos_finalize(&stored);
}

TEST_F(FactorySetQos, NewLoggingConfiguresTheLogger) {
    KLUV_Config_Logger *logger = KLUV_Config_Logger_get_instance();
    // The logger is shared by the whole process and outlives the factory, so its API verbosity is
    // saved here and restored below; otherwise later tests would run with WARNING.
    const KLUV_Config_LogVerbosity saved =
        KLUV_Config_Logger_get_verbosity_by_category(logger, KLUV_CONFIG_LOG_CATEGORY_API);
    qos_.logging.verbosity = KLUV_CONFIG_LOG_VERBOSITY_WARNING;
    qos_.logging.category = KLUV_CONFIG_LOG_CATEGORY_API;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_OK);
    EXPECT_EQ(KLUV_Config_Logger_get_verbosity_by_category(logger, KLUV_CONFIG_LOG_CATEGORY_API),
              KLUV_CONFIG_LOG_VERBOSITY_WARNING);
    KLUV_Config_Logger_set_verbosity_by_category(logger, KLUV_CONFIG_LOG_CATEGORY_API, saved);
    // The print format was not saved beforehand, so it goes back to the default constant.
    KLUV_Config_Logger_set_print_format(logger, KLUV_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
    // A monitoring library cannot be loaded: enabling one fails and the
    // stored QoS keeps its monitoring.
    qos_.monitoring.enable = DDS_BOOLEAN_TRUE;
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_ERROR);
    // The failure comes from enabling the library and not from the consistency check, hence the
    // general error code; the stored value must still show monitoring off.
    EXPECT_FALSE(factory_->qos.monitoring.enable);
}

}  // namespace
