// Outside discovery plug-ins: loaded from a shared library named in the
// participant's properties (tests/domain/plugin), registered with its
// plug-in manager, told of the enabling and the deletion, deleted with the
// participant; a plug-in that cannot be loaded fails the enabling and
// leaves nothing behind.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "dds_c/dds_c_discovery_plugin.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "support/LogCapture.h"
#include "tests/domain/plugin/CountingDiscoveryPlugin.h"

namespace {

using Counts = CountingDiscoveryPluginCounts;

// Drives a counting plug-in library through the ways a participant can get discovery plug-ins: by
// library and function name, by function address, or by a direct registration. The fixture opens
// the same library and keeps a pointer to its counters, which go up as the participant calls the
// plug-ins and which the tests then compare. The properties have to be in qos_ before a
// participant is created from it, and participants have to be gone before TearDown, which expects
// a count of 0.
constexpr DDS_DomainId_t kDomain = 61;

class DiscoveryPlugins : public ::testing::Test {
protected:
    void SetUp() override {
        // Held by the test so that the counts outlive the participant's
        // own open and close of the library.
        library_ = dlopen(DDS_C_TEST_DISCOVERY_PLUGIN, RTLD_NOW);
        ASSERT_NE(library_, nullptr) << dlerror();
        // dlsym gives an untyped address, so the signature written here must match the function in
        // the library.
        auto get = reinterpret_cast<Counts *(*)()>(dlsym(library_, "CountingDiscoveryPlugin_counts"));
        ASSERT_NE(get, nullptr);
        // The counters live in the library, so this pointer must not be used after the dlclose in
        // TearDown.
        counts_ = get();
        *counts_ = Counts{};
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos_initialize(&qos_);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_);
    }
    void TearDown() override {
        DDS_DomainParticipantQos_finalize(&qos_);
        DDS_Long count = -1;
        EXPECT_EQ(DDS_DomainParticipantFactory_get_participant_count(factory_, &count), DDS_RETCODE_OK);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
        if (library_ != nullptr) {
            // Comes last, because deleting participants and their plug-ins still runs code of the
            // library.
            dlclose(library_);
        }
    }
    void add(const std::string &name, const std::string &value) {
        DDS_PropertyQosPolicyHelper_add_property(&qos_.property, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE);
    }
    // Entry prefix loaded from the test library through function.
    void fromLibrary(const std::string &prefix, const char *function) {
        // This is the file that SetUp opened. The loader maps it once and counts its openings, so
        // the participant's plug-ins raise the very counters the test reads.
        add(prefix + ".library", DDS_C_TEST_DISCOVERY_PLUGIN);
        add(prefix + ".create_function", function);
    }
    // Gives the address as decimal text, the form in which a create_function_ptr property takes
    // it.
    std::string addressOf(const char *function) {
        char text[32];
        std::snprintf(text, sizeof(text), "%" PRIuPTR, reinterpret_cast<std::uintptr_t>(dlsym(library_, function)));
        return text;
    }

    void *library_ = nullptr;
    Counts *counts_ = nullptr;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipantQos qos_;
};

