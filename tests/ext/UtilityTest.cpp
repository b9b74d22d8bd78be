// Writer-history plug-ins of a participant, the sleep's time conversion and
// the spin; the discovery information records and their sequences.
#include <gtest/gtest.h>

#include <cstring>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_discovery_info.h"
#include "dds_c/dds_c_utility.h"
#include "src/ext/Utility.h"
#include "support/LogCapture.h"

namespace {

// The rows run in order against one participant, so a later row depends on what the earlier ones
// registered; reordering them changes the expected results.
TEST(WriterHistoryPlugins, RegisterAndLookUpByName) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory, 31, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(p, nullptr);
    // Only the addresses of these two ints matter: registration takes them as plug-in pointers,
    // and the lookups must return the same addresses.
    int pluginA = 0;
    int pluginB = 0;
    // A null logged skips the message check for that row; otherwise the text must appear in the
    // log captured during the call.
    struct Case {
        const char *name;
        DDS_DomainParticipant *participant;
        void *plugin;
        const char *pluginName;
        bool registered;
        const char *logged;
    };
    // Registering the same pointer under its name again succeeds, while another pointer under a
    // taken name fails. With history_a bound to pluginA, the fifth row passes and the sixth, with
    // pluginB, is refused.
    const Case cases[] = {
        // The participant's message comes first even when all are missing.
        {"nothing", nullptr, nullptr, nullptr, false, "participant_in must be non-NULL"},
        {"no plug-in", p, nullptr, "a", false, "wh_plugin_in must be non-NULL"},
        {"no name", p, &pluginA, nullptr, false, "name_in must be non-NULL"},
        {"first", p, &pluginA, "history_a", true, nullptr},
        {"the same again", p, &pluginA, "history_a", true, nullptr},
        {"a name taken", p, &pluginB, "history_a", false, "!install history plugin name = history_a"},
        {"second", p, &pluginB, "history_b", true, nullptr},
    };
    for (const Case &c : cases) {
        // Declared inside the loop so that each row has a capture of its own and a message from an
        // earlier row cannot satisfy a later one.
        LogCapture log;
        EXPECT_EQ(KLUV_WriterHistory_PluginSupport_register_plugin(c.participant, c.plugin, c.pluginName) != 0,
                  c.registered)
            << c.name;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.all();
            // With all three arguments null, the missing plug-in must not be reported as well: the
            // checks stop at the first failure.
            if (c.participant == nullptr) {
                EXPECT_FALSE(log.contains("wh_plugin_in")) << log.all();
            }
        }
    }
    // history_a still leads to pluginA, so the refused registration of pluginB did not replace the
    // entry. An unknown name gives null.
    EXPECT_EQ(KLUV_WriterHistory_PluginSupport_lookup_plugin(p, "history_a"), &pluginA);
    EXPECT_EQ(KLUV_WriterHistory_PluginSupport_lookup_plugin(p, "history_b"), &pluginB);
    EXPECT_EQ(KLUV_WriterHistory_PluginSupport_lookup_plugin(p, "history_c"), nullptr);
    {
        LogCapture log;
        EXPECT_EQ(KLUV_WriterHistory_PluginSupport_lookup_plugin(p, nullptr), nullptr);
        EXPECT_TRUE(log.contains("name_in must be non-NULL"));
    }
    // The participant goes first, because the factory cannot be finalized while it still has
    // participants.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

// Nanoseconds become units of 2^-32 second and whole seconds are carried. For 1500000000 ns, one
// second is carried and the remaining half second is 2^31 = 2147483648; for 2 s and 4000000000 ns,
// four are carried, giving 6 and 0. A seconds field of 0x7fffffff, or a nanosecond field of
// 0x7fffffff or 0xffffffff, gives the largest time whatever the other field holds. A negative
// second passes through unchanged.
TEST(Utility, SleepTimeOfADuration) {
    // The expected seconds are 64 bits wide because 0xffffffff must compare as a positive number.
    struct Case {
        DDS_Duration_t duration;
        std::int64_t sec;
        std::uint32_t frac;
    };
    const Case cases[] = {
        {{0, 1500000000u}, 1, 2147483648u},
        {{1, 500000000u}, 1, 2147483648u},
        {{0, 0}, 0, 0},
        {{2, 4000000000u}, 6, 0},
        {{-1, 0}, -1, 0},
        {{0x7fffffff, 0}, 0xffffffffLL, 0xffffffffu},
        {{0, 0x7fffffffu}, 0xffffffffLL, 0xffffffffu},
        {{5, 0xffffffffu}, 0xffffffffLL, 0xffffffffu},
    };
    for (const Case &c : cases) {
        const OVXNtpTime t = KLUV_Utility_sleepTimeI(c.duration);
        EXPECT_EQ(t.sec, c.sec) << c.duration.sec << "." << c.duration.nanosec;
        EXPECT_EQ(t.frac, c.frac) << c.duration.sec << "." << c.duration.nanosec;
    }
    // These calls return nothing to compare; the test passes if a zero duration, a null pointer
    // and both spin counts come back.
    const DDS_Duration_t zero = {0, 0};
    KLUV_Utility_sleep(&zero);
    KLUV_Utility_sleep(nullptr);
    KLUV_Utility_spin(0);
    KLUV_Utility_spin(1000);
}

