/*
 * Exercises the publish mode, asynchronous publisher, batch, transfer mode, service and user
 * object policies, mainly through consistency checks, XML saves and conversions to the core's
 * structures. Rules are tested with tables whose rows hold the input and a part of the expected
 * log message, or null where the input must be accepted. Policies that own heap data go through
 * initialize, use and finalize, either by hand or through a small wrapper that ties them to a
 * scope. Two lookup functions take the place of a participant's flow controllers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

// A participant with one flow controller, named "fc".
PRESFlowController *const kController = reinterpret_cast<PRESFlowController *>(0x1000);
// kController is a made-up address that the tests only compare and never dereference. Null is the
// answer for a controller that does not exist, which lookupNone gives for every name.
PRESFlowController *lookupOne(void *, const char *name) { return std::strcmp(name, "fc") == 0 ? kController : nullptr; }
PRESFlowController *lookupNone(void *, const char *) { return nullptr; }

// Ties a policy to a scope, so finalize also runs when an ASSERT leaves the test early. It holds a
// raw pointer and defines no copy operations, so a copied instance would finalize the same name a
// second time.
struct PublishMode {
    DDS_PublishModeQosPolicy p;
    // A null name keeps the one that initialize has set, which is the builtin constant itself.
    PublishMode(DDS_Long kind = DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, const char *name = nullptr, DDS_Long priority = 0) {
        DDS_PublishModeQosPolicy_initialize(&p);
        p.kind = kind;
        p.priority = priority;
        if (name != nullptr) {
            // Lets go of the name from initialize before the pointer is overwritten. The new one
            // has to be a heap duplicate, because the policy owns it from here on and finalize
            // releases it.
            DDS_PublishModeQosPolicy_free_name(&p);
            p.flow_controller_name = OVXOsapiUtility_strDuplicate(name);
        }
    }
    ~PublishMode() { DDS_PublishModeQosPolicy_finalize(&p); }
};

TEST(PublishMode, Check) {
    const DDS_FlowControllerLookupI none = {nullptr, lookupNone}, one = {nullptr, lookupOne};
    DDS_PropertyQosPolicy props, empty;
    DDS_PropertyQosPolicy_initialize(&props);
    DDS_PropertyQosPolicy_initialize(&empty);
    // Describes a flow controller by a property instead of a participant. The row that finds it
    // uses the name dds.flow_controller.token_bucket.slow, which is the property name without its
    // last part.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(
                  &props, "dds.flow_controller.token_bucket.slow.scheduling_policy", "EDF", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    const DDS_Long async = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    struct Case {
        DDS_Long kind;
        const char *name;
        DDS_Long priority;
        // Decides where a name is searched. Rows with a participant ask its lookup function;
        // asynchronous rows without one use the property list, where the builtin fixed rate name
        // passes even though the list is empty.
        const DDS_FlowControllerLookupI *participant;
        const DDS_PropertyQosPolicy *properties;
        const char *message;  // nullptr: consistent
    } cases[] = {
        {async, "", 0, &none, nullptr, nullptr},
        {async, "fc", 3, &one, nullptr, nullptr},
        {async, "other", 0, &one, nullptr, "flow_controller_name not found"},
        {async, "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME", 0, nullptr, &empty, nullptr},
        {async, "dds.flow_controller.token_bucket.slow", 0, nullptr, &props, nullptr},
        {async, "fast", 0, nullptr, &props, "flow_controller_name \"fast\" not found in the property list."},
        {async, "slow", 0, nullptr, &empty, "not found in the property list"},
        {DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, nullptr, -1, nullptr, nullptr,
         "prioritized samples publication must be asynchronous publish kind"},
        {DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, nullptr, 0, &none, nullptr, nullptr},
        {2, nullptr, 0, nullptr, nullptr, "inconsistent QoS policy: kind"},
    };
    for (const Case &c : cases) {
        // The synchronous rows show that priority needs asynchronous publishing: -1 is refused and
        // 0 passes. Kind 2 matches neither mode and is refused for that alone.
        PublishMode m(c.kind, c.name, c.priority);
        LogCapture log;
        EXPECT_EQ(DDS_PublishModeQosPolicy_is_consistentI(&m.p, c.participant, c.properties) != 0, c.message == nullptr)
            << (c.name ? c.name : "") << " " << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    // Released only after the loop, because the rows hold pointers to both.
    DDS_PropertyQosPolicy_finalize(&props);
    DDS_PropertyQosPolicy_finalize(&empty);
}

TEST(PublishMode, NamesCopiesAndSave) {
    PublishMode builtin;
    // Pointers are compared here, not text: by default the policy refers to the shared constant
    // and has no copy of its own.
    EXPECT_EQ(builtin.p.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    // Without a base all three fields are written. Special priorities get symbolic names: 0 here,
    // and -1 in the commented save further down.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) {
                  DDS_PublishModeQosPolicy_save("publish_mode", &builtin.p, nullptr, DDS_BOOLEAN_FALSE, c);
              }),
              "<publish_mode>\n"
              "    <kind>SYNCHRONOUS_PUBLISH_MODE_QOS</kind>\n"
              "    <flow_controller_name>DDS_DEFAULT_FLOW_CONTROLLER_NAME</flow_controller_name>\n"
              "    <priority>PUBLICATION_PRIORITY_UNDEFINED</priority>\n"
              "</publish_mode>\n");

    // A copy of a builtin name is owned; an equal name keeps its buffer.
    PublishMode owned(DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, "fc");
    ASSERT_EQ(DDS_PublishModeQosPolicy_copy(&owned.p, &builtin.p), &owned.p);
    // A different address with the same text means that the constant was duplicated, so the copy
    // can be released like any other owned name.
    EXPECT_NE(owned.p.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    EXPECT_STREQ(owned.p.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    PublishMode same(DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, "fc"), source(DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "fc", -1);
    // Remembered before the copy. Both names read fc, so the copy must leave this allocation alone
    // while it still takes over kind and priority, which equals confirms.
    char *buffer = same.p.flow_controller_name;
    ASSERT_EQ(DDS_PublishModeQosPolicy_copy(&same.p, &source.p), &same.p);
    EXPECT_EQ(same.p.flow_controller_name, buffer);
    EXPECT_TRUE(DDS_PublishModeQosPolicy_equals(&same.p, &source.p));

    // A name that cannot be copied fails the copy.
    PublishMode target;
    // source is named fc and target has the builtin name, so the copy needs a new allocation, and
    // this call makes it fail. The setting goes back to 0 at once, before the saves below.
    OVXOsapiHeap_failAfter(1);
    EXPECT_EQ(DDS_PublishModeQosPolicy_copy(&target.p, &source.p), nullptr);
    OVXOsapiHeap_failAfter(0);

    // Kind, name and priority all differ from the base, so the element comes out complete. The
    // commented flag wraps it together with its own tags.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) {
                  DDS_PublishModeQosPolicy_save("publication_writer_publish_mode", &source.p, &builtin.p,
                                                DDS_BOOLEAN_TRUE, c);
              }),
              "<!--\n<publication_writer_publish_mode>\n"
              "    <kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind>\n"
              "    <flow_controller_name>fc</flow_controller_name>\n"
              "    <priority>PUBLICATION_PRIORITY_AUTOMATIC</priority>\n"
              "</publication_writer_publish_mode>\n-->\n");

    // The destructor calls finalize again at the end of the scope, so finalize must accept the
    // null name it leaves behind here.
    DDS_PublishModeQosPolicy_finalize(&builtin.p);  // frees nothing
    EXPECT_EQ(builtin.p.flow_controller_name, nullptr);
}

TEST(PublishMode, ControllerLookupAtConversion) {
    const DDS_FlowControllerLookupI one = {nullptr, lookupOne}, none = {nullptr, lookupNone};
    PublishMode async(DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "fc", 4);
    PRESPublishModeProperty core{};
    // The conversion replaces the name by the pointer that the lookup returns, while the priority
    // is copied.
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&async.p, &core, &one);
    EXPECT_EQ(core.flow_controller, kController);
    EXPECT_EQ(core.priority, 4);
    LogCapture log;
    PublishMode unnamed(DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "");
    // core still holds kController from the first conversion, so a null afterwards shows that the
    // field was overwritten.
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&unnamed.p, &core, &none);
    EXPECT_EQ(core.flow_controller, nullptr);
    EXPECT_TRUE(log.contains("DDS_PublishModeQosPolicy_to_presentation_qos_policy: default flow controller not found"));
    // The policy that converted without trouble above now meets a participant that has no
    // controllers, and the log must name the one it asked for.
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&async.p, &core, &none);
    EXPECT_TRUE(log.contains("flow controller name 'fc' not found"));
}

TEST(AsynchronousPublisher, FamilyAndConversion) {
    EXPECT_FALSE(DDS_AsynchronousPublisherQosPolicy_equals(nullptr, nullptr));
    DDS_AsynchronousPublisherQosPolicy a, b;
    DDS_AsynchronousPublisherQosPolicy_initialize(&a);
    DDS_AsynchronousPublisherQosPolicy_initialize(&b);
    // The CPU list is a sequence inside the policy, so copy and finalize have to handle its
    // storage as well as the plain fields.
    DDS_Long cpus[] = {2, 4};
    DDS_LongSeq_from_array(&a.asynchronous_batch_thread.cpu_list, cpus, 2);
    a.disable_asynchronous_batch = 2;
    ASSERT_EQ(DDS_AsynchronousPublisherQosPolicy_copy(&b, &a), &b);
    EXPECT_TRUE(DDS_AsynchronousPublisherQosPolicy_equals(&a, &b));

    PRESAsynchronousPublisherQosPolicy core{};
    ASSERT_EQ(DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(&a, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.disable_asynchronous_batch, 0);  // only exactly 1 disables
    // The core keeps the CPUs as a bitmap, and CPUs 2 and 4 give a count of 2. The way back must
    // rebuild the same list, which the comparison of thread settings checks.
    EXPECT_EQ(core.asynchronous_batch_thread.cpu_bitmap.count, 2);
    DDS_AsynchronousPublisherQosPolicy back;
    DDS_AsynchronousPublisherQosPolicy_initialize(&back);
    ASSERT_EQ(DDS_AsynchronousPublisherQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_ThreadSettings_is_equal(&back.asynchronous_batch_thread, &a.asynchronous_batch_thread));

    LogCapture log;
    // A kind outside the known ones must fail both the conversion and the save. b still has a
    // valid kind, so the two policies differ in this field.
    a.asynchronous_batch_blocking_kind = 2;
    EXPECT_EQ(DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(&a, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("blocking kind (unknown kind)"));
    bool failed = false;
    const std::string text = savedWithError(
        [&](OVXXMLSaveContext *c) { DDS_AsynchronousPublisherQosPolicy_save(&a, &b, DDS_BOOLEAN_FALSE, c); }, &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(
        log.contains("found inconsistent entity asynchronous_publisher, field asynchronous_batch_blocking_kind"));

    b.disable_topic_query_publication = DDS_BOOLEAN_TRUE;
    // a is the base of the next save and gets a valid kind again. b still has the semaphore kind,
    // so two fields differ; the CPU list is the same in both since the copy and is left out.
    a.asynchronous_batch_blocking_kind = DDS_SPIN_BLOCKING_KIND;
    const std::string diff =
        saved([&](OVXXMLSaveContext *c) { DDS_AsynchronousPublisherQosPolicy_save(&b, &a, DDS_BOOLEAN_FALSE, c); });
    EXPECT_EQ(diff,
              "<asynchronous_publisher>\n"
              "    <asynchronous_batch_blocking_kind>DDS_SEMAPHORE_BLOCKING_KIND</asynchronous_batch_blocking_kind>\n"
              "    <disable_topic_query_publication>true</disable_topic_query_publication>\n"
              "</asynchronous_publisher>\n");
    DDS_AsynchronousPublisherQosPolicy_finalize(&a);
    DDS_AsynchronousPublisherQosPolicy_finalize(&b);
    DDS_AsynchronousPublisherQosPolicy_finalize(&back);
}

// The first row passes with 0 data bytes, which an enabled batch may not have, so the rules apply
// only when enable is set. Then data bytes or samples must be limited: -1 with 5 passes, -1 with
// -1 fails.
TEST(Batch, CheckSaveAndTransferMode) {
    struct Case {
        DDS_Boolean enable;
        // -1 stands for no limit. Zero is refused for data bytes and for samples, and the metadata
        // rows put the smallest limit at 8, since 7 fails.
        DDS_Long dataBytes, metaBytes, samples;
        const char *message;
    } cases[] = {
        {DDS_BOOLEAN_FALSE, 0, -1, -1, nullptr},
        {DDS_BOOLEAN_TRUE, -1, -1, 5, nullptr},
        {DDS_BOOLEAN_TRUE, -1, -1, -1, "policies: max_data_bytes and max_samples"},
        {DDS_BOOLEAN_TRUE, 1024, 7, -1, "policy: max_meta_data_bytes"},
        {DDS_BOOLEAN_TRUE, 1024, 8, -1, nullptr},
        {DDS_BOOLEAN_TRUE, 1024, -1, 0, "policy: max_samples"},
        {DDS_BOOLEAN_TRUE, 0, -1, 1, "policy: max_data_bytes"},
    };
    for (const Case &c : cases) {
        DDS_BatchQosPolicy b = DDS_BATCH_QOS_POLICY_DEFAULT;
        b.enable = c.enable;
        b.max_data_bytes = c.dataBytes;
        b.max_meta_data_bytes = c.metaBytes;
        b.max_samples = c.samples;
        LogCapture log;
        EXPECT_EQ(DDS_BatchQosPolicy_is_consistentI(&b) != 0, c.message == nullptr) << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    DDS_BatchQosPolicy b = DDS_BATCH_QOS_POLICY_DEFAULT, base = b;
    EXPECT_TRUE(DDS_BatchQosPolicy_equals(&b, &b));
    // The seconds alone make the delay infinite: with 0 ns it is still saved under its symbolic
    // name, and it reaches the core as 0xffffffff seconds.
    b.max_flush_delay = {0x7fffffff, 0};
    EXPECT_FALSE(DDS_BatchQosPolicy_equals(&b, &base));
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_BatchQosPolicy_save(&b, &base, c); }),
              "<batch>\n    <max_flush_delay>\n        <sec>DURATION_INFINITE_SEC</sec>\n"
              "        <nanosec>0</nanosec>\n    </max_flush_delay>\n</batch>\n");
    PRESBatchProperty core{};
    DDS_BatchQosPolicy_to_presentation_qos_policy(&b, &core);
    // Comes from the default policy, since only the flush delay of b was changed.
    EXPECT_EQ(core.thread_safe_write, 1);
    EXPECT_EQ(core.max_flush_delay.sec, 0xffffffffLL);

    // The transfer mode writes what differs from a base, like every policy.
    DDS_DataWriterTransferModeQosPolicy t = DDS_DATA_WRITER_TRANSFER_MODE_QOS_POLICY_DEFAULT, tBase = t;
    const std::string full =
        "<transfer_mode>\n    <shmem_ref_settings>\n"
        "        <enable_data_consistency_check>true</enable_data_consistency_check>\n"
        "    </shmem_ref_settings>\n</transfer_mode>\n";
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DataWriterTransferModeQosPolicy_save(&t, nullptr, c); }), full);
    // An equal base leaves nothing to write, so the outer tags are dropped as well.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DataWriterTransferModeQosPolicy_save(&t, &tBase, c); }), "");
    t.shmem_ref_settings.enable_data_consistency_check = DDS_BOOLEAN_FALSE;
    EXPECT_NE(saved([&](OVXXMLSaveContext *c) {
                  DDS_DataWriterTransferModeQosPolicy_save(&t, &tBase, c);
              }).find("<enable_data_consistency_check>false</enable_data_consistency_check>"),
              std::string::npos);
}

TEST(Service, KindsAndSave) {
    DDS_ServiceQosPolicy s = {DDS_SERVICE_3_QOS};
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_ServiceQosPolicy_save(&s, nullptr, DDS_BOOLEAN_TRUE, c); }),
              "<!--\n<service>\n    <kind>DDS_SERVICE_3_QOS</kind>\n</service>\n-->\n");
    // Starts at -1, so the 3 checked below must have been written by the conversion.
    DDS_Long core = -1;
    ASSERT_EQ(DDS_ServiceQosPolicy_to_presentation_service_kind(&s, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core, 3);

    LogCapture log;
    s.kind = 10;
    // A failed conversion must leave its output alone: core keeps the 3 from the call above.
    EXPECT_EQ(DDS_ServiceQosPolicy_to_presentation_service_kind(&s, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(core, 3);
    EXPECT_EQ(DDS_ServiceQosPolicy_from_presentation_service_kind(&s, 10), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(s.kind, 10);
    // Each direction of the conversion logs once, with the same text.
    EXPECT_EQ(log.count("service (unknown kind)"), 2u);
    bool failed = false;
    // The returned text is ignored; what counts is that the save reports an error for the unknown
    // kind.
    savedWithError([&](OVXXMLSaveContext *c) { DDS_ServiceQosPolicy_save(&s, nullptr, DDS_BOOLEAN_FALSE, c); },
                   &failed);
    EXPECT_TRUE(failed);
}

TEST(UserObject, ChecksAndCoreSizes) {
    struct Case {
        // The values are size, then alignment. The rows accept alignments 1 and 1024 and refuse 0,
        // 3 and 2048, the last with the same message as 3.
        DDS_UserObjectSettings_t settings;
        const char *message;  // nullptr: consistent
    } cases[] = {
        {{0, 1}, nullptr},           {{0, 1024}, nullptr},           {{0, 0}, "policy: alignment range"},
        {{0, 3}, "alignment!= 2^x"}, {{0, 2048}, "alignment!= 2^x"}, {{-1, 8}, "policy: size"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(DDS_UserObjectSettings_is_consistentI(&c.settings) != 0, c.message == nullptr);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    DDS_UserObjectQosPolicy policy = DDS_USER_OBJECT_QOS_POLICY_DEFAULT;
    // Two members are bad, but the check stops at the topic, so the publisher must not show up in
    // the log.
    policy.topic_user_object = {0, 3};
    policy.publisher_user_object = {-1, 8};
    {
        LogCapture log;
        EXPECT_FALSE(DDS_UserObjectQosPolicy_is_consistentI(&policy));
        EXPECT_TRUE(log.contains("inconsistent QoS policy: topic_user_object"));
        EXPECT_FALSE(log.contains("publisher_user_object"));
    }

    // Each resulting size is the user's size plus one of these record sizes, with the record
    // rounded up to the alignment in use.
    const DDS_UserObjectRecordSizesI records = {100, 40, 40, 40, 60, 200, 60, 200, 30, 30, 30};
    DDS_UserObjectQosPolicy sizes = DDS_USER_OBJECT_QOS_POLICY_DEFAULT;
    sizes.participant_user_object = {16, 64};
    sizes.topic_user_object = {1, 4};
    PRESParticipantUserObjectProperty participant{};
    ASSERT_EQ(DDS_UserObjectQosPolicy_to_participant_property(&sizes, &records, &participant), DDS_RETCODE_OK);
    // The record of 100 bytes is rounded up to the next multiple of 64, which is 128. The 16 user
    // bytes are added without rounding.
    EXPECT_EQ(participant.participant.size, 16 + 128);
    EXPECT_EQ(participant.participant.alignment, 64);
    // 40 is already a multiple of 8, so the size is 41. The requested alignment of 4 is raised to
    // 8.
    EXPECT_EQ(participant.topic.size, 1 + 40);
    EXPECT_EQ(participant.topic.alignment, 8);
    // Nothing was set for flow controllers, so the default size of 0 leaves just the record.
    EXPECT_EQ(participant.flow_controller.size, 40);
    EXPECT_EQ(participant.flow_controller.alignment, 8);

    LogCapture log;
    // 0x7fffff00 is 255 below the largest 32-bit signed value, and a record rounded up to 1024
    // needs at least 1024 more. The sum does not fit, so the conversion fails and stores -1
    // instead of a wrapped size.
    sizes.data_writer_user_object = {0x7fffff00, 1024};
    PRESServiceUserObjectProperty service{};
    EXPECT_EQ(DDS_UserObjectQosPolicy_to_service_property(&sizes, &records, &service), DDS_RETCODE_ERROR);
    EXPECT_EQ(service.writer.size, -1);
    EXPECT_TRUE(log.contains("dst->writerUserObjectSize"));

    // Differences are found per value, not per object: the topic's size of 0 and the publisher's
    // alignment of 8 equal the defaults and are left out.
    DDS_UserObjectQosPolicy base = DDS_USER_OBJECT_QOS_POLICY_DEFAULT;
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_UserObjectQosPolicy_save(&policy, &base, DDS_BOOLEAN_FALSE, c); }),
              "<user_object>\n"
              "    <topic_user_object>\n        <alignment>3</alignment>\n    </topic_user_object>\n"
              "    <publisher_user_object>\n        <size>-1</size>\n    </publisher_user_object>\n"
              "</user_object>\n");
}

}  // namespace
