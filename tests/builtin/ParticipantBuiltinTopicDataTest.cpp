/*
 * Checks the participant discovery sample as a value: its initial members, equality, deep copy,
 * finalize, printing and sequences of samples. fill() sets the members to telling values, and
 * several tests copy, change or print such a sample. The fixture counts live heap blocks before
 * its two samples are initialized and again after they are finalized, so every test on it is a
 * leak check as well. Since that teardown finalizes both samples, a test that finalizes one must
 * leave it fit for a second call. Error paths are checked through the captured log and by making
 * allocations fail in turn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "builtin/PrintLines.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_builtin.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

namespace {

using Data = DDS_ParticipantBuiltinTopicData;

// Returns a UDPv4 locator that differs from others only in its port and the last address byte. For
// example, locator(7411, 1) prints port 7411 and an address of fifteen 00 bytes followed by 01.
DDS_Locator_t locator(DDS_UnsignedLong port, DDS_Octet last) {
    DDS_Locator_t l;
    DDS_Locator_t_initialize(&l);
    l.kind = DDS_LOCATOR_KIND_UDPv4;
    l.port = port;
    l.address[15] = last;
    return l;
}

// Appends one locator. The assertions leave only this helper when they fail; the calling test is
// marked as failed but goes on.
void addLocator(DDS_LocatorSeq *seq, DDS_UnsignedLong port, DDS_Octet last) {
    // The old length is also the index of the new element: an empty list has n = 0, grows to 1 and
    // is written at 0.
    const DDS_Long n = DDS_LocatorSeq_get_length(seq);
    ASSERT_TRUE(DDS_LocatorSeq_ensure_length(seq, n + 1, n + 1));
    const DDS_Locator_t l = locator(port, last);
    ASSERT_TRUE(DDS_Locator_t_copy(DDS_LocatorSeq_get_reference(seq, n), &l));
}

// A sample with every member set away from its initial value.
void fill(Data &d) {
    // The print test shows these words in decimal: 0x01020304 is 16909060 and 0x1c1 is 449.
    d.key = {{0x01020304, 5, 6, 0x1c1}};
    const DDS_Octet octets[] = {1, 2, 3};
    // Copies the octets into a buffer the sample owns, so the local array may go away.
    ASSERT_TRUE(DDS_OctetSeq_from_array(&d.user_data.value, octets, 3));
    // One property propagates and the other does not. The difference table relies on this when it
    // turns the second one's flag to TRUE.
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_add_property(&d.property, "dds.sys_info.host", "h", DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&d.property, "dds.domain_participant.domain_tag",
                                                                       "tag", DDS_BOOLEAN_FALSE));
    d.rtps_protocol_version = {2, 5};
    d.rtps_vendor_id = {{1, 1}};
    // 0x3f has six bits set and prints as 63.
    d.dds_builtin_endpoints = 0x3f;
    d.available_builtin_endpoints_ext = 0x1;
    // The three lists get different ports, 7410, 7400 and 7411, so a member copied or printed in
    // place of another is noticed.
    addLocator(&d.metatraffic_unicast_locators, 7410, 1);
    addLocator(&d.metatraffic_multicast_locators, 7400, 2);
    addLocator(&d.default_unicast_locators, 7411, 1);
    d.lease_duration = {100, 0};
    d.product_version = {7, 6, 0, 0};
    // Heap strings, because the sample owns its names and finalize frees them.
    d.participant_name.name = DDS_String_dup("sensor");
    d.participant_name.role_name = DDS_String_dup("edge");
    d.domain_id = 3;
    // The slot must exist before it can be assigned; the new element then gets its two numbers
    // directly.
    ASSERT_TRUE(DDS_TransportInfoSeq_ensure_length(&d.transport_info, 1, 1));
    *DDS_TransportInfoSeq_get_reference(&d.transport_info, 0) = {1, 65507};
    d.reachability_lease_duration = {30, 5};
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&d.partition.name, 1, 1));
    *DDS_StringSeq_get_reference(&d.partition.name, 0) = DDS_String_dup("plant*");
    for (int i = 0; i < DDS_TRUST_PROTECTION_INFO_LENGTH; ++i) {
        // Every word differs from its neighbours and from the algorithm words, which start at
        // 0x200, so a copy that stops early or mixes the two arrays is not equal.
        d.trust_protection_info.value[i] = 0x100u + static_cast<DDS_UnsignedLong>(i);
    }
    for (int i = 0; i < DDS_TRUST_ALGORITHM_INFO_LENGTH; ++i) {
        d.trust_algorithm_info.value[i] = 0x200u + static_cast<DDS_UnsignedLong>(i);
    }
    d.partial_configuration = DDS_BOOLEAN_TRUE;
    d.vendor_builtin_endpoints = 9;
    d.service.kind = DDS_SERVICE_2_QOS;
}

// Two samples and the leak check around them. A sample created inside a test is not covered by the
// teardown and has to be finalized there, or its blocks are reported as leaked.
class ParticipantData : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the samples are initialized, so that anything they allocate counts
        // against the test.
        baseline_ = OVXOsapiHeap_getLiveBlockCount();
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&a_));
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&b_));
    }
    void TearDown() override {
        DDS_ParticipantBuiltinTopicData_finalize(&a_);
        DDS_ParticipantBuiltinTopicData_finalize(&b_);
        // Checked after both samples are finalized; a difference means that some call lost a block
        // or freed too many.
        EXPECT_EQ(baseline_, OVXOsapiHeap_getLiveBlockCount()) << "blocks leaked";
    }
    Data a_;
    Data b_;
    std::size_t baseline_ = 0;
};

TEST_F(ParticipantData, InitializedSampleHoldsTheInitialValues) {
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&a_.key, &DDS_BUILTIN_TOPIC_KEY_UNKNOWN));
    // Minus one marks a domain that is not known, as 0 is a valid domain id.
    EXPECT_EQ(-1, a_.domain_id);
    EXPECT_EQ(0, DDS_Duration_compare(&a_.lease_duration, &DDS_DURATION_INFINITE));
    EXPECT_EQ(0, DDS_Duration_compare(&a_.reachability_lease_duration, &DDS_DURATION_INFINITE));
    EXPECT_EQ(nullptr, a_.participant_name.name);
    EXPECT_EQ(nullptr, a_.participant_name.role_name);
    EXPECT_EQ(DDS_NO_SERVICE_QOS, a_.service.kind);
    EXPECT_FALSE(a_.partial_configuration);
    // The OR is zero only if all three masks are zero.
    EXPECT_EQ(0u, a_.dds_builtin_endpoints | a_.available_builtin_endpoints_ext | a_.vendor_builtin_endpoints);
    const DDS_ProductVersion_t zero = {0, 0, 0, 0};
    EXPECT_EQ(0, DDS_ProductVersion_compare(&zero, &a_.product_version));
    EXPECT_EQ(0, a_.rtps_protocol_version.major | a_.rtps_protocol_version.minor | a_.rtps_vendor_id.vendorId[0] |
                     a_.rtps_vendor_id.vendorId[1]);
    for (DDS_UnsignedLong word : a_.trust_algorithm_info.value) {
        EXPECT_EQ(0u, word);
    }
    EXPECT_EQ(0u, a_.trust_protection_info.value[0] | a_.trust_protection_info.value[1]);
    const DDS_LocatorSeq *locators[] = {&a_.metatraffic_unicast_locators, &a_.metatraffic_multicast_locators,
                                        &a_.default_unicast_locators};
    for (const DDS_LocatorSeq *seq : locators) {
        EXPECT_EQ(0, DDS_LocatorSeq_get_length(seq));
        // An owning sequence has no lent buffer and may allocate one when it grows.
        EXPECT_TRUE(DDS_LocatorSeq_has_ownership(seq));
    }
    EXPECT_TRUE(DDS_OctetSeq_has_ownership(&a_.user_data.value) && DDS_OctetSeq_get_length(&a_.user_data.value) == 0);
    EXPECT_TRUE(DDS_PropertySeq_has_ownership(&a_.property.value) &&
                DDS_PropertySeq_get_length(&a_.property.value) == 0);
    EXPECT_TRUE(DDS_TransportInfoSeq_has_ownership(&a_.transport_info) &&
                DDS_TransportInfoSeq_get_length(&a_.transport_info) == 0);
    EXPECT_TRUE(DDS_StringSeq_has_ownership(&a_.partition.name) && DDS_StringSeq_get_length(&a_.partition.name) == 0);
    // With both flags FALSE the sample still equals one from the plain initialize. It is released
    // by the matching _ex call, because the fixture does not know it.
    Data ex;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize_ex(&ex, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_equals(&ex, &a_));
    DDS_ParticipantBuiltinTopicData_finalize_ex(&ex, DDS_BOOLEAN_FALSE);
}

TEST_F(ParticipantData, InitializeRefusesMissingArgumentsAndTouchesNothing) {
    LogCapture log;
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicData_initialize(nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    Data untouched;
    // A pattern that initialization would not leave behind, so that any write to the sample shows
    // in the comparison below. This sample never becomes valid and must not be finalized.
    std::memset(&untouched, 0xa5, sizeof(untouched));
    Data before;
    std::memcpy(&before, &untouched, sizeof(before));
    // The missing parameters must be noticed before the first member is written.
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicData_initialize_w_params(&untouched, nullptr));
    EXPECT_EQ(0, std::memcmp(&before, &untouched, sizeof(before)));
    Data params;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize_w_params(&params, &DDS_TYPE_ALLOCATION_PARAMS_DEFAULT));
    EXPECT_EQ(-1, params.domain_id);
    // Counterpart of initialize_w_params, called with the default deallocation parameters.
    DDS_ParticipantBuiltinTopicData_finalize_w_params(&params, &DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT);
}

TEST_F(ParticipantData, NullSamplesCompareWithoutLogging) {
    LogCapture log;
    EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicData_equals(&a_, nullptr));
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicData_equals(nullptr, &a_));
    // A NULL argument is an ordinary answer here, not an error: two NULLs are equal, one NULL is
    // not. Two real samples that differ do write a message.
    EXPECT_EQ(0u, log.count());
}

struct Difference {
    const char *member;  // what the log names; nullptr: the samples stay equal
    // Applied to a copy of the filled sample, so it must choose a value other than the one fill()
    // sets. The result is overwritten by the next copy and finalized at the end, so owned memory
    // has to stay consistent.
    std::function<void(Data &)> change;
};

// One change per member, in the order equality compares them.
const Difference kDifferences[] = {
    {"key", [](Data &d) { d.key.value[3] ^= 1; }},
    {"user_data", [](Data &d) { *DDS_OctetSeq_get_reference(&d.user_data.value, 2) = 9; }},
    {"property", [](Data &d) { DDS_PropertySeq_get_reference(&d.property.value, 1)->propagate = DDS_BOOLEAN_TRUE; }},
    {"transport_info", [](Data &d) { DDS_TransportInfoSeq_get_reference(&d.transport_info, 0)->message_size_max = 1; }},
    {"rtps_protocol_version", [](Data &d) { d.rtps_protocol_version.minor = 4; }},
    {"rtps_vendor_id", [](Data &d) { d.rtps_vendor_id.vendorId[1] = 2; }},
    {"dds_builtin_endpoints", [](Data &d) { d.dds_builtin_endpoints = 0; }},
    {"available_builtin_endpoints_ext", [](Data &d) { d.available_builtin_endpoints_ext = 0; }},
    {"domain_id", [](Data &d) { d.domain_id = 4; }},
    {"metatraffic_unicast_locators",
     [](Data &d) { DDS_LocatorSeq_get_reference(&d.metatraffic_unicast_locators, 0)->port = 1; }},
    {"metatraffic_multicast_locators",
     [](Data &d) { DDS_LocatorSeq_set_length(&d.metatraffic_multicast_locators, 0); }},
    {"default_unicast_locators",
     [](Data &d) { DDS_LocatorSeq_get_reference(&d.default_unicast_locators, 0)->address[0] = 1; }},
    {"lease_duration", [](Data &d) { d.lease_duration.nanosec = 1; }},
    {"product_version", [](Data &d) { d.product_version.revision = 1; }},
    {"participant_name",
     [](Data &d) {
         // The string belongs to the sample, so it must be freed before the pointer is cleared.
         // The member then differs as NULL against "edge".
         DDS_String_free(d.participant_name.role_name);
         d.participant_name.role_name = nullptr;
     }},
    {"reachability_lease_duration", [](Data &d) { d.reachability_lease_duration = DDS_DURATION_INFINITE; }},
    {"vendor_builtin_endpoints", [](Data &d) { d.vendor_builtin_endpoints = 0; }},
    {"service", [](Data &d) { d.service.kind = DDS_NO_SERVICE_QOS; }},
    {"trust_protection_info", [](Data &d) { d.trust_protection_info.value[1] = 0; }},
    {"trust_algorithm_info", [](Data &d) { d.trust_algorithm_info.value[DDS_TRUST_ALGORITHM_INFO_LENGTH - 1] = 0; }},
    {"partial_configuration", [](Data &d) { d.partial_configuration = DDS_BOOLEAN_FALSE; }},
    {"partition", [](Data &d) { *DDS_StringSeq_get_reference(&d.partition.name, 0)[0] = 'x'; }},
    {"partition", [](Data &d) { DDS_StringSeq_set_length(&d.partition.name, 0); }},
};

TEST_F(ParticipantData, EqualsNamesTheFirstMemberThatDiffers) {
    fill(a_);
    for (const Difference &difference : kDifferences) {
        // Also undoes the previous row's change, so that each round starts from two equal samples
        // and differs in one member.
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_copy(&b_, &a_));
        difference.change(b_);
        // New for every row, which lets the test count the messages of this one comparison.
        LogCapture log;
        const bool equal = DDS_ParticipantBuiltinTopicData_equals(&a_, &b_);
        const std::string member = difference.member != nullptr ? difference.member : "(none)";
        {
            EXPECT_FALSE(equal) << member;
            // Exactly one message: comparison stops at the first difference and the functions it
            // calls stay silent.
            ASSERT_EQ(1u, log.count()) << member;
            // Tests just the start of the message, for example "ERROR: Field domain_id unequal"
            // and a line end; what follows is left open.
            EXPECT_EQ(0u, log.entries()[0].text.rfind("ERROR: Field " + member + " unequal\n", 0)) << log.all();
        }
    }
}

TEST_F(ParticipantData, CopyIsDeepAndEqualToItsSource) {
    fill(a_);
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_copy(&b_, &a_));
    EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_equals(&a_, &b_));
    // Different pointers with equal contents. A shared name would be freed twice in TearDown.
    EXPECT_NE(a_.participant_name.name, b_.participant_name.name);
    EXPECT_NE(DDS_OctetSeq_get_contiguous_buffer(&a_.user_data.value),
              DDS_OctetSeq_get_contiguous_buffer(&b_.user_data.value));
    EXPECT_TRUE(DDS_StringSeq_equals(&a_.partition.name, &b_.partition.name));
    EXPECT_EQ(a_.service.kind, b_.service.kind);
    // Copying onto itself changes nothing.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_copy(&a_, &a_));
    // If a self-copy released its buffers before reading them, the contents would be lost; b_
    // still has the earlier values to compare with.
    EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_equals(&a_, &b_));
    EXPECT_STREQ("sensor", a_.participant_name.name);
    // A source without names leaves the destination without names.
    Data empty;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&empty));
    // The destination holds names and partitions from the copy above, so this checks that old
    // contents are released and cleared, not merely left in place.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_copy(&b_, &empty));
    EXPECT_EQ(nullptr, b_.participant_name.name);
    EXPECT_EQ(nullptr, b_.participant_name.role_name);
    EXPECT_EQ(0, DDS_StringSeq_get_length(&b_.partition.name));
    // A local sample, so it needs its own finalize to keep the block count even.
    DDS_ParticipantBuiltinTopicData_finalize(&empty);
}

TEST_F(ParticipantData, CopyRefusesMissingArguments) {
    LogCapture log;
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicData_copy(&b_, nullptr));
    // The message names the parameter at fault. The two calls name different ones, so the messages
    // need not be cleared in between.
    EXPECT_TRUE(log.contains("Bad parameter: src"));
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicData_copy(nullptr, &a_));
    EXPECT_TRUE(log.contains("Bad parameter: self"));
}

TEST_F(ParticipantData, FailedCopyNamesTheMemberAndLeavesAFinalizableSample) {
    fill(a_);
    LogCapture log;
    // Gathers the member names from all failing runs; a set, because a member that allocates
    // several times is reported more than once.
    std::set<std::string> named;
    // The sweep is given three steps: prepare the destination, copy, and check the result. The
    // check learns the number of the allocation and whether it was made to fail.
    const long runs = allocationSweep(
        [&] { ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&b_)); },
        [&] { return DDS_ParticipantBuiltinTopicData_copy(&b_, &a_); },
        [&](DDS_Boolean copied, long n, bool failed) {
            // A copy must report failure exactly when an allocation failed, so a lost error and a
            // false alarm are both caught.
            EXPECT_EQ(!failed, copied != 0) << "allocation " << n;
            if (failed) {
                const std::string prefix = "ERROR: Failed to copy ";
                for (const auto &e : log.entries()) {
                    // Functions further down may log the same failure in their own words; only
                    // messages of the sample's copy itself are used.
                    if (e.method == "DDS_ParticipantBuiltinTopicData_copy" && e.text.rfind(prefix, 0) == 0) {
                        // Cuts off the prefix and the final line end: "ERROR: Failed to copy
                        // partition" with its newline leaves "partition".
                        named.insert(e.text.substr(prefix.size(), e.text.size() - prefix.size() - 1));
                    }
                }
            } else {
                EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_equals(&a_, &b_));
            }
            // Otherwise the messages of this run would be counted for the next one too.
            log.clear();
            // Runs after failed copies as well: a half-copied sample must still be releasable, and
            // TearDown would report any block left over.
            DDS_ParticipantBuiltinTopicData_finalize(&b_);
        });
    // The last check finalized the destination, so it is made valid again for TearDown.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&b_));
    // Eight members are expected to report a failure, which takes at least eight failing runs, and
    // the successful copy comes on top.
    EXPECT_GT(runs, 8);
    // Every member that allocates reports itself, the names included.
    const std::set<std::string> expected = {"user_data",
                                            "property",
                                            " transport properties",
                                            "metatraffic_unicast_locators",
                                            "metatraffic_multicast_locators",
                                            "default_unicast_locators",
                                            "participant_name",
                                            "partition"};
    // Compares whole sets, so an unexpected name fails the test just like a missing one. The blank
    // before "transport properties" is part of the message.
    EXPECT_EQ(expected, named);
}

TEST_F(ParticipantData, FinalizeReleasesEveryOwnedMember) {
    fill(a_);
    DDS_ParticipantBuiltinTopicData_finalize(&a_);
    EXPECT_EQ(nullptr, a_.participant_name.name);
    EXPECT_EQ(nullptr, a_.participant_name.role_name);
    // Length 0 alone could hide a buffer that is still held; maximum 0 shows that it is gone.
    EXPECT_EQ(0, DDS_TransportInfoSeq_get_maximum(&a_.transport_info));
    EXPECT_EQ(0, DDS_LocatorSeq_get_maximum(&a_.metatraffic_unicast_locators));
    EXPECT_EQ(0, DDS_LocatorSeq_get_maximum(&a_.metatraffic_multicast_locators));
    EXPECT_EQ(0, DDS_LocatorSeq_get_maximum(&a_.default_unicast_locators));
    EXPECT_EQ(0, DDS_StringSeq_get_maximum(&a_.partition.name));
    EXPECT_EQ(0, DDS_OctetSeq_get_maximum(&a_.user_data.value));
    EXPECT_EQ(0, DDS_PropertySeq_get_maximum(&a_.property.value));
    // The other sample is still initialized at this point, so the equality also shows that an
    // initialized, empty sample holds no heap blocks.
    EXPECT_EQ(baseline_, OVXOsapiHeap_getLiveBlockCount());
}

TEST_F(ParticipantData, FinalizeLeavesALentBufferAlone) {
    DDS_Locator_t lent[2] = {locator(1, 1), locator(2, 2)};
    // The sequence now uses the stack array without owning it; freeing it would corrupt the heap.
    ASSERT_TRUE(DDS_LocatorSeq_loan_contiguous(&a_.default_unicast_locators, lent, 2, 2));
    {
        LogCapture log;
        DDS_ParticipantBuiltinTopicData_finalize(&a_);
        // Finalize cannot release a lent buffer and says so in the log. At least one message is
        // required, the number is left open.
        EXPECT_GE(log.count(), 1u);
    }
    // The loan is still in place after finalize, so the lender can end it in the normal way.
    EXPECT_EQ(lent, DDS_LocatorSeq_get_contiguous_buffer(&a_.default_unicast_locators));
    EXPECT_EQ(2u, lent[1].port);
    ASSERT_TRUE(DDS_LocatorSeq_unloan(&a_.default_unicast_locators));
    // After the loan has ended the sample is set up afresh for the finalize in TearDown.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&a_));
}

TEST_F(ParticipantData, PrintOfANullSampleShowsTheDescriptionThenNull) {
    // Level 1 puts three blanks before the description, and NULL follows one level deeper with
    // six.
    EXPECT_EQ("   sample:\n      NULL\n",
              printed([] { DDS_ParticipantBuiltinTopicDataPluginSupport_print_data(nullptr, "sample", 1); }));
}

TEST_F(ParticipantData, PrintShowsTheMembersInOrder) {
    fill(a_);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&a_.partition.name, 2, 2));  // the second name stays NULL
    // What is absent counts too: fill() also sets the metatraffic locators, both lease durations,
    // the transport info and the trust words, and none of them has a line here. The property
    // maximum of 10 against a length of 2 comes from the way the helper grows the sequence. The
    // partition stands right after user_data.
    EXPECT_EQ(
        "participant:\n"
        "   key:\n"
        "      [0]: 16909060\n"
        "      [1]: 5\n"
        "      [2]: 6\n"
        "      [3]: 449\n"
        "   user_data:\n"
        "      value:\n"
        "         [0]: 0x01\n"
        "         [1]: 0x02\n"
        "         [2]: 0x03\n"
        "   partition:\n"
        "      name:\n"
        "         [0]: \"plant*\"\n"
        "         [1]: NULL\n"
        "   property:\n"
        "      maximum: 10\n"
        "      length: 2\n"
        "      name[0]: \"dds.sys_info.host\"\n"
        "      value[0]: \"h\"\n"
        "      propagate[0]: true\n"
        "      name[1]: \"dds.domain_participant.domain_tag\"\n"
        "      value[1]: \"tag\"\n"
        "      propagate[1]: false\n"
        "   rtps_protocol_version:\n"
        "      major: 0x02\n"
        "      minor: 0x05\n"
        "   rtps_vendor_id:\n"
        "      vendorId:\n"
        "         [0]: 0x01\n"
        "         [1]: 0x01\n"
        "   dds_builtin_endpoints: 63\n"
        "   available_builtin_endpoints_ext: 1\n"
        "   default_unicast_locators:\n"
        "      [0]:\n"
        "         kind: 1\n"
        "         port: 7411\n"
        "         address:  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 \n"
        "   product_version:\n"
        "      major: 7\n"
        "      minor: 6\n"
        "      release: 0\n"
        "      revision: 0\n"
        "   participant_name:\n"
        "      name: \"sensor\"\n"
        "      role_name: \"edge\"\n"
        "   domain_id: 3\n"
        "   service:\n"
        "      kind: 2\n"
        "   vendor_builtin_endpoints: 9\n"
        "   partial_configuration: true\n",
        printed([&] { DDS_ParticipantBuiltinTopicDataPluginSupport_print_data(&a_, "participant", 0); }));
}

TEST_F(ParticipantData, SequenceCopiesElementsDeeply) {
    fill(a_);
    DDS_ParticipantBuiltinTopicDataSeq source;
    DDS_ParticipantBuiltinTopicDataSeq target;
    DDS_ParticipantBuiltinTopicDataSeq_initialize(&source);
    DDS_ParticipantBuiltinTopicDataSeq_initialize(&target);
    // Growing the sequence also initializes its elements, which the next line checks. Without
    // that, copying into element 0 would work on undefined pointers.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataSeq_ensure_length(&source, 2, 2));
    EXPECT_EQ(-1, DDS_ParticipantBuiltinTopicDataSeq_get_reference(&source, 1)->domain_id);  // elements initialized
    ASSERT_TRUE(
        DDS_ParticipantBuiltinTopicData_copy(DDS_ParticipantBuiltinTopicDataSeq_get_reference(&source, 0), &a_));
    LogCapture log;
    // No preparation is needed, because the check leaves an empty, initialized target for the next
    // run.
    const long runs = allocationSweep([] {}, [&] { return DDS_ParticipantBuiltinTopicDataSeq_copy(&target, &source); },
                                      [&](DDS_ParticipantBuiltinTopicDataSeq *copied, long n, bool failed) {
                                          // After a failure nothing is assumed about the elements;
                                          // only the release below has to work.
                                          if (!failed) {
                                              ASSERT_EQ(&target, copied);
                                              EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_equals(
                                                  &a_, DDS_ParticipantBuiltinTopicDataSeq_get_reference(&target, 0)))
                                                  << "allocation " << n;
                                          }
                                          // Must succeed even if the copy stopped between two
                                          // elements or in the middle of one; otherwise the blocks
                                          // would show up in the fixture's count.
                                          EXPECT_TRUE(DDS_ParticipantBuiltinTopicDataSeq_finalize(&target));
                                          // Makes the target usable again for the next run and
                                          // leaves it empty after the last one.
                                          DDS_ParticipantBuiltinTopicDataSeq_initialize(&target);
                                      });
    EXPECT_GT(runs, 8);
    // Releases the deep copy in element 0 together with the sequence; a_ has its own memory and is
    // finalized by the fixture.
    EXPECT_TRUE(DDS_ParticipantBuiltinTopicDataSeq_finalize(&source));
}

}  // namespace