TEST_F(DiscoveryPlugins, LoadedFromALibraryAndCalledThroughTheParticipantsLife) {
    add("dds.discovery.endpoint.load_plugins", "dds.discovery.endpoint.counting");
    fromLibrary("dds.discovery.endpoint.counting", "CountingDiscoveryPlugin_create_endpoint");
    add("dds.discovery.participant.load_plugins", "dds.discovery.participant.counting");
    fromLibrary("dds.discovery.participant.counting", "CountingDiscoveryPlugin_create_participant");
    // The plug-in's own settings are no names this library knows.
    add("dds.participant.property_validation_action", "1");
    add("dds.discovery.participant.counting.setting", "on");
    // Discovery prefixes match case-sensitively.
    add("dds.discovery.participant.COUNTING.other", "x");
    qos_.participant_name.name = DDS_String_dup("plugged");
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant_disabled(factory_, kDomain, &qos_, nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(counts_->created, 0);  // plug-ins exist from enabling on
    ASSERT_EQ(DDS_DomainParticipant_enable(p), DDS_RETCODE_OK);
    // One plug-in is of the endpoint kind and one of the participant kind, so 2 means that both
    // were reached and 1 that just one was.
    EXPECT_EQ(counts_->created, 2);
    EXPECT_EQ(counts_->registered, 2);
    EXPECT_EQ(counts_->local_enabled, 2);
    EXPECT_STREQ(counts_->participant_name, "plugged");
    EXPECT_EQ(counts_->saw_participant_ptr, 1);  // the endpoint plug-in only
    EXPECT_EQ(counts_->saw_validation_action, 2);
    EXPECT_EQ(counts_->saw_prefix, 2);
    // The setting property was added under the participant plug-in's prefix alone.
    EXPECT_EQ(counts_->saw_own_property, 1);
    EXPECT_EQ(KLUV_Discovery_Support_get_num_registered_endpoint_plugins(p), 1);
    EXPECT_EQ(DDS_DomainParticipant_enable(p), DDS_RETCODE_OK);  // nothing loaded twice
    EXPECT_EQ(counts_->created, 2);
    // Copied now, since the participant is gone by the time its key is compared.
    const MIGRtpsGuid guid = p->guid;
    EXPECT_EQ(counts_->local_deleted, 0);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    EXPECT_EQ(counts_->local_deleted, 2);
    EXPECT_EQ(counts_->deleted, 2);
    // The key passed on deletion is the participant's GUID in four words: the host id comes first
    // and the object id last.
    EXPECT_EQ(counts_->deleted_key.value[0], guid.hostId);
    EXPECT_EQ(counts_->deleted_key.value[3], guid.objectId);
}

TEST_F(DiscoveryPlugins, AtMostEightOfAKindFromTheirAddresses) {
    std::string list;
    const std::string address = addressOf("CountingDiscoveryPlugin_create_endpoint");
    // Nine entries, one more than the limit, with prefixes e0 to e8. They share one create
    // function, which is called once for each entry that is loaded.
    for (int i = 0; i < 9; ++i) {
        const std::string prefix = "dds.discovery.endpoint.e" + std::to_string(i);
        list += (i == 0 ? "" : ",") + prefix;
        add(prefix + ".create_function_ptr", address);
    }
    add("dds.discovery.endpoint.load_plugins", list);
    LogCapture log;
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos_, nullptr, 0);
    // Going over the limit is logged but is no failure: the participant is created and works with
    // eight plug-ins.
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(log.contains("Only allowed number of plugins (8) will be loaded")) << log.all();
    EXPECT_EQ(counts_->created, 8);
    EXPECT_EQ(KLUV_Discovery_Support_get_num_registered_endpoint_plugins(p), 8);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    EXPECT_EQ(counts_->deleted, 8);
}

