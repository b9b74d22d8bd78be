// Transport encapsulation, locator filters and the multi-channel policy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/pres/qos/QosPolicyTransport.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "support/LogCapture.h"
#include "infrastructure/transport/TransportTestSupport.h"

namespace {

// An encapsulation policy of (aliases, identifiers) settings.
struct Encapsulation {
    // An empty alias list makes the setting a default that is not tied to one transport.
    struct Setting {
        std::initializer_list<const char *> aliases;
        std::vector<DDS_UnsignedShort> ids;
    };
    explicit Encapsulation(std::initializer_list<Setting> settings) {
        DDS_TransportEncapsulationQosPolicy_initialize(&policy);
        // Room is made before the length is set, because a sequence cannot grow past its maximum.
        // The elements are then filled in place through references.
        DDS_TransportEncapsulationSettingsSeq_set_maximum(&policy.value, static_cast<DDS_Long>(settings.size()));
        DDS_TransportEncapsulationSettingsSeq_set_length(&policy.value, static_cast<DDS_Long>(settings.size()));
        DDS_Long i = 0;
        for (const auto &s : settings) {
            auto *e = DDS_TransportEncapsulationSettingsSeq_get_reference(&policy.value, i++);
            assign(&e->transports, s.aliases);
            DDS_EncapsulationIdSeq_from_array(&e->encapsulations, s.ids.data(), static_cast<DDS_Long>(s.ids.size()));
        }
    }
    ~Encapsulation() { DDS_TransportEncapsulationQosPolicy_finalize(&policy); }
    DDS_TransportEncapsulationQosPolicy policy;
};

// Builds a zeroed locator with the given bytes at the end of its address: {10, 0, 0, 1} lands in
// bytes 12 to 15 and {1} in byte 15. The tail must not exceed 16 bytes, or the start index would
// wrap around. No identifiers are set, so the encapsulation count is 0.
OVXNetioLocator locator(DDS_Long kind, std::initializer_list<DDS_Octet> tail) {
    OVXNetioLocator l{};
    l.kind = kind;
    std::size_t i = 16 - tail.size();
    for (DDS_Octet b : tail) {
        l.address[i++] = b;
    }
    return l;
}

// Copies just the slots in use, so comparisons are not disturbed by what lies behind the count.
std::vector<DDS_UnsignedShort> ids(const OVXNetioLocator &l) {
    return std::vector<DDS_UnsignedShort>(l.encapsulations, l.encapsulations + l.encapsulationCount);
}

int dummyWorker;
// A non-null worker pointer for calls that take one. There is only an int behind it, so the code
// reached by these tests must not use it as a real worker.
REDAWorker *const kWorker = reinterpret_cast<REDAWorker *>(&dummyWorker);

TEST(TransportEncapsulation, WriterPropertiesInOrder) {
    TestConfigurator configurator;
    // The first setting names two transports and gives one property for each; the second has no
    // alias and gives a single default property. That makes three, in the order of the settings.
    Encapsulation policy{{{"builtin.udpv4", "builtin.shmem"}, {1, 7}}, {{}, {0}}};
    // Starts empty with no storage. The conversions below fill it again and again, and it is
    // finalized once at the end.
    PRESTransportEncapsulationQosPolicy core{0, 0, nullptr};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
                                  &policy.policy, &core, DDS_BOOLEAN_TRUE, configurator.self, kWorker));
    // Ends the test on a wrong count, since the lines below index the properties directly.
    ASSERT_EQ(3, core.count);
    EXPECT_EQ(3, core.maximum);
    // Class id 1 is UDPv4 and 0x01000000 is shared memory; the same numbers serve as locator kinds
    // in the reader test. The properties follow the order of the aliases within the setting.
    EXPECT_EQ(1, core.properties[0].plugin->property.classId);
    EXPECT_EQ(0x01000000, core.properties[1].plugin->property.classId);
    EXPECT_EQ(1, core.properties[2].isDefault);
    EXPECT_EQ(2, core.properties[0].encapsulationCount);
    EXPECT_EQ(7, core.properties[1].encapsulations[1]);

    // An unknown alias fails after the properties before it; an alias too
    // long for an alias list is refused rather than cut.
    const std::string longAlias = std::string("builtin.udpv4") + std::string(187, 'x');
    Encapsulation unknown{{{"builtin.udpv4"}, {1}}, {{"tcpv4"}, {1}}};
    // The alias is 200 characters long and begins with an installed alias, so the test needs the
    // message about its length and not merely a failed lookup.
    Encapsulation tooLong{{{longAlias.c_str()}, {1}}};
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
                                     &unknown.policy, &core, DDS_BOOLEAN_TRUE, configurator.self, kWorker));
    // The count drops from 3 to 1: the failed call has replaced the earlier result and keeps the
    // property converted before the unknown alias. A caller must not take a non-zero count as a
    // sign of success.
    EXPECT_EQ(1, core.count);
    EXPECT_TRUE(log.contains("transport with specified alias not found"));
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
                                     &tooLong.policy, &core, DDS_BOOLEAN_TRUE, configurator.self, kWorker));
    EXPECT_TRUE(log.contains("transport alias too long"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
                                             &policy.policy, &core, DDS_BOOLEAN_TRUE, nullptr, kWorker));
    EXPECT_TRUE(log.contains("Bad parameter: configuratorIn"));
    PRESTransportEncapsulationQosPolicy_finalize(&core);
}

