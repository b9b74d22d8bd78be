// The sample info's value operations and its text renderings.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "dds_c/dds_c_sample_info.h"
#include "dds_c/dds_c_xml_helper.h"
#include "src/subscription/read/SampleInfo.h"
#include "support/LogCapture.h"
#include "subscription/KeyedReaderFixture.h"

namespace {

// Builds an info that the formatter accepts: each state holds exactly one value of its kind. The
// tests below look for these very values in the rendered text, so a change here has to be followed
// there.
DDS_SampleInfo aliveInfo() {
    DDS_SampleInfo info;
    DDS_SampleInfo_initialize(&info);
    info.sample_state = DDS_NOT_READ_SAMPLE_STATE;
    info.view_state = DDS_NEW_VIEW_STATE;
    info.instance_state = DDS_ALIVE_INSTANCE_STATE;
    info.valid_data = DDS_BOOLEAN_TRUE;
    info.source_timestamp = {12, 345};
    // The key octets run from A0 to AF, all different, so a swapped, lost or repeated octet shows
    // in the rendered handle.
    for (int i = 0; i < 16; ++i) {
        info.instance_handle.key_hash.value[i] = static_cast<DDS_Octet>(0xA0 + i);
    }
    return info;
}

// Asks for the length first, then renders. Here the call without a buffer answers OUT_OF_RESOURCES
// while storing the needed length, unlike the QoS rendering, which answers OK to the same
// question.
std::string render(const DDS_SampleInfo &info, DDS_PrintFormatKind kind) {
    DDS_UnsignedLong length = 0;
    EXPECT_EQ(DDS_SampleInfoFormatter_to_string_w_format(&info, nullptr, &length, kind), DDS_RETCODE_OUT_OF_RESOURCES);
    std::string text(length, '\0');
    EXPECT_EQ(DDS_SampleInfoFormatter_to_string_w_format(&info, text.data(), &length, kind), DDS_RETCODE_OK);
    // Cuts the string at the terminator the formatter wrote. The terminator has to be there:
    // without one, find returns npos and resize throws.
    text.resize(text.find('\0'));
    return text;
}

}  // namespace

TEST(SampleInfoTest, InitializeGivesInvalidTimesNilHandlesAndUnknownIdentities) {
    DDS_SampleInfo info;
    // Fills the record with a pattern first, so that a member initialize forgets to set is seen as
    // 0x5a octets and does not pass by luck as zero.
    std::memset(&info, 0x5a, sizeof info);
    ASSERT_TRUE(DDS_SampleInfo_initialize(&info));
    // Seconds of -1 with all bits set in the nanoseconds mark an invalid time; zero would be a
    // real moment.
    EXPECT_EQ(info.source_timestamp.sec, -1);
    EXPECT_EQ(info.source_timestamp.nanosec, 0xffffffffu);
    EXPECT_EQ(info.instance_handle.kind, DDS_INSTANCE_HANDLE_KIND_NIL);
    EXPECT_EQ(info.instance_handle.key_hash.length, 16u);
    EXPECT_EQ(info.publication_handle.key_hash.length, 16u);
    // Zero is no sample state at all, so an info that was only initialized cannot be rendered: the
    // formatter refuses this value, as a later test shows.
    EXPECT_EQ(info.sample_state, 0u);
    EXPECT_FALSE(info.valid_data);
    EXPECT_EQ(info.core_word, -1);

    DDS_SampleIdentity_t identity;
    // The output is filled with the pattern too, so the values checked below must have been
    // written by the getter.
    std::memset(&identity, 0x5a, sizeof identity);
    DDS_SampleInfo_get_sample_identity(&info, &identity);
    // The unknown sequence number is -1 in the high half and all ones in the low half, while the
    // unknown writer GUID starts with zero.
    EXPECT_EQ(identity.sequence_number.high, -1);
    EXPECT_EQ(identity.sequence_number.low, 0xffffffffu);
    EXPECT_EQ(identity.writer_guid.value[0], 0);

    EXPECT_FALSE(DDS_SampleInfo_initialize(nullptr));
    EXPECT_FALSE(DDS_SampleInfo_copy(&info, nullptr));
}

