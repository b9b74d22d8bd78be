// A participant's stored builtin transport records (set before enabling,
// read into by the participant's properties, reported back), the transports
// made from properties, and the application's own transports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/netio/Configurator.h"
#include "core/netio/TransportPlugin.h"
#include "dds_c/dds_c.h"
#include "dds_c/dds_c_transport.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

// Checks how builtin transport records get from the application into installed transports, and how
// plug-ins are made straight from property lists. The fixture's tests create a participant that is
// not enabled, set and get its records, then in one case enable it and look at the transport its
// configurator holds. That order matters, because records can be set only before enabling. The
// fixture remembers its participants and deletes the remaining ones at teardown. The property
// tests need no participant: they call the create functions, compare class id and message size,
// and delete each plug-in themselves.
constexpr DDS_DomainId_t kDomain = 61;

using Properties = std::vector<std::pair<const char *, const char *>>;

struct ParticipantFixture : ::testing::Test {
    // Fetched anew for each test, as the framework builds a new fixture every time and the
    // teardown before it finalized the factory.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();

    // A participant that is not enabled yet, with the builtin transports of
    // mask and properties.
    DDS_DomainParticipant *make(DDS_TransportBuiltinKindMask mask, const Properties &properties = {}) {
        // Lives until make returns, so it covers the creation below.
        ddstest::FactoryAutoenableOff off;
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        qos.transport_builtin.mask = mask;
        for (const auto &[name, value] : properties) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, name, value, DDS_BOOLEAN_FALSE);
        }
        // The QoS and its property strings are finalized straight after, on success and on
        // failure.
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        // Only real participants are remembered; a null result is left for the test to assert on.
        if (p != nullptr) {
            made.push_back(p);
        }
        return p;
    }

    DDS_ReturnCode_t destroy(DDS_DomainParticipant *p) {
        // Forgotten before it is deleted, so teardown will not delete it a second time.
        made.erase(std::remove(made.begin(), made.end(), p), made.end());
        return DDS_DomainParticipantFactory_delete_participant(factory, p);
    }

    DDS_ReturnCode_t enable(DDS_DomainParticipant *p) { return DDS_Entity_enable(DDS_DomainParticipant_as_entity(p)); }

    OVXNetioTransportPlugin *installed(DDS_DomainParticipant *p, DDS_Long classId) {
        // Reads the participant's internal configurator, to see the transport that really runs and
        // not just the stored record.
        return OVXNetioConfigurator_getTransportPluginByClass(p->transports.configurator.netio_configurator, classId,
                                                              nullptr);
    }

    std::vector<DDS_DomainParticipant *> made;

    void TearDown() override {
        // destroy() takes the entry out of the list even if deletion fails, so the loop ends in
        // every case. The last participant made goes first.
        while (!made.empty()) {
            EXPECT_EQ(destroy(made.back()), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
};

using BuiltinTransportRecords = ParticipantFixture;

// A record is accepted only if its class id fits the kind it is passed for. Nine rows, each tried
// with set and then with get, make 18 calls that must agree on result and message.
TEST_F(BuiltinTransportRecords, KindAndClassChecks) {
    DDS_DomainParticipant *p = make(DDS_TRANSPORTBUILTIN_UDPv4);
    ASSERT_NE(p, nullptr);
    KLUV_Transport_UDPProperty udpv4 = KLUV_TRANSPORT_UDPV4_PROPERTY_DEFAULT;
    KLUV_Transport_UDPProperty udpv6 = KLUV_TRANSPORT_UDPV6_PROPERTY_DEFAULT;
    KLUV_Transport_ShmemProperty shmem = KLUV_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
    KLUV_Transport_ShmemProperty shmem510 = KLUV_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
    // Differs from shmem in nothing but the class id, so the class check alone decides between the
    // refused and the accepted row.
    shmem510.parent.classid = KLUV_TRANSPORT_CLASSID_SHMEM_510;
    KLUV_Transport_IntraProperty intra = KLUV_TRANSPORT_INTRA_PROPERTY_DEFAULT;
    struct Case {
        const char *name;
        DDS_DomainParticipant *participant;
        DDS_TransportBuiltinKindMask kind;
        // Points to the common first part of a UDP, shared-memory or intra record; the class id in
        // it tells which one it is.
        KLUV_Transport_ParentProperty *record;
        DDS_ReturnCode_t result;
        const char *logged;
    };
    // Kind 3 has two mask bits set, and a call handles one kind at a time. The row without a
    // record expects a shorter text than the others, and the same text serves for set and get.
    const Case cases[] = {
        {"no participant", nullptr, DDS_TRANSPORTBUILTIN_UDPv4, &udpv4.parent, DDS_RETCODE_BAD_PARAMETER,
         "participant_in must be  non-NULL"},
        {"no record", p, DDS_TRANSPORTBUILTIN_UDPv4, nullptr, DDS_RETCODE_BAD_PARAMETER, "must be  non-NULL"},
        {"two kinds at once", p, 3, &udpv4.parent, DDS_RETCODE_BAD_PARAMETER, "builtin_transport_kind_in is invalid"},
        {"a UDPv4 record for UDPv6", p, DDS_TRANSPORTBUILTIN_UDPv6, &udpv4.parent, DDS_RETCODE_PRECONDITION_NOT_MET,
         "Properties for transport 'udpv6' not correctly initialized"},
        // Class id 2 is UDPv6's on a participant of today's locator kinds: a
        // UDPv6-sized copy must not land in a shared-memory record.
        {"class 2 for shared memory", p, DDS_TRANSPORTBUILTIN_SHMEM, &shmem510.parent, DDS_RETCODE_PRECONDITION_NOT_MET,
         "'shmem' not correctly initialized"},
        {"UDPv4", p, DDS_TRANSPORTBUILTIN_UDPv4, &udpv4.parent, DDS_RETCODE_OK, nullptr},
        {"UDPv6", p, DDS_TRANSPORTBUILTIN_UDPv6, &udpv6.parent, DDS_RETCODE_OK, nullptr},
        {"shared memory", p, DDS_TRANSPORTBUILTIN_SHMEM, &shmem.parent, DDS_RETCODE_OK, nullptr},
        {"intra", p, DDS_TRANSPORTBUILTIN_INTRA, &intra.parent, DDS_RETCODE_OK, nullptr},
    };
    for (const Case &c : cases) {
        for (bool set : {true, false}) {
            // Captured anew for each call, so the message from set cannot pass for the one from
            // get.
            LogCapture log;
            const DDS_ReturnCode_t rc =
                set ? KLUV_Transport_Support_set_builtin_transport_property(c.participant, c.kind, c.record)
                    : KLUV_Transport_Support_get_builtin_transport_property(c.participant, c.kind, c.record);
            EXPECT_EQ(rc, c.result) << c.name << (set ? " (set)" : " (get)");
            if (c.logged != nullptr) {
                EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.all();
            }
        }
    }
}

// With the locator kinds of the 5.1.0 releases, class id 2 is shared
// memory's and UDPv6 has 5; the stored records say so from the start.
TEST_F(BuiltinTransportRecords, OldLocatorKindsGiveClassTwoToSharedMemory) {
    DDS_DomainParticipant *p =
        make(DDS_TRANSPORTBUILTIN_UDPv4, {{"dds.transport.use_510_compatible_locator_kinds", "true"}});
    ASSERT_NE(p, nullptr);
    KLUV_Transport_ShmemProperty shmem = KLUV_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
    // The getter checks the class id it is given before it fills the record, so the caller has to
    // state the expected one.
    shmem.parent.classid = 2;
    ASSERT_EQ(KLUV_Transport_Support_get_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_SHMEM, &shmem.parent),
              DDS_RETCODE_OK);
    EXPECT_EQ(shmem.parent.classid, 2);
    KLUV_Transport_UDPProperty udpv6 = KLUV_TRANSPORT_UDPV6_PROPERTY_DEFAULT;
    LogCapture log;
    // The record still has its default class id and is refused. Only that id changes before the
    // next call, which succeeds with 5.
    EXPECT_EQ(KLUV_Transport_Support_get_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv6, &udpv6.parent),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    udpv6.parent.classid = 5;
    ASSERT_EQ(KLUV_Transport_Support_get_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv6, &udpv6.parent),
              DDS_RETCODE_OK);
    EXPECT_EQ(udpv6.parent.classid, 5);
}