// A plug-in that cannot be loaded fails the creation (which enables), with
// its message; what was loaded before it is deleted again.
TEST_F(DiscoveryPlugins, APluginThatCannotBeLoadedFailsTheCreationAndLeavesNothing) {
    struct Case {
        const char *suffix;
        std::string value;
        const char *message;
    };
    const std::string bad = "dds.discovery.participant.bad";
    // The cases stop the loading at successive points: the library cannot be opened, the function
    // is not in it, the function runs but yields no plug-in, the address is not a number, and
    // finally neither a library nor an address is given, so that the missing library property is
    // named in the message.
    const Case cases[] = {
        {".library", "libdds_c_no_such_plugin.so", "Library libdds_c_no_such_plugin.so"},
        {".create_function", "CountingDiscoveryPlugin_no_such_function",
         "Pointer to discovery plugin create function from library"},
        {".create_function", "CountingDiscoveryPlugin_create_none", "Custom discovery plugin"},
        {".create_function_ptr", "not-an-address", "Discovery plugin create function pointer from property"},
        {".other", "x", "Discovery plugin library: dds.discovery.participant.bad.library"},
    };
    LogCapture log;
    for (const Case &c : cases) {
        // Starts each case from a clean QoS without the properties of the one before. SetUp
        // initialized qos_ for the first round, and TearDown finalizes what the last one leaves.
        DDS_DomainParticipantQos_finalize(&qos_);
        DDS_DomainParticipantQos_initialize(&qos_);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_);
        add("dds.discovery.endpoint.load_plugins", "dds.discovery.endpoint.good");
        fromLibrary("dds.discovery.endpoint.good", "CountingDiscoveryPlugin_create_endpoint");
        add("dds.participant.property_validation_action", "1");
        add("dds.discovery.participant.load_plugins", bad);
        // A function name is looked up in a library, so these two cases need a good one to get as
        // far as the function.
        if (std::strcmp(c.suffix, ".create_function") == 0) {
            add(bad + ".library", DDS_C_TEST_DISCOVERY_PLUGIN);
        }
        add(bad + c.suffix, c.value);
        // Without this a message left from an earlier case could satisfy the checks below.
        log.clear();
        *counts_ = Counts{};
        EXPECT_EQ(DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos_, nullptr, 0), nullptr)
            << c.suffix << "=" << c.value;
        EXPECT_TRUE(log.contains(c.message)) << c.suffix << "\n" << log.all();
        EXPECT_TRUE(log.contains("load participant-discovery plugins")) << c.suffix;
        // The endpoint plug-ins are loaded before the participant plug-ins, so the good one is
        // already registered when the bad one fails. It has to be deleted again without having
        // been told of an enabling.
        EXPECT_EQ(counts_->registered, 1) << c.suffix;
        EXPECT_EQ(counts_->deleted, 1) << c.suffix;
        EXPECT_EQ(counts_->local_enabled, 0) << c.suffix;
    }
    // Nothing is left of the refused participants.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant(factory_, kDomain), nullptr);
}

TEST_F(DiscoveryPlugins, TheApplicationRegistersItsOwnOnADisabledParticipantOnly) {
    auto create = reinterpret_cast<KLUV_Discovery_ParticipantPlugin *(*)(const DDS_PropertyQosPolicy *)>(
        dlsym(library_, "CountingDiscoveryPlugin_create_participant"));
    ASSERT_NE(create, nullptr);
    // Made by calling the library directly, so the plug-in belongs to the test and not to a
    // participant.
    KLUV_Discovery_ParticipantPlugin *plugin = create(&qos_.property);
    LogCapture log;
    // A refused call does not use up the plug-in: the same one is registered successfully further
    // down.
    EXPECT_EQ(KLUV_Discovery_Support_register_participant_plugin(nullptr, plugin), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("disabled_participant must be non-NULL"));
    // -1 reports the missing participant, which sets it apart from 0, a participant without
    // endpoint plug-ins.
    EXPECT_EQ(KLUV_Discovery_Support_get_num_registered_endpoint_plugins(nullptr), -1);

    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant_disabled(factory_, kDomain, &qos_, nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(KLUV_Discovery_Support_register_participant_plugin(p, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("discovery_plugin must be non-NULL"));
    EXPECT_EQ(KLUV_Discovery_Support_register_participant_plugin(p, plugin), DDS_RETCODE_OK);
    EXPECT_EQ(counts_->registered, 1);
    // The plug-in registered is of the participant kind and does not count among the endpoint
    // plug-ins.
    EXPECT_EQ(KLUV_Discovery_Support_get_num_registered_endpoint_plugins(p), 0);
    ASSERT_EQ(DDS_DomainParticipant_enable(p), DDS_RETCODE_OK);
    EXPECT_EQ(counts_->local_enabled, 1);
    // Registration closes with the enabling. The refusal comes before the plug-in is called, so
    // its count stays at 1.
    EXPECT_EQ(KLUV_Discovery_Support_register_participant_plugin(p, plugin), DDS_RETCODE_ERROR);
    EXPECT_EQ(counts_->registered, 1);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    EXPECT_EQ(counts_->local_deleted, 1);
    EXPECT_EQ(counts_->deleted, 0);  // the application's record stays its own
}

}  // namespace
