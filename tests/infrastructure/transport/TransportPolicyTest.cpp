// Transport selection, builtin transports, priority, unicast and multicast
// policies, and the multicast mapping.
#include <gtest/gtest.h>

#include <string>

#include "core/netio/Address.h"
#include "core/osapi/Heap.h"
#include "core/pres/qos/QosPolicyTransport.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "support/LogCapture.h"
#include "infrastructure/transport/TransportTestSupport.h"

namespace {

// The joined text may hold 127 characters, which leaves one of the 128 for the terminator. "b", a
// comma and 125 letters make 127 and fit; with 126 letters the text is 128 long and is refused.
TEST(AliasList, JoinsUpTo127Characters) {
    const std::string a125(125, 'a');
    const std::string a126(126, 'a');
    const std::string a127(127, 'a');
    const std::string a128(128, 'a');
    struct Case {
        std::initializer_list<const char *> aliases;
        DDS_ReturnCode_t rc;
        std::string text;
    };
    const Case cases[] = {
        {{"builtin.udpv4", "builtin.shmem"}, DDS_RETCODE_OK, "builtin.udpv4,builtin.shmem"},
        {{}, DDS_RETCODE_OK, ""},
        {{a127.c_str()}, DDS_RETCODE_OK, a127},
        {{a128.c_str()}, DDS_RETCODE_OUT_OF_RESOURCES, ""},
        {{"b", a125.c_str()}, DDS_RETCODE_OK, "b," + a125},
        {{"b", a126.c_str()}, DDS_RETCODE_OUT_OF_RESOURCES, ""},
        {{"b", nullptr}, DDS_RETCODE_BAD_PARAMETER, ""},
    };
    for (const auto &c : cases) {
        Strings aliases(c.aliases);
        // Starts with other text so that a refused join must be seen to leave an empty string
        // behind.
        DDS_TransportSelectionQosPolicy_AliasList list = "junk";
        LogCapture log;
        EXPECT_EQ(c.rc, DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(list, &aliases.seq));
        EXPECT_EQ(c.text, list);
        // The capacity message is expected for a null alias as well as for text that is too long,
        // so the return code is what tells the two apart.
        EXPECT_EQ(c.rc != DDS_RETCODE_OK,
                  log.contains("exceeded internal alias list capacity of 128 characters; using \"\""));
    }
}

// Aliases are matched without regard to case and with or without the "builtin." prefix. An unknown
// alias makes the call fail but keeps the bits found before it: {"udpv4", "tcpv4"} leaves 0x01.
TEST(TransportBuiltin, MaskFromAliases) {
    struct Case {
        std::initializer_list<const char *> aliases;
        bool ok;
        DDS_UnsignedLong mask;
    };
    const Case cases[] = {
        {{"UDPv4", "builtin.SHMEM"}, true, 0x03},
        {{"builtin.intra"}, true, 0x04},
        {{"udpv4_wan", "builtin.udpv6"}, true, 0x18},
        {{"udpv4", "tcpv4"}, false, 0x01},
        {{}, true, 0},
    };
    for (const auto &c : cases) {
        Strings aliases(c.aliases);
        // Starting from 0xff shows that the result replaces the old mask, even for an empty alias
        // list, which gives 0.
        DDS_TransportBuiltinKindMask mask = 0xff;
        LogCapture log;
        EXPECT_EQ(c.ok, DDS_TransportBuiltinQosPolicy_fromStringSeq(&mask, &aliases.seq) != 0);
        EXPECT_EQ(c.mask, mask);
        EXPECT_EQ(!c.ok, log.contains("Unknown built-in transport alias: tcpv4"));
    }
}

// Names come out in a fixed order that is not the order of the bits: 0x1b is 0x01 + 0x02 + 0x08 +
// 0x10, and UDPv4_WAN, the highest bit, is written second. The 0x04 bit that "builtin.intra" sets
// has no name here, so by itself it saves as MASK_NONE.
TEST(TransportBuiltin, SavesShortNames) {
    struct Case {
        DDS_UnsignedLong mask;
        const char *line;
    };
    const Case cases[] = {
        {0, "<mask>MASK_NONE</mask>"},        {0x03, "<mask>UDPv4 | SHMEM</mask>"},
        {0x0a, "<mask>SHMEM | UDPv6</mask>"}, {0x1b, "<mask>UDPv4 | UDPv4_WAN | SHMEM | UDPv6</mask>"},
        {0x04, "<mask>MASK_NONE</mask>"},
    };
    for (const auto &c : cases) {
        const DDS_TransportBuiltinQosPolicy policy{c.mask};
        // With a null base the policy is written in full; with a base equal to it, nothing is
        // written.
        EXPECT_EQ(
            std::string("<transport_builtin>\n    ") + c.line + "\n</transport_builtin>\n",
            savedText([&](OVXXMLSaveContext *ctx) { DDS_TransportBuiltinQosPolicy_save(&policy, nullptr, ctx); }));
        EXPECT_EQ(
            "", savedText([&](OVXXMLSaveContext *ctx) { DDS_TransportBuiltinQosPolicy_save(&policy, &policy, ctx); }));
    }
}

TEST(TransportPriorityAndSelection, Saves) {
    const DDS_TransportPriorityQosPolicy priority{-5};
    EXPECT_EQ("<transport_priority>\n    <value>-5</value>\n</transport_priority>\n",
              savedText([&](OVXXMLSaveContext *c) { DDS_TransportPriorityQosPolicy_save(&priority, nullptr, c); }));
    EXPECT_EQ("",
              savedText([&](OVXXMLSaveContext *c) { DDS_TransportPriorityQosPolicy_save(&priority, &priority, c); }));

    DDS_TransportSelectionQosPolicy selection;
    DDS_TransportSelectionQosPolicy_initialize(&selection);
    // An empty list still gets its enabled_transports tags when there is no base to compare with.
    EXPECT_EQ("<transport_selection>\n    <enabled_transports>\n    </enabled_transports>\n</transport_selection>\n",
              savedText([&](OVXXMLSaveContext *c) { DDS_TransportSelectionQosPolicy_save(&selection, nullptr, c); }));
    EXPECT_EQ(
        "", savedText([&](OVXXMLSaveContext *c) { DDS_TransportSelectionQosPolicy_save(&selection, &selection, c); }));

    DDS_TransportSelectionQosPolicy other;
    DDS_TransportSelectionQosPolicy_initialize(&other);
    assign(&selection.enabled_transports, {"a"});
    assign(&other.enabled_transports, {"a"});
    EXPECT_TRUE(DDS_TransportSelectionQosPolicy_equals(&selection, &other));
    // Equality of alias lists is case-sensitive, unlike the lookup that turns aliases into a mask.
    assign(&other.enabled_transports, {"A"});
    EXPECT_FALSE(DDS_TransportSelectionQosPolicy_equals(&selection, &other));
    DDS_TransportSelectionQosPolicy_finalize(&selection);
    DDS_TransportSelectionQosPolicy_finalize(&other);
}

// The alias checks shared by selection, unicast and multicast: the NULL
// pass runs over every alias before the empty pass.
TEST(AliasChecks, NullBeforeEmpty) {
    struct Case {
        std::initializer_list<const char *> aliases;
        const char *message;
    };
    const Case cases[] = {
        {{"a", nullptr, ""}, "(null string)"},
        {{"a", "", nullptr}, "(null string)"},
        {{"a", ""}, "(empty string)"},
        {{"a"}, nullptr},
    };
    // The same aliases go into a selection policy and into the one setting of a unicast policy, so
    // both checks must reach the same verdict. {"a", "", nullptr} must report the null although
    // the empty string comes earlier.
    for (const auto &c : cases) {
        DDS_TransportSelectionQosPolicy selection;
        DDS_TransportSelectionQosPolicy_initialize(&selection);
        assign(&selection.enabled_transports, c.aliases);
        DDS_TransportUnicastQosPolicy unicast;
        DDS_TransportUnicastQosPolicy_initialize(&unicast);
        // Room is made before the length is set; the element reference taken afterwards is valid
        // because the length now covers index 0.
        DDS_TransportUnicastSettingsSeq_set_maximum(&unicast.value, 1);
        DDS_TransportUnicastSettingsSeq_set_length(&unicast.value, 1);
        assign(&DDS_TransportUnicastSettingsSeq_get_reference(&unicast.value, 0)->transports, c.aliases);
        LogCapture log;
        EXPECT_EQ(c.message == nullptr, DDS_TransportSelectionQosPolicy_is_consistentI(&selection) != 0);
        EXPECT_EQ(c.message == nullptr, DDS_TransportUnicastQosPolicy_is_consistentI(&unicast) != 0);
        if (c.message != nullptr) {
            // A count of exactly one shows that the check stops at the first problem. The two
            // messages differ in their field name, so both can be counted in the same log.
            EXPECT_EQ(1u, log.count(std::string("enabled_transports ") + c.message));
            EXPECT_EQ(1u, log.count(std::string("value[i].transports ") + c.message));
        }
        DDS_TransportSelectionQosPolicy_finalize(&selection);
        DDS_TransportUnicastQosPolicy_finalize(&unicast);
    }
}

// A unicast policy with the given (transports, port) settings.
struct Unicast {
    // Elements are filled in place through references, after the sequence has its final size;
    // growing it later could move them.
    Unicast(std::initializer_list<std::pair<std::initializer_list<const char *>, DDS_Long>> settings) {
        DDS_TransportUnicastQosPolicy_initialize(&policy);
        DDS_TransportUnicastSettingsSeq_set_maximum(&policy.value, static_cast<DDS_Long>(settings.size()));
        DDS_TransportUnicastSettingsSeq_set_length(&policy.value, static_cast<DDS_Long>(settings.size()));
        DDS_Long i = 0;
        for (const auto &s : settings) {
            auto *e = DDS_TransportUnicastSettingsSeq_get_reference(&policy.value, i++);
            assign(&e->transports, s.first);
            e->receive_port = s.second;
        }
    }
    // Frees the alias strings and settings, so a test needs no cleanup even when it leaves early.
    ~Unicast() { DDS_TransportUnicastQosPolicy_finalize(&policy); }
    DDS_TransportUnicastQosPolicy policy;
};

// Unicast ports follow the RTPS formula 7400 + 250 * domain + 2 * participant + offset, with
// offset 10 for meta traffic and 11 for user traffic. Domain 1 and participant 1 give 7662 and
// 7663.
TEST(TransportUnicast, DefaultLocators) {
    TestConfigurator configurator;
    const auto &ports = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    PRESLocatorQosPolicy list{};
    struct Case {
        const char *name;
        // Held by pointer because a copied Unicast would finalize the same storage a second time.
        Unicast *policy;
        DDS_Boolean meta;
        DDS_Long max;
        DDS_ReturnCode_t rc;
        std::vector<DDS_UnsignedLong> ports;
        const char *message;
    };
    // Without settings, the locators of the enabled transports are used with computed ports; the
    // configurator yields three.
    Unicast empty{};
    // Port 0 asks for a computed port. Even with meta set, the expected value is the user port
    // 7663, not 7662, so a setting behaves differently from an empty policy here.
    Unicast userPort{{{}, 0}};
    Unicast explicitPort{{{"builtin.udpv4"}, 7777}};
    // The UDPv4 setting gives two locators where one is allowed. The first is kept, the rest is
    // dropped with a warning, and port 7001 does not appear; the call still succeeds.
    Unicast firstExceeds{{{"builtin.udpv4"}, 7000}, {{"builtin.shmem"}, 7001}};
    // The alias is well formed, but the configurator has no locator for it, which is an error and
    // not an empty success.
    Unicast noLocators{{{"builtin.udpv4_wan"}, 0}};
    // Both settings select the same transports and port, so the second one repeats the locators of
    // the first and three remain instead of six.
    Unicast emptyAdds{{{}, 7000}, {{}, 7000}};
    const std::string a128(128, 'a');
    // One alias of 128 characters exceeds the internal alias list, and that failure is passed on
    // as OUT_OF_RESOURCES.
    Unicast tooLong{{{a128.c_str()}, 0}};
    const Case cases[] = {
        {"participant", &empty, DDS_BOOLEAN_FALSE, 16, DDS_RETCODE_OK, {7663, 7663, 7663}, nullptr},
        {"meta", &empty, DDS_BOOLEAN_TRUE, 16, DDS_RETCODE_OK, {7662, 7662, 7662}, nullptr},
        {"receive_port 0", &userPort, DDS_BOOLEAN_TRUE, 16, DDS_RETCODE_OK, {7663, 7663, 7663}, nullptr},
        {"explicit port", &explicitPort, DDS_BOOLEAN_FALSE, 16, DDS_RETCODE_OK, {7777, 7777}, nullptr},
        {"first exceeds",
         &firstExceeds,
         DDS_BOOLEAN_FALSE,
         1,
         DDS_RETCODE_OK,
         {7000},
         "too many (> 1) unicast transport locators"},
        {"no locators", &noLocators, DDS_BOOLEAN_FALSE, 16, DDS_RETCODE_ERROR, {}, "no unicast locators for"},
        {"empty transports add nothing new",
         &emptyAdds,
         DDS_BOOLEAN_FALSE,
         16,
         DDS_RETCODE_OK,
         {7000, 7000, 7000},
         nullptr},
        {"alias list too long",
         &tooLong,
         DDS_BOOLEAN_FALSE,
         16,
         DDS_RETCODE_OUT_OF_RESOURCES,
         {},
         "!determine enabled transport plugins"},
    };
    // The cases share one list, so a failing case that expects no ports also proves that results
    // of the previous case are gone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(c.rc, DDS_TransportUnicastQosPolicy_to_default_locators(&c.policy->policy, &list, c.max, 1, 1, &ports,
                                                                          "", configurator.self, c.meta, nullptr));
        std::vector<DDS_UnsignedLong> got;
        for (DDS_Long i = 0; i < list.count; ++i) {
            got.push_back(list.locators[i].port);
        }
        EXPECT_EQ(c.ports, got);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    // A participant id of -1 is refused before the list is touched: the count stays 5, whereas the
    // failures in the table end with an empty list.
    list.count = 5;
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR,
              DDS_TransportUnicastQosPolicy_to_default_locators(&empty.policy, &list, 16, 1, -1, &ports, "",
                                                                configurator.self, DDS_BOOLEAN_FALSE, nullptr));
    EXPECT_EQ(5, list.count);
}

