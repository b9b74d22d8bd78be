// Peer descriptors, default initial peers, the multicast receive addresses
// derived from them, the discovery policy's checks, saves and locators.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/pres/qos/QosPolicyTransport.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "support/LogCapture.h"
#include "infrastructure/transport/TransportTestSupport.h"

namespace {

// One row of the parser table: peer and limit go in, the other columns are expected results. The
// port is compared on every row, but kind, min, max and locator only where rc is DDS_RETCODE_OK,
// so a wrong value there in a malformed row goes unnoticed.
struct PeerCase {
    const char *peer;
    // Zero means no limit: "[4-9]@x" keeps 4 to 9 with 0 and becomes 4 to 6 with 6. A peer without
    // an '@' ignores the limit, so "x" with 2 still ends at 4, while "@x" ends at 2.
    DDS_Long limit;
    DDS_ReturnCode_t rc;
    // The parsed rows give 2 for a prefix that starts with lower-case "rtps", even "rtpsx", and 1
    // for the rest. Upper-case "RTPS" is not recognised and fails as a bad index.
    DDS_Long kind;
    DDS_Long min;
    DDS_Long max;
    // Stays -1 when no port was read. The 65535 row keeps its number although the parse is
    // refused, because 65534 is the highest port accepted.
    DDS_Long port;
    const char *locator;
};

TEST(PeerDescriptor, ParsesAsTabled) {
    // The index prefix sets the range: none gives 0 to 4, "2@" gives 0 to 2, "[3]@" gives 3 to 3,
    // and "[5-2]@" is kept reversed as written. 4294967297 would wrap to 1 in 32 bits and
    // 2147483648 is one above the largest signed 32-bit value, so both rows prove that overflow is
    // refused.
    const PeerCase cases[] = {
        {"builtin.udpv4://239.255.0.1", 0, DDS_RETCODE_OK, 1, 0, 4, -1, "builtin.udpv4://239.255.0.1"},
        {"4@builtin.udpv4://10.10.1.1", 0, DDS_RETCODE_OK, 1, 0, 4, -1, "builtin.udpv4://10.10.1.1"},
        {"2@udpv4://10.10.1.1", 0, DDS_RETCODE_OK, 1, 0, 2, -1, "udpv4://10.10.1.1"},
        {"[3]@10.10.1.1", 0, DDS_RETCODE_OK, 1, 3, 3, -1, "10.10.1.1"},
        {"[ 2 - 5 ]@shmem://", 0, DDS_RETCODE_OK, 1, 2, 5, -1, "shmem://"},
        {"[3-7]@shmem://", 0, DDS_RETCODE_OK, 1, 3, 7, -1, "shmem://"},
        {"+7@10.10.1.1", 0, DDS_RETCODE_OK, 1, 0, 7, -1, "10.10.1.1"},
        {"[5-2]@10.10.1.1", 0, DDS_RETCODE_OK, 1, 5, 2, -1, "10.10.1.1"},
        {"rtps@udpv4://10.10.1.1:7400", 0, DDS_RETCODE_OK, 2, 0, 4, 7400, "udpv4://10.10.1.1"},
        {"rtps@udpv4://10.0.0.1:65534", 0, DDS_RETCODE_OK, 2, 0, 4, 65534, "udpv4://10.0.0.1"},
        {"rtpsx@h:1", 0, DDS_RETCODE_OK, 2, 0, 4, 1, "h"},
        // Limits lower only the maximum of the range.
        {"3@x", 2, DDS_RETCODE_OK, 1, 0, 2, -1, "x"},
        {"[4-9]@x", 6, DDS_RETCODE_OK, 1, 4, 6, -1, "x"},
        {"[4-9]@x", 0, DDS_RETCODE_OK, 1, 4, 9, -1, "x"},
        {"x", 2, DDS_RETCODE_OK, 1, 0, 4, -1, "x"},
        {"@x", 2, DDS_RETCODE_OK, 1, 0, 2, -1, "x"},
        // Malformed.
        {"", 0, DDS_RETCODE_ERROR, 0, 0, 4, -1, ""},
        {"x@10.10.1.1", 0, DDS_RETCODE_BAD_PARAMETER, 1, 0, 4, -1, ""},
        {"user@example.com4://10.10.1.1", 0, DDS_RETCODE_BAD_PARAMETER, 1, 0, 4, -1, ""},
        {"[3x]@10.10.1.1", 0, DDS_RETCODE_BAD_PARAMETER, 1, 0, 4, -1, ""},
        {"[3-]@10.10.1.1", 0, DDS_RETCODE_BAD_PARAMETER, 1, 0, 4, -1, ""},
        {"3 4@10.10.1.1", 0, DDS_RETCODE_BAD_PARAMETER, 1, 0, 4, -1, ""},
        {"RTPS@h:1", 0, DDS_RETCODE_BAD_PARAMETER, 1, 0, 4, -1, ""},
        {"4294967297@x", 0, DDS_RETCODE_BAD_PARAMETER, 1, 0, 4, -1, ""},
        {"[1-2147483648]@x", 0, DDS_RETCODE_BAD_PARAMETER, 1, 0, 4, -1, ""},
        {"rtps@udpv4://10.0.0.1:65535", 0, DDS_RETCODE_BAD_PARAMETER, 2, 0, 4, 65535, ""},
        {"rtps@udpv4://10.0.0.1:-1", 0, DDS_RETCODE_BAD_PARAMETER, 2, 0, 4, -1, ""},
        {"rtps@udpv4://10.0.0.1:74x", 0, DDS_RETCODE_BAD_PARAMETER, 2, 0, 4, -1, ""},
        {"rtps@udpv4", 0, DDS_RETCODE_BAD_PARAMETER, 2, 0, 4, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.peer);
        // A capture for each row keeps a message logged by an earlier row from satisfying this
        // row's check.
        LogCapture log;
        // Starts zeroed, so a port of -1 after a failed parse must have been written by the
        // parser.
        DDS_DiscoveryPeerDescriptor d{};
        EXPECT_EQ(c.rc, DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&d, c.peer, c.limit));
        EXPECT_EQ(c.port, d.port);
        if (c.rc == DDS_RETCODE_OK) {
            EXPECT_EQ(c.kind, d.kind);
            EXPECT_EQ(c.min, d.participant_index_min);
            EXPECT_EQ(c.max, d.participant_index_max);
            EXPECT_STREQ(c.locator, d.locator);
            // The warning is expected exactly when a positive limit equals the resulting maximum:
            // "3@x" with limit 2 ends at 2 and warns, "x" with limit 2 ends at 4 and does not. A
            // new row whose own maximum already equals its limit would also be expected to warn.
            EXPECT_EQ(c.limit > 0 && c.max == c.limit, log.contains("out of range max participant index"));
        } else if (c.rc == DDS_RETCODE_BAD_PARAMETER) {
            EXPECT_TRUE(log.contains("peer descriptor") && log.contains(c.peer));
        } else {
            // Reached by any code other than OK and BAD_PARAMETER. In this table that is just the
            // empty string, so a row with a different error would need a branch of its own.
            EXPECT_TRUE(log.contains("empty peer descriptor"));
        }
    }
}