TEST(TransportEncapsulation, ReaderLocators) {
    TestConfigurator configurator;
    const auto &ports = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    PRESLocatorQosPolicy unicast{};
    PRESLocatorQosPolicy multicast{};
    {
        // A setting without aliases applies to every locator.
        Encapsulation all{{{}, {1, 7}}};
        // The locators are built by hand, so the test controls exactly which kinds the setting can
        // match.
        unicast.count = 2;
        unicast.locators[0] = locator(1, {10, 0, 0, 1});
        unicast.locators[1] = locator(0x01000000, {1});
        multicast.count = 1;
        multicast.locators[0] = locator(1, {239, 0, 0, 1});
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
                      &all.policy, &unicast, 16, &multicast, 0, 0, &ports, "", configurator.self, kWorker));
        EXPECT_EQ((std::vector<DDS_UnsignedShort>{1, 7}), ids(unicast.locators[0]));
        EXPECT_EQ((std::vector<DDS_UnsignedShort>{1, 7}), ids(unicast.locators[1]));
        EXPECT_EQ((std::vector<DDS_UnsignedShort>{1, 7}), ids(multicast.locators[0]));
    }
    {
        // An aliased setting reaches only that transport's locators.
        Encapsulation udp{{{"builtin.udpv4"}, {6}}};
        unicast.count = 2;
        // Rebuilt from scratch because the block before left identifiers 1 and 7 in these slots,
        // which would hide whether shared memory was passed over.
        unicast.locators[0] = locator(1, {10, 0, 0, 1});
        unicast.locators[1] = locator(0x01000000, {1});
        // A count of 0 is enough to drop the multicast locator; its old contents stay in the array
        // unused.
        multicast.count = 0;
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
                      &udp.policy, &unicast, 16, &multicast, 0, 0, &ports, "", configurator.self, kWorker));
        EXPECT_EQ((std::vector<DDS_UnsignedShort>{6}), ids(unicast.locators[0]));
        EXPECT_TRUE(ids(unicast.locators[1]).empty());

        // With shared memory as the sole locator the UDPv4 setting matches nothing. That is
        // logged, but the call still returns OK.
        unicast.count = 1;
        unicast.locators[0] = locator(0x01000000, {1});
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_OK,
                  DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
                      &udp.policy, &unicast, 16, &multicast, 0, 0, &ports, "", configurator.self, kWorker));
        EXPECT_TRUE(log.contains("did not find locators for specified transport-encapsulation pair"));
    }
    {
        // An empty unicast list first receives the default locators; five
        // identifiers overflow a locator's four slots.
        Encapsulation five{{{}, {0, 1, 6, 7, 0xC000}}};
        // The count of 0 is what triggers the defaults; the locators left from the block above are
        // overwritten.
        unicast.count = 0;
        multicast.count = 0;
        LogCapture log;
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
                      &five.policy, &unicast, 16, &multicast, 1, 1, &ports, "", configurator.self, kWorker));
        // Two UDPv4 interfaces and shared memory, the same three as in the unicast locator test of
        // the discovery policy.
        ASSERT_EQ(3, unicast.count);
        // Domain 1, index 1: 7400 + 250 + 2 + 11. The offset 11 is for user traffic and makes the
        // port one higher than the discovery port 7662.
        EXPECT_EQ(7663u, unicast.locators[0].port);
        // The fifth identifier, 0xC000, is dropped and the first four keep their order; the call
        // succeeds all the same.
        EXPECT_EQ((std::vector<DDS_UnsignedShort>{0, 1, 6, 7}), ids(unicast.locators[0]));
        EXPECT_TRUE(log.contains("exceeded internal encapsulation sequence capacity of 4 encapsulation"));
    }
}