using Info = DDS_Discovery_EndpointInformation;

TEST(DiscoveryInformation, CopyAndFinalizeTheRecord) {
    Info src;
    ASSERT_TRUE(DDS_Discovery_EndpointInformation_initialize(&src));
    EXPECT_EQ(src.number1, 0);
    src.number1 = 1;
    src.number2 = -2;
    src.number3 = 3;
    // Length and maximum differ on purpose, so that the copies below show both are carried over:
    // 10 octets in room for 12.
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&src.value, 10, 12));

    // Into a zero-filled record that was never initialized.
    Info zeroed;
    std::memset(&zeroed, 0, sizeof(zeroed));
    ASSERT_TRUE(DDS_Discovery_EndpointInformation_copy(&zeroed, &src));
    EXPECT_EQ(zeroed.number2, -2);
    EXPECT_EQ(DDS_OctetSeq_get_length(&zeroed.value), 10);
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&zeroed.value), 12);

    // A destination too small grows to the source's maximum.
    Info small;
    DDS_Discovery_EndpointInformation_initialize(&small);
    DDS_OctetSeq_set_maximum(&small.value, 4);
    ASSERT_TRUE(DDS_Discovery_EndpointInformation_copy(&small, &src));
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&small.value), 12);

    // A loaned buffer that is too small is kept: false, numbers copied.
    Info loaned;
    DDS_Discovery_EndpointInformation_initialize(&loaned);
    DDS_Octet lent[4];
    // The lent array holds four octets and belongs to this test, so the sequence may not replace
    // it, and the source's ten octets do not fit.
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&loaned.value, lent, 0, 4));
    EXPECT_FALSE(DDS_Discovery_EndpointInformation_copy(&loaned, &src));
    // A false result does not mean that the destination is unchanged.
    EXPECT_EQ(loaned.number3, 3);
    {
        LogCapture log;
        DDS_Discovery_EndpointInformation_finalize(&loaned);
        EXPECT_TRUE(log.contains("buffer must not be loaned"));
    }
    // The loan must be returned before the last finalize, which otherwise would meet the lent
    // buffer and complain again.
    DDS_OctetSeq_unloan(&loaned.value);

    DDS_Discovery_EndpointInformation_finalize(&small);
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&small.value), 0);
    // Finalizing releases the octets but leaves the numbers alone: number1 still holds the copied
    // 1.
    EXPECT_EQ(small.number1, 1);
    DDS_Discovery_EndpointInformation_finalize(&zeroed);
    DDS_Discovery_EndpointInformation_finalize(&src);
    DDS_Discovery_EndpointInformation_finalize(&loaned);
}

TEST(DiscoveryInformation, SequencesKeepTheirElementsWhenGrown) {
    DDS_Discovery_ParticipantInformationSeq seq;
    DDS_Discovery_ParticipantInformationSeq_initialize(&seq);
    ASSERT_TRUE(DDS_Discovery_ParticipantInformationSeq_ensure_length(&seq, 2, 2));
    DDS_Discovery_ParticipantInformation *first = DDS_Discovery_ParticipantInformationSeq_get_reference(&seq, 0);
    first->number1 = 7;
    // The element now owns a buffer of its own, so growing the outer sequence has to carry that
    // buffer along with the numbers.
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&first->value, 3, 3));
    DDS_OctetSeq_get_reference(&first->value, 2)[0] = 42;
    ASSERT_TRUE(DDS_Discovery_ParticipantInformationSeq_set_maximum(&seq, 5));
    ASSERT_TRUE(DDS_Discovery_ParticipantInformationSeq_set_length(&seq, 5));
    // Growing may move the elements to a new buffer, so the old pointer must not be used and the
    // reference is fetched again.
    first = DDS_Discovery_ParticipantInformationSeq_get_reference(&seq, 0);
    EXPECT_EQ(first->number1, 7);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&first->value, 2), 42);
    // Index 4 lies beyond the former maximum of 2, so this element came into being through the
    // growth and must be in its initialized state.
    const DDS_Discovery_ParticipantInformation *fresh = DDS_Discovery_ParticipantInformationSeq_get_reference(&seq, 4);
    EXPECT_EQ(fresh->number1, 0);
    EXPECT_EQ(DDS_OctetSeq_get_length(&fresh->value), 0);

    DDS_Discovery_ParticipantInformationSeq copy;
    DDS_Discovery_ParticipantInformationSeq_initialize(&copy);
    ASSERT_NE(DDS_Discovery_ParticipantInformationSeq_copy(&copy, &seq), nullptr);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&DDS_Discovery_ParticipantInformationSeq_get_reference(&copy, 0)->value, 2),
              42);
    // Both sequences are finalized, so the copy needs octet buffers of its own; shared ones would
    // be released twice.
    DDS_Discovery_ParticipantInformationSeq_finalize(&copy);
    DDS_Discovery_ParticipantInformationSeq_finalize(&seq);
}

}  // namespace