TEST(SampleInfoTest, IdentitiesAreCopiedOutAndNullArgumentsAreRefused) {
    DDS_SampleInfo info = aliveInfo();
    // The two identities get different numbers, 7 for the sample's own and 9 for the related one,
    // so a getter that reads the wrong member is caught.
    info.sample_identity.sequence_number = {0, 7};
    info.related_sample_identity.sequence_number = {0, 9};
    DDS_SampleIdentity_t identity{};
    DDS_SampleInfo_get_related_sample_identity(&info, &identity);
    EXPECT_EQ(identity.sequence_number.low, 9u);
    // Reuses the variable that holds 9, so the 7 expected next proves that the getter overwrote
    // it.
    DDS_SampleInfo_get_sample_identity(&info, &identity);
    EXPECT_EQ(identity.sequence_number.low, 7u);

    LogCapture log;
    DDS_SampleInfo_get_sample_identity(nullptr, &identity);
    EXPECT_TRUE(log.contains("self is NULL"));
    DDS_SampleInfo_get_related_sample_identity(&info, nullptr);  // no write, no crash
    // Still the 7 from the last good call: neither of the two refused calls touched the output.
    EXPECT_EQ(identity.sequence_number.low, 7u);
}

TEST(SampleInfoTest, CopyNoAllocNeverGrowsTheDestination) {
    DDS_SampleInfoSeq src = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq dst = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_SampleInfoSeq_set_length(&src, 2));
    DDS_SampleInfoSeq_get_reference(&src, 1)->sample_rank = 4;
    // The destination starts with no room, so copying two elements has to fail instead of
    // allocating.
    EXPECT_FALSE(DDS_SampleInfoSeq_copy_no_allocI(&dst, &src));
    // Room for three is more than needed, which tells length and maximum apart: the copy sets the
    // length to 2 and leaves the maximum at 3.
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&dst, 3));
    ASSERT_TRUE(DDS_SampleInfoSeq_copy_no_allocI(&dst, &src));
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&dst), 2);
    EXPECT_EQ(DDS_SampleInfoSeq_get_maximum(&dst), 3);
    // The rank was set on the second element, so this shows that the copy goes past the first.
    EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&dst, 1)->sample_rank, 4);
    DDS_SampleInfoSeq_finalize(&src);
    DDS_SampleInfoSeq_finalize(&dst);
}

TEST(SampleInfoTest, JsonIsValidAndCarriesEveryMember) {
    const std::string text = render(aliveInfo(), DDS_JSON_PRINT_FORMAT);
    // The parser is the test of validity: it returns null for text that is not JSON. The root it
    // returns belongs to the test.
    json_object *root = json_tokener_parse(text.c_str());
    ASSERT_NE(root, nullptr) << text;
    // json_object_object_get_ex lends pointers into the tree. They are not released one by one and
    // become invalid when the root is released.
    json_object *member = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(root, "source_timestamp", &member)) << text;
    json_object *sec = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(member, "sec", &sec));
    EXPECT_EQ(json_object_get_int64(sec), 12);
    ASSERT_TRUE(json_object_object_get_ex(root, "valid_data", &member));
    EXPECT_TRUE(json_object_get_boolean(member));
    // The handle is written as 32 upper-case hex digits without separators, and the states as bare
    // names without the prefix and suffix of their constants.
    const struct {
        const char *name;
        const char *value;
    } strings[] = {{"instance_handle", "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"},
                   {"instance_state", "ALIVE"},
                   {"sample_state", "NOT_READ"},
                   {"view_state", "NEW"}};
    for (const auto &s : strings) {
        ASSERT_TRUE(json_object_object_get_ex(root, s.name, &member)) << s.name;
        EXPECT_STREQ(json_object_get_string(member), s.value) << s.name;
    }
    json_object_put(root);
}