// Starts from two equal addresses, flips chosen bits in one byte and checks whether the comparison
// notices.
TEST(TransportEncapsulation, NetworkAddressMatch) {
    struct Case {
        // Number of address bits to ignore. Positive values ignore bits at the end, negative ones
        // bits at the start, 0 compares everything, and 128 or -128 compares nothing.
        DDS_Long bits;
        int differingByte;  // -1: none
        DDS_Octet mask;     // bits of that byte that differ
        bool equal;
    };
    // With 100 the first 28 bits count: bytes 0 to 2 and the upper half of byte 3, so flipping
    // 0x10 there is noticed and 0x08 is not. With -100 the last 28 bits count: the lower half of
    // byte 12 and bytes 13 to 15, so the two masks swap roles. With 32 the border falls between
    // bytes 11 and 12.
    const Case cases[] = {
        {32, 11, 0x01, false}, {32, 12, 0xff, true},    {100, 3, 0x10, false},  {100, 3, 0x08, true},
        {100, 2, 0x01, false}, {-100, 12, 0x08, false}, {-100, 12, 0x10, true}, {-100, 13, 0x80, false},
        {128, 0, 0xff, true},  {-128, 15, 0xff, true},  {0, 15, 0x01, false},   {0, -1, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        DDS_Octet network[16];
        std::memset(network, 0x5a, sizeof(network));
        OVXNetioLocator l{};
        std::memcpy(l.address, network, sizeof(network));
        if (c.differingByte >= 0) {
            // Exclusive-or flips just the bits in the mask, so the byte is sure to differ in those
            // and in no others.
            l.address[c.differingByte] ^= c.mask;
        }
        EXPECT_EQ(c.equal, DDS_TransportEncapsulationSettings_is_network_address_equal(network, c.bits, &l) != 0);
    }
}

TEST(TransportEncapsulation, ChecksComparisonsAndSave) {
    Encapsulation a{{{"builtin.udpv4"}, {0, 1}}};
    // Same length and alias as the first policy but a different second identifier, so a comparison
    // has to look inside the elements. The policy after it differs in length instead.
    Encapsulation otherId{{{"builtin.udpv4"}, {0, 7}}};
    Encapsulation two{{{"builtin.udpv4"}, {0, 1}}, {{}, {1}}};
    // Empty braces reach the initializer_list constructor with no settings, because the struct has
    // no default constructor.
    Encapsulation empty{};
    {
        LogCapture log;
        // Only a difference in length is logged. The block below finds a differing identifier and
        // expects the log to stay empty.
        EXPECT_FALSE(DDS_TransportEncapsulationQosPolicy_is_equalI(&a.policy, &two.policy));
        EXPECT_TRUE(log.contains("sequence length"));
    }
    {
        LogCapture log;
        EXPECT_FALSE(DDS_TransportEncapsulationQosPolicy_is_equalI(&a.policy, &otherId.policy));
        EXPECT_EQ(0u, log.count());
        // A null policy is equal to one without settings, so callers may pass nullptr for the
        // default.
        EXPECT_TRUE(DDS_TransportEncapsulationQosPolicy_equals(nullptr, &empty.policy));
    }
    // The form the XML reader takes: a "value" list of settings elements.
    EXPECT_EQ(
        "<encapsulation>\n"
        "    <value>\n"
        "        <element>\n"
        "            <transports>\n"
        "                <element>builtin.udpv4</element>\n"
        "            </transports>\n"
        "            <encapsulations>\n"
        "                <element>0</element>\n"
        "                <element>1</element>\n"
        "            </encapsulations>\n"
        "        </element>\n"
        "    </value>\n"
        "</encapsulation>\n",
        savedText(
            [&](OVXXMLSaveContext *c) { DDS_TransportEncapsulationQosPolicy_save(&a.policy, &otherId.policy, c); }));
    // Saving against itself writes nothing. In the text above, the whole settings list appears
    // even though just one identifier differs from the base, so identifier 0 is listed as well.
    EXPECT_EQ("", savedText([&](OVXXMLSaveContext *c) {
                  DDS_TransportEncapsulationQosPolicy_save(&a.policy, &a.policy, c);
              }));

    // The null alias comes last, after an empty one, and is still the problem reported.
    Encapsulation nulls{{{"a", "", nullptr}, {}}};
    LogCapture log;
    EXPECT_FALSE(DDS_TransportEncapsulationQosPolicy_is_consistentI(&nulls.policy));
    EXPECT_TRUE(log.contains("value[i].transports (null string)"));
    EXPECT_TRUE(DDS_TransportEncapsulationQosPolicy_is_consistentI(&empty.policy));

    DDS_TransportEncapsulationQosPolicy copy;
    DDS_TransportEncapsulationQosPolicy_initialize(&copy);
    // The destination starts without settings and has to grow to two, including their nested alias
    // and identifier lists.
    EXPECT_EQ(&copy, DDS_TransportEncapsulationQosPolicy_copy(&copy, &two.policy));
    EXPECT_TRUE(DDS_TransportEncapsulationQosPolicy_equals(&copy, &two.policy));
    EXPECT_EQ(nullptr, DDS_TransportEncapsulationQosPolicy_copy(&copy, nullptr));
    DDS_TransportEncapsulationQosPolicy_finalize(&copy);
}

// ---- Locator filters ---------------------------------------------------------

TEST(LocatorFilter, NamesCopiesAndEquality) {
    // The three policies cover the possible states of a filter name: a pointer to a built-in
    // constant, a string on the heap, and null.
    DDS_LocatorFilterQosPolicy builtin;
    DDS_LocatorFilterQosPolicy owned;
    DDS_LocatorFilterQosPolicy none;
    DDS_LocatorFilterQosPolicy_initialize(&builtin);
    DDS_LocatorFilterQosPolicy_initialize(&owned);
    DDS_LocatorFilterQosPolicy_initialize(&none);
    // Points at the shared constant and not at a copy. Copy and finalize have to recognise such a
    // pointer, because it must never be freed.
    builtin.filter_name = const_cast<char *>(DDS_SQLFILTER_NAME);
    owned.filter_name = DDS_String_dup("MyFilter");

    // A null name counts as the SQL filter, so these two are equal although their pointers differ.
    EXPECT_TRUE(DDS_LocatorFilterQosPolicy_equals(&none, &builtin));
    EXPECT_FALSE(DDS_LocatorFilterQosPolicy_equals(&owned, &builtin));
    ASSERT_EQ(&builtin, DDS_LocatorFilterQosPolicy_copy(&builtin, &none));
    // Compares addresses, not text: copying a null name over a built-in one leaves the constant in
    // place. The two names mean the same, as shown above.
    EXPECT_EQ(DDS_SQLFILTER_NAME, builtin.filter_name);
    ASSERT_EQ(&owned, DDS_LocatorFilterQosPolicy_copy(&owned, &none));
    // An owned name is cleared by the same copy, since keeping "MyFilter" would make the
    // destination differ from its source.
    EXPECT_EQ(nullptr, owned.filter_name);

    // An expression copy reuses a longer destination's buffer.
    DDS_LocatorFilter_t longer;
    DDS_LocatorFilter_t shorter;
    DDS_LocatorFilter_t_initialize(&longer);
    DDS_LocatorFilter_t_initialize(&shorter);
    longer.filter_expression = DDS_String_dup("x > 100000");
    shorter.filter_expression = DDS_String_dup("x > 1");
    // Remembered so that the check after the copy can compare addresses. Matching text alone would
    // not show that the ten-character buffer was kept for the five-character expression.
    char *buffer = longer.filter_expression;
    ASSERT_TRUE(DDS_LocatorFilter_t_copy(&longer, &shorter));
    EXPECT_EQ(buffer, longer.filter_expression);
    EXPECT_TRUE(DDS_LocatorFilter_t_equals(&longer, &shorter));
    DDS_LocatorFilter_t_finalize(&longer);
    DDS_LocatorFilter_t_finalize(&shorter);

    DDS_LocatorFilterQosPolicy_finalize(&builtin);
    DDS_LocatorFilterQosPolicy_finalize(&owned);
    DDS_LocatorFilterQosPolicy_finalize(&none);
}

TEST(LocatorFilter, FromCoreProperty) {
    PRESLocatorFilter items[2] = {};
    // Writable arrays, because the core structure holds a non-const pointer to the expression.
    char first[] = "x > 1";
    char second[] = "y < 22";
    items[0].expression = first;
    // sizeof counts the terminating zero, so the lengths are 6 and 7. The position checked in the
    // loaned buffer further down depends on this.
    items[0].expressionLength = sizeof(first);
    items[0].locators.count = 1;
    items[0].locators.locators[0] = locator(1, {239, 0, 0, 1});
    items[1].expression = second;
    items[1].expressionLength = sizeof(second);
    PRESLocatorFilterProperty property{2, 2, items, DDS_SQLFILTER_NAME};

    DDS_LocatorFilterQosPolicy policy;
    DDS_LocatorFilterQosPolicy_initialize(&policy);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&policy, &property));
    ASSERT_EQ(2, DDS_LocatorFilterSeq_get_length(&policy.locator_filters));
    EXPECT_STREQ("DDSSQL", policy.filter_name);
    EXPECT_STREQ("y < 22", DDS_LocatorFilterSeq_get_reference(&policy.locator_filters, 1)->filter_expression);
    EXPECT_EQ(1, DDS_LocatorSeq_get_length(&DDS_LocatorFilterSeq_get_reference(&policy.locator_filters, 0)->locators));

    PRESLocatorFilterProperty none{0, 0, nullptr, nullptr};
    // Uses the policy filled just above, so a length of 0 proves that an empty property clears
    // earlier filters and is not skipped.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&policy, &none));
    EXPECT_EQ(0, DDS_LocatorFilterSeq_get_length(&policy.locator_filters));

    // The two counts contradict each other, 1 against 2, and the conversion refuses the property
    // although the array does hold two items.
    PRESLocatorFilterProperty inconsistent{1, 2, items, nullptr};
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&policy, &inconsistent));
        EXPECT_TRUE(log.contains("not enough space to store DDS_LocatorFilterSeq"));
    }
    DDS_LocatorFilterQosPolicy_finalize(&policy);

    // A loaned buffer takes the expressions behind the filters, within its
    // capacity: three filters' worth of bytes hold two filters and their
    // expressions, two filters' worth do not.
    for (DDS_Long maximum : {3, 2}) {
        SCOPED_TRACE(maximum);
        std::vector<DDS_LocatorFilter_t> buffer(static_cast<std::size_t>(maximum));
        for (auto &f : buffer) {
            DDS_LocatorFilter_t_initialize(&f);
        }
        DDS_LocatorFilterQosPolicy loaned;
        DDS_LocatorFilterQosPolicy_initialize(&loaned);
        // Loaned with a length of 0, so the conversion sets the length itself within the given
        // maximum. The vector keeps ownership of the memory.
        DDS_LocatorFilterSeq_loan_contiguous(&loaned.locator_filters, buffer.data(), 0, maximum);
        LogCapture log;
        const DDS_ReturnCode_t rc = DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&loaned, &property);
        if (maximum == 3) {
            ASSERT_EQ(DDS_RETCODE_OK, rc);
            EXPECT_STREQ("y < 22", buffer[1].filter_expression);
            // The expressions are packed from the first unused filter on: "x > 1" takes 6 bytes at
            // the address of buffer[2], and "y < 22" follows directly. With a maximum of 2 there
            // is no unused filter left to hold these 13 bytes.
            EXPECT_EQ(reinterpret_cast<char *>(&buffer[2]) + sizeof(first), buffer[1].filter_expression);
        } else {
            EXPECT_EQ(DDS_RETCODE_ERROR, rc);
            EXPECT_TRUE(log.contains("not enough space in sequence"));
        }
        for (auto &f : buffer) {
            f.filter_expression = nullptr;  // points into the loaned buffer
            DDS_LocatorSeq_finalize(&f.locators);
        }
        // The loan is returned before the policy is finalized, so that the sequence does not try
        // to release memory that belongs to the vector.
        DDS_LocatorFilterSeq_unloan(&loaned.locator_filters);
        DDS_LocatorFilterQosPolicy_finalize(&loaned);
    }
}