TEST(TransportUnicast, ComparisonCopyAndSave) {
    Unicast one{{{"a"}, 1}};
    Unicast two{{{"a"}, 1}, {{}, 2}};
    Unicast otherPort{{{"a"}, 3}};
    {
        LogCapture log;
        EXPECT_FALSE(DDS_TransportUnicastQosPolicy_is_equalI(&one.policy, &two.policy, DDS_BOOLEAN_TRUE));
        EXPECT_TRUE(log.contains("immutable policy sequence length"));
        // The lengths agree here, so the comparison gets as far as the elements and reports the
        // port, 1 against 3.
        EXPECT_FALSE(DDS_TransportUnicastQosPolicy_is_equalI(&one.policy, &otherPort.policy, DDS_BOOLEAN_TRUE));
        EXPECT_TRUE(log.contains("default_unicast value.receive_port"));
        Unicast empty{};
        // A null policy counts as equal to an empty one.
        EXPECT_TRUE(DDS_TransportUnicastQosPolicy_equals(nullptr, &empty.policy));
    }
    // The two policies differ in the port alone, yet the whole value is written: the base decides
    // whether the sequence is saved, not which of its fields are.
    EXPECT_EQ(
        "<unicast>\n"
        "    <value>\n"
        "        <element>\n"
        "            <transports>\n"
        "                <element>a</element>\n"
        "            </transports>\n"
        "            <receive_port>1</receive_port>\n"
        "        </element>\n"
        "    </value>\n"
        "</unicast>\n",
        savedText([&](OVXXMLSaveContext *c) {
            DDS_TransportUnicastQosPolicy_save("unicast", &one.policy, &otherPort.policy, c);
        }));
    EXPECT_EQ("", savedText([&](OVXXMLSaveContext *c) {
                  DDS_TransportUnicastQosPolicy_save("unicast", &one.policy, &one.policy, c);
              }));

    // A loaned destination too small for the source is reported, not
    // passed off as a copy.
    DDS_TransportUnicastQosPolicy loaned;
    DDS_TransportUnicastQosPolicy_initialize(&loaned);
    DDS_TransportUnicastSettings_t buffer[1];
    // The element must be initialized before it is lent, because the copy writes into its existing
    // transports sequence.
    DDS_TransportUnicastSettings_t_initialize(&buffer[0]);
    DDS_TransportUnicastSettingsSeq_loan_contiguous(&loaned.value, buffer, 0, 1);
    LogCapture log;
    // Two settings do not fit room for one. The refused copy leaves the length at 0, and the same
    // destination then accepts the policy with one setting.
    EXPECT_EQ(nullptr, DDS_TransportUnicastQosPolicy_copy(&loaned, &two.policy));
    EXPECT_EQ(0, DDS_TransportUnicastSettingsSeq_get_length(&loaned.value));
    EXPECT_EQ(&loaned, DDS_TransportUnicastQosPolicy_copy(&loaned, &one.policy));
    EXPECT_TRUE(DDS_TransportUnicastQosPolicy_equals(&loaned, &one.policy));
    EXPECT_EQ(nullptr, DDS_TransportUnicastQosPolicy_copy(&loaned, nullptr));
    // The loan ends first; after that the buffer's element and the now empty policy are finalized
    // separately.
    DDS_TransportUnicastSettingsSeq_unloan(&loaned.value);
    DDS_TransportUnicastSettings_t_finalize(&buffer[0]);
    DDS_TransportUnicastQosPolicy_finalize(&loaned);
}