TEST(PeerDescriptor, LengthLimits) {
    LogCapture log;
    DDS_DiscoveryPeerDescriptor d{};
    // Leading blanks are accepted before the index, so 62 of them stretch the part before '@' to
    // 63 characters without changing its value of 1.
    const std::string index63 = std::string(62, ' ') + "1";
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&d, (index63 + "@x").c_str(), 0));
    // One more blank makes 64 characters. The result is DDS_RETCODE_ERROR, not the BAD_PARAMETER
    // that a malformed index gives.
    EXPECT_EQ(DDS_RETCODE_ERROR,
              DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&d, (" " + index63 + "@x").c_str(), 0));
    // 208 characters is the longest locator accepted; the next call adds one more and is refused
    // as a bad parameter.
    const std::string locator208(208, 'a');
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&d, locator208.c_str(), 0));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&d, (locator208 + "a").c_str(), 0));
    // The rtps form takes another path because a port must be split off, yet a locator of 209
    // characters is refused there too.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&d, ("rtps@" + locator208 + "a:1").c_str(), 0));
    EXPECT_TRUE(log.contains("locator string too long"));
}

// Runs body in a fresh working directory with KLUV_DISCOVERY_PEERS unset,
// restoring both afterwards.
class DefaultPeers : public ::testing::Test {
protected:
    // The peers file is looked up by a relative name, so an empty directory keeps a stray file
    // from changing the defaults. The process id in its name separates test processes that run at
    // the same time.
    void SetUp() override {
        // Must be read before the directory changes below, or TearDown would return to the
        // directory it is about to delete.
        saved_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() / ("kluv_peers_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        // The value is copied into a string because the pointer from getenv may not survive the
        // unsetenv below.
        if (const char *v = std::getenv("KLUV_DISCOVERY_PEERS")) {
            env_ = v;
            hadEnv_ = true;
        }
        unsetenv("KLUV_DISCOVERY_PEERS");
        DDS_DiscoveryQosPolicy_initialize(&policy);
    }
    void TearDown() override {
        DDS_DiscoveryQosPolicy_finalize(&policy);
        // The working directory is left before it is removed; some platforms refuse to delete the
        // current directory, and later tests would otherwise run in one that is gone.
        std::filesystem::current_path(saved_);
        std::filesystem::remove_all(dir_);
        if (hadEnv_) {
            setenv("KLUV_DISCOVERY_PEERS", env_.c_str(), 1);
        } else {
            unsetenv("KLUV_DISCOVERY_PEERS");
        }
    }
    // Initialized in SetUp and finalized in TearDown. A test may finalize and refill it in
    // between, but has to leave it in a state that can be finalized again.
    DDS_DiscoveryQosPolicy policy;

private:
    std::filesystem::path saved_;
    std::filesystem::path dir_;
    std::string env_;
    // Tells a variable that was set to an empty string from one that was not set, which env_ alone
    // cannot do.
    bool hadEnv_ = false;
};

// Each case sets up the variable and the file, asks for the default policy and compares both
// lists. The last case has both sources and shows that the variable wins and the file is not
// merged in.
TEST_F(DefaultPeers, FromVariableFileOrBuiltins) {
    struct Case {
        const char *variable;  // nullptr: not set
        const char *file;      // nullptr: no file
        std::vector<std::string> peers;
        std::vector<std::string> multicast;
    };
    const std::vector<Case> cases = {
        {nullptr,
         nullptr,
         {"builtin.udpv4://239.255.0.1", "builtin.udpv4://127.0.0.1", "builtin.shmem://"},
         {"builtin.udpv4://239.255.0.1"}},
        {"a,b,c", nullptr, {"a", "b", "c"}, {}},
        {"2@239.255.0.2,10.0.0.1", nullptr, {"2@239.255.0.2", "10.0.0.1"}, {"239.255.0.2"}},
        {"a,", nullptr, {"a", ""}, {}},
        {nullptr,
         "; peers of the test\n  udpv4://239.255.0.9 \n\n10.0.0.2,shmem:// ; local\n",
         {"udpv4://239.255.0.9", "10.0.0.2", "shmem://"},
         {"udpv4://239.255.0.9"}},
        {"10.0.0.3", "10.0.0.4\n", {"10.0.0.3"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.variable != nullptr ? c.variable : (c.file != nullptr ? c.file : "builtins"));
        if (c.variable != nullptr) {
            setenv("KLUV_DISCOVERY_PEERS", c.variable, 1);
        } else {
            unsetenv("KLUV_DISCOVERY_PEERS");
        }
        // Clears the file of the previous case; removing a file that does not exist is no error
        // here. The file has the same name as the variable.
        std::filesystem::remove("KLUV_DISCOVERY_PEERS");
        if (c.file != nullptr) {
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the policy code opens it.
            std::ofstream("KLUV_DISCOVERY_PEERS") << c.file;
        }
        // Releases the lists filled by the previous case before the policy is filled again.
        DDS_DiscoveryQosPolicy_finalize(&policy);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_get_default(&policy));
        EXPECT_EQ(c.peers, toVector(policy.initial_peers));
        EXPECT_EQ(c.multicast, toVector(policy.multicast_receive_addresses));
        EXPECT_EQ(DDS_BOOLEAN_TRUE, policy.accept_unknown_peers);
    }
}

TEST(DiscoveryPolicy, MulticastAddressesFromPeers) {
    DDS_StringSeq out = DDS_STRING_SEQUENCE_EMPTY;
    // An old entry in the destination shows that the result replaces the list and is not appended
    // to it.
    assign(&out, {"stale"});
    Strings peers{"udpv4://224.0.0.1", "255.255.255.255", "[1]@ff02::1", "rtps@239.1.2.3:7400", "bad@x", nullptr,
                  "builtin.shmem://",  "::ffff:224.0.0.1"};
    LogCapture log;
    DDS_DiscoveryQosPolicy_copy_multicast_addresses(&out, &peers.seq);
    EXPECT_EQ((std::vector<std::string>{"udpv4://224.0.0.1", "ff02::1", "239.1.2.3"}), toVector(out));
    DDS_StringSeq_finalize(&out);
}

TEST(DiscoveryPolicy, ConsistencyRules) {
    struct Case {
        std::initializer_list<const char *> transports;
        std::initializer_list<const char *> multicast;
        std::initializer_list<const char *> peers;
        const char *message;  // nullptr: consistent
    };
    // A plain array matters here: an initializer_list does not own its elements, and they live as
    // long as this array. Copying the cases into a std::vector could leave the lists dangling.
    // Among the rules, four multicast addresses pass and five fail, and {"", nullptr} reports the
    // null string although the empty one comes first.
    const Case cases[] = {
        {{}, {}, {}, nullptr},
        {{"udpv4"}, {"a", "b", "c", "d"}, {"x"}, nullptr},
        {{"udpv4", nullptr}, {}, {}, "enabled_transports (null string)"},
        {{"", nullptr}, {}, {}, "enabled_transports (null string)"},
        {{""}, {}, {}, "enabled_transports (empty string)"},
        {{}, {nullptr}, {}, "multicast_receive_addresses (null string)"},
        {{}, {""}, {}, "multicast_receive_addresses (empty string)"},
        {{}, {"a", "b", "c", "d", "e"}, {}, "multicast_receive_addresses length"},
        {{}, {}, {"x", nullptr}, "The initial_peers sequence cannot contain a null string."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message != nullptr ? c.message : "consistent");
        DDS_DiscoveryQosPolicy policy;
        DDS_DiscoveryQosPolicy_initialize(&policy);
        assign(&policy.enabled_transports, c.transports);
        assign(&policy.multicast_receive_addresses, c.multicast);
        assign(&policy.initial_peers, c.peers);
        // Created after the assignments, so that it holds just what the consistency check logs.
        LogCapture log;
        // Not an ASSERT, which would return at once and skip the finalize at the end of the loop
        // body.
        EXPECT_EQ(c.message == nullptr, DDS_DiscoveryQosPolicy_is_consistentI(&policy) != 0);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
        DDS_DiscoveryQosPolicy_finalize(&policy);
    }
}

TEST(DiscoveryPolicy, CopyEqualsAndSave) {
    DDS_DiscoveryQosPolicy a;
    DDS_DiscoveryQosPolicy b;
    DDS_DiscoveryQosPolicy_initialize(&a);
    DDS_DiscoveryQosPolicy_initialize(&b);
    assign(&a.initial_peers, {"1@x", "10.0.0.1"});
    assign(&a.enabled_transports, {"udpv4"});
    a.metatraffic_transport_priority = 3;
    // A successful copy returns the destination pointer; the null source further down returns
    // nullptr instead.
    ASSERT_EQ(&b, DDS_DiscoveryQosPolicy_copy(&b, &a));
    EXPECT_TRUE(DDS_DiscoveryQosPolicy_equals(&a, &b));
    // Save writes the first policy relative to the second, so two equal policies produce no text
    // at all, not even an empty element.
    EXPECT_EQ("", savedText([&](OVXXMLSaveContext *c) { DDS_DiscoveryQosPolicy_save(&a, &b, c); }));

    // One differing field is enough to bring out the whole discovery element. The peers are then
    // written although both policies hold the same list, while the equally unchanged transports
    // and priority are left out.
    b.accept_unknown_peers = DDS_BOOLEAN_FALSE;
    EXPECT_FALSE(DDS_DiscoveryQosPolicy_equals(&a, &b));
    const std::string text = savedText([&](OVXXMLSaveContext *c) { DDS_DiscoveryQosPolicy_save(&a, &b, c); });
    EXPECT_EQ(
        "<discovery>\n"
        "    <initial_peers>\n"
        "        <element>1@x</element>\n"
        "        <element>10.0.0.1</element>\n"
        "    </initial_peers>\n"
        "    <accept_unknown_peers>true</accept_unknown_peers>\n"
        "</discovery>\n",
        text);
    {
        LogCapture log;
        EXPECT_EQ(nullptr, DDS_DiscoveryQosPolicy_copy(&b, nullptr));
        EXPECT_TRUE(log.contains("Bad parameter: from"));
    }
    DDS_DiscoveryQosPolicy_finalize(&a);
    DDS_DiscoveryQosPolicy_finalize(&b);
}

TEST(DiscoveryPolicy, RtpsPeerScanStopsAtUnparsablePeer) {
    struct Case {
        std::initializer_list<const char *> peers;
        bool expected;
    };
    // The order of the peers decides. "1@x" parses, so the scan goes on to the rtps peer behind
    // it; "x@y" does not parse, so the scan ends with false although an rtps peer follows.
    const Case cases[] = {
        {{"rtps@udpv4://10.0.0.1:7400", "1@x"}, true},
        {{"1@x", "rtps@udpv4://10.0.0.1:7400"}, true},
        {{"x@y", "rtps@udpv4://10.0.0.1:7400"}, false},
        {{"1@x", "10.0.0.1"}, false},
    };
    for (const auto &c : cases) {
        DDS_DiscoveryQosPolicy policy;
        DDS_DiscoveryQosPolicy_initialize(&policy);
        assign(&policy.initial_peers, c.peers);
        LogCapture log;
        EXPECT_EQ(c.expected, DDS_DiscoveryQosPolicy_initialPeersContainsRtpsPeer(&policy, 0) != 0);
        DDS_DiscoveryQosPolicy_finalize(&policy);
    }
}

TEST(DiscoveryPolicy, UnicastLocators) {
    TestConfigurator configurator;
    DDS_DiscoveryQosPolicy policy;
    DDS_DiscoveryQosPolicy_initialize(&policy);
    PRESLocatorQosPolicy locators{};
    // Filled with junk so that the first call has to overwrite it. The policy, locators and
    // aliases are shared by all the calls below, so each one must also replace what the call
    // before it left behind.
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = "junk";

    // Domain 1, index 1: 7400 + 250 + 2 + 10.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_to_unicast_locators(&policy, &locators, aliases,
                                                                         &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 16,
                                                                         1, 1, configurator.self, nullptr));
    // With no enabled transports in the policy the alias list comes out empty, yet the locators of
    // all the installed transports are produced.
    EXPECT_STREQ("", aliases);
    ASSERT_EQ(3, locators.count);  // two UDPv4 interfaces and shared memory
    for (DDS_Long i = 0; i < locators.count; ++i) {
        EXPECT_EQ(7662u, locators.locators[i].port);
    }

    assign(&policy.enabled_transports, {"builtin.udpv4"});
    {
        LogCapture log;
        // The argument after the ports is the most locators wanted, followed by domain and
        // participant index. UDPv4 has two interfaces here, so a maximum of 1 drops the second
        // with a log message, and the call still succeeds.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_to_unicast_locators(&policy, &locators, aliases,
                                                                             &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS,
                                                                             1, 0, 0, configurator.self, nullptr));
        EXPECT_EQ(1, locators.count);
        EXPECT_STREQ("builtin.udpv4", aliases);
        EXPECT_TRUE(log.contains("too many (> 1) unicast transport locators"));
    }
    {
        LogCapture log;
        // This alias yields no locators, which counts as a logged success with a count of 0. The
        // "tcpv4" alias below makes the whole call fail.
        assign(&policy.enabled_transports, {"builtin.udpv4_wan"});
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_to_unicast_locators(&policy, &locators, aliases,
                                                                             &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS,
                                                                             16, 0, 0, configurator.self, nullptr));
        EXPECT_EQ(0, locators.count);
        EXPECT_TRUE(log.contains("no unicast locators for"));
    }
    {
        LogCapture log;
        assign(&policy.enabled_transports, {"tcpv4"});
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DiscoveryQosPolicy_to_unicast_locators(
                                         &policy, &locators, aliases, &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 16, 0,
                                         0, configurator.self, nullptr));
        EXPECT_TRUE(log.contains("!determine unicast transport locators"));
        // A participant index of -1 is refused as a broken precondition, and the alias list is
        // still left as an empty string.
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DiscoveryQosPolicy_to_unicast_locators(
                                         &policy, &locators, aliases, &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 16, 0,
                                         -1, configurator.self, nullptr));
        EXPECT_TRUE(log.contains("precondition not met"));
        EXPECT_STREQ("", aliases);
    }
    {
        LogCapture log;
        const std::string longAlias(128, 'a');
        assign(&policy.enabled_transports, {longAlias.c_str()});
        // An alias that does not fit gets its own return code, so a caller can tell lack of room
        // from the plain error for "tcpv4".
        EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES,
                  DDS_DiscoveryQosPolicy_to_unicast_locators(&policy, &locators, aliases,
                                                             &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 16, 0, 0,
                                                             configurator.self, nullptr));
        EXPECT_TRUE(log.contains("!determine enabled transport plugins"));
    }
    DDS_DiscoveryQosPolicy_finalize(&policy);
}