TEST(SampleInfoTest, XmlNamesTheRootAndEachMember) {
    const std::string text = render(aliveInfo(), DDS_XML_PRINT_FORMAT);
    // Looks for fragments and not for the whole text, so indentation and the order of the members
    // may change without breaking the test.
    for (const char *fragment :
         {"<read_sample_info>", "<sec>12</sec>", "<nanosec>345</nanosec>", "<valid_data>true</valid_data>",
          "<instance_state>ALIVE</instance_state>", "<view_state>NEW</view_state>", "</read_sample_info>"}) {
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << " in " << text;
    }
}

TEST(SampleInfoTest, AShortBufferGetsTheNeededLength) {
    const DDS_SampleInfo info = aliveInfo();
    char small[10];
    // The length goes in as the buffer's capacity and comes out as the length needed, also when
    // the call fails.
    DDS_UnsignedLong length = sizeof small;
    ASSERT_EQ(DDS_SampleInfoFormatter_to_json(&info, small, &length), DDS_RETCODE_OUT_OF_RESOURCES);
    ASSERT_GT(length, sizeof small);
    std::string buffer(length, 'x');
    EXPECT_EQ(DDS_SampleInfoFormatter_to_json(&info, buffer.data(), &length), DDS_RETCODE_OK);
    // The reported length includes the terminator. If the formatter left it out, strlen would run
    // on to the string's own NUL at index length, and the sum would come out one too large.
    EXPECT_EQ(std::strlen(buffer.c_str()) + 1, length);
}

TEST(SampleInfoTest, StatesOutsideTheirKindAndBadArgumentsAreRefused) {
    // Each value breaks the rule of one known state in its own way: instance state 3 joins two
    // states (1 and 2), sample state 0 is none, and view state 4 lies beyond the two that exist (1
    // and 2).
    const struct {
        DDS_UnsignedLong DDS_SampleInfo::*field;
        DDS_UnsignedLong value;
        const char *named;
    } cases[] = {{&DDS_SampleInfo::instance_state, 3, "self->instance_state"},
                 {&DDS_SampleInfo::sample_state, 0, "self->sample_state"},
                 {&DDS_SampleInfo::view_state, 4, "self->view_state"}};
    for (const auto &c : cases) {
        // A fresh valid info for each case with a single member spoiled through the pointer to
        // member, so the refusal can come from that member alone.
        DDS_SampleInfo info = aliveInfo();
        info.*c.field = c.value;
        LogCapture log;
        char buffer[1024];
        DDS_UnsignedLong length = sizeof buffer;
        EXPECT_EQ(DDS_SampleInfoFormatter_to_xml(&info, buffer, &length), DDS_RETCODE_BAD_PARAMETER) << c.named;
        // The log has to name the member at fault, as the return code is the same for all three.
        EXPECT_TRUE(log.contains(c.named)) << log.all();
    }

    const DDS_SampleInfo info = aliveInfo();
    OVXXMLSaveContext context;
    OVXXMLSaveContext_initialize(&context, nullptr, 0);
    DDS_PrintFormat format;
    ASSERT_EQ(DDS_PrintFormat_initialize(&format, DDS_JSON_PRINT_FORMAT), DDS_RETCODE_OK);
    // A copy with one callback cleared. The original stays whole, so the two calls that use it
    // fail for their null argument and not for the format.
    DDS_PrintFormat broken = format;
    broken.printPrimitiveTypeBeginning = nullptr;
    LogCapture log;
    EXPECT_EQ(DDS_SampleInfoFormatter_print_w_params(nullptr, &context, &format), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_SampleInfoFormatter_print_w_params(&info, nullptr, &format), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_SampleInfoFormatter_print_w_params(&info, &context, &broken), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_SampleInfoFormatter_to_json(&info, nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("print_format"));
    // The arguments are checked before anything is printed: the context was handed to two refused
    // calls and is still empty.
    EXPECT_EQ(context.length, 0u);
    OVXXMLSaveContext_finalize(&context);
}

// The info a reader hands out renders as the sample it came with.
class SampleInfoOfReadTest : public KeyedReaderFixture {};

TEST_F(SampleInfoOfReadTest, TheInfoOfATakenSampleRenders) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    write("k", "v");
    KeyedLoan loan(reader);
    // The last flag is false, so this is a read: the sample stays in the reader while its info is
    // rendered from the loan.
    ASSERT_EQ(loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_FALSE);
    }),
              DDS_RETCODE_OK);
    const std::string text = render(loan.info(0), DDS_JSON_PRINT_FORMAT);
    // Searches the raw text, so it also relies on the compact form, with no space after the colon.
    EXPECT_NE(text.find("\"instance_state\":\"ALIVE\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"valid_data\":true"), std::string::npos) << text;
}