// A multicast policy with (transports, address, port) settings.
struct Multicast {
    struct Setting {
        std::initializer_list<const char *> transports;
        const char *address;
        DDS_Long port;
    };
    // The kind defaults to automatic, so a test names it just where it matters.
    Multicast(std::initializer_list<Setting> settings, DDS_Long kind = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS) {
        DDS_TransportMulticastQosPolicy_initialize(&policy);
        policy.kind = kind;
        DDS_TransportMulticastSettingsSeq_set_maximum(&policy.value, static_cast<DDS_Long>(settings.size()));
        DDS_TransportMulticastSettingsSeq_set_length(&policy.value, static_cast<DDS_Long>(settings.size()));
        DDS_Long i = 0;
        for (const auto &s : settings) {
            auto *e = DDS_TransportMulticastSettingsSeq_get_reference(&policy.value, i++);
            assign(&e->transports, s.transports);
            // Duplicated because the policy frees the string when it is finalized. A null stays
            // null, which allows a setting without an address.
            e->receive_address = s.address != nullptr ? DDS_String_dup(s.address) : nullptr;
            e->receive_port = s.port;
        }
    }
    ~Multicast() { DDS_TransportMulticastQosPolicy_finalize(&policy); }
    DDS_TransportMulticastQosPolicy policy;
};