// The application's record is what the transport is made from; the
// participant's properties are read into it, and the getter reports the
// result. Strings and lists the application put in its record stay the
// application's: the participant neither frees nor changes them, also when
// a property replaces them and when enabling fails half-way (the record is
// then left as the application set it).
TEST_F(BuiltinTransportRecords, TransportsStartFromTheStoredRecordAndNeverFreeTheApplicationsStrings) {
    struct Case {
        const char *name;
        Properties properties;
        // Whether enabling the participant is expected to succeed.
        bool enables;
        // Whether the getter, asked after enabling, should report another list than the
        // application's.
        bool listReplaced;
    };
    // The third row reads a good list first and then "many", which is not a number. Its
    // listReplaced is false although "lo" was read, because a failed enable puts the application's
    // list back.
    const Case cases[] = {
        {"no properties", {}, true, false},
        {"a property replaces the list", {{"dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo"}}, true, true},
        {"setup fails after the list was replaced",
         {{"dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo"},
          {"dds.transport.UDPv4.builtin.parent.max_interface_count", "many"}},
         false,
         false},
    };
    for (const Case &c : cases) {
        DDS_DomainParticipant *p = make(DDS_TRANSPORTBUILTIN_UDPv4, c.properties);
        ASSERT_NE(p, nullptr) << c.name;
        // The strings and the array are writable locals of the loop body, so they outlive the
        // participant, which is destroyed before the body ends, and any change to them would show.
        std::string threadName = "appthr";
        std::string interfaceName = "127.0.0.1";
        char *interfaces[] = {interfaceName.data()};
        KLUV_Transport_UDPProperty record = KLUV_TRANSPORT_UDPV4_PROPERTY_DEFAULT;
        // Unlike the UDPv4 default of 65507, so it can be recognised in the record and in the
        // transport.
        record.parent.message_size_max = 4000;
        record.parent.thread_name_prefix = threadName.data();
        record.parent.allow_interfaces_list = interfaces;
        record.parent.allow_interfaces_list_length = 1;
        ASSERT_EQ(KLUV_Transport_Support_set_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv4, &record.parent),
                  DDS_RETCODE_OK)
            << c.name;
        KLUV_Transport_UDPProperty got = KLUV_TRANSPORT_UDPV4_PROPERTY_DEFAULT;
        ASSERT_EQ(KLUV_Transport_Support_get_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv4, &got.parent),
                  DDS_RETCODE_OK);
        // Comparing bytes includes the pointers: the getter hands back the application's own
        // pointers, not copies of what they point to.
        EXPECT_EQ(std::memcmp(&got, &record, sizeof(got)), 0) << c.name;

        {
            LogCapture log;
            // Any return code other than OK counts as a failed enable; the log is printed if the
            // outcome is not the expected one.
            EXPECT_EQ(enable(p) == DDS_RETCODE_OK, c.enables) << c.name << ": " << log.all();
        }
        ASSERT_EQ(KLUV_Transport_Support_get_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv4, &got.parent),
                  DDS_RETCODE_OK);
        EXPECT_EQ(got.parent.message_size_max, 4000) << c.name;
        // This compares addresses, not text: no property touches the prefix, so the very same
        // pointer must come back in all three cases.
        EXPECT_EQ(got.parent.thread_name_prefix, threadName.data()) << c.name;
        EXPECT_EQ(got.parent.allow_interfaces_list != interfaces, c.listReplaced) << c.name;
        ASSERT_EQ(got.parent.allow_interfaces_list_length, 1);
        EXPECT_STREQ(got.parent.allow_interfaces_list[0], c.listReplaced ? "lo" : "127.0.0.1") << c.name;
        if (c.enables) {
            OVXNetioTransportPlugin *udp = installed(p, KLUV_TRANSPORT_CLASSID_UDPv4);
            ASSERT_NE(udp, nullptr) << c.name;
            // The installed transport took its size from the stored record, as no property sets
            // one.
            EXPECT_EQ(udp->messageSizeMax, 4000) << c.name;
            LogCapture log;
            // The same record was accepted before enabling, so only the participant's state has
            // changed.
            EXPECT_EQ(
                KLUV_Transport_Support_set_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv4, &record.parent),
                DDS_RETCODE_PRECONDITION_NOT_MET);
            EXPECT_TRUE(log.contains("participant has already been enabled"));
            // The enabled check comes before the kind's.
            EXPECT_EQ(KLUV_Transport_Support_set_builtin_transport_property(p, 3, &record.parent),
                      DDS_RETCODE_PRECONDITION_NOT_MET);
        }
        // Destroyed before the strings are checked, so that a change made during deletion would be
        // noticed as well.
        EXPECT_EQ(destroy(p), DDS_RETCODE_OK) << c.name;
        EXPECT_EQ(threadName, "appthr") << c.name;
        // The array must still point to the application's own buffer, and the buffer must still
        // hold its text.
        EXPECT_EQ(interfaces[0], interfaceName.data()) << c.name;
        EXPECT_EQ(interfaceName, "127.0.0.1") << c.name;
    }
}

