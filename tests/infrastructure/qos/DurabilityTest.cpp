/*
 * Checks the durability policy with its nested storage settings, and the allocation settings
 * embedded in them. Tables walk the limits of the consistency rules; the other tests cover XML
 * output, equality, copying and conversion to the core form. File names are the delicate part: the
 * policy owns its string and a copy duplicates it, but the core form either borrows it or, after
 * setup, has a buffer of its own. An unknown enum value is refused or replaced depending on the
 * field, and the tests pin down which.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

// Finalizes the policy at scope end, so file names assigned in a test must be heap duplicates and
// never literals.
struct Durability {
    DDS_DurabilityQosPolicy p;
    Durability() { DDS_DurabilityQosPolicy_initialize(&p); }
    ~Durability() { DDS_DurabilityQosPolicy_finalize(&p); }
};

std::string save(const DDS_DurabilityQosPolicy *self, const DDS_DurabilityQosPolicy *base) {
    return saved([&](OVXXMLSaveContext *c) { DDS_DurabilityQosPolicy_save(self, base, c); });
}

TEST(AllocationSettings, ConsistencyRules) {
    struct Case {
        // Initial, maximum and incremental count, in that order. A pool whose initial count equals
        // its maximum cannot grow: {10, 10} accepts 0 or -2 as increment but not 5. A pool that
        // has to grow needs a step, so {-2, 5, 0} is refused.
        DDS_AllocationSettings_t s;
        bool ok;
        // Names the rule that must fire first. In {1000001, -1, 1} the range of the initial count
        // is reported, before any comparison with the maximum.
        const char *message;
    } cases[] = {
        {{10, 10, 0}, true, nullptr},
        {{10, 10, -2}, true, nullptr},
        {{10, 10, 5}, false, "non-zero incremental_count and initial_count = max_count"},
        {{20, 10, 1}, false, "max_count and initial_count"},
        {{-2, -2, 0}, true, nullptr},
        {{-2, 5, 0}, false, "policy: incremental_count"},
        {{0, 0, 1}, false, "policy: max_count"},
        {{-1, 5, 1}, false, "policy: initial_count"},
        {{1000001, -1, 1}, false, "policy: initial_count"},
        {{1, 1000001, 1}, false, "policy: max_count"},
        {{1, -1, 1000000}, true, nullptr},
        {{1, -2, -1}, true, nullptr},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(DDS_AllocationSettings_is_consistentI(&c.s) != 0, c.ok) << c.s.initial_count << "," << c.s.max_count;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
            EXPECT_EQ(log.count(), 1u);
        } else {
            // A consistent setting must log nothing at all.
            EXPECT_EQ(log.count(), 0u) << log.all();
        }
    }
}

TEST(AllocationSettings, AddAndSave) {
    DDS_AllocationSettings_t a = {16, -1, 8}, b = {4, 100, 2};
    // The result is also the first operand, so the sum has to work in place. Counts add up to 16 +
    // 4 = 20 and 8 + 2 = 10, but an unlimited maximum stays -1 and does not become 99.
    DDS_AllocationSettings_add(&a, &a, &b);
    EXPECT_EQ(a.initial_count, 20);
    EXPECT_EQ(a.max_count, -1);
    EXPECT_EQ(a.incremental_count, 10);

    // Matches a in the initial and incremental counts, which leaves the maximum as the one field
    // to write.
    DDS_AllocationSettings_t base = {20, 5, 10};
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_AllocationSettings_save("pool", &a, &base, c); }),
              "<pool>\n    <max_count>LENGTH_UNLIMITED</max_count>\n</pool>\n");
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_AllocationSettings_save("pool", &a, &a, c); }), "");
}

TEST(Durability, DefaultSaveWithoutBase) {
    Durability d;
    // No file name element appears, because the default name is null. The writer depth is printed
    // by name, while the special allocation counts come out as plain numbers.
    EXPECT_EQ(save(&d.p, nullptr),
              "<durability>\n"
              "    <kind>VOLATILE_DURABILITY_QOS</kind>\n"
              "    <direct_communication>true</direct_communication>\n"
              "    <writer_depth>AUTO_WRITER_DEPTH</writer_depth>\n"
              "    <storage_settings>\n"
              "        <enable>false</enable>\n"
              "        <journal_kind>WAL</journal_kind>\n"
              "        <synchronization_kind>NORMAL</synchronization_kind>\n"
              "        <vacuum>true</vacuum>\n"
              "        <restore>true</restore>\n"
              "        <writer_instance_cache_allocation>\n"
              "            <initial_count>-2</initial_count>\n"
              "            <max_count>-2</max_count>\n"
              "            <incremental_count>-1</incremental_count>\n"
              "        </writer_instance_cache_allocation>\n"
              "        <writer_sample_cache_allocation>\n"
              "            <initial_count>32</initial_count>\n"
              "            <max_count>32</max_count>\n"
              "            <incremental_count>-2</incremental_count>\n"
              "        </writer_sample_cache_allocation>\n"
              "        <writer_memory_state>true</writer_memory_state>\n"
              "        <reader_checkpoint_frequency>1</reader_checkpoint_frequency>\n"
              "    </storage_settings>\n"
              "</durability>\n");
}

TEST(Durability, SaveAgainstBase) {
    Durability d, base;
    EXPECT_EQ(save(&d.p, &base.p), "");
    d.p.writer_depth = 5;
    EXPECT_EQ(save(&d.p, &base.p), "<durability>\n    <writer_depth>5</writer_depth>\n</durability>\n");
    // Back to the default, which is 0: the depth is missing from the next output.
    d.p.writer_depth = 0;
    // The angle bracket shows that file names are escaped when written.
    d.p.storage_settings.file_name = OVXOsapiUtility_strDuplicate("a<b");
    d.p.storage_settings.journal_kind = static_cast<DDS_PersistentJournalKind>(9);  // written as OFF
    EXPECT_EQ(save(&d.p, &base.p),
              "<durability>\n    <storage_settings>\n"
              "        <file_name>a&lt;b</file_name>\n"
              "        <journal_kind>OFF</journal_kind>\n"
              "    </storage_settings>\n</durability>\n");
}

TEST(Durability, SaveStopsOnFailedContextAndUnknownKind) {
    Durability d;
    // The last argument starts the save on a context that has already failed, and then not even
    // the opening tag may appear.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DurabilityQosPolicy_save(&d.p, nullptr, c); }, true), "");

    LogCapture log;
    d.p.kind = static_cast<DDS_DurabilityQosPolicyKind>(7);
    bool failed = false;
    // The opening tag is written before the kind is looked up, so the output breaks off after it
    // with no closing tag. An unknown journal kind, by contrast, does not fail the save.
    EXPECT_EQ(savedWithError([&](OVXXMLSaveContext *c) { DDS_DurabilityQosPolicy_save(&d.p, nullptr, c); }, &failed),
              "<durability>\n");
    EXPECT_TRUE(failed);
    EXPECT_TRUE(log.contains("found inconsistent entity durability, field kind"));
}

TEST(Durability, ConsistencyChecksStorageOnlyWhenEnabled) {
    Durability d;
    // Outside the allowed interval, but ignored as long as storage is disabled.
    d.p.storage_settings.reader_checkpoint_frequency = 0;
    EXPECT_TRUE(DDS_DurabilityQosPolicy_isConsistent(&d.p));

    d.p.storage_settings.enable = DDS_BOOLEAN_TRUE;
    {
        LogCapture log;
        EXPECT_FALSE(DDS_DurabilityQosPolicy_isConsistent(&d.p));
        EXPECT_TRUE(log.contains("Enabling persistent storage requires setting storage_settings.file_name."));
        EXPECT_TRUE(log.contains("storage_settings"));
    }
    // With a file name in place, the frequency alone decides the outcome of the rows below.
    d.p.storage_settings.file_name = OVXOsapiUtility_strDuplicate("store.db");
    struct Case {
        // Both ends of the interval and the first value beyond each end.
        DDS_UnsignedLong frequency;
        bool ok;
    } cases[] = {{0, false}, {1, true}, {1000000, true}, {1000001, false}};
    for (const Case &c : cases) {
        LogCapture log;
        d.p.storage_settings.reader_checkpoint_frequency = c.frequency;
        EXPECT_EQ(DDS_DurabilityQosPolicy_isConsistent(&d.p) != 0, c.ok) << c.frequency;
        EXPECT_EQ(log.contains("reader_checkpoint_frequency must be in the interval [1, 1000000]"), !c.ok);
    }
    // The loop left 1000001 behind; a valid frequency is needed so that the allocation is what
    // fails next.
    d.p.storage_settings.reader_checkpoint_frequency = 1;
    d.p.storage_settings.writer_instance_cache_allocation.initial_count = 0;  // below the storage bound 1
    LogCapture log;
    EXPECT_FALSE(DDS_DurabilityQosPolicy_isConsistent(&d.p));
    EXPECT_TRUE(log.contains("writer_instance_cache_allocation"));
}

TEST(Durability, EqualsAndCopy) {
    EXPECT_TRUE(DDS_DurabilityQosPolicy_equals(nullptr, nullptr));
    Durability a, b;
    EXPECT_FALSE(DDS_DurabilityQosPolicy_equals(&a.p, nullptr));
    // Two separate duplicates of the same text, so equality has to compare contents and not
    // pointers.
    a.p.storage_settings.file_name = OVXOsapiUtility_strDuplicate("x");
    b.p.storage_settings.file_name = OVXOsapiUtility_strDuplicate("x");
    EXPECT_TRUE(DDS_DurabilityQosPolicy_equals(&a.p, &b.p));
    // Differs from the default of 32, which shows that equality reaches into the nested allocation
    // settings.
    b.p.storage_settings.writer_sample_cache_allocation.max_count = 64;
    EXPECT_FALSE(DDS_DurabilityQosPolicy_equals(&a.p, &b.p));

    // A NULL source name frees the destination's.
    Durability c;
    ASSERT_EQ(DDS_DurabilityQosPolicy_copy(&a.p, &c.p), &a.p);
    EXPECT_EQ(a.p.storage_settings.file_name, nullptr);
    ASSERT_EQ(DDS_DurabilityQosPolicy_copy(&a.p, &b.p), &a.p);
    EXPECT_TRUE(DDS_DurabilityQosPolicy_equals(&a.p, &b.p));
    // Each policy must own its name, as both destructors free one.
    EXPECT_NE(a.p.storage_settings.file_name, b.p.storage_settings.file_name);

    // Stays active to the end of the test, so it also collects the message of the failed copy
    // below.
    LogCapture log;
    EXPECT_EQ(DDS_DurabilityQosPolicy_copy(nullptr, &b.p), nullptr);
    EXPECT_EQ(DDS_DurabilityQosPolicy_copy(&a.p, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    EXPECT_TRUE(log.contains("Bad parameter: src"));

    // A name that cannot be copied fails the copy.
    Durability e;
    // e has no name yet, so copying one needs an allocation, and that allocation fails.
    OVXOsapiHeap_failAfter(1);
    EXPECT_EQ(DDS_DurabilityQosPolicy_copy(&e.p, &b.p), nullptr);
    OVXOsapiHeap_failAfter(0);
    EXPECT_TRUE(log.contains("storage_settings"));
}

TEST(Durability, CoreConversions) {
    Durability d;
    d.p.kind = DDS_PERSISTENT_DURABILITY_QOS;
    d.p.storage_settings.file_name = OVXOsapiUtility_strDuplicate("f");
    PRESDurabilityQosPolicy core{};
    ASSERT_EQ(DDS_DurabilityQosPolicy_to_presentation_qos_policy(&d.p, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.kind, 3);
    // core must not outlive d or free this pointer, which is why this test does not finalize core.
    EXPECT_EQ(core.file_name, d.p.storage_settings.file_name);  // borrowed
    EXPECT_EQ(core.writer_sample_cache_max_count, 32);

    Durability back;
    // Not a known journal kind; on the way back it turns into OFF instead of failing the call.
    core.journal_kind = 9;
    ASSERT_EQ(DDS_DurabilityQosPolicy_from_presentation_qos_policy(&back.p, &core), DDS_RETCODE_OK);
    EXPECT_EQ(back.p.storage_settings.journal_kind, DDS_OFF_PERSISTENT_JOURNAL);
    EXPECT_STREQ(back.p.storage_settings.file_name, "f");
    // Unlike core, the policy takes its own copy, which its destructor can free.
    EXPECT_NE(back.p.storage_settings.file_name, core.file_name);

    LogCapture log;
    // One past the persistent kind, 3. The kind is checked before anything is stored, so the
    // destination keeps its default kind and null file name.
    core.kind = 4;
    Durability untouched;
    EXPECT_EQ(DDS_DurabilityQosPolicy_from_presentation_qos_policy(&untouched.p, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(untouched.p.kind, DDS_VOLATILE_DURABILITY_QOS);
    EXPECT_EQ(untouched.p.storage_settings.file_name, nullptr);
    EXPECT_TRUE(log.contains("durability (unknown kind)"));
    d.p.kind = static_cast<DDS_DurabilityQosPolicyKind>(4);
    EXPECT_EQ(DDS_DurabilityQosPolicy_to_presentation_qos_policy(&d.p, &core), DDS_RETCODE_BAD_PARAMETER);

    // Setup gives every string slot a buffer.
    Durability s;
    PRESDurabilityQosPolicy fresh{};
    ASSERT_EQ(DDS_DurabilityQosPolicy_setup_presentation_policy(&s.p, &fresh), DDS_RETCODE_OK);
    EXPECT_NE(fresh.file_name, nullptr);
    // Setup prepares the policy side as well; these buffers are freed with the fixture.
    EXPECT_NE(s.p.storage_settings.trace_file_name, nullptr);
    // After setup the buffers belong to fresh itself, in contrast to the borrowed name above, so
    // it has to be finalized.
    PRESDurabilityQosPolicy_finalize(&fresh);
}

}  // namespace