// The source timestamp a writer gives arrives to the nanosecond, whatever
// the nanoseconds' binary fraction rounds to.
TEST_F(SampleInfoOfReadTest, TheSourceTimestampArrivesExactly) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    // In a 32-bit binary fraction 1 ns is 4.29 steps; kept as 4 and turned back by truncation it
    // gives 0.93, hence 0 ns. The odd values catch such a loss. The last stamp is 1 ns older than
    // the one before, so the order expected below is that of writing, not of time.
    const DDS_Time_t stamps[] = {{1234, 5000},      {1234, 5001},      {1235, 0},        {1235, 1},
                                 {1235, 999999999}, {1236, 500000000}, {1236, 499999999}};
    for (const DDS_Time_t &stamp : stamps) {
        const DDS_KeyedString s = sample("k", "v");
        ASSERT_EQ(
            DDS_DataWriter_write_w_timestamp_untyped_generalI(writer(), nullptr, nullptr, &s, &DDS_HANDLE_NIL, &stamp),
            DDS_RETCODE_OK);
    }
    KeyedLoan loan(reader);
    ASSERT_EQ(loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_TRUE);
    }),
              DDS_RETCODE_OK);
    // All seven samples share one key, so the count also shows that none of the instance was
    // dropped. It has to hold before the loop, which uses the same index for infos and stamps.
    ASSERT_EQ(loan.count, static_cast<DDS_Long>(std::size(stamps)));
    for (DDS_Long i = 0; i < loan.count; ++i) {
        const DDS_Time_t &got = loan.info(i).source_timestamp;
        EXPECT_EQ(got.sec, stamps[i].sec) << i;
        EXPECT_EQ(got.nanosec, stamps[i].nanosec) << i;
    }
}