// ---- Transports made from properties ----

struct Created {
    const char *name;
    // The arguments are an address to fill, which these tests leave null, then the properties and
    // the prefix.
    KLUV_Transport_Plugin *(*create)(DDS_Octet *, const DDS_PropertyQosPolicy *, const char *);
    // With null, the property names stand alone, as in "parent.message_size_max".
    const char *prefix;
    Properties properties;
    DDS_Long classId;  // 0: refused
    DDS_Long messageSizeMax;
    // Looked at only when the plug-in is refused.
    const char *logged;
};

// Every plug-in is inspected after its property list has been finalized, so one that kept a
// pointer into the list would read freed memory.
TEST(TransportFromProperties, CreateFunctionsReadTheirPropertiesAndKeepNothingOfThem) {
    // The row with a prefix gives both 9000 under "my.udp" and 8000 without it; 9000 wins, so
    // unprefixed names are ignored once a prefix is given. The last two rows pass the same UDPv6
    // blocking name, which UDPv6 accepts and UDPv4 refuses. The interface list has blanks around
    // its names on purpose.
    const Created cases[] = {
        {"UDPv4 defaults", KLUV_Transport_UDPv4_create_from_properties_with_prefix, nullptr, {}, 1, 65507, nullptr},
        {"UDPv4 without a prefix",
         KLUV_Transport_UDPv4_create_from_properties_with_prefix,
         nullptr,
         {{"parent.message_size_max", "8000"}, {"parent.allow_interfaces", " lo , 127.0.0.1 "}},
         1,
         8000,
         nullptr},
        {"UDPv4 under a prefix",
         KLUV_Transport_UDPv4_create_from_properties_with_prefix,
         "my.udp",
         {{"my.udp.parent.message_size_max", "9000"}, {"parent.message_size_max", "8000"}},
         1,
         9000,
         nullptr},
        {"WAN", KLUV_Transport_UDPv4_WAN_create_from_properties_with_prefix, nullptr, {}, 0x01000001, 1400, nullptr},
        {"UDPv6 accepts its own blocking names",
         KLUV_Transport_UDPv6_create_from_properties_with_prefix,
         nullptr,
         {{"send_blocking", "KLUV_TRANSPORT_UDPV6_BLOCKING_NEVER"}},
         2,
         65487,
         nullptr},
        {"UDPv4 refuses UDPv6's blocking names",
         KLUV_Transport_UDPv4_create_from_properties_with_prefix,
         nullptr,
         {{"send_blocking", "KLUV_TRANSPORT_UDPV6_BLOCKING_NEVER"}},
         0,
         0,
         "UDPv4 Transport: Properties not properly set"},
    };
    for (const Created &c : cases) {
        DDS_PropertyQosPolicy properties;
        DDS_PropertyQosPolicy_initialize(&properties);
        for (const auto &[name, value] : c.properties) {
            DDS_PropertyQosPolicyHelper_add_property(&properties, name, value, DDS_BOOLEAN_FALSE);
        }
        LogCapture log;
        KLUV_Transport_Plugin *plugin = c.create(nullptr, &properties, c.prefix);
        // Finalized before the result is looked at, and ahead of the continue, so refused rows
        // release their properties too.
        DDS_PropertyQosPolicy_finalize(&properties);
        // Class id 0 marks a row that must be refused; there is no plug-in to delete then.
        if (c.classId == 0) {
            EXPECT_EQ(plugin, nullptr) << c.name;
            EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.all();
            continue;
        }
        ASSERT_NE(plugin, nullptr) << c.name << ": " << log.all();
        EXPECT_EQ(plugin->property.classId, c.classId) << c.name;
        EXPECT_EQ(plugin->messageSizeMax, c.messageSizeMax) << c.name;
        // The plug-in reads its interface lists whenever it lists its
        // addresses: long after the properties and what was read from them
        // are gone.
        DDS_Octet addresses[8][KLUV_TRANSPORT_ADDRESS_LENGTH];
        DDS_Long count = 0;
        EXPECT_TRUE(plugin->getReceiveAddresses(plugin, addresses, 8, &count, nullptr)) << c.name;
        OVXNetioTransportPlugin_delete(plugin, nullptr);
    }
}