TEST(DiscoveryPolicy, MulticastLocators) {
    TestConfigurator configurator;
    DDS_DiscoveryQosPolicy policy;
    DDS_DiscoveryQosPolicy_initialize(&policy);
    PRESLocatorQosPolicy locators{};
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE];

    assign(&policy.enabled_transports, {"builtin.udpv4", "builtin.shmem"});
    // Three outcomes in one list: shared memory cannot carry multicast and is skipped, the second
    // address takes the one available locator, and the third is dropped. None of them makes the
    // call fail.
    assign(&policy.multicast_receive_addresses, {"builtin.shmem://239.255.0.1", "239.255.0.1", "239.255.0.2"});
    // Shared by all three calls; the checks stay distinct because each message looked for names a
    // different address.
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_to_multicast_locators(&policy, &locators, aliases,
                                                                           &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 1,
                                                                           configurator.self, nullptr));
    ASSERT_EQ(1, locators.count);
    // 7400 plus 250 for domain 1. A multicast port has no participant part, unlike the unicast
    // 7662.
    EXPECT_EQ(7650u, locators.locators[0].port);
    // An IPv4 address occupies the last four of the sixteen address bytes, so byte 12 holds its
    // first number.
    EXPECT_EQ(239, locators.locators[0].address[12]);
    EXPECT_TRUE(log.contains("None of the enabled transports can send to multicast peer builtin.shmem://"));
    EXPECT_TRUE(log.contains("Too many multicast locators (>1) for peer 239.255.0.2"));

    // An address no installed transport takes is skipped, not a failure.
    assign(&policy.multicast_receive_addresses, {"builtin.nosuch://239.255.0.3", "239.255.0.1"});
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_to_multicast_locators(&policy, &locators, aliases,
                                                                           &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 1,
                                                                           configurator.self, nullptr));
    ASSERT_EQ(1, locators.count);
    EXPECT_EQ(1, locators.locators[0].address[15]);
    EXPECT_TRUE(log.contains("multicast receive address builtin.nosuch://239.255.0.3 skipped")) << log.all();

    assign(&policy.multicast_receive_addresses, {"not an address"});
    // Text that is no address at all fails the call, in contrast to a well-formed address whose
    // transport is merely absent.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DiscoveryQosPolicy_to_multicast_locators(&policy, &locators, aliases,
                                                                              &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS,
                                                                              1, configurator.self, nullptr));
    EXPECT_TRUE(log.contains("Locators for multicast peer not an address."));
    DDS_DiscoveryQosPolicy_finalize(&policy);
}