// ---- Multi-channel -------------------------------------------------------------

TEST(MultiChannel, DefaultsNamesAndSave) {
    DDS_MultiChannelQosPolicy policy;
    DDS_MultiChannelQosPolicy_initialize(&policy);
    // An address comparison: the default name is the shared constant itself and not a copy.
    EXPECT_EQ(DDS_STRINGMATCHFILTER_NAME, policy.filter_name);
    EXPECT_EQ(
        "<multi_channel>\n    <channels>\n    </channels>\n    <filter_name>DDSSTRINGMATCH</filter_name>\n"
        "</multi_channel>\n",
        savedText([&](OVXXMLSaveContext *c) { DDS_MultiChannelQosPolicy_save(&policy, nullptr, c); }));

    // The channels are given priorities -1, 0 and 7 to cover both symbolic names and a plain
    // number in the saved text.
    DDS_ChannelSettingsSeq_set_maximum(&policy.channels, 3);
    DDS_ChannelSettingsSeq_set_length(&policy.channels, 3);
    const DDS_Long priorities[] = {-1, 0, 7};
    for (DDS_Long i = 0; i < 3; ++i) {
        auto *channel = DDS_ChannelSettingsSeq_get_reference(&policy.channels, i);
        channel->priority = priorities[i];
        // Allocated on the heap because the channel owns its expression, which is released when
        // the policy is finalized at the end.
        channel->filter_expression = DDS_String_dup("x > 3");
    }
    const std::string text =
        savedText([&](OVXXMLSaveContext *c) { DDS_ChannelSettingsSeq_save("channels", &policy.channels, nullptr, c); });
    EXPECT_NE(std::string::npos, text.find("<priority>PUBLICATION_PRIORITY_AUTOMATIC</priority>"));
    EXPECT_NE(std::string::npos, text.find("<priority>PUBLICATION_PRIORITY_UNDEFINED</priority>"));
    EXPECT_NE(std::string::npos, text.find("<priority>7</priority>"));
    // Present although no multicast settings were given to any channel.
    EXPECT_NE(std::string::npos, text.find("<multicast_settings>\n"));

    DDS_MultiChannelQosPolicy sql;
    DDS_MultiChannelQosPolicy_initialize(&sql);
    sql.filter_name = const_cast<char *>(DDS_SQLFILTER_NAME);
    DDS_MultiChannelQosPolicy pri;
    DDS_MultiChannelQosPolicy_initialize(&pri);
    pri.filter_name = const_cast<char *>(DDS_PRIFILTER_NAME);
    EXPECT_FALSE(DDS_MultiChannelQosPolicy_equals(&sql, &pri));
    // A null name stands for the SQL filter here too, even though a newly initialized policy names
    // the string match filter. The old value was a constant, so overwriting the pointer loses no
    // memory.
    pri.filter_name = nullptr;
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_equals(&sql, &pri));

    DDS_MultiChannelQosPolicy copy;
    DDS_MultiChannelQosPolicy_initialize(&copy);
    ASSERT_EQ(&copy, DDS_MultiChannelQosPolicy_copy(&copy, &sql));
    EXPECT_STREQ("DDSSQL", copy.filter_name);
    // The text is equal but the address is not, so the copy holds a string of its own. The locator
    // filter above kept the pointer to the constant instead.
    EXPECT_NE(DDS_SQLFILTER_NAME, copy.filter_name);
    // The second copy goes into a policy already in use: it has to replace the name from the first
    // copy and grow from no channels to three.
    ASSERT_EQ(&copy, DDS_MultiChannelQosPolicy_copy(&copy, &policy));
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_equals(&copy, &policy));
    {
        LogCapture log;
        // A null source returns nullptr and is logged; the destination can still be finalized
        // normally afterwards.
        EXPECT_EQ(nullptr, DDS_MultiChannelQosPolicy_copy(&copy, nullptr));
        EXPECT_TRUE(log.contains("bad parameter"));
    }
    DDS_MultiChannelQosPolicy_finalize(&copy);
    DDS_MultiChannelQosPolicy_finalize(&sql);
    DDS_MultiChannelQosPolicy_finalize(&pri);
    DDS_MultiChannelQosPolicy_finalize(&policy);
}

}  // namespace