// One property list serves every creation here and grows on the way, so the order of the steps
// matters: the bad value may be added only after the good creations.
TEST(TransportFromProperties, SharedMemoryAndTheUnprefixedForms) {
    DDS_PropertyQosPolicy properties;
    DDS_PropertyQosPolicy_initialize(&properties);
    DDS_PropertyQosPolicyHelper_add_property(&properties, "parent.message_size_max", "30000", DDS_BOOLEAN_FALSE);
    using Create = KLUV_Transport_Plugin *(*)(DDS_Octet *, const DDS_PropertyQosPolicy *);
    // These forms take no prefix, so they fit one function type and read the plain names.
    const std::pair<Create, DDS_Long> kinds[] = {{KLUV_Transport_UDPv4_create, 1},
                                                 {KLUV_Transport_UDPv4_WAN_create, 0x01000001},
                                                 {KLUV_Transport_UDPv6_create, 2}};
    for (const auto &[create, classId] : kinds) {
        KLUV_Transport_Plugin *plugin = create(nullptr, &properties);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->property.classId, classId);
        // 30000 comes from the shared list, which each of the three kinds must have read.
        EXPECT_EQ(plugin->messageSizeMax, 30000);
        OVXNetioTransportPlugin_delete(plugin, nullptr);
    }
    const DDS_ProductVersion_t old = {5, 0, 0, 0};
    KLUV_Transport_Plugin *shmem = KLUV_Transport_Shmem_create(nullptr, &properties, &old);
    ASSERT_NE(shmem, nullptr);
    EXPECT_EQ(shmem->property.classId, KLUV_TRANSPORT_CLASSID_SHMEM);
    EXPECT_EQ(shmem->messageSizeMax, 30000);
    OVXNetioTransportPlugin_delete(shmem, nullptr);
    // "big" is not a number, and this one bad value is enough to refuse the whole plug-in although
    // the message size in the list is still good.
    DDS_PropertyQosPolicyHelper_add_property(&properties, "receive_buffer_size", "big", DDS_BOOLEAN_FALSE);
    {
        LogCapture log;
        // The null result leaves nothing to delete.
        EXPECT_EQ(KLUV_Transport_Shmem_create(nullptr, &properties, nullptr), nullptr);
        EXPECT_TRUE(log.contains("Shared Memory Transport: Properties not properly set"));
    }
    // Only now, because the creation just above still read the list.
    DDS_PropertyQosPolicy_finalize(&properties);
}

}  // namespace
