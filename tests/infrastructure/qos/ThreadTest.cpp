/*
 * Checks thread settings and the participant policies built around them: receiver pool, database,
 * event and system resource limits. Thread settings are converted to a CPU bitmap and back, saved
 * as XML, compared and copied. The policy checks change one default at a time and expect either
 * silence or exactly one message. Saving is done through helpers that return the written text, so
 * the expected XML is compared as strings, including fields that appear only inside XML comments.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "src/infrastructure/qos/QosPolicy.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

// Owns thread settings for one scope: the constructor initializes them before filling the CPU
// list, and the destructor finalizes them. An empty vector leaves an empty list.
struct Thread {
    DDS_ThreadSettings_t t;
    explicit Thread(std::vector<DDS_Long> cpus = {}) {
        DDS_ThreadSettings_t_initialize(&t);
        DDS_LongSeq_from_array(&t.cpu_list, cpus.data(), static_cast<DDS_Long>(cpus.size()));
    }
    ~Thread() { DDS_ThreadSettings_t_finalize(&t); }
    // Copies the list into a vector so that a test can compare content and order in one
    // expectation.
    std::vector<DDS_Long> cpus() const {
        std::vector<DDS_Long> out;
        for (DDS_Long i = 0; i < DDS_LongSeq_get_length(&t.cpu_list); ++i) {
            out.push_back(DDS_LongSeq_get(&t.cpu_list, i));
        }
        return out;
    }
};

TEST(ThreadSettings, CpuListToBitmapAndBack) {
    // Only CPUs 1 and 3 survive: the second 3 is a duplicate, and 2000 and -1 fall outside the
    // bitmap. None of these makes the conversion fail.
    Thread t({3, 1, 3, 2000, -1});
    // The use count has no bit in the bitmap; it travels in a separate field and must come back
    // unchanged.
    t.t.num_uses = 7;
    OVXOsapiCpuBitmap bitmap;
    ASSERT_EQ(DDS_ThreadSettings_cpuListToBitmap(&bitmap, &t.t), DDS_RETCODE_OK);
    EXPECT_EQ(bitmap.count, 2);
    EXPECT_TRUE(OVXOsapiCpuBitmap_isSet(&bitmap, 1));
    EXPECT_TRUE(OVXOsapiCpuBitmap_isSet(&bitmap, 3));
    EXPECT_EQ(bitmap.carried, 7);

    Thread back;
    bitmap.rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    ASSERT_EQ(DDS_ThreadSettings_CpuListFromBitmap(&bitmap, &back.t), DDS_RETCODE_OK);
    // A bitmap remembers no order, so the list returns in ascending order instead of the original
    // 3, 1.
    EXPECT_EQ(back.cpus(), (std::vector<DDS_Long>{1, 3}));
    EXPECT_EQ(back.t.cpu_rotation, DDS_THREAD_SETTINGS_CPU_RR_ROTATION);
    EXPECT_EQ(back.t.num_uses, 7);

    OVXOsapiCpuBitmap empty;
    OVXOsapiCpuBitmap_clear(&empty);
    // Rotation means nothing without CPUs, so it is dropped for an empty bitmap. The target still
    // holds CPUs 1 and 3 and a rotation from the step above, which shows that old content is
    // replaced.
    empty.rotation = 1;
    ASSERT_EQ(DDS_ThreadSettings_CpuListFromBitmap(&empty, &back.t), DDS_RETCODE_OK);
    EXPECT_TRUE(back.cpus().empty());
    EXPECT_EQ(back.t.cpu_rotation, DDS_THREAD_SETTINGS_CPU_NO_ROTATION);

    // A list lent by the caller is filled in place when it is large enough.
    DDS_Long storage[4] = {};
    Thread loaned;
    // Length 0 with room for 4: the two CPUs fit, so the results land directly in the caller's
    // array.
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&loaned.t.cpu_list, storage, 0, 4));
    ASSERT_EQ(DDS_ThreadSettings_CpuListFromBitmap(&bitmap, &loaned.t), DDS_RETCODE_OK);
    EXPECT_EQ(storage[0], 1);
    EXPECT_EQ(storage[1], 3);
    // Give the array back before the destructor finalizes the settings, since the list does not
    // own that memory.
    DDS_LongSeq_unloan(&loaned.t.cpu_list);

    LogCapture log;
    // 2 is no valid rotation. The call reports a bad parameter, but the CPU bits are still filled
    // in and the rotation is left at 0.
    t.t.cpu_rotation = 2;
    EXPECT_EQ(DDS_ThreadSettings_cpuListToBitmap(&bitmap, &t.t), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(bitmap.rotation, 0);
    EXPECT_EQ(bitmap.count, 2);
    EXPECT_TRUE(log.contains("Bad parameter: rotation"));
}

TEST(ThreadSettings, SaveMaskPriorityAndHiddenUses) {
    Thread t({2, 0}), base;
    // 0x1B is 0x01 + 0x02 + 0x08 + 0x10, the four names in the expected text. The CPU list is
    // saved in its given order, 2 before 0.
    t.t.mask = 0x1B;
    EXPECT_EQ(
        saved([&](OVXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &t.t, nullptr, DDS_BOOLEAN_FALSE, c); }),
        "<thread>\n"
        "    <mask>FLOATING_POINT|STDIO|REALTIME_PRIORITY|PRIORITY_ENFORCE</mask>\n"
        "    <priority>-9999999</priority>\n"
        "    <stack_size>-1</stack_size>\n"
        "    <cpu_list>\n        <element>2</element>\n        <element>0</element>\n    </cpu_list>\n"
        "    <cpu_rotation>THREAD_SETTINGS_CPU_NO_ROTATION</cpu_rotation>\n"
        "</thread>\n");
    // Bit 0x04 has no name. The mask differs from the base, so its element is written, but empty.
    t.t.mask = 0x04;
    // Only a fragment is searched for, because the CPU list differs from the base as well and is
    // also saved.
    EXPECT_NE(saved([&](OVXXMLSaveContext *c) {
                  DDS_ThreadSettings_save("thread", &t.t, &base.t, DDS_BOOLEAN_FALSE, c);
              }).find("    <mask></mask>\n"),
              std::string::npos);

    // The default priority is written against a base with another one, so
    // that it reads back as saved.
    Thread p, pBase;
    // Only the base departs from the default, so the difference must be found by comparing with
    // the base, not with the default.
    pBase.t.priority = 10;
    EXPECT_EQ(
        saved([&](OVXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &p.t, &pBase.t, DDS_BOOLEAN_FALSE, c); }),
        "<thread>\n    <priority>-9999999</priority>\n</thread>\n");

    // The use count is written inside an XML comment, visible to a reader of the file but ignored
    // by a parser. It shows up even though the flag passed to the save is false.
    p.t.num_uses = 3;
    EXPECT_EQ(
        saved([&](OVXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &p.t, &pBase.t, DDS_BOOLEAN_FALSE, c); }),
        "<thread>\n    <priority>-9999999</priority>\n    <!--\n    <num_uses>3</num_uses>\n    -->\n</thread>\n");

    LogCapture log;
    // An invalid rotation has no name to write, so the save marks the context as failed; the
    // helper hands that flag back.
    p.t.cpu_rotation = 4;
    bool failed = false;
    savedWithError(
        [&](OVXXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &p.t, nullptr, DDS_BOOLEAN_FALSE, c); }, &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(log.contains("found inconsistent entity thread, field cpu_rotation"));
}

TEST(ThreadSettings, EqualityCopyAndDefault) {
    // Equality ignores the order of CPUs but not which ones they are: 1, 3 equals 3, 1, while 1, 1
    // has the same length and differs.
    Thread a({1, 3}), b({3, 1}), c({1, 1});
    EXPECT_TRUE(DDS_ThreadSettings_is_equal(&a.t, &b.t));
    EXPECT_FALSE(DDS_ThreadSettings_is_equal(&a.t, &c.t));
    b.t.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    EXPECT_FALSE(DDS_ThreadSettings_is_equal(&a.t, &b.t));

    Thread d;
    ASSERT_EQ(DDS_ThreadSettings_t_copy(&d.t, &b.t), &d.t);
    EXPECT_EQ(d.cpus(), (std::vector<DDS_Long>{3, 1}));
    // Different buffers prove a deep copy, so both objects can be finalized independently.
    EXPECT_NE(DDS_LongSeq_get_contiguous_buffer(&d.t.cpu_list), DDS_LongSeq_get_contiguous_buffer(&b.t.cpu_list));
    // The target holds CPUs and a rotation from the copy, so this also shows that getting the
    // defaults clears earlier values.
    DDS_ThreadSettings_get_default(&d.t);
    EXPECT_TRUE(d.cpus().empty());
    EXPECT_EQ(d.t.cpu_rotation, DDS_THREAD_SETTINGS_CPU_NO_ROTATION);

    LogCapture log;
    EXPECT_EQ(DDS_ThreadSettings_t_copy(&d.t, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: from"));
}

TEST(ParticipantThreadPolicies, Checks) {
    // The check is stored as a function and run later, inside the loop, so that its messages fall
    // into that row's log capture.
    struct Case {
        std::function<bool()> check;
        const char *message;  // nullptr: consistent
    };
    // Builds a check that starts from the default policy, applies one change and tests the result.
    // The change is captured by value because the returned function outlives this call's
    // parameter.
    auto pool = [](std::function<void(DDS_ReceiverPoolQosPolicy &)> change) {
        return [change] {
            DDS_ReceiverPoolQosPolicy p = DDS_RECEIVER_POOL_QOS_POLICY_DEFAULT;
            change(p);
            return DDS_ReceiverPoolQosPolicy_is_consistentI(&p) != 0;
        };
    };
    auto db = [](std::function<void(DDS_DatabaseQosPolicy &)> change) {
        return [change] {
            DDS_DatabaseQosPolicy p = DDS_DATABASE_QOS_POLICY_DEFAULT;
            change(p);
            return DDS_DatabaseQosPolicy_is_consistentI(&p) != 0;
        };
    };
    // Captures both numbers by value for the same reason. A maximum of -1 means no limit, so 256
    // with -1 is consistent.
    auto event = [](DDS_Long initial, DDS_Long max) {
        return [=] {
            DDS_EventQosPolicy p = DDS_EVENT_QOS_POLICY_DEFAULT;
            p.initial_count = initial;
            p.max_count = max;
            return DDS_EventQosPolicy_is_consistentI(&p) != 0;
        };
    };
    // An alignment must be a power of two no greater than 1024: 48 and 2048 fail, 1024 passes. Two
    // receive threads at most is below the default initial 4, so the message names both fields. In
    // the same way an event maximum of 100 clashes with an initial 256, while 1000001 is out of
    // range by itself.
    const Case cases[] = {
        {pool([](DDS_ReceiverPoolQosPolicy &) {}), nullptr},
        {pool([](DDS_ReceiverPoolQosPolicy &p) { p.buffer_alignment = 48; }), "policy: alignment"},
        {pool([](DDS_ReceiverPoolQosPolicy &p) { p.buffer_alignment = 1024; }), nullptr},
        {pool([](DDS_ReceiverPoolQosPolicy &p) { p.buffer_alignment = 2048; }), "policy: alignment"},
        {pool([](DDS_ReceiverPoolQosPolicy &p) { p.buffer_size = 0; }), "policy: buffer_size"},
        {pool([](DDS_ReceiverPoolQosPolicy &p) { p.max_receive_threads = 2; }),
         "policies: initial_receive_threads and max_receive_threads"},
        {db([](DDS_DatabaseQosPolicy &) {}), nullptr},
        {db([](DDS_DatabaseQosPolicy &p) {
             // 31536000 seconds are 365 days, the upper limit; one nanosecond more is too long.
             p.cleanup_period = {31536000, 1};
         }),
         "policy: cleanup_period"},
        {db([](DDS_DatabaseQosPolicy &p) {
             // Both fields at their maximum mean an infinite duration, which a cleanup period may
             // not be. The shutdown timeout in the next row accepts the same value.
             p.cleanup_period = {0x7fffffff, 0x7fffffff};
         }),
         "policy: cleanup_period"},
        {db([](DDS_DatabaseQosPolicy &p) {
             p.shutdown_timeout = {0x7fffffff, 0x7fffffff};
         }),
         nullptr},
        {db([](DDS_DatabaseQosPolicy &p) {
             p.shutdown_timeout = {-1, 0};
         }),
         "policy: shutdown_timeout"},
        {db([](DDS_DatabaseQosPolicy &p) { p.max_weak_references = 0; }),
         "policies: initial_weak_references and max_weak_references"},
        {db([](DDS_DatabaseQosPolicy &p) { p.max_skiplist_level = 32; }), "policy: max_skiplist_level"},
        {event(256, -1), nullptr},
        {event(0, -1), "policy: initial_count"},
        {event(256, 100), "policies: max_count and initial_count"},
        {event(256, 1000001), "policy: max_count"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(c.check(), c.message == nullptr) << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
            // Exactly one message means that a single wrong value is reported once, without
            // follow-up complaints.
            EXPECT_EQ(log.count(), 1u) << log.all();
        }
    }
}

TEST(ParticipantThreadPolicies, Saves) {
    DDS_ReceiverPoolQosPolicy pool;
    DDS_ReceiverPoolQosPolicy_initialize(&pool);
    // With the flag false, the thread counts and the timestamp switch are left out altogether.
    EXPECT_EQ(
        saved([&](OVXXMLSaveContext *c) { DDS_ReceiverPoolQosPolicy_save(&pool, nullptr, DDS_BOOLEAN_FALSE, c); }),
        "<receiver_pool>\n"
        "    <thread>\n"
        "        <mask></mask>\n"
        "        <priority>-9999999</priority>\n"
        "        <stack_size>-1</stack_size>\n"
        "        <cpu_list>\n        </cpu_list>\n"
        "        <cpu_rotation>THREAD_SETTINGS_CPU_NO_ROTATION</cpu_rotation>\n"
        "    </thread>\n"
        "    <buffer_size>-2</buffer_size>\n"
        "    <buffer_alignment>16</buffer_alignment>\n"
        "</receiver_pool>\n");
    // With the flag true, those fields are written too, each wrapped in its own XML comment.
    const std::string hidden =
        saved([&](OVXXMLSaveContext *c) { DDS_ReceiverPoolQosPolicy_save(&pool, nullptr, DDS_BOOLEAN_TRUE, c); });
    EXPECT_NE(hidden.find("    <!--\n    <initial_receive_threads>4</initial_receive_threads>\n    -->\n"
                          "    <!--\n    <max_receive_threads>-1</max_receive_threads>\n    -->\n"),
              std::string::npos)
        << hidden;
    EXPECT_NE(hidden.find("    <!--\n    <is_timestamp_enabled>true</is_timestamp_enabled>\n    -->\n"),
              std::string::npos);

    DDS_ReceiverPoolQosPolicy copy;
    DDS_ReceiverPoolQosPolicy_initialize(&copy);
    DDS_Long cpus[] = {5};
    // A non-empty CPU list makes the copy and the comparison cover the nested sequence, not just
    // the plain fields.
    DDS_LongSeq_from_array(&pool.thread.cpu_list, cpus, 1);
    ASSERT_EQ(DDS_ReceiverPoolQosPolicy_copy(&copy, &pool), &copy);
    EXPECT_TRUE(DDS_ReceiverPoolQosPolicy_equals(&copy, &pool));
    EXPECT_FALSE(DDS_ReceiverPoolQosPolicy_equals(&copy, nullptr));
    DDS_ReceiverPoolQosPolicy_finalize(&copy);
    DDS_ReceiverPoolQosPolicy_finalize(&pool);

    // Here the whole element sits in one comment and the inner fields have none of their own, as
    // XML comments cannot be nested.
    DDS_SystemResourceLimitsQosPolicy limits = DDS_SYSTEM_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) {
                  DDS_SystemResourceLimitsQosPolicy_save(&limits, nullptr, DDS_BOOLEAN_TRUE, c);
              }),
              "<!--\n<resource_limits>\n    <max_objects_per_thread>261120</max_objects_per_thread>\n"
              "    <initial_objects_per_thread>1024</initial_objects_per_thread>\n</resource_limits>\n-->\n");

    DDS_DatabaseQosPolicy db = DDS_DATABASE_QOS_POLICY_DEFAULT, dbBase = db;
    // Seconds of 0x7fffffff mean infinite whatever the nanoseconds are. The two periods differ in
    // nanoseconds, 0x7fffffff against 0, yet compare equal and leave nothing to save.
    db.cleanup_period = {0x7fffffff, 0x7fffffff};
    dbBase.cleanup_period = {0x7fffffff, 0};
    EXPECT_TRUE(DDS_DatabaseQosPolicy_equals(&db, &dbBase));
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DatabaseQosPolicy_save(&db, &dbBase, DDS_BOOLEAN_FALSE, c); }), "");
}

}  // namespace