TEST(BuiltinReaderLimits, ConsistencyAndSave) {
    // A consistent starting point in which -1 stands for unlimited. The values are given by
    // position, so they depend on the order of the fields in the struct.
    const DDS_BuiltinTopicReaderResourceLimits_t base = {64, -1, 64, -1, 1, -1, 1024, 0, 1024, 4, 256, 10, 1};
    struct Case {
        // A plain function pointer; the lambdas below convert to it only because they capture
        // nothing.
        void (*change)(DDS_BuiltinTopicReaderResourceLimits_t &);
        const char *message;
    };
    // Each case changes the base and leaves the rest alone. 1000000 initial samples pass because
    // the maximum is unlimited, but a maximum of 10 fails against the base's 64 initial samples.
    // For outstanding reads 1024 passes and 1025 fails. The two fragment fields accept even -7 and
    // -3.
    const Case cases[] = {
        {[](auto &l) { l.initial_samples = 1000000; }, nullptr},
        {[](auto &l) { l.max_samples = 0; }, "max_samples"},
        {[](auto &l) { l.max_samples = 10; }, "initial_samples and max_samples"},
        {[](auto &l) { l.initial_infos = 0; }, "initial_infos"},
        {[](auto &l) { l.max_infos = 1000001; }, "max_infos"},
        {[](auto &l) { l.max_outstanding_reads = 1025; }, "max_outstanding_reads"},
        {[](auto &l) { l.initial_outstanding_reads = 1024; }, nullptr},
        {[](auto &l) { l.max_samples_per_read = 0; }, "max_samples_per_read"},
        {[](auto &l) {
             l.max_fragments_per_sample = -7;
             l.initial_fragmented_samples = -3;
         },
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message != nullptr ? c.message : "consistent");
        auto limits = base;
        c.change(limits);
        LogCapture log;
        EXPECT_EQ(c.message == nullptr, DDS_BuiltinTopicReaderResourceLimits_is_consistent(&limits) != 0);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    auto changed = base;
    // Just the field that differs from the base is written, with -1 spelled as LENGTH_UNLIMITED.
    // Other fields that are -1 in both do not appear.
    changed.max_fragments_per_sample = -1;
    EXPECT_EQ("<limits>\n    <max_fragments_per_sample>LENGTH_UNLIMITED</max_fragments_per_sample>\n</limits>\n",
              savedText([&](OVXXMLSaveContext *c) {
                  DDS_BuiltinTopicReaderResourceLimits_save("limits", &changed, &base, c);
              }));
    EXPECT_EQ("", savedText([&](OVXXMLSaveContext *c) {
                  DDS_BuiltinTopicReaderResourceLimits_save("limits", &base, &base, c);
              }));
}

}  // namespace