// The computed port is the RTPS user multicast port, 7400 + 250 * domain + 1, which is 8151 for
// domain 3. Unlike the unicast conversion, an empty list of settings gives success with no
// locators.
TEST(TransportMulticast, Locators) {
    TestConfigurator configurator;
    const auto &ports = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    PRESLocatorQosPolicy list{};
    struct Case {
        const char *name;
        Multicast *policy;
        DDS_Long max;
        DDS_ReturnCode_t rc;
        std::vector<DDS_UnsignedLong> ports;
        const char *message;
    };
    Multicast none{};
    Multicast computed{{{"builtin.udpv4"}, "239.255.0.1", 0}};
    Multicast explicitPort{{{}, "239.255.0.1", 7400}};
    // No aliases means that the enabled transports are tried; the explicit port case shows that
    // two locators result, so a maximum of 1 keeps one and logs the cut.
    Multicast twoTransports{{{}, "239.255.0.1", 0}};
    // Shared memory offers no multicast locator for this address, and a setting that ends up with
    // none is an error.
    Multicast unreachable{{{"builtin.shmem"}, "239.255.0.1", 0}};
    Multicast badAddress{{{}, "nowhere", 0}};
    const Case cases[] = {
        {"default", &none, 1, DDS_RETCODE_OK, {}, nullptr},
        {"port from domain 3", &computed, 4, DDS_RETCODE_OK, {8151}, nullptr},
        {"explicit port", &explicitPort, 4, DDS_RETCODE_OK, {7400, 7400}, nullptr},
        {"room for one", &twoTransports, 1, DDS_RETCODE_OK, {8151}, "too many (> 1) multicast transport locators"},
        {"unreachable", &unreachable, 4, DDS_RETCODE_ERROR, {}, "no multicast locators for: multicast address"},
        {"bad address", &badAddress, 4, DDS_RETCODE_ERROR, {}, "!determine multicast transport locators"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The conversion gets the settings sequence and not the policy, so the policy's kind plays
        // no part here.
        EXPECT_EQ(c.rc, DDS_TransportMulticastSettingsSeq_to_locators(&c.policy->policy.value, &list, c.max, 3, &ports,
                                                                      "", configurator.self, DDS_BOOLEAN_TRUE, nullptr,
                                                                      "caller"));
        std::vector<DDS_UnsignedLong> got;
        for (DDS_Long i = 0; i < list.count; ++i) {
            got.push_back(list.locators[i].port);
        }
        EXPECT_EQ(c.ports, got);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
}

TEST(TransportMulticast, ConsistencyLeavesPolicyAlone) {
    Multicast nullAddress{{{}, nullptr, 0}};
    EXPECT_TRUE(DDS_TransportMulticastQosPolicy_is_consistentI(&nullAddress.policy));
    // The check accepts a missing address and must not fill one in.
    EXPECT_EQ(nullptr, DDS_TransportMulticastSettingsSeq_get_reference(&nullAddress.policy.value, 0)->receive_address);

    // Parentheses are used because the kind is passed as a second constructor argument.
    Multicast unicastOnly({{{}, "239.1.1.1", 0}}, DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS);
    Multicast negative{{{}, "239.1.1.1", -1}};
    LogCapture log;
    // A unicast-only policy must not carry multicast settings, although the setting is valid in
    // itself.
    EXPECT_FALSE(DDS_TransportMulticastQosPolicy_is_consistentI(&unicastOnly.policy));
    EXPECT_TRUE(log.contains("kind ==  DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS but value has elements"));
    EXPECT_FALSE(DDS_TransportMulticastQosPolicy_is_consistentI(&negative.policy));
    EXPECT_TRUE(log.contains("value[i].receive_port<0"));
}

TEST(TransportMulticast, EqualsCopyAndSave) {
    Multicast one{{{}, "239.1.1.1", 0}};
    Multicast two{{{}, "239.1.1.1", 0}, {{}, "239.1.1.2", 0}};
    Multicast unicastOnly({{{}, "239.1.1.1", 0}}, DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS);
    {
        LogCapture log;
        // A difference in length is logged, while the difference in kind below gives the same
        // result silently.
        EXPECT_FALSE(DDS_TransportMulticastQosPolicy_equals(&one.policy, &two.policy));
        EXPECT_TRUE(log.contains("sequence length"));
    }
    {
        LogCapture log;
        EXPECT_FALSE(DDS_TransportMulticastQosPolicy_equals(&one.policy, &unicastOnly.policy));
        EXPECT_EQ(0u, log.count());
    }
    const std::string full = savedText([&](OVXXMLSaveContext *c) {
        DDS_TransportMulticastQosPolicy_save("multicast", &unicastOnly.policy, nullptr, c);
    });
    EXPECT_NE(std::string::npos, full.find("<receive_address>239.1.1.1</receive_address>"));
    EXPECT_NE(std::string::npos, full.find("<kind>DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS</kind>"));
    Multicast other{{{}, "239.1.1.9", 0}};
    const std::string diff = savedText([&](OVXXMLSaveContext *c) {
        DDS_TransportMulticastQosPolicy_save("multicast", &one.policy, &other.policy, c);
    });
    // With a base, value and kind are compared separately: the addresses differ and are written,
    // the kinds agree and are left out.
    EXPECT_NE(std::string::npos, diff.find("<value>"));
    EXPECT_EQ(std::string::npos, diff.find("<kind>"));
    // A kind without a known name cannot be written as XML, so the save has to raise the error
    // flag.
    one.policy.kind = 7;
    bool error = false;
    LogCapture log;
    savedText([&](OVXXMLSaveContext *c) { DDS_TransportMulticastQosPolicy_save("multicast", &one.policy, nullptr, c); },
              &error);
    EXPECT_TRUE(error);

    // A failed element copy is reported.
    DDS_TransportMulticastQosPolicy copy;
    DDS_TransportMulticastQosPolicy_initialize(&copy);
    // Makes the copy run out of memory partway. Setting 0 afterwards restores normal allocation,
    // and the retry shows that a destination left by a failed copy can be used again.
    OVXOsapiHeap_failAfter(2);
    EXPECT_EQ(nullptr, DDS_TransportMulticastQosPolicy_copy(&copy, &two.policy));
    OVXOsapiHeap_failAfter(0);
    EXPECT_EQ(&copy, DDS_TransportMulticastQosPolicy_copy(&copy, &two.policy));
    EXPECT_TRUE(DDS_TransportMulticastQosPolicy_equals(&copy, &two.policy));
    DDS_TransportMulticastQosPolicy_finalize(&copy);
}

// ---- Multicast mapping -----------------------------------------------------------

struct Mapping {
    struct Entry {
        const char *addresses;
        const char *topics;
        const char *dll;
        const char *function;
    };
    // Builds the sequence to its final size and fills the elements in place. Null and empty
    // strings are kept apart on purpose, since the consistency check treats them differently.
    explicit Mapping(std::initializer_list<Entry> entries) {
        DDS_TransportMulticastMappingQosPolicy_initialize(&policy);
        DDS_TransportMulticastMappingSeq_set_maximum(&policy.value, static_cast<DDS_Long>(entries.size()));
        DDS_TransportMulticastMappingSeq_set_length(&policy.value, static_cast<DDS_Long>(entries.size()));
        DDS_Long i = 0;
        for (const auto &e : entries) {
            auto *m = DDS_TransportMulticastMappingSeq_get_reference(&policy.value, i++);
            m->addresses = e.addresses != nullptr ? DDS_String_dup(e.addresses) : nullptr;
            m->topic_expression = e.topics != nullptr ? DDS_String_dup(e.topics) : nullptr;
            m->mapping_function.dll = e.dll != nullptr ? DDS_String_dup(e.dll) : nullptr;
            m->mapping_function.function_name = e.function != nullptr ? DDS_String_dup(e.function) : nullptr;
        }
    }
    // The policy frees the strings duplicated in the constructor, so they must not be literals.
    ~Mapping() { DDS_TransportMulticastMappingQosPolicy_finalize(&policy); }
    DDS_TransportMulticastMappingQosPolicy policy;
};

TEST(MulticastMapping, ChoosesAddress) {
    struct Case {
        const char *name;
        Mapping *mapping;
        const char *topic;
        DDS_ReturnCode_t rc;
        const char *address;
        const char *message;
    };
    // MD5("abc") summed as four little-endian words is 9535704010; modulo
    // 3 that is 1 (a sum wrapped to 32 bits would give 2).
    Mapping digest{{"239.0.0.1,239.0.0.2,239.0.0.3", "abc", nullptr, nullptr}};
    // The bracketed range also counts three addresses, so the same topic lands on the same index
    // as with the written-out list. The pattern "a*" matches the topic without changing the
    // choice.
    Mapping range{{"[239.0.0.1-239.0.0.3]", "a*", nullptr, nullptr}};
    // An expression is a comma-separated list of patterns; "ab*" matches here although "x" does
    // not. The second entry names the topic exactly, but the earlier entry takes precedence.
    Mapping firstWins{{"239.0.0.7", "x,ab*", nullptr, nullptr}, {"239.0.0.8", "abc", nullptr, nullptr}};
    // Without a function name the library is not needed, and the digest picks the address as
    // usual.
    Mapping dllOnly{{"239.0.0.1,239.0.0.2,239.0.0.3", "abc", "libnothing.so", nullptr}};
    Mapping missingLibrary{{"239.0.0.1", "abc", "libnothing_here.so", "choose"}};
    // The topic matches, but there are zero addresses to choose from, so the call fails.
    Mapping noAddresses{{"", "abc", nullptr, nullptr}};
    // The library can be loaded on Linux with glibc but lacks the symbol, which separates a failed
    // lookup from a failed load.
    Mapping missingFunction{{"239.0.0.1", "abc", "libc.so.6", "no_such_mapping_function"}};
    const Case cases[] = {
        {"digest", &digest, "abc", DDS_RETCODE_OK, "239.0.0.2", nullptr},
        {"range", &range, "abc", DDS_RETCODE_OK, "239.0.0.2", nullptr},
        {"first match", &firstWins, "abc", DDS_RETCODE_OK, "239.0.0.7", nullptr},
        {"dll without function", &dllOnly, "abc", DDS_RETCODE_OK, "239.0.0.2", nullptr},
        {"no match", &digest, "xyz", DDS_RETCODE_ERROR, nullptr, "Topic xyz does not match any topic_expression"},
        {"library missing", &missingLibrary, "abc", DDS_RETCODE_ERROR, nullptr,
         "Plugin shared library (libnothing_here.so)"},
        {"no addresses", &noAddresses, "abc", DDS_RETCODE_ERROR, nullptr, nullptr},
        {"function missing", &missingFunction, "abc", DDS_RETCODE_ERROR, nullptr,
         "Plugin's create function from library (no_such_mapping_function)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_TransportMulticastSettings_t settings;
        DDS_TransportMulticastSettings_t_initialize(&settings);
        LogCapture log;
        EXPECT_EQ(c.rc, DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(&c.mapping->policy,
                                                                                             c.topic, &settings));
        if (c.address != nullptr) {
            EXPECT_STREQ(c.address, settings.receive_address);
        } else {
            // A failure must leave the freshly initialized settings without an address.
            EXPECT_EQ(nullptr, settings.receive_address);
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
        DDS_TransportMulticastSettings_t_finalize(&settings);
    }
}

TEST(MulticastMapping, ConsistencyEqualityAndSave) {
    struct Case {
        Mapping::Entry entry;
        const char *message;
    };
    // With everything null the topic expression is the one reported, so it is checked ahead of the
    // addresses. An empty address string passes here, although choosing an address from it fails
    // in the test above. A range that runs from .9 down to .1 is refused, and strlen passes
    // because the symbol is looked up, not its signature.
    const Case cases[] = {
        {{"239.0.0.1", "a", "libnothing.so", nullptr}, nullptr},
        {{"", "a", nullptr, nullptr}, nullptr},
        {{nullptr, nullptr, nullptr, nullptr}, "topic_expression cannot be null"},
        {{nullptr, "a", nullptr, nullptr}, "addresses string cannot be null"},
        {{"239.0.0.9-239.0.0.1", "a", nullptr, nullptr}, "incorrect addresses string"},
        {{"239.0.0.1", "a", "libnothing_here.so", "f"}, "load plugin shared library library"},
        {{"239.0.0.1", "a", "libc.so.6", "no_such_mapping_function"}, "load plugin's create function from library"},
        {{"239.0.0.1", "a", "libc.so.6", "strlen"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message != nullptr ? c.message : "consistent");
        Mapping m{c.entry};
        LogCapture log;
        EXPECT_EQ(c.message == nullptr, DDS_TransportMulticastMappingQosPolicy_is_consistentI(&m.policy) != 0);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    // The first entries differ in nothing but the function name, null against "f", and that is
    // enough for inequality. The null addresses in the second entries check that comparing and
    // copying accept missing strings.
    Mapping a{{"239.0.0.1", "a", "lib.so", nullptr}, {nullptr, "b", nullptr, nullptr}};
    Mapping b{{"239.0.0.1", "a", "lib.so", "f"}, {nullptr, "b", nullptr, nullptr}};
    EXPECT_FALSE(DDS_TransportMulticastMappingQosPolicy_equals(&a.policy, &b.policy));
    DDS_TransportMulticastMappingQosPolicy copy;
    DDS_TransportMulticastMappingQosPolicy_initialize(&copy);
    ASSERT_EQ(&copy, DDS_TransportMulticastMappingQosPolicy_copy(&copy, &a.policy));
    EXPECT_TRUE(DDS_TransportMulticastMappingQosPolicy_equals(&copy, &a.policy));
    const std::string text =
        savedText([&](OVXXMLSaveContext *c) { DDS_TransportMulticastMappingQosPolicy_save(&copy, nullptr, c); });
    // Null strings are left out, but the mapping_function tags are written even when nothing
    // stands between them.
    EXPECT_EQ(
        "<multicast_mapping>\n"
        "    <value>\n"
        "        <element>\n"
        "            <addresses>239.0.0.1</addresses>\n"
        "            <topic_expression>a</topic_expression>\n"
        "            <mapping_function>\n"
        "                <dll>lib.so</dll>\n"
        "            </mapping_function>\n"
        "        </element>\n"
        "        <element>\n"
        "            <topic_expression>b</topic_expression>\n"
        "            <mapping_function>\n"
        "            </mapping_function>\n"
        "        </element>\n"
        "    </value>\n"
        "</multicast_mapping>\n",
        text);
    OVXOsapiHeap_failAfter(3);
    DDS_TransportMulticastMappingQosPolicy failed;
    DDS_TransportMulticastMappingQosPolicy_initialize(&failed);
    {
        LogCapture log;
        EXPECT_EQ(nullptr, DDS_TransportMulticastMappingQosPolicy_copy(&failed, &b.policy));
    }
    // Normal allocation returns before cleanup; the partly filled destination still has to be
    // finalized.
    OVXOsapiHeap_failAfter(0);
    DDS_TransportMulticastMappingQosPolicy_finalize(&failed);
    DDS_TransportMulticastMappingQosPolicy_finalize(&copy);
}

TEST(Addresses, ListsAndMulticastTest) {
    struct Case {
        const char *text;
        bool ok;
        DDS_UnsignedLong count;
        DDS_UnsignedLong index;
        const char *address;
    };
    // In the second case .0.250 to .0.255 gives six addresses and .1.0 to .1.4 five, 11 in total;
    // index 7 passes those six and lands on .1.1. An empty string is a valid list of none, but a
    // trailing comma is an error. IPv6 addresses may be listed but not given as a range. The full
    // IPv4 range would count 4294967296, one more than 32 bits can hold.
    const Case cases[] = {
        {"239.0.0.1, 239.0.0.2", true, 2, 1, "239.0.0.2"},
        {"[239.255.0.250-239.255.1.4]", true, 11, 7, "239.255.1.1"},
        {"ff02::1,239.0.0.1-239.0.0.2", true, 3, 0, "ff02::1"},
        {"", true, 0, 0, nullptr},
        {"239.0.0.1,", false, 0, 0, nullptr},
        {"ff02::1-ff02::2", false, 0, 0, nullptr},
        {"0.0.0.0-255.255.255.255", false, 0, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        DDS_UnsignedLong count = 99;
        EXPECT_EQ(c.ok, KLUV_Transport_get_number_of_addresses_in_string(&count, c.text));
        // The longest plain IPv6 text has 39 characters, plus the terminator.
        char buffer[40];
        if (c.ok) {
            EXPECT_EQ(c.count, count);
            // Indexes start at 0, so an index equal to the count lies one past the end and must be
            // refused. For the empty list that is index 0.
            EXPECT_FALSE(KLUV_Transport_get_address(buffer, sizeof(buffer), c.text, c.count));
        }
        if (c.address != nullptr) {
            ASSERT_TRUE(KLUV_Transport_get_address(buffer, sizeof(buffer), c.text, c.index));
            EXPECT_STREQ(c.address, buffer);
        }
    }
    struct Multicast {
        const char *address;
        bool multicast;
    };
    const Multicast addresses[] = {{"224.0.0.1", true}, {"255.255.255.255", false}, {"239.255.255.255", true},
                                   {"ff02::1", true},   {"ff00::", true},           {"::ffff:224.0.0.1", false},
                                   {"10.0.0.1", false}};
    for (const auto &a : addresses) {
        DDS_Octet bytes[16];
        ASSERT_TRUE(KLUV_Transport_Address_from_string(bytes, a.address)) << a.address;
        EXPECT_EQ(a.multicast, KLUV_Transport_Address_is_multicast(bytes)) << a.address;
    }
    DDS_Octet bytes[16];
    // An empty string is no address, even though it is a valid address list, and a dotted address
    // needs four parts.
    EXPECT_FALSE(KLUV_Transport_Address_from_string(bytes, ""));
    EXPECT_FALSE(KLUV_Transport_Address_from_string(bytes, "10.0.0"));
}

}  // namespace
