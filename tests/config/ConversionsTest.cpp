// Syslog conversions, versions and compliance masks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "dds_c/dds_c_kluv_config.h"
#include "support/LogCapture.h"

namespace {

// Each array is indexed by the input level. Syslog has levels 0 to 7, so the last entry, for 8,
// shows an out-of-range level ending up at 5 like level 7.
TEST(SyslogConversions, LevelsBothWays) {
    const KLUV_Config_LogLevel fromSyslog[] = {0, 1, 1, 1, 2, 3, 3, 5, 5};
    for (DDS_Long s = 0; s < 9; ++s) {
        EXPECT_EQ(KLUV_Config_LogLevel_from_syslog_level(s), fromSyslog[s]) << s;
    }
    // The way back is not an exact inverse: log levels 3 and 4 both become syslog 6, which
    // converts to 3. The entry for 6 lies past the highest level produced above and gives 7.
    const KLUV_Config_SyslogLevel toSyslog[] = {0, 3, 4, 6, 6, 7, 7};
    for (DDS_Long l = 0; l < 7; ++l) {
        EXPECT_EQ(KLUV_Config_SyslogLevel_from_log_level(l), toSyslog[l]) << l;
    }
}

// Verbosities are bit masks in which a higher level adds a bit. Several syslog masks share one log
// mask, for example 1, 7 and 15 all give 3.
TEST(SyslogConversions, VerbositiesBothWays) {
    struct Row {
        KLUV_Config_SyslogVerbosity syslog;
        KLUV_Config_LogVerbosity log;
    };
    // 100 is not a run of low bits like the others, and such a value maps to the fullest log mask,
    // 63.
    for (const Row &r : {Row{0, 0}, Row{1, 3}, Row{7, 3}, Row{15, 3}, Row{31, 7}, Row{63, 31}, Row{127, 31},
                         Row{255, 63}, Row{100, 63}}) {
        EXPECT_EQ(KLUV_Config_LogVerbosity_from_syslog_verbosity(r.syslog), r.log) << r.syslog;
    }
    // The irregular value here is 5, which likewise maps to the fullest syslog mask, 255.
    for (const Row &r : {Row{0, 0}, Row{15, 3}, Row{31, 7}, Row{127, 15}, Row{127, 31}, Row{255, 63}, Row{255, 5}}) {
        EXPECT_EQ(KLUV_Config_SyslogVerbosity_from_log_verbosity(r.log), r.syslog) << r.log;
    }
    // Round trip: syslog 63 becomes 31, which becomes 127.
    EXPECT_EQ(KLUV_Config_SyslogVerbosity_from_log_verbosity(KLUV_Config_LogVerbosity_from_syslog_verbosity(63)), 127u);
}

TEST(SyslogConversions, NamesInAnyCase) {
    KLUV_Config_SyslogVerbosity out = 0;
    EXPECT_TRUE(KLUV_Config_SyslogVerbosity_from_string(&out, "warning"));
    EXPECT_EQ(out, KLUV_CONFIG_SYSLOG_VERBOSITY_WARNING);
    EXPECT_TRUE(KLUV_Config_SyslogVerbosity_from_string(&out, "InFormational"));
    EXPECT_EQ(out, KLUV_CONFIG_SYSLOG_VERBOSITY_INFORMATIONAL);
    // Created just before the failing call, so the message searched for can only come from it.
    LogCapture log;
    EXPECT_FALSE(KLUV_Config_SyslogVerbosity_from_string(&out, "VERBOSE"));
    // A name that is not recognised leaves the output as the previous successful call set it.
    EXPECT_EQ(out, KLUV_CONFIG_SYSLOG_VERBOSITY_INFORMATIONAL);
    EXPECT_TRUE(log.contains("Unknown syslog verbosity: VERBOSE"));
}

TEST(Versions, FixedValuesAndOneText) {
    const DDS_ProductVersion_t *product = KLUV_Config_Version_get_product_version();
    EXPECT_EQ(product->major, 7);
    EXPECT_EQ(product->minor, 6);
    EXPECT_EQ(product->release, 0);
    EXPECT_EQ(product->revision, 0);
    const KLUV_Config_LibraryVersion_t *api = KLUV_Config_Version_get_api_version();
    EXPECT_EQ(api->major, 7);
    EXPECT_EQ(api->minor, 6);
    EXPECT_EQ(api->release, 0);
    EXPECT_EQ(api->build, 0);
    const char *text = KLUV_Config_Version_to_string();
    // Compares pointers, not text: repeated calls must return the same string.
    EXPECT_EQ(KLUV_Config_Version_to_string(), text);
    // The text is the core build number and the C library build string, separated by a newline.
    const std::string expected = std::string(KLUV_Config_Version_get_core_build_number_string()) +
                                 "\nKLUVC_BUILD_7.6.0.0_20250918T000000Z_OVX_REL";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(KLUV_Config_Version_get_core_version()->major, 7);
    LogCapture log;
    // Enabling the feature is refused, and the log has to mention it by name.
    EXPECT_FALSE(KLUV_Utility_enable_function_history(DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(log.contains("Function History feature"));
}

TEST(ComplianceMasks, SetReadAndLoadFromTheEnvironment) {
    // The masks are shared by the whole process, so their values are kept here and put back at the
    // end.
    const DDS_UnsignedLong xtypes = KLUV_Config_get_xtypes_compliance_mask();
    const DDS_UnsignedLong rpc = KLUV_Config_get_rpc_compliance_mask();
    // Two different values show that the masks are stored separately.
    KLUV_Config_set_xtypes_compliance_mask(0xA5);
    KLUV_Config_set_rpc_compliance_mask(0x5A);
    EXPECT_EQ(KLUV_Config_get_xtypes_compliance_mask(), 0xA5u);
    EXPECT_EQ(KLUV_Config_get_rpc_compliance_mask(), 0x5Au);
    setenv("KLUV_XTYPES_COMPLIANCE_MASK", "0x10", 1);
    setenv("KLUV_RCP_COMPLIANCE_MASK", "7", 1);
    // Numbers may be hexadecimal or decimal: "0x10" is read as 16 and "7" as 7.
    EXPECT_TRUE(KLUV_Config_load_compliance_masks());
    EXPECT_EQ(KLUV_Config_get_xtypes_compliance_mask(), 0x10u);
    EXPECT_EQ(KLUV_Config_get_rpc_compliance_mask(), 7u);
    // One value is not a number and the other is negative; both have to be rejected.
    setenv("KLUV_XTYPES_COMPLIANCE_MASK", "many", 1);
    setenv("KLUV_RCP_COMPLIANCE_MASK", "-3", 1);
    {
        LogCapture log;
        EXPECT_FALSE(KLUV_Config_load_compliance_masks());
        const std::string all = log.all();
        const std::size_t first = all.find("invalid value for env. variable 'KLUV_XTYPES_COMPLIANCE_MASK'.");
        const std::size_t second = all.find("invalid value for environment variable 'KLUV_RCP_COMPLIANCE_MASK'.");
        ASSERT_NE(first, std::string::npos) << all;
        ASSERT_NE(second, std::string::npos) << all;
        // Both messages must be present and in this order, so a bad first variable does not stop
        // the second from being examined.
        EXPECT_LT(first, second);
    }
    EXPECT_EQ(KLUV_Config_get_xtypes_compliance_mask(), 0x10u);  // unchanged by a bad value
    // The variables would otherwise remain set for later tests in the same process.
    unsetenv("KLUV_XTYPES_COMPLIANCE_MASK");
    unsetenv("KLUV_RCP_COMPLIANCE_MASK");
    KLUV_Config_set_xtypes_compliance_mask(xtypes);
    KLUV_Config_set_rpc_compliance_mask(rpc);
}

}  // namespace