// A reader fills the records of loans given back again at the next take:
// each take's infos are whole, with nothing of the take before (the
// related identity and source of a reply, the ranks of a longer take), and
// each info belongs to its sample whether the take is longer or shorter.
TEST_F(SampleInfoOfReadTest, InfosOfALoanTakenAgainKeepNothingOfTheTakeBefore) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    auto zeros = [](const void *at, std::size_t n) {
        const auto *p = static_cast<const unsigned char *>(at);
        return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
    };
    // The loan is passed in by the caller, so the samples and infos stay readable after the call,
    // until the caller's loan ends.
    auto takeWith = [&](KeyedLoan &loan) {
        return loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
            return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                        DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                        DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
        });
    };
    // Finds the instance by key alone; the value is left empty because it takes no part in the
    // lookup.
    auto handleOf = [&](const char *key) {
        const DDS_KeyedString s = sample(key, "");
        return DDS_DataReader_lookup_instance_untypedI(reader, &s);
    };
    // The related identity and GUID are filled with octets that are never zero, in two different
    // ranges, so any remainder of them in a later info stands out.
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    for (int i = 0; i < 16; ++i) {
        params.related_sample_identity.writer_guid.value[i] = static_cast<DDS_Octet>(0xA0 + i);
        params.related_source_guid.value[i] = static_cast<DDS_Octet>(0xC0 + i);
    }
    // Both halves of the sequence number are set, so a later info that clears just one of them
    // would still be caught.
    params.related_sample_identity.sequence_number = {1, 3};
    const DDS_KeyedString reply = sample("a", "0");
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer(), nullptr, &reply, &params), DDS_RETCODE_OK);
    write("a", "1");
    write("b", "2");
    {
        // The block ends this loan before the rounds begin, so that its records can be used again
        // by their takes.
        KeyedLoan loan(reader);
        ASSERT_EQ(takeWith(loan), DDS_RETCODE_OK);
        ASSERT_EQ(loan.text(), "a=0 a=1 b=2");
        EXPECT_TRUE(DDS_SampleIdentity_equals(&loan.info(0).related_sample_identity, &params.related_sample_identity));
        EXPECT_EQ(std::memcmp(&loan.info(0).related_source_guid, &params.related_source_guid, 16), 0);
        // The sample rank counts the later samples of the same instance within the take: a=0 is
        // followed by a=1, hence 1.
        EXPECT_EQ(loan.info(0).sample_rank, 1);
    }
    // Shorter, then longer than the take before.
    struct Round {
        std::vector<const char *> keys;
        std::string text;
    };
    // The first take held three samples; these rounds take one, then three again. Samples of one
    // key stand next to each other, which the rank check below relies on.
    const Round rounds[] = {{{"a"}, "a=5"}, {{"a", "a", "b"}, "a=5 a=5 b=5"}};
    for (const Round &round : rounds) {
        SCOPED_TRACE(round.text);
        for (const char *key : round.keys) {
            write(key, "5");
        }
        KeyedLoan loan(reader);
        ASSERT_EQ(takeWith(loan), DDS_RETCODE_OK);
        // Besides the contents this fixes the number of samples, which keeps round.keys[i] within
        // range in the loop.
        ASSERT_EQ(loan.text(), round.text);
        for (DDS_Long i = 0; i < loan.count; ++i) {
            const DDS_SampleInfo &info = loan.info(i);
            const DDS_InstanceHandle_t handle = handleOf(round.keys[i]);
            EXPECT_TRUE(DDS_InstanceHandle_equals(&info.instance_handle, &handle)) << i;
            // These samples were written without parameters, so the related identity has to be the
            // unknown one and not the reply's from the first take.
            EXPECT_TRUE(DDS_SampleIdentity_equals(&info.related_sample_identity, &DDS_UNKNOWN_SAMPLE_IDENTITY)) << i;
            EXPECT_TRUE(zeros(&info.related_source_guid, sizeof info.related_source_guid)) << i;
            EXPECT_EQ(info.flag, 0) << i;
            // For the keys a, a, b the ranks are 1, 0, 0. The value 1 is enough because no round
            // has more than two samples of one key.
            const bool lastOfInstance = i + 1 == loan.count || std::strcmp(round.keys[i], round.keys[i + 1]) != 0;
            EXPECT_EQ(info.sample_rank, lastOfInstance ? 0 : 1) << i;
            EXPECT_EQ(info.generation_rank, 0) << i;
            // Checks a whole stretch of the record, from source_guid up to related_source_guid,
            // padding included. It follows the order of declaration, so moving members in
            // DDS_SampleInfo changes what is covered.
            EXPECT_TRUE(zeros(&info.source_guid,
                              offsetof(DDS_SampleInfo, related_source_guid) - offsetof(DDS_SampleInfo, source_guid)))
                << i;
            // The rest of the record from related_reader_guid to its end. A member added there has
            // to be zero for a plain sample, or this check needs a new bound.
            EXPECT_TRUE(zeros(&info.related_reader_guid,
                              sizeof(DDS_SampleInfo) - offsetof(DDS_SampleInfo, related_reader_guid)))
                << i;
        }
    }
}
